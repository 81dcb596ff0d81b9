// The weld's grouping answers the same whether it searches a few candidates directly or many through the k-d tree,
// and welds that move the fan of a vertex report every face around it, however many there are, the same with the
// direct record access as through the journaled one.
#include "polygonmeshtestsupport.h"

#include <meshtestsupport/polygonmeshstate.h>

#include <cmath>

using namespace PolygonMeshTest;

namespace
{
// Separate triangles, each with its first corner at one of the given points; the other corners point away.
Built_t CornerTriangles(CPolygonMesh& mesh, const std::vector<Vector>& corners)
{
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (size_t i = 0; i < corners.size(); ++i)
	{
		const Vector c = corners[i];
		const float a = 6.2831853f * float(i) / float(corners.size());
		const Vector out(std::cos(a), std::sin(a), 0.25f);
		const Vector side(-out.y, out.x, 0);
		p.push_back(c);
		p.push_back(c + out * 3.0f - side * 0.5f);
		p.push_back(c + out * 3.0f + side * 0.5f);
		faces.push_back({int(3 * i), int(3 * i + 1), int(3 * i + 2)});
	}
	return Build(mesh, p, faces);
}

struct WeldOutcome_t
{
	int m_nCount = 0;
	int m_nVertices = 0;
	std::vector<Vector> m_Representatives;
};

// Welds the first corner of every triangle, plus nExtra lone corners of far-away triangles listed after them.
WeldOutcome_t WeldCorners(const std::vector<Vector>& corners, float flDistance, int nExtra)
{
	std::vector<Vector> all = corners;
	for (int i = 0; i < nExtra; ++i)
		all.push_back(Vector(1000.0f + 50.0f * float(i), -500.0f, 7.0f));
	CPolygonMesh mesh;
	const Built_t built = CornerTriangles(mesh, all);
	PolygonMeshHandleList_t list;
	for (size_t i = 0; i < all.size(); ++i)
		list.AddToTail(built.m_Vertices[3 * i]);
	PolygonMeshHandleList_t out;
	WeldOutcome_t outcome;
	outcome.m_nCount = mesh.MergeVerticesWithinDistance(list, flDistance, false, true, &out);
	outcome.m_nVertices = mesh.GetVertexCount() - 3 * nExtra;
	// The far corners are alone; only the representatives of the near ones are compared.
	for (const VertexHandle_t& h : out)
	{
		const Vector v = Position(mesh, h);
		if (v.x < 900.0f)
			outcome.m_Representatives.push_back(v);
	}
	return outcome;
}
} // namespace

TEST(PolygonMeshWeldSearch, FewAndManyCandidatesGroupAlike)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<Vector> m_Corners;
		float m_flDistance;
	};
	const Case_t cases[] = {
		{"exactly at the distance on each axis",
			{{0, 0, 0}, {0.5f, 0, 0}, {10, 0, 0}, {10, -0.5f, 0}, {20, 0, 0}, {20, 0, 0.5f}}, 0.5f},
		{"just beyond on one axis", {{0, 0, 0}, {0.5001f, 0, 0}, {0, 0.25f, 0}}, 0.5f},
		{"inside the box, outside the sphere", {{0, 0, 0}, {0.4f, 0.4f, 0}, {0.1f, 0, 0}}, 0.5f},
		{"a chain is not one cluster", {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}, {1.8f, 0, 0}}, 1.0f},
		{"coincident only at distance 0", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2.0001f}}, 0.0f},
		{"two clusters side by side", {{0, 0, 0}, {5, 0, 0}, {5.01f, 0.01f, 0}, {0.01f, 0, 0}}, 0.1f},
		{"infinite coordinates", {{INFINITY, 0, 0}, {INFINITY, 0, 0}, {0, 0, 0}}, 0.5f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		// 70 extra corners put the list past the size that is searched directly.
		const WeldOutcome_t few = WeldCorners(c.m_Corners, c.m_flDistance, 0);
		const WeldOutcome_t many = WeldCorners(c.m_Corners, c.m_flDistance, 70);
		EXPECT_EQ(few.m_nCount, many.m_nCount);
		EXPECT_EQ(few.m_nVertices, many.m_nVertices);
		ASSERT_EQ(few.m_Representatives.size(), many.m_Representatives.size());
		for (size_t i = 0; i < few.m_Representatives.size(); ++i)
		{
			EXPECT_EQ(few.m_Representatives[i].x, many.m_Representatives[i].x);
			EXPECT_EQ(few.m_Representatives[i].y, many.m_Representatives[i].y);
			EXPECT_EQ(few.m_Representatives[i].z, many.m_Representatives[i].z);
		}
	}
	// The outcomes themselves, so that agreeing on a wrong answer fails too. (Every cluster is a pair: two
	// separate triangles always splice.)
	EXPECT_EQ(WeldCorners(cases[0].m_Corners, 0.5f, 0).m_nCount, 6);
	EXPECT_EQ(WeldCorners(cases[1].m_Corners, 0.5f, 0).m_nCount, 2);
	EXPECT_EQ(WeldCorners(cases[2].m_Corners, 0.5f, 0).m_nCount, 2);
	EXPECT_EQ(WeldCorners(cases[3].m_Corners, 1.0f, 0).m_nCount, 4);
	EXPECT_EQ(WeldCorners(cases[4].m_Corners, 0.0f, 0).m_nCount, 2);
	EXPECT_EQ(WeldCorners(cases[5].m_Corners, 0.1f, 0).m_nCount, 4);
	EXPECT_EQ(WeldCorners(cases[6].m_Corners, 0.5f, 0).m_nCount, 2);
}

