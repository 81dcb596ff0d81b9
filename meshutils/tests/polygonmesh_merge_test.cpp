// Welding vertices and edges, and welding every group of vertices within a distance.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

using namespace PolygonMeshTest;

namespace
{
// Separate triangles, each with its first corner at one of the given points.
Built_t Triangles(CPolygonMesh& mesh, const std::vector<Vector>& corners)
{
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (size_t i = 0; i < corners.size(); ++i)
	{
		const Vector c = corners[i];
		const float a = 6.2831853f * float(i) / float(corners.size());
		const Vector out(std::cos(a), std::sin(a), 0);
		const Vector side(-out.y, out.x, 0);
		p.push_back(c);
		p.push_back(c + out * 2.0f - side * 0.5f);
		p.push_back(c + out * 2.0f + side * 0.5f);
		faces.push_back({int(3 * i), int(3 * i + 1), int(3 * i + 2)});
	}
	return Build(mesh, p, faces);
}
} // namespace

TEST(PolygonMeshMerge, VertexWithItself)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	const uint64 nVersion = mesh.GetTopologyVersion();
	VertexHandle_t hOut;
	EXPECT_TRUE(mesh.MergeVertices(quad.m_Vertices[1], quad.m_Vertices[1], 0.5f, &hOut));
	EXPECT_EQ(hOut, quad.m_Vertices[1]);
	EXPECT_EQ(mesh.GetTopologyVersion(), nVersion);
	EXPECT_EQ(Position(mesh, hOut), Vector(1, 0, 0));
}

TEST(PolygonMeshMerge, JoinedVerticesCollapseTheirEdge)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	VertexHandle_t hOut;
	ASSERT_TRUE(mesh.MergeVertices(quad.m_Vertices[0], quad.m_Vertices[1], 0.5f, &hOut));
	EXPECT_FALSE(mesh.m_Topology.IsVertexValid(quad.m_Vertices[0]));
	EXPECT_FALSE(mesh.m_Topology.IsVertexValid(quad.m_Vertices[1]));
	EXPECT_EQ(Position(mesh, hOut), Vector(0.5f, 0, 0));
	EXPECT_EQ(mesh.GetFaceVertexCount(quad.m_Faces[0]), 3);
	ExpectConsistent(mesh);
}

TEST(PolygonMeshMerge, SeparatePiecesSpliceAtANewVertex)
{
	CPolygonMesh mesh;
	const Built_t pieces = Triangles(mesh, {{0, 0, 0}, {0.5f, 0, 0}});
	VertexHandle_t hOut;
	ASSERT_TRUE(mesh.MergeVertices(pieces.m_Vertices[0], pieces.m_Vertices[3], 0.25f, &hOut));
	EXPECT_NE(hOut, pieces.m_Vertices[0]);
	EXPECT_NE(hOut, pieces.m_Vertices[3]);
	EXPECT_EQ(mesh.GetVertexCount(), 5);
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_NEAR(Position(mesh, hOut).x, 0.125f, 1e-6f);
	EXPECT_EQ(mesh.GetVertexFaceCount(hOut), 2);
	ExpectConsistent(mesh);
}

namespace
{
// A mesh that counts the edits it closes and keeps the change flags of the last.
class CEditCountingMesh : public CPolygonMesh
{
public:
	void OnEditFinished(CPolygonMeshEditRecord& record) override
	{
		++m_nFinished;
		m_nLastFlags = record.GetChangeFlags();
	}
	int m_nFinished = 0;
	uint32 m_nLastFlags = 0;
};
} // namespace

TEST(PolygonMeshMerge, AWeldIsAnEditOfItsOwnOnlyOutsideAnOpenEdit)
{
	// Alone, the weld closes its own edit, which saw the topology change; inside an open edit it belongs to that one.
	CEditCountingMesh alone;
	const Built_t pieces = Triangles(alone, {{0, 0, 0}, {0.5f, 0, 0}});
	const int nBefore = alone.m_nFinished;
	VertexHandle_t hOut;
	ASSERT_TRUE(alone.MergeVertices(pieces.m_Vertices[0], pieces.m_Vertices[3], 0.5f, &hOut));
	EXPECT_EQ(alone.m_nFinished, nBefore + 1);
	EXPECT_NE(alone.m_nLastFlags & POLYGONMESH_CHANGED_TOPOLOGY, 0u);

	CEditCountingMesh inside;
	const Built_t inner = Triangles(inside, {{0, 0, 0}, {0.5f, 0, 0}});
	const int nInnerBefore = inside.m_nFinished;
	{
		CPolygonMeshScopedEdit edit(&inside, "Outer");
		ASSERT_TRUE(inside.MergeVertices(inner.m_Vertices[0], inner.m_Vertices[3], 0.5f, &hOut));
		EXPECT_EQ(inside.m_nFinished, nInnerBefore);
	}
	EXPECT_EQ(inside.m_nFinished, nInnerBefore + 1);
	EXPECT_NE(inside.m_nLastFlags & POLYGONMESH_CHANGED_TOPOLOGY, 0u);
}

