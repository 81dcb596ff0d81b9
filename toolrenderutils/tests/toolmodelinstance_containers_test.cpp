// The scene-object containers of tool model instances: recognised among other containers, holding their model and
// deleting their scene objects when released; an instance finds its own among those of its renderable, and reloaded
// materials are resolved again on their scene objects; the frame update stores animated attributes in them.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/modellib/modelanimationdata.h>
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

#include <cstring>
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
	// A value that is not in the identity, to show that the container took this transform and not
	// a default one.
	transform[2][3] = 4.0f;

	// Takes one reference on the model. The container is made with new because Release ends its
	// life; it must not be used after that.
	auto* container = new CModelInstanceSceneObjectContainer(m_hModel, 7, 2, transform);
	EXPECT_EQ(m_hModel->m_nRefs, 1);
	EXPECT_EQ(container->GetOwnerSerialNumber(), 7);
	EXPECT_EQ(container->GetOwnerChangeCount(), 2);
	EXPECT_EQ(container->GetTransform()[2][3], 4.0f);
	EXPECT_FALSE(container->m_bUsesCurrentPose);
	IToolSceneObjectContainer* asBase = container;
	// Asked through the base interface, which is how callers meet a container whose kind they do
	// not know. The other kind answers null below, so the result serves as both test and
	// conversion.
	EXPECT_EQ(asBase->AsModelInstanceContainer(), container);

	CSimpleSceneObjectContainer other(scene.CreateSceneObject(desc, 0, 0, world), transform, 0);
	EXPECT_EQ(static_cast<IToolSceneObjectContainer&>(other).AsModelInstanceContainer(), nullptr);

	CSceneObject* object = scene.CreateSceneObject(desc, 0, 0, world);
	container->m_SceneObjects.AddToTail({object, MODEL_INSTANCE_OBJECT_ANIMATABLE});
	// An entry without a scene object must be tolerated when the container is released.
	container->m_SceneObjects.AddToTail({nullptr, MODEL_INSTANCE_OBJECT_PLAIN});
	// The record is fetched while the object is alive, because the object itself can no longer be
	// asked after the release.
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
	// Runs the makers again at each draw, so a redraw hands over new containers and not those of
	// an earlier draw.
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
	// The instance looks for its containers through this renderable. While the pointer is null, as
	// in an instance the test leaves unset, there is nothing to search.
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

	// Both instances use the same model, so their containers can be told apart only by serial
	// number.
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
	// Copied once, before anything is drawn. The makers refer to these copies, so the containers
	// keep this change count even after the instance is rebuilt.
	const int32 serial = instance.GetSerialNumber();
	const int32 changes = instance.GetChangeCount();
	CModelInstanceSceneObjectContainer* current = nullptr;
	// The makers capture locals by reference and run later, inside view.Update, so those locals
	// must live as long as the renderable can be drawn.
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
		// Uses the same change count as the current container, so only the serial number shows
		// that it belongs to another instance.
		auto* foreign = new CModelInstanceSceneObjectContainer(m_hModel, other.GetSerialNumber(), changes, identity);
		foreign->m_SceneObjects.AddToTail({objects[4], MODEL_INSTANCE_OBJECT_PLAIN});
		return foreign;
	});
	drawn.m_Makers.push_back([&] { return new CSimpleSceneObjectContainer(object(), identity, 0); });
	drawn.m_Renderable.Bind(&drawn, &world);
	// The containers come into being in the view update that follows, once the renderable is bound
	// and marked dirty; until then current is null.
	drawn.m_Renderable.MarkDirty(1);
	view.Update();

	instance.GetSceneObjectContainers(found);
	// Of four containers one is left: the serial number and the change count must both match, and
	// the simple container is of another kind.
	ASSERT_EQ(found.Count(), 1);
	EXPECT_EQ(found[0], current);

	// Two reloaded materials refresh every instance's objects once; the bone-attached one and the containers that are
	// not the instance's stay untouched.
	constexpr uint64 kMaterial = MakeToolResourceType("zmat");
	const ToolResourceReload_t records[2] = {{{}, nullptr, kMaterial, kToolResourceReloaded},
		{{}, nullptr, kMaterial, kToolResourceReloaded}};
	// Both records are passed in one call, and the objects are then refreshed once for the call,
	// not once for each record.
	CModelInstanceManager::Get().OnResourcesReloaded(records, 2);
	// Objects 0 and 1 are the animatable and the plain one of the current container, 2 is
	// bone-attached, 3 belongs to the earlier change count and 4 to the other instance. That last
	// 0 also depends on other having no renderable, since the manager refreshes the containers
	// each instance finds for itself.
	const int expected[5] = {1, 1, 0, 0, 0};
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(services.Meshes().GetResolveCount(objects[size_t(i)]), expected[i]) << i;
		// Each resolved object is also reported as changed to the scene system, exactly as often
		// as it was resolved.
		EXPECT_EQ(services.Scene().FindRecord(objects[size_t(i)])->m_nChanged, expected[i]) << i;
	}
	// A material record that is not a reload changes nothing.
	const ToolResourceReload_t notReloaded{{}, nullptr, kMaterial, 1};
	CModelInstanceManager::Get().OnResourcesReloaded(&notReloaded, 1);
	EXPECT_EQ(services.Meshes().GetResolveCount(objects[0]), 1);

	// After a rebuild the container is an old one.
	instance.Rebuild(false);
	// The list still holds the container found earlier; emptying it makes the count below speak
	// for the new search alone.
	found.RemoveAll();
	instance.GetSceneObjectContainers(found);
	EXPECT_EQ(found.Count(), 0);
	// The makers refer to locals declared after drawn, which are destroyed before it, so the
	// renderable is unbound while they still exist.
	drawn.m_Renderable.Unbind();
}

