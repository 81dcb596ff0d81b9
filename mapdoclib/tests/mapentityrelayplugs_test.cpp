// Relay plugs of an entity I/O node: naming, lookup, the plug filter, their events and their copy from another node.
#include "entitytestsupport.h"

// These tests drive the relay plug list of a CMapEntityIONode through its adds, removals, loads
// and copies, and check that look-ups by name and by filter agree with the list afterwards. Plugs
// are kept in list order and addressed by index, so a removal shifts the later ones down. Names
// are matched without regard to ASCII case, and a name already taken is refused by an add. The
// tests read the plug events from m_PlugEvents, a record that keeps growing through a test, so
// some tests clear it after their set-up and before the step they judge.
TEST_F(EntityNodeTest, RelayPlugsWithoutANameAreNumberedFromRelayPlug)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	// A null name asks the node to make one up: the first is the bare stem without a number, and
	// counting starts at 1 with the second plug.
	for (int i = 0; i < 3; ++i)
		ASSERT_NE(node->AddRelayPlug(nullptr, nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND), nullptr);
	ASSERT_EQ(node->GetRelayPlugCount(), 3);
	EXPECT_STREQ(node->GetRelayPlug(0)->GetName(), "relayPlug");
	EXPECT_STREQ(node->GetRelayPlug(1)->GetName(), "relayPlug1");
	EXPECT_STREQ(node->GetRelayPlug(2)->GetName(), "relayPlug2");
	// A freed name is handed out again, the smallest first.
	node->RemoveRelayPlug(1);
	EXPECT_STREQ(node->AddRelayPlug(nullptr, "", 3)->GetName(), "relayPlug1");

	// Index 0 still names the first plug, since the removal was at index 1 and only plugs after
	// that place move.
	const CClassInputOutputBase* plug = node->GetRelayPlug(0);
	EXPECT_EQ(plug->m_nOrigin, 3) << "every relay plug is marked";
	EXPECT_EQ(plug->m_eType, -1);
	EXPECT_EQ(plug->m_PlugType, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	EXPECT_STREQ(plug->GetDescription(), "");
	// The removal event carries the removed plug's name, and the reused name is reported as an
	// ordinary add.
	EXPECT_EQ(m_PlugEvents, (std::vector<std::string>{"added relayPlug", "added relayPlug1", "added relayPlug2",
								 "removed relayPlug1", "added relayPlug1"}));
}

// "OPEN" clashes with "Open" because letter case is ignored. The refused add returns null and must
// leave the first plug's description and type as they were, not merge the new ones in.
TEST_F(EntityNodeTest, ATakenRelayPlugNameAddsNothingAndPostsNothing)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	ASSERT_NE(node->AddRelayPlug("Open", "opens it", PLUG_TYPE_RELAY_PREFAB_INBOUND), nullptr);
	// Drops the event of the successful add, so that the record being empty below speaks for the
	// refused add alone.
	m_PlugEvents.clear();
	EXPECT_EQ(node->AddRelayPlug("OPEN", "other", PLUG_TYPE_RELAY_PREFAB_LOCAL), nullptr);
	EXPECT_EQ(node->GetRelayPlugCount(), 1);
	EXPECT_STREQ(node->GetRelayPlug(0)->GetDescription(), "opens it");
	EXPECT_EQ(node->GetRelayPlug(0)->m_PlugType, PLUG_TYPE_RELAY_PREFAB_INBOUND);
	EXPECT_TRUE(m_PlugEvents.empty());
	// With one plug the only valid index is 0. An index past the end or below zero is ignored:
	// nothing is removed and no event is posted.
	node->RemoveRelayPlug(5);
	node->RemoveRelayPlug(-1);
	EXPECT_EQ(node->GetRelayPlugCount(), 1);
	EXPECT_TRUE(m_PlugEvents.empty());
}

