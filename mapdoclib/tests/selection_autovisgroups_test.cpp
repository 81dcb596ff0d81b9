// Automatic visibility groups: the default groups a node falls into, path rules, custom groups and hiding.
#include "kv3fgdtestsupport.h"
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/selection/autovisgroups.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Each test makes a document, puts nodes into it and reads back which groups of the document's
// manager list those nodes as members. Adding a node sorts it through the manager's filters, so
// names and materials are mostly set first, and later changes test the sorting again. The second
// fixture also makes a game configuration active before its document is made, because the manager
// takes extra filters from it. Tests that count or order changes listen on the document's event
// dispatcher and pass a local variable as the context, which the listener writes to.
class AutoVisGroupsTest : public MapMeshDocTest
{
protected:
	AutoVisGroupManager* Groups() { return m_pDoc->GetAutoVisGroups(); }
	// Asks every group in the manager's list whether it holds the node, so the paths come back in
	// the order of the groups, not of joining. Only direct membership counts: a mesh in
	// "World/Mesh Geometry" does not also report "World". A node in no group gives an empty list.
	std::vector<std::string> GroupsOf(CMapNode* node)
	{
		std::vector<std::string> paths;
		for (const AutoVisGroup* group : Groups()->GetGroups())
		{
			if (group->m_Members.count(node))
				paths.push_back(group->m_Path.Get());
		}
		return paths;
	}
};
} // namespace

TEST_F(AutoVisGroupsTest, NodesFallIntoTheDefaultGroups)
{
	// Documents with mode flag 0x01 (the importer's default) sort nothing: this one has none of the special flags.
	NewDocument("groups.zmap", 2);
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(8, 8, 8));
	EXPECT_EQ(GroupsOf(box), std::vector<std::string>{"World/Mesh Geometry"});
	// A mesh of tool material only is a tool brush too.
	CMapMesh* clip = NewMesh("clip");
	// The box is filled before the mesh is added, so its material is already there when the
	// document first sorts it.
	MapMeshTest::FillBox(clip, Vector(0, 0, 0), Vector(8, 8, 8), "materials/tools/toolsclip.zmat");
	m_pDoc->AddObject(clip, nullptr);
	EXPECT_EQ(GroupsOf(clip), (std::vector<std::string>{"Tool Brushes", "World/Mesh Geometry"}));
	// A prefab is in "Prefabs", never in "Instances".
	CMapNode* prefab = AddNode("prefab", nullptr, "CMapPrefab");
	CMapNode* instance = AddNode("instance", nullptr, "CMapInstance");
	EXPECT_EQ(GroupsOf(prefab), std::vector<std::string>{"Prefabs"});
	EXPECT_EQ(GroupsOf(instance), std::vector<std::string>{"Instances"});
	// Parents arise from the paths alone.
	EXPECT_NE(Groups()->FindGroup("world"), nullptr);
	EXPECT_EQ(Groups()->FindGroup("Calder Audio/Probe Boxes"), nullptr) << "no such node class is registered";
}

TEST_F(AutoVisGroupsTest, GroupPathsAndCustomGroups)
{
	// Documents with mode flag 0x01 (the importer's default) sort nothing: this one has none of the special flags.
	NewDocument("groups.zmap", 2);
	// A path is refused, with a null result, when it is empty or has an empty part: "A/" ends in
	// one and "A//B" has one in the middle.
	const struct
	{
		const char* m_pPath;
		bool m_bValid;
	} paths[] = {{"", false}, {"A/", false}, {"A//B", false}, {"A/B", true}};
	for (const auto& p : paths)
	{
		EXPECT_EQ(Groups()->FindOrCreateGroup(p.m_pPath) != nullptr, p.m_bValid) << p.m_pPath;
	}
	CMapNode* first = MakeNode("CMapTestNode", "first");
	first->SetCustomVisGroupName("Lights/Red");
	m_pDoc->AddObject(first, nullptr);
	CMapNode* second = MakeNode("CMapTestNode", "second");
	// Differs from the first name only in case, so both nodes must land in one group, which then
	// counts two members.
	second->SetCustomVisGroupName("LIGHTS/RED");
	m_pDoc->AddObject(second, nullptr);
	AutoVisGroup* red = Groups()->FindGroup("Custom Groups/Lights/Red");
	ASSERT_NE(red, nullptr);
	EXPECT_STREQ(red->m_Path.Get(), "Custom Groups/Lights/Red") << "the first spelling stays";
	EXPECT_EQ(red->m_Members.size(), 2u);
	EXPECT_NE(Groups()->FindGroup("Custom Groups/Lights"), nullptr);

	// Hiding a parent group hides the members below it; the group itself keeps its own flag.
	EXPECT_TRUE(first->IsVisible());
	// The node is a member of "Custom Groups/Lights/Red" only, two levels below the group hidden
	// here, so the answer must come from walking up the parents.
	Groups()->SetGroupVisible(Groups()->FindGroup("Custom Groups"), false);
	// The manager is asked directly about its groups, while the node's own IsVisible is read after
	// this refresh has brought the hidden group into the node's state.
	m_pDoc->RefreshNodeStateRecursive(first);
	EXPECT_FALSE(Groups()->IsNodeVisibleByGroups(first));
	EXPECT_TRUE(red->m_bVisible);
	EXPECT_FALSE(first->IsVisible());
	// The address belongs to no node, so the manager may only compare the pointer and must not
	// read through it.
	EXPECT_TRUE(Groups()->IsNodeVisibleByGroups(reinterpret_cast<CMapNode*>(0x10))) << "an unknown node is visible";
}

