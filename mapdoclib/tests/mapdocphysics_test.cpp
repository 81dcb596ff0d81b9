// The document physics world through a recording physics system: fixed-step simulation, dirty marks, membership,
// entries per instance path, pins, the reset cycle, the write-back and nodes leaving the document.
#include "mapdocphysicstestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/physicssystem.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/smartprop/mapsmartprop.h>

#include "../smartprop/mapsmartpropaccessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Builds the exact log one Simulate call must leave. The step count goes into the begin and step
// lines, so a call with no step is still expected to log all six lines, with "begin 1 0" and "step
// 1 0".
std::vector<std::string> DocPhysicsStepLog(int steps)
{
	const std::string n = std::to_string(steps);
	return {"begin 1 " + n + " false null world", "step 1 " + n, "finish", "post", "flush", "endframe 0"};
}
} // namespace

// Each case feeds its frames to one world in turn. Two frames of 0.01 show the carry: the first is
// shorter than a step and runs none, the second brings the sum to 0.02, which pays for one step
// and leaves 0.02 minus the step length.
TEST_F(DocPhysicsTest, SimulatesFixedStepsAndKeepsTheRemainder)
{
	struct Case_t
	{
		// Frame lengths in seconds. m_Steps runs parallel to it, one expected step count per
		// frame, so both lists must have the same length.
		std::vector<float> m_Frames;
		std::vector<int> m_Steps;
		// Time still owed after the last frame of the case, not after each one.
		float m_flRemainder;
	};
	const Case_t cases[] = {
		{{0.01f, 0.01f}, {0, 1}, 0.02f - kPhysicsStepLength},
		// A slow frame simulates at most two steps and keeps nothing.
		{{0.5f}, {2}, 0.0f},
		{{0.5f, 0.5f}, {2, 2}, 0.0f},
		{{1.0f / 60.0f}, {1}, 0.0f},
		// A NaN frame simulates nothing and leaves no NaN behind.
		{{std::nanf("")}, {0}, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		// A new world per case, because the remainder lives in the world and would otherwise run
		// into the next case's first frame.
		CMapDocPhysicsWorld world(m_Physics.World(), 0);
		for (size_t i = 0; i < c.m_Frames.size(); ++i)
		{
			// Cleared per frame, so the comparison sees the lines of a single Simulate call.
			m_Physics.m_Log.clear();
			world.Simulate(c.m_Frames[i]);
			EXPECT_EQ(m_Physics.m_Log, DocPhysicsStepLog(c.m_Steps[i])) << c.m_Frames[i];
		}
		// The NaN case relies on this check too: a NaN remainder compares false with any bound and
		// would fail it.
		EXPECT_NEAR(world.GetStepRemainder(), c.m_flRemainder, 1e-6f) << c.m_Frames[0];
	}
}

// The document's SetPhysicsWorld(nullptr) ends the world it held: bodies and hulls go with it, and
// the closing calls must reach the physics system in the listed order.
TEST_F(DocPhysicsTest, DestroyingTheWorldClosesAndReleasesItInOrder)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	world->Update();
	// Makes sure there is a body to release; without one the checks for no live bodies and hulls
	// below would pass on nothing.
	ASSERT_EQ(m_Physics.LiveBodies().size(), 1u);
	// Drops the lines logged while the box was built, as the list below is compared whole.
	m_Physics.m_Log.clear();
	// The local world pointer is dead after this call and is not used again.
	m_pDoc->SetPhysicsWorld(nullptr);
	EXPECT_EQ(m_Physics.m_Log,
		(std::vector<std::string>{"close 0", "post", "release", "destroyworld"}));
	EXPECT_TRUE(m_Physics.LiveBodies().empty());
	EXPECT_EQ(m_Physics.LiveHulls(), 0);
	EXPECT_EQ(m_pDoc->GetPhysicsWorld(), nullptr);
	// Without a world every hook does nothing.
	m_pDoc->SetNodePhysicsFlag(mesh, 2);
	// The mesh is still a node of the document here, so the missing world is the one thing these
	// calls have to cope with.
	m_pDoc->UpdateNodePhysics(mesh);
	m_pDoc->RemoveNodePhysics(mesh);
}

TEST_F(DocPhysicsTest, TheFrameUpdateRebuildsAndStepsWithTheFrameDelta)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	// The node is known as soon as it enters the document, but it is just queued; its body comes
	// with the next update.
	EXPECT_TRUE(world->HasNode(mesh));
	EXPECT_GE(world->GetDirtyNodeCount(), 1);
	// The first call sets the time the next one is measured from. The log is cleared after it, and
	// the second call, at 1.01, then has a delta of 0.01.
	m_pDoc->FrameUpdate(1.0f, false, false);
	m_Physics.m_Log.clear();
	m_pDoc->FrameUpdate(1.0f + 0.01f, false, false);
	EXPECT_EQ(world->GetDirtyNodeCount(), 0);
	EXPECT_EQ(m_Physics.LiveBodies().size(), 1u);
	// 0.01 is less than one step, so the whole delta must still be waiting. The tolerance covers
	// the bits lost in subtracting floats near 1.
	EXPECT_NEAR(world->GetStepRemainder(), 0.01f, 1e-5f);
}

