// Polygon-mesh render data, the size of what a face becomes: flat faces, faces split along finer neighbours and
// subdivided faces, whose triangles must cover the face exactly once; and faces whose level bytes cannot be built.
#include "polygonmeshrendertestsupport.h"

#include "../render/polygonmeshrenderdata_internal.h"

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <cmath>
#include <cstring>

using namespace PolygonMeshRenderTest;

namespace
{
enum class Shape_t
{
	Triangle,
	QuadRow, // faces A, B, C side by side; only A is drawn
};

struct CountCase_t
{
	const char* m_pName;
	Shape_t m_Shape;
	int m_nLevelA;
	int m_nLevelB;
	int m_nSubdivisionSetting;
	int m_nVertices;
	int m_nTriangleIndices;
	int m_nWireframeIndices;
	int m_nSubdivWireframeIndices;
};

// Unit quads A (0..1), B (1..2) and C (2..3) along x; A is material 0, B and C material 1 (no material: not drawn),
// so the buffers hold A alone while B's level still splits A's shared edge.
void BuildQuadRow(TestMesh_t& m)
{
	BuildTestMesh(m,
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
		{{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}}, 2);
	SetFaceInt(m, m.m_MaterialIndex, 1, 1);
	SetFaceInt(m, m.m_MaterialIndex, 2, 1);
}

// Twice the signed area in the xy-plane.
float TwiceArea(const PolygonMeshAuxVertex_t& a, const PolygonMeshAuxVertex_t& b, const PolygonMeshAuxVertex_t& c)
{
	return (b.m_vPosition[0] - a.m_vPosition[0]) * (c.m_vPosition[1] - a.m_vPosition[1]) -
		(b.m_vPosition[1] - a.m_vPosition[1]) * (c.m_vPosition[0] - a.m_vPosition[0]);
}

class PolygonMeshRenderDataCounts : public CRenderDataTest, public ::testing::WithParamInterface<CountCase_t>
{
};
} // namespace

TEST_P(PolygonMeshRenderDataCounts, FaceBecomesTheCountedVerticesAndIndicesAndCoversItselfOnce)
{
	const CountCase_t& row = GetParam();
	TestMesh_t m;
	if (row.m_Shape == Shape_t::Triangle)
		BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	else
		BuildQuadRow(m);
	if (row.m_nLevelA > 0)
		m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[0], row.m_nLevelA);
	if (row.m_nLevelB > 0)
		m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[1], row.m_nLevelB);

	const ResourceHandle_t materials[2] = {m_Stone.Get(), nullptr};
	const int32 flags[2] = {0, 0};
	CPolygonMeshRenderData data;
	CUtlVector<FaceHandle_t> failed;
	ASSERT_EQ(data.Update(&m.m_Mesh, materials, flags, m.m_Mesh.GetMaterialCount(), -1, row.m_nSubdivisionSetting, &failed), 1);
	EXPECT_EQ(failed.Count(), 0);
	EXPECT_EQ(data.GetAuxVertexCount(), row.m_nVertices);
	EXPECT_EQ(data.GetTriangleIndexCount(), row.m_nTriangleIndices);
	EXPECT_EQ(data.GetWireframeIndexCount(), row.m_nWireframeIndices);
	EXPECT_EQ(data.GetSubdivWireframeIndexCount(), row.m_nSubdivWireframeIndices);
	const PolygonMeshMaterialGroup_t& group = data.GetGroup(0);
	EXPECT_EQ(group.m_nVertexCount, row.m_nVertices);
	EXPECT_EQ(group.m_nIndexCount, row.m_nTriangleIndices);
	const PolygonMeshFaceRange_t& vertices = data.GetFaceVertexRanges()[0];
	EXPECT_EQ(vertices.m_nCount, row.m_nVertices);
	EXPECT_EQ(data.GetFaceTriangleRanges()[0].m_nCount, row.m_nTriangleIndices);
	EXPECT_EQ(data.GetFaceWireframeRanges()[0].m_nCount, row.m_nWireframeIndices);

	// Every triangle runs counter-clockwise seen from +z, and together they cover the face once: no gap where a
	// finer neighbour splits an edge, no overlap.
	const CUtlVector<PolygonMeshAuxVertex_t>& aux = data.GetAuxVertices();
	const CUtlVector<int32>& triangles = data.GetTriangleIndices();
	float area = 0.0f;
	for (int k = 0; k + 2 < triangles.Count(); k += 3)
	{
		for (int j = 0; j < 3; ++j)
			ASSERT_TRUE(triangles[k + j] >= 0 && triangles[k + j] < row.m_nVertices) << k;
		const float twice = TwiceArea(aux[triangles[k]], aux[triangles[k + 1]], aux[triangles[k + 2]]);
		EXPECT_GT(twice, 0.0f) << "triangle " << k / 3;
		area += 0.5f * twice;
	}
	EXPECT_NEAR(area, row.m_Shape == Shape_t::Triangle ? 0.5f : 1.0f, 1e-5f);
	for (const int32 index : data.GetWireframeIndices())
		EXPECT_TRUE(index >= 0 && index < row.m_nVertices);
	EXPECT_EQ(ReadBufferInts(data.GetTriangleIndexBuffer(), row.m_nTriangleIndices),
		std::vector<int32>(triangles.begin(), triangles.end()));
}

