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

namespace
{
// The open edge of the mesh both of whose ends lie at x.
PolygonMeshHandleList_t WeldEdgeAt(CDravikPolyMesh& mesh, float x)
{
	PolygonMeshHandleList_t open, found;
	mesh.GetOpenEdges(open);
	for (int i = 0; i < open.Count(); ++i)
	{
		VertexHandle_t start, end;
		mesh.GetEdgeVertices(open[i], &start, &end);
		if (std::fabs(DravikMeshTest::Position(mesh, start).x - x) < 1e-3f &&
			std::fabs(DravikMeshTest::Position(mesh, end).x - x) < 1e-3f)
			found.AddToTail(open[i]);
	}
	return found;
}

// The corner normal at the vertices lying at x (a single quad has one corner per vertex; both must agree).
Vector WeldNormalAt(CDravikPolyMesh& mesh, float x)
{
	const PolygonMeshStreamId_t id = mesh.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_NORMAL);
	const Vector* normals = mesh.GetFaceVertexData().GetStreamValues<Vector>(id);
	if (!normals)
		return Vector(0, 0, 0);
	PolygonMeshHandleList_t vertices;
	mesh.GetTopology().GetAllVertices(vertices);
	Vector found(0, 0, 0);
	int count = 0;
	for (int i = 0; i < vertices.Count(); ++i)
	{
		if (std::fabs(DravikMeshTest::Position(mesh, vertices[i]).x - x) > 1e-3f)
			continue;
		PolygonMeshHandleList_t incoming;
		mesh.GetVerticesIncomingHalfEdges(&vertices[i], 1, incoming);
		for (int h = 0; h < incoming.Count(); ++h)
		{
			const int record = mesh.GetFaceVertexDataIndex(incoming[h]);
			if (record < 0 || !mesh.GetTopology().IsFaceValid(mesh.GetHalfEdgeFace(incoming[h])))
				continue;
			if (count++ > 0)
				MapMeshTest::ExpectNear(normals[record], found);
			found = normals[record];
		}
	}
	EXPECT_EQ(count, 2) << "two corners at x = " << x;
	return found;
}

Vector WeldUnitVector(Vector v)
{
	const float length = v.Length();
	return length > 0.0f ? v / length : v;
}
} // namespace

