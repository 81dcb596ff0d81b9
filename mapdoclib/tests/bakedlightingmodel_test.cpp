// The static-prop target: a "prop_static" entity whose model helper shows a model with two lit draws (10 and 6
// vertices) and an unlit one between them takes exactly 16 entries, split by draw, as extra vertex data of the entity
// or as half-float override streams of one placement, also when the document hands a stored record to the prop.
#include "bakedlightingtestsupport.h"
#include "modelhelpertestsupport.h"
#include "overridestreamtestsupport.h"

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mathlib/halffloat.h>
#include <meshutils/mesh.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>
#include <modeltestsupport/testtriangles.h>
#include <movieobjects/dmevertexdata.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/toolmodel.h>

#include <cstring>
#include <memory>

namespace
{
// The attribute that marks a material as lit per vertex. The same text also names the vertex
// stream that the tests look up.
constexpr CUtlStringToken kBakeModelPerVertexLighting = MakeStringToken("PerVertexLighting");

// count vertices along x at height y, with index triples over the first ones.
std::vector<MeshTriangleVertex_t> BakeModelRow(int count, float y)
{
	// Vertex i sits at x = i, so a position read back later identifies its vertex.
	std::vector<MeshTriangleVertex_t> out;
	for (int i = 0; i < count; ++i)
		out.push_back(modeltest::MakeTestVertex(Vector(float(i), y, 0.0f)));
	return out;
}

// Walks from the entity's extra data to the mesh and draw, then to the named field, giving null
// with a count of 0 as soon as a step is missing. The result points into the attribute's storage,
// so it must not be kept across a change to the field.
const Vec4D<float>* EntityField(const CMapNode* entity, int32 mesh, int32 draw, const char* name, int32* count)
{
	*count = 0;
	const CDmExtraVertexData* data = GetNodeExtraVertexData(entity);
	const CDmExtraVertexStream* stream = data ? data->FindStream(mesh, draw) : nullptr;
	const CDmeVertexData* vertexData = stream ? stream->GetVertexData() : nullptr;
	const int field = vertexData ? vertexData->FindFieldIndex(name) : -1;
	const CDmAttribute* values = field >= 0 ? vertexData->GetValueAttribute(field) : nullptr;
	// The type has to be checked first, since ArrayStorage below reads the attribute as an array
	// of four-float vectors.
	if (!values || values->GetType() != AT_VECTOR4_ARRAY)
		return nullptr;
	// A removed field keeps its name with no values.
	*count = values->GetArrayCount();
	return *count > 0 ? values->ArrayStorage<Vec4D<float>>().Base() : nullptr;
}
} // namespace