// A distance that is no number holds no vertex within it, not every vertex as a negative one does: a weld
// tolerance read as NaN welds nothing and hands every vertex back, however many there are and wherever they lie.
TEST(PolygonMeshWeldSearch, DistanceThatIsNoNumberWeldsNothing)
{
	const std::vector<Vector> corners = {{0, 0, 0}, {0, 0, 0}, {0.01f, 0, 0}, {5, 0, 0}};
	for (const int nExtra : {0, 70})
	{
		SCOPED_TRACE(nExtra);
		const WeldOutcome_t outcome = WeldCorners(corners, NAN, nExtra);
		EXPECT_EQ(outcome.m_nCount, 0);
		EXPECT_EQ(outcome.m_nVertices, 3 * int(corners.size()));
		EXPECT_EQ(outcome.m_Representatives.size(), corners.size());
	}
	// A negative distance still welds the listed vertices into one.
	EXPECT_EQ(WeldCorners(corners, -1.0f, 0).m_nCount, int(corners.size()));
}

// Handles of vertices gone before the weld are passed over wherever they stand in the list: the weld ends as that of
// the live ones alone.
TEST(PolygonMeshWeldSearch, ListedVerticesThatAreGoneArePassedOver)
{
	// Six corners to weld, and two far triangles whose first corners are welded beforehand (their handles are gone).
	const std::vector<Vector> corners = {{0, 0, 0}, {0.001f, 0, 0}, {5, 0, 0}, {5, 0.002f, 0}, {9, 9, 9}, {0, 0.001f, 0},
	                                     {100, 0, 0}, {100, 0, 0.001f}};
	const size_t nListed = 6;
	struct Outcome_t
	{
		std::vector<unsigned char> m_State;
		int m_nWelded = 0;
		std::vector<uint32> m_Out;
	};
	const auto run = [&](bool bWithGone) {
		CPolygonMesh mesh;
		const Built_t built = CornerTriangles(mesh, corners);
		VertexHandle_t hPre;
		EXPECT_TRUE(mesh.MergeVertices(built.m_Vertices[3 * 6], built.m_Vertices[3 * 7], 0.5f, &hPre));
		const VertexHandle_t hGoneA = built.m_Vertices[3 * 6], hGoneB = built.m_Vertices[3 * 7];
		EXPECT_FALSE(mesh.m_Topology.IsVertexValid(hGoneA));
		PolygonMeshHandleList_t list, out;
		if (bWithGone)
			list.AddToTail(hGoneA);
		for (size_t i = 0; i < nListed; ++i)
		{
			list.AddToTail(built.m_Vertices[3 * i]);
			if (bWithGone && i == 2)
				list.AddToTail(hGoneB);
		}
		if (bWithGone)
			list.AddToTail(hGoneA);
		Outcome_t outcome;
		outcome.m_nWelded = mesh.MergeVerticesWithinDistance(list, 0.01f, false, true, &out);
		outcome.m_State = MeshTestSupport::PolygonMeshStateBytes(mesh);
		for (const VertexHandle_t& h : out)
			outcome.m_Out.push_back(h.m_nHandle);
		return outcome;
	};
	const Outcome_t live = run(false);
	const Outcome_t withGone = run(true);
	EXPECT_TRUE(withGone.m_State == live.m_State);
	EXPECT_EQ(withGone.m_Out, live.m_Out);
	EXPECT_EQ(withGone.m_nWelded, live.m_nWelded);
	// The weld itself: the first, second and last corners are one cluster, the third and fourth another, the fifth
	// alone. Two separate triangles splice, but a third one meets a vertex with two open sides and is refused: four
	// corners welded, three representatives and the refused corner out.
	EXPECT_EQ(live.m_nWelded, 4);
	EXPECT_EQ(live.m_Out.size(), 4u);
}

