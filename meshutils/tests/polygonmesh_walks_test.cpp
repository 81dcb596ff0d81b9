// Walks of the topology: lookups, vertex fans (valence, vertex edges, incoming half-edges), conversions between
// component kinds, edge loops and rings, open chains, connected groups and path-or-loop ordering.
#include "polygonmeshtestutil.h"

#include <gtest/gtest.h>

using namespace polymeshtest;

namespace
{
// Reduces a list to its raw handle numbers, so that a whole list can be compared in order with one
// expectation.
std::vector<uint32> Words(const PolygonMeshHandleList_t& list)
{
	std::vector<uint32> words;
	for (const ComponentHandleWithListPointer_t& h : list)
		words.push_back(h.m_nHandle);
	return words;
}

// A closed w x h quad torus: every vertex has valence 4.
Grid_t AddTorus(CPolygonMesh& mesh, int w, int h)
{
	Grid_t grid;
	grid.m_nW = w - 1;
	grid.m_Vertices.resize(size_t(w * h));
	mesh.AddVertices(w * h, grid.m_Vertices.data());
	// Wraps both coordinates, which closes the surface. With w = 4 and h = 3, at(4, 2) is index 2
	// * 4 + 0 = 8, the start of the last row. Adding w or h before the remainder keeps -1 valid
	// too.
	auto at = [&](int i, int j) { return grid.m_Vertices[size_t(((j + h) % h) * w + (i + w) % w)]; };
	for (int j = 0; j < h; ++j)
	{
		// Every quad winds the same way, so two neighbours run along their shared edge in opposite
		// directions, as paired half-edges must. Use at least 3 for both sizes: with 2, a vertex's
		// left and right neighbours would be the same vertex.
		for (int i = 0; i < w; ++i)
			grid.m_Faces.push_back(AddFace(mesh, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}));
	}
	return grid;
}

TEST(PolygonMeshWalks, LookupsBetweenComponents)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 2, 1);
	const CHalfEdgeMesh& t = mesh.GetTopology();
	// The ends of the one edge that the two quads share.
	const VertexHandle_t a = grid.At(1, 0), b = grid.At(1, 1);
	EXPECT_EQ(mesh.FindEdgeBetweenVertices(a, b), mesh.FindEdgeBetweenVertices(b, a));
	// Half-edge lookup is directed: a to b and b to a give the two opposite halves, while the edge
	// lookup above gives one handle for both orders.
	EXPECT_EQ(t.FindHalfEdgeBetweenVertices(a, b), t.GetHalfEdgeOpposite(t.FindHalfEdgeBetweenVertices(b, a)));
	EXPECT_FALSE(mesh.FindEdgeBetweenVertices(grid.At(0, 0), grid.At(1, 1)).HasIndex()) << "diagonal of a face";
	const EdgeHandle_t shared = mesh.FindEdgeBetweenVertices(a, b);
	EXPECT_EQ(mesh.FindEdgeBetweenFaces(grid.m_Faces[0], grid.m_Faces[1]), shared);
	EXPECT_EQ(mesh.FindEdgeBetweenFaces(grid.m_Faces[1], grid.m_Faces[0]), shared);
	// The vertex a lies on both quads, but (0, 0) lies only on the first, which settles the
	// answer.
	EXPECT_EQ(mesh.FindFaceSharedByVertices(grid.At(0, 0), a), grid.m_Faces[0]);
	// These two vertices are on the same border line but have no quad in common.
	EXPECT_FALSE(mesh.FindFaceSharedByVertices(grid.At(0, 0), grid.At(2, 0)).HasIndex());
	const EdgeHandle_t bottom = mesh.FindEdgeBetweenVertices(grid.At(0, 0), a);
	EXPECT_EQ(mesh.FindVertexSharedByEdges(bottom, shared), a);
	EXPECT_EQ(mesh.FindFaceBetweenEdges(bottom, shared), grid.m_Faces[0]);
	EXPECT_FALSE(t.FindFaceHalfEdgeToVertex(grid.m_Faces[0], grid.At(2, 0)).HasIndex());
	// A vertex without any face must give an invalid handle, not a half-edge of the face asked
	// about.
	VertexHandle_t lone;
	mesh.AddVertices(1, &lone);
	EXPECT_FALSE(mesh.FindFaceHalfEdgeToVertex(lone, grid.m_Faces[0]).HasIndex());
	EXPECT_EQ(t.GetHalfEdgeVertex(mesh.FindFaceHalfEdgeToVertex(a, grid.m_Faces[1])), a);
}

