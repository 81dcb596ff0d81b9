/*
 * Exercises the data model's undo history, change notifications and edit phases by making small
 * edits through the global g_pDataModel and reading back values, records, trace text and listener
 * calls. Most tests start from one element in a file whose int attribute "v" is 0, bracket edits
 * with PushUndo and PopUndo, then walk the history with Undo and Redo. A SetValue made while undo
 * is on but no operation is open ends the process, so set-up and disturbing edits are made with
 * undo switched off. The operate-phase test swaps in a data model of its own and restores the
 * global pointer afterwards.
 */
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <algorithm>
#include <functional>

namespace
{
struct NotifyRecorder : IDmChangeNotify
{
	// Packs each call into one "reason/origin/flags" string, so a test can compare the whole call
	// at once; a null reason becomes empty text, since a std::string can't be built from null.
	void OnDataChanged(const char* reason, int32 origin, int32 flags) override
	{
		m_Calls.push_back(std::string(reason ? reason : "") + "/" + std::to_string(origin) + "/" +
						  std::to_string(flags));
	}
	std::vector<std::string> m_Calls;
};
struct UndoChangeCounter : IUndoChangeListener
{
	void OnUndoChanged() override { ++m_nCount; }
	int m_nCount = 0;
};
} // namespace

class UndoTest : public DataModelTest
{
protected:
	// Undo is switched on last, so the element and its starting value come before the recorded
	// history. That 0 is what a full undo returns to.
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_File = g_pDataModel->FindOrCreateFileId("/tmp/undo.dmx");
		m_hElement = g_pDataModel->CreateElement("DmElement", "e", m_File);
		g_pDataModel->SetFileRoot(m_File, m_hElement);
		m_pAttr = Element(m_hElement)->SetValue("v", 0);
		g_pDataModel->SetUndoEnabled(true);
	}
	// Makes one operation holding one record per value, so {1, 2, 3} leaves three records that
	// undo as a unit. The description also serves as the redo text, and the default chain of 0
	// keeps the operation separate from its neighbours.
	void Set(const char* desc, std::initializer_list<int> values, int chain = 0)
	{
		g_pDataModel->PushUndo(desc, desc, chain);
		for (int v : values)
			m_pAttr->SetValue(v);
		g_pDataModel->PopUndo();
	}
	// Looks the attribute up by name instead of through m_pAttr, so it also depends on a rename
	// having been undone.
	int Value() { return Element(m_hElement)->GetValue<int>("v"); }

	DmFileHandle_t m_File = DMFILEID_INVALID;
	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pAttr = nullptr;
};

TEST_F(UndoTest, OneOperationUndoesAndRedoesAsOneStep)
{
	Set("three", {1, 2, 3});
	ASSERT_EQ(3, g_pDataModel->GetUndoElementCount());
	// Index 0 is the oldest record. The end mark sits there, at the far end of the operation as
	// seen when going back from the newest record.
	EXPECT_TRUE(g_pDataModel->GetUndoElement(0)->IsEndOfStream());
	EXPECT_FALSE(g_pDataModel->GetUndoElement(1)->IsEndOfStream());
	EXPECT_STREQ("three", g_pDataModel->GetUndoDesc());
	g_pDataModel->Undo();
	EXPECT_EQ(0, Value());
	// One Undo took all three records: 3 went back to 0, not to 2, and nothing is left to undo.
	EXPECT_FALSE(g_pDataModel->CanUndo());
	g_pDataModel->Redo();
	EXPECT_EQ(3, Value());
	EXPECT_FALSE(g_pDataModel->CanRedo());
}

TEST_F(UndoTest, ChainedOperationsJoinOnlyWithSameNonZeroId)
{
	// Both operations carry 256, so a single undo goes from 2 past 1 to 0.
	Set("a", {1}, 256);
	Set("b", {2}, 256);
	g_pDataModel->Undo();
	EXPECT_EQ(0, Value());
	g_pDataModel->Redo();
	// These two share the chain id 0, which doesn't join operations: one undo takes 4 back to 3
	// and stops.
	Set("c", {3});
	Set("d", {4});
	g_pDataModel->Undo();
	EXPECT_EQ(3, Value());
}

