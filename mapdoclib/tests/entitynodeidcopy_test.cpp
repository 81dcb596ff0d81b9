// Copying navigation nodes: every node-reference key inside the copies that named a copied node names that node's
// copy afterwards, references to nodes left behind and keys of the originals stay, and nodes below a plain node of
// the copy are reached while an entity's own children are not.
#include "gamedatanodetestsupport.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The node_dest type is what marks a key as a reference to be remapped. nav_hint_marker has such a
// key but no node_id key, so it names nodes without being one itself.
constexpr const char* kNodeCopyClasses = R"(
@PointClass = info_node_walk : "A walking node"
[
	nodeid(node_id) : "Node" : "0"
	next_node(node_dest) : "Next node"
	side_node(node_dest) : "Side node"
]
@PointClass = nav_hint_marker : "A hint that names a node"
[
	hint_node(node_dest) : "Node"
]
)";

// The class data is loaded once, on first use, and shared by the tests of this fixture. It is
// deliberately kept for the life of the process, so the pointer handed to SetActiveGameConfig
// stays valid. Load errors are reported in whichever test asks first.
CEditorGameConfig& NodeCopyConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error : kv3fgdtest::LoadGameData(*config, kNodeCopyClasses))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

class EntityNodeIdCopyTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		// The configuration is made active before the document and its entities exist, so key
		// types can be looked up from the first entity on. TearDown takes it away again, since the
		// active configuration is shared by the whole program.
		SetActiveGameConfig(&NodeCopyConfig());
		NewDocument();
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		MapDocTest::TearDown();
	}
	CMapEntity* AddEntityOfClass(const char* className, CMapNode* parent = nullptr)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		m_pDoc->AddObject(entity, parent);
		entity->SetKeyValue("classname", className);
		return entity;
	}
	// A reference is the target's node id as decimal text, the same form that Id gives for the
	// expectations.
	static void Link(CMapEntity* from, const char* key, const CMapNode* to)
	{
		from->SetKeyValue(key, std::to_string(to->GetNodeID()).c_str());
	}
	static std::string Id(const CMapNode* node) { return std::to_string(node->GetNodeID()); }
};
} // namespace