TEST(PolygonMeshWalks, EdgeAcrossFaces)
{
	CPolygonMesh mesh;
	// The first six points form a rectangle with an extra corner in the middle of its top and
	// bottom sides, so its face has six edges. The triangle is attached to its right side.
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {3, 1, 0}});
	const FaceHandle_t hexagon = AddFace(mesh, {v[0], v[1], v[2], v[3], v[4], v[5]});
	const FaceHandle_t triangle = AddFace(mesh, {v[2], v[6], v[3]});
	const EdgeHandle_t e01 = mesh.FindEdgeBetweenVertices(v[0], v[1]);
	// Across a face means half its edge count further on: in the hexagon three steps lead from
	// v0-v1 over v1-v2 and v2-v3 to v3-v4.
	EXPECT_EQ(mesh.GetEdgeAcrossFace(hexagon, e01), mesh.FindEdgeBetweenVertices(v[3], v[4]));
	// A face with an odd number of edges has no edge opposite another.
	EXPECT_FALSE(mesh.GetEdgeAcrossFace(triangle, mesh.FindEdgeBetweenVertices(v[2], v[6])).HasIndex());
	EXPECT_FALSE(mesh.GetEdgeAcrossFace(triangle, e01).HasIndex()) << "edge not on the face";
	const HalfEdgeHandle_t h01 = mesh.GetTopology().FindHalfEdgeBetweenVertices(v[0], v[1]);
	// The second argument can demand a side count: 4 turns the hexagon down, while 0 and -1 accept
	// it.
	EXPECT_FALSE(mesh.GetTopology().GetHalfEdgeAcrossFace(h01, 4).HasIndex());
	EXPECT_TRUE(mesh.GetTopology().GetHalfEdgeAcrossFace(h01, 0).HasIndex());
	EXPECT_TRUE(mesh.GetTopology().GetHalfEdgeAcrossFace(h01, -1).HasIndex());
}

TEST(PolygonMeshWalks, VertexFans)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 2, 2);
	const CHalfEdgeMesh& t = mesh.GetTopology();
	PolygonMeshHandleList_t out;
	struct Case_t
	{
		VertexHandle_t m_hVertex;
		int m_nValence, m_nOpen, m_nClosed, m_nFaces;
	};
	VertexHandle_t lone;
	mesh.AddVertices(1, &lone);
	// Valence is the sum of open and closed edges. The centre has four closed edges, a corner two
	// open ones, and the middle of a side two open ones along the border plus one closed edge
	// inward. A vertex without faces and an invalid handle both count as zero throughout.
	const Case_t cases[] = {
		{grid.At(1, 1), 4, 0, 4, 4},
		{grid.At(0, 0), 2, 2, 0, 1},
		{grid.At(1, 0), 3, 2, 1, 2},
		{lone, 0, 0, 0, 0},
		{VertexHandle_t{}, 0, 0, 0, 0},
	};
	for (const Case_t& c : cases)
	{
		EXPECT_EQ(t.GetVertexValence(c.m_hVertex), c.m_nValence);
		// The return value says whether the filter kept anything, so it must agree with the list's
		// count.
		EXPECT_EQ(t.GetVertexEdges(c.m_hVertex, out, VERTEXEDGES_OPEN), c.m_nOpen > 0);
		EXPECT_EQ(out.Count(), c.m_nOpen);
		EXPECT_EQ(t.GetVertexEdges(c.m_hVertex, out, VERTEXEDGES_CLOSED), c.m_nClosed > 0);
		EXPECT_EQ(out.Count(), c.m_nClosed);
		// The list can still hold the closed edges from the call above, so a count of 0 also shows
		// that it is cleared first.
		t.GetVertexEdges(c.m_hVertex, out, 7);
		EXPECT_EQ(out.Count(), 0) << "unknown filter keeps none";
		// There is one incoming half-edge per edge, including those on the open side: the grid's
		// corner has two although only one face touches it.
		EXPECT_EQ(t.GetVertexIncomingHalfEdges(c.m_hVertex, out), c.m_nValence > 0);
		EXPECT_EQ(out.Count(), c.m_nValence);
		for (const HalfEdgeHandle_t& h : out)
			EXPECT_EQ(t.GetHalfEdgeVertex(h), c.m_hVertex);
		EXPECT_EQ(mesh.GetVertexFaceCount(c.m_hVertex), c.m_nFaces);
	}
}

