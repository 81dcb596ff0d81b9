// The grass feature: its attributes and inputs, how features group by their height and tint layers, and the map
// build's grass export (records per non-empty tile, shifts per group, heights relative to the tile's base).
#include "docrenderview.h"
#include "terraintestsupport.h"

#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mapdoclib/terrain/terraingrassrender.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mathlib/matrix3x4.h>
#include <toolattributes/basetoolattr.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The fixture owns the exported records: m_Records holds raw pointers that Export replaces and
// TearDown frees, so a test must not keep a record past its next Export call.
class TerrainGrassFeatureTest : public TerrainTest
{
protected:
	CMapTerrainGrass* AddGrass(const char* name, CMapNode* parent)
	{
		return MakeTerrainNode<CMapTerrainGrass>("CMapTerrainGrass", name, parent);
	}
	// A paintable layer of 4 x 4 samples, every float equal to value.
	CMapTerrainLayerPaintable* AddUniformLayer(const char* name, CMapNode* parent, int floats, float value)
	{
		auto* layer = MakeTerrainNode<CMapTerrainLayerPaintable>("CMapTerrainLayerPaintable", name, parent);
		// Null goes back to the caller, so a test that dereferences the layer has to assert on it
		// first.
		if (!layer)
			return nullptr;
		layer->SetNumFloatsPerSample(floats);
		layer->SetResolution(4, 4);
		CUtlVector<float> values;
		// The count has to match what the two setters above laid out: 16 samples times the floats
		// in each, so a three-float tint layer takes 48 values.
		for (int i = 0; i < 16 * floats; ++i)
			values.AddToTail(value);
		EXPECT_TRUE(layer->SetAllValues(values, 0));
		return layer;
	}
	// The export; the records are freed at tear-down.
	bool Export(CMapTerrain* terrain)
	{
		// Dropping the previous batch first means that m_Records.Count() after the call covers
		// this export alone.
		FreeRecords();
		// The result tells whether the terrain has a grass feature, not whether a record was
		// written. The two differ when every tile is bare or the terrain has no tiles.
		return terrain->BuildGrassData(&m_Records);
	}
	void FreeRecords()
	{
		// The vector holds plain pointers, so RemoveAll alone would leak the records. Emptying it
		// afterwards makes a second call harmless.
		for (GrassTileBuildData_t* record : m_Records)
			FreeGrassTileBuildData(record);
		m_Records.RemoveAll();
	}
	void TearDown() override
	{
		FreeRecords();
		TerrainTest::TearDown();
	}

	CUtlVector<GrassTileBuildData_t*> m_Records;
};

Vector TerrainGrassFeatureOrigin(const GrassTileBuildData_t* record)
{
	// Column 3 of a 3x4 matrix is its translation, where the export puts the tile's centre, the
	// group's shift and the base height.
	return record->m_Transform.GetColumn(3);
}
} // namespace

