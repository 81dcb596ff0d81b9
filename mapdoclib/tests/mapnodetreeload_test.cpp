// Map files whose nodes form no tree (a node listing itself or an ancestor, a node listed twice, a cycle no tree
// reaches) or nest deeper than the document's walks go: the load fails by its result, names the file and leaves
// nothing behind. A stored map, and the same map with one line added that makes its world its own child. A world read
// on its own, with no map file around it, keeps no parent link from the entries its first walk drops.
#include "mapdoctestsupport.h"

#include <datamodel/dmxfileio.h>

#include <logtestsupport/logcapture.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::string TreeLoadId(int node)
{
	char id[40];
	std::snprintf(id, sizeof(id), "%08x-0000-0000-0000-000000000000", node + 0x100);
	return id;
}

// A map file whose world is node 1; each node is written once, at the top level, and lists its children by id. The
// root's "spare" list reaches nodes that no other node may list.
struct TreeLoadMap_t
{
	std::vector<std::pair<int, int>> m_Children; // (parent, child)
	std::vector<int> m_Spare;
	int m_nNodes = 1;

	TreeLoadMap_t& List(int parent, int child)
	{
		m_Children.emplace_back(parent, child);
		m_nNodes = std::max({m_nNodes, parent, child});
		return *this;
	}
	// worldFirst: the world is the file's root, with no map root element.
	std::string Text(bool worldFirst = false) const
	{
		std::string text;
		if (worldFirst)
		{
			text = "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n";
		}
		else
		{
			text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
			       "\t\"id\" \"elementid\" \"" + TreeLoadId(0) + "\"\n"
			       "\t\"world\" \"element\" \"" + TreeLoadId(1) + "\"\n\t\"spare\" \"element_array\"\n\t[\n";
			for (size_t i = 0; i < m_Spare.size(); ++i)
				text += "\t\t\"element\" \"" + TreeLoadId(m_Spare[i]) + "\"" + (i + 1 < m_Spare.size() ? ",\n" : "\n");
			text += "\t]\n}\n";
		}
		std::vector<std::vector<int>> listed(m_nNodes + 1);
		for (const auto& [parent, child] : m_Children)
			listed[parent].push_back(child);
		for (int node = 1; node <= m_nNodes; ++node)
		{
			text += std::string(node == 1 ? "\"CMapWorld\"" : "\"MapNode\"") + "\n{\n\t\"id\" \"elementid\" \"" +
			        TreeLoadId(node) + "\"\n\t\"nodeID\" \"int\" \"" + std::to_string(node) +
			        "\"\n\t\"children\" \"element_array\"\n\t[\n";
			const std::vector<int>& children = listed[node];
			for (size_t i = 0; i < children.size(); ++i)
				text += "\t\t\"element\" \"" + TreeLoadId(children[i]) + "\"" + (i + 1 < children.size() ? ",\n" : "\n");
			text += "\t]\n}\n";
		}
		return text;
	}
};

// World 1 holds 2 and 4; 2 holds 3.
TreeLoadMap_t TreeLoadBase()
{
	TreeLoadMap_t map;
	map.List(1, 2).List(2, 3).List(1, 4);
	return map;
}

// A chain of depth nodes below the world: 1 holds 2, 2 holds 3, and so on.
TreeLoadMap_t TreeLoadChain(int depth)
{
	TreeLoadMap_t map;
	for (int node = 1; node <= depth; ++node)
		map.List(node, node + 1);
	return map;
}

class MapNodeTreeLoadTest : public MapDocTest
{
protected:
	// Loads the file into a fresh document; the result of the load, and whether the document then holds a map.
	bool Load(const std::string& path, bool* hasMap = nullptr)
	{
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		const bool loaded = CMapDoc::LoadMap(m_pDoc.get(), path.c_str());
		if (hasMap)
			*hasMap = m_pDoc->GetRootElement() != nullptr && m_pDoc->GetWorld() != nullptr;
		return loaded;
	}
	static std::string ReadText(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
	// A stored map of the document tests, with a build number where the file holds its marker.
	static std::string StoredMap()
	{
		std::string text = ReadText(std::string(QUARN_TEST_SOURCE_DIR) + "/data/road1.zmap.kv2");
		const std::string marker = "@BUILD@";
		const size_t at = text.find(marker);
		if (at != std::string::npos)
			text.replace(at, marker.size(), "1");
		return text;
	}
};
} // namespace

