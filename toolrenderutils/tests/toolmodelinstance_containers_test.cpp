// The scene-object containers of tool model instances: recognised among other containers, holding their model and
// deleting their scene objects when released; an instance finds its own among those of its renderable, and reloaded
// materials are resolved again on their scene objects.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrendercontext.h>

#include <rendertestsupport/recordingscenesystem.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>

#include <functional>
#include <memory>
#include <vector>

TEST_F(ToolModelInstanceTest, AModelInstanceContainerIsRecognisedAndHoldsItsModel)
{
	rendertest::CRecordingSceneSystem scene;
	SetSceneSystem(&scene);
	ISceneWorld* world = scene.CreateSceneWorld("test");
	ISceneObjectDesc* desc = scene.FindSceneObjectDesc("AnimatableSceneObjectDesc");
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	transform[2][3] = 4.0f;

	auto* container = new CModelInstanceSceneObjectContainer(m_hModel, 7, 2, transform);
	EXPECT_EQ(m_hModel->m_nRefs, 1);
	EXPECT_EQ(container->GetOwnerSerialNumber(), 7);
	EXPECT_EQ(container->GetOwnerChangeCount(), 2);
	EXPECT_EQ(container->GetTransform()[2][3], 4.0f);
	EXPECT_FALSE(container->m_bUsesCurrentPose);
	IToolSceneObjectContainer* asBase = container;
	EXPECT_EQ(asBase->AsModelInstanceContainer(), container);

	CSimpleSceneObjectContainer other(scene.CreateSceneObject(desc, 0, 0, world), transform, 0);
	EXPECT_EQ(static_cast<IToolSceneObjectContainer&>(other).AsModelInstanceContainer(), nullptr);

	CSceneObject* object = scene.CreateSceneObject(desc, 0, 0, world);
	container->m_SceneObjects.AddToTail({object, MODEL_INSTANCE_OBJECT_ANIMATABLE});
	container->m_SceneObjects.AddToTail({nullptr, MODEL_INSTANCE_OBJECT_PLAIN});
	const rendertest::SceneObjectRecord_t* record = scene.FindRecord(object);
	ASSERT_NE(record, nullptr);
	asBase->Release();
	EXPECT_FALSE(record->m_bLive) << "released with its container";
	EXPECT_EQ(m_hModel->m_nRefs, 0);
	SetSceneSystem(nullptr);
}

namespace
{
// A renderable that hands the containers the test makes to the render context when it is drawn.
class CContainerRenderable final : public IToolRenderCallbacks
{
public:
	void Render(CToolRenderContext* context) override
	{
		for (const std::function<IToolSceneObjectContainer*()>& make : m_Makers)
			context->AddSceneObjectContainer(make());
	}

	CToolRenderable m_Renderable;
	std::vector<std::function<IToolSceneObjectContainer*()>> m_Makers;
};

class CRenderedInstance final : public modeltest::CTestModelInstance
{
public:
	using CTestModelInstance::CTestModelInstance;
	CToolRenderable* GetToolRenderable() override { return m_pRenderable; }
	CToolRenderable* m_pRenderable = nullptr;
};
} // namespace

TEST_F(ToolModelInstanceTest, AnInstanceFindsItsOwnContainersAndRefreshesTheirMaterials)
{
	rendertest::CScopedRenderServices services;
	CToolRenderableWorld world("Dravik", false);
	rendertest::CTestToolView view(&world);
	ISceneWorld* sceneWorld = services.Scene().CreateSceneWorld("objects");
	ISceneObjectDesc* desc = services.Scene().FindSceneObjectDesc("AnimatableSceneObjectDesc");
	auto object = [&] { return services.Scene().CreateSceneObject(desc, 0, 0, sceneWorld); };

	CRenderedInstance instance(0, m_hModel);
	CRenderedInstance other(0, m_hModel);
	CContainerRenderable drawn;
	instance.m_pRenderable = &drawn.m_Renderable;
	CUtlVector<CModelInstanceSceneObjectContainer*> found;
	instance.GetSceneObjectContainers(found);
	EXPECT_EQ(found.Count(), 0) << "nothing drawn yet";

	// Four containers: the instance's under its current change count (two objects and a bone-attached one), one of
	// an earlier change count, one of another instance and a container of another kind.
	std::vector<CSceneObject*> objects = {object(), object(), object(), object(), object()};
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const int32 serial = instance.GetSerialNumber();
	const int32 changes = instance.GetChangeCount();
	CModelInstanceSceneObjectContainer* current = nullptr;
	drawn.m_Makers.push_back([&] {
		current = new CModelInstanceSceneObjectContainer(m_hModel, serial, changes, identity);
		current->m_SceneObjects.AddToTail({objects[0], MODEL_INSTANCE_OBJECT_ANIMATABLE});
		current->m_SceneObjects.AddToTail({objects[1], MODEL_INSTANCE_OBJECT_PLAIN});
		current->m_SceneObjects.AddToTail({objects[2], MODEL_INSTANCE_OBJECT_BONE_ATTACHED});
		return current;
	});
	drawn.m_Makers.push_back([&] {
		auto* stale = new CModelInstanceSceneObjectContainer(m_hModel, serial, changes - 1, identity);
		stale->m_SceneObjects.AddToTail({objects[3], MODEL_INSTANCE_OBJECT_PLAIN});
		return stale;
	});
	drawn.m_Makers.push_back([&] {
		auto* foreign = new CModelInstanceSceneObjectContainer(m_hModel, other.GetSerialNumber(), changes, identity);
		foreign->m_SceneObjects.AddToTail({objects[4], MODEL_INSTANCE_OBJECT_PLAIN});
		return foreign;
	});
	drawn.m_Makers.push_back([&] { return new CSimpleSceneObjectContainer(object(), identity, 0); });
	drawn.m_Renderable.Bind(&drawn, &world);
	drawn.m_Renderable.MarkDirty(1);
	view.Update();

	instance.GetSceneObjectContainers(found);
	ASSERT_EQ(found.Count(), 1);
	EXPECT_EQ(found[0], current);

	// Two reloaded materials refresh every instance's objects once; the bone-attached one and the containers that are
	// not the instance's stay untouched.
	constexpr uint64 kMaterial = MakeToolResourceType("zmat");
	const ToolResourceReload_t records[2] = {{{}, nullptr, kMaterial, kToolResourceReloaded},
		{{}, nullptr, kMaterial, kToolResourceReloaded}};
	CModelInstanceManager::Get().OnResourcesReloaded(records, 2);
	const int expected[5] = {1, 1, 0, 0, 0};
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(services.Meshes().GetResolveCount(objects[size_t(i)]), expected[i]) << i;
		EXPECT_EQ(services.Scene().FindRecord(objects[size_t(i)])->m_nChanged, expected[i]) << i;
	}
	// A material record that is not a reload changes nothing.
	const ToolResourceReload_t notReloaded{{}, nullptr, kMaterial, 1};
	CModelInstanceManager::Get().OnResourcesReloaded(&notReloaded, 1);
	EXPECT_EQ(services.Meshes().GetResolveCount(objects[0]), 1);

	// After a rebuild the container is an old one.
	instance.Rebuild(false);
	found.RemoveAll();
	instance.GetSceneObjectContainers(found);
	EXPECT_EQ(found.Count(), 0);
	drawn.m_Renderable.Unbind();
}