class BakedLightingModelTest : public BakedLightingDocTest
{
protected:
	// The tool resource system and the model must be in place before the helper is attached,
	// because the helper is expected to have its model straight away.
	void SetUp() override
	{
		BakedLightingDocTest::SetUp();
		SetToolResourceSystem(&m_Resources);
		// Just these two materials get the attribute; unlit.zmat goes without, which is what makes
		// draw 1 unlit.
		m_Materials.SetIntAttribute("materials/lit_a.zmat", kBakeModelPerVertexLighting, 1);
		m_Materials.SetIntAttribute("materials/lit_b.zmat", kBakeModelPerVertexLighting, 1);
		CModelBuilder record;
		modeltest::RenderMeshRef_t mesh("crate");
		// Ten vertices, but the indices stop at 8. Vertex 9 belongs to no triangle, so counting
		// vertices (10) and counting triangle corners (9) give different results.
		modeltest::AddTestTriangleData(*mesh, BakeModelRow(10, 0.0f), {0, 1, 2, 3, 4, 5, 6, 7, 8},
			m_Materials.Get("materials/lit_a.zmat"));
		// Placed in the middle so that the lit draws are numbers 0 and 2, and code that numbers
		// the lit draws 0 and 1 would be caught.
		modeltest::AddTestTriangleData(*mesh, BakeModelRow(4, 5.0f), {0, 1, 2}, m_Materials.Get("materials/unlit.zmat"));
		modeltest::AddTestTriangleData(*mesh, BakeModelRow(6, 1.0f), {0, 1, 2, 3, 4, 5},
			m_Materials.Get("materials/lit_b.zmat"));
		record.AddRenderMesh(mesh.Get(), ~0ull, 255);
		m_pModel = modeltest::BuildTestModel("models/props/crate.zmdl", record);
		m_Resources.Add("models/props/crate.zmdl", m_pModel.get());
		m_Uploads.AcceptMaterialsOf(*m_pModel, {"PerVertexLighting", "normal"});

		m_pProp = AddEntity("prop_static");
		// Moves the prop away from the origin, so positions returned in model space would be 100
		// off in x.
		m_pProp->SetOrigin(Vector(100, 0, 0));
		m_pHelper = AttachHelper(m_pProp);
		ASSERT_NE(m_pHelper, nullptr);
		ASSERT_NE(m_pHelper->GetModel(), nullptr);
	}
	// The document belongs to a base class, so left alone it would outlive this class's members.
	// It is therefore reset by hand before the model and the resources go.
	void TearDown() override
	{
		// Helpers hold the model; the model holds the materials.
		m_pDoc.reset();
		// m_Resources holds the model as a raw pointer, so the system is uninstalled before the
		// model is freed.
		SetToolResourceSystem(nullptr);
		m_pModel.reset();
		BakedLightingDocTest::TearDown();
	}
	// Used by SetUp and again by the rebuild test. AddHelpers gets the document as well as the
	// helper, and the rebuild test depends on stored lighting arriving during this call.
	CModelHelper* AttachHelper(CMapEntity* entity)
	{
		// Static props keep lighting streams; the helpers of other entities drop them.
		const CGameDataHelper declaration = Declaration("studio", {"models/props/crate.mdl", "static"});
		CBaseHelper* helper = CModelHelper::Create(&declaration, entity);
		if (!helper)
			return nullptr;
		entity->AddHelpers(&helper, 1, m_pDoc.get());
		return static_cast<CModelHelper*>(helper);
	}
	// Replaces the model's whole key value table, so earlier keys are lost. The flag sits one
	// level down, as bakelighting inside prop_data.
	void SetModelBakeLighting(bool bake)
	{
		delete m_pModel->m_pKeyValues;
		m_pModel->m_pKeyValues = new KeyValues3();
		m_pModel->m_pKeyValues->SetToEmptyTable();
		m_pModel->m_pKeyValues->SetMemberEmptyTable("prop_data")->SetMemberBool("bakelighting", bake);
	}
	// The decoded half floats of a placement's stream, or empty.
	std::vector<float> InstanceStream(const CMapNodeIdPath& idPath, int32 draw, const char* name)
	{
		const CModelOverrideData* record = m_pHelper->FindInstanceData(idPath);
		const std::vector<uint8> bytes = record ? m_Uploads.ReadStream(*record, 0, draw, name) : std::vector<uint8>();
		// One vertex takes 8 bytes, four half floats of 2 bytes, so any other remainder is not
		// such a stream. Ten vertices are 80 bytes, which become 40 halves and then 40 floats.
		if (bytes.empty() || bytes.size() % 8 != 0)
			return {};
		std::vector<uint16> halves(bytes.size() / 2);
		// Copied instead of cast, since a byte buffer may not be read through a uint16 pointer.
		std::memcpy(halves.data(), bytes.data(), bytes.size());
		std::vector<float> out(halves.size());
		HalfToFloatArray(out.data(), halves.data(), int(halves.size()));
		return out;
	}

	// Installed before the document is made and taken away after it.
	CStreamUploadServices m_Uploads;
	modeltest::CScopedToolMeshSystem m_MeshSystem;
	modeltest::CTestMaterials m_Materials;
	CTestToolResources m_Resources;
	// Declared after the materials and resources, so it is destroyed before them even if TearDown
	// has not reset it.
	std::unique_ptr<CModel> m_pModel;
	CMapEntity* m_pProp = nullptr;
	CModelHelper* m_pHelper = nullptr;
};