// The nodes of a loaded map register with the physics world while the map loads; the load ends by building their
// bodies, so a tool that asks before the first frame finds them.
TEST_F(DocPhysicsTest, ALoadedMapHasItsBodiesBeforeTheFirstFrame)
{
	// Built and saved first, then read back into a second document, so that the nodes really come
	// through the loader.
	DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 0, nullptr, false), MAP_FILE_SAVE_OK);
	// Copied into a string, since the document that gave the name is destroyed before the path is
	// used.
	const std::string path = m_pDoc->GetFileName();
	m_pDoc->SetPhysicsWorld(nullptr);
	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	// The world has to be attached before LoadMap, or the nodes would have nothing to register
	// with as they come in.
	CMapDocPhysicsWorld* world = AttachWorld();
	ASSERT_TRUE(CMapDoc::LoadMap(m_pDoc.get(), path.c_str()));
	// Neither Update nor FrameUpdate has been called on this document, so an empty dirty list and
	// a live body can come from the load alone.
	EXPECT_EQ(world->GetDirtyNodeCount(), 0);
	EXPECT_EQ(m_Physics.LiveBodies().size(), 1u);
}

TEST_F(DocPhysicsTest, ADirtyNodeIsRebuiltOnceHoweverOftenItIsMarked)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	world->Update();
	// m_Hulls keeps released hulls as well, so its size counts the hulls made so far and tells a
	// rebuild from a reuse.
	ASSERT_EQ(m_Physics.m_Hulls.size(), 1u);
	for (int i = 0; i < 3; ++i)
		world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_GEOMETRY);
	// Queued once: a node marked from every level of a chain of nested instances would fill the list otherwise.
	EXPECT_EQ(world->GetDirtyNodeCount(), 1);
	world->Update();
	EXPECT_EQ(world->GetDirtyNodeCount(), 0);
	// One rebuild: one new hull, the old one released and taken off the body.
	ASSERT_EQ(m_Physics.m_Hulls.size(), 2u);
	// Index 0 is the hull of the first build and index 1 that of the rebuild. The single shape
	// left on the body shows that the old one was taken off, not just added to.
	EXPECT_TRUE(m_Physics.m_Hulls[0]->m_bReleased);
	EXPECT_FALSE(m_Physics.m_Hulls[1]->m_bReleased);
	ASSERT_EQ(m_Physics.LiveBodies().size(), 1u);
	EXPECT_EQ(m_Physics.LiveBodies()[0]->m_Shapes.size(), 1u);

	// A transform mark moves the body without touching its shapes.
	mesh->SetOrigin(Vector(100, 0, 0));
	world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_TRANSFORM);
	world->Update();
	// Still two hulls: the move has built nothing, though the body's position below has changed.
	EXPECT_EQ(m_Physics.m_Hulls.size(), 2u);
	EXPECT_FLOAT_EQ(m_Physics.LiveBodies()[0]->m_vPosition.x, 100.0f);
	// A body is named after its node, as the node id in brackets followed by the node's
	// description.
	EXPECT_EQ(m_Physics.LiveBodies()[0]->m_Name, "(" + std::to_string(mesh->GetNodeID()) + ") " + mesh->GetDescription());
}

