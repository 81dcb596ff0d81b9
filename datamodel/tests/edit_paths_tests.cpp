// The short ways the edits of save hooks and tree builds take: attribute removal that finds its link once, the
// change mark that returns at once for an element already settled, factories kept per type symbol for creation and
// destruction, member attributes that reuse the symbol their search found, and the free-handle ring that wraps
// without a division. Each must leave the model as the general way does.
#include "dmtestfixture.h"

#include <datamodel/dmhandletable.h>

#include <plinth0/uniformrandomstream.h>

#include <deque>
#include <map>
#include <string>
#include <typeinfo>

namespace
{
// The attribute names of e in list order, head first.
std::vector<std::string> ListOrder(const CDmElement* e)
{
	std::vector<std::string> names;
	for (const CDmAttribute* p = e->FirstAttribute(); p; p = p->NextAttribute())
		names.push_back(p->GetName());
	return names;
}

std::vector<std::string> Without(std::vector<std::string> names, const std::string& name)
{
	for (size_t i = 0; i < names.size(); ++i)
		if (names[i] == name)
		{
			names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
			break;
		}
	return names;
}
} // namespace

// Every place in the list, the name attribute among them, with undo off (the attribute is freed) and on (a record
// keeps it, and undoing puts the list back as it was).
TEST_F(DataModelTest, RemovingAnAttributeAtAnyPlaceOfTheListKeepsTheOthersInOrder)
{
	struct Case_t
	{
		const char* m_pRemoved;
		bool m_bUndo;
	};
	// Created a, b, c, d: the list reads d c b a name, so d is the head (the attribute added last).
	const Case_t cases[] = {
		{"d", false}, {"c", false}, {"a", false}, {"name", false},
		{"d", true}, {"b", true}, {"name", true},
	};
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("removal.dmx");
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pRemoved) + (c.m_bUndo ? " undo on" : " undo off"));
		CDmElement* e = NewElement("DmElement", "element", file);
		ASSERT_NE(e, nullptr);
		const char* created[] = {"a", "b", "c", "d"};
		for (int i = 0; i < 4; ++i)
			e->SetValue<int>(created[i], i);
		const std::vector<std::string> before = ListOrder(e);
		ASSERT_EQ(before, (std::vector<std::string>{"d", "c", "b", "a", "name"}));
		const uint64 stampBefore = e->GetAttributeListStamp();
		g_pDataModel->SetUndoEnabled(c.m_bUndo);
		if (c.m_bUndo)
			g_pDataModel->PushUndo("remove", "remove");
		e->RemoveAttributeByPtr(e->FindAttribute(c.m_pRemoved));
		if (c.m_bUndo)
			g_pDataModel->PopUndo();
		EXPECT_EQ(ListOrder(e), Without(before, c.m_pRemoved));
		EXPECT_EQ(e->FindAttribute(c.m_pRemoved), nullptr);
		EXPECT_NE(e->GetAttributeListStamp(), stampBefore);
		EXPECT_EQ(e->AttributeCount(), 4);
		// Freed, the name attribute takes the name with it; held by the record, it still answers for the name.
		const bool bNameGone = !c.m_bUndo && std::string(c.m_pRemoved) == "name";
		EXPECT_STREQ(e->GetName(), bNameGone ? "" : "element");
		for (int i = 0; i < 4; ++i)
		{
			if (std::string(created[i]) != c.m_pRemoved)
			{
				EXPECT_EQ(e->GetValue<int>(created[i]), i);
			}
		}
		if (c.m_bUndo)
		{
			// The undone removal links the attribute back at the head, as every new attribute is linked.
			std::vector<std::string> restored = Without(before, c.m_pRemoved);
			restored.insert(restored.begin(), c.m_pRemoved);
			g_pDataModel->Undo();
			EXPECT_EQ(ListOrder(e), restored);
			EXPECT_STREQ(e->GetName(), "element");
			g_pDataModel->ClearUndo();
		}
		g_pDataModel->SetUndoEnabled(false);
		g_pDataModel->DestroyElement(e->GetHandle());
	}
}

