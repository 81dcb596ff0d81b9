// The short ways element and attribute creation take on the paths a file read uses: the id hash made once per
// element, the factory found once per type symbol, the change marks a read already holds, the array records' pool and
// the block pool's inline carving. Each must leave the model as the general way does.
#include "dmtestfixture.h"

#include "../src/dmidhash.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmblockallocator.h>

#include <plinth0/uniformrandomstream.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <typeinfo>

// Ids a tool writes may count in any one byte: each such run of ids must spread over the id map's slots (its low bits)
// and keep distinct hashes (a slot's stored hash is compared before the id), wherever the counting byte is.
TEST(ElementIdHash, SpreadsIdsThatCountInAnyOneByte)
{
	constexpr uint32 SLOT_MASK = 1023;
	for (const unsigned char fill : {0x00, 0xFF, 0x5A})
	{
		for (int byte = 0; byte < 16; ++byte)
		{
			std::set<uint32> hashes, slots;
			for (int n = 0; n < 256; ++n)
			{
				DmElementId_t id;
				std::memset(id.m_Value, fill, 16);
				id.m_Value[byte] = static_cast<unsigned char>(n);
				const uint32 hash = HashElementId(id.m_Value);
				hashes.insert(hash);
				slots.insert(hash & SLOT_MASK);
			}
			EXPECT_EQ(hashes.size(), 256u) << "fill " << int(fill) << ", counting byte " << byte;
			// 256 random picks of 1,024 slots hit about 226 of them.
			EXPECT_GE(slots.size(), 200u) << "fill " << int(fill) << ", counting byte " << byte;
		}
	}
}

// Every one of the 128 bits of an id reaches the hash: flipping any one changes it.
TEST(ElementIdHash, EveryBitOfTheIdChangesTheHash)
{
	CUniformRandomStreamImpl random(11);
	for (int n = 0; n < 16; ++n)
	{
		DmElementId_t id;
		for (unsigned char& byte : id.m_Value)
			byte = static_cast<unsigned char>(random.RandomInt(0, 255));
		const uint32 hash = HashElementId(id.m_Value);
		for (int bit = 0; bit < 128; ++bit)
		{
			DmElementId_t flipped = id;
			flipped.m_Value[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
			EXPECT_NE(HashElementId(flipped.m_Value), hash) << "id " << n << ", bit " << bit;
		}
	}
}

// Fresh ids get their hash from the batch that made them, given ids from the id itself: both must find the element.
TEST_F(DataModelTest, ElementsWithFreshAndGivenIdsAreFoundByTheirIds)
{
	std::vector<DmElementHandle_t> handles;
	for (int i = 0; i < 2500; ++i) // more than two batches of fresh ids
	{
		if (i % 3 == 0)
		{
			DmElementId_t id;
			CreateUniqueId(&id);
			handles.push_back(g_pDataModel->CreateElement("DmElement", "given", DMFILEID_INVALID, &id));
		}
		else
			handles.push_back(g_pDataModel->CreateElement("DmElement", "fresh"));
	}
	for (DmElementHandle_t h : handles)
		ASSERT_EQ(g_pDataModel->FindElementHandle(g_pDataModel->GetElementId(h)), h);
	// Removal finds each entry again by the hash of the id.
	for (size_t i = 0; i < handles.size(); i += 2)
		g_pDataModel->DestroyElement(handles[i]);
	for (size_t i = 0; i < handles.size(); ++i)
	{
		const DmElementId_t& id = g_pDataModel->GetElementId(handles[i]);
		if (i % 2)
			EXPECT_EQ(g_pDataModel->FindElementHandle(id), handles[i]);
		else
			EXPECT_EQ(g_pDataModel->GetElement(handles[i]), nullptr);
	}
}

namespace
{
// A class of its own, apart from the other tests' run-time typed elements.
using CLateElement = CRuntimeTypedElement<-1>;

// A registration made by the test itself, after elements of its type name were made by the default factory. Kept
// to the end of the process: the registration list links it.
CDmElementFactoryHelper& LateHelper()
{
	static CDmElementFactory<CLateElement> s_Factory("DmTestLateType");
	static CDmElementFactoryHelper s_Helper("DmTestLateType", &s_Factory, 1);
	return s_Helper;
}

CDmElement* CreateFromSymbols(const char* type, const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(
		g_pDataModel->GetSymbol(type), g_pDataModel->GetSymbol(name), DMFILEID_INVALID, nullptr));
}
} // namespace

