// The game configuration read from fixture mods: the "Dravik" block with scripts/dravikinfo.txt merged in, the
// defaults of missing keys, the feature sets, the active configuration and configuring the library.
#include <mapdoclib/document/editoroptions.h>

#include <appframework/interfaces.h>
#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/commandline.h>
#include <plinth0/plat_system.h>
#include <plinth0/strtools_math.h>
#include <plinth2/plinth2appsystemdict.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
void SetCommandLine(const std::vector<std::string>& arguments)
{
	std::vector<const char*> argv = {"mapdoclib_tests"};
	for (const std::string& argument : arguments)
		argv.push_back(argument.c_str());
	CommandLine()->CreateCmdLine(int(argv.size()), argv.data());
}

class EditorGameConfigTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const std::string game = m_Root.Path("game");
		const char* folders[] = {game.c_str()};
		Plat_SetGameDirectories(folders, 1);
		m_Root.Write("game/mymod/mymod.fgd", "@PointClass = info_target : \"A target\" []\n");
		m_Root.MakeDir("content");
		SetCommandLine({"-game", "mymod"});
	}
	void TearDown() override
	{
		m_pDict.reset();
		SetCommandLine({});
	}

	// Writes gameinfo.gi with the given blocks after the file system block, then starts the application.
	void StartMod(const std::string& blocks)
	{
		m_Root.Write("game/mymod/gameinfo.gi", "GameInfo\n{\n\tgame \"Test Mod\"\n\tFileSystem\n\t{\n\t\tSearchPaths\n"
											   "\t\t{\n\t\t\tgame mymod\n\t\t}\n\t}\n" +
												   blocks + "}\n");
		m_pDict = std::make_unique<CPlinth2AppSystemDict>();
		ASSERT_TRUE(m_pDict->Init());
		ASSERT_NE(g_pApplication, nullptr);
	}
	static std::string Dravik(const std::string& keys) { return "\tDravik\n\t{\n\t\tfgd \"mymod.fgd\"\n" + keys + "\t}\n"; }

	int Load(CEditorGameConfig& config, CUtlString* text = nullptr) { return config.Load(text); }

	testsupport::CScratchFolder m_Root{"editorconfig"};
	std::unique_ptr<CPlinth2AppSystemDict> m_pDict;
};
} // namespace

TEST_F(EditorGameConfigTest, WithoutADravikBlockOnlyTheGameNameIsRead)
{
	StartMod("");
	auto config = std::make_unique<CEditorGameConfig>();
	CUtlString text;
	EXPECT_EQ(Load(*config, &text), EDITOR_CONFIG_WARNING);
	EXPECT_STREQ(text.Get(), "The 'Dravik' settings section of gameinfo.gi was not found. No game entities will be "
							 "available for creation.");
	EXPECT_STREQ(config->m_szGameName, "Test Mod");
	EXPECT_EQ(config->m_nMaxTreeCount, -1);
	EXPECT_EQ(config->GetOverlayBoxSize(), 0.0f);
	EXPECT_STREQ(config->m_szDefaultPathEntity, "");
	EXPECT_FALSE(config->m_DefaultMapBuilders[EDITOR_MAP_BUILDER_WORLD]);
}

TEST_F(EditorGameConfigTest, ADravikBlockWithDefaultsForMissingKeys)
{
	StartMod(Dravik("\t\tDefaultTextureScale 0\n"
					"\t\tDefaultGridTileSet \"\\\\tiles\\set\\main.zmap\"\n"
					"\t\tDefaultPointEntity \"" +
					std::string(300, 'p') +
					"\"\n"
					"\t\tGameFeatureSet \"generic INTERNAL\"\n"
					"\t\tUsesBakedLighting 1\n"
					"\t\tLatticeDeformerEnabled 1\n"
					"\t\tTileGridBlendDefaultColor \"1 2 3 4\"\n"));
	auto config = std::make_unique<CEditorGameConfig>();
	CUtlString text;
	ASSERT_EQ(Load(*config, &text), EDITOR_CONFIG_OK) << text.Get();
	EXPECT_EQ(config->GetClassCount(), 1);
	// A zero scale would divide by zero.
	EXPECT_EQ(config->GetDefaultTextureScale(), 0.25f);
	EXPECT_EQ(config->GetDefaultTextureWorldSize(), 512.0f);
	EXPECT_STREQ(config->m_szDefaultGridTileSet, "tiles/set/main.zmap");
	EXPECT_EQ(std::string(config->m_szDefaultPointEntity), std::string(259, 'p'));
	EXPECT_STREQ(config->m_szDefaultPathEntity, "path_generic");
	EXPECT_EQ(config->m_nGameFeatureSet, 1);
	EXPECT_TRUE(config->m_bUsesBakedLighting);
	EXPECT_TRUE(config->UsesBakedLightingPerVertex());
	// No SceneSystem block: no compute skinning, so no lattice deformer.
	EXPECT_FALSE(config->IsLatticeDeformerEnabled());
	EXPECT_EQ(config->m_nMaxTreeCount, 8000);
	EXPECT_EQ(config->GetOverlayBoxSize(), 16.0f);
	EXPECT_EQ(config->m_nShadowAtlasWidth, -1);
	EXPECT_EQ(config->m_nShadowMapMaxSize, 2147483647);
	EXPECT_EQ(config->GetTileGridBlendDefaultColor().GetRawColor(), Color(1, 2, 3, 4).GetRawColor());
	const bool builders[EDITOR_MAP_BUILDER_COUNT] = {true, true, true, false, false, false, false, false, false, false};
	for (int i = 0; i < EDITOR_MAP_BUILDER_COUNT; ++i)
		EXPECT_EQ(config->m_DefaultMapBuilders[i], builders[i]) << i;
}