// An attribute that is not in the list (another element's, or one an undo record holds after its removal) is left
// alone: nothing is unlinked, marked or recorded.
TEST_F(DataModelTest, RemovingAnAttributeThatIsNotListedChangesNothing)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("removal.dmx");
	CDmElement* e = NewElement("DmElement", "element", file);
	CDmElement* other = NewElement("DmElement", "other", file);
	e->SetValue<int>("a", 1);
	e->SetValue<int>("b", 2);
	other->SetValue<int>("a", 3);
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("remove", "remove");
	CDmAttribute* pHeld = e->FindAttribute("b");
	e->RemoveAttributeByPtr(pHeld); // the record keeps it, owner e, out of the list
	g_pDataModel->PopUndo();
	const int records = g_pDataModel->GetUndoElementCount();
	const std::vector<std::string> order = ListOrder(e);
	const uint64 stamp = e->GetAttributeListStamp();
	g_pDataModel->PushUndo("again", "again");
	e->RemoveAttributeByPtr(pHeld);
	e->RemoveAttributeByPtr(other->FindAttribute("a"));
	g_pDataModel->PopUndo();
	EXPECT_EQ(g_pDataModel->GetUndoElementCount(), records);
	EXPECT_EQ(ListOrder(e), order);
	EXPECT_EQ(e->GetAttributeListStamp(), stamp);
	EXPECT_EQ(other->GetValue<int>("a"), 3);
	g_pDataModel->Undo();
	EXPECT_EQ(ListOrder(e), (std::vector<std::string>{"b", "a", "name"}));
	g_pDataModel->ClearUndo();
	g_pDataModel->SetUndoEnabled(false);
}

// A second change of an element returns at once only when the element is listed as changed and propagated with the
// kinds of the new change: a structural change after a value change still reaches the referrer, and an element
// whose changed mark was cleared alone is listed again.
TEST_F(DataModelTest, ALaterChangeIsSkippedOnlyWhenItsKindsAreRecordedAlready)
{
	enum Op_t
	{
		VALUE,      // a value set: the value kind
		STRUCTURAL, // a new attribute: both kinds
	};
	struct Case_t
	{
		Op_t m_First;
		Op_t m_Second;
		bool m_bClearChangedBetween;
		int m_nTargetKinds;   // the kind bits recorded on the changed element at the end
		int m_nReferrerKinds; // the kind bits its referrer got
		int m_nListings;      // how often the element is in the changed list
	};
	const Case_t cases[] = {
		{VALUE, VALUE, false, 2, 0, 1},
		{VALUE, STRUCTURAL, false, 3, 1, 1},
		{STRUCTURAL, VALUE, false, 3, 1, 1},
		{STRUCTURAL, STRUCTURAL, false, 3, 1, 1},
		{VALUE, VALUE, true, 2, 0, 2},
		{STRUCTURAL, STRUCTURAL, true, 3, 1, 2},
	};
	const int kindShift = CDmElement::STATE_CHANGE_KIND_SHIFT;
	int n = 0;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(n++);
		CDmElement* pTarget = NewElement("DmElement", "target");
		CDmElement* pReferrer = NewElement("DmElement", "referrer");
		pReferrer->SetValue<DmElementHandle_t>("ref", pTarget->GetHandle());
		pTarget->SetValue<int>("value", 0);
		g_pDmElementFramework->FlushChanges();
		ASSERT_EQ(pTarget->GetState() & (CDmElement::STATE_CHANGED | CDmElement::STATE_PROPAGATED), 0);
		int step = 0;
		auto apply = [&](Op_t op) {
			++step;
			if (op == VALUE)
				pTarget->SetValue<int>("value", step);
			else
				pTarget->CreateAttribute(("extra" + std::to_string(step)).c_str(), AT_FLOAT);
		};
		apply(c.m_First);
		if (c.m_bClearChangedBetween)
			pTarget->ClearChanged();
		apply(c.m_Second);
		EXPECT_TRUE(pTarget->IsChanged());
		EXPECT_EQ((pTarget->GetState() >> kindShift) & 3, c.m_nTargetKinds);
		EXPECT_NE(pReferrer->GetState() & CDmElement::STATE_PROPAGATED, 0);
		EXPECT_EQ((pReferrer->GetState() >> kindShift) & 3, c.m_nReferrerKinds);
		int listings = 0;
		const CUtlVector<DmElementHandle_t>& changed = g_pDmElementFramework->GetChangedElements();
		for (int i = 0; i < changed.Count(); ++i)
			listings += changed[i] == pTarget->GetHandle() ? 1 : 0;
		EXPECT_EQ(listings, c.m_nListings);
		g_pDmElementFramework->FlushChanges();
	}
}

