// An attribute record keeps its links, its name, its flag word and its handle packed together: each must keep its
// value whatever is written to the others, in the short record and the long one, for handles of every table index.
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace
{
// Every flag a caller may set or clear (the type id and the record kind are not the caller's).
const uint32 kRecordTestFlags[] = {FATTRIB_READONLY, FATTRIB_DONTSAVE, FATTRIB_DIRTY, FATTRIB_HAS_CALLBACK,
	FATTRIB_TOPOLOGICAL, FATTRIB_MUSTCOPY, FATTRIB_NEVERCOPY, FATTRIB_HAS_PRE_CALLBACK, FATTRIB_OPERATOR_DIRTY,
	FATTRIB_USERDEFINED, FATTRIB_NOT_YET_CHANGED};

// What a record holds besides its flags, read back after each flag change.
struct RecordView_t
{
	int m_nType;
	const char* m_pName;
	CDmElement* m_pOwner;
	CDmAttribute* m_pNext;
	DmAttributeHandle_t m_hAttribute;
};

RecordView_t ViewOfRecord(CDmAttribute* pAttr)
{
	return RecordView_t{pAttr->GetType(), pAttr->GetName(), pAttr->GetOwner(), pAttr->NextAttribute(),
		pAttr->GetHandle(false)};
}

void ExpectSameRecord(const RecordView_t& a, const RecordView_t& b)
{
	EXPECT_EQ(a.m_nType, b.m_nType);
	EXPECT_STREQ(a.m_pName, b.m_pName);
	EXPECT_EQ(a.m_pOwner, b.m_pOwner);
	EXPECT_EQ(a.m_pNext, b.m_pNext);
	EXPECT_EQ(a.m_hAttribute, b.m_hAttribute);
}
} // namespace

// Each flag set and cleared alone on a short record (an int) and a long one (a vector3, an int array): the other
// flags, the type, the name, the links, the handle and the value stay as they were.
TEST_F(DataModelTest, AttributeFlagsChangeAloneInEveryRecordKind)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "flags"));
	CDmAttribute* pInt = e->CreateAttribute("count", AT_INT);
	CDmAttribute* pVector = e->CreateAttribute("position", AT_VECTOR3);
	CDmAttribute* pArray = e->CreateAttribute("values", AT_INT_ARRAY);
	ASSERT_TRUE(pInt && pVector && pArray);
	pInt->SetValue(-77);
	pVector->SetValue(Vec3D<float>(1.5f, -2.0f, 8.25f));
	CDmArrayRef<int> array;
	array.Init(pArray);
	array.AddToTail(5);
	array.AddToTail(9);
	for (CDmAttribute* pAttr : {pInt, pVector, pArray})
		EXPECT_NE(pAttr->GetHandle(), DMATTRIBUTE_HANDLE_INVALID);

	for (CDmAttribute* pAttr : {pInt, pVector, pArray})
	{
		SCOPED_TRACE(pAttr->GetName());
		for (const uint32 flag : kRecordTestFlags)
		{
			SCOPED_TRACE(flag);
			const RecordView_t before = ViewOfRecord(pAttr);
			const uint32 flagsBefore = pAttr->GetFlags();
			pAttr->RemoveFlag(flag);
			EXPECT_FALSE(pAttr->IsFlagSet(flag));
			EXPECT_EQ(pAttr->GetFlags(), flagsBefore & ~flag);
			pAttr->AddFlag(flag);
			EXPECT_TRUE(pAttr->IsFlagSet(flag));
			EXPECT_EQ(pAttr->GetFlags(), flagsBefore | flag);
			ExpectSameRecord(ViewOfRecord(pAttr), before);
			pAttr->RemoveFlag(flag);
			EXPECT_EQ(pAttr->GetFlags(), flagsBefore & ~flag);
			if (flagsBefore & flag)
				pAttr->AddFlag(flag);
			EXPECT_EQ(pAttr->GetFlags(), flagsBefore);
		}
		// Every flag at once, then none: the type id stays out of their reach.
		const uint32 flagsBefore = pAttr->GetFlags();
		for (const uint32 flag : kRecordTestFlags)
			pAttr->AddFlag(flag);
		EXPECT_EQ(pAttr->GetFlags() & FATTRIB_TYPEMASK, flagsBefore & FATTRIB_TYPEMASK);
		for (const uint32 flag : kRecordTestFlags)
			pAttr->RemoveFlag(flag);
		EXPECT_EQ(pAttr->GetFlags(), flagsBefore & FATTRIB_TYPEMASK);
	}
	EXPECT_EQ(pInt->GetValue<int>(), -77);
	EXPECT_EQ(pVector->GetValue<Vec3D<float>>(), Vec3D<float>(1.5f, -2.0f, 8.25f));
	ASSERT_EQ(pArray->GetArrayCount(), 2);
	EXPECT_EQ(pArray->ArrayStorage<int>()[1], 9);
	EXPECT_EQ(e->FindAttribute("position"), pVector);
}