TEST_F(DataModelTest, TypeSymbolsPickTheFactoryTheTypeTextPicks)
{
	// Interleaved, in another case, and unknown: a remembered symbol must never answer for another.
	const char* types[] = {"DmElement", "DmTestBound", "dmelement", "DmTestBound", "NoSuchType", "DMTESTBOUND",
		"DmElement", "NoSuchType", "DmTestBound"};
	for (const char* type : types)
	{
		CDmElement* pText = NewElement(type, "text");
		CDmElement* pSymbol = CreateFromSymbols(type, "symbol");
		ASSERT_NE(pText, nullptr);
		ASSERT_NE(pSymbol, nullptr);
		EXPECT_EQ(typeid(*pText), typeid(*pSymbol)) << type;
		EXPECT_STREQ(pText->GetTypeString(), pSymbol->GetTypeString()) << type;
		EXPECT_STREQ(pSymbol->GetName(), "symbol");
	}
}

TEST_F(DataModelTest, AFactoryAddedLaterIsUsedForATypeSymbolSeenBefore)
{
	CDmElement* pBefore = CreateFromSymbols("DmTestLateType", "before");
	ASSERT_NE(pBefore, nullptr);
	EXPECT_EQ(typeid(*pBefore), typeid(CDmElement));
	g_pDataModel->AddElementFactory(&LateHelper());
	CDmElement* pAfter = CreateFromSymbols("DmTestLateType", "after");
	ASSERT_NE(pAfter, nullptr);
	EXPECT_EQ(typeid(*pAfter), typeid(CLateElement));
	// The text path agrees.
	CDmElement* pText = NewElement("DmTestLateType", "text");
	ASSERT_NE(pText, nullptr);
	EXPECT_EQ(typeid(*pText), typeid(CLateElement));
}

namespace
{
// Registered under one name while its elements carry another: the type an element gets is the name its factory hands
// the constructor, never the name the factory was found by.
CDmElementFactoryHelper& RenamedHelper()
{
	static CDmElementFactory<CDmElement> s_Factory("DmTestCarriedType");
	static CDmElementFactoryHelper s_Helper("DmTestAskedType", &s_Factory, 1);
	return s_Helper;
}
} // namespace

TEST_F(DataModelTest, ElementsCarryTheTypeNameTheirFactoryHandsOver)
{
	g_pDataModel->AddElementFactory(&RenamedHelper());
	struct Case_t
	{
		const char* m_pAsked;
		const char* m_pCarried;
	};
	// Interleaved so that a type kept from the element before never answers for the next one.
	const Case_t cases[] = {
		{"DmElement", "DmElement"},
		{"DmTestBound", "DmTestBound"},
		{"dmelement", "DmElement"},   // found case-blind, carries the registered name
		{"DmeElement", "DmElement"},  // an alias whose factory hands over the plain name
		{"DmTestAskedType", "DmTestCarriedType"},
		{"DMTESTBOUND", "DmTestBound"},
		{"NoSuchType", "DmElement"},  // no factory: the plain element class
		{"DmTestAskedType", "DmTestCarriedType"},
		{"DmElement", "DmElement"},
	};
	for (const Case_t& c : cases)
	{
		// The text is handed in a buffer of the caller's, the way a reader holds the type it parsed.
		char asked[64];
		std::snprintf(asked, sizeof(asked), "%s", c.m_pAsked);
		CDmElement* pText = NewElement(asked, "text");
		std::snprintf(asked, sizeof(asked), "%s", "Overwritten");
		CDmElement* pSymbol = CreateFromSymbols(c.m_pAsked, "symbol");
		ASSERT_NE(pText, nullptr) << c.m_pAsked;
		ASSERT_NE(pSymbol, nullptr) << c.m_pAsked;
		const CUtlSymbolLarge expected = g_pDataModel->GetSymbol(c.m_pCarried);
		EXPECT_EQ(pText->GetType(), expected) << c.m_pAsked;
		EXPECT_EQ(pSymbol->GetType(), expected) << c.m_pAsked;
		EXPECT_STREQ(pText->GetTypeString(), c.m_pCarried);
		EXPECT_STREQ(pSymbol->GetTypeString(), c.m_pCarried);
	}
}