namespace
{
// Entity classes with tags and the game data's own visibility-group filters, some of them unusable.
const char* const kVisGroupGameData = R"fgd(
@PointClass tags(PropStatic) = test_prop_static : "A static prop" []
@PointClass = test_light : "A light" []
@PointClass tags(Foliage) = test_tree : "A tree" []
@VisGroupFilter { filter_type = "entityTag" group = "Nature/Trees" tag = "foliage" }
@VisGroupFilter { filter_type = "toolsMaterial" group = "Tool Brushes/Clip" material = "toolsclip.zmat" }
@VisGroupFilter { filter_type = "entityTag" group = "Broken/" tag = "Foliage" }
@VisGroupFilter { filter_type = "entityTag" group = "Bad//Path" tag = "Foliage" }
@VisGroupFilter { filter_type = "toolsMaterial" group = "No Material" material = "" }
@VisGroupFilter { filter_type = "assetTag" group = "Rocks" tag = "rock" }
@PointClass = test_last : "A block may not end the file" []
)fgd";

// Built on the first call and shared by every later one, so a parse error is reported once, in the
// test that happens to call first. The configuration lives until the process ends and outlasts
// every document made with it.
CEditorGameConfig& VisGroupConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error : kv3fgdtest::LoadGameData(*config, kVisGroupGameData))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

class AutoVisGroupRulesTest : public AutoVisGroupsTest
{
protected:
	void SetUp() override
	{
		AutoVisGroupsTest::SetUp();
		// The manager reads the game data when the document is made.
		SetActiveGameConfig(&VisGroupConfig());
		NewDocument("rules.zmap", 2);
	}
	void TearDown() override
	{
		// The active configuration is shared by the whole process; clearing it keeps these filters
		// out of documents made by later tests.
		SetActiveGameConfig(nullptr);
		AutoVisGroupsTest::TearDown();
	}
	// Made in the converter's order: added first, the class bound by its key afterwards.
	CMapEntity* AddEntity(const char* className)
	{
		// The entity enters the document without a class name, so the groups the tests expect
		// depend on it being sorted again when the key is set. A static prop must then be in
		// "World/Static Props" and no longer, or never, in "Entities".
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", className);
		return entity;
	}
	CMapMesh* AddMesh(const char* material)
	{
		CMapMesh* mesh = NewMesh("mesh");
		MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(8, 8, 8), material);
		m_pDoc->AddObject(mesh, nullptr);
		return mesh;
	}
};
} // namespace

