// The node adapter's forwarding operations as the map builder uses them: builder meshes of a node and of a subtree,
// physics settings, the entity's exported text, class and build mode, the lighting origin, a mesh's material names
// and the document's filter switch.
#include "gamedatanodetestsupport.h"
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/mapnodedataprovider.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <string>
#include <vector>

namespace
{
class MapNodeDataProviderOpsTest : public GameDataNodeDocTest
{
protected:
	// A box mesh named by its collision group, so a builder record tells which node made it.
	CMapMesh* AddMesh(const char* group, CMapNode* parent = nullptr, const Vector& mins = Vector(0, 0, 0))
	{
		// The group string doubles as the node name. The cast is unchecked and relies on MakeNode
		// giving back a CMapMesh for this class name.
		auto* mesh = static_cast<CMapMesh*>(MakeNode("CMapMesh", group));
		// The box is 8 units wide on each axis, so mins (16, 0, 0) gives maxs (24, 8, 8). Tests
		// pass different mins to keep their boxes apart.
		MapMeshTest::FillBox(mesh, mins, mins + Vector(8, 8, 8));
		mesh->SetPhysicsGroup(group);
		m_pDoc->AddObject(mesh, parent);
		return mesh;
	}

	CMapEntity* AddMapEntity(const char* className, const char* targetName = nullptr, CMapNode* parent = nullptr)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		// The entity joins the document before its keys are set, so the class name and target name
		// arrive as changes to a node that is already in the tree.
		m_pDoc->AddObject(entity, parent);
		entity->SetKeyValue("classname", className);
		if (targetName)
			entity->SetKeyValue("targetname", targetName);
		return entity;
	}

	static std::vector<std::string> Groups(const CUtlVector<BuilderMeshRecord_t>& records)
	{
		std::vector<std::string> out;
		// A record without a group becomes an empty string, because a std::string must not be
		// built from a null pointer. The order of the records is kept, so callers can compare
		// whole lists.
		for (const BuilderMeshRecord_t& record : records)
			out.emplace_back(record.m_CollisionGroup.Get() ? record.m_CollisionGroup.Get() : "");
		return out;
	}

	static std::string Export(IDravikMapNode* adapter, bool* written)
	{
		// KeyValues frees itself through deleteThis and not through delete. By then the text is
		// already in the buffer, and the string takes its length from TellMaxPut, so it needs no
		// terminating zero.
		KeyValues* block = new KeyValues("entity");
		*written = adapter->WriteKeyValues(block);
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		block->RecursiveSaveToFile(buf, 0);
		block->deleteThis();
		return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
	}

	// One set serves the whole test, so repeated Get calls for a node reach the same adapter.
	CMapNodeDataProviderSet m_Set;
};
} // namespace

TEST_F(MapNodeDataProviderOpsTest, BuilderRecordsOfAMeshAreTheNodesOwn)
{
	CMapMesh* mesh = AddMesh("walls", nullptr, Vector(16, 0, 0));
	mesh->SetPhysicsCollisionProperty("stone");

	// The node is converted once directly and once through its adapter, and the direct result is
	// the yardstick. Each call fills its own list, so neither can hide records missing from the
	// other.
	CUtlVector<BuilderMeshRecord_t> direct, adapted;
	ASSERT_TRUE(mesh->ConvertMeshForBuilder(0, 0, &direct));
	ASSERT_TRUE(m_Set.Get(mesh)->ConvertMeshForBuilder(0, 0, &adapted));
	ASSERT_EQ(adapted.Count(), direct.Count());
	// Two empty lists would also have equal counts. This stops the test before it reads element 0
	// of an empty list.
	ASSERT_GT(adapted.Count(), 0);
	EXPECT_STREQ(adapted[0].m_CollisionGroup.Get(), "walls");
	EXPECT_STREQ(adapted[0].m_CollisionProperty.Get(), "stone");
	EXPECT_EQ(adapted[0].m_MeshData.TellMaxPut(), direct[0].m_MeshData.TellMaxPut());
	// Element ids differ between two conversions, the size of the serialised mesh does not.
	EXPECT_GT(adapted[0].m_MeshData.TellMaxPut(), 0);

	// A node that makes no meshes answers false and adds nothing.
	CMapNode* plain = AddNode("plain");
	CUtlVector<BuilderMeshRecord_t> none;
	EXPECT_FALSE(m_Set.Get(plain)->ConvertMeshForBuilder(0, 0, &none));
	EXPECT_EQ(none.Count(), 0);
}

