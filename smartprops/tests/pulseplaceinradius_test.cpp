// The Place In Radius method: how many instances it places, where, in which scopes, and how the calling flow ends.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartproppulseplaceinradius.h>

#include <cmath>
#include <vector>

namespace
{
using celltests::ChildRun_t;

// An evaluation standing at x = 100 inside element 1. The members are constructed in the order
// they are declared, and each takes pointers to ones above it, so the order of the fields must
// stay.
struct Placement_t
{
	Placement_t() : m_Context(nullptr, nullptr, &m_Parts), m_Instance(&m_Context, &m_Parts), m_Cursor(&m_Instance, &m_Context)
	{
		m_Context.PushElementId(1);
		// Away from the origin, so that an instance placed around the origin instead of the
		// placement shows up in the distance checks.
		m_Context.GetTransform().m_vPosition = Vector{100.0f, 0.0f, 0.0f};
	}
	// The 8 is the child's element id, which the recorded paths end with.
	int32 Run(const SmartPropPlaceInRadiusArgs_t& args) { return RunSmartPropPlaceInRadius(m_Cursor, 8, CPulse_OutflowConnection(), args); }

	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CPulseGraphInstance_SmartPropEval m_Instance;
	celltests::CRecordingCursor m_Cursor;
};

// Passes the limits on unsorted, as some cases need them reversed or negative. The outer radius is
// 10 unless a test changes it.
SmartPropPlaceInRadiusArgs_t Counts(int32 lo, int32 hi)
{
	SmartPropPlaceInRadiusArgs_t args;
	args.m_nCountMin = lo;
	args.m_nCountMax = hi;
	args.m_flPositionRadiusOuter = 10.0f;
	return args;
}
} // namespace

TEST(SmartPropPulsePlaceInRadius, DrawnCounts)
{
	const struct
	{
		// A minimum of 5 with a maximum of 2 places 5, negative limits place nothing, and the
		// largest int32 is cut to SMARTPROP_MAX_ELEMENT_VISITS.
		int32 m_nMin, m_nMax, m_nPlaced;
	} cases[] = {{3, 3, 3}, {5, 2, 5}, {0, 0, 0}, {-4, -1, 0}, {20000, 20000, 20000},
		{2147483647, 2147483647, SMARTPROP_MAX_ELEMENT_VISITS}};
	for (const auto& c : cases)
	{
		Placement_t p;
		EXPECT_EQ(p.Run(Counts(c.m_nMin, c.m_nMax)), c.m_nPlaced) << c.m_nMin << ".." << c.m_nMax;
		// The returned count must match the child runs that took place; the check also makes
		// back() valid below.
		ASSERT_EQ(int32(p.m_Cursor.m_Runs.size()), c.m_nPlaced);
		// Children read the count as drawn, past the part limit too.
		if (c.m_nPlaced > 0)
		{
			EXPECT_EQ(p.m_Cursor.m_Runs.back().m_nCount, c.m_nPlaced);
		}
		// The calling flow ends after placing; with nothing placed it goes on.
		EXPECT_EQ(p.m_Cursor.m_nCompleted, c.m_nPlaced ? int(PulseCursorExecResult_t::Canceled) : -1);
	}
}

TEST(SmartPropPulsePlaceInRadius, EveryInstanceRunsInItsOwnScopes)
{
	Placement_t p;
	ASSERT_EQ(p.Run(Counts(3, 3)), 3);
	for (int32 i = 0; i < 3; ++i)
	{
		const ChildRun_t& run = p.m_Cursor.m_Runs[size_t(i)];
		EXPECT_EQ(run.m_nIndex, i);
		EXPECT_EQ(run.m_nCount, 3);
		// From the outside in: the placement's element, the index of the instance, the child. The
		// second instance therefore runs under 1, 1, 8.
		EXPECT_EQ(run.m_Path, (std::vector<int32>{1, i, 8}));
	}
	// All scopes opened while placing are closed again, leaving only the id pushed by the fixture.
	EXPECT_EQ(p.m_Context.GetElementPath().Count(), 1);
}

TEST(SmartPropPulsePlaceInRadius, PositionsAroundThePlacement)
{
	{
		Placement_t p; // reversed radii
		SmartPropPlaceInRadiusArgs_t args = Counts(50, 50);
		// The inner radius is the larger one here, and the instances must still lie between 4 and
		// 10 from the placement.
		args.m_flPositionRadiusInner = 10.0f;
		args.m_flPositionRadiusOuter = 4.0f;
		ASSERT_EQ(p.Run(args), 50);
		for (const ChildRun_t& run : p.m_Cursor.m_Runs)
		{
			const Vector d = run.m_Transform.m_vPosition - Vector{100.0f, 0.0f, 0.0f};
			const float r = std::sqrt(d.Dot(d));
			// The small margin absorbs float rounding, as the distance is recomputed from
			// positions near x = 100.
			EXPECT_GE(r, 4.0f - 1e-3f);
			EXPECT_LE(r, 10.0f + 1e-3f);
		}
	}
	{
		Placement_t p; // both radii 0: every instance at the placement
		SmartPropPlaceInRadiusArgs_t args = Counts(4, 4);
		args.m_flPositionRadiusOuter = 0.0f;
		ASSERT_EQ(p.Run(args), 4);
		for (const ChildRun_t& run : p.m_Cursor.m_Runs)
			EXPECT_NEAR((run.m_Transform.m_vPosition - Vector{100.0f, 0.0f, 0.0f}).Length(), 0.0f, 1e-4f);
	}
	{
		Placement_t p; // a circle whose plane faces +X stays in the plane x = 100
		SmartPropPlaceInRadiusArgs_t args = Counts(30, 30);
		args.m_nPlacementMode = SMARTPROP_RADIUS_CIRCLE;
		// The direction is the normal of the circle's plane, so offsets may have y and z parts but
		// none along x.
		args.m_vPlaneUpDirection = Vector{1.0f, 0.0f, 0.0f};
		ASSERT_EQ(p.Run(args), 30);
		for (const ChildRun_t& run : p.m_Cursor.m_Runs)
			EXPECT_NEAR(run.m_Transform.m_vPosition.x, 100.0f, 1e-3f);
	}
}

TEST(SmartPropPulsePlaceInRadius, WithoutAnEvaluationNothingRuns)
{
	// A plain base instance instead of a smart prop one. The context is valid and the count of 3
	// would otherwise place three, so the instance alone is the reason nothing runs.
	CBasePulseGraphInstance other;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	celltests::CRecordingCursor cursor(&other, &context);
	EXPECT_EQ(RunSmartPropPlaceInRadius(cursor, 8, CPulse_OutflowConnection(), Counts(3, 3)), 0);
	EXPECT_TRUE(cursor.m_Runs.empty());
	// The flow is left uncompleted, as in the cases where the count is 0.
	EXPECT_EQ(cursor.m_nCompleted, -1);
}
