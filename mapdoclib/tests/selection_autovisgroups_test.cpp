// Automatic visibility groups: the default groups a node falls into, path rules, custom groups and hiding.
#include "mapmeshtestsupport.h"

#include <mapdoclib/selection/autovisgroups.h>

#include <string>
#include <vector>

namespace
{
class AutoVisGroupsTest : public MapMeshDocTest
{
protected:
	AutoVisGroupManager* Groups() { return m_pDoc->GetAutoVisGroups(); }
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
	second->SetCustomVisGroupName("LIGHTS/RED");
	m_pDoc->AddObject(second, nullptr);
	AutoVisGroup* red = Groups()->FindGroup("Custom Groups/Lights/Red");
	ASSERT_NE(red, nullptr);
	EXPECT_STREQ(red->m_Path.Get(), "Custom Groups/Lights/Red") << "the first spelling stays";
	EXPECT_EQ(red->m_Members.size(), 2u);
	EXPECT_NE(Groups()->FindGroup("Custom Groups/Lights"), nullptr);

	// Hiding a parent group hides the members below it; the group itself keeps its own flag.
	EXPECT_TRUE(first->IsVisible());
	Groups()->SetGroupVisible(Groups()->FindGroup("Custom Groups"), false);
	m_pDoc->RefreshNodeStateRecursive(first);
	EXPECT_FALSE(Groups()->IsNodeVisibleByGroups(first));
	EXPECT_TRUE(red->m_bVisible);
	EXPECT_FALSE(first->IsVisible());
	EXPECT_TRUE(Groups()->IsNodeVisibleByGroups(reinterpret_cast<CMapNode*>(0x10))) << "an unknown node is visible";
}
