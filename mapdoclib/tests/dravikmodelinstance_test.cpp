// The editor's model instance of map nodes: creation and placement, the shadow and cloth rules, the hooks answered
// without helper or node, the console variables, and the per-draw material remap and vertex streams of the helper's
// override data.
#include "modelhelpertestsupport.h"
#include "overridestreamtestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/render/dravikmodelinstance.h>
#include <toolrenderutils/tooltagcolortable.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/interface.h>
#include <rendertestsupport/testtaggedassets.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolassetsystem.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <memory>
#include <vector>

namespace
{
// Fixture over the box model. Tests take either the instance a helper made, which belongs to that
// helper, or one they create and own themselves. The split matters because many answers come from
// the helper and fall back to the node or to a neutral value without one.
class DravikModelInstanceTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		// The resource is borrowed from the fixture's resource system, and its status is set by
		// hand so that instances are created over one that counts as loaded.
		m_pBoxResource = m_Resources.Get("models/box.zmdl");
		m_pBoxResource->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
	}
	// A helper-less instance of the box for a node.
	std::unique_ptr<CDravikModelInstance> Plain(CMapNode* node, int32 flags = 0)
	{
		// The caller owns what Create returns. Without a helper the node must be passed in, and
		// the zero placement with unit scale lets a test start from an identity transform.
		return std::unique_ptr<CDravikModelInstance>(CDravikModelInstance::Create(nullptr, m_pBoxResource, node, flags,
			"", Vector(0, 0, 0), QAngle(0, 0, 0), Vector(1, 1, 1)));
	}
	CMapEntity* AddEntity(const char* className)
	{
		auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", className));
		// The class rules read this key, not the C++ type: all entities made here are CMapEntity,
		// whichever class they stand for. It is set before the entity joins the document.
		entity->SetKeyValue("classname", className);
		m_pDoc->AddObject(entity, nullptr);
		return entity;
	}

	ToolResource_t* m_pBoxResource = nullptr;
};

TEST_F(DravikModelInstanceTest, CreateStoresPlacementAndTakesTheHelpersOwner)
{
	// A valid node is not enough: without a model resource Create answers null instead of an empty
	// instance.
	EXPECT_EQ(CDravikModelInstance::Create(nullptr, nullptr, m_pEntity, 0, "", Vector(1, 2, 3), QAngle(0, 0, 0),
				  Vector(1, 1, 1)),
		nullptr);

	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	CDravikModelInstance* instance = helper->GetInstance();
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->GetHelper(), helper);
	EXPECT_EQ(instance->GetNode(), m_pEntity);
	EXPECT_EQ(instance->GetModelHandle(), m_pBoxResource);

	// The node argument is null on purpose. The instance must take m_pEntity from the helper, as
	// the GetNode check below shows. 0x200 is the vertex-stream flag.
	std::unique_ptr<CDravikModelInstance> placed(CDravikModelInstance::Create(helper, m_pBoxResource, nullptr, 0x200,
		"idle", Vector(1, 2, 3), QAngle(10, 20, 30), Vector(2, 3, 4)));
	ASSERT_NE(placed, nullptr);
	EXPECT_EQ(placed->GetNode(), m_pEntity);
	EXPECT_TRUE(placed->HasFlags(TOOL_MODEL_INSTANCE_VERTEX_STREAMS));
	float origin[3], angles[3], scale[3];
	placed->GetOrigin(origin);
	placed->GetAngles(angles);
	placed->GetScale(scale);
	// One component of each triple is enough here, each from a different position, so swapped
	// arguments or a wrong order would show: 3 is the origin's z, 20 the yaw, 2 the x scale.
	EXPECT_EQ(origin[2], 3.0f);
	EXPECT_EQ(angles[1], 20.0f);
	EXPECT_EQ(scale[0], 2.0f);
	// The setters store and nothing else.
	placed->SetOrigin(5.0f, 6.0f, 7.0f);
	EXPECT_EQ(placed->GetOrigin(), Vector(5, 6, 7));
}

