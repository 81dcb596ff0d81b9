// Relay collapsing over relays that lead back into themselves: the collapse ends, and what reaches an entity outside
// the loop is kept.
#include "entitytestsupport.h"

#include <logtestsupport/logcapture.h>

#include <cmath>
#include <limits>

namespace
{
class RelayCycleCollapseTest : public EntityNodeTest
{
protected:
	// The relay's plug that a node fires into; every relay plug here is inbound.
	static void AddPlug(CMapEntityIONode* relay, const char* plug)
	{
		relay->AddRelayPlug(plug, nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	}
};
} // namespace

// Each loop has a delay on the way round, so every trip round it would make a connection unlike the ones before.
TEST_F(RelayCycleCollapseTest, ALoopOfRelaysEndsAndKeepsWhatLeavesIt)
{
	const struct
	{
		const char* m_pszName;
		int m_nRelays; // relays r0..r(n-1); ri's plug "in" fires into r(i+1 mod n).in
	} cases[] = {{"a relay into itself", 1}, {"two relays into each other", 2}, {"three relays in a ring", 3}};
	for (const auto& c : cases)
	{
		CMapEntityIONode* root = AddNamed("root");
		CMapEntityIONode* firing = AddNamed("A", root);
		AddNamed("lamp", root);
		std::vector<CMapEntityIONode*> relays;
		for (int i = 0; i < c.m_nRelays; ++i)
		{
			relays.push_back(AddNamed(("r" + std::to_string(i)).c_str(), root));
			AddPlug(relays.back(), "in");
		}
		for (int i = 0; i < c.m_nRelays; ++i)
		{
			const std::string next = "r" + std::to_string((i + 1) % c.m_nRelays);
			relays[size_t(i)]->AddConnection(Connection("in", next.c_str(), "in", "", 1.0f));
		}
		// Only the first relay also leaves the loop, to the lamp.
		relays[0]->AddConnection(Connection("in", "lamp", "TurnOn", "", 0.25f));
		firing->AddConnection(Connection("OnTrigger", "r0", "in", "", 0.5f));

		testsupport::CLogCapture log;
		root->CollapseRelayConnections();

		ASSERT_EQ(DescribeAll(firing), std::vector<std::string>{"OnTrigger -> lamp.TurnOn()"}) << c.m_pszName;
		EXPECT_EQ(firing->GetConnection(0)->m_flDelay, 0.75f) << c.m_pszName << ": the way without a trip round";
		for (CMapEntityIONode* relay : relays)
		{
			for (int32 i = 0; i < relay->GetConnectionCount(); ++i)
				EXPECT_STRNE(relay->GetConnection(i)->GetInputName(), "in")
					<< c.m_pszName << ": no connection into a relay is left";
		}
		EXPECT_TRUE(log.Has("leads back into itself")) << c.m_pszName << ": " << log.m_Text;
		m_pDoc->RemoveObjectDefault(root);
	}
}

TEST_F(RelayCycleCollapseTest, AChainThroughTheSameRelayTwiceByDifferentPlugsIsNoLoop)
{
	// A -> r.first, r relays first to r.second, second to the lamp: the same relay twice, through two plugs.
	CMapEntityIONode* root = AddNamed("root");
	CMapEntityIONode* firing = AddNamed("A", root);
	CMapEntityIONode* relay = AddNamed("r", root);
	AddNamed("lamp", root);
	AddPlug(relay, "first");
	AddPlug(relay, "second");
	relay->AddConnection(Connection("first", "r", "second", "", 1.0f));
	relay->AddConnection(Connection("second", "lamp", "TurnOn", "", 2.0f));
	firing->AddConnection(Connection("OnTrigger", "r", "first", "", 4.0f));

	testsupport::CLogCapture log;
	root->CollapseRelayConnections();
	ASSERT_EQ(DescribeAll(firing), std::vector<std::string>{"OnTrigger -> lamp.TurnOn()"});
	EXPECT_EQ(firing->GetConnection(0)->m_flDelay, 7.0f);
	EXPECT_FALSE(log.Has("leads back into itself")) << log.m_Text;
}

// A delay that is not a number (a damaged file holds one) equals no delay, its own copy included: every pass found the
// merged connection new again and the collapse never ended.
TEST_F(RelayCycleCollapseTest, AMergedConnectionWithADelayThatIsNoNumberIsAddedOnce)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct
	{
		const char* m_pszName;
		float m_flFiring, m_flRelay;
	} cases[] = {{"into the relay", nan, 0.5f}, {"out of the relay", 0.5f, nan}};
	for (const auto& c : cases)
	{
		CMapEntityIONode* root = AddNamed("root");
		CMapEntityIONode* firing = AddNamed("A", root);
		CMapEntityIONode* relay = AddNamed("relay1", root);
		AddNamed("lamp", root);
		AddPlug(relay, "in");
		relay->AddConnection(Connection("in", "lamp", "TurnOn", "", c.m_flRelay));
		firing->AddConnection(Connection("OnTrigger", "relay1", "in", "", c.m_flFiring));

		root->CollapseRelayConnections();
		ASSERT_EQ(DescribeAll(firing), std::vector<std::string>{"OnTrigger -> lamp.TurnOn()"}) << c.m_pszName;
		EXPECT_TRUE(std::isnan(firing->GetConnection(0)->m_flDelay)) << c.m_pszName;
		m_pDoc->RemoveObjectDefault(root);
	}
}