TEST(PolygonMeshMerge, OpenEdgesFacingAcrossAGap)
{
	CPolygonMesh mesh;
	const Built_t quads = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
		{{0, 1, 2, 3}, {4, 5, 6, 7}});
	const HalfEdgeHandle_t hA = mesh.m_Topology.FindHalfEdgeBetweenVertices(quads.m_Vertices[1], quads.m_Vertices[2]);
	const HalfEdgeHandle_t hB = mesh.m_Topology.FindHalfEdgeBetweenVertices(quads.m_Vertices[7], quads.m_Vertices[4]);
	HalfEdgeHandle_t hOut;
	ASSERT_TRUE(mesh.MergeEdges(hA, hB, 0.5f, &hOut));
	EXPECT_EQ(mesh.GetVertexCount(), 6);
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_FALSE(mesh.IsOpenEdge(hOut));
	EXPECT_EQ(hOut, mesh.GetEdgeFromHalfEdge(hOut));
	EXPECT_EQ(mesh.FindEdgeBetweenFaces(quads.m_Faces[0], quads.m_Faces[1]), hOut);
	VertexHandle_t a, b;
	mesh.GetEdgeVertices(hOut, &a, &b);
	EXPECT_NEAR(Position(mesh, a).x, 1.5f, 1e-6f);
	EXPECT_NEAR(Position(mesh, b).x, 1.5f, 1e-6f);
	ExpectConsistent(mesh);

	// Two open edges of the same face are refused, and nothing changes.
	CPolygonMesh single;
	const Built_t quad = Quad(single);
	const uint64 nVersion = single.GetTopologyVersion();
	EXPECT_FALSE(single.MergeEdges(single.m_Topology.FindHalfEdgeBetweenVertices(quad.m_Vertices[0], quad.m_Vertices[1]),
		single.m_Topology.FindHalfEdgeBetweenVertices(quad.m_Vertices[2], quad.m_Vertices[3]), 0.5f, nullptr));
	EXPECT_EQ(single.GetTopologyVersion(), nVersion);
	EXPECT_EQ(single.GetVertexCount(), 4);
}

namespace
{
const Vector s_CentreCorners[4] = {{0, 0, 0}, {0.01f, 0, 0}, {0, 0.01f, 0}, {0.01f, 0.01f, 0}};

// Four separate quads of a 2 x 2 grid; their corners at the centre (vertices 0, 4, 8 and 12) are a little apart.
Built_t FourQuadsAroundAPoint(CPolygonMesh& mesh)
{
	const float directions[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < 4; ++i)
	{
		const float dx = directions[i][0], dy = directions[i][1];
		const int b = int(p.size());
		p.push_back(s_CentreCorners[i]);
		p.push_back(Vector(dx, 0, 0));
		p.push_back(Vector(dx, dy, 0));
		p.push_back(Vector(0, dy, 0));
		if (dx * dy > 0)
			faces.push_back({b, b + 1, b + 2, b + 3});
		else
			faces.push_back({b, b + 3, b + 2, b + 1});
	}
	return Build(mesh, p, faces);
}
} // namespace

TEST(PolygonMeshWeld, FourCornersAroundAPoint)
{
	for (const bool bAverage : {true, false})
	{
		CPolygonMesh mesh;
		const Vector* corners = s_CentreCorners;
		const Built_t built = FourQuadsAroundAPoint(mesh);
		PolygonMeshHandleList_t list;
		for (const VertexHandle_t& h : built.m_Vertices)
			list.AddToTail(h);
		PolygonMeshHandleList_t out;
		EXPECT_EQ(mesh.MergeVerticesWithinDistance(list, 0.1f, false, bAverage, &out), 12);
		EXPECT_EQ(mesh.GetVertexCount(), 9);
		EXPECT_EQ(out.Count(), 9);
		VertexHandle_t hCentre;
		for (const VertexHandle_t& h : out)
		{
			if (mesh.GetVertexFaceCount(h) == 4)
				hCentre = h;
		}
		ASSERT_TRUE(hCentre.HasIndex());
		const Vector shared = Position(mesh, hCentre);
		if (bAverage)
		{
			EXPECT_NEAR(shared.x, 0.005f, 1e-6f);
			EXPECT_NEAR(shared.y, 0.005f, 1e-6f);
		}
		else
		{
			// The corner welded last gives its data.
			EXPECT_TRUE(shared == corners[1] || shared == corners[2] || shared == corners[3]);
		}
		ExpectConsistent(mesh);
	}
}

