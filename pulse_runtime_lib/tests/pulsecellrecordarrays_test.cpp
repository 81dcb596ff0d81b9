// Cells whose stored form holds arrays of records (cycle outputs, fire-cursors outflows, timeline events, selector
// outflows): damaged elements are reported through the load, null ones quietly keep the record's defaults.
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsecyclecells.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetimedcells.h>

#include <memory>
#include <string>

namespace
{
// The cell and the status are kept apart because a load can report errors and still produce a
// cell; the tests check both.
struct RecordArrayLoad_t
{
	std::unique_ptr<CPulseCell_Base> m_pCell;
	bool m_bOk = false;
	std::string m_Errors;
};

// Builds one cell from its stored text through the load context, the class being chosen by the
// _class entry.
RecordArrayLoad_t LoadRecordArrayCell(const char* text)
{
	LinkPulseBaseCells();
	RecordArrayLoad_t out;
	KeyValues3 stored;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&stored, nullptr, text)) << text;
	CKV3TransferLoadContext context;
	// The stored value is the context's current value while the cell is created, and is popped
	// again afterwards so that pushes and pops balance.
	context.PushValue(&stored);
	out.m_pCell.reset(CreatePulseCellFromKV3(&context));
	context.PopValue();
	// Read after creation, since damage inside the record arrays shows up in the context and not
	// as a missing cell.
	out.m_bOk = context.IsOk();
	// The error text can be a null pointer, which must not be assigned to a std::string.
	out.m_Errors = context.GetErrorText().Get() ? context.GetErrorText().Get() : "";
	return out;
}

// How many records the cell read, and whether record i is connected somewhere.
int32 RecordCount(const CPulseCell_Base& cell)
{
	// The ordered, shuffled and random cycle cells are all reached through this one base class.
	if (const auto* cycle = dynamic_cast<const CPulseCell_BaseCycle*>(&cell))
		return cycle->m_Outputs.Count();
	if (const auto* fire = dynamic_cast<const CPulseCell_FireCursors*>(&cell))
		return fire->m_Outflows.Count();
	if (const auto* timeline = dynamic_cast<const CPulseCell_Timeline*>(&cell))
		return timeline->m_TimelineEvents.Count();
	// No array has this count, so an unexpected cell class fails the comparison with 3 and is not
	// mistaken for an empty one.
	return -1;
}

// Does no range check of its own, so the record count has to be verified first.
bool RecordConnected(const CPulseCell_Base& cell, int32 i)
{
	if (const auto* cycle = dynamic_cast<const CPulseCell_BaseCycle*>(&cell))
		return cycle->m_Outputs[i].IsConnected();
	if (const auto* fire = dynamic_cast<const CPulseCell_FireCursors*>(&cell))
		return fire->m_Outflows[i].IsConnected();
	// A timeline event is a record with its outflow inside, so the connection is one level deeper
	// than in the other cells.
	if (const auto* timeline = dynamic_cast<const CPulseCell_Timeline*>(&cell))
		return timeline->m_TimelineEvents[i].m_EventOutflow.IsConnected();
	return false;
}