// Enough handles that their table indices pass every bit the record keeps them in: each attribute finds its own handle,
// the handle finds the attribute, renames and value writes leave both alone, and a removed attribute's handle goes
// dead while the others stay.
TEST_F(DataModelTest, AttributeHandlesHoldAcrossTheIndexRange)
{
	constexpr int kCount = 20000; // past 2^13 and 2^14 table entries
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "handles"));
	std::vector<CDmAttribute*> attrs;
	std::vector<DmAttributeHandle_t> handles;
	for (int i = 0; i < kCount; ++i)
	{
		CDmAttribute* pAttr = e->CreateAttribute(("a" + std::to_string(i)).c_str(), i % 2 ? AT_INT : AT_VECTOR3);
		ASSERT_NE(pAttr, nullptr);
		EXPECT_EQ(pAttr->GetHandle(false), DMATTRIBUTE_HANDLE_INVALID); // none until asked for
		attrs.push_back(pAttr);
		handles.push_back(pAttr->GetHandle());
		ASSERT_NE(handles.back(), DMATTRIBUTE_HANDLE_INVALID);
	}
	int nMaxIndex = 0;
	for (int i = 0; i < kCount; ++i)
		nMaxIndex = std::max(nMaxIndex, static_cast<int>(handles[i] & 0x7FFFFF));
	EXPECT_GE(nMaxIndex, 1 << 14);

	for (int i = 0; i < kCount; i += 3)
	{
		ASSERT_TRUE(attrs[i]->SetName(("renamed" + std::to_string(i)).c_str()));
		if (attrs[i]->GetType() == AT_INT)
			attrs[i]->SetValue(i);
	}
	for (int i = 0; i < kCount; ++i)
	{
		SCOPED_TRACE(i);
		ASSERT_EQ(attrs[i]->GetHandle(false), handles[i]);
		ASSERT_EQ(g_pDataModel->GetAttribute(handles[i]), attrs[i]);
		ASSERT_EQ(attrs[i]->GetOwner(), e);
		const std::string expectedName = (i % 3 ? "a" : "renamed") + std::to_string(i);
		ASSERT_STREQ(attrs[i]->GetName(), expectedName.c_str());
	}
	// The list still links every attribute (the name attribute too), newest first.
	int nListed = 0;
	for (CDmAttribute* p = e->FirstAttribute(); p; p = p->NextAttribute())
		++nListed;
	EXPECT_EQ(nListed, kCount + 1);
	EXPECT_EQ(e->FirstAttribute(), attrs.back());

	e->RemoveAttributeByPtr(attrs[kCount - 2]);
	EXPECT_EQ(g_pDataModel->GetAttribute(handles[kCount - 2]), nullptr);
	EXPECT_EQ(attrs[kCount - 3]->NextAttribute(), attrs[kCount - 4]);
	EXPECT_EQ(attrs[kCount - 1]->NextAttribute(), attrs[kCount - 3]);
	EXPECT_EQ(g_pDataModel->GetAttribute(handles[kCount - 1]), attrs[kCount - 1]);
	EXPECT_EQ(attrs[kCount - 1]->GetHandle(false), handles[kCount - 1]);
}

namespace
{
// Counts the owner hooks a change of its arrays calls, with the ranges they name.
class CArrayHookElement : public CRuntimeTypedElement<-2>
{
public:
	using CRuntimeTypedElement<-2>::CRuntimeTypedElement;
	void OnAttributeArrayElementAdded(CDmAttribute*, int first, int last) override
	{
		m_Added.push_back({first, last});
	}
	std::vector<std::pair<int, int>> m_Added;
};

CDmElementFactoryHelper& ArrayHookHelper()
{
	static CDmElementFactory<CArrayHookElement> s_Factory("DmTestArrayHook");
	static CDmElementFactoryHelper s_Helper("DmTestArrayHook", &s_Factory, 1);
	return s_Helper;
}
} // namespace

