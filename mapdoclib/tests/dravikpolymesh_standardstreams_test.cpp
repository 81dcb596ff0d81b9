// The standard streams' table after EnsureStandardStreams: laid out as a fresh layout of the same declarations.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <gtest/gtest.h>

namespace
{
// A copy of the table lays its streams out anew; the mesh's own layout must be that one.
void ExpectLayoutIsFresh(const CPolygonMeshComponentData& data)
{
	const PolygonMeshStreamTable_t& table = data.GetStreamTable();
	PolygonMeshStreamTable_t fresh;
	fresh.CopyFrom(table);
	EXPECT_EQ(table.m_nInterleavedSize, fresh.m_nInterleavedSize);
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(table.m_Info[i].m_bInUse, fresh.m_Info[i].m_bInUse);
		EXPECT_EQ(table.m_Info[i].m_nInterleavedOffset, fresh.m_Info[i].m_nInterleavedOffset);
	}
}

void ExpectAllLayoutsFresh(const CDravikPolyMesh& mesh)
{
	for (const CPolygonMeshComponentData* pData :
	     {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
		ExpectLayoutIsFresh(*pData);
}
} // namespace

TEST(DravikPolyMeshStandardStreams, LayoutMatchesAFreshLayoutOfTheDeclaredStreams)
{
	// From nothing, and over a mesh that already carries some of the streams (as a built brush does).
	CDravikPolyMesh empty;
	empty.EnsureStandardStreams();
	ExpectAllLayoutsFresh(empty);
	EXPECT_GT(empty.m_FaceData.GetStreamTable().m_nInterleavedSize, 0);

	CDravikPolyMesh partial;
	partial.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	partial.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	partial.m_FaceData.AddStream(POLYGONMESH_DATA_FLOAT, "custom", 0, 0, 0, nullptr, -1);
	partial.EnsureStandardStreams();
	ExpectAllLayoutsFresh(partial);

	// The face table: material index, axes, scale, flags and lightmap bias, each used, at 4+16+16+8+4+4 bytes.
	const PolygonMeshStreamTable_t& faces = empty.m_FaceData.GetStreamTable();
	for (int nAttribute : {PMSA_MATERIALINDEX, PMSA_TEXTUREAXISU, PMSA_TEXTUREAXISV, PMSA_TEXTURESCALE, PMSA_FLAGS,
	                       PMSA_LIGHTMAPSCALEBIAS})
	{
		SCOPED_TRACE(nAttribute);
		const PolygonMeshStreamId_t id = faces.GetStandardStream(nAttribute);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		EXPECT_TRUE(empty.m_FaceData.IsStreamUsed(id));
	}
	EXPECT_EQ(faces.m_nInterleavedSize, 4 + 16 + 16 + 8 + 4 + 4);
	EXPECT_EQ(empty.m_FaceVertexData.GetStreamTable().m_nInterleavedSize, 12 + 16 + 8);

	// A second call declares nothing and moves nothing.
	const uint64 nRevision = faces.m_nRevision;
	empty.EnsureStandardStreams();
	EXPECT_EQ(faces.m_nRevision, nRevision);
	ExpectAllLayoutsFresh(empty);
}
