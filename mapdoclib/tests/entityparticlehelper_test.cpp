// The particle preview helper: creation by kind, the effect key and its definition, one live effect per place the
// entity is seen, visibility, control points bound to entities and to fixed vectors, and snapshots.
#include "entityhelpertestsupport.h"
#include "modelhelpertestsupport.h"

#include <logtestsupport/logcapture.h>
#include <materialsystem2/imaterialsystem2.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particleeffectinstance.h>
#include <mapdoclib/entities/particlehelper.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <particleslib/particlemgr.h>
#include <plinth0/plat_module.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolservices.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>


namespace
{
// A manager host with fixed answers: time stands at 0, there are no views and no thread pool, and
// the visibility query answers 1. What a test sees of an effect therefore depends on the helper
// and not on a running clock or a camera.
class CParticleHelperPreviewMgrHost final : public IParticleMgrHost
{
public:
	// The host is a member of the fixture, so the manager giving it up must not free it.
	void Release() override {}
	float32 GetTimeGroupTime(int32) override { return 0.0f; }
	int32 QueryVisibility(CNewParticleEffect* const*, int32, bool*) override { return 1; }
	int32 GetViewCount() override { return 0; }
	bool GetView(int32, float32&, VMatrix&) override { return false; }
	int32 GetDetailLevel() override { return 0; }
	void OnSimulationStart() override {}
	void OnSimulationEnd() override {}
	void OnUpdateFinished() override {}
	IThreadPool* GetThreadPool() override { return nullptr; }
};

// Stands in for the snapshot system and logs creations and releases in order, so a test can check
// that each snapshot is given back exactly once. It must be uninstalled before it goes out of
// scope, because the tests keep it on the stack.
class CParticleHelperRecordingSnapshots final : public IParticleSnapshotManager
{
public:
	ParticleSnapshotHandle_t CreateSnapshot(const char* name) override
	{
		m_Log.push_back(std::string("create ") + name);
		// The address of a member serves as the handle, so tests can compare against it. Repeated
		// creations share that one handle, which means that only the log tells them apart.
		return &m_nSnapshot;
	}
	void ReleaseSnapshot(ParticleSnapshotHandle_t) override { m_Log.push_back("release"); }
	void UpdateSnapshot(ParticleSnapshotHandle_t, int, const ParticleSnapshotStreams_t&) override {}
	int m_nSnapshot = 0;
	std::vector<std::string> m_Log;
};

// Scene objects of effects: one record per object, the collection released with it as the scene system does.
class CParticleRenderSceneObjects final : public IParticleSceneSystem
{
public:
	ParticleSceneObject_t* CreateParticleObject(IParticleCollection* collection, void* ownerSceneObject) override
	{
		// Without a collection or an owner there is no scene object, so an effect that has one
		// proves that the helper's manager supplied a view group.
		if (!collection || !ownerSceneObject)
			return nullptr;
		m_Objects.push_back(std::make_unique<Object_t>(Object_t{collection, ownerSceneObject}));
		// The record's address is the handle. Records are held through unique_ptr so that this
		// address stays the same when the vector grows or another record is erased.
		return reinterpret_cast<ParticleSceneObject_t*>(m_Objects.back().get());
	}
	void SetViewMask(ParticleSceneObject_t*, uint64) override {}
	uint64 GetViewMask(ParticleSceneObject_t*) override { return 0; }
	void ReleaseParticleObject(ParticleSceneObject_t* object, IParticleCollectionSystem* collections) override
	{
		for (size_t i = 0; i < m_Objects.size(); ++i)
		{
			if (reinterpret_cast<ParticleSceneObject_t*>(m_Objects[i].get()) != object)
				continue;
			// The collection goes back before the record is erased, because the record holds the
			// only pointer to it used here. An object that is not in the list is ignored.
			if (collections)
				collections->ReleaseCollection(m_Objects[i]->m_pCollection);
			m_Objects.erase(m_Objects.begin() + std::ptrdiff_t(i));
			return;
		}
	}
	int GetParticleObjectCount() override { return int(m_Objects.size()); }

	struct Object_t
	{
		IParticleCollection* m_pCollection;
		void* m_pOwner;
	};
	std::vector<std::unique_ptr<Object_t>> m_Objects;
};

// The scene system's tool face: only the render-flag notices are recorded.
class CParticleRenderFlagNotices final : public CEntityHelperQuietToolScene
{
public:
	// Repeats are kept and not merged, so the number of notices can be counted as well as their
	// target.
	void NotifyRenderFlagsChanged(void* sceneObject) override { m_Notices.push_back(sceneObject); }

