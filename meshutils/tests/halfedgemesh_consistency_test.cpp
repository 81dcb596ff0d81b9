// The one-pass consistency proof that lets RemoveInvalidComponents skip a whole topology: it must never call a
// damaged topology whole (the repair would then be skipped), and it must call the usual whole ones whole.
#include "polygonmeshtestsupport.h"

#include <functional>
#include <string>

using namespace PolygonMeshTest;

namespace
{
struct Arrays_t
{
	CUtlVector<int> m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData, m_EdgeVertexData,
		m_FaceEdge, m_FaceData;

	void Load(CPolygonMesh& mesh) const
	{
		mesh.SetTopologyFromIndexArrays(m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData,
			m_EdgeVertexData, m_FaceEdge, m_FaceData);
	}
};

CUtlVector<int> Ints(std::initializer_list<int> values)
{
	return CUtlVector<int>(values);
}

CUtlVector<int> Sequence(int n)
{
	CUtlVector<int> v;
	for (int i = 0; i < n; ++i)
		v.AddToTail(i);
	return v;
}

// One triangle: half-edges 0-2 inside (face 0), 3-5 its open border.
Arrays_t Triangle()
{
	Arrays_t a;
	a.m_VertexEdge = Ints({0, 1, 2});
	a.m_VertexData = Sequence(3);
	a.m_EdgeVertex = Ints({1, 2, 0, 0, 1, 2});
	a.m_EdgeOpposite = Ints({3, 4, 5, 0, 1, 2});
	a.m_EdgeNext = Ints({1, 2, 0, 5, 3, 4});
	a.m_EdgeFace = Ints({0, 0, 0, -1, -1, -1});
	a.m_EdgeData = Ints({0, 1, 2, 0, 1, 2});
	a.m_EdgeVertexData = Sequence(6);
	a.m_FaceEdge = Ints({0});
	a.m_FaceData = Ints({0});
	return a;
}

// The triangle with a wire edge 2 -> 3 hanging from its corner 2: half-edges 6 (2 -> 3) and 7 (3 -> 2) have no
// face on either side, and 6 leads straight into its own opposite. Everything else links up.
Arrays_t TriangleWithWire()
{
	Arrays_t a = Triangle();
	a.m_VertexEdge.AddToTail(7);
	a.m_VertexData = Sequence(4);
	a.m_EdgeVertex.AddToTail(3);
	a.m_EdgeVertex.AddToTail(2);
	a.m_EdgeOpposite.AddToTail(7);
	a.m_EdgeOpposite.AddToTail(6);
	a.m_EdgeNext = Ints({1, 2, 0, 5, 3, 6, 7, 4});
	a.m_EdgeFace.AddToTail(-1);
	a.m_EdgeFace.AddToTail(-1);
	a.m_EdgeData.AddToTail(3);
	a.m_EdgeData.AddToTail(3);
	a.m_EdgeVertexData = Sequence(8);
	return a;
}

// The triangle 0 -> 1 -> 2 (half-edges 0-2) with a two-sided face (3: 1 -> 0, 4: 0 -> 1) glued to its edge 0 -> 1,
// and the open border 5 (1 -> 0), 6 (2 -> 1), 7 (0 -> 2). Every ring and fan closes, but half-edges 0 and 4 both
// run 0 -> 1 (and 3 and 5 both 1 -> 0): parallel edges and nothing else wrong.
Arrays_t TriangleWithParallelEdge()
{
	Arrays_t a;
	a.m_VertexEdge = Ints({0, 1, 2});
	a.m_VertexData = Sequence(3);
	a.m_EdgeVertex = Ints({1, 2, 0, 0, 1, 0, 1, 2});
	a.m_EdgeOpposite = Ints({3, 6, 7, 0, 5, 4, 1, 2});
	a.m_EdgeNext = Ints({1, 2, 0, 4, 3, 7, 5, 6});
	a.m_EdgeFace = Ints({0, 0, 0, 1, 1, -1, -1, -1});
	a.m_EdgeData = Ints({0, 1, 2, 0, 3, 3, 1, 2});
	a.m_EdgeVertexData = Sequence(8);
	a.m_FaceEdge = Ints({0, 3});
	a.m_FaceData = Ints({0, 1});
	return a;
}

// A triangle 0 -> 1 -> 2 whose ring takes a detour 2 -> 3 -> 2 inside the face: half-edge 2 (2 -> 3) leads into
// its own opposite, and nothing else is wrong.
Arrays_t TriangleWithSpike()
{
	Arrays_t a;
	a.m_VertexEdge = Ints({0, 1, 2, 3});
	a.m_VertexData = Sequence(4);
	a.m_EdgeVertex = Ints({1, 2, 3, 2, 0, 0, 1, 2});
	a.m_EdgeOpposite = Ints({5, 6, 3, 2, 7, 0, 1, 4});
	a.m_EdgeNext = Ints({1, 2, 3, 4, 0, 7, 5, 6});
	a.m_EdgeFace = Ints({0, 0, 0, 0, 0, -1, -1, -1});
	a.m_EdgeData = Ints({0, 1, 2, 2, 3, 0, 1, 3});
	a.m_EdgeVertexData = Sequence(8);
	a.m_FaceEdge = Ints({0});
	a.m_FaceData = Ints({0});
	return a;
}

// Triangles 0-1-2 and 3-4-5 joined by a wire edge 2 - 3 (half-edges 12 and 13) that the one open border crosses
// twice: the wire has no face on either side, and nothing else is wrong.
Arrays_t TrianglesBridgedByAWire()
{
	Arrays_t a;
	a.m_VertexEdge = Ints({0, 1, 2, 6, 7, 8});
	a.m_VertexData = Sequence(6);
	a.m_EdgeVertex = Ints({1, 2, 0, 0, 1, 2, 4, 5, 3, 3, 4, 5, 3, 2});
	a.m_EdgeOpposite = Ints({3, 4, 5, 0, 1, 2, 9, 10, 11, 6, 7, 8, 13, 12});
	a.m_EdgeNext = Ints({1, 2, 0, 5, 3, 12, 7, 8, 6, 13, 9, 10, 11, 4});
	a.m_EdgeFace = Ints({0, 0, 0, -1, -1, -1, 1, 1, 1, -1, -1, -1, -1, -1});
	a.m_EdgeData = Ints({0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 6});
	a.m_EdgeVertexData = Sequence(14);
	a.m_FaceEdge = Ints({0, 6});
	a.m_FaceData = Ints({0, 1});
	return a;
}

// Three separate edges A-E, B-C and F-G whose six half-edges make up the ring of one face: the ring closes within
// its face and every edge has that face on both sides, but no half-edge leads on from the vertex it ends at.
Arrays_t WiresInOneRing()
{
	// Vertices A, B, C, E, F, G are 0 to 5; half-edges 0 E->A, 1 A->E, 2 B->C, 3 C->B, 4 G->F, 5 F->G.
	Arrays_t a;
	a.m_VertexEdge = Ints({1, 2, 3, 0, 5, 4});
	a.m_VertexData = Sequence(6);
	a.m_EdgeVertex = Ints({0, 3, 2, 1, 4, 5});
	a.m_EdgeOpposite = Ints({1, 0, 3, 2, 5, 4});
	a.m_EdgeNext = Ints({5, 3, 1, 4, 0, 2});
	a.m_EdgeFace = Ints({0, 0, 0, 0, 0, 0});
	a.m_EdgeData = Ints({0, 0, 1, 1, 2, 2});
	a.m_EdgeVertexData = Sequence(6);
	a.m_FaceEdge = Ints({0});
	a.m_FaceData = Ints({0});
	return a;
}

// The verdict of the per-component checks that the repair itself applies: each vertex's half-edge leaves it (or
// it has none and nothing leaves it), no half-edge names a face that is gone, every face and half-edge passes.
bool WholeByEveryCheck(const CHalfEdgeMesh& topology)
{
	for (int i = 0; i < topology.m_Vertices.Count(); ++i)
	{
		const VertexHandle_t hVertex = topology.m_Vertices.HandleOfRecord(i);
		const HalfEdgeHandle_t hOut = topology.m_Vertices.m_Records[i].m_hHalfEdge;
		if (topology.m_HalfEdges.IsValid(hOut))
		{
			if (topology.GetHalfEdgeVertex(topology.GetHalfEdgeOpposite(hOut)) != hVertex)
				return false;
			continue;
		}
		if (hOut != HalfEdgeHandle_t{})
			return false;
		for (int j = 0; j < topology.m_HalfEdges.Count(); ++j)
		{
			if (topology.GetHalfEdgeVertex(topology.m_HalfEdges.m_Records[j].m_hOpposite) == hVertex)
				return false;
		}
	}
	for (const HalfEdge_t& he : topology.m_HalfEdges.m_Records)
	{
		if (he.m_hFace.HasIndex() && !topology.m_Faces.IsValid(he.m_hFace))
			return false;
	}
	PolygonMeshHandleList_t handles;
	topology.GetAllFaces(handles);
	for (const FaceHandle_t& h : handles)
	{
		if (!topology.IsFaceValid(h))
			return false;
	}
	topology.GetAllHalfEdges(handles);
	for (const HalfEdgeHandle_t& h : handles)
	{
		if (!topology.IsEdgeValid(h))
			return false;
	}
	return true;
}

// Every link of every record, for telling whether a repair touched anything.
std::vector<uint32> Links(const CHalfEdgeMesh& topology)
{
	std::vector<uint32> links;
	for (const Vertex_t& v : topology.m_Vertices.m_Records)
		links.push_back(v.m_hHalfEdge.m_nHandle);
	for (const HalfEdge_t& he : topology.m_HalfEdges.m_Records)
	{
		for (const ComponentHandleWithListPointer_t& h : {he.m_hVertex, he.m_hOpposite, he.m_hNext, he.m_hFace})
			links.push_back(h.m_nHandle);
	}
	for (const Face_t& f : topology.m_Faces.m_Records)
		links.push_back(f.m_hHalfEdge.m_nHandle);
	return links;
}

struct Case_t
{
	const char* m_pszName;
	std::function<void(CPolygonMesh&)> m_fnMake;
	bool m_bWhole;
};

void FromArrays(CPolygonMesh& mesh, const Arrays_t& a)
{
	a.Load(mesh);
}

template <class Damage>
std::function<void(CPolygonMesh&)> DamagedTriangle(Damage damage)
{
	return [damage](CPolygonMesh& mesh) {
		Arrays_t a = Triangle();
		damage(a);
		a.Load(mesh);
	};
}

template <class Damage>
std::function<void(CPolygonMesh&)> DamagedCube(Damage damage)
{
	return [damage](CPolygonMesh& mesh) {
		const Built_t cube = Cube(mesh);
		damage(mesh, cube);
	};
}

HalfEdge_t& HalfEdgeRecord(CPolygonMesh& mesh, const HalfEdgeHandle_t& h)
{
	return *mesh.m_Topology.GetHalfEdgeRecord(h);
}

const std::vector<Case_t>& Cases()
{
	static const std::vector<Case_t> s_Cases = {
		{"empty", [](CPolygonMesh&) {}, true},
		{"stored triangle", [](CPolygonMesh& m) { FromArrays(m, Triangle()); }, true},
		{"cube", [](CPolygonMesh& m) { Cube(m); }, true},
		{"two cubes", [](CPolygonMesh& m) { Build(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
			{3, 0, 0}, {4, 0, 0}, {4, 1, 0}}, {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {8, 9, 10}}); },
			true},
		{"cube without a face", [](CPolygonMesh& m) {
			 const Built_t cube = Cube(m);
			 m.RemoveFace(cube.m_Faces[1], false);
		 }, true},
		{"quad beside an isolated vertex", [](CPolygonMesh& m) { Build(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2, 3}}); },
			true},
		{"fan of triangles round a shared corner", [](CPolygonMesh& m) {
			 Build(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}});
		 }, true},

		{"spike inside a face", [](CPolygonMesh& m) { FromArrays(m, TriangleWithSpike()); }, false},
		{"wire bridge with no face either side", [](CPolygonMesh& m) { FromArrays(m, TrianglesBridgedByAWire()); }, false},
		{"border loop claiming another face", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 // The open ring left by a removed face names face 1 all round: its links agree, but face 1's ring is elsewhere.
			 const HalfEdgeHandle_t hStart = m.GetFaceFirstHalfEdge(cube.m_Faces[0]);
			 m.RemoveFace(cube.m_Faces[0], false);
			 HalfEdgeHandle_t h = hStart;
			 do
			 {
				 HalfEdgeRecord(m, h).m_hFace = cube.m_Faces[1];
				 h = m.m_Topology.GetHalfEdgeNext(h);
			 } while (h != hStart);
		 }), false},
		{"vertex without a half-edge that others leave", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 m.m_Topology.GetVertexRecord(cube.m_Vertices[3])->m_hHalfEdge = HalfEdgeHandle_t{};
		 }), false},
		{"wire edge with no face either side", [](CPolygonMesh& m) { FromArrays(m, TriangleWithWire()); }, false},
		{"parallel half-edges", [](CPolygonMesh& m) { FromArrays(m, TriangleWithParallelEdge()); }, false},
		{"vertex half-edge that arrives", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 Vertex_t* pVertex = m.m_Topology.GetVertexRecord(cube.m_Vertices[5]);
			 pVertex->m_hHalfEdge = m.m_Topology.GetHalfEdgeOpposite(pVertex->m_hHalfEdge);
		 }), false},
		{"opposites that disagree", DamagedTriangle([](Arrays_t& a) { a.m_EdgeOpposite[0] = 4; }), false},
		{"half-edge from a vertex to itself", DamagedTriangle([](Arrays_t& a) { a.m_EdgeVertex[0] = 0; }), false},
		{"open ring that never closes", DamagedTriangle([](Arrays_t& a) { a.m_EdgeNext[4] = 5; }), false},
		{"face ring that never closes", DamagedTriangle([](Arrays_t& a) { a.m_EdgeNext[2] = 1; }), false},
		{"face ring whose corners do not meet", [](CPolygonMesh& m) { FromArrays(m, WiresInOneRing()); }, false},
		{"ring leaving its face", DamagedTriangle([](Arrays_t& a) { a.m_EdgeFace[1] = -1; }), false},
		{"missing opposite", DamagedTriangle([](Arrays_t& a) { a.m_EdgeOpposite[5] = -1; }), false},
		{"face first half-edge on another ring", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 m.m_Topology.GetFaceRecord(cube.m_Faces[2])->m_hHalfEdge = m.GetFaceFirstHalfEdge(cube.m_Faces[3]);
		 }), false},
		{"half-edge naming a removed face", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 const HalfEdgeHandle_t h = m.GetFaceFirstHalfEdge(cube.m_Faces[0]);
			 const HalfEdgeHandle_t hOpen = m.m_Topology.GetHalfEdgeOpposite(h);
			 m.RemoveFace(cube.m_Faces[0], false);
			 HalfEdgeRecord(m, m.m_Topology.IsHalfEdgeValid(h) ? h : hOpen).m_hFace = cube.m_Faces[0];
		 }), false},
		{"half-edge outside its face's ring", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 // An open border half-edge claims face 1 without being on its ring.
			 const HalfEdgeHandle_t h = m.GetFaceFirstHalfEdge(cube.m_Faces[0]);
			 m.RemoveFace(cube.m_Faces[0], false);
			 HalfEdgeRecord(m, h).m_hFace = cube.m_Faces[1];
		 }), false},
		{"fan that skips a half-edge", DamagedCube([](CPolygonMesh& m, const Built_t& cube) {
			 // Two corners of one face swap their ring order: rings still close, fans no longer do.
			 const HalfEdgeHandle_t h0 = m.GetFaceFirstHalfEdge(cube.m_Faces[4]);
			 const HalfEdgeHandle_t h1 = m.m_Topology.GetHalfEdgeNext(h0);
			 const HalfEdgeHandle_t h2 = m.m_Topology.GetHalfEdgeNext(h1);
			 const HalfEdgeHandle_t h3 = m.m_Topology.GetHalfEdgeNext(h2);
			 HalfEdgeRecord(m, h0).m_hNext = h2;
			 HalfEdgeRecord(m, h2).m_hNext = h1;
			 HalfEdgeRecord(m, h1).m_hNext = h3;
		 }), false},
	};
	return s_Cases;
}
} // namespace

