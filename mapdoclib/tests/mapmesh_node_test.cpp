// The mesh node as a document node: class identity and defaults, bounds, the lighting origin, per-instance records
// across id changes, ray-trace flags, and the world's traces hitting mesh nodes as they move.
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapworldraytrace.h>

#include <cfloat>
#include <string>
#include <vector>

using namespace MapMeshTest;

namespace
{
// Unit length, because TraceLine takes the length of the ray separately: from the origin with
// length 1000 the ray reaches down to z = -1000.
const Vector kMeshDown(0.0f, 0.0f, -1.0f);
} // namespace

// Adds nothing to the base fixture; it gives these tests a suite name of their own. GoogleTest
// builds a new fixture object for each test, so a test makes its own document with NewDocument()
// before it asks for nodes.
class MapMeshNodeTest : public MapMeshDocTest
{
};

// Checks a mesh straight from NewMesh, before any setter or geometry, so the values are those the
// constructor leaves. The box is filled in last because it changes what IsValid and GetDescription
// answer.
TEST_F(MapMeshNodeTest, NewMeshNodeHasItsDefaultsAndClassIdentity)
{
	NewDocument();
	CMapMesh* mesh = NewMesh("m");
	ASSERT_NE(mesh, nullptr);
	EXPECT_FLOAT_EQ(mesh->GetSmoothingAngle(), 40.0f);
	EXPECT_EQ(mesh->GetPhysicsTypeSetting(), DRAVIK_MESH_PHYSICS_DEFAULT);
	EXPECT_EQ(mesh->GetRenderAmount(), 255);
	Color colour;
	mesh->GetRenderColor(&colour);
	EXPECT_EQ(colour, Color(255, 255, 255, 255));
	// EXPECT_STREQ tells a null pointer from an empty string, so the loop also requires an unset
	// property to read as "" rather than null.
	for (const char* text : {mesh->GetPhysicsCollisionProperty(), mesh->GetPhysicsGroup(), mesh->GetPhysicsInteractsAs(),
			 mesh->GetPhysicsInteractsWith(), mesh->GetPhysicsInteractsExclude()})
	{
		EXPECT_STREQ(text, "");
	}
	EXPECT_FALSE(mesh->GetPhysicsSimplificationOverride());
	EXPECT_FLOAT_EQ(mesh->GetPhysicsSimplificationError(), 0.0f);
	EXPECT_FLOAT_EQ(mesh->GetFadeMinDist(), -1.0f);
	EXPECT_TRUE(mesh->GetBakeLighting());
	EXPECT_EQ(mesh->GetRenderBatchCount(), -1);
	// The "meshData" attribute exists from construction and names nothing.
	ASSERT_NE(mesh->GetMeshDataAttribute(), nullptr);
	EXPECT_EQ(mesh->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);

	EXPECT_TRUE(mesh->IsA(CMapMesh::GetStaticTypeSymbol()));
	EXPECT_TRUE(mesh->IsA(CMapMeshBase::GetStaticTypeSymbol()));
	EXPECT_TRUE(mesh->IsA(CMapNode::GetStaticTypeSymbol()));
	// Depth counts the steps from the node's own class up to the one asked about: CMapMesh 0,
	// CMapMeshBase 1, CMapNode 2.
	EXPECT_EQ(mesh->GetInheritanceDepth(CMapMesh::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(mesh->GetInheritanceDepth(CMapMeshBase::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(mesh->GetInheritanceDepth(CMapNode::GetStaticTypeSymbol()), 2);
	// The lookup by name ignores case and accepts the mesh base class, but it does not reach as
	// far as CMapNode, although IsA with the CMapNode symbol succeeds above. The two checks are
	// not interchangeable.
	EXPECT_TRUE(mesh->IsKindOfMapClassByName("cmapmeshbase"));
	EXPECT_FALSE(mesh->IsKindOfMapClassByName("CMapNode"));
	EXPECT_EQ(mesh->AsMapMesh(), mesh);
	EXPECT_STREQ(CMapMesh::GetClassInfo().GetDisplayName(), "Mesh");
	EXPECT_STREQ(CMapMesh::GetClassInfo().GetBaseClassName(), "CMapMeshBase");
	EXPECT_STREQ(CMapMeshBase::GetClassInfo().GetBaseClassName(), "CMapNode");
	// The class registry creates mesh nodes by class.
	CMapNode* made = CMapMesh::GetClassInfo().CreateNode(m_pDoc->GetFileId(), __FILE__, __LINE__);
	// The test does not add this node to the document, so it destroys the node itself once the
	// class has been checked.
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->IsKindOfMapClass("CMapMesh"));
	made->DestroyElementTree();

	// Valid only with vertices, faces and a material; the description counts faces.
	EXPECT_FALSE(mesh->IsValid());
	FillBox(mesh, Vector(0, 0, 0), Vector(1, 1, 1));
	EXPECT_TRUE(mesh->IsValid());
	EXPECT_STREQ(mesh->GetDescription(), "Mesh (6 faces)");
}

// The display mode is checked on a newly added mesh for each of the four combinations of two
// editor options. The result is 0 just when tool materials are visible and the view is not limited
// to game objects; either condition alone is enough to hide them.
TEST_F(MapMeshNodeTest, AddedToTheWorldItHidesToolMaterialsAsTheEditorOptionsSay)
{
	NewDocument();
	CEditorOptions& options = GetEditorOptions();
	// The options object is reached by reference and outlives this test, so both values are saved
	// here and put back at the end. The loop uses EXPECT rather than ASSERT for the mode: an
	// ASSERT that failed would return early and leave the changed options to later tests.
	const bool bVisibleBefore = options.GetToolsMaterialsVisible();
	const bool bGameObjectsOnlyBefore = options.m_bShowGameObjectsOnly;
	struct Case_t
	{
		bool m_bToolsVisible;
		bool m_bGameObjectsOnly;
		uint32 m_nMode;
	};
	const Case_t cases[] = {
		{true, false, 0u},
		{false, false, uint32(MAPMESH_HIDE_TOOL_MATERIALS)},
		{true, true, uint32(MAPMESH_HIDE_TOOL_MATERIALS)},
		{false, true, uint32(MAPMESH_HIDE_TOOL_MATERIALS)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "tools visible " << c.m_bToolsVisible << ", game objects only "
										<< c.m_bGameObjectsOnly);
		// Both options have to be in place before AddBox, since the mode is expected to be there
		// as soon as the mesh is in the world. A new mesh per case keeps the mode of an earlier
		// case out of the result.
		options.SetToolsMaterialsVisible(c.m_bToolsVisible);
		options.m_bShowGameObjectsOnly = c.m_bGameObjectsOnly;
		CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
		EXPECT_EQ(mesh->GetToolMaterialDisplayMode(), c.m_nMode);
	}
	options.SetToolsMaterialsVisible(bVisibleBefore);
	options.m_bShowGameObjectsOnly = bGameObjectsOnlyBefore;
}

TEST_F(MapMeshNodeTest, BoundsHaveAMinimumThicknessAndFollowTheNode)
{
	NewDocument();
	CMapMesh* flat = NewMesh("flat");
	DravikMeshTest::QuadStrip(flat->GetMesh(), 2); // z = 0 everywhere
	// With the strip at z = 0 and the node at z = 5, the missing thickness of 0.001 is split
	// evenly about the plane: 5 - 0.0005 = 4.9995 and 5 + 0.0005 = 5.0005. The strip already
	// extends 2 along x and 1 along y, so those sides are not grown.
	flat->SetOrigin(Vector(0, 0, 5));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	Vector mins, maxs;
	ASSERT_TRUE(flat->GetBoundsInSpace(identity, mins, maxs));
	ExpectNear(mins, Vector(0, 0, 4.9995f));
	ExpectNear(maxs, Vector(2, 1, 5.0005f));

	BoundingBox_t parentBox, meshBox;
	// One call fills two boxes in different spaces. The first includes the node's origin, so its
	// top is at z = 5.0005; the second is in the mesh's own space, where the origin plays no part
	// and the bottom is at z = -0.0005.
	flat->ComputeOwnBounds(parentBox, meshBox);
	ExpectNear(meshBox.m_vMinBounds, Vector(0, 0, -0.0005f));
	ExpectNear(parentBox.m_vMaxBounds, Vector(2, 1, 5.0005f));

	// An empty mesh has a box 0.001 thick around the node's origin.
	CMapMesh* empty = NewMesh("empty");
	empty->ComputeOwnBounds(parentBox, meshBox);
	ExpectNear(meshBox.m_vMinBounds, Vector(-0.0005f, -0.0005f, -0.0005f));
	ExpectNear(meshBox.m_vMaxBounds, Vector(0.0005f, 0.0005f, 0.0005f));
}

TEST_F(MapMeshNodeTest, LightingOriginIsTheNamedEntitysOriginOrNone)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	mesh->SetOrigin(Vector(10, 0, 0));
	// FLT_MAX in each component means that there is no lighting origin. A zero vector could not
	// serve for that, as an entity may stand at the world's origin. The checks below read the
	// returned vector, not the out parameter.
	const Vector none(FLT_MAX, FLT_MAX, FLT_MAX);
	Vector out;
	EXPECT_EQ(mesh->GetLightingOriginPosition(&out, false), none); // no name

	mesh->SetLightingOriginName("probe");
	EXPECT_EQ(mesh->GetLightingOriginPosition(&out, false), none); // no such entity

	// The cast is unchecked and relies on the class name "CMapEntity" producing a
	// CMapGameDataNode.
	auto* probe = static_cast<CMapGameDataNode*>(MakeNode("CMapEntity", "probe"));
	probe->SetKeyValue("targetname", "probe");
	probe->SetOrigin(Vector(4, 5, 6));
	m_pDoc->AddObject(probe);
	EXPECT_EQ(mesh->GetLightingOriginPosition(&out, false), Vector(4, 5, 6));
	// With true the position is relative to the mesh node: (4, 5, 6) - (10, 0, 0) = (-6, 5, 6).
	// With false, above, it is the entity's origin unchanged.
	EXPECT_EQ(mesh->GetLightingOriginPosition(&out, true), Vector(-6, 5, 6));

	// Outside a world the name finds nothing.
	CMapMesh* loose = NewMesh("loose");
	// The entity with this name exists in the document by now, so the failed lookup comes from the
	// mesh not being in a world and not from a missing entity.
	loose->SetLightingOriginName("probe");
	EXPECT_EQ(loose->GetLightingOriginPosition(&out, false), none);
}

// The path holds just the group, yet changing the id of the mesh makes the record unreachable: the
// key of a record covers the mesh's own id as well as the path.
TEST_F(MapMeshNodeTest, InstanceRecordsSurviveANodeIdChange)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapNode* group = AddNode("g");
	CMapInstancePath path;
	path.AddToTail(group);
	CNodeInstanceRenderData* record = mesh->GetOrCreateInstanceData(path);
	ASSERT_NE(record, nullptr);
	// Asking again for the same path returns the record already held, so callers may use this as a
	// lookup without piling up duplicates.
	EXPECT_EQ(mesh->GetOrCreateInstanceData(path), record);
	record->SetMaterialOverride(0, "materials/dev/b.zmat");

	const int32 oldId = mesh->GetNodeID();
	// This sets the id without telling the mesh's records, which is why the caller has to follow
	// it with OnNodeIDChanged.
	mesh->SetNodeIDDirect(oldId + 100);
	// Under the old key the record is lost until the node re-keys its records.
	EXPECT_EQ(mesh->FindInstanceData(path), nullptr);
	// Re-keying keeps the record object itself, so pointers held from before the change remain
	// valid and the material override is still on it.
	mesh->OnNodeIDChanged(oldId, oldId + 100);
	EXPECT_EQ(mesh->FindInstanceData(path), record);
	EXPECT_STREQ(mesh->FindInstanceData(path)->GetMaterialOverride(0), "materials/dev/b.zmat");

	mesh->RemoveInstanceData(path);
	EXPECT_EQ(mesh->FindInstanceData(path), nullptr);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 0);
}

