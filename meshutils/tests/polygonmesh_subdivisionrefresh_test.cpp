// Refreshing the subdivision levels of a loaded mesh: every face takes the level of its first corner, whichever
// of its corners carried one.
#include "polygonmeshtestsupport.h"

using namespace PolygonMeshTest;

namespace
{
struct RefreshCase_t
{
	const char* m_pszName;
	int m_nCorner; // face corner (from the first) given the stored level; -1 for none
	int m_nStoredLevel;
	int m_nWantedLevel; // of every corner of the first face after the refresh
	int m_nWantedSamples; // per corner
};

constexpr RefreshCase_t kRefreshCases[] = {
	{"none stored", -1, 0, 0, 0},
	{"first corner", 0, 2, 2, 9},
	{"later corner only", 2, 3, 0, 0},
	{"last corner only", 3, 1, 0, 0},
};
} // namespace

TEST(PolygonMeshSubdivisionRefresh, FacesTakeTheirFirstCornersLevel)
{
	for (const RefreshCase_t& c : kRefreshCases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const Built_t cube = Cube(mesh);
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(cube.m_Faces[0], corners);
		ASSERT_EQ(corners.Count(), 4);
		ASSERT_EQ(corners[0], mesh.GetFaceFirstHalfEdge(cube.m_Faces[0]));
		if (c.m_nCorner >= 0)
			mesh.m_FaceVertexData.SetSubdivisionLevel(mesh.GetFaceVertexDataIndex(corners[c.m_nCorner]), c.m_nStoredLevel);

		mesh.RefreshSubdivisionLevels();

		for (int i = 0; i < corners.Count(); ++i)
		{
			EXPECT_EQ(mesh.GetCornerSubdivisionLevel(corners[i]), c.m_nWantedLevel) << i;
			EXPECT_EQ(mesh.GetSubdivisionSampleCount(corners[i]), c.m_nWantedSamples) << i;
		}
		EXPECT_EQ(mesh.GetFaceSubdivisionLevel(cube.m_Faces[0]), c.m_nWantedLevel);
		// The other faces had no level and keep none.
		for (size_t f = 1; f < cube.m_Faces.size(); ++f)
			EXPECT_EQ(mesh.GetFaceSubdivisionLevel(cube.m_Faces[f]), 0) << f;
		EXPECT_EQ(mesh.m_FaceVertexData.m_nSubdividedElements, c.m_nWantedLevel > 0 ? 4 : 0);
	}
}