TEST_F(DataModelTest, UndoOfARunRemovedFromAnArrayPutsTheRunBackInOneInsertion)
{
	// Putting a removed run back one entry at a time shifts the entries behind it once per entry: undoing the
	// removal of half of a long array would cost the square of its length. The run goes back in one insertion, which
	// the owner hears of with the run's whole range, never entry by entry; the values, their order and the entries
	// around them come back as they were, in every place the run may have had.
	g_pDataModel->AddElementFactory(&ArrayHookHelper());
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/test/arrayhook.dmx");
	struct Run_t
	{
		int m_nIndex;
		int m_nCount;
	};
	for (const Run_t run : {Run_t{0, 4}, Run_t{3, 5}, Run_t{6, 4}, Run_t{0, 10}, Run_t{9, 1}})
	{
		SCOPED_TRACE(std::to_string(run.m_nIndex) + " " + std::to_string(run.m_nCount));
		auto* pOwner = static_cast<CArrayHookElement*>(NewElement("DmTestArrayHook", "owner", file));
		ASSERT_NE(pOwner, nullptr);
		ASSERT_EQ(typeid(*pOwner), typeid(CArrayHookElement));
		CDmAttribute* pAttr = pOwner->CreateAttribute("numbers", AT_INT_ARRAY);
		CDmArrayAttributeOp<int> op(pAttr);
		std::vector<int> before;
		for (int i = 0; i < 10; ++i)
		{
			op.InsertBefore(i, 100 + i);
			before.push_back(100 + i);
		}
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("remove", "remove");
		ASSERT_TRUE(op.RemoveMultiple(run.m_nIndex, run.m_nCount));
		g_pDataModel->PopUndo();
		ASSERT_EQ(op.Count(), 10 - run.m_nCount);
		pOwner->m_Added.clear();
		g_pDataModel->Undo();
		const CUtlVector<int>& values = pAttr->ArrayStorage<int>();
		EXPECT_EQ(std::vector<int>(values.Base(), values.Base() + values.Count()), before);
		const std::pair<int, int> whole = {run.m_nIndex, run.m_nIndex + run.m_nCount - 1};
		ASSERT_FALSE(pOwner->m_Added.empty());
		for (const std::pair<int, int>& added : pOwner->m_Added)
			EXPECT_EQ(added, whole);
		// Redo takes the same run out again.
		g_pDataModel->Redo();
		EXPECT_EQ(op.Count(), 10 - run.m_nCount);
		g_pDataModel->ClearUndo();
		g_pDataModel->SetUndoEnabled(false);
	}
}

TEST_F(DataModelTest, UndoOfARunRemovedFromAnElementArrayThatNowRefusesItLeavesTheArrayAsItIs)
{
	// The array has since come to require a type the removed elements are not of: putting the run back refuses
	// each of them, as one insertion at a time would, and lists no reference to them.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/test/refusedrun.dmx");
	CDmElement* pOwner = NewElement("DmElement", "owner", file);
	std::vector<DmElementHandle_t> kids;
	for (int i = 0; i < 4; ++i)
		kids.push_back(g_pDataModel->CreateElement("DmElement", ("kid" + std::to_string(i)).c_str(), file));
	CDmAttribute* pAttr = pOwner->CreateAttribute("kids", AT_ELEMENT_ARRAY);
	CDmArrayAttributeOp<DmElementHandle_t> op(pAttr);
	for (int i = 0; i < 4; ++i)
		ASSERT_TRUE(op.InsertBefore(i, kids[size_t(i)]));
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("remove", "remove");
	ASSERT_TRUE(op.RemoveMultiple(0, 2));
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	pAttr->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmTestNoSuchKidType"));
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->Undo();
	g_pDataModel->SetUndoEnabled(false);
	const CUtlVector<DmElementHandle_t>& values = pAttr->ArrayStorage<DmElementHandle_t>();
	EXPECT_EQ(std::vector<DmElementHandle_t>(values.Base(), values.Base() + values.Count()),
		(std::vector<DmElementHandle_t>{kids[2], kids[3]}));
	EXPECT_TRUE(ReferringNames(kids[0]).empty());
	EXPECT_TRUE(ReferringNames(kids[1]).empty());
	EXPECT_EQ(ReferringNames(kids[2]), std::vector<std::string>{"owner"});
	g_pDataModel->ClearUndo();
}