	std::vector<void*> m_Notices;
};

// Fixture with real particle and material modules, test resources and a document of helper level
// 3. Collections, resource system and tool scene are reached through shared pointers or setters,
// so TearDown has to put them back for the next test.
class ParticleHelperTest : public EntityHelperTest
{
protected:
	void SetUp() override
	{
		EntityHelperTest::SetUp();
		m_pCollections = static_cast<IParticleCollectionSystem*>(
			Plat_LoadModuleInterface("particles", PARTICLE_COLLECTION_SYSTEM_INTERFACE_VERSION));
		ASSERT_NE(m_pCollections, nullptr) << "the particles module must sit beside the test";
		// The collection system belongs to the module and outlives a test, so definitions left
		// from an earlier one are cleared before the two known ones are added.
		m_pCollections->Reset();
		m_pCollections->AddDefinition("particles/fire.zpcf", {});
		m_pCollections->AddDefinition("particles/smoke.zpcf", {});
		SetToolResourceSystem(&m_Resources);
		// Only fire and smoke are both a resource and a definition. The snapshots and the model
		// can be found as resources but cannot become effects, which the tests of wrong names and
		// types rely on.
		for (const char* name : {"particles/fire.zpcf", "particles/smoke.zpcf", "particles/rain.zsnap",
				 "particles/dust.zsnap", "models/box.zmdl"})
			m_Resources.Add(name, nullptr);
		NewHelperDocument(3);
		ResetParticlePropertyOnceReports();
		// The manager comes with the document's entity services, so it can be fetched only after
		// NewHelperDocument has created them.
		m_pManager = GetMapDocParticleMgr(m_pDoc.get());
		ASSERT_NE(m_pManager, nullptr);
		m_pManager->Init(&m_Host, m_pCollections);
		// The removal pass runs only while the material system is connected.
		m_pMaterials = static_cast<IMaterialSystem2*>(
			Plat_LoadModuleInterface("materialsystem2", MATERIALSYSTEM2_INTERFACE_VERSION));
		ASSERT_NE(m_pMaterials, nullptr) << "the materialsystem2 module must sit beside the test";
		ASSERT_TRUE(m_pMaterials->Connect(nullptr));
		m_pManager->SetMaterialSystem(m_pMaterials);
	}
	void TearDown() override
	{
		// The helpers go with their nodes, before the document's services.
		m_pDoc.reset();
		// The services, and with them the manager and its effects, go while the material system is
		// still connected and the resource system still installed, since shutting down gives back
		// objects that came from them.
		EntityHelperTest::TearDown();
		// googletest runs TearDown even when an assertion stopped SetUp half way, so modules that
		// were not obtained are still null here.
		if (m_pMaterials)
			m_pMaterials->Disconnect();
		SetToolResourceSystem(nullptr);
		// A separate flag records the installation, because the previous tool scene may itself be
		// null and could not tell whether there is something to restore.
		if (m_bToolSceneInstalled)
			SetToolSceneSystem(m_pPreviousToolScene);
		if (m_pCollections)
			m_pCollections->Reset();
	}
	// Effects made from now on get scene objects, and the scene system's flag notices are recorded.
	void InstallSceneObjects()
	{
		m_pManager->SetSceneSystem(&m_SceneObjects);
		m_pPreviousToolScene = GetToolSceneSystem();
		m_bToolSceneInstalled = true;
		SetToolSceneSystem(&m_FlagNotices);
	}

	// An entity of the class with keys, in the document.
	CMapGameDataNode* AddPointEntity(const char* className, std::initializer_list<std::pair<const char*, const char*>> keys,
		Vector origin = Vector(0, 0, 0), CMapNode* parent = nullptr)
	{
		// Class name, origin and keys are all set before the entity enters the document and before
		// a helper is attached. A helper attached afterwards therefore starts from the full set of
		// keys, while keys set later reach it as changes.
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapEntity", className));
		entity->SetClassName(className, false);
		entity->SetOriginValue(origin);
		for (const auto& key : keys)
			entity->SetKeyValue(key.first, key.second);
		m_pDoc->AddObject(entity, parent);
		return entity;
	}
	CParticleHelper* AttachParticle(CMapNode* node, std::initializer_list<const char*> parameters = {})
	{
		return static_cast<CParticleHelper*>(Attach(node, "particle", parameters, 3));
	}
	// Null means either that there is no such instance or that the instance has no live effect.
	// Tests that need to tell the two apart also check the instance count.
	static CNewParticleEffect* Effect(const CParticleHelper* helper, int instance = 0)
	{
		return instance < helper->GetEffectInstanceCount() ? helper->GetEffectInstance(instance)->GetEffect() : nullptr;
	}
	// Returns a reference, so that a test can also write into the state, and needs an effect that
	// is not null.
	static ParticleCollectionState_t& State(CNewParticleEffect* effect) { return effect->GetCollection()->State(); }
	static void ExpectPoint(CNewParticleEffect* effect, int point, Vector expected)
	{
		// A failing assertion in this void function returns from here only, and the calling test
		// goes on.
		ASSERT_NE(effect, nullptr);
		const ParticleCollectionState_t& state = State(effect);
		// Each control point has one bit, so point 3 is 1 << 3 = 8, and the shift is done in 64
		// bits to reach point 63. The bit is checked as well as the position, because a point that
		// was never set could otherwise pass for one placed at the origin.
		EXPECT_TRUE(state.m_nSetControlPoints & (uint64(1) << point)) << point;
		EXPECT_NEAR(state.m_ControlPoints[point][0], expected.x, 1e-4f) << point;
		EXPECT_NEAR(state.m_ControlPoints[point][1], expected.y, 1e-4f) << point;
		EXPECT_NEAR(state.m_ControlPoints[point][2], expected.z, 1e-4f) << point;
	}

	IParticleCollectionSystem* m_pCollections = nullptr;
	CTestToolResources m_Resources;
	CParticleHelperPreviewMgrHost m_Host;
	IMaterialSystem2* m_pMaterials = nullptr;
	CParticleMgr* m_pManager = nullptr;
	// Outlive the document: its effects give their scene objects back when the manager shuts down.
	CParticleRenderSceneObjects m_SceneObjects;
	CParticleRenderFlagNotices m_FlagNotices;
	IToolSceneSystem* m_pPreviousToolScene = nullptr;
	bool m_bToolSceneInstalled = false;
};
} // namespace