// Covers who may be in the world and who decides it. Membership changes at once when a node is
// re-checked, which is why no Update stands between a change and its HasNode check.
TEST_F(DocPhysicsTest, MembershipFollowsThePhysicsTypeAndTheEntityKeys)
{
	CMapDocPhysicsWorld* world = AttachWorld(MAP_PHYSICS_WORLD_SKIP_NOT_SOLID);
	CMapMesh* none = DocPhysicsBox("none", DRAVIK_MESH_PHYSICS_NONE);
	CMapMesh* mesh = DocPhysicsBox("mesh", DRAVIK_MESH_PHYSICS_MESH);
	EXPECT_FALSE(world->HasNode(none));
	EXPECT_TRUE(world->HasNode(mesh));

	// A mesh whose type changes asks the document's world to re-check it.
	mesh->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_NONE);
	EXPECT_FALSE(world->HasNode(mesh));
	none->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	EXPECT_TRUE(world->HasNode(none));

	// Only the re-check kind adds or removes; other kinds touch known nodes only.
	CMapDocPhysicsWorld detached(m_Physics.World(), 0);
	// This second world is not the document's, so nothing reaches it but the calls made on it
	// here. An unknown node with a geometry mark must be neither added nor queued.
	detached.SetNodeFlags(none, MAP_PHYSICS_CHANGE_GEOMETRY);
	EXPECT_FALSE(detached.HasNode(none));
	EXPECT_EQ(detached.GetDirtyNodeCount(), 0);
	// The node is taken in because its type is now a convex one; the flag asks for a check and is
	// no order to add. The mesh below gets the same flags but has type none, and stays out.
	detached.SetNodeFlags(none, MAP_PHYSICS_CHANGE_MEMBERSHIP | MAP_PHYSICS_CHANGE_RESET);
	EXPECT_TRUE(detached.HasNode(none));
	detached.SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_MEMBERSHIP | MAP_PHYSICS_CHANGE_RESET);
	EXPECT_FALSE(detached.HasNode(mesh));
	// The type change is reported to the document's world and not to this one, which keeps the
	// node until it is told to check again.
	none->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_NONE);
	EXPECT_TRUE(detached.HasNode(none));
	detached.SetNodeFlags(none, MAP_PHYSICS_CHANGE_MEMBERSHIP | MAP_PHYSICS_CHANGE_RESET);
	EXPECT_FALSE(detached.HasNode(none));

	// Pins never take part; nodes of an entity whose "solid" is 0 neither with this world's flags.
	CMapNode* pin = MakeNode("CMapPhysicsPin", "pin");
	m_pDoc->AddObject(pin, none);
	EXPECT_FALSE(world->ShouldSimulate(pin));
	auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", "ent"));
	m_pDoc->AddObject(entity);
	CMapMesh* entityMesh = DocPhysicsBox("entmesh", DRAVIK_MESH_PHYSICS_MESH, Vector(0, 0, 0), Vector(8, 8, 8), entity);
	EXPECT_TRUE(world->ShouldSimulate(entityMesh));
	// ShouldSimulate reads the entity's key when asked, so the answer for the child mesh changes
	// without any mark or update.
	entity->SetKeyValue("solid", "0");
	EXPECT_FALSE(world->ShouldSimulate(entityMesh));
	// Null nodes must be ignored by all three entry points, even when flags come with them.
	world->AddNode(nullptr);
	world->RemoveNode(nullptr);
	world->SetNodeFlags(nullptr, 31);
}

TEST_F(DocPhysicsTest, SmartPropsTakePartUnlessTheirCollisionModeIsOff)
{
	struct Case_t
	{
		int32 m_nMode;
		bool m_bAccepted;
	};
	// Mode 0 is the one that keeps a prop out; the negative mode counts as on, so a test for
	// "greater than zero" would be wrong here.
	const Case_t cases[] = {{-1, true}, {0, false}, {1, true}, {2, true}};
	CMapDocPhysicsWorld* world = AttachWorld();
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nMode);
		auto* prop = static_cast<CMapSmartProp*>(MakeNode("CMapSmartProp", "prop"));
		CMapSmartPropAccessors::SetCollisionMode(prop, c.m_nMode);
		EXPECT_EQ(world->ShouldSimulate(prop), c.m_bAccepted);
		m_pDoc->AddObject(prop);
		EXPECT_EQ(world->HasNode(prop), c.m_bAccepted) << "entering the document asks the physics world";
	}

	// Switching the collision off and re-checking takes a prop out; switching it on again brings it back.
	auto* prop = static_cast<CMapSmartProp*>(MakeNode("CMapSmartProp", "switched"));
	m_pDoc->AddObject(prop);
	ASSERT_TRUE(world->HasNode(prop));
	// The mode is set through the test accessor, so the test marks the prop itself to have the
	// world check it again. The membership flag alone is enough both to remove and to add.
	CMapSmartPropAccessors::SetCollisionMode(prop, 0);
	world->SetNodeFlags(prop, MAP_PHYSICS_CHANGE_MEMBERSHIP);
	EXPECT_FALSE(world->HasNode(prop));
	CMapSmartPropAccessors::SetCollisionMode(prop, 1);
	world->SetNodeFlags(prop, MAP_PHYSICS_CHANGE_MEMBERSHIP);
	EXPECT_TRUE(world->HasNode(prop));
	// Rebuilt, the prop is seen once, directly.
	world->Update();
	const CUtlVector<CMapDocPhysicsNode*>* entries = world->GetNodeEntries(prop);
	ASSERT_NE(entries, nullptr);
	ASSERT_EQ(entries->Count(), 1);
	// An empty instance path stands for the node seen directly in the document and not through an
	// instance.
	EXPECT_TRUE((*entries)[0]->GetInstancePath().IsEmpty());

	// Under an entity whose "solid" is 0 a prop stays out in a world that skips such entities.
	CMapDocPhysicsWorld* skipping = AttachWorld(MAP_PHYSICS_WORLD_SKIP_NOT_SOLID);
	// The checks from here on ask the second world; the pointers taken from the first one are not
	// used past this point.
	auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", "ent"));
	m_pDoc->AddObject(entity);
	auto* held = static_cast<CMapSmartProp*>(MakeNode("CMapSmartProp", "held"));
	m_pDoc->AddObject(held, entity);
	EXPECT_TRUE(skipping->ShouldSimulate(held));
	entity->SetKeyValue("solid", "0");
	EXPECT_FALSE(skipping->ShouldSimulate(held));
}

