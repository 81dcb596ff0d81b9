// Drawing and hit testing of tool model instances: what Render hands to the render context (the model's scene
// object in a container with its bones, flex weights, tint and bone-attached objects; the physics, skeleton and
// triangle overlays), which instances are drawn, the state pushed into drawn containers, the ray-trace data and its
// marks, and the rigid and posed hit tests.
#include "modelinstancedrawtestsupport.h"

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/modelanimationdata.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/physicsdebugmesh.h>
#include <toolrenderutils/toolmodelinstance/modelinstanceinterfaces.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <mathlib/latticedeformer.h>
#include <plinth0/globalsymbol.h>

#include <cfloat>
#include <cstring>

using modeltest::At;
using modeltest::VectorsNear;

namespace
{
matrix3x4_t Translation(const Vector& v)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m.SetColumn(3, v);
	return m;
}

// Answers the debug-mesh requests with two buffers and keeps the last request.
class CTestDebugMeshes final : public IPhysicsDebugMeshes
{
public:
	bool CreateDebugMesh(const PhysicsDebugMeshRequest_t& request, PhysicsDebugMesh_t& out) override
	{
		m_Request = request;
		++m_nRequests;
		out.m_hVertexBuffer = 11;
		out.m_hIndexBuffer = 12;
		return m_bAnswer;
	}
	PhysicsDebugMeshRequest_t m_Request;
	int m_nRequests = 0;
	bool m_bAnswer = true;
};

class CCountingRenderContext final : public IModelInstanceRenderContext
{
public:
	void RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t*, ResourceHandle_t material) override
	{
		out = material;
	}
	void SetupDrawAttributes(const ToolRenderItem_t*, CSceneObject* object) override { m_Objects.push_back(object); }
	bool GetDrawTint(ResourceHandle_t, Vector&) override { return false; }
	std::vector<CSceneObject*> m_Objects;
};

class CNoPoseProvider final : public IModelPoseProvider
{
public:
	const CBonePoseSet* GetPoseMap(int32&) override { return nullptr; }
};
} // namespace

TEST_F(ModelInstanceDrawTest, RenderHandsTheDrawToTheContextInAContainer)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.m_World = Translation(Vector(0, 0, 5));
	instance.m_nShadowMode = 3;
	instance.m_flFadeMin = 100;
	instance.m_flFadeMax = 500;
	instance.m_flEmissiveBoost = 2.0f;
	instance.m_bForceAnimationHelper = true;
	instance.m_bHasTintColor = true;
	instance.m_nTintColor = 0xFF0033FFu; // red 255, green 51, blue 0
	const float flex[3] = {0.5f, 0.25f, 1.0f};
	instance.SetFlexOverride(flex, 3);
	CCountingRenderContext told;
	ModelDrawParams_t params;
	params.m_pRenderContextOverride = &told;
	params.m_nObjectId = 42;
	params.m_vTint[0] = params.m_vTint[1] = params.m_vTint[2] = 0.5f;
	Context().PushTransform(Translation(Vector(100, 0, 0)), false);
	instance.Render(&Context(), params);

	const auto containers = Containers();
	ASSERT_EQ(containers.size(), 1u);
	CModelInstanceSceneObjectContainer* container = containers[0];
	EXPECT_EQ(container->GetOwnerSerialNumber(), instance.GetSerialNumber());
	EXPECT_EQ(container->GetOwnerChangeCount(), instance.GetChangeCount());
	EXPECT_TRUE(VectorsNear(container->GetTransform().GetOrigin(), Vector(100, 0, 0)));
	EXPECT_TRUE(container->m_bUsesCurrentPose);
	EXPECT_EQ(container->m_RenderParameters.GetParent(), &instance.GetRenderParameterBlock());
	ASSERT_EQ(container->m_SceneObjects.Count(), 1);
	EXPECT_EQ(container->m_SceneObjects[0].m_nKind, MODEL_INSTANCE_OBJECT_ANIMATABLE);
	CSceneObject* object = container->m_SceneObjects[0].m_pObject;
	EXPECT_EQ(told.m_Objects, std::vector<CSceneObject*>({object}));

	// The Parts' settings: shadow mode 3, fades, emissive boost, automatic LOD, the draw's tint, the mask of the
	// default choices, the object id and the host's tint attribute.
	EXPECT_EQ(object->m_nFlags & (MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B), MODEL_OBJECT_FLAG_SHADOW_A);
	EXPECT_EQ(object->m_flFadeStartSquared, 10000.0f);
	EXPECT_EQ(object->m_flFadeEndSquared, 250000.0f);
	EXPECT_NE(object->m_nFlags & MODEL_OBJECT_FLAG_EMISSIVE, 0u);
	EXPECT_NE(object->m_nFlags & MODEL_OBJECT_FLAG_EMISSIVE_BOOST, 0u);
	ASSERT_NE(object->m_pRenderData, nullptr);
	EXPECT_EQ(object->m_pRenderData->m_nLodLevel, 255);
	EXPECT_EQ(object->m_pRenderData->m_vTint[0], 0.5f);
	EXPECT_FALSE(object->m_pRenderData->m_bTintDisabled);
	EXPECT_EQ(object->m_pRenderData->m_nMeshGroupMask, ~0ull & ~0x2ull);
	EXPECT_EQ(object->m_pRenderData->m_pAttributeBlock, &container->m_RenderParameters);
	EXPECT_EQ(object->m_nObjectId, 42);
	const RenderVectorValue_t* tint = object->m_pRenderData->m_Attributes.Find(kModelTintAttributeToken);
	ASSERT_NE(tint, nullptr);
	EXPECT_EQ(*tint, RenderVectorValue_t::FromFloats(1.0f, 0.2f, 0.0f, 0.0f));

	// Placed by the context's transform and the instance's; the bones of the current pose under that placement.
	EXPECT_TRUE(VectorsNear(object->m_Transform.GetOrigin(), Vector(100, 0, 5)));
	ASSERT_EQ(object->m_BoneTransforms.Count(), 5);
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[2].GetOrigin(), Vector(100, 0, 25)));
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[2].GetColumn(0), Vector(0, 1, 0)));
	ASSERT_EQ(object->m_FlexWeights.Count(), 3);
	EXPECT_EQ(object->m_FlexWeights[1], 0.25f);
	// Its bounds hold every bone.
	Vector mins, maxs;
	Scene().GetBounds(object, mins, maxs);
	EXPECT_LE(mins.z, 5.0f);
	EXPECT_GE(maxs.z, 27.0f);
	Context().PopTransform();
}

