// A tree saved, edited and saved again writes, every time, the bytes a tree built fresh in the same state writes: what
// one save makes and takes out again (the records of the tool attributes, the plug lists, the connection elements, the
// narrowed children) leaves nothing that a later save would write differently.
#include "maptestfixture.h"

#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <gamedata/gamedatatypes.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/utlbuffer.h>

#include <string>
#include <vector>

namespace editedsave_test
{
struct SavedConnection_t
{
	std::string m_Output;
	std::string m_Target;
	std::string m_Input;
	std::string m_Parameter;
	float m_flDelay = 0.0f;
	int32 m_nTimesToFire = -1;
};

struct SavedPlug_t
{
	std::string m_Name;
	std::string m_Description;
	int32 m_nType = PLUG_TYPE_RELAY_PREFAB_INBOUND;
};

// One node of the tree: its parent is an earlier node of the list, or the world (-1).
struct SavedNode_t
{
	std::string m_Name;
	int m_nParent = -1;
	Vector m_Origin = Vector(0, 0, 0);
	QAngle m_Angles = QAngle(0, 0, 0);
	std::vector<SavedConnection_t> m_Connections;
	std::vector<SavedPlug_t> m_Plugs;
};

CMapEntityConnection MakeSavedConnection(const SavedConnection_t& c)
{
	CMapEntityConnection connection;
	connection.SetOutputName(c.m_Output.c_str());
	connection.SetTargetName(c.m_Target.c_str());
	connection.SetInputName(c.m_Input.c_str());
	connection.SetOverrideParam(c.m_Parameter.c_str());
	connection.m_flDelay = c.m_flDelay;
	connection.m_nTimesToFire = c.m_nTimesToFire;
	return connection;
}

class EditedSaveTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
	}

	// The nodes made in list order under a new world, reference ids counted from one start and seeds of their places,
	// so that two builds of one list differ in nothing a file holds but the element ids (written in order of
	// appearance).
	CMapWorld* BuildTree(const std::vector<SavedNode_t>& nodes)
	{
		uint64 nextReferenceId = 0x7E570000ull;
		CMapNode::SetReferenceIDSource([](void* next) { return ++*static_cast<uint64*>(next); }, &nextReferenceId);
		CMapWorld* world = NewWorld("world");
		world->SetRandomSeed(999);
		std::vector<CMapEntityIONode*> made;
		for (size_t i = 0; i < nodes.size(); ++i)
		{
			const SavedNode_t& state = nodes[i];
			auto* node = static_cast<CMapEntityIONode*>(
			    CMapEntityIONode::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__));
			EXPECT_NE(node, nullptr);
			if (!node)
				break;
			node->SetElementName(state.m_Name.c_str());
			node->SetRandomSeed(int32(1000 + i));
			node->SetOrigin(state.m_Origin);
			node->SetAngles(state.m_Angles);
			for (const SavedConnection_t& c : state.m_Connections)
				node->AddConnection(MakeSavedConnection(c));
			for (const SavedPlug_t& plug : state.m_Plugs)
				node->AddRelayPlug(plug.m_Name.c_str(), plug.m_Description.c_str(), plug.m_nType);
			CMapNode* parent = state.m_nParent < 0 ? static_cast<CMapNode*>(world) : made[size_t(state.m_nParent)];
			EXPECT_TRUE(parent->AddChild(node));
			made.push_back(node);
		}
		CMapNode::SetReferenceIDSource(nullptr, nullptr);
		return world;
	}

	static std::string SaveWithHooks(CMapWorld* world)
	{
		world->PreSaveToFile();
		CUtlBuffer buf;
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "binary_seqids", "dmx", world->GetHandle()));
		world->PostSaveToFile();
		return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut()));
	}

	// The save of a tree built fresh in the state.
	std::string FreshSave(const std::vector<SavedNode_t>& nodes)
	{
		CMapWorld* world = BuildTree(nodes);
		const std::string bytes = SaveWithHooks(world);
		world->DestroyElementTree(TD_ALL);
		return bytes;
	}

	static CMapEntityIONode* Node(CMapWorld* world, const char* name)
	{
		auto* node = static_cast<CMapEntityIONode*>(world->FindNodeByName(name));
		EXPECT_NE(node, nullptr) << name;
		return node;
	}
};

