// The properties of mesh nodes through their tool attributes: order and paths of the attribute list, text forms and
// parsing of the cast-shadows, alpha and physics-type values, the hidden "Keep Vertices", baked-lighting removal, the
// smoothing angle's face marking, and the physics type a mesh reports under entities of a fixture game data.
#include "dravikpolymeshtestsupport.h"
#include "kv3fgdtestsupport.h"
#include "maptestfixture.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <toolattributes/basetoolattr.h>

#include <string>
#include <vector>

namespace
{
// The game data is read once, on first use, and shared by the tests after that. It is never
// deleted, so the pointer stays valid for the whole run. Errors in the data are reported as
// failures of the test that calls this first.
CEditorGameConfig& PhysicsFixtureConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error : kv3fgdtest::LoadGameData(
				 *config, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/mapmesh_physics.fgd")))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

// A failed read is recorded as a test failure and the function still returns, with whatever text
// it has. A null text becomes an empty string.
std::string Text(CMapNode* node, const char* name)
{
	CUtlString text;
	EXPECT_TRUE(node->GetAttributeValueAsString(name, &text)) << name;
	return text.Get() ? text.Get() : "";
}

// The first attribute with exactly this name, case included, or null. The local list holds only
// pointers, so the result stays usable after the list is gone.
IBaseToolAttr* Attribute(CMapNode* node, const char* name)
{
	CUtlVector<IBaseToolAttr*> attributes;
	node->GetAttributeTable(&attributes);
	for (IBaseToolAttr* attribute : attributes)
	{
		if (!strcmp(attribute->GetName(), name))
			return attribute;
	}
	return nullptr;
}
} // namespace

class MapMeshPropsTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		// The configuration is set after the base class is ready and taken away before the base
		// class shuts down, so no later test finds it still active.
		SetActiveGameConfig(&PhysicsFixtureConfig());
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		MapWorldTest::TearDown();
	}
	CMapMesh* NewMesh(CMapNode* parent)
	{
		return static_cast<CMapMesh*>(Add(parent, "mesh", "CMapMesh"));
	}
	CMapEntity* NewEntity(const char* className)
	{
		CMapEntity* entity = CMapEntity::CreateNode(DMFILEID_INVALID, "entity", __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		entity->SetClassName(className, false);
		EXPECT_TRUE(m_pWorld->AddChild(entity));
		return entity;
	}
};

TEST_F(MapMeshPropsTest, AttributeListFollowsTheNodeAttributesInItsOrder)
{
	CMapMesh* mesh = NewMesh(m_pWorld);
	CUtlVector<IBaseToolAttr*> nodeAttributes, attributes;
	CMapNode::GetAttributeTable_CMapNode(&nodeAttributes);
	mesh->GetAttributeTable(&attributes);
	// The 14 and 12 add up to the 26 names listed below, which follow directly behind the
	// attributes every node has.
	ASSERT_EQ(attributes.Count(), nodeAttributes.Count() + 14 + 12);
	for (int i = 0; i < nodeAttributes.Count(); ++i)
	{
		// Pointers are compared, so the mesh must hand out the very same attribute objects as the
		// node class and not equal copies.
		EXPECT_EQ(attributes[i], nodeAttributes[i]);
	}
	const char* const expected[] = {"disableShadows", "bakelighting", "cubeMapName", "emissiveLightingEnabled",
		"emissiveLightingBoost", "lightingDummy", "visexclude", "disablemerging", "renderwithdynamic",
		"renderToCubemaps", "keep_vertices", "fademindist", "fademaxdist", "disableHeightDisplacement", "name",
		"smoothingAngle", "rendercolor", "renderAmt", "physicsType", "physicsCollisionProperty", "physicsGroup",
		"physicsInteractsAs", "physicsInteractsWith", "physicsInteractsExclude", "physicsSimplificationOverride",
		"physicsSimplificationError"};
	for (int i = 0; i < 26; ++i)
	{
		EXPECT_STREQ(attributes[nodeAttributes.Count() + i]->GetName(), expected[i]);
	}
	// The help ids differ in their class part: one property is filed under the mesh class and the
	// other under its base.
	EXPECT_STREQ(Attribute(mesh, "physicsInteractsWith")->GetHelpId(),
		"EmbeddedProperty.CMapMesh.physicsInteractsWith");
	EXPECT_STREQ(Attribute(mesh, "fademindist")->GetHelpId(), "EmbeddedProperty.CMapMeshBase.fademindist");
	EXPECT_STREQ(Attribute(mesh, "disableShadows")->GetGroupName(), "Lighting");
	EXPECT_EQ(Attribute(mesh, "disableHeightDisplacement")->GetSortPriority(), -1);
	EXPECT_EQ(Attribute(mesh, "renderAmt")->GetSortPriority(), 2);
	EXPECT_EQ(Attribute(mesh, "physicsGroup")->GetSortPriority(), 1);
}

