// Select Single Child and Choice Weight: which outflow runs under each selection mode, weights, kept picks and
// host overrides, the configuration handle, the stored handle shape and the invoke contract.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulsepickone.h>

using namespace celltests;

namespace
{
// Three choices placing elements 11, 12, 13 (chunks 1, 2, 3); validity requirement 101 guards the first, 102 the
// second, 103 the third; weights come from the Choice Weight cells 201, 202, 203.
struct PickFixture_t
{
	PickFixture_t()
	{
		LinkSmartPropPulsePickOneCells();
		for (int32 i = 0; i < 3; ++i)
		{
			m_Valid[i].m_nEditorNodeID = 101 + i;
			m_Weight[i].m_nEditorNodeID = 201 + i;
			// The requirement ids must equal the node ids set just above, as they tie a record to
			// its outflow. For i = 1 the outflow leads to chunk 2 and element 12 and is guarded by
			// cells 102 and 202.
			AddOutflow(m_Cell.m_OutflowList, 1 + i, 11 + i, {101 + i, 201 + i});
		}
		m_Cell.m_nEditorNodeID = 50;
	}

	// Leaves the requirement records on the rig's cursor as the compiled graph would, then picks; answers the
	// element placed (0 when nothing ran).
	int32 Pick(Evaluation_t& rig, int32 mode, const bool (&valid)[3], const float (&weights)[3], int32 specific = 0,
		bool configurable = false)
	{
		// Validity and weight are recorded for every choice before the pick, in all modes, so a
		// test can show that a mode ignores them.
		for (int32 i = 0; i < 3; ++i)
		{
			m_Valid[i].CheckRequirement(&rig.m_Cursor, valid[i]);
			m_Weight[i].CheckRequirement(&rig.m_Cursor, weights[i]);
		}
		// A rig may serve many picks and keeps its earlier runs, so only growth of the list shows
		// that this pick ran something.
		const size_t before = rig.m_Cursor.m_Runs.size();
		m_Cell.Pick(&rig.m_Cursor, mode, specific, configurable, Vector{0.0f, 0.0f, 8.0f}, Color(1, 2, 3, 4), 7);
		// Done after each pick, because some tests call this again on the same cursor.
		rig.m_Cursor.Release();
		if (rig.m_Cursor.m_Runs.size() == before)
			return 0;
		const ChildRun_t& run = rig.m_Cursor.m_Runs.back();
		// Elements are numbered 10 above their chunks, so a path ending in 12 must have run chunk
		// 2.
		EXPECT_EQ(run.m_nDestChunk, run.m_Path.back() - 10) << "the outflow runs in the scope of its own element";
		return run.m_Path.back();
	}

	CSmartPropPulse_PickOneSelector m_Cell;
	CPulseCell_IsRequirementValid m_Valid[3];
	CSmartPropPulse_SelectionChoiceWeight m_Weight[3];
};

constexpr bool kAllValid[3] = {true, true, true};
constexpr float kEven[3] = {1.0f, 1.0f, 1.0f};
} // namespace

TEST(SmartPropPulsePickOne, FirstAndSpecificModes)
{
	PickFixture_t f;
	struct Case_t
	{
		int32 m_nMode;
		bool m_Valid[3];
		int32 m_nSpecific;
		int32 m_nExpected;
	};
	// With three outflows, index 7 becomes 2 and places 11 + 2 = 13 although that choice is
	// invalid; index -1 becomes 0 and places 11. FIRST with nothing valid places nothing, which
	// Pick reports as 0.
	const Case_t cases[] = {
		{SMARTPROP_CHOICE_FIRST, {true, true, true}, 0, 11},
		{SMARTPROP_CHOICE_FIRST, {false, true, true}, 0, 12},
		{SMARTPROP_CHOICE_FIRST, {false, false, false}, 0, 0},
		// SPECIFIC clamps the index and ignores the requirements.
		{SMARTPROP_CHOICE_SPECIFIC, {true, true, false}, 7, 13},
		{SMARTPROP_CHOICE_SPECIFIC, {true, true, true}, -1, 11},
		{SMARTPROP_CHOICE_SPECIFIC, {false, false, false}, 1, 12},
	};
	for (const Case_t& c : cases)
	{
		// A new evaluation for each case, so no stored pick or published handle carries over,
		// while the fixture's cells are shared.
		Evaluation_t rig;
		EXPECT_EQ(f.Pick(rig, c.m_nMode, c.m_Valid, kEven, c.m_nSpecific, true), c.m_nExpected)
			<< "mode " << c.m_nMode << " specific " << c.m_nSpecific;
		EXPECT_EQ(rig.m_Cursor.m_nEndFlows, c.m_nExpected == 0 ? 1 : 0) << "returns from its call when nothing runs";
		// A handle is published for FIRST, even without candidates, never for SPECIFIC.
		CUtlVector<SmartPropChoiceHandle_t> handles;
		// Every case passes configurable as true, so the mode alone decides whether a handle
		// appears.
		rig.m_Context.CollectChoiceHandles(&handles);
		EXPECT_EQ(handles.Count(), c.m_nMode == SMARTPROP_CHOICE_SPECIFIC ? 0 : 1);
	}
}