INSTANTIATE_TEST_SUITE_P(Faces, PolygonMeshRenderDataCounts,
	::testing::Values(CountCase_t{"TriangleDisplayOff", Shape_t::Triangle, 0, 0, -1, 3, 3, 6, 0},
		CountCase_t{"SubdividedQuadDisplayOff", Shape_t::QuadRow, 1, 2, -1, 4, 6, 8, 0},
		CountCase_t{"FlatQuadBesideLevelTwo", Shape_t::QuadRow, 0, 2, 0, 7, 15, 14, 0},
		CountCase_t{"LevelOneBesideLevelOne", Shape_t::QuadRow, 1, 1, 0, 16, 24, 16, 16},
		CountCase_t{"LevelOneBesideFlat", Shape_t::QuadRow, 1, 0, 0, 16, 24, 16, 16},
		CountCase_t{"LevelOneBesideLevelTwo", Shape_t::QuadRow, 1, 2, 0, 18, 30, 20, 16},
		CountCase_t{"LevelTwoBesideFlat", Shape_t::QuadRow, 2, 0, 0, 36, 96, 32, 64}),
	[](const ::testing::TestParamInfo<CountCase_t>& info) { return std::string(info.param.m_pName); });

namespace
{
class PolygonMeshRenderDataLevelBytes : public CRenderDataTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

// Level bytes arrive with the map file. One that names no sample grid fails its face, and the face beside it (whose
// shared edge it would split), instead of laying a patch out past the 17 x 17 grid; the rest of the mesh is built.
TEST_P(PolygonMeshRenderDataLevelBytes, LevelAboveFiveFailsTheFaceAndItsNeighbour)
{
	TestMesh_t m;
	BuildQuadRow(m);
	SetFaceInt(m, m.m_MaterialIndex, 1, 0);
	SetFaceInt(m, m.m_MaterialIndex, 2, 0);
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[2], 1);
	for (const HalfEdgeHandle_t& corner : FaceCorners(m.m_Mesh, m.m_Faces[0]))
		m.m_Mesh.m_FaceVertexData.m_SubdivisionLevels[m.m_Mesh.GetFaceVertexDataIndex(corner)] = uint8(GetParam());
	const ResourceHandle_t materials[2] = {m_Stone.Get(), m_Wood.Get()};
	const int32 flags[2] = {0, 0};
	CPolygonMeshRenderData data;
	CUtlVector<FaceHandle_t> failed;
	ASSERT_EQ(data.Update(&m.m_Mesh, materials, flags, 2, -1, 0, &failed), 1);
	ASSERT_EQ(failed.Count(), 2);
	EXPECT_EQ(failed[0], m.m_Faces[0]);
	EXPECT_EQ(failed[1], m.m_Faces[1]);
	EXPECT_EQ(data.GetFaceVertexRanges()[0].m_nCount, 0);
	EXPECT_EQ(data.GetFaceVertexRanges()[1].m_nCount, 0);
	EXPECT_EQ(data.GetFaceVertexRanges()[2].m_nCount, 16);
	EXPECT_EQ(data.GetAuxVertexCount(), 16);
}

INSTANTIATE_TEST_SUITE_P(Bytes, PolygonMeshRenderDataLevelBytes, ::testing::Values(6, 31, 255));

