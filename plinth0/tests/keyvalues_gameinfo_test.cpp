/*
 * Checks the typed game info accessors against a registered KeyValues tree, and the fixed world
 * size. The accessors read whichever tree was last passed to Plat_SetGameInfoKeyValues, and return
 * the caller's default when there is no tree or no value at the path.
 */
#include <plinth0/gameinfo.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_math.h>

#include <gtest/gtest.h>

namespace
{
// Registers a tree for one test and always unregisters it.
class GameInfoAccessors : public ::testing::Test
{
protected:
	// The registered tree is a local of the test body, so the pointer must not stay behind for
	// later tests.
	void TearDown() override { Plat_SetGameInfoKeyValues(nullptr); }
};

TEST_F(GameInfoAccessors, DefaultsWithoutTree)
{
	Plat_SetGameInfoKeyValues(nullptr);
	EXPECT_TRUE(GetGameInfoBool("Game/Flag", true));
	EXPECT_FLOAT_EQ(GetGameInfoFloat("Game/Scale", 2.5f), 2.5f);
	EXPECT_EQ(GetGameInfoInt("Game/Count", -3), -3);
}

TEST_F(GameInfoAccessors, ReadRegisteredTreeByPath)
{
	KeyValues gameInfo("k");
	ASSERT_TRUE(
	    gameInfo.LoadFromBuffer("gameinfo.gi", "GameInfo { Editor { ShowGrid 1 GridScale 0.5 Count 12 } Off 0 }"));
	Plat_SetGameInfoKeyValues(&gameInfo);
	EXPECT_EQ(Plat_GetGameInfoKeyValues(), &gameInfo);
	EXPECT_TRUE(GetGameInfoBool("editor/showgrid", false));
	EXPECT_FALSE(GetGameInfoBool("Off", true));
	EXPECT_FLOAT_EQ(GetGameInfoFloat("Editor/GridScale", 9.0f), 0.5f);
	EXPECT_EQ(GetGameInfoInt("Editor/Count", 0), 12);
	// Absent keys and blocks give the default.
	EXPECT_EQ(GetGameInfoInt("Editor/Missing", 7), 7);
	// "Editor" exists but is a block without a value of its own, so the default is returned.
	EXPECT_EQ(GetGameInfoInt("Editor", 7), 7);
	EXPECT_TRUE(GetGameInfoBool("", true));
	EXPECT_TRUE(GetGameInfoBool(nullptr, true));
}

TEST(WorldSize, MaximumCoordinateStays16384)
{
	KeyValues gameInfo("GameInfo");
	// A differing value in the tree must not change the result.
	gameInfo.SetFloat("MaxCoord", 4096.0f);
	Worldsize_Init(&gameInfo);
	EXPECT_EQ(g_flConfigMaxCoord, 16384.0f);
	Worldsize_Init(nullptr);
	EXPECT_EQ(g_flConfigMaxCoord, 16384.0f);
}
} // namespace
