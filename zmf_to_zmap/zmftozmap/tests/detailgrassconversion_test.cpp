// The detail grass stage of a map conversion with -forcegrasstile: where its compiled map, bitmaps and grass folder
// come from, when it runs, and what it leaves of the compiled-map reader.
#include "grasstestsupport.h"
#include "zmftozmaptestsupport.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <bsptestsupport/detaillumpwriter.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <zmftozmap/detailgrassconversion.h>

#include <string>
#include <vector>

namespace
{
class ZmfDetailGrassTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		SetMergeInstances(true);
		SetForceGrassTile(true);
		m_Converter.m_pGrassTerrainBuilder = &m_Builder;
	}
	void TearDown() override
	{
		CompiledMapReader::UnloadCompiledMap();
		ZmfConverterTest::TearDown();
	}
	// A lump of one sprite at each given x.
	static std::string GrassLump(const std::vector<float>& xs)
	{
		bsptest::CDetailLumpWriter writer;
		writer.AddSprite(bsptest::DetailSpriteDesc_t());
		for (float x : xs)
		{
			bsptest::DetailObjectDesc_t object;
			object.m_Origin[0] = x;
			writer.AddObject(object);
		}
		return writer.Build();
	}
	static std::string CompiledMapWith(const std::string& lump)
	{
		bsptest::CCompiledMapWriter writer;
		writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, lump);
		return writer.Build();
	}
	static void LoadWithLump(const std::string& lump)
	{
		const std::string bytes = CompiledMapWith(lump);
		ASSERT_TRUE(CompiledMapReader::LoadCompiledMapFromMemory(bytes.data(), int64(bytes.size()), "walk.bsp", "brix"));
	}
	static bool ReaderIsEmpty()
	{
		return CompiledMapReader::FirstGameLumpHandle() == CompiledMapReader::InvalidGameLumpHandle();
	}
	bool Walk(const std::string& worldBody = "", bool referenced = false)
	{
		return WalkMap(m_Converter, ZmfMapText(worldBody), referenced);
	}

	CZMFtoZMAP m_Converter;
	CGrassRecordingBuilder m_Builder;
};
} // namespace

TEST(ZmfDetailGrassPaths, GrassFolderAndCompiledMapFromTheMapPath)
{
	struct DetailPathCase_t
	{
		const char* m_pMap;
		const char* m_pFolder;
		const char* m_pCompiled;
	};
	const DetailPathCase_t cases[] = {
		{"C:\\mod\\content\\mygame\\maps\\town\\b.zmf", "materials/grass/town/b", "C:/mod/game/mygame/maps/town/b.bsp"},
		{"C:/mod/content/mygame/maps/town/b.zmf", "materials/grass/town/b", "C:/mod/game/mygame/maps/town/b.bsp"},
		{"/q1/Content/mygame/Maps/town\\b.zmf", "materials/grass/town/b", "/q1/game/mygame/Maps/town/b.bsp"},
		// "maps" inside a longer folder name is no maps folder.
		{"/q1/content/mygame/mapsrc/town/b.zmf", "materials/grass", "/q1/game/mygame/mapsrc/town/b.bsp"},
		{"maps/b.zmf", "materials/grass/b", "maps/b.bsp"},
		{"/q1/contents/b.zmf", "materials/grass", "/q1/contents/b.bsp"},
		{"/q1/content/mygame/maps/b.v2.zmf", "materials/grass/b.v2", "/q1/game/mygame/maps/b.v2.bsp"},
		// The letters earlier in the path, inside other folder names, do not hide the maps folder.
		{"/home/mapsrc/q1/content/mygame/maps/town/b.zmf", "materials/grass/town/b",
			"/home/mapsrc/q1/game/mygame/maps/town/b.bsp"},
		{"/work/roadmaps2/content/mygame/Maps\\b.zmf", "materials/grass/b", "/work/roadmaps2/game/mygame/Maps/b.bsp"},
	};
	for (const DetailPathCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pMap);
		EXPECT_STREQ(MakeDetailGrassFolder(c.m_pMap).Get(), c.m_pFolder);
		EXPECT_STREQ(MakeDetailCompiledMapPath(c.m_pMap).Get(), c.m_pCompiled);
	}
}