TEST_F(TerrainGrassFeatureTest, AttributesInputsAndDescription)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGrass* grass = AddGrass("grass", terrain);
	ASSERT_NE(grass, nullptr);
	EXPECT_STREQ(grass->GetDescription(), "Grass");
	EXPECT_TRUE(grass->IsKindOfMapClass("CMapTerrainFeature"));

	CUtlVector<IBaseToolAttr*> attrs;
	CMapTerrainGrass::GetAttributeTable_CMapTerrainGrass(&attrs);
	struct Row_t
	{
		const char* key;
		const char* display;
		const char* help;
	};
	const Row_t rows[] = {
		{"materialName", "Material", "Material to be applied to the grass cards"},
		{"heightInput", "Height",
			"Layer which specifies the height the grass will be placed at. Grass placement only supports height, not "
			"displacement."},
		{"densityInput", "Density Layer",
			"Layer which specified the density at which the grass is to be placed across the terrain."},
		{"tintInput", "Tint Layer", "Layer which provides a color tint to be applied to the grass."},
	};
	ASSERT_EQ(attrs.Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		auto* attr = static_cast<CBaseToolAttr*>(attrs[i]);
		EXPECT_STREQ(attr->GetName(), rows[i].key);
		EXPECT_STREQ(attr->GetOwnerClassName(), "CMapTerrainGrass");
		EXPECT_STREQ(attr->m_DisplayName.Get(), rows[i].display);
		EXPECT_STREQ(attr->m_Description.Get(), rows[i].help);
		// The help id joins a fixed prefix, the class and the key, as in
		// "EmbeddedProperty.CMapTerrainGrass.tintInput".
		EXPECT_EQ(std::string(attr->GetHelpId()), std::string("EmbeddedProperty.CMapTerrainGrass.") + rows[i].key);
		// Row 0 is the material, a plain resource name; the three rows after it are layer inputs,
		// and these are the ones that expand by themselves.
		EXPECT_EQ(attr->GetAutoExpand(), i == 0 ? 0 : 1) << rows[i].key;
	}
	EXPECT_EQ(static_cast<CBaseToolAttr*>(attrs[0])->GetEditorKind(), TOOLATTR_EDITOR_RESOURCE);
	EXPECT_STREQ(static_cast<CBaseToolAttr*>(attrs[0])->GetEditorParam(), "zmat");

	CUtlVector<CTerrainInput*> inputs;
	grass->GetInputs(&inputs);
	ASSERT_EQ(inputs.Count(), 3);
	EXPECT_STREQ(inputs[0]->GetName(), "heightInput");
	EXPECT_STREQ(inputs[1]->GetName(), "densityInput");
	EXPECT_STREQ(inputs[2]->GetName(), "tintInput");
	for (CTerrainInput* input : inputs)
		EXPECT_EQ(input->GetOwner(), grass);
}

TEST_F(TerrainGrassFeatureTest, MaterialNameComparesIgnoringCaseAndEmptyReleases)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGrass* grass = AddGrass("grass", terrain);
	ASSERT_NE(grass, nullptr);
	CDocumentRenderView view(m_pDoc.get());
	// Marking and updating once gives a clean starting state, so the bit checked after
	// SetMaterialName comes from that call.
	grass->MarkRenderDirty(1);
	view.Update();
	grass->SetMaterialName("materials/grass/meadow.zmat");
	EXPECT_STREQ(grass->GetMaterialName(), "materials/grass/meadow.zmat");
	EXPECT_NE(view.DirtyBits(grass->GetToolRenderable()) & 1u, 0u);

	// Cleaned again, so the zero below shows that a name differing just in case counts as equal:
	// it neither replaces the stored spelling nor asks for a redraw.
	view.Update();
	grass->SetMaterialName("MATERIALS/Grass/Meadow.ZMAT");
	EXPECT_STREQ(grass->GetMaterialName(), "materials/grass/meadow.zmat"); // kept as first written
	EXPECT_EQ(view.DirtyBits(grass->GetToolRenderable()), 0u);

	grass->SetMaterialName("");
	EXPECT_STREQ(grass->GetMaterialName(), "");
	EXPECT_EQ(grass->GetMaterial(), nullptr);
	// Null is accepted and behaves like an empty name, and the getter still returns a string that
	// can be compared.
	grass->SetMaterialName(nullptr);
	EXPECT_STREQ(grass->GetMaterialName(), "");
}

TEST_F(TerrainGrassFeatureTest, CopyTakesInputsAndMaterialName)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainLayerPaintable* tint = AddUniformLayer("tint", terrain, 3, 0.5f);
	CMapTerrainGrass* source = AddGrass("source", terrain);
	CMapTerrainGrass* copy = AddGrass("copy", terrain);
	ASSERT_TRUE(tint && source && copy);
	source->m_TintInput.SetSource(tint, "Out");
	source->SetMaterialName("materials/grass/a.zmat");
	copy->CopyFrom(source, 0);
	EXPECT_STREQ(copy->GetMaterialName(), "materials/grass/a.zmat");
	EXPECT_EQ(copy->m_TintInput.GetSourceElement(), tint);
	EXPECT_EQ(copy->m_TintInput.GetOwner(), copy); // the wiring is copied, not the binding

	// The copy still holds the earlier name here, so this shows that an empty name overwrites it
	// and is not passed over as nothing to copy.
	source->SetMaterialName("");
	copy->CopyFrom(source, 0);
	EXPECT_STREQ(copy->GetMaterialName(), "");
}

