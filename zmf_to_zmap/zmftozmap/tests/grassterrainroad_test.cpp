// The detail grass road end to end: a compiled map's detail lump converted with -forcegrasstile becomes a terrain
// node with its height, tint and density layers and grass features in the document, saved as a map that loads back
// equal. The same lump fed to the recording builder gives the values every layer must hold.
#include "grasstestsupport.h"
#include "zmftozmaptestsupport.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <bsptestsupport/detaillumpwriter.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terrainpaintableblocks.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <testsupport/filebytes.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <zmftozmap/detailgrassimporter.h>
#include <zmftozmap/grassterrainbuilder.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Two atlas cells (0 and 1), a collision on one texel, a sprite too light to count and an object of another kind.
std::string GrassRoadLump()
{
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0.0f, 0.0f, 0.25f, 0.25f));
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0.25f, 0.0f, 0.5f, 0.25f));
	writer.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0, 1, 1.0f));
	writer.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0, 4, 0.6f));
	writer.AddObject(bsptest::DetailObjectAt(100, 50, 8, 0, 5, 1.0f));
	writer.AddObject(bsptest::DetailObjectAt(200, -100, 0, 1, 1, 1.2f));
	writer.AddObject(bsptest::DetailObjectAt(50, 120, 0, 1, 1, 1.0f));
	writer.AddObject(bsptest::DetailObjectAt(10, 10, 0, 1, 1, 0.2f));
	writer.AddObject(bsptest::DetailObjectAt(-60, 30, 0, 0, 2, 1.0f));
	return writer.Build();
}

// The layer names in the order the conversion adds the terrain's children; "" marks a grass feature.
const char* const kGrassRoadChildren[] = {"WorldHeight", "GrassTint", "GrassDensity0", "", "GrassDensity1", ""};

class ZmfGrassRoadTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		SetMergeInstances(true);
		SetForceGrassTile(true);
		const std::string lump = GrassRoadLump();
		bsptest::CCompiledMapWriter compiled;
		compiled.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, lump);
		const std::string bytes = compiled.Build();
		ASSERT_TRUE(CompiledMapReader::LoadCompiledMapFromMemory(bytes.data(), int64(bytes.size()), "walk.bsp", "brix"));
		// What each layer must hold: the same conversion through the recording builder.
		CDetailGrassImporter importer(20480, 256);
		ASSERT_TRUE(importer.ReadDetailLump(lump.data(), int(lump.size())));
		ConvertDetailSpritesToTerrain(nullptr, importer, "materials/grass/walk", m_Expected);
		ASSERT_EQ(m_Expected.m_nTerrains, 1);
	}
	void TearDown() override
	{
		CompiledMapReader::UnloadCompiledMap();
		ZmfConverterTest::TearDown();
	}

	// The one terrain of the document's world, its children checked against the recorded conversion.
	CMapTerrain* CheckTerrain(CMapDoc* doc)
	{
		CUtlVector<CMapNode*> terrains;
		doc->GetWorld()->CollectDescendants(&terrains, "CMapTerrain", 0, MAPNODE_ORDER_PARENT_FIRST);
		EXPECT_EQ(terrains.Count(), 1);
		if (terrains.Count() != 1)
			return nullptr;
		auto* terrain = static_cast<CMapTerrain*>(terrains[0]);
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(terrain->GetOrigin()[i], m_Expected.m_Origin[i]) << i;
			EXPECT_EQ(terrain->GetScales()[i], m_Expected.m_Size[i]) << i;
		}
		const std::vector<CMapNode*> children = ZmfChildren(terrain);
		EXPECT_EQ(children.size(), std::size(kGrassRoadChildren));
		if (children.size() != std::size(kGrassRoadChildren))
			return nullptr;
		auto* height = dynamic_cast<CMapTerrainLayerWorldHeight*>(children[0]);
		EXPECT_NE(height, nullptr);
		if (height)
		{
			EXPECT_TRUE(height->GetOnlyMeshes());
		}
		int grassIndex = 0;
		for (size_t i = 0; i < children.size(); ++i)
		{
			SCOPED_TRACE(i);
			if (!kGrassRoadChildren[i][0])
			{
				CheckGrass(dynamic_cast<CMapTerrainGrass*>(children[i]), grassIndex++, children);
				continue;
			}
			auto* element = dynamic_cast<CMapTerrainElement*>(children[i]);
			EXPECT_NE(element, nullptr);
			if (!element)
				return nullptr;
			EXPECT_STREQ(element->GetElementDisplayName(), kGrassRoadChildren[i]);
			if (i > 0)
				CheckPaintable(dynamic_cast<CMapTerrainLayerPaintable*>(element), kGrassRoadChildren[i]);
		}
		return terrain;
	}
	void CheckPaintable(CMapTerrainLayerPaintable* layer, const char* name)
	{
		ASSERT_NE(layer, nullptr);
		const GrassRecordedLayer_t* expected = m_Expected.Find(name);
		ASSERT_NE(expected, nullptr);
		EXPECT_EQ(layer->GetNumSamplePointsX(), 512);
		EXPECT_EQ(layer->GetNumSamplePointsY(), 512);
		EXPECT_EQ(layer->GetFloatsPerSample(), expected->m_nFloats);
		CUtlVector<float> values;
		layer->GetAllSampleValues(&values);
		EXPECT_TRUE(std::vector<float>(values.begin(), values.end()) == expected->m_Values);
	}
	// Each grass input takes the "Out" of its layer: the height layer, the tint layer and the density layer just
	// before the feature.
	void CheckGrass(CMapTerrainGrass* grass, int index, const std::vector<CMapNode*>& children)
	{
		ASSERT_NE(grass, nullptr);
		ASSERT_LT(index, int(m_Expected.m_Grass.size()));
		EXPECT_STREQ(grass->GetMaterialName(), m_Expected.m_Grass[index].c_str());
		const struct
		{
			const CTerrainInput* m_pInput;
			const CMapNode* m_pLayer;
		} wires[] = {
			{&grass->m_HeightInput, children[0]},
			{&grass->m_TintInput, children[1]},
			{&grass->m_DensityInput, children[2 + 2 * index]},
		};
		for (const auto& wire : wires)
		{
			SCOPED_TRACE(wire.m_pInput->GetName());
			EXPECT_EQ(wire.m_pInput->GetSourceElement(), wire.m_pLayer);
			EXPECT_STREQ(wire.m_pInput->GetSourceOutputName(), "Out");
		}
	}

	CGrassRecordingBuilder m_Expected;
	CZMFtoZMAP m_Converter;
};