TEST_F(ModelInstanceDrawTest, ThePerspectiveOnlyBitIsClearedInOrthographicViews)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.m_nRenderFlags = MODEL_OBJECT_FLAG_PERSPECTIVE_ONLY;
	instance.Render(&Context(), ModelDrawParams_t());
	ASSERT_NE(DrawnObject(), nullptr);
	EXPECT_NE(DrawnObject()->m_nFlags & MODEL_OBJECT_FLAG_PERSPECTIVE_ONLY, 0u);
	m_pDrawing->Reset();
	m_Host.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
	instance.Render(&Context(), ModelDrawParams_t());
	ASSERT_NE(DrawnObject(), nullptr);
	EXPECT_EQ(DrawnObject()->m_nFlags & MODEL_OBJECT_FLAG_PERSPECTIVE_ONLY, 0u);
}

TEST_F(ModelInstanceDrawTest, WhatIsDrawnFollowsShouldDrawTheSceneViewAndTheAttachedInstances)
{
	CDrawTestInstance owner(0, m_hDrawModel);
	CDrawTestInstance attached(0, m_hDrawModel);
	attached.SetLodLevelForTest(2);
	owner.AddAttachedInstance(&attached);
	ModelDrawParams_t params;
	params.m_nLod = 5;
	params.m_vTint[0] = 0.25f;

	// Both drawn: the attached instance with the default parameters (its own level, no tint).
	owner.Render(&Context(), params);
	auto containers = Containers();
	ASSERT_EQ(containers.size(), 2u);
	CSceneObject* ownObject = containers[0]->m_SceneObjects[0].m_pObject;
	CSceneObject* attachedObject = containers[1]->m_SceneObjects[0].m_pObject;
	EXPECT_EQ(containers[1]->GetOwnerSerialNumber(), attached.GetSerialNumber());
	EXPECT_EQ(ownObject->m_pRenderData->m_nLodLevel, 5);
	EXPECT_EQ(attachedObject->m_pRenderData->m_nLodLevel, 2);
	EXPECT_TRUE(ownObject->m_pRenderData->m_bTintDisabled == false);
	EXPECT_TRUE(attachedObject->m_pRenderData->m_bTintDisabled);

	// A hidden owner hides its attached instances too: they are not even asked.
	m_pDrawing->Reset();
	owner.m_bShouldDraw = false;
	attached.m_nShouldDrawCalls = 0;
	owner.Render(&Context(), params);
	EXPECT_TRUE(Containers().empty());
	EXPECT_EQ(attached.m_nShouldDrawCalls, 0);

	// An owner that skips the draw still has its attached instances drawn.
	owner.m_bShouldDraw = true;
	owner.m_bSkipDraw = true;
	owner.Render(&Context(), params);
	containers = Containers();
	ASSERT_EQ(containers.size(), 1u);
	EXPECT_EQ(containers[0]->GetOwnerSerialNumber(), attached.GetSerialNumber());

	// In another scene view nothing is drawn, but the attached instances are visited.
	owner.m_bSkipDraw = false;
	m_pDrawing->Reset();
	attached.m_nShouldDrawCalls = 0;
	rendertest::CTestDrawing screen(&m_Host, TOOL_SCENE_VIEW_SCREEN_SPACE);
	owner.Render(&screen.Context(), params);
	EXPECT_EQ(screen.List().Count(), 0);
	EXPECT_EQ(attached.m_nShouldDrawCalls, 1);

	// An instance without a model, or whose model the mesh system does not know, draws nothing.
	CDrawTestInstance unknown(0, m_hModel);
	unknown.Render(&Context(), params);
	EXPECT_TRUE(Containers().empty());
}