TEST_F(MapNodeDataProviderOpsTest, CollectedBuilderMeshesFollowTheVisibleSubtreeInOrder)
{
	// The tree under the world is first, group with inner and hidden_inner, hidden, last. A
	// depth-first walk that skips hidden nodes therefore gives first, inner, last.
	AddMesh("first");
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	AddMesh("inner", group, Vector(32, 0, 0));
	CMapMesh* hiddenInner = AddMesh("hidden_inner", group, Vector(64, 0, 0));
	// This mesh is hidden below a visible group, while the later one is hidden directly below the
	// world, so the visibility test is needed at both depths.
	hiddenInner->SetVisible(false);
	CMapMesh* hidden = AddMesh("hidden");
	hidden->SetVisible(false);
	AddMesh("last", nullptr, Vector(0, 32, 0));

	CUtlVector<BuilderMeshRecord_t> records;
	// The list starts with one record of its own. A collection that emptied the list first would
	// lose it, and the expected "kept" at the front would be missing.
	records.AddToTail();
	records[0].m_CollisionGroup = "kept";
	m_Set.Get(m_pDoc->GetWorld())->CollectBuilderMeshes(0, &records);
	EXPECT_EQ(Groups(records), (std::vector<std::string>{"kept", "first", "inner", "last"}))
		<< "appended after what the list held; hidden nodes and hidden descendants are left out";
}

TEST_F(MapNodeDataProviderOpsTest, PhysicsSettingsAreForwarded)
{
	CMapMesh* mesh = AddMesh("debris");
	mesh->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_CONVEX_MULTI);
	mesh->SetPhysicsCollisionProperty("metal");
	mesh->SetPhysicsInteractsAs("a_as");
	mesh->SetPhysicsInteractsWith("a_with");
	mesh->SetPhysicsInteractsExclude("a_exclude");
	mesh->SetPhysicsSimplificationOverride(true);
	mesh->SetPhysicsSimplificationError(3.0f);
	// A node without physics must answer with empty strings and not with null: EXPECT_STREQ treats
	// null and "" as different.
	CMapNode* plain = AddNode("plain");

	struct Case_t
	{
		CMapNode* m_pNode;
		const char* m_pProperty;
		const char* m_pGroup;
		const char* m_pAs;
		const char* m_pWith;
		const char* m_pExclude;
		// The adapter reports the square of the error that was set, so 3.0 on the mesh is expected
		// as 9.0.
		float m_flErrorSquared;
	};
	const Case_t cases[] = {
		{mesh, "metal", "debris", "a_as", "a_with", "a_exclude", 9.0f},
		{plain, "", "", "", "", "", 0.0f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pNode->GetName());
		IDravikMapNode* adapter = m_Set.Get(c.m_pNode);
		EXPECT_EQ(adapter->GetPhysicsType(), c.m_pNode->GetPhysicsType());
		EXPECT_STREQ(adapter->GetPhysicsCollisionProperty(), c.m_pProperty);
		EXPECT_STREQ(adapter->GetPhysicsGroup(), c.m_pGroup);
		EXPECT_STREQ(adapter->GetPhysicsInteractsAs(), c.m_pAs);
		EXPECT_STREQ(adapter->GetPhysicsInteractsWith(), c.m_pWith);
		EXPECT_STREQ(adapter->GetPhysicsInteractsExclude(), c.m_pExclude);
		EXPECT_FLOAT_EQ(adapter->GetPhysicsSimplificationErrorSquared(), c.m_flErrorSquared);
	}
	// Inside the loop the type is only compared with the node's own answer, which would also hold
	// if both were wrong. These two lines pin the actual values.
	EXPECT_EQ(m_Set.Get(mesh)->GetPhysicsType(), DRAVIK_MESH_PHYSICS_CONVEX_MULTI);
	EXPECT_EQ(m_Set.Get(plain)->GetPhysicsType(), 0);
}

TEST_F(MapNodeDataProviderOpsTest, EntityTextClassAndBuildMode)
{
	CMapEntity* soldier = AddMapEntity("npc_soldier", "guard");
	// An extra key that no other check uses. Finding its value in the text shows that the entity's
	// own keys are written.
	soldier->SetKeyValue("note", "keep me");
	IDravikMapNode* adapter = m_Set.Get(soldier);

	bool viaAdapter = false;
	const std::string adapted = Export(adapter, &viaAdapter);
	KeyValues* block = new KeyValues("entity");
	const bool direct = soldier->WriteKeyValues(block);
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	block->RecursiveSaveToFile(buf, 0);
	block->deleteThis();
	EXPECT_EQ(viaAdapter, direct);
	EXPECT_EQ(adapted, std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut()));
	// The equality above would also hold for two empty texts, so the content is checked as well.
	EXPECT_NE(adapted.find("keep me"), std::string::npos);

	EXPECT_STREQ(adapter->GetEntityClassText(), "npc_soldier");
	EXPECT_EQ(adapter->GetEntityGameDataClass(), gamedatanodetest::FixtureConfig().FindClass("npc_soldier"));
	// The comparison before this one passes when both lookups give null. This makes sure a class
	// was really found.
	ASSERT_NE(adapter->GetEntityGameDataClass(), nullptr);

	CMapMesh* mesh = AddMesh("plain_mesh");
	// For a node that is no entity the class text is null, unlike the physics strings, which are
	// empty. Callers have to test the pointer before reading it.
	EXPECT_EQ(m_Set.Get(mesh)->GetEntityClassText(), nullptr);
	EXPECT_EQ(m_Set.Get(mesh)->GetEntityGameDataClass(), nullptr);

	// A point entity is built as an entity only while it holds a visible mesh.
	EXPECT_EQ(adapter->GetEntityBuildMode(), 0);
	// The same adapter is asked before and after each change, so the mode must be worked out from
	// the current children and not kept from an earlier call.
	CMapMesh* child = AddMesh("child", soldier);
	EXPECT_EQ(adapter->GetEntityBuildMode(), 1);
	child->SetVisible(false);
	EXPECT_EQ(adapter->GetEntityBuildMode(), 0);
}

