// The Fit on Line cell: what it reads from the criteria on its outflows, where it runs each picked branch, and the
// records of its requirement cells.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulsefitonlinecell.h>

#include <cstring>
#include <string>

using namespace celltests;

namespace
{
using Length_t = CSmartPropPulse_SelectionLinearLength::Criteria_t;
using EndCap_t = CSmartPropPulse_SelectionEndCap::Criteria_t;
using Valid_t = CPulseCell_IsRequirementValid::Criteria_t;
// These strings are the keys under which a criteria record is attached to an outflow. The length
// and end cap ones must equal what the requirement cells return from GetCriteriaClassName, which
// RequirementCellsStoreTheirInputs checks.
constexpr const char* kLength = "CSmartPropPulse_SelectionLinearLength::Criteria_t";
constexpr const char* kEndCap = "CSmartPropPulse_SelectionEndCap::Criteria_t";
constexpr const char* kFitValid = "CPulseCell_IsRequirementValid::Criteria_t";

// The limits of 1 matter only once scaling is allowed: Length(40.0f) is placed at its full 40
// units although its maximum length is 1.
Length_t Length(float length, bool allowScale = false, float minLength = 1.0f, float maxLength = 1.0f)
{
	return Length_t{length, allowScale, minLength, maxLength};
}

// Sets only the end of the line and leaves the start at its default. The tests find the first
// piece at x 0, so the length given here is also the x coordinate of the end.
SmartPropFitOnLineArgs_t Line(float length, int32 pickMode = PICK_MODE_LARGEST_FIRST, int32 scaleMode = SCALE_MODE_NONE)
{
	SmartPropFitOnLineArgs_t args;
	args.m_vEnd = Vector{length, 0.0f, 0.0f};
	args.m_nPickMode = pickMode;
	args.m_nScaleMode = scaleMode;
	return args;
}

// The cursor records its runs in the order they happen, so this list is the placement order from
// the line's start to its end, with one entry per placed instance and not per outflow.
std::vector<int32> FitNodes(const CRecordingCursor& cursor)
{
	std::vector<int32> nodes;
	for (const ChildRun_t& run : cursor.m_Runs)
		nodes.push_back(run.m_nOutflowNode);
	return nodes;
}
} // namespace

TEST(SmartPropFitOnLineCell, FortyFortyThenNothingFits)
{
	Evaluation_t e;
	// The height of 50 is not part of the line. It has to reappear in every instance, which shows
	// that line positions are applied on top of the transform that was current before the cell
	// ran.
	e.m_Context.GetTransform().m_vPosition = Vector{0.0f, 0.0f, 50.0f};
	CSmartPropPulse_FitOnLine cell;
	cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(10));
	cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(11));
	e.m_Cursor.Attach(10, kLength, Length(40.0f));
	e.m_Cursor.Attach(11, kLength, Length(30.0f));
	// The 40 piece is taken first and leaves 60, then again and leaves 20. Neither 40 nor 30 fits
	// into 20, so Pick stops and returns the number of instances placed, 2.
	EXPECT_EQ(cell.Pick(e.m_Cursor, Line(100.0f)), 2);
	EXPECT_EQ(FitNodes(e.m_Cursor), (std::vector<int32>{10, 10}));
	ASSERT_EQ(e.m_Cursor.m_Runs.size(), 2u);
	for (int32 i = 0; i < 2; ++i)
	{
		const ChildRun_t& run = e.m_Cursor.m_Runs[size_t(i)];
		// Each instance sits at the beginning of its stretch, relative to the placement before the cell.
		EXPECT_NEAR(run.m_Transform.m_vPosition.x, 40.0f * float(i), 1e-4f);
		EXPECT_NEAR(run.m_Transform.m_vPosition.z, 50.0f, 1e-4f);
		// The path parameter is the start of the piece divided by the line length: 0 / 100 for the
		// first and 40 / 100 = 0.4 for the second.
		EXPECT_NEAR(run.m_flPathParameter, 0.4f * float(i), 1e-6f);
		EXPECT_FLOAT_EQ(run.m_flLinearScale, 1.0f);
		EXPECT_FLOAT_EQ(run.m_flLineLength, 100.0f);
		EXPECT_EQ(run.m_nIndex, i);
		EXPECT_EQ(run.m_nCount, 2);
		// The element path is read from the outside in: the element being evaluated (1), the
		// instance's index in the list, then the target node of the picked outflow.
		EXPECT_EQ(run.m_Path, (std::vector<int32>{1, i, 10}));
	}
	// The instance values of before come back; the cell does not end the calling flow.
	EXPECT_EQ(e.m_Context.GetLayoutValues().m_nInstanceCount, 0);
	EXPECT_EQ(e.m_Cursor.m_nCompleted, -1);
}

