// Loops and rings cut down to a selection, edge loops between selected edges, edge end points and faces in a box.
#include "dravikpolymeshtestsupport.h"

#include <appframework/convar.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <appframework/interfaces.h>
#include <plinth0/interface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace DravikMeshTest;

namespace
{
// Switches the loop trimming to counting edges for the life of the object.
class CCountModeScope
{
public:
	CCountModeScope()
	{
		m_pStore = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
		m_pPrevious = g_pCVar;
		g_pCVar = m_pStore;
		if (!dravik_use_minimum_element_count_for_loop.IsValid())
			GetConVarRegistrar().Register(0);
		m_bOk = m_pStore && m_pStore->SetConVarValueFromText(
		                        m_pStore->FindConVar("dravik_use_minimum_element_count_for_loop"), "1");
	}
	~CCountModeScope()
	{
		if (m_pStore)
			m_pStore->SetConVarValueFromText(m_pStore->FindConVar("dravik_use_minimum_element_count_for_loop"), "0");
		g_pCVar = m_pPrevious;
	}
	bool IsOk() const { return m_bOk; }

private:
	ICvar* m_pStore = nullptr;
	ICvar* m_pPrevious = nullptr;
	bool m_bOk = false;
};

// One octagonal face whose sides e0..e7 run v0 -> v1 ... v7 -> v0: four unit sides along X, then 10, 2, 2, 10.
struct Octagon_t
{
	Built_t m_Built;
	PolygonMeshHandleList_t m_Sides;
};

Octagon_t Octagon(CDravikPolyMesh& mesh)
{
	Octagon_t out;
	out.m_Built =
	    Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {4, 10, 0}, {2, 10, 0}, {0, 10, 0}},
	          {{0, 1, 2, 3, 4, 5, 6, 7}});
	for (int i = 0; i < 8; ++i)
		out.m_Sides.AddToTail(
		    mesh.FindFaceHalfEdgeToVertex(out.m_Built.m_Vertices[size_t((i + 1) % 8)], out.m_Built.m_Faces[0]));
	return out;
}

PolygonMeshHandleList_t Pick(const PolygonMeshHandleList_t& from, const std::vector<int>& positions)
{
	PolygonMeshHandleList_t out;
	for (int i : positions)
		out.AddToTail(from[i]);
	return out;
}

// Edges compared as edges: either half-edge names one.
std::vector<uint32> EdgeWords(const CPolygonMesh& mesh, const PolygonMeshHandleList_t& edges)
{
	std::vector<uint32> out;
	for (const EdgeHandle_t& h : edges)
		out.push_back(mesh.m_Topology.GetEdgeFromHalfEdge(h).m_nHandle);
	return out;
}

// A band of eight quads round the Z axis: vertex i at angle i * 45 degrees (z = 0), i + 8 above it (z = 1).
Built_t Tube(CDravikPolyMesh& mesh)
{
	std::vector<Vector> p;
	for (int z = 0; z < 2; ++z)
	{
		for (int i = 0; i < 8; ++i)
		{
			const float a = float(i) * 0.78539816f;
			p.push_back(Vector(std::cos(a), std::sin(a), float(z)));
		}
	}
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < 8; ++i)
		faces.push_back({i, (i + 1) % 8, 8 + (i + 1) % 8, 8 + i});
	return Build(mesh, p, faces);
}
} // namespace

TEST(DravikPolyMeshLoops, ClosedLoopLosesItsHeaviestGap)
{
	CDravikPolyMesh mesh;
	const Octagon_t octagon = Octagon(mesh);
	PolygonMeshHandleList_t out;

	// Length mode: the gap e5..e7 (2 + 2 + 10, closed by e0) outweighs e1..e3 (3, closed by e4 = 10, plus e0).
	EXPECT_FALSE(mesh.TrimLoopToSelection(octagon.m_Sides, Pick(octagon.m_Sides, {0, 4}), out));
	EXPECT_EQ(EdgeWords(mesh, out), EdgeWords(mesh, Pick(octagon.m_Sides, {0, 1, 2, 3, 4})));

	// Selected edges at 0 and 2: the five-edge gap goes in either mode.
	EXPECT_FALSE(mesh.TrimLoopToSelection(octagon.m_Sides, Pick(octagon.m_Sides, {2, 0}), out));
	EXPECT_EQ(EdgeWords(mesh, out), EdgeWords(mesh, Pick(octagon.m_Sides, {0, 1, 2})));

	CCountModeScope countMode;
	ASSERT_TRUE(countMode.IsOk());
	// Count mode: both gaps hold three edges; the first one goes.
	EXPECT_FALSE(mesh.TrimLoopToSelection(octagon.m_Sides, Pick(octagon.m_Sides, {0, 4}), out));
	EXPECT_EQ(EdgeWords(mesh, out), EdgeWords(mesh, Pick(octagon.m_Sides, {0, 4, 5, 6, 7})));
	EXPECT_FALSE(mesh.TrimLoopToSelection(octagon.m_Sides, Pick(octagon.m_Sides, {0, 2}), out));
	EXPECT_EQ(EdgeWords(mesh, out), EdgeWords(mesh, Pick(octagon.m_Sides, {0, 1, 2})));
}