TEST(PolygonMeshWalks, ConversionsKeepFirstMeetingOrderAndCount)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 2, 1);
	PolygonMeshHandleList_t out;
	CUtlVector<int> counts;
	mesh.ConvertFacesToEdges(grid.m_Faces.data(), 2, out, &counts);
	// Two quads have 8 sides, and the shared edge is listed once, which leaves 7 edges. The counts
	// record how many of the given faces met each one.
	ASSERT_EQ(out.Count(), 7);
	const EdgeHandle_t shared = mesh.FindEdgeBetweenVertices(grid.At(1, 0), grid.At(1, 1));
	int nShared = 0;
	for (int i = 0; i < out.Count(); ++i)
	{
		EXPECT_EQ(counts[i], out[i] == shared ? 2 : 1);
		nShared += out[i] == shared;
	}
	EXPECT_EQ(nShared, 1);

	mesh.ConvertFacesToVertices(grid.m_Faces.data(), 2, out, &counts);
	PolygonMeshHandleList_t firstQuad;
	mesh.GetFaceVertices(grid.m_Faces[0], firstQuad);
	// Eight face corners fall on 6 vertices. The first quad's four come first and in its own
	// order, and the counts must add up to 8 again.
	ASSERT_EQ(out.Count(), 6);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(out[i], firstQuad[i]);
	EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5], 8);

	const EdgeHandle_t bottom = mesh.FindEdgeBetweenVertices(grid.At(0, 0), grid.At(1, 0));
	mesh.ConvertEdgesToVertices(&bottom, 1, out);
	VertexHandle_t start, end;
	// The vertices follow the direction of the half-edge that the edge handle names: start first,
	// then end.
	mesh.GetTopology().GetHalfEdgeVertices(bottom, &start, &end);
	EXPECT_EQ(Words(out), (std::vector<uint32>{start.m_nHandle, end.m_nHandle}));
	mesh.ConvertEdgesToFaces(&bottom, 1, out, &counts);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_EQ(counts[0], 1);
	// Either half can name the edge. Passing the other half checks that the first face listed is
	// the one on the side of the half that was given.
	const HalfEdgeHandle_t sharedOther = mesh.GetTopology().GetHalfEdgeOpposite(shared);
	mesh.ConvertEdgesToFaces(&sharedOther, 1, out);
	ASSERT_EQ(out.Count(), 2);
	EXPECT_EQ(out[0], mesh.GetTopology().GetHalfEdgeFace(sharedOther));

	// A face listed twice must not add its edges twice, so the result is still 7.
	const FaceHandle_t repeated[3] = {grid.m_Faces[0], grid.m_Faces[0], grid.m_Faces[1]};
	mesh.ConvertFacesToEdges(repeated, 3, out);
	EXPECT_EQ(out.Count(), 7);
	// A null array is fine with a count of zero, and both outputs lose what earlier calls left in
	// them.
	mesh.ConvertFacesToEdges(nullptr, 0, out, &counts);
	EXPECT_EQ(out.Count(), 0);
	EXPECT_EQ(counts.Count(), 0);

	VertexHandle_t lone;
	mesh.AddVertices(1, &lone);
	mesh.ConvertVerticesToFaces(&lone, 1, out);
	EXPECT_EQ(out.Count(), 0);
	// The middle of the bottom side: two quads meet here, with two border edges and the shared
	// edge.
	const VertexHandle_t middle = grid.At(1, 0);
	mesh.ConvertVerticesToFaces(&middle, 1, out);
	EXPECT_EQ(out.Count(), 2);
	mesh.ConvertVerticesToEdges(&middle, 1, out);
	EXPECT_EQ(out.Count(), 3);
}