// Popping the suppression does not deliver the event of an add made while it was pushed; the
// record is still empty afterwards.
TEST_F(EntityNodeTest, PlugEventsWaitForADocumentThatMayDispatch)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	m_pDoc->PushEventSuppression();
	node->AddRelayPlug("Quiet", nullptr, 3);
	m_pDoc->PopEventSuppression();
	EXPECT_TRUE(m_PlugEvents.empty());
	// Made by MakeNode and never added to the document. The plug is added all the same, but no
	// event arrives for it.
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
		// Indexed by side * 2 + direction, in the column order given above.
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
		// Bit 0 of the column is the direction and bit 1 the side: column 2 gives direction 0 and
		// side 1, which is an input seen from inside. Reordering the columns of the table means
		// changing this split as well.
		for (int column = 0; column < 4; ++column)
		{
			const int32 direction = column & 1;
			const int32 side = column >> 1;
			EXPECT_EQ(CMapEntityIONode::PassesPlugFilter(row.m_nType, direction, side), row.m_Pass[column])
				<< "type " << row.m_nType << " direction " << direction << " side " << side;
		}
	}
}

// An inbound plug shows a different face on each side: from outside it is found as an output, from
// inside as an input. A local plug is found in both directions from outside and in neither from
// inside.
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

	// Of the three plugs the inbound "Enter" is no input from outside, which leaves the local and
	// the outbound one, collected in list order.
	CUtlVector<CClassInputOutputBase*> inputsOutside;
	node->CollectPlugsFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, &inputsOutside);
	ASSERT_EQ(inputsOutside.Count(), 2);
	EXPECT_STREQ(inputsOutside[0]->GetName(), "Here");
	EXPECT_STREQ(inputsOutside[1]->GetName(), "Leave");
	CUtlVector<CClassInputOutputBase*> all;
	node->CollectAllPlugs(&all);
	EXPECT_EQ(all.Count(), 3);
}

// Plugs are paired by name ignoring case, so "Keep" in the source updates "keep" in the copy in
// place, "Gone" has no partner and is removed, and "Fresh" is added at the end.
TEST_F(EntityNodeTest, CopyFromTakesConnectionsAndBringsRelayPlugsInLine)
{
	CMapEntityIONode* source = AddNamed("source");
	source->AddConnection(Connection("OnA", "a", "In", "p", 2.0f, 3));
	source->AddRelayPlug("Keep", "new text", PLUG_TYPE_RELAY_PREFAB_OUTBOUND);
	source->AddRelayPlug("Fresh", "fresh", PLUG_TYPE_RELAY_PREFAB_LOCAL);

	CMapEntityIONode* copy = AddNamed("copy");
	// Two connections against the source's one: the copy has to drop the surplus record as well as
	// overwrite the first.
	copy->AddConnection(Connection("OnOld", "x", "y"));
	copy->AddConnection(Connection("OnOld2", "x", "y"));
	copy->AddRelayPlug("Gone", nullptr, 3);
	copy->AddRelayPlug("keep", "old text", PLUG_TYPE_RELAY_PREFAB_INBOUND);
	// Read before the copy, to show that the first record is refilled and not given the source's
	// serial id.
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
	// The order is part of the check: changes to the kept plug come first, one event for each
	// changed property, then the removal, then the add. The names differing in case posts nothing.
	EXPECT_EQ(m_PlugEvents,
		(std::vector<std::string>{"description keep", "type keep", "removed Gone", "added Fresh"}));
}

namespace relayplugnamestests
{
// Loads a plug list of these names and types into the node, as a map file's load does.
void LoadRelayPlugList(CMapDoc* doc, CMapEntityIONode* node, const std::vector<std::pair<const char*, int32>>& plugs)
{
	auto* list =
		g_pDataModel->GetElement<CDmePlugList>(g_pDataModel->CreateElement("DmePlugList", "", doc->GetFileId()));
	// A failed ASSERT leaves only this helper, which must return void for it to compile; the
	// calling test runs on.
	ASSERT_NE(list, nullptr);
	for (const auto& [name, type] : plugs)
	{
		// Names and types are parallel arrays, with entry i of both describing plug i, so the two
		// must grow together.
		list->m_Names.AddToTail(g_pDataModel->GetSymbol(name));
		list->m_PlugTypes.AddToTail(type);
	}
	// The handle has to be in place before PostLoadFromFile, so that the load step sees the new
	// list.
	node->CDmElement::FindAttribute("relayPlugData")->SetValue(list->GetHandle());
	node->PostLoadFromFile();
}
} // namespace relayplugnamestests