TEST_F(MapMeshPropsTest, ValuesParseAndPrintInTheirOwnTextForms)
{
	CMapMesh* mesh = NewMesh(m_pWorld);
	struct Case_t
	{
		const char* m_pszAttribute;
		const char* m_pszInput;
		const char* m_pszText;
	};
	// The rows run in order on one mesh, so each starts from what the last one left. The amount is
	// clamped to 0 to 255: 300 gives 255 and -5 gives 0. Physics types are read without regard to
	// case and printed in lower case. An unknown word such as "box" replaces the convex_multi set
	// just before it with the default, so it is not simply ignored.
	const Case_t cases[] = {
		{"disableShadows", "2", "2"},
		{"renderAmt", "300", "255"},
		{"renderAmt", "-5", "0"},
		{"renderAmt", "17", "17"},
		{"physicsType", "CONVEX_MULTI", "convex_multi"},
		{"physicsType", "box", "default"},
		{"physicsType", "mesh", "mesh"},
		{"physicsType", "none", "none"},
	};
	for (const Case_t& c : cases)
	{
		// Setting succeeds for every row, including those whose input is out of range or unknown.
		ASSERT_TRUE(mesh->SetAttributeValueFromString(c.m_pszAttribute, c.m_pszInput)) << c.m_pszAttribute;
		EXPECT_EQ(Text(mesh, c.m_pszAttribute), c.m_pszText) << c.m_pszAttribute << " from " << c.m_pszInput;
	}
	// The members behind the texts.
	ASSERT_TRUE(mesh->SetAttributeValueFromString("disableShadows", "2"));
	EXPECT_EQ(mesh->GetDisableShadows(), DISABLE_SHADOWS_ONLY_REALTIME);
	ASSERT_TRUE(mesh->SetAttributeValueFromString("renderAmt", "300"));
	EXPECT_EQ(mesh->GetRenderAmount(), 255);
	EXPECT_EQ(mesh->GetMeshRenderAlpha(), 255);
	ASSERT_TRUE(mesh->SetAttributeValueFromString("physicsType", "Convex_Multi"));
	EXPECT_EQ(mesh->GetPhysicsTypeSetting(), DRAVIK_MESH_PHYSICS_CONVEX_MULTI);
	ASSERT_TRUE(mesh->SetAttributeValueFromString("physicsType", "box"));
	EXPECT_EQ(mesh->GetPhysicsTypeSetting(), DRAVIK_MESH_PHYSICS_DEFAULT);
	// A number without a name gives an empty string and not null, so callers can print the result
	// directly.
	EXPECT_STREQ(DravikMeshPhysicsTypeToString(7), "");
}

TEST_F(MapMeshPropsTest, KeepVerticesIsOfferedOnlyBelowAnEntity)
{
	CMapMesh* mesh = NewMesh(m_pWorld);
	IBaseToolAttr* keep = Attribute(mesh, "keep_vertices");
	ASSERT_NE(keep, nullptr);
	// The same attribute object is asked before and after the move, so the answer must come from
	// the node's current parent and not from a state kept in the attribute.
	EXPECT_TRUE(keep->IsHiddenByDefault(mesh->GetToolAttrTableInstance()));
	CMapEntity* entity = NewEntity("func_plain");
	mesh->SetParent(entity);
	EXPECT_TRUE(mesh->GetParent() == entity);
	EXPECT_FALSE(keep->IsHiddenByDefault(mesh->GetToolAttrTableInstance()));
}