// Over a whole grid every result's count follows from the grid alone: the second pass must find each result
// again, whichever place it took in the first.
TEST(PolygonMeshWalks, ConversionCountsOverAWholeGrid)
{
	CPolygonMesh mesh;
	// Gives 144 quads, 13 x 13 = 169 vertices and 2 x 12 x 13 = 312 edges.
	const int n = 12;
	const Grid_t grid = AddGrid(mesh, n, n);
	const CHalfEdgeMesh& t = mesh.GetTopology();
	PolygonMeshHandleList_t faces, vertices;
	t.GetAllFaces(faces);
	t.GetAllVertices(vertices);
	// An edge is on the border when either half has no face. Both halves are tested because the
	// handle may name either one.
	auto onBorder = [&](const EdgeHandle_t& e) { return !t.GetHalfEdgeFace(e).HasIndex() || !t.GetHalfEdgeFace(t.GetHalfEdgeOpposite(e)).HasIndex(); };
	// This and the next helper count around one vertex by walking its fan, which gives a figure to
	// check the conversion counts against.
	auto edgeCountOf = [&](const VertexHandle_t& v) {
		PolygonMeshHandleList_t around;
		t.GetVertexEdges(v, around, VERTEXEDGES_ALL);
		return around.Count();
	};
	auto faceCountOf = [&](const VertexHandle_t& v) {
		PolygonMeshHandleList_t around;
		t.GetVertexFaces(v, around);
		return around.Count();
	};
	PolygonMeshHandleList_t out;
	CUtlVector<int> counts;

	mesh.ConvertFacesToEdges(faces.Base(), faces.Count(), out, &counts);
	// There are 13 lines of 12 edges in each of the two directions.
	ASSERT_EQ(out.Count(), 2 * n * (n + 1));
	ASSERT_EQ(counts.Count(), out.Count());
	for (int i = 0; i < out.Count(); ++i)
		EXPECT_EQ(counts[i], onBorder(out[i]) ? 1 : 2) << i;

	mesh.ConvertFacesToVertices(faces.Base(), faces.Count(), out, &counts);
	ASSERT_EQ(out.Count(), (n + 1) * (n + 1));
	for (int i = 0; i < out.Count(); ++i)
		EXPECT_EQ(counts[i], faceCountOf(out[i])) << i;

	mesh.ConvertVerticesToEdges(vertices.Base(), vertices.Count(), out, &counts);
	ASSERT_EQ(out.Count(), 2 * n * (n + 1));
	for (int i = 0; i < out.Count(); ++i)
		EXPECT_EQ(counts[i], 2) << "each edge is met from both its vertices";

	mesh.ConvertVerticesToFaces(vertices.Base(), vertices.Count(), out, &counts);
	ASSERT_EQ(out.Count(), n * n);
	for (int i = 0; i < out.Count(); ++i)
		EXPECT_EQ(counts[i], 4) << "each quad is met from its four corners";

	// Half of the vertices: an edge counts once per listed end, and the vertex counts seen from the edges agree.
	PolygonMeshHandleList_t some;
	for (int i = 0; i < vertices.Count(); i += 2)
		some.AddToTail(vertices[i]);
	// An edge with both ends listed counts twice and one with neither end listed is absent, so the
	// counts add up to the sum of the listed vertices' edge counts.
	mesh.ConvertVerticesToEdges(some.Base(), some.Count(), out, &counts);
	int nTotal = 0;
	for (int i = 0; i < counts.Count(); ++i)
		nTotal += counts[i];
	int nExpected = 0;
	for (const VertexHandle_t& v : some)
		nExpected += edgeCountOf(v);
	EXPECT_EQ(nTotal, nExpected);
	for (int i = 0; i < out.Count(); ++i)
	{
		VertexHandle_t a, b;
		t.GetHalfEdgeVertices(out[i], &a, &b);
		EXPECT_EQ(counts[i], int(some.HasElement(a)) + int(some.HasElement(b))) << i;
	}
}

