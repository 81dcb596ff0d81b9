// Relay collapsing (connections through relay plugs become direct connections) and the instance name fix-up.
#include "entitytestsupport.h"
#include "gamedatanodetestsupport.h"
#include "../entities/mapentitybaketargets.h"

#include <logtestsupport/logcapture.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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

// Several relays in one world: which connections go into which relay (names compared without case, the relay's name
// a pattern), the order in which each firing node receives its merged connections, what a relay sees of the
// connections that relays before it in the same pass made, and what a relay fires into itself.
namespace
{
class RelayOrderTest : public EntityNodeTest
{
protected:
	CMapEntityIONode* AddRelay(const char* name, CMapNode* parent, std::initializer_list<const char*> plugs)
	{
		CMapEntityIONode* relay = AddNamed(name, parent);
		for (const char* plug : plugs)
			relay->AddRelayPlug(plug, nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
		return relay;
	}
	// Each connection with its delay, times to fire and marks, so that a change in any of them shows.
	static std::vector<std::string> Detailed(const CMapEntityIONode* node)
	{
		std::vector<std::string> out;
		char tail[96];
		for (int32 i = 0; i < node->GetConnectionCount(); ++i)
		{
			const CMapEntityConnection* c = node->GetConnection(i);
			std::snprintf(tail, sizeof(tail), " @%g x%d%s%s", double(c->m_flDelay), int(c->m_nTimesToFire),
				c->m_bKeepTargetName ? " keep" : "", c->m_bForwarded ? " forwarded" : "");
			out.push_back(Describe(*c) + tail);
		}
		return out;
	}
};
} // namespace

TEST_F(RelayOrderTest, EachFiringNodeGetsItsMergedConnectionsInRelayOrderThenConnectionOrder)
{
	// Two relays; A fires into the second before the first, and B (before A in the tree) into both as well. The
	// merged connections go to the tail of each firing node, the relays' turns first (relay_one before relay_two, the
	// order of the tree), then each firing node's own connections in their order.
	CMapEntityIONode* root = AddNamed("root");
	CMapEntityIONode* b = AddNamed("B", root);
	CMapEntityIONode* one = AddRelay("relay_one", root, {"in", "alt"});
	CMapEntityIONode* a = AddNamed("A", root);
	CMapEntityIONode* two = AddRelay("relay_two", root, {"in"});
	AddNamed("lamp", root);
	AddNamed("bell", root);
	AddNamed("horn", root);
	a->AddConnection(Connection("OnTrigger", "relay_two", "in", "", 1.0f));
	a->AddConnection(Connection("OnUser1", "lamp", "TurnOff"));
	a->AddConnection(Connection("OnUser2", "relay_one", "alt", "", 2.0f, 3));
	a->AddConnection(Connection("OnUser3", "relay_one", "in"));
	b->AddConnection(Connection("OnUser4", "RELAY_ONE", "IN", "", 0.5f));
	b->AddConnection(Connection("OnUser5", "relay_two", "in"));
	one->AddConnection(Connection("in", "lamp", "TurnOn", "", 0.25f));
	one->AddConnection(Connection("alt", "bell", "Ring", "loud", 0.0f, 2));
	one->AddConnection(Connection("in", "horn", "Sound"));
	two->AddConnection(Connection("in", "bell", "Ring", "", 4.0f));

	root->CollapseRelayConnections();
	EXPECT_EQ(Detailed(b), (std::vector<std::string>{"OnUser4 -> lamp.TurnOn() @0.75 x-1",
							   "OnUser4 -> horn.Sound() @0.5 x-1", "OnUser5 -> bell.Ring() @4 x-1"}));
	EXPECT_EQ(Detailed(a),
		(std::vector<std::string>{"OnUser1 -> lamp.TurnOff() @0 x-1", "OnUser2 -> bell.Ring(loud) @2 x2",
			"OnUser3 -> lamp.TurnOn() @0.25 x-1", "OnUser3 -> horn.Sound() @0 x-1", "OnTrigger -> bell.Ring() @5 x-1"}));
	EXPECT_EQ(one->GetConnectionCount(), 3);
	EXPECT_EQ(two->GetConnectionCount(), 1);
}

TEST_F(RelayOrderTest, ARelaysNameIsAPatternOverTheTargetsOfConnections)
{
	// The relay's own name is the pattern ('*' only, any letter case); a connection's target is plain text, so a
	// target with a '*' reaches only a relay whose pattern takes that character.
	const struct
	{
		const char* m_pszRelay;
		const char* m_pszTarget;
		bool m_bInto;
	} cases[] = {
		{"relay_a", "relay_a", true},
		{"relay_a", "RELAY_A", true},
		{"relay_a", "relay_", false},
		{"relay_a", "relay_a2", false},
		{"relay_*", "relay_a", true},
		{"relay_*", "Relay_Bee", true},
		{"relay_*", "other", false},
		{"*_door", "north_door", true},
		{"*_door", "north_doors", false},
		{"relay_a", "relay_*", false},
		{"relay_?", "relay_a", false},
		{"relay_?", "relay_?", true},
	};
	for (const auto& c : cases)
	{
		CMapEntityIONode* root = AddNamed("root");
		CMapEntityIONode* firing = AddNamed("A", root);
		CMapEntityIONode* relay = AddRelay(c.m_pszRelay, root, {"in"});
		AddNamed("lamp", root);
		firing->AddConnection(Connection("OnTrigger", c.m_pszTarget, "in"));
		relay->AddConnection(Connection("in", "lamp", "TurnOn"));
		root->CollapseRelayConnections();
		const std::string into = std::string("OnTrigger -> ") + c.m_pszTarget + ".in()";
		EXPECT_EQ(DescribeAll(firing),
			std::vector<std::string>{c.m_bInto ? "OnTrigger -> lamp.TurnOn()" : into.c_str()})
			<< c.m_pszRelay << " and " << c.m_pszTarget;
		m_pDoc->RemoveObjectDefault(root);
	}
}

TEST_F(RelayOrderTest, SeveralRelaysMatchingOneConnectionEachForwardIt)
{
	// A wildcard relay and a plain one both take A's connection: each forwards it, in tree order, and it goes once.
	CMapEntityIONode* root = AddNamed("root");
	CMapEntityIONode* firing = AddNamed("A", root);
	CMapEntityIONode* any = AddRelay("gate*", root, {"in"});
	CMapEntityIONode* exact = AddRelay("gate_1", root, {"in"});
	AddNamed("lamp", root);
	AddNamed("bell", root);
	firing->AddConnection(Connection("OnTrigger", "gate_1", "in", "", 1.0f));
	firing->AddConnection(Connection("OnUser1", "gate_2", "in"));
	any->AddConnection(Connection("in", "lamp", "TurnOn"));
	exact->AddConnection(Connection("in", "bell", "Ring"));
	root->CollapseRelayConnections();
	EXPECT_EQ(Detailed(firing), (std::vector<std::string>{"OnTrigger -> lamp.TurnOn() @1 x-1",
									"OnUser1 -> lamp.TurnOn() @0 x-1", "OnTrigger -> bell.Ring() @1 x-1"}));
}

TEST_F(RelayOrderTest, ARelayLaterInAPassForwardsWhatAnEarlierRelayOfThatPassMade)
{
	// A -> first.in; first.in -> second.in; second.in -> lamp. With the second relay after the first in the tree it
	// sees the merged A -> second.in in the same pass; before it, in the next pass. The end is the same either way,
	// and so is the order of what A holds.
	for (const bool secondFirst : {false, true})
	{
		CMapEntityIONode* root = AddNamed("root");
		CMapEntityIONode* firing = AddNamed("A", root);
		CMapEntityIONode* second = secondFirst ? AddRelay("second", root, {"in"}) : nullptr;
		CMapEntityIONode* first = AddRelay("first", root, {"in"});
		if (!secondFirst)
			second = AddRelay("second", root, {"in"});
		AddNamed("lamp", root);
		AddNamed("bell", root);
		firing->AddConnection(Connection("OnTrigger", "first", "in", "", 1.0f));
		firing->AddConnection(Connection("OnUser1", "second", "in", "", 8.0f));
		first->AddConnection(Connection("in", "second", "in", "", 2.0f));
		first->AddConnection(Connection("in", "bell", "Ring"));
		second->AddConnection(Connection("in", "lamp", "TurnOn", "", 4.0f, 5));
		root->CollapseRelayConnections();
		const std::vector<std::string> expected = secondFirst
			? std::vector<std::string>{"OnUser1 -> lamp.TurnOn() @12 x5", "OnTrigger -> bell.Ring() @1 x-1",
				  "OnTrigger -> lamp.TurnOn() @7 x5"}
			: std::vector<std::string>{"OnTrigger -> bell.Ring() @1 x-1", "OnUser1 -> lamp.TurnOn() @12 x5",
				  "OnTrigger -> lamp.TurnOn() @7 x5"};
		EXPECT_EQ(Detailed(firing), expected) << (secondFirst ? "second relay first" : "first relay first");
		EXPECT_EQ(Detailed(first), (std::vector<std::string>{"in -> bell.Ring() @0 x-1", "in -> lamp.TurnOn() @6 x5"}))
			<< (secondFirst ? "second relay first" : "first relay first");
		m_pDoc->RemoveObjectDefault(root);
	}
}

TEST_F(RelayOrderTest, WhatARelayFiresIntoItselfIsCollapsedAndItsOwnMergedConnectionsFollow)
{
	// The relay r fires its "start" plug into its own "finish" plug, and A into r.start: both A and r end with the
	// direct connection, r's own record into itself goes.
	CMapEntityIONode* root = AddNamed("root");
	CMapEntityIONode* relay = AddRelay("r", root, {"start", "finish"});
	CMapEntityIONode* firing = AddNamed("A", root);
	AddNamed("lamp", root);
	relay->AddConnection(Connection("start", "R", "finish", "", 1.0f));
	relay->AddConnection(Connection("finish", "lamp", "TurnOn", "", 2.0f));
	relay->AddConnection(Connection("start", "lamp", "Flash"));
	firing->AddConnection(Connection("OnTrigger", "r", "start", "", 4.0f));
	testsupport::CLogCapture log;
	root->CollapseRelayConnections();
	EXPECT_EQ(Detailed(relay), (std::vector<std::string>{"finish -> lamp.TurnOn() @2 x-1", "start -> lamp.Flash() @0 x-1",
								   "start -> lamp.TurnOn() @3 x-1"}));
	// A met r's merged record too (it came before A in the tree), and the way round r.finish merged again was no
	// new connection.
	EXPECT_EQ(Detailed(firing), (std::vector<std::string>{"OnTrigger -> lamp.Flash() @4 x-1",
									"OnTrigger -> lamp.TurnOn() @7 x-1"}));
	EXPECT_FALSE(log.Has("leads back into itself")) << log.m_Text;
}

TEST_F(RelayOrderTest, ManyRelaysInOneWorldEachCollapseTheirOwnConnections)
{
	// Forty relays, every node firing into two of them by name, the second name in upper case: a world where each
	// relay must find exactly its own connections among many. A node gets its merged connections in relay order.
	constexpr int kRelays = 40;
	CMapEntityIONode* root = AddNamed("root");
	std::vector<CMapEntityIONode*> relays, firing;
	char name[32], other[32];
	for (int k = 0; k < kRelays; ++k)
	{
		std::snprintf(name, sizeof(name), "lamp_%d", k);
		AddNamed(name, root);
		std::snprintf(name, sizeof(name), "node_%d", k);
		firing.push_back(AddNamed(name, root));
		std::snprintf(name, sizeof(name), "relay_%d", k);
		relays.push_back(AddRelay(name, root, {"in"}));
	}
	auto secondOf = [](int k) { return (k * 7 + 3) % kRelays; };
	for (int k = 0; k < kRelays; ++k)
	{
		std::snprintf(name, sizeof(name), "relay_%d", k);
		std::snprintf(other, sizeof(other), "RELAY_%d", secondOf(k));
		firing[size_t(k)]->AddConnection(Connection("OnTrigger", name, "in", "", 1.0f));
		firing[size_t(k)]->AddConnection(Connection("OnUser1", other, "in", "", 2.0f));
		std::snprintf(name, sizeof(name), "lamp_%d", k);
		relays[size_t(k)]->AddConnection(Connection("in", name, "TurnOn", "", 0.5f));
	}
	root->CollapseRelayConnections();
	char mine[64], theirs[64];
	for (int k = 0; k < kRelays; ++k)
	{
		std::snprintf(mine, sizeof(mine), "OnTrigger -> lamp_%d.TurnOn() @1.5 x-1", k);
		std::snprintf(theirs, sizeof(theirs), "OnUser1 -> lamp_%d.TurnOn() @2.5 x-1", secondOf(k));
		const std::vector<std::string> expected =
			k < secondOf(k) ? std::vector<std::string>{mine, theirs} : std::vector<std::string>{theirs, mine};
		EXPECT_EQ(Detailed(firing[size_t(k)]), expected) << "node_" << k;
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

TEST_F(RelayOrderTest, AMergedConnectionThatRepeatsOneTheFiringNodeHasIsDroppedAndTheRestKeepTheirTurn)
{
	// A connection repeats another when output, target, input and parameter text agree in any letter case and the
	// delay (0 and -0 alike, no number alike) and times to fire are the same; the sender does not count. A fires
	// into the fan twice, the second time repeating the first; B once, without A's connections of its own. Each
	// round gives A and B as many connections to nowhere first: the rule holds for a node of a few connections and
	// for one of many.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	for (const int fillers : {0, 40})
	{
		const std::string round = "r" + std::to_string(fillers) + "_";
		auto name = [&](const char* text) { return round + text; };
		CMapEntityIONode* root = AddNamed(name("root").c_str());
		CMapEntityIONode* a = AddNamed(name("A").c_str(), root);
		CMapEntityIONode* b = AddNamed(name("B").c_str(), root);
		CMapEntityIONode* fan = AddRelay(name("fan").c_str(), root, {"in"});
		for (const char* lamp : {"lamp_1", "lamp_2", "lamp_3", "lamp_4"})
			AddNamed(name(lamp).c_str(), root);
		std::vector<std::string> expectedA, expectedB;
		for (int i = 0; i < fillers; ++i)
		{
			const std::string output = "OnUser" + std::to_string(i);
			a->AddConnection(Connection(output.c_str(), "nowhere", "Use"));
			b->AddConnection(Connection(output.c_str(), "nowhere", "Use"));
			expectedA.push_back(output + " -> nowhere.Use() @0 x-1");
			expectedB.push_back(expectedA.back());
		}
		a->AddConnection(Connection("OnTrigger", name("fan").c_str(), "in"));
		a->AddConnection(Connection("OnTrigger", name("LAMP_1").c_str(), "turnon", "", 0.5f));
		a->AddConnection(Connection("OnTrigger", name("lamp_4").c_str(), "Use", "", -0.0f));
		a->AddConnection(Connection("ONTRIGGER", name("FAN").c_str(), "IN"));
		b->AddConnection(Connection("OnTrigger", name("fan").c_str(), "in"));
		fan->AddConnection(Connection("in", name("lamp_1").c_str(), "TurnOn", "", 0.5f));
		fan->AddConnection(Connection("in", name("lamp_2").c_str(), "TurnOn"));
		fan->AddConnection(Connection("in", name("lamp_2").c_str(), "TurnOn", "", -0.0f));
		fan->AddConnection(Connection("in", name("lamp_2").c_str(), "TurnOn", "", 0.0f, 3));
		fan->AddConnection(Connection("in", name("lamp_2").c_str(), "TurnOn", "x"));
		fan->AddConnection(Connection("in", name("lamp_2").c_str(), "TURNON"));
		fan->AddConnection(Connection("in", name("lamp_3").c_str(), "Toggle", "", nan));
		fan->AddConnection(Connection("in", name("lamp_3").c_str(), "Toggle", "", nan));
		fan->AddConnection(Connection("in", name("lamp_*").c_str(), "TurnOn"));
		fan->AddConnection(Connection("in", name("lamp_4").c_str(), "Use"));

		root->CollapseRelayConnections();
		auto at = [&](const char* target, const char* rest) { return "OnTrigger -> " + name(target) + rest; };
		for (const std::string& line : {at("LAMP_1", ".turnon() @0.5 x-1"), at("lamp_4", ".Use() @-0 x-1"),
				 at("lamp_2", ".TurnOn() @0 x-1"), at("lamp_2", ".TurnOn() @0 x3"), at("lamp_2", ".TurnOn(x) @0 x-1"),
				 at("lamp_3", ".Toggle() @nan x-1"), at("lamp_1", ".TurnOn() @0 x-1"),
				 at("lamp_3", ".TurnOn() @0 x-1"), at("lamp_4", ".TurnOn() @0 x-1")})
			expectedA.push_back(line);
		for (const std::string& line : {at("lamp_1", ".TurnOn() @0.5 x-1"), at("lamp_2", ".TurnOn() @0 x-1"),
				 at("lamp_2", ".TurnOn() @0 x3"), at("lamp_2", ".TurnOn(x) @0 x-1"),
				 at("lamp_3", ".Toggle() @nan x-1"), at("lamp_1", ".TurnOn() @0 x-1"),
				 at("lamp_3", ".TurnOn() @0 x-1"), at("lamp_4", ".TurnOn() @0 x-1"), at("lamp_4", ".Use() @0 x-1")})
			expectedB.push_back(line);
		EXPECT_EQ(Detailed(a), expectedA) << fillers << " connections first";
		EXPECT_EQ(Detailed(b), expectedB) << fillers << " connections first";
	}
}

// Over a bake step the document knows which nodes fire at a name; a merged connection joins that knowledge under its
// target's name like any other connection added, and does not count as a rename that sends the next look-up of the
// name on a walk of the world.
TEST_F(RelayCollapseTest, AMergedConnectionMadeInABakeStepIsKnownByItsTargetsName)
{
	BuildRelay("relay1", 0.0f, -1, 0.5f, -1);
	CMapWorld* world = m_pDoc->GetWorld();
	CBakeConnectionTargets known(world);
	CUtlVector<CMapEntityIONode*> aimed;
	ASSERT_TRUE(known.CollectAimedAt(world, "lamp", &aimed));
	EXPECT_EQ(std::vector<CMapEntityIONode*>(aimed.begin(), aimed.end()), std::vector<CMapEntityIONode*>{m_pRelay});

	CMapEntityIONode* bell = AddNamed("bell", m_pRoot);
	ASSERT_TRUE(m_pFiring->AddMergedRecord(m_pFiring->GetConnection(0), bell, m_pRelay->GetConnection(0), false));
	aimed.RemoveAll();
	ASSERT_TRUE(known.CollectAimedAt(world, "BELL", &aimed));
	EXPECT_EQ(std::vector<CMapEntityIONode*>(aimed.begin(), aimed.end()), std::vector<CMapEntityIONode*>{m_pFiring});
	aimed.RemoveAll();
	ASSERT_TRUE(known.CollectAimedAt(world, "lamp", &aimed));
	EXPECT_EQ(aimed.Count(), 1);

	// A connection renamed in place is still a rename: that name is no longer known here.
	m_pRelay->GetConnection(0)->SetTargetName("horn");
	aimed.RemoveAll();
	EXPECT_FALSE(known.CollectAimedAt(world, "horn", &aimed));
}