TEST_F(ParticleHelperTest, RenderHandsTheOwnersFlagsToTheSceneObjectOfThePathBeingDrawn)
{
	// Has to come before the helper is attached: an effect gets its scene object when it is made,
	// so an earlier effect would have none.
	InstallSceneObjects();
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(helper, nullptr);
	ASSERT_EQ(helper->GetEffectInstanceCount(), 1);
	CParticleEffectInstance* instance = helper->GetEffectInstance(0);
	ASSERT_NE(Effect(helper), nullptr);
	void* sceneObject = Effect(helper)->GetSceneObject();
	ASSERT_NE(sceneObject, nullptr) << "previews hang their scene objects below the document's view group";
	EXPECT_EQ(m_SceneObjects.m_Objects[0]->m_pOwner, GetMapDocParticleViewGroup(m_pDoc.get()));

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CToolRenderContext drawn(nullptr, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
	CToolRenderContext* context = &drawn;
	// The expected word is computed by the owner for the same context, so the test checks that
	// Render passes it on and not how it is made up.
	const uint64 shown = entity->ComputeRenderFlags(context, false);
	ASSERT_EQ(shown, MAPNODE_RENDER_SHOWN);
	helper->Render(context);
	EXPECT_EQ(instance->GetSceneObjectRenderFlags(), shown);
	ASSERT_EQ(m_FlagNotices.m_Notices.size(), 1u);
	EXPECT_EQ(m_FlagNotices.m_Notices[0], sceneObject);
	// An unchanged word is not announced again.
	helper->Render(context);
	EXPECT_EQ(m_FlagNotices.m_Notices.size(), 1u);

	// The owner's bits are replaced, not accumulated.
	entity->SetSecondHighlight(true);
	helper->Render(context);
	EXPECT_EQ(instance->GetSceneObjectRenderFlags(), uint64(MAPNODE_RENDER_SECONDARY));
	EXPECT_EQ(m_FlagNotices.m_Notices.size(), 2u);

	// Drawing the owner seen through an instance (a render item of another node-id path) leaves this copy's effect
	// alone; drawing it directly again updates it.
	entity->SetSecondHighlight(false);
	ToolRenderItem_t throughInstance;
	// 999 stands for some instance node above the entity. The path then differs from that of the
	// helper's own instance, which sees the entity directly.
	throughInstance.m_Path.AddToTail(999);
	throughInstance.m_Path.AddToTail(entity->GetNodeID());
	context->SetRenderItem(nullptr, &throughInstance);
	ASSERT_EQ(context->GetCurrentRenderItem(), &throughInstance);
	helper->Render(context);
	// The highlight is already off, so the old word still being there shows that Render skipped
	// this instance and did not merely find the same flags.
	EXPECT_EQ(instance->GetSceneObjectRenderFlags(), uint64(MAPNODE_RENDER_SECONDARY));
	context->SetRenderItem(nullptr, nullptr);
	helper->Render(context);
	EXPECT_EQ(instance->GetSceneObjectRenderFlags(), shown);
	EXPECT_EQ(m_FlagNotices.m_Notices.size(), 3u);

	// A new effect has a new scene object whose word starts over.
	entity->SetKeyValue("effect_name", "particles/smoke.zpcf");
	EXPECT_EQ(helper->GetEffectInstance(0)->GetSceneObjectRenderFlags(), 0u);
}

TEST_F(ParticleHelperTest, RenderWithoutSceneObjectsOrOwnerChangesNothing)
{
	InstallSceneObjects();
	// The scene system is taken away again but the notice recorder stays installed, so any notice
	// sent without a scene object would still be seen.
	m_pManager->SetSceneSystem(nullptr);
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CToolRenderContext drawn(nullptr, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
	CToolRenderContext* context = &drawn;
	helper->Render(context);
	EXPECT_EQ(helper->GetEffectInstance(0)->GetSceneObjectRenderFlags(), 0u);

	// A helper built with a manager but no owner node has nobody to ask for flags, so Render has
	// to return without touching an effect.
	CParticleHelper orphan(m_pManager, nullptr);
	orphan.Render(context);
	EXPECT_TRUE(m_FlagNotices.m_Notices.empty());
}

TEST_F(ParticleHelperTest, TheDocumentsHostDrivesItsManagerOnTheParticleTime)
{
	MapDocEntityServices_t* services = GetMapDocEntityServices(m_pDoc.get());
	// Connecting replaces the fixture's host, whose time stands at 0, with the document's own,
	// whose time can be set.
	ASSERT_TRUE(ConnectMapDocParticles(m_pDoc.get(), m_pCollections));
	EXPECT_EQ(m_pManager->GetHost(), static_cast<IParticleMgrHost*>(services->m_pParticlesHost));
	services->m_pParticlesHost->SetTime(3.25f);
	EXPECT_EQ(m_pManager->GetHost()->GetTimeGroupTime(0), 3.25f);
	// Groups 0 and 5 give the same 3.25, because the previews run on one particle time whatever
	// group is asked for.
	EXPECT_EQ(m_pManager->GetHost()->GetTimeGroupTime(5), 3.25f);
	bool hidden = true;
	EXPECT_EQ(m_pManager->GetHost()->QueryVisibility(nullptr, 0, &hidden), 1);

	// Previews still come alive under the document's own host.
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);
	EXPECT_EQ(m_pManager->GetEffectCount(), 1);
	// Connecting needs both a document and a collection system, and reports false when either is
	// null.
	EXPECT_FALSE(ConnectMapDocParticles(nullptr, m_pCollections));
	EXPECT_FALSE(ConnectMapDocParticles(m_pDoc.get(), nullptr));
}

TEST_F(ParticleHelperTest, TheKindCreatesAParticleHelperWithItsEffectKey)
{
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {});
	CParticleHelper* plain = AttachParticle(entity);
	ASSERT_NE(plain, nullptr);
	EXPECT_STREQ(plain->GetEffectKeyName(), "effect_name");
	EXPECT_EQ(plain->GetParticleMgr(), m_pManager);
	EXPECT_EQ(plain->GetTransformCapabilities(), 3);
	CUtlString type;
	plain->GetHelperTypeName(type);
	EXPECT_STREQ(type.Get(), "Particle");
	// -1 is the value for no snapshot mesh and no control point, which is what an entity without
	// the matching keys gives.
	EXPECT_EQ(plain->GetSnapshotMeshId(), -1);
	EXPECT_EQ(plain->GetDataControlPoint(), -1);
	EXPECT_EQ(plain->GetTintControlPoint(), -1);

	// The first parameter of the declaration names the key that holds the effect. Without a
	// parameter it is effect_name.
	CParticleHelper* named = AttachParticle(entity, {"trail_effect"});
	ASSERT_NE(named, nullptr);
	EXPECT_STREQ(named->GetEffectKeyName(), "trail_effect");

	// The kind is of level 1: a document of helper level 1 admits only level-2 kinds.
	CGameDataHelper declaration = Declaration("particle");
	EXPECT_EQ(CMapNodeFactory::CreateHelper(&declaration, entity, 1, 0), nullptr);
}