TEST_F(EntityNodeTest, RelayPlugLookupsFollowEveryChangeOfTheList)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
		ASSERT_NE(node->AddRelayPlug(name, nullptr, PLUG_TYPE_RELAY_PREFAB_INBOUND), nullptr);
	// A look-up before the first change, so that anything kept from the old list would show as a
	// wrong answer below.
	ASSERT_EQ(node->FindPlugByName("GAMMA"), node->GetRelayPlug(2));

	// A removal moves the later plugs down: each name still finds its own plug, the removed one none.
	node->RemoveRelayPlug(1);
	EXPECT_EQ(node->FindPlugByName("beta"), nullptr);
	EXPECT_EQ(node->FindPlugByName("gamma"), node->GetRelayPlug(1));
	EXPECT_EQ(node->FindPlugByName("DELTA"), node->GetRelayPlug(2));
	// The filtered look-up is checked after the shift too: "Delta" is inbound and so is an input
	// from inside.
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_INSIDE, "delta"), node->GetRelayPlug(2));
	EXPECT_EQ(node->AddRelayPlug("DELTA", nullptr, 3), nullptr) << "a moved plug still holds its name";
	ASSERT_NE(node->AddRelayPlug("BETA", nullptr, 3), nullptr) << "a removed plug's name is free again";
	EXPECT_EQ(node->FindPlugByName("beta"), node->GetRelayPlug(3));

	// A load replaces the list (here by as many plugs): only the loaded names are found and taken.
	relayplugnamestests::LoadRelayPlugList(m_pDoc.get(), node,
		{{"Open", PLUG_TYPE_RELAY_PREFAB_INBOUND}, {"Close", PLUG_TYPE_RELAY_PREFAB_OUTBOUND},
			{"Rise", PLUG_TYPE_RELAY_PREFAB_LOCAL}, {"Fall", PLUG_TYPE_RELAY_PREFAB_LOCAL}});
	// Four plugs before the load and four after, so the count alone cannot tell that the list was
	// replaced.
	ASSERT_EQ(node->GetRelayPlugCount(), 4);
	EXPECT_EQ(node->FindPlugByName("alpha"), nullptr);
	EXPECT_EQ(node->FindPlugByName("gamma"), nullptr);
	EXPECT_EQ(node->FindPlugByName("CLOSE"), node->GetRelayPlug(1));
	EXPECT_EQ(node->FindPlugByName("fall"), node->GetRelayPlug(3));
	EXPECT_NE(node->AddRelayPlug("Alpha", nullptr, 3), nullptr);
	EXPECT_EQ(node->AddRelayPlug("open", nullptr, 3), nullptr);
	EXPECT_EQ(node->FindPlugByName("ALPHA"), node->GetRelayPlug(4));

	// A copy removes and adds plugs to match its source.
	CMapEntityIONode* source = AddNamed("source");
	source->AddRelayPlug("close", nullptr, PLUG_TYPE_RELAY_PREFAB_OUTBOUND);
	source->AddRelayPlug("Extra", nullptr, PLUG_TYPE_RELAY_PREFAB_LOCAL);
	node->CopyFrom(source, 0);
	// Of Open, Close, Rise, Fall and Alpha only "Close" has a partner in the source. It moves from
	// index 1 to 0, and "Extra" follows it.
	ASSERT_EQ(node->GetRelayPlugCount(), 2);
	EXPECT_EQ(node->FindPlugByName("open"), nullptr);
	EXPECT_EQ(node->FindPlugByName("rise"), nullptr);
	EXPECT_EQ(node->FindPlugByName("alpha"), nullptr);
	EXPECT_EQ(node->FindPlugByName("Close"), node->GetRelayPlug(0));
	EXPECT_EQ(node->FindPlugByName("EXTRA"), node->GetRelayPlug(1));
}

