// Layout elements evaluated from small definitions into part sets equal to expected files; evaluating again with the
// element configurations handed back gives the same parts.
#include "layouttesthelpers.h"

using namespace layouttest;
using smartproptest::KV3Text;
using smartproptest::ParseKV3;

namespace
{
// ASSERT_TRUE returns from this helper alone, which is enough here because nothing follows the
// call in the tests that use it. The second Evaluate runs on the same LayoutRun_t, so it starts
// from the element configurations the first one left in m_Configs.
void ExpectGoldenParts(const char* definition, const char* expected)
{
	SCOPED_TRACE(definition);
	LayoutRun_t run;
	ASSERT_TRUE(run.Load(ReadLayoutFixture(definition)));
	run.Evaluate();
	const std::string first = SavePartSet(run.m_Parts);
	// The expected file is parsed and printed again before the comparison, so its spacing and
	// layout do not matter, only what KV3Text prints of it.
	EXPECT_EQ(first, KV3Text(ParseKV3(ReadLayoutFixture(expected).c_str()))) << first;
	run.Evaluate();
	EXPECT_EQ(SavePartSet(run.m_Parts), first);
}

TEST(SmartPropLayoutGolden, FitOnLineCapsAndMiddlePieces) { ExpectGoldenParts("fitonline.zsmart", "fitonline.parts.kv3"); }
TEST(SmartPropLayoutGolden, GridArrayWithShiftAndVerticalFill) { ExpectGoldenParts("grid.zsmart", "grid.parts.kv3"); }
TEST(SmartPropLayoutGolden, ModelEntities) { ExpectGoldenParts("modelentity.zsmart", "modelentity.parts.kv3"); }
} // namespace

namespace
{
TEST(SmartPropLayoutGolden, PlaceOnPathPassesAndCriteria) { ExpectGoldenParts("placeonpath.zsmart", "placeonpath.parts.kv3"); }
TEST(SmartPropLayoutGolden, PickOneFirstValidAndSpecific) { ExpectGoldenParts("pickone.zsmart", "pickone.parts.kv3"); }
TEST(SmartPropLayoutGolden, PlaceInCircleAndPlaceMultiple) { ExpectGoldenParts("placeinsphere.zsmart", "placeinsphere.parts.kv3"); }
} // namespace

namespace
{
TEST(SmartPropLayoutGolden, BendAndMidpointDeformers) { ExpectGoldenParts("deformers.zsmart", "deformers.parts.kv3"); }
} // namespace

namespace
{
TEST(SmartPropLayoutGolden, CombinedLayouts) { ExpectGoldenParts("combined.zsmart", "combined.parts.kv3"); }

// The model of each part whose path starts with the given ids.
std::vector<std::string> ModelsUnder(const CSmartPropPartSet& parts, std::initializer_list<int32> prefix)
{
	std::vector<std::string> out;
	for (const SmartPropPart_t& part : parts.m_Parts)
	{
		// A path shorter than the prefix is ruled out before any id is read. With prefix {1, 0}
		// and path [1], match starts false and the loop below leaves the path unindexed.
		bool match = part.m_ElementPath.Count() >= int(prefix.size());
		int i = 0;
		for (int32 id : prefix)
		{
			// Testing match first also stops i from advancing after a mismatch, so the index stays
			// inside the path.
			if (match && part.m_ElementPath[i++] != id)
				match = false;
		}
		if (match)
			out.push_back(part.GetResourceName().GetName());
	}
	return out;
}

TEST(SmartPropLayoutGolden, APendingActionChangesOnlyItsPickOneElement)
{
	LayoutRun_t run;
	ASSERT_TRUE(run.Load(ReadLayoutFixture("combined.zsmart")));
	run.Evaluate();
	const std::string before = SavePartSet(run.m_Parts);
	const int partCount = run.m_Parts.PartCount();
	// The model names are copied out as strings now because the next Evaluate purges m_Parts.
	const std::vector<std::string> cell0 = ModelsUnder(run.m_Parts, {1, 0});
	const std::vector<std::string> cell1 = ModelsUnder(run.m_Parts, {1, 1});
	const std::vector<std::string> cell2 = ModelsUnder(run.m_Parts, {1, 2});
	const std::vector<std::string> rest = ModelsUnder(run.m_Parts, {6});
	ASSERT_EQ(cell1.size(), 1u);

	CUtlVector<SmartPropElementAction_t> actions;
	SmartPropElementAction_t& next = actions[actions.AddToTail()];
	// The path 1, 1, 2 lies below the prefix {1, 1}, so the parts under {1, 0}, {1, 2} and {6}
	// must stay as they were.
	next.m_ElementPath.AddToTail(1);
	next.m_ElementPath.AddToTail(1);
	next.m_ElementPath.AddToTail(2);
	next.m_nAction = SMARTPROP_ACTION_NEXT;
	// The action list goes into this run alone. The later Evaluate passes none, so the moved
	// choice can then come only from m_Configs.
	run.Evaluate(&actions);
	const std::vector<std::string> moved = ModelsUnder(run.m_Parts, {1, 1});
	ASSERT_EQ(moved.size(), 1u);
	EXPECT_NE(moved[0], cell1[0]);
	EXPECT_EQ(ModelsUnder(run.m_Parts, {1, 0}), cell0);
	EXPECT_EQ(ModelsUnder(run.m_Parts, {1, 2}), cell2);
	EXPECT_EQ(ModelsUnder(run.m_Parts, {6}), rest);
	EXPECT_EQ(run.m_Parts.PartCount(), partCount);
	// The moved choice is remembered: evaluating again without actions keeps it.
	const std::string after = SavePartSet(run.m_Parts);
	// Without this difference the last comparison would also hold if the action had been ignored.
	EXPECT_NE(after, before);
	run.Evaluate();
	EXPECT_EQ(SavePartSet(run.m_Parts), after);
}
} // namespace