TEST_F(ParticleHelperTest, TheEffectKeyMakesOneLiveEffectOnceItNamesADefinition)
{
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {}, Vector(4, 5, 6));
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(helper, nullptr);
	// The instance stands for a place where the entity is seen and exists before any definition
	// does; only its effect is still missing.
	ASSERT_EQ(helper->GetEffectInstanceCount(), 1);
	EXPECT_EQ(Effect(helper), nullptr);

	entity->SetKeyValue("effect_name", "");
	EXPECT_EQ(Effect(helper), nullptr);

	entity->SetKeyValue("effect_name", "particles/fire.zpcf");
	CNewParticleEffect* effect = Effect(helper);
	ASSERT_NE(effect, nullptr);
	EXPECT_STREQ(effect->GetDefinitionName(), "particles/fire.zpcf");
	// The helper holds one reference to the definition's resource, however it is used by the
	// effect.
	EXPECT_EQ(m_Resources.Get("particles/fire.zpcf")->m_nRefs, 1);
	// Control point 0 follows the entity.
	ExpectPoint(effect, 0, Vector(4, 5, 6));

	// A new definition stops the old effect (marked for the manager) and makes a new one.
	entity->SetKeyValue("effect_name", "particles/smoke.zpcf");
	// The old effect can still be read here: marking leaves it with the manager until
	// RemoveMarkedEffects runs. After that call the pointer must not be used.
	EXPECT_TRUE(effect->m_bMarkedForRemoval);
	EXPECT_EQ(State(effect).m_nEmissionStops, 0) << "the stop is queued on the effect";
	ASSERT_NE(Effect(helper), nullptr);
	EXPECT_STREQ(Effect(helper)->GetDefinitionName(), "particles/smoke.zpcf");
	// The old resource is given back as soon as the key changes, even though the old effect has
	// not been removed yet.
	EXPECT_EQ(m_Resources.Get("particles/fire.zpcf")->m_nRefs, 0);
	m_pManager->RemoveMarkedEffects();
	EXPECT_EQ(m_pManager->GetEffectCount(), 1);
	EXPECT_EQ(m_pManager->GetFirstEffect(), Effect(helper));
}

TEST_F(ParticleHelperTest, NamesThatAreNoParticleSystemsGiveNoEffect)
{
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);
	const struct
	{
		const char* m_pName;
		bool m_bWarns;
	} cases[] = {
		{"models/box.zmdl", false},		// another resource type
		{"particles/missing.zpcf", false}, // the resource system cannot supply it
		{"../outside/fire.zpcf", true},	// leaves the game's content
		{"/abs/fire.zpcf", true},
		{"c:/fire.zpcf", true},
	};
	for (const auto& c : cases)
	{
		// Each round first goes back to a working effect, so that the bad name has to take a live
		// one away. The log capture begins after this, so it holds only what the bad name causes.
		entity->SetKeyValue("effect_name", "particles/fire.zpcf");
		testsupport::CLogCapture capture;
		entity->SetKeyValue("effect_name", c.m_pName);
		EXPECT_EQ(helper->GetDefinition(), nullptr) << c.m_pName;
		EXPECT_EQ(Effect(helper), nullptr) << c.m_pName;
		// Just the names that leave the content directory, whether by a parent step, a root slash
		// or a drive letter, are reported this way. A wrong type or a missing resource gives no
		// such message.
		EXPECT_EQ(capture.Contains("leaves the game's content"), c.m_bWarns) << c.m_pName;
	}
}

TEST_F(ParticleHelperTest, HidingDropsTheEffectsAndShowingMakesThemAgainWithTheirBindings)
{
	CMapGameDataNode* target = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(100, 0, 0));
	CMapGameDataNode* entity =
		AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}, {"cpoint3", "spot"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);
	ExpectPoint(Effect(helper), 3, Vector(100, 0, 0));
	CNewParticleEffect* first = Effect(helper);

	helper->OnVisibilityChanged(false);
	// Hiding removes the instances themselves and not only their effects, so the bindings they
	// held have to be made again from what the helper knows.
	EXPECT_EQ(helper->GetEffectInstanceCount(), 0);
	EXPECT_TRUE(first->m_bMarkedForRemoval);

	helper->OnVisibilityChanged(true);
	ASSERT_EQ(helper->GetEffectInstanceCount(), 1);
	ASSERT_NE(Effect(helper), nullptr);
	// The rebuilt instance keeps control point 3 on its target.
	EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(3).m_Target.m_pNode, target);
	ExpectPoint(Effect(helper), 3, Vector(100, 0, 0));
}

