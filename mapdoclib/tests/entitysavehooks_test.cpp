// What the save hooks of I/O nodes leave for the writer: the node's two map-file attributes and the plug list's four
// arrays have each been through their change guard (so the writer writes them, empty or not), whatever the node
// holds; and the children a save narrows come back in their order.
#include "entitytestsupport.h"

#include <datamodel/dmarrayattributeop.h>

namespace
{
bool Written(const CDmElement* element, const char* name)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	return attribute && !attribute->IsFlagSet(FATTRIB_NOT_YET_CHANGED | FATTRIB_DONTSAVE);
}

struct IOContent_t
{
	const char* m_pName;
	int m_nPlugs;
	int m_nConnections;
};

void PrintTo(const IOContent_t& content, std::ostream* os)
{
	*os << content.m_pName;
}

class EntitySaveHooksTest : public EntityNodeTest, public ::testing::WithParamInterface<IOContent_t>
{
};
} // namespace

TEST_P(EntitySaveHooksTest, EveryMapFileAttributeIsWrittenEmptyOrNot)
{
	CMapEntityIONode* node = AddNamed("relay");
	for (int i = 0; i < GetParam().m_nPlugs; ++i)
		node->AddRelayPlug(nullptr, "plug", PLUG_TYPE_RELAY_PREFAB_INBOUND);
	for (int i = 0; i < GetParam().m_nConnections; ++i)
		node->AddConnection(Connection("OnTrigger", "door", "Open"));

	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE(round == 0 ? "first save" : "second save");
		node->PreSaveToFile();
		EXPECT_TRUE(Written(node, "relayPlugData"));
		EXPECT_TRUE(Written(node, "connectionsData"));
		auto* plugs = g_pDataModel->GetElement<CDmePlugList>(node->GetRelayPlugElementHandle());
		ASSERT_NE(plugs, nullptr);
		for (const char* name : {"names", "dataTypes", "plugTypes", "descriptions"})
			EXPECT_TRUE(Written(plugs, name)) << name;
		EXPECT_EQ(plugs->m_Names.Count(), GetParam().m_nPlugs);
		EXPECT_EQ(plugs->m_Descriptions.Count(), GetParam().m_nPlugs);
		EXPECT_EQ(node->GetConnectionElementHandles().Count(), GetParam().m_nConnections);
		node->PostSaveToFile();
		EXPECT_EQ(node->GetConnectionElementHandles().Count(), 0);
		EXPECT_EQ(node->GetRelayPlugElementHandle(), DMELEMENT_HANDLE_INVALID);
	}
}

INSTANTIATE_TEST_SUITE_P(Contents, EntitySaveHooksTest,
	::testing::Values(IOContent_t{"Nothing", 0, 0}, IOContent_t{"PlugsOnly", 2, 0}, IOContent_t{"ConnectionsOnly", 0, 3},
		IOContent_t{"Both", 1, 1}),
	[](const ::testing::TestParamInfo<IOContent_t>& info) { return std::string(info.param.m_pName); });

// Writing the connections on their own, on a node that was never saved, empties the list through its change guard.
TEST_F(EntityNodeTest, SavingTheConnectionsOfAFreshNodeMarksTheirListWritten)
{
	CMapEntityIONode* node = AddNamed("fresh");
	ASSERT_FALSE(Written(node, "connectionsData"));
	node->SaveConnectionsToElements();
	EXPECT_TRUE(Written(node, "connectionsData"));
	EXPECT_EQ(node->GetConnectionElementHandles().Count(), 0);
}

// Children of another file are left out of the written list and come back at their places after the save.
TEST_F(EntityNodeTest, ASaveNarrowsTheChildrenAndPutsThemBackInOrder)
{
	CMapEntityIONode* parent = AddNamed("parent");
	CMapEntityIONode* first = AddNamed("first", parent);
	CMapNode* stranger = MakeNode("CMapGameDataNode", "stranger");
	parent->AddChild(stranger);
	CMapEntityIONode* last = AddNamed("last", parent);
	const DmFileHandle_t elsewhere = g_pDataModel->FindOrCreateFileId("elsewhere.zmap");
	stranger->SetFileId(elsewhere, TD_NONE);
	ASSERT_EQ(parent->GetChildCount(), 3);

	parent->PreSaveToFile();
	const CUtlVector<DmElementHandle_t>& written =
		parent->CDmElement::FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(written.Count(), 2);
	EXPECT_EQ(written[0], first->GetHandle());
	EXPECT_EQ(written[1], last->GetHandle());
	EXPECT_TRUE(Written(parent, "children"));
	EXPECT_TRUE(Written(first, "children")) << "an empty list of children is written too";
	EXPECT_NE(first->GetRelayPlugElementHandle(), DMELEMENT_HANDLE_INVALID) << "the saved children get the hooks";
	parent->PostSaveToFile();

	ASSERT_EQ(parent->GetChildCount(), 3);
	EXPECT_EQ(parent->GetChild(0), first);
	EXPECT_EQ(parent->GetChild(1), stranger);
	EXPECT_EQ(parent->GetChild(2), last);
	EXPECT_EQ(first->GetRelayPlugElementHandle(), DMELEMENT_HANDLE_INVALID);
}

// Every node of one save stores its own text of a text attribute, whatever the nodes before it stored under the same
// name: equal texts, texts that differ only in their last character, and texts too long to be remembered.
TEST_F(EntityNodeTest, EachNodeOfASaveStoresItsOwnText)
{
	const std::string edge(46, 'g');
	const std::string longer(60, 'h');
	const std::string texts[] = {"", "alpha", "", "beta", "alpha", "alphb", edge, edge + "x", edge, longer,
		longer.substr(0, 59) + "i", longer, ""};
	CMapEntityIONode* parent = AddNamed("parent");
	std::vector<CMapEntityIONode*> nodes;
	for (const std::string& text : texts)
	{
		nodes.push_back(AddNamed("child", parent));
		nodes.back()->SetCustomVisGroupName(text.c_str());
	}

	parent->PreSaveToFile();
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		const CDmAttribute* stored = nodes[i]->CDmElement::FindAttribute("customVisGroup");
		ASSERT_NE(stored, nullptr) << i;
		ASSERT_EQ(stored->GetType(), AT_STRING) << i;
		EXPECT_STREQ(stored->GetStringValue(), texts[i].c_str()) << i;
	}
	parent->PostSaveToFile();
	for (CMapEntityIONode* node : nodes)
		EXPECT_EQ(node->CDmElement::FindAttribute("customVisGroup"), nullptr);
}
