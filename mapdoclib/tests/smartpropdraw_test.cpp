// A smart prop's instances with loaded models: bounds in node and world space, hit tests that name the instance and
// part, traces through the world that meet the parts, drawing of every part, and model records of the build output.
#include "../meshes/mapmesh_gather.h"
#include "hittestviewtestsupport.h"
#include "smartproptestitem.h"
#include "smartproptestmodels.h"
#include "../smartprop/mapsmartpropaccessors.h"

#include <mapdoclib/document/mapbuildrecords.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mapdoclib/smartprop/mapsmartpropbuild.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/smartprop/smartpropvertexpreviews.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>
#include <mapdoclib/smartprop/mapsmartpropvertexdata.h>
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>
#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testtriangles.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>
#include <toolrenderutils/toolrendercontext.h>
#include <mathlib/latticedeformer.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace
{
void SmartPropDrawExpectNear(const Vector& a, const Vector& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-3f);
	EXPECT_NEAR(a.y, b.y, 1e-3f);
	EXPECT_NEAR(a.z, b.z, 1e-3f);
}
} // namespace

class SmartPropDrawTest : public SmartPropModelDocTest
{
protected:
	// The crate at the node's origin and the barrel 16 above it, the node at (100, 0, 0).
	CMapSmartPropInstance* AddCrates()
	{
		NewDocument();
		CMapSmartProp* node = AddSmartProp("crates", "smartprops/crates.zsmart");
		if (!node)
			return nullptr;
		node->SetOriginValue(Vector(100, 0, 0));
		node->PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
		m_pNode = node;
		RunProceduralPass();
		return node->GetOwnInstance();
	}
	CMapSmartProp* m_pNode = nullptr;
	// Makes the models of triangles; it outlives the document, which goes in TearDown.
	modeltest::CScopedToolMeshSystem m_MeshSystem;
};

TEST_F(SmartPropDrawTest, BoundsCoverEveryPartInNodeAndWorldSpace)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	ASSERT_EQ(instance->GetItemCount(), 2);
	Vector mins, maxs;
	EXPECT_TRUE(instance->ComputeBounds(mins, maxs));
	SmartPropDrawExpectNear(mins, Vector(-8, -8, 0));
	SmartPropDrawExpectNear(maxs, Vector(8, 8, 32));
	SmartPropDrawExpectNear(instance->GetWorldMins(), Vector(92, -8, 0));
	SmartPropDrawExpectNear(instance->GetWorldMaxs(), Vector(108, 8, 32));
}

// Fully deformed parts are bounded where the lattice puts them: a lattice at rest leaves the boxes of the plain
// placement, one that carries every point 40 along y moves both boxes by 40, in node and in world space.
TEST_F(SmartPropDrawTest, FullyDeformedPartsAreBoundedWhereTheLatticePutsThem)
{
	const float shifts[] = {0.0f, 40.0f};
	for (float shift : shifts)
	{
		SCOPED_TRACE(shift);
		CMapSmartPropInstance* instance = AddCrates();
		ASSERT_NE(instance, nullptr);
		ASSERT_EQ(instance->GetItemCount(), 2);
		CLatticeDeformer lattice;
		lattice.SetSize(Vector(128, 128, 128), false);
		lattice.SetNumDivisions(2, 1, 1);
		lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
		for (int i = 0; i < lattice.GetControlPointCount(); ++i)
			lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, shift, 0));
		lattice.SetLocalToWorld(CTransform(Vector(-64, -64, -64), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
		CSmartPropPartSet& output = instance->GetOutput();
		const int32 index = output.AddDeformer(lattice);
		for (SmartPropPart_t& part : output.m_Parts)
		{
			part.m_nDeformationMode = SMARTPROP_DEFORMATION_FULL;
			part.m_nDeformerIndex = index;
		}
		Vector mins, maxs;
		EXPECT_TRUE(instance->ComputeBounds(mins, maxs));
		SmartPropDrawExpectNear(mins, Vector(-8, -8 + shift, 0));
		SmartPropDrawExpectNear(maxs, Vector(8, 8 + shift, 32));
		SmartPropDrawExpectNear(instance->GetWorldMins(), Vector(92, -8 + shift, 0));
		SmartPropDrawExpectNear(instance->GetWorldMaxs(), Vector(108, 8 + shift, 32));
	}
}

TEST_F(SmartPropDrawTest, PartsWithoutLoadedItemsBoundNothing)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	const Vector worldMins = instance->GetWorldMins();
	// Parts without their items: empty local bounds, the world bounds as they were.
	instance->LoadParts(nullptr);
	instance->GetOutput().m_Parts.AddToTail(instance->GetOutput().m_Parts[0]);
	Vector mins, maxs;
	EXPECT_FALSE(instance->ComputeBounds(mins, maxs));
	EXPECT_EQ(mins.x, FLT_MAX);
	EXPECT_EQ(maxs.x, -FLT_MAX);
	EXPECT_EQ(instance->GetWorldMins(), worldMins);
}

