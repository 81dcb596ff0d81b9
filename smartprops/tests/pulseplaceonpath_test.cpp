// Place On Path and Valid Path Positions: which outflows run at which positions of the spaced pass and the
// control-point pass, the default path, requirements, stored form and the invoke contract.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <mathlib/pathcurve.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropshape.h>
#include <smartprops/smartproppulseplaceonpath.h>

#include <map>
#include <memory>

using namespace celltests;

namespace
{
using Criteria_t = CSmartPropPulse_CriteriaPathPosition::Criteria_t;

// m_Criteria is read only when m_bHasCriteria is set. m_bValid is the outcome handed to the
// outflow's validity requirement.
struct Outflow_t
{
	bool m_bHasCriteria;
	Criteria_t m_Criteria;
	bool m_bValid;
};

// One outflow per entry (chunk and element 1 + i, 21 + i); entries with criteria get a Valid Path Positions cell
// (node 300 + i), every entry a validity cell (node 400 + i).
struct PathFixture_t
{
	// Builds the cells and wires each outflow to them by node id. Entry 0 gets chunk 1, element 21
	// and requirement 400, and with criteria also requirement 300; entry 1 gets 2, 22, 401 and
	// 301.
	explicit PathFixture_t(const std::vector<Outflow_t>& outflows) : m_Outflows(outflows)
	{
		LinkSmartPropPulsePlaceOnPathCells();
		for (size_t i = 0; i < outflows.size(); ++i)
		{
			// Cells are held by pointer, so growing the vectors does not move one that was already
			// set up.
			m_Positions.push_back(std::make_unique<CSmartPropPulse_CriteriaPathPosition>());
			m_Valid.push_back(std::make_unique<CPulseCell_IsRequirementValid>());
			m_Positions[i]->m_nEditorNodeID = int32(300 + i);
			m_Valid[i]->m_nEditorNodeID = int32(400 + i);
			// The criteria requirement is added only when the entry has criteria, which leaves the
			// other outflows with no path-position record at all.
			std::vector<int32> requirements{int32(400 + i)};
			if (outflows[i].m_bHasCriteria)
				requirements.push_back(int32(300 + i));
			AddOutflow(m_Cell.m_OutflowList, int32(1 + i), int32(21 + i), requirements);
		}
	}

	// Per chunk, the (index, count) of every run.
	std::map<int32, std::vector<std::pair<int32, int32>>> Place(Evaluation_t& rig, const SmartPropPlaceOnPathArgs_t& args)
	{
		// The checks run on the same cursor before Place, because the placement chooses outflows
		// from their results. Calling Place first would leave it nothing to choose by.
		for (size_t i = 0; i < m_Outflows.size(); ++i)
		{
			m_Valid[i]->CheckRequirement(&rig.m_Cursor, m_Outflows[i].m_bValid);
			if (m_Outflows[i].m_bHasCriteria)
				m_Positions[i]->CheckRequirement(&rig.m_Cursor, m_Outflows[i].m_Criteria);
		}
		m_Cell.Place(&rig.m_Cursor, args);
		rig.m_Cursor.Release();
		std::map<int32, std::vector<std::pair<int32, int32>>> runs;
		for (const ChildRun_t& run : rig.m_Cursor.m_Runs)
		{
			// Chunks start at 1 and elements at 21, so the last path entry is the chunk plus 20: a
			// run of chunk 3 must end in 23.
			EXPECT_EQ(run.m_Path.back(), 20 + run.m_nDestChunk) << "each outflow runs in its element's scope";
			// A chunk gets a key only when it ran, so tests ask count() about absent ones;
			// operator[] would insert an empty list.
			runs[run.m_nDestChunk].push_back({run.m_nIndex, run.m_nCount});
		}
		return runs;
	}