TEST(DravikPolyMeshLoops, OpenPathKeepsTheSpanBetweenSelectedEdges)
{
	CDravikPolyMesh mesh;
	const Octagon_t octagon = Octagon(mesh);
	const PolygonMeshHandleList_t path = Pick(octagon.m_Sides, {0, 1, 2, 3, 4, 5, 6});
	PolygonMeshHandleList_t out;
	EXPECT_FALSE(mesh.TrimLoopToSelection(path, Pick(octagon.m_Sides, {5, 2}), out));
	EXPECT_EQ(EdgeWords(mesh, out), EdgeWords(mesh, Pick(octagon.m_Sides, {2, 3, 4, 5})));

	// Selected edges that already form one path: the whole path, unchanged.
	EXPECT_TRUE(mesh.TrimLoopToSelection(path, Pick(octagon.m_Sides, {2, 3}), out));
	EXPECT_EQ(EdgeWords(mesh, out), EdgeWords(mesh, path));
	EXPECT_TRUE(mesh.TrimLoopToSelection(octagon.m_Sides, Pick(octagon.m_Sides, {6, 7, 0}), out));
	EXPECT_EQ(out.Count(), 8);
}

TEST(DravikPolyMeshLoops, FaceRingsTrimLikeLoops)
{
	CDravikPolyMesh strip;
	const Built_t built = QuadStrip(strip, 6);
	const PolygonMeshHandleList_t ring = List(
	    {built.m_Faces[0], built.m_Faces[1], built.m_Faces[2], built.m_Faces[3], built.m_Faces[4], built.m_Faces[5]});
	PolygonMeshHandleList_t out;
	EXPECT_FALSE(strip.TrimFaceRingToSelection(ring, List({built.m_Faces[4], built.m_Faces[1]}), out));
	EXPECT_EQ(EdgeWords(strip, out).size(), 4u);
	ASSERT_EQ(out.Count(), 4);
	EXPECT_EQ(out[0], built.m_Faces[1]);
	EXPECT_EQ(out[3], built.m_Faces[4]);
	EXPECT_TRUE(strip.TrimFaceRingToSelection(ring, List({built.m_Faces[2], built.m_Faces[1]}), out));
	EXPECT_EQ(out.Count(), 6);

	CDravikPolyMesh tube;
	const Built_t band = Tube(tube);
	PolygonMeshHandleList_t closed;
	for (const FaceHandle_t& h : band.m_Faces)
		closed.AddToTail(h);
	EXPECT_FALSE(tube.TrimFaceRingToSelection(closed, List({band.m_Faces[0], band.m_Faces[2]}), out));
	ASSERT_EQ(out.Count(), 3);
	EXPECT_EQ(out[0], band.m_Faces[0]);
	EXPECT_EQ(out[1], band.m_Faces[1]);
	EXPECT_EQ(out[2], band.m_Faces[2]);
}