// With this flag a mesh under an entity is refused until the entity's "solidity" is 2, while a
// mesh under no entity is taken without any key.
TEST_F(DocPhysicsTest, StaticSolidWorldsTakeOnlyStaticallySolidEntityMeshes)
{
	CMapDocPhysicsWorld* world = AttachWorld(MAP_PHYSICS_WORLD_STATIC_SOLID_ONLY);
	auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", "ent"));
	m_pDoc->AddObject(entity);
	CMapMesh* mesh = DocPhysicsBox("m", DRAVIK_MESH_PHYSICS_MESH, Vector(0, 0, 0), Vector(8, 8, 8), entity);
	CMapMesh* loose = DocPhysicsBox("loose", DRAVIK_MESH_PHYSICS_MESH);
	EXPECT_FALSE(world->ShouldSimulate(mesh));
	EXPECT_TRUE(world->ShouldSimulate(loose));
	entity->SetKeyValue("solidity", "2");
	EXPECT_TRUE(world->ShouldSimulate(mesh));
}

TEST_F(DocPhysicsTest, ANodeLeavingTheDocumentLeavesThePhysicsWorld)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapNode* group = AddNode("group");
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, Vector(0, 0, 0), Vector(8, 8, 8), group);
	world->Update();
	ASSERT_TRUE(world->HasNode(mesh));
	// Leaves the mesh on the dirty list when its parent is removed, so the removal has to clear
	// that list as well as the entry and its body.
	world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_GEOMETRY);
	// Removing the parent takes the mesh out with it: no entry keeps a pointer to a node that is gone.
	m_pDoc->RemoveObject(group, 0);
	EXPECT_FALSE(world->HasNode(mesh));
	EXPECT_EQ(world->GetDirtyNodeCount(), 0);
	EXPECT_TRUE(m_Physics.LiveBodies().empty());
	EXPECT_EQ(m_Physics.LiveHulls(), 0);
	// Both calls walk the world's own lists; a pointer left behind by the removal would be used
	// here.
	world->Update();
	world->Simulate(0.1f);
}

// Two instances show the same group, so one mesh needs two entries, each with its own path and
// body. Entries are matched to paths on a rebuild, which lets those still valid keep their body.
TEST_F(DocPhysicsTest, ANodeSeenThroughTwoInstancesHasAnEntryPerPath)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapNode* target = AddNode("target");
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, Vector(0, 0, 0), Vector(8, 8, 8), target);
	CTestLocalInstance* first = AddInstance("first", target);
	CTestLocalInstance* second = AddInstance("second", target);
	first->SetOrigin(Vector(100, 0, 0));
	second->SetOrigin(Vector(0, 200, 0));
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(mesh, &paths, 2);
	ASSERT_EQ(paths.Count(), 2);

	// Sends the mesh through the world again now that both instances exist, so the update looks up
	// its paths afresh.
	world->AddNode(mesh);
	world->Update();
	const CUtlVector<CMapDocPhysicsNode*>* entries = world->GetNodeEntries(mesh);
	ASSERT_NE(entries, nullptr);
	ASSERT_EQ(entries->Count(), 2);
	// Entries stand in the order in which GetInstancePaths gives the paths, and each can be found
	// again by the id path built from its instance path.
	for (int i = 0; i < 2; ++i)
	{
		CMapNodeIdPath idPath;
		paths[i].BuildNodeIdPath(mesh, idPath);
		EXPECT_EQ(world->FindNodeEntry(mesh, idPath), (*entries)[i]);
	}
	CMapNodeIdPath unknown;
	// An id path that belongs to no placement must give null and not the nearest entry of the same
	// node.
	unknown.AddToTail(123456);
	EXPECT_EQ(world->FindNodeEntry(mesh, unknown), nullptr);

	// Dropping one placement rebuilds the node: the other entry survives with its body.
	CMapDocPhysicsNode* kept = nullptr;
	for (CMapDocPhysicsNode* entry : *entries)
	{
		// The last element of the path is the instance that shows the node, which tells the two
		// entries apart.
		if (entry->GetInstancePath().Tail() == second)
			kept = entry;
	}
	ASSERT_NE(kept, nullptr);
	// The body handle is kept beside the entry pointer: the checks below need both unchanged,
	// since an entry could survive and still have had its body replaced.
	HPhysicsBody keptBody = kept->GetBodies()[0]->GetBody();
	m_pDoc->RemoveObject(first, 0);
	world->AddNode(mesh);
	world->Update();
	// Fetched again, because the list may have changed in the update.
	entries = world->GetNodeEntries(mesh);
	ASSERT_NE(entries, nullptr);
	ASSERT_EQ(entries->Count(), 1);
	EXPECT_EQ((*entries)[0], kept);
	EXPECT_EQ(kept->GetBodies()[0]->GetBody(), keptBody);
	EXPECT_EQ(m_Physics.LiveBodies().size(), 1u);
}

