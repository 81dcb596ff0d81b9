// Saved graph instances and graph reload: the stored form, restoring suspended cursors, the execution history's
// form and the saved state of cells.
#include "pulseinstancetestfixture.h"

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourceloadinterface.h>
#include <logtestsupport/logcapture.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <pulse_runtime_lib/pulsecyclecells.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>

using namespace pulseinstancetest;

namespace
{
std::string SaveText(CBasePulseGraphInstance& instance)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&table);
	instance.SaveInstance(&context);
	context.PopValue();
	EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	CUtlString text, error;
	SaveKV3Text_NoHeader(&table, &error, &text);
	return text.Get() ? text.Get() : "";
}

// Yield tokens come from a process-wide counter, so their numbers depend on what ran before.
std::string WithoutYieldTokens(std::string text)
{
	return std::regex_replace(text, std::regex("yield_token = [0-9]+"), "yield_token = #");
}

// Loads the text into the instance with the loader a host gives a saved game.
bool LoadText(CBasePulseGraphInstance& instance, const std::string& text, IResourceHandleService* resources,
	CUtlString* errors = nullptr)
{
	KeyValues3 table;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&table, &error, text.c_str()))
		return false;
	CKV3TransferLoadContext context;
	CKV3Transfer_EmptyResourceLoadInterface loader(resources, "test");
	context.AddInterface(KV3TI_ResourceLoad, &loader);
	context.PushValue(&table);
	instance.LoadInstance(&context, false);
	context.PopValue();
	if (errors)
		errors->Set(context.GetErrorText().Get());
	return context.IsOk();
}

TEST(PulseInstanceSave, AnInstanceWithoutADefinitionSavesOnlyItsName)
{
	CTestPulseGraphInstance instance;
	KeyValues3 table;
	table.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&table);
	instance.SaveInstance(&context);
	context.PopValue();
	ASSERT_EQ(table.GetMemberCount(), 1);
	EXPECT_STREQ(table.GetMemberNameText(0), "m_hDef");
	EXPECT_STREQ(table.GetMember(0)->GetString("x"), "");
	// The definition is held by a resource reference, so its name is stored as a resource path.
	EXPECT_EQ(table.GetMember(0)->GetSubType(), KV3_SUBTYPE_RESOURCE);
}

// A graph without variables, stateful cells or domain values has an empty data block; its saved instance data
// still carries the (null) cell table, as every other instance's does.
TEST(PulseInstanceSave, AStatelessInstanceStillSavesItsCellTable)
{
	CTestPulseSystem system;
	CBoundGraph bound(R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ ] })", "pulse/stateless.zpulse");
	auto instance = std::make_unique<CTestPulseGraphInstance>(&system);
	ASSERT_TRUE(instance->InitInstance(bound.m_hGraph, nullptr, 5));
	ASSERT_EQ(instance->GetInstanceDataSize(), 0);
	KeyValues3 table;
	table.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&table);
	instance->SaveInstance(&context);
	context.PopValue();
	EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	const KeyValues3* data = table.FindMemberNoHint("instance");
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetMemberCount(), 1);
	EXPECT_STREQ(data->GetMemberNameText(0), "_cells");
	EXPECT_TRUE(data->GetMember(0)->IsNull());
}