namespace
{
// Records the faces reported as about to change, in order.
struct FaceChangeStore_t : CHalfEdgeMesh::ITopologicalDataStore
{
	std::vector<FaceHandle_t> m_Changed;
	void OnVertexAdded(const VertexHandle_t&, const VertexHandle_t&) override {}
	void OnVertexRemoved(const VertexHandle_t&) override {}
	void OnEdgeAdded(const HalfEdgeHandle_t&, const HalfEdgeHandle_t&, const HalfEdgeHandle_t&, const HalfEdgeHandle_t&) override {}
	void OnEdgeRemoved(const HalfEdgeHandle_t&) override {}
	void OnFaceAdded(const FaceHandle_t&, const FaceHandle_t&) override {}
	void OnFaceRemoved(const FaceHandle_t&) override {}
	void OnFaceChanged(const FaceHandle_t& hFace) override { m_Changed.push_back(hFace); }
	void CopyFaceVertexData(const HalfEdgeHandle_t&, const HalfEdgeHandle_t&) override {}
	void ResetFaceVertexData(const HalfEdgeHandle_t&) override {}
};
} // namespace

TEST(PolygonMeshWeldSearch, MovingAFanReportsEveryFaceAroundIt)
{
	// A closed fan of n triangles around a centre vertex, moved onto a fresh vertex.
	for (const int n : {3, 16, 17, 40})
	{
		SCOPED_TRACE(n);
		CHalfEdgeMesh topology;
		std::vector<VertexHandle_t> v(size_t(n) + 1);
		ASSERT_TRUE(topology.AddVertices(n + 1, v.data()));
		for (int i = 0; i < n; ++i)
		{
			const VertexHandle_t loop[3] = {v[0], v[size_t(1 + i)], v[size_t(1 + (i + 1) % n)]};
			ASSERT_TRUE(topology.AddFace(loop, 3, nullptr, nullptr));
		}
		PolygonMeshHandleList_t expected;
		ASSERT_TRUE(topology.GetVertexFaces(v[0], expected));
		ASSERT_EQ(expected.Count(), n);

		FaceChangeStore_t store;
		topology.SetDataStore(&store);
		const VertexHandle_t hNew = topology.AllocateVertex(VertexHandle_t{});
		topology.ReplaceVertex(v[0], hNew);
		topology.SetDataStore(nullptr);
		ASSERT_EQ(store.m_Changed.size(), size_t(n));
		for (int i = 0; i < n; ++i)
			EXPECT_EQ(store.m_Changed[size_t(i)], expected[i]);
		// Every half-edge that ended at the old centre ends at the new vertex.
		PolygonMeshHandleList_t incoming;
		ASSERT_TRUE(topology.GetVertexIncomingHalfEdges(hNew, incoming));
		EXPECT_EQ(incoming.Count(), n);
		for (const HalfEdgeHandle_t& h : incoming)
			EXPECT_EQ(topology.GetHalfEdgeVertex(h), hNew);
	}
}

