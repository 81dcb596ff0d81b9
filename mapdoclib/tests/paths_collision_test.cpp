// Collision shapes of paths and cables through a recording physics system: one triangle mesh of the collision tube
// for a path or cable with static collision, its surface from the entity key or the cable's material, and a cable
// whose material is not solid keeping its tube.
#include "cabletestsupport.h"
#include "mapdocphysicstestsupport.h"

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/paths/mapcable.h>

namespace
{
class PathCollisionTest : public DocPhysicsTest
{
protected:
	void SetUp() override
	{
		DocPhysicsTest::SetUp();
		SetActiveGameConfig(&cabletest::CableFixtureConfig());
	}
	void TearDown() override
	{
		DocPhysicsTest::TearDown();
		SetActiveGameConfig(nullptr);
	}

	template <typename T>
	T* AddPathNodes(T* path, const char* nodeClass)
	{
		const Vector points[2] = {Vector(0, 0, 0), Vector(64, 0, 0)};
		for (int i = 0; i < 2; ++i)
		{
			CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "node", __FILE__, __LINE__);
			node->SetOrderKey(CPathNodeOrderKey{i});
			node->SetOrigin(points[i]);
			node->SetClassName(nodeClass, false);
			node->SetKeyValue("radius_scale", "1");
			m_pDoc->AddObject(node, path);
		}
		return path;
	}

	CMapPath* CollisionPath(const char* staticCollision, const char* radius)
	{
		CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), "path", __FILE__, __LINE__);
		path->SetClassName("path_plain", false);
		path->SetInterpolationType(PATH_INTERPOLATION_TYPE_LINEAR);
		path->SetKeyValue("static_collision", staticCollision);
		path->SetKeyValue("radius", radius);
		m_pDoc->AddObject(path, nullptr);
		return AddPathNodes(path, "path_node_generic");
	}

	CMapCable* CollisionCable(const std::string& material)
	{
		CMapCable* cable = CreateMapCable(m_pDoc->GetFileId(), "cable", __FILE__, __LINE__);
		cable->SetClassName("cable_static", false);
		cable->SetInterpolationType(PATH_INTERPOLATION_TYPE_LINEAR);
		m_pDoc->AddObject(cable, nullptr);
		cable->SetMaterialName(material.c_str());
		return AddPathNodes(cable, "cable_node");
	}

	CUtlVector<PhysicsShape_t> Shapes(CMapNode* node)
	{
		CUtlVector<PhysicsShape_t> shapes;
		GatherCollisionShapes(node, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
		return shapes;
	}
};

std::string PathCollisionText(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}
} // namespace

TEST_F(PathCollisionTest, APathWithStaticCollisionGivesOneMeshOfItsTube)
{
	struct Case_t
	{
		const char* m_pszCollision;
		const char* m_pszRadius;
		int m_nShapes;
	};
	const Case_t cases[] = {{"0", "4", 0}, {"1", "0", 0}, {"1", "4", 1}};
	for (const Case_t& c : cases)
	{
		CMapPath* path = CollisionPath(c.m_pszCollision, c.m_pszRadius);
		const size_t meshesBefore = m_Physics.m_Meshes.size();
		const CUtlVector<PhysicsShape_t> shapes = Shapes(path);
		ASSERT_EQ(shapes.Count(), c.m_nShapes) << c.m_pszCollision << " " << c.m_pszRadius;
		if (c.m_nShapes == 0)
			continue;
		EXPECT_EQ(shapes[0].m_hHull, nullptr);
		ASSERT_NE(shapes[0].m_hMesh, nullptr);
		ASSERT_EQ(m_Physics.m_Meshes.size(), meshesBefore + 1);
		// The six-sided tube of the path's collision mesh, in path space.
		CUtlVector<int32> indices;
		CUtlVector<Vector> positions;
		path->BuildCollisionMesh(&indices, &positions, nullptr);
		EXPECT_EQ(m_Physics.m_Meshes.back()->m_nTriangles, indices.Count() / 3);
		ASSERT_EQ(m_Physics.m_Meshes.back()->m_Vertices.size(), size_t(positions.Count()));
		EXPECT_EQ(m_Physics.m_Meshes.back()->m_Vertices[5], positions[5]);
		// A path has no material: the entity rules of its class decide, and the group stays 0.
		EXPECT_EQ(shapes[0].m_Material.m_Attributes.m_nCollisionGroup, 0);
	}
}

TEST_F(PathCollisionTest, TheSurfaceComesFromTheEntityKeyOrTheCableMaterial)
{
	CMapPath* path = CollisionPath("1", "4");
	path->SetKeyValue("surface_properties", "metal");
	CUtlVector<PhysicsShape_t> shapes = Shapes(path);
	ASSERT_EQ(shapes.Count(), 1);
	EXPECT_EQ(PathCollisionText(shapes[0].m_Material.m_SurfaceName), "metal");

	const std::string metal = m_Mod.WriteMaterial("cablemetal.zmat", "Attributes\n{\n\"PhysicsSurfaceProperties\" \"metal\"\n}\n");
	CMapCable* cable = CollisionCable(metal);
	ASSERT_TRUE(IsMaterialUsable(cable->GetMaterial().Get()));
	shapes = Shapes(cable);
	ASSERT_EQ(shapes.Count(), 1);
	EXPECT_NE(shapes[0].m_hMesh, nullptr);
	EXPECT_EQ(PathCollisionText(shapes[0].m_Material.m_SurfaceName), "metal");
}

TEST_F(PathCollisionTest, ACableWithANonSolidMaterialKeepsItsTube)
{
	const std::string nonSolid =
		m_Mod.WriteMaterial("cablenonsolid.zmat", "Attributes\n{\n\"mapbuilder.nonsolid\" \"1\"\n}\n");
	CMapCable* cable = CollisionCable(nonSolid);
	ASSERT_TRUE(IsMaterialUsable(cable->GetMaterial().Get()));
	const CUtlVector<PhysicsShape_t> shapes = Shapes(cable);
	ASSERT_EQ(shapes.Count(), 1);
	// The item starts in group 0 and the non-solid rule leaves the group as it was.
	EXPECT_EQ(shapes[0].m_Material.m_Attributes.m_nCollisionGroup, 0);

	cable->SetCollisionEnabled(false);
	EXPECT_EQ(Shapes(cable).Count(), 0);
}