	std::vector<Outflow_t> m_Outflows;
	CSmartPropPulse_PlaceOnPath m_Cell;
	std::vector<std::unique_ptr<CSmartPropPulse_CriteriaPathPosition>> m_Positions;
	std::vector<std::unique_ptr<CPulseCell_IsRequirementValid>> m_Valid;
};

// With only a mode given, the other values equal those of a freshly created criteria record: every
// second position, both ends allowed.
Criteria_t Positions(int32 mode, int32 nth = 2, int32 offset = 0, bool start = true, bool end = true)
{
	Criteria_t c;
	c.m_PlaceAtPositions = mode;
	c.m_nPlaceEveryNthPosition = nth;
	c.m_nNthPositionIndexOffset = offset;
	c.m_bAllowAtStart = start;
	c.m_bAllowAtEnd = end;
	return c;
}

// Drops the counts, for checks where only the chosen positions matter.
std::vector<int32> Indices(const std::vector<std::pair<int32, int32>>& runs)
{
	std::vector<int32> out;
	for (const auto& run : runs)
		out.push_back(run.first);
	return out;
}
} // namespace

// Eight outflows share one placement, so each rule is checked beside the others and the order
// between outflows can be read from the same recording. Seven of them differ in their criteria,
// the eighth is kept out by its validity requirement.
TEST(SmartPropPulsePlaceOnPath, OutflowsChooseTheirPositions)
{
	PathFixture_t f({
		{false, {}, true},											// 1: no record: every spaced position
		{true, Positions(SMARTPROP_PATH_NTH, 3, 0), true},			// 2
		{true, Positions(SMARTPROP_PATH_NTH, 3, 2), true},			// 3
		{true, Positions(SMARTPROP_PATH_START_AND_END, 2, 0, true, false), true}, // 4
		{true, Positions(SMARTPROP_PATH_CONTROL_POINTS), true},		// 5
		{true, Positions(SMARTPROP_PATH_ALL, 2, 0, false, true), true}, // 6
		{true, Positions(SMARTPROP_PATH_NTH, 0, 0), true},			// 7: N below 1 counts as 1
		{false, {}, false},											// 8: its validity requirement fails
	});
	Evaluation_t rig;
	SmartPropPlaceOnPathArgs_t args;
	// The default path is 200 long, so a spacing of 50 gives 200 / 50 + 1 = 5 positions, indices 0
	// to 4.
	args.m_flSpacing = 50.0f;
	auto runs = f.Place(rig, args);
	// The default path runs from (-100, 0, 0) to (100, 0, 0): five positions 50 apart, two control points.
	ASSERT_EQ(runs[1].size(), 5u);
	// The second number of a run is the size of its pass, here the five spaced positions, not the
	// number of times this outflow runs.
	EXPECT_EQ(runs[1][0].second, 5);
	EXPECT_EQ(Indices(runs[2]), (std::vector<int32>{0, 3}));
	// The offset is added to the index before the division by N: 1 + 2 and 4 + 2 are multiples of
	// 3. It is not the first index to use, which would give 2.
	EXPECT_EQ(Indices(runs[3]), (std::vector<int32>{1, 4}));
	// The end would be index 4; with the end disallowed only the start is left.
	EXPECT_EQ(Indices(runs[4]), (std::vector<int32>{0}));
	// Control points are numbered in a pass of their own, so the indices restart at 0 and the
	// count is 2 instead of 5.
	EXPECT_EQ(runs[5], (std::vector<std::pair<int32, int32>>{{0, 2}, {1, 2}}));
	// Disallowing the start removes index 0 even in the mode that takes all positions.
	EXPECT_EQ(Indices(runs[6]), (std::vector<int32>{1, 2, 3, 4}));
	EXPECT_EQ(Indices(runs[7]), (std::vector<int32>{0, 1, 2, 3, 4}));
	EXPECT_EQ(runs.count(8), 0u);
	// Outflows run in list order at each position, positions in path order; the spaced pass comes first.
	const std::vector<ChildRun_t>& all = rig.m_Cursor.m_Runs;
	// Outflows 1 and 2 both accept index 0, so list order decides which of them is recorded first.
	EXPECT_EQ(all[0].m_nDestChunk, 1);
	EXPECT_EQ(all[1].m_nDestChunk, 2);
	// Outflow 5 is the only one placed at control points, and that pass runs last, so it closes
	// the recording although it is not last in the list.
	EXPECT_EQ(all.back().m_nDestChunk, 5);
	EXPECT_NEAR(all.front().m_Transform.m_vPosition.x, -100.0f, 1e-3f);
	EXPECT_NEAR(all.back().m_Transform.m_vPosition.x, 100.0f, 1e-3f);
	// The completion value stays at -1, so placing outflows neither finishes nor cancels the flow
	// that called the cell.
	EXPECT_EQ(rig.m_Cursor.m_nCompleted, -1) << "the calling flow goes on";
	EXPECT_EQ(rig.m_Cursor.m_nEndFlows, 0);
}