// A corner of another level than its face's has too few subdivision samples for the face's grid: the face fails
// rather than reading past the corner's sample block.
TEST_F(CRenderDataTest, CornerOfAnotherLevelThanItsFaceFailsTheFace)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
	CPolygonMesh& mesh = m.m_Mesh;
	// Texture coordinates bound to samples of their own, so every subdivided corner keeps a block of samples.
	const PolygonMeshStreamId_t samples =
		mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, nullptr, -1);
	ASSERT_NE(samples, POLYGONMESH_INVALID_STREAM);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC2)->SetSlotUsed(GetStreamSlot(samples), true);
	PolygonMeshStreamInfo_t& info = mesh.m_FaceVertexData.GetStreamTable()
										.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(m.m_Texcoord))];
	info.m_nBindingTargetDataType = uint8(GetStreamDataType(samples));
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(samples));
	mesh.SetFaceSubdivisionLevel(m.m_Faces[0], 1);
	// The first corner claims level 2: a 3 x 3 grid over its neighbours' blocks of 2 x 2 samples.
	mesh.m_FaceVertexData.m_SubdivisionLevels[mesh.GetFaceVertexDataIndex(FaceCorners(mesh, m.m_Faces[0])[0])] = 2;

	const ResourceHandle_t materials[1] = {m_Stone.Get()};
	const int32 flags[1] = {0};
	CPolygonMeshRenderData data;
	CUtlVector<FaceHandle_t> failed;
	EXPECT_EQ(data.Update(&mesh, materials, flags, 1, -1, 0, &failed), 0);
	ASSERT_EQ(failed.Count(), 1);
	EXPECT_EQ(failed[0], m.m_Faces[0]);
	EXPECT_EQ(data.GetAuxVertexCount(), 0);
}

namespace
{
// A buffer's element count and byte size are 32-bit. A face of n corners at level 5 becomes 289 n vertices and 1536 n
// triangle indices (its open edges split nothing), so one face with many corners reaches the limits without a build.
struct BufferLimitCase_t
{
	const char* m_pName;
	int m_nCorners;
	int m_nStride;
	bool m_bFits;
};

class PolygonMeshRenderDataBufferLimits : public CRenderDataTest, public ::testing::WithParamInterface<BufferLimitCase_t>
{
};
} // namespace

TEST_P(PolygonMeshRenderDataBufferLimits, CountsPastWhatABufferHoldsRefuseTheBuild)
{
	const BufferLimitCase_t& row = GetParam();
	TestMesh_t m;
	std::vector<Vector> ring;
	std::vector<int> loop;
	for (int i = 0; i < row.m_nCorners; ++i)
	{
		const float a = 6.2831853f * float(i) / float(row.m_nCorners);
		ring.push_back(Vector(std::cos(a), std::sin(a), 0.0f));
		loop.push_back(i);
	}
	BuildTestMesh(m, ring, {loop});
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[0], 5);

	// A slot without material draws nothing, so this only hands the mesh to the render data.
	CPolygonMeshRenderData data;
	const ResourceHandle_t none[1] = {};
	const int32 flags[1] = {0};
	ASSERT_EQ(data.Update(&m.m_Mesh, none, flags, 1, -1, 0, nullptr), 0);

	CUtlVector<PolygonMeshMaterialGroup_t> groups;
	groups.SetCount(1);
	groups[0].m_hMaterial.Set(m_Stone.Get());
	groups[0].m_Layouts[0].m_nStride = row.m_nStride;
	PolygonMeshBuildCounts_t counts;
	const bool assigned = data.AssignFacesToMaterialGroups(
		m.m_Mesh.m_FaceVertexData.m_SubdivisionLevels.Base(), groups, -1, counts, nullptr);
	ASSERT_EQ(assigned, row.m_bFits);
	const PolygonMeshMaterialGroup_t& group = groups[0];
	if (row.m_bFits)
	{
		EXPECT_EQ(group.m_nVertexCount, 289 * row.m_nCorners);
		EXPECT_EQ(group.m_nIndexCount, 1536 * row.m_nCorners);
		EXPECT_EQ(int64(group.m_Layouts[0].m_nByteSize), int64(289) * row.m_nCorners * row.m_nStride);
		EXPECT_EQ(group.m_VertexOrigins.Count(), group.m_nVertexCount);
		EXPECT_EQ(counts.m_nAuxVertexCount, 289 * row.m_nCorners);
		// The test device makes no buffer above 1 GiB; the index buffer it does make goes with the test.
		m_Services.Device()->ReleaseBuffer(group.m_Layouts[0].m_hVertexBuffer);
		m_Services.Device()->ReleaseBuffer(group.m_hIndexBuffer);
		return;
	}
	// Nothing is made to a wrong size: no buffer, no origin records, no face listed.
	EXPECT_EQ(group.m_hIndexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(group.m_Layouts[0].m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(group.m_Layouts[0].m_nByteSize, 0);
	EXPECT_EQ(group.m_nIndexBytes, 0);
	EXPECT_EQ(group.m_VertexOrigins.Count(), 0);
	EXPECT_EQ(group.m_FaceIndices.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faces, PolygonMeshRenderDataBufferLimits,
	::testing::Values(
		// 2,236,860 vertices of 960 bytes: 2,147,385,600 bytes, just inside.
		BufferLimitCase_t{"WideLayoutAtTheLimit", 7740, 960, true},
		// 2,237,149 vertices of 960 bytes: 2,147,663,040 bytes.
		BufferLimitCase_t{"WideLayoutOnePastTheLimit", 7741, 960, false},
		// 53,692,154 auxiliary vertices of 40 bytes, though the group's 4-byte vertices fit.
		BufferLimitCase_t{"AuxiliaryVerticesPastTheLimit", 185786, 4, false}),
	[](const ::testing::TestParamInfo<BufferLimitCase_t>& info) { return std::string(info.param.m_pName); });

// The counts of one face are 32-bit too: a face whose corners say it would pass them cannot be built. The corner count
// the caller hands in stands for a face of that many corners (the walk goes round the quad again and again).
TEST_F(CRenderDataTest, FaceWhoseCountsPassThirtyTwoBitsFails)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[0], 5);
	const uint8* levels = m.m_Mesh.m_FaceVertexData.m_SubdivisionLevels.Base();
	CPolygonMeshRenderData data;
	const ResourceHandle_t none[1] = {};
	const int32 flags[1] = {0};
	ASSERT_EQ(data.Update(&m.m_Mesh, none, flags, 1, -1, 0, nullptr), 0);

	// 1536 triangle indices a corner: 1,398,101 corners give 2,147,483,136 of them, one corner more passes 2^31 - 1.
	PolygonMeshFaceElementCounts_t counts;
	ASSERT_TRUE(data.CountFaceElements(m.m_Faces[0], levels, counts, 1398101));
	EXPECT_EQ(counts.m_nTriangleIndices, 2147483136);
	EXPECT_EQ(counts.m_nVertices, 289 * 1398101);
	EXPECT_FALSE(data.CountFaceElements(m.m_Faces[0], levels, counts, 1398102));
	EXPECT_EQ(counts.m_nTriangleIndices, 0);
	EXPECT_EQ(counts.m_nVertices, 0);
}