// A mesh shown along many paths (a tile in every cell of a grid) finds each path's own record among the others,
// before and after some go, and a path whose record went gets a new one.
TEST_F(MapMeshNodeTest, RecordsOfManyPathsStayApartThroughRemovals)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	std::vector<CMapInstancePath> paths(40);
	std::vector<CNodeInstanceRenderData*> records;
	for (size_t i = 0; i < paths.size(); ++i)
	{
		paths[i].AddToTail(AddNode(("g" + std::to_string(i)).c_str()));
		records.push_back(mesh->GetOrCreateInstanceData(paths[i]));
	}
	// Indices 0, 3, 6 and so on to 39 go, which is 14 of the 40 records and leaves 26.
	for (size_t i = 0; i < paths.size(); i += 3)
		mesh->RemoveInstanceData(paths[i]);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 26);
	for (size_t i = 0; i < paths.size(); ++i)
		EXPECT_EQ(mesh->FindInstanceData(paths[i]), i % 3 == 0 ? nullptr : records[i]) << i;
	// The new record is not compared with the pointer held before, because freed memory may be
	// handed out again at the same address. Its neighbour at index 4 must be undisturbed, and the
	// count goes from 26 to 27.
	CNodeInstanceRenderData* renewed = mesh->GetOrCreateInstanceData(paths[3]);
	ASSERT_NE(renewed, nullptr);
	EXPECT_EQ(mesh->FindInstanceData(paths[3]), renewed);
	EXPECT_EQ(mesh->FindInstanceData(paths[4]), records[4]);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 27);
}

