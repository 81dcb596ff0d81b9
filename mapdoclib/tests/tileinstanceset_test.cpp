// Tile instance sets on a loaded tile map: the records of a tile with nested proxies, the choices kept or imposed
// on re-showing, a removable proxy that chose nothing, hiding, highlighting and the tile object that loads the map.
#include "mapprefabtestsupport.h"

#include <logtestsupport/logcapture.h>

#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/tiles/mapgroupproxy.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// One node of the tile map text: a type, a name, a node id, extra attribute lines and children.
struct TileSetMapNode_t
{
	std::string m_Type;
	std::string m_Name;
	int m_nId;
	std::string m_Attributes;
	std::vector<TileSetMapNode_t> m_Children;
};

std::string TileSetMapNodeText(const TileSetMapNode_t& node, const std::string& indent)
{
	std::string text = indent + "\"" + node.m_Type + "\"\n" + indent + "{\n";
	text += indent + "\t\"name\" \"string\" \"" + node.m_Name + "\"\n";
	text += indent + "\t\"nodeID\" \"int\" \"" + std::to_string(node.m_nId) + "\"\n";
	text += node.m_Attributes;
	if (!node.m_Children.empty())
	{
		text += indent + "\t\"children\" \"element_array\"\n" + indent + "\t[\n";
		for (size_t i = 0; i < node.m_Children.size(); ++i)
		{
			text += TileSetMapNodeText(node.m_Children[i], indent + "\t\t");
			text += i + 1 < node.m_Children.size() ? ",\n" : "\n";
		}
		text += indent + "\t]\n";
	}
	return text + indent + "}";
}

std::string TileSetMapText(const std::vector<TileSetMapNode_t>& worldChildren)
{
	TileSetMapNode_t world{"CMapWorld", "world", 1, "", worldChildren};
	return "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
		   "\t\"editorversion\" \"int\" \"400\"\n\t\"world\" " +
		TileSetMapNodeText(world, "\t").substr(1) + "\n}\n";
}

std::string TileSetProxyAttributes(const char* proxyName, int targetGroupId, bool removable)
{
	return std::string("\t\t\"proxyName\" \"string\" \"") + proxyName + "\"\n" +
		"\t\t\"targetGroupNodeID\" \"int\" \"" + std::to_string(targetGroupId) + "\"\n" +
		"\t\t\"removable\" \"bool\" \"" + (removable ? "1" : "0") + "\"\n" +
		"\t\t\"showPreview\" \"bool\" \"0\"\n";
}

// The tile root 10 holds proxy "alpha" (11) choosing among the children of group 20; option 21 holds proxy "beta"
// (22) choosing among the children of group 30. Option 23, when present, holds nothing.
std::string NestedProxyTileMap(bool betaRemovable, bool secondOption)
{
	TileSetMapNode_t choicesA{"CMapGroup", "choicesA", 20, "",
		{{"CMapGroup", "optA", 21, "",
			{{"CMapGroupProxy", "pb", 22, TileSetProxyAttributes("beta", 30, betaRemovable), {}}}}}};
	if (secondOption)
		choicesA.m_Children.push_back({"CMapGroup", "optA2", 23, "", {}});
	return TileSetMapText({
		{"CMapGroup", "tileroot", 10, "", {{"CMapGroupProxy", "pa", 11, TileSetProxyAttributes("alpha", 20, false), {}}}},
		choicesA,
		{"CMapGroup", "choicesB", 30, "", {{"CMapGroup", "optB", 31, "", {}}}},
	});
}

int32 TileSetToken(const char* name)
{
	return static_cast<int32>(MakeStringToken(name).GetHashCode());
}

std::vector<int32> TileSetFlatNodes(const TileInstanceDesc_t& desc)
{
	CUtlVector<int32> ints;
	desc.WriteNodeList(&ints);
	return std::vector<int32>(ints.begin(), ints.end());
}
} // namespace