TEST(SmartPropPulsePickOne, SpecificWithoutOutflowsRunsNothing)
{
	// With no outflows there is no index that 3 could be clamped to, so the pick must run nothing
	// and end the flow once.
	CSmartPropPulse_PickOneSelector empty;
	Evaluation_t rig;
	empty.Pick(&rig.m_Cursor, SMARTPROP_CHOICE_SPECIFIC, 3, true, Vector{0.0f, 0.0f, 0.0f}, Color(0, 0, 0, 255), 9);
	EXPECT_TRUE(rig.m_Cursor.m_Runs.empty());
	EXPECT_EQ(rig.m_Cursor.m_nEndFlows, 1);
}

TEST(SmartPropPulsePickOne, RandomFollowsTheWeights)
{
	PickFixture_t f;
	const float weights[3] = {1.0f, 0.0f, 3.0f};
	int32 counts[3] = {};
	constexpr int32 kDraws = 800;
	Evaluation_t rig;
	for (int32 i = 0; i < kDraws; ++i)
	{
		// A new element path each time: nothing stored yet, so every pick draws.
		rig.m_Context.PushElementId(1000 + i);
		const int32 placed = f.Pick(rig, SMARTPROP_CHOICE_RANDOM, kAllValid, weights);
		rig.m_Context.PopElementId();
		// Guards the array index below: a pick that placed nothing answers 0, which would index
		// counts[-11].
		ASSERT_GE(placed, 11);
		++counts[placed - 11];
	}
	EXPECT_EQ(counts[1], 0) << "a weight of 0 is never drawn";
	// The weights add up to 4, so of 800 draws about 200 go to the first choice and 600 to the
	// third. Each may be off by 80, which leaves room for the spread of random draws.
	EXPECT_NEAR(counts[0], kDraws / 4, kDraws / 10);
	EXPECT_NEAR(counts[2], kDraws * 3 / 4, kDraws / 10);
}

