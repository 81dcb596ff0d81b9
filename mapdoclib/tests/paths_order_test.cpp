// The order of path nodes: keys made between neighbours (with the ends of the integer range), long keys, the insert
// index by key, the re-sort after an undo and the key of a clone placed by its drag direction.
#include "pathtestsupport.h"

#include <datamodel/dmarrayattributeop.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace
{
class PathOrderTest : public PathDocTest
{
protected:
	int m_nPathReordered = 0;
};

std::string PathKeyText(const CPathNodeOrderKey& key)
{
	std::string text = "[";
	for (int i = 0; i < key.Count(); ++i)
		text += (i ? ", " : "") + std::to_string(key.Element(i));
	return text + "]";
}
} // namespace

TEST(PathNodeOrderKey, KeysBetweenNeighbours)
{
	struct Case_t
	{
		CPathNodeOrderKey a, b;
		const char* expected;
	};
	const Case_t cases[] = {
		{{1}, {2}, "[1, 0]"},
		{{1}, {5}, "[2]"},
		{{1, 3}, {2}, "[1, 4]"},
		{{1}, {2, 0}, "[2, -1]"},
		{{1}, {1, 5}, "[1, 4]"},
		{{3}, {2}, "[]"}, // out of order: no key
		{{4}, {4}, "[]"},
		{{}, {}, "[]"},
		{{}, {3}, "[2]"},
		{{3}, {}, "[4]"},
		{{1, 5}, {2, 6}, "[1, 5, 0]"},
		// The ends of the integer range: no overflow. Above INT_MAX a 0 is appended; below INT_MIN there is none.
		{{INT_MAX}, {}, "[2147483647, 0]"},
		{{}, {INT_MIN}, "[]"},
		{{1, INT_MAX}, {2, 0}, "[1, 2147483647, 0]"},
		{{1}, {2, INT_MIN}, "[]"},
		{{INT_MAX - 1}, {INT_MAX}, "[2147483646, 0]"},
		{{INT_MIN}, {INT_MAX}, "[-2147483647]"},
	};
	for (const Case_t& c : cases)
	{
		const CPathNodeOrderKey key = CPathNodeOrderKey::MakeKeyBetween(c.a, c.b);
		EXPECT_EQ(PathKeyText(key), c.expected) << PathKeyText(c.a) << " .. " << PathKeyText(c.b);
		if (!key.IsEmpty())
		{
			EXPECT_TRUE(c.a.IsLessThan(key)) << PathKeyText(key);
			EXPECT_TRUE(c.b.IsEmpty() || key.IsLessThan(c.b)) << PathKeyText(key);
		}
	}
}

TEST(PathNodeOrderKey, LongKeysCompareAndCopyPastTheInlineElements)
{
	CPathNodeOrderKey a{1, 2, 3, 4, 5, 6};
	CPathNodeOrderKey b = a;
	EXPECT_EQ(b.Count(), 6);
	EXPECT_EQ(b.Element(5), 6);
	EXPECT_TRUE(b == a);
	b.SetElement(5, 7);
	EXPECT_EQ(a.Element(5), 6) << "a copy owns its elements";
	EXPECT_TRUE(a.IsLessThan(b));
	EXPECT_FALSE(b.IsLessThan(a));
	EXPECT_TRUE((CPathNodeOrderKey{1, 2, 3, 4, 5}).IsLessThan(a)) << "a proper prefix is less";
	EXPECT_TRUE(CPathNodeOrderKey().IsLessThan(CPathNodeOrderKey{INT_MIN}));
	EXPECT_FALSE(a.IsLessThan(a));
	EXPECT_EQ(PathKeyText(CPathNodeOrderKey::MakeKeyBetween(a, b)), "[1, 2, 3, 4, 5, 6, 0]");
	a = CPathNodeOrderKey{9};
	EXPECT_EQ(a.Count(), 1);
	a.Clear();
	EXPECT_TRUE(a.IsEmpty());
}