TEST_F(SmartPropDrawTest, HitTestsNameTheInstanceAndPart)
{
	// The barrel as a box of triangles of its extent.
	m_Resources.Add("models/props/barrel.zmdl",
		modeltest::CreateTestBoxModel(m_MeshSystem, "models/props/barrel.zmdl", Vector(-8, -8, 0), Vector(8, 8, 16),
			modeltest::SharedTestMaterials().Get("materials/barrel.zmat")));
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	// Across the barrel (z 16..32) from -y.
	CHitTestContext through(Vector(100, -50, 24), Vector(0, 100, 0));
	instance->HitTest(&through, m_pNode);
	ASSERT_EQ(through.GetHits().Count(), 1);
	EXPECT_EQ(through.GetHits()[0].m_pExtra, instance);
	EXPECT_EQ(through.GetHits()[0].m_nExtraValue, 1u);
	EXPECT_NEAR(through.GetHits()[0].m_flDistance, 42.0f / 100.0f, 1e-4f);

	// Past the world bounds: not tested against the parts at all.
	CHitTestContext past(Vector(100, -50, 40), Vector(0, 100, 0));
	instance->HitTest(&past, m_pNode);
	EXPECT_EQ(past.GetHits().Count(), 0);
}

TEST_F(SmartPropDrawTest, HitTestRaysAgainstBoxes)
{
	struct
	{
		Vector m_vStart;
		Vector m_vDelta;
		bool m_bMeets;
	} const cases[] = {
		{Vector(0, 0, 0), Vector(0, 0, 0), true},       // starts inside
		{Vector(-10, 0, 0), Vector(20, 0, 0), true},    // crosses
		{Vector(-10, 0, 0), Vector(5, 0, 0), false},    // stops short
		{Vector(-10, 5, 0), Vector(20, 0, 0), false},   // passes beside
		{Vector(10, 0, 0), Vector(20, 0, 0), false},    // points away
	};
	for (const auto& c : cases)
	{
		CHitTestContext query(c.m_vStart, c.m_vDelta);
		EXPECT_EQ(query.AnyRayIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1)), c.m_bMeets)
			<< c.m_vStart.x << " " << c.m_vDelta.x;
	}
	CHitTestContext two(Vector(-10, 5, 0), Vector(20, 0, 0));
	two.AddRay(Vector(0, 0, -10), Vector(0, 0, 20));
	EXPECT_TRUE(two.AnyRayIntersectsBox(Vector(-1, -1, -1), Vector(1, 1, 1)));
	CHitTestTestView flatView(true);
	CHitTestContext fromView(&flatView, two.GetRay(0), 0x10);
	CHitTestContext copy;
	copy.CopyQueryFrom(fromView);
	EXPECT_EQ(copy.GetView(), &flatView);
	EXPECT_EQ(copy.GetFlags(), 0x10u);
	two.AddHit(0.5f, nullptr, 0, Vector(0, 0, 0), Vector(1, 0, 0), 3, nullptr, 0);
	two.AddHit(0.7f, nullptr, 0, Vector(0, 0, 0), Vector(1, 0, 0), 4, nullptr, 0);
	two.RemoveHit(0);
	two.RemoveHit(5);
	ASSERT_EQ(two.GetHits().Count(), 1);
	EXPECT_EQ(two.GetHits()[0].m_nPart, 4);
}

TEST_F(SmartPropDrawTest, TracesThroughTheWorldMeetTheParts)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	CMapWorld* world = m_pDoc->GetWorld();
	ASSERT_NE(world, nullptr);
	ASSERT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(instance));
	const WorldTraceOptions_t options;
	Vector position, normal;
	uint64 value = 0;
	ASSERT_TRUE(world->TraceLine(Vector(100, 0, 100), Vector(0, 0, -1), 1000.0f, options, position, normal, value));
	SmartPropDrawExpectNear(position, Vector(100, 0, 32));
	EXPECT_NEAR(normal.z, 1.0f, 1e-4f);
	// Beside the prop nothing is met.
	EXPECT_FALSE(world->TraceLine(Vector(130, 0, 100), Vector(0, 0, -1), 1000.0f, options, position, normal, value));
}

TEST_F(SmartPropDrawTest, EveryPartIsDrawnWithItsModelInstance)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	CToolRenderContext& context = drawing.Context();
	const int transforms = context.GetTransformDepth();
	instance->Draw(&context);
	for (int i = 0; i < instance->GetPartCount(); ++i)
	{
		const CBaseToolsModelInstance* model = instance->GetItem(i)->GetModelInstance();
		ASSERT_NE(model, nullptr);
		EXPECT_EQ(model->GetRenderCount(), 1) << i;
	}
	// Every pushed part matrix is popped again.
	EXPECT_EQ(context.GetTransformDepth(), transforms);
}

namespace
{
// The main scene object drawn for a model, found among the model-instance containers of the drawing.
const CSceneObject* SmartPropDrawnObjectOf(const rendertest::CTestDrawing& drawing, ToolResourceHandle_t model)
{
	const CSceneObject* found = nullptr;
	int matches = 0;
	for (int i = 0; i < drawing.List().Count(); ++i)
	{
		const CModelInstanceSceneObjectContainer* c = drawing.List().Get(i)->AsModelInstanceContainer();
		if (c && c->GetModelHandle() == model && c->m_SceneObjects.Count() > 0)
		{
			found = c->m_SceneObjects[0].m_pObject;
			++matches;
		}
	}
	return matches == 1 ? found : nullptr;
}
} // namespace

