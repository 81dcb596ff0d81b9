// Polygon-mesh render data, what a build writes: a cube of two materials shown flat and a subdivided quad, byte for
// byte in the group, auxiliary and shared index buffers and their CPU copies, with ranges, origins, bounds and the
// texture density of each group.
#include "polygonmeshrendertestsupport.h"

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <cfloat>

using namespace PolygonMeshRenderTest;

namespace
{
// Position and texture coordinate of each vertex of a group (stride 20).
struct GroupVertex_t
{
	float m_Values[5];
};

std::vector<float> Flatten(const std::vector<GroupVertex_t>& vertices)
{
	std::vector<float> out;
	for (const GroupVertex_t& v : vertices)
		out.insert(out.end(), v.m_Values, v.m_Values + 5);
	return out;
}

std::vector<int32> Indices(const CUtlVector<int32>& values)
{
	return std::vector<int32>(values.begin(), values.end());
}

// Faces 0 to 2 of the cube draw with the first material, faces 3 to 5 with the second.
void BuildTwoMaterialCube(TestMesh_t& m)
{
	BuildCube(m, 2);
	for (int face = 3; face < 6; ++face)
		SetFaceInt(m, m.m_MaterialIndex, face, 1);
}

int BuildCubeData(CPolygonMeshRenderData& data, TestMesh_t& m, ResourceHandle_t a, ResourceHandle_t b,
	int32 flagsA = 0, int32 flagsB = 0, CUtlVector<FaceHandle_t>* failed = nullptr)
{
	const ResourceHandle_t materials[2] = {a, b};
	const int32 flags[2] = {flagsA, flagsB};
	return data.Update(&m.m_Mesh, materials, flags, 2, -1, -1, failed);
}
} // namespace