TEST(SmartPropFitOnLineCell, ScaleLastStretchesTheLastPiece)
{
	Evaluation_t e;
	CSmartPropPulse_FitOnLine cell;
	cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(10));
	e.m_Cursor.Attach(10, kLength, Length(40.0f, true, 30.0f, 60.0f));
	// Two pieces of 40 cover 80 of the 100 units. In this scale mode the remaining 20 go to the
	// last piece alone, which grows to 60 and so just reaches its maximum length.
	EXPECT_EQ(cell.Pick(e.m_Cursor, Line(100.0f, PICK_MODE_LARGEST_FIRST, SCALE_MODE_SCALE_END_TO_FIT)), 2);
	ASSERT_EQ(e.m_Cursor.m_Runs.size(), 2u);
	EXPECT_FLOAT_EQ(e.m_Cursor.m_Runs[0].m_flLinearScale, 1.0f);
	EXPECT_FLOAT_EQ(e.m_Cursor.m_Runs[1].m_flLinearScale, 1.5f); // 60 of a natural 40
}

TEST(SmartPropFitOnLineCell, CapsAndTheirPathIndices)
{
	Evaluation_t e;
	CSmartPropPulse_FitOnLine cell;
	for (int32 node : {10, 11, 12})
		cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(node));
	// The two flags are start and end, in that order. Node 10 may only open the line and node 11
	// may only close it, while node 12 has no cap record and fills the space between them.
	e.m_Cursor.Attach(10, kEndCap, EndCap_t{true, false});
	e.m_Cursor.Attach(10, kLength, Length(10.0f));
	e.m_Cursor.Attach(11, kEndCap, EndCap_t{false, true});
	e.m_Cursor.Attach(11, kLength, Length(10.0f));
	e.m_Cursor.Attach(12, kLength, Length(20.0f));
	// The caps take 10 units each, which leaves 80 for the pieces of 20. That makes four of them,
	// and six instances with the caps.
	EXPECT_EQ(cell.Pick(e.m_Cursor, Line(100.0f)), 6);
	EXPECT_EQ(FitNodes(e.m_Cursor), (std::vector<int32>{10, 12, 12, 12, 12, 11}));
	// The end cap is pushed with path index -1, every other instance with its list index.
	EXPECT_EQ(e.m_Cursor.m_Runs[0].m_Path, (std::vector<int32>{1, 0, 10}));
	EXPECT_EQ(e.m_Cursor.m_Runs[4].m_Path, (std::vector<int32>{1, 4, 12}));
	EXPECT_EQ(e.m_Cursor.m_Runs[5].m_Path, (std::vector<int32>{1, -1, 11}));
	// The path index of -1 does not carry over to the instance index, which goes on counting
	// through the caps and is 5 for the sixth instance.
	EXPECT_EQ(e.m_Cursor.m_Runs[5].m_nIndex, 5);
	// The end cap starts at 100 - 10 = 90, which is also where the fourth middle piece ends.
	EXPECT_NEAR(e.m_Cursor.m_Runs[5].m_Transform.m_vPosition.x, 90.0f, 1e-4f);
}

TEST(SmartPropFitOnLineCell, LargestFittingCapMayHaveANegativeLength)
{
	// The largest fitting cap is the fitting one of greatest length, however short: a cap of length -2 fits a line of
	// 100 and is placed, and the pieces after it start 2 units before the line's start.
	Evaluation_t e;
	CSmartPropPulse_FitOnLine cell;
	for (int32 node : {10, 11})
		cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(node));
	e.m_Cursor.Attach(10, kEndCap, EndCap_t{true, false});
	e.m_Cursor.Attach(10, kLength, Length(-2.0f));
	e.m_Cursor.Attach(11, kLength, Length(40.0f));
	// A cap of -2 leaves 100 + 2 = 102 units. Two pieces of 40 fit and leave 22, too little for a
	// third, so the result is the cap plus two pieces.
	EXPECT_EQ(cell.Pick(e.m_Cursor, Line(100.0f)), 3);
	EXPECT_EQ(FitNodes(e.m_Cursor), (std::vector<int32>{10, 11, 11}));
	ASSERT_EQ(e.m_Cursor.m_Runs.size(), 3u);
	// The first piece starts where the cap ends, at 0 - 2 = -2, and the second 40 units later at
	// 38.
	EXPECT_NEAR(e.m_Cursor.m_Runs[1].m_Transform.m_vPosition.x, -2.0f, 1e-4f);
	EXPECT_NEAR(e.m_Cursor.m_Runs[2].m_Transform.m_vPosition.x, 38.0f, 1e-4f);
}