TEST_F(EditorGameConfigTest, RootBlocksAndExplicitValues)
{
	StartMod(Dravik("\t\tUsesBakedLighting 1\n\t\tUsesBakedLightingPerVertex 0\n\t\tLatticeDeformerEnabled 1\n"
					"\t\tGameFeatureSet \"no such set\"\n") +
		"\tSceneSystem\n\t{\n\t\tComputeShaderSkinning 1\n\t\tGradientFog 1\n\t}\n"
		"\tResourceCompiler\n\t{\n\t\tPhysicsBuilder\n\t\t{\n\t\t\tDefaultDravikMeshSimplification 0.5\n\t\t}\n"
		"\t\tDefaultMapBuilders\n\t\t{\n\t\t\tvis 0\n\t\t\tnav 1\n\t\t}\n\t}\n");
	auto config = std::make_unique<CEditorGameConfig>();
	ASSERT_EQ(Load(*config), EDITOR_CONFIG_OK);
	EXPECT_TRUE(config->m_bUsesBakedLighting);
	EXPECT_FALSE(config->UsesBakedLightingPerVertex());
	EXPECT_TRUE(config->IsLatticeDeformerEnabled());
	EXPECT_TRUE(config->m_bGradientFog);
	EXPECT_FALSE(config->m_bVolumetricFog);
	EXPECT_EQ(config->m_flDefaultMeshSimplification, 0.5f);
	EXPECT_EQ(config->m_nGameFeatureSet, 0);
	EXPECT_TRUE(config->m_DefaultMapBuilders[EDITOR_MAP_BUILDER_WORLD]);
	EXPECT_FALSE(config->m_DefaultMapBuilders[EDITOR_MAP_BUILDER_VIS]);
	EXPECT_TRUE(config->m_DefaultMapBuilders[EDITOR_MAP_BUILDER_NAV]);
	EXPECT_FALSE(config->m_DefaultMapBuilders[EDITOR_MAP_BUILDER_LOD]);
}

TEST_F(EditorGameConfigTest, DravikInfoIsMergedAndAnUnreadableOneIsNamed)
{
	StartMod(Dravik(""));
	m_Root.Write("game/mymod/scripts/dravikinfo.txt", "DravikInfo\n{\n\tOrraMaxTrees 12\n}\n");
	auto config = std::make_unique<CEditorGameConfig>();
	{
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(*config), EDITOR_CONFIG_OK);
		EXPECT_EQ(config->m_nMaxTreeCount, 12);
		EXPECT_FALSE(log.Contains("dravikinfo")) << log.All();
	}

	m_Root.Write("game/mymod/scripts/dravikinfo.txt", "DravikInfo\n{\n\tOrraMaxTrees \"13\"\n");
	testsupport::CLogCapture log;
	auto second = std::make_unique<CEditorGameConfig>();
	EXPECT_EQ(Load(*second), EDITOR_CONFIG_OK);
	EXPECT_TRUE(log.Contains("scripts/dravikinfo.txt")) << log.All();
}

TEST_F(EditorGameConfigTest, AGameDataFailureClearsTheClassesAndExplains)
{
	StartMod("\tDravik\n\t{\n\t\tfgd \"absent.fgd\"\n\t}\n");
	auto config = std::make_unique<CEditorGameConfig>();
	CUtlString text;
	EXPECT_EQ(Load(*config, &text), EDITOR_CONFIG_WARNING);
	EXPECT_EQ(config->GetClassCount(), 0);
	const std::string message = text.Get();
	EXPECT_NE(message.find("\nNo game entities will be available for creation.\n"), std::string::npos) << message;
	EXPECT_GT(message.find("No game entities"), 1u) << "the loader's own text comes first";
}

TEST(EditorGameConfig, WithoutAnApplicationNothingIsRead)
{
	ASSERT_EQ(g_pApplication, nullptr);
	auto config = std::make_unique<CEditorGameConfig>();
	CUtlString text("unchanged");
	EXPECT_EQ(config->Load(&text), EDITOR_CONFIG_FATAL);
	EXPECT_STREQ(text.Get(), "unchanged");
	EXPECT_EQ(config->LoadFromGameInfoTree(nullptr, &text), EDITOR_CONFIG_FATAL);
	EXPECT_STREQ(text.Get(), "The gameinfo.gi file is missing or incomplete.");
}

