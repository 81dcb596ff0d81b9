// Line fitting: choosing pieces by pick mode with end caps, the three scaling passes and the placements.
#include "layouttesthelpers.h"

#include <smartprops/smartproplinefitting.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace layouttest;

namespace
{
struct LineChild_t
{
	const char* m_pszName;
	float m_flLength; // <= 0: no linear-length criterion
	float m_flMin = 0.0f;
	float m_flMax = 0.0f; // both 0: not scalable
	int m_nCap = 0;       // 0 none, 1 start only, 2 end only, 3 both (criterion at its defaults)
};

struct LineFixture_t
{
	ElementPool_t m_Pool;
	CUtlVector<CSmartPropElement*> m_Children;
	std::map<const CSmartPropElement*, std::string> m_Names;
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context{nullptr, nullptr, &m_Parts};

	LineFixture_t(std::initializer_list<LineChild_t> children) : LineFixture_t(std::vector<LineChild_t>(children)) {}
	explicit LineFixture_t(const std::vector<LineChild_t>& children)
	{
		for (const LineChild_t& c : children)
		{
			CSmartPropElement_Group* element = m_Pool.Make<CSmartPropElement_Group>();
			if (c.m_flLength > 0.0f)
			{
				auto* length = m_Pool.Make<CSmartPropSelectionCriteria_LinearLength>();
				length->m_flLength = CSmartPropAttributeFloat(c.m_flLength);
				if (c.m_flMax > 0.0f)
				{
					length->m_bAllowScale = CSmartPropAttributeBool(true);
					length->m_flMinLength = CSmartPropAttributeFloat(c.m_flMin);
					length->m_flMaxLength = CSmartPropAttributeFloat(c.m_flMax);
				}
				element->m_SelectionCriteria.AddToTail(length);
			}
			if (c.m_nCap != 0)
			{
				auto* cap = m_Pool.Make<CSmartPropSelectionCriteria_EndCap>();
				cap->m_bStart = CSmartPropAttributeBool((c.m_nCap & 1) != 0);
				cap->m_bEnd = CSmartPropAttributeBool((c.m_nCap & 2) != 0);
				element->m_SelectionCriteria.AddToTail(cap);
			}
			m_Children.AddToTail(element);
			m_Names[element] = c.m_pszName;
		}
	}

	// Selection, the scaling pass of the mode, and placements from the origin along +x.
	CUtlVector<SmartPropLinePlacement_t> Fit(int32 pickMode, int32 scaleMode, float length)
	{
		CUtlVector<SmartPropLinePiece_t> pieces;
		SelectLinePieces(m_Context, m_Context.GetRandomizer(), m_Children, pickMode, scaleMode, length, pieces);
		if (scaleMode == SCALE_MODE_SCALE_END_TO_FIT)
			FitLinePiecesScaleEnd(length, pieces);
		else if (scaleMode == SCALE_MODE_SCALE_EQUALLY)
			FitLinePiecesScaleEqually(length, pieces);
		else if (scaleMode == SCALE_MODE_SCALE_MAXIMIZE)
			FitLinePiecesMaximize(length, pieces);
		CUtlVector<SmartPropLinePlacement_t> placements;
		ComputeLinePlacements(Vector{0.0f, 0.0f, 0.0f}, Vector{1.0f, 0.0f, 0.0f}, length, pieces, placements);
		return placements;
	}