// A negative distance takes every listed vertex into one cluster without reading positions to group them; the
// average is still the mean of the positions welded in.
TEST(PolygonMeshWeld, NegativeDistanceAveragesTheListedCorners)
{
	CPolygonMesh mesh;
	const Built_t built = Triangles(mesh, {{0, 0, 0}, {5, 1, 0}});
	PolygonMeshHandleList_t list;
	list.AddToTail(built.m_Vertices[0]);
	list.AddToTail(built.m_Vertices[3]);
	PolygonMeshHandleList_t out;
	EXPECT_EQ(mesh.MergeVerticesWithinDistance(list, -1.0f, false, true, &out), 2);
	ASSERT_EQ(out.Count(), 1);
	ExpectNear(Position(mesh, out[0]), Vector(2.5f, 0.5f, 0));
	ExpectConsistent(mesh);
}

TEST(PolygonMeshWeld, ClustersGrowFromSeedsOnly)
{
	CPolygonMesh mesh;
	const Built_t built = Triangles(mesh, {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}});
	PolygonMeshHandleList_t list;
	for (int i = 0; i < 3; ++i)
		list.AddToTail(built.m_Vertices[size_t(3 * i)]);
	PolygonMeshHandleList_t out;
	EXPECT_EQ(mesh.MergeVerticesWithinDistance(list, 1.0f, false, false, &out), 2);
	ASSERT_EQ(out.Count(), 2);
	EXPECT_EQ(out[1], built.m_Vertices[6]); // alone in its cluster, still listed
	EXPECT_EQ(mesh.GetVertexCount(), 8);
}

TEST(PolygonMeshWeld, DistanceEdgeCases)
{
	struct Case_t
	{
		const char* m_pszName;
		float m_flGap;
		float m_flDistance;
		int m_nExpected;
	};
	const Case_t cases[] = {
		{"coincident at distance 0", 0.0f, 0.0f, 2},
		{"apart at distance 0", 0.001f, 0.0f, 0},
		{"exactly at the distance", 0.5f, 0.5f, 2},
		{"beyond the distance", 0.5f, 0.49f, 0},
		{"negative distance takes all", 5.0f, -1.0f, 2},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const Built_t built = Triangles(mesh, {{0, 0, 0}, {c.m_flGap, 0, 0}});
		PolygonMeshHandleList_t list;
		list.AddToTail(built.m_Vertices[0]);
		list.AddToTail(built.m_Vertices[3]);
		EXPECT_EQ(mesh.MergeVerticesWithinDistance(list, c.m_flDistance, false, true, nullptr), c.m_nExpected);
		EXPECT_EQ(mesh.GetVertexCount(), c.m_nExpected ? 5 : 6);
	}
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	PolygonMeshHandleList_t one;
	one.AddToTail(quad.m_Vertices[0]);
	one.AddToTail(VertexHandle_t{});
	EXPECT_EQ(mesh.MergeVerticesWithinDistance(one, 10.0f, false, true, nullptr), 0);
}

namespace
{
// One seven-sided face (q0, q1, q2, a, n, b, q3) whose corners a and b lie on one point and are both beside n:
// the face runs out from a to n and straight back to b. Welding a and b bridges the one open edge between
// them with a triangle (a, b, n); collapsing that would leave the face turning back on itself along the
// edge to n, so the weld must be refused. With bTriangle the triangle (a, b, n) is part of the mesh, so a
// and b are joined by an edge and the weld is that edge's collapse.
struct NotchFixture_t
{
	CPolygonMesh mesh;
	Built_t built;
	VertexHandle_t a, n, b;
	explicit NotchFixture_t(bool bTriangle)
	{
		std::vector<std::vector<int>> faces = {{0, 1, 2, 3, 4, 5, 6}};
		if (bTriangle)
			faces.push_back({3, 5, 4});
		built = Build(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 2, 0}, {2, 3, 0}, {2, 2, 0}, {0, 4, 0}}, faces);
		a = built.m_Vertices[3];
		n = built.m_Vertices[4];
		b = built.m_Vertices[5];
	}
};