// Each text holds three elements: a connected record, then a damaged or null one, then null. A
// string, int, bool or array in the middle must make the load fail with its kind named, while null
// there is accepted.
TEST(PulseCellRecordArrays, ElementsThatAreNoTablesAreReportedAndNullsKeepTheDefaults)
{
	struct Case_t
	{
		const char* m_pszStored;
		const char* m_pszReport; // nullptr: the load is clean
	} cases[] = {
		{R"({ _class = "CPulseCell_Outflow_CycleOrdered" m_Outputs = [ { m_nDestChunk = 1 m_nInstruction = 0 }, "x", null ] })",
			"Class data is a 'string', not a table"},
		{R"({ _class = "CPulseCell_Outflow_CycleShuffled" m_Outputs = [ { m_nDestChunk = 1 m_nInstruction = 0 }, 7, null ] })",
			"Class data is a 'int', not a table"},
		{R"({ _class = "CPulseCell_Outflow_CycleRandom" m_Outputs = [ { m_nDestChunk = 1 m_nInstruction = 0 }, null, null ] })",
			nullptr},
		{R"({ _class = "CPulseCell_FireCursors" m_Outflows = [ { m_nDestChunk = 1 m_nInstruction = 0 }, true, null ] })",
			"Class data is a 'bool', not a table"},
		{R"({ _class = "CPulseCell_FireCursors" m_Outflows = [ { m_nDestChunk = 1 m_nInstruction = 0 }, null, null ] })",
			nullptr},
		{R"({ _class = "CPulseCell_Timeline" m_TimelineEvents = [ { m_EventOutflow = { m_nDestChunk = 1 m_nInstruction = 0 } }, [ 1, 2 ], null ] })",
			"Class data is a 'array', not a table"},
		{R"({ _class = "CPulseCell_Timeline" m_TimelineEvents = [ { m_EventOutflow = { m_nDestChunk = 1 m_nInstruction = 0 } }, null, null ] })",
			nullptr},
	};
	for (const Case_t& c : cases)
	{
		const RecordArrayLoad_t load = LoadRecordArrayCell(c.m_pszStored);
		ASSERT_NE(load.m_pCell, nullptr) << c.m_pszStored;
		if (c.m_pszReport)
		{
			EXPECT_FALSE(load.m_bOk) << c.m_pszStored;
			// Searches for the message within the text, so anything else reported around it does
			// not matter.
			EXPECT_NE(load.m_Errors.find(c.m_pszReport), std::string::npos) << c.m_pszStored << "\n" << load.m_Errors;
		}
		else
			EXPECT_TRUE(load.m_bOk) << c.m_pszStored << "\n" << load.m_Errors;
		// Every position is kept, so later outputs keep their indices; only the first one leads anywhere.
		ASSERT_EQ(RecordCount(*load.m_pCell), 3) << c.m_pszStored;
		// If the damaged element were dropped, later records would move down and a stored index
		// would select the wrong output.
		EXPECT_TRUE(RecordConnected(*load.m_pCell, 0)) << c.m_pszStored;
		EXPECT_FALSE(RecordConnected(*load.m_pCell, 1)) << c.m_pszStored;
		EXPECT_FALSE(RecordConnected(*load.m_pCell, 2)) << c.m_pszStored;
	}
}
} // namespace

namespace
{
// Here the damage sits one level deeper, in the connection field of an otherwise good outflow
// record. A number or a string is reported; null leaves the outflow unconnected without an error.
TEST(PulseCellRecordArrays, AGuardedOutflowWhoseConnectionIsNoTableIsReported)
{
	struct Case_t
	{
		const char* m_pszStored;
		const char* m_pszReport; // nullptr: the load is clean
	} cases[] = {
		{R"({ _class = "CPulseCell_PickBestOutflowSelector" m_OutflowList = { m_Outflows = [ { m_Connection = 5 m_DestinationFlowNodeID = 4 } ] } })",
			"Class data is a 'int', not a table"},
		{R"({ _class = "CPulseCell_InlineNodeSkipSelector" m_PassOutflow = { m_Outflows = [ { m_Connection = "x" m_DestinationFlowNodeID = 4 } ] } })",
			"Class data is a 'string', not a table"},
		{R"({ _class = "CPulseCell_InlineNodeSkipSelector" m_PassOutflow = { m_Outflows = [ { m_Connection = null m_DestinationFlowNodeID = 4 } ] } })",
			nullptr},
	};
	for (const Case_t& c : cases)
	{
		const RecordArrayLoad_t load = LoadRecordArrayCell(c.m_pszStored);
		// Even a damaged connection must not cost the whole cell, and the checks below need one to
		// look into.
		ASSERT_NE(load.m_pCell, nullptr) << c.m_pszStored;
		if (c.m_pszReport)
		{
			EXPECT_FALSE(load.m_bOk) << c.m_pszStored;
			EXPECT_NE(load.m_Errors.find(c.m_pszReport), std::string::npos) << c.m_pszStored << "\n" << load.m_Errors;
		}
		else
			EXPECT_TRUE(load.m_bOk) << c.m_pszStored << "\n" << load.m_Errors;
		// The rest of the outflow record is still read.
		const PulseSelectorOutflowList_t* list = nullptr;
		if (const auto* best = dynamic_cast<const CPulseCell_PickBestOutflowSelector*>(load.m_pCell.get()))
			list = &best->m_OutflowList;
		else if (const auto* inl = dynamic_cast<const CPulseCell_InlineNodeSkipSelector*>(load.m_pCell.get()))
			list = &inl->m_PassOutflow;
		// Stays null if the cell is neither of the two selector classes, so the test ends here
		// before using it.
		ASSERT_NE(list, nullptr);
		ASSERT_EQ(list->m_Outflows.Count(), 1);
		// Holds for the damaged connections as well as for the null one: neither may leave a
		// half-read target behind.
		EXPECT_FALSE(list->m_Outflows[0].m_Connection.IsConnected());
		// The node ID follows the connection in the stored record, so a 4 here shows that reading
		// went on past the damaged field.
		EXPECT_EQ(list->m_Outflows[0].m_DestinationFlowNodeID.m_Value, 4);
	}
}
} // namespace