class TileInstanceSetTest : public MapPrefabTest
{
protected:
	void SetUp() override
	{
		MapPrefabTest::SetUp();
		RandomSeed(49);
	}
	void TearDown() override
	{
		m_Set.ClearAll();
		MapPrefabTest::TearDown();
	}
	CMapTileObject* LoadTileMap(const std::string& text)
	{
		WriteMap("tiles.zmap", text);
		NewDocumentInTree();
		CMapTileObject* object = CreateMapTileObject(m_pDoc->GetFileId(), "tiles", __FILE__, __LINE__);
		EXPECT_NE(object, nullptr);
		if (!object)
			return nullptr;
		object->SetTileSetMapIndex(0);
		object->SetTargetMapPath("maps/tiles.zmap");
		m_pDoc->AddObject(object);
		EXPECT_NE(object->GetTargetWorld(), nullptr);
		m_pContainer = AddNode("container");
		m_Set.SetContext(m_pDoc.get(), m_pContainer, nullptr);
		m_Set.SetId(7);
		return object;
	}
	CMapNode* TileNode(CMapTileObject* object, int id)
	{
		return object->GetTargetWorld() ? object->GetTargetWorld()->FindNodeByNodeID(id) : nullptr;
	}

	CTileInstanceSet m_Set;
	CMapNode* m_pContainer = nullptr;
};

TEST_F(TileInstanceSetTest, NestedProxiesGiveSortedRecordsAndOneInstanceEach)
{
	// Neither proxy may pick nothing and each has one candidate.
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, false));
	ASSERT_NE(object, nullptr);

	m_Set.SetTile(10, object, nullptr, 0, nullptr);
	const TileInstanceDesc_t& desc = m_Set.GetDesc();
	EXPECT_EQ(TileSetFlatNodes(desc), (std::vector<int32>{10, -1, 21, 11, -1, 31, 11, 22, -1}));
	EXPECT_EQ(desc.m_nTileSetMapIndex, 0);
	ASSERT_EQ(desc.m_NameChoices.Count(), 2);
	EXPECT_EQ(desc.m_NameChoices[0].m_nChosenNameToken, TileSetToken("optA"));
	EXPECT_EQ(desc.m_NameChoices[1].m_nChosenNameToken, TileSetToken("optB"));
	ASSERT_EQ(desc.m_NameChoices[1].m_NamePath.Count(), 2);
	EXPECT_EQ(desc.m_NameChoices[1].m_NamePath[0], TileSetToken("alpha"));
	EXPECT_EQ(desc.m_NameChoices[1].m_NamePath[1], TileSetToken("beta"));

	ASSERT_EQ(m_Set.GetInstanceCount(), 3);
	EXPECT_EQ(m_Set.GetTileRoot(), TileNode(object, 10));
	for (int32 i = 0; i < 3; ++i)
	{
		CMapPrefabSubInstance* instance = m_Set.GetInstance(i);
		EXPECT_EQ(instance->GetParent(), m_pContainer);
		EXPECT_EQ(instance->GetTargetNodeID(), desc.m_Nodes[i].m_nTargetNodeId);
		EXPECT_EQ(instance->GetPathId1(), 7);
		EXPECT_EQ(instance->GetPathId2(), i);
	}

	// Highlighting [A] lights [A] and [A, B], not the root.
	m_Set.SetHighlightIndex(1);
	EXPECT_FALSE(m_Set.GetInstance(0)->GetHighlight());
	EXPECT_TRUE(m_Set.GetInstance(1)->GetHighlight());
	EXPECT_TRUE(m_Set.GetInstance(2)->GetHighlight());
	m_Set.SetHighlightIndex(2);
	EXPECT_FALSE(m_Set.GetInstance(1)->GetHighlight());
	EXPECT_TRUE(m_Set.GetInstance(2)->GetHighlight());

	// A refresh that finds the same choices keeps the instances.
	CMapPrefabSubInstance* deepest = m_Set.GetInstance(2);
	const std::vector<int32> before = TileSetFlatNodes(desc);
	m_Set.Refresh(object, nullptr);
	EXPECT_EQ(TileSetFlatNodes(m_Set.GetDesc()), before);
	EXPECT_EQ(m_Set.GetInstance(2), deepest);

	m_Set.Clear();
	EXPECT_EQ(m_Set.GetInstanceCount(), 0);
	EXPECT_EQ(m_pContainer->GetChildCount(), 0);
	EXPECT_EQ(m_Set.GetDesc().m_Nodes.Count(), 3) << "the description outlives the instances";
}

