// Mesh triangle data (vertex and index lists, welded or not) and trace results with the shared default hitbox.
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/traceresult.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace modellib_triangledata_test
{
// Stores x in the position and in one byte of the remaining data, so a test can tell whether a
// whole vertex was copied. x must fit a uint8, as the float conversion is undefined outside that
// range.
MeshTriangleVertex_t VertexAt(float x)
{
	MeshTriangleVertex_t vertex;
	vertex.m_vPosition = Vector(x, 0.0f, 0.0f);
	vertex.m_Further1[7] = uint8(x);
	return vertex;
}

struct Record_t
{
	std::vector<MeshTriangleVertex_t> m_Vertices;
	std::vector<int32> m_Indices;
	std::vector<int32> m_Weld;
	int32 m_nWelded = 0;

	// Returns a view that points into this record's vectors. It stays usable while the record
	// lives and its lists are unchanged; the tests use it within the same expression.
	CMeshTriangleData Data() const
	{
		CMeshTriangleData data;
		data.m_nTriangleCount = int32(m_Indices.size() / 3);
		data.m_nVertexCount = int32(m_Vertices.size());
		data.m_pVertices = m_Vertices.data();
		data.m_pIndices = m_Indices.data();
		// A null weld map marks the data as unwelded. Otherwise the map holds one welded entry for
		// each source vertex.
		data.m_pWeldMap = m_Weld.empty() ? nullptr : m_Weld.data();
		data.m_nWeldedVertexCount = m_nWelded;
		return data;
	}
};

std::vector<float> Xs(const CUtlVector<MeshTriangleVertex_t>& vertices)
{
	std::vector<float> out;
	for (const MeshTriangleVertex_t& vertex : vertices)
		out.push_back(vertex.m_vPosition.x);
	return out;
}

std::vector<int32> ToStd(const CUtlVector<int32>& list)
{
	return std::vector<int32>(list.begin(), list.end());
}

TEST(MeshTriangleData, UnweldedDataCopiesEverything)
{
	const Record_t record{{VertexAt(1), VertexAt(2), VertexAt(3), VertexAt(4)}, {0, 1, 2, 2, 1, 3}, {}, 0};
	CUtlVector<MeshTriangleVertex_t> vertices;
	CUtlVector<int32> indices;
	// A leftover index shows that the output list is replaced and not appended to.
	indices.AddToTail(99);
	record.Data().GetTriangles(vertices, &indices);
	EXPECT_EQ(Xs(vertices), (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(vertices[3].m_Further1[7], 4) << "the rest of a vertex is carried";
	EXPECT_EQ(ToStd(indices), (std::vector<int32>{0, 1, 2, 2, 1, 3}));
	// The index list is optional. The count below stays at 4 because the second call replaces the
	// vertices of the first.
	record.Data().GetTriangles(vertices, nullptr);
	EXPECT_EQ(vertices.Count(), 4);
}

TEST(MeshTriangleData, WeldedDataMapsVerticesToTheirEntries)
{
	// Vertices 0 and 2 share entry 0; the last index naming entry 0 names vertex 0.
	const Record_t record{{VertexAt(1), VertexAt(2), VertexAt(3), VertexAt(4)}, {0, 1, 2, 1, 0, 3}, {0, 1, 0, 2}, 3};
	CUtlVector<MeshTriangleVertex_t> vertices;
	// Six old vertices, more than the three welded entries, so the call has to shrink the list as
	// well as overwrite it.
	for (int i = 0; i < 6; ++i)
		vertices.AddToTail(VertexAt(50));
	CUtlVector<int32> indices;
	// Each index is sent through the map {0, 1, 0, 2}, turning 0 1 2 1 0 3 into 0 1 0 1 0 2. Entry
	// 0 is written by vertex 0, then 2, then 0 again, and so ends with x = 1 rather than 3.
	record.Data().GetTriangles(vertices, &indices);
	EXPECT_EQ(Xs(vertices), (std::vector<float>{1, 2, 4}));
	EXPECT_EQ(ToStd(indices), (std::vector<int32>{0, 1, 0, 1, 0, 2}));
}

TEST(MeshTriangleData, NoTrianglesGiveZeroedWeldedVertices)
{
	const Record_t record{{VertexAt(1), VertexAt(2)}, {}, {0, 1}, 2};
	CUtlVector<MeshTriangleVertex_t> vertices;
	vertices.AddToTail(VertexAt(7));
	CUtlVector<int32> indices;
	indices.AddToTail(5);
	// Welded vertices are filled by walking the indices. With no index to walk, the list still
	// gets its two entries but both stay zero, even though source vertices exist.
	record.Data().GetTriangles(vertices, &indices);
	ASSERT_EQ(vertices.Count(), 2);
	const MeshTriangleVertex_t zero{};
	// Comparing raw bytes covers the fields that have no check of their own, along with any
	// leftover from the old vertex.
	for (const MeshTriangleVertex_t& vertex : vertices)
		EXPECT_EQ(std::memcmp(&vertex, &zero, sizeof(zero)), 0);
	EXPECT_EQ(indices.Count(), 0);
}

TEST(MeshTriangleData, WeldEntriesAndIndicesOutsideTheirListsAreSkipped)
{
	// Vertex 2's weld entry lies far past the welded list, vertex 3's below it; index 9 names no vertex.
	const Record_t record{{VertexAt(1), VertexAt(2), VertexAt(3), VertexAt(4)}, {0, 1, 2, 3, 9, 1}, {0, 1, 1 << 20, -5}, 2};
	CUtlVector<MeshTriangleVertex_t> vertices;
	CUtlVector<int32> indices;
	record.Data().GetTriangles(vertices, &indices);
	EXPECT_EQ(Xs(vertices), (std::vector<float>{1, 2}));
	// The index list keeps all six places so that triangles stay aligned. Vertices 2 and 3 pass on
	// their weld entries unchanged although no vertex is stored for them, and index 9, which has
	// no weld entry to read, becomes -1.
	EXPECT_EQ(ToStd(indices), (std::vector<int32>{0, 1, 1 << 20, -5, -1, 1}));
}

TEST(TraceResult, InitSetsTheRecordAndSharesTheDefaultHitbox)
{
	CTraceResult result;
	// Filling the record with a known byte first proves that Init writes the fields checked below,
	// and that it leaves m_Unset untouched.
	std::memset(static_cast<void*>(&result), 0x5A, sizeof(result));
	result.Init();
	EXPECT_EQ(result.m_pSurface, GetDefaultTraceSurface());
	EXPECT_STREQ(result.m_pSurface->m_pName, "default");
	EXPECT_EQ(result.m_nFurther0, 0u);
	// The OR is zero just when all three values are zero.
	EXPECT_EQ(result.m_nFurther1[0] | result.m_nFurther1[1] | result.m_nFurther1[2], 0u);
	EXPECT_EQ(result.m_Transform, g_IdentityTransform);
	for (const uint8 byte : result.m_Unset)
		ASSERT_EQ(byte, 0x5A) << "64 bytes left as they were";
	EXPECT_EQ(result.m_nFurther2, 0u);
	EXPECT_EQ(result.m_nFurther3, 0);
	EXPECT_EQ(result.m_vFurther, Vector(0, 0, 0));
	EXPECT_EQ(result.m_nFurther4, 0);
	EXPECT_EQ(result.m_flFraction, 1.0f);
	EXPECT_EQ(result.m_nFurther5, -1);
	EXPECT_EQ(result.m_nFurther6, -1);
	EXPECT_EQ(result.m_nFurther7, 0);
	EXPECT_EQ(result.m_nFurther8, 0);

	CTraceResult second;
	second.Init();
	ASSERT_NE(result.m_pHitbox, nullptr);
	// Results point at one common hitbox, so a single record must not free it or treat it as its
	// own.
	EXPECT_EQ(second.m_pHitbox, result.m_pHitbox) << "one default hitbox";

	// The names are held in two sets of members, and both have to carry the same text.
	const CDefaultHitbox& hitbox = *result.m_pHitbox;
	EXPECT_STREQ(hitbox.m_Name.Get(), "invalid_hitbox");
	EXPECT_STREQ(hitbox.m_SurfaceProperty.Get(), "default");
	EXPECT_STREQ(hitbox.m_BoneName.Get(), "invalid_bone");
	EXPECT_EQ(hitbox.m_BoneToken, CUtlStringToken("invalid_bone"));
	EXPECT_EQ(hitbox.m_vMins, Vector(0, 0, 0));
	EXPECT_EQ(hitbox.m_vMaxs, Vector(0, 0, 0));
	EXPECT_STREQ(hitbox.m_szName, "invalid_hitbox");
	EXPECT_STREQ(hitbox.m_szBoneName, "invalid_bone");
	EXPECT_STREQ(hitbox.m_szSurfaceProperty, "default");
	EXPECT_EQ(hitbox.m_vFurther.w, 1.0f);
	EXPECT_EQ(hitbox.m_Rotation, Quaternion());
}
} // namespace modellib_triangledata_test