TEST_F(ToolModelInstanceTest, TheFrameUpdateStoresAnimatedAttributesInTheInstancesContainers)
{
	rendertest::CScopedRenderServices services;
	CToolRenderableWorld world("Dravik", false);
	rendertest::CTestToolView view(&world);

	// Two float parameters in the pose buffer's parameter region; two attributes animated from them.
	m_Model.m_pAnimation->AddAnimParam(0, kAnimParamTypeFloat);
	m_Model.m_pAnimation->AddAnimParam(4, kAnimParamTypeFloat);
	constexpr CUtlStringToken kPair = MakeStringToken("anim_pair");
	constexpr CUtlStringToken kGlow = MakeStringToken("anim_glow");
	ModelAnimatedAttribute_t pair;
	pair.m_nToken = kPair.GetHashCode();
	pair.m_nComponentCount = 2;
	// The parameters are crossed on purpose: component 0 reads parameter 1 and component 1 reads
	// parameter 0. With equal order, a mix-up of component and parameter numbers would go
	// unnoticed.
	pair.m_nAnimParams[0] = 1;
	pair.m_nAnimParams[1] = 0;
	ModelAnimatedAttribute_t glow;
	glow.m_nToken = kGlow.GetHashCode();
	glow.m_nComponentCount = 1;
	glow.m_nAnimParams[0] = 0;
	Model().m_AnimatedAttributes.AddToTail(pair);
	Model().m_AnimatedAttributes.AddToTail(glow);

	modeltest::CTestAnimationHelper helper;
	helper.SetPose(&Model(), std::vector<PoseTransform_t>(5, g_IdentityTransform), {0.0f, 0.0f, 0.0f});
	const int32 params = Model().GetPoseBufferOffset(MODEL_POSE_ANIM_PARAMS);
	// Makes room for the parameter region, two floats of 4 bytes behind the offset where it
	// begins. Without it the copy below would run past the end of the buffer.
	helper.m_PoseBuffer.resize(size_t(params) + 8);
	const float values[2] = {0.25f, 0.75f};
	std::memcpy(helper.m_PoseBuffer.data() + params, values, sizeof(values));

	CRenderedInstance instance(0, m_hModel);
	CContainerRenderable drawn;
	instance.m_pRenderable = &drawn.m_Renderable;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CModelInstanceSceneObjectContainer* current = nullptr;
	CModelInstanceSceneObjectContainer* stale = nullptr;
	const int32 serial = instance.GetSerialNumber();
	const int32 changes = instance.GetChangeCount();
	// Each maker also stores the pointer in a local, so that the test can look into the container
	// after the view has drawn it.
	drawn.m_Makers.push_back([&] { return current = new CModelInstanceSceneObjectContainer(m_hModel, serial, changes, identity); });
	drawn.m_Makers.push_back(
		[&] { return stale = new CModelInstanceSceneObjectContainer(m_hModel, serial, changes - 1, identity); });
	drawn.m_Renderable.Bind(&drawn, &world);
	drawn.m_Renderable.MarkDirty(1);
	view.Update();
	// The view update must have made both containers before the instance's update, which writes
	// into those it finds.
	ASSERT_TRUE(current && stale);

	// The helper supplies the pose buffer, and animating is switched on before the update so that
	// the values are read from it.
	instance.SetAnimationHelper(&helper);
	instance.SetAnimating(true);
	instance.Update(0.1f, true, 0, nullptr, nullptr, 0);
	const RenderVectorValue_t* stored = current->m_RenderParameters.FindVector(kPair.GetHashCode());
	ASSERT_NE(stored, nullptr);
	// Parameter 1 holds 0.75 and parameter 0 holds 0.25, so the crossed pair gives (0.75, 0.25),
	// and the two components it lacks are filled with 0.
	EXPECT_EQ(*stored, RenderVectorValue_t::FromFloats(0.75f, 0.25f, 0.0f, 0.0f));
	stored = current->m_RenderParameters.FindVector(kGlow.GetHashCode());
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(*stored, RenderVectorValue_t::FromFloats(0.25f, 0.25f, 0.25f, 0.25f)) << "one component fills four";
	EXPECT_EQ(stale->m_RenderParameters.FindVector(kPair.GetHashCode()), nullptr) << "not the instance's any more";
	// The animated values go to the containers only; the instance's own parameter block stays
	// without them.
	EXPECT_EQ(instance.GetRenderParameterBlock().FindVector(kPair.GetHashCode()), nullptr);

	// The next frame's values replace them.
	const float next[2] = {1.0f, 2.0f};
	// Only the buffer changes; the renderable is not drawn again, so the same container must
	// receive the new values over the old ones.
	std::memcpy(helper.m_PoseBuffer.data() + params, next, sizeof(next));
	instance.Update(0.1f, true, 0, nullptr, nullptr, 0);
	EXPECT_EQ(*current->m_RenderParameters.FindVector(kPair.GetHashCode()),
		RenderVectorValue_t::FromFloats(2.0f, 1.0f, 0.0f, 0.0f));
	instance.SetAnimationHelper(nullptr);
	drawn.m_Renderable.Unbind();
}
