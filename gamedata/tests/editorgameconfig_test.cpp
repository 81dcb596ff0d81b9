// The editor's game configuration and the active one.
#include <gamedata/editorgameconfig.h>

#include <gtest/gtest.h>

TEST(EditorGameConfig, ConstructsWithTheDocumentedValues)
{
	CEditorGameConfig config;
	EXPECT_EQ(config.GetGameData().GetClassCount(), 0);
	EXPECT_FALSE(config.GetGameData().m_bGridNav);
	EXPECT_FLOAT_EQ(config.m_flDefaultTextureScale, 0.25f);
	EXPECT_STREQ(config.m_szGameName, "");
	EXPECT_EQ(config.m_nMaxTrees, -1);
	EXPECT_EQ(config.m_nGameDefaultFarZ, -1);
	EXPECT_EQ(config.m_TileGridBlendDefaultColor.GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
	for (bool builder : config.m_bMapBuilders)
		EXPECT_FALSE(builder);
	EXPECT_FALSE(config.IsSkybox3dInMainView());
	EXPECT_EQ(config.GetDefaultMeshSimplification(), 0.0f);
	EXPECT_EQ(config.m_pLoadListener, nullptr);
	// The game data comes first, so a configuration serves wherever its game data is wanted.
	EXPECT_EQ(static_cast<void*>(&config), static_cast<void*>(&config.m_GameData));
}

TEST(EditorGameConfig, TheActiveConfigurationFallsBackToTheDefaultOne)
{
	// Taken before this test sets a configuration, so it is the default one that the last check
	// compares against. That relies on no earlier test having left another one active.
	CEditorGameConfig* fallback = GetActiveGameConfig();
	ASSERT_NE(fallback, nullptr);
	EXPECT_FLOAT_EQ(fallback->m_flDefaultTextureScale, 0.25f);
	CEditorGameConfig mine;
	// The default is false, so reading true through the active pointer shows that it reaches this
	// object.
	mine.m_bSkybox3dInMainView = true;
	SetActiveGameConfig(&mine);
	EXPECT_EQ(GetActiveGameConfig(), &mine);
	EXPECT_TRUE(GetActiveGameConfig()->IsSkybox3dInMainView());
	// mine is a local object, so its pointer must be withdrawn before the scope ends. Null selects
	// the default again, and the same object comes back.
	SetActiveGameConfig(nullptr);
	EXPECT_EQ(GetActiveGameConfig(), fallback);
}