TEST_F(MapNodeTreeLoadTest, TheBaseMapLoadsWithItsTree)
{
	bool hasMap = false;
	ASSERT_TRUE(Load(WriteFile("base.zmap", TreeLoadBase().Text()), &hasMap));
	ASSERT_TRUE(hasMap);
	CMapWorld* world = m_pDoc->GetWorld();
	EXPECT_EQ(world->GetChildCount(), 2);
	CMapNode* two = world->FindNodeByNodeID(2);
	CMapNode* three = world->FindNodeByNodeID(3);
	ASSERT_NE(two, nullptr);
	ASSERT_NE(three, nullptr);
	EXPECT_EQ(two->GetParent(), world);
	EXPECT_EQ(three->GetParent(), two);
	EXPECT_EQ(world->GetParent(), nullptr);
}

TEST_F(MapNodeTreeLoadTest, NodesThatFormNoTreeFailTheLoadNamingTheFile)
{
	const struct
	{
		const char* m_pName;
		TreeLoadMap_t m_Map;
		const char* m_pProblem; // after "Map file <path>: "
	} cases[] = {
	    {"the world lists itself", TreeLoadBase().List(1, 1), "node 1 lists node 1 as a child, which is itself"},
	    {"a node lists itself", TreeLoadBase().List(3, 3), "node 3 lists node 3 as a child, which is itself"},
	    {"two nodes list each other", TreeLoadBase().List(3, 2), "node 3 lists node 2 as a child, which is its own ancestor"},
	    {"a node lists the world", TreeLoadBase().List(3, 1), "node 3 lists node 1 as a child, which is its own ancestor"},
	    {"two parents", TreeLoadBase().List(4, 3), "node 4 lists node 3 as a child, which is listed as a child already"},
	    {"one parent twice", TreeLoadBase().List(1, 4), "node 1 lists node 4 as a child, which is listed as a child already"},
	    {"a node outside lists the world", [] { auto m = TreeLoadBase().List(5, 1); m.m_Spare = {5}; return m; }(),
	     "node 5 lists node 1 as a child, which is the map's world"},
	    {"a cycle outside the world", [] { auto m = TreeLoadBase().List(5, 6).List(6, 5); m.m_Spare = {5}; return m; }(),
	     "node 6 lists node 5 as a child, which is its own ancestor"},
	};
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_pName);
		const std::string path = WriteFile("tree.zmap", test.m_Map.Text());
		const int elements = g_pDataModel->GetLiveElementCount();
		testsupport::CLogCapture log;
		bool hasMap = true;
		EXPECT_FALSE(Load(path, &hasMap));
		EXPECT_FALSE(hasMap);
		const std::string message =
		    "Map file " + path + ": " + test.m_pProblem + "; its nodes form no tree and the map is not loaded";
		const testsupport::LoggedLine_t* line = log.Find(message);
		ASSERT_NE(line, nullptr) << log.All();
		EXPECT_EQ(line->m_Severity, LS_ERROR);
		// The refused file's elements are gone, and its record with them.
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elements);
		EXPECT_EQ(GetMapFileManager().GetOpenFileCount(), 0);
		m_pDoc.reset();
	}
}