namespace
{
// Element classes whose factories count what they destroy.
template <int N>
using CCountedElement = CRuntimeTypedElement<N>;

template <int N>
class CCountingFactory : public CDmElementFactory<CCountedElement<N>>
{
public:
	using CDmElementFactory<CCountedElement<N>>::CDmElementFactory;
	void Destroy(DmElementHandle_t handle) override
	{
		const CDmElement* pElement = g_pDataModel->GetElement(handle);
		if (pElement && typeid(*pElement) == typeid(CCountedElement<N>))
			++m_nDestroyed;
		else
			++m_nForeign;
		CDmElementFactory<CCountedElement<N>>::Destroy(handle);
	}
	int m_nDestroyed = 0;
	int m_nForeign = 0;
};

// Registrations of the test's own, kept to the end of the process (the registration list links them).
CCountingFactory<0>& FactoryA()
{
	static CCountingFactory<0> s_Factory("DmTestCountedA");
	return s_Factory;
}
CCountingFactory<1>& FactoryB()
{
	static CCountingFactory<1> s_Factory("DmTestCountedB");
	return s_Factory;
}
CDmElementFactoryHelper& HelperA()
{
	static CDmElementFactoryHelper s_Helper("DmTestCountedA", &FactoryA(), 1);
	return s_Helper;
}
CDmElementFactoryHelper& HelperB()
{
	static CDmElementFactoryHelper s_Helper("DmTestCountedB", &FactoryB(), 1);
	return s_Helper;
}
} // namespace

// Types interleaved (each change of type missed the one-entry memo), made from texts and from symbols, destroyed in
// another interleaving: each element is made and destroyed by its own type's factory.
TEST_F(DataModelTest, InterleavedTypesAreMadeAndDestroyedByTheirOwnFactories)
{
	g_pDataModel->AddElementFactory(&HelperA());
	g_pDataModel->AddElementFactory(&HelperB());
	FactoryA().m_nDestroyed = FactoryA().m_nForeign = 0;
	FactoryB().m_nDestroyed = FactoryB().m_nForeign = 0;
	const char* types[] = {"DmTestCountedA", "DmTestCountedB", "DmElement", "DmTestCountedA", "dmtestcountedb",
		"NoSuchCountedType", "DmTestCountedB", "DMTESTCOUNTEDA"};
	std::vector<DmElementHandle_t> handles;
	std::map<std::string, int> expected;
	for (int round = 0; round < 3; ++round)
		for (const char* type : types)
		{
			const DmElementHandle_t h = round == 1
				? g_pDataModel->CreateElement(g_pDataModel->GetSymbol(type), g_pDataModel->GetSymbol("s"),
					  DMFILEID_INVALID, nullptr)
				: g_pDataModel->CreateElement(type, "t");
			const CDmElement* pElement = g_pDataModel->GetElement(h);
			ASSERT_NE(pElement, nullptr) << type;
			std::string lower(type);
			for (char& ch : lower)
				ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
			const std::type_info& want = lower == "dmtestcounteda" ? typeid(CCountedElement<0>)
				: lower == "dmtestcountedb"                        ? typeid(CCountedElement<1>)
																   : typeid(CDmElement);
			EXPECT_EQ(typeid(*pElement), want) << type;
			++expected[lower];
			handles.push_back(h);
		}
	// Many more types than any table of kept answers has room for, each followed by the counted types again: an
	// answer kept for one type must never be given for another that shares its place.
	for (int i = 0; i < 1000; ++i)
	{
		const std::string unknown = "DmTestUnknownType" + std::to_string(i);
		// Interned first (a file's string table does that), so its factory is looked up by the symbol.
		g_pDataModel->GetSymbol(unknown.c_str());
		const char* const after[] = {unknown.c_str(), "DmTestCountedA", "DmTestCountedB"};
		for (const char* type : after)
		{
			const DmElementHandle_t h = g_pDataModel->CreateElement(type, "t");
			const CDmElement* pElement = g_pDataModel->GetElement(h);
			ASSERT_NE(pElement, nullptr) << type;
			const std::string name(type);
			const std::type_info& want = name == "DmTestCountedA" ? typeid(CCountedElement<0>)
				: name == "DmTestCountedB"                        ? typeid(CCountedElement<1>)
																  : typeid(CDmElement);
			ASSERT_EQ(typeid(*pElement), want) << type;
			if (name == "DmTestCountedA" || name == "DmTestCountedB")
				++expected[name == "DmTestCountedA" ? "dmtestcounteda" : "dmtestcountedb"];
			handles.push_back(h);
		}
	}
	// Odd places first, then even ones.
	for (int pass = 0; pass < 2; ++pass)
		for (size_t i = static_cast<size_t>(1 - pass); i < handles.size(); i += 2)
			g_pDataModel->DestroyElement(handles[i]);
	for (DmElementHandle_t h : handles)
		EXPECT_EQ(g_pDataModel->GetElement(h), nullptr);
	EXPECT_EQ(FactoryA().m_nDestroyed, expected["dmtestcounteda"]);
	EXPECT_EQ(FactoryB().m_nDestroyed, expected["dmtestcountedb"]);
	EXPECT_EQ(FactoryA().m_nForeign + FactoryB().m_nForeign, 0);
}

