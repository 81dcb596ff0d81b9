// The path-class fixture (data/pathclasses.fgd) as the active game configuration over a fresh document, and paths
// made as the map conversion makes them.
#pragma once

#include "kv3fgdtestsupport.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/paths/mappath.h>

#include <vector>

namespace pathtest
{
inline void ExpectPathVectorNear(const Vector& actual, const Vector& expected, const char* label, float tolerance)
{
	EXPECT_NEAR(actual.x, expected.x, tolerance) << label;
	EXPECT_NEAR(actual.y, expected.y, tolerance) << label;
	EXPECT_NEAR(actual.z, expected.z, tolerance) << label;
}

// Loaded once per process, as the editor shares its classes.
inline CEditorGameConfig& PathFixtureConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error :
			kv3fgdtest::LoadGameData(*config, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/pathclasses.fgd")))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}
} // namespace pathtest

class PathDocTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		SetActiveGameConfig(&pathtest::PathFixtureConfig());
		NewDocument("paths.zmap");
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		MapDocTest::TearDown();
	}

	// A path as the map conversion makes one: created, classed, typed, keyed and added; then per point a node with
	// the key [i], its origin, both tangents, its class and a key, added under the path.
	CMapPath* MakeConvertedPath(const char* className, int32 type, const std::vector<Vector>& points,
		CMapNode* parent = nullptr)
	{
		CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), "path", __FILE__, __LINE__);
		EXPECT_NE(path, nullptr);
		if (!path)
			return nullptr;
		if (className)
			path->SetClassName(className, false);
		path->SetInterpolationType(type);
		path->SetKeyValue("targetname", "rope");
		m_pDoc->AddObject(path, parent);
		for (int i = 0; i < int(points.size()); ++i)
			AddConvertedPathNode(path, i, points[size_t(i)]);
		return path;
	}

	CMapPathNode* AddConvertedPathNode(CMapPath* path, int32 key, const Vector& origin)
	{
		CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "node", __FILE__, __LINE__);
		EXPECT_NE(node, nullptr);
		if (!node)
			return nullptr;
		node->SetOrderKey(CPathNodeOrderKey{key});
		node->SetOrigin(origin);
		node->SetTangent(0, BEZIER_PATH_TANGENT_LINEAR, Vector(0, 0, 0), false);
		node->SetTangent(1, BEZIER_PATH_TANGENT_LINEAR, Vector(0, 0, 0), false);
		node->SetClassName("path_node_generic", false);
		node->SetKeyValue("radius_scale", "1");
		m_pDoc->AddObject(node, path);
		return node;
	}

	static std::vector<CMapPathNode*> PathNodesOf(const CMapPath* path)
	{
		CUtlVector<CMapPathNode*> nodes;
		path->GetPathNodes(&nodes);
		return std::vector<CMapPathNode*>(nodes.Base(), nodes.Base() + nodes.Count());
	}
};