TEST_F(UndoTest, AbortRevertsOnlyTheAbortedChainedOperation)
{
	Set("first", {1}, 256);
	// Uses the same chain id as "first" on purpose: the abort must take 2 back to 1 and stop
	// there, though an ordinary undo would treat the two as one step.
	g_pDataModel->PushUndo("second", "second", 256);
	m_pAttr->SetValue(2);
	g_pDataModel->AbortUndoableOperation();
	EXPECT_EQ(1, Value());
	// The aborted records are dropped rather than moved to the redo side, while "first" can still
	// be undone.
	EXPECT_FALSE(g_pDataModel->CanRedo());
	ASSERT_TRUE(g_pDataModel->CanUndo());
	g_pDataModel->Undo();
	EXPECT_EQ(0, Value());
}

TEST_F(UndoTest, EmptyOperationChangesNothing)
{
	Set("a", {5});
	g_pDataModel->Undo();
	UndoChangeCounter counter;
	// Added after the Undo above, so the count covers just the empty operation. The counter lives
	// on the stack and has to be removed before the test returns.
	g_pDataModel->AddUndoChangeListener(&counter);
	g_pDataModel->PushUndo("empty", "empty");
	g_pDataModel->PopUndo();
	// An operation that recorded nothing leaves the waiting redo of "a" alone; compare
	// NewChangeWipesRedo, where a real edit discards it.
	EXPECT_TRUE(g_pDataModel->CanRedo());
	EXPECT_EQ(0, counter.m_nCount);
	g_pDataModel->RemoveUndoChangeListener(&counter);
}

TEST_F(UndoTest, NewChangeWipesRedo)
{
	Set("a", {5});
	g_pDataModel->Undo();
	CLogCapture capture;
	// Tracing is on for this one operation, so the captured text shows both the discarded redo
	// record, by its class name, and the push that led to it.
	g_pDataModel->TraceUndo(true);
	Set("b", {6});
	g_pDataModel->TraceUndo(false);
	EXPECT_FALSE(g_pDataModel->CanRedo());
	EXPECT_NE(std::string::npos, capture.m_Text.find("WipeRedo 'CUndoAttributeSetValueElement'\n"));
	EXPECT_NE(std::string::npos, capture.m_Text.find("[1] Pushing undo 'b'\n"));
}

TEST_F(UndoTest, ALongDescriptionIsCutButKeepsItsLineEnd)
{
	// Far longer than the 2048-character bound checked below, so the trace message has to be cut.
	const std::string longName(5000, 'x');
	CLogCapture capture;
	g_pDataModel->TraceUndo(true);
	g_pDataModel->PushUndo(longName.c_str(), longName.c_str());
	g_pDataModel->PopUndo();
	g_pDataModel->TraceUndo(false);
	const size_t push = capture.m_Text.find("[1] Pushing undo 'xxx");
	ASSERT_NE(std::string::npos, push);
	const size_t lineEnd = capture.m_Text.find('\n', push);
	ASSERT_NE(std::string::npos, lineEnd);
	EXPECT_LT(lineEnd - push, size_t(2048)) << "the message is cut to the trace buffer";
	// Skips any indentation of the next trace line. The 19 characters compared are exactly the
	// length of "[1] Popping undo 'x"; had the cut swallowed the line end, this text wouldn't
	// follow directly after a newline.
	const size_t next = capture.m_Text.find_first_not_of(' ', lineEnd + 1);
	ASSERT_NE(std::string::npos, next);
	EXPECT_EQ(capture.m_Text.compare(next, 19, "[1] Popping undo 'x"), 0) << "the next trace starts its own line";
}

TEST_F(UndoTest, UndoInfoCountsOperations)
{
	Set("two", {1, 2});
	Set("three", {3, 4, 5});
	CUtlVector<UndoInfo_t> info;
	g_pDataModel->GetUndoInfo(info);
	ASSERT_EQ(5, info.Count());
	// The list runs from the newest record to the oldest, and the oldest record of an operation
	// carries its total, the others 1. "three" gives 1, 1, 3 and the earlier "two" gives 1, 2.
	const int expected[5] = {1, 1, 3, 1, 2};
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(expected[i], info[i].m_nElements) << i;
	EXPECT_STREQ("CUndoAttributeSetValueElement", info[0].m_pDesc);
}