TEST_F(CRenderDataTest, TwoMaterialCubeFillsEachGroupAndTheSharedBuffersInGroupOrder)
{
	TestMesh_t m;
	BuildTwoMaterialCube(m);
	CPolygonMeshRenderData data;
	ASSERT_EQ(BuildCubeData(data, m, m_Stone.Get(), m_Wood.Get()), 6);
	ASSERT_EQ(data.GetGroupCount(), 2);

	// Corners in the order each face was made, texture coordinates around the unit square.
	const std::vector<GroupVertex_t> stone = {
		{0, 0, 0, 0, 0}, {0, 1, 0, 1, 0}, {1, 1, 0, 1, 1}, {1, 0, 0, 0, 1}, // {0, 2, 3, 1}
		{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}, // {4, 5, 7, 6}
		{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}, {0, 0, 1, 0, 1}, // {0, 1, 5, 4}
	};
	const std::vector<GroupVertex_t> wood = {
		{0, 1, 0, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 1, 0, 0, 1}, // {2, 6, 7, 3}
		{0, 0, 0, 0, 0}, {0, 0, 1, 1, 0}, {0, 1, 1, 1, 1}, {0, 1, 0, 0, 1}, // {0, 4, 6, 2}
		{1, 0, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, 1, 1, 1, 1}, {1, 0, 1, 0, 1}, // {1, 3, 7, 5}
	};
	// Each square cut along its 0-2 diagonal.
	const std::vector<int32> groupIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
	const std::vector<GroupVertex_t>* expected[2] = {&stone, &wood};
	for (int g = 0; g < 2; ++g)
	{
		const PolygonMeshMaterialGroup_t& group = data.GetGroup(g);
		SCOPED_TRACE(g);
		EXPECT_EQ(group.m_nFaceCount, 3);
		EXPECT_EQ(group.m_nVertexCount, 12);
		EXPECT_EQ(group.m_nIndexCount, 18);
		EXPECT_EQ(group.m_nIndexBytes, 72);
		const PolygonMeshGroupLayout_t& layout = group.m_Layouts[0];
		ASSERT_EQ(layout.m_nStride, 20);
		EXPECT_EQ(layout.m_nByteSize, 240);
		EXPECT_EQ(group.m_Layouts[1].m_nStride, 0);
		EXPECT_EQ(ReadBufferFloats(layout.m_hVertexBuffer, 60), Flatten(*expected[g]));
		EXPECT_EQ(ReadBufferInts(group.m_hIndexBuffer, 18), groupIndices);
		EXPECT_FLOAT_EQ(group.m_flUVDensity, 1.0f); // world and texture areas 0.5 in every triangle
	}

	// The shared buffers run through the groups in order: the second group's vertices start at 12.
	std::vector<int32> triangles = groupIndices;
	for (int32 index : groupIndices)
		triangles.push_back(index + 12);
	EXPECT_EQ(Indices(data.GetTriangleIndices()), triangles);
	EXPECT_EQ(ReadBufferInts(data.GetTriangleIndexBuffer(), 36), triangles);
	std::vector<int32> wireframe;
	for (int f = 0; f < 6; ++f)
	{
		for (int32 pair : {3, 0, 0, 1, 1, 2, 2, 3})
			wireframe.push_back(4 * f + pair);
	}
	EXPECT_EQ(Indices(data.GetWireframeIndices()), wireframe);
	EXPECT_EQ(ReadBufferInts(data.GetWireframeIndexBuffer(), 48), wireframe);
	EXPECT_EQ(data.GetSubdivWireframeIndexBuffer(), RENDER_BUFFER_HANDLE_INVALID);

	std::vector<float> aux;
	for (const std::vector<GroupVertex_t>* group : expected)
	{
		for (const GroupVertex_t& v : *group)
			aux.insert(aux.end(), {v.m_Values[0], v.m_Values[1], v.m_Values[2], 0, 0, 1, 0, 0, 0, 0});
	}
	EXPECT_EQ(ReadBufferFloats(data.GetAuxVertexBuffer(), 240), aux);
	const CUtlVector<PolygonMeshAuxVertex_t>& copy = data.GetAuxVertices();
	ASSERT_EQ(copy.Count(), 24);
	EXPECT_EQ(0, std::memcmp(copy.Base(), aux.data(), aux.size() * sizeof(float)));

	for (int f = 0; f < 6; ++f)
	{
		SCOPED_TRACE(f);
		EXPECT_EQ(data.GetFaceVertexRanges()[f].m_nFirst, 4 * f);
		EXPECT_EQ(data.GetFaceVertexRanges()[f].m_nCount, 4);
		EXPECT_EQ(data.GetFaceVertexRanges()[f].m_hFace, m.m_Faces[size_t(f)]);
		EXPECT_EQ(data.GetFaceTriangleRanges()[f].m_nFirst, 6 * f);
		EXPECT_EQ(data.GetFaceTriangleRanges()[f].m_nCount, 6);
		EXPECT_EQ(data.GetFaceWireframeRanges()[f].m_nFirst, 8 * f);
		EXPECT_EQ(data.GetFaceWireframeRanges()[f].m_nCount, 8);
	}
	// Flat corners come from their own face-vertex element: with nothing subdivided and no element ever freed, the
	// origin numbering is the element index itself.
	for (int g = 0; g < 2; ++g)
	{
		const PolygonMeshMaterialGroup_t& group = data.GetGroup(g);
		int vertex = 0, largest = 0;
		for (int f = 3 * g; f < 3 * g + 3; ++f)
		{
			for (const HalfEdgeHandle_t& corner : FaceCorners(m.m_Mesh, m.m_Faces[size_t(f)]))
			{
				const PolygonMeshVertexOrigin_t& origin = group.m_VertexOrigins[vertex++];
				EXPECT_EQ(origin.m_nOriginA, m.m_Mesh.GetFaceVertexDataIndex(corner));
				EXPECT_EQ(origin.m_nOriginB, 0);
				EXPECT_EQ(origin.m_flT, 0.0f);
				largest = std::max(largest, origin.m_nOriginA);
			}
		}
		EXPECT_EQ(group.m_nMaxOriginIndex, largest);
	}
	EXPECT_EQ(data.GetMins(), Vector(0, 0, 0));
	EXPECT_EQ(data.GetMaxs(), Vector(1, 1, 1));
}

