// Layout elements evaluated from small definitions into part sets equal to expected files; evaluating again with the
// element configurations handed back gives the same parts.
#include "layouttesthelpers.h"

using namespace layouttest;
using smartproptest::KV3Text;
using smartproptest::ParseKV3;

namespace
{
void ExpectGoldenParts(const char* definition, const char* expected)
{
	SCOPED_TRACE(definition);
	LayoutRun_t run;
	ASSERT_TRUE(run.Load(ReadLayoutFixture(definition)));
	run.Evaluate();
	const std::string first = SavePartSet(run.m_Parts);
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