class SmartPropPartDrawTest : public SmartPropDrawTest
{
protected:
	// Crate and barrel as boxes of the mesh system, so that their model instances make scene objects; the render
	// services keep that mesh system.
	CMapSmartPropInstance* AddBoxCrates()
	{
		m_Resources.Add("models/props/crate.zmdl",
			modeltest::CreateTestBoxModel(m_MeshSystem, "models/props/crate.zmdl", Vector(-8, -8, 0), Vector(8, 8, 16),
				modeltest::SharedTestMaterials().Get("materials/crate.zmat")));
		m_Resources.Add("models/props/barrel.zmdl",
			modeltest::CreateTestBoxModel(m_MeshSystem, "models/props/barrel.zmdl", Vector(-8, -8, 0),
				Vector(8, 8, 16), modeltest::SharedTestMaterials().Get("materials/barrel.zmat")));
		rendertest::CScopedRenderServices::Options_t options;
		options.m_bMeshSystem = false;
		m_pServices = std::make_unique<rendertest::CScopedRenderServices>(options);
		return AddCrates();
	}
	void TearDown() override
	{
		// The document releases what it drew through the scene system: it goes while the services are there.
		m_pDoc.reset();
		m_pServices.reset();
		SmartPropDrawTest::TearDown();
	}
	std::unique_ptr<rendertest::CScopedRenderServices> m_pServices;
	// The material services that find the replacements parts name; they outlive the document's items, which hold
	// what they found.
	modeltest::CTestMaterials m_DrawMaterials;
};

// What the node and the part set for a part's draw reaches the scene object its model instance makes: the part's
// colour with the node's alpha, the part's material group and LOD, and the node's fade distances. The other part,
// which sets none of them, keeps the model's own choices.
TEST_F(SmartPropPartDrawTest, APartsDrawCarriesItsColourMaterialGroupLodAndFades)
{
	CMapSmartPropInstance* instance = AddBoxCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	ASSERT_NE(instance->GetItem(0)->GetModel(), instance->GetItem(1)->GetModel());
	CMapSmartPropAccessors::SetAlpha(m_pNode, 100);
	CMapSmartPropAccessors::SetCullDistance(m_pNode, 500.0f);
	CMapSmartPropAccessors::SetFadeStartDistance(m_pNode, 200.0f);
	SmartPropPart_t& styled = instance->GetOutput().m_Parts[0];
	styled.m_TintColor = Color(200, 100, 50, 128);
	styled.m_Keys.FindOrCreateMember("materialGroup")->SetString("Wood");
	styled.m_Keys.FindOrCreateMember("lodLevel")->SetInt(2);

	rendertest::CTestDrawing drawing;
	instance->Draw(&drawing.Context());

	const CSceneObject* object = SmartPropDrawnObjectOf(drawing, instance->GetItem(0)->GetModel());
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->m_Color[0], 200);
	EXPECT_EQ(object->m_Color[1], 100);
	EXPECT_EQ(object->m_Color[2], 50);
	// 100 x 128 / 255 with integer division.
	EXPECT_FLOAT_EQ(object->m_flAlpha, 50.0f / 255.0f);
	ASSERT_NE(object->m_pDrawNodes, nullptr);
	for (const SceneObjectDrawNode_t* node = object->m_pDrawNodes; node; node = node->m_pNext)
		EXPECT_EQ(node->m_nMaterialGroupToken, CUtlStringToken("wood").GetHashCode());
	ASSERT_NE(object->m_pRenderData, nullptr);
	EXPECT_EQ(object->m_pRenderData->m_nLodLevel, 2);
	EXPECT_FLOAT_EQ(object->m_flFadeStartSquared, 200.0f * 200.0f);
	EXPECT_FLOAT_EQ(object->m_flFadeEndSquared, 500.0f * 500.0f);

	// Part 1 sets nothing: white with the node's alpha, the model instance's own material group, automatic LOD. The node's fades are the
	// node's, so they reach this part too.
	const CSceneObject* plain = SmartPropDrawnObjectOf(drawing, instance->GetItem(1)->GetModel());
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->m_Color[0], 255);
	EXPECT_FLOAT_EQ(plain->m_flAlpha, 100.0f / 255.0f);
	const uint32 ownGroup =
		CUtlStringToken(instance->GetItem(1)->GetModelInstance()->GetAppliedGroupConfig()->m_sMaterialGroup.Get())
			.GetHashCode();
	ASSERT_NE(plain->m_pDrawNodes, nullptr);
	for (const SceneObjectDrawNode_t* node = plain->m_pDrawNodes; node; node = node->m_pNext)
		EXPECT_EQ(node->m_nMaterialGroupToken, ownGroup);
	if (plain->m_pRenderData)
	{
		EXPECT_EQ(plain->m_pRenderData->m_nLodLevel, 255);
	}
	EXPECT_FLOAT_EQ(plain->m_flFadeEndSquared, 500.0f * 500.0f);
}