// The entity's own storage takes a value list only when its length equals the lit vertex total, 10
// + 6 = 16, and then cuts it at the draw borders.
TEST_F(BakedLightingModelTest, TheLitDrawsTakeExactlyTheirVertexCountInDrawOrder)
{
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pProp, CMapInstancePath()));
	ASSERT_EQ(target.GetKind(), BAKED_LIGHTING_TARGET_MODEL);
	const std::vector<Vector4D> values = BakedLightingValues(17);
	// 15 and 17 miss by one, 0 is empty, and 20 is 10 + 4 + 6, the total if the unlit draw were
	// counted too. The list holds just 17 values, so 20 has to be refused by its count, before any
	// reading.
	for (int32 count : {15, 17, 20, 0})
		EXPECT_FALSE(target.SetBakedLighting(count, values.data(), nullptr)) << count;
	EXPECT_FALSE(target.SetBakedLighting(16, nullptr, nullptr));
	EXPECT_EQ(GetNodeExtraVertexData(m_pProp), nullptr) << "a refused count stores nothing";

	ASSERT_TRUE(target.SetBakedLighting(16, values.data(), nullptr));
	int32 count = 0;
	const Vec4D<float>* first = EntityField(m_pProp, 0, 0, "PerVertexLighting", &count);
	ASSERT_EQ(count, 10);
	ExpectSameLighting(first, std::vector<Vector4D>(values.begin(), values.begin() + 10), "draw 0");
	const Vec4D<float>* second = EntityField(m_pProp, 0, 2, "PerVertexLighting", &count);
	ASSERT_EQ(count, 6);
	// Draw 2 continues at entry 10, directly after draw 0; the unlit draw's four vertices use up
	// no entries.
	ExpectSameLighting(second, std::vector<Vector4D>(values.begin() + 10, values.begin() + 16), "draw 2");
	EXPECT_EQ(EntityField(m_pProp, 0, 1, "PerVertexLighting", &count), nullptr) << "the unlit draw gets none";
}

// Lights the prop as seen through an instance of its group. The streams go into the helper's data
// under the placement's id path, and the entity's own extra data stays absent.
TEST_F(BakedLightingModelTest, APlacementGetsHalfFloatOverrideStreamsPerLitDraw)
{
	CMapNode* group = AddNode("group");
	group->AddChild(m_pProp);
	CTestLocalInstance* instance = AddInstance("placed", group);
	CMapInstancePath path;
	path.AddToTail(instance);
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pProp, path));
	CMapNodeIdPath idPath;
	target.BuildNodeIdPath(&idPath);

	const std::vector<Vector4D> values = BakedLightingValues(16, 40);
	EXPECT_FALSE(target.SetInstanceBakedLighting(15, values.data(), nullptr, nullptr));
	EXPECT_EQ(m_pHelper->FindInstanceData(idPath), nullptr);
	// Attaching and earlier changes may have left flags set, so they are cleared to tie the bit
	// checked below to this one call.
	m_pHelper->ClearRenderDirtyFlags();
	ASSERT_TRUE(target.SetInstanceBakedLighting(16, values.data(), nullptr, nullptr));
	EXPECT_NE(m_pHelper->GetRenderDirtyFlags() & 1u, 0u);
	EXPECT_EQ(GetNodeExtraVertexData(m_pProp), nullptr) << "nothing is stored on the entity itself";

	const struct
	{
		int32 m_nDraw;
		int m_nFirst;
		int m_nCount;
	} draws[] = {{0, 0, 10}, {2, 10, 6}};
	// Maps a draw's vertices back to the flat list: in draw 2, vertex 5 is values[10 + 5] and its
	// w is stored[5 * 4 + 3], the last of 24 floats.
	for (const auto& d : draws)
	{
		const std::vector<float> stored = InstanceStream(idPath, d.m_nDraw, "PerVertexLighting");
		ASSERT_EQ(stored.size(), size_t(d.m_nCount) * 4) << d.m_nDraw;
		for (int v = 0; v < d.m_nCount; ++v)
		{
			const Vector4D& expected = values[size_t(d.m_nFirst + v)];
			// The values went through half precision, where numbers between 0.5 and 1 are 1/2048
			// apart, so an exact comparison would fail.
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(stored[size_t(v * 4 + c)], expected[c], 2e-3f) << d.m_nDraw << " vertex " << v;
		}
	}
	EXPECT_TRUE(InstanceStream(idPath, 1, "PerVertexLighting").empty());
	EXPECT_EQ(m_pHelper->FindInstanceData(CMapNodeIdPath()), nullptr) << "the entity's own placement is untouched";
}

