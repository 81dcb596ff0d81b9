// Baked-lighting target tests: the per-vertex setting of the active game configuration chosen by a test, lighting
// values that survive the byte form of stored records, and the entities and mesh nodes the kinds take.
#pragma once

#include "mapmeshtestsupport.h"

#include <mapdoclib/bake/bakedlightingtarget.h>
#include <mapdoclib/bake/bakedlightingtargetkinds.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>

#include <gtest/gtest.h>

#include <vector>

// The active game configuration, with the per-vertex baked-lighting setting the test asks for, while it lives.
class CScopedBakedLightingConfig
{
public:
	explicit CScopedBakedLightingConfig(bool perVertex)
	{
		m_Config.m_bUsesBakedLightingPerVertex = perVertex;
		SetActiveGameConfig(&m_Config);
	}
	~CScopedBakedLightingConfig() { SetActiveGameConfig(nullptr); }
	CScopedBakedLightingConfig(const CScopedBakedLightingConfig&) = delete;
	CScopedBakedLightingConfig& operator=(const CScopedBakedLightingConfig&) = delete;
	void SetPerVertex(bool perVertex) { m_Config.m_bUsesBakedLightingPerVertex = perVertex; }
	void SetLatticeDeformers(bool enabled) { m_Config.m_bLatticeDeformerEnabled = enabled; }

private:
	CEditorGameConfig m_Config;
};

// count distinct values, each component a whole number of 1/255ths (as records store them).
inline std::vector<Vector4D> BakedLightingValues(int count, int base = 0)
{
	std::vector<Vector4D> values;
	for (int i = 0; i < count; ++i)
	{
		const int n = (base + i) % 200;
		values.emplace_back(float(n) / 255.0f, float(n + 1) / 255.0f, float(n + 2) / 255.0f, 1.0f);
	}
	return values;
}

inline void ExpectSameLighting(const Vector4D* actual, const std::vector<Vector4D>& expected, const char* what)
{
	ASSERT_NE(actual, nullptr) << what;
	for (size_t i = 0; i < expected.size(); ++i)
		EXPECT_EQ(actual[i], expected[i]) << what << " entry " << i;
}

class BakedLightingDocTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument("bakedlighting.zmap");
	}
	// An entity of the class, added to the document.
	CMapEntity* AddEntity(const char* className, CMapNode* parent = nullptr)
	{
		auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", className));
		entity->SetClassName(className, false);
		m_pDoc->AddObject(entity, parent);
		return entity;
	}
	// A box mesh node at origin from (0, 0, 0) to (2, 2, 2) in its own space: 24 face vertices.
	CMapMesh* AddBoxMesh(const char* name, const Vector& origin, CMapNode* parent = nullptr)
	{
		CMapMesh* mesh = NewMesh(name);
		MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(2, 2, 2));
		mesh->SetOrigin(origin);
		m_pDoc->AddObject(mesh, parent);
		return mesh;
	}

	CScopedBakedLightingConfig m_Config{true};
};