TEST_F(EntityNodeIdCopyTest, CopiedReferencesFollowTheCopiedNodes)
{
	CMapEntity* a = AddEntityOfClass("info_node_walk");
	CMapEntity* b = AddEntityOfClass("info_node_walk");
	CMapEntity* c = AddEntityOfClass("info_node_walk");
	CMapEntity* kept = AddEntityOfClass("info_node_walk");
	CMapNode* holder = AddNode("holder");
	CMapEntity* hint = AddEntityOfClass("nav_hint_marker", holder);
	CMapEntity* owner = AddEntityOfClass("nav_hint_marker");
	CMapEntity* ownChild = AddEntityOfClass("nav_hint_marker", owner);
	// A ring a -> b -> c -> a, side links to a node that is not copied, and hints named by a plain node and by an
	// entity's child.
	Link(a, "next_node", b);
	Link(b, "next_node", c);
	Link(c, "next_node", a);
	Link(a, "side_node", kept);
	Link(b, "side_node", a);
	Link(hint, "hint_node", c);
	Link(owner, "hint_node", b);
	Link(ownChild, "hint_node", b);

	CUtlVector<CMapNode*> inputs, copies;
	// ownChild is not in the list itself; it is copied as part of owner. The copies are expected
	// in the order of this list, which is why they are fetched by index below.
	CMapNode* in[] = {a, b, c, holder, owner};
	for (CMapNode* node : in)
		inputs.AddToTail(node);
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, MAPDOC_CLONE_COPY_OF_SELECTION, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 5);
	CMapEntity* a2 = copies[0]->AsMapEntity();
	CMapEntity* b2 = copies[1]->AsMapEntity();
	CMapEntity* c2 = copies[2]->AsMapEntity();
	ASSERT_TRUE(a2 && b2 && c2);
	ASSERT_EQ(copies[3]->GetChildCount(), 1);
	CMapEntity* hint2 = copies[3]->GetChild(0)->AsMapEntity();
	CMapEntity* owner2 = copies[4]->AsMapEntity();
	ASSERT_TRUE(hint2 && owner2);
	ASSERT_EQ(owner2->GetChildCount(), 1);
	CMapEntity* ownChild2 = owner2->GetChild(0)->AsMapEntity();
	ASSERT_TRUE(ownChild2);
	for (const CMapNode* copy : {a2, b2, c2})
		ASSERT_NE(copy->GetNodeID(), a->GetNodeID());

	// The link from c back to a is the reason for remapping over all copies: whichever node is
	// copied first, some link of the ring points at a node whose copy is not there yet. ownChild2
	// still names the original b, not b2.
	const struct
	{
		const CMapEntity* m_pEntity;
		const char* m_pszKey;
		std::string m_Expected;
		const char* m_pszWhat;
	} cases[] = {
		{a2, "next_node", Id(b2), "ring a copy"},
		{b2, "next_node", Id(c2), "ring b copy"},
		{c2, "next_node", Id(a2), "ring c copy, back to the first"},
		{a2, "side_node", Id(kept), "a node that was not copied stays named"},
		{b2, "side_node", Id(a2), "second key of one entity"},
		{hint2, "hint_node", Id(c2), "an entity below a plain node of the copy"},
		{owner2, "hint_node", Id(b2), "an entity of the copy that is not a node itself"},
		{ownChild2, "hint_node", Id(b), "an entity's own children are not visited"},
		{a, "next_node", Id(b), "the originals keep their links"},
		{c, "next_node", Id(a), "the originals keep their links"},
		{hint, "hint_node", Id(c), "the originals keep their links"},
	};
	for (const auto& k : cases)
		EXPECT_EQ(Key(k.m_pEntity, k.m_pszKey), k.m_Expected) << k.m_pszWhat;
}

