// Polygon-mesh render data handed to the scene: the model of its drawable groups read back through the model data
// (meshes, draw-call groups, draws, materials, bounds), an instance's buffers and materials taking a group's place,
// and the mesh scene objects over the shared buffers.
#include "polygonmeshrendertestsupport.h"

#include <mapdoclib/render/polygonmeshinstancerenderdata.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <mathlib/matrix3x4.h>

using namespace PolygonMeshRenderTest;

namespace
{
// Builds a two-material cube with Update, has CreateModel turn the built groups into a model, and
// compares that model's draws with the groups they came from. The fixture's cube, render data and
// model handle serve the tests that start with Build; the lighting test makes its own one-quad
// mesh and releases its models itself. Update has to come first, since CreateModel and the
// scene-object calls work from the groups and buffers it leaves behind. Further tests pass
// per-instance overrides to CreateModel, or place scene objects straight over the shared buffers
// without a model.
class CModelTest : public CRenderDataTest
{
protected:
	void SetUp() override
	{
		CRenderDataTest::SetUp();
		// Faces 0 to 2 keep material index 0 and the loop moves faces 3 to 5 to index 1, so both
		// groups get three quads.
		BuildCube(m_Cube, 2);
		for (int face = 3; face < 6; ++face)
			SetFaceInt(m_Cube, m_Cube.m_MaterialIndex, face, 1);
	}
	// Runs while the mesh system and m_Data still exist, so the model goes before the buffers it
	// draws from. The handle stays null in tests that create no model through it.
	void TearDown() override
	{
		if (m_hModel)
			m_MeshSystem.ReleaseModel(m_hModel);
	}
	// Returns Update's count of built faces, 6 for the whole cube even when the slot flags keep a
	// group out of the model. The two -1 arguments mean no override group and no subdivision
	// setting of its own.
	int Build(int32 flagsA = 0, int32 flagsB = 0)
	{
		const ResourceHandle_t materials[2] = {m_Stone.Get(), m_Wood.Get()};
		const int32 flags[2] = {flagsA, flagsB};
		return m_Data.Update(&m_Cube.m_Mesh, materials, flags, 2, -1, -1, nullptr);
	}

	TestMesh_t m_Cube;
	CPolygonMeshRenderData m_Data;
	ResourceHandle_t m_hModel = nullptr;
};
} // namespace

TEST_F(CModelTest, ModelHasOneRenderMeshWithADrawPerDrawableGroup)
{
	ASSERT_EQ(Build(), 6);
	CUtlVector<int32> groupToDraw;
	// CreateModel returns the address it was given for the handle, which lets a caller dereference
	// the result directly.
	ASSERT_EQ(m_Data.CreateModel(&m_hModel, nullptr, &groupToDraw), &m_hModel);
	ASSERT_NE(m_hModel, nullptr);
	EXPECT_EQ(groupToDraw.Count(), 2);
	EXPECT_EQ(groupToDraw[0], 0);
	EXPECT_EQ(groupToDraw[1], 1);
	const CModel* model = m_MeshSystem.GetModel(m_hModel);
	ASSERT_NE(model, nullptr);
	EXPECT_STREQ(model->GetName(), "CPolygonMeshRenderData_Model");
	ASSERT_EQ(model->GetRenderMeshCount(), 1);
	const CRenderMesh* mesh = model->GetEntry(0);
	ASSERT_NE(mesh, nullptr);
	EXPECT_STREQ(mesh->GetDebugName(), "CPolygonMeshRenderData");
	ASSERT_EQ(mesh->m_DrawCallGroups.Count(), 2);
	ASSERT_EQ(mesh->GetDrawCallCount(), 2);
	const ResourceHandle_t materials[2] = {m_Stone.Get(), m_Wood.Get()};
	for (int g = 0; g < 2; ++g)
	{
		SCOPED_TRACE(g);
		const PolygonMeshMaterialGroup_t& group = m_Data.GetGroup(g);
		// Both groups span the full cube: group 0 holds the z = 0, z = 1 and y = 0 faces, group 1
		// the y = 1, x = 0 and x = 1 faces.
		EXPECT_EQ(mesh->m_DrawCallGroups[g].m_vMins, Vector(0, 0, 0));
		EXPECT_EQ(mesh->m_DrawCallGroups[g].m_vMaxs, Vector(1, 1, 1));
		const ModelDrawCall_t* draw = model->GetDrawCall(0, g);
		ASSERT_NE(draw, nullptr);
		EXPECT_EQ(draw->m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
		EXPECT_EQ(draw->m_nFirstVertex, 0);
		// Three quads with 4 corners each give 12 vertices, and two triangles per quad give 3 * 2
		// * 3 = 18 indices. Both draws start at 0 because a group has buffers of its own.
		EXPECT_EQ(draw->m_nVertexCount, 12);
		EXPECT_EQ(draw->m_nFirstIndex, 0);
		EXPECT_EQ(draw->m_nIndexCount, 18);
		ASSERT_EQ(draw->m_VertexBuffers.Count(), 1);
		EXPECT_EQ(draw->m_VertexBuffers[0].m_hBuffer, group.m_Layouts[0].m_hVertexBuffer);
		EXPECT_EQ(draw->m_VertexBuffers[0].m_nValue0, 0);
		EXPECT_EQ(draw->m_VertexBuffers[0].m_nValue1, -1);
		EXPECT_EQ(draw->m_IndexBuffer.m_hBuffer, group.m_hIndexBuffer);
		EXPECT_EQ(draw->m_hMaterial, materials[g]);
		EXPECT_FLOAT_EQ(draw->m_flUVDensity, 1.0f);
		EXPECT_STREQ(model->GetDrawCallMaterial(0, g), g == 0 ? "materials/stone.zmat" : "materials/wood.zmat");
	}
	Vector mins, maxs;
	model->GetBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(1, 1, 1));
}