TEST_F(ParticleHelperTest, AControlPointKeyBindsItsEntityAndOnlyIndicesUpTo63Count)
{
	CMapGameDataNode* target = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(0, 32, 0));
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);

	entity->SetKeyValue("cpoint3", "spot");
	// The key holds a target name and not a node id. The helper looks the entity up by that name,
	// and the effect takes the point's position from it.
	EXPECT_EQ(helper->GetControlPointTarget(3), target);
	ExpectPoint(Effect(helper), 3, Vector(0, 32, 0));
	EXPECT_EQ(State(Effect(helper)).m_nRestarts, 0) << "queued on the effect";

	// Index 64 and -1 address no control point, nor an index beyond an int32 that would wrap round to 4 and -4;
	// "cpoint3x" and "CPOINT4" are not of the key's form.
	for (const char* key : {"cpoint64", "cpoint-1", "cpoint4294967300", "cpoint-4294967292", "cpoint3x", "CPOINT4"})
	{
		// Read into 32 bits, 4294967300 = 4294967296 + 4 would become the valid index 4, so the
		// range has to be checked on the wide number.
		entity->SetKeyValue(key, "spot");
		SCOPED_TRACE(key);
		for (int32 i = 0; i < CParticleHelper::kControlPointCount; ++i)
		{
			// Point 3 is left out because the key set above still binds it. The other 63 must all
			// be free, which also catches a bad key landing on some unexpected index.
			if (i != 3)
			{
				EXPECT_EQ(helper->GetControlPointTarget(i), nullptr) << i;
			}
		}
	}

	// A name that no entity has unbinds the point.
	entity->SetKeyValue("cpoint3", "nobody");
	EXPECT_EQ(helper->GetControlPointTarget(3), nullptr);
	// The helper's target and the instance's binding are kept apart, so both are checked; a
	// binding left behind would keep placing the point.
	EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(3).m_Target.m_pNode, nullptr);

	// The target going away re-reads the key: the point is unbound, and binds again once the name is back.
	entity->SetKeyValue("cpoint3", "spot");
	ASSERT_EQ(helper->GetControlPointTarget(3), target);
	target->SetKeyValue("targetname", "elsewhere");
	// The notice is delivered by hand. It makes the helper look the name up again, and by now no
	// entity is called spot.
	helper->OnReferencedNodeChanged(target, 1);
	EXPECT_EQ(helper->GetControlPointTarget(3), nullptr);
	target->SetKeyValue("targetname", "spot");
	// No notice is sent for the name coming back. Tick looks again for names that found nothing
	// before, so a target may appear after the key that names it.
	helper->Tick();
	EXPECT_EQ(helper->GetControlPointTarget(3), target);
}

TEST_F(ParticleHelperTest, DataAndTintControlPointsHoldTheirVectorsAndResetTheOldIndex)
{
	// Both values are given without an index. They are held back and reach the effect only when
	// data_cp or tint_cp says where to put them.
	CMapGameDataNode* entity = AddPointEntity("info_particle_system",
		{{"effect_name", "particles/fire.zpcf"}, {"data_cp_value", "1 2 3"}, {"tint_cp_color", "255 128 0"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);

	entity->SetKeyValue("data_cp", "5");
	EXPECT_EQ(helper->GetDataControlPoint(), 5);
	ExpectPoint(Effect(helper), 5, Vector(1, 2, 3));

	// Both keys now address point 5, and the tint, set last, is the one that shows.
	entity->SetKeyValue("tint_cp", "5");
	ExpectPoint(Effect(helper), 5, Vector(255, 128, 0));
	// Moving the data point away from the shared index leaves the tint colour there.
	entity->SetKeyValue("data_cp", "6");
	ExpectPoint(Effect(helper), 5, Vector(255, 128, 0));
	ExpectPoint(Effect(helper), 6, Vector(1, 2, 3));

	entity->SetKeyValue("tint_cp", "2");
	// The tint has just moved from 5 to 2, so nothing shares an index any more. Moving the data
	// from 6 to 7 therefore resets point 6 to zero, as moving the tint from 2 to 3 does for point
	// 2 below.
	entity->SetKeyValue("data_cp", "7");
	ExpectPoint(Effect(helper), 6, Vector(0, 0, 0));
	entity->SetKeyValue("tint_cp", "3");
	ExpectPoint(Effect(helper), 2, Vector(0, 0, 0));
	ExpectPoint(Effect(helper), 3, Vector(255, 128, 0));
	ExpectPoint(Effect(helper), 7, Vector(1, 2, 3));

	// A new value moves the point; text that is not three floats leaves it.
	entity->SetKeyValue("data_cp_value", "4 5 6");
	ExpectPoint(Effect(helper), 7, Vector(4, 5, 6));
	entity->SetKeyValue("data_cp_value", "4 five");
	ExpectPoint(Effect(helper), 7, Vector(4, 5, 6));
	// Asked directly, the helper answers false for text that is not a vector, which is how a
	// caller learns that the point was left alone.
	EXPECT_FALSE(helper->SetControlPointVector(7, "x"));

	// 64 and above clamp to 64, which addresses no point.
	entity->SetKeyValue("data_cp", "99");
	// 99 is held to 64, and the data leaves point 7, which goes back to zero. At the other end -5
	// is held to -1, the value for no point.
	EXPECT_EQ(helper->GetDataControlPoint(), 64);
	ExpectPoint(Effect(helper), 7, Vector(0, 0, 0));
	entity->SetKeyValue("data_cp", "-5");
	EXPECT_EQ(helper->GetDataControlPoint(), -1);
}

TEST_F(ParticleHelperTest, ASnapshotFileReachesTheEffectsAndAChangeRestartsThem)
{
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_NE(Effect(helper), nullptr);

	entity->SetKeyValue("snapshot_file", "particles/rain.zsnap");
	ToolResource_t* rain = m_Resources.Get("particles/rain.zsnap");
	EXPECT_EQ(helper->GetFileSnapshot(), rain);
	// One reference is held for the helper; the effect and the instance point at the same resource
	// without adding to this count.
	EXPECT_EQ(rain->m_nRefs, 1);
	ASSERT_NE(Effect(helper), nullptr);
	EXPECT_EQ(State(Effect(helper)).m_pSnapshot, rain);
	EXPECT_EQ(helper->GetEffectInstance(0)->GetSnapshot(), rain);

	// The same name in other letters changes nothing.
	CNewParticleEffect* effect = Effect(helper);
	// Names are compared without regard to case. The effect being the same object shows that no
	// restart took place.
	entity->SetKeyValue("snapshot_file", "PARTICLES/RAIN.zsnap");
	EXPECT_EQ(Effect(helper), effect);

	// Another type gives none; the effects lose the snapshot.
	entity->SetKeyValue("snapshot_file", "particles/fire.zpcf");
	EXPECT_EQ(helper->GetFileSnapshot(), nullptr);
	EXPECT_EQ(rain->m_nRefs, 0);
	// The effect itself goes on without a snapshot: only the snapshot was lost, not the
	// definition.
	EXPECT_EQ(State(Effect(helper)).m_pSnapshot, nullptr);
}

TEST_F(ParticleHelperTest, ARebuildKeepsTheEffectOfAPathStillSeenAndAnInvisibleOwnerHasNone)
{
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_EQ(helper->GetEffectInstanceCount(), 1);
	CNewParticleEffect* effect = Effect(helper);
	ASSERT_NE(effect, nullptr);
	// The entity seen directly: the empty id path's hash.
	CMapNodeIdPath idPath;
	helper->GetEffectInstance(0)->GetPath().BuildNodeIdPath(entity, idPath);
	// The hash is computed here from the instance's own path, by the same function the helper uses
	// to recognise a path it already has an effect for.
	EXPECT_EQ(helper->GetEffectInstance(0)->GetPathHash(), HashParticleInstancePath(idPath));

	// The notice makes the helper rebuild its instances. The entity is seen through the same path
	// as before, so the running effect is handed over and does not begin again.
	helper->OnOwningInstanceChanged(nullptr);
	ASSERT_EQ(helper->GetEffectInstanceCount(), 1);
	EXPECT_EQ(Effect(helper), effect) << "matched by its path hash, not made again";
	EXPECT_FALSE(effect->m_bMarkedForRemoval);

	// An owner that is not shown is seen through no path.
	entity->SetVisible(false);
	// The rebuild is called directly, so the outcome rests on the owner's visibility at this
	// moment. With no path left, the instance goes and its effect is marked for the manager.
	helper->RebuildEffectInstances();
	EXPECT_EQ(helper->GetEffectInstanceCount(), 0);
	EXPECT_TRUE(effect->m_bMarkedForRemoval);
}

TEST_F(ParticleHelperTest, MovingTheEntityRestartsItsEffectAtTheNewPlace)
{
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}});
	CParticleHelper* helper = AttachParticle(entity);
	CNewParticleEffect* before = Effect(helper);
	ASSERT_NE(before, nullptr);
	// A move makes a new effect and not merely a new position: the old one is marked, and the new
	// one has the same definition with point 0 at the entity's new origin.
	entity->SetOrigin(Vector(8, 0, -2));
	CNewParticleEffect* after = Effect(helper);
	ASSERT_NE(after, nullptr);
	EXPECT_TRUE(before->m_bMarkedForRemoval);
	EXPECT_STREQ(after->GetDefinitionName(), "particles/fire.zpcf");
	ExpectPoint(after, 0, Vector(8, 0, -2));
	// The restart is queued on the new effect and runs before its next simulation.
	after->RunQueuedCalls();
	EXPECT_EQ(State(after).m_nRestarts, 1);
}