TEST(SmartPropFitOnLineCell, AllInOrderSkipsOutflowsWhoseRequirementsFail)
{
	Evaluation_t e;
	CSmartPropPulse_FitOnLine cell;
	for (int32 node : {10, 11, 12})
		cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(node));
	e.m_Cursor.Attach(10, kLength, Length(80.0f));
	e.m_Cursor.Attach(11, kFitValid, Valid_t{false});
	e.m_Cursor.Attach(11, kLength, Length(10.0f));
	e.m_Cursor.Attach(12, kEndCap, EndCap_t{true, true}); // ignored in this mode
	e.m_Cursor.Attach(12, kLength, Length(80.0f));
	// This mode runs each passing outflow once and does not ask whether it fits: 80 + 80 = 160
	// units are placed on a line of 100. Node 11 is left out because of its failed requirement,
	// not because of its length.
	EXPECT_EQ(cell.Pick(e.m_Cursor, Line(100.0f, PICK_MODE_ALL_IN_ORDER)), 2);
	EXPECT_EQ(FitNodes(e.m_Cursor), (std::vector<int32>{10, 12}));
	// It overflows the line: the second starts at 80.
	EXPECT_NEAR(e.m_Cursor.m_Runs[1].m_Transform.m_vPosition.x, 80.0f, 1e-4f);
}

TEST(SmartPropFitOnLineCell, ZeroLengthLineKeepsFiniteLayoutValues)
{
	Evaluation_t e;
	CSmartPropPulse_FitOnLine cell;
	cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(10));
	e.m_Cursor.Attach(10, kEndCap, EndCap_t{true, true}); // no length: both caps with length 0
	// One outflow that is both a start and an end cap runs twice, once in each role, even on a
	// line without length.
	EXPECT_EQ(cell.Pick(e.m_Cursor, Line(0.0f)), 2);
	for (const ChildRun_t& run : e.m_Cursor.m_Runs)
	{
		// A plain division by the line length would be 0 / 0 here. The exact comparison also
		// catches that, since a NaN is equal to nothing.
		EXPECT_EQ(run.m_flPathParameter, 0.0f);
		EXPECT_EQ(run.m_flLinearScale, 1.0f);
	}
}

TEST(SmartPropFitOnLineCell, OrientAlongLineTurnsInstancesTowardsTheEnd)
{
	Evaluation_t e;
	CSmartPropPulse_FitOnLine cell;
	cell.m_OutflowList.m_Outflows.AddToTail(OutflowTo(10));
	e.m_Cursor.Attach(10, kLength, Length(50.0f));
	// The length of 0 is only a placeholder, because the next line replaces the end with a point
	// on the y axis. The helper is used for its pick and scale modes.
	SmartPropFitOnLineArgs_t args = Line(0.0f);
	args.m_vEnd = Vector{0.0f, 100.0f, 0.0f};
	args.m_bOrientAlongLine = true;
	// Two pieces of 50 fill the 100 units completely, so a piece that exactly matches the
	// remaining space still counts as fitting.
	ASSERT_EQ(cell.Pick(e.m_Cursor, args), 2);
	// Turning the local x axis by the instance's orientation gives the direction it faces. For a
	// line along y that must be y, while without orientation it would stay x.
	const Vector forward = QuaternionRotate(e.m_Cursor.m_Runs[1].m_Transform.m_orientation, Vector{1.0f, 0.0f, 0.0f});
	EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
	EXPECT_NEAR(e.m_Cursor.m_Runs[1].m_Transform.m_vPosition.y, 50.0f, 1e-4f);
}

TEST(SmartPropFitOnLineCell, RequirementCellsStoreTheirInputs)
{
	LinkSmartPropFitOnLineCells();
	CSmartPropPulse_SelectionLinearLength length;
	CSmartPropPulse_SelectionEndCap cap;
	Evaluation_t e; // after the cells: it gives its records back through them
	EXPECT_STREQ(length.GetCriteriaClassName(), kLength);
	EXPECT_STREQ(cap.GetCriteriaClassName(), kEndCap);
	// Fresh records hold the defaults.
	{
		// The record comes back without its concrete type, hence the cast. It belongs to the cell
		// that created it and has to go back through that same cell's DestroyCriteria.
		auto* fresh = static_cast<Length_t*>(length.CreateCriteria());
		EXPECT_EQ(fresh->m_flLength, 1.0f);
		EXPECT_FALSE(fresh->m_bAllowScale);
		EXPECT_EQ(fresh->m_flMinLength, 1.0f);
		EXPECT_EQ(fresh->m_flMaxLength, 1.0f);
		length.DestroyCriteria(fresh);
		auto* freshCap = static_cast<EndCap_t*>(cap.CreateCriteria());
		EXPECT_TRUE(freshCap->m_bStart && freshCap->m_bEnd);
		cap.DestroyCriteria(freshCap);
	}
	// CheckRequirement returns nothing to compare. Its effect is one pending record on the cursor,
	// which is read back below to see that the inputs arrived in the right fields.
	length.CheckRequirement(e.m_Cursor, Length(25.0f, true, 20.0f, 30.0f));
	ASSERT_EQ(e.m_Cursor.m_Pending.size(), 1u);
	const auto* stored = static_cast<const Length_t*>(e.m_Cursor.m_Pending[0].m_pRecord);
	EXPECT_EQ(stored->m_flLength, 25.0f);
	EXPECT_TRUE(stored->m_bAllowScale);
	EXPECT_EQ(stored->m_flMaxLength, 30.0f);
}

