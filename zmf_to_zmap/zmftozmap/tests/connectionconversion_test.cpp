// Connections of converted entities: aimed at the map's own entities, redirected to the relay inputs of instances,
// wildcards, repeated names, the parameter and count defaults, refused long fields, and the relay outputs that a
// referenced map's world offers for its named entities.
#include "kv3fgdtestsupport.h"
#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/keyvalues.h>

#include <string>

namespace
{
// One class with two inputs, active for the relay tests (loaded once per process, as the editor's classes are).
CEditorGameConfig& ConnGateConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error : kv3fgdtest::LoadGameData(*config,
				 "@PointClass = func_gate : \"A gate\"\n[\n\ttargetname(target_source) : \"Name\"\n"
				 "\tinput Open(void) : \"Opens\"\n\tinput Close(void) : \"Closes\"\n]\n"))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

std::string ConnText(const CMapEntityConnection* c)
{
	char delay[32];
	std::snprintf(delay, sizeof(delay), "%g", double(c->m_flDelay));
	return std::string(c->GetSenderName()) + "|" + c->GetOutputName() + "|" + std::to_string(c->m_nTargetType) + "|" +
		   c->GetTargetName() + "|" + c->GetInputName() + "|" + c->GetOverrideParam() + "|" + delay + "|" +
		   std::to_string(c->m_nTimesToFire);
}

std::vector<std::string> ConnTexts(CMapEntityIONode* node)
{
	std::vector<std::string> texts;
	for (int i = 0; i < node->GetConnectionCount(); ++i)
		texts.push_back(ConnText(node->GetConnection(i)));
	return texts;
}

class ZmfConnectionTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		m_Doc = NewDocument();
		m_Converter.m_pDoc = m_Doc;
		// The entities the connections aim at, as the entity walk registers them.
		Register("\"classname\" \"func_door\" \"targetname\" \"door1\"", nullptr);
		Register("\"classname\" \"func_door\" \"targetname\" \"door2\"", nullptr);
		Register("\"classname\" \"func_door\" \"targetname\" \"door1\"", "lift_1", ENTITY_NAME_FIXUP_NONE);
		Register("\"classname\" \"light\" \"targetname\" \"lamp\"", nullptr);
		Register("\"classname\" \"light\" \"targetname\" \"lamp\"", nullptr);
	}
	void TearDown() override
	{
		m_Converter.m_pDoc = nullptr;
		m_Converter.ResetEntityRecords();
		ZmfConverterTest::TearDown();
	}
	void Register(const std::string& body, const char* instance, int style = ENTITY_NAME_FIXUP_NONE)
	{
		KeyValues* block = ZmfEntityBlock(body);
		m_Converter.RegisterEntityName(block, instance, style);
		block->deleteThis();
	}
	CMapEntity* AddEntity(const char* targetName)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_Doc->GetFileId(), "", __FILE__, __LINE__);
		m_Doc->AddObject(entity, nullptr);
		if (targetName)
			entity->SetTargetName(targetName, false);
		return entity;
	}
	// The connections one "connections" value makes on a node named "button".
	std::vector<std::string> Convert(const std::string& output, const std::string& value)
	{
		CMapEntity* button = AddEntity("button");
		KeyValues* block = ZmfEntityBlock("\"classname\" \"func_button\" \"targetname\" \"button\" \"connections\" { \"" +
									 output + "\" \"" + value + "\" }");
		m_Converter.ConvertEntityConnections(button, block);
		block->deleteThis();
		return ConnTexts(button);
	}

	CZMFtoZMAP m_Converter;
	CMapDoc* m_Doc = nullptr;
};

struct ConnCase_t
{
	const char* m_pValue;
	std::vector<std::string> m_Expected;
};
} // namespace

TEST_F(ZmfConnectionTest, ConnectionsFollowTheRegisteredNames)
{
	const ConnCase_t cases[] = {
		// The map's own door1 and the door1 of the instance lift_1 both answer.
		{"door1,Open,,0,-1", {"button|OnPressed|7|door1|Open||0|-1", "button|OnPressed|7|lift_1|door1-Open||0|-1"}},
		{"door1,Open,,2.5,1", {"button|OnPressed|7|door1|Open||2.5|1", "button|OnPressed|7|lift_1|door1-Open||2.5|1"}},
		{"door2,Close,(NULL),0,0", {"button|OnPressed|7|door2|Close||0|-1"}},
		{"door2,,5,1.5,3", {"button|OnPressed|7|door2|Use|5|1.5|3"}},
		// One connection for the wildcard, which keeps its '*', and the instance's door1 reached through its prefab.
		{"door*,Lock,,0,-1", {"button|OnPressed|7|door*|Lock||0|-1", "button|OnPressed|7|lift_1|door1-Lock||0|-1"}},
		// Two lamps share one connection.
		{"lamp,TurnOn,,0,-1", {"button|OnPressed|7|lamp|TurnOn||0|-1"}},
		{"!player,Kill,,0,-1", {}},
		{"nobody,Kill,,0,-1", {}},
		{",Kill,,0,-1", {}},
	};
	for (const ConnCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pValue);
		EXPECT_EQ(Convert("OnPressed", c.m_pValue), c.m_Expected);
	}
}