TEST_F(UndoTest, NotificationScopeTellsListenersOnce)
{
	g_pDataModel->SetUndoEnabled(false); // edits outside an undoable operation
	NotifyRecorder recorder;
	g_pDataModel->AddNotifyListener(&recorder);
	// The same listener is added twice, yet one call is expected below, so a repeated registration
	// must not double the notifications.
	g_pDataModel->AddNotifyListener(&recorder);
	g_pDataModel->PushNotificationScope("outer", 7, 0);
	g_pDataModel->PushNotificationScope("inner", 9, 0);
	m_pAttr->SetValue(11);
	// Closing a nested scope tells nobody. The outer one reports once, with its own reason and
	// origin 7 rather than the inner 9, and with the flag of the change made inside.
	g_pDataModel->PopNotificationScope(false);
	EXPECT_TRUE(recorder.m_Calls.empty());
	g_pDataModel->PopNotificationScope(false);
	ASSERT_EQ(1u, recorder.m_Calls.size());
	EXPECT_EQ("outer/7/" + std::to_string(NOTIFY_CHANGE_ATTRIBUTE_VALUE), recorder.m_Calls[0]);
	// Aborted or suppressed scopes tell nobody.
	g_pDataModel->PushNotificationScope("aborted", 1, 0);
	m_pAttr->SetValue(12);
	g_pDataModel->PopNotificationScope(true);
	// Suppression covers the opening of the scope, the edit and the closing, and is lifted before
	// the count is checked.
	g_pDataModel->SetSuppressingNotify(true);
	g_pDataModel->PushNotificationScope("suppressed", 1, 0);
	m_pAttr->SetValue(13);
	g_pDataModel->PopNotificationScope(false);
	g_pDataModel->SetSuppressingNotify(false);
	EXPECT_EQ(1u, recorder.m_Calls.size());
	g_pDataModel->RemoveNotifyListener(&recorder);
}

TEST_F(UndoTest, DestroyHidesAndUndoBringsBackSameObject)
{
	CDmElement* pBefore = Element(m_hElement);
	const int live = g_pDataModel->GetLiveElementCount();
	g_pDataModel->PushUndo("destroy", "destroy");
	g_pDataModel->DestroyElement(m_hElement);
	g_pDataModel->PopUndo();
	// While the record holds the destroyed element, its handle resolves to null and the live count
	// drops by one. Undo must bring back the object at the same address, not a copy, so pointers
	// to it keep their meaning.
	EXPECT_EQ(nullptr, Element(m_hElement));
	EXPECT_EQ(live - 1, g_pDataModel->GetLiveElementCount());
	g_pDataModel->Undo();
	EXPECT_EQ(pBefore, Element(m_hElement));
	// No file: destroyed at once, nothing recorded.
	const DmElementHandle_t loose = g_pDataModel->CreateElement("DmElement", "loose");
	// Read after the creation, so that the comparison below covers the destruction alone.
	const int records = g_pDataModel->GetUndoElementCount();
	g_pDataModel->DestroyElement(loose);
	EXPECT_EQ(nullptr, Element(loose));
	EXPECT_EQ(records, g_pDataModel->GetUndoElementCount());
}

TEST_F(UndoTest, RenameRecordsReplayInOrder)
{
	Set("value", {4});
	g_pDataModel->PushUndo("rename", "rename");
	Element(m_hElement)->RenameAttribute("v", "w");
	g_pDataModel->PopUndo();
	EXPECT_TRUE(Element(m_hElement)->HasAttribute("w"));
	// The order matters: the value record looks for "v", which exists again only once the rename
	// to "w" has been undone. The second undo can then set 4 back to 0.
	g_pDataModel->Undo();
	EXPECT_TRUE(Element(m_hElement)->HasAttribute("v"));
	g_pDataModel->Undo();
	EXPECT_EQ(0, Value());
}

