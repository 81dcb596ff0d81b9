// The road the map conversion drives paths and overlays along: a new level-0 map with a floor mesh, particle-rope
// paths and their nodes made as the conversion makes them from old rope chains, and static overlays made from old
// overlay entities; saved as keyvalues2 it equals a stored file byte for byte, and loaded back the paths have their
// nodes in order with the keys [0], [1], ... and the overlays their faces and settings.
#include "kv3fgdtestsupport.h"
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/buildnumber.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/paths/mappath.h>
#include <mathlib/quaternion.h>
#include <meshutils/meshoverlayutils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string PathRoadReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

CEditorGameConfig& PathRoadConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error :
			kv3fgdtest::LoadGameData(*config, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/ropeclasses.fgd")))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

// One old rope chain: the positions of its members and their widths.
struct PathRoadRope_t
{
	const char* m_pName;
	std::vector<Vector> m_Positions;
	std::vector<const char*> m_Widths;
};

// One old overlay entity: origin, basis and the four corners in the order the conversion reads them.
struct PathRoadOverlay_t
{
	const char* m_pName;
	Vector m_vOrigin;
	Vector m_vBasisU, m_vBasisV, m_vNormal;
	Vector m_Corners[4];
	int32 m_nRenderOrder;
	const char* m_pMaterial;
};

void PathRoadSetSeed(CMapNode* node, int32& seed)
{
	node->SetRandomSeed(seed++);
}
} // namespace

class PathRoadTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		SetActiveGameConfig(&PathRoadConfig());
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		MapMeshDocTest::TearDown();
	}
	static void PathRoadCountIds(CMapRootElement* root, void*) { AssignCountingIds(root); }

	// What the conversion does with a rope chain: the path entity first, then one node per member under it.
	CMapPath* ConvertRope(const PathRoadRope_t& rope, int32& seed)
	{
		CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), "path", __FILE__, __LINE__);
		EXPECT_NE(path, nullptr);
		if (!path)
			return nullptr;
		path->SetClassName("path_particle_rope", false);
		path->SetInterpolationType(PATH_INTERPOLATION_TYPE_LINEAR);
		path->SetKeyValue("targetname", rope.m_pName);
		path->SetKeyValue("radius", "0.5");
		path->SetKeyValue("max_simulation_time", "5.0");
		path->SetKeyValue("slack", "0.0");
		path->SetKeyValue("particle_spacing", "30.0");
		path->SetKeyValue("effect_name", "particles/entity/path_particle_cable_static.zpcf");
		PathRoadSetSeed(path, seed);
		m_pDoc->AddObject(path, nullptr);
		for (int i = 0; i < int(rope.m_Positions.size()); ++i)
		{
			CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "node", __FILE__, __LINE__);
			EXPECT_NE(node, nullptr);
			if (!node)
				continue;
			node->SetOrderKey(CPathNodeOrderKey{int32(i)});
			node->SetOrigin(rope.m_Positions[size_t(i)]);
			// Tangent mode 0 keeps no vector: the rope is straight between its members.
			node->SetTangent(0, 0, Vector(0, 0, 0), false);
			node->SetTangent(1, 0, Vector(0, 0, 0), false);
			node->SetClassName("path_node_particle_rope", false);
			node->SetKeyValue("radius_scale", rope.m_Widths[size_t(i)]);
			PathRoadSetSeed(node, seed);
			m_pDoc->AddObject(node, path);
		}
		return path;
	}

	// What the conversion does with an overlay entity: the node, its face from the four corners, its settings, then
	// its placement.
	CMapStaticOverlay* ConvertOverlay(const PathRoadOverlay_t& overlay, int32& seed)
	{
		CMapStaticOverlay* node = CreateStaticOverlay(m_pDoc->GetFileId(), overlay.m_pName, __FILE__, __LINE__);
		EXPECT_NE(node, nullptr);
		if (!node)
			return nullptr;
		const Vector2D texcoords[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
		EXPECT_TRUE(CreateFaceLocalFromPoints(node, overlay.m_Corners, texcoords, 4, overlay.m_pMaterial));
		node->AssignMaterialToAllFaces(overlay.m_pMaterial);
		node->SetRenderOrder(overlay.m_nRenderOrder < 0 ? 0 : overlay.m_nRenderOrder);
		node->SetProjectionMode(STATIC_OVERLAY_PROJECT_WORLD);
		node->SetProjectionFar(16.0f);
		node->SetRenderColor(Color(255, 255, 255, 255));
		matrix3x4_t basis;
		MatrixFromAxesAndOrigin(Vector(0, 0, 0), overlay.m_vBasisU, overlay.m_vBasisV, overlay.m_vNormal, basis);
		node->SetOrigin(overlay.m_vOrigin);
		node->SetAngles(QuaternionToAngles(Matrix3x4ToQuaternion(basis)));
		PathRoadSetSeed(node, seed);
		m_pDoc->AddObject(node, nullptr);
		return node;
	}
};