// The change marks of values, new attributes and arrays set on an element while a read is on. A referrer of the
// element hears of the change unless the read is filling the element itself (it hears once the read ends): callers
// that skip MarkChanged because the read holds the mark must skip it only then.
TEST_F(DataModelTest, ChangesDuringAReadReachReferrersUnlessTheReadFillsTheElement)
{
	enum Op_t
	{
		SET_VALUE,
		NEW_ATTRIBUTE,
		ARRAY_ADD,
		ARRAY_SWAP,
	};
	struct Case_t
	{
		Op_t m_Op;
		bool m_bUnserializing;
		bool m_bBeingRead;
		bool m_bReferrerHears;
	};
	const Case_t cases[] = {
		{SET_VALUE, true, true, false},
		{SET_VALUE, true, false, true},
		{SET_VALUE, false, true, true},
		{SET_VALUE, false, false, true},
		{NEW_ATTRIBUTE, true, true, false},
		{NEW_ATTRIBUTE, true, false, true},
		{NEW_ATTRIBUTE, false, true, true},
		{ARRAY_ADD, true, true, false},
		{ARRAY_ADD, true, false, true},
		{ARRAY_SWAP, true, true, false},
		{ARRAY_SWAP, true, false, true},
		{ARRAY_SWAP, false, true, true},
	};
	int n = 0;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(n++);
		CDmElement* pTarget = NewElement("DmElement", "target");
		CDmElement* pReferrer = NewElement("DmElement", "referrer");
		pReferrer->SetValue<DmElementHandle_t>("ref", pTarget->GetHandle());
		pTarget->SetValue<int>("value", 1);
		CDmArrayRef<float>(pTarget, "list", true).AddToTail(1.0f);
		g_pDmElementFramework->FlushChanges();
		ASSERT_EQ(pTarget->GetState() & (CDmElement::STATE_CHANGED | CDmElement::STATE_PROPAGATED), 0);
		ASSERT_EQ(pReferrer->GetState() & CDmElement::STATE_PROPAGATED, 0);
		// Marked changed first, as a read marks an element it fills from its first attribute on.
		pTarget->MarkDirty();
		if (c.m_bBeingRead)
			pTarget->MarkBeingUnserialized();
		g_pDataModel->SetUnserializing(c.m_bUnserializing);
		switch (c.m_Op)
		{
		case SET_VALUE: pTarget->SetValue<int>("value", 2); break;
		case NEW_ATTRIBUTE: pTarget->CreateAttribute("extra", AT_FLOAT); break;
		case ARRAY_ADD: CDmArrayRef<float>(pTarget, "list").AddToTail(2.0f); break;
		case ARRAY_SWAP:
		{
			CUtlVector<float> values;
			values.AddToTail(3.0f);
			CDmArrayAttributeOp<float>(pTarget->FindAttribute("list")).SwapArray(values);
			break;
		}
		}
		g_pDataModel->SetUnserializing(false);
		EXPECT_EQ((pReferrer->GetState() & CDmElement::STATE_PROPAGATED) != 0, c.m_bReferrerHears);
		EXPECT_EQ((pTarget->GetState() & CDmElement::STATE_PROPAGATED) != 0, c.m_bReferrerHears);
		EXPECT_TRUE(pTarget->IsChanged());
		pTarget->MarkUnserialized();
		g_pDmElementFramework->FlushChanges();
	}
}