TEST_F(AutoVisGroupRulesTest, TheAutomaticGroupTable)
{
	using Paths = std::vector<std::string>;
	// Each row holds a function rather than a node, so nodes are made one at a time inside the
	// loop, when the document is ready. The rows also show how filters match: the class tag
	// "Foliage" meets the filter's "foliage" whatever the case, and "toolsclip.zmat" matches the
	// full material path, while the nodraw material gets only the general tool group.
	const struct
	{
		const char* m_pWhat;
		std::function<CMapNode*()> m_Make;
		Paths m_Groups;
	} cases[] = {
		{"entity", [&] { return AddEntity("test_light"); }, {"Entities"}},
		{"static prop", [&] { return AddEntity("test_prop_static"); }, {"World/Static Props"}},
		{"tagged entity", [&] { return AddEntity("test_tree"); }, {"Entities", "Nature/Trees"}},
		{"mesh", [&] { return AddMesh("materials/dev/a.zmat"); }, {"World/Mesh Geometry"}},
		{"clip mesh", [&] { return AddMesh("materials/tools/toolsclip.zmat"); },
			{"Tool Brushes", "World/Mesh Geometry", "Tool Brushes/Clip"}},
		{"other tool mesh", [&] { return AddMesh("materials/tools/toolsnodraw.zmat"); },
			{"Tool Brushes", "World/Mesh Geometry"}},
		{"prefab", [&] { return AddNode("prefab", nullptr, "CMapPrefab"); }, {"Prefabs"}},
		{"instance", [&] { return AddNode("instance", nullptr, "CMapInstance"); }, {"Instances"}},
		{"plain node", [&] { return AddNode("plain"); }, {}},
	};
	for (const auto& c : cases)
	{
		CMapNode* node = c.m_Make();
		Paths groups = GroupsOf(node);
		Paths expected = c.m_Groups;
		// Both lists are sorted because the table does not promise the order of the groups; a
		// missing, extra or repeated path still fails.
		std::sort(groups.begin(), groups.end());
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(groups, expected) << c.m_pWhat;
	}
	// Filters whose group path or text is unusable add nothing; asset tags need an asset system.
	for (const char* path : {"Broken", "Bad", "No Material", "Rocks"})
		EXPECT_EQ(Groups()->FindGroup(path), nullptr) << path;
	EXPECT_NE(Groups()->FindGroup("Nature"), nullptr) << "a parent arises from the path";
}

TEST_F(AutoVisGroupRulesTest, HidingAParentHidesStaticPropsAndEventsFollowInsertions)
{
	int created = 0, changed = 0;
	// A lambda without captures becomes a plain function pointer, so the counter travels as the
	// context. The pointer is kept in a variable because removal names the same function and
	// context as the registration.
	void (*onCreated)(void*, const EventAutoVisGroupCreated_t*) = [](void* c, const EventAutoVisGroupCreated_t*) {
		++*static_cast<int*>(c);
	};
	void (*onChanged)(void*, const EventAutoVisGroupContentsChanged_t*) =
		[](void* c, const EventAutoVisGroupContentsChanged_t*) { ++*static_cast<int*>(c); };
	CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
	dispatcher->AddListener<EventAutoVisGroupCreated_t>(onCreated, &created);
	dispatcher->AddListener<EventAutoVisGroupContentsChanged_t>(onChanged, &changed);

	CMapEntity* prop = AddEntity("test_prop_static");
	// The number itself is left open, since an entity may be sorted both when added and when its
	// class is set; it serves as the base for the next check.
	const int afterAdd = changed;
	EXPECT_GT(afterAdd, 0);
	Groups()->UpdateNodeGroups(prop);
	EXPECT_EQ(changed, afterAdd) << "a second update inserts nothing";
	EXPECT_EQ(created, 0) << "the default groups were made while building";
	Groups()->FindOrCreateGroup("Later/Group");
	// Two events for one call: "Later" is made as the parent, then "Later/Group" itself.
	EXPECT_EQ(created, 2);

	AutoVisGroup* world = Groups()->FindGroup("World");
	Groups()->SetGroupVisible(world, false);
	EXPECT_FALSE(Groups()->IsNodeVisibleByGroups(prop));
	EXPECT_TRUE(Groups()->FindGroup("World/Static Props")->m_bVisible);
	// Showing the parent is enough to bring the prop back, because hiding it never changed the
	// flag of the group below.
	Groups()->SetGroupVisible(world, true);
	EXPECT_TRUE(Groups()->IsNodeVisibleByGroups(prop));

	dispatcher->RemoveListener<EventAutoVisGroupCreated_t>(onCreated, &created);
	dispatcher->RemoveListener<EventAutoVisGroupContentsChanged_t>(onChanged, &changed);
}