TEST_F(ParticleHelperTest, AMeshSnapshotWinsOverTheFileAndIsDroppedWhenItsNodeGoes)
{
	CParticleHelperRecordingSnapshots snapshots;
	// The recorder is a local object, so it is taken out again at the end of the test, before it
	// is destroyed.
	SetParticleSnapshotManager(&snapshots);
	CMapNode* mesh = AddNode("mesh");
	CMapGameDataNode* entity = AddPointEntity("info_particle_system",
		{{"effect_name", "particles/fire.zpcf"}, {"snapshot_file", "particles/rain.zsnap"}});
	CParticleHelper* helper = AttachParticle(entity);
	ToolResource_t* rain = m_Resources.Get("particles/rain.zsnap");
	ASSERT_NE(Effect(helper), nullptr);
	EXPECT_EQ(State(Effect(helper)).m_pSnapshot, rain);

	entity->SetKeyValue("snapshot_mesh", std::to_string(mesh->GetNodeID()).c_str());
	EXPECT_EQ(helper->GetSnapshotMeshId(), mesh->GetNodeID());
	EXPECT_EQ(helper->GetMeshSnapshot(), &snapshots.m_nSnapshot);
	// The file snapshot is still named by its key, but the mesh snapshot takes its place on the
	// effect while it exists.
	EXPECT_EQ(State(Effect(helper)).m_pSnapshot, &snapshots.m_nSnapshot);

	// The node going away drops the mesh snapshot; the effects keep theirs until the snapshots are applied again.
	m_pDoc->RemoveObject(mesh, MAPDOC_REMOVE_EMPTY_PARENT);
	EXPECT_EQ(helper->GetSnapshotMeshId(), -1);
	EXPECT_EQ(helper->GetMeshSnapshot(), nullptr);
	// One creation and one release: the helper gives the snapshot back when the node goes, and
	// does not wait for the next key change.
	EXPECT_EQ(snapshots.m_Log, (std::vector<std::string>{"create snapshot_mesh", "release"}));
	EXPECT_EQ(State(Effect(helper)).m_pSnapshot, &snapshots.m_nSnapshot);
	// Changing the file key applies the snapshots again. There is no mesh snapshot any more, so
	// the file is used, and the helper's reference to rain is given back for dust.
	entity->SetKeyValue("snapshot_file", "particles/dust.zsnap");
	EXPECT_EQ(State(Effect(helper)).m_pSnapshot, m_Resources.Get("particles/dust.zsnap"));
	EXPECT_EQ(rain->m_nRefs, 0);
	SetParticleSnapshotManager(nullptr);
}