// A value set marks the attribute and its owner, and lists the owner as changed once, however many values change.
TEST_F(DataModelTest, ValueSetsMarkTheAttributeAndListTheOwnerOnce)
{
	CDmElement* pElement = NewElement("DmElement", "e");
	CDmAttribute* pAttr = pElement->CreateAttribute("v", AT_VECTOR3);
	CDmAttribute* pOther = pElement->CreateAttribute("w", AT_INT);
	g_pDmElementFramework->FlushChanges();
	ASSERT_TRUE(pAttr->IsFlagSet(FATTRIB_NOT_YET_CHANGED));
	EXPECT_TRUE(pAttr->SetValue<Vec3D<float>>(Vec3D<float>(1.0f, 2.0f, 3.0f)));
	EXPECT_TRUE(pOther->SetValue<int>(4));
	EXPECT_FALSE(pOther->SetValue<int>(4)); // equal: no change
	EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_NOT_YET_CHANGED));
	EXPECT_TRUE(pAttr->IsFlagSet(FATTRIB_DIRTY));
	EXPECT_TRUE(pAttr->IsFlagSet(FATTRIB_OPERATOR_DIRTY));
	EXPECT_TRUE(pElement->IsChanged());
	EXPECT_TRUE(pElement->IsOperatorDirty());
	int listed = 0;
	for (DmElementHandle_t h : g_pDmElementFramework->GetChangedElements())
		listed += h == pElement->GetHandle();
	EXPECT_EQ(listed, 1);
	// A read-only attribute takes no value and no marks.
	g_pDmElementFramework->FlushChanges();
	pOther->AddFlag(FATTRIB_READONLY);
	EXPECT_FALSE(pOther->SetValue<int>(5));
	EXPECT_EQ(pOther->GetValue<int>(), 4);
	EXPECT_FALSE(pOther->IsFlagSet(FATTRIB_DIRTY));
	EXPECT_FALSE(pElement->IsChanged());
}

namespace
{
// Everything of the elements of a file that a reader of the model can see, as text.
std::string DescribeFile(DmFileHandle_t file)
{
	std::string out;
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
	{
		const CDmElement* p = g_pDataModel->GetElement(h);
		if (!p || p->GetFileId() != file)
			continue;
		char id[64];
		UniqueIdToString(p->GetId(), id, sizeof(id));
		out += std::string(p->GetTypeString()) + " " + p->GetName() + " " + id + " state " +
			std::to_string(p->GetState()) + "\n";
		for (const CDmAttribute* a = p->FirstAttribute(); a; a = a->NextAttribute())
		{
			char value[256];
			a->GetValueAsString(value, sizeof(value));
			if (a->GetType() == AT_ELEMENT) // handles differ from run to run: the referent's name says the same
				std::snprintf(value, sizeof(value), "%s", g_pDataModel->GetElementName(a->GetValue<DmElementHandle_t>()));
			out += std::string("  ") + a->GetName() + " " + a->GetTypeString() + " " + std::to_string(a->GetFlags()) +
				" " + value + "\n";
		}
	}
	return out;
}

// Fills a file the way a reader does: elements from symbols with the file's ids, each marked as being read while
// its attributes are made and set, then finished.
void FillLikeARead(DmFileHandle_t file, int count)
{
	g_pDataModel->SetUnserializing(true);
	std::vector<CDmElement*> elements;
	for (int i = 0; i < count; ++i)
	{
		DmElementId_t id;
		std::memset(id.m_Value, 0, 16);
		id.m_Value[0] = static_cast<unsigned char>(i + 1);
		id.m_Value[5] = static_cast<unsigned char>(file);
		const char* type = i % 2 ? "DmTestBound" : "DmElement";
		CDmElement* p = g_pDataModel->GetElement(g_pDataModel->CreateElement(
			g_pDataModel->GetSymbol(type), g_pDataModel->GetSymbol(("n" + std::to_string(i)).c_str()), file, &id));
		p->MarkBeingUnserialized();
		elements.push_back(p);
	}
	for (int i = 0; i < count; ++i)
	{
		CDmElement* p = elements[static_cast<size_t>(i)];
		p->CreateAttribute(g_pDataModel->GetSymbol("index"), AT_INT)->SetValue<int>(i);
		p->CreateAttribute(g_pDataModel->GetSymbol("zero"), AT_FLOAT)->SetValue<float>(0.0f);
		p->CreateAttribute(g_pDataModel->GetSymbol("tag"), AT_STRING)->SetValue(i % 3 ? "odd" : "even");
		if (i > 0)
			p->CreateAttribute(g_pDataModel->GetSymbol("prev"), AT_ELEMENT)
				->SetValue<DmElementHandle_t>(elements[static_cast<size_t>(i - 1)]->GetHandle());
		CUtlVector<float> values;
		for (int k = 0; k < i % 4; ++k)
			values.AddToTail(static_cast<float>(k));
		CDmArrayAttributeOp<float>(p->CreateAttribute(g_pDataModel->GetSymbol("values"), AT_FLOAT_ARRAY))
			.SwapArray(values);
	}
	for (CDmElement* p : elements)
	{
		p->MarkUnserialized();
		p->OnUnserialized();
	}
	g_pDataModel->SetUnserializing(false);
	// The last element reaches every other one, so none is an orphan of the file.
	g_pDataModel->SetFileRoot(file, elements.back()->GetHandle());
}

class CCountingNotify : public IDmChangeNotify
{
public:
	void OnDataChanged(const char*, int32, int32 flags) override { m_Flags.push_back(flags); }
	std::vector<int> m_Flags;
};
} // namespace

