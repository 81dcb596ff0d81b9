// An element that an undo record can put back into an attribute stays alive while the record is in the history:
// the orphan check detaches it instead of destroying it, and it is attached again once replaying puts it back.
// Once the history lets go of the record, the element is collected as any unreferenced element is.
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

namespace undoheldvalues
{
using ArrayOp = CDmArrayAttributeOp<DmElementHandle_t>;
constexpr DmElementHandle_t kNone = DMELEMENT_HANDLE_INVALID;
using Handle = DmElementHandle_t;
using EditFn = void (*)(CDmElement* pRoot, Handle kid, Handle other);

// What the root holds before the edit, set up with undo off.
enum class Start_t
{
	KidInOne,      // "one" = kid
	Kid,           // "kids" = [kid]
	OtherThenKid,  // "kids" = [other, kid]
	KidThenOther,  // "kids" = [kid, other]
	ReferredOnce,  // kid was in "one" once and is in nothing now, so it is not a root of the check
	OneEmptyEntry, // as ReferredOnce, and "kids" = [none]
};

// One edit of the root's "one" element attribute or its "kids" element array, run as one undoable operation.
struct HeldValueCase_t
{
	const char* m_pName;
	Start_t m_Start;
	EditFn m_Edit;
};

ArrayOp KidsOf(CDmElement* pRoot)
{
	return ArrayOp(pRoot->FindAttribute("kids"));
}

void SetUpStart(CDmElement* r, Start_t start, DmElementHandle_t k, DmElementHandle_t o)
{
	switch (start)
	{
	case Start_t::KidInOne: r->SetValue("one", k); break;
	case Start_t::Kid: KidsOf(r).InsertBefore(0, k); break;
	case Start_t::OtherThenKid:
		KidsOf(r).InsertBefore(0, o);
		KidsOf(r).InsertBefore(1, k);
		break;
	case Start_t::KidThenOther:
		KidsOf(r).InsertBefore(0, k);
		KidsOf(r).InsertBefore(1, o);
		break;
	case Start_t::ReferredOnce:
	case Start_t::OneEmptyEntry:
		r->SetValue("one", k);
		r->SetValue("one", kNone);
		if (start == Start_t::OneEmptyEntry)
			KidsOf(r).InsertBefore(0, kNone);
		break;
	}
}

void SwapIn(CDmElement* r, DmElementHandle_t value)
{
	CUtlVector<DmElementHandle_t> values;
	values.AddToTail(value);
	KidsOf(r).SwapArray(values);
}

// Edits that take kid out of the root; their undo puts it back.
const HeldValueCase_t kDropCases[] = {
	{"set element", Start_t::KidInOne, [](CDmElement* r, Handle, Handle) { r->SetValue("one", kNone); }},
	{"set entry", Start_t::Kid, [](CDmElement* r, Handle, Handle o) { KidsOf(r).Set(0, o); }},
	{"set multiple", Start_t::OtherThenKid,
		[](CDmElement* r, Handle, Handle o)
		{
			const DmElementHandle_t values[] = {o, kNone};
			KidsOf(r).SetMultiple(0, 2, values);
		}},
	{"remove", Start_t::OtherThenKid, [](CDmElement* r, Handle, Handle) { KidsOf(r).Remove(1); }},
	{"fast remove", Start_t::KidThenOther, [](CDmElement* r, Handle, Handle) { KidsOf(r).FastRemove(0); }},
	{"remove multiple", Start_t::OtherThenKid,
		[](CDmElement* r, Handle, Handle) { KidsOf(r).RemoveMultiple(0, 2); }},
	{"remove all", Start_t::Kid, [](CDmElement* r, Handle, Handle) { KidsOf(r).RemoveAll(); }},
	{"purge", Start_t::Kid, [](CDmElement* r, Handle, Handle) { KidsOf(r).Purge(); }},
	{"copy array", Start_t::Kid, [](CDmElement* r, Handle, Handle o) { KidsOf(r).CopyArray(&o, 1); }},
	{"swap array", Start_t::Kid, [](CDmElement* r, Handle, Handle o) { SwapIn(r, o); }},
};

// Edits that put kid into the root; their undo takes it out again and their redo puts it back.
const HeldValueCase_t kPutCases[] = {
	{"set element", Start_t::ReferredOnce, [](CDmElement* r, Handle k, Handle) { r->SetValue("one", k); }},
	{"set entry", Start_t::OneEmptyEntry, [](CDmElement* r, Handle k, Handle) { KidsOf(r).Set(0, k); }},
	{"set multiple", Start_t::OneEmptyEntry,
		[](CDmElement* r, Handle k, Handle) { KidsOf(r).SetMultiple(0, 1, &k); }},
	{"insert", Start_t::ReferredOnce, [](CDmElement* r, Handle k, Handle) { KidsOf(r).InsertBefore(0, k); }},
	{"copy array", Start_t::ReferredOnce, [](CDmElement* r, Handle k, Handle) { KidsOf(r).CopyArray(&k, 1); }},
	{"swap array", Start_t::ReferredOnce, [](CDmElement* r, Handle k, Handle) { SwapIn(r, k); }},
};

class UndoHeldValuesTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_File = g_pDataModel->FindOrCreateFileId("/tmp/undoheld.dmx");
		m_hRoot = g_pDataModel->CreateElement("DmElement", "root", m_File);
		m_hKid = g_pDataModel->CreateElement("DmElement", "kid", m_File);
		m_hOther = g_pDataModel->CreateElement("DmElement", "other", m_File);
		g_pDataModel->SetFileRoot(m_File, m_hRoot);
		Root()->SetValue<DmElementHandle_t>("one", kNone);
		Root()->CreateAttribute("kids", AT_ELEMENT_ARRAY);
		// other stays reachable from the root throughout, so only kid's fate is in question.
		Root()->SetValue<DmElementHandle_t>("keep", m_hOther);
	}
	CDmElement* Root() { return Element(m_hRoot); }
	bool RootHoldsKid()
	{
		if (Root()->GetValue<DmElementHandle_t>("one") == m_hKid)
			return true;
		const CUtlVector<DmElementHandle_t>& kids = Root()->FindAttribute("kids")->ArrayStorage<DmElementHandle_t>();
		for (int i = 0; i < kids.Count(); ++i)
			if (kids[i] == m_hKid)
				return true;
		return false;
	}
	void RunAsOneStep(const HeldValueCase_t& c)
	{
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo(c.m_pName, c.m_pName);
		c.m_Edit(Root(), m_hKid, m_hOther);
		g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
	}
	void Collect() { g_pDataModel->FindAndDeleteOrphanedElements(); }

	DmFileHandle_t m_File = DMFILEID_INVALID;
	DmElementHandle_t m_hRoot = kNone;
	DmElementHandle_t m_hKid = kNone;
	DmElementHandle_t m_hOther = kNone;
};

