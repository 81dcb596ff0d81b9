// The vertices of a list of faces: each vertex once, in the order the faces' walks first meet it, with the number of
// meetings when asked, alike for a few faces of a large mesh and for every face of a small one.
#include "polygonmeshtestsupport.h"

#include <algorithm>
#include <cmath>

using namespace PolygonMeshTest;

namespace
{
// A grid of w x h unit quads in z = 0.
Built_t Grid(CPolygonMesh& mesh, int w, int h)
{
	std::vector<Vector> p;
	for (int y = 0; y <= h; ++y)
	{
		for (int x = 0; x <= w; ++x)
			p.push_back(Vector(float(x), float(y), 0.0f));
	}
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x)
		{
			const int a = y * (w + 1) + x;
			faces.push_back({a, a + 1, a + w + 2, a + w + 1});
		}
	}
	return Build(mesh, p, faces);
}

// The same gathering written plainly: walk each face, keep a vertex the first time its index is met, count meetings.
void Reference(const CPolygonMesh& mesh, const std::vector<FaceHandle_t>& faces, std::vector<uint32>& handles,
	std::vector<int>& counts)
{
	handles.clear();
	counts.clear();
	for (const FaceHandle_t& hFace : faces)
	{
		PolygonMeshHandleList_t loop;
		mesh.GetTopology().GetFaceVertices(hFace, loop);
		for (const VertexHandle_t& h : loop)
		{
			auto it = std::find_if(handles.begin(), handles.end(),
				[&](uint32 n) { return (n & POLYGONMESH_INDEX_MASK) == uint32(h.GetIndex()); });
			if (it == handles.end())
			{
				handles.push_back(h.m_nHandle);
				counts.push_back(1);
			}
			else
			{
				++counts[size_t(it - handles.begin())];
			}
		}
	}
}

// The faces' vertices and their counts as the plain gathering gives them; out: the vertices found.
void ExpectTheReferencesVertices(const CPolygonMesh& mesh, const std::vector<FaceHandle_t>& faces,
	PolygonMeshHandleList_t& out)
{
	std::vector<uint32> expected;
	std::vector<int> expectedCounts;
	Reference(mesh, faces, expected, expectedCounts);
	CUtlVector<int> counts;
	mesh.ConvertFacesToVertices(faces.data(), int(faces.size()), out, &counts);
	ASSERT_EQ(size_t(out.Count()), expected.size());
	ASSERT_EQ(size_t(counts.Count()), expected.size());
	for (int i = 0; i < out.Count(); ++i)
	{
		EXPECT_EQ(out[i].m_nHandle, expected[size_t(i)]) << "vertex " << i;
		EXPECT_EQ(counts[i], expectedCounts[size_t(i)]) << "vertex " << i;
	}
}

std::vector<int> AllFaces(int n, bool bBackwards = false)
{
	std::vector<int> faces;
	for (int i = 0; i < n; ++i)
		faces.push_back(bBackwards ? n - 1 - i : i);
	return faces;
}
} // namespace

