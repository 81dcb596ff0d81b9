// Relay plugs of an entity I/O node: naming, lookup, the plug filter, their events and their copy from another node.
#include "entitytestsupport.h"

TEST_F(EntityNodeTest, RelayPlugsWithoutANameAreNumberedFromRelayPlug)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	for (int i = 0; i < 3; ++i)
		ASSERT_NE(node->AddRelayPlug(nullptr, nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND), nullptr);
	ASSERT_EQ(node->GetRelayPlugCount(), 3);
	EXPECT_STREQ(node->GetRelayPlug(0)->GetName(), "relayPlug");
	EXPECT_STREQ(node->GetRelayPlug(1)->GetName(), "relayPlug1");
	EXPECT_STREQ(node->GetRelayPlug(2)->GetName(), "relayPlug2");
	// A freed name is handed out again, the smallest first.
	node->RemoveRelayPlug(1);
	EXPECT_STREQ(node->AddRelayPlug(nullptr, "", 3)->GetName(), "relayPlug1");

	const CClassInputOutputBase* plug = node->GetRelayPlug(0);
	EXPECT_EQ(plug->m_nOrigin, 3) << "every relay plug is marked";
	EXPECT_EQ(plug->m_eType, -1);
	EXPECT_EQ(plug->m_PlugType, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	EXPECT_STREQ(plug->GetDescription(), "");
	EXPECT_EQ(m_PlugEvents, (std::vector<std::string>{"added relayPlug", "added relayPlug1", "added relayPlug2",
								 "removed relayPlug1", "added relayPlug1"}));
}

TEST_F(EntityNodeTest, ATakenRelayPlugNameAddsNothingAndPostsNothing)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	ASSERT_NE(node->AddRelayPlug("Open", "opens it", PLUG_TYPE_RELAY_PREFAB_INBOUND), nullptr);
	m_PlugEvents.clear();
	EXPECT_EQ(node->AddRelayPlug("OPEN", "other", PLUG_TYPE_RELAY_PREFAB_LOCAL), nullptr);
	EXPECT_EQ(node->GetRelayPlugCount(), 1);
	EXPECT_STREQ(node->GetRelayPlug(0)->GetDescription(), "opens it");
	EXPECT_EQ(node->GetRelayPlug(0)->m_PlugType, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	EXPECT_TRUE(m_PlugEvents.empty());
	node->RemoveRelayPlug(5);
	node->RemoveRelayPlug(-1);
	EXPECT_EQ(node->GetRelayPlugCount(), 1);
	EXPECT_TRUE(m_PlugEvents.empty());
}

TEST_F(EntityNodeTest, PlugEventsWaitForADocumentThatMayDispatch)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	m_pDoc->PushEventSuppression();
	node->AddRelayPlug("Quiet", nullptr, 3);
	m_pDoc->PopEventSuppression();
	EXPECT_TRUE(m_PlugEvents.empty());
	auto* loose = static_cast<CMapEntityIONode*>(MakeNode("CMapGameDataNode", "loose"));
	EXPECT_NE(loose->AddRelayPlug("Unlisted", nullptr, 3), nullptr) << "a node outside a document still takes plugs";
	EXPECT_TRUE(m_PlugEvents.empty());
}

TEST(MapEntityPlugFilterTest, TableOfPlugTypesDirectionsAndSides)
{
	// Columns: input outside, output outside, input inside, output inside.
	const struct
	{
		int32 m_nType;
		bool m_Pass[4];
	} rows[] = {
		{PLUG_TYPE_UNKNOWN, {false, false, false, false}},
		{PLUG_TYPE_INPUT, {false, false, false, false}},
		{PLUG_TYPE_OUTPUT, {false, false, false, false}},
		{PLUG_TYPE_RELAY_OMNIDIRECTIONAL_LEGACY, {true, true, true, true}},
		{PLUG_TYPE_RELAY_PREFAB_INBOUND, {false, true, true, false}},
		{PLUG_TYPE_RELAY_PREFAB_OUTBOUND, {true, false, false, true}},
		{PLUG_TYPE_RELAY_PREFAB_LOCAL, {true, true, false, false}},
		{7, {false, false, false, false}},
	};
	for (const auto& row : rows)
	{
		for (int column = 0; column < 4; ++column)
		{
			const int32 direction = column & 1;
			const int32 side = column >> 1;
			EXPECT_EQ(CMapEntityIONode::PassesPlugFilter(row.m_nType, direction, side), row.m_Pass[column])
				<< "type " << row.m_nType << " direction " << direction << " side " << side;
		}
	}
}