// Each record hands its instance the prefix, its own path and -1; the instance adds what it shows. Handed back
// innermost id last (after the owner took its prefix), the set finds the record by the ids up to the -1 and lets its
// instance resolve the rest.
TEST_F(TileInstanceSetTest, EveryShownNodeIsFoundAgainByTheIdPathTheSetHandsOut)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, false));
	ASSERT_NE(object, nullptr);
	m_Set.SetTile(10, object, nullptr, 0, nullptr);
	ASSERT_EQ(m_Set.GetInstanceCount(), 3);

	MapNodeIdList_t prefix;
	prefix.AddToTail(5);
	CUtlVector<MapNodeIdList_t> paths;
	CUtlVector<CMapNode*> nodes;
	m_Set.ForEachInstanceWithPath(prefix, &paths, &nodes);
	// Root record: the root and its proxy; record [11]: option 21 and its proxy; record [11, 22]: option 31.
	const std::vector<std::vector<int32>> expected = {
		{5, -1, 10}, {5, -1, 10, 11}, {5, 11, -1, 21}, {5, 11, -1, 21, 22}, {5, 11, 22, -1, 31}};
	ASSERT_EQ(paths.Count(), int(expected.size()));
	ASSERT_EQ(nodes.Count(), paths.Count());
	for (int i = 0; i < paths.Count(); ++i)
	{
		std::vector<int32> ids;
		for (int k = 0; k < paths[i].Count(); ++k)
			ids.push_back(paths[i][k]);
		EXPECT_EQ(ids, expected[i]) << i;
		EXPECT_EQ(nodes[i], TileNode(object, ids.back())) << i;
		// Down again without the owner's prefix.
		MapNodeIdList_t down;
		for (int k = paths[i].Count() - 1; k >= 1; --k)
			down.AddToTail(paths[i][k]);
		CMapInstancePath through;
		EXPECT_EQ(m_Set.FindNodeByIdPath(down, &through), nodes[i]) << i;
		EXPECT_TRUE(down.IsEmpty()) << i;
		EXPECT_EQ(through.Count(), 1) << i;
	}
	// A path whose record part no record has, or that lacks the -1, names nothing.
	for (const std::vector<int32>& bad : std::vector<std::vector<int32>>{{11, 21}, {12, -1, 21}, {-1, 21}, {}})
	{
		MapNodeIdList_t down;
		for (auto it = bad.rbegin(); it != bad.rend(); ++it)
			down.AddToTail(*it);
		EXPECT_EQ(m_Set.FindNodeByIdPath(down, nullptr), nullptr) << bad.size();
	}
	// Instances out of step with the records answer nothing.
	m_Set.Clear();
	paths.RemoveAll();
	m_Set.ForEachInstanceWithPath(prefix, &paths, nullptr);
	EXPECT_EQ(paths.Count(), 0);
}

// Records are found by their paths through an index built when the instances are bound: a record whose path was
// changed in place afterwards is still found, and only under its current path.
TEST_F(TileInstanceSetTest, RecordsAreFoundByTheirCurrentPathsOnly)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, false));
	ASSERT_NE(object, nullptr);
	m_Set.SetTile(10, object, nullptr, 0, nullptr);
	ASSERT_EQ(m_Set.GetInstanceCount(), 3);
	CMapNode* optionB = TileNode(object, 31);
	ASSERT_NE(optionB, nullptr);
	// Handed down innermost id last: record [11, 22], the -1 that closes it, then the node its instance shows.
	auto find = [&](std::vector<int32> recordPath) {
		MapNodeIdList_t down;
		down.AddToTail(31);
		down.AddToTail(-1);
		for (auto it = recordPath.rbegin(); it != recordPath.rend(); ++it)
			down.AddToTail(*it);
		return m_Set.FindNodeByIdPath(down, nullptr);
	};
	EXPECT_EQ(find({11, 22}), optionB);
	EXPECT_EQ(find({11, 23}), nullptr);
	EXPECT_EQ(find({11}), nullptr) << "record [11] shows 21, not 31";

	TileInstanceDesc_t& desc = m_Set.GetDesc();
	ASSERT_EQ(desc.m_Nodes.Count(), 3);
	ASSERT_EQ(desc.m_Nodes[2].m_IdPath.Count(), 2);
	desc.m_Nodes[2].m_IdPath.RemoveAll();
	desc.m_Nodes[2].m_IdPath.AddToTail(11);
	desc.m_Nodes[2].m_IdPath.AddToTail(23);
	EXPECT_EQ(find({11, 23}), optionB) << "the record under its new path";
	EXPECT_EQ(find({11, 22}), nullptr) << "no record has the old path any more";
}

