// The vertices of a list of faces: each vertex once, in the order the faces' walks first meet it, with the number of
// meetings when asked, alike for a few faces of a large mesh and for every face of a small one.
#include "polygonmeshtestsupport.h"

#include <algorithm>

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

		std::vector<uint32> expected;
		std::vector<int> expectedCounts;
		Reference(mesh, faces, expected, expectedCounts);
		PolygonMeshHandleList_t out;
		CUtlVector<int> counts;
		mesh.ConvertFacesToVertices(faces.data(), int(faces.size()), out, &counts);
		ASSERT_EQ(size_t(out.Count()), expected.size());
		ASSERT_EQ(size_t(counts.Count()), expected.size());
		for (int i = 0; i < out.Count(); ++i)
		{
			EXPECT_EQ(out[i].m_nHandle, expected[size_t(i)]) << "vertex " << i;
			EXPECT_EQ(counts[i], expectedCounts[size_t(i)]) << "vertex " << i;
		}
		// Without the count list the same vertices come back.
		PolygonMeshHandleList_t plain;
		mesh.ConvertFacesToVertices(faces.data(), int(faces.size()), plain, nullptr);
		ASSERT_EQ(plain.Count(), out.Count());
		for (int i = 0; i < out.Count(); ++i)
			EXPECT_EQ(plain[i].m_nHandle, out[i].m_nHandle);
	}
}