// A read makes the same elements, attributes, values and marks with undo on or off and with a change listener or
// none; the listener hears the same flags a scope collected.
TEST_F(DataModelTest, AReadLeavesTheSameModelWithUndoOnOrOffAndWithOrWithoutAListener)
{
	std::vector<std::string> described;
	std::vector<std::vector<int>> heard;
	for (int variant = 0; variant < 3; ++variant)
	{
		CCountingNotify notify;
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(("read" + std::to_string(variant)).c_str());
		g_pDataModel->SetUndoEnabled(variant == 1);
		if (variant == 2)
			g_pDataModel->AddNotifyListener(&notify);
		g_pDataModel->PushNotificationScope("read", 0, 0);
		if (variant == 1)
			g_pDataModel->PushUndo("read", "read");
		FillLikeARead(file, 25);
		if (variant == 1)
			g_pDataModel->PopUndo();
		g_pDataModel->PopNotificationScope(false);
		if (variant == 2)
			g_pDataModel->RemoveNotifyListener(&notify);
		g_pDataModel->SetUndoEnabled(false);
		described.push_back(DescribeFile(file));
		heard.push_back(notify.m_Flags);
		g_pDataModel->RemoveFileId(file);
		g_pDmElementFramework->FlushChanges();
	}
	EXPECT_FALSE(described[0].empty());
	EXPECT_EQ(described[0], described[1]);
	EXPECT_EQ(described[0], described[2]);
	ASSERT_EQ(heard[2].size(), 1u);
	EXPECT_NE(heard[2][0] & NOTIFY_CHANGE_TOPOLOGICAL, 0);
}

// Array attributes keep their lists in pooled records: many at once, freed out of order, retyped and refilled, each
// keeps its own values.
TEST_F(DataModelTest, ArrayAttributesKeepTheirOwnListsThroughCreationRemovalAndRetyping)
{
	constexpr int COUNT = 5000; // more than one pool slab of records
	CDmElement* pElement = NewElement("DmElement", "arrays");
	std::vector<CDmAttribute*> arrays;
	for (int i = 0; i < COUNT; ++i)
	{
		CDmAttribute* pAttr = pElement->CreateAttribute(("a" + std::to_string(i)).c_str(), AT_INT_ARRAY);
		CDmArrayRef<int> list(pAttr);
		for (int k = 0; k < i % 5 + 1; ++k)
			list.AddToTail(i * 10 + k);
		arrays.push_back(pAttr);
	}
	for (int i = 0; i < COUNT; i += 3)
		pElement->RemoveAttributeByPtr(arrays[static_cast<size_t>(i)]);
	// Records freed above are taken again by new arrays of other types.
	for (int i = 0; i < COUNT / 3; ++i)
	{
		CDmArrayRef<CUtlSymbolLarge> strings(pElement->CreateAttribute(("s" + std::to_string(i)).c_str(),
			AT_STRING_ARRAY));
		strings.AddToTail(g_pDataModel->GetSymbol(std::to_string(i).c_str()));
	}
	for (int i = 1; i < COUNT; i += 3)
		ASSERT_TRUE(arrays[static_cast<size_t>(i)]->ChangeType(AT_FLOAT_ARRAY));
	for (int i = 0; i < COUNT; ++i)
	{
		if (i % 3 == 0)
			continue;
		CDmAttribute* pAttr = pElement->FindAttribute(("a" + std::to_string(i)).c_str());
		ASSERT_EQ(pAttr, arrays[static_cast<size_t>(i)]);
		ASSERT_EQ(pAttr->GetArrayCount(), i % 5 + 1);
		for (int k = 0; k < i % 5 + 1; ++k)
		{
			if (i % 3 == 1)
				ASSERT_EQ(pAttr->ArrayStorage<float>()[k], static_cast<float>(i * 10 + k));
			else
				ASSERT_EQ(pAttr->ArrayStorage<int>()[k], i * 10 + k);
		}
	}
	for (int i = 0; i < COUNT / 3; ++i)
	{
		const CDmAttribute* pAttr = pElement->FindAttribute(("s" + std::to_string(i)).c_str());
		ASSERT_NE(pAttr, nullptr);
		ASSERT_EQ(pAttr->GetArrayCount(), 1);
		ASSERT_STREQ(pAttr->ArrayStorage<CUtlSymbolLarge>()[0].String(), std::to_string(i).c_str());
	}
	g_pDataModel->DestroyElement(pElement->GetHandle());
}