// The node's shadow mode reaches the draw of a part that casts shadows; a part that does not cast them is drawn
// without, whatever the node says.
TEST_F(SmartPropPartDrawTest, APartsDrawTakesTheNodesShadowModeUnlessThePartCastsNone)
{
	struct ShadowCase_t
	{
		DisableShadows_t m_nNode;
		uint64 m_nExpected; // the shadow bits A and B of the casting part
	};
	const ShadowCase_t cases[] = {
		{DISABLE_SHADOWS_ONLY_REALTIME, MODEL_OBJECT_FLAG_SHADOW_B},
		{DISABLE_SHADOWS_ONLY_BAKED, MODEL_OBJECT_FLAG_SHADOW_A},
	};
	const uint64 bits = MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B;
	CMapSmartPropInstance* instance = AddBoxCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	instance->GetOutput().m_Parts[1].m_Keys.FindOrCreateMember("castShadows")->SetBool(false);
	for (const ShadowCase_t& c : cases)
	{
		SCOPED_TRACE(int(c.m_nNode));
		CMapSmartPropAccessors::SetDisableShadows(m_pNode, c.m_nNode);
		rendertest::CTestDrawing drawing;
		instance->Draw(&drawing.Context());
		const CSceneObject* casting = SmartPropDrawnObjectOf(drawing, instance->GetItem(0)->GetModel());
		const CSceneObject* dark = SmartPropDrawnObjectOf(drawing, instance->GetItem(1)->GetModel());
		ASSERT_NE(casting, nullptr);
		ASSERT_NE(dark, nullptr);
		EXPECT_EQ(casting->m_nFlags & bits, c.m_nExpected);
		EXPECT_EQ(dark->m_nFlags & (bits | MODEL_OBJECT_FLAG_SHADOW_C), 0u);
	}
}

// A part's material tint reaches the draw calls of its model's scene object; a part without tints leaves its draws
// untinted.
TEST_F(SmartPropPartDrawTest, APartsMaterialTintReachesItsDrawCalls)
{
	CMapSmartPropInstance* instance = AddBoxCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	rendertest::CTestDrawing untinted;
	instance->Draw(&untinted.Context());
	const auto countTints = [this] {
		int n = 0;
		for (const std::string& call : m_pServices->Scene().GetDrawNodeCalls())
			n += call.rfind("tints ", 0) == 0 ? 1 : 0;
		return n;
	};
	EXPECT_EQ(countTints(), 0);

	CSmartPropPartSet& output = instance->GetOutput();
	const int32 tints = output.AddMaterialTintTable(-1);
	CResourceNameTyped tinted;
	tinted.SetName("materials/crate.zmat");
	output.SetMaterialTint(tints, tinted, Color(255, 0, 0, 255));
	output.m_Parts[0].m_nMaterialTintTableIndex = tints;
	rendertest::CTestDrawing drawing;
	instance->Draw(&drawing.Context());
	const CSceneObject* object = SmartPropDrawnObjectOf(drawing, instance->GetItem(0)->GetModel());
	ASSERT_NE(object, nullptr);
	int nodes = 0;
	for (const SceneObjectDrawNode_t* node = object->m_pDrawNodes; node; node = node->m_pNext)
		++nodes;
	ASSERT_GT(nodes, 0);
	// One tint record per draw node of the crate; the barrel adds none.
	EXPECT_EQ(countTints(), nodes);
}

// A part's material override table chooses the material its model's draw calls show, as the build output writes
// it; a part without overrides leaves the model's own materials.
TEST_F(SmartPropPartDrawTest, APartsMaterialOverridesReplaceTheMaterialsItsModelDraws)
{
	struct RemapCase_t
	{
		const char* m_pReplacement; // null: no override table
		int m_nExpectedRecords;
	};
	const RemapCase_t cases[] = {
		{"materials/moss.zmat", 1},
		{nullptr, 0},
	};
	CMapSmartPropInstance* instance = AddBoxCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	for (const RemapCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pReplacement ? c.m_pReplacement : "none");
		CSmartPropPartSet& output = instance->GetOutput();
		output.m_Parts[0].m_nMaterialOverrideTableIndex = -1;
		if (c.m_pReplacement)
		{
			const int32 table = output.AddMaterialOverrideTable(-1);
			CResourceNameTyped from, to;
			from.SetName("materials/crate.zmat");
			to.SetName(c.m_pReplacement);
			output.SetMaterialReplacement(table, from, to);
			output.m_Parts[0].m_nMaterialOverrideTableIndex = table;
		}
		const size_t before = m_pServices->Scene().GetDrawNodeCalls().size();
		rendertest::CTestDrawing drawing;
		instance->Draw(&drawing.Context());
		int records = 0;
		const std::vector<std::string>& calls = m_pServices->Scene().GetDrawNodeCalls();
		for (size_t i = before; i < calls.size(); ++i)
			records += calls[i].rfind("materials ", 0) == 0 ? 1 : 0;
		EXPECT_EQ(records, c.m_nExpectedRecords);
	}
	// The item found the replacement once and holds that one reference while it lives.
	EXPECT_EQ(m_DrawMaterials.Get("materials/moss.zmat")->m_nRefCount.load(), 1);
}