// A spacing longer than the path leaves one position, index 0 of 1. It counts as the start and as
// the end, so disallowing either one is enough to drop it.
TEST(SmartPropPulsePlaceOnPath, OnePositionIsFirstAndLast)
{
	PathFixture_t f({
		{true, Positions(SMARTPROP_PATH_ALL, 2, 0, false, true), true},
		{true, Positions(SMARTPROP_PATH_ALL, 2, 0, true, false), true},
		{true, Positions(SMARTPROP_PATH_ALL), true},
	});
	Evaluation_t rig;
	SmartPropPlaceOnPathArgs_t args;
	args.m_flSpacing = 500.0f;
	auto runs = f.Place(rig, args);
	EXPECT_EQ(runs.count(1), 0u);
	EXPECT_EQ(runs.count(2), 0u);
	// With both ends allowed the single position is used once, not once for each end.
	EXPECT_EQ(runs[3], (std::vector<std::pair<int32, int32>>{{0, 1}}));
}

// The two passes are independent: a spacing of 0 yields no spaced positions, and the outflow
// without criteria never runs, while the control-point pass still visits the three points supplied
// here.
TEST(SmartPropPulsePlaceOnPath, NoSpacingStillPlacesAtControlPoints)
{
	PathFixture_t f({{false, {}, true}, {true, Positions(SMARTPROP_PATH_CONTROL_POINTS), true}});
	Evaluation_t rig;
	SmartPropPlaceOnPathArgs_t args;
	args.m_flSpacing = 0.0f;
	// Points given in the arguments take the place of the built-in path along x, so the expected
	// positions lie on y.
	args.m_DefaultPath.AddToTail(Vector{0.0f, 0.0f, 0.0f});
	args.m_DefaultPath.AddToTail(Vector{0.0f, 10.0f, 0.0f});
	args.m_DefaultPath.AddToTail(Vector{0.0f, 20.0f, 0.0f});
	auto runs = f.Place(rig, args);
	EXPECT_EQ(runs.count(1), 0u);
	ASSERT_EQ(runs[2].size(), 3u);
	// A control point's path parameter and position are the point's; it faces along the path.
	const ChildRun_t& last = rig.m_Cursor.m_Runs.back();
	EXPECT_NEAR(last.m_Transform.m_vPosition.y, 20.0f, 1e-4f);
	// Local x is the facing direction. Rotated by the placement it must point along +y, the way
	// from the first point to the last.
	const Vector forward = QuaternionRotate(last.m_Transform.m_orientation, Vector{1.0f, 0.0f, 0.0f});
	EXPECT_NEAR(forward.y, 1.0f, 1e-4f);
	// The parameter grows along the path, so the last control point has a larger one than the
	// first.
	EXPECT_GT(last.m_flPathParameter, rig.m_Cursor.m_Runs.front().m_flPathParameter);
}

namespace
{
// Hands out its own curve. Left unbuilt, it stands for a supplied path that has no points.
class CTestPath final : public ISmartPropShapePath
{
public:
	const CPathCurve& GetPathData() const override { return m_Path; }
	CPathCurve m_Path;
};
} // namespace