// Two paths that come to name the same nodes after an id change: the earlier record answers, and once it goes the
// later one does.
TEST_F(MapMeshNodeTest, AfterAnIdClashTheEarlierRecordAnswersUntilItGoes)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapNode* first = AddNode("a");
	CMapNode* second = AddNode("b");
	CMapInstancePath firstPath, secondPath;
	firstPath.AddToTail(first);
	secondPath.AddToTail(second);
	// The order of these two calls matters: the record made first is the one that answers once
	// both share a key.
	CNodeInstanceRenderData* firstRecord = mesh->GetOrCreateInstanceData(firstPath);
	CNodeInstanceRenderData* secondRecord = mesh->GetOrCreateInstanceData(secondPath);
	ASSERT_NE(firstRecord, secondRecord);

	const int32 oldId = second->GetNodeID();
	// Both paths now name the same id, so after the re-keying below two records sit under one key.
	// Neither is merged or dropped, and a lookup through secondPath gives the first record.
	second->SetNodeIDDirect(first->GetNodeID());
	mesh->OnNodeIDChanged(oldId, first->GetNodeID());
	EXPECT_EQ(mesh->FindInstanceData(secondPath), firstRecord);
	// One removal takes one record, the one that answers at that moment. The second record stays
	// and becomes reachable through either path.
	mesh->RemoveInstanceData(firstPath);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 1);
	EXPECT_EQ(mesh->FindInstanceData(firstPath), secondRecord);
	// Gives the node its own id back, so that the document ends the test with distinct ids.
	second->SetNodeIDDirect(oldId);
}