TEST_F(DocPhysicsTest, BodiesFollowTheirNodeAndThePlacementsThatShowIt)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* loose = DocPhysicsBox("loose", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	CMapNode* target = AddNode("target");
	CMapMesh* placed = DocPhysicsBox("placed", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, Vector(0, 0, 0), Vector(8, 8, 8), target);
	CTestLocalInstance* instance = AddInstance("inst", target);
	instance->SetOrigin(Vector(0, 300, 0));
	world->AddNode(placed);
	world->Update();
	// Looks the body up afresh on each call, so a rebuild cannot leave the test with an old
	// pointer. It gives null unless the node has exactly one entry with one body, so a doubled
	// entry fails the asserts too.
	auto bodyOf = [&](CMapNode* node) -> CPhysRecorder::Body_t* {
		const CUtlVector<CMapDocPhysicsNode*>* entries = world->GetNodeEntries(node);
		if (!entries || entries->Count() != 1 || (*entries)[0]->GetBodies().Count() != 1)
			return nullptr;
		return CPhysRecorder::B((*entries)[0]->GetBodies()[0]->GetBody());
	};
	ASSERT_NE(bodyOf(loose), nullptr);
	ASSERT_NE(bodyOf(placed), nullptr);
	EXPECT_FLOAT_EQ(bodyOf(placed)->m_vPosition.y, 300.0f) << "a placed node's body stands where the instance shows it";

	// Moving and turning the node through the document marks it; the next update carries the body along.
	loose->SetOrigin(Vector(10, 20, 30));
	loose->SetAngles(QAngle(0, 90, 0));
	EXPECT_GE(world->GetDirtyNodeCount(), 1);
	world->Update();
	CPhysRecorder::Body_t* body = bodyOf(loose);
	ASSERT_NE(body, nullptr);
	EXPECT_NEAR(body->m_vPosition.x, 10.0f, 1e-4f);
	EXPECT_NEAR(body->m_vPosition.y, 20.0f, 1e-4f);
	EXPECT_NEAR(body->m_vPosition.z, 30.0f, 1e-4f);
	// Compared as a matrix, since a quaternion and its negative are the same rotation. Column 0 is
	// where the x axis ends up: a yaw of 90 degrees takes (1, 0, 0) to (0, 1, 0).
	matrix3x4_t turned;
	QuaternionOriginToMatrix(body->m_qRotation, Vector(0, 0, 0), turned);
	EXPECT_NEAR(turned[1][0], 1.0f, 1e-4f) << "the body's x axis turned onto y";
	EXPECT_NEAR(turned[0][0], 0.0f, 1e-4f);
	EXPECT_FLOAT_EQ(body->m_flScale, 1.0f);

	// Moving the instance moves the body of what it shows.
	instance->SetOrigin(Vector(0, -50, 0));
	// The placed mesh was not touched or marked by the test; moving the instance alone must have
	// queued it.
	world->Update();
	ASSERT_NE(bodyOf(placed), nullptr);
	EXPECT_NEAR(bodyOf(placed)->m_vPosition.y, -50.0f, 1e-4f);
	EXPECT_EQ(m_Physics.LiveBodies().size(), 2u) << "moves reuse the bodies";
}