// The pool carves inline while the slab has room and goes on to the next slab out of line; once emptied it carves
// from the start again through slabs it already has.
TEST(DmBlockAllocator, RefillsEverySlabItHasBeforeAddingOne)
{
	CDmBlockAllocator pool(24, 3);
	std::vector<void*> first;
	for (int i = 0; i < 10; ++i)
		first.push_back(pool.Alloc());
	const size_t memory = pool.MemoryUsed();
	EXPECT_EQ(memory, 4u * 3u * 32u);
	EXPECT_EQ(std::set<void*>(first.begin(), first.end()).size(), first.size());
	for (void* p : first)
		pool.Free(p);
	std::vector<void*> again;
	for (int i = 0; i < 12; ++i) // the four slabs exactly
		again.push_back(pool.Alloc());
	EXPECT_EQ(pool.MemoryUsed(), memory);
	EXPECT_EQ(std::set<void*>(again.begin(), again.end()).size(), again.size());
	for (void* p : again)
		EXPECT_TRUE(pool.Owns(p));
	EXPECT_EQ(pool.Count(), 12);
	pool.Alloc();
	EXPECT_EQ(pool.MemoryUsed(), memory + 3u * 32u);
}

// A handle reserved for an id keeps its referrers: the element later made with the id tells them it changed, while
// an element made with a fresh handle meanwhile tells nobody.
TEST_F(DataModelTest, ReferrersOfAReservedHandleHearOfItsElementAndOfNoFreshOne)
{
	DmElementId_t id;
	CreateUniqueId(&id);
	const DmElementHandle_t reserved = g_pDataModel->FindOrCreateElementHandle(id);
	CDmElement* pHolder = NewElement("DmElement", "holder");
	pHolder->SetValue<DmElementHandle_t>("target", reserved);
	g_pDmElementFramework->FlushChanges();
	ASSERT_EQ(pHolder->GetState() & CDmElement::STATE_PROPAGATED, 0);
	for (int i = 0; i < 3; ++i)
		NewElement("DmElement", "fresh");
	EXPECT_EQ(pHolder->GetState() & CDmElement::STATE_PROPAGATED, 0);
	const DmElementHandle_t created = g_pDataModel->CreateElement("DmElement", "target", DMFILEID_INVALID, &id);
	EXPECT_EQ(created, reserved);
	EXPECT_NE(pHolder->GetState() & CDmElement::STATE_PROPAGATED, 0);
	EXPECT_EQ(pHolder->FindAttribute("target")->GetValueElement(), g_pDataModel->GetElement(created));
}

// The clean-up at the end of a read drops the entries of elements no longer changed or gone. From the back, each
// dropped entry takes the place of the last one: the order of what stays is part of what later walks see.
TEST_F(DataModelTest, CleanElementsLeaveTheChangedListLastEntryFirst)
{
	std::vector<CDmElement*> e;
	for (int i = 0; i < 6; ++i)
		e.push_back(NewElement("DmElement", "e"));
	const DmElementHandle_t gone = e[2]->GetHandle();
	g_pDataModel->DestroyElement(gone);
	g_pDmElementFramework->FlushChanges();
	ASSERT_EQ(g_pDmElementFramework->GetChangedElements().Count(), 0);
	// Listed by hand (clean ones and the destroyed one among them), then three marked changed, which lists them again.
	const DmElementHandle_t h[6] = {e[0]->GetHandle(), e[1]->GetHandle(), gone, e[3]->GetHandle(), e[4]->GetHandle(),
		e[5]->GetHandle()};
	for (int i : {1, 0, 2, 3, 4, 5})
		g_pDmElementFramework->AddChangedElement(h[i]);
	for (int i : {0, 3, 5})
		e[static_cast<size_t>(i)]->MarkDirty();
	const CUtlVector<DmElementHandle_t>& list = g_pDmElementFramework->GetChangedElements();
	const std::vector<DmElementHandle_t> before(list.Base(), list.Base() + list.Count());
	ASSERT_EQ(before, (std::vector<DmElementHandle_t>{h[1], h[0], h[2], h[3], h[4], h[5], h[0], h[3], h[5]}));

	g_pDmElementFramework->RemoveCleanElements();
	const std::vector<DmElementHandle_t> after(list.Base(), list.Base() + list.Count());
	EXPECT_EQ(after, (std::vector<DmElementHandle_t>{h[0], h[0], h[3], h[3], h[5], h[5]}));
	g_pDmElementFramework->FlushChanges();
}