std::vector<SavedNode_t> FirstState()
{
	std::vector<SavedNode_t> nodes(5);
	nodes[0].m_Name = "relay";
	nodes[0].m_Connections = {{"OnTrigger", "door", "Open", "", 0.0f, -1},
	                          {"OnUser1", "lamp", "TurnOn", "bright", 1.5f, 1}};
	nodes[0].m_Plugs = {{"Enter", "comes in", PLUG_TYPE_RELAY_PREFAB_INBOUND}};
	nodes[1].m_Name = "door";
	nodes[1].m_Origin = Vector(64, 0, 8);
	nodes[2].m_Name = "lamp";
	nodes[2].m_nParent = 1;
	nodes[2].m_Angles = QAngle(0, 90, 0);
	nodes[2].m_Connections = {{"OnTrigger", "relay", "Trigger", "", 0.25f, -1}};
	nodes[3].m_Name = "quiet";
	nodes[4].m_Name = "button";
	nodes[4].m_nParent = 1;
	nodes[4].m_Plugs = {{"Press", "", PLUG_TYPE_RELAY_PREFAB_INBOUND},
	                    {"Release", "lets go", PLUG_TYPE_RELAY_PREFAB_INBOUND}};
	return nodes;
}
} // namespace editedsave_test

using namespace editedsave_test;

TEST_F(EditedSaveTest, EachSaveOfAnEditedTreeWritesWhatAFreshTreeOfItsStateWrites)
{
	std::vector<SavedNode_t> state = FirstState();
	std::vector<std::string> saves;
	std::vector<std::vector<SavedNode_t>> states;
	CMapWorld* world = BuildTree(state);
	saves.push_back(SaveWithHooks(world));
	states.push_back(state);

	// Values moved, connections added, changed and removed, plugs added and removed.
	Node(world, "door")->SetOrigin(Vector(-32, 16, 0));
	state[1].m_Origin = Vector(-32, 16, 0);
	Node(world, "quiet")->SetAngles(QAngle(10, 20, 30));
	state[3].m_Angles = QAngle(10, 20, 30);
	CMapEntityIONode* relay = Node(world, "relay");
	relay->RemoveConnection(0);
	relay->GetConnection(0)->m_flDelay = 3.0f;
	relay->AddConnection(MakeSavedConnection({"OnTrigger", "button", "Press", "", 0.5f, 2}));
	state[0].m_Connections = {{"OnUser1", "lamp", "TurnOn", "bright", 3.0f, 1},
	                          {"OnTrigger", "button", "Press", "", 0.5f, 2}};
	Node(world, "quiet")->AddConnection(MakeSavedConnection({"OnUser1", "door", "Close", "", 0.0f, -1}));
	state[3].m_Connections = {{"OnUser1", "door", "Close", "", 0.0f, -1}};
	Node(world, "button")->RemoveRelayPlug(0);
	state[4].m_Plugs.erase(state[4].m_Plugs.begin());
	relay->AddRelayPlug("Leave", "goes out", PLUG_TYPE_RELAY_PREFAB_INBOUND);
	state[0].m_Plugs.push_back({"Leave", "goes out", PLUG_TYPE_RELAY_PREFAB_INBOUND});
	saves.push_back(SaveWithHooks(world));
	states.push_back(state);

	// Nothing edited: the same file again.
	saves.push_back(SaveWithHooks(world));
	states.push_back(state);

	// Everything back to nothing: values at their defaults, no connection, no plug.
	for (size_t i = 0; i < state.size(); ++i)
	{
		CMapEntityIONode* node = Node(world, state[i].m_Name.c_str());
		node->SetOrigin(Vector(0, 0, 0));
		node->SetAngles(QAngle(0, 0, 0));
		node->RemoveAllConnections();
		while (node->GetRelayPlugCount() > 0)
			node->RemoveRelayPlug(0);
		state[i].m_Origin = Vector(0, 0, 0);
		state[i].m_Angles = QAngle(0, 0, 0);
		state[i].m_Connections.clear();
		state[i].m_Plugs.clear();
	}
	saves.push_back(SaveWithHooks(world));
	states.push_back(state);
	world->DestroyElementTree(TD_ALL);

	for (size_t i = 0; i < saves.size(); ++i)
	{
		SCOPED_TRACE("save " + std::to_string(i + 1));
		ASSERT_FALSE(saves[i].empty());
		EXPECT_TRUE(saves[i] == FreshSave(states[i]));
	}
	// The edits reach the file: each state writes its own bytes.
	EXPECT_NE(saves[0], saves[1]);
	EXPECT_EQ(saves[1], saves[2]);
	EXPECT_NE(saves[1], saves[3]);
}