// A stored layer's samples run rows from the bottom up; the recorded values run from the top down.
std::vector<float> GrassRoadStoredOrder(const GrassRecordedLayer_t& layer)
{
	std::vector<float> out;
	for (int row = layer.m_nHeight - 1; row >= 0; --row)
	{
		const size_t first = size_t(row) * size_t(layer.m_nWidth) * size_t(layer.m_nFloats);
		out.insert(out.end(), layer.m_Values.begin() + first,
			layer.m_Values.begin() + first + size_t(layer.m_nWidth) * size_t(layer.m_nFloats));
	}
	return out;
}

// The paintable layers of a loaded file, in the order the tree reaches them from the root (breadth first).
std::vector<CDmElement*> GrassRoadPaintables(CDmElement* root)
{
	std::vector<CDmElement*> found;
	std::unordered_set<const CDmElement*> seen{root};
	CUtlVector<CDmElement*> queue;
	queue.AddToTail(root);
	for (int i = 0; i < queue.Count(); ++i)
	{
		if (std::strcmp(queue[i]->GetTypeString(), "CMapTerrainLayerPaintable") == 0)
			found.push_back(queue[i]);
		queue[i]->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
			CDmElement* e = g_pDataModel->GetElement(h);
			if (e && seen.insert(e).second)
				queue.AddToTail(e);
		});
	}
	return found;
}
} // namespace

// The conversion document is not active: the terrain is built, but no update pass traces the height layer or runs
// its jobs while the map converts.
TEST_F(ZmfGrassRoadTest, TheWalkBuildsTheWiredTerrainAndRunsNothing)
{
	ASSERT_TRUE(WalkMap(m_Converter, ZmfMapText("")));
	ASSERT_FALSE(m_pDoc->IsActive());
	CMapTerrain* terrain = CheckTerrain(m_pDoc.get());
	ASSERT_NE(terrain, nullptr);
	EXPECT_EQ(m_Expected.m_Grass, (std::vector<std::string>{"materials/grass/walk/grass_atlas_0.zmat",
									  "materials/grass/walk/grass_atlas_1.zmat"}));
	// The collision and the spread sprites painted something; the lightest sprite did not.
	EXPECT_EQ(m_Expected.PaintedTexels("GrassDensity0"), 3);
	EXPECT_EQ(m_Expected.PaintedTexels("GrassDensity1"), 2);
	EXPECT_NE(Logged().find("1 of 1 sprite collisions resolved, 0 sprite samples discarded, generating density map for "
							"materials/grass/walk/grass_atlas_0.zmat"),
		std::string::npos)
		<< Logged();

	auto* height = static_cast<CMapTerrainLayerWorldHeight*>(terrain->GetChild(0));
	// Its tiles wait for the first update of an open document.
	EXPECT_TRUE(height->HasDirtyTiles());
	EXPECT_TRUE(height->GetUpdatedTiles().IsEmpty());
	for (float h : height->GetHeights())
		ASSERT_EQ(h, 0.0f);
}