TEST(SmartPropPulsePickOne, PickIsKeptAndHostOverridesMoveIt)
{
	PickFixture_t f;
	Evaluation_t first;
	const int32 drawn = f.Pick(first, SMARTPROP_CHOICE_RANDOM, kAllValid, kEven);
	ASSERT_GE(drawn, 11);
	// The same element path keeps its pick in later picks.
	for (int32 i = 0; i < 5; ++i)
		EXPECT_EQ(f.Pick(first, SMARTPROP_CHOICE_RANDOM, kAllValid, kEven), drawn);
	// Takes the stored pick out of the first evaluation, so that each case below can start a new
	// one that already knows it.
	CUtlVector<SmartPropElementConfig_t> records;
	first.m_Context.CollectInstanceRecords(&records);

	struct Case_t
	{
		int32 m_nAction;
		int32 m_nMode;
		int32 m_nExpected; // -1: the kept pick
	};
	// Steps through the three choices in a circle. If 13 was drawn, next is 11 + 3 % 3 = 11 and
	// previous is 11 + 4 % 3 = 12. Adding 2 instead of subtracting 1 keeps the left side of % from
	// going negative.
	const int32 next = 11 + (drawn - 11 + 1) % 3;
	const int32 previous = 11 + (drawn - 11 + 2) % 3;
	// In the last row the stored pick must survive although the mode is now FIRST and the action
	// asks to randomize, so the expected element is the drawn one and not simply 11.
	const Case_t cases[] = {
		{SMARTPROP_ACTION_NEXT, SMARTPROP_CHOICE_RANDOM, next},
		{SMARTPROP_ACTION_PREVIOUS, SMARTPROP_CHOICE_RANDOM, previous},
		{SMARTPROP_ACTION_NONE, SMARTPROP_CHOICE_RANDOM, 0},
		{SMARTPROP_ACTION_RANDOMIZE, SMARTPROP_CHOICE_FIRST, -1},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<SmartPropElementAction_t> actions;
		actions[actions.AddToTail()].m_nAction = c.m_nAction;
		Evaluation_t rig(&actions);
		// The records have to be in place before the pick, or there would be no earlier choice for
		// NEXT and PREVIOUS to move from.
		rig.m_Context.SetInstanceRecords(&records);
		EXPECT_EQ(f.Pick(rig, c.m_nMode, kAllValid, kEven), c.m_nExpected < 0 ? drawn : c.m_nExpected)
			<< "action " << c.m_nAction;
		if (c.m_nAction == SMARTPROP_ACTION_NONE)
		{
			// "None" is stored: without the override nothing runs either.
			CUtlVector<SmartPropElementConfig_t> kept;
			rig.m_Context.CollectInstanceRecords(&kept);
			// Built without actions, so only the stored records can keep this pick from placing
			// something.
			Evaluation_t later;
			later.m_Context.SetInstanceRecords(&kept);
			EXPECT_EQ(f.Pick(later, SMARTPROP_CHOICE_RANDOM, kAllValid, kEven), 0);
		}
	}
}

TEST(SmartPropPulsePickOne, HandleTakesTheCellSettings)
{
	PickFixture_t f;
	f.m_Cell.m_HandleShape = CONFIG_HANDLE_DIAMOND;
	Evaluation_t rig;
	// Moved and scaled on purpose: the fixture's offset of 8 along z becomes 8 * 2 = 16, while x
	// stays at the element's 10 because the offset has no x part.
	rig.m_Context.GetTransform() = CTransform(Vector{10.0f, 0.0f, 0.0f}, 2.0f, Quaternion());
	f.Pick(rig, SMARTPROP_CHOICE_FIRST, kAllValid, kEven, 0, true);
	CUtlVector<SmartPropChoiceHandle_t> handles;
	rig.m_Context.CollectChoiceHandles(&handles);
	ASSERT_EQ(handles.Count(), 1);
	// The offset is local to the element: scaled by the current transform.
	EXPECT_FLOAT_EQ(handles[0].m_Transform.m_vPosition.x, 10.0f);
	EXPECT_FLOAT_EQ(handles[0].m_Transform.m_vPosition.z, 16.0f);
	EXPECT_EQ(handles[0].m_nShape, CONFIG_HANDLE_DIAMOND);
	EXPECT_EQ(handles[0].m_nSize, 7);
	EXPECT_EQ(uint32(handles[0].m_nColor), Color(1, 2, 3, 4).GetRawColor());
	// The path holds one id and not the chosen child's 11, so the handle belongs to the selector's
	// own element.
	ASSERT_EQ(handles[0].m_ElementPath.Count(), 1);
	EXPECT_EQ(handles[0].m_ElementPath[0], 1);
}

