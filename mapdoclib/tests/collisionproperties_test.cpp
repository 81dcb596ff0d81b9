// The collision property table read from KeyValues3 text, and the collision name filter.
#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/collisionproperties.h>

#include <cstring>

namespace
{
// The table is shared by the whole process and ignores further text once loaded, so it is reset on
// both sides of each test; otherwise the first table loaded would answer for the tests after it.
class CollisionPropertiesTest : public ::testing::Test
{
protected:
	void SetUp() override { ResetCollisionProperties(); }
	void TearDown() override { ResetCollisionProperties(); }
	static bool Load(const char* text) { return LoadCollisionPropertiesFromText(text, int32(std::strlen(text))); }
};

// The header is a macro, not a constant, so that the compiler can join it to the string literal
// that follows it.
#define KV3_HEADER                                                                                                     \
	"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "                                          \
	"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"

// Five entries, of which three survive: the number 12 is not a table, and the second water repeats
// a name when case is ignored.
const char kTable[] = KV3_HEADER R"({
	collision_properties =
	[
		{
			name = "Glass"
			description = "breakable panes"
			collision_group = "default"
			interact_as = [ "a", "b" ]
			interact_with = [ "solid" ]
		},
		{ name = "Water" collision_group = "first" },
		{ name = "water" collision_group = "second" },
		12,
		{ name = "Bare" },
	]
}
)";

TEST_F(CollisionPropertiesTest, LookupIsCaseBlindAndKeepsTheFirstOfAName)
{
	// The capture must exist before Load, since the message about the bad entry is logged during
	// loading.
	testsupport::CLogCapture log;
	ASSERT_TRUE(Load(kTable));
	EXPECT_EQ(GetCollisionPropertyCount(), 3);

	const CCollisionPropertyInfo* glass = FindCollisionProperty("glass");
	ASSERT_NE(glass, nullptr);
	EXPECT_STREQ(glass->GetName(), "Glass");
	EXPECT_STREQ(glass->GetDescription(), "breakable panes");
	CUtlString settings[4];
	// The four texts come in a fixed order: the group, then interact_as joined by commas, then
	// interact_with. The last is empty for this entry.
	glass->GetCollisionSettings(settings);
	EXPECT_STREQ(settings[0].Get(), "default");
	EXPECT_STREQ(settings[1].Get(), "a,b");
	EXPECT_STREQ(settings[2].Get(), "solid");
	EXPECT_STREQ(settings[3].Get(), "");

	const CCollisionPropertyInfo* water = FindCollisionProperty("WATER");
	ASSERT_NE(water, nullptr);
	EXPECT_STREQ(water->GetCollisionGroup(), "first");

	// Missing members read as empty texts and lists, never null.
	const CCollisionPropertyInfo* bare = FindCollisionProperty("bare");
	ASSERT_NE(bare, nullptr);
	EXPECT_STREQ(bare->GetDescription(), "");
	// The string starts as "x" so that an empty result proves the call overwrote it.
	CUtlString joined("x");
	bare->GetInteractAs(joined);
	EXPECT_STREQ(joined.Get(), "");

	EXPECT_EQ(FindCollisionProperty("metal"), nullptr);
	EXPECT_EQ(FindCollisionProperty(nullptr), nullptr);
	// The bad entry is reported and skipped without ending the load: Bare, listed after it, was
	// found above.
	EXPECT_TRUE(log.Has("Class data is a 'int', not a table")) << log.All();
}

TEST_F(CollisionPropertiesTest, TextWithoutTheListLeavesTheTableUnloaded)
{
	EXPECT_FALSE(Load(KV3_HEADER "{ other = [] }"));
	EXPECT_FALSE(AreCollisionPropertiesLoaded()) << "the next lookup reads again";
	EXPECT_FALSE(Load("not kv3 at all {"));
	EXPECT_FALSE(AreCollisionPropertiesLoaded());
	// This load succeeds only because the two failed ones left the table unloaded.
	EXPECT_TRUE(Load(KV3_HEADER "{ collision_properties = [ { name = \"Metal\" } ] }"));
	EXPECT_NE(FindCollisionProperty("metal"), nullptr);
	// Once loaded, later text is not read.
	EXPECT_TRUE(Load(KV3_HEADER "{ collision_properties = [ { name = \"Wood\" } ] }"));
	// The second load returned true although its text was ignored, so true means that a table is
	// present, not that this text was read.
	EXPECT_EQ(FindCollisionProperty("wood"), nullptr);
}

TEST(CollisionNameFilterTest, HoldsNamesByteForByte)
{
	CollisionNameFilter filter;
	EXPECT_FALSE(filter.Contains("metal")) << "an empty filter holds nothing";
	filter.Add("metal");
	EXPECT_TRUE(filter.Contains("metal"));
	// Unlike the property lookup, the filter respects case.
	EXPECT_FALSE(filter.Contains("Metal"));
	EXPECT_FALSE(filter.Contains(nullptr));
	// Growth keeps every name.
	for (int i = 0; i < 200; ++i)
		filter.Add(("layer" + std::to_string(i)).c_str());
	// Adding a name again does not count twice: 200 layers and one metal make 201.
	filter.Add("metal");
	EXPECT_EQ(filter.Count(), 201);
	for (int i = 0; i < 200; ++i)
	{
		// Each name was added from a temporary string that is long gone, so the filter cannot
		// depend on the caller's memory.
		EXPECT_TRUE(filter.Contains(("layer" + std::to_string(i)).c_str())) << i;
	}
	EXPECT_FALSE(filter.Contains("layer200"));
}
} // namespace