namespace
{
// Which of the given override data a stream handed to a draw node came from (by its buffer), or -1.
int SmartPropDrawStreamSource(const ModelVertexStreamBinding_t& binding,
	const std::vector<const CModelOverrideData*>& sources)
{
	for (size_t i = 0; i < sources.size(); ++i)
	{
		if (!sources[i])
			continue;
		for (const ModelVertexStream_t& stream : sources[i]->GetVertexStreams())
		{
			if (stream.HasBuffer() && binding.m_hVertexBuffer == uint64(stream.m_hVertexBuffer) &&
				binding.m_hSharedBuffer == uint64(stream.m_hSharedBuffer))
				return int(i);
		}
	}
	return -1;
}
} // namespace

// The vertex data the node stores for a part and the instance's preview of it reach the draw calls of the part's
// model as extra streams: the stored data first, the preview after it, so the preview shows over what is stored.
// Data made for another model than the one the part names stay off the draw.
TEST_F(SmartPropPartDrawTest, APartsStoredAndPreviewedVertexDataReachItsDrawCalls)
{
	struct StreamCase_t
	{
		const char* m_pName;
		const char* m_pStoredModel;  // null: nothing stored
		const char* m_pPreviewModel; // null: no preview
		std::vector<int> m_Expected; // per hand-over to the crate's draw nodes: 0 stored, 1 preview
	};
	const char* crate = "models/props/crate.zmdl";
	const char* barrel = "models/props/barrel.zmdl";
	const StreamCase_t cases[] = {
		{"stored", crate, nullptr, {0}},
		{"preview", nullptr, crate, {1}},
		{"both", crate, crate, {0, 1}},
		{"other model", barrel, barrel, {}},
	};
	CMapSmartPropInstance* instance = AddBoxCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	ResourceHandle_t material = modeltest::SharedTestMaterials().Get("materials/crate.zmat");
	for (const char* name : {"materials/crate.zmat", "materials/barrel.zmat"})
	{
		ResourceHandle_t accepted = modeltest::SharedTestMaterials().Get(name);
		m_pServices->Materials().AddMaterial(accepted);
		m_pServices->Materials().SetInputSignature(accepted,
			{rendertest::MakeSignatureEntry("PerVertexLighting", "TEXCOORD", 4)});
	}
	const SmartPropElementPath_t path = instance->GetPart(0)->m_ElementPath;
	const std::vector<Vector4D> values(8, Vector4D(0.25f, 0.5f, 0.75f, 1.0f));

	for (const StreamCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		m_pNode->ClearVertexData();
		instance->ClearPerVertexData();
		if (c.m_pStoredModel)
		{
			auto* list = new CUtlVector<SmartPropModelVertexData_t*>;
			auto* record = new SmartPropModelVertexData_t;
			record->m_ModelName.SetName(c.m_pStoredModel);
			AddOrUpdateVertexStream(record->m_Streams, "PerVertexLighting", 0, 0, values.data(), int(values.size()));
			list->AddToTail(record);
			m_pNode->GetVertexDataStoreForModify().Insert(path, list);
		}
		m_pNode->SyncModelVertexPreviews();
		if (c.m_pPreviewModel)
			instance->FindOrCreatePreviewOverride(path, c.m_pPreviewModel)
				->UpdateVertexBuffer(material, 0, 0, "PerVertexLighting", &values[0].x, int(values.size()), &values);

		// What the draw could take, whether it belongs to the part or not: the node's data of this element and the
		// instance's preview.
		std::vector<const CModelOverrideData*> sources = {nullptr, instance->FindPreviewOverride(path)};
		const int stored = m_pNode->GetVertexDataOverrides().Find(path);
		if (stored >= 0 && m_pNode->GetVertexDataOverrides().Element(stored)->Count() > 0)
			sources[0] = (*m_pNode->GetVertexDataOverrides().Element(stored))[0]->m_pData;
		ASSERT_EQ(sources[0] != nullptr, c.m_pStoredModel != nullptr);
		ASSERT_EQ(sources[1] != nullptr, c.m_pPreviewModel != nullptr);
		for (const CModelOverrideData* source : sources)
		{
			if (source)
			{
				ASSERT_EQ(source->GetVertexStreams().Count(), 1);
				ASSERT_TRUE(source->GetVertexStreams()[0].HasBuffer());
			}
		}

		const size_t before = m_pServices->Scene().GetDrawNodeStreams().size();
		rendertest::CTestDrawing drawing;
		instance->Draw(&drawing.Context());
		const CSceneObject* object = SmartPropDrawnObjectOf(drawing, instance->GetItem(0)->GetModel());
		ASSERT_NE(object, nullptr);
		std::vector<int> seen;
		const auto& handed = m_pServices->Scene().GetDrawNodeStreams();
		for (size_t i = before; i < handed.size(); ++i)
		{
			// Only the crate's part has data; the barrel's draw gets nothing.
			EXPECT_EQ(handed[i].m_pObject, object);
			ASSERT_EQ(handed[i].m_Streams.size(), 1u);
			EXPECT_EQ(handed[i].m_Streams[0].m_nDrawIndex, 0);
			seen.push_back(SmartPropDrawStreamSource(handed[i].m_Streams[0], sources));
		}
		EXPECT_EQ(seen, c.m_Expected);
	}
}