TEST_F(PathOrderTest, NodesAreInsertedBeforeTheFirstGreaterKey)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {});
	CMapPathNode* n2 = AddConvertedPathNode(path, 2, Vector(2, 0, 0));
	CMapPathNode* n0 = AddConvertedPathNode(path, 0, Vector(0, 0, 0));
	CMapNode* other = AddNode("other", path);
	CMapPathNode* n1 = AddConvertedPathNode(path, 1, Vector(1, 0, 0));
	CMapPathNode* n1b = AddConvertedPathNode(path, 1, Vector(1, 1, 0)); // an equal key goes after
	EXPECT_EQ(PathNodesOf(path), (std::vector<CMapPathNode*>{n0, n1, n1b, n2}));
	EXPECT_EQ(path->GetChild(4), other) << "a child that is no node is appended and passed over";

	// An empty key appends.
	CMapPathNode* unkeyed = CreateMapPathNode(m_pDoc->GetFileId(), "u", __FILE__, __LINE__);
	EXPECT_EQ(path->GetChildInsertIndex(unkeyed), -1);
	EXPECT_EQ(path->GetChildInsertIndex(other), -1);
	EXPECT_EQ(path->GetChildInsertIndex(nullptr), -1);
	m_pDoc->AddObject(unkeyed, path);
	EXPECT_EQ(PathNodesOf(path).back(), unkeyed);
}

// The path remembers the largest key of its nodes so that nodes added in key order need no scan; every way a listed
// key can grow must still put a later node before the first greater key.
TEST_F(PathOrderTest, ANodeAddedAfterAListedKeyGrewGoesBeforeIt)
{
	struct Case_t
	{
		const char* m_pName;
		// Gives one listed node of the path the key [10]; returns that node.
		std::function<CMapPathNode*(CMapPath* path, const std::vector<CMapPathNode*>& nodes)> m_Grow;
	};
	const Case_t cases[] = {
		{"key set", [](CMapPath*, const std::vector<CMapPathNode*>& nodes) {
			 nodes[0]->SetOrderKey(CPathNodeOrderKey{10});
			 return nodes[0];
		 }},
		{"key copied", [this](CMapPath*, const std::vector<CMapPathNode*>& nodes) {
			 CMapPathNode* source = CreateMapPathNode(m_pDoc->GetFileId(), "source", __FILE__, __LINE__);
			 source->SetOrderKey(CPathNodeOrderKey{10});
			 m_pDoc->AddObject(source, nullptr);
			 nodes[1]->CopyFrom(source, 0);
			 return nodes[1];
		 }},
		{"node moved in from another path", [this](CMapPath* path, const std::vector<CMapPathNode*>&) {
			 CMapPath* other = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {});
			 CMapPathNode* moved = AddConvertedPathNode(other, 10, Vector(9, 0, 0));
			 path->AddChild(moved);
			 return moved;
		 }},
		// An undo writes the children lists back as they were, without the child hooks: here a node of another path
		// and the last node of this one trade places, so the count stays the same.
		{"children restored by an undo", [this](CMapPath* path, const std::vector<CMapPathNode*>& nodes) {
			 CMapPath* other = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {});
			 CMapPathNode* restored = AddConvertedPathNode(other, 10, Vector(9, 0, 0));
			 CMapPathNode* last = nodes.back();
			 CDmArrayRef<DmElementHandle_t> mine(path, "children");
			 CDmArrayRef<DmElementHandle_t> theirs(other, "children");
			 for (int i = 0; i < mine.Count(); ++i)
			 {
				 if (mine[i] == last->GetHandle())
					 mine.Set(i, restored->GetHandle());
			 }
			 theirs.Set(0, last->GetHandle());
			 path->Resolve();
			 other->Resolve();
			 path->OnUndoRestored();
			 other->OnUndoRestored();
			 return restored;
		 }},
	};
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0)});
		// A node in order first, so that the path has placed nodes by their keys before the change.
		CMapPathNode* last = AddConvertedPathNode(path, 3, Vector(3, 0, 0));
		std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		ASSERT_EQ(nodes.back(), last) << c.m_pName;
		CMapPathNode* grown = c.m_Grow(path, nodes);

		std::vector<CMapPathNode*> before = PathNodesOf(path);
		CMapPathNode* added = AddConvertedPathNode(path, 5, Vector(5, 0, 0));
		std::vector<CMapPathNode*> expected;
		for (CMapPathNode* node : before)
		{
			if (node == grown)
				expected.push_back(added);
			expected.push_back(node);
		}
		EXPECT_EQ(PathNodesOf(path), expected) << c.m_pName;

		// Removing the grown node keeps the order of the rest for the next node.
		m_pDoc->RemoveObject(grown, 0);
		CMapPathNode* next = AddConvertedPathNode(path, 4, Vector(4, 0, 0));
		const std::vector<CMapPathNode*> after = PathNodesOf(path);
		ASSERT_GE(after.size(), 2u) << c.m_pName;
		const auto at = std::find(after.begin(), after.end(), next);
		ASSERT_NE(at, after.end()) << c.m_pName;
		ASSERT_NE(at + 1, after.end()) << c.m_pName;
		EXPECT_EQ(*(at + 1), added) << c.m_pName << ": [4] goes just before [5]";
	}
}