TEST_F(ModelInstanceDrawTest, ThePhysicsOverlayIsDrawnWhenItsConditionsHold)
{
	CTestDebugMeshes physics;
	SetPhysicsDebugMeshes(&physics);
	ToolModelTestPhysicsData_t data;
	m_pDrawModel->m_pPhysicsData = CToolModelTestPhysics::Data(data);
	const int x = 1, y = 2;

	struct Case_t
	{
		const char* m_pName;
		uint32 m_nFlags;
		bool m_bShow;
		bool m_bHide;
		bool m_bNoOverlays;
		bool m_bPicking;
		bool m_bStatic;
		int m_nDebugObjects; // in the overlay's container
		bool m_bModelDrawn;
	};
	const Case_t cases[] = {
		{"overlay and model", 0x20, true, false, false, false, false, 2, true},
		{"a static prop's colour", 0x20, true, false, false, false, true, 2, true},
		{"picking draws the overlay only", 0x20, true, false, false, true, false, 1, false},
		{"without flag 0x20", 0, true, false, false, true, false, -1, true},
		{"not shown", 0x20, false, false, false, true, false, -1, true},
		{"hidden by the host", 0x20, true, true, false, true, false, -1, true},
		{"no overlays in the draw", 0x20, true, false, true, true, false, -1, true},
	};
	for (const Case_t& c : cases)
	{
		m_pDrawing->Reset();
		CDrawTestInstance instance(c.m_nFlags, m_hDrawModel);
		instance.m_bShowPhysics = c.m_bShow;
		instance.m_bHidePhysics = c.m_bHide;
		instance.m_bStaticProp = c.m_bStatic;
		m_Host.m_bPicking = c.m_bPicking;
		ModelDrawParams_t params;
		params.m_bNoOverlays = c.m_bNoOverlays;
		params.m_pPhysicsOverlayInputs[0] = &x;
		params.m_pPhysicsOverlayInputs[1] = &y;
		const int requests = physics.m_nRequests;
		instance.Render(&Context(), params);

		const auto containers = Containers();
		const size_t expected = (c.m_nDebugObjects > 0 ? 1 : 0) + (c.m_bModelDrawn ? 1 : 0);
		ASSERT_EQ(containers.size(), expected) << c.m_pName;
		EXPECT_EQ(physics.m_nRequests - requests, c.m_nDebugObjects > 0 ? 1 : 0) << c.m_pName;
		if (c.m_nDebugObjects > 0)
		{
			const CModelInstanceSceneObjectContainer* overlay = containers[0];
			EXPECT_EQ(overlay->m_SceneObjects.Count(), c.m_nDebugObjects) << c.m_pName;
			EXPECT_TRUE(overlay->m_bUsesCurrentPose);
			for (const ModelInstanceSceneObject_t& entry : overlay->m_SceneObjects)
			{
				EXPECT_EQ(Scene().FindRecord(entry.m_pObject)->m_Origin, rendertest::SceneObjectOrigin_t::DebugMesh);
				EXPECT_EQ(entry.m_pObject->m_BoneTransforms.Count(), 5) << "the current pose uploaded";
			}
			ASSERT_EQ(overlay->GetDebugMeshRecords().Count(), 1);
			EXPECT_EQ(overlay->GetDebugMeshRecords()[0].m_hVertexBuffer, 11u);
			const PhysicsDebugMeshRequest_t& request = physics.m_Request;
			EXPECT_EQ(request.m_pSkeleton, &m_pDrawModel->m_Skeleton);
			EXPECT_EQ(request.m_pPhysicsData, CToolModelTestPhysics::Data(data));
			EXPECT_EQ(request.m_flSize, 4.0f);
			EXPECT_EQ(request.m_nFirst, -1);
			EXPECT_EQ(request.m_nSecond, -1);
			EXPECT_EQ(request.m_nFillAlpha, 0x80);
			EXPECT_EQ(request.m_nEdgeAlpha, 0xFF);
			EXPECT_EQ(request.m_nColor, c.m_bStatic ? 0x80FFC080u : 0x80C8E080u) << c.m_pName;
			EXPECT_EQ(request.m_nEdgeColor, 0xFFFFFFFFu);
			EXPECT_EQ(request.m_nHighlightColor, 0xFFFFFFC0u);
			EXPECT_EQ(request.m_nFlags, 1u);
			EXPECT_EQ(request.m_pInput1, &y);
			EXPECT_EQ(request.m_pInput0, &x);
		}
		EXPECT_EQ(m_Physics.m_nRefs, 0) << "the request's reference is given back";
	}

	// No debug mesh from the physics system: no overlay container, the model as usual.
	physics.m_bAnswer = false;
	m_pDrawing->Reset();
	m_Host.m_bPicking = false;
	CDrawTestInstance instance(0x20, m_hDrawModel);
	instance.m_bShowPhysics = true;
	instance.Render(&Context(), ModelDrawParams_t());
	EXPECT_EQ(Containers().size(), 1u);
	SetPhysicsDebugMeshes(nullptr);
}