TEST_F(EntityNodeTest, FilteredLookupAndCollection)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	node->AddRelayPlug("Enter", nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	node->AddRelayPlug("Here", nullptr, PLUG_TYPE_RELAY_PREFAB_LOCAL);
	node->AddRelayPlug("Leave", nullptr, PLUG_TYPE_RELAY_PREFAB_OUTBOUND);

	EXPECT_NE(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, "enter"), nullptr);
	EXPECT_NE(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_INSIDE, "Enter"), nullptr);
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, "Enter"), nullptr);
	EXPECT_NE(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, "Here"), nullptr);
	EXPECT_NE(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, "Here"), nullptr);
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_INSIDE, "Here"), nullptr);
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_INSIDE, "Here"), nullptr);
	EXPECT_EQ(node->FindPlugByName("LEAVE"), node->GetRelayPlug(2));
	EXPECT_EQ(node->FindPlugByName("nothing"), nullptr);

	CUtlVector<CClassInputOutputBase*> inputsOutside;
	node->CollectPlugsFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, &inputsOutside);
	ASSERT_EQ(inputsOutside.Count(), 2);
	EXPECT_STREQ(inputsOutside[0]->GetName(), "Here");
	EXPECT_STREQ(inputsOutside[1]->GetName(), "Leave");
	CUtlVector<CClassInputOutputBase*> all;
	node->CollectAllPlugs(&all);
	EXPECT_EQ(all.Count(), 3);
}

TEST_F(EntityNodeTest, CopyFromTakesConnectionsAndBringsRelayPlugsInLine)
{
	CMapEntityIONode* source = AddNamed("source");
	source->AddConnection(Connection("OnA", "a", "In", "p", 2.0f, 3));
	source->AddRelayPlug("Keep", "new text", PLUG_TYPE_RELAY_PREFAB_OUTBOUND);
	source->AddRelayPlug("Fresh", "fresh", PLUG_TYPE_RELAY_PREFAB_LOCAL);

	CMapEntityIONode* copy = AddNamed("copy");
	copy->AddConnection(Connection("OnOld", "x", "y"));
	copy->AddConnection(Connection("OnOld2", "x", "y"));
	copy->AddRelayPlug("Gone", nullptr, 3);
	copy->AddRelayPlug("keep", "old text", PLUG_TYPE_RELAY_PREFAB_INBOUND);
	const int32 serial = copy->GetConnection(0)->GetSerialId();
	m_PlugEvents.clear();

	copy->CopyFrom(source, 0);
	EXPECT_STREQ(copy->GetTargetName(), "source");
	EXPECT_EQ(DescribeAll(copy), std::vector<std::string>{"OnA -> a.In(p)"});
	EXPECT_EQ(copy->GetConnection(0)->GetSerialId(), serial) << "records keep their own serial ids";
	EXPECT_EQ(copy->GetConnection(0)->m_nTimesToFire, 3);
	ASSERT_EQ(copy->GetRelayPlugCount(), 2);
	EXPECT_STREQ(copy->GetRelayPlug(0)->GetName(), "keep") << "the kept plug keeps its own name";
	EXPECT_STREQ(copy->GetRelayPlug(0)->GetDescription(), "new text");
	EXPECT_EQ(copy->GetRelayPlug(0)->m_PlugType, PLUG_TYPE_RELAY_PREFAB_OUTBOUND);
	EXPECT_STREQ(copy->GetRelayPlug(1)->GetName(), "Fresh");
	EXPECT_EQ(m_PlugEvents,
		(std::vector<std::string>{"description keep", "type keep", "removed Gone", "added Fresh"}));
}