TEST_F(PathOrderTest, AnUndoThatLeavesNodesOutOfOrderReSortsThem)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0)});
	CMapNode* other = AddNode("other", path);
	m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeChildrenReordered_t>(
		[](void* count, const EventMapNodeChildrenReordered_t*) { ++*static_cast<int*>(count); }, &m_nPathReordered);
	std::vector<CMapPathNode*> nodes = PathNodesOf(path);

	path->OnUndoRestored();
	EXPECT_EQ(m_nPathReordered, 0) << "in order: nothing to do";

	nodes[0]->SetOrderKey(CPathNodeOrderKey{5});
	path->OnUndoRestored();
	EXPECT_EQ(m_nPathReordered, 1);
	EXPECT_EQ(PathNodesOf(path), (std::vector<CMapPathNode*>{nodes[1], nodes[2], nodes[0]}));
	EXPECT_EQ(path->GetChild(0), other) << "other children stay ahead of the re-added nodes";
	EXPECT_EQ(nodes[0]->GetParent(), path);

	// Equal keys count as out of order too.
	nodes[2]->SetOrderKey(CPathNodeOrderKey{1});
	EXPECT_TRUE(path->SortPathNodesByKey());
	EXPECT_EQ(m_nPathReordered, 2);
	EXPECT_EQ(PathNodesOf(path).back(), nodes[0]);
}

TEST_F(PathOrderTest, AClonesKeyFollowsItsDragDirection)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 0, 0)});
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	struct Case_t
	{
		int node;
		Vector offset;
		const char* expected;
	};
	const Case_t cases[] = {
		{1, Vector(-1, 0, 0), "[0, 0]"}, // towards the previous node: between it and the node
		{1, Vector(1, 0, 0), "[1, 0]"}, // away from it: between the node and the next
		{1, Vector(0, 0, 0), "[1, 0]"}, // no drag: after the node
		{2, Vector(5, 0, 0), "[3]"}, // the last node dragged on: [k0 + 1]
		{0, Vector(-5, 0, 0), "[-1]"}, // the first node dragged back: before it
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(PathKeyText(nodes[size_t(c.node)]->MakeCloneKey(c.offset)), c.expected) << c.node;

	CMapPathNode* loose = CreateMapPathNode(m_pDoc->GetFileId(), "n", __FILE__, __LINE__);
	loose->SetOrderKey(CPathNodeOrderKey{4});
	EXPECT_EQ(PathKeyText(loose->MakeCloneKey(Vector(1, 0, 0))), "[5]");
}