TEST_F(TerrainGrassFeatureTest, FeaturesGroupByHeightAndTintLayer)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetScales(Vector(512, 512, 100));
	CMapTerrainLayerPaintable* height = AddUniformLayer("height", terrain, 1, 0.0f);
	CMapTerrainLayerPaintable* tintA = AddUniformLayer("tintA", terrain, 3, 1.0f);
	CMapTerrainLayerPaintable* tintB = AddUniformLayer("tintB", terrain, 3, 1.0f);
	CMapTerrainLayerPaintable* densityA = AddUniformLayer("densityA", terrain, 1, 1.0f);
	CMapTerrainLayerPaintable* densityB = AddUniformLayer("densityB", terrain, 1, 1.0f);
	ASSERT_TRUE(height && tintA && tintB && densityA && densityB);

	// Five features on (height, tintA) with alternating density layers, one on tintB between them, and one in a
	// group node (found at any depth).
	std::vector<CMapTerrainGrass*> features;
	// Odd features read densityB and even ones densityA, while feature 2 alone takes tintB.
	// Density does not split a group, so 0, 1, 3 and 4 can share one despite their two density
	// layers.
	for (int i = 0; i < 6; ++i)
	{
		CMapTerrainGrass* grass = AddGrass(("grass" + std::to_string(i)).c_str(), terrain);
		ASSERT_NE(grass, nullptr);
		grass->m_HeightInput.SetSource(height, "Out");
		grass->m_TintInput.SetSource(i == 2 ? tintB : tintA, "Out");
		grass->m_DensityInput.SetSource(i % 2 ? densityB : densityA, "Out");
		features.push_back(grass);
	}
	CMapTerrainGroup* group = AddGroup("group", terrain);
	ASSERT_NE(group, nullptr);
	// No source is set on this feature, so its group has null height and tint. That pair matches
	// no earlier group, so it starts its own although groups 1 and 2 still have room.
	CMapTerrainGrass* nested = AddGrass("nested", group);
	ASSERT_NE(nested, nullptr);
	features.push_back(nested);

	CUtlVector<CMapNode*> collected;
	CollectTerrainGrassFeatures(terrain, &collected);
	ASSERT_EQ(collected.Count(), 7);
	// The order matters as well as the count, because grouping fills its slots in the order the
	// features were collected.
	EXPECT_EQ(collected[6], nested);

	CUtlVector<TerrainGrassGroup_t> groups;
	BuildGrassGroups(terrain, &groups);
	// Group 0: features 0, 1, 3, 4 (full); group 1: feature 2 (another tint, started while group 0 had room);
	// group 2: feature 5 (same layers as group 0, which is full); group 3: the nested one (no layers resolve inside
	// its group).
	ASSERT_EQ(groups.Count(), 4);
	EXPECT_EQ(groups[0].m_nCount, 4);
	// Features 3 and 4 go back to group 0 after feature 2 has started group 1. That brings group 0
	// to four, the most one group takes.
	const CMapTerrainGrass* expected0[] = {features[0], features[1], features[3], features[4]};
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(groups[0].m_pFeatures[k], expected0[k]) << k;
	EXPECT_EQ(groups[0].m_pHeightSource, static_cast<ITerrainDataSource*>(height));
	EXPECT_EQ(groups[0].m_pTintSource, static_cast<ITerrainDataSource*>(tintA));
	// Density sources run parallel to the features: slot k belongs to m_pFeatures[k], so slot 1
	// reads densityB for feature 1.
	EXPECT_EQ(groups[0].m_pDensitySources[0], static_cast<ITerrainDataSource*>(densityA));
	EXPECT_EQ(groups[0].m_pDensitySources[1], static_cast<ITerrainDataSource*>(densityB));
	EXPECT_EQ(groups[1].m_nCount, 1);
	EXPECT_EQ(groups[1].m_pFeatures[0], features[2]);
	EXPECT_EQ(groups[1].m_pTintSource, static_cast<ITerrainDataSource*>(tintB));
	EXPECT_EQ(groups[2].m_nCount, 1);
	EXPECT_EQ(groups[2].m_pFeatures[0], features[5]);
	EXPECT_EQ(groups[3].m_pFeatures[0], nested);
	EXPECT_EQ(groups[3].m_pHeightSource, nullptr);
	EXPECT_EQ(groups[3].m_pTintSource, nullptr);

	// The vector still holds four groups, so the zero shows that the output is cleared even
	// without a terrain.
	BuildGrassGroups(nullptr, &groups);
	EXPECT_EQ(groups.Count(), 0);
}