TEST(PolygonMeshWalks, AdjacentFacesOfAGridCentre)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 3, 3);
	// Faces are stored row by row, so index 4 is row 1, column 1 of the 3 x 3 grid.
	const FaceHandle_t centre = grid.m_Faces[4];
	PolygonMeshHandleList_t out;
	mesh.ConvertFacesToAdjacentFaces(&centre, 1, false, out);
	// The centre's loop starts at its half-edge ending at its first vertex: left, bottom, right, top neighbours.
	PolygonMeshHandleList_t loop;
	mesh.GetFaceHalfEdges(centre, loop);
	ASSERT_EQ(out.Count(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(out[i], mesh.GetTopology().GetHalfEdgeFace(mesh.GetTopology().GetHalfEdgeOpposite(loop[i])));
	// With the flag set, the given face is kept in the result, ahead of its four neighbours.
	mesh.ConvertFacesToAdjacentFaces(&centre, 1, true, out);
	ASSERT_EQ(out.Count(), 5);
	EXPECT_EQ(out[0], centre);
	// Every neighbour is itself a given face, so leaving the given faces out leaves nothing.
	mesh.ConvertFacesToAdjacentFaces(grid.m_Faces.data(), 9, false, out);
	EXPECT_EQ(out.Count(), 0);
}

TEST(PolygonMeshWalks, EdgeLoops)
{
	{
		CPolygonMesh mesh;
		const Grid_t torus = AddTorus(mesh, 4, 3);
		const EdgeHandle_t e = mesh.FindEdgeBetweenVertices(torus.m_Vertices[0], torus.m_Vertices[1]);
		PolygonMeshHandleList_t loop;
		// The loop goes straight on at each vertex of valence 4, so it follows the row through all
		// four vertices and must stop when it is back at e.
		ASSERT_TRUE(mesh.GetEdgeLoop(e, 0, loop));
		EXPECT_EQ(loop.Count(), 4) << "a closed loop around the torus, listed once";
		EXPECT_EQ(loop[0], e);
	}
	{
		CPolygonMesh mesh;
		const Grid_t grid = AddGrid(mesh, 4, 3);
		// A horizontal interior edge in row 1 continues to both borders.
		const EdgeHandle_t e = mesh.FindEdgeBetweenVertices(grid.At(2, 1), grid.At(3, 1));
		PolygonMeshHandleList_t loop;
		ASSERT_TRUE(mesh.GetEdgeLoop(e, 0, loop));
		ASSERT_EQ(loop.Count(), 4);
		// The list starts at the border on the side of e's start vertex and runs through e.
		VertexHandle_t start;
		mesh.GetTopology().GetHalfEdgeVertices(e, &start, nullptr);
		const EdgeHandle_t left = mesh.FindEdgeBetweenVertices(grid.At(0, 1), grid.At(1, 1));
		const EdgeHandle_t right = mesh.FindEdgeBetweenVertices(grid.At(3, 1), grid.At(4, 1));
		// The handle can name either half of the edge, so the walk may run in either direction and
		// the expectations follow its start vertex.
		const bool bStartsLeft = start == grid.At(2, 1);
		EXPECT_EQ(loop[0], bStartsLeft ? left : right);
		// From the left, e is the third of the row's four edges, at index 2. From the right it is
		// the second, at index 1.
		EXPECT_EQ(loop[bStartsLeft ? 2 : 1], e);
		EXPECT_EQ(loop[3], bStartsLeft ? right : left);
		// An invalid edge fails and also empties the list, which held four edges until now.
		EXPECT_FALSE(mesh.GetEdgeLoop(EdgeHandle_t{}, 0, loop));
		EXPECT_EQ(loop.Count(), 0);
	}
}

TEST(PolygonMeshWalks, EdgeRings)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 3, 1);
	const auto apex = AddVerticesAt(mesh, {{4, 0.5f, 0}});
	// The triangle closes the right end of the strip, sharing the upright edge at x = 3 with the
	// last quad.
	AddFace(mesh, {grid.At(3, 0), apex[0], grid.At(3, 1)});
	const EdgeHandle_t e = mesh.FindEdgeBetweenVertices(grid.At(1, 0), grid.At(1, 1));
	PolygonMeshHandleList_t ring;
	mesh.GetEdgeRing(e, ring);
	// The ring steps across each quad to the opposite side, so three quads give the four uprights
	// at x = 0 to 3.
	ASSERT_EQ(ring.Count(), 4);
	std::vector<EdgeHandle_t> expected;
	for (int i = 0; i <= 3; ++i)
		expected.push_back(mesh.FindEdgeBetweenVertices(grid.At(i, 0), grid.At(i, 1)));
	// Either direction runs across the strip; the triangle at the end cannot be crossed.
	const bool bForward = ring[0] == expected[0];
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(ring[i], expected[size_t(bForward ? i : 3 - i)]);
	// An invalid edge is not refused here as it is by GetEdgeLoop: the result is a list holding
	// just that invalid handle.
	mesh.GetEdgeRing(EdgeHandle_t{}, ring);
	ASSERT_EQ(ring.Count(), 1);
	EXPECT_FALSE(ring[0].HasIndex());
}

