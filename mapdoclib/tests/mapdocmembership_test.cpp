// Moving nodes between parents, and the named-entity collection over the document's worlds.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <map>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> ChildNames(const CMapNode* parent)
{
	std::vector<std::string> names;
	for (int i = 0; i < parent->GetChildCount(); ++i)
		names.push_back(parent->GetChild(i)->GetName());
	return names;
}

std::vector<std::string> TargetNames(const CUtlVector<CMapEntityIONode*>& entities)
{
	std::vector<std::string> names;
	for (const CMapEntityIONode* entity : entities)
		names.push_back(*entity->GetTargetName() ? entity->GetTargetName() : std::string("(") + entity->GetName() + ")");
	return names;
}
} // namespace

TEST_F(MapDocTest, ReparentingMovesOnlyNodesWithAnotherParentInListOrder)
{
	CMapDoc* doc = NewDocument();
	CMapNode* left = AddNode("left", nullptr, "CMapGroup");
	CMapNode* right = AddNode("right", nullptr, "CMapGroup");
	CMapNode* a = AddNode("a", left);
	AddNode("b", left);
	CMapNode* c = AddNode("c", right);
	CMapNode* d = AddNode("d", right);

	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(c);
	nodes.AddToTail(nullptr);
	nodes.AddToTail(a);
	nodes.AddToTail(d); // already under right: stays where it is
	doc->ReparentNodes(nodes, right);
	EXPECT_EQ(ChildNames(right), std::vector<std::string>({"c", "d", "a"}));
	EXPECT_EQ(ChildNames(left), std::vector<std::string>({"b"}));
	EXPECT_EQ(a->GetParent(), right);
	EXPECT_EQ(a->GetWorld(), doc->GetWorld());

	// An emptied plain group stays: only empty solid entities are taken away.
	CUtlVector<CMapNode*> last;
	left->GetChildren(&last);
	doc->ReparentNodes(last, right);
	EXPECT_EQ(left->GetChildCount(), 0);
	EXPECT_EQ(doc->GetWorld()->FindNodeByName("left"), left);

	// No parent, or no nodes: nothing moves.
	CUtlVector<CMapNode*> none;
	doc->ReparentNodes(none, left);
	doc->ReparentNodes(nodes, nullptr);
	EXPECT_EQ(ChildNames(right), std::vector<std::string>({"c", "d", "a", "b"}));
}

TEST_F(MapDocTest, NamedEntitiesComeFromEveryWorldButNestedOnesGiveOnlyNamedEntities)
{
	CMapDoc* doc = NewDocument();
	auto addEntity = [&](CMapNode* parent, const char* nodeName, const char* targetName) {
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", nodeName));
		entity->SetClassName("info_target", false);
		entity->SetTargetName(targetName, false);
		if (parent->IsWorld() && parent != doc->GetWorld())
		{
			EXPECT_TRUE(parent->AddChild(entity));
		}
		else
			doc->AddObject(entity, parent);
		return entity;
	};
	auto addWorld = [&](const char* name) {
		CMapWorld* world = static_cast<CMapWorld*>(MakeNode("CMapWorld", name));
		CMapNode::InitWorldIdentity(world, nullptr);
		EXPECT_TRUE(doc->GetWorld()->AddChild(world));
		return world;
	};

	addEntity(doc->GetWorld(), "door node", "door");
	addEntity(doc->GetWorld(), "plain node", "");
	CMapGameDataNode* hidden = addEntity(doc->GetWorld(), "hidden node", "lamp");
	CMapWorld* nested = addWorld("nested");
	addEntity(nested, "nested door node", "Door");
	addEntity(nested, "nested plain node", "");
	CMapWorld* managed = addWorld("managed");
	managed->SetManagedWorld(true);
	addEntity(managed, "managed door node", "door");
	hidden->SetVisible(false);

	struct Case_t
	{
		const char* m_pName;
		bool m_bVisibleOnly;
		std::vector<std::string> m_Expected;
	};
	const Case_t cases[] = {
		// The document's world is its own first entity (unnamed).
		{nullptr, false, {"()", "door", "(plain node)", "lamp", "Door"}},
		{"DOOR", false, {"door", "Door"}},
		{nullptr, true, {"()", "door", "(plain node)", "Door"}},
		{"lamp", true, {}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pName ? c.m_pName : "(all)") + (c.m_bVisibleOnly ? " visible" : ""));
		CUtlVector<CMapEntityIONode*> found;
		doc->CollectNamedEntities(nullptr, c.m_pName, c.m_bVisibleOnly, &found);
		EXPECT_EQ(TargetNames(found), c.m_Expected);
	}

	// A hidden nested world is skipped when only visible entities are asked for.
	nested->SetVisible(false);
	CUtlVector<CMapEntityIONode*> found;
	doc->CollectNamedEntities(nullptr, "door", true, &found);
	EXPECT_EQ(TargetNames(found), std::vector<std::string>({"door"}));
}