// The order is visible only because the scale is uneven. (1, 0, 0) is scaled to (2, 0, 0) and yaw
// 90 turns it to (0, 2, 0). Rotating first would give (0, 1, 0), which the y scale of 1 leaves
// alone.
TEST_F(DravikModelInstanceTest, WorldTransformScalesThenRotatesThenMoves)
{
	std::unique_ptr<CDravikModelInstance> instance = Plain(nullptr);
	ASSERT_NE(instance, nullptr);
	instance->SetScale(2.0f, 1.0f, 1.0f);
	instance->SetAngles(0.0f, 90.0f, 0.0f);
	matrix3x4_t transform;
	instance->GetWorldTransform(transform);
	const Vector rotated = Matrix3x4TransformPoint(transform, Vector(1, 0, 0));
	EXPECT_NEAR(rotated.x, 0.0f, 1e-5f);
	EXPECT_NEAR(rotated.y, 2.0f, 1e-5f);
	EXPECT_NEAR(rotated.z, 0.0f, 1e-5f);
	instance->SetOrigin(10.0f, 20.0f, 30.0f);
	// The matrix is a snapshot, so it has to be fetched again after SetOrigin. The move comes last
	// and is neither scaled nor turned: (0, 2, 0) + (10, 20, 30) = (10, 22, 30).
	instance->GetWorldTransform(transform);
	const Vector moved = Matrix3x4TransformPoint(transform, Vector(1, 0, 0));
	EXPECT_NEAR(moved.x, 10.0f, 1e-5f);
	EXPECT_NEAR(moved.y, 22.0f, 1e-5f);
	EXPECT_NEAR(moved.z, 30.0f, 1e-5f);
}

// With "lightmapstatic" 2, the odd "disableshadows" values listed give mode 1 and the even ones
// mode 2, so "5" gives 1 and "0" gives 2. With "lightmapstatic" 0 or 1 the mode is the
// "disableshadows" value itself.
TEST_F(DravikModelInstanceTest, ShadowModeFollowsLightmapStaticAndDisableShadows)
{
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	const struct
	{
		const char* m_pLightmapStatic;
		const char* m_pDisableShadows;
		int32 m_nMode;
	} cases[] = {{"2", "0", 2}, {"2", "1", 1}, {"2", "2", 2}, {"2", "5", 1}, {"2", "3", 1}, {"0", "3", 3},
		{"1", "2", 2}, {"0", "0", 0}};
	for (const auto& c : cases)
	{
		// One helper serves all rows, so both keys are written each time; otherwise a row would
		// depend on the one before it.
		helper->OnKeyValueChanged("lightmapstatic", c.m_pLightmapStatic);
		helper->OnKeyValueChanged("disableshadows", c.m_pDisableShadows);
		EXPECT_EQ(helper->GetInstance()->GetShadowMode(nullptr, nullptr, nullptr), c.m_nMode)
			<< c.m_pLightmapStatic << " " << c.m_pDisableShadows;
	}
}

// A tree simulates only when "cloth" is "1", and a static prop does not even then. The STATIC_PROP
// row shows that the static rule is no exact comparison with "prop_static", unlike the tree rule.
// Other classes simulate without any key.
TEST_F(DravikModelInstanceTest, ClothRulesByEntityClass)
{
	const struct
	{
		const char* m_pClass;
		const char* m_pCloth; // null: no key
		bool m_bSimulates;
	} cases[] = {
		{"ent_orra_tree", "1", true},
		{"ent_orra_tree", "0", false},
		{"ent_orra_tree", nullptr, false},
		{"prop_static", "1", false},
		{"STATIC_PROP", nullptr, false},
		{"prop_dynamic", nullptr, true},
		{"ENT_ORRA_TREE", nullptr, true}, // only the exact name is a tree
	};
	for (const auto& c : cases)
	{
		// A new entity for each row, so a "cloth" key set for one row cannot leak into a later row
		// that expects none.
		CMapEntity* entity = AddEntity(c.m_pClass);
		if (c.m_pCloth)
			entity->SetKeyValue("cloth", c.m_pCloth);
		EXPECT_EQ(Plain(entity)->ShouldSimulateSoftbody(), c.m_bSimulates) << c.m_pClass;
	}

	// An entity without its key element simulates; a node that is no entity, or none, does not.
	CMapEntity* bare = AddEntity("prop_static");
	// With its keys this class would not simulate, as the table shows. Destroying the element
	// takes the class name away as well, so the instance falls back to simulating.
	bare->DestroyEntityPropertiesElement();
	EXPECT_TRUE(Plain(bare)->ShouldSimulateSoftbody());
	EXPECT_FALSE(Plain(m_pEntity)->ShouldSimulateSoftbody());
	EXPECT_FALSE(Plain(nullptr)->ShouldSimulateSoftbody());
	// Outside a document nothing simulates.
	auto* loose = static_cast<CMapEntity*>(MakeNode("CMapEntity", "loose"));
	// In the table the same class simulates without a key. The difference here is that this entity
	// was never added to the document.
	loose->SetKeyValue("classname", "prop_dynamic");
	EXPECT_FALSE(Plain(loose)->ShouldSimulateSoftbody());
}