// Each pin becomes a keyframed anchor body at the pin's origin and a joint from the mesh's body to
// that anchor. A rigid pin has a spring of frequency and damping 0, another one 15 and 1.
TEST_F(DocPhysicsTest, PinsHoldTheBodyWithASpringUnlessRigid)
{
	struct Case_t
	{
		bool m_bRigid;
		bool m_bConstrainRotation;
		float m_flFrequency;
		float m_flDamping;
		// The opposite of the pin's own rotation setting: a pin that constrains rotation must
		// leave the joint's rotation not free.
		bool m_bRotationFree;
	};
	const Case_t cases[] = {
		{false, false, 15.0f, 1.0f, true},
		{true, true, 0.0f, 0.0f, false},
	};
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	std::vector<CMapPhysicsPin*> pins;
	for (const Case_t& c : cases)
	{
		auto* pin = static_cast<CMapPhysicsPin*>(MakeNode("CMapPhysicsPin", "pin"));
		m_pDoc->AddObject(pin, mesh);
		pin->SetRigidConstraint(c.m_bRigid);
		pin->SetConstrainRotation(c.m_bConstrainRotation);
		// The target offset ends up as the joint's attachment on the mesh's body, while the origin
		// set next places the anchor. Different values keep a mix-up of the two from passing.
		pin->SetTargetOffset(Vector(1, 2, 3));
		pin->SetOrigin(Vector(4, 5, 6));
		pins.push_back(pin);
	}
	// A pin naming a body finds none on a mesh (no aggregate) and is skipped.
	auto* named = static_cast<CMapPhysicsPin*>(MakeNode("CMapPhysicsPin", "named"));
	m_pDoc->AddObject(named, mesh);
	named->SetTargetBodyName("hand");
	world->Update();

	const CUtlVector<CMapDocPhysicsNode*>* entries = world->GetNodeEntries(mesh);
	ASSERT_TRUE(entries && entries->Count() == 1);
	const CMapDocPhysicsNode* entry = (*entries)[0];
	// Three pins hang under the mesh, but the one that names a body is left out, so two remain.
	ASSERT_EQ(entry->GetPins().Count(), 2);
	HPhysicsBody body = entry->GetBodies()[0]->GetBody();
	// The entry's pins keep the order in which they were added, so index i belongs to cases[i].
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		const MapDocPhysicsPin_t& pin = entry->GetPins()[int(i)];
		EXPECT_EQ(pin.m_hTarget, body);
		const CPhysRecorder::Body_t* anchor = CPhysRecorder::B(pin.m_hAnchor);
		EXPECT_EQ(anchor->m_nMotion, PHYSICS_MOTION_KEYFRAMED);
		EXPECT_EQ(anchor->m_vPosition, Vector(4, 5, 6));
		// The id in the anchor's name is that of the mesh and not of the pin.
		EXPECT_EQ(anchor->m_Name, "(" + std::to_string(mesh->GetNodeID()) + ")pin: ");
		EXPECT_EQ(anchor->m_pUser, entry);
		// The recorder hands out pointers to its own records as handles, so the joint can be read
		// back by a cast.
		const auto* joint = reinterpret_cast<const CPhysRecorder::Joint_t*>(pin.m_hJoint);
		EXPECT_EQ(joint->m_Desc.m_nKind, 6);
		EXPECT_EQ(joint->m_Desc.m_hBodyA, body);
		EXPECT_EQ(joint->m_Desc.m_hBodyB, pin.m_hAnchor);
		EXPECT_EQ(Vector(joint->m_Desc.m_vAttachA[0], joint->m_Desc.m_vAttachA[1], joint->m_Desc.m_vAttachA[2]),
			Vector(1, 2, 3));
		EXPECT_EQ(joint->m_Desc.m_flSpringFrequency, cases[i].m_flFrequency) << i;
		EXPECT_EQ(joint->m_Desc.m_flSpringDamping, cases[i].m_flDamping) << i;
		EXPECT_EQ(joint->m_bRotationFree, cases[i].m_bRotationFree) << i;
	}

	// Rebuilding the pins destroys the old anchors and joints.
	const MapDocPhysicsPin_t before = entry->GetPins()[0];
	world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_PINS);
	world->Update();
	EXPECT_TRUE(CPhysRecorder::B(before.m_hAnchor)->m_bDestroyed);
	EXPECT_TRUE(reinterpret_cast<const CPhysRecorder::Joint_t*>(before.m_hJoint)->m_bDestroyed);
	// Still two: the rebuild replaces the pins and does not add to them.
	EXPECT_EQ(entry->GetPins().Count(), 2);
}

TEST_F(DocPhysicsTest, PinsFindTheirBodyThroughTheDocumentWorld)
{
	EXPECT_EQ(GetMapPhysicsPinWorld(m_pDoc.get()), nullptr);
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	mesh->SetOrigin(Vector(10, 20, 30));
	world->Update();
	IMapPhysicsPinWorld* pinWorld = GetMapPhysicsPinWorld(m_pDoc.get());
	ASSERT_EQ(pinWorld, world->GetPinWorld());
	// A mesh seen directly is addressed by its own id alone; no instance comes before it.
	CMapNodeIdPath path;
	path.AddToTail(mesh->GetNodeID());
	void* object = pinWorld->FindObject(path);
	ASSERT_NE(object, nullptr);
	// An empty name gives the mesh's single body. A mesh has no named bodies, so asking for one by
	// name gives null.
	void* body = pinWorld->FindBody(object, "");
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(pinWorld->FindBody(object, "hand"), nullptr);
	matrix3x4_t bodyToWorld;
	ASSERT_TRUE(pinWorld->GetBodyTransform(body, &bodyToWorld));
	// Column 3 of the matrix is the translation, here the origin the mesh was given before the
	// update.
	EXPECT_FLOAT_EQ(bodyToWorld[0][3], 10.0f);
	EXPECT_FLOAT_EQ(bodyToWorld[2][3], 30.0f);
	CMapNodeIdPath other;
	other.AddToTail(mesh->GetNodeID() + 1000);
	EXPECT_EQ(pinWorld->FindObject(other), nullptr);
}

