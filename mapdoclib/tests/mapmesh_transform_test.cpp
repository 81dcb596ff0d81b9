// Mesh nodes moved, scaled, re-pivoted, baked, mirrored, compared for merging and edited through the node-level
// commands; positions are checked in the node's parent space, where the geometry must stay put unless it moves.
#include "mapmeshtestsupport.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/meshes/watermaterial.h>
#include <mathlib/angles.h>
#include <plinth0/errorlistener.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/toolmaterials.h>

#include <string>

using namespace MapMeshTest;

namespace
{
std::vector<Vector> Scaled(const std::vector<Vector>& in, float s)
{
	std::vector<Vector> out;
	for (const Vector& v : in)
		out.push_back(v * s);
	return out;
}

class CCollectingErrors final : public IErrorListener
{
public:
	void ReportError(const ParseErrorRecord_t& record) override
	{
		m_Messages.push_back(record.m_pMessage ? record.m_pMessage : "");
	}
	std::vector<std::string> m_Messages;
};
} // namespace

class MapMeshTransformTest : public MapMeshDocTest
{
};

TEST_F(MapMeshTransformTest, ScalesGoIntoTheVerticesAndMultiply)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(-1, -1, -1), Vector(1, 1, 1));
	const std::vector<Vector> before = ParentSpacePositions(mesh);
	mesh->SetScales(Vector(2, 2, 2));
	mesh->SetScales(Vector(2, 2, 2));
	ExpectAllNear(ParentSpacePositions(mesh), Scaled(before, 4.0f));
	EXPECT_EQ(mesh->GetScales(), Vector(1, 1, 1));
}

TEST_F(MapMeshTransformTest, PivotMovesTheOriginAndLeavesTheGeometry)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(0, 0, 0), Vector(2, 4, 6));
	const std::vector<Vector> before = ParentSpacePositions(mesh);
	mesh->SetPivotPosition(Vector(10, 0, 0));
	EXPECT_EQ(mesh->GetOrigin(), Vector(10, 0, 0));
	ExpectAllNear(ParentSpacePositions(mesh), before);

	// Rotated first, the pivot still keeps every vertex in place.
	mesh->SetAngles(QAngle(0, 90, 0));
	const std::vector<Vector> rotated = ParentSpacePositions(mesh);
	mesh->SetPivotPosition(Vector(1, 2, 3));
	EXPECT_EQ(mesh->GetOrigin(), Vector(1, 2, 3));
	ExpectAllNear(ParentSpacePositions(mesh), rotated);
}

TEST_F(MapMeshTransformTest, BakeTransformTakesThePlacementAndKeepsTheGeometry)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(-1, -1, -1), Vector(1, 1, 1));
	const std::vector<Vector> before = ParentSpacePositions(mesh);
	mesh->BakeTransform(Vector(1, 2, 3), QAngle(0, 90, 0), Vector(2, 2, 2));
	EXPECT_EQ(mesh->GetOrigin(), Vector(1, 2, 3));
	EXPECT_NEAR(mesh->GetAngles().y, 90.0f, 1e-4f);
	EXPECT_EQ(mesh->GetScales(), Vector(1, 1, 1));
	ExpectAllNear(ParentSpacePositions(mesh), before);
}

TEST_F(MapMeshTransformTest, MirrorReflectsOriginAndGeometry)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(1, 0, 0), Vector(2, 1, 1));
	mesh->SetPivotPosition(Vector(4, 0, 0));
	const std::vector<Vector> before = ParentSpacePositions(mesh);
	MapMirrorPlane_t plane;
	plane.m_vNormal = Vector(1, 0, 0);
	plane.m_flDist = 0.0f;
	mesh->MirrorAcrossPlane(plane);
	ExpectNear(mesh->GetOrigin(), Vector(-4, 0, 0));
	// Every mirrored vertex is one of the mirrored positions (the face flip may reorder nothing but the winding).
	const std::vector<Vector> after = ParentSpacePositions(mesh);
	ASSERT_EQ(after.size(), before.size());
	for (const Vector& p : before)
	{
		const Vector mirrored(-p.x, p.y, p.z);
		bool found = false;
		for (const Vector& q : after)
			found = found || (q - mirrored).LengthSqr() < 1e-6f;
		EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
	}
}

