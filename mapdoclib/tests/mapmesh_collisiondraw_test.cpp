// Mesh nodes while the editor shows collision models: the node's collision shapes drawn through its local matrix in
// translucent light blue (an outline pass and a translucent one), the edges of triangle-mesh shapes as thick lines,
// and in a picking pass the shapes alone; a mesh under an iso-surface still shows its collision.
#include "mapdocphysicstestsupport.h"
#include "pathdrawtestsupport.h"

#include <mapdoclib/meshes/isosurfacenode.h>
#include <toolrenderutils/scenesystem.h>

#include <algorithm>
#include <vector>

namespace
{
class MeshCollisionDrawTest : public DocPhysicsTest, protected pathdrawtest::CPathDrawRecording
{
protected:
	void SetUp() override
	{
		DocPhysicsTest::SetUp();
		BeginPathDrawRecording();
	}
	void TearDown() override
	{
		EndPathDrawRecording();
		DocPhysicsTest::TearDown();
	}

	// A box 8 x 4 x 2 whose node sits 10 units up: its collision lies between z 10 and 12 in the world.
	CMapMesh* RaisedBox(const char* name, int32 type, CMapNode* parent = nullptr)
	{
		CMapMesh* mesh = DocPhysicsBox(name, type, Vector(0, 0, 0), Vector(8, 4, 2), parent);
		mesh->SetOrigin(Vector(0, 0, 10));
		return mesh;
	}

	// Every corner of the triangle lists of the mode: the collision colour, above the raised node's origin.
	void ExpectCollisionTriangles(int mode, size_t corners)
	{
		SCOPED_TRACE(mode);
		const std::vector<CVertexListSceneObject*> lists = TrianglesOfMode(mode);
		ASSERT_EQ(lists.size(), 1u);
		const std::vector<ColoredVertex_t> v = rendertest::VerticesOf(lists[0]);
		ASSERT_EQ(v.size(), corners);
		for (const ColoredVertex_t& corner : v)
		{
			ASSERT_EQ(rendertest::ColorOf(corner), Color(128, 192, 255, 128).GetRawColor());
			ASSERT_GE(corner.m_vPosition.z, 10.0f);
			ASSERT_LE(corner.m_vPosition.z, 12.0f);
			ASSERT_NEAR(corner.m_vNormal.Length(), 1.0f, 1e-4f);
		}
	}
};

TEST_F(MeshCollisionDrawTest, ShownCollisionDrawsTheShapesThroughTheNodeMatrix)
{
	CMapMesh* hull = RaisedBox("hull", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	hull->Render(Context());
	EXPECT_TRUE(TrianglesOfMode(5).empty()) << "nothing while collision models are hidden";

	GetEditorOptions().m_bShowCollisionModels = true;
	struct Case_t
	{
		const char* m_pName;
		int32 m_nType;
		size_t m_nCorners; // three per triangle of the recorder's shapes of the box
		size_t m_nEdges;
	};
	const Case_t cases[] = {
		{"single hull", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, 36, 0},
		{"mesh", DRAVIK_MESH_PHYSICS_MESH, 36, 18},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CMapMesh* mesh = RaisedBox(c.m_pName, c.m_nType);
		NewDrawing();
		mesh->Render(Context());
		ExpectCollisionTriangles(5, c.m_nCorners);
		ExpectCollisionTriangles(26, c.m_nCorners);
		// The twelve box edges and six face diagonals of a mesh shape, two units wide.
		const std::vector<rendertest::DrawnLine_t> edges = LinesOfMode(5, true);
		ASSERT_EQ(edges.size(), c.m_nEdges);
		for (const rendertest::DrawnLine_t& edge : edges)
		{
			EXPECT_EQ(edge.m_nColor, Color(64, 255, 255, 255).GetRawColor());
			EXPECT_GE(std::min(edge.m_vStart.z, edge.m_vEnd.z), 10.0f);
		}
		EXPECT_EQ(Context()->GetLineThickness(), 0.0f);
		EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
		m_pDoc->RemoveObject(mesh, 0);
	}

	// A mesh without physics has no collision to show.
	CMapMesh* none = RaisedBox("none", DRAVIK_MESH_PHYSICS_NONE);
	NewDrawing();
	none->Render(Context());
	EXPECT_TRUE(TrianglesOfMode(5).empty());
	EXPECT_TRUE(TrianglesOfMode(26).empty());
}

TEST_F(MeshCollisionDrawTest, APickingPassDrawsTheHullsAlone)
{
	CMapMesh* mesh = RaisedBox("hull", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	GetEditorOptions().m_bShowCollisionModels = true;
	m_Host.m_bPicking = true;
	NewDrawing();
	mesh->Render(Context());
	ASSERT_EQ(List().Count(), 1);
	ExpectCollisionTriangles(3, 36);
	EXPECT_TRUE(TrianglesOfMode(26).empty());
	EXPECT_TRUE(LinesOfMode(5, true).empty());
}

TEST_F(MeshCollisionDrawTest, AMeshShapedCollisionPicksThroughTheMeshOutline)
{
	CMapMesh* mesh = RaisedBox("mesh", DRAVIK_MESH_PHYSICS_MESH);
	// The render data of the mesh is built from its material, whose shader reads a position.
	const ResourceHandle_t material = mesh->GetMesh().GetMaterial(0).Get();
	ASSERT_NE(material, nullptr);
	m_Services.Materials().AddMaterial(material);
	m_Services.Materials().SetInputSignature(material, {rendertest::MakeSignatureEntry("posxyz", "POSITION", 0)});
	GetEditorOptions().m_bShowCollisionModels = true;
	m_Host.m_bPicking = true;
	NewDrawing();
	mesh->Render(Context());
	EXPECT_TRUE(TrianglesOfMode(3).empty()) << "the collision triangles are not what picks";
	// One wireframe of the mesh itself, in the collision colour.
	const std::vector<CMeshSceneObjectContainer*> outlines = Meshes();
	ASSERT_EQ(outlines.size(), 1u);
	ASSERT_EQ(List().Count(), 1);
	ASSERT_GE(outlines[0]->GetObjectCount(), 1);
	const CSceneObject* outline = outlines[0]->GetObject(0);
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(outline);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_LINES);
	EXPECT_EQ(outline->m_Color[0], 128);
	EXPECT_EQ(outline->m_Color[1], 192);
	EXPECT_EQ(outline->m_Color[2], 255);
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
	EXPECT_EQ(Context()->GetTransformDepth(), 1);
}

TEST_F(MeshCollisionDrawTest, AMeshUnderAnIsoSurfaceShowsOnlyItsCollision)
{
	CMapIsoSurface* iso = CMapIsoSurface::CreateNode(m_pDoc->GetFileId(), "iso", __FILE__, __LINE__);
	ASSERT_NE(iso, nullptr);
	m_pDoc->AddObject(iso, nullptr);
	CMapMesh* mesh = RaisedBox("child", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, iso);
	ASSERT_EQ(mesh->GetParent(), iso);
	GetEditorOptions().m_bShowCollisionModels = true;
	NewDrawing();
	mesh->Render(Context());
	ExpectCollisionTriangles(5, 36);
	ExpectCollisionTriangles(26, 36);
	EXPECT_TRUE(Meshes().empty()) << "the mesh itself is drawn as part of the surface";
}
} // namespace