// Removals in any order leave the other records in the order they were made, each with its own content, and a
// record made afterwards goes last.
TEST_F(MapMeshNodeTest, RemovalsKeepTheOrderAndContentOfTheOtherRecords)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<int> m_Removed; // indices into the twelve paths, in the order they go
	};
	// The index -1 stands for a path that has no record. In the last case 2 goes, -1 and the
	// second 2 change nothing, and 9 goes: ten records are left, and the one made afterwards
	// brings the count to eleven.
	const Case_t cases[] = {
		{"front first", {0, 1, 2, 3, 4, 5}},
		{"back first", {11, 10, 9, 8, 7}},
		{"every other, then the rest of one half", {1, 3, 5, 7, 9, 11, 0, 2, 4}},
		{"middle outwards", {6, 5, 7, 4, 8, 3, 9}},
		{"all of them", {3, 0, 11, 7, 1, 2, 10, 4, 9, 5, 8, 6}},
		{"one absent path among them", {2, -1, 2, 9}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		// A new document for each case starts with no records, so the counts and order are those
		// of this case alone.
		NewDocument();
		CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
		std::vector<CMapInstancePath> paths(12);
		std::vector<CNodeInstanceRenderData*> records;
		for (size_t i = 0; i < paths.size(); ++i)
		{
			paths[i].AddToTail(AddNode(("g" + std::to_string(i)).c_str()));
			records.push_back(mesh->GetOrCreateInstanceData(paths[i]));
			ASSERT_NE(records.back(), nullptr);
			// Each record carries a text of its own, so a record that ended up with its
			// neighbour's content would show even if the pointers were right.
			records.back()->SetMaterialOverride(0, ("materials/dev/r" + std::to_string(i) + ".zmat").c_str());
		}
		// This path serves twice: removing it must do nothing while it has no record, and it later
		// gets the record that has to come last.
		CMapInstancePath absent;
		absent.AddToTail(AddNode("never"));
		std::vector<bool> gone(paths.size(), false);
		for (int index : c.m_Removed)
		{
			mesh->RemoveInstanceData(index < 0 ? absent : paths[index]);
			if (index >= 0)
				gone[index] = true;
		}

		// The survivors are gathered by path index, which is the order they were made in, whatever
		// order the others were removed in.
		std::vector<CNodeInstanceRenderData*> expected;
		for (size_t i = 0; i < paths.size(); ++i)
		{
			EXPECT_EQ(mesh->FindInstanceData(paths[i]), gone[i] ? nullptr : records[i]) << i;
			if (!gone[i])
				expected.push_back(records[i]);
		}
		CNodeInstanceRenderData* later = mesh->GetOrCreateInstanceData(absent);
		ASSERT_NE(later, nullptr);
		expected.push_back(later);

		CUtlVector<CNodeInstanceRenderData*> held;
		mesh->GetInstanceDataRecords(&held);
		EXPECT_EQ(mesh->GetInstanceDataCount(), int32(expected.size()));
		// This has to be an ASSERT, since the loop below indexes both lists by the same position
		// and would run past the end of the shorter one.
		ASSERT_EQ(held.Count(), int(expected.size()));
		for (int i = 0; i < held.Count(); ++i)
			EXPECT_EQ(held[i], expected[size_t(i)]) << i;
		for (size_t i = 0; i < paths.size(); ++i)
		{
			if (gone[i])
				continue;
			EXPECT_EQ(std::string(mesh->FindInstanceData(paths[i])->GetMaterialOverride(0)),
				"materials/dev/r" + std::to_string(i) + ".zmat");
		}
	}
}