TEST(PolygonMeshWalks, OpenChainsAndConnectedGroups)
{
	CPolygonMesh mesh;
	const Grid_t quad = AddGrid(mesh, 1, 1);
	PolygonMeshHandleList_t edges;
	mesh.GetAllEdges(edges);
	CUtlVector<PolygonMeshHandleList_t> groups;
	// A lone quad has a face on only one side of each edge, so all four edges are open and form
	// one chain.
	mesh.GroupOpenEdgesIntoChains(edges.Base(), edges.Count(), groups);
	ASSERT_EQ(groups.Count(), 1);
	EXPECT_EQ(groups[0].Count(), 4);

	const auto far = AddVerticesAt(mesh, {{1, 2, 0}, {2, 2, 0}, {2, 1, 0}});
	AddFace(mesh, {quad.At(1, 1), far[0], far[1], far[2]}); // shares only a vertex
	PolygonMeshHandleList_t faces;
	mesh.GetTopology().GetAllFaces(faces);
	// The grouping calls append, so the chain found above has to go before groups are counted.
	groups.RemoveAll();
	mesh.GroupConnectedFaces(faces.Base(), faces.Count(), groups);
	// Faces are connected through shared edges only, so two quads that touch at one vertex stay
	// separate.
	EXPECT_EQ(groups.Count(), 2);
	mesh.GroupConnectedFaces(faces.Base(), faces.Count(), groups);
	EXPECT_EQ(groups.Count(), 4) << "groups are appended";
	groups.RemoveAll();
	PolygonMeshHandleList_t vertices;
	mesh.GetTopology().GetAllVertices(vertices);
	// Vertices are connected along edges, so here the common corner does join the quads: 4 + 3 = 7
	// vertices in one group.
	mesh.GroupConnectedVertices(vertices.Base(), vertices.Count(), groups);
	ASSERT_EQ(groups.Count(), 1);
	EXPECT_EQ(groups[0].Count(), 7);
}