TEST_F(CRenderDataTest, LevelOneQuadIsFourCornerPatchesOfSamples)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[0], 1);
	const ResourceHandle_t materials[1] = {m_Stone.Get()};
	const int32 flags[1] = {0};
	CPolygonMeshRenderData data;
	ASSERT_EQ(data.Update(&m.m_Mesh, materials, flags, 1, -1, 0, nullptr), 1);

	// Per corner: the corner, the midpoint of the edge after it, the midpoint of the edge before it, the centre.
	const std::vector<GroupVertex_t> vertices = {
		{0, 0, 0, 0, 0}, {1, 0, 0, 0.5f, 0}, {0, 1, 0, 0, 0.5f}, {1, 1, 0, 0.5f, 0.5f},
		{2, 0, 0, 1, 0}, {2, 1, 0, 1, 0.5f}, {1, 0, 0, 0.5f, 0}, {1, 1, 0, 0.5f, 0.5f},
		{2, 2, 0, 1, 1}, {1, 2, 0, 0.5f, 1}, {2, 1, 0, 1, 0.5f}, {1, 1, 0, 0.5f, 0.5f},
		{0, 2, 0, 0, 1}, {0, 1, 0, 0, 0.5f}, {1, 2, 0, 0.5f, 1}, {1, 1, 0, 0.5f, 0.5f},
	};
	const PolygonMeshMaterialGroup_t& group = data.GetGroup(0);
	ASSERT_EQ(group.m_nVertexCount, 16);
	EXPECT_EQ(ReadBufferFloats(group.m_Layouts[0].m_hVertexBuffer, 80), Flatten(vertices));
	std::vector<int32> triangles, wireframe, subdivided;
	for (int p = 0; p < 4; ++p)
	{
		for (int32 k : {0, 1, 3, 0, 3, 2})
			triangles.push_back(4 * p + k);
		for (int32 k : {0, 1, 0, 2})
			wireframe.push_back(4 * p + k);
		for (int32 k : {2, 3, 1, 3})
			subdivided.push_back(4 * p + k);
	}
	EXPECT_EQ(ReadBufferInts(group.m_hIndexBuffer, 24), triangles);
	EXPECT_EQ(Indices(data.GetTriangleIndices()), triangles);
	EXPECT_EQ(Indices(data.GetWireframeIndices()), wireframe);
	EXPECT_EQ(ReadBufferInts(data.GetSubdivWireframeIndexBuffer(), 16), subdivided);

	// The half-edges were made in pairs (inner, open) for the edges 0-1, 1-2, 2-3, 3-0, and the face starts at the
	// last: corner 0 owns numbers 15 to 18, corner 1 0 to 3, corner 2 5 to 8, corner 3 10 to 13 (an open half-edge's
	// corner is flat and takes one number).
	const int32 bases[4] = {15, 0, 5, 10};
	for (int p = 0; p < 4; ++p)
	{
		const int b = bases[p];
		const PolygonMeshVertexOrigin_t expected[4] = {{b, b + 1, 0}, {b + 1, b, 0}, {b + 2, b, 0}, {b + 3, b, 0}};
		for (int k = 0; k < 4; ++k)
		{
			const PolygonMeshVertexOrigin_t& origin = group.m_VertexOrigins[4 * p + k];
			EXPECT_EQ(origin.m_nOriginA, expected[k].m_nOriginA) << p << " " << k;
			EXPECT_EQ(origin.m_nOriginB, expected[k].m_nOriginB) << p << " " << k;
			EXPECT_EQ(origin.m_flT, 0.0f);
		}
	}
	EXPECT_EQ(group.m_nMaxOriginIndex, 18);
	// World area 0.5 over texture area 0.125 in every triangle.
	EXPECT_FLOAT_EQ(group.m_flUVDensity, 2.0f);
	EXPECT_EQ(data.GetMins(), Vector(0, 0, 0));
	EXPECT_EQ(data.GetMaxs(), Vector(2, 2, 0));
}

TEST_F(CRenderDataTest, EdgeSplitTowardsAFinerNeighbourInterpolatesBetweenTheCornerOrigins)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}}, 2);
	SetFaceInt(m, m.m_MaterialIndex, 1, 1);
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Faces[1], 1);
	const ResourceHandle_t materials[2] = {m_Stone.Get(), nullptr};
	const int32 flags[2] = {0, 0};
	CPolygonMeshRenderData data;
	ASSERT_EQ(data.Update(&m.m_Mesh, materials, flags, 2, -1, 0, nullptr), 1);
	// The edge from corner 1 (1, 0) to corner 2 (1, 1) is shared with the finer face: one vertex in its middle.
	const PolygonMeshMaterialGroup_t& group = data.GetGroup(0);
	ASSERT_EQ(group.m_nVertexCount, 5);
	const float positions[5][2] = {{0, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0, 1}};
	const CUtlVector<PolygonMeshAuxVertex_t>& aux = data.GetAuxVertices();
	for (int v = 0; v < 5; ++v)
	{
		EXPECT_EQ(aux[v].m_vPosition[0], positions[v][0]) << v;
		EXPECT_EQ(aux[v].m_vPosition[1], positions[v][1]) << v;
	}
	// Each vertex of a split edge lies between the origins of the edge's two corners; corners sit at t = 0.
	const CUtlVector<PolygonMeshVertexOrigin_t>& origins = group.m_VertexOrigins;
	const int cornerVertex[4] = {0, 1, 3, 4};
	for (int c = 0; c < 4; ++c)
	{
		EXPECT_EQ(origins[cornerVertex[c]].m_flT, 0.0f);
		EXPECT_EQ(origins[cornerVertex[c]].m_nOriginB, origins[cornerVertex[(c + 1) % 4]].m_nOriginA) << c;
	}
	EXPECT_EQ(origins[2].m_nOriginA, origins[1].m_nOriginA);
	EXPECT_EQ(origins[2].m_nOriginB, origins[3].m_nOriginA);
	EXPECT_EQ(origins[2].m_flT, 0.5f);
	EXPECT_EQ(data.GetFaceVertexRanges()[1].m_nCount, 0); // the finer face has no material here
}