TEST_F(MapMeshTransformTest, MergeNeedsEqualBoundsWithinAHundredth)
{
	// Merging compares loaded materials: the boxes get a material the resource system can load.
	testsupport::CMaterialTestMod mod;
	ASSERT_TRUE(mod.IsReady());
	const std::string material = mod.WriteMaterial("merge.zmat", "");
	NewDocument();
	CMapMesh* a = AddBox("a", Vector(0, 0, 0), Vector(8, 8, 8));
	CMapMesh* b = AddBox("b", Vector(0, 0, 0), Vector(8, 8, 8));
	CMapMesh* bigger = AddBox("c", Vector(0, 0, 0), Vector(8, 8, 9));
	for (CMapMesh* box : {a, b, bigger})
	{
		PolygonMeshHandleList_t faces;
		box->GetMesh().GetTopology().GetAllFaces(faces);
		box->AssignMaterialToFaces(faces, material.c_str());
		box->GetMesh().RefreshMaterials(true);
		ASSERT_FALSE(box->GetMesh().GetMaterial(0).IsEmpty());
	}
	CMapNode* notMesh = AddNode("n");
	EXPECT_TRUE(a->CanMergeWith(b));
	EXPECT_FALSE(a->CanMergeWith(bigger));
	EXPECT_FALSE(a->CanMergeWith(notMesh));
	EXPECT_FALSE(a->CanMergeWith(nullptr));
	b->SetOrigin(Vector(0.05f, 0, 0));
	EXPECT_TRUE(a->CanMergeWith(b));
	b->SetOrigin(Vector(0.2f, 0, 0));
	EXPECT_FALSE(a->CanMergeWith(b));
	// Material handles go before the mod does.
	m_pDoc.reset();
}

// Water and dry meshes stay apart; two water meshes merge.
TEST_F(MapMeshTransformTest, MergeMeshKeepsWaterAndDryMeshesApart)
{
	testsupport::CMaterialTestMod mod;
	ASSERT_TRUE(mod.IsReady());
	const std::string water =
		mod.WriteMaterial("water.zmat", std::string("Attributes\n{\n\"") + kWaterMaterialAttribute + "\" \"1\"\n}\n");
	const std::string dry = mod.WriteMaterial("dry.zmat", "");
	NewDocument();
	auto box = [&](const char* name, float x, const std::string& material) {
		CMapMesh* mesh = AddBox(name, Vector(x, 0, 0), Vector(x + 8, 8, 8));
		PolygonMeshHandleList_t faces;
		mesh->GetMesh().GetTopology().GetAllFaces(faces);
		mesh->AssignMaterialToFaces(faces, material.c_str());
		mesh->GetMesh().RefreshMaterials(true);
		return mesh;
	};
	CMapMesh* pond = box("pond", 0, water);
	CMapMesh* bank = box("bank", 16, dry);
	CMapMesh* lake = box("lake", 32, water);
	ASSERT_TRUE(pond->GetMesh().HasMaterialWithAttributeValue(kWaterMaterialAttributeToken, 1));
	EXPECT_FALSE(pond->MergeMesh(bank, 0));
	EXPECT_EQ(pond->GetMesh().GetFaceCount(), 6);
	EXPECT_TRUE(pond->MergeMesh(lake, 0));
	EXPECT_EQ(pond->GetMesh().GetFaceCount(), 12);
	// Material handles go before the mod does.
	m_pDoc.reset();
}

TEST_F(MapMeshTransformTest, MergeMeshBringsTheOtherGeometryInPlaceAndWelds)
{
	NewDocument();
	CMapMesh* a = NewMesh("a");
	CMapMesh* b = NewMesh("b");
	DravikMeshTest::QuadStrip(a->GetMesh(), 1);
	DravikMeshTest::QuadStrip(b->GetMesh(), 1);
	m_pDoc->AddObject(a);
	m_pDoc->AddObject(b);
	b->SetOrigin(Vector(1, 0, 0)); // b's quad continues a's along +X
	ASSERT_TRUE(a->MergeMesh(b, 1));
	EXPECT_EQ(a->GetMesh().GetFaceCount(), 2);
	// Welded along the shared edge: 4 + 4 - 2 vertices.
	EXPECT_EQ(a->GetMesh().GetVertexCount(), 6);
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const Vector& p : ParentSpacePositions(a))
	{
		for (int i = 0; i < 3; ++i)
		{
			mins[i] = std::min(mins[i], p[i]);
			maxs[i] = std::max(maxs[i], p[i]);
		}
	}
	ExpectNear(maxs, Vector(2, 1, 0));
	ExpectNear(mins, Vector(0, 0, 0));
	// Without the weld flag the seam stays open.
	CMapMesh* c = NewMesh("c");
	DravikMeshTest::QuadStrip(c->GetMesh(), 1);
	m_pDoc->AddObject(c);
	c->SetOrigin(Vector(-1, 0, 0));
	ASSERT_TRUE(a->MergeMesh(c, 0));
	EXPECT_EQ(a->GetMesh().GetVertexCount(), 10);
}

TEST_F(MapMeshTransformTest, CommandsTakeParentSpaceValues)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	mesh->SetPivotPosition(Vector(5, 0, 0));
	PolygonMeshHandleList_t vertices;
	mesh->GetMesh().GetTopology().GetAllVertices(vertices);
	PolygonMeshHandleList_t first;
	first.AddToTail(vertices[0]);
	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(5, 0, 0));
	mesh->SetVertexPositions(first, positions);
	ExpectNear(DravikMeshTest::Position(mesh->GetMesh(), vertices[0]), Vector(0, 0, 0));

	// A translation up by 8 in the parent's space moves the faces up by 8 there, however the node is turned.
	mesh->SetAngles(QAngle(0, 90, 0));
	const std::vector<Vector> before = ParentSpacePositions(mesh);
	PolygonMeshHandleList_t faces;
	mesh->GetMesh().GetTopology().GetAllFaces(faces);
	mesh->TransformFaces(faces, DravikMeshTest::Translation(Vector(0, 0, 8)));
	const std::vector<Vector> after = ParentSpacePositions(mesh);
	ASSERT_EQ(after.size(), before.size());
	for (size_t i = 0; i < before.size(); ++i)
		ExpectNear(after[i], before[i] + Vector(0, 0, 8));
}

