// What the tag waits and the external call keep for a waiting cursor, through its saved "cell_info" table and back.
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulseexternalcallcell.h>
#include <pulse_runtime_lib/pulsequeuecells.h>

#include <memory>
#include <string>

namespace
{
// The cell's state saved into a fresh "cell_info" table, as the cursor's save gives it.
template <class Cell>
std::string SaveYieldStateText(Cell& cell, const void* state)
{
	KeyValues3 info(KV3_TYPE_TABLE);
	CKV3TransferSaveContext context;
	context.PushValue(&info);
	// No cursor is passed, so the cells tested here must save from the state alone. The state may
	// be null too, as the external call test relies on.
	EXPECT_TRUE(cell.SaveCursorState(nullptr, state, &context));
	context.PopValue();
	// The context keeps errors of its own, so a true return is not taken as proof that the save
	// went well.
	EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	CUtlString text;
	SaveKV3Text_NoHeader(&info, nullptr, &text);
	return text.Get();
}

// Loads text into a state the caller has already created with the same cell. A failed ASSERT
// returns only from this helper, so the calling test would go on with a state that was never
// loaded.
template <class Cell>
void LoadYieldState(Cell& cell, void* state, const char* text)
{
	KeyValues3 info;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&info, &error, text)) << error.Get();
	CKV3TransferLoadContext context;
	context.PushValue(&info);
	EXPECT_TRUE(cell.LoadCursorState(nullptr, state, &context));
	context.PopValue();
	EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
}

TEST(PulseYieldingCellState, ATagWaitKeepsTheAwaitedTagAcrossASave)
{
	LinkPulseBaseCells();
	CPulseCell_CursorQueue queue;
	// static_cast checks nothing at run time, so the type named must be the one the cell creates.
	// The queue uses the state of the tag wait base.
	auto* state = static_cast<CPulseCell_WaitForCursorsWithTagBase::CursorState_t*>(queue.CreateCursorState());
	MakePulseSymbol(state->m_TagName, "__CursorQueue__");
	const int32 id = 12;
	state->m_TagValue.SetValue(CPulseValueFullType(PVAL_INT), &id);
	const std::string saved = SaveYieldStateText(queue, state);
	// The name is matched with its text, the value only by its member name; loading it back below
	// checks that it is 12.
	EXPECT_NE(saved.find("m_TagName = \"__CursorQueue__\""), std::string::npos) << saved;
	EXPECT_NE(saved.find("m_TagValue"), std::string::npos) << saved;

	auto* restored = static_cast<CPulseCell_WaitForCursorsWithTagBase::CursorState_t*>(queue.CreateCursorState());
	LoadYieldState(queue, restored, saved.c_str());
	EXPECT_STREQ(restored->m_TagName.Get(), "__CursorQueue__");
	// The type is asserted before As<int32> reads the storage, since the number means nothing if
	// another type is held.
	ASSERT_TRUE(restored->m_TagValue.GetType().IsType(PVAL_INT));
	EXPECT_EQ(restored->m_TagValue.As<int32>(), 12);

	// A saved table without the members gives the empty tag.
	auto* empty = static_cast<CPulseCell_WaitForCursorsWithTagBase::CursorState_t*>(queue.CreateCursorState());
	LoadYieldState(queue, empty, "{ }");
	// EXPECT_STREQ treats null and "" as different, so a null name is turned into "" and either
	// form of an empty tag passes.
	EXPECT_STREQ(empty->m_TagName.Get() ? empty->m_TagName.Get() : "", "");
	EXPECT_FALSE(empty->m_TagValue.IsValid());
	// States go back to the cell that created them, while that cell still exists.
	queue.DestroyCursorState(state);
	queue.DestroyCursorState(restored);
	queue.DestroyCursorState(empty);
}

TEST(PulseYieldingCellState, AnExternalCallKeepsItsTargetInstanceAcrossASave)
{
	LinkPulseBaseCells();
	CPulseCell_Step_CallExternalMethod call;
	auto* state = static_cast<CPulseCell_Step_CallExternalMethod::CursorState_t*>(call.CreateCursorState());
	state->m_externalMethodTargetGraph = 42u;
	const std::string saved = SaveYieldStateText(call, state);
	EXPECT_NE(saved.find("m_nGraphID = 42"), std::string::npos) << saved;

	// A real save gives back 42, while a missing member and a null one both give 0. The first row
	// points into saved, which must stay unchanged while the table is used.
	struct Case_t
	{
		const char* m_pszStored;
		uint32 m_nTarget;
	} cases[] = {{saved.c_str(), 42u}, {"{ }", 0u}, {"{ m_externalMethodTargetGraph = null }", 0u}};
	for (const Case_t& c : cases)
	{
		auto* restored = static_cast<CPulseCell_Step_CallExternalMethod::CursorState_t*>(call.CreateCursorState());
		// Starts from a value no row expects: a load that skipped a missing or null member would
		// leave 7 and fail the rows expecting 0.
		restored->m_externalMethodTargetGraph = 7u;
		LoadYieldState(call, restored, c.m_pszStored);
		EXPECT_EQ(restored->m_externalMethodTargetGraph.m_Value, c.m_nTarget) << c.m_pszStored;
		call.DestroyCursorState(restored);
	}
	// Without a state the member is written as null.
	EXPECT_NE(SaveYieldStateText(call, nullptr).find("m_externalMethodTargetGraph = null"), std::string::npos);
	call.DestroyCursorState(state);
}
} // namespace

namespace
{
// Every yielding cell class that drives its cursors through hooks of its own answers with them, as made by name.
TEST(PulseYieldingCells, EachCellWithHooksOfItsOwnIsDrivenThroughThem)
{
	LinkPulseBaseCells();
	const char* const classes[] = {"CPulseCell_Inflow_Wait", "CPulseCell_Inflow_Yield", "CPulseCell_FireCursors",
		"CPulseCell_IntervalTimer", "CPulseCell_Timeline", "CPulseCell_WaitForCursorsWithTag", "CPulseCell_CursorQueue",
		"CPulseCell_BooleanSwitchState", "CPulseCell_WaitForObservable", "CPulseCell_Step_CallExternalMethod"};
	for (const char* name : classes)
	{
		KeyValues3 stored;
		stored.SetToEmptyTable();
		// The stored table holds nothing but the class name, so each cell must be creatable with
		// all its other members absent.
		stored.SetMemberString("_class", name);
		CKV3TransferLoadContext context;
		context.PushValue(&stored);
		std::unique_ptr<CPulseCell_Base> cell(CreatePulseCellFromKV3(&context));
		context.PopValue();
		// A dynamic_cast of null gives null, so if no cell was created the first ASSERT reports
		// the class name instead of the test crashing. It also ends the test, leaving later
		// classes unchecked.
		auto* yielding = dynamic_cast<CPulseCell_BaseYieldingInflow*>(cell.get());
		auto* own = dynamic_cast<IPulseYieldingCellHooks*>(cell.get());
		ASSERT_NE(yielding, nullptr) << name;
		ASSERT_NE(own, nullptr) << name;
		// Compares addresses, not behaviour: the hooks must be the interface inside this very
		// cell, and a separate hooks object would have another address.
		EXPECT_EQ(&GetYieldingCellHooks(yielding), own) << name;
	}
}
} // namespace