TEST_F(TerrainGrassFeatureTest, ExportWritesOneRecordPerTileWithDensity)
{
	CMapTerrain* terrain = AddTerrain();
	// Tiles are 256 units wide, so this terrain is two tiles by one, centred at x = -128 and 128
	// about its origin.
	terrain->SetScales(Vector(512, 256, 400));
	terrain->SetOrigin(Vector(1000, 2000, 30));
	EXPECT_FALSE(Export(terrain)); // no grass feature
	EXPECT_EQ(m_Records.Count(), 0);

	CMapTerrainLayerPaintable* height = AddUniformLayer("height", terrain, 1, 0.5f);
	CMapTerrainGrass* grass = AddGrass("grass", terrain);
	ASSERT_TRUE(height && grass);
	grass->m_HeightInput.SetSource(height, "Out");
	// Longer than the record's name field, to show that the name is cut: 259 characters are kept,
	// followed by the terminator.
	const std::string longName(300, 'm');
	grass->SetMaterialName(longName.c_str());

	// No density layer: full density on every tile.
	ASSERT_TRUE(Export(terrain));
	ASSERT_EQ(m_Records.Count(), 2);
	const float centresX[] = {-128.0f, 128.0f};
	for (int t = 0; t < 2; ++t)
	{
		const GrassTileBuildData_t* record = m_Records[t];
		EXPECT_EQ(record->m_nSampleCount, 256);
		EXPECT_EQ(std::strlen(record->m_MaterialNames[0]), 259u);
		EXPECT_EQ(record->m_MaterialNames[1][0], 0);
		// Half the terrain's height times 0.5: the base height, carried by the translation.
		const Vector origin = TerrainGrassFeatureOrigin(record);
		EXPECT_FLOAT_EQ(origin.x, 1000.0f + centresX[t]);
		EXPECT_FLOAT_EQ(origin.y, 2000.0f);
		// Half of the scale's 400 is 200, and the layer's 0.5 of that gives 100, on top of the
		// origin's z of 30.
		EXPECT_FLOAT_EQ(origin.z, 30.0f + 100.0f);
		for (int s = 0; s < 256; ++s)
		{
			// The layer is uniform, so each height equals the base already in the translation and
			// the stored difference is zero.
			ASSERT_EQ(record->m_pHeights[s], 0u) << s;
			// Density takes four bytes per sample, one for each feature slot of the group. Slot 0
			// is the single feature at full density; slot 1 is unused and stays 0.
			ASSERT_EQ(record->m_pDensity[4 * s], 255) << s;
			ASSERT_EQ(record->m_pDensity[4 * s + 1], 0) << s;
			ASSERT_EQ(record->m_pNormals[3 * s], 127);
			ASSERT_EQ(record->m_pNormals[3 * s + 1], 127);
			ASSERT_EQ(record->m_pNormals[3 * s + 2], 255);
			ASSERT_EQ(record->m_pTint[3 * s], 255); // no tint layer: white
		}
	}

	// A density layer of zeros: every tile is skipped, yet the terrain has grass.
	CMapTerrainLayerPaintable* bare = AddUniformLayer("bare", terrain, 1, 0.0f);
	grass->m_DensityInput.SetSource(bare, "Out");
	EXPECT_TRUE(Export(terrain));
	EXPECT_EQ(m_Records.Count(), 0);

	// A terrain without width has no tiles but still reports its grass.
	terrain->SetScales(Vector(0, 256, 400));
	EXPECT_TRUE(Export(terrain));
	EXPECT_EQ(m_Records.Count(), 0);
}