TEST(SmartPropPulsePickOne, HandleShapeStoredByNameOrNumber)
{
	LinkSmartPropPulsePickOneCells();
	struct Case_t
	{
		const char* m_pszStored;
		int32 m_nExpected;
	};
	// A stored name is turned into its enumerator value, a number is taken as it is, and a cell
	// loaded from an empty table ends with 1.
	const Case_t cases[] = {{"{ m_HandleShape = \"CIRCLE\" }", 2}, {"{ m_HandleShape = 3 }", 3}, {"{ }", 1}};
	for (const Case_t& c : cases)
	{
		KeyValues3 stored;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error, c.m_pszStored)) << error.Get();
		CSmartPropPulse_PickOneSelector cell;
		CKV3TransferLoadContext load;
		load.PushValue(&stored);
		cell.Load(&load);
		EXPECT_EQ(cell.m_HandleShape, c.m_nExpected) << c.m_pszStored;
	}
	// The way back: the shape is saved by name even though the member holds a number, and loading
	// that table restores the shape and the outflow list.
	CSmartPropPulse_PickOneSelector cell;
	cell.m_HandleShape = CONFIG_HANDLE_CIRCLE;
	AddOutflow(cell.m_OutflowList, 4, 40);
	KeyValues3 saved;
	saved.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&saved);
	cell.Save(&save);
	const KeyValues3* shape = saved.FindMemberNoHint("m_HandleShape");
	ASSERT_NE(shape, nullptr);
	EXPECT_STREQ(shape->GetString(), "CIRCLE");
	CSmartPropPulse_PickOneSelector back;
	CKV3TransferLoadContext load;
	load.PushValue(&saved);
	back.Load(&load);
	EXPECT_EQ(back.m_HandleShape, CONFIG_HANDLE_CIRCLE);
	// Checked first because the next line reads element 0.
	ASSERT_EQ(back.m_OutflowList.m_Outflows.Count(), 1);
	EXPECT_EQ(back.m_OutflowList.m_Outflows[0].m_DestinationFlowNodeID.m_Value, 40);
}

TEST(SmartPropPulsePickOne, InvokeContract)
{
	LinkSmartPropPulsePickOneCells();
	const PulseBindingFunction_t* pick = FindPulseBindingFunction("CSmartPropPulse_PickOneSelector::Pick");
	const PulseBindingFunction_t* weight =
		FindPulseBindingFunction("CSmartPropPulse_SelectionChoiceWeight::CheckRequirement");
	ASSERT_NE(pick, nullptr);
	ASSERT_NE(weight, nullptr);
	// Counts mode, index, configurable, offset, color and handle size. The cursor that the C++
	// method takes first is not among them, so the last parameter has index 5.
	EXPECT_EQ(pick->m_nParamCount, 6);
	EXPECT_STREQ(pick->m_pfnGetParams()[5].m_pszName, "nHandleSize");
	CSmartPropPulse_PickOneSelector cell;
	CSmartPropPulse_SelectionChoiceWeight weightCell;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CPulseGraphInstance_SmartPropEval withContext(&context, &parts);
	CPulseGraphInstance_SmartPropEval bare;
	// Without its cell, or without a context and an output, the method does nothing and answers -2.
	EXPECT_EQ(pick->m_pfnInvoke(&withContext, nullptr, nullptr, nullptr, nullptr, 0, nullptr), -2);
	// A cell of another class is refused just like a null one, here and in the opposite direction
	// on the next line.
	EXPECT_EQ(pick->m_pfnInvoke(&withContext, nullptr, &weightCell, nullptr, nullptr, 0, nullptr), -2);
	EXPECT_EQ(weight->m_pfnInvoke(&withContext, nullptr, &cell, nullptr, nullptr, 0, nullptr), -2);
	// The cell is the right one this time; the instance built without a context and part set is
	// what makes the call answer -2.
	EXPECT_EQ(pick->m_pfnInvoke(&bare, nullptr, &cell, nullptr, nullptr, 0, nullptr), -2);
}

TEST(SmartPropPulsePickOne, ChoiceWeightRecord)
{
	CSmartPropPulse_SelectionChoiceWeight cell;
	EXPECT_STREQ(cell.GetCriteriaClassName(), "CSmartPropPulse_SelectionChoiceWeight::Criteria_t");
	// The record comes back untyped, so it is cast to read it and handed back to the same cell to
	// be destroyed. Its weight starts at 1.
	void* fresh = cell.CreateCriteria();
	EXPECT_FLOAT_EQ(static_cast<CSmartPropPulse_SelectionChoiceWeight::Criteria_t*>(fresh)->m_flWeight, 1.0f);
	cell.DestroyCriteria(fresh);
	Evaluation_t rig;
	cell.CheckRequirement(&rig.m_Cursor, 2.5f);
	// Recording a requirement leaves exactly one pending record on the cursor, and the index below
	// depends on it.
	ASSERT_EQ(rig.m_Cursor.m_Pending.size(), 1u);
	EXPECT_FLOAT_EQ(static_cast<CSmartPropPulse_SelectionChoiceWeight::Criteria_t*>(rig.m_Cursor.m_Pending[0].m_pRecord)->m_flWeight, 2.5f);
}