TEST(DravikPolyMeshLoops, LoopsBetweenSelectedEdges)
{
	CDravikPolyMesh mesh;
	const Built_t band = Tube(mesh);
	// Two top edges with one edge between them: the open loop of the top is cut to those three.
	const HalfEdgeHandle_t hA = mesh.m_Topology.FindHalfEdgeBetweenVertices(band.m_Vertices[8], band.m_Vertices[9]);
	const HalfEdgeHandle_t hB = mesh.m_Topology.FindHalfEdgeBetweenVertices(band.m_Vertices[10], band.m_Vertices[11]);
	const HalfEdgeHandle_t hBetween =
	    mesh.m_Topology.FindHalfEdgeBetweenVertices(band.m_Vertices[9], band.m_Vertices[10]);
	PolygonMeshHandleList_t out;
	mesh.SelectLoopsBetweenEdges(List({hA, hB}), out);
	std::vector<uint32> words = EdgeWords(mesh, out);
	std::vector<uint32> expected = EdgeWords(mesh, List({hA, hB, hBetween}));
	std::sort(words.begin(), words.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(words, expected);

	// A selection that already closes a loop is the loop.
	PolygonMeshHandleList_t top;
	for (int i = 0; i < 8; ++i)
		top.AddToTail(mesh.m_Topology.FindHalfEdgeBetweenVertices(band.m_Vertices[size_t(8 + i)],
		                                                          band.m_Vertices[size_t(8 + (i + 1) % 8)]));
	mesh.SelectLoopsBetweenEdges(top, out);
	EXPECT_EQ(out.Count(), 8);
}

TEST(DravikPolyMeshLoops, EdgeLengthAndEndPoints)
{
	CDravikPolyMesh mesh;
	const Octagon_t octagon = Octagon(mesh);
	EXPECT_FLOAT_EQ(mesh.GetEdgeLength(octagon.m_Sides[4]), 10.0f);
	EXPECT_FLOAT_EQ(mesh.GetEdgeLength(octagon.m_Sides[5]), 2.0f);
	EXPECT_EQ(mesh.GetEdgeLength(InvalidHalfEdgeHandle()), 0.0f);
	Vector a(7, 7, 7), b(7, 7, 7);
	mesh.GetEdgeEndPoints(octagon.m_Sides[4], Translation(Vector(0, 0, 1)), a, b);
	EXPECT_EQ(a, Vector(4, 0, 1));
	EXPECT_EQ(b, Vector(4, 10, 1));
	a = b = Vector(7, 7, 7);
	mesh.GetEdgeEndPoints(InvalidHalfEdgeHandle(), Identity(), a, b);
	EXPECT_EQ(a, Vector(7, 7, 7));
	EXPECT_EQ(b, Vector(7, 7, 7));
}

TEST(DravikPolyMeshLoops, FacesTouchedByABox)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 3);
	const PolygonMeshHandleList_t all = List({built.m_Faces[0], built.m_Faces[1], built.m_Faces[2]});
	struct Case_t
	{
		const char* m_pName;
		Vector m_vMins, m_vMaxs;
		std::vector<int> m_Expected;
	};
	const Case_t cases[] = {
	    {"a corner inside, bounds included", {3, 1, 0}, {4, 2, 1}, {2}},
	    {"no corner inside, boxes cross", {0.2f, 0.2f, -1}, {0.8f, 0.8f, 1}, {0}},
	    {"boxes only touch", {0.2f, 1, -1}, {0.8f, 2, 1}, {}},
	    {"a corner shared by two faces", {0.9f, -0.1f, -0.1f}, {1.1f, 0.1f, 0.1f}, {0, 1}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		PolygonMeshHandleList_t out;
		mesh.FindFacesInBox(c.m_vMins, c.m_vMaxs, Identity(), all, out);
		ASSERT_EQ(out.Count(), int(c.m_Expected.size()));
		for (size_t i = 0; i < c.m_Expected.size(); ++i)
			EXPECT_EQ(out[int(i)], built.m_Faces[size_t(c.m_Expected[i])]);
	}
	// The transform applies to the faces: shifted by (10, 0, 0), only the last quad reaches x >= 12.5.
	PolygonMeshHandleList_t out;
	mesh.FindFacesInBox(Vector(12.5f, -1, -1), Vector(20, 2, 1), Translation(Vector(10, 0, 0)), all, out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_EQ(out[0], built.m_Faces[2]);
}

TEST(DravikPolyMeshLoops, SeparateTubesTrimToTheirOwnSelectedEdges)
{
	// Two tubes in one mesh, their selected top edges interleaved (and one listed twice): each open top loop is cut
	// to the stretch between its own two edges, never to a neighbour's.
	CDravikPolyMesh mesh;
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (int t = 0; t < 2; ++t)
	{
		const int base = int(p.size());
		for (int z = 0; z < 2; ++z)
		{
			for (int i = 0; i < 8; ++i)
			{
				const float a = float(i) * 0.78539816f;
				p.push_back(Vector(float(t) * 5.0f + std::cos(a), std::sin(a), float(z)));
			}
		}
		for (int i = 0; i < 8; ++i)
			faces.push_back({base + i, base + (i + 1) % 8, base + 8 + (i + 1) % 8, base + 8 + i});
	}
	const Built_t built = Build(mesh, p, faces);
	auto top = [&](int t, int i)
	{
		return mesh.m_Topology.FindHalfEdgeBetweenVertices(built.m_Vertices[size_t(t * 16 + 8 + i % 8)],
		                                                   built.m_Vertices[size_t(t * 16 + 8 + (i + 1) % 8)]);
	};
	PolygonMeshHandleList_t out;
	mesh.SelectLoopsBetweenEdges(List({top(0, 0), top(1, 4), top(0, 2), top(1, 6), top(1, 4)}), out);
	std::vector<uint32> words = EdgeWords(mesh, out);
	std::vector<uint32> expected =
	    EdgeWords(mesh, List({top(0, 0), top(0, 1), top(0, 2), top(1, 4), top(1, 5), top(1, 6)}));
	std::sort(words.begin(), words.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(words, expected);
}