TEST_F(EntityNodeIdCopyTest, RemapsRunTogetherEndAsWhenRunOneAfterAnother)
{
	// Each remap list beside the key texts it starts from; both ways must leave the same texts.
	const struct
	{
		// Remaps run one after another and not all at once, so order counts. The chain 1 to 2, 2
		// to 3, 3 to 4 takes a key of 1 to 4; in the opposite order the same key stops at 2. The
		// swap takes 1 to 2 and back to 1, and also takes 2 to 1.
		const char* m_pszWhat;
		std::vector<int32> m_Pairs;
	} cases[] = {
		{"disjoint", {1, 11, 2, 12, 3, 13}},
		{"a chain moves a key on", {1, 2, 2, 3, 3, 4}},
		{"a chain in the other order does not", {3, 4, 2, 3, 1, 2}},
		{"a swap", {1, 2, 2, 1}},
		{"a move back and out again", {1, 5, 5, 1, 1, 6}},
		{"two ids onto one, then on", {1, 3, 2, 3, 3, 7}},
		{"an unchanged id and an empty list", {4, 4}},
		{"nothing", {}},
	};
	// Each pair gives next_node and side_node of one entity. The texts 01, x and the empty one are
	// not plain ids; for them it matters only that both ways treat them alike.
	const char* starts[][2] = {{"1", "2"}, {"2", "3"}, {"3", "01"}, {"5", "9"}, {"6", "x"}, {"1", ""}};
	for (const auto& c : cases)
	{
		CUtlVector<CMapNode*> oneByOne, together;
		for (const auto& start : starts)
		{
			// Each start makes two equal entities, one for each way of remapping, so the lists
			// match index by index.
			for (CUtlVector<CMapNode*>* list : {&oneByOne, &together})
			{
				CMapEntity* entity = AddEntityOfClass("info_node_walk");
				entity->SetKeyValue("next_node", start[0]);
				entity->SetKeyValue("side_node", start[1]);
				list->AddToTail(entity);
			}
		}
		// A node listed twice, and one reached through a plain node as well as directly.
		CMapNode* holder = AddNode("holder");
		CMapEntity* held = AddEntityOfClass("nav_hint_marker", holder);
		held->SetKeyValue("hint_node", "2");
		// A node listed twice must not run through the whole remap list twice. With 3 to 4, 2 to
		// 3, 1 to 2, a key of 1 ends at 2; a second full run over the same node would move it on
		// to 3.
		oneByOne.AddToTail(oneByOne[0]);
		together.AddToTail(together[0]);
		CMapNode* twinHolder = AddNode("holder");
		CMapEntity* twinHeld = AddEntityOfClass("nav_hint_marker", twinHolder);
		twinHeld->SetKeyValue("hint_node", "2");
		for (CMapNode* node : {static_cast<CMapNode*>(held), holder})
			oneByOne.AddToTail(node);
		for (CMapNode* node : {static_cast<CMapNode*>(twinHeld), twinHolder})
			together.AddToTail(node);

		CUtlVector<int32> pairs;
		// Comparing i + 1 with the size keeps the empty list out of the loop without an unsigned
		// subtraction that would wrap round.
		for (size_t i = 0; i + 1 < c.m_Pairs.size(); i += 2)
		{
			CMapEntity::RemapNodeDestKeys(oneByOne, c.m_Pairs[i], c.m_Pairs[i + 1]);
			pairs.AddToTail(c.m_Pairs[i]);
			pairs.AddToTail(c.m_Pairs[i + 1]);
		}
		CMapEntity::RemapNodeDestKeysInOrder(together, pairs);
		for (int i = 0; i < oneByOne.Count(); ++i)
		{
			for (const char* key : {"next_node", "side_node", "hint_node"})
			{
				const CMapEntity* a = oneByOne[i]->AsMapEntity();
				const CMapEntity* b = together[i]->AsMapEntity();
				// The plain holders are in both lists but are no entities and have no keys to
				// compare; the entity below each of them is also listed directly.
				if (!a || !b)
					continue;
				EXPECT_EQ(Key(b, key), Key(a, key)) << c.m_pszWhat << ": node " << i << " " << key;
			}
		}
	}
}

TEST_F(EntityNodeIdCopyTest, ABatchKeepsTheRemapsOfItsOwnListUntilItCloses)
{
	CMapEntity* node = AddEntityOfClass("info_node_walk");
	node->SetKeyValue("next_node", "1");
	CUtlVector<CMapNode*> list, other;
	list.AddToTail(node);
	{
		// The batch belongs to this one list, told apart by its address. Defer answers true when
		// the batch has taken the remap, and false when the caller has to run it itself.
		CMapEntity::CNodeDestRemapBatch batch(&list);
		EXPECT_FALSE(CMapEntity::CNodeDestRemapBatch::Defer(&other, 1, 9)) << "another list runs its remaps at once";
		EXPECT_TRUE(CMapEntity::CNodeDestRemapBatch::Defer(&list, 1, 2));
		EXPECT_TRUE(CMapEntity::CNodeDestRemapBatch::Defer(&list, 2, 3));
		EXPECT_EQ(Key(node, "next_node"), "1") << "kept while open";
		// Closing runs the kept remaps in the order they came: 1 to 2, then 2 to 3, which leaves
		// 3.
		batch.Close();
		EXPECT_EQ(Key(node, "next_node"), "3") << "run in order on closing";
		EXPECT_FALSE(CMapEntity::CNodeDestRemapBatch::Defer(&list, 3, 4)) << "a closed batch keeps nothing";
	}
	// Leaving the block destroys a batch that is already closed, which must do nothing more to the
	// key.
	EXPECT_EQ(Key(node, "next_node"), "3") << "closing twice runs nothing twice";
}
