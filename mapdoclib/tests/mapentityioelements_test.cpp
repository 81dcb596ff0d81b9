// The map-file form of connections and relay plugs: the elements made before a save, removed after it, and read back
// after a load.
#include "entitytestsupport.h"

#include <datamodel/dmarrayattributeop.h>

#include <algorithm>

namespace
{
// Names of an element's attributes in list order, newest first. The attribute that holds the
// element's own name is left out, so what remains can be compared with the declared fields.
std::vector<std::string> AttributeNames(const CDmElement* element)
{
	std::vector<std::string> names;
	for (const CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute())
	{
		if (!element->IsNameAttribute(a))
			names.push_back(a->GetName());
	}
	return names;
}
} // namespace

TEST_F(EntityNodeTest, ANodeWithoutConnectionsSavesAnEmptyPlugListAndNoConnectionElement)
{
	CMapEntityIONode* node = AddNamed("plain");
	// The save step makes a plug list even when there are no plugs to put in it, while connection
	// elements are made one per connection, here none.
	node->PreSaveToFile();
	auto* plugs = g_pDataModel->GetElement<CDmePlugList>(node->GetRelayPlugElementHandle());
	ASSERT_NE(plugs, nullptr);
	EXPECT_EQ(plugs->GetFileId(), node->GetFileId());
	EXPECT_EQ(plugs->m_Names.Count(), 0);
	EXPECT_EQ(node->GetConnectionElementHandles().Count(), 0);
	// The handle is kept because plugs points to an element that the post-save step destroys.
	// Afterwards a handle can still be asked whether it is alive; the pointer must not be used.
	const DmElementHandle_t plugHandle = plugs->GetHandle();

	node->PostSaveToFile();
	EXPECT_FALSE(IsAlive(plugHandle));
	EXPECT_EQ(node->GetRelayPlugElementHandle(), DMELEMENT_HANDLE_INVALID);
	// The node's stored attribute has to be reset as well as the accessor's answer, otherwise the
	// node would keep naming a destroyed element.
	EXPECT_EQ(node->CDmElement::FindAttribute("relayPlugData")->GetValue<DmElementHandle_t>(), DMELEMENT_HANDLE_INVALID);
}

TEST_F(EntityNodeTest, SavedConnectionsCarryExactlyTheSevenDeclaredAttributes)
{
	CMapEntityIONode* node = AddNamed("button");
	node->AddConnection(Connection("OnPressed", "door", "Open", "fast", 0.25f, -1));
	node->AddConnection(Connection("OnReleased", "door", "Close", "", 0.0f, 2));
	node->AddRelayPlug("Enter", "goes in", PLUG_TYPE_RELAY_PREFAB_INBOUND);

	node->PreSaveToFile();
	const CUtlVector<DmElementHandle_t>& handles = node->GetConnectionElementHandles();
	ASSERT_EQ(handles.Count(), 2);
	const std::vector<std::string> expected{"outputName", "targetType", "targetName", "inputName", "overrideParam",
		"delay", "timesToFire"};
	// handles refers to the node's own list, which is emptied after the save, so the values are
	// copied out for the check at the end.
	std::vector<DmElementHandle_t> saved;
	for (DmElementHandle_t handle : handles)
	{
		auto* element = g_pDataModel->GetElement<CDmeConnectionData>(handle);
		ASSERT_NE(element, nullptr);
		std::vector<std::string> names = AttributeNames(element);
		// Attributes are linked at the head; the declaration order is the reverse of the list.
		std::reverse(names.begin(), names.end());
		EXPECT_EQ(names, expected) << "a null parameter map adds no attribute";
		saved.push_back(handle);
	}
	auto* first = g_pDataModel->GetElement<CDmeConnectionData>(handles[0]);
	EXPECT_STREQ(first->m_OutputName.String(), "OnPressed");
	EXPECT_EQ(first->m_nTargetType, ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME);
	EXPECT_EQ(first->m_flDelay, 0.25f);
	EXPECT_EQ(first->m_nTimesToFire, -1);
	auto* plugs = g_pDataModel->GetElement<CDmePlugList>(node->GetRelayPlugElementHandle());
	ASSERT_EQ(plugs->m_Names.Count(), 1);
	EXPECT_STREQ(plugs->m_Names[0].String(), "Enter");
	// AddRelayPlug was given no data type, and the missing type is stored as -1.
	EXPECT_EQ(plugs->m_DataTypes[0], -1);
	EXPECT_EQ(plugs->m_PlugTypes[0], PLUG_TYPE_RELAY_PREFAB_INBOUND);
	EXPECT_STREQ(plugs->m_Descriptions[0].String(), "goes in");

	node->PostSaveToFile();
	for (DmElementHandle_t handle : saved)
	{
		EXPECT_FALSE(IsAlive(handle));
	}
	EXPECT_EQ(node->GetConnectionElementHandles().Count(), 0);
	EXPECT_EQ(node->GetConnectionCount(), 2) << "the in-memory records are the truth";
}