TEST(PolygonMeshWalks, OrderEdgesAsPathOrLoop)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 3, 3);
	auto edge = [&](int i0, int j0, int i1, int j1) { return mesh.FindEdgeBetweenVertices(grid.At(i0, j0), grid.At(i1, j1)); };
	struct Case_t
	{
		const char* m_pszName;
		std::vector<EdgeHandle_t> m_Edges;
		int m_nKind;
		int m_nOut;
	};
	// Only a loop or a path writes edges. Three given edges at one vertex make the set branched.
	// Two edges that do not meet give EDGECHAIN_NONE, while a joined pair with another edge lying
	// apart gives EDGECHAIN_UNORDERED.
	const Case_t cases[] = {
		{"ring around the centre quad", {edge(1, 1, 2, 1), edge(2, 1, 2, 2), edge(2, 2, 1, 2), edge(1, 2, 1, 1)}, EDGECHAIN_LOOP, 4},
		{"chain of three", {edge(0, 1, 1, 1), edge(1, 1, 2, 1), edge(2, 1, 3, 1)}, EDGECHAIN_PATH, 3},
		{"three at one vertex", {edge(0, 1, 1, 1), edge(1, 1, 2, 1), edge(1, 1, 1, 2)}, EDGECHAIN_BRANCHED, 0},
		{"two apart", {edge(0, 0, 1, 0), edge(0, 3, 1, 3)}, EDGECHAIN_NONE, 0},
		{"single then a separate chain", {edge(0, 0, 1, 0), edge(0, 2, 1, 2), edge(1, 2, 2, 2)}, EDGECHAIN_UNORDERED, 0},
		{"single", {edge(0, 0, 1, 0)}, EDGECHAIN_PATH, 1},
	};
	for (const Case_t& c : cases)
	{
		// One slot more than the input, all invalid at first, so the number written is the run of
		// valid handles, and a write one past the expected end would be noticed.
		std::vector<EdgeHandle_t> out(c.m_Edges.size() + 1, EdgeHandle_t{});
		EXPECT_EQ(mesh.OrderEdgesAsPathOrLoop(c.m_Edges.data(), int(c.m_Edges.size()), out.data()), c.m_nKind) << c.m_pszName;
		int nWritten = 0;
		while (nWritten < int(out.size()) && out[size_t(nWritten)].HasIndex())
			++nWritten;
		EXPECT_EQ(nWritten, c.m_nOut) << c.m_pszName;
	}
	// The chain is listed from one end to the other.
	const std::vector<EdgeHandle_t> chain = {edge(1, 1, 2, 1), edge(0, 1, 1, 1), edge(2, 1, 3, 1)};
	std::vector<EdgeHandle_t> out(3, EdgeHandle_t{});
	mesh.OrderEdgesAsPathOrLoop(chain.data(), 3, out.data());
	EXPECT_EQ(out[1], chain[0]);
	EXPECT_TRUE((out[0] == chain[1] && out[2] == chain[2]) || (out[0] == chain[2] && out[2] == chain[1]));
}