namespace
{
// The clean-up's rule applied by hand to a copy of the list: from the back, an entry whose element is gone or no
// longer changed takes the last one's place.
std::vector<DmElementHandle_t> SweptByTheRule(std::vector<DmElementHandle_t> list)
{
	size_t kept = list.size();
	for (size_t i = list.size(); i-- > 0;)
	{
		const CDmElement* pElement = g_pDataModel->GetElement(list[i]);
		if (!pElement || !pElement->IsChanged())
			list[i] = list[--kept];
	}
	list.resize(kept);
	return list;
}

std::vector<DmElementHandle_t> ChangedList()
{
	const CUtlVector<DmElementHandle_t>& list = g_pDmElementFramework->GetChangedElements();
	return std::vector<DmElementHandle_t>(list.Base(), list.Base() + list.Count());
}
} // namespace

// Entries that one clean-up kept are not walked again by the next unless their element left since: whichever way an
// element listed before the last clean-up stops being changed or found, the next clean-up drops it, and leaves the
// list as one walk of the whole list would.
TEST_F(DataModelTest, CleanElementsDropEntriesKeptBeforeWhoseElementLeftSince)
{
	struct Case_t
	{
		const char* m_pWhat;
		void (*m_pLeave)(CDmElement* pElement);
		bool m_bStaysChanged; // a read over it ends by marking it changed again
	};
	const Case_t cases[] = {
		{"destroyed", [](CDmElement* p) { g_pDataModel->DestroyElement(p->GetHandle()); }, false},
		{"hidden", [](CDmElement* p) { g_pDataModel->MarkHandleInvalid(p->GetHandle()); }, false},
		{"hidden with others", [](CDmElement* p) {
			 CUtlVector<DmElementHandle_t> list;
			 list.AddToTail(p->GetHandle());
			 g_pDataModel->RehideHandles(list);
		 }, false},
		{"cleared", [](CDmElement* p) { p->ClearChanged(); }, false},
		{"read over", [](CDmElement* p) { p->OnUnserialized(); }, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		g_pDmElementFramework->FlushChanges();
		std::vector<CDmElement*> e;
		for (int i = 0; i < 6; ++i)
			e.push_back(NewElement("DmElement", "kept by a clean-up"));
		g_pDmElementFramework->RemoveCleanElements();
		const std::vector<DmElementHandle_t> settled = ChangedList();
		ASSERT_FALSE(settled.empty());
		// A clean-up with nothing new keeps the list as it is.
		g_pDmElementFramework->RemoveCleanElements();
		ASSERT_EQ(ChangedList(), settled);

		const DmElementHandle_t leaving = e[1]->GetHandle();
		c.m_pLeave(e[1]);
		// Listed after the clean-up: one stays changed, one is cleared again.
		CDmElement* pStays = NewElement("DmElement", "listed after a clean-up");
		CDmElement* pCleared = NewElement("DmElement", "listed after a clean-up, cleared");
		pCleared->ClearChanged();
		const std::vector<DmElementHandle_t> before = ChangedList();
		const std::vector<DmElementHandle_t> expected = SweptByTheRule(before);
		g_pDmElementFramework->RemoveCleanElements();
		const std::vector<DmElementHandle_t> after = ChangedList();
		EXPECT_EQ(after, expected);
		if (!c.m_bStaysChanged)
		{
			EXPECT_EQ(std::count(after.begin(), after.end(), leaving), 0);
		}
		EXPECT_NE(std::count(after.begin(), after.end(), pStays->GetHandle()), 0);
		EXPECT_EQ(std::count(after.begin(), after.end(), pCleared->GetHandle()), 0);
		g_pDataModel->MarkHandleValid(leaving);
		g_pDmElementFramework->FlushChanges();
	}
}