TEST_F(UndoHeldValuesTest, AnElementTakenOutUnderUndoSurvivesUntilUndoPutsItBack)
{
	for (const HeldValueCase_t& c : kDropCases)
	{
		SCOPED_TRACE(c.m_pName);
		TearDown();
		SetUp();
		SetUpStart(Root(), c.m_Start, m_hKid, m_hOther);
		ASSERT_TRUE(RootHoldsKid());
		RunAsOneStep(c);
		ASSERT_FALSE(RootHoldsKid());
		Collect();
		if (!Element(m_hKid))
		{
			ADD_FAILURE() << "collected while its undo record can still put it back";
			continue;
		}
		EXPECT_TRUE(Element(m_hKid)->IsDetached());

		g_pDataModel->Undo();
		Collect();
		EXPECT_TRUE(RootHoldsKid());
		ASSERT_NE(nullptr, Element(m_hKid));
		EXPECT_FALSE(Element(m_hKid)->IsDetached());
		EXPECT_NE(nullptr, Element(m_hOther));
	}
}

TEST_F(UndoHeldValuesTest, AnElementPutInUnderUndoSurvivesUntilRedoPutsItBack)
{
	for (const HeldValueCase_t& c : kPutCases)
	{
		SCOPED_TRACE(c.m_pName);
		TearDown();
		SetUp();
		SetUpStart(Root(), c.m_Start, m_hKid, m_hOther);
		ASSERT_FALSE(RootHoldsKid());
		RunAsOneStep(c);
		ASSERT_TRUE(RootHoldsKid());

		g_pDataModel->Undo();
		ASSERT_FALSE(RootHoldsKid());
		Collect();
		if (!Element(m_hKid))
		{
			ADD_FAILURE() << "collected while its redo record can still put it back";
			continue;
		}
		EXPECT_TRUE(Element(m_hKid)->IsDetached());

		g_pDataModel->Redo();
		Collect();
		EXPECT_TRUE(RootHoldsKid());
		ASSERT_NE(nullptr, Element(m_hKid));
		EXPECT_FALSE(Element(m_hKid)->IsDetached());
	}
}

// An unrelated later step.
const HeldValueCase_t kOtherIntoOne = {"other into one", Start_t::Kid,
	[](CDmElement* r, Handle, Handle o) { r->SetValue("one", o); }};

TEST_F(UndoHeldValuesTest, ReleasedRecordsLetTheElementBeCollected)
{
	// Dropped with undo off: nothing holds kid, the next check destroys it.
	KidsOf(Root()).InsertBefore(0, m_hKid);
	KidsOf(Root()).Remove(0);
	Collect();
	EXPECT_EQ(nullptr, Element(m_hKid));

	// Dropped under undo, then the history is cleared: the records' hold goes with them.
	const HeldValueCase_t& remove = kDropCases[3];
	ASSERT_STREQ("remove", remove.m_pName);
	TearDown();
	SetUp();
	SetUpStart(Root(), remove.m_Start, m_hKid, m_hOther);
	RunAsOneStep(remove);
	RunAsOneStep(kOtherIntoOne);
	Collect();
	ASSERT_NE(nullptr, Element(m_hKid));
	g_pDataModel->ClearUndo();
	Collect();
	EXPECT_EQ(nullptr, Element(m_hKid));
	EXPECT_NE(nullptr, Element(m_hOther));

	// A redo record that is wiped by a new change lets go as well.
	TearDown();
	SetUp();
	SetUpStart(Root(), remove.m_Start, m_hKid, m_hOther);
	RunAsOneStep(remove);
	g_pDataModel->Undo();
	Collect();
	ASSERT_TRUE(RootHoldsKid());
	KidsOf(Root()).Remove(1); // undo off: no record of its own
	RunAsOneStep(kOtherIntoOne);
	EXPECT_FALSE(g_pDataModel->CanRedo());
	Collect();
	EXPECT_EQ(nullptr, Element(m_hKid));
}
} // namespace undoheldvalues