// A reset always makes a new body. Whether that body may move depends on the entry's simulating
// state from before the reset, and on whether its shape can move at all.
TEST_F(DocPhysicsTest, AResetStopsAndWakesASimulatingEntry)
{
	struct Case_t
	{
		int32 m_nType;
		int m_nMotionAfter;
	};
	// Hull bodies move after the wake; a triangle mesh stays static.
	const Case_t cases[] = {
		{DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, PHYSICS_MOTION_DYNAMIC},
		{DRAVIK_MESH_PHYSICS_MESH, PHYSICS_MOTION_STATIC},
	};
	CMapDocPhysicsWorld* world = AttachWorld();
	for (const Case_t& c : cases)
	{
		CMapMesh* mesh = DocPhysicsBox("box", c.m_nType);
		world->Update();
		// The entry outlives the resets below while its bodies do not, so the body handle is read
		// again after each update.
		CMapDocPhysicsNode* entry = (*world->GetNodeEntries(mesh))[0];
		HPhysicsBody first = entry->GetBodies()[0]->GetBody();
		EXPECT_EQ(CPhysRecorder::B(first)->m_nMotion, PHYSICS_MOTION_STATIC);

		// A reset of an entry that is not simulating rebuilds it and leaves it asleep.
		world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_RESET);
		world->Update();
		EXPECT_TRUE(CPhysRecorder::B(first)->m_bDestroyed);
		HPhysicsBody second = entry->GetBodies()[0]->GetBody();
		EXPECT_EQ(CPhysRecorder::B(second)->m_nMotion, PHYSICS_MOTION_STATIC);
		EXPECT_FALSE(entry->IsSimulating());

		// Set before the mark, as the reset goes by the state it finds: this time the new body
		// must be woken.
		entry->SetSimulating(true);
		world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_RESET);
		world->Update();
		HPhysicsBody third = entry->GetBodies()[0]->GetBody();
		EXPECT_TRUE(CPhysRecorder::B(second)->m_bDestroyed);
		// The old body was still static when it was destroyed; the wake falls to its replacement,
		// checked next.
		EXPECT_EQ(CPhysRecorder::B(second)->m_nMotion, PHYSICS_MOTION_STATIC);
		EXPECT_EQ(CPhysRecorder::B(third)->m_nMotion, c.m_nMotionAfter) << c.m_nType;
		EXPECT_TRUE(entry->IsSimulating());
		// The update must have used up the marks, or the next one would reset the entry again.
		EXPECT_EQ(entry->GetPendingFlags(), 0);
		// Takes the mesh out so the next case starts without it.
		m_pDoc->RemoveObject(mesh, 0);
	}
}

TEST_F(DocPhysicsTest, ActiveEntriesFollowTheSimulationAndLeaveTheirPinsInPlace)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	auto* pin = static_cast<CMapPhysicsPin*>(MakeNode("CMapPhysicsPin", "pin"));
	m_pDoc->AddObject(pin, mesh);
	pin->SetOrigin(Vector(0, 0, 50));
	world->Update();
	CMapDocPhysicsNode* entry = (*world->GetNodeEntries(mesh))[0];
	// Set straight in the recorder to get a body that moves without going through a reset.
	CPhysRecorder::B(entry->GetBodies()[0]->GetBody())->m_nMotion = PHYSICS_MOTION_DYNAMIC;

	// Only active entries are written back.
	world->Simulate(0.5f);
	// Half a second has been simulated, yet the node stays put because its entry is not active.
	EXPECT_EQ(mesh->GetOriginValue(), Vector(0, 0, 0));
	world->ActivateEntry(entry);
	// Activated twice on purpose: the entry must be on the active list once.
	world->ActivateEntry(entry);
	EXPECT_EQ(world->GetActiveEntryCount(), 1);
	world->Simulate(0.5f);
	EXPECT_FLOAT_EQ(mesh->GetOriginValue().z, -4.0f);
	// No pin may be left locked once the call returns.
	EXPECT_FALSE(pin->IsSimulationLocked());

	// Removing the node takes its entry off the active list.
	m_pDoc->RemoveObject(mesh, 0);
	EXPECT_EQ(world->GetActiveEntryCount(), 0);
	// Would write back through a removed entry if the active list still held it.
	world->Simulate(0.5f);
}