TEST(PulseInstanceSave, TwoSuspendedCursorsSaveAsTheExpectedTextAndResumeAfterLoading)
{
	CInstanceFixture fixture;
	fixture.m_System.m_SystemStateToSave.SetInt(31);
	std::string saved;
	{
		auto instance = fixture.Make(70);
		instance->RunGraphHook(Sym("OnStart"), nullptr, nullptr);
		instance->RunEventHandler(Sym("Tag"), nullptr);
		instance->RunEventHandler(Sym("Cycle"), nullptr);
		SetIntVar(*instance, "Woken", 5);
		ASSERT_EQ(instance->GetSuspendedCursorCount(), 2);
		saved = SaveText(*instance);
	}
	// QUARN_REGENERATE_EXPECTED=1 rewrites the expected file (review the difference before committing it).
	if (getenv("QUARN_REGENERATE_EXPECTED"))
		std::ofstream(std::string(QUARN_TEST_SOURCE_DIR "/data/instance_saved.kv3"), std::ios::binary) << saved;
	EXPECT_EQ(WithoutYieldTokens(saved), WithoutYieldTokens(ReadTestFile("instance_saved.kv3")));

	auto restored = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
	CUtlString errors;
	EXPECT_TRUE(LoadText(*restored, saved, &fixture.m_Bound.m_Resources, &errors)) << errors.Get();
	EXPECT_EQ(restored->GetInstanceID().m_Value, 70u);
	EXPECT_EQ(restored->GetDefinitionResource(), fixture.m_Bound.m_hGraph);
	ASSERT_EQ(restored->GetSuspendedCursorCount(), 2);
	EXPECT_EQ(restored->GetSuspendedCursors()[0]->GetCursorID().m_Value, 1);
	EXPECT_EQ(restored->GetSuspendedCursors()[1]->GetCursorID().m_Value, 2);
	// New cursors continue past the stored next id (restoring the two above draws ids of its own).
	EXPECT_GE(restored->GetNextCursorId().m_Value, 4);
	EXPECT_EQ(IntVar(*restored, "Woken"), 5);
	EXPECT_EQ(fixture.m_System.m_LoadedSystemState.GetInt(), 31);
	// The cycle goes on where it was.
	restored->RunEventHandler(Sym("Cycle"), nullptr);
	EXPECT_EQ(IntVar(*restored, "Played"), 1);
	// The paused cursor kept its tag; the Yield resumes it; a waiting hook still needs a wake (the loaded wait
	// cursor is woken by the Immediate Wake of its cell).
	CUtlVector<PulseCursorHandle> tagged;
	CPulseVariant empty;
	CUtlString none;
	empty.SetValue(CPulseValueFullType(PVAL_STRING), &none);
	restored->CollectTaggedCursorHandles("job", empty, -1, tagged);
	EXPECT_EQ(tagged.Count(), 1);
	restored->RunEventHandler(Sym("Resume"), nullptr);
	restored->RunEventHandler(Sym("WakeNow"), nullptr);
	fixture.m_System.DeliverDue();
	EXPECT_EQ(IntVar(*restored, "Resumed"), 1);
	EXPECT_EQ(IntVar(*restored, "Woken"), 6);
	EXPECT_EQ(restored->GetSuspendedCursorCount(), 0);
}

// A saved frame lands where its node and port name a place of the graph: the port matched ignoring case as symbols
// are, the node exactly; a frame naming no place is dropped and the other cursors still come back.
TEST(PulseInstanceSave, SavedFramesLandByNodeAndPortAsTheGraphNamesThem)
{
	CInstanceFixture fixture;
	const std::string saved = ReadTestFile("instance_saved.kv3");
	struct Case_t
	{
		const char* m_pWhat;
		const char* m_pFrom;
		const char* m_pTo;
		int32 m_nBack;
	};
	const Case_t cases[] = {
		{"as saved", "", "", 2},
		{"the port in other case", "port_name = \"CPulseCell_Inflow_Yield::Pause\"",
			"port_name = \"cpulsecell_inflow_yield::PAUSE\"", 2},
		{"the wait's port at the yield's node", "node_id = 102", "node_id = 104", 1},
		{"a node of no place", "node_id = 104", "node_id = 105", 1},
		{"a port of no place", "port_name = \"CPulseCell_Inflow_Wait::Wait\"", "port_name = \"Wait\"", 1},
	};
	for (const Case_t& c : cases)
	{
		std::string text = saved;
		if (*c.m_pFrom)
		{
			const size_t at = text.find(c.m_pFrom);
			ASSERT_NE(at, std::string::npos) << c.m_pWhat;
			text.replace(at, strlen(c.m_pFrom), c.m_pTo);
		}
		testsupport::CLogCapture log;
		auto restored = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
		LoadText(*restored, text, &fixture.m_Bound.m_Resources);
		EXPECT_EQ(restored->GetSuspendedCursorCount(), c.m_nBack) << c.m_pWhat;
		if (c.m_nBack == 2)
		{
			ASSERT_EQ(restored->GetSuspendedCursorCount(), 2) << c.m_pWhat;
			EXPECT_EQ(restored->GetSuspendedCursors()[0]->GetYieldingCell()->m_nEditorNodeID.m_Value, 102) << c.m_pWhat;
			EXPECT_EQ(restored->GetSuspendedCursors()[1]->GetYieldingCell()->m_nEditorNodeID.m_Value, 104) << c.m_pWhat;
		}
	}
}