TEST_F(AutoVisGroupsTest, ANodeChangedInTheDocumentIsSortedAgain)
{
	NewDocument("groups.zmap", 2);
	CMapNode* node = MakeNode("CMapTestNode", "node");
	node->SetCustomVisGroupName("Before");
	m_pDoc->AddObject(node, nullptr);
	EXPECT_EQ(GroupsOf(node), std::vector<std::string>{"Custom Groups/Before"});
	// No manager call follows: the change of name on a node already in the document must itself
	// take the node out of the old group and put it in the new one.
	node->SetCustomVisGroupName("After");
	EXPECT_EQ(GroupsOf(node), std::vector<std::string>{"Custom Groups/After"});
	EXPECT_NE(Groups()->FindGroup("Custom Groups/Before"), nullptr) << "groups stay once made";
	// An empty name means no custom group, so the node leaves "After" and joins nothing.
	node->SetCustomVisGroupName("");
	EXPECT_TRUE(GroupsOf(node).empty());
}

TEST_F(AutoVisGroupsTest, AMapLeavingTheDocumentLeavesNoMemberInAnyGroup)
{
	NewDocument("groups.zmap", 2);
	CMapWorld* world = m_pDoc->GetWorld();
	world->SetCustomVisGroupName("Sky");
	// The world came with the document rather than through AddObject, so the test asks for its
	// sorting explicitly after naming it.
	m_pDoc->UpdateAutoVisGroupsForNode(world);
	CMapNode* lamp = MakeNode("CMapTestNode", "lamp");
	lamp->SetCustomVisGroupName("Sky");
	m_pDoc->AddObject(lamp, nullptr);
	AutoVisGroup* sky = Groups()->FindGroup("Custom Groups/Sky");
	ASSERT_NE(sky, nullptr);
	// Both members must be there before the release, or the empty groups found afterwards would
	// prove nothing.
	ASSERT_EQ(sky->m_Members.size(), 2u);

	// Released, the map's nodes and its world go; the groups keep none of them, so hiding a group later touches
	// no node of a map that is gone.
	ASSERT_TRUE(GetMapFileManager().RemoveReference(m_pDoc.get()));
	// From here the lamp and world pointers must not be used; the document object and its groups
	// can still be read.
	EXPECT_EQ(m_pDoc->GetWorld(), nullptr);
	for (const AutoVisGroup* group : Groups()->GetGroups())
		EXPECT_TRUE(group->m_Members.empty()) << group->m_Path.Get();
}

TEST_F(AutoVisGroupsTest, CustomGroupsTakeTheirPlaceAmongTheFiltersInOrder)
{
	NewDocument("groups.zmap", 2);
	std::vector<std::string> events;
	void (*onChanged)(void*, const EventAutoVisGroupContentsChanged_t*) =
		[](void* list, const EventAutoVisGroupContentsChanged_t* event) {
			static_cast<std::vector<std::string>*>(list)->push_back(event->m_pGroup->m_Path.Get());
		};
	CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
	dispatcher->AddListener<EventAutoVisGroupContentsChanged_t>(onChanged, &events);

	// The custom group's filter comes before a node-class filter added later, and after the default ones.
	CMapNode* first = MakeNode("CMapTestNode", "first");
	// The name makes a custom filter on insertion, ahead of the node-class filter added next. The
	// order is then default filters, "Lamps", "Later/Test Nodes".
	first->SetCustomVisGroupName("Lamps");
	m_pDoc->AddObject(first, nullptr);
	ASSERT_NE(Groups()->AddFilter(AUTOVIS_FILTER_NODE_CLASS, false, "Later/Test Nodes", "CMapTestNode"), nullptr);

	// Drops the events of the setup, so the list holds only what inserting the second node raises.
	events.clear();
	CMapNode* second = MakeNode("CMapTestNode", "second");
	second->SetCustomVisGroupName("LAMPS");
	m_pDoc->AddObject(second, nullptr);
	EXPECT_EQ(events, (std::vector<std::string>{"Custom Groups/Lamps", "Later/Test Nodes"})) << "filter order";
	CMapNode* third = MakeNode("CMapTestNode", "third");
	// This filter is made last, after "Later/Test Nodes", so the same kind of group now comes
	// second in the list.
	third->SetCustomVisGroupName("Desks");
	m_pDoc->AddObject(third, nullptr);
	EXPECT_EQ(GroupsOf(third), (std::vector<std::string>{"Later/Test Nodes", "Custom Groups/Desks"}));
	EXPECT_EQ(Groups()->FindGroup("Custom Groups/Lamps")->m_Members.count(third), 0u) << "another name's group";

	// A node leaves its groups in the order of the groups; hiding reads only the groups that hold a node.
	events.clear();
	// The events were cleared just before and exactly two are expected after the removal, so
	// hiding a group must not report changed contents.
	Groups()->SetGroupVisible(Groups()->FindGroup("Custom Groups/Desks"), false);
	EXPECT_FALSE(Groups()->IsNodeVisibleByGroups(third));
	EXPECT_TRUE(Groups()->IsNodeVisibleByGroups(second));
	Groups()->RemoveNodeFromGroups(third);
	EXPECT_EQ(events, (std::vector<std::string>{"Later/Test Nodes", "Custom Groups/Desks"}));
	EXPECT_TRUE(GroupsOf(third).empty());
	EXPECT_TRUE(Groups()->IsNodeVisibleByGroups(third)) << "a node the manager no longer knows";
	// Hides the parent of "Later/Test Nodes". AddFilter did not go back over nodes already in the
	// document, so the first node stays visible until it is refreshed.
	Groups()->SetGroupVisible(Groups()->FindGroup("Later"), false);
	EXPECT_TRUE(Groups()->IsNodeVisibleByGroups(first)) << "made before the later filter, so not in its group";
	Groups()->RefreshNodeGroups(first);
	EXPECT_FALSE(Groups()->IsNodeVisibleByGroups(first)) << "sorted again into the hidden group";

	dispatcher->RemoveListener<EventAutoVisGroupContentsChanged_t>(onChanged, &events);
}