// Connections repeat a few output and input names among many others, across the nodes of a save and from one save to
// the next: each element carries its own connection's texts, whichever texts came before it.
TEST_F(EntityNodeTest, EachSavedConnectionCarriesItsOwnTextsAmongRepeatedOnes)
{
	struct Case_t
	{
		const char* m_pOutput;
		const char* m_pTarget;
		const char* m_pInput;
		const char* m_pParam;
	};
	// The rows are chosen to be easily confused: exact repeats, one text that is the start of
	// another (OnTrigger, OnTriggerX), texts differing in case alone (OnTrigger, onTrigger), and
	// empty ones. Reusing a previous text after a loose comparison would put the wrong one into an
	// element.
	const Case_t cases[] = {
		{"OnTrigger", "door", "Open", ""},
		{"OnTrigger", "door2", "Open", ""},
		{"OnTriggerX", "door", "Opens", "x"},
		{"OnUser1", "lamp", "TurnOn", ""},
		{"OnUser2", "lamp", "TurnOff", "1"},
		{"OnUser3", "fan", "Start", "2"},
		{"OnUser4", "fan", "Stop", "3"},
		{"OnTrigger", "door", "Open", ""},
		{"onTrigger", "Door", "open", "X"},
		{"", "", "", ""},
		{"OnUser1", "lamp", "TurnOn", "1"},
	};
	CMapEntityIONode* first = AddNamed("relay_a");
	CMapEntityIONode* second = AddNamed("relay_b");
	// The second node holds more connections than a node's few, and the same texts in other fields.
	for (const Case_t& c : cases)
		first->AddConnection(Connection(c.m_pOutput, c.m_pTarget, c.m_pInput, c.m_pParam, 0.0f, -1));
	// Output swaps with input, and target with parameter, so a text seen in one field of the first
	// node turns up in another field here. Two passes over 11 rows give 22 connections.
	for (int repeat = 0; repeat < 2; ++repeat)
	{
		for (const Case_t& c : cases)
			second->AddConnection(Connection(c.m_pInput, c.m_pParam, c.m_pOutput, c.m_pTarget, 0.0f, -1));
	}
	// The second round saves the same nodes after the elements of the first were destroyed, so
	// anything remembered between saves must still give the right texts.
	for (int round = 0; round < 2; ++round)
	{
		// Both nodes are prepared before either is checked, so that elements made for the second
		// cannot disturb those of the first unnoticed.
		first->PreSaveToFile();
		second->PreSaveToFile();
		for (CMapEntityIONode* node : {first, second})
		{
			const CUtlVector<DmElementHandle_t>& handles = node->GetConnectionElementHandles();
			ASSERT_EQ(handles.Count(), node->GetConnectionCount());
			for (int i = 0; i < handles.Count(); ++i)
			{
				const CMapEntityConnection* connection = node->GetConnection(i);
				auto* element = g_pDataModel->GetElement<CDmeConnectionData>(handles[i]);
				ASSERT_NE(element, nullptr);
				EXPECT_STREQ(element->m_OutputName.String(), connection->GetOutputName()) << "round " << round << ", " << i;
				EXPECT_STREQ(element->m_TargetName.String(), connection->GetTargetName()) << "round " << round << ", " << i;
				EXPECT_STREQ(element->m_InputName.String(), connection->GetInputName()) << "round " << round << ", " << i;
				EXPECT_STREQ(element->m_OverrideParam.String(), connection->GetOverrideParam())
					<< "round " << round << ", " << i;
				// Equal characters are not enough here: the element must hold the very symbol the
				// data model gives for that text.
				EXPECT_EQ(element->m_OutputName, g_pDataModel->GetSymbol(connection->GetOutputName()));
			}
		}
		// Collected before the post-save calls, which empty the lists being read.
		std::vector<DmElementHandle_t> saved;
		for (CMapEntityIONode* node : {first, second})
		{
			for (DmElementHandle_t handle : node->GetConnectionElementHandles())
				saved.push_back(handle);
		}
		first->PostSaveToFile();
		second->PostSaveToFile();
		// 11 elements from the first node and 22 from the second are 33, or 3 * 11. Without this
		// count the loop below would also pass on an empty list.
		EXPECT_EQ(saved.size(), 3 * std::size(cases));
		for (DmElementHandle_t handle : saved)
			EXPECT_FALSE(IsAlive(handle));
		EXPECT_EQ(second->GetConnectionElementHandles().Count(), 0);
	}
}