// At a welded seam the two faces share one normal, the normalised sum of their own, unless a hard edge or a sharper
// angle than the meshes smooth over keeps the crease; two soft edges merge at any angle.
TEST_F(OrraBakeWeldTest, WeldedSeamFacesShareOneNormalUnlessTheSeamIsACrease)
{
	const Vector up(0, 0, 1);
	struct Case_t
	{
		const char* m_pszWhat;
		float m_flRise; // of b's far side
		int m_nModeA, m_nModeB; // smoothing modes of the two seam edges
		bool m_bMerged;
	};
	const Case_t cases[] = {
		{"a gentle slope", 3.0f, DRAVIK_EDGE_SMOOTHING_NONE, DRAVIK_EDGE_SMOOTHING_NONE, true},
		{"a slope steeper than the smoothing angle", 20.0f, DRAVIK_EDGE_SMOOTHING_NONE, DRAVIK_EDGE_SMOOTHING_NONE,
			false},
		{"a steep slope between two soft edges", 20.0f, DRAVIK_EDGE_SOFT, DRAVIK_EDGE_SOFT, true},
		{"a steep slope with one soft edge", 20.0f, DRAVIK_EDGE_SOFT, DRAVIK_EDGE_SMOOTHING_NONE, false},
		{"a gentle slope at a hard edge", 3.0f, DRAVIK_EDGE_HARD, DRAVIK_EDGE_SMOOTHING_NONE, false},
		{"a gentle slope at a hard edge of b", 3.0f, DRAVIK_EDGE_SMOOTHING_NONE, DRAVIK_EDGE_HARD, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		// The flat quad a ends at x 10; b starts at 10.5 and rises towards its far side. Both seam ends are welded
		// onto x 10.25, from where b's slope is measured.
		CMapMesh* a = AddQuad("a", 0.0f, Vector(0, 0, 0));
		CMapMesh* b = NewMesh("b");
		DravikMeshTest::Build(b->GetMesh(),
			{Vector(10.5f, 0, 0), Vector(20.5f, 0, c.m_flRise), Vector(20.5f, 10, c.m_flRise), Vector(10.5f, 10, 0)},
			{{0, 1, 2, 3}});
		m_pDoc->AddObject(b, nullptr);
		// Faces meeting at more than 40 degrees keep their crease.
		a->SetSmoothingAngle(40.0f);
		b->SetSmoothingAngle(40.0f);
		if (c.m_nModeA != DRAVIK_EDGE_SMOOTHING_NONE)
			a->GetMesh().AssignSmoothingModeToEdges(WeldEdgeAt(a->GetMesh(), 10.0f), c.m_nModeA);
		if (c.m_nModeB != DRAVIK_EDGE_SMOOTHING_NONE)
			b->GetMesh().AssignSmoothingModeToEdges(WeldEdgeAt(b->GetMesh(), 10.5f), c.m_nModeB);
		ASSERT_EQ(WeldMeshPair(a, b, 1.0f), 2) << c.m_pszWhat;

		const Vector slope = WeldUnitVector(Vector(-c.m_flRise, 0, 10.25f));
		const Vector seamA = WeldNormalAt(a->GetMesh(), 10.25f);
		const Vector seamB = WeldNormalAt(b->GetMesh(), 10.25f);
		if (c.m_bMerged)
		{
			const Vector shared = WeldUnitVector(up + slope);
			MapMeshTest::ExpectNear(seamA, shared, 1e-4f);
			MapMeshTest::ExpectNear(seamB, shared, 1e-4f);
		}
		else
		{
			MapMeshTest::ExpectNear(seamA, up, 1e-4f);
			MapMeshTest::ExpectNear(seamB, slope, 1e-4f);
		}
		// The far sides keep their own faces' normals.
		MapMeshTest::ExpectNear(WeldNormalAt(a->GetMesh(), 0.0f), up, 1e-4f);
		MapMeshTest::ExpectNear(WeldNormalAt(b->GetMesh(), 20.5f), slope, 1e-4f);
		m_pDoc->RemoveObject(a, 0);
		m_pDoc->RemoveObject(b, 0);
	}
}

// The bake welds every seam from both sides and a cell's mesh with each of its neighbours in turn: seams that already
// meet move nothing, so the normals merged at one seam are still there after the welds of the others.
TEST_F(OrraBakeWeldTest, SeamNormalsMergedEarlierOutlastTheWeldsOfOtherSeams)
{
	auto addQuad = [&](const char* name, const std::vector<Vector>& corners) {
		CMapMesh* node = NewMesh(name);
		DravikMeshTest::Build(node->GetMesh(), corners, {{0, 1, 2, 3}});
		m_pDoc->AddObject(node, nullptr);
		node->SetSmoothingAngle(40.0f);
		return node;
	};
	// a is flat; b beside it rises along +X, c above it along +Y; their seams meet exactly.
	CMapMesh* a = addQuad("a", {Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0), Vector(0, 10, 0)});
	CMapMesh* b = addQuad("b", {Vector(10, 0, 0), Vector(20, 0, 3), Vector(20, 10, 3), Vector(10, 10, 0)});
	CMapMesh* c = addQuad("c", {Vector(0, 10, 0), Vector(10, 10, 0), Vector(10, 20, 3), Vector(0, 20, 3)});
	// In the bake's order: a with each neighbour, then each neighbour with a.
	EXPECT_EQ(WeldMeshPair(a, b, 1.0f), 2);
	EXPECT_EQ(WeldMeshPair(a, c, 1.0f), 2);
	EXPECT_EQ(WeldMeshPair(b, a, 1.0f), 2);
	EXPECT_EQ(WeldMeshPair(c, a, 1.0f), 2);

	// The corner of each seam away from the shared corner (10, 10) has seen one merge only.
	auto cornerNormal = [](CMapMesh* node, const Vector& at) {
		CDravikPolyMesh& mesh = node->GetMesh();
		const PolygonMeshStreamId_t id = mesh.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_NORMAL);
		const Vector* normals = mesh.GetFaceVertexData().GetStreamValues<Vector>(id);
		PolygonMeshHandleList_t vertices;
		mesh.GetTopology().GetAllVertices(vertices);
		for (int i = 0; normals && i < vertices.Count(); ++i)
		{
			if ((DravikMeshTest::Position(mesh, vertices[i]) - at).Length() > 1e-3f)
				continue;
			PolygonMeshHandleList_t incoming;
			mesh.GetVerticesIncomingHalfEdges(&vertices[i], 1, incoming);
			for (int h = 0; h < incoming.Count(); ++h)
			{
				const int record = mesh.GetFaceVertexDataIndex(incoming[h]);
				if (record >= 0 && mesh.GetTopology().IsFaceValid(mesh.GetHalfEdgeFace(incoming[h])))
					return normals[record];
			}
		}
		ADD_FAILURE() << "no corner at " << at.x << " " << at.y;
		return Vector(0, 0, 0);
	};
	const Vector up(0, 0, 1);
	const Vector alongX = WeldUnitVector(up + WeldUnitVector(Vector(-3, 0, 10)));
	const Vector alongY = WeldUnitVector(up + WeldUnitVector(Vector(0, -3, 10)));
	MapMeshTest::ExpectNear(cornerNormal(a, Vector(10, 0, 0)), alongX);
	MapMeshTest::ExpectNear(cornerNormal(b, Vector(10, 0, 0)), alongX);
	MapMeshTest::ExpectNear(cornerNormal(a, Vector(0, 10, 0)), alongY);
	MapMeshTest::ExpectNear(cornerNormal(c, Vector(0, 10, 0)), alongY);
	MapMeshTest::ExpectNear(cornerNormal(a, Vector(0, 0, 0)), up);
}