namespace
{
// The fans a vertex can have: the vertex moved is always v[0].
enum FanKind_t
{
	FAN_CLOSED,   // five triangles all round
	FAN_BORDER,   // three triangles of an open fan
	FAN_BOWTIE,   // two triangles that touch only at the vertex
	FAN_SPUR,     // one two-sided face whose edge carries it on both sides
	FAN_BARE_EDGE, // one edge with no face
	FAN_SPIKED    // a triangle with a spike into it from the vertex: the spike's face counts at the triangle's side only
};

std::vector<VertexHandle_t> BuildFan(CHalfEdgeMesh& topology, FanKind_t kind)
{
	std::vector<VertexHandle_t> v(7);
	topology.AddVertices(7, v.data());
	const auto triangle = [&](int a, int b, int c) {
		const VertexHandle_t loop[3] = {v[size_t(a)], v[size_t(b)], v[size_t(c)]};
		EXPECT_TRUE(topology.AddFace(loop, 3, nullptr, nullptr));
	};
	switch (kind)
	{
	case FAN_CLOSED:
		for (int i = 0; i < 5; ++i)
			triangle(0, 1 + i, 1 + (i + 1) % 5);
		break;
	case FAN_BORDER:
		for (int i = 0; i < 3; ++i)
			triangle(0, 1 + i, 2 + i);
		break;
	case FAN_BOWTIE:
		triangle(0, 1, 2);
		triangle(0, 3, 4);
		break;
	case FAN_SPIKED:
	{
		triangle(0, 1, 2);
		const HalfEdgeHandle_t hIn = topology.FindHalfEdgeBetweenVertices(v[2], v[0]);
		const HalfEdgeHandle_t hOut = topology.FindHalfEdgeBetweenVertices(v[0], v[1]);
		HalfEdgeHandle_t s1, s2, hNoDonor1, hNoDonor2;
		EXPECT_TRUE(topology.AllocateEdge(&s1, &s2, hNoDonor1, hNoDonor2));
		const FaceHandle_t hFace = topology.GetHalfEdgeFace(hIn);
		HalfEdge_t& out = topology.m_HalfEdges.Record(s1);
		HalfEdge_t& back = topology.m_HalfEdges.Record(s2);
		out.m_hVertex = v[5];
		back.m_hVertex = v[0];
		out.m_hFace = back.m_hFace = hFace;
		out.m_hNext = s2;
		back.m_hNext = hOut;
		topology.m_HalfEdges.Record(hIn).m_hNext = s1;
		topology.m_Vertices.Record(v[5]).m_hHalfEdge = s2;
		break;
	}
	case FAN_SPUR:
	case FAN_BARE_EDGE:
	{
		HalfEdgeHandle_t h1, h2, hNoDonor1, hNoDonor2;
		EXPECT_TRUE(topology.AllocateEdge(&h1, &h2, hNoDonor1, hNoDonor2));
		topology.m_HalfEdges.Record(h1).m_hVertex = v[1];
		topology.m_HalfEdges.Record(h2).m_hVertex = v[0];
		topology.m_Vertices.Record(v[0]).m_hHalfEdge = h1;
		topology.m_Vertices.Record(v[1]).m_hHalfEdge = h2;
		if (kind == FAN_SPUR)
		{
			const FaceHandle_t hFace = topology.AllocateFace(FaceHandle_t{});
			topology.m_HalfEdges.Record(h1).m_hFace = hFace;
			topology.m_HalfEdges.Record(h2).m_hFace = hFace;
			topology.m_Faces.Record(hFace).m_hHalfEdge = h1;
		}
		break;
	}
	}
	return v;
}

struct FanMove_t
{
	std::vector<uint32> m_Changed;
	std::vector<uint32> m_Records; // every half-edge's target, next, opposite and face, in record order
	uint32 m_nNewHalfEdge = 0;
};

FanMove_t MoveFan(FanKind_t kind, bool bInTrial)
{
	CHalfEdgeMesh topology;
	const std::vector<VertexHandle_t> v = BuildFan(topology, kind);
	const VertexHandle_t hNew = topology.AllocateVertex(VertexHandle_t{});
	FaceChangeStore_t store;
	topology.SetDataStore(&store);
	// A trial journals every write, so it takes the walk that fetches each record through the list.
	CHalfEdgeComponentJournal<HalfEdge_t> journal;
	if (bInTrial)
		journal.Begin(topology.m_HalfEdges);
	topology.ReplaceVertex(v[0], hNew);
	journal.End();
	topology.SetDataStore(nullptr);
	FanMove_t move;
	for (const FaceHandle_t& hFace : store.m_Changed)
		move.m_Changed.push_back(hFace.m_nHandle);
	for (const HalfEdge_t& he : topology.m_HalfEdges.m_Records)
	{
		for (const HalfEdgeHandle_t* h : {&he.m_hVertex, &he.m_hNext, &he.m_hOpposite, &he.m_hFace})
			move.m_Records.push_back(h->m_nHandle);
	}
	move.m_nNewHalfEdge = topology.GetVertexHalfEdge(hNew).m_nHandle;
	return move;
}
} // namespace

TEST(PolygonMeshWeldSearch, MovingAFanOutsideATrialMatchesTheJournaledMove)
{
	const struct
	{
		FanKind_t m_Kind;
		size_t m_nChanged;
	} cases[] = {{FAN_CLOSED, 5}, {FAN_BORDER, 3}, {FAN_BOWTIE, 2}, {FAN_SPUR, 1}, {FAN_BARE_EDGE, 0},
		{FAN_SPIKED, 1}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(int(c.m_Kind));
		const FanMove_t direct = MoveFan(c.m_Kind, false);
		const FanMove_t journaled = MoveFan(c.m_Kind, true);
		EXPECT_EQ(direct.m_Changed.size(), c.m_nChanged);
		EXPECT_EQ(direct.m_Changed, journaled.m_Changed);
		EXPECT_EQ(direct.m_Records, journaled.m_Records);
		EXPECT_EQ(direct.m_nNewHalfEdge, journaled.m_nNewHalfEdge);
		EXPECT_NE(direct.m_nNewHalfEdge, InvalidHalfEdgeHandle().m_nHandle);
	}
}