// The importer installs no scene system: the conversion document's world makes no scene view, and the renderables
// bound to it (the terrain, its grid blocks and grass tiles among them) are marked into no binding.
TEST_F(ZmfGrassRoadTest, TheConversionDocumentsWorldDrawsNothing)
{
	ASSERT_TRUE(WalkMap(m_Converter, ZmfMapText("")));
	CToolRenderableWorld* world = m_pDoc->GetRenderableWorld();
	ASSERT_NE(world, nullptr);
	for (int kind = 0; kind < 4; ++kind)
		EXPECT_EQ(world->GetSharedSceneView(kind), nullptr) << kind;
	EXPECT_EQ(world->GetToolViewSlotCount(), 0);
	CMapTerrain* terrain = CheckTerrain(m_pDoc.get());
	ASSERT_NE(terrain, nullptr);
	EXPECT_EQ(terrain->GetToolRenderable().GetWorld(), world);
	terrain->MarkRenderDirty(1);
	const CToolRenderableWorld::RenderableList_t& renderables = world->GetRenderables();
	int bound = 0;
	for (int i = renderables.Head(); i != renderables.InvalidIndex(); i = renderables.Next(i))
	{
		++bound;
		EXPECT_EQ(renderables[i]->GetBindingSlotCount(), 0);
	}
	EXPECT_GT(bound, 1);
}

TEST_F(ZmfGrassRoadTest, TheSavedMapMatchesItsCheckedFileAndLoadsBackEqual)
{
	if (!GetEditorOptions().IsConfigured())
	{
		CUtlString error;
		GetEditorOptions().Configure(nullptr, &error);
	}
	InstallFixtureMod();
	const std::string oldPath = WriteOldContentFile("maps/walk.zmf", ZmfMapText(""));
	const std::string newPath = NewContentPath("maps/walk.zmap");
	{
		CZMFtoZMAP converter;
		ASSERT_TRUE(converter.ConvertZMFtoZMAP(oldPath.c_str(), newPath.c_str(), false)) << Logged();
	}

	// The stored samples decode to the painted values.
	const std::string saved = testsupport::ReadFileBytes(newPath);
	CDmElement* root = LoadDmxBytes(saved, false, "grass_terrain");
	ASSERT_NE(root, nullptr);
	const std::vector<CDmElement*> layers = GrassRoadPaintables(root);
	const char* const names[] = {"GrassTint", "GrassDensity0", "GrassDensity1"};
	ASSERT_EQ(layers.size(), std::size(names));
	for (size_t i = 0; i < layers.size(); ++i)
	{
		const char* name = names[i];
		SCOPED_TRACE(name);
		CDmElement* layer = layers[i];
		const CDmAttribute* stored = layer->FindAttribute("compressedValues");
		ASSERT_NE(stored, nullptr);
		ASSERT_EQ(stored->GetType(), AT_VOID);
		const GrassRecordedLayer_t& expected = *m_Expected.Find(name);
		const CUtlBinaryBlock& block = stored->GetValue<CUtlBinaryBlock>();
		CUtlVector<float> decoded;
		ASSERT_TRUE(DecompressPaintableSampleStream(block.Get(), block.Length(), int64(expected.m_Values.size()), &decoded));
		EXPECT_TRUE(std::vector<float>(decoded.begin(), decoded.end()) == GrassRoadStoredOrder(expected));
	}
	AssignCountingIds(root);
	const std::string actual = ZmfMaskedMapText(SaveDmxBytes(root, "keyvalues2"));
	g_pDataModel->UnloadFile(root->GetFileId());
	const std::string expectedPath = std::string(QUARN_TEST_SOURCE_DIR) + "/data/grass_terrain.kv2";
	if (std::getenv("ZMF_WRITE_CONVERSIONS"))
		testsupport::WriteFileBytes(expectedPath + ".new", actual);
	EXPECT_TRUE(actual == testsupport::ReadFileBytes(expectedPath)) << "differs from " << expectedPath;

	// Loaded back as a document, the terrain holds the same layers, wiring and values.
	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), newPath.c_str()));
	EXPECT_NE(CheckTerrain(again.get()), nullptr);

	// Saved again as the importer saves, the reloaded map keeps every node and attribute of the first file: the
	// fixture entity's mesh streams, the world's properties and the terrain with its layers.
	const std::string resavedPath = NewContentPath("maps/walk_resaved.zmap");
	ASSERT_TRUE(SaveMapDocumentFile(again.get(), resavedPath.c_str(), 0)) << Logged();
	// Read once the document is gone: the file's elements carry the document's ids and would resolve to its nodes.
	again.reset();
	CDmElement* resavedRoot = LoadDmxBytes(testsupport::ReadFileBytes(resavedPath), false, "grass_terrain_resaved");
	ASSERT_NE(resavedRoot, nullptr);
	AssignCountingIds(resavedRoot);
	const std::string resaved = ZmfMaskedMapText(SaveDmxBytes(resavedRoot, "keyvalues2"));
	g_pDataModel->UnloadFile(resavedRoot->GetFileId());
	if (std::getenv("ZMF_WRITE_CONVERSIONS"))
		testsupport::WriteFileBytes(expectedPath + ".resaved", resaved);
	EXPECT_TRUE(resaved == actual) << "the resaved map differs from the first save";
}
