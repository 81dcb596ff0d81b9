// Relay collapsing (connections through relay plugs become direct connections) and the instance name fix-up.
#include "entitytestsupport.h"
#include "gamedatanodetestsupport.h"

#include <logtestsupport/logcapture.h>

#include <algorithm>


namespace
{
class RelayCollapseTest : public EntityNodeTest
{
protected:
	// A fires OnTrigger at relay1.inrelay; relay1 relays inrelay to lamp.TurnOn.
	void BuildRelay(const char* relayName, float firingDelay, int32 firingTimes, float relayDelay, int32 relayTimes)
	{
		m_pRoot = AddNamed("root");
		m_pFiring = AddNamed("A", m_pRoot);
		m_pRelay = AddNamed(relayName, m_pRoot);
		m_pLamp = AddNamed("lamp", m_pRoot);
		m_pRelay->AddRelayPlug("inrelay", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
		m_pFiring->AddConnection(Connection("OnTrigger", relayName, "inrelay", "", firingDelay, firingTimes));
		m_pRelay->AddConnection(Connection("inrelay", "lamp", "TurnOn", "", relayDelay, relayTimes));
	}

	CMapEntityIONode* m_pRoot = nullptr;
	CMapEntityIONode* m_pFiring = nullptr;
	CMapEntityIONode* m_pRelay = nullptr;
	CMapEntityIONode* m_pLamp = nullptr;
};
} // namespace

TEST_F(RelayCollapseTest, AConnectionIntoARelayBecomesADirectOne)
{
	BuildRelay("relay1", 0.25f, -1, 0.5f, 1);
	m_pRoot->CollapseRelayConnections();
	ASSERT_EQ(DescribeAll(m_pFiring), std::vector<std::string>{"OnTrigger -> lamp.TurnOn()"});
	const CMapEntityConnection* merged = m_pFiring->GetConnection(0);
	EXPECT_EQ(merged->m_flDelay, 0.75f);
	EXPECT_EQ(merged->m_nTimesToFire, 1);
	EXPECT_STREQ(merged->GetSenderName(), "A");
	EXPECT_FALSE(merged->m_bKeepTargetName);
	EXPECT_FALSE(merged->m_bForwarded);
	EXPECT_EQ(DescribeAll(m_pRelay), std::vector<std::string>{"inrelay -> lamp.TurnOn()"})
		<< "the relay's own connection stays";

	// A second collapse finds nothing more to do.
	m_pRoot->CollapseRelayConnections();
	EXPECT_EQ(m_pFiring->GetConnectionCount(), 1);
}

TEST_F(RelayCollapseTest, AnIdenticalMergedConnectionIsNotAddedTwice)
{
	BuildRelay("relay1", 0.0f, -1, 0.5f, 1);
	m_pFiring->AddConnection(Connection("OnTrigger", "lamp", "TurnOn", "", 0.5f, 1));
	m_pRoot->CollapseRelayConnections();
	EXPECT_EQ(DescribeAll(m_pFiring), std::vector<std::string>{"OnTrigger -> lamp.TurnOn()"});
}

TEST_F(RelayCollapseTest, TimesToFireMerge)
{
	const struct
	{
		int32 m_nFiring, m_nRelay, m_nMerged;
	} cases[] = {{-1, -1, -1}, {-1, 3, 3}, {2, 3, 2}, {5, 3, 3}, {0, 0, -1}, {0, 4, 4}};
	for (const auto& c : cases)
	{
		BuildRelay("relay1", 0.0f, c.m_nFiring, 0.0f, c.m_nRelay);
		m_pRoot->CollapseRelayConnections();
		ASSERT_EQ(m_pFiring->GetConnectionCount(), 1);
		EXPECT_EQ(m_pFiring->GetConnection(0)->m_nTimesToFire, c.m_nMerged) << c.m_nFiring << " and " << c.m_nRelay;
		m_pDoc->RemoveObjectDefault(m_pRoot);
	}
}

TEST_F(RelayCollapseTest, TheRelaysParameterWinsWhenItHasOne)
{
	BuildRelay("relay1", 0.0f, -1, 0.0f, -1);
	m_pFiring->GetConnection(0)->SetOverrideParam("from_a");
	m_pRoot->CollapseRelayConnections();
	EXPECT_STREQ(m_pFiring->GetConnection(0)->GetOverrideParam(), "from_a");

	BuildRelay("relay2", 0.0f, -1, 0.0f, -1);
	m_pFiring->GetConnection(0)->SetOverrideParam("from_a");
	m_pRelay->GetConnection(0)->SetOverrideParam("from_relay");
	m_pRoot->CollapseRelayConnections();
	EXPECT_STREQ(m_pFiring->GetConnection(0)->GetOverrideParam(), "from_relay");
}

TEST_F(RelayCollapseTest, ARelayNamedWithAtKeepsTheTargetsThroughTheNameFixup)
{
	BuildRelay("@relay", 0.0f, -1, 0.0f, -1);
	m_pRoot->CollapseRelayConnections();
	ASSERT_EQ(m_pFiring->GetConnectionCount(), 1);
	EXPECT_TRUE(m_pFiring->GetConnection(0)->m_bKeepTargetName);
	m_pFiring->FixupEntityNames("inst1_", nullptr);
	EXPECT_STREQ(m_pFiring->GetConnection(0)->GetTargetName(), "lamp");
	EXPECT_STREQ(m_pFiring->GetConnection(0)->GetSenderName(), "inst1_A");
	EXPECT_STREQ(m_pFiring->GetTargetName(), "inst1_A");
}

TEST_F(RelayCollapseTest, WithoutADocumentNothingIsCollapsed)
{
	auto* loose = static_cast<CMapEntityIONode*>(MakeNode("CMapGameDataNode", "relay1"));
	loose->AddRelayPlug("inrelay", nullptr, 3);
	EXPECT_FALSE(loose->CollapseRelayPass());
	CMapEntityIONode* plain = AddNamed("no_plugs");
	EXPECT_FALSE(plain->ForwardIncomingConnections());
}

TEST_F(RelayCollapseTest, ConnectionsBeyondTheReachOfAHandleIndexAreCollapsedToo)
{
	// A connection handle keeps its index in 16 signed bits, so the 32769th connection of a node is out of its
	// reach. With that many connections on the firing node or on the relay, the connection into the relay must still
	// become the direct one and then go.
	constexpr int kFiller = 32768;
	for (const bool fillRelay : {false, true})
	{
		BuildRelay("relay1", 0.25f, -1, 0.5f, 1);
		CMapEntityIONode* filled = fillRelay ? m_pRelay : m_pFiring;
		CMapEntityConnection original = *filled->GetConnection(0);
		filled->RemoveAllConnections();
		for (int i = 0; i < kFiller; ++i)
			filled->AddConnection(Connection("OnFill", "elsewhere", "Fill", ""));
		filled->AddConnection(original);

		m_pRoot->CollapseRelayConnections();
		const std::vector<std::string> firing = DescribeAll(m_pFiring);
		ASSERT_FALSE(firing.empty());
		EXPECT_EQ(firing.back(), "OnTrigger -> lamp.TurnOn()") << (fillRelay ? "relay" : "firing node") << " filled";
		EXPECT_EQ(std::count(firing.begin(), firing.end(), "OnTrigger -> relay1.inrelay()"), 0);
		EXPECT_EQ(int(firing.size()), fillRelay ? 1 : kFiller + 1);
		m_pDoc->RemoveObjectDefault(m_pRoot);
	}
}

// The name fix-up ---------------------------------------------------------------------------------------------------

TEST_F(RelayCollapseTest, ARelayFeedingAnotherRelayEndsInOneDirectConnectionPerFiringNode)
{
	// A -> relay1.in; relay1: in -> relay2.pass (delay 1); relay2: pass -> lamp.TurnOn (delay 2, three times).
	m_pRoot = AddNamed("root");
	m_pFiring = AddNamed("A", m_pRoot);
	CMapEntityIONode* first = AddNamed("relay1", m_pRoot);
	CMapEntityIONode* second = AddNamed("relay2", m_pRoot);
	m_pLamp = AddNamed("lamp", m_pRoot);
	first->AddRelayPlug("in", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	second->AddRelayPlug("pass", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	m_pFiring->AddConnection(Connection("OnTrigger", "relay1", "in", "", 0.25f));
	first->AddConnection(Connection("in", "relay2", "pass", "", 1.0f));
	second->AddConnection(Connection("pass", "lamp", "TurnOn", "", 2.0f, 3));

	m_pRoot->CollapseRelayConnections();
	ASSERT_EQ(DescribeAll(m_pFiring), std::vector<std::string>{"OnTrigger -> lamp.TurnOn()"});
	EXPECT_EQ(m_pFiring->GetConnection(0)->m_flDelay, 3.25f);
	EXPECT_EQ(m_pFiring->GetConnection(0)->m_nTimesToFire, 3);
	EXPECT_STREQ(m_pFiring->GetConnection(0)->GetSenderName(), "A");
	// The first relay's own connection into the second relay went the same way.
	ASSERT_EQ(DescribeAll(first), std::vector<std::string>{"in -> lamp.TurnOn()"});
	EXPECT_EQ(first->GetConnection(0)->m_flDelay, 3.0f);
	EXPECT_EQ(DescribeAll(second), std::vector<std::string>{"pass -> lamp.TurnOn()"});
}

TEST_F(RelayCollapseTest, EveryFiringNodeReachesEveryTargetOfEveryRelayConnection)
{
	// A and B fire into relay1.in; relay1 relays in to lamp* (two lamps) and to bell, and its other output to horn.
	m_pRoot = AddNamed("root");
	CMapEntityIONode* a = AddNamed("A", m_pRoot);
	CMapEntityIONode* b = AddNamed("B", m_pRoot);
	m_pRelay = AddNamed("relay1", m_pRoot);
	AddNamed("lamp1", m_pRoot);
	AddNamed("lamp2", m_pRoot);
	AddNamed("bell", m_pRoot);
	AddNamed("horn", m_pRoot);
	m_pRelay->AddRelayPlug("in", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	m_pRelay->AddRelayPlug("other", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	a->AddConnection(Connection("OnTrigger", "relay1", "in", "", 0.5f));
	b->AddConnection(Connection("OnUser1", "relay1", "in"));
	b->AddConnection(Connection("OnUser2", "relay1", "other"));
	m_pRelay->AddConnection(Connection("in", "lamp*", "TurnOn", "", 1.0f));
	m_pRelay->AddConnection(Connection("in", "bell", "Ring"));
	m_pRelay->AddConnection(Connection("other", "horn", "Sound"));

	m_pRoot->CollapseRelayConnections();
	EXPECT_EQ(DescribeAll(a), (std::vector<std::string>{"OnTrigger -> lamp1.TurnOn()", "OnTrigger -> lamp2.TurnOn()",
								  "OnTrigger -> bell.Ring()"}));
	ASSERT_EQ(a->GetConnectionCount(), 3);
	EXPECT_EQ(a->GetConnection(0)->m_flDelay, 1.5f);
	EXPECT_EQ(a->GetConnection(1)->m_flDelay, 1.5f);
	EXPECT_EQ(a->GetConnection(2)->m_flDelay, 0.5f);
	EXPECT_EQ(DescribeAll(b), (std::vector<std::string>{"OnUser1 -> lamp1.TurnOn()", "OnUser1 -> lamp2.TurnOn()",
								  "OnUser1 -> bell.Ring()", "OnUser2 -> horn.Sound()"}));
}

TEST_F(EntityNodeTest, AFixupOfANodeTreeMatchesEveryNodesParametersAgainstTheSameNames)
{
	CMapEntityIONode* group = AddNamed("group");
	CMapEntityIONode* button = AddNamed("button", group);
	CMapEntityIONode* door = AddNamed("door", group);
	CMapEntityIONode* lamp = AddNamed("lamp", door);
	button->AddConnection(Connection("OnPressed", "door", "SetTarget", "DOOR"));
	CMapEntityConnection mapped = Connection("OnOpen", "lamp", "SetTarget");
	mapped.m_ParamMap.SetToEmptyTable();
	mapped.m_ParamMap.SetMemberEmptyTable("who")->SetMemberString("value", "Button");
	door->AddConnection(mapped);
	lamp->AddConnection(Connection("OnLit", "door", "SetTarget", "unrelated"));

	CUtlVector<CUtlString> names;
	for (const char* name : {"group", "button", "door", "lamp"})
		names.AddToTail(CUtlString(name));
	group->FixupEntityNames("p_", &names);
	EXPECT_STREQ(button->GetTargetName(), "p_button");
	EXPECT_STREQ(lamp->GetTargetName(), "p_lamp");
	EXPECT_STREQ(button->GetConnection(0)->GetOverrideParam(), "p_DOOR");
	EXPECT_STREQ(door->GetConnection(0)->m_ParamMap.FindMemberNoHint("who")->FindMemberNoHint("value")->GetString(),
		"p_Button");
	EXPECT_STREQ(lamp->GetConnection(0)->GetOverrideParam(), "unrelated");

	// Once the fix-up is over, another list of names is the one a parameter is matched against.
	CUtlVector<CUtlString> others;
	others.AddToTail(CUtlString("UNRELATED"));
	CUtlVector<CUtlString> changed;
	EXPECT_TRUE(lamp->GetConnection(0)->FixupParameters("q_", others, &changed));
	EXPECT_STREQ(lamp->GetConnection(0)->GetOverrideParam(), "q_unrelated");
	EXPECT_FALSE(button->GetConnection(0)->FixupParameters("q_", others, &changed));
}

TEST_F(EntityNodeTest, FixupPrefixesNamesButNotSpecialOnes)
{
	CMapEntityIONode* door = AddNamed("door");
	for (const char* target : {"lamp", "!activator", "*wild", "?what", "@relay", ""})
	{
		door->AddConnection(Connection("OnOpen", target, "Toggle"));
	}
	door->FixupEntityNames("inst1_", nullptr);
	EXPECT_STREQ(door->GetTargetName(), "inst1_door");
	const char* expected[] = {"inst1_lamp", "!activator", "*wild", "?what", "@relay", ""};
	ASSERT_EQ(door->GetConnectionCount(), 6);
	for (int32 i = 0; i < 6; ++i)
	{
		EXPECT_STREQ(door->GetConnection(i)->GetTargetName(), expected[i]);
	}
}

TEST_F(EntityNodeTest, FixupOfNestedPrefixesConcatenates)
{
	CMapEntityIONode* door = AddNamed("door");
	door->FixupEntityNames("inst1_", nullptr);
	door->FixupEntityNames("inst2_", nullptr);
	EXPECT_STREQ(door->GetTargetName(), "inst2_inst1_door");
}

TEST_F(EntityNodeTest, ParametersNamingAnInstanceEntityArePrefixed)
{
	CMapEntityIONode* button = AddNamed("button");
	AddNamed("door");
	CMapEntityConnection text = Connection("OnPressed", "door", "SetTarget", "door");
	CMapEntityConnection outside = Connection("OnPressed", "door", "SetTarget", "elsewhere");
	CMapEntityConnection mapped = Connection("OnPressed", "door", "SetTarget");
	mapped.m_ParamMap.SetToEmptyTable();
	mapped.m_ParamMap.SetMemberEmptyTable("who")->SetMemberString("value", "button");
	mapped.m_ParamMap.SetMemberEmptyTable("count")->SetMemberInt("value", 3);
	button->AddConnection(text);
	button->AddConnection(outside);
	button->AddConnection(mapped);

	CUtlVector<CUtlString> names;
	names.AddToTail(CUtlString("button"));
	names.AddToTail(CUtlString("DOOR"));
	button->FixupEntityNames("p_", &names);
	EXPECT_STREQ(button->GetConnection(0)->GetOverrideParam(), "p_door");
	EXPECT_STREQ(button->GetConnection(1)->GetOverrideParam(), "elsewhere");
	KeyValues3& map = button->GetConnection(2)->m_ParamMap;
	EXPECT_STREQ(map.FindMemberNoHint("who")->FindMemberNoHint("value")->GetString(), "p_button");
	EXPECT_EQ(map.FindMemberNoHint("count")->FindMemberNoHint("value")->GetInt(), 3);
}

TEST(MapEntityFixupNamesTest, SpecialAndEmptyNamesAreLeftAlone)
{
	const struct
	{
		const char* m_pName;
		bool m_bFixup;
	} cases[] = {{nullptr, false}, {"", false}, {"!player", false}, {"*", false}, {"?x", false}, {"@r", false},
		{"door", true}, {"d!oor", true}};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ShouldFixupEntityName(c.m_pName, false), c.m_bFixup) << (c.m_pName ? c.m_pName : "(null)");
	}
}

namespace
{
class InstanceNameFixupWithGameDataTest : public GameDataNodeDocTest
{
protected:
	static int CountOf(const std::string& text, const std::string& part)
	{
		int count = 0;
		for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
			++count;
		return count;
	}
};
} // namespace

TEST_F(InstanceNameFixupWithGameDataTest, AParameterNamingAnInstanceEntitySentToAPlainInputIsReportedOncePerReceiver)
{
	CMapGameDataNode* button = AddEntity("light_spot", "button");
	AddEntity("light_omni", "lamp1");
	AddEntity("light_omni", "lamp2");
	AddEntity("path_corner", "corner");
	CMapEntityConnection toLamps;
	toLamps.SetOutputName("OnPressed");
	toLamps.SetTargetName("lamp*");
	toLamps.SetInputName("TurnOn");
	toLamps.SetOverrideParam("corner");
	button->AddConnection(toLamps);
	CMapEntityConnection plain = toLamps;
	plain.SetOverrideParam("elsewhere");
	button->AddConnection(plain);

	CUtlVector<CUtlString> names;
	for (const char* name : {"button", "lamp1", "lamp2", "corner"})
		names.AddToTail(CUtlString(name));
	testsupport::CLogCapture log;
	button->FixupEntityNames("p_", &names);
	EXPECT_STREQ(button->GetConnection(0)->GetOverrideParam(), "p_corner");
	EXPECT_STREQ(button->GetConnection(0)->GetTargetName(), "p_lamp*");
	const std::string warning = "Parameter 'corner' corresponds to an entity target name, but is sent to input "
								"'TurnOn' on 'lamp*' which is not marked as being a target name. (FGD Error?)\n";
	EXPECT_EQ(CountOf(log.m_Text, warning), 2) << log.m_Text;
	EXPECT_EQ(CountOf(log.m_Text, "elsewhere"), 0) << "a parameter naming nothing of the instance is not reported";
}

TEST_F(InstanceNameFixupWithGameDataTest, NamesOfGameDataClassesKeepTheirTextThroughTheFixup)
{
	CMapGameDataNode* button = AddEntity("light_spot", "button");
	CMapEntityConnection byClass;
	byClass.SetSenderName("button");
	byClass.SetOutputName("OnPressed");
	byClass.SetTargetName("light_omni");
	byClass.SetInputName("TurnOn");
	byClass.SetOverrideParam("path_corner");
	button->AddConnection(byClass);
	CUtlVector<CUtlString> names;
	for (const char* name : {"button", "path_corner"})
		names.AddToTail(CUtlString(name));
	button->FixupEntityNames("p_", &names);
	EXPECT_STREQ(button->GetTargetName(), "p_button");
	const CMapEntityConnection* c = button->GetConnection(0);
	EXPECT_STREQ(c->GetSenderName(), "p_button");
	EXPECT_STREQ(c->GetTargetName(), "light_omni") << "a class name as target";
	EXPECT_STREQ(c->GetOverrideParam(), "path_corner") << "a class name as parameter, even one listed";
}

TEST_F(RelayCollapseTest, ARelaysOwnConnectionsAreMatchedToThePlugIgnoringCaseAndKeepTheirOrder)
{
	// relay1's connections out of its two plugs are interleaved and spelled in other cases than the plugs; one of
	// them fires back into relay1's other plug, which relays on to the horn.
	m_pRoot = AddNamed("root");
	CMapEntityIONode* a = AddNamed("A", m_pRoot);
	m_pRelay = AddNamed("relay1", m_pRoot);
	CMapEntityIONode* c = AddNamed("C", m_pRoot);
	for (const char* name : {"lamp", "bell", "horn", "gong"})
		AddNamed(name, m_pRoot);
	m_pRelay->AddRelayPlug("In", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	m_pRelay->AddRelayPlug("Other", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	m_pRelay->AddConnection(Connection("IN", "lamp", "TurnOn", "", 1.0f));
	m_pRelay->AddConnection(Connection("other", "horn", "Sound", "", 2.0f));
	m_pRelay->AddConnection(Connection("in", "relay1", "OTHER", "", 4.0f));
	m_pRelay->AddConnection(Connection("Ot", "gong", "Hit"));
	m_pRelay->AddConnection(Connection("iN", "bell", "Ring", "", 8.0f));
	a->AddConnection(Connection("OnTrigger", "relay1", "in"));
	c->AddConnection(Connection("OnUser1", "RELAY1", "oTHER", "", 0.5f));

	m_pRoot->CollapseRelayConnections();
	EXPECT_EQ(DescribeAll(a), (std::vector<std::string>{"OnTrigger -> lamp.TurnOn()", "OnTrigger -> bell.Ring()",
								  "OnTrigger -> horn.Sound()"}));
	ASSERT_EQ(a->GetConnectionCount(), 3);
	EXPECT_EQ(a->GetConnection(0)->m_flDelay, 1.0f);
	EXPECT_EQ(a->GetConnection(1)->m_flDelay, 8.0f);
	EXPECT_EQ(a->GetConnection(2)->m_flDelay, 6.0f) << "through the relay's connection into itself";
	EXPECT_EQ(DescribeAll(c), std::vector<std::string>{"OnUser1 -> horn.Sound()"});
	EXPECT_EQ(DescribeAll(m_pRelay), (std::vector<std::string>{"IN -> lamp.TurnOn()", "other -> horn.Sound()",
										 "Ot -> gong.Hit()", "iN -> bell.Ring()", "in -> horn.Sound()"}));
}