namespace
{
// Every stream slot of a table in use; returns the floats the table adds to a face's full record.
int UseEveryStreamSlot(CPolygonMeshComponentData& data, const char* prefix)
{
	int floats = 0;
	for (int type = 0; type < POLYGONMESH_DATA_TYPE_COUNT; ++type)
	{
		for (int slot = 0; slot < POLYGONMESH_STREAM_SLOTS; ++slot)
		{
			char name[64];
			std::snprintf(name, sizeof(name), "%s%d_%d", prefix, type, slot);
			data.SetStreamUsed(data.AddStream(type, name, 0, 0, 1, nullptr, -1), true);
		}
		for (int slot = 0; slot < POLYGONMESH_STREAM_SLOTS; ++slot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(type, slot);
			void* values = nullptr;
			int components = 0;
			if (data.IsStreamUsed(id) && data.GetStreamData(&values, &components, id))
				floats += components;
		}
	}
	return floats;
}
} // namespace

// A face is built in scratch of its vertices times the mesh's whole record of floats. With every slot of both corner
// tables in use, a level-5 face can pass a 32-bit count of those floats while each buffer of the group still fits.
TEST_F(CRenderDataTest, FaceWhoseBuildRecordsPassThirtyTwoBitsRefusesTheBuild)
{
	for (const bool pastTheLimit : {false, true})
	{
		// The record's floats depend on the streams alone: counted on a small mesh to size the face.
		TestMesh_t m;
		BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
		const int floats = UseEveryStreamSlot(m.m_Mesh.m_VertexData, "v") + UseEveryStreamSlot(m.m_Mesh.m_FaceVertexData, "c");
		ASSERT_GE(floats, 100);
		// 289 vertices a corner at level 5.
		const int corners = int(INT32_MAX / (int64(289) * floats)) + (pastTheLimit ? 1 : 0);
		std::vector<Vector> ring;
		std::vector<int> loop;
		for (int i = 0; i < corners; ++i)
		{
			const float a = 6.2831853f * float(i) / float(corners);
			ring.push_back(Vector(std::cos(a), std::sin(a), 0.0f));
			loop.push_back(i);
		}
		TestMesh_t big;
		BuildTestMesh(big, ring, {loop});
		ASSERT_EQ(UseEveryStreamSlot(big.m_Mesh.m_VertexData, "v") + UseEveryStreamSlot(big.m_Mesh.m_FaceVertexData, "c"), floats);
		big.m_Mesh.SetFaceSubdivisionLevel(big.m_Faces[0], 5);

		CPolygonMeshRenderData data;
		const ResourceHandle_t none[1] = {};
		const int32 flags[1] = {0};
		ASSERT_EQ(data.Update(&big.m_Mesh, none, flags, 1, -1, 0, nullptr), 0);
		CUtlVector<PolygonMeshMaterialGroup_t> groups;
		groups.SetCount(1);
		groups[0].m_hMaterial.Set(m_Stone.Get());
		groups[0].m_Layouts[0].m_nStride = 4;
		PolygonMeshBuildCounts_t counts;
		const bool assigned = data.AssignFacesToMaterialGroups(
			big.m_Mesh.m_FaceVertexData.m_SubdivisionLevels.Base(), groups, -1, counts, nullptr);
		SCOPED_TRACE(corners);
		const PolygonMeshMaterialGroup_t& group = groups[0];
		if (!pastTheLimit)
		{
			ASSERT_TRUE(assigned);
			EXPECT_EQ(counts.m_nMaxFaceVertices, 289 * corners);
			m_Services.Device()->ReleaseBuffer(group.m_Layouts[0].m_hVertexBuffer);
			m_Services.Device()->ReleaseBuffer(group.m_hIndexBuffer);
			continue;
		}
		EXPECT_FALSE(assigned);
		EXPECT_EQ(group.m_hIndexBuffer, RENDER_BUFFER_HANDLE_INVALID);
		EXPECT_EQ(group.m_Layouts[0].m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
		EXPECT_EQ(group.m_FaceIndices.Count(), 0);
	}
}

// A corner of level 5 reserves 289 origin numbers, so about 7.4 million of them pass the last int32. The numbering
// walks the half-edge table alone: the records are filled directly, a mesh of that size would take gigabytes.
TEST(PolygonMeshOriginNumbering, CornersWhoseNumbersPassTheLastInt32GetTheNumberPastTheNumbering)
{
	constexpr int kReserved = 289;
	// Corner i reserves 289 i .. 289 i + 288; the last corner whose range fits is INT32_MAX / 289 - 1.
	constexpr int kFitting = int((int64(INT32_MAX) + 1) / kReserved);
	constexpr int kCorners = kFitting + 2;
	CPolygonMesh mesh;
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	corners.m_Owners.SetCount(kCorners);
	corners.m_SubdivisionLevels.SetCount(kCorners);
	std::memset(corners.m_SubdivisionLevels.Base(), 5, size_t(kCorners));
	CUtlVector<HalfEdge_t>& records = mesh.m_Topology.m_HalfEdges.m_Records;
	records.SetCount(kCorners);
	for (int i = 0; i < kCorners; ++i)
		records[i].m_Data.m_nFaceVertexDataIndex = i;

	CUtlVector<int32> bases;
	const int64 total = PolygonMeshRenderInternal::BuildOriginNumbering(mesh, bases);
	EXPECT_EQ(total, int64(kReserved) * kCorners);
	ASSERT_EQ(bases.Count(), kCorners);
	EXPECT_EQ(bases[0], 0);
	EXPECT_EQ(bases[1], kReserved);
	EXPECT_EQ(int64(bases[kFitting - 1]), int64(kReserved) * (kFitting - 1));
	EXPECT_LE(int64(bases[kFitting - 1]) + kReserved - 1, int64(INT32_MAX));
	EXPECT_EQ(bases[kFitting], PolygonMeshRenderInternal::kOriginPastNumbering);
	EXPECT_EQ(bases[kFitting + 1], PolygonMeshRenderInternal::kOriginPastNumbering);

	// A patch of such a corner refers to numbers past the numbering too, whatever its offset.
	EXPECT_EQ(PolygonMeshRenderInternal::OffsetOrigin(PolygonMeshRenderInternal::kOriginPastNumbering, 288),
		PolygonMeshRenderInternal::kOriginPastNumbering);
	EXPECT_EQ(PolygonMeshRenderInternal::OffsetOrigin(bases[kFitting - 1], 288), bases[kFitting - 1] + 288);
}