TEST(SmartPropPulsePlaceOnPath, SuppliedPathAndEvaluationSpace)
{
	CTestPath rail;
	// The rail starts at its local origin, so the first placement shows the translation of the
	// chosen space directly.
	const Vector points[] = {Vector{0.0f, 0.0f, 0.0f}, Vector{0.0f, 40.0f, 0.0f}};
	ASSERT_TRUE(rail.m_Path.BuildFromPositions(points, 2, PATH_INTERPOLATION_SPLINE));
	CTestPath empty;
	struct Case_t
	{
		CTestPath* m_pShape;
		int32 m_nSpace;
		Vector m_vFirst;
	};
	// The three rail cases use the same points and differ only in the space. In the last case the
	// default path's start at -100 is expected unchanged; adding the shape's translation of 100
	// would give 0.
	const Case_t cases[] = {
		// World: the path's own transform; object: the smart prop's (identity here); element: the current one.
		{&rail, SMARTPROP_SPACE_WORLD, Vector{100.0f, 0.0f, 0.0f}},
		{&rail, SMARTPROP_SPACE_OBJECT, Vector{0.0f, 0.0f, 0.0f}},
		{&rail, SMARTPROP_SPACE_ELEMENT, Vector{0.0f, 0.0f, 7.0f}},
		// An empty path object: the default path.
		{&empty, SMARTPROP_SPACE_WORLD, Vector{-100.0f, 0.0f, 0.0f}},
	};
	for (const Case_t& c : cases)
	{
		PathFixture_t f({{false, {}, true}});
		// The path is found by name: this has to match the name of the shape below.
		f.m_Cell.m_PathName.Set("rail");
		CUtlVector<SmartPropShape_t> shapes;
		SmartPropShape_t& shape = shapes[shapes.AddToTail()];
		shape.m_Name.Set("rail");
		// The shape is moved along x and the current element along z, so a result in the wrong
		// space shows up on a different axis.
		shape.m_Transform = CTransform(Vector{100.0f, 0.0f, 0.0f}, 1.0f, Quaternion());
		shape.m_pShape = c.m_pShape;
		Evaluation_t rig;
		rig.m_Context.SetShapes(&shapes);
		rig.m_Context.GetTransform() = CTransform(Vector{0.0f, 0.0f, 7.0f}, 1.0f, Quaternion());
		SmartPropPlaceOnPathArgs_t args;
		args.m_flSpacing = 10.0f;
		args.m_nPathSpace = c.m_nSpace;
		f.Place(rig, args);
		// front() on an empty list is undefined, so a case that places nothing must stop here.
		ASSERT_FALSE(rig.m_Cursor.m_Runs.empty()) << c.m_nSpace;
		const Vector& first = rig.m_Cursor.m_Runs.front().m_Transform.m_vPosition;
		EXPECT_NEAR(first.x, c.m_vFirst.x, 1e-3f) << c.m_nSpace;
		EXPECT_NEAR(first.y, c.m_vFirst.y, 1e-3f) << c.m_nSpace;
		EXPECT_NEAR(first.z, c.m_vFirst.z, 1e-3f) << c.m_nSpace;
	}
}