TEST_F(ParticleHelperTest, RemovingTheEntityStopsItsEffectAndGivesBackWhatTheHelperHeld)
{
	CParticleHelperRecordingSnapshots snapshots;
	SetParticleSnapshotManager(&snapshots);
	CMapNode* mesh = AddNode("mesh");
	CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"},
		{"snapshot_file", "particles/rain.zsnap"}, {"snapshot_mesh", std::to_string(mesh->GetNodeID()).c_str()}});
	CParticleHelper* helper = AttachParticle(entity);
	CNewParticleEffect* effect = Effect(helper);
	ASSERT_NE(effect, nullptr);
	ASSERT_EQ(helper->GetMeshSnapshot(), &snapshots.m_nSnapshot);

	// Removing the entity also ends its helper, so helper must not be used from here on. The
	// effect pointer stays good until RemoveMarkedEffects, because the manager keeps marked
	// effects until then.
	m_pDoc->RemoveObjectDefault(entity);
	EXPECT_TRUE(effect->m_bMarkedForRemoval);
	EXPECT_EQ(m_Resources.Get("particles/fire.zpcf")->m_nRefs, 0);
	EXPECT_EQ(m_Resources.Get("particles/rain.zsnap")->m_nRefs, 0);
	EXPECT_EQ(snapshots.m_Log, (std::vector<std::string>{"create snapshot_mesh", "release"}));
	m_pManager->RemoveMarkedEffects();
	EXPECT_EQ(m_pManager->GetEffectCount(), 0);
	SetParticleSnapshotManager(nullptr);
}

TEST_F(ParticleHelperTest, ATargetDestroyedBeforeTheNextTickIsNeitherReadNorKept)
{
	CMapGameDataNode* target = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(0, 50, 0));
	CMapGameDataNode* entity =
		AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}, {"cpoint2", "spot"}});
	CParticleHelper* helper = AttachParticle(entity);
	CNewParticleEffect* effect = Effect(helper);
	ASSERT_NE(effect, nullptr);
	ExpectPoint(effect, 2, Vector(0, 50, 0));

	// The handle is taken while the target is alive. Afterwards it is the one thing that can still
	// be asked whether the node exists, since the pointer itself must not be followed.
	const DmElementHandle_t handle = target->GetHandle();
	m_pDoc->RemoveObject(target, MAPDOC_REMOVE_EMPTY_PARENT);
	ASSERT_FALSE(IsAlive(handle));
	// The effect's update places its points again: the gone target is not asked (the sanitizer sees any read).
	State(effect).m_ControlPoints[2][1] = -1.0f;
	helper->GetEffectInstance(0)->GetProperty().ApplyControlPoints(effect);
	// -1 was written as a mark that no target position here could produce. It is still there, so
	// placing the points again skipped the one whose target is gone.
	EXPECT_EQ(State(effect).m_ControlPoints[2][1], -1.0f);
	EXPECT_EQ(helper->GetControlPointTarget(2), nullptr);

	// The next tick finds the key's name bound to nothing and restarts without the point.
	helper->Tick();
	ASSERT_NE(Effect(helper), nullptr);
	EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(2).m_Target.m_pNode, nullptr);
}

namespace
{
// Looks for the dependent by address in the node's list. It answers whether the node is followed,
// not how many times, so duplicates need a separate check of the count.
bool ParticleHelperFollowedBy(const CMapNode* node, const CMapNode* dependent)
{
	for (int32 i = 0; i < node->GetDependentCount(); ++i)
	{
		if (node->GetDependent(i) == dependent)
			return true;
	}
	return false;
}
} // namespace

TEST_F(ParticleHelperTest, TheOwnerDependsOnEachNodeAControlPointOrTheSnapshotMeshNames)
{
	CParticleHelperRecordingSnapshots snapshots;
	SetParticleSnapshotManager(&snapshots);
	CMapGameDataNode* spot = AddPointEntity("info_target", {{"targetname", "spot"}});
	CMapGameDataNode* far = AddPointEntity("info_target", {{"targetname", "far"}});
	CMapNode* mesh = AddNode("mesh");
	CMapGameDataNode* entity = AddPointEntity("info_particle_system",
		{{"effect_name", "particles/fire.zpcf"}, {"cpoint2", "spot"}, {"cpoint3", "spot"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_EQ(helper->GetControlPointTarget(2), spot);
	EXPECT_TRUE(ParticleHelperFollowedBy(spot, entity));
	EXPECT_FALSE(ParticleHelperFollowedBy(far, entity));

	// Point 2 still names the spot when point 3 moves on.
	entity->SetKeyValue("cpoint3", "far");
	EXPECT_TRUE(ParticleHelperFollowedBy(spot, entity));
	EXPECT_TRUE(ParticleHelperFollowedBy(far, entity));
	entity->SetKeyValue("cpoint2", "nobody");
	EXPECT_FALSE(ParticleHelperFollowedBy(spot, entity));

	// A new definition lets every target go and takes the keys' targets again.
	entity->SetKeyValue("effect_name", "particles/smoke.zpcf");
	EXPECT_TRUE(ParticleHelperFollowedBy(far, entity));
	// The targets are let go and taken again in one step. A count of 1 shows that the old
	// dependency was really dropped and no second one was added.
	EXPECT_EQ(far->GetDependentCount(), 1);

	// The snapshot mesh is followed while the helper holds its snapshot.
	entity->SetKeyValue("snapshot_mesh", std::to_string(mesh->GetNodeID()).c_str());
	EXPECT_TRUE(ParticleHelperFollowedBy(mesh, entity));
	// -1 names no mesh. The helper then gives up its snapshot and has no more reason to follow the
	// node.
	entity->SetKeyValue("snapshot_mesh", "-1");
	EXPECT_FALSE(ParticleHelperFollowedBy(mesh, entity));

	// A helper that goes leaves nothing following on its behalf.
	entity->RemoveAllHelpers(m_pDoc.get());
	EXPECT_FALSE(ParticleHelperFollowedBy(far, entity));
	SetParticleSnapshotManager(nullptr);
}

TEST_F(ParticleHelperTest, ATargetLeavingTheMapRebindsItsPointsAtOnceToWhatTheKeyNamesNow)
{
	CMapGameDataNode* first = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(0, 50, 0));
	CMapGameDataNode* entity =
		AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}, {"cpoint2", "spot"}});
	CParticleHelper* helper = AttachParticle(entity);
	ASSERT_EQ(helper->GetControlPointTarget(2), first);
	// The second entity has the same name, but adding it does not disturb the point, which stays
	// bound to the first until that one is removed.
	CMapGameDataNode* second = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(0, -20, 0));

	// No tick in between: the removal itself tells the owner, so nothing is left bound to the freed node.
	m_pDoc->RemoveObject(first, MAPDOC_REMOVE_EMPTY_PARENT);
	EXPECT_EQ(helper->GetControlPointTarget(2), second);
	ASSERT_NE(Effect(helper), nullptr);
	EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(2).m_Target.m_pNode, second);
	EXPECT_TRUE(ParticleHelperFollowedBy(second, entity));
	// Placing the points by hand shows that the new binding is what gets read: the position is now
	// that of the second entity, at y = -20.
	helper->GetEffectInstance(0)->GetProperty().ApplyControlPoints(Effect(helper));
	ExpectPoint(Effect(helper), 2, Vector(0, -20, 0));

	// With no entity left of the name the point is unbound, again at once.
	m_pDoc->RemoveObject(second, MAPDOC_REMOVE_EMPTY_PARENT);
	EXPECT_EQ(helper->GetControlPointTarget(2), nullptr);
	EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(2).m_Target.m_pNode, nullptr);
	// The handle is cleared as well as the pointer, so a later check for a living target cannot
	// find the old node through it.
	EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(2).m_hNode, DMELEMENT_HANDLE_INVALID);
}