// Three paths that come to name the same nodes: each removal under the shared key hands it to the next of them in
// the order they were made, and the others keep their places.
TEST_F(MapMeshNodeTest, AnIdClashOfThreeHandsTheKeyOnInOrder)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	// Nodes a, b and d will share an id; c keeps its own and shows that a record lying between the
	// clashing ones is left alone.
	CMapNode* nodes[4] = {AddNode("a"), AddNode("b"), AddNode("c"), AddNode("d")};
	CMapInstancePath paths[4];
	CNodeInstanceRenderData* records[4];
	for (int i = 0; i < 4; ++i)
	{
		paths[i].AddToTail(nodes[i]);
		records[i] = mesh->GetOrCreateInstanceData(paths[i]);
		ASSERT_NE(records[i], nullptr);
	}
	const int32 ids[4] = {nodes[0]->GetNodeID(), nodes[1]->GetNodeID(), nodes[2]->GetNodeID(), nodes[3]->GetNodeID()};
	// Both ids are changed before the single OnNodeIDChanged call. That call names only b's old
	// id, yet d's record is expected under the shared key too, so re-keying has to take in the
	// present ids of the path nodes and not just swap the one id it was given.
	nodes[1]->SetNodeIDDirect(ids[0]);
	nodes[3]->SetNodeIDDirect(ids[0]);
	mesh->OnNodeIDChanged(ids[1], ids[0]);
	// Copies the current records into a std::vector at each call, so whole lists can be compared
	// in order after every step.
	auto held = [&]() {
		CUtlVector<CNodeInstanceRenderData*> list;
		mesh->GetInstanceDataRecords(&list);
		return std::vector<CNodeInstanceRenderData*>(list.begin(), list.end());
	};
	EXPECT_EQ(mesh->FindInstanceData(paths[3]), records[0]);
	// The shared key passes from record 0 to record 1, the next one made. Record 2 has a key of
	// its own and keeps its place between 1 and 3.
	mesh->RemoveInstanceData(paths[0]);
	EXPECT_EQ(mesh->FindInstanceData(paths[0]), records[1]);
	EXPECT_EQ(held(), (std::vector<CNodeInstanceRenderData*>{records[1], records[2], records[3]}));
	mesh->RemoveInstanceData(paths[2]);
	// Although this names d's path, it removes record 1, because that is the one answering under
	// the shared key. Record 3, made for d, is left and answers next, even through a's path.
	mesh->RemoveInstanceData(paths[3]);
	EXPECT_EQ(mesh->FindInstanceData(paths[0]), records[3]);
	EXPECT_EQ(held(), (std::vector<CNodeInstanceRenderData*>{records[3]}));
	mesh->RemoveInstanceData(paths[1]);
	EXPECT_EQ(mesh->FindInstanceData(paths[0]), nullptr);
	EXPECT_EQ(mesh->GetInstanceDataCount(), 0);
	nodes[1]->SetNodeIDDirect(ids[1]);
	nodes[3]->SetNodeIDDirect(ids[3]);
}

// Each case adds a box under the world or under an entity with the given key value, then compares
// the flags with two masks. In every row the two masks together cover bits 0x2000, 0x4000 and
// 0x8000, so each of these is required to be either on or off; other bits are not looked at.
TEST_F(MapMeshNodeTest, RaytraceFlagsFollowTheEntityParentAndCastShadows)
{
	NewDocument();
	struct Case_t
	{
		const char* m_pszParentKey; // null: under the world
		uint8 m_nCastShadows;
		uint32 m_nExpectedSet;
		uint32 m_nExpectedClear;
	};
	// The mask 0xA000 is 0x8000 and 0x2000 together. Without an entity parent, turning shadows off
	// sets both, the realtime setting sets just 0x2000 and the baked one neither. Under an entity
	// 0x4000 is set as well, and a key value of "0" adds both shadow bits even though the mesh
	// itself has shadows enabled.
	const Case_t cases[] = {
		{nullptr, DISABLE_SHADOWS_ENABLED, 0, 0x4000 | 0xA000},
		{"1", DISABLE_SHADOWS_ENABLED, 0x4000, 0xA000},
		{"0", DISABLE_SHADOWS_ENABLED, 0x4000 | 0xA000, 0},
		{nullptr, DISABLE_SHADOWS_NO_SHADOWS, 0xA000, 0x4000},
		{nullptr, DISABLE_SHADOWS_ONLY_REALTIME, 0x2000, 0x4000 | 0x8000},
		{nullptr, DISABLE_SHADOWS_ONLY_BAKED, 0, 0x4000 | 0xA000},
	};
	for (const Case_t& c : cases)
	{
		CMapNode* parent = nullptr;
		if (c.m_pszParentKey)
		{
			auto* entity = static_cast<CMapGameDataNode*>(AddNode("e", nullptr, "CMapEntity"));
			entity->SetKeyValue("zrad_brush_cast_shadows", c.m_pszParentKey);
			parent = entity;
		}
		CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1), parent);
		mesh->SetDisableShadows(c.m_nCastShadows);
		const uint32 flags = mesh->GetRaytraceEnvironmentFlags();
		// Comparing with the mask itself demands every bit in it; a test for non-zero would pass
		// with one of two bits set. Where the mask is 0 this check passes trivially and the clear
		// mask does the work.
		EXPECT_EQ(flags & c.m_nExpectedSet, c.m_nExpectedSet) << (c.m_pszParentKey ? c.m_pszParentKey : "world");
		EXPECT_EQ(flags & c.m_nExpectedClear, 0u) << int(c.m_nCastShadows);
		// Hiding comes last because it changes the flags. Each case has a mesh of its own, so it
		// does not carry over to the next.
		mesh->SetVisible(false);
		EXPECT_NE(mesh->GetRaytraceEnvironmentFlags() & RAYTRACE_OWNER_HIDDEN, 0u);
	}
}