TEST_F(MapMeshPropsTest, DefaultPhysicsTypeDependsOnTheOwningEntitysClass)
{
	struct Case_t
	{
		const char* m_pszClass; // null: directly under the world
		int32 m_nExpected;
	};
	// Only the world and the polysoup class give the mesh type by default. A class the game data
	// does not know ends up with the same type as a plain one.
	const Case_t cases[] = {
		{nullptr, DRAVIK_MESH_PHYSICS_MESH},
		{"func_single_hull", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE},
		{"func_polysoup", DRAVIK_MESH_PHYSICS_MESH},
		{"func_hulls", DRAVIK_MESH_PHYSICS_CONVEX_MULTI},
		{"func_plain", DRAVIK_MESH_PHYSICS_CONVEX_MULTI},
		{"no_such_class", DRAVIK_MESH_PHYSICS_CONVEX_MULTI},
	};
	for (const Case_t& c : cases)
	{
		// The cast brings both branches to a common node type, since an entity and the world are
		// different classes.
		CMapNode* parent = c.m_pszClass ? static_cast<CMapNode*>(NewEntity(c.m_pszClass)) : m_pWorld;
		CMapMesh* mesh = NewMesh(parent);
		EXPECT_EQ(mesh->GetPhysicsType(), c.m_nExpected) << (c.m_pszClass ? c.m_pszClass : "world");
		// A stored type other than "default" is reported as stored.
		mesh->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_NONE);
		// This holds under every parent in the table, so the owner's class matters only while the
		// stored setting is the default.
		EXPECT_EQ(mesh->GetPhysicsType(), DRAVIK_MESH_PHYSICS_NONE);
	}
}

TEST_F(MapMeshPropsTest, TurningBakedLightingOffDropsPerVertexLightingForGood)
{
	CMapMesh* mesh = NewMesh(m_pWorld);
	DravikMeshTest::Box(mesh->GetMesh());
	mesh->GetMesh().AddExtraAttributeStream(nullptr, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING, false);
	ASSERT_NE(mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING),
		POLYGONMESH_INVALID_STREAM);
	// The path holds just the world, which is the mesh's direct parent.
	CMapInstancePath path;
	path.AddToTail(m_pWorld);
	CNodeInstanceRenderData* record = mesh->GetOrCreateInstanceData(path);
	const PolygonMeshStreamId_t lighting =
		mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	// The instance record gets a buffer under the lighting stream's id, so turning baked lighting
	// off has to cope with instance data as well as with the mesh's own stream.
	ASSERT_TRUE(
		record->GetStreams().SetStream(lighting, CNodeStreamSet::TABLE_FACE_VERTEX, new CStreamDataBuffer<Vector4D>));

	ASSERT_TRUE(mesh->SetAttributeValueFromString("bakelighting", "0"));
	EXPECT_FALSE(mesh->GetBakeLighting());
	EXPECT_EQ(mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING),
		POLYGONMESH_INVALID_STREAM);
	// Turning the setting on again does not bring the stream back, so the lighting is dropped and
	// not merely hidden.
	ASSERT_TRUE(mesh->SetAttributeValueFromString("bakelighting", "1"));
	EXPECT_EQ(mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING),
		POLYGONMESH_INVALID_STREAM);
}

TEST_F(MapMeshPropsTest, ChangingTheSmoothingAngleMarksEveryFaceOnlyWhenItChanges)
{
	CMapMesh* mesh = NewMesh(m_pWorld);
	DravikMeshTest::Box(mesh->GetMesh());
	// The starting angle is set on the mesh before the listener is attached, so this change is not
	// recorded. It differs from 60, which makes the next call a real change.
	mesh->GetMesh().SetSmoothingAngle(40.0f, false);
	DravikMeshTest::CRecordingListener listener;
	mesh->GetMesh().SetChangeListener(&listener);

	mesh->SetSmoothingAngle(60.0f);
	// The change must arrive as one finished edit naming all six faces, not as one edit per face.
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Faces.size(), 6u);
	for (uint32 mask : listener.m_Finished[0].m_Masks)
	{
		// Only this one bit is required, and a face may carry others in its mask.
		EXPECT_NE(mask & 8u, 0u);
	}
	listener.m_Finished.clear();
	mesh->SetSmoothingAngle(60.0f);
	// Setting the same angle again may finish an edit or none at all; what counts is that no face
	// is named in it.
	for (const auto& finished : listener.m_Finished)
	{
		EXPECT_TRUE(finished.m_Faces.empty());
	}
	// The listener is a local object, so the mesh gets its node back as listener before the local
	// one is destroyed. Otherwise the mesh would keep a pointer to a dead object.
	mesh->GetMesh().SetChangeListener(mesh);
}