TEST_F(ModelInstanceDrawTest, BoneAttachedObjectsArePlacedOnTheirBonesAndHiddenByTheirBodyGroup)
{
	// Object 1 on the head shows with headgear choice 1; object 2 names a bone the model lacks and no body group.
	Scene().SetBoneAttachedObjects(m_hMeshModel, {{1, 2, 1, 1}, {2, 9, -1, -1}});
	CDrawTestInstance instance(0, m_hDrawModel);
	EXPECT_FALSE(instance.HasBoneAttachedObjects()) << "the model has no extra data for them";
	const int extra = 1;
	m_pDrawModel->m_pExtraData = &extra;
	instance.Rebuild(false);
	ASSERT_TRUE(instance.HasBoneAttachedObjects());

	instance.m_World = Translation(Vector(0, 0, 5));
	instance.Render(&Context(), ModelDrawParams_t());
	auto containers = Containers();
	ASSERT_EQ(containers.size(), 1u);
	ASSERT_EQ(containers[0]->m_SceneObjects.Count(), 3);
	CSceneObject* head = containers[0]->m_SceneObjects[1].m_pObject;
	CSceneObject* lost = containers[0]->m_SceneObjects[2].m_pObject;
	EXPECT_EQ(containers[0]->m_SceneObjects[1].m_nKind, MODEL_INSTANCE_OBJECT_BONE_ATTACHED);
	EXPECT_EQ(head->m_nBoneAttachedId, 1u);
	EXPECT_NE(head->m_nFlags & MODEL_OBJECT_FLAG_BONE_ATTACHED, 0u);
	EXPECT_NE(head->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN, 0u) << "headgear is at choice 0";
	EXPECT_EQ(lost->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN, 0u);
	// Placed by the object's transform, the head's pose and the head's bind transform: (0, 0, 20) turned 90 twice.
	EXPECT_TRUE(VectorsNear(head->m_Transform.GetOrigin(), Vector(0, 0, 45)));
	EXPECT_TRUE(VectorsNear(head->m_Transform.GetColumn(0), Vector(-1, 0, 0)));
	EXPECT_TRUE(VectorsNear(lost->m_Transform.GetOrigin(), Vector(0, 0, 5))) << "left where the draw placed it";
	EXPECT_EQ(head->m_BoneTransforms.Count(), 0);

	// The matching choice shows it; a draw without bone-attached objects has none.
	m_pDrawing->Reset();
	instance.PendingGroupConfig().m_BodyGroupChoices.Set(MakeGlobalSymbol("headgear"), 1);
	instance.MarkGroupConfigDirty();
	instance.Render(&Context(), ModelDrawParams_t());
	ASSERT_EQ(Containers().size(), 1u);
	EXPECT_EQ(Containers()[0]->m_SceneObjects[1].m_pObject->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN, 0u);
	m_pDrawing->Reset();
	ModelDrawParams_t without;
	without.m_bWithBoneAttachedObjects = false;
	instance.Render(&Context(), without);
	ASSERT_EQ(Containers().size(), 1u);
	EXPECT_EQ(Containers()[0]->m_SceneObjects.Count(), 1);
}

TEST_F(ModelInstanceDrawTest, BoneAttachedObjectsAreRegisteredForTheModelShownAndUnregisteredWhenItGoes)
{
	// Two models with bone-attached objects; the instance moves from the first to the second and is then destroyed.
	CModelBuilder record;
	modeltest::FillInstanceTestModelRecord(record, m_Materials);
	ResourceHandle_t secondMesh = m_MeshSystem.CreateModel("models/draw_test_second.zmdl", record);
	CModel* second = const_cast<CModel*>(m_MeshSystem.Get().GetModel(secondMesh));
	ToolResource_t* secondHandle = m_Resources.Add("models/draw_test_second.zmdl", second, true);
	const int extra = 1;
	m_pDrawModel->m_pExtraData = &extra;
	second->m_pExtraData = &extra;
	Scene().SetBoneAttachedObjects(m_hMeshModel, {{1, 2, -1, -1}});
	Scene().SetBoneAttachedObjects(secondMesh, {{7, 1, -1, -1}});
	{
		CDrawTestInstance instance(0, m_hDrawModel);
		ASSERT_TRUE(instance.HasBoneAttachedObjects());
		EXPECT_EQ(Scene().GetBoneAttachedRegistrations(m_hMeshModel), 1);

		instance.SetModel(secondHandle);
		EXPECT_TRUE(instance.HasBoneAttachedObjects());
		EXPECT_EQ(Scene().GetBoneAttachedRegistrations(m_hMeshModel), 0) << "the model shown before";
		EXPECT_EQ(Scene().GetBoneAttachedRegistrations(secondMesh), 1) << "the model shown now";
	}
	EXPECT_EQ(Scene().GetBoneAttachedRegistrations(secondMesh), 0) << "after the instance is gone";
	EXPECT_EQ(Scene().GetBoneAttachedRegistrations(m_hMeshModel), 0);
	second->m_pExtraData = nullptr;
	m_MeshSystem.Get().ReleaseModel(secondMesh);
}

TEST_F(ModelInstanceDrawTest, TheSkeletonAndTriangleOverlaysDrawIntoVertexLists)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.m_World = Translation(Vector(0, 0, 5));
	instance.m_bShowSkeleton = true;
	instance.Render(&Context(), ModelDrawParams_t());
	// Five spheres and four cones: spine, head and both eyes are farther than 0.02 from their parents.
	std::vector<ColoredVertex_t> vertices = rendertest::VerticesOf(rendertest::VertexListsOf(m_pDrawing->List()));
	EXPECT_EQ(vertices.size(), 5u * 216u + 4u * 18u);
	// The root's sphere sits at the placed root.
	EXPECT_NEAR((vertices[0].m_vPosition - Vector(0, 0, 5)).Length(), 2.0f, 1e-4f);

	// The triangles of every render mesh, in the bind pose, placed by the instance's transform.
	m_pDrawing->Reset();
	instance.m_bShowSkeleton = false;
	instance.m_bShowTriangles = true;
	instance.Render(&Context(), ModelDrawParams_t());
	vertices = rendertest::VerticesOf(rendertest::VertexListsOf(m_pDrawing->List()));
	ASSERT_EQ(vertices.size(), 4u * 3u);
	EXPECT_TRUE(VectorsNear(vertices[0].m_vPosition, Vector(-1, 0, 5)));
	EXPECT_TRUE(VectorsNear(vertices[2].m_vPosition, Vector(1, 0, 15)));
	EXPECT_TRUE(VectorsNear(vertices[6].m_vPosition, Vector(0, 0, 29)));
	EXPECT_EQ(rendertest::ColorOf(vertices[0]), 0xFFFFFFFFu);
	EXPECT_EQ(Context().GetTransformDepth(), 1);
}