// Two instances removed together, one showing a group and the other a node inside that group: both targets are
// queued, and the first one's removal destroys the second one's node with its subtree. The queued removal of a node
// that is gone is skipped; nothing of it is read.
TEST_F(MapDocTest, AQueuedTargetDestroyedWithAnEarlierOneIsSkipped)
{
	CMapDoc* doc = NewDocument();
	CMapNode* outer = AddNode("outer", nullptr, "CMapGroup");
	CMapNode* inner = AddNode("inner", outer, "CMapGroup");
	AddNode("wall", inner);
	CMapNode* holder = AddNode("holder", nullptr, "CMapGroup");
	AddInstance("showsOuter", outer, holder);
	AddInstance("showsInner", inner, holder);
	const DmElementHandle_t outerHandle = outer->GetHandle();
	const DmElementHandle_t innerHandle = inner->GetHandle();

	m_Journal.m_Lines.clear();
	doc->RemoveObject(holder, 0);
	EXPECT_FALSE(IsAlive(outerHandle));
	EXPECT_FALSE(IsAlive(innerHandle));
	EXPECT_EQ(doc->GetWorld()->GetChildCount(), 0);
	EXPECT_EQ(m_Journal.Only("removed"), std::vector<std::string>({"removed outer", "removed holder"}));
}

// An instance inside the group it shows, straight below it or deeper, is taken out of that group: the group, with
// whatever else it holds, stays.
TEST_F(MapDocTest, RemovingAnInstanceInsideItsOwnTargetKeepsTheTarget)
{
	for (const bool deeper : {false, true})
	{
		for (const int flags : {0, int(MAPDOC_REMOVE_DEFAULT)})
		{
			SCOPED_TRACE(std::to_string(flags) + (deeper ? " deeper" : ""));
			CMapDoc* doc = NewDocument();
			CMapNode* room = AddNode("room", nullptr, "CMapGroup");
			CMapNode* wall = AddNode("wall", room);
			CMapNode* holder = AddNode("holder", room, "CMapGroup");
			AddNode("lamp", holder);
			CTestLocalInstance* self = AddInstance("self", nullptr, deeper ? holder : room);
			self->SetTarget(room);
			ASSERT_EQ(self->GetTargetNode(0), room);

			doc->RemoveObject(self, flags);
			EXPECT_EQ(doc->GetWorld()->FindNodeByName("room"), room);
			EXPECT_EQ(wall->GetParent(), room);
			EXPECT_EQ(holder->GetParent(), room);
			m_pDoc.reset();
		}
	}
}

TEST_F(MapDocTest, RemovingAListThatNamesANodeAndItsChildRemovesBothOnce)
{
	CMapDoc* doc = NewDocument();
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CMapNode* child = AddNode("child", group);
	CMapNode* other = AddNode("other");
	const DmElementHandle_t childHandle = child->GetHandle();

	// The child goes with its group, before its own turn in the list comes.
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(group);
	nodes.AddToTail(child);
	nodes.AddToTail(other);
	doc->RemoveObjects(nodes);
	EXPECT_FALSE(IsAlive(childHandle));
	EXPECT_EQ(doc->GetWorld()->GetChildCount(), 0);
	EXPECT_EQ(m_Journal.Only("removed "), std::vector<std::string>({"removed group", "removed other"}));
}

namespace
{
// How often the document took each node's renderables away, by node name: once for every removal of the node. Kept
// outside the nodes, which the unload of their map destroys.
std::map<std::string, int> g_UnregisterCounts;

class CTestUnregisterCountingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestUnregisterCountingNode, CMapNode)

public:
	static const CMapClassInfo& GetClassInfo()
	{
		static const CMapClassInfo s_Info(
			"CTestUnregisterCountingNode", "CMapNode", &CreateMapNodeOfType<CTestUnregisterCountingNode>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void UnregisterRenderables(CMapDoc* doc) override
	{
		++g_UnregisterCounts[GetName()];
		CMapNode::UnregisterRenderables(doc);
	}
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestUnregisterCountingNode, CTestUnregisterCountingNode, CMapNode, 0)
CMapClassRegistration s_TestUnregisterCountingNodeRegistration(&CTestUnregisterCountingNode::GetClassInfo);
} // namespace

// Unloading a map takes every child of its world out, and a local instance taken out takes its target with it; the
// targets are children of the world too. With instances nested in one another's targets, each node is still taken
// out once, whichever comes first in the world, and not once more for every level above it.
TEST_F(MapDocTest, UnloadingTakesEachNodeOfNestedInstanceTargetsOutOnce)
{
	constexpr int kLevels = 6;
	for (const bool outermostFirst : {false, true})
	{
		SCOPED_TRACE(outermostFirst ? "outermost first" : "innermost first");
		g_UnregisterCounts.clear();
		NewDocument();
		// Target k holds a counting node and, above level 0, an instance showing target k - 1.
		std::vector<CMapNode*> targets(kLevels + 1);
		for (int i = 0; i <= kLevels; ++i)
		{
			const int k = outermostFirst ? kLevels - i : i;
			targets[size_t(k)] = AddNode(("target" + std::to_string(k)).c_str(), nullptr, "CMapGroup");
		}
		for (int k = 0; k <= kLevels; ++k)
		{
			AddNode(("inside" + std::to_string(k)).c_str(), targets[size_t(k)], "CTestUnregisterCountingNode");
			if (k > 0)
				AddInstance(("shows" + std::to_string(k - 1)).c_str(), targets[size_t(k - 1)], targets[size_t(k)]);
		}
		ASSERT_EQ(g_UnregisterCounts.size(), 0u);

		m_pDoc.reset();
		std::map<std::string, int> expected;
		for (int k = 0; k <= kLevels; ++k)
			expected["inside" + std::to_string(k)] = 1;
		EXPECT_EQ(g_UnregisterCounts, expected);
	}
}