TEST_F(TerrainGrassFeatureTest, LaterGroupsAreShiftedByAQuarterUnit)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetScales(Vector(256, 256, 100));
	// Four features on four tint layers: four groups, one tile each.
	const float tints[] = {0.5f, 1.5f, -1.0f, 0.25f};
	// The features differ in nothing but their tint layer, which is enough to give each a group of
	// its own.
	for (int g = 0; g < 4; ++g)
	{
		const std::string index = std::to_string(g);
		CMapTerrainLayerPaintable* tint = AddUniformLayer(("tint" + index).c_str(), terrain, 3, tints[g]);
		CMapTerrainGrass* grass = AddGrass(("grass" + index).c_str(), terrain);
		ASSERT_TRUE(tint && grass);
		grass->m_TintInput.SetSource(tint, "Out");
	}
	ASSERT_TRUE(Export(terrain));
	ASSERT_EQ(m_Records.Count(), 4);
	struct Shift_t
	{
		float x, y;
		uint8 tint;
	};
	// The terrain's one tile is centred at 0, so the translation is the shift itself. For the
	// tint, 0.5 * 255 = 127.5 is cut to 127, 1.5 is held at 255, -1 at 0, and 0.25 gives 63.
	const Shift_t expected[] = {{0.0f, 0.0f, 127}, {-0.25f, 0.25f, 255}, {0.25f, -0.25f, 0}, {-0.25f, -0.25f, 63}};
	for (int g = 0; g < 4; ++g)
	{
		const Vector origin = TerrainGrassFeatureOrigin(m_Records[g]);
		EXPECT_FLOAT_EQ(origin.x, expected[g].x) << g;
		EXPECT_FLOAT_EQ(origin.y, expected[g].y) << g;
		EXPECT_EQ(m_Records[g]->m_pTint[0], expected[g].tint) << g;
	}
}

namespace
{
// The tiles marked for a rebuild in the view; the view's update then leaves them clean.
std::vector<int> TerrainGrassFeatureDirtyTiles(CDocumentRenderView& view, CTerrainGrassTileSet& set)
{
	std::vector<int> dirty;
	for (int i = 0; i < set.GetTileCount(); ++i)
	{
		if (view.DirtyBits(set.GetTile(i).GetToolRenderable()) & 1)
			dirty.push_back(i);
	}
	// The update comes after the marks are read, since updating first would wipe them. The next
	// call then reports just what was marked since this one.
	view.Update();
	return dirty;
}
} // namespace

TEST_F(TerrainGrassFeatureTest, InputChangesAndLayerUpdatesRedrawTheTerrainsGrassTiles)
{
	CMapTerrain* terrain = AddTerrain();
	// Four tiles in one row, with borders at x = -256, 0 and 256.
	terrain->SetScales(Vector(1024, 256, 100));
	CMapTerrainLayerPaintable* density = AddUniformLayer("density", terrain, 1, 1.0f);
	CMapTerrainGrass* grass = AddGrass("grass", terrain);
	ASSERT_TRUE(density && grass);
	// Without a tile set nothing happens.
	grass->m_DensityInput.SetSource(density, "Out");
	CDocumentRenderView view(m_pDoc.get());
	terrain->CreateGrassTileSet();
	CTerrainGrassTileSet* set = terrain->GetGrassTileSet();
	ASSERT_NE(set, nullptr);
	ASSERT_EQ(set->GetTileCount(), 4);
	// Throws away any marks left from creating the tiles, so the next check sees the wiring change
	// alone.
	TerrainGrassFeatureDirtyTiles(view, *set);

	// A new wiring regroups: every tile is redrawn.
	grass->m_DensityInput.ClearSource();
	EXPECT_EQ(TerrainGrassFeatureDirtyTiles(view, *set), (std::vector<int>{0, 1, 2, 3}));

	// A layer's changed region redraws the tiles it touches; the grass reports no region of its own.
	TerrainUpdateRecord source;
	source.m_pElement = density;
	// The region straddles x = 0, the border between tile 1 (-256 to 0) and tile 2 (0 to 256), so
	// tiles 0 and 3 have to stay clean.
	source.m_ChangedRegions.AddToTail(TerrainRegion_t{Vector(-10, -10, 0), Vector(10, 10, 0)});
	CUtlVector<TerrainUpdateRecord*> sources;
	sources.AddToTail(&source);
	CUtlVector<TerrainRegion_t> regions;
	grass->PerformUpdate(nullptr, &sources, &regions);
	EXPECT_EQ(TerrainGrassFeatureDirtyTiles(view, *set), (std::vector<int>{1, 2}));
	EXPECT_EQ(regions.Count(), 0);
	EXPECT_FALSE(grass->CollapseFeature());
	terrain->DestroyGrassTileSet();
}
