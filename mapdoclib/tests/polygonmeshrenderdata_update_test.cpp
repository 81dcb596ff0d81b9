// Polygon-mesh render data, when and how it builds: refused calls, rebuilds only on change, the faces each group
// takes (material index, face flags, override group), faces that fail, the material flags of a group and faces
// drawn on their own.
#include "polygonmeshrendertestsupport.h"

#include <mapdoclib/render/polygonmeshrenderdata.h>
#include <toolrenderutils/scenesystem.h>

#include <plinth0/utlstringtoken.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <iterator>

using namespace PolygonMeshRenderTest;

namespace
{
int UpdateWith(CPolygonMeshRenderData& data, CPolygonMesh* mesh, std::vector<ResourceHandle_t> materials,
	std::vector<int32> flags, int overrideGroup = -1, int subdivisionSetting = -1,
	CUtlVector<FaceHandle_t>* failed = nullptr)
{
	flags.resize(materials.size());
	return data.Update(mesh, materials.data(), flags.data(), int(materials.size()), overrideGroup, subdivisionSetting,
		failed);
}
} // namespace

TEST_F(CRenderDataTest, UpdateIsRefusedWithoutMeshOrWithTooFewMaterials)
{
	TestMesh_t m;
	BuildCube(m, 3);
	CPolygonMeshRenderData data;
	EXPECT_EQ(UpdateWith(data, nullptr, {m_Stone.Get()}, {}), 0);
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get(), m_Wood.Get()}, {}), 0);
	EXPECT_EQ(data.GetMesh(), nullptr);
	EXPECT_EQ(data.GetGroupCount(), 0);
	// Exactly one material takes every face, whatever its material index.
	SetFaceInt(m, m.m_MaterialIndex, 4, 2);
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}), 6);
	EXPECT_EQ(data.GetGroup(0).m_nFaceCount, 6);
}

TEST_F(CRenderDataTest, MeshWithoutFacesBuildsNothingAndKeepsEmptyBounds)
{
	CPolygonMesh mesh;
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	CPolygonMeshRenderData data;
	EXPECT_EQ(UpdateWith(data, &mesh, {m_Stone.Get()}, {}), 0);
	EXPECT_EQ(data.GetAuxVertexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(data.GetTriangleIndexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(data.GetGroup(0).m_hIndexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(data.GetMins(), Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(data.GetMaxs(), Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

TEST_F(CRenderDataTest, UpdateRebuildsOnlyWhatChanged)
{
	TestMesh_t m;
	BuildCube(m, 1);
	CPolygonMeshRenderData data;
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}), 6);
	const RenderBufferHandle_t first = data.GetAuxVertexBuffer();
	ASSERT_NE(first, RENDER_BUFFER_HANDLE_INVALID);

	// Unchanged: the same buffers (the device never hands a handle out twice) and the same answer.
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}), 6);
	EXPECT_EQ(data.GetAuxVertexBuffer(), first);

	// Another subdivision setting or changed data rebuilds with the same groups.
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}, -1, 0), 6);
	const RenderBufferHandle_t second = data.GetAuxVertexBuffer();
	EXPECT_NE(second, first);
	Vector* positions = m.m_Mesh.m_VertexData.GetStreamValues<Vector>(m.m_Position);
	positions[0] = Vector(-1, -1, -1);
	m.m_Mesh.m_VertexData.BumpChangeCounters(1);
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}, -1, 0), 6);
	EXPECT_NE(data.GetAuxVertexBuffer(), second);
	EXPECT_EQ(data.GetMins(), Vector(-1, -1, -1));

	// Another material list regroups.
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Wood.Get()}, {}, -1, 0), 6);
	EXPECT_EQ(data.GetGroup(0).m_hMaterial.Get(), m_Wood.Get());
	// A material whose inputs changed regroups too: without inputs the group is never drawn.
	m_Services.Materials().SetInputSignature(m_Wood.Get(), {});
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Wood.Get()}, {}, -1, 0), 0);
	EXPECT_EQ(data.GetGroup(0).m_Layouts[0].m_nStride, 0);
}