// The records that can say what they did give one line for debugging: a set value names the attribute and the new
// value as text, a removal its place and size, a rename both names; other records give "".
TEST_F(UndoTest, RecordsDescribeThemselvesForDebugging)
{
	CDmElement* pElement = Element(m_hElement);
	g_pDataModel->SetUndoEnabled(false);
	CDmArrayRef<int> numbers(pElement, "numbers", true);
	numbers.AddToTail(1);
	numbers.AddToTail(2);
	numbers.AddToTail(3);
	numbers.AddToTail(4);
	pElement->SetValue<float>("f", 0.0f);
	pElement->SetValue("s", "old");
	g_pDataModel->SetUndoEnabled(true);
	struct Case_t
	{
		const char* m_pWhat;
		std::function<void()> m_Edit;
		const char* m_pExpected;
	};
	// The cases share state and run in order. "float" needs "f" before "rename" turns it into "g",
	// and the array goes from four numbers to two, then one, before the insert.
	const Case_t cases[] = {
		{"int", [&] { m_pAttr->SetValue(42); }, "CUndoAttributeSetValueElement(v) = 42"},
		{"float", [&] { pElement->FindAttribute("f")->SetValue(0.5f); }, "CUndoAttributeSetValueElement(f) = 0.5"},
		{"string", [&] { pElement->FindAttribute("s")->SetValue("new"); }, "CUndoAttributeSetValueElement(s) = new"},
		{"empty string", [&] { pElement->FindAttribute("s")->SetValue(""); }, "CUndoAttributeSetValueElement(s) = \"\""},
		{"remove", [&] { numbers.RemoveMultiple(1, 2); },
			"CUndoAttributeArrayRemoveElement (numbers) = remove( pos 1, count 2 )"},
		{"fast remove", [&] { numbers.FastRemove(0); },
			"CUndoAttributeArrayRemoveElement (numbers) = remove( pos 0, count 1 )"},
		{"rename", [&] { pElement->FindAttribute("f")->SetName("g"); }, "CUndoAttributeRenameElement (f -> g)"},
		{"insert", [&] { numbers.AddToTail(9); }, ""},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		g_pDataModel->PushUndo(c.m_pWhat, c.m_pWhat);
		c.m_Edit();
		g_pDataModel->PopUndo();
		// Nothing is undone between cases, so the last index is the newest record, the one the
		// edit just made. The assertion keeps the index from becoming -1.
		const int count = g_pDataModel->GetUndoElementCount();
		ASSERT_GT(count, 0);
		EXPECT_STREQ(c.m_pExpected, g_pDataModel->GetUndoElement(count - 1)->GetDebugDesc());
	}
}

TEST_F(UndoTest, RecordOutsideOperationIsFatal)
{
	// The statement runs in a child process, which must exit with code 1 and print the message;
	// this process and its history carry on.
	EXPECT_EXIT(m_pAttr->SetValue(99), ::testing::ExitedWithCode(1), "Error in the undo system! Grab a programmer!");
}

TEST(DmElementFramework, OperateEndsInRefusingPhase)
{
	CDataModel* pPrevious = g_pDataModel;
	{
		// The inner block destroys the model while g_pDataModel still points to it; the previous
		// pointer is put back only after that.
		CDataModel model;
		g_pDataModel = &model;
		model.SetUndoEnabled(false);
		CDmElement* e = model.GetElement(model.CreateElement("DmElement", "e"));
		CDmAttribute* pAttr = e->SetValue("x", 1);
		g_pDmElementFramework->Operate();
		EXPECT_EQ(DM_PHASE_OPERATED, g_pDmElementFramework->GetPhase());
		// The refused edit leaves x at 1. After FlushChanges returns the framework to the editing
		// phase, the same call succeeds.
		EXPECT_FALSE(pAttr->SetValue(2));
		g_pDmElementFramework->FlushChanges();
		EXPECT_EQ(DM_PHASE_EDITING, g_pDmElementFramework->GetPhase());
		EXPECT_TRUE(pAttr->SetValue(2));
		g_pDmElementFramework->FlushChanges();
	}
	g_pDataModel = pPrevious;
}