TEST_F(CModelTest, GroupKeptOutOfTheModelHasNoDrawAndLaterGroupsKeepTheirOwnIndex)
{
	// Slot flag 1 keeps group 0 out of the model, yet its faces are still built and counted.
	ASSERT_EQ(Build(1, 0), 6);
	CPolygonMeshInstanceRenderData instance;
	// The override is keyed by group index 1, although that group ends up as draw 0.
	instance.SetMaterialOverride(1, m_Stone.Get());
	CUtlVector<int32> groupToDraw;
	m_Data.CreateModel(&m_hModel, &instance, &groupToDraw);
	ASSERT_NE(m_hModel, nullptr);
	EXPECT_EQ(groupToDraw[0], -1);
	EXPECT_EQ(groupToDraw[1], 0);
	const ModelDrawCall_t* draw = m_MeshSystem.GetModel(m_hModel)->GetDrawCall(0, 0);
	ASSERT_NE(draw, nullptr);
	// Group 1's own slot picks its override.
	EXPECT_EQ(draw->m_hMaterial, m_Stone.Get());
	EXPECT_EQ(draw->m_IndexBuffer.m_hBuffer, m_Data.GetGroup(1).m_hIndexBuffer);
}

TEST_F(CModelTest, NoDrawableGroupGivesNoModel)
{
	// Flag values 2 and 1 both exclude their group, so no draw is left and the handle stays null.
	ASSERT_EQ(Build(2, 1), 6);
	CUtlVector<int32> groupToDraw;
	EXPECT_EQ(*m_Data.CreateModel(&m_hModel, nullptr, &groupToDraw), nullptr);
	EXPECT_EQ(groupToDraw[0], -1);
	EXPECT_EQ(groupToDraw[1], -1);
	EXPECT_EQ(m_MeshSystem.GetModelCount(), 0);
}

TEST_F(CRenderDataTest, InstanceBufferOfTheSameLayoutTakesTheGroupsPlaceWithItsLighting)
{
	// A per-vertex lighting stream, which the renderer binds whatever the shader reads.
	TestMesh_t m;
	CPolygonMesh& mesh = m.m_Mesh;
	// The stream is added and marked used before the faces are made and the data is built, so the
	// layout carries it as a third field after position and texture coordinate.
	const PolygonMeshStreamId_t lighting =
		mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_VEC4, "pervertexlighting", 0, 0, 1, nullptr, -1);
	ASSERT_NE(lighting, POLYGONMESH_INVALID_STREAM);
	ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(lighting, true));
	BuildTestMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
	const ResourceHandle_t materials[1] = {m_Stone.Get()};
	const int32 flags[1] = {0};
	CPolygonMeshRenderData data;
	ASSERT_EQ(data.Update(&mesh, materials, flags, 1, -1, -1, nullptr), 1);
	const PolygonMeshGroupLayout_t& layout = data.GetGroup(0).m_Layouts[0];
	ASSERT_EQ(layout.m_Fields.Count(), 3);
	EXPECT_EQ(layout.m_FieldFlags[2], POLYGONMESH_FIELD_PER_VERTEX_LIGHTING);
	EXPECT_EQ(layout.m_nFormatFlags, 0x8);

	// The group's own buffer: lighting is not drawn from it.
	ResourceHandle_t model = nullptr;
	// The instance and the group-to-draw list are both optional. The same handle variable is
	// reused below, so a model is released before the next call overwrites it.
	data.CreateModel(&model, nullptr, nullptr);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(m_MeshSystem.GetModel(model)->GetDrawCall(0, 0)->m_nFormatFlags, 0);
	m_MeshSystem.ReleaseModel(model);

	CPolygonMeshInstanceRenderData instance;
	instance.SetEntryCount(1);
	// Same fields, same stride and the quad's 4 vertices: this matches the group's layout, so the
	// buffer can replace the group's own and the draw takes on the 0x8 format flag.
	const RenderBufferHandle_t own =
		instance.GetOrCreateBuffer(0, 0, layout.m_Fields, layout.m_nStride, 4, POLYGONMESH_FIELD_PER_VERTEX_LIGHTING);
	ASSERT_NE(own, RENDER_BUFFER_HANDLE_INVALID);
	data.CreateModel(&model, &instance, nullptr);
	ASSERT_NE(model, nullptr);
	const ModelDrawCall_t* draw = m_MeshSystem.GetModel(model)->GetDrawCall(0, 0);
	EXPECT_EQ(draw->m_VertexBuffers[0].m_hBuffer, own);
	EXPECT_EQ(draw->m_nFormatFlags, 0x8);
	m_MeshSystem.ReleaseModel(model);

	// A buffer of another vertex count is not the same vertices.
	CPolygonMeshInstanceRenderData other;
	other.SetEntryCount(1);
	// With 5 vertices against the layout's 4 the buffer is passed over, and the draw falls back to
	// the group's vertex buffer.
	other.GetOrCreateBuffer(0, 0, layout.m_Fields, layout.m_nStride, 5, POLYGONMESH_FIELD_PER_VERTEX_LIGHTING);
	data.CreateModel(&model, &other, nullptr);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(m_MeshSystem.GetModel(model)->GetDrawCall(0, 0)->m_VertexBuffers[0].m_hBuffer, layout.m_hVertexBuffer);
	m_MeshSystem.ReleaseModel(model);
}