TEST_F(CRenderDataTest, FaceFlagsHideFacesOrSendThemToTheOverrideGroup)
{
	TestMesh_t m;
	BuildCube(m, 1);
	SetFaceInt(m, m.m_FaceFlags, 0, 1);
	SetFaceInt(m, m.m_FaceFlags, 1, 2);
	SetFaceInt(m, m.m_FaceFlags, 2, 4);
	CPolygonMeshRenderData data;
	CUtlVector<FaceHandle_t> failed;
	// The mesh node's extra slot behind its materials is the override group.
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get(), m_Wood.Get()}, {}, 1, -1, &failed), 4);
	EXPECT_EQ(failed.Count(), 0);
	EXPECT_EQ(data.GetGroup(0).m_nFaceCount, 3);
	EXPECT_EQ(data.GetGroup(1).m_nFaceCount, 1);
	EXPECT_EQ(data.GetFaceVertexRanges()[0].m_nCount, 0);
	EXPECT_EQ(data.GetFaceVertexRanges()[1].m_nCount, 0);
	// The override group comes after the first group in the shared buffers.
	EXPECT_EQ(data.GetFaceVertexRanges()[2].m_nFirst, 12);
	// Without an override group bit 2 means nothing. (The override group is no cause for a rebuild on its own.)
	CPolygonMeshRenderData plain;
	ASSERT_EQ(UpdateWith(plain, &m.m_Mesh, {m_Stone.Get(), m_Wood.Get()}, {}, -1), 4);
	EXPECT_EQ(plain.GetGroup(0).m_nFaceCount, 4);
}

TEST_F(CRenderDataTest, FaceThatCannotBeTriangulatedKeepsItsVerticesWithDegenerateTriangles)
{
	TestMesh_t m;
	// A square and, beside it, four corners on one line.
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
		{{0, 1, 2, 3}, {4, 5, 6, 7}});
	CPolygonMeshRenderData data;
	CUtlVector<FaceHandle_t> failed;
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}, -1, -1, &failed), 2);
	ASSERT_EQ(failed.Count(), 1);
	EXPECT_EQ(failed[0], m.m_Faces[1]);
	EXPECT_EQ(data.GetFaceVertexRanges()[1].m_nCount, 4);
	const CUtlVector<int32>& triangles = data.GetTriangleIndices();
	ASSERT_EQ(triangles.Count(), 12);
	for (int k = 6; k < 12; ++k)
		EXPECT_EQ(triangles[k], 4); // the face's first vertex
	EXPECT_EQ(ReadBufferInts(data.GetGroup(0).m_hIndexBuffer, 12),
		(std::vector<int32>{0, 1, 2, 0, 2, 3, 4, 4, 4, 4, 4, 4}));
}

TEST_F(CRenderDataTest, MaterialWithoutInputsLeavesItsGroupUndrawnAndItsFacesUnreported)
{
	TestMesh_t m;
	BuildCube(m, 2);
	SetFaceInt(m, m.m_MaterialIndex, 5, 1);
	rendertest::CTestMaterial bare("materials/bare.zmat");
	m_Services.Materials().AddMaterial(bare.Get());
	CPolygonMeshRenderData data;
	CUtlVector<FaceHandle_t> failed;
	EXPECT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get(), bare.Get()}, {}, -1, -1, &failed), 5);
	EXPECT_EQ(failed.Count(), 0);
	EXPECT_EQ(data.GetGroup(1).m_Layouts[0].m_nStride, 0);
	EXPECT_EQ(data.GetGroup(1).m_nFaceCount, 0);
}

namespace
{
struct GroupFlagCase_t
{
	const char* m_pAttribute; // null: none
	uint32 m_nToken;		  // used when m_pAttribute is null and the token is not 0
	int32 m_nValue;
	int32 m_nGroupFlags;
	bool m_bNoDraw;
	bool m_bBlocksLight;
	bool m_bFlagged;
};

class PolygonMeshRenderDataGroupFlags : public CRenderDataTest, public ::testing::WithParamInterface<GroupFlagCase_t>
{
};
} // namespace

TEST_P(PolygonMeshRenderDataGroupFlags, MaterialAttributesAndSlotFlagsGiveTheGroupFlags)
{
	const GroupFlagCase_t& row = GetParam();
	if (row.m_pAttribute)
		m_Services.Materials().SetIntAttribute(m_Stone.Get(), CUtlStringToken(row.m_pAttribute), row.m_nValue);
	else if (row.m_nToken)
		m_Services.Materials().SetIntAttribute(m_Stone.Get(), CUtlStringToken(row.m_nToken), row.m_nValue);
	TestMesh_t m;
	BuildCube(m, 1);
	CPolygonMeshRenderData data;
	UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {row.m_nGroupFlags});
	bool noDraw = true, blocksLight = true, flagged = true;
	data.GetMaterialGroupFlags(0, &noDraw, &blocksLight, &flagged);
	EXPECT_EQ(noDraw, row.m_bNoDraw);
	EXPECT_EQ(blocksLight, row.m_bBlocksLight);
	EXPECT_EQ(flagged, row.m_bFlagged);
	data.GetMaterialGroupFlags(1, &noDraw, &blocksLight, &flagged);
	EXPECT_FALSE(noDraw || blocksLight || flagged);
}