TEST_F(ZmfDetailGrassTest, BitmapPathsComeFromTheOldDetailMaterial)
{
	WriteOldGameFile("materials/detail/town.zmt",
		"\"WorldVertexTransition\"\n{\n\"$worldspacetint\" \"detail/town_tint\"\n\"$worldspacetype\" "
		"\"detail/town_type\"\n}\n");
	WriteOldGameFile("materials/detail/notype.zmt", "\"Sprite\"\n{\n\"$worldspacetint\" \"detail/town_tint\"\n}\n");
	WriteOldGameFile("materials/detail/climb.zmt",
		"\"Sprite\"\n{\n\"$worldspacetint\" \"../../../secret\"\n\"$worldspacetype\" \"detail/town_type\"\n}\n");
	const std::string map = m_OldContent + "/maps/town/b.zmf";
	CUtlString type, tint;
	ASSERT_TRUE(FindDetailBitmapPaths(map.c_str(), "detail/town", type, tint));
	EXPECT_EQ(std::string(type.Get()), m_OldContent + "/materialsrc/detail/town_type.psd");
	EXPECT_EQ(std::string(tint.Get()), m_OldContent + "/materialsrc/detail/town_tint.psd");
	struct DetailBitmapCase_t
	{
		const char* m_pMaterial;
		const char* m_pWarning;
	};
	const DetailBitmapCase_t cases[] = {
		{"detail/notype", nullptr},
		{"detail/absent", nullptr},
		{"detail/climb", "a name leaves the folder materialsrc"},
		{"../../../../secret", "Refusing path"},
	};
	for (const DetailBitmapCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pMaterial);
		m_pLog->m_Text.clear();
		EXPECT_FALSE(FindDetailBitmapPaths(map.c_str(), c.m_pMaterial, type, tint));
		EXPECT_STREQ(type.Get(), "");
		EXPECT_STREQ(tint.Get(), "");
		if (c.m_pWarning)
		{
			EXPECT_NE(Logged().find(c.m_pWarning), std::string::npos) << Logged();
		}
	}
	// A map path without a maps folder has no root for the material.
	EXPECT_FALSE(FindDetailBitmapPaths((m_OldContent + "/b.zmf").c_str(), "detail/town", type, tint));
	// A folder whose name holds the letters, above the maps folder, is not taken for it.
	WriteOldGameFile("mapsrc/x/materials/detail/town.zmt",
		"\"Sprite\"\n{\n\"$worldspacetint\" \"detail/x_tint\"\n\"$worldspacetype\" \"detail/x_type\"\n}\n");
	const std::string deeper = m_OldContent + "/mapsrc/x/maps/town/b.zmf";
	ASSERT_TRUE(FindDetailBitmapPaths(deeper.c_str(), "detail/town", type, tint));
	EXPECT_EQ(std::string(type.Get()), m_OldContent + "/mapsrc/x/materialsrc/detail/x_type.psd");
	// A folder called game above the content tree stays: only the folder the material was looked for in goes back.
	m_pTree->Write("game/q1/game/mod/materials/detail/town.zmt",
		"\"Sprite\"\n{\n\"$worldspacetint\" \"detail/g_tint\"\n\"$worldspacetype\" \"detail/g_type\"\n}\n");
	const std::string underGame = m_pTree->Path("game/q1/content/mod/maps/b.zmf");
	ASSERT_TRUE(FindDetailBitmapPaths(underGame.c_str(), "detail/town", type, tint));
	EXPECT_EQ(std::string(type.Get()), m_pTree->Path("game/q1/content/mod/materialsrc/detail/g_type.psd"));
	EXPECT_EQ(std::string(tint.Get()), m_pTree->Path("game/q1/content/mod/materialsrc/detail/g_tint.psd"));
}

TEST_F(ZmfDetailGrassTest, ForcedGrassTileTurnsTheLoadedDetailLumpIntoRecordedLayers)
{
	const std::string lump = GrassLump({0, 300});
	LoadWithLump(lump);
	ASSERT_TRUE(Walk());
	ASSERT_EQ(m_Builder.m_nTerrains, 1);
	EXPECT_EQ(m_Builder.m_pDoc, m_pDoc.get());
	EXPECT_EQ(m_Builder.m_Grass, (std::vector<std::string>{"materials/grass/walk/grass_atlas_0.zmat"}));
	EXPECT_EQ(m_Builder.PaintedTexels("GrassDensity0"), 2);
	const std::string size = std::to_string(lump.size());
	EXPECT_NE(Logged().find("Converting detail foliage " + size + " bytes for file " + m_OldContent + "/maps/walk.zmf."),
		std::string::npos)
		<< Logged();
	EXPECT_NE(Logged().find("Importing " + size + " bytes Q1 detail foliage => CMapTerrain."), std::string::npos);
	// A compiled map the launcher loaded stays loaded.
	EXPECT_FALSE(ReaderIsEmpty());
}

TEST_F(ZmfDetailGrassTest, OnlyTheMainMapWithMergedInstancesGetsGrass)
{
	LoadWithLump(GrassLump({0}));
	ASSERT_TRUE(Walk("", true));
	EXPECT_EQ(m_Builder.m_nTerrains, 0);

	SetMergeInstances(false);
	for (int i = 0; i < 2; ++i)
	{
		m_pLog->m_Text.clear();
		ASSERT_TRUE(Walk());
		EXPECT_NE(Logged().find("ConvertDetailToGrassTerrain only works with merged instances.\n"), std::string::npos);
	}
	EXPECT_EQ(m_Builder.m_nTerrains, 0);

	// Without -forcegrasstile the stage does nothing (the walk stores the detail data instead).
	SetMergeInstances(true);
	SetForceGrassTile(false);
	m_Converter.ConvertDetailToGrassTerrain((m_OldContent + "/maps/walk.zmf").c_str());
	EXPECT_EQ(m_Builder.m_nTerrains, 0);
}