TEST(PulseInstanceSave, MissingMembersReadAsTheirDefaults)
{
	CInstanceFixture fixture;
	auto instance = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
	EXPECT_TRUE(LoadText(*instance,
		R"({ m_hDef = resource_name:"pulse/instance_graph.zpulse" instance = { } cursors = [ null ] })",
		&fixture.m_Bound.m_Resources));
	EXPECT_TRUE(instance->IsInitialized());
	EXPECT_EQ(instance->GetInstanceID().m_Value, 0u);
	EXPECT_EQ(instance->GetNextCursorId().m_Value, 0);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	EXPECT_EQ(IntVar(*instance, "Played"), -1);
}

// A saved instance that is no table is damaged: every member read from it is reported and read as missing, so
// the load neither initialises the instance nor answers success. A null saved instance is simply empty.
TEST(PulseInstanceSave, ASavedInstanceThatIsNoTableIsReported)
{
	struct Case_t
	{
		const char* m_pszStored;
		const char* m_pszType;
	};
	const Case_t cases[] = {
		{R"([ "pulse/instance_graph.zpulse" ])", "array"},
		{"7", "int"},
		{R"("pulse/instance_graph.zpulse")", "string"},
	};
	for (const Case_t& c : cases)
	{
		CInstanceFixture fixture;
		auto instance = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
		CUtlString errors;
		EXPECT_FALSE(LoadText(*instance, c.m_pszStored, &fixture.m_Bound.m_Resources, &errors)) << c.m_pszStored;
		const std::string expected = std::string("Class data is a '") + c.m_pszType + "', not a table";
		EXPECT_NE(std::string(errors.Get() ? errors.Get() : "").find(expected), std::string::npos)
			<< c.m_pszStored << ": " << (errors.Get() ? errors.Get() : "");
		EXPECT_FALSE(instance->IsInitialized()) << c.m_pszStored;
		EXPECT_EQ(instance->GetInstanceID().m_Value, 0u) << c.m_pszStored;
	}
	CInstanceFixture fixture;
	auto instance = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
	CUtlString errors;
	EXPECT_TRUE(LoadText(*instance, "null", &fixture.m_Bound.m_Resources, &errors)) << errors.Get();
	EXPECT_FALSE(instance->IsInitialized());
}

// Instance data that is no table is reported; the instance still starts, its variables from their defaults.
TEST(PulseInstanceSave, InstanceDataThatIsNoTableIsReportedAndReadAsMissing)
{
	CInstanceFixture fixture;
	auto instance = std::make_unique<CTestPulseGraphInstance>(&fixture.m_System);
	CUtlString errors;
	EXPECT_FALSE(LoadText(*instance, R"({ m_hDef = resource_name:"pulse/instance_graph.zpulse" instance = [ 4 ] })",
		&fixture.m_Bound.m_Resources, &errors));
	EXPECT_NE(std::string(errors.Get() ? errors.Get() : "").find("Class data is a 'array', not a table"),
		std::string::npos)
		<< (errors.Get() ? errors.Get() : "");
	EXPECT_TRUE(instance->IsInitialized());
	EXPECT_EQ(IntVar(*instance, "Played"), -1);
}

TEST(PulseInstanceSave, LoadingOverARunningInstanceShutsItDownFirst)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(71);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	const std::string saved = SaveText(*instance);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	ASSERT_EQ(instance->GetSuspendedCursorCount(), 2);
	EXPECT_TRUE(LoadText(*instance, saved, &fixture.m_Bound.m_Resources));
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 1);
	EXPECT_EQ(fixture.m_System.FindGraphInstance(71), instance.get());
}