TEST_F(UndoTest, HiddenHandlesAreExactlyTheElementsOnlyTheHistoryKeeps)
{
	// The handles the redo wipe unhides and hides again: every element destroyed under undo (or whose creation was
	// undone) and still held by a record, in handle order, and nothing for live, reserved or free slots.
	std::vector<DmElementHandle_t> made;
	// Remembers every handle in order of creation, so the tests below can use made[0] to made[5]
	// for the kept elements, and expectHidden can ask about each one, including those no longer
	// live.
	auto make = [&](const char* name, DmFileHandle_t file) {
		made.push_back(g_pDataModel->CreateElement("DmElement", name, file));
		return made.back();
	};
	// Builds the expected list the slow way, by asking IsHandleHidden about each remembered
	// handle, and compares it with what CollectHiddenHandles gives. It returns the number found,
	// so callers can check that the list isn't merely consistent but has the right size.
	auto expectHidden = [&](const char* label) {
		SCOPED_TRACE(label);
		std::vector<DmElementHandle_t> expected;
		for (DmElementHandle_t h : made)
			if (g_pDataModel->IsHandleHidden(h))
				expected.push_back(h);
		// Orders by the slot index in the low bits; the bits above it would otherwise decide the
		// order.
		std::sort(expected.begin(), expected.end(), [](DmElementHandle_t a, DmElementHandle_t b) {
			constexpr uint32 INDEX_MASK = (1u << CDataModel::ELEMENT_INDEX_BITS) - 1u;
			return (uint32(a) & INDEX_MASK) < (uint32(b) & INDEX_MASK);
		});
		CUtlVector<DmElementHandle_t> collected;
		g_pDataModel->CollectHiddenHandles(collected);
		EXPECT_EQ(std::vector<DmElementHandle_t>(collected.Base(), collected.Base() + collected.Count()), expected);
		return expected.size();
	};
	g_pDataModel->SetUndoEnabled(false);
	for (int i = 0; i < 6; ++i)
		make("kept", m_File);
	// A free slot and a reserved one.
	g_pDataModel->DestroyElement(make("freed", m_File));
	DmElementId_t id;
	CreateUniqueId(&id);
	made.push_back(g_pDataModel->FindOrCreateElementHandle(id));
	g_pDataModel->SetUndoEnabled(true);
	EXPECT_EQ(expectHidden("nothing destroyed under undo"), 0u);

	g_pDataModel->PushUndo("destroy", "destroy");
	// Destroyed out of creation order, so a list collected in order of destruction wouldn't match
	// the one sorted by slot.
	g_pDataModel->DestroyElement(made[4]);
	g_pDataModel->DestroyElement(made[1]);
	g_pDataModel->DestroyElement(made[2]);
	g_pDataModel->PopUndo();
	g_pDataModel->PushUndo("create", "create");
	make("created", m_File);
	g_pDataModel->PopUndo();
	EXPECT_EQ(expectHidden("three destroyed"), 3u);
	g_pDataModel->Undo();
	// The undone creation adds its element to the three destroyed ones. Undoing the destruction
	// then leaves just that one, still held for redo, and redoing it gives four again.
	EXPECT_EQ(expectHidden("a creation undone"), 4u);
	g_pDataModel->Undo();
	EXPECT_EQ(expectHidden("the destruction undone"), 1u);
	g_pDataModel->Redo();
	EXPECT_EQ(expectHidden("the destruction redone"), 4u);
	// A new change releases the redo history: the undone creation's element goes for good.
	Set("edit", {5});
	// The edit is on the fixture's element, which isn't in the list, so the drop from 4 to 3 comes
	// from the released creation alone.
	EXPECT_EQ(expectHidden("the redo history released"), 3u);
	g_pDataModel->ClearUndo();
	EXPECT_EQ(expectHidden("the history released"), 0u);
	g_pDataModel->SetUndoEnabled(false);
}