TEST_F(MapMeshTransformTest, DeleteAndMergeCommandsReportAsTheyShould)
{
	NewDocument();
	CMapMesh* mesh = NewMesh("strip");
	const DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(mesh->GetMesh(), 2);
	DravikMeshTest::CRecordingListener listener;
	mesh->GetMesh().SetChangeListener(&listener);

	// An empty delete still opens and closes its edit and changes nothing.
	mesh->DeleteFaces(PolygonMeshHandleList_t());
	ASSERT_EQ(listener.m_Started.size(), 1u);
	EXPECT_EQ(listener.m_Started[0], "DeleteFaces");
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "DeleteFaces");
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 2);

	// Two open edges of one face cannot merge: one message, the invalid handle handed back.
	PolygonMeshHandleList_t halfEdges;
	mesh->GetMesh().GetFaceHalfEdges(built.m_Faces[0], halfEdges);
	HalfEdgeHandle_t openA = POLYGONMESH_INVALID_HANDLE, openB = POLYGONMESH_INVALID_HANDLE;
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		const HalfEdgeHandle_t opposite = mesh->GetMesh().GetHalfEdgeOpposite(h);
		if (mesh->GetMesh().GetHalfEdgeFace(opposite) != POLYGONMESH_INVALID_HANDLE)
			continue;
		if (openA == POLYGONMESH_INVALID_HANDLE)
			openA = h;
		else if (openB == POLYGONMESH_INVALID_HANDLE)
			openB = h;
	}
	ASSERT_NE(openB, POLYGONMESH_INVALID_HANDLE);
	CCollectingErrors errors;
	HalfEdgeHandle_t welded = openA;
	EXPECT_FALSE(mesh->MergeEdges(openA, openB, 0.5f, &welded, &errors));
	EXPECT_EQ(welded, POLYGONMESH_INVALID_HANDLE);
	ASSERT_EQ(errors.m_Messages.size(), 1u);
	EXPECT_NE(errors.m_Messages[0].find("Cannot merge open edges from the same face"), std::string::npos);

	// One vertex cannot merge: false, and the vertex comes back.
	PolygonMeshHandleList_t one, out;
	one.AddToTail(built.m_Vertices[0]);
	EXPECT_FALSE(mesh->MergeVertices(one, 1.0f, false, &out));
	ASSERT_EQ(out.Count(), 1);
	EXPECT_EQ(out[0], built.m_Vertices[0]);

	// Deleting a face removes it and the vertices only it used.
	PolygonMeshHandleList_t faces;
	faces.AddToTail(built.m_Faces[1]);
	mesh->DeleteFaces(faces);
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 1);
	EXPECT_EQ(mesh->GetMesh().GetVertexCount(), 4);
	mesh->GetMesh().SetChangeListener(mesh);
}

namespace
{
std::vector<Vector2D> Texcoords(const CDravikPolyMesh& mesh)
{
	std::vector<Vector2D> out;
	const Vector2D* values = mesh.GetFaceVertexData().GetStreamValues<Vector2D>(mesh.GetTexcoordStreamId(0));
	for (int i = 0; values && i < mesh.GetFaceVertexData().GetElementCount(); ++i)
		out.push_back(values[i]);
	return out;
}

bool AnyMoved(const std::vector<Vector2D>& a, const std::vector<Vector2D>& b)
{
	for (size_t i = 0; i < a.size() && i < b.size(); ++i)
	{
		if (std::fabs(a[i].x - b[i].x) > 1e-4f || std::fabs(a[i].y - b[i].y) > 1e-4f)
			return true;
	}
	return false;
}
} // namespace

TEST_F(MapMeshTransformTest, EditsReprojectTexcoordsUnlessTheyLockThem)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(0, 0, 0), Vector(64, 64, 64));
	PolygonMeshHandleList_t faces;
	mesh->GetMesh().GetTopology().GetAllFaces(faces);
	mesh->ComputeFaceTextureParameters(faces, 3, DravikMeshTest::Identity(), 1, 15);
	const std::vector<Vector2D> initial = Texcoords(mesh->GetMesh());
	ASSERT_EQ(initial.size(), 24u);

	// A pivot move keeps the texture coordinates: the edit locks them and refits the axes instead.
	mesh->SetPivotPosition(Vector(32, 32, 32));
	EXPECT_FALSE(AnyMoved(Texcoords(mesh->GetMesh()), initial));

	// Moving faces without texture locking (the editor options lock nothing) projects them anew from the axes.
	mesh->TransformFaces(faces, DravikMeshTest::Translation(Vector(16, 8, 0)));
	EXPECT_TRUE(AnyMoved(Texcoords(mesh->GetMesh()), initial));
}