TEST_F(ZmfDetailGrassTest, LumpsShorterThan92BytesAreIgnored)
{
	for (int size : {91, 92})
	{
		SCOPED_TRACE(size);
		m_pLog->m_Text.clear();
		LoadWithLump(std::string(std::size_t(size), '\0'));
		ASSERT_TRUE(Walk());
		EXPECT_EQ(Logged().find("Converting detail foliage") != std::string::npos, size == 92) << Logged();
	}
	// An empty lump has no sprites: no terrain.
	EXPECT_EQ(m_Builder.m_nTerrains, 0);
}

TEST_F(ZmfDetailGrassTest, CompiledMapBesideTheMapIsLoadedAndUnloadedWhenAsked)
{
	const std::string bsp = CompiledMapWith(GrassLump({0, 64}));
	m_pTree->Write(m_OldGame.substr(m_pTree->Root().size() + 1) + "/maps/walk.bsp", bsp);
	// Without the setting the compiled map is not looked for.
	ASSERT_TRUE(Walk());
	EXPECT_EQ(m_Builder.m_nTerrains, 0);

	SetImportBlock("\"loadBSPDetailData\" \"1\"");
	ASSERT_TRUE(Walk());
	EXPECT_EQ(m_Builder.m_nTerrains, 1);
	EXPECT_NE(Logged().find(">>> Reading bsp from path " + m_OldGame + "/maps/walk.bsp"), std::string::npos)
		<< Logged();
	EXPECT_TRUE(ReaderIsEmpty());

	// A compiled map without a detail lump is unloaded again at once.
	bsptest::CCompiledMapWriter empty;
	m_pTree->Write(m_OldGame.substr(m_pTree->Root().size() + 1) + "/maps/walk.bsp", empty.Build());
	ASSERT_TRUE(Walk());
	EXPECT_EQ(m_Builder.m_nTerrains, 1);
	EXPECT_TRUE(ReaderIsEmpty());
}

TEST_F(ZmfDetailGrassTest, CompiledMapOutsideTheOldTreesIsNotRead)
{
	SetImportBlock("\"loadBSPDetailData\" \"1\"");
	// A map file below the new content: its "game" twin lies in the new game, not in the old mod.
	const std::string map = NewContentPath("maps/stray.zmf");
	m_pTree->Write("q2/content/newmod/maps/stray.zmf", ZmfMapText(""));
	m_pTree->Write("q2/game/newmod/maps/stray.bsp", CompiledMapWith(GrassLump({0})));
	ASSERT_TRUE(m_Converter.ConstructDocument(map.c_str(), NewDocument(), false, nullptr));
	EXPECT_EQ(m_Builder.m_nTerrains, 0);
	EXPECT_TRUE(ReaderIsEmpty());
	EXPECT_NE(Logged().find("it lies outside the old mod's trees"), std::string::npos) << Logged();
	EXPECT_EQ(Logged().find(">>> Reading bsp"), std::string::npos);
}

TEST_F(ZmfDetailGrassTest, WorldDetailMaterialBringsTheBitmaps)
{
	WriteOldGameFile("materials/detail/town.zmt",
		"\"Sprite\"\n{\n\"$worldspacetint\" \"detail/tint\"\n\"$worldspacetype\" \"detail/type\"\n}\n");
	// Full coverage of the second cell set everywhere, and a grey tint.
	m_pTree->Write(m_OldContent.substr(m_pTree->Root().size() + 1) + "/materialsrc/detail/type.psd",
		bsptest::BuildTinyLayeredImage(1, 1, {200, 255, 0}));
	m_pTree->Write(m_OldContent.substr(m_pTree->Root().size() + 1) + "/materialsrc/detail/tint.psd",
		bsptest::BuildTinyLayeredImage(1, 1, {51, 51, 51}));
	LoadWithLump(GrassLump({0}));
	ASSERT_TRUE(Walk("\t\"detailmaterial\" \"detail/town\"\n"));
	EXPECT_NE(Logged().find("UnserializeModels Did load type bitmap " + m_OldContent + "/materialsrc/detail/type.psd"),
		std::string::npos)
		<< Logged();
	EXPECT_EQ(m_Builder.m_Grass, (std::vector<std::string>{"materials/grass/walk/grass_atlas_8.zmat"}));
	ASSERT_NE(m_Builder.Find("GrassTint"), nullptr);
	EXPECT_NEAR(m_Builder.Find("GrassTint")->m_Values[0], 0.2f, 1e-6f);

	// A detail material that climbs out of the materials is refused; the grass comes without bitmaps.
	m_pLog->m_Text.clear();
	ASSERT_TRUE(Walk("\t\"detailmaterial\" \"../../../materials/detail/town\"\n"));
	EXPECT_NE(Logged().find("of key \"detailmaterial\" on the world"), std::string::npos) << Logged();
	EXPECT_EQ(Logged().find("UnserializeModels Did load"), std::string::npos);
	EXPECT_EQ(m_Builder.m_Grass.back(), "materials/grass/walk/grass_atlas_0.zmat");
}