namespace
{
// A model of one mesh with two draw calls: a triangle at z 0 whose apex also names a bone outside the mesh's table
// and, above it, one at z 5 that comes with a triangle naming a vertex outside its list.
ResourceHandle_t MakeLayeredModel(modeltest::CScopedToolMeshSystem& meshes, modeltest::CTestMaterials& materials)
{
	CModelBuilder record;
	modeltest::RenderMeshRef_t mesh("layers");
	modeltest::SetMeshSkeleton(*mesh, {{"root", nullptr, At(0, 0, 0)}});
	const std::vector<int32> one = {0, 1, 2};
	modeltest::AddTestTriangleData(*mesh,
		{modeltest::MakeTestVertex(Vector(-10, -10, 0), {{0, 1.0f}}), modeltest::MakeTestVertex(Vector(10, -10, 0), {{0, 1.0f}}),
			modeltest::MakeTestVertex(Vector(0, 10, 0), {{0, 0.5f}, {5, 0.5f}})},
		one, materials.Get("materials/body.zmat"));
	modeltest::AddTestTriangleData(*mesh,
		{modeltest::MakeTestVertex(Vector(-10, -10, 5), {{0, 1.0f}}), modeltest::MakeTestVertex(Vector(10, -10, 5), {{0, 1.0f}}),
			modeltest::MakeTestVertex(Vector(0, 10, 5), {{0, 1.0f}})},
		{0, 1, 2, 0, 1, 7}, materials.Get("materials/hat.zmat"));
	mesh->m_vMins = Vector(-10, -10, 0);
	mesh->m_vMaxs = Vector(10, 10, 5);
	record.AddRenderMesh(mesh.Get(), ~0ull, 0x1);
	return meshes.CreateModel("models/layers.zmdl", record);
}
} // namespace

TEST_F(ModelInstanceDrawTest, TrianglesNamingAVertexOrABoneOutsideTheirListsAreSkipped)
{
	ResourceHandle_t handle = MakeLayeredModel(m_MeshSystem, m_Materials);
	ToolResource_t* layers = m_Resources.Add("models/layers.zmdl", m_MeshSystem.Get().GetModel(handle), true);
	{
		CDrawTestInstance instance(0, layers);
		instance.m_bShowTriangles = true;
		instance.Render(&Context(), ModelDrawParams_t());
		const std::vector<ColoredVertex_t> vertices = rendertest::VerticesOf(rendertest::VertexListsOf(m_pDrawing->List()));
		ASSERT_EQ(vertices.size(), 2u * 3u);
		// Skinned by the bind pose: the influence of the bone the mesh lacks adds nothing.
		EXPECT_TRUE(VectorsNear(vertices[2].m_vPosition, Vector(0, 5, 0)));
		EXPECT_TRUE(VectorsNear(vertices[5].m_vPosition, Vector(0, 10, 5)));
		m_pDrawing->Reset();
	}
	m_MeshSystem.Get().ReleaseModel(handle);
}

TEST_F(ModelInstanceDrawTest, ARigidHitTestTracesTheRayTraceDataPlacedByTheTransforms)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.m_World = Translation(Vector(0, 0, 100));
	instance.Rebuild(false);
	ASSERT_EQ(instance.GetRaytraceData()->GetShapeCount(), 1) << "the body: the hat is off, lod1 of another level";
	const matrix3x4_t parent = Translation(Vector(50, 0, 0));
	IHitTestable* owner = reinterpret_cast<IHitTestable*>(0x10);

	struct Case_t
	{
		const char* m_pName;
		Vector m_vStart;
		Vector m_vDelta;
		uint32 m_nFlags;
		bool m_bHit;
		float m_flFraction;
	};
	// The body's quad lies in y = 0 from x -1 to 1 and z 0 to 10 (here 50 along x and 100 up), facing -y.
	const Case_t cases[] = {
		{"through the quad", Vector(50, -10, 105), Vector(0, 20, 0), 0, true, 0.5f},
		{"ending exactly on it", Vector(50, -10, 105), Vector(0, 10, 0), 0, false, 0.0f},
		{"from behind, culled", Vector(50, 10, 105), Vector(0, -20, 0), 0, false, 0.0f},
		{"from behind without culling", Vector(50, 10, 105), Vector(0, -20, 0), HITTEST_NO_BACKFACE_CULLING, true, 0.5f},
		{"beside it", Vector(53, -10, 105), Vector(0, 20, 0), 0, false, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		CHitTestContext pick(c.m_vStart, c.m_vDelta, c.m_nFlags);
		instance.HitTest(pick, owner, parent, nullptr);
		ASSERT_EQ(pick.GetHitCount(), c.m_bHit ? 1 : 0) << c.m_pName;
		if (!c.m_bHit)
			continue;
		const HitTestRecord_t& hit = pick.GetHits()[0];
		EXPECT_NEAR(hit.m_flDistance, c.m_flFraction, 1e-5f) << c.m_pName;
		EXPECT_EQ(hit.m_pObject, owner);
		EXPECT_TRUE(VectorsNear(hit.m_vPosition, Vector(50, 0, 105))) << c.m_pName;
		EXPECT_NEAR(std::fabs(hit.m_vDirection.y), 1.0f, 1e-5f) << c.m_pName;
		EXPECT_EQ(hit.m_pExtra, instance.GetTriangleData(0, 0)) << c.m_pName;
	}

	// Attached instances are tested with the same arguments; a model the mesh system does not know has no data.
	CDrawTestInstance attached(0, m_hDrawModel);
	attached.m_World = Translation(Vector(0, 0, 200));
	attached.Rebuild(false);
	instance.AddAttachedInstance(&attached);
	CHitTestContext up(Vector(50, -10, 205), Vector(0, 20, 0));
	instance.HitTest(up, owner, parent, nullptr);
	EXPECT_EQ(up.GetHitCount(), 1);
	CDrawTestInstance unknown(0, m_hModel);
	CHitTestContext pick(Vector(0, -10, 5), Vector(0, 20, 0));
	unknown.HitTest(pick, owner, Translation(Vector(0, 0, 0)), nullptr);
	EXPECT_EQ(pick.GetHitCount(), 0);
}