TEST(EditorGameConfig, FeatureSets)
{
	auto config = std::make_unique<CEditorGameConfig>();
	struct Case_t
	{
		int m_nSet;
		uint32 m_nMask;
		bool m_bExpected;
	};
	const Case_t cases[] = {
		{3, 0, true}, {3, 1, true}, {3, 8, true}, {3, 4, false}, {3, 8 + 4096, false}, {3, 1 + 4096, true},
		{1, 2 + 1024, true}, {1, 4, false}, {0, 0x200, true}, {8, 1u << 17, false}, {8, 256, true},
	};
	for (const Case_t& c : cases)
	{
		config->m_nGameFeatureSet = c.m_nSet;
		EXPECT_EQ(config->IsFeatureSetEnabled(c.m_nMask), c.m_bExpected) << c.m_nSet << " " << c.m_nMask;
	}
	EXPECT_STREQ(CEditorGameConfig::GetFeatureSetName(0), "Generic");
	EXPECT_STREQ(CEditorGameConfig::GetFeatureSetName(1), "Generic Internal");
	EXPECT_EQ(CEditorGameConfig::GetFeatureSetName(9), nullptr);
}

TEST(EditorGameConfig, TheActiveConfigurationAndTheWorldExtents)
{
	const float saved = g_flConfigMaxCoord;
	g_flConfigMaxCoord = 8192.0f;
	auto config = std::make_unique<CEditorGameConfig>();
	config->m_bGridNav = true;
	config->m_nGridNavEdgeSize = 64;
	config->m_nGridNavPickHeight = -3;
	SetActiveGameConfig(config.get());
	EXPECT_EQ(GetActiveGameConfig(), config.get());
	EXPECT_EQ(GetWorldMaxCoord(), 8192.0f);
	EXPECT_EQ(GetWorldMinCoord(), -8192.0f);
	EXPECT_FLOAT_EQ(GetMaxTraceLength(), 8192.0f * 2.0f * 1.7320508f);
	// Without a gameinfo the grid extent is the world's.
	EXPECT_EQ(GetGridDisplayExtentPositive(), 8192.0f);
	EXPECT_EQ(GetGridDisplayExtentNegative(), -8192.0f);
	EXPECT_TRUE(GetGridNavSettings().m_bPresent);
	EXPECT_EQ(GetGridNavSettings().m_flEdgeSize, 64.0f);
	EXPECT_EQ(GetGridNavSettings().m_flPickHeight, -3.0f);

	g_flConfigMaxCoord = 4096.0f;
	SetActiveGameConfig(nullptr);
	EXPECT_EQ(GetActiveGameConfig(), GetDefaultGameConfig());
	EXPECT_EQ(GetWorldMaxCoord(), 4096.0f);
	EXPECT_FALSE(GetGridNavSettings().m_bPresent);
	g_flConfigMaxCoord = saved;
}

TEST_F(EditorGameConfigTest, ConfigureLoadsTwiceAndKeepsTheConfiguredFlag)
{
	StartMod(Dravik("\t\tOverlayBoxSize 5\n"));
	auto options = std::make_unique<CEditorOptions>();
	EXPECT_FALSE(options->IsConfigured());
	KeyValues3 settings;
	settings.SetToEmptyTable();
	settings.SetMemberEmptyTable("General")->SetMemberInt("Max Cameras", 3);
	// Without the "Configured" marker the settings are not read.
	CUtlString text;
	EXPECT_EQ(options->Configure(&settings, &text), EDITOR_CONFIG_OK) << text.Get();
	EXPECT_TRUE(options->IsConfigured());
	EXPECT_EQ(options->m_nMaxCameras, 100);
	EXPECT_EQ(GetActiveGameConfig(), &options->GetGameConfig());
	EXPECT_EQ(options->GetGameConfig().GetOverlayBoxSize(), 5.0f);
	EXPECT_EQ(options->GetCollisionPropertyTable(), nullptr);

	settings.SetMemberEmptyTable("Configured")->SetMemberInt("Configured", 2);
	EXPECT_EQ(options->Configure(&settings, &text), EDITOR_CONFIG_OK);
	EXPECT_TRUE(options->IsConfigured());
	EXPECT_EQ(options->m_nMaxCameras, 3);
	SetActiveGameConfig(nullptr);
}

TEST(EditorGameConfig, ConfiguringWithoutAGameinfoIsFatalButStillConfigures)
{
	ASSERT_EQ(g_pApplication, nullptr);
	SetActiveGameConfig(nullptr);
	auto options = std::make_unique<CEditorOptions>();
	options->m_nMaxCameras = 5;
	CUtlString text;
	EXPECT_EQ(options->Configure(nullptr, &text), EDITOR_CONFIG_FATAL);
	EXPECT_TRUE(options->IsConfigured());
	// The options took their defaults; the active configuration stayed.
	EXPECT_EQ(options->m_nMaxCameras, 100);
	EXPECT_EQ(GetActiveGameConfig(), GetDefaultGameConfig());
}