TEST(SmartPropFitOnLineCell, BindingRecords)
{
	LinkSmartPropFitOnLineCells();
	const struct
	{
		const char* m_pszName;
		int32 m_nParams;
		const char* m_pszDomain;
	} rows[] = {
	    {"CSmartPropPulse_FitOnLine::Pick", 9, "SmartPropEval"},
	    {"CSmartPropPulse_SelectionLinearLength::CheckRequirement", 4, "BaseDomain"},
	    {"CSmartPropPulse_SelectionEndCap::CheckRequirement", 2, "BaseDomain"},
	};
	for (const auto& row : rows)
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(row.m_pszName);
		ASSERT_NE(f, nullptr) << row.m_pszName;
		EXPECT_EQ(f->m_nParamCount, row.m_nParams);
		// The bindings are not static, so they need a cell object to run on, and the call below
		// passes none.
		EXPECT_EQ(f->m_bStatic, 0);
		// Without its cell the thunk answers -2.
		EXPECT_EQ(f->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, nullptr, 0u, nullptr), -2) << row.m_pszName;
		// The class part of the binding name is what stands before the "::", so
		// "CSmartPropPulse_FitOnLine::Pick" is looked up as "CSmartPropPulse_FitOnLine".
		const std::string className = std::string(row.m_pszName).substr(0, std::string(row.m_pszName).find("::"));
		const PulseBindingClass_t* record = FindPulseBindingClass(className.c_str());
		ASSERT_NE(record, nullptr);
		EXPECT_STREQ(record->m_pszDomain, row.m_pszDomain);
		EXPECT_EQ(record->m_bIsCellClass, 1);
	}
	const PulseBindingParam_t* pick = FindPulseBindingFunction("CSmartPropPulse_FitOnLine::Pick")->m_pfnGetParams();
	const char* names[] = {"vStart",           "vEnd",         "nPointSpace",
	                       "bOrientAlongLine", "vUpDirection", "nUpDirectionSpace",
	                       "bPrioritizeUp",    "nScaleMode",   "nPickMode"};
	// The names are compared by position, so reordering the parameters fails here just as renaming
	// one does. The bound of 9 is the parameter count already checked in the first row above.
	for (int i = 0; i < 9; ++i)
	{
		EXPECT_STREQ(pick[i].m_pszName, names[i]);
		EXPECT_TRUE(pick[i].m_DefaultValue.IsValid()) << names[i];
	}
	const PulseBindingParam_t* check =
	    FindPulseBindingFunction("CSmartPropPulse_SelectionLinearLength::CheckRequirement")->m_pfnGetParams();
	// Unlike the parameters of Pick, the minimum length is registered without a default value.
	EXPECT_STREQ(check[2].m_pszName, "m_flMinLength");
	EXPECT_FALSE(check[2].m_DefaultValue.IsValid());
}

TEST(SmartPropFitOnLineCell, PickWithoutContextOrOutputWarnsAndAnswersMinusTwo)
{
	LinkSmartPropFitOnLineCells();
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	// This instance has an evaluation context but no part set to write to. One missing half is
	// enough for the thunk to refuse the call.
	CPulseGraphInstance_SmartPropEval noOutput(&context, nullptr);
	CSmartPropPulse_FitOnLine cell;
	const PulseBindingFunction_t* f = FindPulseBindingFunction("CSmartPropPulse_FitOnLine::Pick");
	ASSERT_NE(f, nullptr);
	testsupport::CLogCapture log;
	// The cell is valid, but the cursor and both argument lists are null, so the thunk has to
	// notice the missing output before it uses any of them.
	EXPECT_EQ(f->m_pfnInvoke(&noOutput, nullptr, &cell, nullptr, nullptr, 0u, nullptr), -2);
	EXPECT_EQ(log.m_Text, "CSmartPropPulse_FitOnLine::Pick: no smart-prop evaluation context or output\n");
}