TEST_F(ModelInstanceDrawTest, APosedHitTestGivesTheNearerDrawCallOfEachMesh)
{
	ResourceHandle_t handle = MakeLayeredModel(m_MeshSystem, m_Materials);
	const CModel* model = m_MeshSystem.Get().GetModel(handle);
	ToolResource_t* layers = m_Resources.Add("models/layers.zmdl", model, true);
	{
		CDrawTestInstance instance(0, layers);
		CNoPoseProvider provider;
		instance.SetPoseProvider(&provider);
		IHitTestable* owner = reinterpret_cast<IHitTestable*>(0x10);
		CHitTestContext pick(Vector(0, 0, 20), Vector(0, 0, -40), HITTEST_NO_BACKFACE_CULLING);
		instance.HitTest(pick, owner, Translation(Vector(0, 0, 0)), nullptr);
		ASSERT_EQ(pick.GetHitCount(), 1);
		EXPECT_NEAR(pick.GetHits()[0].m_flDistance, 15.0f / 40.0f, 1e-5f);
		EXPECT_EQ(pick.GetHits()[0].m_pExtra, instance.GetTriangleData(0, 1)) << "the upper draw call";

		// A lattice given to the test bends the posed vertices first: every control point 10 up lifts the model.
		instance.SetPoseProvider(nullptr);
		CLatticeDeformer lattice;
		lattice.SetSize(Vector(100, 100, 100), false);
		lattice.SetNumDivisions(2, 1, 1);
		ASSERT_TRUE(lattice.IsValid());
		for (int i = 0; i < lattice.GetControlPointCount(); ++i)
			lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 0, 10));
		CHitTestContext bent(Vector(0, 0, 20), Vector(0, 0, -40), HITTEST_NO_BACKFACE_CULLING);
		instance.HitTest(bent, owner, Translation(Vector(0, 0, 0)), &lattice);
		ASSERT_EQ(bent.GetHitCount(), 1);
		EXPECT_NEAR(bent.GetHits()[0].m_flDistance, 5.0f / 40.0f, 1e-4f);

		// Without a pose provider the ray-trace data answers the same triangle.
		instance.Rebuild(false);
		CHitTestContext rigid(Vector(0, 0, 20), Vector(0, 0, -40), HITTEST_NO_BACKFACE_CULLING);
		instance.HitTest(rigid, owner, Translation(Vector(0, 0, 0)), nullptr);
		ASSERT_EQ(rigid.GetHitCount(), 1);
		EXPECT_NEAR(rigid.GetHits()[0].m_flDistance, 15.0f / 40.0f, 1e-5f);
		EXPECT_EQ(rigid.GetHits()[0].m_pExtra, instance.GetTriangleData(0, 1));
	}
	m_MeshSystem.Get().ReleaseModel(handle);
}

TEST_F(ModelInstanceDrawTest, RayTraceGeometryIsBroughtUpToDateOnlyWhenAskedTo)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.Rebuild(false);
	RayTracingEnvironment* geometry = instance.GetRaytraceGeometry(false);
	ASSERT_EQ(geometry, &instance.GetRaytraceData(false)->GetEnvironment());
	EXPECT_EQ(geometry->GetInstanceCount(), 1) << "the body's shape";

	// The hat shown and marked: a look without update keeps the old geometry and the mark.
	instance.SetFixedMeshGroupMask(true, 0x3);
	instance.MarkRaytraceDataDirty(1);
	EXPECT_EQ(instance.GetRaytraceGeometry(false)->GetInstanceCount(), 1);
	EXPECT_EQ(instance.GetRaytraceDataDirty(), 1);
	// With update it is rebuilt in the same environment, which a holder keeps instancing.
	EXPECT_EQ(instance.GetRaytraceGeometry(true), geometry);
	EXPECT_EQ(geometry->GetInstanceCount(), 2);
	EXPECT_EQ(instance.GetRaytraceDataDirty(), 0);
	// Nothing marked: an update keeps what is there.
	instance.SetFixedMeshGroupMask(true, 0x1);
	EXPECT_EQ(instance.GetRaytraceGeometry(true)->GetInstanceCount(), 2);
}

TEST_F(ModelInstanceDrawTest, BodyGroupsByNameChooseTheMeshesTraced)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.Rebuild(false);
	const struct
	{
		int32 m_nHeadgear;
		int m_nChanged;
		uint64 m_nMask;
		int m_nShapes;
	} cases[] = {
		{1, 1, ~0ull, 2},   // the hat on
		{1, 0, ~0ull, 2},   // the same list again changes nothing
		{0, 1, ~0x2ull, 1}, // and off
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_nHeadgear);
		CUtlVector<ModelBodyGroupChoice_t> groups;
		groups.AddToTail(ModelBodyGroupChoice_t{CUtlString("headgear"), c.m_nHeadgear});
		EXPECT_EQ(instance.SetBodyGroups(groups), c.m_nChanged);
		EXPECT_EQ(instance.GetMeshGroupMask(), c.m_nMask);
		EXPECT_EQ(instance.GetRaytraceGeometry(true)->GetInstanceCount(), c.m_nShapes);
	}
}