// A member attribute's name may never have been interned (the search finds no symbol) or be interned already;
// either way the attribute carries the name, and a name in use is refused.
TEST_F(DataModelTest, MemberAttributesTakeTheirNameWhetherOrNotItWasInterned)
{
	CDmElement* e = NewElement("DmElement", "element");
	int first = 5, second = 6, third = 7;
	std::string fresh;
	for (int i = 0; fresh.empty() || g_pDataModel->FindSymbol(fresh.c_str()).IsValid(); ++i)
		fresh = "member_never_interned_" + std::to_string(i);
	CDmAttribute* pFresh = e->AddExternalAttribute(fresh.c_str(), AT_INT, &first);
	ASSERT_NE(pFresh, nullptr);
	EXPECT_STREQ(pFresh->GetName(), fresh.c_str());
	EXPECT_EQ(pFresh->GetNameSymbol(), g_pDataModel->FindSymbol(fresh.c_str()));
	EXPECT_EQ(e->FindAttribute(fresh.c_str()), pFresh);
	EXPECT_EQ(pFresh->GetValue<int>(), 5);
	// "count" is interned by its first use; the second element finds the symbol and uses it.
	CDmElement* other = NewElement("DmElement", "other");
	other->SetValue<float>("count", 1.0f);
	CDmAttribute* pKnown = e->AddExternalAttribute("count", AT_INT, &second);
	ASSERT_NE(pKnown, nullptr);
	EXPECT_EQ(pKnown->GetNameSymbol(), other->FindAttribute("count")->GetNameSymbol());
	EXPECT_EQ(e->FindAttribute("count"), pKnown);
	// Names in use are refused, the list stays as it was.
	const std::vector<std::string> order = ListOrder(e);
	EXPECT_EQ(e->AddExternalAttribute("count", AT_INT, &third), nullptr);
	EXPECT_EQ(e->AddExternalAttribute("name", AT_INT, &third), nullptr);
	EXPECT_EQ(ListOrder(e), order);
}

// Slots come back oldest first through every wrap of the free ring and every growth of it: a table's handles match
// a plain first-in-first-out model of its free slots over a long random run.
TEST(HandleTable, FreeSlotsComeBackInTheOrderTheyWereFreedThroughEveryWrap)
{
	CDmHandleTable table(23, 2047, "test");
	std::vector<uint32> live;
	std::deque<uint32> freed; // slot indices, oldest first
	uint32 nextFresh = 0;
	CUniformRandomStreamImpl random(17);
	for (int step = 0; step < 20000; ++step)
	{
		// Phases that grow, shrink and hover, so the ring fills, drains, wraps and grows again.
		const int phase = (step / 1500) % 3;
		const int allocPercent = phase == 0 ? 70 : (phase == 1 ? 30 : 50);
		if (live.empty() || random.RandomInt(0, 99) < allocPercent)
		{
			const uint32 h = table.Allocate();
			ASSERT_NE(h, CDmHandleTable::INVALID);
			uint32 want;
			if (freed.empty())
				want = nextFresh++;
			else
			{
				want = freed.front();
				freed.pop_front();
			}
			ASSERT_EQ(static_cast<uint32>(table.IndexOf(h)), want) << step;
			live.push_back(h);
		}
		else
		{
			const size_t pick = static_cast<size_t>(random.RandomInt(0, static_cast<int>(live.size()) - 1));
			const uint32 h = live[pick];
			live[pick] = live.back();
			live.pop_back();
			table.Free(h);
			freed.push_back(static_cast<uint32>(table.IndexOf(h)));
		}
		ASSERT_EQ(table.FreeQueueCount(), static_cast<int>(freed.size()));
	}
	EXPECT_EQ(table.LiveCount(), static_cast<int>(live.size()));
}