INSTANTIATE_TEST_SUITE_P(Attributes, PolygonMeshRenderDataGroupFlags,
	::testing::Values(GroupFlagCase_t{nullptr, 0, 0, 0, false, false, false},
		GroupFlagCase_t{"mapbuilder.blocklight", 0, 1, 0, false, true, false},
		GroupFlagCase_t{"mapbuilder.blocklight", 0, 0, 0, false, false, false},
		GroupFlagCase_t{"mapbuilder.nodraw", 0, 2, 0, true, false, false},
		GroupFlagCase_t{nullptr, 0x203BC99Du, 1, 0, true, false, false},
		GroupFlagCase_t{nullptr, 0, 0, 4, false, false, true},
		GroupFlagCase_t{nullptr, 0, 0, 3, false, false, false}));

TEST(PolygonMeshRenderDataDescriptors, KindsNameTheTwoDescriptors)
{
	EXPECT_STREQ(GetSceneObjectDescName(0), "BaseSceneObjectDesc");
	EXPECT_STREQ(GetSceneObjectDescName(1), "AnimatableSceneObjectDesc");
	EXPECT_EQ(GetSceneObjectDescName(2), nullptr);
	EXPECT_EQ(GetSceneObjectDescName(-1), nullptr);
}

TEST_F(CRenderDataTest, FacesOnTheirOwnAreCopiedInTheGivenOrderAndRebased)
{
	TestMesh_t m;
	BuildCube(m, 1);
	CPolygonMeshRenderData data;
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}), 6);
	FaceHandle_t stale = m.m_Faces[1];
	stale.m_nHandle += POLYGONMESH_SERIAL_STEP;
	const FaceHandle_t faces[3] = {m.m_Faces[3], stale, m.m_Faces[0]};
	RenderBufferHandle_t vb = RENDER_BUFFER_HANDLE_INVALID, ib = RENDER_BUFFER_HANDLE_INVALID;
	int vertices = -1, indices = -1;
	ASSERT_TRUE(data.BuildVertexAndIndexBuffersForFaces(faces, 3, false, &vb, &vertices, &ib, &indices));
	EXPECT_EQ(vertices, 8);
	EXPECT_EQ(indices, 12);
	EXPECT_EQ(ReadBufferInts(ib, 12), (std::vector<int32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
	const std::vector<float> copied = ReadBufferFloats(vb, 80);
	ASSERT_EQ(copied.size(), 80u);
	const CUtlVector<PolygonMeshAuxVertex_t>& aux = data.GetAuxVertices();
	EXPECT_EQ(0, std::memcmp(copied.data(), &aux[12], 4 * sizeof(PolygonMeshAuxVertex_t)));
	EXPECT_EQ(0, std::memcmp(copied.data() + 40, &aux[0], 4 * sizeof(PolygonMeshAuxVertex_t)));

	// The wireframe form; outputs already set are refused, as is an empty list.
	RenderBufferHandle_t wireVB = RENDER_BUFFER_HANDLE_INVALID, wireIB = RENDER_BUFFER_HANDLE_INVALID;
	ASSERT_TRUE(data.BuildVertexAndIndexBuffersForFaces(&m.m_Faces[5], 1, true, &wireVB, &vertices, &wireIB, &indices));
	EXPECT_EQ(ReadBufferInts(wireIB, indices), (std::vector<int32>{3, 0, 0, 1, 1, 2, 2, 3}));
	EXPECT_FALSE(data.BuildVertexAndIndexBuffersForFaces(faces, 3, false, &vb, &vertices, &ib, &indices));
	RenderBufferHandle_t none = RENDER_BUFFER_HANDLE_INVALID, none2 = RENDER_BUFFER_HANDLE_INVALID;
	EXPECT_FALSE(data.BuildVertexAndIndexBuffersForFaces(faces, 0, false, &none, &vertices, &none2, &indices));
	// Only stale faces: nothing left, zero counts.
	EXPECT_FALSE(data.BuildVertexAndIndexBuffersForFaces(&stale, 1, false, &none, &vertices, &none2, &indices));
	EXPECT_EQ(vertices, 0);
	EXPECT_EQ(indices, 0);
	for (RenderBufferHandle_t buffer : {vb, ib, wireVB, wireIB})
		m_Services.Device()->ReleaseBuffer(buffer);
}

TEST_F(CRenderDataTest, EditsBetweenUpdatesAreBuiltFromTheEditedMesh)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}});
	CPolygonMeshRenderData data;
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}, -1, 0), 1);
	EXPECT_EQ(data.GetAuxVertexCount(), 4);
	// A new face: counted and numbered with the rest.
	const VertexHandle_t loop[4] = {m.m_Vertices[1], m.m_Vertices[4], m.m_Vertices[5], m.m_Vertices[2]};
	FaceHandle_t added;
	ASSERT_TRUE(m.m_Mesh.AddFace(loop, 4, &added, nullptr));
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}, -1, 0), 2);
	EXPECT_EQ(data.GetAuxVertexCount(), 8);
	// Flat, a corner's number is its half-edge's place in the table: the new face's last corner is the 13th.
	EXPECT_EQ(data.GetGroup(0).m_nMaxOriginIndex, 12);
	// The new face made subdivided: its corners (half-edges 3, 8, 10 and 12) take four numbers each, so the last
	// one's patch ends at 21 + 3; the shared edge splits on the flat side.
	m.m_Mesh.SetFaceSubdivisionLevel(added, 1);
	ASSERT_EQ(UpdateWith(data, &m.m_Mesh, {m_Stone.Get()}, {}, -1, 0), 2);
	EXPECT_EQ(data.GetAuxVertexCount(), 5 + 16);
	EXPECT_EQ(data.GetGroup(0).m_nMaxOriginIndex, 24);
}