TEST_F(MapNodeTreeLoadTest, TreesDeeperThanTheWalksGoFailTheLoad)
{
	bool hasMap = false;
	ASSERT_TRUE(Load(WriteFile("deep.zmap", TreeLoadChain(512).Text()), &hasMap));
	ASSERT_TRUE(hasMap);
	EXPECT_EQ(m_pDoc->GetWorld()->FindNodeByNodeID(513)->GetParent(), m_pDoc->GetWorld()->FindNodeByNodeID(512));
	m_pDoc.reset();

	testsupport::CLogCapture log;
	const std::string path = WriteFile("deeper.zmap", TreeLoadChain(513).Text());
	EXPECT_FALSE(Load(path, &hasMap));
	EXPECT_FALSE(hasMap);
	EXPECT_TRUE(log.Contains(("Map file " + path +
	                          ": node 514 lies 513 levels below node 1, deeper than the 512 levels a map may nest; the "
	                          "map is not loaded")
	                             .c_str()))
	    << log.All();

	// A hundred thousand levels are refused as quickly, without the walks that would exhaust the stack.
	EXPECT_FALSE(Load(WriteFile("deepest.zmap", TreeLoadChain(100000).Text()), &hasMap));
	EXPECT_FALSE(hasMap);
}

TEST_F(MapNodeTreeLoadTest, AStoredMapLoadsAndOneLineMoreMakingItsWorldItsOwnChildIsRefused)
{
	const std::string stored = StoredMap();
	bool hasMap = false;
	ASSERT_TRUE(Load(WriteFile("road1.zmap", stored), &hasMap));
	ASSERT_TRUE(hasMap);
	EXPECT_NE(m_pDoc->GetWorld()->FindNodeByName("crate"), nullptr);
	m_pDoc.reset();

	// The world's own id, listed first among its children.
	const std::string worldId = "\"world\" \"CMapWorld\"\n\t{\n\t\t\"id\" \"elementid\" \"";
	const size_t world = stored.find(worldId);
	ASSERT_NE(world, std::string::npos);
	const std::string id = stored.substr(world + worldId.size(), 36);
	const std::string listStart = "\"children\" \"element_array\" \n\t\t[\n";
	const size_t list = stored.find(listStart, world);
	ASSERT_NE(list, std::string::npos);
	std::string selfChild = stored;
	selfChild.insert(list + listStart.size(), "\t\t\t\"element\" \"" + id + "\",\n");

	testsupport::CLogCapture log;
	const std::string path = WriteFile("road1_self.zmap", selfChild);
	EXPECT_FALSE(Load(path, &hasMap));
	EXPECT_FALSE(hasMap);
	EXPECT_TRUE(log.Contains("Map file " + path + ": node 1 lists node 1 as a child, which is itself"))
	    << log.All();
}

// A world read on its own, as a prefab's or a tool's world is, with no map file to refuse: its first walk drops the
// entries that list the world inside its own tree, and the world is left with no parent, so the walks up from its
// nodes end.
TEST_F(MapNodeTreeLoadTest, AWorldReadOnItsOwnDropsTheEntriesThatMakeItItsOwnChild)
{
	const struct
	{
		const char* m_pName;
		TreeLoadMap_t m_Map;
		int m_nLister;
	} cases[] = {
	    {"the world lists itself", TreeLoadBase().List(1, 1), 1},
	    {"a node lists the world", TreeLoadBase().List(3, 1), 3},
	};
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_pName);
		const std::string text = test.m_Map.Text(true);
		CUtlBuffer in(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		DmElementHandle_t handle = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, "world.dmx", CR_FORCE_COPY, &handle, 0));
		CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(handle);
		ASSERT_NE(world, nullptr);
		testsupport::CLogCapture log;
		world->PostLoadFromFile();
		world->InitializeAfterLoad(nullptr);
		world->UpdateBounds(0);
		EXPECT_EQ(world->GetParent(), nullptr);
		EXPECT_EQ(world->GetMapDoc(), nullptr);
		EXPECT_EQ(world->GetChildCount(), 2);
		CMapNode* lister = test.m_nLister == 1 ? world : world->FindNodeByNodeID(test.m_nLister);
		ASSERT_NE(lister, nullptr);
		EXPECT_EQ(lister->GetWorldIncludingSelf(), world);
		EXPECT_TRUE(log.Contains("Node " + std::to_string(test.m_nLister) + " lists node 1 as a child")) << log.All();
		world->DestroyElementTree(TD_ALL);
	}
}