// Loads a cell from text, saves it again and asks it for its path parameters. The path name must
// come through all three, since it is what ties the cell to a supplied shape.
TEST(SmartPropPulsePlaceOnPath, StoredFormAndPathParameters)
{
	LinkSmartPropPulsePlaceOnPathCells();
	KeyValues3 stored;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, &error,
		"{ m_PathName = \"rail\" m_OutflowList = { m_Outflows = [ { m_Connection = { m_nDestChunk = 2 m_nInstruction = 0 } "
		"m_DestinationFlowNodeID = 9 } ] } }"))
		<< error.Get();
	CSmartPropPulse_PlaceOnPath cell;
	CKV3TransferLoadContext load;
	load.PushValue(&stored);
	cell.Load(&load);
	EXPECT_STREQ(cell.m_PathName.Get(), "rail");
	ASSERT_EQ(cell.m_OutflowList.m_Outflows.Count(), 1);
	EXPECT_EQ(cell.m_OutflowList.m_Outflows[0].m_DestinationFlowNodeID.m_Value, 9);

	KeyValues3 saved;
	// Save writes its members into the pushed value, so that value is made a table first.
	saved.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&saved);
	cell.Save(&save);
	// The lookup gives null for an absent member, and the next line dereferences the result.
	ASSERT_NE(saved.FindMemberNoHint("m_PathName"), nullptr);
	EXPECT_STREQ(saved.FindMemberNoHint("m_PathName")->GetString(), "rail");

	CUtlVector<SmartPropPulsePathParameter_t> parameters;
	cell.CollectPathParameters(parameters);
	// The cell reports its path name as one parameter, added to a list that was empty before.
	ASSERT_EQ(parameters.Count(), 1);
	EXPECT_STREQ(parameters[0].m_Name.Get(), "rail");
	EXPECT_EQ(parameters[0].m_nKind, 0);
	// A queryable cell that does not override the query leaves the list alone.
	CSmartPropPulse_BaseQueryableFlow base;
	base.CollectPathParameters(parameters);
	EXPECT_EQ(parameters.Count(), 1);
}

// Checks the defaults of a new criteria record, the registered parameter counts, and that both
// thunks refuse a cell of the wrong class. Place must also refuse an instance that has no
// evaluation behind it.
TEST(SmartPropPulsePlaceOnPath, CriteriaRecordAndInvokeContract)
{
	LinkSmartPropPulsePlaceOnPathCells();
	CSmartPropPulse_CriteriaPathPosition requirement;
	EXPECT_STREQ(requirement.GetCriteriaClassName(), "CSmartPropPulse_CriteriaPathPosition::Criteria_t");
	// The record comes back untyped, and the cell that created it must also destroy it.
	auto* fresh = static_cast<Criteria_t*>(requirement.CreateCriteria());
	EXPECT_EQ(fresh->m_PlaceAtPositions, SMARTPROP_PATH_ALL);
	EXPECT_EQ(fresh->m_nPlaceEveryNthPosition, 2);
	EXPECT_TRUE(fresh->m_bAllowAtStart && fresh->m_bAllowAtEnd);
	requirement.DestroyCriteria(fresh);

	const PulseBindingFunction_t* place = FindPulseBindingFunction("CSmartPropPulse_PlaceOnPath::Place");
	const PulseBindingFunction_t* check = FindPulseBindingFunction("CSmartPropPulse_CriteriaPathPosition::CheckRequirement");
	// Both records are dereferenced below, so a missing registration has to end the test.
	ASSERT_TRUE(place && check);
	EXPECT_EQ(place->m_nParamCount, 10);
	// The default path is the last of the ten arguments, index 9.
	EXPECT_STREQ(place->m_pfnGetParams()[9].m_pszName, "defaultPath");
	EXPECT_EQ(check->m_nParamCount, 5);
	CSmartPropPulse_PlaceOnPath cell;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CPulseGraphInstance_SmartPropEval instance(&context, &parts);
	// Made without a context or an output, unlike the instance above.
	CPulseGraphInstance_SmartPropEval bare;
	// Each thunk is given the other's cell while the instance is complete, so the -2 can only come
	// from the cell's class.
	EXPECT_EQ(place->m_pfnInvoke(&instance, nullptr, &requirement, nullptr, nullptr, 0, nullptr), -2);
	// Here the cell is right and the instance is the cause of the refusal.
	EXPECT_EQ(place->m_pfnInvoke(&bare, nullptr, &cell, nullptr, nullptr, 0, nullptr), -2);
	EXPECT_EQ(check->m_pfnInvoke(&instance, nullptr, &cell, nullptr, nullptr, 0, nullptr), -2);
}