TEST_F(TileInstanceSetTest, BakedGroupsCarryTheSetsIdAndEachInstancesIndexIntoIdPaths)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, false));
	ASSERT_NE(object, nullptr);
	m_Set.SetTile(10, object, nullptr, 0, nullptr);
	ASSERT_EQ(m_Set.GetInstanceCount(), 3);

	CMapNode* parent = AddNode("bake parent");
	CUtlVector<CMapNode*> parts;
	CMapNode* baked = m_Set.BakeIntoGroup(parent, &parts);
	ASSERT_NE(baked, nullptr);
	// The outer group stands for the set (its cell or face), each inner group for the instance at its index.
	EXPECT_EQ(baked->GetCollapsedInstanceNodeID(), 7);
	ASSERT_EQ(parts.Count(), 3);
	for (int32 i = 0; i < parts.Count(); ++i)
	{
		EXPECT_EQ(parts[i]->GetParent(), baked) << i;
		EXPECT_EQ(parts[i]->GetCollapsedInstanceNodeID(), i) << i;
	}
	// So a copied node's id path names the set and the instance it was shown through, then the node itself.
	ASSERT_GT(parts[1]->GetChildCount(), 0);
	CMapNode* copy = parts[1]->GetChild(0);
	CMapNodeIdPath path;
	copy->GetNodeIDPath(CMapInstancePath(), &path);
	ASSERT_GE(path.Count(), 3);
	EXPECT_EQ(path[path.Count() - 3], 7);
	EXPECT_EQ(path[path.Count() - 2], 1);
	EXPECT_EQ(path[path.Count() - 1], copy->GetCopiedFromNodeID());
}

TEST_F(TileInstanceSetTest, ChoicesAreKeptByNameOrImposed)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, true));
	ASSERT_NE(object, nullptr);

	// Imposed: alpha takes option 23 by name.
	const std::vector<int32> imposed = {4, 1, 1, TileSetToken("optA2"), TileSetToken("alpha")};
	m_Set.SetTile(10, object, nullptr, 2, imposed.data(), static_cast<int32>(imposed.size()));
	EXPECT_EQ(TileSetFlatNodes(m_Set.GetDesc()), (std::vector<int32>{10, -1, 23, 11, -1}));

	// Mode 1 keeps the name choices through many fresh walks.
	for (int seed = 0; seed < 20; ++seed)
	{
		RandomSeed(seed);
		m_Set.SetTile(10, object, nullptr, 1, nullptr);
		ASSERT_EQ(m_Set.GetDesc().m_Nodes.Count(), 2) << seed;
		EXPECT_EQ(m_Set.GetDesc().m_Nodes[1].m_nTargetNodeId, 23) << seed;
	}

	// A length prefix that claims more ints than given is cut to the block: nothing past it is read.
	const std::vector<int32> lying = {1000, 1, 1, TileSetToken("optA"), TileSetToken("alpha")};
	m_Set.SetTile(10, object, nullptr, 2, lying.data(), static_cast<int32>(lying.size()));
	ASSERT_EQ(m_Set.GetDesc().m_Nodes.Count(), 3);
	EXPECT_EQ(m_Set.GetDesc().m_Nodes[1].m_nTargetNodeId, 21);

	// Unknown tile ids, and no tile object, change nothing.
	const std::vector<int32> before = TileSetFlatNodes(m_Set.GetDesc());
	m_Set.SetTile(999, object, nullptr, 0, nullptr);
	m_Set.SetTile(10, nullptr, nullptr, 0, nullptr);
	EXPECT_EQ(TileSetFlatNodes(m_Set.GetDesc()), before);
}