TEST_F(AutoVisGroupsTest, FiltersAddedByAListenerWhileANodeIsSortedAreOfferedTheNode)
{
	NewDocument("groups.zmap", 2);
	struct Adder_t
	{
		AutoVisGroupManager* m_pGroups;
		bool m_bAdded = false;
	} adder{Groups()};
	// Enough filters that the lists of filters must grow while they are being read: the mesh's first group (a default
	// filter's) tells the listener, which adds them before the other filters have been tried.
	void (*onChanged)(void*, const EventAutoVisGroupContentsChanged_t*) =
		[](void* context, const EventAutoVisGroupContentsChanged_t*) {
			auto* self = static_cast<Adder_t*>(context);
			if (self->m_bAdded)
				return;
			// Set before the loop, so an event raised while the filters are being added returns at
			// once instead of adding them again.
			self->m_bAdded = true;
			for (int i = 0; i < 100; ++i)
			{
				// Each round adds one filter of each kind, 200 in all: round 0 makes
				// "Added/Group0" for the mesh class and "Added/Group0/Lamps" for the custom name.
				const std::string path = "Added/Group" + std::to_string(i);
				self->m_pGroups->AddFilter(AUTOVIS_FILTER_NODE_CLASS, false, path.c_str(), "CMapMesh");
				self->m_pGroups->AddFilter(AUTOVIS_FILTER_CUSTOM_GROUP, false, (path + "/Lamps").c_str(), "Lamps");
			}
		};
	CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
	dispatcher->AddListener<EventAutoVisGroupContentsChanged_t>(onChanged, &adder);
	CMapMesh* lamp = NewMesh("lamp");
	MapMeshTest::FillBox(lamp, Vector(0, 0, 0), Vector(8, 8, 8));
	// Named before insertion, so one sorting has to try both the node-class and the custom-name
	// filters.
	lamp->SetCustomVisGroupName("Lamps");
	m_pDoc->AddObject(lamp, nullptr);
	// Removed ahead of the checks, because a failed ASSERT leaves the test at once and the
	// dispatcher would keep a pointer to the dead local.
	dispatcher->RemoveListener<EventAutoVisGroupContentsChanged_t>(onChanged, &adder);

	ASSERT_TRUE(adder.m_bAdded);
	// Checks the groups the mesh gets without the listener, then the first and last added filter
	// of each kind, so a sorting that stopped partway through the grown lists would show.
	for (const char* path : {"World/Mesh Geometry", "Custom Groups/Lamps", "Added/Group0", "Added/Group99",
			 "Added/Group0/Lamps", "Added/Group99/Lamps"})
	{
		const AutoVisGroup* group = Groups()->FindGroup(path);
		ASSERT_NE(group, nullptr) << path;
		EXPECT_EQ(group->m_Members.count(lamp), 1u) << path;
	}
}