TEST(PulseInstanceSave, ReloadKeepsIdsVariablesAndPlaceableCursors)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(72);
	instance->RunEventHandler(Sym("Pause"), nullptr);
	instance->RunGraphHook(Sym("OnStart"), nullptr, nullptr);
	instance->RunEventHandler(Sym("Cycle"), nullptr);
	KeyValues3 table;
	instance->StartGraphReload(&table);
	EXPECT_FALSE(instance->IsInitialized());
	EXPECT_TRUE(instance->IsRegistered());
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 0);
	instance->EndGraphReload(&table, nullptr);
	EXPECT_TRUE(instance->IsInitialized());
	EXPECT_EQ(fixture.m_System.m_nRegistrations, 1);
	EXPECT_EQ(instance->GetInstanceID().m_Value, 72u);
	EXPECT_GE(instance->GetNextCursorId().m_Value, 4);
	EXPECT_EQ(IntVar(*instance, "Played"), 0);
	EXPECT_EQ(instance->GetSuspendedCursorCount(), 2);
	instance->RunEventHandler(Sym("Cycle"), nullptr);
	EXPECT_EQ(IntVar(*instance, "Played"), 1);
}

TEST(PulseInstanceSave, ReloadOntoAnUnsupportedDomainLeavesTheInstanceShutDownButRegistered)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(73);
	KeyValues3 table;
	instance->StartGraphReload(&table);
	fixture.m_Bound.m_Graph.m_DomainIdentifier = Sym("OtherDomain");
	instance->EndGraphReload(&table, nullptr);
	EXPECT_FALSE(instance->IsInitialized());
	EXPECT_TRUE(instance->IsRegistered());
	fixture.m_Bound.m_Graph.m_DomainIdentifier = Sym("BaseDomain");
}

// ---- execution history ----

std::string SaveHistory(const CPulseGraphExecutionHistory& history)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&table);
	history.SaveExecutionHistory(&context);
	context.PopValue();
	CUtlString text, error;
	SaveKV3Text_NoHeader(&table, &error, &text);
	return text.Get() ? text.Get() : "";
}

void LoadHistory(CPulseGraphExecutionHistory& history, const char* text)
{
	KeyValues3 table;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&table, &error, text)) << error.Get();
	CKV3TransferLoadContext context;
	context.PushValue(&table);
	history.LoadExecutionHistory(&context);
	context.PopValue();
}

TEST(PulseExecutionHistory, AFreshHistorySavesEmptyMembers)
{
	CPulseGraphExecutionHistory history;
	KeyValues3 table;
	table.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&table);
	history.SaveExecutionHistory(&context);
	context.PopValue();
	ASSERT_EQ(table.GetMemberCount(), 5);
	EXPECT_EQ(table.GetMemberInt("m_nInstanceID", -1), 0);
	EXPECT_STREQ(table.GetMemberString("m_strFileName", "x"), "");
	EXPECT_EQ(table.FindMemberNoHint("m_vecHistory")->GetArrayElementCount(), 0);
	EXPECT_EQ(table.FindMemberNoHint("m_mapCellDesc")->GetMemberCount(), 0);
	EXPECT_EQ(table.FindMemberNoHint("m_mapCursorDesc")->GetMemberCount(), 0);
}

TEST(PulseExecutionHistory, MapFormsLoadAndSaveInKeyOrder)
{
	CPulseGraphExecutionHistory history;
	LoadHistory(history, R"({ m_nInstanceID = 4 m_strFileName = "a.zpulse"
		m_vecHistory = [ { nCursorID = 1 nEditorID = 7 }, null ]
		m_mapCellDesc = { "12" = { strCellDesc = "twelve" } "3" = { strCellDesc = "three" } }
		m_mapCursorDesc = [ { key = 5 value = { nSpawnNodeID = 1 } }, { key = 5 value = { nSpawnNodeID = 2 } },
			{ key = 6 }, { key = 8 value = null } ] })");
	ASSERT_EQ(history.m_mapCellDesc.size(), 2u);
	EXPECT_STREQ(history.m_mapCellDesc[3]->strCellDesc.Get(), "three");
	ASSERT_EQ(history.m_vecHistory.Count(), 2);
	EXPECT_EQ(history.m_vecHistory[1], nullptr);
	ASSERT_EQ(history.m_mapCursorDesc.size(), 2u);
	EXPECT_EQ(history.m_mapCursorDesc[5]->nSpawnNodeID.m_Value, 2);
	EXPECT_EQ(history.m_mapCursorDesc[8], nullptr);
	const std::string text = SaveHistory(history);
	EXPECT_LT(text.find("\"3\""), text.find("\"12\"")) << text;
}