TEST_F(ZmfConnectionTest, AnUnnamedOwnerAndNodesWithoutConnectionsOfTheirOwn)
{
	CMapEntity* unnamed = AddEntity(nullptr);
	KeyValues* block = ZmfEntityBlock("\"classname\" \"func_button\" \"connections\" { \"OnPressed\" \"door2,Open,,0,-1\" "
								 "\"OnDamaged\" \"lamp,TurnOff,,0.25,-1\" } \"editor\" { \"OnPressed\" \"door2,Open,,0,-1\" }");
	m_Converter.ConvertEntityConnections(unnamed, block);
	EXPECT_EQ(ConnTexts(unnamed), (std::vector<std::string>{"<<null>>|OnPressed|7|door2|Open||0|-1",
									  "<<null>>|OnDamaged|7|lamp|TurnOff||0.25|-1"}));
	// A node that is no entity takes nothing, and nothing fails.
	CMapNode* plain = CreateMapGroup(m_Doc->GetFileId(), "", __FILE__, __LINE__);
	m_Doc->AddObject(plain, nullptr);
	m_Converter.ConvertEntityConnections(plain, block);
	m_Converter.ConvertEntityConnections(nullptr, block);
	block->deleteThis();
}

TEST_F(ZmfConnectionTest, AFieldLongerThanTheRecordSkipsTheConnectionWithAWarning)
{
	const std::string longTarget(300, 'd');
	Register("\"classname\" \"func_door\" \"targetname\" \"" + longTarget + "\"", nullptr);
	EXPECT_EQ(Convert("OnPressed", longTarget + ",Open,,0,-1"), std::vector<std::string>{});
	EXPECT_NE(Logged().find("Skipped the connection of output \"OnPressed\" on entity \"button\""), std::string::npos);
	// Cut to 259 characters the name would have reached another entity.
	Register("\"classname\" \"func_door\" \"targetname\" \"" + longTarget.substr(0, 259) + "\"", nullptr);
	EXPECT_EQ(Convert("OnPressed", longTarget + ",Open,,0,-1"), std::vector<std::string>{});
}

TEST_F(ZmfConnectionTest, AReferencedMapsWorldRelaysIntoItsNamedEntities)
{
	SetActiveGameConfig(&ConnGateConfig());
	CMapEntity* gate = AddEntity("gate");
	gate->SetClassName("func_gate", false);
	CMapEntity* unnamedGate = AddEntity(nullptr);
	unnamedGate->SetClassName("func_gate", false);
	m_Converter.m_CreatedNodes.AddToTail(ZmfCreatedNode_t{gate, nullptr});
	m_Converter.m_CreatedNodes.AddToTail(ZmfCreatedNode_t{unnamedGate, nullptr});
	CMapWorld* world = m_Doc->GetWorld();

	// The map the user named offers no relays.
	m_Converter.AddInstanceInputRelays();
	EXPECT_EQ(world->GetRelayPlugCount(), 0);
	EXPECT_EQ(world->GetConnectionCount(), 0);

	m_Converter.m_bReferencedMap = true;
	m_Converter.AddInstanceInputRelays();
	ASSERT_EQ(world->GetRelayPlugCount(), 2);
	EXPECT_STREQ(world->GetRelayPlug(0)->GetName(), "gate-Open");
	EXPECT_STREQ(world->GetRelayPlug(1)->GetName(), "gate-Close");
	EXPECT_EQ(ConnTexts(world),
		(std::vector<std::string>{"<<null>>|gate-Open|7|gate|Open||0|-1", "<<null>>|gate-Close|7|gate|Close||0|-1"}));

	// A second pass finds the plugs and adds no second plug of a name.
	m_Converter.AddInstanceInputRelays();
	EXPECT_EQ(world->GetRelayPlugCount(), 2);
	SetActiveGameConfig(nullptr);
}