// "solid" hides the physics overlay at "0" but not at "6", nor when the key is absent, so a
// missing key must not be read as zero.
TEST_F(DravikModelInstanceTest, EntityKeysAnswerStaticPropAndPhysicsOverlay)
{
	CMapEntity* prop = AddEntity("prop_static");
	EXPECT_TRUE(Plain(prop)->IsStaticProp());
	EXPECT_FALSE(Plain(prop)->HidePhysicsOverlay());
	prop->SetKeyValue("solid", "0");
	EXPECT_TRUE(Plain(prop)->HidePhysicsOverlay());
	prop->SetKeyValue("solid", "6");
	EXPECT_FALSE(Plain(prop)->HidePhysicsOverlay());
	EXPECT_FALSE(Plain(AddEntity("prop_dynamic"))->IsStaticProp());
	EXPECT_FALSE(Plain(m_pEntity)->IsStaticProp());
}

// Pins the answers used when no helper supplies keys. A fade distance of -1 stands for no value,
// which 0 could not do, being a possible distance.
TEST_F(DravikModelInstanceTest, AHelperlessInstanceDrawsWithTheNeutralAnswers)
{
	CMapNode* locator = MakeNode("CMapLocator", "locator");
	m_pDoc->AddObject(locator, nullptr);
	std::unique_ptr<CDravikModelInstance> instance = Plain(locator);
	ASSERT_NE(instance, nullptr);
	EXPECT_TRUE(instance->ShouldDraw());
	EXPECT_EQ(instance->GetShadowMode(nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(instance->GetFadeMinDistance(), -1.0f);
	EXPECT_EQ(instance->GetFadeMaxDistance(), -1.0f);
	EXPECT_FALSE(instance->IsEmissive());
	EXPECT_EQ(instance->GetEmissiveLightingBoost(), 0.0f);
	EXPECT_FALSE(instance->ShouldRenderToCubemaps());
	EXPECT_FALSE(instance->IsEditorOnlyModel());
	// The node's own renderable stands in for the helper's, so the instance still has something to
	// draw into.
	EXPECT_EQ(instance->GetToolRenderable(), &locator->GetToolRenderable());
	// Without the vertex-stream flag and a helper, the material is unchanged.
	int dummy = 0;
	// The handle is only compared, so the address of a local serves as a unique non-null value. It
	// points to no real resource and must not be dereferenced.
	ResourceHandle_t material = reinterpret_cast<ResourceHandle_t>(&dummy);
	ResourceHandle_t out = nullptr;
	instance->RemapDrawMaterial(out, nullptr, material);
	EXPECT_EQ(out, material);
}

TEST_F(DravikModelInstanceTest, TintIsTheTagColourOfTheModelWhileTheViewsTableIsEnabled)
{
	rendertest::CTaggedAssets assets;
	assets.m_Assets.emplace("models/box.zmdl", rendertest::CTaggedAsset({7}));
	// The asset system is a global pointer to a local object here, which is why the test sets it
	// back to null at its end.
	SetToolAssetSystem(&assets);
	CToolTagColorTable tags;
	// Three different colours tell the sources apart: this global default, the set's default and
	// the tag's entry. The global one must not appear in any result below, because the current set
	// has a default of its own.
	tags.SetGlobalDefaultColor(0xFF0000FFu);
	const int set = tags.AddTagSet(0xFF00FF00u);
	tags.AddTagSetEntry(set, 7, 0xFF332211u);
	tags.SetCurrentTagSet(set);
	rendertest::CTestRenderHost host;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CToolRenderContext context(&host, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
	std::unique_ptr<CDravikModelInstance> box = Plain(m_pEntity);
	// The same model under a second resource name without tags. Any difference in colour between
	// the two instances therefore comes from the name and not from the model.
	m_Resources.Add("models/untagged.zmdl", m_pBox.get(), true);
	std::unique_ptr<CDravikModelInstance> untagged(CDravikModelInstance::Create(nullptr,
		m_Resources.Get("models/untagged.zmdl"), m_pEntity, 0, "", Vector(0, 0, 0), QAngle(0, 0, 0), Vector(1, 1, 1)));
	ASSERT_TRUE(box && untagged);

	// Without a table in the view (or a context) there is no tint.
	uint32 color = 0;
	// A false answer leaves the output untouched, so the colour is still the 0 it started with
	// after both calls.
	EXPECT_FALSE(box->GetTintColor(&context, &color));
	EXPECT_FALSE(box->GetTintColor(nullptr, &color));
	EXPECT_EQ(color, 0u);

	// With it, the colour of the model's resource name: its tag's colour, else the set's default.
	host.m_Extensions[TOOL_TAG_COLOR_EXTENSION] = &tags;
	// The table was added to the host after the context was made, so it is looked up at each call.
	// Tag 7 has an entry in the current set, which gives 0xFF332211.
	ASSERT_TRUE(box->GetTintColor(&context, &color));
	EXPECT_EQ(color, 0xFF332211u);
	ASSERT_TRUE(untagged->GetTintColor(&context, &color));
	EXPECT_EQ(color, 0xFF00FF00u);

	// A table switched off tints nothing.
	tags.SetEnabled(false);
	// Cleared because the previous call left the set's default colour in it; otherwise the check
	// for an untouched output would fail.
	color = 0;
	EXPECT_FALSE(box->GetTintColor(&context, &color));
	EXPECT_EQ(color, 0u);
	SetToolAssetSystem(nullptr);
}

TEST_F(DravikModelInstanceTest, DebugNameNamesTheNodeAndAnEntitysName)
{
	CMapEntity* entity = AddEntity("prop_dynamic");
	entity->SetName("crate_1");
	CBufferString name;
	Plain(entity)->GetDebugName(&name);
	// The name follows the node's id because the node is an entity. The locator below was made
	// with a name too, yet its text ends after the brace and the space, which stays.
	EXPECT_EQ(std::string(name.Get()), "{Dravik node " + std::to_string(entity->GetNodeID()) + "} crate_1");

	CMapNode* locator = MakeNode("CMapLocator", "locator");
	m_pDoc->AddObject(locator, nullptr);
	CBufferString plain;
	Plain(locator)->GetDebugName(&plain);
	EXPECT_EQ(std::string(plain.Get()), "{Dravik node " + std::to_string(locator->GetNodeID()) + "} ");

	CBufferString none;
	Plain(nullptr)->GetDebugName(&none);
	EXPECT_STREQ(none.Get(), "");
}

TEST_F(DravikModelInstanceTest, SkeletonAndTrianglesFollowTheirConsoleVariables)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The global store has to be in place before the registrar runs, since registering is what
	// makes the variables valid and findable by name.
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	ASSERT_TRUE(dravik_draw_model_skeleton.IsValid());
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	CDravikModelInstance* instance = helper->GetInstance();
	std::unique_ptr<CDravikModelInstance> plain = Plain(m_pEntity);

	EXPECT_FALSE(instance->ShowSkeleton());
	EXPECT_FALSE(instance->ShowTriangles());
	store->SetConVarValueFromText(store->FindConVar("dravik_draw_model_skeleton"), "1");
	store->SetConVarValueFromText(store->FindConVar("dravik_draw_model_raytrace_data"), "1");
	EXPECT_FALSE(instance->ShowSkeleton()); // not selected
	// The ray-trace triangles depend on their variable alone, whereas the skeleton also needs a
	// selected owner.
	EXPECT_TRUE(instance->ShowTriangles());
	m_pEntity->SetSelected(1);
	EXPECT_TRUE(instance->ShowSkeleton());
	// This instance has the same node, selected at this point, so only the missing helper keeps
	// the skeleton off.
	EXPECT_FALSE(plain->ShowSkeleton()); // no helper
	m_pEntity->SetSelected(0);
	// The values live in the shared store, not in the test, so they are put back before the global
	// pointer is cleared.
	store->SetConVarValueFromText(store->FindConVar("dravik_draw_model_skeleton"), "0");
	store->SetConVarValueFromText(store->FindConVar("dravik_draw_model_raytrace_data"), "0");
	g_pCVar = nullptr;
}

// The remaps form a chain: the helper's turn the model's own material into helperTo, and the
// record found by the draw's path then turns that into its own target. Both records map from
// helperTo and not from the own material, so they take effect only if the helper's step ran first.
TEST_F(DravikModelInstanceTest, DrawMaterialGoesThroughTheHelperRemapsThenTheDrawsRecord)
{
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	CDravikModelInstance* instance = helper->GetInstance();
	modeltest::CTestMaterials& materials = modeltest::SharedTestMaterials();
	ResourceHandle_t own = m_pBox->GetDrawCall(0, 0)->m_hMaterial;
	ResourceHandle_t helperTo = materials.Get("materials/helper.zmat");
	ResourceHandle_t placedTo = materials.Get("materials/placed.zmat");
	ResourceHandle_t directTo = materials.Get("materials/direct.zmat");
	{
		CUtlVector<ResourceHandle_t> from, to;
		from.AddToTail(own);
		to.AddToTail(helperTo);
		helper->GetMaterialRemaps().Set(from, to);
	}
	ToolRenderItem_t item;
	// The path has an id before the entity's, as for a node drawn through another one. The second
	// record, under the entity's id alone, is the direct placement.
	item.m_Path.AddToTail(4);
	item.m_Path.AddToTail(m_pEntity->GetNodeID());
	{
		CUtlVector<ResourceHandle_t> from, to;
		from.AddToTail(helperTo);
		to.AddToTail(placedTo);
		helper->GetOrCreateInstanceData(item.m_Path)->GetMaterialRemap().Set(from, to);
	}
	{
		CMapNodeIdPath direct;
		direct.AddToTail(m_pEntity->GetNodeID());
		CUtlVector<ResourceHandle_t> from, to;
		from.AddToTail(helperTo);
		to.AddToTail(directTo);
		helper->GetOrCreateInstanceData(direct)->GetMaterialRemap().Set(from, to);
	}
	ResourceHandle_t out = nullptr;
	instance->RemapDrawMaterial(out, &item, own);
	EXPECT_EQ(out, placedTo);
	// Without a render item there is no path to look up, so the record of the node's own
	// one-element path applies.
	instance->RemapDrawMaterial(out, nullptr, own);
	EXPECT_EQ(out, directTo);
	ToolRenderItem_t unknown;
	unknown.m_Path.AddToTail(99);
	// No record exists for path 99, so the chain stops after the helper's step.
	instance->RemapDrawMaterial(out, &unknown, own);
	EXPECT_EQ(out, helperTo);
	ResourceHandle_t other = m_pBox->GetDrawCall(1, 0)->m_hMaterial;
	// The second mesh's material is in neither list and passes through unchanged, even with a path
	// that has a record.
	instance->RemapDrawMaterial(out, &item, other);
	EXPECT_EQ(out, other);
}

TEST_F(DravikModelInstanceTest, DrawAttributesHandTheDrawsAndTheHelpersStreamsOnlyWithTheStreamFlag)
{
	CStreamUploadServices uploads(true);
	uploads.AcceptMaterialsOf(*m_pBox, {"PerVertexLighting", "VertexPaintBlendParams"});
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	ResourceHandle_t material = m_pBox->GetDrawCall(0, 0)->m_hMaterial;
	const float values[4] = {1, 2, 3, 4};
	ToolRenderItem_t item;
	item.m_Path.AddToTail(m_pEntity->GetNodeID());
	// The draw's own record carries a stream for draw call 1, while the record of the empty path
	// carries one for draw call 0. The different numbers let the final checks tell which record
	// each stream came from.
	helper->GetOrCreateInstanceData(item.m_Path)->UpdateVertexBuffer(material, 0, 1, "PerVertexLighting", values, 1,
		nullptr);
	helper->GetOrCreateInstanceData(CMapNodeIdPath())
		->UpdateVertexBuffer(material, 0, 0, "VertexPaintBlendParams", values, 1, nullptr);

	int modelMesh = 0;
	SceneObjectDrawNode_t node{nullptr, &modelMesh, 0, 2, 0};
	CSceneObject object;
	object.m_nFlags2 = 0x2;
	object.m_pDrawNodes = &node;

	// Both instances share the helper, the item and the scene object and differ only in the flag,
	// so the empty result comes from the flag and not from absent streams.
	std::unique_ptr<CDravikModelInstance> without(CDravikModelInstance::Create(helper, m_pBoxResource, nullptr, 0, "",
		Vector(0, 0, 0), QAngle(0, 0, 0), Vector(1, 1, 1)));
	without->SetupDrawAttributes(&item, &object);
	EXPECT_TRUE(uploads.m_Services.Scene().GetDrawNodeStreams().empty());

	std::unique_ptr<CDravikModelInstance> with(CDravikModelInstance::Create(helper, m_pBoxResource, nullptr, 0x200, "",
		Vector(0, 0, 0), QAngle(0, 0, 0), Vector(1, 1, 1)));
	with->SetupDrawAttributes(&item, &object);
	// The draw node is a local of this test, so the object lets go of it before its destructor
	// runs.
	object.m_pDrawNodes = nullptr;
	const auto& calls = uploads.m_Services.Scene().GetDrawNodeStreams();
	// Both records' streams arrive in a single call for the node: the draw's first, with index 1,
	// then the one of the empty path, with index 0.
	ASSERT_EQ(calls.size(), 1u);
	ASSERT_EQ(calls[0].m_Streams.size(), 2u);
	EXPECT_EQ(calls[0].m_Streams[0].m_nDrawIndex, 1);
	EXPECT_EQ(calls[0].m_Streams[1].m_nDrawIndex, 0);
}
} // namespace

namespace
{
class DravikModelInstanceEventsTest : public DravikModelInstanceTest
{
protected:
	// The listener is a plain function, so the fixture travels as the untyped pointer given at
	// registration. One event can list several nodes, so m_ListChanges counts nodes and not
	// events.
	static void RecordListChange(void* self, const EventMapNodeAttributeListChanged_t* event)
	{
		for (int32 i = 0; i < event->m_nCount; ++i)
			static_cast<DravikModelInstanceEventsTest*>(self)->m_ListChanges.push_back(event->m_pNodes[i]);
	}
	std::vector<CMapNode*> m_ListChanges;
};

TEST_F(DravikModelInstanceEventsTest, AReloadedModelTellsTheDocumentUnlessEventsAreSuppressed)
{
	m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeAttributeListChanged_t>(&RecordListChange, this);
	std::unique_ptr<CDravikModelInstance> instance = Plain(m_pEntity);
	instance->OnModelReloaded();
	ASSERT_EQ(m_ListChanges.size(), 1u);
	EXPECT_EQ(m_ListChanges[0], m_pEntity);
	m_pDoc->PushEventSuppression();
	instance->OnModelReloaded();
	m_pDoc->PopEventSuppression();
	// Checked after the suppression has ended: the notification is dropped, not held back and
	// delivered on the pop.
	EXPECT_EQ(m_ListChanges.size(), 1u);
	// Without a node nothing is told.
	Plain(nullptr)->OnModelReloaded();
	EXPECT_EQ(m_ListChanges.size(), 1u);
	// Takes the same function and pointer pair as the registration, since the dispatcher was given
	// a raw pointer to the fixture.
	m_pDoc->GetToolEventDispatcher()->RemoveListener<EventMapNodeAttributeListChanged_t>(&RecordListChange, this);
}

TEST_F(DravikModelInstanceTest, ChangesAndPosesRefreshTheHelperAndMarkTheNode)
{
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	// Making the helper may already have marked it, so the flags are cleared first; the bit seen
	// below then comes from OnInstanceChanged.
	helper->ClearRenderDirtyFlags();
	helper->GetInstance()->OnInstanceChanged();
	EXPECT_NE(helper->GetRenderDirtyFlags() & 1u, 0u);
	// With neither helper nor node, each of these must answer with nothing instead of reaching
	// through a null pointer.
	EXPECT_FALSE(Plain(nullptr)->GetDeformation());
	EXPECT_EQ(Plain(nullptr)->GetRenderFlags(nullptr), 0u);
	EXPECT_EQ(Plain(nullptr)->GetToolRenderable(), nullptr);
	// With a helper its renderable is used, not the node's, so the dirty marks and the drawing
	// meet on the same object.
	EXPECT_EQ(helper->GetInstance()->GetToolRenderable(), &helper->GetToolRenderable());
}

TEST_F(DravikModelInstanceTest, EditorOptionsAnswerPhysicsToolMaterialsAndRootMotion)
{
	// The options are shared by the whole process. The answers are compared with the options
	// themselves and not with constants, so the test holds for any defaults except the one
	// asserted below.
	CEditorOptions& options = GetEditorOptions();
	std::unique_ptr<CDravikModelInstance> instance = Plain(m_pEntity);
	EXPECT_EQ(instance->ShowPhysics(), options.GetShowCollisionModels());
	EXPECT_EQ(instance->UseRootTransform(matrix3x4_t()), options.GetPreviewMotionExtraction());
	EXPECT_EQ(instance->GetEditorViewFlag(), options.GetModelInstanceHostFlag());
	ASSERT_TRUE(options.GetToolsMaterialsVisible());
	// While tools materials are visible, only the game-objects-only option can hide them. Once
	// they are switched off, the answer is true whatever that option says.
	EXPECT_EQ(instance->ShouldHideToolsMaterials(), options.GetShowGameObjectsOnly());
	options.SetToolsMaterialsVisible(false);
	EXPECT_TRUE(instance->ShouldHideToolsMaterials());
	options.SetToolsMaterialsVisible(true);
}
} // namespace

namespace
{
// ShouldSkipDraw does more than answer: when it skips the model of an unselected owner it also
// draws the replacement box into the context. Calling it twice for one drawing would therefore add
// a second box.
TEST_F(DravikModelInstanceTest, OrthographicViewsWithoutModelsDrawUnselectedOwnersAsGreyBoxes)
{
	rendertest::CScopedRenderServices services;
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	CDravikModelInstance* instance = helper->GetInstance();
	std::unique_ptr<CDravikModelInstance> plain = Plain(m_pEntity);
	CEditorOptions& options = GetEditorOptions();
	rendertest::CTestRenderHost host;
	host.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
	rendertest::CTestDrawing drawing(&host);

	// Models drawn: nothing is skipped.
	ASSERT_TRUE(options.GetDrawModels());
	EXPECT_FALSE(instance->ShouldSkipDraw(&drawing.Context()));
	options.SetDrawModels(false);
	EXPECT_TRUE(instance->ShouldSkipDraw(&drawing.Context()));
	// The line list is put back together into boxes, which must give exactly one, in grey and with
	// the owner's display bounds.
	const std::vector<rendertest::DrawnBox_t> boxes =
		rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)));
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0].m_nColor, 0xff808080u);
	Vector mins, maxs;
	helper->GetOwnerDisplayBounds(&mins, &maxs);
	EXPECT_EQ(boxes[0].m_vMins, mins);
	EXPECT_EQ(boxes[0].m_vMaxs, maxs);

	// A selected owner draws its model; without a helper nothing is drawn and the model is skipped.
	drawing.Reset();
	m_pEntity->SetSelected(1);
	EXPECT_FALSE(instance->ShouldSkipDraw(&drawing.Context()));
	m_pEntity->SetSelected(0);
	// The owner is unselected again, so the model is skipped, but without a helper there are no
	// display bounds to draw a box from.
	EXPECT_TRUE(plain->ShouldSkipDraw(&drawing.Context()));
	// The reset dropped the earlier box, so an empty list proves that neither of the two calls
	// since then drew one.
	EXPECT_TRUE(rendertest::VertexListsOf(drawing.List()).empty());

	// Perspective views never skip.
	rendertest::CTestRenderHost perspective;
	rendertest::CTestDrawing perspectiveDrawing(&perspective);
	// Drawing of models is still switched off here, so the answer comes from the projection alone.
	EXPECT_FALSE(instance->ShouldSkipDraw(&perspectiveDrawing.Context()));
	// Restores the shared option for the tests that follow.
	options.SetDrawModels(true);
}
} // namespace
