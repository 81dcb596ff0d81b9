// The order of path nodes: keys made between neighbours (with the ends of the integer range), long keys, the insert
// index by key, the re-sort after an undo and the key of a clone placed by its drag direction.
#include "pathtestsupport.h"

#include <climits>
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