// The border of a strip given in any order comes back as one loop, walked along its open side from the first
// given edge: the same edges in the same order as the open loop through that edge.
TEST(PolygonMeshWalks, LongBorderOrderedAsALoop)
{
	CPolygonMesh mesh;
	const Grid_t strip = AddGrid(mesh, 9, 1);
	const CHalfEdgeMesh& t = mesh.GetTopology();
	PolygonMeshHandleList_t edges;
	mesh.GetAllEdges(edges);
	std::vector<EdgeHandle_t> border;
	// Collects the border back to front, and the swaps below mix it further, so the input order is
	// no help in walking it.
	for (int i = edges.Count() - 1; i >= 0; --i)
	{
		if (!t.GetHalfEdgeFace(edges[i]).HasIndex() || !t.GetHalfEdgeFace(t.GetHalfEdgeOpposite(edges[i])).HasIndex())
			border.push_back(edges[i]);
	}
	// A 9 x 1 strip has 9 + 9 + 2 = 20 border edges. The assertion also guards the fixed indices
	// used next.
	ASSERT_EQ(border.size(), size_t(20));
	std::swap(border[3], border[11]);
	std::swap(border[0], border[7]);
	std::vector<EdgeHandle_t> out(border.size(), EdgeHandle_t{});
	ASSERT_EQ(mesh.OrderEdgesAsPathOrLoop(border.data(), int(border.size()), out.data()), EDGECHAIN_LOOP);
	PolygonMeshHandleList_t expected;
	// The expected walk starts from border[0] as it stands after the swaps, the same first edge
	// the ordering was given.
	ASSERT_TRUE(mesh.GetOpenLoopEdges(border[0], expected));
	ASSERT_EQ(expected.Count(), int(border.size()));
	for (int i = 0; i < expected.Count(); ++i)
		EXPECT_EQ(out[size_t(i)], expected[i]) << i;
	// Without one edge the rest is a path from one gap end to the other.
	const EdgeHandle_t gap = border[5];
	// The gap edge was copied beforehand because erasing moves the next edge into index 5.
	border.erase(border.begin() + 5);
	std::vector<EdgeHandle_t> path(border.size(), EdgeHandle_t{});
	ASSERT_EQ(mesh.OrderEdgesAsPathOrLoop(border.data(), int(border.size()), path.data()), EDGECHAIN_PATH);
	VertexHandle_t a, b;
	t.GetHalfEdgeVertices(gap, &a, &b);
	auto touches = [&](const EdgeHandle_t& e, const VertexHandle_t& v) {
		VertexHandle_t s, f;
		t.GetHalfEdgeVertices(e, &s, &f);
		return s == v || f == v;
	};
	// The path may run either way, so each of its ends is tested against both vertices of the gap.
	EXPECT_TRUE(touches(path.front(), a) || touches(path.front(), b));
	EXPECT_TRUE(touches(path.back(), a) || touches(path.back(), b));
	// Neighbouring entries must share a vertex, which proves the order along the whole path and
	// not just at its ends.
	for (size_t i = 1; i < path.size(); ++i)
		EXPECT_TRUE(mesh.FindVertexSharedByEdges(path[i - 1], path[i]).HasIndex()) << i;
}

TEST(PolygonMeshWalks, OpenLoopAndTurnBack)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 1, 1);
	const EdgeHandle_t e = mesh.FindEdgeBetweenVertices(grid.At(0, 0), grid.At(1, 0));
	PolygonMeshHandleList_t loop;
	ASSERT_TRUE(mesh.GetOpenLoopEdges(e, loop));
	// The open side of a lone quad runs around all four of its edges, starting with the edge that
	// was asked for.
	ASSERT_EQ(loop.Count(), 4);
	EXPECT_EQ(loop[0], e);
	CPolygonMesh closed;
	// On a torus each edge has a face on both sides, so there is no open loop to follow and no
	// open half-edge leaving any vertex.
	const Grid_t torus = AddTorus(closed, 3, 3);
	PolygonMeshHandleList_t untouched;
	EXPECT_FALSE(closed.GetOpenLoopEdges(closed.FindEdgeBetweenVertices(torus.m_Vertices[0], torus.m_Vertices[1]), untouched));
	EXPECT_FALSE(closed.GetTopology().FindTurnBackHalfEdgeInLoop(closed.GetTopology().GetFaceHalfEdge(torus.m_Faces[0])).HasIndex());
	EXPECT_FALSE(closed.GetTopology().FindOpenOutgoingHalfEdge(torus.m_Vertices[0]).HasIndex());
}

TEST(PolygonMeshWalks, FirstFaceAfterRemovals)
{
	CPolygonMesh mesh;
	// An empty mesh gives an invalid handle.
	EXPECT_FALSE(mesh.GetTopology().GetFirstFace().HasIndex());
	const Grid_t grid = AddGrid(mesh, 3, 1);
	// Removing the first face leaves a gap at the front, and the lookup has to pass over it to the
	// next remaining face.
	mesh.GetTopology().RemoveFace(grid.m_Faces[0], false);
	EXPECT_EQ(mesh.GetTopology().GetFirstFace(), grid.m_Faces[1]);
}
} // namespace