TEST(DocPhysicsTransform, DecomposeTakesTheLargestAbsoluteAxisScale)
{
	struct Case_t
	{
		Vector m_vScale;
		float m_flUniform;
	};
	const Case_t cases[] = {
		{Vector(1, 1, 1), 1.0f},
		{Vector(2, 2, 2.00001f), 2.00001f},
		{Vector(2, -3, 1), 3.0f},
		{Vector(0.5f, 0.25f, 0.125f), 0.5f},
	};
	// Turned about all three axes, so that no column of the matrix lies along an axis and the
	// scale cannot be read from the diagonal.
	const Quaternion rotation = AnglesToQuaternion(QAngle(10, 20, 30));
	for (const Case_t& c : cases)
	{
		matrix3x4_t m;
		QuaternionOriginScale3ToMatrix(rotation, Vector(1, 2, 3), c.m_vScale, m);
		Vector position;
		Quaternion q;
		float uniform = 0.0f;
		DecomposeTransform(m, position, q, uniform);
		// For (2, -3, 1) the result is 3: the sign is dropped and the largest axis wins. For (0.5,
		// 0.25, 0.125) it is 0.5, so the result is not held at 1 or above.
		EXPECT_NEAR(uniform, c.m_flUniform, 1e-5f) << c.m_vScale.x << " " << c.m_vScale.y;
		EXPECT_NEAR(position.x, 1.0f, 1e-5f);
		EXPECT_NEAR(position.z, 3.0f, 1e-5f);
	}
	// Rebuilding with a uniform scale of 1 gives the rigid transform back.
	matrix3x4_t rigid;
	QuaternionOriginToMatrix(rotation, Vector(1, 2, 3), rigid);
	Vector position;
	Quaternion q;
	float uniform = 0.0f;
	DecomposeTransform(rigid, position, q, uniform);
	matrix3x4_t rebuilt;
	ComposeScaledTransform(position, q, uniform, rebuilt);
	// Reuses rigid as the output for a scale of 2, so the loop compares the same transform at
	// scale 2 and at scale 1.
	ComposeScaledTransform(position, q, 2.0f, rigid);
	for (int r = 0; r < 3; ++r)
	{
		// The scale doubles the axes but must leave the translation alone, so column 3 is compared
		// without the factor.
		EXPECT_NEAR(rigid[r][0], 2.0f * rebuilt[r][0], 1e-5f);
		EXPECT_NEAR(rigid[r][3], rebuilt[r][3], 1e-5f);
	}
}

// The cloth world is made on first request and belongs to the document: later requests return the
// same handle, and destroying the document closes and destroys it once.
TEST_F(DocPhysicsTest, TheClothWorldIsMadeOnceEndsEachFrameAndGoesWithTheDocument)
{
	auto count = [&](const std::string& line) { return std::count(m_Physics.m_Log.begin(), m_Physics.m_Log.end(), line); };
	m_Physics.m_Log.clear();
	HPhysicsWorld cloth = m_pDoc->GetOrCreateClothWorld();
	ASSERT_EQ(cloth, m_Physics.CreatedWorld());
	EXPECT_EQ(m_pDoc->GetOrCreateClothWorld(), cloth);
	EXPECT_EQ(count("createworld MapDoc Cloth World / MapDoc Cloth World"), 1) << "named and debug-named, once";
	EXPECT_NE(m_pDoc->GetClothSoftbodyWorld(), nullptr);

	m_pDoc->FrameUpdate(1.0f, false, false);
	m_pDoc->FrameUpdate(2.0f, false, false);
	// One end of frame for each of the two FrameUpdate calls.
	EXPECT_EQ(count("cloth endframe 0"), 2);

	m_pDoc.reset();
	EXPECT_EQ(count("cloth close 0"), 1);
	EXPECT_EQ(count("destroy cloth"), 1);
}

// Either condition alone must keep the cloth world from being destroyed, so each case sets just
// one of them.
TEST_F(DocPhysicsTest, AClothWorldStillInUseIsLeftWithAWarning)
{
	const struct
	{
		bool m_bSoftbodies;
		bool m_bReferences;
	} cases[] = {{true, false}, {false, true}};
	for (const auto& c : cases)
	{
		// Each case needs its own document, because the check is made in the destructor and uses
		// the document up.
		NewDocument();
		ASSERT_NE(m_pDoc->GetOrCreateClothWorld(), nullptr);
		m_Physics.m_bWorldHasSoftbodies = c.m_bSoftbodies;
		m_Physics.m_bWorldHasReferences = c.m_bReferences;
		m_Physics.m_Log.clear();
		// Must be in place before the reset, since the warning is written while the document is
		// destroyed.
		testsupport::CLogCapture log;
		m_pDoc.reset();
		EXPECT_TRUE(std::find(m_Physics.m_Log.begin(), m_Physics.m_Log.end(), "destroy cloth") == m_Physics.m_Log.end());
		EXPECT_TRUE(log.Has("~CMapDoc destructor: Leaking physics world because there are still ModelInstances that use it."));
	}
	// The last case leaves one of these set; both are cleared so that no later teardown in this
	// fixture meets them.
	m_Physics.m_bWorldHasSoftbodies = false;
	m_Physics.m_bWorldHasReferences = false;
}

// Uses the plain document fixture, as DocPhysicsTest brings the recording physics system with it.
TEST_F(MapDocTest, WithoutAPhysicsSystemThereIsNoClothWorld)
{
	// The case means something only with no physics system set, so one left behind by another test
	// stops it here.
	ASSERT_EQ(GetPhysicsSystem(), nullptr);
	NewDocument();
	EXPECT_EQ(m_pDoc->GetOrCreateClothWorld(), nullptr);
	EXPECT_EQ(m_pDoc->GetClothSoftbodyWorld(), nullptr);
}
