// The standard streams' table after EnsureStandardStreams: laid out as a fresh layout of the same declarations.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <gtest/gtest.h>

#include <iterator>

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

TEST(DravikPolyMeshStandardStreams, ExtraAttributeStreamsTakeTheirOwnLocationAndFlags)
{
	// Streams as a file may declare them: each its own location 7 and flags 0. Only a stream of an extra attribute's
	// name (ignoring case) and semantic index takes the attribute's location 1 and flags 1.
	struct Case_t
	{
		int m_nDataType;
		const char* m_pszName;
		int m_nSemanticIndex;
		bool m_bRepaired;
	};
	static constexpr Case_t s_Cases[] = {
	    {POLYGONMESH_DATA_VEC4, "VertexPaintBlendParams1", 0, true},
	    {POLYGONMESH_DATA_VEC4, "VertexPaintBlendParams", 1, false}, // another semantic index
	    {POLYGONMESH_DATA_FLOAT, "PERVERTEXLIGHTING", 0, true},      // any data type, any case
	    {POLYGONMESH_DATA_FLOAT, "VertexPaintDetailWeightX", 0, false}, // a longer name
	    {POLYGONMESH_DATA_FLOAT, "VertexPaintDetail", 0, false},        // a shorter one
	    {POLYGONMESH_DATA_VEC2, "custom", 0, false},
	};
	CDravikPolyMesh mesh;
	PolygonMeshStreamId_t ids[std::size(s_Cases)];
	for (size_t i = 0; i < std::size(s_Cases); ++i)
	{
		const Case_t& c = s_Cases[i];
		ids[i] = mesh.m_FaceVertexData.AddStream(c.m_nDataType, c.m_pszName, c.m_nSemanticIndex, 7, 0, nullptr, -1);
		ASSERT_NE(ids[i], POLYGONMESH_INVALID_STREAM);
	}
	mesh.EnsureStandardStreams();
	for (size_t i = 0; i < std::size(s_Cases); ++i)
	{
		SCOPED_TRACE(s_Cases[i].m_pszName);
		const PolygonMeshStreamInfo_t* pInfo = mesh.m_FaceVertexData.GetStreamTable().GetEntry(ids[i]);
		ASSERT_NE(pInfo, nullptr);
		EXPECT_EQ(pInfo->m_nVertexBufferLocation, s_Cases[i].m_bRepaired ? 1 : 7);
		EXPECT_EQ(pInfo->m_nDataStateFlags, s_Cases[i].m_bRepaired ? 1 : 0);
	}
}