TEST(PulseExecutionHistory, MarksChangeOnlyTheCursorsLatestEntry)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(74);
	CPulseGraphExecutionHistory& history = instance->GetExecutionHistory();
	CPulseExecCursor* cursor = instance->CreateCursor(nullptr);
	const int32 id = cursor->GetCursorID().m_Value;
	char text[400];
	snprintf(text, sizeof(text),
		R"({ m_vecHistory = [ { nCursorID = %d nEditorID = 7 }, { nCursorID = %d nEditorID = 9 } ]
		m_mapCursorDesc = { "%d" = { nLastValidEntryIdx = 0 } } })",
		id, id, id);
	LoadHistory(history, text);
	history.SetHistoryIdentity(74u, "pulse/instance_graph.zpulse");
	history.MarkRequirementResult(cursor, 7, true); // not the last entry's node
	EXPECT_EQ(history.m_vecHistory[0]->unFlags, 0u);
	history.MarkRequirementResult(cursor, 9, false);
	EXPECT_EQ(history.m_vecHistory[1]->unFlags, 16u);
	history.MarkTagAdded(cursor, "job");
	EXPECT_EQ(history.m_vecHistory[0]->unFlags, 1u);
	EXPECT_STREQ(history.m_vecHistory[0]->tagName.Get(), "job");
	fixture.m_System.AdvanceClock(3.0);
	history.MarkCursorRetired(cursor, instance->GetCurrentTime(nullptr));
	EXPECT_EQ(history.m_vecHistory[0]->unFlags, 5u);
	EXPECT_EQ(history.m_mapCursorDesc[id]->nRetiredAtNodeID.m_Value, 7);
	EXPECT_FLOAT_EQ(history.m_mapCursorDesc[id]->flLastReferenced, 3.0f);
	// An index past the entries, and a cursor without a description, change nothing.
	history.m_mapCursorDesc[id]->nLastValidEntryIdx = 2;
	history.MarkTagRemoved(cursor, "job");
	EXPECT_EQ(history.m_vecHistory[0]->unFlags, 5u);
	CPulseExecCursor* other = instance->CreateCursor(nullptr);
	history.MarkTagAdded(other, "x");
	EXPECT_EQ(history.m_vecHistory[1]->unFlags, 16u);
	delete other;
	delete cursor;
	instance->Shutdown(false);
	EXPECT_TRUE(history.m_vecHistory.IsEmpty());
	EXPECT_EQ(history.m_nInstanceID.m_Value, 74u);
}

TEST(PulseExecutionHistory, NewRecordsStartZeroed)
{
	const PulseGraphExecutionHistoryEntry_t entry;
	EXPECT_EQ(entry.flExecTime, 0.0f);
	EXPECT_EQ(entry.unFlags, 0u);
	const PulseGraphExecutionHistoryCursorDesc_t desc;
	EXPECT_EQ(desc.flLastReferenced, 0.0f);
	EXPECT_EQ(desc.nLastValidEntryIdx, 0);
}

// ---- saved state of cycles (outside data) ----