// A record finds its element by handle and its attribute by name each time it is replayed. When the element is gone,
// the name leads nowhere, an array's attribute has taken another type or a value's attribute has become read-only,
// undo and redo leave everything as it is.
TEST_F(UndoTest, RecordsWhoseTargetIsGoneReplayNothing)
{
	struct Case_t
	{
		const char* m_pWhat;
		bool m_bArray;                                           // the edit is on the int array "a", else on "v"
		std::function<void(DmElementHandle_t)> m_Disturb;        // made with undo off, after the edit
		std::function<std::string(DmElementHandle_t)> m_State;   // what must stay as the disturbance left it
	};
	// Turns an attribute into text so that states compare as strings. A missing element or
	// attribute gives "none", and floats get an "f", so a retyped array reads "2f 3f " and can't
	// pass for the int array "2 3 ".
	auto ints = [](CDmElement* p, const char* name) {
		std::string text;
		const CDmAttribute* pAttr = p ? p->FindAttribute(name) : nullptr;
		if (!pAttr)
			return std::string("none");
		if (pAttr->GetType() == AT_FLOAT_ARRAY)
		{
			for (float f : pAttr->ArrayStorage<float>())
				text += std::to_string(int(f)) + "f ";
			return text;
		}
		if (pAttr->GetType() != AT_INT_ARRAY)
			return std::to_string(pAttr->GetValue<int>());
		for (int v : pAttr->ArrayStorage<int>())
			text += std::to_string(v) + " ";
		return text;
	};
	// The rename cases read both names: with "none/5" expected to stay, replay may neither make
	// "v" again nor touch "w".
	const Case_t cases[] = {
		{"value, element destroyed", false, [](DmElementHandle_t h) { g_pDataModel->DestroyElement(h); },
			[](DmElementHandle_t h) { return std::string(g_pDataModel->GetElement(h) ? "alive" : "gone"); }},
		{"array, element destroyed", true, [](DmElementHandle_t h) { g_pDataModel->DestroyElement(h); },
			[](DmElementHandle_t h) { return std::string(g_pDataModel->GetElement(h) ? "alive" : "gone"); }},
		{"value, attribute renamed", false, [](DmElementHandle_t h) { g_pDataModel->GetElement(h)->RenameAttribute("v", "w"); },
			[&](DmElementHandle_t h) { return ints(g_pDataModel->GetElement(h), "v") + "/" + ints(g_pDataModel->GetElement(h), "w"); }},
		{"array, attribute renamed", true, [](DmElementHandle_t h) { g_pDataModel->GetElement(h)->RenameAttribute("a", "b"); },
			[&](DmElementHandle_t h) { return ints(g_pDataModel->GetElement(h), "a") + "/" + ints(g_pDataModel->GetElement(h), "b"); }},
		{"value, attribute removed", false, [](DmElementHandle_t h) { g_pDataModel->GetElement(h)->RemoveAttribute("v"); },
			[&](DmElementHandle_t h) { return ints(g_pDataModel->GetElement(h), "v"); }},
		{"array, attribute removed", true, [](DmElementHandle_t h) { g_pDataModel->GetElement(h)->RemoveAttribute("a"); },
			[&](DmElementHandle_t h) { return ints(g_pDataModel->GetElement(h), "a"); }},
		{"array, attribute retyped", true,
			[](DmElementHandle_t h) { ASSERT_TRUE(g_pDataModel->GetElement(h)->FindAttribute("a")->ChangeType(AT_FLOAT_ARRAY)); },
			[&](DmElementHandle_t h) { return ints(g_pDataModel->GetElement(h), "a"); }},
		{"value, attribute made read-only", false,
			[](DmElementHandle_t h) { g_pDataModel->GetElement(h)->FindAttribute("v")->AddFlag(FATTRIB_READONLY); },
			[&](DmElementHandle_t h) { return ints(g_pDataModel->GetElement(h), "v"); }},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		g_pDataModel->SetUndoEnabled(false);
		// Each case gets a fresh element with v = 1 and a = 1, 2, 3. The recorded edit makes v 5
		// or cuts the array to 2, 3, so a replay that wrongly took effect would show as 1 or as 1,
		// 2, 3.
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "target", m_File);
		CDmElement* pElement = Element(h);
		pElement->SetValue("v", 1);
		CDmArrayRef<int> array(pElement, "a", true);
		for (int v : {1, 2, 3})
			array.AddToTail(v);
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("edit", "edit");
		if (c.m_bArray)
			array.RemoveMultiple(0, 1);
		else
			pElement->FindAttribute("v")->SetValue(5);
		g_pDataModel->PopUndo();
		ASSERT_TRUE(g_pDataModel->CanUndo());
		// With undo off the disturbance leaves no record, so the next Undo replays the edit
		// itself. For the destroy cases it also means the element is really gone, not hidden.
		g_pDataModel->SetUndoEnabled(false);
		c.m_Disturb(h);
		const std::string disturbed = c.m_State(h);
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->Undo();
		EXPECT_EQ(c.m_State(h), disturbed) << "after undo";
		// A record that could change nothing still moves to the redo side, so the history keeps
		// its steps.
		ASSERT_TRUE(g_pDataModel->CanRedo());
		g_pDataModel->Redo();
		EXPECT_EQ(c.m_State(h), disturbed) << "after redo";
		g_pDataModel->SetUndoEnabled(false);
		g_pDataModel->ClearUndo();
		g_pDataModel->DestroyElement(h);
	}
	// The element the fixture made is untouched by all of it.
	EXPECT_EQ(0, Value());
}