// New attributes of every scalar type start at the type's default, also in the storage of an attribute that held
// another value (and, for element attributes, a required element type) before it was removed: the short start of
// the small plain types copies a ready image, and it must give what constructing the value gives.
TEST_F(DataModelTest, NewAttributesOfEveryTypeStartAtTheDefaultInReusedStorage)
{
	CDmElement* e = NewElement("DmElement", "element");
	CDmElement* target = NewElement("DmElement", "target");
	for (int type = AT_FIRST_VALUE_TYPE; type <= AT_LAST_VALUE_TYPE; ++type)
	{
		for (const bool bArray : {false, true})
		{
			const int id = bArray ? ValueTypeToArrayType(type) : type;
			SCOPED_TRACE(GetAttributeTypeName(id));
			for (int round = 0; round < 3; ++round)
			{
				CDmAttribute* pAttr = e->CreateAttribute("probe", id);
				ASSERT_NE(pAttr, nullptr);
				ASSERT_EQ(pAttr->GetType(), id);
				EXPECT_EQ(pAttr->GetArrayCount(), 0);
				EXPECT_FALSE(pAttr->GetElementTypeSymbol().IsValid());
				if (!bArray)
				{
					DmDispatchValueType(type, [&]<typename T>() {
						EXPECT_TRUE(DmValuesEqual(pAttr->GetValue<T>(), DmDefaultValue<T>()));
					});
				}
				// Leave something behind in the storage before it goes back to the pool.
				if (id == AT_ELEMENT || id == AT_ELEMENT_ARRAY)
					pAttr->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmElement"));
				if (id == AT_ELEMENT)
					pAttr->SetValue<DmElementHandle_t>(target->GetHandle());
				else if (!bArray)
					pAttr->SetValueFromString("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
				else
					pAttr->SetValueFromString("1 2 3");
				e->RemoveAttributeByPtr(pAttr);
			}
		}
	}
	EXPECT_EQ(g_pDataModel->FirstAttributeReference(target->GetHandle()), nullptr);
}

// Text that is no array of the attribute's type ends the read of the text: a binary array given numbers that are no
// hex pairs is left empty rather than filled with empty blocks without end.
TEST_F(DataModelTest, ArrayTextWhoseEntriesTakeNoTextLeavesTheArrayEmpty)
{
	CDmElement* e = NewElement("DmElement", "element");
	CDmAttribute* pAttr = e->CreateAttribute("blocks", AT_VOID_ARRAY);
	ASSERT_NE(pAttr, nullptr);
	pAttr->SetValueFromString("0a0b 0c");
	ASSERT_GT(pAttr->GetArrayCount(), 0);
	const char* texts[] = {"1 2 3", "zz", "0a0b q"};
	for (const char* text : texts)
	{
		pAttr->SetValueFromString(text);
		EXPECT_EQ(pAttr->GetArrayCount(), 0) << text;
	}
}

namespace
{
struct ScopeFlagsRecorder : IDmChangeNotify
{
	void OnDataChanged(const char*, int32, int32 flags) override { m_Flags.push_back(flags); }
	std::vector<int32> m_Flags;
};

// What an emptying of one array attribute leaves behind: its marks, the flags its notification scope reports, and
// the undo records it made.
struct EmptyingTrace_t
{
	bool m_bResult = false;
	bool m_bDirty = false; // after the scope ends
	bool m_bNotYetChanged = false;
	int m_nCount = -1;
	std::vector<int32> m_Flags;
	std::vector<std::string> m_UndoRecords;
};

template <typename T>
EmptyingTrace_t EmptyArray(CDmElement* e, int arrayType, const T* initial, int initialCount, bool undo, bool readOnly)
{
	CDmAttribute* attribute = e->CreateAttribute("values", arrayType);
	CDmArrayAttributeOp<T>(attribute).CopyArray(initial, initialCount);
	// As a member array of a new element is before its first change.
	attribute->RemoveFlag(FATTRIB_DIRTY | FATTRIB_OPERATOR_DIRTY);
	attribute->AddFlag(uint32(FATTRIB_NOT_YET_CHANGED) | (readOnly ? uint32(FATTRIB_READONLY) : 0u));
	ScopeFlagsRecorder recorder;
	g_pDataModel->AddNotifyListener(&recorder);
	g_pDataModel->ClearUndo();
	g_pDataModel->SetUndoEnabled(undo);
	g_pDataModel->PushUndo("empty", "empty");
	g_pDataModel->PushNotificationScope("empty", 1, 0);
	EmptyingTrace_t trace;
	trace.m_bResult = CDmArrayAttributeOp<T>(attribute).CopyArray(nullptr, 0);
	g_pDataModel->PopNotificationScope(false);
	g_pDataModel->PopUndo();
	g_pDataModel->RemoveNotifyListener(&recorder);
	trace.m_bDirty = attribute->IsFlagSet(FATTRIB_DIRTY);
	trace.m_bNotYetChanged = attribute->IsFlagSet(FATTRIB_NOT_YET_CHANGED);
	trace.m_nCount = attribute->GetArrayCount();
	trace.m_Flags = recorder.m_Flags;
	CUtlVector<UndoInfo_t> info;
	g_pDataModel->GetUndoManager().GetUndoInfo(info);
	for (const UndoInfo_t& record : info)
		trace.m_UndoRecords.push_back(std::string(record.m_pDesc ? record.m_pDesc : "") + "/" +
									  std::to_string(record.m_nElements));
	g_pDataModel->SetUndoEnabled(false);
	return trace;
}
} // namespace

// Emptying an array that is empty already takes a short way (a save does it for several arrays of every node), yet
// it is the same change as emptying a filled one: the marks, the notification, the undo record; a read-only array
// refuses both alike.
TEST_F(DataModelTest, EmptyingAnEmptyArrayIsTheSameChangeAsEmptyingAFilledOne)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("emptying.dmx");
	const int32 ints[] = {4, 5};
	const CUtlSymbolLarge symbols[] = {g_pDataModel->GetSymbol("a")};
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "other", file);
	const DmElementHandle_t handles[] = {other};
	for (const bool undo : {false, true})
	{
		for (const bool readOnly : {false, true})
		{
			SCOPED_TRACE(std::string(undo ? "undo on" : "undo off") + (readOnly ? ", read-only" : ""));
			auto trace = [&](int which, bool filled) {
				CDmElement* e = NewElement("DmElement", "e", file);
				switch (which)
				{
				case 0: return EmptyArray<int32>(e, AT_INT_ARRAY, ints, filled ? 2 : 0, undo, readOnly);
				case 1: return EmptyArray<CUtlSymbolLarge>(e, AT_STRING_ARRAY, symbols, filled ? 1 : 0, undo, readOnly);
				default: return EmptyArray<DmElementHandle_t>(e, AT_ELEMENT_ARRAY, handles, filled ? 1 : 0, undo, readOnly);
				}
			};
			for (int which = 0; which < 3; ++which)
			{
				SCOPED_TRACE(which);
				const EmptyingTrace_t empty = trace(which, false);
				const EmptyingTrace_t filled = trace(which, true);
				EXPECT_EQ(empty.m_bResult, !readOnly);
				EXPECT_EQ(empty.m_bResult, filled.m_bResult);
				EXPECT_EQ(empty.m_bDirty, filled.m_bDirty);
				EXPECT_EQ(empty.m_bNotYetChanged, readOnly);
				EXPECT_EQ(empty.m_bNotYetChanged, filled.m_bNotYetChanged);
				EXPECT_EQ(empty.m_nCount, 0);
				EXPECT_EQ(filled.m_nCount, readOnly ? (which == 0 ? 2 : 1) : 0);
				EXPECT_EQ(empty.m_Flags.size(), readOnly ? 0u : 1u);
				EXPECT_EQ(empty.m_Flags, filled.m_Flags);
				EXPECT_EQ(empty.m_UndoRecords.empty(), !undo || readOnly);
				EXPECT_EQ(empty.m_UndoRecords, filled.m_UndoRecords);
			}
		}
	}
}