TEST(PolygonMeshFaceVertices, EachVertexOnceInFirstMeetingOrder)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nWidth, m_nHeight;
		std::vector<int> m_Faces; // indices into the grid's faces; -1 a face removed before the call
	};
	const Case_t cases[] = {
		{"every face of a small mesh", 3, 2, {0, 1, 2, 3, 4, 5}},
		{"faces out of order, one twice", 3, 2, {5, 0, 4, 0, 1}},
		{"a removed face among them", 3, 2, {1, -1, 2}},
		{"two faces of a large mesh", 40, 40, {1599, 0}},
		{"neighbours in a large mesh, one twice", 40, 40, {41, 40, 81, 41}},
		{"no faces", 40, 40, {}},
		// More vertices than a brush has: the lists of the small-mesh path outgrow the stack.
		{"every face of a 12 x 12 mesh", 12, 12, AllFaces(12 * 12)},
		{"every face of a 20 x 20 mesh, backwards", 20, 20, AllFaces(20 * 20, true)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const Built_t built = Grid(mesh, c.m_nWidth, c.m_nHeight);
		FaceHandle_t hRemoved = built.m_Faces.back();
		for (int f : c.m_Faces)
		{
			if (f < 0)
			{
				hRemoved = built.m_Faces[3];
				ASSERT_TRUE(mesh.RemoveFace(hRemoved, false));
			}
		}
		std::vector<FaceHandle_t> faces;
		for (int f : c.m_Faces)
			faces.push_back(f < 0 ? hRemoved : built.m_Faces[size_t(f)]);

		PolygonMeshHandleList_t out;
		ExpectTheReferencesVertices(mesh, faces, out);
		// Without the count list the same vertices come back.
		PolygonMeshHandleList_t plain;
		mesh.ConvertFacesToVertices(faces.data(), int(faces.size()), plain, nullptr);
		ASSERT_EQ(plain.Count(), out.Count());
		for (int i = 0; i < out.Count(); ++i)
			EXPECT_EQ(plain[i].m_nHandle, out[i].m_nHandle);
	}
}

// A ring read in place must give what the face walk gives, and a ring that is long, broken or never returns to its
// start must be gathered as the walk gathers it.
TEST(PolygonMeshFaceVertices, LongAndDamagedRingsAsTheFaceWalkGivesThem)
{
	enum Damage_t
	{
		DAMAGE_NONE,
		DAMAGE_STALE_NEXT, // a half-edge of the ring names a next that is gone
		DAMAGE_SHORT_LOOP, // the ring loops back before it reaches its start again
	};
	struct Case_t
	{
		const char* m_pszName;
		int m_nSides; // 0: a 3 x 2 grid of quads
		Damage_t m_Damage;
		std::vector<int> m_Faces;
	};
	const Case_t cases[] = {
		{"a face of 70 sides", 70, DAMAGE_NONE, {0}},
		{"a face of 64 sides", 64, DAMAGE_NONE, {0}},
		{"a ring with a stale next among whole ones", 0, DAMAGE_STALE_NEXT, {0, 1, 2}},
		{"a ring that loops short of its start", 0, DAMAGE_SHORT_LOOP, {2, 1, 0}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		Built_t built;
		if (c.m_nSides > 0)
		{
			std::vector<Vector> p;
			std::vector<int> loop;
			for (int i = 0; i < c.m_nSides; ++i)
			{
				const float a = 6.2831853f * float(i) / float(c.m_nSides);
				p.push_back(Vector(std::cos(a), std::sin(a), 0.0f));
				loop.push_back(i);
			}
			built = Build(mesh, p, {loop});
		}
		else
		{
			built = Grid(mesh, 3, 2);
		}
		if (c.m_Damage != DAMAGE_NONE)
		{
			CHalfEdgeMesh& t = mesh.m_Topology;
			const HalfEdgeHandle_t h0 = t.GetFaceHalfEdge(built.m_Faces[1]);
			const HalfEdgeHandle_t h1 = t.GetHalfEdgeNext(h0);
			const HalfEdgeHandle_t h2 = t.GetHalfEdgeNext(h1);
			HalfEdge_t* p2 = t.GetHalfEdgeRecord(h2);
			ASSERT_NE(p2, nullptr);
			if (c.m_Damage == DAMAGE_STALE_NEXT)
			{
				HalfEdgeHandle_t hStale = h1;
				hStale.m_nHandle += 1u << 22; // the same slot, a later serial
				p2->m_hNext = hStale;
			}
			else
			{
				p2->m_hNext = h1;
			}
		}
		std::vector<FaceHandle_t> faces;
		for (int f : c.m_Faces)
			faces.push_back(built.m_Faces[size_t(f)]);

		PolygonMeshHandleList_t out;
		ExpectTheReferencesVertices(mesh, faces, out);
		EXPECT_GT(out.Count(), 0);
	}
}