TEST_F(TileInstanceSetTest, ARemovableProxyThatChoseNothingStaysEmpty)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(true, false));
	ASSERT_NE(object, nullptr);
	TileInstanceDesc_t desc;
	const std::vector<int32> nodes = {10, -1, 21, 11, -1, 31, 11, 22, -1};
	desc.ReadNodeList(nodes.data(), static_cast<int32>(nodes.size()));
	const std::vector<int32> choices = {2, 1, TileSetToken("optA"), TileSetToken("alpha"), 2, kTileEmptyChoiceToken,
		TileSetToken("alpha"), TileSetToken("beta")};
	desc.ReadNameChoices(choices.data(), static_cast<int32>(choices.size()), true);

	ASSERT_TRUE(m_Set.SetFromDesc(desc, object, nullptr));
	EXPECT_EQ(TileSetFlatNodes(m_Set.GetDesc()), (std::vector<int32>{10, -1, 21, 11, -1, 0, 11, 22, -1}))
		<< "beta keeps choosing nothing";
	ASSERT_EQ(m_Set.GetDesc().m_NameChoices.Count(), 2);
	EXPECT_EQ(m_Set.GetDesc().m_NameChoices[1].m_nChosenNameToken, kTileEmptyChoiceToken);
	EXPECT_EQ(m_Set.GetInstance(2)->GetTargetNode(), nullptr);

	// Hidden: no instances, same records; shown again through SetDesc, the same content returns.
	TileInstanceDesc_t hidden = m_Set.GetDesc();
	hidden.SetHidden(true);
	m_Set.SetDesc(hidden, object);
	EXPECT_EQ(m_Set.GetInstanceCount(), 0);
	EXPECT_EQ(m_Set.GetDesc().m_Nodes.Count(), 3);
	hidden.SetHidden(false);
	m_Set.SetDesc(hidden, object);
	ASSERT_EQ(m_Set.GetInstanceCount(), 3);
	EXPECT_EQ(m_Set.GetInstance(1)->GetTargetNode(), TileNode(object, 21));

	// A description whose root the map does not hold is refused.
	TileInstanceDesc_t missing;
	const std::vector<int32> unknown = {4242, -1};
	missing.ReadNodeList(unknown.data(), static_cast<int32>(unknown.size()));
	EXPECT_FALSE(m_Set.SetFromDesc(missing, object, nullptr));
	EXPECT_FALSE(m_Set.SetFromDesc(TileInstanceDesc_t(), object, nullptr));
	EXPECT_EQ(m_Set.GetInstanceCount(), 3);
}

// A tile map is outside data: proxies whose choices lead back to themselves, or that branch at every level, must not
// make records without end. The tile root 10 holds proxy "p0" (11) choosing among the children of group 20; its
// option 21 holds "p1" (22) choosing among those of group 30, whose option 31 holds "p2" (32) choosing among group
// 20's again.
TEST_F(TileInstanceSetTest, AProxyThatLeadsBackIntoItselfIsFollowedOnce)
{
	CMapTileObject* object = LoadTileMap(TileSetMapText({
		{"CMapGroup", "tileroot", 10, "", {{"CMapGroupProxy", "p0", 11, TileSetProxyAttributes("p0", 20, false), {}}}},
		{"CMapGroup", "groupA", 20, "",
			{{"CMapGroup", "optA", 21, "", {{"CMapGroupProxy", "p1", 22, TileSetProxyAttributes("p1", 30, false), {}}}}}},
		{"CMapGroup", "groupB", 30, "",
			{{"CMapGroup", "optB", 31, "", {{"CMapGroupProxy", "p2", 32, TileSetProxyAttributes("p2", 20, false), {}}}}}},
	}));
	ASSERT_NE(object, nullptr);
	testsupport::CLogCapture log;
	m_Set.SetTile(10, object, nullptr, 0, nullptr);
	EXPECT_EQ(TileSetFlatNodes(m_Set.GetDesc()),
		(std::vector<int32>{10, -1, 21, 11, -1, 31, 11, 22, -1, 21, 11, 22, 32, -1}))
		<< "p1 is met again below p2's choice and not followed a second time";
	EXPECT_EQ(m_Set.GetInstanceCount(), 4);
	EXPECT_TRUE(log.Has("'tileroot'")) << log.All();
	EXPECT_TRUE(log.Has("'p1'")) << log.All();
}