TEST_F(CModelTest, SceneObjectsLieOverTheSharedBuffers)
{
	ASSERT_EQ(Build(), 6);
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	// Column 3 holds the translation, so the object sits 5 units along x.
	transform[0][3] = 5.0f;
	CSceneObject* triangles =
		m_Data.CreateTriangleSceneObject(m_Stone.Get(), transform, nullptr, SCENE_OBJECT_FLAG_TOOL_OBJECT, 1);
	ASSERT_NE(triangles, nullptr);
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(triangles);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_Origin, rendertest::SceneObjectOrigin_t::Mesh);
	EXPECT_EQ(record->m_hVertexBuffer, m_Data.GetAuxVertexBuffer());
	// The shared buffers cover both groups: 6 faces * 4 corners = 24 vertices, and 6 * 2 triangles
	// * 3 = 36 indices.
	EXPECT_EQ(record->m_nVertexCount, 24);
	EXPECT_EQ(record->m_hIndexBuffer, m_Data.GetTriangleIndexBuffer());
	EXPECT_EQ(record->m_nIndexCount, 36);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	// The last argument of the create call picks the descriptor: 1 gives this one, 0 the base one
	// used for the wireframe below.
	EXPECT_EQ(record->m_DescName, "AnimatableSceneObjectDesc");
	EXPECT_EQ(record->m_hMaterial, m_Stone.Get());
	// The recorded bounds stay in mesh space; the 5-unit offset lives in the transform alone.
	EXPECT_EQ(record->m_vMaxs, Vector(1, 1, 1));
	EXPECT_EQ(triangles->m_nFlags & SCENE_OBJECT_FLAG_TOOL_OBJECT, SCENE_OBJECT_FLAG_TOOL_OBJECT);
	EXPECT_EQ(triangles->m_Transform[0][3], 5.0f);

	CSceneObject* wireframe = m_Data.CreateWireframeSceneObject(m_Stone.Get(), transform, nullptr, 0, false, 0);
	ASSERT_NE(wireframe, nullptr);
	record = m_Services.Scene().FindRecord(wireframe);
	// Edges are drawn per face, so a shared edge appears twice: 6 faces * 4 edges * 2 ends = 48,
	// not the 24 that the cube's 12 distinct edges would need.
	EXPECT_EQ(record->m_nIndexCount, 48);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_LINES);
	EXPECT_EQ(record->m_DescName, "BaseSceneObjectDesc");
	// Nothing is subdivided: no subdivided-face wireframe; buffers that are missing give no object.
	EXPECT_EQ(m_Data.CreateWireframeSceneObject(m_Stone.Get(), transform, nullptr, 0, true, 0), nullptr);
	EXPECT_EQ(m_Data.CreateSceneObject(m_Data.GetAuxVertexBuffer(), 0, m_Data.GetTriangleIndexBuffer(), 36,
				  m_Stone.Get(), transform, nullptr, 0, RENDER_PRIM_TRIANGLES, 0),
		nullptr);
	// Deleted here because m_Data, whose buffers these objects draw from, is destroyed with the
	// fixture after the test body.
	m_Services.Scene().DeleteSceneObject(triangles);
	m_Services.Scene().DeleteSceneObject(wireframe);
}