enum class WeldCall_t
{
	MergeAB,
	MergeBA,
	WithinDistance,
	AllInOneCluster,
	CollapseAB,
	CheckOnlyCollapseAB,
};
} // namespace

// Welds and collapses whose triangle fills a notch of another face are refused and leave the mesh exactly as
// it was (they used to leave a half-edge whose next is its own opposite inside the face).
TEST(PolygonMeshMerge, WeldThatWouldFoldAFaceBackOnItselfIsRefused)
{
	struct Case_t
	{
		const char* m_pszName;
		bool m_bTriangle;
		WeldCall_t m_Call;
	};
	const Case_t cases[] = {
		{"bridge a to b", false, WeldCall_t::MergeAB},
		{"bridge b to a", false, WeldCall_t::MergeBA},
		{"weld within 0.001", false, WeldCall_t::WithinDistance},
		{"one cluster of a and b", false, WeldCall_t::AllInOneCluster},
		{"joined a and b", true, WeldCall_t::MergeAB},
		{"joined b and a", true, WeldCall_t::MergeBA},
		{"joined, weld within 0.001", true, WeldCall_t::WithinDistance},
		{"collapse of a-b", true, WeldCall_t::CollapseAB},
		{"check-only collapse of a-b", true, WeldCall_t::CheckOnlyCollapseAB},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		NotchFixture_t f(c.m_bTriangle);
		CHalfEdgeMesh& t = f.mesh.m_Topology;
		const uint64 nVersion = f.mesh.GetTopologyVersion();
		const int nVertices = f.mesh.GetVertexCount(), nEdges = f.mesh.GetEdgeCount(), nFaces = f.mesh.GetFaceCount();
		const HalfEdgeHandle_t hAB = t.FindHalfEdgeBetweenVertices(f.a, f.b);
		PolygonMeshHandleList_t list;
		for (const VertexHandle_t& h : f.built.m_Vertices)
			list.AddToTail(h);
		PolygonMeshHandleList_t pair;
		pair.AddToTail(f.a);
		pair.AddToTail(f.b);
		VertexHandle_t hOut = f.n;
		switch (c.m_Call)
		{
		case WeldCall_t::MergeAB:
			EXPECT_FALSE(f.mesh.MergeVertices(f.a, f.b, 0.5f, &hOut));
			EXPECT_FALSE(hOut.HasIndex());
			break;
		case WeldCall_t::MergeBA:
			EXPECT_FALSE(f.mesh.MergeVertices(f.b, f.a, 0.5f, &hOut));
			EXPECT_FALSE(hOut.HasIndex());
			break;
		case WeldCall_t::WithinDistance:
			EXPECT_EQ(f.mesh.MergeVerticesWithinDistance(list, 0.001f, false, true, nullptr), 0);
			break;
		case WeldCall_t::AllInOneCluster:
			EXPECT_EQ(f.mesh.MergeVerticesWithinDistance(pair, -1.0f, false, true, nullptr), 0);
			break;
		case WeldCall_t::CollapseAB:
			ASSERT_TRUE(hAB.HasIndex());
			EXPECT_FALSE(f.mesh.CollapseEdge(hAB, 0.5f, &hOut, nullptr));
			break;
		case WeldCall_t::CheckOnlyCollapseAB:
			ASSERT_TRUE(hAB.HasIndex());
			EXPECT_FALSE(t.CollapseEdge(t.GetEdgeFromHalfEdge(hAB), nullptr, true, nullptr));
			break;
		}
		EXPECT_EQ(f.mesh.GetTopologyVersion(), nVersion);
		EXPECT_EQ(f.mesh.GetVertexCount(), nVertices);
		EXPECT_EQ(f.mesh.GetEdgeCount(), nEdges);
		EXPECT_EQ(f.mesh.GetFaceCount(), nFaces);
		EXPECT_EQ(f.mesh.GetFaceVertexCount(f.built.m_Faces[0]), 7);
		EXPECT_TRUE(t.IsVertexValid(f.a) && t.IsVertexValid(f.b) && t.IsVertexValid(f.n));
		ExpectConsistent(f.mesh);
	}
}