// Group k (100 + k) has one option (200 + k) holding two proxies that both choose among group k + 1: no cycle, but
// twice as many paths at every level.
TEST_F(TileInstanceSetTest, ATileWhoseProxiesBranchWithoutEndStopsAtTheRecordLimit)
{
	constexpr int kLevels = 13;
	std::vector<TileSetMapNode_t> nodes;
	auto twoProxies = [](int firstId, int targetGroup) {
		return std::vector<TileSetMapNode_t>{
			{"CMapGroupProxy", "a" + std::to_string(firstId), firstId, TileSetProxyAttributes("a", targetGroup, false), {}},
			{"CMapGroupProxy", "b" + std::to_string(firstId), firstId + 1, TileSetProxyAttributes("b", targetGroup, false),
				{}}};
	};
	nodes.push_back({"CMapGroup", "tileroot", 10, "", twoProxies(20, 100)});
	for (int k = 0; k < kLevels; ++k)
	{
		TileSetMapNode_t option{"CMapGroup", "opt" + std::to_string(k), 200 + k, "",
			k + 1 < kLevels ? twoProxies(1000 + 2 * k, 100 + k + 1) : std::vector<TileSetMapNode_t>{}};
		nodes.push_back({"CMapGroup", "group" + std::to_string(k), 100 + k, "", {option}});
	}
	CMapTileObject* object = LoadTileMap(TileSetMapText(nodes));
	ASSERT_NE(object, nullptr);

	// Without a parent the set makes no instances: only the records are counted.
	CTileInstanceSet bare;
	testsupport::CLogCapture log;
	bare.SetTile(10, object, nullptr, 0, nullptr);
	const int32 records = bare.GetDesc().m_Nodes.Count();
	EXPECT_EQ(records, kTileMaxInstanceRecords) << "2^14 - 1 paths would be recorded without the limit";
	EXPECT_TRUE(log.Has("'tileroot'")) << log.All();
	EXPECT_EQ(bare.GetInstanceCount(), 0);
	// The walk stops between records, not inside one: every kept proxy's path without its last step is kept too.
	std::set<std::vector<int32>> paths;
	for (const TileInstanceNode_t& node : bare.GetDesc().m_Nodes)
	{
		std::vector<int32> ids;
		for (int i = 0; i < node.m_IdPath.Count(); ++i)
			ids.push_back(node.m_IdPath[i]);
		paths.insert(ids);
	}
	for (const std::vector<int32>& path : paths)
	{
		if (!path.empty())
		{
			EXPECT_EQ(paths.count(std::vector<int32>(path.begin(), path.end() - 1)), 1u);
		}
	}
}

// Group k (100 + k) holds two instances (1000 + 2k, 1001 + 2k) that both show group k + 1: no cycle, but the walk
// through the instances doubles at every level. The last group holds proxy 500 choosing among group 600, or nothing.
namespace
{
constexpr int kBranchingLevels = 17;

std::string BranchingInstancesTileMap(bool proxyAtTheEnd)
{
	auto groupId = [](int k) { return "00000000-0000-0000-0000-" + std::to_string(100000000000 + k); };
	auto twoInstances = [&](int firstId, int targetGroup) {
		const std::string target = "\t\t\"target\" \"element\" \"" + groupId(targetGroup) + "\"\n";
		return std::vector<TileSetMapNode_t>{{"CMapInstance", "i" + std::to_string(firstId), firstId, target, {}},
			{"CMapInstance", "j" + std::to_string(firstId), firstId + 1, target, {}}};
	};
	std::vector<TileSetMapNode_t> nodes;
	nodes.push_back({"CMapGroup", "tileroot", 10, "", twoInstances(20, 0)});
	for (int k = 0; k < kBranchingLevels; ++k)
	{
		std::vector<TileSetMapNode_t> children;
		if (k + 1 < kBranchingLevels)
			children = twoInstances(1000 + 2 * k, k + 1);
		else if (proxyAtTheEnd)
			children.push_back({"CMapGroupProxy", "last", 500, TileSetProxyAttributes("last", 600, false), {}});
		const std::string id = "\t\t\"id\" \"elementid\" \"" + groupId(k) + "\"\n";
		nodes.push_back({"CMapGroup", "group" + std::to_string(k), 100 + k, id, children});
	}
	nodes.push_back({"CMapGroup", "choices", 600, "", {{"CMapGroup", "choice", 601, "", {}}}});
	return TileSetMapText(nodes);
}
} // namespace

