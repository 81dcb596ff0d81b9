// Removing the centre vertex of a fan of many faces: triangles around it go, larger faces lose the corner, and
// every link left is whole (the removal detaches the centre's half-edges through a remembered rotation).
#include "polygonmeshtestsupport.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
enum FanShape_e
{
	FAN_OPEN_TRIANGLES,
	FAN_CLOSED_TRIANGLES,
	FAN_CLOSED_QUADS,
	FAN_ALTERNATING, // quad, triangle, quad, ... around a closed fan of an even count
};

struct FanCase_t
{
	FanShape_e m_eShape;
	int m_nFaces;
	bool m_bRemoveIsolated;
	int m_nFacesLeft;
	int m_nVerticesLeft;
	std::vector<int> m_BorderLoops; // lengths of the loops of open half-edges left, sorted
};

// Centre 0, rim 1..n (+1 when open), outer corners of the quads after the rim.
VertexHandle_t BuildFanForRemoval(CPolygonMesh& mesh, FanShape_e eShape, int n)
{
	const bool bClosed = eShape != FAN_OPEN_TRIANGLES;
	std::vector<VertexHandle_t> v(size_t(2 * n + 2));
	EXPECT_TRUE(mesh.AddVertices(int(v.size()), v.data()));
	const auto rim = [&](int i) { return v[size_t(1 + (bClosed ? i % n : i))]; };
	for (int i = 0; i < n; ++i)
	{
		const bool bQuad = eShape == FAN_CLOSED_QUADS || (eShape == FAN_ALTERNATING && i % 2 == 0);
		AddFaceResult_t result;
		if (bQuad)
		{
			const VertexHandle_t loop[4] = {v[0], rim(i), v[size_t(n + 2 + i) % v.size()], rim(i + 1)};
			EXPECT_TRUE(mesh.m_Topology.AddFace(loop, 4, nullptr, &result)) << i;
		}
		else
		{
			const VertexHandle_t loop[3] = {v[0], rim(i), rim(i + 1)};
			EXPECT_TRUE(mesh.m_Topology.AddFace(loop, 3, nullptr, &result)) << i;
		}
	}
	// Vertices no face uses go now, so the counts below are those of the fan.
	for (const VertexHandle_t& h : v)
		if (mesh.m_Topology.IsVertexValid(h) && !mesh.m_Topology.GetVertexHalfEdge(h).HasIndex())
			mesh.m_Topology.RemoveVertex(h, true);
	return v[0];
}

// Every link of the topology agrees with the others: opposites pair, next is one-to-one and stays on one face, a
// half-edge ends where its next starts, and each vertex's rotation meets every half-edge leaving it.
void ExpectWholeLinks(const CHalfEdgeMesh& t)
{
	PolygonMeshHandleList_t halfEdges;
	t.GetAllHalfEdges(halfEdges);
	std::map<uint32, int> preds;
	std::map<uint32, int> leaving;
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		const HalfEdgeHandle_t hO = t.GetHalfEdgeOpposite(h);
		const HalfEdgeHandle_t hN = t.GetHalfEdgeNext(h);
		ASSERT_TRUE(t.IsHalfEdgeValid(hO));
		ASSERT_TRUE(t.IsHalfEdgeValid(hN));
		EXPECT_EQ(t.GetHalfEdgeOpposite(hO), h);
		EXPECT_EQ(t.GetHalfEdgeVertex(h), t.GetHalfEdgeVertex(t.GetHalfEdgeOpposite(hN)));
		EXPECT_EQ(t.GetHalfEdgeFace(h), t.GetHalfEdgeFace(hN));
		++preds[hN.m_nHandle];
		++leaving[t.GetHalfEdgeVertex(hO).m_nHandle];
	}
	for (const auto& [nHandle, nCount] : preds)
		EXPECT_EQ(nCount, 1) << nHandle;
	PolygonMeshHandleList_t vertices;
	t.GetAllVertices(vertices);
	for (const VertexHandle_t& hV : vertices)
	{
		const auto it = leaving.find(hV.m_nHandle);
		const int nLeaving = it == leaving.end() ? 0 : it->second;
		EXPECT_EQ(t.GetVertexValence(hV), nLeaving);
		if (nLeaving > 0)
		{
			EXPECT_EQ(t.GetHalfEdgeVertex(t.GetHalfEdgeOpposite(t.GetVertexHalfEdge(hV))), hV);
		}
	}
}

std::vector<int> OpenLoopLengths(const CHalfEdgeMesh& t)
{
	PolygonMeshHandleList_t halfEdges;
	t.GetAllHalfEdges(halfEdges);
	std::vector<uint32> seen;
	std::vector<int> lengths;
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		if (t.GetHalfEdgeFace(h).HasIndex() || std::find(seen.begin(), seen.end(), h.m_nHandle) != seen.end())
			continue;
		int n = 0;
		HalfEdgeHandle_t c = h;
		do
		{
			seen.push_back(c.m_nHandle);
			++n;
			c = t.GetHalfEdgeNext(c);
		} while (c != h && n <= halfEdges.Count());
		lengths.push_back(n);
	}
	std::sort(lengths.begin(), lengths.end());
	return lengths;
}
} // namespace

TEST(PolygonMeshFanRemoval, CentreOfAFanOfManyFaces)
{
	const std::vector<FanCase_t> cases = {
		{FAN_OPEN_TRIANGLES, 40, true, 0, 0, {}},
		{FAN_OPEN_TRIANGLES, 40, false, 0, 41, {}},
		{FAN_CLOSED_TRIANGLES, 12, false, 0, 12, {}},
		{FAN_CLOSED_TRIANGLES, 200, true, 0, 0, {}},
		{FAN_CLOSED_QUADS, 12, true, 12, 24, {12, 24}},
		{FAN_CLOSED_QUADS, 40, false, 40, 80, {40, 80}},
		{FAN_CLOSED_QUADS, 200, true, 200, 400, {200, 400}},
		{FAN_ALTERNATING, 40, true, 20, 60, std::vector<int>(20, 3)},
		{FAN_ALTERNATING, 200, false, 100, 300, std::vector<int>(100, 3)},
	};
	for (const FanCase_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "shape " << int(c.m_eShape) << ", faces " << c.m_nFaces << ", isolated "
										<< c.m_bRemoveIsolated);
		CPolygonMesh mesh;
		const VertexHandle_t hCentre = BuildFanForRemoval(mesh, c.m_eShape, c.m_nFaces);
		ASSERT_EQ(mesh.m_Topology.GetFaceCount(), c.m_nFaces);
		ASSERT_TRUE(mesh.RemoveVertex(hCentre, c.m_bRemoveIsolated));
		const CHalfEdgeMesh& t = mesh.m_Topology;
		EXPECT_FALSE(t.IsVertexValid(hCentre));
		EXPECT_EQ(t.GetFaceCount(), c.m_nFacesLeft);
		EXPECT_EQ(t.GetVertexCount(), c.m_nVerticesLeft);
		ExpectWholeLinks(t);
		EXPECT_EQ(OpenLoopLengths(t), c.m_BorderLoops);
		PolygonMeshHandleList_t faces;
		t.GetAllFaces(faces);
		for (const FaceHandle_t& hFace : faces)
			EXPECT_EQ(t.GetFaceHalfEdgeCount(hFace), 3);
	}
}
