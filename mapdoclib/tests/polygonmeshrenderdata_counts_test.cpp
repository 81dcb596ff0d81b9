// Polygon-mesh render data, the size of what a face becomes: flat faces, faces split along finer neighbours and
// subdivided faces, whose triangles must cover the face exactly once; and faces whose level bytes cannot be built.
#include "polygonmeshrendertestsupport.h"

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <cmath>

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