// The fold test leaves alone the collapses that fold a triangle cleanly: a lone triangle (its boundary loop is
// the triangle's other side) and a triangle beside a larger face, which loses only itself.
TEST(PolygonMeshMerge, TrianglesThatFoldCleanlyStillCollapse)
{
	{
		CPolygonMesh mesh;
		const Built_t tri = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
		CUtlVector<EdgeMergeRecord_t> merges;
		VertexHandle_t hOut;
		ASSERT_TRUE(mesh.CollapseEdge(mesh.m_Topology.FindHalfEdgeBetweenVertices(tri.m_Vertices[0], tri.m_Vertices[1]), 0.5f,
			&hOut, &merges));
		EXPECT_EQ(mesh.GetFaceCount(), 0);
		EXPECT_EQ(merges.Count(), 2);
		ExpectConsistent(mesh);
	}
	{
		// Triangle (1, 4, 2) beside the quad (0, 1, 2, 3) along 1-2: welding 1 and 4 removes the triangle only.
		CPolygonMesh mesh;
		const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}}, {{0, 1, 2, 3}, {1, 4, 2}});
		VertexHandle_t hOut;
		ASSERT_TRUE(mesh.MergeVertices(built.m_Vertices[1], built.m_Vertices[4], 0.5f, &hOut));
		EXPECT_EQ(mesh.GetFaceCount(), 1);
		EXPECT_EQ(mesh.GetFaceVertexCount(built.m_Faces[0]), 4);
		EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(built.m_Faces[1]));
		ExpectConsistent(mesh);
	}
}

namespace
{
// Everything an edge merge may touch, bit for bit: the three component lists with their slots, serials and free
// lists, the owners of every data set and the stored positions.
struct MeshState_t
{
	std::vector<uint32> m_Topology;
	std::vector<uint32> m_Owners;
	std::vector<float> m_Positions;
	bool operator==(const MeshState_t&) const = default;
};

template <class T, class F>
void AppendList(const CHalfEdgeComponentList<T>& list, std::vector<uint32>& out, F&& fields)
{
	out.push_back(uint32(list.m_Records.Count()));
	for (const T& record : list.m_Records)
		fields(record);
	out.push_back(uint32(list.m_Slots.Count()));
	for (const ComponentSlot_t& slot : list.m_Slots)
	{
		out.push_back(uint32(slot.m_nRecordIndex));
		out.push_back(slot.m_nHandle);
	}
	out.push_back(uint32(list.m_nFreeHead));
	out.push_back(uint32(list.m_nFreeTail));
}

MeshState_t StateOf(const CPolygonMesh& mesh, bool bWithData = true)
{
	MeshState_t state;
	std::vector<uint32>& t = state.m_Topology;
	AppendList(mesh.m_Topology.m_Vertices, t, [&](const Vertex_t& v) {
		t.insert(t.end(), {v.m_hHalfEdge.m_nHandle, uint32(v.m_nData), uint32(v.m_nSlot)});
	});
	AppendList(mesh.m_Topology.m_HalfEdges, t, [&](const HalfEdge_t& h) {
		t.insert(t.end(), {h.m_hVertex.m_nHandle, h.m_hOpposite.m_nHandle, h.m_hNext.m_nHandle, h.m_hFace.m_nHandle,
							  uint32(h.m_Data.m_nEdgeDataIndex), uint32(h.m_Data.m_nFaceVertexDataIndex), uint32(h.m_nSlot)});
	});
	AppendList(mesh.m_Topology.m_Faces, t, [&](const Face_t& f) {
		t.insert(t.end(), {f.m_hHalfEdge.m_nHandle, uint32(f.m_nData), uint32(f.m_nSlot)});
	});
	if (!bWithData)
		return state;
	for (const CPolygonMeshComponentData* pData : {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		state.m_Owners.push_back(uint32(pData->m_Owners.Count()));
		for (const ComponentHandleWithListPointer_t& h : pData->m_Owners)
			state.m_Owners.push_back(h.m_nHandle);
	}
	PolygonMeshHandleList_t vertices;
	mesh.m_Topology.GetAllVertices(vertices);
	for (const VertexHandle_t& h : vertices)
	{
		const Vector p = Position(mesh, h);
		state.m_Positions.insert(state.m_Positions.end(), {p.x, p.y, p.z});
	}
	return state;
}

struct MergeFixture_t
{
	const char* m_pszName;
	std::vector<Vector> m_Positions;
	std::vector<std::vector<int>> m_Faces;
};

// Pieces whose borders meet or nearly meet in the ways a seam weld runs into: tiles side by side, corners of four
// pieces around a point, a notch, a fan of triangles, a strip bent back on itself.
std::vector<MergeFixture_t> MergeFixtures()
{
	std::vector<MergeFixture_t> fixtures;
	{
		// Two 1 x 2 tiles with their own vertices along x = 1.
		MergeFixture_t f{"tiles", {}, {}};
		for (int tile = 0; tile < 2; ++tile)
		{
			const int base = int(f.m_Positions.size());
			for (int y = 0; y < 3; ++y)
				for (int x = 0; x < 2; ++x)
					f.m_Positions.push_back(Vector(float(tile + x), float(y), 0));
			for (int y = 0; y < 2; ++y)
				f.m_Faces.push_back({base + 2 * y, base + 2 * y + 1, base + 2 * y + 3, base + 2 * y + 2});
		}
		fixtures.push_back(f);
	}
	fixtures.push_back({"four corners",
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0},
			{1, 2, 0}, {0, 2, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
		{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}});
	fixtures.push_back({"notch",
		{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}, {0.5f, 1.5f, 0}},
		{{0, 1, 4, 5}, {1, 2, 3, 4}, {4, 3, 6}, {5, 4, 7}}});
	fixtures.push_back({"fan",
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}, {0, 0, 0}, {-1, 0, 0}, {-1, -1, 0}},
		{{0, 1, 2}, {3, 2, 4}, {3, 4, 5}, {6, 5, 7}, {6, 7, 8}}});
	fixtures.push_back({"bent strip",
		{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {1.5f, 2, 0}},
		{{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {5, 6, 8}}});
	return fixtures;
}