namespace
{
// An item that notes the lattice the render context offers while the item draws.
class CSmartPropDrawDeformerProbe final : public CSmartPropResourceItem
{
public:
	void Render(CToolRenderContext* context, const CMapSmartPropInstance*, const SmartPropPart_t& part, bool,
		SmartPropClutterBatches_t*) override
	{
		const CLatticeDeformer* active = context ? context->GetActiveDeformer() : nullptr;
		m_Seen.push_back({part.m_nDeformationMode, active ? active->m_LocalToWorld.m_vPosition : Vector(0, 0, 0),
			active != nullptr});
	}
	void GetBounds(Vector& mins, Vector& maxs) const override { mins = maxs = Vector(0, 0, 0); }
	void HitTest(CHitTestContext*, CMapNode*, const CMapSmartPropInstance*, int32, const matrix3x4_t&,
		const CLatticeDeformer*) const override
	{
	}
	void GatherGeometry(MapGeometryQuery_t*, int32, const matrix3x4_t&, const CLatticeDeformer*, void*, void*, void*,
		void*) const override
	{
	}
	void GatherBakeGeometry(int32, const matrix3x4_t&, const CLatticeDeformer*, CUtlVector<Vector>*,
		CUtlVector<Vector>*, CUtlVector<int32>*) const override
	{
	}
	uint32 GetVertexCount() const override { return 0; }
	int32 ApplyVertexData(CMapSmartPropInstance*, const SmartPropPart_t&, int32, const Vector4D*, int32) const override
	{
		return 0;
	}
	void CollectAssetReferences(MapAssetReferenceList_t*) const override {}
	bool UsesResource(ToolResourceHandle_t) const override { return false; }

	struct Seen_t
	{
		int32 m_nMode;
		Vector m_vLatticeOrigin;
		bool m_bDeformer;
	};
	std::vector<Seen_t> m_Seen;
};
} // namespace

// A fully deformed part is drawn inside its lattice, placed under the instance; a rigid or undeformed one draws
// without (its matrix is already moved), and nothing is left on the context's lattice stack afterwards.
TEST_F(SmartPropDrawTest, FullyDeformedPartsDrawInsideTheirLattice)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetPartCount(), 2);
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(128, 128, 128), false);
	lattice.SetNumDivisions(2, 1, 1);
	lattice.SetLocalToWorld(CTransform(Vector(-64, -64, -64), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
	CSmartPropPartSet& output = instance->GetOutput();
	const int32 index = output.AddDeformer(lattice);
	output.m_Parts[0].m_nDeformationMode = SMARTPROP_DEFORMATION_FULL;
	output.m_Parts[1].m_nDeformationMode = SMARTPROP_DEFORMATION_RIGID;
	for (SmartPropPart_t& part : output.m_Parts)
		part.m_nDeformerIndex = index;

	CSmartPropResourceItemCache cache;
	auto* probe = new CSmartPropDrawDeformerProbe();
	cache.m_Items.Insert(output.m_Parts[0].GetResourceName(), probe);
	if (cache.Find(output.m_Parts[1].GetResourceName()) == nullptr)
		cache.m_Items.Insert(output.m_Parts[1].GetResourceName(), new CSmartPropDrawDeformerProbe());
	instance->LoadParts(&cache);
	ASSERT_EQ(instance->GetItemCount(), 2);

	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	CToolRenderContext& context = drawing.Context();
	instance->Draw(&context);
	std::vector<CSmartPropDrawDeformerProbe::Seen_t> seen = probe->m_Seen;
	if (instance->GetItem(1) != probe)
	{
		const auto& other = static_cast<CSmartPropDrawDeformerProbe*>(instance->GetItem(1))->m_Seen;
		seen.insert(seen.end(), other.begin(), other.end());
	}
	ASSERT_EQ(seen.size(), 2u);
	for (const CSmartPropDrawDeformerProbe::Seen_t& entry : seen)
	{
		SCOPED_TRACE(entry.m_nMode);
		EXPECT_EQ(entry.m_bDeformer, entry.m_nMode == SMARTPROP_DEFORMATION_FULL);
		if (entry.m_bDeformer)
			SmartPropDrawExpectNear(entry.m_vLatticeOrigin, Vector(36, -64, -64));
	}
	EXPECT_EQ(context.GetActiveDeformer(), nullptr);
	// The items go with the cache.
	instance->LoadParts(nullptr);
}

TEST_F(SmartPropDrawTest, ModelRecordsOfThePlacedParts)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	CUtlVector<ModelBuildRecord_t*> records;
	CUtlVector<const SmartPropPart_t*> parts;
	CollectSmartPropModelKeyValues(*instance, records, &parts);
	ASSERT_EQ(records.Count(), 2);
	ASSERT_EQ(parts.Count(), 2);
	EXPECT_EQ(records[1]->m_nIndex, 1);
	EXPECT_STREQ(records[0]->m_szClassName, "prop_static");
	EXPECT_STREQ(records[1]->m_szModelName, "models/props/barrel.zmdl");
	SmartPropDrawExpectNear(records[1]->m_vOrigin, Vector(100, 0, 16));
	EXPECT_STREQ(records[0]->m_Keys.GetMemberString("rendercolor"), "255 255 255");
	EXPECT_EQ(records[0]->m_Keys.GetMemberInt("renderamt"), 255);
	EXPECT_EQ(records[0]->m_MaterialOverrides.Count(), 0);

	CUtlVector<ChildBuildRecord_t> children;
	CollectSmartPropChildBuildData(*instance, children);
	ASSERT_EQ(children.Count(), 2);
	EXPECT_EQ(children[0].m_pModelInstance, instance->GetItem(0)->GetModelInstance());
	SmartPropDrawExpectNear(children[1].m_Transform.m_vPosition, Vector(100, 0, 16));

	// No part of the crates carries entity keys: no entity tables.
	KeyValues3 tables(KV3_TYPE_ARRAY);
	CollectSmartPropEntityKeyValues(*instance, tables);
	EXPECT_EQ(tables.GetArrayElementCount(), 0);
	for (ModelBuildRecord_t* record : records)
		delete record;
}