TEST_F(MapMeshNodeTest, WorldTraceHitsTheFloorMeshAndFollowsItWhenMoved)
{
	NewDocument();
	CMapWorld* world = m_pDoc->GetWorld();
	// A room of six slabs around the origin; the floor's top is at z = -10.
	CMapMesh* floor = AddBox("floor", Vector(-20, -20, -12), Vector(20, 20, -10));
	AddBox("ceiling", Vector(-20, -20, 10), Vector(20, 20, 12));
	AddBox("west", Vector(-22, -20, -10), Vector(-20, 20, 10));
	AddBox("east", Vector(20, -20, -10), Vector(22, 20, 10));
	AddBox("south", Vector(-20, -22, -10), Vector(20, -20, 10));
	AddBox("north", Vector(-20, 20, -10), Vector(20, 22, 10));
	// The test makes no registration call: being added to the document is enough to make the mesh
	// an owner in the world's trace environment.
	EXPECT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(floor));

	Vector position, normal;
	uint64 value = 0;
	ASSERT_TRUE(world->TraceLine(Vector(0, 0, 0), kMeshDown, 1000.0f, WorldTraceOptions_t(), position, normal, value));
	ExpectNear(position, Vector(0, 0, -10));
	ExpectNear(normal, Vector(0, 0, 1));

	// The floor's top moves from -10 to -10 + 3 = -7. The next trace must see this without the
	// mesh being added again or the environment rebuilt by hand.
	floor->SetOrigin(Vector(0, 0, 3));
	ASSERT_TRUE(world->TraceLine(Vector(0, 0, 0), kMeshDown, 1000.0f, WorldTraceOptions_t(), position, normal, value));
	ExpectNear(position, Vector(0, 0, -7));

	// Removed from the document the floor no longer stops the ray: the trace goes on to nothing below.
	m_pDoc->RemoveObject(floor, MAPDOC_REMOVE_DEFAULT);
	EXPECT_FALSE(world->IsRaytraceEnvironmentOwnerRegistered(floor));
	EXPECT_FALSE(world->TraceLine(Vector(0, 0, 0), kMeshDown, 1000.0f, WorldTraceOptions_t(), position, normal, value));
}

TEST_F(MapMeshNodeTest, ExportedVertexDataHasOneEntryPerCorner)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(0, 0, 0), Vector(2, 2, 2));
	// The normals are computed before the export, which the unit length check on the normal stream
	// below depends on.
	mesh->GetMesh().ComputeAllNormals();
	MapMeshVertexStreams_t streams;
	mesh->ExportVertexData(&streams);
	// Six faces with four corners each give 24 entries, rather than the 8 vertices of the box.
	EXPECT_EQ(streams.m_nValueCount, 24);
	const MapMeshVertexStream_t* position = nullptr;
	const MapMeshVertexStream_t* normal = nullptr;
	// Streams are found by name, so their order in the list does not matter. The pointers lead
	// into the streams object and are valid as long as it is left unchanged.
	for (const MapMeshVertexStream_t& stream : streams.m_Streams)
	{
		if (stream.m_Name == "position")
			position = &stream;
		if (stream.m_Name == "normal")
			normal = &stream;
	}
	ASSERT_NE(position, nullptr);
	ASSERT_NE(normal, nullptr);
	EXPECT_EQ(position->m_nType, 12);
	EXPECT_EQ(normal->m_nType, 13);
	ASSERT_EQ(position->m_Values.Count(), 24);
	// Each box vertex is the target of three corners (one per face around it): it appears three times; every corner
	// carries its computed normal.
	for (int i = 0; i < 24; ++i)
	{
		int same = 0;
		// The count includes the entry itself. Exact comparison works because the three corners
		// read the position of one vertex: 24 corners over 8 vertices make 3 each.
		for (int j = 0; j < 24; ++j)
			same += position->m_Values[j] == position->m_Values[i] ? 1 : 0;
		EXPECT_EQ(same, 3);
		EXPECT_NEAR(normal->m_Values[i].Length(), 1.0f, 1e-4f);
	}
}