TEST(PulseCycleCells, LoadedStateIsBroughtBackIntoRange)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(75);
	const CPulseGraphDef& graph = fixture.m_Bound.m_Graph;
	auto* ordered = dynamic_cast<CPulseCell_Outflow_CycleOrdered*>(graph.m_Cells[8]);
	auto* shuffled = dynamic_cast<CPulseCell_Outflow_CycleShuffled*>(graph.m_Cells[10]);
	ASSERT_NE(ordered, nullptr);
	ASSERT_NE(shuffled, nullptr);
	auto* orderedState = static_cast<CPulseCell_Outflow_CycleOrdered::InstanceState_t*>(
		instance->GetCellInstanceState(ordered));
	auto* deck = static_cast<CPulseCell_Outflow_CycleShuffled::InstanceState_t*>(instance->GetCellInstanceState(shuffled));

	struct OrderedCase_t
	{
		const char* m_pszText;
		int32 m_nPlayed;
	};
	const OrderedCase_t orderedCases[] = {{"{ m_nNextIndex = -1 }", 2}, {"{ m_nNextIndex = -2147483648 }", 1},
		{"{ m_nNextIndex = 4 }", 1}};
	for (const OrderedCase_t& c : orderedCases)
	{
		KeyValues3 value;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&value, &error, c.m_pszText));
		ordered->LoadInstanceState(orderedState, value);
		EXPECT_GE(orderedState->m_nNextIndex, 0) << c.m_pszText;
		instance->RunEventHandler(Sym("Cycle"), nullptr);
		EXPECT_EQ(IntVar(*instance, "Played"), c.m_nPlayed) << c.m_pszText;
	}

	const char* shuffledCases[] = {"{ m_Shuffle = [ 0, 0, 1 ] m_nNextShuffle = 1 }",
		"{ m_Shuffle = [ 0, 7, 1 ] m_nNextShuffle = 2 }", "{ m_Shuffle = [ 2, 1, 0 ] m_nNextShuffle = -5 }",
		"{ m_Shuffle = [ 2, 1, 0 ] m_nNextShuffle = 9 }"};
	for (const char* text : shuffledCases)
	{
		KeyValues3 value;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&value, &error, text));
		shuffled->LoadInstanceState(deck, value);
		std::set<int32> entries(deck->m_Shuffle.begin(), deck->m_Shuffle.end());
		EXPECT_EQ(entries, (std::set<int32>{0, 1, 2})) << text;
		EXPECT_GE(deck->m_nNextShuffle, 0) << text;
		// A position past the count is a pass that is over: the first run starts a new one.
		for (int32 i = 0; i < 3; ++i)
		{
			instance->RunEventHandler(Sym("Shuffle"), nullptr);
			EXPECT_GE(IntVar(*instance, "Played"), 0);
			EXPECT_LE(IntVar(*instance, "Played"), 2);
			EXPECT_GE(deck->m_nNextShuffle, 1) << text;
			EXPECT_LE(deck->m_nNextShuffle, 3) << text;
		}
	}
}

// A state saved when the cycle had more outputs (a reload of an edited graph) keeps its pass position: a pass that
// was over then is over now, so the next run starts a new pass in the refilled deck and its highest output, which
// sits last, cannot come first.
TEST(PulseCycleCells, AShuffledStateFromMoreOutputsStartsANewPass)
{
	CInstanceFixture fixture;
	auto instance = fixture.Make(77);
	auto* shuffled = dynamic_cast<CPulseCell_Outflow_CycleShuffled*>(fixture.m_Bound.m_Graph.m_Cells[10]);
	ASSERT_NE(shuffled, nullptr);
	auto* deck = static_cast<CPulseCell_Outflow_CycleShuffled::InstanceState_t*>(instance->GetCellInstanceState(shuffled));
	KeyValues3 value;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&value, &error, "{ m_Shuffle = [ 4, 0, 3, 1, 2 ] m_nNextShuffle = 5 }"));
	// Each load is a fresh trial of the first pick; a pick over all three outputs would play output 2 a third of the time.
	for (int32 trial = 0; trial < 64; ++trial)
	{
		shuffled->LoadInstanceState(deck, value);
		instance->RunEventHandler(Sym("Shuffle"), nullptr);
		EXPECT_NE(IntVar(*instance, "Played"), 2) << "trial " << trial;
		EXPECT_EQ(deck->m_nNextShuffle, 1);
	}
}

TEST(PulseCycleCells, AShuffledCycleWithMoreThan256OutputsIsRefused)
{
	std::string outputs;
	for (int32 i = 0; i < 257; ++i)
		outputs += "{ m_nDestChunk = 0 m_nInstruction = 0 },";
	const std::string text = "{ m_DomainIdentifier = \"BaseDomain\" m_Chunks = [ { m_Instructions = [ { m_nCode = "
							 "\"RETURN_VOID\" } ] } ] m_Cells = [ { _class = \"CPulseCell_Outflow_CycleShuffled\" "
							 "m_Outputs = [ " + outputs + " ] } ] }";
	LinkPulseBaseCells();
	KeyValues3 stored;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text.c_str()));
	testsupport::CLogCapture log;
	CPulseGraphDef graph;
	EXPECT_FALSE(graph.LoadFromKV3(stored, &error));
	EXPECT_NE(std::string(error.Get()).find("257 outputs"), std::string::npos) << error.Get();
}
} // namespace