TEST(HalfEdgeMeshConsistency, OnePassAgreesWithEveryCheck)
{
	for (const Case_t& c : Cases())
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		c.m_fnMake(mesh);
		// The fixture is what it says: the per-component checks call it whole or not.
		ASSERT_EQ(WholeByEveryCheck(mesh.m_Topology), c.m_bWhole);
		EXPECT_EQ(mesh.m_Topology.HasNoInvalidComponents(), c.m_bWhole);
	}
}

TEST(HalfEdgeMeshConsistency, RepairStillRunsOnDamagedMeshes)
{
	for (const Case_t& c : Cases())
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		c.m_fnMake(mesh);
		const uint64 nVersion = mesh.GetTopologyVersion();
		const std::vector<uint32> before = Links(mesh.m_Topology);
		mesh.RemoveInvalidComponents();
		EXPECT_TRUE(WholeByEveryCheck(mesh.m_Topology));
		EXPECT_TRUE(mesh.m_Topology.HasNoInvalidComponents());
		if (c.m_bWhole)
		{
			// Nothing to repair: no record touched, no change counted.
			EXPECT_EQ(mesh.GetTopologyVersion(), nVersion);
			EXPECT_EQ(Links(mesh.m_Topology), before);
		}
		else
		{
			EXPECT_NE(Links(mesh.m_Topology), before);
		}
	}
}
