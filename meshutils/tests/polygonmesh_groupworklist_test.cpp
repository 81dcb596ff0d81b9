// Connected groups and open chains keep their exact groups and order: the walks are checked against a plain
// model that scans its work list for every candidate (the take-first, last-into-the-gap list the order rests
// on), over a table of inputs with repeats, shuffles, stale handles, far halves of edges and open chains.
#include "polygonmeshtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace polymeshtest;

namespace groupworklisttest
{
using Groups_t = std::vector<std::vector<uint32>>;

// Compares the mesh's grouping calls with simple models that give the expected groups, in the
// expected order. ModelConnected grows a group breadth first, and the edge, face and vertex models
// hand it a validity test and a source of neighbours; ModelChains follows border loops instead.
// They all draw from a work list through ScanFor and TakeAt, whose first-match and fill-the-gap
// rules settle the order of the results. The inputs are built from fixture meshes by small list
// helpers, and both sides are reduced to raw handle words before they are compared.
int ScanFor(const std::vector<ComponentHandleWithListPointer_t>& work, const ComponentHandleWithListPointer_t& h)
{
	for (size_t i = 0; i < work.size(); ++i)
	{
		if (work[i] == h)
			return int(i);
	}
	return -1;
}

// The last entry fills the gap: taking index 0 from a, b, c, d leaves d, b, c, so the next group
// starts from d and not b. An erase that keeps the order would change the expected groups. The
// list must not be empty and i must be in range.
void TakeAt(std::vector<ComponentHandleWithListPointer_t>& work, int i)
{
	work[size_t(i)] = work.back();
	work.pop_back();
}

// The validity test applies only to the entry that starts a group. A neighbour joins if its handle
// is in the work list, valid or not. The neighbours callback must replace the contents of its
// list, as the same list is passed for each member.
Groups_t ModelConnected(const CHalfEdgeMesh& mesh, const PolygonMeshHandleList_t& items,
	const std::function<bool(const ComponentHandleWithListPointer_t&)>& isValid,
	const std::function<void(const ComponentHandleWithListPointer_t&, PolygonMeshHandleList_t&)>& neighbours)
{
	(void)mesh;
	// Repeats stay as separate entries. ScanFor finds one copy at a time, so the others wait for a
	// later neighbour or start a group themselves.
	std::vector<ComponentHandleWithListPointer_t> work(items.begin(), items.end());
	Groups_t groups;
	PolygonMeshHandleList_t around;
	while (!work.empty())
	{
		// Copied before TakeAt overwrites slot 0.
		const ComponentHandleWithListPointer_t x = work[0];
		TakeAt(work, 0);
		if (!isValid(x))
			continue;
		std::vector<ComponentHandleWithListPointer_t> group{x};
		// The group grows during this loop, so it is walked by index, and y is a copy because
		// push_back may move the storage.
		for (size_t g = 0; g < group.size(); ++g)
		{
			const ComponentHandleWithListPointer_t y = group[g];
			neighbours(y, around);
			for (const ComponentHandleWithListPointer_t& z : around)
			{
				// A member never pulls in its own repeats: an edge listed twice with no listed
				// neighbour gives two groups of one.
				if (z == y)
					continue;
				const int nAt = ScanFor(work, z);
				if (nAt < 0)
					continue;
				group.push_back(z);
				TakeAt(work, nAt);
			}
		}
		std::vector<uint32> words;
		for (const ComponentHandleWithListPointer_t& h : group)
			words.push_back(h.m_nHandle);
		groups.push_back(words);
	}
	return groups;
}

// Edges are connected when they share an end vertex. Entries match by handle, so a half-edge in
// the input joins a group only if GetVertexEdges returns that same handle.
Groups_t ModelEdges(const CHalfEdgeMesh& t, const PolygonMeshHandleList_t& edges)
{
	PolygonMeshHandleList_t scratch;
	return ModelConnected(t, edges, [&](const ComponentHandleWithListPointer_t& h) { return t.IsHalfEdgeValid(h); },
		[&](const ComponentHandleWithListPointer_t& y, PolygonMeshHandleList_t& around) {
			VertexHandle_t a, b;
			t.GetHalfEdgeVertices(y, &a, &b);
			// Edges at a come before those at b, and this is the order in which they join the
			// group.
			t.GetVertexEdges(a, around, VERTEXEDGES_ALL);
			t.GetVertexEdges(b, scratch, VERTEXEDGES_ALL);
			for (const EdgeHandle_t& h : scratch)
				around.AddToTail(h);
		});
}

Groups_t ModelFaces(const CHalfEdgeMesh& t, const PolygonMeshHandleList_t& faces)
{
	PolygonMeshHandleList_t loop;
	return ModelConnected(t, faces, [&](const ComponentHandleWithListPointer_t& h) { return t.IsFaceHandleValid(h); },
		[&](const ComponentHandleWithListPointer_t& y, PolygonMeshHandleList_t& around) {
			// AddToTail only appends, so the previous face's neighbours would remain without this.
			around.RemoveAll();
			t.GetFaceHalfEdges(y, loop);
			for (const HalfEdgeHandle_t& h : loop)
				around.AddToTail(t.GetHalfEdgeFace(t.GetHalfEdgeOpposite(h)));
		});
}

Groups_t ModelVertices(const CHalfEdgeMesh& t, const PolygonMeshHandleList_t& vertices)
{
	return ModelConnected(t, vertices, [&](const ComponentHandleWithListPointer_t& h) { return t.IsVertexValid(h); },
		[&](const ComponentHandleWithListPointer_t& y, PolygonMeshHandleList_t& around) { t.GetVertexNeighbors(y, around); });
}

// Open sides in input order, then maximal runs along the border loops.
Groups_t ModelChains(const CHalfEdgeMesh& t, const PolygonMeshHandleList_t& edges)
{
	std::vector<ComponentHandleWithListPointer_t> work;
	for (const EdgeHandle_t& e : edges)
	{
		if (!t.IsHalfEdgeValid(e))
			continue;
		const bool bOpen = !t.IsFaceHandleValid(t.GetHalfEdgeFace(e));
		const bool bOppositeOpen = !t.IsFaceHandleValid(t.GetHalfEdgeFace(t.GetHalfEdgeOpposite(e)));
		// Keeps an edge only if exactly one side has a face, and stores the half without one.
		// Inner edges drop out, and an edge given by either half, or by both, yields the same open
		// half each time.
		if (bOpen != bOppositeOpen)
			work.push_back(bOpen ? e : t.GetHalfEdgeOpposite(e));
	}
	Groups_t groups;
	// Bounds both walks below, so a next chain that never comes back cannot hang the test.
	const int nLimit = t.GetHalfEdgeCount();
	while (!work.empty())
	{
		const HalfEdgeHandle_t h = work[0];
		// Looks for the start of a run: a listed half-edge whose predecessor is not listed. On a
		// loop 0 to 5 with 5, 0 and 1 listed and h = 0, the walk reaches 5 after the unlisted 4,
		// giving the chain 5, 0, 1. With 0, 1, 3 and 4 listed it stops at 3, so that run comes out
		// before the one holding h. If no start is found, as when the whole loop is listed, the
		// chain begins at h.
		HalfEdgeHandle_t hStart = h, hPrev = h, c = t.GetHalfEdgeNext(h);
		for (int nSteps = 0; nSteps <= nLimit && t.IsHalfEdgeValid(c) && c != h; ++nSteps)
		{
			if (ScanFor(work, c) >= 0 && ScanFor(work, hPrev) < 0)
			{
				hStart = c;
				break;
			}
			hPrev = c;
			c = t.GetHalfEdgeNext(c);
		}
		std::vector<uint32> group;
		HalfEdgeHandle_t cur = hStart;
		for (int nSteps = 0; nSteps <= nLimit; ++nSteps)
		{
			// Taken entries are gone from the list, which ends the walk on a full loop. If the
			// loop was listed twice, the chain goes round a second time.
			const int nAt = ScanFor(work, cur);
			if (nAt < 0)
				break;
			// The chain reports the edge's handle, though the walk runs on its open half.
			group.push_back(t.GetEdgeFromHalfEdge(cur).m_nHandle);
			TakeAt(work, nAt);
			cur = t.GetHalfEdgeNext(cur);
		}
		groups.push_back(group);
	}
	return groups;
}

Groups_t WordsOf(const CUtlVector<PolygonMeshHandleList_t>& groups)
{
	Groups_t out;
	for (const PolygonMeshHandleList_t& g : groups)
	{
		std::vector<uint32> words;
		for (const ComponentHandleWithListPointer_t& h : g)
			words.push_back(h.m_nHandle);
		out.push_back(words);
	}
	return out;
}

// A fixed shuffle, the same in every build.
PolygonMeshHandleList_t Shuffled(const PolygonMeshHandleList_t& in, uint32 nSeed)
{
	// Swaps from the end down with a small generator whose unsigned arithmetic wraps the same way
	// everywhere. The low 8 bits are dropped because they repeat with short periods. With seed 7
	// and ten items, s becomes 1025555898, shifted 4006077, so j = 7 and items 9 and 7 swap.
	PolygonMeshHandleList_t out = in;
	uint32 s = nSeed;
	for (int i = out.Count() - 1; i > 0; --i)
	{
		s = s * 1664525u + 1013904223u;
		const int j = int((s >> 8) % uint32(i + 1));
		std::swap(out[i], out[j]);
	}
	return out;
}

// Two grids side by side (not joined), the first with two faces removed so that it has inner borders; the
// removed faces' handles stay behind as stale inputs.
struct GroupFixture_t
{
	CPolygonMesh m_Mesh;
	PolygonMeshHandleList_t m_Edges, m_HalfEdges, m_Faces, m_Vertices;
	std::vector<FaceHandle_t> m_RemovedFaces;
	GroupFixture_t()
	{
		// Faces 8 and 21 of the 30 lie inside the grid and apart from each other, so each leaves
		// its own four-sided hole.
		const Grid_t a = AddGrid(m_Mesh, 6, 5);
		AddGrid(m_Mesh, 3, 2);
		for (const int i : {8, 21})
		{
			m_RemovedFaces.push_back(a.m_Faces[size_t(i)]);
			m_Mesh.RemoveFace(a.m_Faces[size_t(i)], true);
		}
		const CHalfEdgeMesh& t = m_Mesh.GetTopology();
		// Listed after the removals, so these lists hold just what is left in the mesh.
		m_Mesh.GetAllEdges(m_Edges);
		t.GetAllHalfEdges(m_HalfEdges);
		t.GetAllFaces(m_Faces);
		t.GetAllVertices(m_Vertices);
	}
};

// A case stores a builder rather than a list, so the shared table holds no handles and each test
// gets lists made from its own fixture.
struct GroupCase_t
{
	const char* m_pName;
	std::function<PolygonMeshHandleList_t(const GroupFixture_t&)> m_Edges;
};

// Step 3 from 1 picks items 1, 4, 7 and so on. The step must be positive or the loop would not
// end; a start past the end gives an empty list.
PolygonMeshHandleList_t Every(const PolygonMeshHandleList_t& in, int nStep, int nFirst)
{
	PolygonMeshHandleList_t out;
	for (int i = nFirst; i < in.Count(); i += nStep)
		out.AddToTail(in[i]);
	return out;
}

// The first list is taken by value, so passing one list for both arguments does not append to the
// list being read.
PolygonMeshHandleList_t Concat(PolygonMeshHandleList_t a, const PolygonMeshHandleList_t& b)
{
	for (const ComponentHandleWithListPointer_t& h : b)
		a.AddToTail(h);
	return a;
}

// The edges of the open half-edges along each border loop in border order, keeping those whose place on the loop
// is in the pattern: many runs on one loop, each found by a walk from the first listed one.
PolygonMeshHandleList_t AlongBorders(const GroupFixture_t& f, bool (*keep)(int nPlace))
{
	const CHalfEdgeMesh& t = f.m_Mesh.GetTopology();
	PolygonMeshHandleList_t out, visited;
	for (const HalfEdgeHandle_t& hFirst : f.m_HalfEdges)
	{
		// Starts only from half-edges without a face, and once per loop: the walk below marks the
		// whole loop as visited.
		if (t.IsFaceHandleValid(t.GetHalfEdgeFace(hFirst)) || visited.Find(hFirst) >= 0)
			continue;
		HalfEdgeHandle_t h = hFirst;
		// The test for place 0 lets the walk begin while h still equals hFirst; afterwards, coming
		// back to hFirst ends it. Places start again at 0 on each loop. Keeping even places takes
		// 11 of the 22 sides around the large grid, 5 of 10 around the small one and 2 of 4 at
		// each hole, 20 in all.
		for (int nPlace = 0; nPlace == 0 || h != hFirst; ++nPlace, h = t.GetHalfEdgeNext(h))
		{
			visited.AddToTail(h);
			if (keep(nPlace))
				out.AddToTail(t.GetEdgeFromHalfEdge(h));
		}
	}
	return out;
}

PolygonMeshHandleList_t Reversed(PolygonMeshHandleList_t in)
{
	std::reverse(in.begin(), in.end());
	return in;
}

const std::vector<GroupCase_t>& GroupCases()
{
	static const std::vector<GroupCase_t> s_Cases = {
		{"all in order", [](const GroupFixture_t& f) { return f.m_Edges; }},
		{"all shuffled", [](const GroupFixture_t& f) { return Shuffled(f.m_Edges, 7); }},
		{"every third, scattered runs", [](const GroupFixture_t& f) { return Every(f.m_Edges, 3, 1); }},
		{"every other along the borders", [](const GroupFixture_t& f) { return AlongBorders(f, [](int n) { return n % 2 == 0; }); }},
		{"runs of two along the borders, reversed",
			[](const GroupFixture_t& f) { return Reversed(AlongBorders(f, [](int n) { return n % 3 != 2; })); }},
		{"every other along the borders, listed twice", [](const GroupFixture_t& f) {
			 // No two kept sides are next to each other, so a chain ends after one edge and the
			 // second copy forms a chain of its own: 20 edges listed twice make 40 chains.
			 const PolygonMeshHandleList_t once = AlongBorders(f, [](int n) { return n % 2 == 0; });
			 return Concat(once, once);
		 }},
		{"runs along the borders, shuffled",
			[](const GroupFixture_t& f) { return Shuffled(AlongBorders(f, [](int n) { return n % 5 < 3; }), 19); }},
		{"every fifth shuffled", [](const GroupFixture_t& f) { return Shuffled(Every(f.m_Edges, 5, 2), 11); }},
		{"all listed twice", [](const GroupFixture_t& f) { return Concat(f.m_Edges, f.m_Edges); }},
		{"repeats shuffled among the rest",
			[](const GroupFixture_t& f) { return Shuffled(Concat(f.m_Edges, Every(f.m_Edges, 4, 0)), 3); }},
		{"one edge many times", [](const GroupFixture_t& f) {
			 // Edge 9 ends up listed six times around a single edge 10. As an edge is not its own
			 // neighbour, its copies can only be taken through another edge or as the start of a
			 // group.
			 PolygonMeshHandleList_t out;
			 for (int i = 0; i < 5; ++i)
				 out.AddToTail(f.m_Edges[9]);
			 out.AddToTail(f.m_Edges[10]);
			 out.AddToTail(f.m_Edges[9]);
			 return out;
		 }},
		{"every half-edge, both halves", [](const GroupFixture_t& f) { return Shuffled(f.m_HalfEdges, 5); }},
		{"far halves only", [](const GroupFixture_t& f) {
			 // Chains turn each entry to its open half and so still find the borders, while edge
			 // groups compare the handles as given.
			 PolygonMeshHandleList_t out;
			 for (const EdgeHandle_t& e : f.m_Edges)
				 out.AddToTail(f.m_Mesh.GetTopology().GetHalfEdgeOpposite(e));
			 return out;
		 }},
		{"with invalid and stale handles", [](const GroupFixture_t& f) {
			 // The list ends up as invalid, e0, e2, invalid, e4, stale, e6 and so on, with one
			 // more invalid at the end. Taking the first entry moves that last one to the front,
			 // so two bad starts in a row must be skipped.
			 PolygonMeshHandleList_t out = Every(f.m_Edges, 2, 0);
			 out.InsertBefore(0, EdgeHandle_t{});
			 out.InsertBefore(3, EdgeHandle_t{});
			 out.AddToTail(EdgeHandle_t{});
			 out.InsertBefore(5, f.m_RemovedFaces[0]); // a face handle: its slot may name some other half-edge
			 return out;
		 }},
		{"empty", [](const GroupFixture_t&) { return PolygonMeshHandleList_t(); }},
	};
	return s_Cases;
}

TEST(PolygonMeshGroupWorkList, EdgeGroupsAndChainsMatchTheScanningModel)
{
	GroupFixture_t f;
	const CHalfEdgeMesh& t = f.m_Mesh.GetTopology();
	for (const GroupCase_t& c : GroupCases())
	{
		SCOPED_TRACE(c.m_pName);
		const PolygonMeshHandleList_t edges = c.m_Edges(f);
		CUtlVector<PolygonMeshHandleList_t> groups;
		// One fixture serves the whole table, so the calls must leave the mesh unchanged for the
		// model and for later cases. The comparison covers the order of groups and of their
		// members, not just which edges belong together.
		f.m_Mesh.GroupConnectedEdges(edges.Base(), edges.Count(), groups);
		EXPECT_EQ(WordsOf(groups), ModelEdges(t, edges));
		CUtlVector<PolygonMeshHandleList_t> chains;
		f.m_Mesh.GroupOpenEdgesIntoChains(edges.Base(), edges.Count(), chains);
		EXPECT_EQ(WordsOf(chains), ModelChains(t, edges));
	}
	// The fixture has separate islands, so the table reaches more than one group.
	CUtlVector<PolygonMeshHandleList_t> groups;
	f.m_Mesh.GroupConnectedEdges(f.m_Edges.Base(), f.m_Edges.Count(), groups);
	EXPECT_GE(groups.Count(), 2);
	CUtlVector<PolygonMeshHandleList_t> chains;
	f.m_Mesh.GroupOpenEdgesIntoChains(f.m_Edges.Base(), f.m_Edges.Count(), chains);
	EXPECT_EQ(chains.Count(), 4) << "two outer borders and two holes";
}

// Two fans of many triangles (centres of 40 and 24 edges), the second with a gap so it is no closed cap, and a
// quad apart: edge groups reach the centres again and again from spoke after spoke.
TEST(PolygonMeshGroupWorkList, EdgeGroupsAroundManyEdgedCentresMatchTheScanningModel)
{
	CPolygonMesh mesh;
	// Vertex 0 is the centre and 1 to nSpokes form the rim. When closed, the modulo joins the last
	// face to the first: face 39 of 40 uses 0, 40, 1. When open, that face is left out, so 24
	// spokes carry 23 faces and the centre still has 24 edges. No positions are set, as grouping
	// depends on topology alone.
	const auto addFan = [&mesh](int nSpokes, bool bClosed) {
		std::vector<VertexHandle_t> v(size_t(nSpokes + 1));
		mesh.AddVertices(int(v.size()), v.data());
		const int nFaces = bClosed ? nSpokes : nSpokes - 1;
		for (int i = 0; i < nFaces; ++i)
			AddFace(mesh, {v[0], v[size_t(1 + i)], v[size_t(1 + (i + 1) % nSpokes)]});
	};
	addFan(40, true);
	addFan(24, false);
	AddGrid(mesh, 1, 1);
	const CHalfEdgeMesh& t = mesh.GetTopology();
	PolygonMeshHandleList_t edges, halfEdges;
	// The fans give 80 and 47 edges and the quad 4, so 131 edges and 262 half-edges.
	mesh.GetAllEdges(edges);
	t.GetAllHalfEdges(halfEdges);
	const std::vector<std::pair<const char*, PolygonMeshHandleList_t>> cases = {
		{"all in order", edges},
		{"all shuffled", Shuffled(edges, 23)},
		{"every other", Every(edges, 2, 0)},
		{"every third shuffled", Shuffled(Every(edges, 3, 1), 29)},
		{"half-edges shuffled", Shuffled(halfEdges, 31)},
		{"all listed twice, shuffled", Shuffled(Concat(edges, edges), 37)},
	};
	for (const auto& [pszName, input] : cases)
	{
		SCOPED_TRACE(pszName);
		CUtlVector<PolygonMeshHandleList_t> groups;
		mesh.GroupConnectedEdges(input.Base(), input.Count(), groups);
		EXPECT_EQ(WordsOf(groups), ModelEdges(t, input));
	}
	CUtlVector<PolygonMeshHandleList_t> groups;
	mesh.GroupConnectedEdges(edges.Base(), edges.Count(), groups);
	// The three parts have no vertex in common, so no edge can link them.
	EXPECT_EQ(groups.Count(), 3) << "two fans and a quad";
}

TEST(PolygonMeshGroupWorkList, FaceAndVertexGroupsMatchTheScanningModel)
{
	GroupFixture_t f;
	const CHalfEdgeMesh& t = f.m_Mesh.GetTopology();
	struct Input_t
	{
		const char* m_pName;
		PolygonMeshHandleList_t m_Faces, m_Vertices;
	};
	PolygonMeshHandleList_t facesWithStale = Every(f.m_Faces, 2, 1);
	// Inserting at 1 each time puts the second removed face ahead of the first, both right behind
	// a live face.
	for (const FaceHandle_t& h : f.m_RemovedFaces)
		facesWithStale.InsertBefore(1, h);
	// The invalid entry at the end moves to the front as soon as the first entry is taken.
	facesWithStale.AddToTail(FaceHandle_t{});
	PolygonMeshHandleList_t verticesWithInvalid = Every(f.m_Vertices, 3, 0);
	verticesWithInvalid.InsertBefore(2, VertexHandle_t{});
	const std::vector<Input_t> inputs = {
		{"all", f.m_Faces, f.m_Vertices},
		{"shuffled", Shuffled(f.m_Faces, 13), Shuffled(f.m_Vertices, 17)},
		{"every other", Every(f.m_Faces, 2, 0), Every(f.m_Vertices, 2, 1)},
		{"repeated", Shuffled(Concat(f.m_Faces, Every(f.m_Faces, 3, 0)), 19),
			Shuffled(Concat(f.m_Vertices, Every(f.m_Vertices, 3, 2)), 23)},
		// An invalid face is what an open side's opposite names, so an invalid input can join a group.
		{"stale and invalid", facesWithStale, verticesWithInvalid},
	};
	for (const Input_t& in : inputs)
	{
		SCOPED_TRACE(in.m_pName);
		CUtlVector<PolygonMeshHandleList_t> groups;
		f.m_Mesh.GroupConnectedFaces(in.m_Faces.Base(), in.m_Faces.Count(), groups);
		EXPECT_EQ(WordsOf(groups), ModelFaces(t, in.m_Faces));
		// The list is used again, so the face groups are cleared before the vertex call.
		groups.RemoveAll();
		f.m_Mesh.GroupConnectedVertices(in.m_Vertices.Base(), in.m_Vertices.Count(), groups);
		EXPECT_EQ(WordsOf(groups), ModelVertices(t, in.m_Vertices));
	}
}

TEST(PolygonMeshGroupWorkList, NegativeCountGivesNoGroups)
{
	GroupFixture_t f;
	CUtlVector<PolygonMeshHandleList_t> groups;
	// The pointer is good and only the count is wrong, so -3 must be read as no input, not as a
	// huge unsigned size.
	f.m_Mesh.GroupConnectedEdges(f.m_Edges.Base(), -3, groups);
	f.m_Mesh.GroupOpenEdgesIntoChains(f.m_Edges.Base(), -3, groups);
	EXPECT_EQ(groups.Count(), 0);
}
} // namespace groupworklisttest