// The source gets values that differ from a new mesh's defaults where the first test pins them,
// such as 15 against 40 for the smoothing angle, so a property left out of the copy shows up as
// its default.
TEST_F(MapMeshNodeTest, CopyFromTakesTheMeshAndEveryProperty)
{
	NewDocument();
	CMapMesh* source = AddBox("source", Vector(0, 0, 0), Vector(2, 2, 2));
	source->SetSmoothingAngle(15.0f);
	source->SetPhysicsGroup("debris");
	source->SetPhysicsInteractsExclude("player");
	source->SetPhysicsSimplificationOverride(true);
	source->SetPhysicsSimplificationError(2.0f);
	source->SetRenderColor(Color(1, 2, 3, 255));
	source->SetRenderAmount(40);
	source->SetDisableShadows(DISABLE_SHADOWS_ONLY_BAKED);
	source->SetLightingOriginName("probe");
	source->SetVisPreviewExcluded(true);
	source->SetFadeMaxDist(900.0f);

	CMapMesh* copy = NewMesh("copy");
	copy->CopyFrom(source, 0);
	EXPECT_EQ(copy->GetMesh().GetFaceCount(), 6);
	EXPECT_EQ(copy->GetMesh().GetVertexCount(), 8);
	EXPECT_FLOAT_EQ(copy->GetSmoothingAngle(), 15.0f);
	EXPECT_STREQ(copy->GetPhysicsGroup(), "debris");
	EXPECT_STREQ(copy->GetPhysicsInteractsExclude(), "player");
	// The copied error of 2 is read back squared, 2 * 2 = 4.
	EXPECT_FLOAT_EQ(copy->GetPhysicsSimplificationErrorSquared(), 4.0f);
	EXPECT_EQ(copy->m_TintColor, Color(1, 2, 3, 255));
	// Colour and render amount are separate: the colour keeps its own alpha of 255 while the
	// mesh's render alpha is the amount, 40.
	EXPECT_EQ(copy->GetMeshRenderColor(), Color(1, 2, 3, 255));
	EXPECT_EQ(copy->GetMeshRenderAlpha(), 40);
	EXPECT_EQ(copy->GetDisableShadows(), DISABLE_SHADOWS_ONLY_BAKED);
	EXPECT_STREQ(copy->GetLightingOriginName(), "probe");
	EXPECT_FALSE(copy->IsShownInVisPreview());
	EXPECT_FLOAT_EQ(copy->GetFadeMaxDist(), 900.0f);
	// The copy owns its mesh: editing one leaves the other.
	PolygonMeshHandleList_t faces;
	copy->GetMesh().GetTopology().GetAllFaces(faces);
	// Drops all handles but one, 6 - 1 = 5 of them, so that DeleteFaces removes a single face from
	// the copy.
	faces.RemoveMultipleFromTail(faces.Count() - 1);
	copy->DeleteFaces(faces);
	EXPECT_EQ(copy->GetMesh().GetFaceCount(), 5);
	EXPECT_EQ(source->GetMesh().GetFaceCount(), 6);
}

TEST_F(MapMeshNodeTest, InstanceRecordOverridesReplaceTheMeshMaterials)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapNode* group = AddNode("g");
	CMapInstancePath path;
	path.AddToTail(group);
	CNodeInstanceRenderData* record = mesh->GetOrCreateInstanceData(path);
	record->SetMaterialOverride(0, "materials/dev/override.zmat");
	// The override belongs to the path. The same face asked about without a path still gives the
	// mesh's own material, so the record leaves the mesh unchanged.
	EXPECT_STREQ(mesh->GetFaceMaterialAt(mesh->GetMesh().GetFirstFace(), &path), "materials/dev/override.zmat");
	EXPECT_STREQ(mesh->GetFaceMaterialAt(mesh->GetMesh().GetFirstFace(), nullptr), "materials/dev/a.zmat");

	CMapMesh* other = AddBox("other", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(mesh, idPath);
	// Here the override is written into the other mesh's own material slot, and so it shows in
	// GetMaterialName without any path. The record is named by an id path built from the source
	// mesh, not by node pointers.
	other->CopyInstanceDataFrom(mesh, idPath);
	EXPECT_STREQ(other->GetMesh().GetMaterialName(0), "materials/dev/override.zmat");

	// Documents that drop the paths drop the records, unless asked to keep them.
	CUtlVector<CMapInstancePath> paths;
	paths.AddToTail(path);
	// The last argument decides: with true the records of the listed paths stay, with false they
	// go. The keeping call has to come first, as the record would be gone after the other.
	mesh->OnDocumentActivated(m_pDoc.get(), paths, true);
	EXPECT_NE(mesh->FindInstanceData(path), nullptr);
	mesh->OnDocumentActivated(m_pDoc.get(), paths, false);
	EXPECT_EQ(mesh->FindInstanceData(path), nullptr);
}