TEST_F(ModelInstanceDrawTest, RayTraceDataFollowsItsMarksTheFlagAndRebuilds)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	const int32 changes = instance.GetChangeCount();
	instance.Rebuild(false);
	EXPECT_EQ(instance.GetChangeCount(), changes + 1);
	EXPECT_EQ(instance.GetRaytraceData()->GetShapeCount(), 1);

	// With the hat shown, a mark of 2 without a deformation keeps the old data; 1 rebuilds; force 1 always does.
	instance.SetFixedMeshGroupMask(true, 0x3);
	instance.MarkRaytraceDataDirty(2);
	EXPECT_EQ(instance.GetRaytraceDataDirty(), 2);
	instance.UpdateRaytraceData(0);
	EXPECT_EQ(instance.GetRaytraceDataDirty(), 0);
	EXPECT_EQ(instance.GetRaytraceData()->GetShapeCount(), 1);
	instance.MarkRaytraceDataDirty(1);
	instance.UpdateRaytraceData(0);
	EXPECT_EQ(instance.GetRaytraceData()->GetShapeCount(), 2);
	instance.SetFixedMeshGroupMask(true, 0x1);
	instance.UpdateRaytraceData(0);
	EXPECT_EQ(instance.GetRaytraceData()->GetShapeCount(), 2) << "nothing marked";
	instance.UpdateRaytraceData(1);
	EXPECT_EQ(instance.GetRaytraceData()->GetShapeCount(), 1);

	// Flag 0x1000: no ray-trace data, marks ignored.
	CDrawTestInstance none(TOOL_MODEL_INSTANCE_NO_RAYTRACE_DATA, m_hDrawModel);
	none.Rebuild(false);
	EXPECT_EQ(none.GetRaytraceData()->GetShapeCount(), 0);
	none.MarkRaytraceDataDirty(1);
	EXPECT_EQ(none.GetRaytraceDataDirty(), 0);
	none.UpdateRaytraceData(1);
	EXPECT_EQ(none.GetRaytraceData()->GetShapeCount(), 0);

	// A new level of detail tells the host once.
	const int calls = instance.m_nInstanceChangedCalls;
	instance.SetLodLevel(-1);
	EXPECT_EQ(instance.m_nInstanceChangedCalls, calls);
	instance.SetLodLevel(2);
	instance.SetLodLevel(2);
	EXPECT_EQ(instance.m_nInstanceChangedCalls, calls + 1);
	EXPECT_EQ(instance.GetLodLevel(), 2);

	// The instance's attributes fall back to a parent block.
	CRenderAttributeBlock parentBlock;
	instance.SetParentRenderParameters(&parentBlock);
	EXPECT_EQ(instance.GetRenderParameterBlock().GetParent(), &parentBlock);
	instance.SetParentRenderParameters(nullptr);
	EXPECT_EQ(instance.GetRenderParameterBlock().GetParent(), nullptr);
}

namespace
{
// A renderable whose drawing is the instances' Render.
class CInstanceRenderable final : public IToolRenderCallbacks
{
public:
	void Render(CToolRenderContext* context) override
	{
		for (CDrawTestInstance* instance : m_Instances)
			instance->Render(context, ModelDrawParams_t());
	}
	CToolRenderable m_Renderable;
	std::vector<CDrawTestInstance*> m_Instances;
};
} // namespace

TEST_F(ModelInstanceDrawTest, DrawnContainersFollowTheInstanceAndItsAttachedInstances)
{
	CToolRenderableWorld world("Dravik", false);
	rendertest::CTestToolView view(&world);
	view.Host().m_bPicking = false;
	CDrawTestInstance owner(0, m_hDrawModel);
	CDrawTestInstance attached(0, m_hDrawModel);
	attached.m_bForceAnimationHelper = true;
	attached.m_bInheritFlex = true;
	owner.AddAttachedInstance(&attached);
	CInstanceRenderable drawn;
	drawn.m_Instances.push_back(&owner);
	owner.m_pRenderable = attached.m_pRenderable = &drawn.m_Renderable;
	drawn.m_Renderable.Bind(&drawn, &world);
	drawn.m_Renderable.MarkDirty(1);
	view.Update();

	CUtlVector<CModelInstanceSceneObjectContainer*> own, theirs;
	owner.GetSceneObjectContainers(own);
	attached.GetSceneObjectContainers(theirs);
	ASSERT_EQ(own.Count(), 1);
	ASSERT_EQ(theirs.Count(), 1);
	CSceneObject* attachedObject = theirs[0]->m_SceneObjects[0].m_pObject;

	// Moving the attached instance and giving its parent flex weights: its state reaches its objects.
	attached.m_World = Translation(Vector(0, 30, 0));
	attached.m_pPoseParent = &owner;
	const float flex[3] = {1.0f, 0.0f, 0.5f};
	owner.SetFlexOverride(flex, 3);
	owner.MarkFlexDirty(); // as the frame update does
	owner.PushSceneObjectState();
	EXPECT_TRUE(VectorsNear(attachedObject->m_Transform.GetOrigin(), Vector(0, 30, 0)));
	EXPECT_TRUE(VectorsNear(attachedObject->m_BoneTransforms[1].GetOrigin(), Vector(0, 30, 10)));
	ASSERT_EQ(attachedObject->m_FlexWeights.Count(), 3);
	EXPECT_EQ(attachedObject->m_FlexWeights[2], 0.5f);

	// Pushing the pose of one instance uploads its bones and flex weights.
	const float more[3] = {0.0f, 0.75f, 0.0f};
	owner.SetFlexOverride(more, 3);
	owner.MarkFlexDirty();
	PushPoseToSceneObjects(&attached);
	EXPECT_EQ(attachedObject->m_FlexWeights[1], 0.75f);
	drawn.m_Renderable.Unbind();
}