TEST_F(SmartPropDrawTest, TheRaytraceEnvironmentHoldsThePartsUnlessTheNodeStaysOut)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	RayTracingEnvironment& environment = instance->RaytraceEnvironment();
	// Two boxes of six quads each, kept in node space; tagged so that smart-prop traces pass through them.
	EXPECT_EQ(environment.m_Triangles.Count(), 24);
	EXPECT_EQ(environment.m_nTag, 0);
	SmartPropDrawExpectNear(environment.m_vMins, Vector(-8, -8, 0));
	SmartPropDrawExpectNear(environment.m_vMaxs, Vector(8, 8, 32));

	m_pNode->SetContributesToRayTracingInSubtree(false);
	instance->RebuildRaytraceEnvironment();
	EXPECT_EQ(environment.m_Triangles.Count(), 0);
	Vector position, normal;
	uint64 value = 0;
	EXPECT_FALSE(m_pDoc->GetWorld()->TraceLine(Vector(100, 0, 100), Vector(0, 0, -1), 1000.0f, WorldTraceOptions_t(),
		position, normal, value));
}

// Traces meet a deformed part where it is drawn, not where it stood before the lattice moved it: a lattice round
// the node whose every point is pulled 40 along y carries both parts there, by their matrix (rigid) or their
// vertices (full).
TEST_F(SmartPropDrawTest, TracesMeetDeformedPartsWhereTheyAreDrawn)
{
	const int32 modes[] = {SMARTPROP_DEFORMATION_RIGID, SMARTPROP_DEFORMATION_FULL};
	for (int32 mode : modes)
	{
		SCOPED_TRACE(mode);
		CMapSmartPropInstance* instance = AddCrates();
		ASSERT_NE(instance, nullptr);
		CLatticeDeformer lattice;
		lattice.SetSize(Vector(128, 128, 128), false);
		lattice.SetNumDivisions(2, 1, 1);
		lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
		for (int i = 0; i < lattice.GetControlPointCount(); ++i)
			lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 40, 0));
		lattice.SetLocalToWorld(CTransform(Vector(-64, -64, -64), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
		CSmartPropPartSet& output = instance->GetOutput();
		const int32 index = output.AddDeformer(lattice);
		for (SmartPropPart_t& part : output.m_Parts)
		{
			part.m_nDeformationMode = mode;
			part.m_nDeformerIndex = index;
		}
		// The fixture's own check: the rigid placement of the barrel is the undeformed one moved 40 along y.
		SmartPropPart_t rigid = output.m_Parts[1];
		rigid.m_nDeformationMode = SMARTPROP_DEFORMATION_RIGID;
		matrix3x4_t drawn;
		CLatticeDeformer storage;
		instance->ComputePartMatrix(rigid, drawn, nullptr, storage);
		SmartPropDrawExpectNear(drawn.GetOrigin(), Vector(100, 40, 16));

		instance->RebuildRaytraceEnvironment();
		CMapWorld* world = m_pDoc->GetWorld();
		ASSERT_NE(world, nullptr);
		const WorldTraceOptions_t options;
		Vector position, normal;
		uint64 value = 0;
		ASSERT_TRUE(world->TraceLine(Vector(100, 40, 100), Vector(0, 0, -1), 1000.0f, options, position, normal, value));
		SmartPropDrawExpectNear(position, Vector(100, 40, 32));
		EXPECT_FALSE(world->TraceLine(Vector(100, 0, 100), Vector(0, 0, -1), 1000.0f, options, position, normal, value))
			<< "met at " << position.x << " " << position.y << " " << position.z;
	}
}