// Fills a record with one value per corner for two streams, applies it and reads the mesh back.
// Texture coordinates are stored per corner, while positions are stored per vertex, so three
// corners of the box supply the same position for one vertex and have to agree.
TEST_F(MapMeshNodeTest, InstanceRecordStreamsAreWrittenIntoTheMeshValueForValue)
{
	NewDocument();
	CMapMesh* mesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
	CDravikPolyMesh& polyMesh = mesh->GetMesh();
	CMapNode* group = AddNode("g");
	CMapInstancePath path;
	path.AddToTail(group);
	CNodeInstanceRenderData* record = mesh->GetOrCreateInstanceData(path);
	const int nCorners = polyMesh.GetFaceVertexData().GetElementCount();
	ASSERT_EQ(nCorners, 24);

	// Per corner: its own texture coordinate, and the position of the vertex it stands at moved by 100 along x.
	const PolygonMeshStreamId_t texcoordId = polyMesh.GetTexcoordStreamId(0);
	const PolygonMeshStreamId_t positionId = polyMesh.GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION);
	std::vector<float> texcoords(size_t(2 * nCorners)), positions(size_t(3 * nCorners));
	PolygonMeshHandleList_t halfEdges;
	polyMesh.GetTopology().GetAllHalfEdges(halfEdges);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		// The arrays are laid out by corner data index, not by the order of the half-edges. A
		// half-edge with no corner data gives a negative index and is skipped, since it would
		// index before the start of the arrays.
		const int p = polyMesh.GetFaceVertexDataIndex(h);
		if (p < 0)
			continue;
		// Each corner gets a pair of its own, for example (5, 2.5) for corner 5, so values that
		// landed on the wrong corner would be noticed. Whole and half numbers this small are exact
		// in a float, which allows the exact comparison below.
		texcoords[size_t(2 * p)] = float(p);
		texcoords[size_t(2 * p + 1)] = 0.5f * float(p);
		Vector at;
		polyMesh.GetVertexPosition(polyMesh.GetTopology().GetHalfEdgeVertex(h), identity, at);
		positions[size_t(3 * p)] = at.x + 100.0f;
		positions[size_t(3 * p + 1)] = at.y;
		positions[size_t(3 * p + 2)] = at.z;
	}
	ASSERT_TRUE(record->SetStreamData(texcoordId, 1, texcoords.data(), int(texcoords.size()), 2));
	ASSERT_TRUE(record->SetStreamData(positionId, 0, positions.data(), int(positions.size()), 3));
	// Taken before the record is applied; afterwards the mesh would already hold the moved
	// positions and the 100 would be added twice.
	std::vector<Vector> expectedPositions = ParentSpacePositions(mesh);
	for (Vector& v : expectedPositions)
		v.x += 100.0f;

	mesh->ApplyInstanceData(*record);
	const Vector2D* pTexcoords = polyMesh.GetFaceVertexData().GetStreamValues<Vector2D>(texcoordId);
	ASSERT_NE(pTexcoords, nullptr);
	for (int p = 0; p < nCorners; ++p)
	{
		EXPECT_EQ(pTexcoords[p].x, float(p)) << "corner " << p;
		EXPECT_EQ(pTexcoords[p].y, 0.5f * float(p)) << "corner " << p;
	}
	ExpectAllNear(ParentSpacePositions(mesh), expectedPositions);
}

TEST_F(MapMeshNodeTest, HitTestFindsFacesWithRaysInTheParentsSpace)
{
	NewDocument();
	CMapMesh* mesh = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	mesh->SetOrigin(Vector(10, 0, 0));
	// The delta is the whole length of the ray and not a unit direction, and hit fractions are
	// measured along it.
	auto ray = [](const Vector& start, const Vector& delta) {
		TraceRay_t r{};
		r.m_vStart = Vector4D(start.x, start.y, start.z, 0.0f);
		r.m_vDelta = Vector4D(delta.x, delta.y, delta.z, 0.0f);
		return r;
	};
	DravikMeshHitTestQuery_t query;
	// The box spans x from 10 to 11 in the parent's space. The ray starts at z = 10 and meets the
	// top at z = 1, so the fraction is 9 / 20 = 0.45. One hit is expected: the bottom face, where
	// the ray would leave the box, is not reported.
	query.m_Rays.AddToTail(ray(Vector(10.5f, 0.5f, 10), Vector(0, 0, -20)));
	ASSERT_TRUE(mesh->HitTestMesh(query));
	ASSERT_EQ(query.m_Hits.Count(), 1);
	ExpectNear(query.m_Hits[0].m_vPoint, Vector(10.5f, 0.5f, 1.0f));
	EXPECT_NEAR(query.m_Hits[0].m_flFraction, 0.45f, 1e-4f);
	// The rays are handed back as they came.
	EXPECT_FLOAT_EQ(query.m_Rays[0].m_vStart.x, 10.5f);

	// A ray beside the grown bounds finds nothing; nor does a hidden node.
	DravikMeshHitTestQuery_t miss;
	// Taken in the mesh's own space this ray would go straight through the box, so the miss also
	// shows that the node's origin is accounted for.
	miss.m_Rays.AddToTail(ray(Vector(0.5f, 0.5f, 10), Vector(0, 0, -20)));
	EXPECT_FALSE(mesh->HitTestMesh(miss));
	// The ray below is the one that hit before, which leaves visibility as the reason for the
	// miss. Each ray has a query of its own, so hits from an earlier one cannot be mistaken for
	// new ones.
	mesh->SetVisible(false);
	DravikMeshHitTestQuery_t hidden;
	hidden.m_Rays.AddToTail(ray(Vector(10.5f, 0.5f, 10), Vector(0, 0, -20)));
	EXPECT_FALSE(mesh->HitTestMesh(hidden));
}