// Only A to Z and a to z are folded. Bytes above 0x7F must match exactly, so \xC4 does not find
// \xE4, while the ASCII letters after it may still differ in case.
TEST_F(EntityNodeTest, RelayPlugNamesMatchIgnoringOnlyTheCaseOfAsciiLetters)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	// "glbvs" and "yacxa" are two names that a look-up by a 32-bit hash of the folded name alone would confuse.
	for (const char* name : {"Door-Open", "glbvs", "\xC4rea", "", "yacxa"})
		ASSERT_NE(node->AddRelayPlug(name, nullptr, PLUG_TYPE_RELAY_PREFAB_LOCAL), nullptr) << name;
	const struct
	{
		const char* m_pszName;
		int m_nFound; // the index of the plug found, -1 for none
	} cases[] = {
		{"door-open", 0},
		{"DOOR-OPEN", 0},
		{"Door-Ope", -1},
		{"Door-Open ", -1},
		{"door_open", -1},
		{"GLBVS", 1},
		{"YacXa", 4},
		{"\xC4REA", 2},
		{"\xE4rea", -1},
		{"", 3},
		{nullptr, -1},
	};
	for (const auto& row : cases)
	{
		const char* shown = row.m_pszName ? row.m_pszName : "(null)";
		// Rows that find nothing add a plug further down, but always at the end, so indices 0 to 4
		// keep naming the plugs made above.
		CClassInputOutputBase* expected = row.m_nFound >= 0 ? node->GetRelayPlug(row.m_nFound) : nullptr;
		EXPECT_EQ(node->FindPlugByName(row.m_pszName), expected) << shown;
		// All plugs here are local, and a local plug passes as an output from outside, so the
		// filter must not change the answer.
		EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, row.m_pszName), expected) << shown;
		// A null name is skipped because an add would make up a name and succeed, which says
		// nothing about the look-up.
		if (row.m_pszName)
		{
			// An add must be refused exactly when the look-up finds the name.
			EXPECT_EQ(node->AddRelayPlug(row.m_pszName, nullptr, 3) == nullptr, row.m_nFound >= 0) << shown;
		}
	}
}

// The duplicates have to come from a load, since AddRelayPlug refuses a name that is taken.
TEST_F(EntityNodeTest, LoadedRelayPlugsOfOneNameAreFoundInListOrder)
{
	CMapEntityIONode* node = AddNamed("prefab_root");
	// A file may hold a name twice: a look-up takes the first plug of that name that the filter lets through.
	relayplugnamestests::LoadRelayPlugList(m_pDoc.get(), node,
		{{"Gate", PLUG_TYPE_RELAY_PREFAB_OUTBOUND}, {"Other", PLUG_TYPE_RELAY_PREFAB_INBOUND},
			{"GATE", PLUG_TYPE_RELAY_PREFAB_INBOUND}, {"gate", PLUG_TYPE_RELAY_PREFAB_LOCAL}});
	ASSERT_EQ(node->GetRelayPlugCount(), 4);
	EXPECT_EQ(node->FindPlugByName("gate"), node->GetRelayPlug(0));
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, "gate"), node->GetRelayPlug(0));
	// The outbound plug at index 0 is no output from outside and index 1 has another name, so the
	// search goes on to the inbound plug at index 2.
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, "gate"), node->GetRelayPlug(2));
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_INSIDE, "Gate"), node->GetRelayPlug(2));
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_INSIDE, "Gate"), node->GetRelayPlug(0));
	node->RemoveRelayPlug(2);
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, "gate"), node->GetRelayPlug(2))
		<< "the local plug, now third";
	// The outbound and the local "gate" are both no input from inside. "Other" would pass the
	// filter but has the wrong name.
	EXPECT_EQ(node->FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_INSIDE, "Gate"), nullptr);
}
