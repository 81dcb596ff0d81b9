// Welding the baked meshes of neighbouring cells: open-edge vertices strictly inside the weld radius meet at their
// midpoint in the parent's space, whatever each node's own placement; others and closed meshes stay put.
#include "mapmeshtestsupport.h"

#include <mapdoclib/tiles/maporratilegridbake.h>

#include <gtest/gtest.h>

namespace
{
class OrraBakeWeldTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// A 10 x 10 quad in the node's own space starting at x0, the node placed at origin.
	CMapMesh* AddQuad(const char* name, float x0, const Vector& origin, CMapNode* parent = nullptr)
	{
		CMapMesh* node = NewMesh(name);
		DravikMeshTest::Build(node->GetMesh(),
			{Vector(x0, 0, 0), Vector(x0 + 10, 0, 0), Vector(x0 + 10, 10, 0), Vector(x0, 10, 0)}, {{0, 1, 2, 3}});
		node->SetOrigin(origin);
		m_pDoc->AddObject(node, parent);
		return node;
	}
	static float MinX(const CMapMesh* node)
	{
		float x = 1e9f;
		for (const Vector& p : MapMeshTest::ParentSpacePositions(node))
			x = std::min(x, p.x);
		return x;
	}
	static float MaxX(const CMapMesh* node)
	{
		float x = -1e9f;
		for (const Vector& p : MapMeshTest::ParentSpacePositions(node))
			x = std::max(x, p.x);
		return x;
	}
};
} // namespace

TEST_F(OrraBakeWeldTest, VerticesStrictlyInsideTheRadiusMeetAtTheirMidpoint)
{
	struct Case_t
	{
		float m_flGap;
		int m_nWelded;
		float m_flSeamA, m_flSeamB;
	};
	const Case_t cases[] = {
		{0.5f, 2, 10.25f, 10.25f},
		{1.0f, 0, 10.0f, 11.0f},
		{0.0f, 2, 10.0f, 10.0f},
	};
	for (const Case_t& c : cases)
	{
		CMapMesh* a = AddQuad("a", 0.0f, Vector(0, 0, 0));
		// b's own space starts at 0.5 and the node stands 10 + gap - 0.5 further along, so the weld must go through
		// both nodes' matrices.
		CMapMesh* b = AddQuad("b", 0.5f, Vector(9.5f + c.m_flGap, 0, 0));
		EXPECT_EQ(WeldMeshPair(a, b, 1.0f), c.m_nWelded) << "gap " << c.m_flGap;
		EXPECT_NEAR(MaxX(a), c.m_flSeamA, 1e-4f) << "gap " << c.m_flGap;
		EXPECT_NEAR(MinX(b), c.m_flSeamB, 1e-4f) << "gap " << c.m_flGap;
		EXPECT_NEAR(MinX(a), 0.0f, 1e-4f) << "the far side stays";
	}
}

TEST_F(OrraBakeWeldTest, SeamsAreFoundBelowTheBakedNodesAndClosedMeshesStay)
{
	CMapNode* cellA = AddNode("cellA");
	CMapNode* cellB = AddNode("cellB");
	CMapMesh* a = AddQuad("a", 0.0f, Vector(0, 0, 0), cellA);
	CMapMesh* b = AddQuad("b", 10.5f, Vector(0, 0, 0), cellB);
	CMapMesh* box = AddBox("box", Vector(10.2f, 20, 0), Vector(12, 22, 2), cellB);
	CUtlVector<CMapNode*> nodesA, nodesB;
	nodesA.AddToTail(cellA);
	nodesB.AddToTail(cellB);
	const std::vector<Vector> boxBefore = MapMeshTest::ParentSpacePositions(box);
	EXPECT_EQ(WeldMeshSeams(nodesA, nodesB, 1.0f), 2);
	EXPECT_NEAR(MaxX(a), 10.25f, 1e-4f);
	EXPECT_NEAR(MinX(b), 10.25f, 1e-4f);
	MapMeshTest::ExpectAllNear(MapMeshTest::ParentSpacePositions(box), boxBefore);

	EXPECT_EQ(WeldMeshPair(a, a, 1.0f), 0) << "a mesh is not welded to itself";
	EXPECT_EQ(WeldMeshPair(a, nullptr, 1.0f), 0);
}

TEST_F(OrraBakeWeldTest, WeldedCornersShareTheMeanOfTheirPaintTints)
{
	CMapMesh* a = AddQuad("a", 0.0f, Vector(0, 0, 0));
	CMapMesh* b = AddQuad("b", 10.5f, Vector(0, 0, 0));
	// Paint a red and b blue: every corner of each quad.
	for (CMapMesh* node : {a, b})
	{
		CDravikPolyMesh& mesh = node->GetMesh();
		PolygonMeshStreamId_t id = POLYGONMESH_INVALID_STREAM;
		mesh.AddExtraAttributeStream(&id, 0, false);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		void* values = nullptr;
		ASSERT_TRUE(mesh.BeginStreamWrite(mesh.GetFaceVertexData(), id, &values));
		Vector4D* tints = static_cast<Vector4D*>(values);
		for (int r = 0; r < mesh.GetFaceVertexData().GetElementCount(); ++r)
			tints[r] = node == a ? Vector4D(1.0f, 0.0f, 0.0f, 1.0f) : Vector4D(0.0f, 0.0f, 1.0f, 1.0f);
		mesh.EndStreamWrite(mesh.GetFaceVertexData(), id);
	}
	EXPECT_EQ(WeldMeshPair(a, b, 1.0f), 2);

	// Corner tints by the corner's position: the seam corners are purple, the far corners keep their colour.
	auto tintAt = [](CMapMesh* node, float x) {
		CDravikPolyMesh& mesh = node->GetMesh();
		const PolygonMeshStreamId_t id = mesh.GetFaceVertexData().FindStream("VertexPaintTintColor", 0);
		const Vector4D* tints = mesh.GetFaceVertexData().GetStreamValues<Vector4D>(id);
		if (!tints)
			return Vector(-1, -1, -1);
		PolygonMeshHandleList_t vertices;
		mesh.GetTopology().GetAllVertices(vertices);
		for (int i = 0; i < vertices.Count(); ++i)
		{
			if (std::fabs(DravikMeshTest::Position(mesh, vertices[i]).x - x) > 1e-3f)
				continue;
			PolygonMeshHandleList_t incoming;
			mesh.GetVerticesIncomingHalfEdges(&vertices[i], 1, incoming);
			for (int h = 0; h < incoming.Count(); ++h)
			{
				const int record = mesh.GetFaceVertexDataIndex(incoming[h]);
				if (record >= 0)
					return Vector(tints[record].x, tints[record].y, tints[record].z);
			}
		}
		return Vector(-1, -1, -1);
	};
	MapMeshTest::ExpectNear(tintAt(a, 10.25f), Vector(0.5f, 0.0f, 0.5f));
	MapMeshTest::ExpectNear(tintAt(b, 10.25f), Vector(0.5f, 0.0f, 0.5f));
	MapMeshTest::ExpectNear(tintAt(a, 0.0f), Vector(1.0f, 0.0f, 0.0f));
	MapMeshTest::ExpectNear(tintAt(b, 20.5f), Vector(0.0f, 0.0f, 1.0f));
}