// Once the records are full nothing more can be shown: the walk ends there.
TEST_F(TileInstanceSetTest, ATileWhoseInstancesBranchWithoutEndStopsWalkingAtTheRecordLimit)
{
	CMapTileObject* object = LoadTileMap(BranchingInstancesTileMap(true));
	ASSERT_NE(object, nullptr);
	CTileInstanceSet bare;
	testsupport::CLogCapture log;
	bare.SetTile(10, object, nullptr, 0, nullptr);
	ASSERT_EQ(bare.GetDesc().m_Nodes.Count(), kTileMaxInstanceRecords);
	EXPECT_TRUE(log.Has("'tileroot'")) << log.All();
	EXPECT_TRUE(log.Has("place more than")) << log.All();
	for (int32 i = 1; i < bare.GetDesc().m_Nodes.Count(); ++i)
	{
		const TileInstanceNode_t& node = bare.GetDesc().m_Nodes[i];
		ASSERT_EQ(node.m_IdPath.Count(), kBranchingLevels + 1) << "a record is the proxy's, below one instance a level";
		EXPECT_EQ(node.m_IdPath[kBranchingLevels], 500);
		EXPECT_EQ(node.m_nTargetNodeId, 601);
	}
}

// Without a proxy the instances record nothing, and the walk ends at its own limit with a warning.
TEST_F(TileInstanceSetTest, ATileWhoseInstancesBranchWithoutEndStopsWalkingAtTheWalkLimit)
{
	CMapTileObject* object = LoadTileMap(BranchingInstancesTileMap(false));
	ASSERT_NE(object, nullptr);
	CTileInstanceSet bare;
	testsupport::CLogCapture log;
	bare.SetTile(10, object, nullptr, 0, nullptr);
	EXPECT_EQ(TileSetFlatNodes(bare.GetDesc()), (std::vector<int32>{10, -1})) << "only the root is shown";
	EXPECT_TRUE(log.Has("'tileroot'")) << log.All();
	EXPECT_TRUE(log.Has("the rest is not walked")) << log.All();
}