void OpenHalfEdgesOf(const CPolygonMesh& mesh, std::vector<HalfEdgeHandle_t>* out)
{
	PolygonMeshHandleList_t halfEdges;
	mesh.m_Topology.GetAllHalfEdges(halfEdges);
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		if (!mesh.m_Topology.GetHalfEdgeFace(h).HasIndex())
			out->push_back(h);
	}
}
} // namespace

// Every pair of open sides of every fixture: the merge answers as the topology's own weld does; a refused merge
// leaves the mesh bit for bit as it was, even where the first weld of the seam had been done before the second
// was refused; a merge that is made leaves the same records, slots and serials as the weld made directly.
TEST(PolygonMeshMerge, EdgeMergeIsWholeOrNothing)
{
	int nRefused = 0, nRefusedAfterChanges = 0, nMerged = 0;
	for (const MergeFixture_t& fixture : MergeFixtures())
	{
		CPolygonMesh probe;
		Build(probe, fixture.m_Positions, fixture.m_Faces);
		std::vector<HalfEdgeHandle_t> open;
		OpenHalfEdgesOf(probe, &open);
		for (size_t i = 0; i < open.size(); ++i)
		{
			for (size_t j = 0; j < open.size(); ++j)
			{
				if (i == j)
					continue;
				SCOPED_TRACE(testing::Message() << fixture.m_pszName << ": open sides " << i << " and " << j);
				CPolygonMesh mesh, direct;
				Build(mesh, fixture.m_Positions, fixture.m_Faces);
				Build(direct, fixture.m_Positions, fixture.m_Faces);
				const MeshState_t before = StateOf(mesh);
				const uint64 nVersion = mesh.GetTopologyVersion();
				const bool bDirect = direct.m_Topology.MergeEdges(open[i], open[j], nullptr, nullptr);
				HalfEdgeHandle_t hOut;
				const bool bMerged = mesh.MergeEdges(open[i], open[j], 0.5f, &hOut);
				EXPECT_EQ(bMerged, bDirect);
				if (!bMerged)
				{
					++nRefused;
					EXPECT_EQ(hOut, InvalidHalfEdgeHandle());
					EXPECT_TRUE(StateOf(mesh) == before);
					if (mesh.GetTopologyVersion() != nVersion)
						++nRefusedAfterChanges;
					continue;
				}
				++nMerged;
				EXPECT_TRUE(StateOf(mesh, false) == StateOf(direct, false));
				ExpectConsistent(mesh);
			}
		}
	}
	EXPECT_GT(nMerged, 0);
	EXPECT_GT(nRefused, 0);
	// The refusals that came after steps of the weld had been made are the ones that need taking back.
	EXPECT_GT(nRefusedAfterChanges, 0);
}