// A render data kept across edits must build what a new one builds from the edited mesh: what one build keeps for
// the next (corner counts, corner data indices, origin numbers) must follow every topology change.
TEST_F(CRenderDataTest, RebuildAfterAnEditEqualsAFreshBuild)
{
	TestMesh_t m;
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}},
		{{0, 1, 2, 3}, {1, 4, 5, 2}});
	CPolygonMeshRenderData kept;
	ASSERT_EQ(UpdateWith(kept, &m.m_Mesh, {m_Stone.Get()}, {}), 2);
	Vector* positions = m.m_Mesh.m_VertexData.GetStreamValues<Vector>(m.m_Position);
	const std::function<void()> edits[] = {
		[&] {
			positions[m.m_Mesh.GetVertexDataIndex(m.m_Vertices[2])] = Vector(1.5f, 1.25f, 0.5f);
			m.m_Mesh.m_VertexData.BumpChangeCounters(1);
		},
		[&] { ASSERT_TRUE(m.m_Mesh.RemoveFace(m.m_Faces[0], true)); },
		[&] {
			const VertexHandle_t loop[3] = {m.m_Vertices[4], m.m_Vertices[6], m.m_Vertices[5]};
			ASSERT_TRUE(m.m_Mesh.AddFace(loop, 3, nullptr, nullptr));
		},
	};
	for (size_t i = 0; i < std::size(edits); ++i)
	{
		edits[i]();
		CPolygonMeshRenderData fresh;
		const int built = UpdateWith(fresh, &m.m_Mesh, {m_Stone.Get()}, {});
		EXPECT_EQ(UpdateWith(kept, &m.m_Mesh, {m_Stone.Get()}, {}), built) << "edit " << i;
		ASSERT_EQ(kept.GetAuxVertices().Count(), fresh.GetAuxVertices().Count()) << "edit " << i;
		EXPECT_EQ(std::memcmp(kept.GetAuxVertices().Base(), fresh.GetAuxVertices().Base(),
					  sizeof(PolygonMeshAuxVertex_t) * size_t(fresh.GetAuxVertices().Count())),
			0)
			<< "edit " << i;
		EXPECT_EQ(std::vector<int32>(kept.GetTriangleIndices().begin(), kept.GetTriangleIndices().end()),
			std::vector<int32>(fresh.GetTriangleIndices().begin(), fresh.GetTriangleIndices().end()))
			<< "edit " << i;
		ASSERT_EQ(kept.GetGroup(0).m_VertexOrigins.Count(), fresh.GetGroup(0).m_VertexOrigins.Count());
		for (int v = 0; v < fresh.GetGroup(0).m_VertexOrigins.Count(); ++v)
			EXPECT_EQ(kept.GetGroup(0).m_VertexOrigins[v].m_nOriginA, fresh.GetGroup(0).m_VertexOrigins[v].m_nOriginA)
				<< "edit " << i << ", vertex " << v;
	}
}
