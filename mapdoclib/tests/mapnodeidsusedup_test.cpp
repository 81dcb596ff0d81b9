// Node ids in a world whose file holds the largest int32 as an id: the world's counter cannot step on, and each new
// node looks for an id no node of the world holds, going on from where the last such search ended.
#include "maptestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <logtestsupport/logcapture.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
class MapNodeIdsUsedUpTest : public MapWorldTest
{
protected:
	// A world as loaded from a file whose one node holds the largest id.
	CMapWorld* LoadedUsedUpWorld(const char* name)
	{
		CMapWorld* world = NewWorld(name);
		CMapNode* stored = NewNode("MapNode", "stored");
		if (!world || !stored)
			return nullptr;
		stored->SetNodeIDDirect(std::numeric_limits<int32>::max());
		CDmArrayRef<DmElementHandle_t>(world, "children").AddToTail(stored->GetHandle());
		world->RebuildChildLinks();
		world->PostLoadFromFile();
		world->InitializeAfterLoad(nullptr);
		return world;
	}
};

// Every node of the list is found in its world under its own id, and no two nodes of one world share an id.
void ExpectIdsOwnedOnce(CMapWorld* world, const std::vector<CMapNode*>& nodes, const char* what)
{
	std::map<int32, std::string> owners;
	for (CMapNode* node : nodes)
	{
		const int32 id = node->GetNodeID();
		EXPECT_GT(id, 1) << what << " " << node->GetName();
		EXPECT_EQ(world->FindNodeByNodeID(id), node) << what << " " << node->GetName() << " id " << id;
		const auto [it, fresh] = owners.emplace(id, node->GetName());
		EXPECT_TRUE(fresh) << what << ": " << node->GetName() << " took id " << id << " of " << it->second;
	}
}
} // namespace

TEST_F(MapNodeIdsUsedUpTest, ANodeThatComesBackAfterItsIdWasHandedOnTakesAFreeOne)
{
	// Such a world gives out again an id that a node took with it when it left; the node coming back must not keep
	// it beside the node that holds it now.
	CMapWorld* first = LoadedUsedUpWorld("first");
	CMapWorld* second = LoadedUsedUpWorld("second");
	ASSERT_TRUE(first && second);
	testsupport::CLogCapture log;
	std::vector<CMapNode*> inFirst{first->FindNodeByNodeID(std::numeric_limits<int32>::max())};
	for (const char* name : {"a", "b", "c"})
		inFirst.push_back(Add(first, name));
	CMapNode* leaving = inFirst[2];
	ASSERT_NE(leaving, nullptr);
	const int32 leftId = leaving->GetNodeID();
	first->RemoveChild(leaving, true);
	ASSERT_EQ(first->FindNodeByNodeID(leftId), nullptr);
	// A node of the other world between, then new nodes here until one holds the id that was left behind.
	ASSERT_NE(Add(second, "elsewhere"), nullptr);
	inFirst.erase(inFirst.begin() + 2);
	CMapNode* heir = nullptr;
	for (int i = 0; i < 64 && !heir; ++i)
	{
		const std::string name = "new" + std::to_string(i);
		CMapNode* node = Add(first, name.c_str());
		ASSERT_NE(node, nullptr);
		inFirst.push_back(node);
		if (node->GetNodeID() == leftId)
			heir = node;
	}
	ASSERT_TRUE(first->AddChild(leaving));
	inFirst.push_back(leaving);
	if (heir)
	{
		EXPECT_NE(leaving->GetNodeID(), leftId) << "the id went to " << heir->GetName();
		EXPECT_EQ(first->FindNodeByNodeID(leftId), heir);
	}
	ExpectIdsOwnedOnce(first, inFirst, "first world");
	EXPECT_TRUE(log.Has("node ids are used up")) << log.All();
}
TEST_F(MapNodeIdsUsedUpTest, ALoadedDuplicateTakesNoIdThatANodeLaterInTheFileHolds)
{
	// The file holds the largest id, the id 9 twice, and after them nodes holding 2 to 6: the second 9 is given a
	// free id while the nodes after it are not yet in the world's tables, and the ids they bring must stay unique.
	CMapWorld* world = NewWorld("loaded");
	ASSERT_NE(world, nullptr);
	CDmArrayRef<DmElementHandle_t> children(world, "children");
	std::vector<CMapNode*> nodes;
	const int32 stored[] = {std::numeric_limits<int32>::max(), 9, 9, 2, 3, 4, 5, 6};
	for (int32 id : stored)
	{
		const std::string name = "stored" + std::to_string(nodes.size());
		CMapNode* node = NewNode("MapNode", name.c_str());
		ASSERT_NE(node, nullptr);
		node->SetNodeIDDirect(id);
		children.AddToTail(node->GetHandle());
		nodes.push_back(node);
	}
	testsupport::CLogCapture log;
	world->RebuildChildLinks();
	world->PostLoadFromFile();
	world->InitializeAfterLoad(nullptr);
	ASSERT_EQ(world->GetNextNodeID(), std::numeric_limits<int32>::max());
	ExpectIdsOwnedOnce(world, nodes, "loaded world");
	EXPECT_EQ(nodes[1]->GetNodeID(), 9);
}