TEST_F(TileInstanceSetTest, ATileObjectIsPinnedAndFindsNoNamelessTileSet)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, false));
	ASSERT_NE(object, nullptr);
	object->SetOrigin(Vector(5, 6, 7));
	object->SetAngles(QAngle(0, 90, 0));
	EXPECT_EQ(object->GetOrigin().x, 0.0f);
	EXPECT_EQ(object->GetOrigin().z, 0.0f);
	EXPECT_EQ(object->GetAngles().y, 0.0f);
	EXPECT_EQ(object->FindTileSetByName(""), nullptr);
	EXPECT_EQ(object->FindTileSetByName(nullptr), nullptr);
	EXPECT_TRUE(object->GetTileSets().IsEmpty()) << "the map holds no tile set";
	EXPECT_TRUE(object->IsKindOfMapClassByName("cmapprefab"));
	EXPECT_FALSE(object->IsKindOfMapClassByName("CMapGroup"));

	// Validity: a grid tile object needs its slot; a managed one does not.
	CMapTileObject* loose = CreateMapTileObject(m_pDoc->GetFileId(), "loose", __FILE__, __LINE__);
	ASSERT_NE(loose, nullptr);
	EXPECT_EQ(loose->GetTileSetMapIndex(), -1);
	EXPECT_FALSE(loose->IsValid());
	EXPECT_TRUE(loose->IsSelectableInViewport());
	loose->CopyFrom(object, 0);
	EXPECT_EQ(loose->GetTileSetMapIndex(), 0) << "the slot comes with a copy";
	EXPECT_TRUE(loose->IsValid());
	loose->SetTileSetMapIndex(-1);
	loose->SetManaged(nullptr);
	EXPECT_TRUE(loose->IsManaged());
	EXPECT_TRUE(loose->IsValid());
	EXPECT_FALSE(loose->IsSelectableInViewport());
	object->CopyFrom(loose, 0);
	EXPECT_FALSE(object->IsManaged()) << "\"managed\" is not copied";
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(TileInstanceSetTest, ATileObjectOwnsNoPickAndOffersItsMapToNoWalk)
{
	CMapTileObject* object = LoadTileMap(NestedProxyTileMap(false, false));
	ASSERT_NE(object, nullptr);
	ASSERT_NE(TileNode(object, 21), nullptr) << "the map is loaded and has nodes";
	// An ordinary prefab of the same map takes the pick and hands its contents to both walks.
	CMapPrefab* prefab = CreateMapPrefab(m_pDoc->GetFileId(), "prefab", __FILE__, __LINE__);
	ASSERT_NE(prefab, nullptr);
	prefab->SetTargetMapPath("maps/tiles.zmap");
	m_pDoc->AddObject(prefab);
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);

	struct Walked_t
	{
		int m_nNodes = 0;
		int m_nIdPaths = 0;
	};
	auto walk = [](CMapNode* node) {
		Walked_t walked;
		CUtlVector<CMapNode*> nodes;
		CUtlVector<CMapInstancePath> paths;
		node->CollectDescendantsWithInstancePaths(&nodes, &paths, CMapInstancePath(), false);
		walked.m_nNodes = nodes.Count();
		CUtlVector<MapNodeIdList_t> idPaths;
		CUtlVector<CMapNode*> idNodes;
		node->CollectIdPaths(MapNodeIdList_t(), &idPaths, &idNodes);
		walked.m_nIdPaths = idPaths.Count();
		return walked;
	};
	const Walked_t throughPrefab = walk(prefab);
	EXPECT_GT(throughPrefab.m_nNodes, 0);
	EXPECT_GT(throughPrefab.m_nIdPaths, 0);
	EXPECT_EQ(prefab->GetSelectionOwner(0), prefab);

	const Walked_t throughTileObject = walk(object);
	EXPECT_EQ(throughTileObject.m_nNodes, 0);
	EXPECT_EQ(throughTileObject.m_nIdPaths, 0);
	EXPECT_EQ(object->GetSelectionOwner(0), nullptr);
	EXPECT_FALSE(object->ContributesToParentBounds());
	EXPECT_FALSE(object->AllowsMultiEdit());
	EXPECT_TRUE(prefab->ContributesToParentBounds());
	EXPECT_TRUE(prefab->AllowsMultiEdit());
}

TEST_F(TileInstanceSetTest, ProxiesPreviewAfterADocumentLoadButNotInsideATileMap)
{
	// The same nodes once as a document of their own and once as a tile map: "beta" asks for a preview.
	std::string text = NestedProxyTileMap(false, false);
	const size_t beta = text.find("\"beta\"");
	ASSERT_NE(beta, std::string::npos);
	const size_t flag = text.find("\"showPreview\" \"bool\" \"0\"", beta);
	ASSERT_NE(flag, std::string::npos);
	text.replace(flag, std::strlen("\"showPreview\" \"bool\" \"0\""), "\"showPreview\" \"bool\" \"1\"");
	WriteMap("previewed.zmap", text);
	CMapTileObject* object = LoadTileMap(text);
	ASSERT_NE(object, nullptr);
	auto* inMap = static_cast<CMapProxy*>(TileNode(object, 22));
	ASSERT_NE(inMap, nullptr);
	EXPECT_EQ(inMap->FindPreviewInstance(), nullptr) << "tile maps are managed worlds";

	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loaded.get(), MapPath("maps/previewed.zmap").c_str()));
	CMapNode* node = loaded->GetWorld()->FindNodeByNodeID(22);
	ASSERT_NE(node, nullptr);
	ASSERT_TRUE(node->IsKindOfMapClass("CMapGroupProxy"));
	CMapProxyInstance* preview = static_cast<CMapProxy*>(node)->FindPreviewInstance();
	ASSERT_NE(preview, nullptr);
	EXPECT_EQ(preview->GetTargetNode(), loaded->GetWorld()->FindNodeByNodeID(31));
	loaded.reset();
}