TEST_F(ParticleHelperTest, EachNoticeKindOfAFollowedNodeDoesWhatItsKindAsks)
{
	CParticleHelperRecordingSnapshots snapshots;
	SetParticleSnapshotManager(&snapshots);
	// One row for each notice: which followed node sends it, its kind, and whether the effect has
	// to start again.
	struct Case_t
	{
		const char* m_pName;
		bool m_bMesh; // the followed node is the snapshot mesh, else the target of point 2
		int32 m_nKind;
		bool m_bRestarts;
	};
	// A target restarts the effect only when it has changed, whereas a mesh does so for an inner
	// edit or a move too, because its snapshot is made from the mesh itself and would be out of
	// date.
	const Case_t cases[] = {
		{"target changed", false, MAPNODE_NOTIFY_CHANGED, true},
		{"target changed inside", false, MAPNODE_NOTIFY_INTERNAL, false},
		{"target moved", false, MAPNODE_NOTIFY_TRANSFORMED, false},
		{"target shown or hidden", false, MAPNODE_NOTIFY_VISIBILITY, false},
		{"mesh changed", true, MAPNODE_NOTIFY_CHANGED, true},
		{"mesh edited", true, MAPNODE_NOTIFY_INTERNAL, true},
		{"mesh moved", true, MAPNODE_NOTIFY_TRANSFORMED, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CMapGameDataNode* target = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(0, 9, 0));
		CMapNode* mesh = AddNode("mesh");
		CMapGameDataNode* entity = AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"},
			{"cpoint2", "spot"}, {"snapshot_mesh", std::to_string(mesh->GetNodeID()).c_str()}});
		CParticleHelper* helper = AttachParticle(entity);
		CNewParticleEffect* before = Effect(helper);
		ASSERT_NE(before, nullptr);
		ASSERT_EQ(helper->GetControlPointTarget(2), target);
		ASSERT_EQ(helper->GetSnapshotMeshId(), mesh->GetNodeID());

		(c.m_bMesh ? mesh : static_cast<CMapNode*>(target))->PostUpdate(c.m_nKind);
		// The notice takes effect within PostUpdate, so there is no tick in between. The old
		// effect may still be read, as the manager has not been told to remove marked effects.
		EXPECT_EQ(before->m_bMarkedForRemoval, c.m_bRestarts);
		EXPECT_EQ(Effect(helper) != before, c.m_bRestarts);
		// No kind of a node that stays drops it.
		EXPECT_EQ(helper->GetControlPointTarget(2), target);
		EXPECT_EQ(helper->GetSnapshotMeshId(), mesh->GetNodeID());
		EXPECT_EQ(helper->GetMeshSnapshot(), &snapshots.m_nSnapshot);
		ASSERT_NE(Effect(helper), nullptr);
		EXPECT_EQ(helper->GetEffectInstance(0)->GetBinding(2).m_Target.m_pNode, target);

		// The entity goes first, and its helper with it, so that removing the mesh and the target
		// afterwards finds no follower. The target must go too: otherwise the next round's name
		// spot could find this one.
		m_pDoc->RemoveObject(entity, MAPDOC_REMOVE_EMPTY_PARENT);
		m_pDoc->RemoveObject(mesh, MAPDOC_REMOVE_EMPTY_PARENT);
		m_pDoc->RemoveObject(target, MAPDOC_REMOVE_EMPTY_PARENT);
	}
	SetParticleSnapshotManager(nullptr);
}

TEST_F(ParticleHelperTest, AMovedTargetRestartsTheEffectWithThePointAtItsNewPlace)
{
	CMapGameDataNode* target = AddPointEntity("info_target", {{"targetname", "spot"}}, Vector(0, 9, 0));
	CMapGameDataNode* entity =
		AddPointEntity("info_particle_system", {{"effect_name", "particles/fire.zpcf"}, {"cpoint2", "spot"}});
	CParticleHelper* helper = AttachParticle(entity);
	CNewParticleEffect* before = Effect(helper);
	ASSERT_NE(before, nullptr);
	ExpectPoint(before, 2, Vector(0, 9, 0));

	// Moving a node announces it as changed: the effect starts again from the target's new place.
	target->SetOrigin(Vector(4, 70, 0));
	CNewParticleEffect* after = Effect(helper);
	ASSERT_NE(after, nullptr);
	EXPECT_NE(after, before);
	EXPECT_TRUE(before->m_bMarkedForRemoval);
	EXPECT_EQ(helper->GetControlPointTarget(2), target);
	ExpectPoint(after, 2, Vector(4, 70, 0));
	// The restart is queued on the new effect, so its count becomes 1 only after the queue has
	// run. A count of 1 also shows that one move asks for a single restart.
	after->RunQueuedCalls();
	EXPECT_EQ(State(after).m_nRestarts, 1);
}