// Fills the entity's storage and the empty path's placement with lighting plus other streams, then
// clears in two steps: first everything but the lighting on lit draws, then the lighting.
TEST_F(BakedLightingModelTest, ClearingOverrideStreamsCanKeepTheLighting)
{
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pProp, CMapInstancePath()));
	CMapNodeIdPath idPath;
	target.BuildNodeIdPath(&idPath);
	const std::vector<Vector4D> values = BakedLightingValues(16);
	ASSERT_TRUE(target.SetBakedLighting(16, values.data(), nullptr));
	ASSERT_TRUE(target.SetInstanceBakedLighting(16, values.data(), nullptr, nullptr));
	// Position streams of a lit draw and of the unlit one, and a normal stream of the placement.
	m_pHelper->SetExtraVertexField(0, 0, "position", values.data(), 10);
	m_pHelper->SetExtraVertexField(0, 1, "position", values.data(), 4);
	MeshAttribute_t normalAttribute;
	normalAttribute.m_AttributeName = "normal";
	normalAttribute.m_nComponentCount = 4;
	ModelVertexBufferRequest_t normal;
	normal.m_pStreamName = "normal";
	normal.m_hMaterial = m_pHelper->GetDrawCall(0, 2)->m_hMaterial;
	normal.m_nDrawIndex = 2;
	normal.m_nVertexCount = 6;
	// Four floats of 4 bytes. Six vertices read 96 bytes, well inside the 16 entries of the
	// lighting list, which here is just filler data.
	normal.m_nStride = 16;
	normal.m_pVertexData = values.data();
	normal.m_nAttributeCount = 1;
	normal.m_pAttributes = &normalAttribute;
	m_pHelper->GetOrCreateInstanceData(idPath)->UpdateVertexBuffer(normal, true);
	// Makes sure the normal stream really exists; without this, the negative index expected after
	// clearing could pass for a stream that was never added.
	ASSERT_GE(m_pHelper->FindInstanceData(idPath)->FindVertexStream(0, 2, "normal"), 0);

	// ClearModelOverrideStreams is specific to the model kind, hence the cast. It is valid only
	// for a target whose kind is the model one.
	const auto* kinds = static_cast<const CBakedLightingTargetModel*>(&target.GetOperations());
	kinds->ClearModelOverrideStreams(target, true);
	int32 count = 0;
	EXPECT_EQ(EntityField(m_pProp, 0, 0, "position", &count), nullptr);
	EXPECT_NE(EntityField(m_pProp, 0, 1, "position", &count), nullptr) << "only lit draws are cleared";
	EXPECT_LT(m_pHelper->FindInstanceData(idPath)->FindVertexStream(0, 2, "normal"), 0);
	EXPECT_NE(EntityField(m_pProp, 0, 0, "PerVertexLighting", &count), nullptr);
	EXPECT_FALSE(InstanceStream(idPath, 0, "PerVertexLighting").empty());

	// The general clear takes the lighting too, from the entity and from the placement, for both
	// lit draws.
	target.GetOperations().ClearBakedLighting(target);
	EXPECT_EQ(EntityField(m_pProp, 0, 0, "PerVertexLighting", &count), nullptr);
	EXPECT_EQ(EntityField(m_pProp, 0, 2, "PerVertexLighting", &count), nullptr);
	EXPECT_TRUE(InstanceStream(idPath, 0, "PerVertexLighting").empty());
	EXPECT_TRUE(InstanceStream(idPath, 2, "PerVertexLighting").empty());
}