TEST_F(MapNodeIdsUsedUpTest, NodesAddedInTurnToTwoSuchWorldsEachTakeAnIdNoOtherNodeOfTheirWorldHolds)
{
	CMapWorld* first = LoadedUsedUpWorld("first");
	CMapWorld* second = LoadedUsedUpWorld("second");
	ASSERT_TRUE(first && second);
	ASSERT_EQ(first->GetNextNodeID(), std::numeric_limits<int32>::max());
	ASSERT_EQ(second->GetNextNodeID(), std::numeric_limits<int32>::max());
	testsupport::CLogCapture log;

	std::vector<CMapNode*> inFirst{first->FindNodeByNodeID(std::numeric_limits<int32>::max())};
	std::vector<CMapNode*> inSecond{second->FindNodeByNodeID(std::numeric_limits<int32>::max())};
	// Runs into one world, then the other, then back: a search that goes on in a world must not take an id that the
	// nodes added there before hold.
	const struct
	{
		bool m_bFirst;
		int m_nCount;
	} runs[] = {{true, 5}, {false, 3}, {true, 4}, {false, 6}, {true, 1}};
	int made = 0;
	for (const auto& run : runs)
	{
		for (int i = 0; i < run.m_nCount; ++i)
		{
			const std::string name = "n" + std::to_string(++made);
			CMapNode* node = Add(run.m_bFirst ? first : second, name.c_str());
			ASSERT_NE(node, nullptr);
			(run.m_bFirst ? inFirst : inSecond).push_back(node);
		}
	}
	ExpectIdsOwnedOnce(first, inFirst, "first world");
	ExpectIdsOwnedOnce(second, inSecond, "second world");

	EXPECT_TRUE(log.Has("node ids are used up")) << log.All();
}

TEST_F(MapNodeIdsUsedUpTest, ALoadOfManyNodesWithoutIdsSaysOnceThatTheIdsAreUsedUp)
{
	// The file holds the largest id and then many nodes that hold none: each takes a free id, and the load says once,
	// naming the world's file, that the ids are used up.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("usedup.zmap");
	CMapWorld* world = NewWorld("loaded", file);
	ASSERT_NE(world, nullptr);
	CDmArrayRef<DmElementHandle_t> children(world, "children");
	std::vector<CMapNode*> nodes;
	constexpr int kWithoutId = 500;
	for (int i = 0; i <= kWithoutId; ++i)
	{
		const std::string name = "stored" + std::to_string(i);
		CMapNode* node = NewNode("MapNode", name.c_str(), file);
		ASSERT_NE(node, nullptr);
		if (i == 0)
			node->SetNodeIDDirect(std::numeric_limits<int32>::max());
		children.AddToTail(node->GetHandle());
		nodes.push_back(node);
	}
	testsupport::CLogCapture log;
	world->RebuildChildLinks();
	world->PostLoadFromFile();
	world->InitializeAfterLoad(nullptr);
	ExpectIdsOwnedOnce(world, nodes, "loaded world");
	int said = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
	{
		if (line.m_Text.find("node ids are used up") == std::string::npos)
			continue;
		++said;
		EXPECT_NE(line.m_Text.find("usedup.zmap"), std::string::npos) << line.m_Text;
	}
	EXPECT_EQ(said, 1) << log.All();

	// Nodes added after the load still take ids of their own, without saying it again.
	for (const char* name : {"later1", "later2"})
		nodes.push_back(Add(world, name));
	ExpectIdsOwnedOnce(world, nodes, "after the load");
	int saidAfter = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		saidAfter += line.m_Text.find("node ids are used up") != std::string::npos;
	EXPECT_EQ(saidAfter, 1) << log.All();

	// Another such world says it for itself.
	testsupport::CLogCapture other;
	CMapWorld* second = LoadedUsedUpWorld("second");
	ASSERT_NE(second, nullptr);
	ASSERT_NE(Add(second, "elsewhere"), nullptr);
	EXPECT_TRUE(other.Has("node ids are used up")) << other.All();
}