TEST_F(PathRoadTest, ConvertedRopesAndOverlaysSaveAsTheStoredFileAndLoadBack)
{
	CMapDoc* doc = NewDocument("pathroad.zmap");
	ASSERT_EQ(doc->GetHelperMode(), 0);
	doc->GetWorld()->SetRandomSeed(1);
	int32 seed = 2;
	CMapMesh* floor = NewMesh("floor");
	MapMeshTest::FillBox(floor, Vector(-256, -256, -16), Vector(256, 256, 0));
	PathRoadSetSeed(floor, seed);
	doc->AddObject(floor, nullptr);

	const PathRoadRope_t ropes[] = {
		{"bridge_rope", {Vector(-128, 0, 64), Vector(0, 0, 48), Vector(128, 0, 64)}, {"1", "2", "1.5"}},
		{"short_rope", {Vector(0, 96, 32), Vector(0, 160, 32)}, {"1", "1"}},
	};
	std::vector<CMapPath*> paths;
	for (const PathRoadRope_t& rope : ropes)
		paths.push_back(ConvertRope(rope, seed));
	ASSERT_NE(paths[0], nullptr);
	ASSERT_NE(paths[1], nullptr);

	const PathRoadOverlay_t overlays[] = {
		{"crack", Vector(32, 32, 1), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1),
			{Vector(-16, -16, 0), Vector(-16, 16, 0), Vector(16, 16, 0), Vector(16, -16, 0)}, 2,
			"materials/decals/crack.zmat"},
		// A render order below 0 is stored as 0; the basis turns the overlay a quarter about its normal.
		{"stain", Vector(-64, 16, 1), Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1),
			{Vector(-8, -4, 0), Vector(-8, 4, 0), Vector(8, 4, 0), Vector(8, -4, 0)}, -3, "materials/decals/stain.zmat"},
	};
	for (const PathRoadOverlay_t& overlay : overlays)
		ASSERT_NE(ConvertOverlay(overlay, seed), nullptr);

	doc->SetPreSaveHook(&PathRoadCountIds, nullptr);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	const std::string saved = PathRoadReadText(MapPath("pathroad.zmap"));
	if (const char* dump = std::getenv("PATH_ROAD_DUMP"))
		std::ofstream(dump, std::ios::binary) << saved;
	std::string expected = PathRoadReadText(std::string(QUARN_TEST_SOURCE_DIR) + "/data/pathroad.zmap.kv2");
	const size_t marker = expected.find("@BUILD@");
	if (marker != std::string::npos)
		expected.replace(marker, 7, std::to_string(GetBuildNumber()));
	EXPECT_EQ(saved, expected);
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(loaded->LoadMap(MapPath("pathroad.zmap").c_str()));
	CMapWorld* world = loaded->GetWorld();
	for (const PathRoadRope_t& rope : ropes)
	{
		SCOPED_TRACE(rope.m_pName);
		CMapEntityIONode* found = world->FindEntityByName(rope.m_pName, false);
		ASSERT_NE(found, nullptr);
		
		auto* path = dynamic_cast<CMapPath*>(found);
		ASSERT_NE(path, nullptr);
		EXPECT_STREQ(path->GetClassName(), "path_particle_rope");
		EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_LINEAR);
		EXPECT_STREQ(path->GetKeyValue("effect_name"), "particles/entity/path_particle_cable_static.zpcf");
		CUtlVector<CMapPathNode*> nodes;
		path->GetPathNodes(&nodes);
		ASSERT_EQ(nodes.Count(), int(rope.m_Positions.size()));
		for (int i = 0; i < nodes.Count(); ++i)
		{
			EXPECT_EQ(nodes[i]->GetOrderKey(), CPathNodeOrderKey{int32(i)}) << i;
			EXPECT_EQ(nodes[i]->GetOrigin(), rope.m_Positions[size_t(i)]) << i;
			EXPECT_STREQ(nodes[i]->GetKeyValue("radius_scale"), rope.m_Widths[size_t(i)]) << i;
			EXPECT_STREQ(nodes[i]->GetClassName(), "path_node_particle_rope") << i;
		}
	}
	for (const PathRoadOverlay_t& overlay : overlays)
	{
		SCOPED_TRACE(overlay.m_pName);
		CMapNode* node = world->FindNodeByName(overlay.m_pName);
		ASSERT_NE(node, nullptr);
		ASSERT_TRUE(node->IsKindOfMapClass("CMapStaticOverlay"));
		auto* back = static_cast<CMapStaticOverlay*>(node);
		EXPECT_EQ(back->GetOrigin(), overlay.m_vOrigin);
		EXPECT_EQ(back->GetRenderOrder(), overlay.m_nRenderOrder < 0 ? 0 : overlay.m_nRenderOrder);
		EXPECT_EQ(back->GetProjectionMode(), STATIC_OVERLAY_PROJECT_WORLD);
		EXPECT_FLOAT_EQ(back->GetProjectionFar(), 16.0f);
		EXPECT_EQ(back->GetMesh().GetFaceCount(), 1);
	}

	// Pass 3 projects every overlay onto the floor below it; the build record then holds the overlay's polygon in
	// world space, snapped, for the world builder to project again.
	CMapDoc::UpdateDirtyProceduralObjects(loaded.get(), false);
	for (const PathRoadOverlay_t& overlay : overlays)
	{
		SCOPED_TRACE(overlay.m_pName);
		auto* back = static_cast<CMapStaticOverlay*>(world->FindNodeByName(overlay.m_pName));
		CUtlVector<StaticOverlayLayer_t> records;
		ASSERT_TRUE(back->GetOverlayBuildData(&records));
		ASSERT_EQ(records.Count(), 1);
		EXPECT_EQ(records[0].m_nValue, overlay.m_nRenderOrder < 0 ? 0 : overlay.m_nRenderOrder);
		ASSERT_GE(records[0].m_Parts.Count(), 1);
		for (const StaticOverlayPart_t& part : records[0].m_Parts)
		{
			ASSERT_GE(part.m_Positions.Count(), 3);
			for (const Vector& position : part.m_Positions)
			{
				EXPECT_EQ(position.z, overlay.m_vOrigin.z);
				EXPECT_NEAR(position.x, overlay.m_vOrigin.x, 16.001f);
				EXPECT_NEAR(position.y, overlay.m_vOrigin.y, 16.001f);
			}
		}
	}
	loaded.reset();
}