TEST_F(BakedLightingModelTest, APropDescribesItsModelAndGivesTheLitTrianglesCorners)
{
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pProp, CMapInstancePath()));
	// The id appended here is what appears as the trailing 4 in the description.
	target.GetIdPath().AddToTail(4);
	CUtlString text;
	target.GetOperations().GetDescription(target, &text);
	EXPECT_STREQ(text.Get(), "Model (crate) 4");

	CUtlVector<Vector> corners;
	target.GetOperations().GetVertexPositions(target, &corners);
	// Lit draw 0's three triangles over vertices 0-8 along y = 0, then draw 2's two over its six along y = 1.
	ASSERT_EQ(corners.Count(), 15);
	// The indices run 0, 1, 2 and so on without repeats, so corner i is simply vertex i, moved by
	// the prop's origin.
	for (int i = 0; i < 9; ++i)
		MapMeshTest::ExpectNear(corners[i], Vector(100.0f + float(i), 0, 0));
	for (int i = 0; i < 6; ++i)
		MapMeshTest::ExpectNear(corners[9 + i], Vector(100.0f + float(i), 1, 0));

	CUtlVector<Vector> positions;
	CUtlVector<Vector> normals;
	target.GetOperations().GetVertexPositionsAndNormals(target, &positions, &normals);
	// This call works per vertex and matches the 16 entries the setters take, while
	// GetVertexPositions above works per triangle corner and gives 9 + 6 = 15.
	ASSERT_EQ(positions.Count(), 16) << "every vertex of the lit draws";
	ASSERT_EQ(normals.Count(), 16);
	// Vertex 9 is in no triangle, so it is missing from the corners but must be here, at 100 + 9 =
	// 109.
	MapMeshTest::ExpectNear(positions[9], Vector(109, 0, 0));
	MapMeshTest::ExpectNear(normals[0], Vector(0, 0, 1));
}

TEST_F(BakedLightingModelTest, AModelThatRefusesBakedLightingHasNoLitDraws)
{
	// With -1 on the entity the outcome follows the model: lit while the model says nothing,
	// refused once it says false.
	m_pProp->SetKeyValue("bakelighting", "-1");
	CBakedLightingTarget target;
	ASSERT_TRUE(target.Init(m_pProp, CMapInstancePath()));
	EXPECT_EQ(target.GetOperations().GetBakeType(target), BAKED_LIGHTING_PER_VERTEX);
	SetModelBakeLighting(false);
	// The same target gives a new answer without another Init, so the model's setting is looked up
	// at the time of the call.
	EXPECT_EQ(target.GetOperations().GetBakeType(target), BAKED_LIGHTING_NO_BAKE);
	const std::vector<Vector4D> values = BakedLightingValues(16);
	EXPECT_FALSE(target.SetBakedLighting(16, values.data(), nullptr));
	EXPECT_FALSE(target.SetInstanceBakedLighting(16, values.data(), nullptr, nullptr));
	CUtlVector<Vector> corners;
	target.GetOperations().GetVertexPositions(target, &corners);
	EXPECT_EQ(corners.Count(), 0);

	// A prop without a model helper has nothing to light.
	CMapEntity* bare = AddEntity("prop_static");
	// Init accepts an entity without a helper; it is the setter that finds no lit vertices and
	// refuses.
	CBakedLightingTarget empty;
	ASSERT_TRUE(empty.Init(bare, CMapInstancePath()));
	EXPECT_FALSE(empty.SetBakedLighting(16, values.data(), nullptr));
}

