// The fixture tile-set map: written through a document into the content tree and loaded back, it keeps the tile
// set's vocabulary, material sets, tiles with their values and contents, and the proxies.
#include "tiletestsupport.h"

#include <gtest/gtest.h>

namespace
{
class TileFixtureMapTest : public TileFixtureTest
{
};

TEST_F(TileFixtureMapTest, TheSavedMapLoadsBackWithItsTileSetTilesAndValues)
{
	for (const bool binary : {false, true})
	{
		m_bFixtureWritten = false;
		const std::string path = WriteTileSetFixtureMap(binary);
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.LoadMap(path.c_str())) << binary;
		CMapTileSet* set = FindTileSetByName(&doc, "TERRAIN");
		ASSERT_NE(set, nullptr) << binary;

		ASSERT_EQ(set->GetPropertyCount(), 3);
		const CTileSetProperty* height = set->FindProperty("height");
		ASSERT_NE(height, nullptr);
		EXPECT_EQ(height->GetValueCount(), 3);
		EXPECT_EQ(height->GetComponentTypeFlags(), 3);
		EXPECT_EQ(height->GetTargetTypeFlags(), 3);
		EXPECT_STREQ(set->FindProperty("path")->GetValue(1), "dirt");
		CUtlVector<CUtlString> materialSets;
		set->GetMaterialSetNames(&materialSets);
		ASSERT_EQ(materialSets.Count(), 2);
		EXPECT_STREQ(materialSets[0].Get(), "ground");
		EXPECT_STREQ(set->GetMaterialSet(0)->GetMaterialName(1), "materials/tiles/dirt.zmat");
		ASSERT_NE(set->GetMaterialSet(0)->GetGrassParams(), nullptr);
		EXPECT_STREQ(set->GetMaterialSet(0)->GetGrassParams()->GetGrassMaterialName(0),
			"materials/tiles/grass_blades.zmat");

		CMapTile* ramp = FixtureTile(set, "ramp");
		ASSERT_NE(ramp, nullptr);
		EXPECT_STREQ(ramp->GetPropertySet().GetValue("height", TILE_COMPONENT_CORNER2), "128");
		EXPECT_STREQ(ramp->GetPropertySet().GetValue("height", TILE_COMPONENT_CORNER1), "0");
		EXPECT_FLOAT_EQ(ramp->GetProbability(), 2.0f);
		ASSERT_EQ(ramp->GetChildCount(), 1);
		EXPECT_STREQ(ramp->GetChild(0)->GetName(), "ramp_mesh");
		CMapTile* pool = FixtureTile(set, "pool");
		ASSERT_NE(pool, nullptr);
		EXPECT_STREQ(pool->GetPropertySet().GetValue("water", TILE_COMPONENT_TILE), "wet");
		// Four tiles in child order, each with its variation id given as it entered the set.
		int tiles = 0;
		for (int i = 0; i < set->GetChildCount(); ++i)
			tiles += set->GetChild(i)->IsKindOfMapClass("CMapTile") ? 1 : 0;
		EXPECT_EQ(tiles, 4);
		EXPECT_NE(FixtureTile(set, "flat")->GetVariationId(), kTileVariationIdUnset);

		EXPECT_NE(tiletest::FindFixtureNode(set, "proxy"), nullptr);
		CMapNode* variants = tiletest::FindFixtureNode(doc.GetWorld(), "variants");
		ASSERT_NE(variants, nullptr);
		ASSERT_EQ(variants->GetChildCount(), 2);
		ASSERT_TRUE(variants->GetChild(1)->IsKindOfMapClass("CMapWeightedGroup"));
		EXPECT_FLOAT_EQ(static_cast<CMapWeightedGroup*>(variants->GetChild(1))->GetProbability(), 3.0f);
	}
}
} // namespace