TEST_F(SmartPropDrawTest, GeometryIsGatheredNearTheWorldBoundsOrWithoutCulling)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	// Every part's item counts what it is asked.
	CSmartPropResourceItemCache cache;
	auto* item = new CSmartPropTestItem(m_Resources.Get("models/props/crate.zmdl"));
	cache.m_Items.Insert(instance->GetPart(0)->GetResourceName(), item);
	cache.m_Items.Insert(instance->GetPart(1)->GetResourceName(), new CSmartPropTestItem(m_Resources.Get("models/props/barrel.zmdl")));
	instance->LoadParts(&cache);
	ASSERT_EQ(instance->GetItem(0), item);

	struct
	{
		Vector m_vMins;
		Vector m_vMaxs;
		int32 m_nFlags;
		int m_nCalls;
	} const cases[] = {
		{Vector(90, -10, 0), Vector(95, 10, 10), 0, 1},       // overlapping
		{Vector(108, 8, 32), Vector(120, 20, 40), 0, 1},      // touching a corner
		{Vector(200, 0, 0), Vector(210, 10, 10), 0, 0},       // apart
		{Vector(200, 0, 0), Vector(210, 10, 10), MAPMESH_GATHER_NO_CULLING, 1},
	};
	for (const auto& c : cases)
	{
		item->m_nGatherCalls = 0;
		MapGeometryQuery_t query{c.m_vMins, c.m_vMaxs};
		instance->GatherGeometry(&query, c.m_nFlags, nullptr, nullptr, nullptr, nullptr);
		EXPECT_EQ(item->m_nGatherCalls, c.m_nCalls) << c.m_vMins.x << " " << c.m_nFlags;
	}
	// The instance must not keep borrowed items past the cache.
	instance->LoadParts(nullptr);
}

TEST_F(SmartPropDrawTest, DrawCallsWithAnotherMaterialOrATintBecomeMaterialOverrides)
{
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	CSmartPropPartSet& output = instance->GetOutput();
	SmartPropPart_t& crate = output.m_Parts[0];
	// The crate's "blue" group replaces the first draw call's material; the second draw call's material is tinted.
	crate.m_Keys.SetToEmptyTable();
	crate.m_Keys.FindOrCreateMember("materialGroup")->SetString("blue");
	const int32 tints = output.AddMaterialTintTable(-1);
	CResourceNameTyped tinted;
	tinted.SetName("materials/m0_1.zmat");
	output.SetMaterialTint(tints, tinted, Color(255, 0, 0, 255));
	crate.m_nMaterialTintTableIndex = tints;

	ModelBuildRecord_t record;
	instance->GetItem(0)->CollectMaterialOverrides(crate, &record);
	ASSERT_EQ(record.m_MaterialOverrides.Count(), 2);
	const ModelBuildMaterialOverride_t& replaced = record.m_MaterialOverrides[0];
	EXPECT_EQ(replaced.m_nMeshIndex, 0);
	EXPECT_EQ(replaced.m_nDrawCall, 0);
	EXPECT_STREQ(replaced.m_MaterialName.Get(), "materials/blue.zmat");
	EXPECT_EQ(replaced.m_vTint, Vector(1, 1, 1));
	const ModelBuildMaterialOverride_t& red = record.m_MaterialOverrides[1];
	EXPECT_EQ(red.m_nDrawCall, 1);
	EXPECT_STREQ(red.m_MaterialName.Get(), "");
	EXPECT_FLOAT_EQ(red.m_vTint.x, 1.0f);
	EXPECT_FLOAT_EQ(red.m_vTint.y, 0.0f);

	// The barrel keeps its own materials: no overrides.
	ModelBuildRecord_t plain;
	instance->GetItem(1)->CollectMaterialOverrides(output.m_Parts[1], &plain);
	EXPECT_EQ(plain.m_MaterialOverrides.Count(), 0);
}

// The bake takes the triangles of every part's model, placed where the part stands, in part order after each other.
TEST_F(SmartPropDrawTest, BakeGeometryHoldsTheTrianglesOfThePlacedParts)
{
	// The barrel as a box of triangles of its extent; the crate has draw calls but no triangles.
	m_Resources.Add("models/props/barrel.zmdl",
		modeltest::CreateTestBoxModel(m_MeshSystem, "models/props/barrel.zmdl", Vector(-8, -8, 0), Vector(8, 8, 16),
			modeltest::SharedTestMaterials().Get("materials/barrel.zmat")));
	CMapSmartPropInstance* instance = AddCrates();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetItemCount(), 2);

	CUtlVector<Vector> positions, normals;
	CUtlVector<int32> indices;
	instance->GatherBakeGeometry(COLLECT_TRIANGLES_ALL_LODS, &positions, &normals, &indices);
	ASSERT_GT(positions.Count(), 0);
	EXPECT_EQ(normals.Count(), positions.Count());
	ASSERT_GT(indices.Count(), 0);
	EXPECT_EQ(indices.Count() % 3, 0);
	// The barrel stands 16 above the node at (100, 0, 0): its box spans x 92..108, y -8..8, z 16..32.
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const Vector& p : positions)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = p[axis] < mins[axis] ? p[axis] : mins[axis];
			maxs[axis] = p[axis] > maxs[axis] ? p[axis] : maxs[axis];
		}
	}
	SmartPropDrawExpectNear(mins, Vector(92, -8, 16));
	SmartPropDrawExpectNear(maxs, Vector(108, 8, 32));
	for (int32 index : indices)
	{
		EXPECT_GE(index, 0);
		EXPECT_LT(index, positions.Count());
	}

	// A second gathering appends after what the outputs hold, its indices offset to match.
	const int32 firstPositions = positions.Count();
	const int32 firstIndices = indices.Count();
	instance->GatherBakeGeometry(COLLECT_TRIANGLES_ALL_LODS, &positions, &normals, &indices);
	ASSERT_EQ(positions.Count(), 2 * firstPositions);
	ASSERT_EQ(indices.Count(), 2 * firstIndices);
	EXPECT_EQ(indices[firstIndices], indices[0] + firstPositions);
}
