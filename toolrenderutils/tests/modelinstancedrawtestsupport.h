// Drawing tests of tool model instances: the instance test model made by the tools' mesh system (so that it has a
// model handle, scene objects with draw nodes, triangle data and ray-trace shapes), the recording scene system, a
// render context over a container list of its own, and an instance whose drawing hooks answer what the test sets.
#pragma once

#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmodelinstance/modeldrawparams.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>

#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>

#include <memory>
#include <vector>

// The overrides read the public fields at the time of the call, so a test may change an answer
// between two draws of the same instance. ShouldDraw is the exception: it counts the call and
// leaves the decision to the base class.
class CDrawTestInstance : public modeltest::CTestModelInstance
{
public:
	int32 m_nShadowMode = 0;
	// With both distances left at -1 an object does not fade: its squared start and end come out
	// as FLT_MAX.
	float m_flFadeMin = -1.0f;
	float m_flFadeMax = -1.0f;
	int32 m_nFadeMode = 0;
	float m_flEmissiveBoost = 1.0f;
	bool m_bEmissive = true;
	bool m_bCubemaps = true;
	bool m_bDynamic = false;
	bool m_bLowQuality = false;
	bool m_bEditorOnly = false;
	uint64 m_nRenderFlags = 0;
	bool m_bSkipDraw = false;
	bool m_bShowSkeleton = false;
	bool m_bShowPhysics = false;
	bool m_bHidePhysics = false;
	bool m_bStaticProp = false;
	bool m_bHideToolsMaterials = false;
	bool m_bHasTintColor = false;
	uint32 m_nTintColor = 0;
	matrix3x4_t m_World;
	CToolRenderable* m_pRenderable = nullptr;
	const CLatticeDeformer* m_pDeformation = nullptr;
	int m_nShouldDrawCalls = 0;

	CDrawTestInstance(uint32 flags, ToolResourceHandle_t model) : CTestModelInstance(flags, model)
	{
		// m_World is the one field without an initializer, so it gets its starting value here: an
		// instance that a test does not move stands unrotated at the origin.
		SetIdentityMatrix3x4(m_World);
	}
	int32 GetShadowMode(CToolRenderContext*, const ModelDrawParams_t*, CSceneObject*) override { return m_nShadowMode; }
	float GetFadeMinDistance() override { return m_flFadeMin; }
	float GetFadeMaxDistance() override { return m_flFadeMax; }
	int32 GetFadeMode() override { return m_nFadeMode; }
	float GetEmissiveLightingBoost() override { return m_flEmissiveBoost; }
	bool IsEmissive() override { return m_bEmissive; }
	bool ShouldRenderToCubemaps() override { return m_bCubemaps; }
	bool ShouldRenderWithDynamic() override { return m_bDynamic; }
	bool ShouldDisableInLowQuality() override { return m_bLowQuality; }
	bool IsEditorOnlyModel() override { return m_bEditorOnly; }
	uint64 GetRenderFlags(CToolRenderContext*) override { return m_nRenderFlags; }
	bool ShouldSkipDraw(CToolRenderContext*) override { return m_bSkipDraw; }
	bool ShowSkeleton() override { return m_bShowSkeleton; }
	bool ShowPhysics() override { return m_bShowPhysics; }
	bool HidePhysicsOverlay() override { return m_bHidePhysics; }
	bool IsStaticProp() override { return m_bStaticProp; }
	bool ShouldHideToolsMaterials() override { return m_bHideToolsMaterials; }
	// The colour is written even when the answer is false, so a caller has to go by the return
	// value, and color must point to valid storage.
	bool GetTintColor(CToolRenderContext*, uint32* color) override
	{
		*color = m_nTintColor;
		return m_bHasTintColor;
	}
	void GetWorldTransform(matrix3x4_t& out) override { out = m_World; }
	CToolRenderable* GetToolRenderable() override { return m_pRenderable; }
	const CLatticeDeformer* GetDeformation() override { return m_pDeformation; }
	bool ShouldDraw() override
	{
		// Counted before the base class answers, so calls that end in a refusal count too.
		++m_nShouldDrawCalls;
		return CTestModelInstance::ShouldDraw();
	}
};

class ModelInstanceDrawTest : public ToolModelInstanceTest
{
protected:
	void SetUp() override
	{
		// The base fixture goes first because the materials, the resources and the mesh system
		// used below are its members.
		ToolModelInstanceTest::SetUp();
		rendertest::CScopedRenderServices::Options_t options;
		options.m_bMeshSystem = false;
		m_pServices = std::make_unique<rendertest::CScopedRenderServices>(options);
		CModelBuilder record;
		modeltest::FillInstanceTestModelRecord(record, m_Materials);
		m_hMeshModel = m_MeshSystem.CreateModel("models/draw_test.zmdl", record);
		// GetModel gives a const pointer. The cast is needed because TearDown writes to the
		// model's physics and extra data pointers.
		m_pDrawModel = const_cast<CModel*>(m_MeshSystem.Get().GetModel(m_hMeshModel));
		m_hDrawModel = m_Resources.Add("models/draw_test.zmdl", m_pDrawModel, true);
		m_Host.m_bPicking = false;
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>(&m_Host);
	}
	void TearDown() override
	{
		// The drawing goes first: containers still in its list hold scene objects, and releasing a
		// container deletes those through the scene that m_pServices provides.
		m_pDrawing.reset();
		// These writes go through m_pDrawModel, so they have to come before ReleaseModel gives up
		// the model it points to.
		m_pDrawModel->m_pPhysicsData = nullptr;
		m_pDrawModel->m_pExtraData = nullptr;
		m_MeshSystem.Get().ReleaseModel(m_hMeshModel);
		m_pServices.reset();
		ToolModelInstanceTest::TearDown();
	}

	rendertest::CRecordingSceneSystem& Scene() { return m_pServices->Scene(); }
	CToolRenderContext& Context() { return m_pDrawing->Context(); }
	// The model-instance containers drawn so far, in order.
	std::vector<CModelInstanceSceneObjectContainer*> Containers() const
	{
		std::vector<CModelInstanceSceneObjectContainer*> out;
		// AsModelInstanceContainer gives null for other kinds of container, and those are left
		// out.
		for (int i = 0; i < m_pDrawing->List().Count(); ++i)
			if (CModelInstanceSceneObjectContainer* c = m_pDrawing->List().Get(i)->AsModelInstanceContainer())
				out.push_back(c);
		return out;
	}
	// The main object of the only container drawn.
	CSceneObject* DrawnObject() const
	{
		const auto containers = Containers();
		// Null stands for no container, for more than one and for an empty one, so a test that
		// draws twice has to reset the drawing in between.
		return containers.size() == 1 && containers[0]->m_SceneObjects.Count() > 0
			? containers[0]->m_SceneObjects[0].m_pObject
			: nullptr;
	}

	std::unique_ptr<rendertest::CScopedRenderServices> m_pServices;
	ResourceHandle_t m_hMeshModel = nullptr;
	CModel* m_pDrawModel = nullptr;
	ToolResource_t* m_hDrawModel = nullptr;
	// m_pDrawing is built with the address of this host, so the host is declared before it and is
	// destroyed after it.
	rendertest::CTestRenderHost m_Host;
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing;
};