TEST_F(ModelInstanceDrawTest, TheFrameUpdatePushesTheAnimatedPoseAndFlexWeightsIntoTheDrawnContainer)
{
	// Drawing is retained: between redraws only the frame update brings the animation's pose to the drawn objects.
	m_pDrawModel->m_pAnimationData = m_Model.m_pAnimation.get();
	const int32 bones = m_pDrawModel->GetBoneCount();
	const int32 flexes = m_pDrawModel->GetFlexControllerCount();
	ASSERT_GT(bones, 0);
	ASSERT_GT(flexes, 0);
	modeltest::CTestAnimationHelper helper;
	SetIdentityMatrix3x4(helper.m_RootMotion);
	helper.SetPose(m_pDrawModel, std::vector<PoseTransform_t>(size_t(bones), g_IdentityTransform),
		std::vector<float>(size_t(flexes), 0.0f));

	CToolRenderableWorld world("Dravik", false);
	rendertest::CTestToolView view(&world);
	view.Host().m_bPicking = false;
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.SetAnimationHelper(&helper);
	instance.SetAnimating(true);
	CInstanceRenderable drawn;
	drawn.m_Instances.push_back(&instance);
	instance.m_pRenderable = &drawn.m_Renderable;
	drawn.m_Renderable.Bind(&drawn, &world);
	drawn.m_Renderable.MarkDirty(1);
	view.Update();

	CUtlVector<CModelInstanceSceneObjectContainer*> containers;
	instance.GetSceneObjectContainers(containers);
	ASSERT_EQ(containers.Count(), 1);
	ASSERT_EQ(containers[0]->m_SceneObjects[0].m_nKind, MODEL_INSTANCE_OBJECT_ANIMATABLE);
	CSceneObject* object = containers[0]->m_SceneObjects[0].m_pObject;
	ASSERT_EQ(object->m_BoneTransforms.Count(), bones);
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[0].GetOrigin(), Vector(0, 0, 0)));

	// The animation lifts the root bone and raises the last flex weight; nothing marks the renderable dirty.
	std::vector<PoseTransform_t> lifted(size_t(bones), g_IdentityTransform);
	lifted[0] = At(0, 0, 7);
	std::vector<float> weights(size_t(flexes), 0.0f);
	weights.back() = 0.5f;
	helper.SetPose(m_pDrawModel, lifted, weights);
	instance.Update(0.1f, true, 0, nullptr, nullptr, 0);
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[0].GetOrigin(), Vector(0, 0, 7)));
	ASSERT_EQ(object->m_FlexWeights.Count(), flexes);
	EXPECT_EQ(object->m_FlexWeights[flexes - 1], 0.5f);

	drawn.m_Renderable.Unbind();
	instance.SetAnimationHelper(nullptr);
	m_pDrawModel->m_pAnimationData = nullptr;
}

TEST_F(ModelInstanceDrawTest, AnAnimatedInstanceStoresItsAnimatedAttributesInTheDrawsContainer)
{
	m_pDrawModel->m_pAnimationData = m_Model.m_pAnimation.get();
	m_Model.m_pAnimation->AddAnimParam(0, kAnimParamTypeFloat);
	m_Model.m_pAnimation->AddAnimParam(4, kAnimParamTypeFloat);
	constexpr CUtlStringToken kPair = MakeStringToken("anim_pair");
	ModelAnimatedAttribute_t pair;
	pair.m_nToken = kPair.GetHashCode();
	pair.m_nComponentCount = 2;
	pair.m_nAnimParams[0] = 1;
	pair.m_nAnimParams[1] = 0;
	m_pDrawModel->m_AnimatedAttributes.AddToTail(pair);

	modeltest::CTestAnimationHelper helper;
	helper.SetPose(m_pDrawModel, std::vector<PoseTransform_t>(5, g_IdentityTransform), {0.0f, 0.0f, 0.0f});
	const int32 params = m_pDrawModel->GetPoseBufferOffset(MODEL_POSE_ANIM_PARAMS);
	helper.m_PoseBuffer.resize(size_t(params) + 8);
	const float values[2] = {0.25f, 0.75f};
	std::memcpy(helper.m_PoseBuffer.data() + params, values, sizeof(values));

	CDrawTestInstance instance(0, m_hDrawModel);
	instance.Render(&Context(), ModelDrawParams_t());
	ASSERT_EQ(Containers().size(), 1u);
	EXPECT_EQ(Containers()[0]->m_RenderParameters.FindVector(kPair.GetHashCode()), nullptr) << "no helper, no values";

	m_pDrawing->Reset();
	instance.SetAnimationHelper(&helper);
	instance.Render(&Context(), ModelDrawParams_t());
	ASSERT_EQ(Containers().size(), 1u);
	const RenderVectorValue_t* stored = Containers()[0]->m_RenderParameters.FindVector(kPair.GetHashCode());
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(*stored, RenderVectorValue_t::FromFloats(0.75f, 0.25f, 0.0f, 0.0f));
	EXPECT_EQ(instance.GetRenderParameterBlock().FindVector(kPair.GetHashCode()), nullptr) << "the container's, not the instance's";
	instance.SetAnimationHelper(nullptr);
	m_pDrawing->Reset();
	m_pDrawModel->m_AnimatedAttributes.RemoveAll();
	m_pDrawModel->m_pAnimationData = nullptr;
}