	std::string Names(const CUtlVector<SmartPropLinePlacement_t>& placements)
	{
		std::string out;
		for (const SmartPropLinePlacement_t& p : placements)
			out += p.m_pElement ? m_Names[p.m_pElement] : "?";
		return out;
	}
};

struct FitCase_t
{
	const char* m_pszWhat;
	std::vector<LineChild_t> m_Children;
	int32 m_nPick;
	int32 m_nScale;
	float m_flLength;
	const char* m_pszPieces;
	std::vector<float> m_Distances;
	std::vector<float> m_Parameters;
	std::vector<float> m_Scales;
};

TEST(SmartPropLineFitting, PiecesScalesAndPlacementsByMode)
{
	const FitCase_t cases[] = {
		{"largest first, no scaling: B never fits the 30 left", {{"A", 100}, {"B", 50}}, PICK_MODE_LARGEST_FIRST,
			SCALE_MODE_NONE, 230, "AA", {0, 100}, {0, 100.0f / 230.0f}, {1, 1}},
		{"scale equally", {{"A", 100, 80, 120}, {"B", 50}}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_SCALE_EQUALLY, 230, "AA",
			{0, 115}, {0, 0.5f}, {1.15f, 1.15f}},
		{"scale end to fit: the last piece first", {{"A", 100, 80, 120}, {"B", 50}}, PICK_MODE_LARGEST_FIRST,
			SCALE_MODE_SCALE_END_TO_FIT, 230, "AA", {0, 110}, {0, 110.0f / 230.0f}, {1.1f, 1.2f}},
		{"maximize", {{"A", 100, 80, 120}, {"B", 50}}, PICK_MODE_LARGEST_FIRST, SCALE_MODE_SCALE_MAXIMIZE, 230, "AA",
			{0, 120}, {0, 120.0f / 230.0f}, {1.2f, 1.1f}},
		{"all in order, then shrunk from the end", {{"A", 100, 80, 120}, {"B", 50, 40, 60}}, PICK_MODE_ALL_IN_ORDER,
			SCALE_MODE_SCALE_END_TO_FIT, 120, "AB", {0, 80}, {0, 80.0f / 120.0f}, {0.8f, 0.8f}},
		{"start and end caps around middle pieces", {{"K", 10, 0, 0, 1}, {"E", 20, 0, 0, 2}, {"M", 50}},
			PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 200, "KMMME", {0, 10, 60, 110, 160}, {0, 0.05f, 0.3f, 0.55f, 0.8f},
			{1, 1, 1, 1, 1}},
		{"a cap at its defaults is start and end, never middle", {{"C", 10, 0, 0, 3}, {"M", 50}},
			PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 120, "CMMC", {0, 10, 60, 110}, {0, 10.0f / 120, 60.0f / 120, 110.0f / 120},
			{1, 1, 1, 1}},
		{"an unknown pick mode places nothing", {{"A", 100}}, 7, SCALE_MODE_NONE, 230, "", {}, {}, {}},
	};
	for (const FitCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		LineFixture_t fixture(c.m_Children);
		const CUtlVector<SmartPropLinePlacement_t> placements = fixture.Fit(c.m_nPick, c.m_nScale, c.m_flLength);
		EXPECT_EQ(fixture.Names(placements), c.m_pszPieces);
		ASSERT_EQ(size_t(placements.Count()), c.m_Distances.size());
		for (int i = 0; i < placements.Count(); ++i)
		{
			EXPECT_NEAR(placements[i].m_vPosition.x, c.m_Distances[i], 1e-3f) << i;
			EXPECT_NEAR(placements[i].m_flPathParameter, c.m_Parameters[i], 1e-5f) << i;
			EXPECT_NEAR(placements[i].m_flLinearScale, c.m_Scales[i], 1e-5f) << i;
		}
	}
}

TEST(SmartPropLineFitting, ToleranceAndTheAvailableLength)
{
	EXPECT_FLOAT_EQ(ComputeLineFitTolerance(0.0f), 1.0f / 32.0f);
	EXPECT_FLOAT_EQ(ComputeLineFitTolerance(230.0f), 230.0f / 1024.0f);
	EXPECT_FLOAT_EQ(ComputeLineFitTolerance(5000.0f), 1.0f);
	// A piece overrunning the line by less than the tolerance is still taken.
	LineFixture_t fixture{LineChild_t{"A", 100.05f}};
	EXPECT_EQ(fixture.Names(fixture.Fit(PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 100.0f)), "A");
	LineFixture_t longer{LineChild_t{"A", 100.2f}};
	EXPECT_EQ(longer.Names(longer.Fit(PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 100.0f)), "");
}

TEST(SmartPropLineFitting, LargestFittingPieceIsTheFirstOfEqualLengths)
{
	CUtlVector<SmartPropLinePiece_t> candidates;
	const float lengths[][2] = {{40, 40}, {60, 30}, {60, 30}, {0, 0}};
	for (const auto& l : lengths)
	{
		SmartPropLinePiece_t& piece = candidates[candidates.AddToTail()];
		piece.m_flLength = l[0];
		piece.m_flMinLength = l[1];
	}
	EXPECT_EQ(FindLargestFittingLinePiece(candidates, 50.0f, false), 0);
	EXPECT_EQ(FindLargestFittingLinePiece(candidates, 50.0f, true), 1); // tested by its minimum when scalable
	EXPECT_EQ(FindLargestFittingLinePiece(candidates, 0.0f, false), 3); // a fitting piece of length 0 can win
	candidates.RemoveMultipleFromTail(1);
	EXPECT_EQ(FindLargestFittingLinePiece(candidates, 10.0f, false), -1);
}

TEST(SmartPropLineFitting, DegenerateLinesGiveFiniteLayoutValues)
{
	// A line of length 0 puts every placement at path parameter 0; a cap without a length criterion has scale 1.
	LineFixture_t fixture{LineChild_t{"C", 0, 0, 0, 3}};
	const CUtlVector<SmartPropLinePlacement_t> placements = fixture.Fit(PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 0.0f);
	EXPECT_EQ(fixture.Names(placements), "CC");
	for (const SmartPropLinePlacement_t& p : placements)
	{
		EXPECT_EQ(p.m_flPathParameter, 0.0f);
		EXPECT_EQ(p.m_flLinearScale, 1.0f);
	}
}

TEST(SmartPropLineFitting, EqualScalingOfPiecesWithoutLengthKeepsThemFinite)
{
	// Children without a length criterion (or of length 0) have nothing to scale by a ratio: they keep their
	// lengths within their ranges instead of turning into not-a-number, which would move every later piece too.
	struct EqualCase_t
	{
		const char* m_pszWhat;
		std::vector<LineChild_t> m_Children;
		std::vector<float> m_Distances;
	};
	const EqualCase_t cases[] = {
		{"no length criteria at all", {{"X", 0}, {"Y", 0}, {"Z", 0}}, {0, 0, 0}},
		{"a zero-length piece before a scalable one", {{"X", 0}, {"A", 100, 80, 120}}, {0, 0}},
	};
	for (const EqualCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		LineFixture_t fixture(c.m_Children);
		const CUtlVector<SmartPropLinePlacement_t> placements =
			fixture.Fit(PICK_MODE_ALL_IN_ORDER, SCALE_MODE_SCALE_EQUALLY, 100.0f);
		ASSERT_EQ(size_t(placements.Count()), c.m_Distances.size());
		for (int i = 0; i < placements.Count(); ++i)
		{
			EXPECT_EQ(placements[i].m_vPosition.x, c.m_Distances[i]) << i;
			EXPECT_TRUE(std::isfinite(placements[i].m_flLinearScale)) << i;
		}
	}
	// Scaled on its own, the scalable piece fills the line: 100 already does.
	LineFixture_t mixed{{"X", 0}, {"A", 90, 80, 120}};
	CUtlVector<SmartPropLinePiece_t> pieces;
	SelectLinePieces(mixed.m_Context, mixed.m_Context.GetRandomizer(), mixed.m_Children, PICK_MODE_ALL_IN_ORDER,
		SCALE_MODE_SCALE_EQUALLY, 100.0f, pieces);
	FitLinePiecesScaleEqually(100.0f, pieces);
	ASSERT_EQ(pieces.Count(), 2);
	EXPECT_EQ(pieces[0].m_flAssignedLength, 0.0f);
	EXPECT_NEAR(pieces[1].m_flAssignedLength, 100.0f, 1e-3f);
}

TEST(SmartPropLineFitting, DisabledChildrenAndCriteriaDoNotCount)
{
	LineFixture_t fixture{{"A", 100}, {"B", 50}};
	fixture.m_Children[0]->m_bEnabled = CSmartPropAttributeBool(false);
	EXPECT_EQ(fixture.Names(fixture.Fit(PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 100.0f)), "BB");
	// The first length criterion is off: the second one, of the same class, is taken.
	LineFixture_t second{LineChild_t{"A", 100}};
	auto* off = static_cast<CSmartPropSelectionCriteria_LinearLength*>(second.m_Children[0]->m_SelectionCriteria[0]);
	off->m_bEnabled = CSmartPropAttributeBool(false);
	auto* on = second.m_Pool.Make<CSmartPropSelectionCriteria_LinearLength>();
	on->m_flLength = CSmartPropAttributeFloat(25.0f);
	second.m_Children[0]->m_SelectionCriteria.AddToTail(on);
	EXPECT_EQ(second.Names(second.Fit(PICK_MODE_LARGEST_FIRST, SCALE_MODE_NONE, 100.0f)), "AAAA");
}

TEST(SmartPropLineFitting, RandomPickDrawsOnlyAmongSeveral)
{
	// With one candidate per role nothing is drawn: the stream is where it started.
	LineFixture_t fixture{LineChild_t{"M", 50}};
	CUniformRandomStreamImpl& stream = fixture.m_Context.GetStream();
	stream.SetSeed(7);
	CUniformRandomStreamImpl copy = stream;
	EXPECT_EQ(fixture.Names(fixture.Fit(PICK_MODE_RANDOM, SCALE_MODE_NONE, 200.0f)), "MMMM");
	EXPECT_EQ(stream.RandomInt(0, 1000000), copy.RandomInt(0, 1000000));
	// With two candidates the choice varies but the pieces still fill the line.
	LineFixture_t two{{"M", 50}, {"N", 50}};
	two.m_Context.GetStream().SetSeed(11);
	const std::string names = two.Names(two.Fit(PICK_MODE_RANDOM, SCALE_MODE_NONE, 200.0f));
	EXPECT_EQ(names.size(), 4u);
	EXPECT_EQ(names.find_first_not_of("MN"), std::string::npos);
}

TEST(SmartPropLineFitting, LengthsThatAreNoNumberTakeNoRoom)
{
	// A length criterion whose length (or minimum) evaluates to no number never fits, whatever the pick mode: a
	// random pick of it made the used length no number, which ended the line and put the end cap at no number.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct
	{
		const char* m_pszWhat;
		float m_flMin;
		float m_flMax;
		int32 m_nScale;
	} cases[] = {{"fixed length", 0, 0, SCALE_MODE_NONE}, {"scalable, minimum a number", 10, 60, SCALE_MODE_SCALE_END_TO_FIT},
		{"scalable, minimum no number", nan, 60, SCALE_MODE_SCALE_END_TO_FIT}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		LineFixture_t fixture{{"N", 1, 1, c.m_flMax > 0 ? 1.0f : 0.0f}, {"M", 50}, {"E", 20, 0, 0, 2}};
		auto* length = static_cast<CSmartPropSelectionCriteria_LinearLength*>(fixture.m_Children[0]->m_SelectionCriteria[0]);
		length->m_flLength = CSmartPropAttributeFloat(nan);
		length->m_flMinLength = CSmartPropAttributeFloat(c.m_flMin);
		length->m_flMaxLength = CSmartPropAttributeFloat(c.m_flMax);
		for (int32 pick : {PICK_MODE_RANDOM, PICK_MODE_LARGEST_FIRST})
		{
			const CUtlVector<SmartPropLinePlacement_t> placements = fixture.Fit(pick, c.m_nScale, 200.0f);
			EXPECT_EQ(fixture.Names(placements), "MMME") << "pick " << pick;
			for (const SmartPropLinePlacement_t& p : placements)
			{
				EXPECT_TRUE(std::isfinite(p.m_vPosition.x)) << "pick " << pick;
				EXPECT_TRUE(std::isfinite(p.m_flLinearScale)) << "pick " << pick;
			}
		}
	}
	// Nor is a start cap of such a length placed: the line is filled as without it.
	for (const float max : {0.0f, 60.0f})
	{
		LineFixture_t caps{{"S", 1, 1, max, 1}, {"M", 50}};
		static_cast<CSmartPropSelectionCriteria_LinearLength*>(caps.m_Children[0]->m_SelectionCriteria[0])->m_flLength =
			CSmartPropAttributeFloat(nan);
		EXPECT_EQ(caps.Names(caps.Fit(PICK_MODE_RANDOM, max > 0 ? SCALE_MODE_SCALE_END_TO_FIT : SCALE_MODE_NONE, 200.0f)), "MMMM")
			<< "cap maximum " << max;
	}
}

TEST(SmartPropLineFitting, PieceListStopsAtItsLimit)
{
	LineFixture_t fixture{{"M", 1}, {"E", 1, 0, 0, 2}};
	CUtlVector<SmartPropLinePiece_t> pieces;
	SelectLinePieces(fixture.m_Context, fixture.m_Context.GetRandomizer(), fixture.m_Children, PICK_MODE_LARGEST_FIRST,
		SCALE_MODE_NONE, 5000.0f, pieces);
	ASSERT_EQ(pieces.Count(), 1001);
	EXPECT_EQ(pieces[1000].m_nRole, LINE_PIECE_END_CAP);
}
} // namespace