TEST_F(BakedLightingModelTest, APropRegisteredForAPlacementGetsItsStoredLighting)
{
	CMapNode* group = AddNode("group");
	group->AddChild(m_pProp);
	CMapNode* empty = AddNode("empty");
	CTestLocalInstance* instance = AddInstance("placed", group);
	CMapInstancePath path;
	path.AddToTail(instance);
	const std::vector<Vector4D> values = BakedLightingValues(16, 90);
	CNodeInstanceData* record = m_pDoc->GetNodeInstanceDataStore()->GetOrCreate(m_pProp, path);
	ASSERT_NE(record, nullptr);
	for (const Vector4D& v : values)
		record->GetVertexColors().AddToTail(v);
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(m_pProp, idPath);
	// Filling the record in the store does not reach the helper by itself, so the streams found
	// later come from the retargeting.
	EXPECT_EQ(m_pHelper->FindInstanceData(idPath), nullptr);

	// The instance shows the prop's group again: the prop is registered for the placement.
	instance->SetTarget(empty);
	// Switching away and back is what registers the prop for the placement again. No lighting
	// target is used in this test, so the document has to do the hand-off.
	instance->SetTarget(group);
	const std::vector<float> first = InstanceStream(idPath, 0, "PerVertexLighting");
	const std::vector<float> second = InstanceStream(idPath, 2, "PerVertexLighting");
	ASSERT_EQ(first.size(), 10u * 4u);
	ASSERT_EQ(second.size(), 6u * 4u);
	EXPECT_NEAR(first[0], values[0].x, 2e-3f);
	EXPECT_NEAR(second[0], values[10].x, 2e-3f);
	// Float 23 is the w of draw 2's last vertex (5 * 4 + 3), which takes entry 10 + 5 = 15 of the
	// record.
	EXPECT_NEAR(second[23], values[15].w, 2e-3f);
	EXPECT_EQ(GetNodeExtraVertexData(m_pProp), nullptr) << "nothing is stored on the entity itself";
}

// Helpers are rebuilt while the entity stays in the document (a new class, a new model key): the new model helper
// shows the lighting the document keeps for each placement, as the old one did.
TEST_F(BakedLightingModelTest, ARebuiltModelHelperGetsTheStoredLightingOfItsPlacements)
{
	// The setup repeats the registration test to give the first helper its lighting, so that the
	// rebuilt one can be compared with a known state.
	CMapNode* group = AddNode("group");
	group->AddChild(m_pProp);
	CMapNode* empty = AddNode("empty");
	CTestLocalInstance* instance = AddInstance("placed", group);
	CMapInstancePath path;
	path.AddToTail(instance);
	const std::vector<Vector4D> values = BakedLightingValues(16, 40);
	CNodeInstanceData* record = m_pDoc->GetNodeInstanceDataStore()->GetOrCreate(m_pProp, path);
	ASSERT_NE(record, nullptr);
	for (const Vector4D& v : values)
		record->GetVertexColors().AddToTail(v);
	instance->SetTarget(empty);
	instance->SetTarget(group);
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(m_pProp, idPath);
	ASSERT_EQ(InstanceStream(idPath, 0, "PerVertexLighting").size(), 10u * 4u);

	m_pProp->RemoveAllHelpers(m_pDoc.get());
	// The instance is not retargeted this time, so attaching the helper must bring the stored
	// lighting with it. m_pHelper is replaced here because it still refers to the removed helper.
	m_pHelper = AttachHelper(m_pProp);
	ASSERT_NE(m_pHelper, nullptr);
	const std::vector<float> first = InstanceStream(idPath, 0, "PerVertexLighting");
	const std::vector<float> second = InstanceStream(idPath, 2, "PerVertexLighting");
	ASSERT_EQ(first.size(), 10u * 4u);
	ASSERT_EQ(second.size(), 6u * 4u);
	// Float 4 is the x of vertex 1, so this also checks the four-float step between vertices.
	EXPECT_NEAR(first[4], values[1].x, 2e-3f);
	EXPECT_NEAR(second[23], values[15].w, 2e-3f);
}
