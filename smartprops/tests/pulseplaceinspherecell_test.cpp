// The Place In Radius cell: its method runs the cell's own outflow under the cell's node id, and its binding reads
// the ten arguments in order.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulseplaceinradius.h>
#include <smartprops/smartproppulseplaceinspherecell.h>

#include <string>

using namespace celltests;

// The cell's return value, the number of recorded runs and the completion code are checked
// together. The return alone would not show that the outflow ran, nor that each run had its own
// index in its scope.
TEST(SmartPropPlaceInSphereCell, RunsItsPlaceOutflowUnderItsNode)
{
	Evaluation_t e;
	CSmartPropPulse_PlaceInSphere cell;
	cell.m_nEditorNodeID = 8;
	cell.m_Place.m_nDestChunk = 0;
	cell.m_Place.m_nInstruction = 42;
	SmartPropPlaceInRadiusArgs_t args;
	// Equal bounds leave 3 as the only count in range, so the expected result depends on no random
	// choice.
	args.m_nCountMin = args.m_nCountMax = 3;
	EXPECT_EQ(cell.Run(e.m_Cursor, args), 3);
	// The loop indexes three runs, so a wrong count has to stop the test here.
	ASSERT_EQ(e.m_Cursor.m_Runs.size(), 3u);
	for (int32 i = 0; i < 3; ++i)
	{
		const ChildRun_t& run = e.m_Cursor.m_Runs[size_t(i)];
		EXPECT_EQ(run.m_nOutflowNode, 42);
		// The placement index comes before the cell's node id: the second run has the path 1, 1,
		// 8.
		EXPECT_EQ(run.m_Path, (std::vector<int32>{1, i, 8}));
	}
	// The calling flow does not go on after the placements; the cell ends it as canceled.
	EXPECT_EQ(e.m_Cursor.m_nCompleted, int(PulseCursorExecResult_t::Canceled));
}

TEST(SmartPropPlaceInSphereCell, BindingRecord)
{
	LinkSmartPropPlaceInSphereCell();
	const PulseBindingFunction_t* f = FindPulseBindingFunction("CSmartPropPulse_PlaceInSphere::Run");
	ASSERT_NE(f, nullptr);
	EXPECT_STREQ(f->m_pszDisplayName, "Run");
	EXPECT_EQ(f->m_nResultCount, 0);
	EXPECT_EQ(f->m_bStatic, 0);
	// The loop below reads ten entries of a plain array, so this must hold first.
	ASSERT_EQ(f->m_nParamCount, 10);
	const PulseBindingParam_t* params = f->m_pfnGetParams();
	const char* names[] = {"nPlacementMode",    "nDistributionMode", "flRandomness",          "vPlaneUpDirection",
	                       "nCountMin",         "nCountMax",         "flPositionRadiusInner", "flPositionRadiusOuter",
	                       "bAlignOrientation", "vAlignDirection"};
	for (int i = 0; i < 10; ++i)
	{
		EXPECT_STREQ(params[i].m_pszName, names[i]);
		EXPECT_TRUE(params[i].m_DefaultValue.IsValid()) << names[i];
	}
	const PulseBindingClass_t* record = FindPulseBindingClass("CSmartPropPulse_PlaceInSphere");
	ASSERT_NE(record, nullptr);
	EXPECT_STREQ(record->m_pszDomain, "SmartPropEval");
	EXPECT_EQ(record->m_bIsCellClass, 1);
}

TEST(SmartPropPlaceInSphereCell, InvokeGuards)
{
	LinkSmartPropPlaceInSphereCell();
	const PulseBindingFunction_t* f = FindPulseBindingFunction("CSmartPropPulse_PlaceInSphere::Run");
	ASSERT_NE(f, nullptr);
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	// The instance has an evaluation context but a null output, which is enough for the thunk to
	// refuse.
	CPulseGraphInstance_SmartPropEval noOutput(&context, nullptr);
	CSmartPropPulse_PlaceInSphere cell;
	{
		// The block ends this capture before the next one is made, so each text belongs to one
		// call.
		testsupport::CLogCapture log;
		EXPECT_EQ(f->m_pfnInvoke(&noOutput, nullptr, nullptr, nullptr, nullptr, 0u, nullptr), -2);
		EXPECT_EQ(log.m_Text, ""); // without its cell the thunk answers at once
	}
	testsupport::CLogCapture log;
	// The result is again -2, so only the logged line tells a missing output from a missing cell.
	EXPECT_EQ(f->m_pfnInvoke(&noOutput, nullptr, &cell, nullptr, nullptr, 0u, nullptr), -2);
	EXPECT_EQ(log.m_Text, "CSmartPropPulse_PlaceInSphere::Run: no smart-prop evaluation context or output\n");
}