TEST_F(MapNodeDataProviderOpsTest, LightingOriginComesFromTheNamedEntity)
{
	CMapEntity* target = AddMapEntity("info_node", "light_here");
	target->SetOrigin(Vector(10, 20, 30));
	CMapMesh* lit = AddMesh("lit");
	lit->SetOrigin(Vector(10, 0, 0));
	lit->SetLightingOriginName("light_here");
	CMapMesh* unlit = AddMesh("unlit");

	Vector out;
	// The position comes back twice, as the return value and through the pointer, and both must
	// agree.
	EXPECT_EQ(m_Set.Get(lit)->GetLightingOriginPosition(&out, false), Vector(10, 20, 30));
	EXPECT_EQ(out, Vector(10, 20, 30));
	EXPECT_STREQ(m_Set.Get(lit)->GetLightingOriginName(), "light_here");
	// With true the position is relative to the mesh: (10, 20, 30) less the mesh origin (10, 0, 0)
	// is (0, 20, 30). It is compared with a tolerance.
	MapMeshTest::ExpectNear(m_Set.Get(lit)->GetLightingOriginPosition(&out, true), Vector(0, 20, 30));

	// A mesh that names no lighting origin answers with this marker in all three components, so a
	// caller must compare against it before using the position.
	const Vector none(MAPMESH_NO_LIGHTING_ORIGIN, MAPMESH_NO_LIGHTING_ORIGIN, MAPMESH_NO_LIGHTING_ORIGIN);
	EXPECT_EQ(m_Set.Get(unlit)->GetLightingOriginPosition(&out, false), none);
	EXPECT_STREQ(m_Set.Get(unlit)->GetLightingOriginName(), "");
}

TEST_F(MapNodeDataProviderOpsTest, MaterialNamesListAMeshsMaterialsOnly)
{
	CMapMesh* mesh = AddMesh("mesh");
	CMapNode* plain = AddNode("plain");

	CUtlVector<CUtlString> names;
	names.AddToTail(CUtlString("stale"));
	m_Set.Get(mesh)->GetMaterialNames(&names);
	// The box has several faces but its material is listed once.
	ASSERT_EQ(names.Count(), 1) << "the list is emptied first";
	EXPECT_STREQ(names[0].Get(), "materials/dev/a.zmat");

	// A whole-mesh override replaces the face materials.
	SetWholeMeshOverrideMaterial(mesh->GetMesh(), "materials/dev/b.zmat");
	// The list still holds the first material here, so a count of one shows again that old names
	// are dropped.
	m_Set.Get(mesh)->GetMaterialNames(&names);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0].Get(), "materials/dev/b.zmat");

	m_Set.Get(plain)->GetMaterialNames(&names);
	EXPECT_EQ(names.Count(), 0) << "no mesh, no names, and nothing left over";
}

TEST_F(MapNodeDataProviderOpsTest, DocumentFlagReachesTheDocumentOnly)
{
	CMapNode* node = AddNode("node");
	// The switch has to start on, otherwise turning it off below would prove nothing.
	ASSERT_TRUE(m_pDoc->GetFilterSwitch());
	m_Set.Get(node)->SetDocumentFlag(false);
	EXPECT_FALSE(m_pDoc->GetFilterSwitch());
	m_Set.Get(node)->SetDocumentFlag(true);
	EXPECT_TRUE(m_pDoc->GetFilterSwitch());

	// A node outside any document has nothing to set and nothing to export.
	CMapNode* loose = MakeNode("CMapTestNode", "loose");
	// MakeNode alone does not put a node into the document; AddObject does that.
	ASSERT_EQ(loose->GetMapDoc(), nullptr);
	m_Set.Get(loose)->SetDocumentFlag(false);
	// The switch is still on, so the call on the loose node did not fall through to this document.
	EXPECT_TRUE(m_pDoc->GetFilterSwitch());
	EXPECT_FALSE(m_Set.Get(loose)->FillPathTraceSceneInfo(nullptr, nullptr, false));
	// No document holds this node, so the test has to destroy it itself.
	g_pDataModel->DestroyElement(loose->GetHandle());
}