TEST_F(EntityNodeTest, ANewConnectionElementDefaultsToTargetTypeTwoAndNoFireCount)
{
	auto* element = g_pDataModel->GetElement<CDmeConnectionData>(
		g_pDataModel->CreateElement("DmeConnectionData", "", m_pDoc->GetFileId()));
	ASSERT_NE(element, nullptr);
	// These defaults differ from those of a new in-memory record, which starts with
	// ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME and a fire count of -1. Changing one side to match
	// the other would change how files with absent attributes load.
	EXPECT_EQ(element->m_nTargetType, ENTITY_IO_TARGET_ENTITYNAME);
	EXPECT_EQ(element->m_nTimesToFire, 0);
	EXPECT_TRUE(element->IsA(CDmElement::GetStaticTypeSymbol()));
	// The depth counts steps up to the asked class: 0 for the class itself, 1 for its direct base,
	// and -1 for a class that is not among its bases.
	EXPECT_EQ(element->GetInheritanceDepth(CDmeConnectionData::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(element->GetInheritanceDepth(CDmElement::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(element->GetInheritanceDepth(CDmePlugList::GetStaticTypeSymbol()), -1);
	g_pDataModel->DestroyElement(element->GetHandle());
}

TEST_F(EntityNodeTest, SavedAndLoadedTheConnectionsComeBackWithTheLoadingNodeAsSender)
{
	CMapEntityIONode* node = AddNamed("button");
	CMapEntityConnection withMap = Connection("OnPressed", "door", "Open", "", 0.5f, 4);
	// A sender that is neither the saving node's name nor the loading one's, so a sender taken
	// from the record would show up after the load.
	withMap.SetSenderName("someone_else");
	withMap.m_ParamMap.SetToEmptyTable();
	withMap.m_ParamMap.SetMemberEmptyTable("speed")->SetMemberString("value", "fast");
	node->AddConnection(withMap);
	node->AddConnection(Connection("OnDamaged", "lamp*", "Toggle", "1"));
	node->AddRelayPlug("Enter", "goes in", PLUG_TYPE_RELAY_PREFAB_INBOUND);
	node->AddRelayPlug("Leave", "", PLUG_TYPE_RELAY_PREFAB_OUTBOUND);

	// The elements exist only between these two calls, so the text has to be made in between.
	// Saved earlier or later, the node would have no connection data to write.
	node->PreSaveToFile();
	const std::string text = SaveText(node);
	node->PostSaveToFile();
	// Shows that a map that is not null does add its attribute, unlike the null maps of the plain
	// connections.
	ASSERT_NE(text.find("\"paramMap\""), std::string::npos);

	auto* loaded = dynamic_cast<CMapGameDataNode*>(LoadText(text));
	ASSERT_NE(loaded, nullptr);
	// Renamed before the post-load step, because that is where the sender is filled in. With the
	// name unchanged, "button" could not be told apart from a stored value.
	loaded->SetTargetName("renamed", true);
	loaded->PostLoadFromFile();
	EXPECT_EQ(loaded->GetRelayPlugElementHandle(), DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(loaded->GetConnectionElementHandles().Count(), 0);
	ASSERT_EQ(loaded->GetConnectionCount(), 2);
	CMapEntityConnection* first = loaded->GetConnection(0);
	EXPECT_STREQ(first->GetSenderName(), "renamed") << "whatever the file held";
	EXPECT_STREQ(first->GetOutputName(), "OnPressed");
	EXPECT_STREQ(first->GetTargetName(), "door");
	EXPECT_EQ(first->m_flDelay, 0.5f);
	EXPECT_EQ(first->m_nTimesToFire, 4);
	ASSERT_TRUE(first->m_ParamMap.IsTable());
	EXPECT_STREQ(first->m_ParamMap.FindMemberNoHint("speed")->FindMemberNoHint("value")->GetString(), "fast");
	EXPECT_EQ(DescribeAll(loaded), (std::vector<std::string>{"OnPressed -> door.Open()", "OnDamaged -> lamp*.Toggle(1)"}));
	ASSERT_EQ(loaded->GetRelayPlugCount(), 2);
	EXPECT_STREQ(loaded->GetRelayPlug(0)->GetName(), "Enter");
	EXPECT_STREQ(loaded->GetRelayPlug(0)->GetDescription(), "goes in");
	EXPECT_EQ(loaded->GetRelayPlug(1)->m_PlugType, PLUG_TYPE_RELAY_PREFAB_OUTBOUND);
	EXPECT_EQ(loaded->GetRelayPlug(1)->m_nOrigin, 3);
	g_pDataModel->DestroyElement(loaded->GetHandle());
}

TEST_F(EntityNodeTest, APlugListWithShortArraysReadsTheMissingEntriesAsDefaults)
{
	auto* list = g_pDataModel->GetElement<CDmePlugList>(
		g_pDataModel->CreateElement("DmePlugList", "", m_pDoc->GetFileId()));
	ASSERT_NE(list, nullptr);
	for (const char* name : {"a", "b", "c"})
		list->m_Names.AddToTail(g_pDataModel->GetSymbol(name));
	// Three names stand against one data type, two plug types and one description. The names
	// decide how many plugs there are; the shorter arrays are not an error.
	list->m_DataTypes.AddToTail(5);
	list->m_PlugTypes.AddToTail(4);
	list->m_PlugTypes.AddToTail(6);
	list->m_Descriptions.AddToTail(g_pDataModel->GetSymbol("first"));

	CUtlVector<CClassInputOutputBase*> plugs;
	// Five records go in and three names come out, so the list must shrink by two as well as be
	// filled.
	plugs.AddToTail(new CClassInputOutputBase());
	for (int i = 0; i < 4; ++i)
		plugs.AddToTail(new CClassInputOutputBase());
	list->CopyToPlugs(&plugs);
	ASSERT_EQ(plugs.Count(), 3) << "surplus records go";
	EXPECT_STREQ(plugs[0]->GetName(), "a");
	EXPECT_EQ(plugs[0]->m_eType, 5);
	EXPECT_STREQ(plugs[0]->GetDescription(), "first");
	// The second plug is past the end of the data types, giving -1, but still has its plug type,
	// 6. The third is past both arrays and the descriptions, and gets the unknown plug type and an
	// empty text.
	EXPECT_EQ(plugs[1]->m_eType, -1);
	EXPECT_EQ(plugs[1]->m_PlugType, 6);
	EXPECT_STREQ(plugs[2]->GetName(), "c");
	EXPECT_EQ(plugs[2]->m_PlugType, PLUG_TYPE_UNKNOWN);
	EXPECT_STREQ(plugs[2]->GetDescription(), "");
	for (const CClassInputOutputBase* plug : plugs)
	{
		EXPECT_EQ(plug->m_nOrigin, 3);
	}
	plugs.PurgeAndDeleteElements();
	g_pDataModel->DestroyElement(list->GetHandle());
}

TEST_F(EntityNodeTest, MissingAttributesLoadAsTheElementDefaults)
{
	CMapEntityIONode* node = AddNamed("button");
	// Added before the load to show whether a load that finds no plug list clears the plugs the
	// node already has.
	node->AddRelayPlug("Stay", nullptr, 3);
	// An element from a file that held only the output name: target type 2 and a fire count of 0.
	auto* element = g_pDataModel->GetElement<CDmeConnectionData>(
		g_pDataModel->CreateElement("DmeConnectionData", "", m_pDoc->GetFileId()));
	element->CDmElement::FindAttribute("outputName")->SetValue(g_pDataModel->GetSymbol("OnSpawn"));
	// The handle is put straight into the node's stored array, the state a loaded file leaves
	// behind, without going through a save.
	CDmArrayAttributeOp<DmElementHandle_t>(node->CDmElement::FindAttribute("connectionsData"))
		.InsertBefore(0, element->GetHandle());
	const DmElementHandle_t handle = element->GetHandle();
	node->PostLoadFromFile();
	ASSERT_EQ(node->GetConnectionCount(), 1);
	EXPECT_STREQ(node->GetConnection(0)->GetOutputName(), "OnSpawn");
	EXPECT_EQ(node->GetConnection(0)->m_nTargetType, ENTITY_IO_TARGET_ENTITYNAME);
	// 0 is the element's default, where a new record would have -1. The load must copy what the
	// element holds and not leave the record's own default standing.
	EXPECT_EQ(node->GetConnection(0)->m_nTimesToFire, 0);
	EXPECT_EQ(node->GetRelayPlugCount(), 1) << "no plug-list element leaves the relay plugs alone";
	EXPECT_FALSE(IsAlive(handle)) << "listed elements are destroyed after the load";
}

TEST_F(EntityNodeTest, EveryStoredFieldOfAConnectionComesBackFromTheFile)
{
	// Target types, fire counts and delays as a file may hold them, and a connection carrying both parameter forms.
	const struct
	{
		int32 m_nTargetType;
		float m_flDelay;
		int32 m_nTimesToFire;
		const char* m_pOverride;
		bool m_bMap;
	} cases[] = {{ENTITY_IO_TARGET_ENTITYNAME, 0.0f, -1, "", false}, {ENTITY_IO_TARGET_EHANDLE, 2.5f, 0, "open", false},
		{ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME, 0.125f, 7, "", true}, {ENTITY_IO_TARGET_INVALID, 1.0f, 3, "both", true}};
	CMapEntityIONode* node = AddNamed("button");
	for (const auto& c : cases)
	{
		CMapEntityConnection connection = Connection("OnPressed", "door", "Open", "", c.m_flDelay, c.m_nTimesToFire);
		// Set by hand, since the Connection helper has no argument for the target type.
		connection.m_nTargetType = c.m_nTargetType;
		if (c.m_bMap)
		{
			connection.m_ParamMap.SetToEmptyTable();
			connection.m_ParamMap.SetMemberEmptyTable("speed")->SetMemberString("value", "fast");
		}
		// The text set after the map keeps both: the form a load gives.
		connection.m_OverrideParam = c.m_pOverride;
		node->AddConnection(connection);
	}
	node->PreSaveToFile();
	const std::string text = SaveText(node);
	node->PostSaveToFile();
	auto* loaded = dynamic_cast<CMapGameDataNode*>(LoadText(text));
	ASSERT_NE(loaded, nullptr);
	loaded->PostLoadFromFile();
	// An ASSERT, because the loop below uses the connection's index to read cases as well.
	ASSERT_EQ(loaded->GetConnectionCount(), int32(std::size(cases)));
	for (int32 i = 0; i < loaded->GetConnectionCount(); ++i)
	{
		CMapEntityConnection* c = loaded->GetConnection(i);
		EXPECT_EQ(c->m_nTargetType, cases[i].m_nTargetType) << i;
		EXPECT_EQ(c->m_flDelay, cases[i].m_flDelay) << i;
		EXPECT_EQ(c->m_nTimesToFire, cases[i].m_nTimesToFire) << i;
		EXPECT_STREQ(c->GetOverrideParam(), cases[i].m_pOverride) << i;
		EXPECT_STREQ(c->GetSenderName(), "button") << i;
		// Rows without a map must come back with none, not with an empty table. The last row has
		// both forms and must keep "both" along with its map, so loading one form may not reset
		// the other.
		EXPECT_EQ(c->m_ParamMap.IsTable(), cases[i].m_bMap) << i;
		// A failed EXPECT does not stop the test, so the lookup is skipped when the map is not a
		// table and the remaining rows still run.
		if (cases[i].m_bMap && c->m_ParamMap.IsTable())
		{
			EXPECT_STREQ(c->m_ParamMap.FindMemberNoHint("speed")->FindMemberNoHint("value")->GetString(), "fast") << i;
		}
	}
	g_pDataModel->DestroyElement(loaded->GetHandle());
}
