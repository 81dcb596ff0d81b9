// What a save leaves on a node: the temporaries the pre-save hook writes (tool attributes, node data, bone pose, the
// I/O node's plug list and connections) are all gone after the post-save hook, whichever of them the node had, and the
// node's attribute list, its flags and the live elements are those of before the save; a table stored as elements
// goes with every element below it; and which tool-attribute values the file writes (a value equal to the type's zero
// only when it is not the attribute's default, the seed always).
#include "entitytestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropattributetable.h>
#include <toolrenderutils/bonepose.h>

#include <string>
#include <vector>

namespace
{
// Every attribute of an element as name, type and "left out of the file" flag, in list order.
std::vector<std::string> AttributeList(const CDmElement* element)
{
	std::vector<std::string> out;
	for (const CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute())
		out.push_back(std::string(a->GetName()) + ":" + std::to_string(a->GetType()) +
			(a->IsFlagSet(FATTRIB_NOT_YET_CHANGED | FATTRIB_DONTSAVE) ? ":unsaved" : ":saved"));
	return out;
}

bool Has(const CDmElement* element, const char* name)
{
	return element->FindAttribute(name) != nullptr;
}

bool Written(const CDmElement* element, const char* name)
{
	const CDmAttribute* attribute = element->FindAttribute(name);
	return attribute && !attribute->IsFlagSet(FATTRIB_NOT_YET_CHANGED | FATTRIB_DONTSAVE);
}

struct Temporaries_t
{
	const char* m_pName;
	bool m_bBones;
	bool m_bNodeData;
	int m_nConnections;
};

void PrintTo(const Temporaries_t& t, std::ostream* os)
{
	*os << t.m_pName;
}

class WrittenTemporariesTest : public EntityNodeTest, public ::testing::WithParamInterface<Temporaries_t>
{
};
} // namespace

TEST_P(WrittenTemporariesTest, ASaveLeavesTheNodeAsItFoundIt)
{
	const Temporaries_t& t = GetParam();
	CMapEntityIONode* node = AddNamed("saved");
	node->SetOriginValue(Vector(1, 2, 3));
	if (t.m_bBones)
	{
		const char* bones[] = {"root", "tip"};
		BoneTransform_t transforms[2];
		node->SetBones(bones, transforms, 2);
	}
	if (t.m_bNodeData)
	{
		CSmartPropAttributeTable markup;
		KeyValues3 value;
		value.SetInt(3);
		markup.SetValue("Count", SMARTPROP_DATATYPE_INTEGER, value);
		node->SetMarkupAttributeTable(markup);
	}
	for (int i = 0; i < t.m_nConnections; ++i)
		node->AddConnection(Connection("OnTrigger", "door", "Open"));

	// The first save puts the node's map-file lists through their change guard; from then on every save must leave
	// the node exactly as the one before did.
	node->PreSaveToFile();
	node->PostSaveToFile();
	const std::vector<std::string> before = AttributeList(node);
	const int liveBefore = g_pDataModel->GetLiveElementCount();

	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE(round == 0 ? "second save" : "third save");
		node->PreSaveToFile();
		EXPECT_TRUE(Written(node, "origin"));
		EXPECT_EQ(Has(node, "boneNames"), t.m_bBones);
		EXPECT_EQ(Has(node, "bonePositions"), t.m_bBones);
		EXPECT_EQ(Has(node, "boneRotations"), t.m_bBones);
		EXPECT_EQ(Has(node, "nodeData"), t.m_bNodeData);
		EXPECT_EQ(node->GetConnectionElementHandles().Count(), t.m_nConnections);
		node->PostSaveToFile();

		EXPECT_EQ(AttributeList(node), before);
		for (const char* name : {"origin", "randomSeed", "boneNames", "bonePositions", "boneRotations", "nodeData"})
			EXPECT_FALSE(Has(node, name)) << name;
		EXPECT_TRUE(Written(node, "connectionsData")) << "the empty list stays written";
		EXPECT_EQ(node->GetConnectionElementHandles().Count(), 0);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), liveBefore)
			<< "the plug list, the connections and the node-data elements are destroyed";
	}
}

INSTANTIATE_TEST_SUITE_P(Contents, WrittenTemporariesTest,
	::testing::Values(Temporaries_t{"Nothing", false, false, 0}, Temporaries_t{"BonesOnly", true, false, 0},
		Temporaries_t{"NodeDataOnly", false, true, 0}, Temporaries_t{"BonesAndNodeData", true, true, 0},
		Temporaries_t{"Connections", false, false, 2}, Temporaries_t{"Everything", true, true, 1}),
	[](const ::testing::TestParamInfo<Temporaries_t>& info) { return std::string(info.param.m_pName); });

// A tool-attribute value equal to its element type's zero changes nothing in a fresh attribute; it is written only
// when the tool attribute does not call it its default. The seed is written whatever its value.
TEST_F(EntityNodeTest, AToolAttributeValueIsWrittenUnlessItIsTheUntouchedDefault)
{
	struct WrittenCase_t
	{
		const char* m_pName;   // stored name
		void (*m_pfnSet)(CMapNode* node);
		bool m_bWritten;
	};
	const WrittenCase_t cases[] = {
		{"origin", [](CMapNode*) {}, false},
		{"origin", [](CMapNode* n) { n->SetOriginValue(Vector(1, 2, 3)); }, true},
		{"editorOnly", [](CMapNode*) {}, false},
		{"editorOnly", [](CMapNode* n) { n->SetEditorOnly(true); }, true},
		{"randomSeed", [](CMapNode* n) { n->SetRandomSeed(0); }, true},
		{"randomSeed", [](CMapNode* n) { n->SetRandomSeed(41); }, true},
	};
	for (const WrittenCase_t& c : cases)
	{
		CMapEntityIONode* node = AddNamed("valued");
		c.m_pfnSet(node);
		SCOPED_TRACE(std::string(c.m_pName) + (c.m_bWritten ? " written" : " left out"));
		node->PreSaveToFile();
		ASSERT_TRUE(Has(node, c.m_pName)) << "the attribute is made either way";
		EXPECT_EQ(Written(node, c.m_pName), c.m_bWritten);
		node->PostSaveToFile();
	}
}

// A table stored as elements (node data, nested keys) nests its sub-tables as elements of their own: removing the
// attribute destroys them all, but nothing else a file made the stored value reach (a map node, an element of
// another kind).
TEST_F(EntityNodeTest, RemovingAStoredTableDestroysEveryElementBelowIt)
{
	CMapEntityIONode* node = AddNamed("holder");
	CMapEntityIONode* other = AddNamed("other");
	const int liveBefore = g_pDataModel->GetLiveElementCount();

	KeyValues3 table;
	table.SetToEmptyTable();
	KeyValues3* outer = table.FindOrCreateMember("outer");
	outer->SetToEmptyTable();
	KeyValues3* inner = outer->FindOrCreateMember("inner");
	inner->SetToEmptyTable();
	inner->FindOrCreateMember("count")->SetInt(3);
	CopyKV3ToDmAttribute(&table, "nestedKeys", node);
	ASSERT_GE(g_pDataModel->GetLiveElementCount(), liveBefore + 3) << "the table and its two sub-tables";
	// A file could make a stored value reach a node of the tree.
	CDmElement* stored = node->CDmElement::FindAttribute("nestedKeys")->GetValueElement();
	ASSERT_NE(stored, nullptr);
	stored->SetValue<DmElementHandle_t>("reached", other->GetHandle());
	// Or another element of the document that is no stored value.
	const DmElementHandle_t foreign =
		g_pDataModel->CreateElement(CDmeConnectionData::GetStaticTypeSymbol(), "", node->GetFileId());
	stored->SetValue<DmElementHandle_t>("foreign", foreign);

	node->RemoveElementValuedAttribute("nestedKeys");
	EXPECT_EQ(node->CDmElement::FindAttribute("nestedKeys"), nullptr);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), liveBefore + 1) << "all but the foreign element";
	EXPECT_EQ(g_pDataModel->GetElement(other->GetHandle()), other) << "a map node is never destroyed with it";
	EXPECT_NE(g_pDataModel->GetElement(foreign), nullptr) << "nor an element of another kind";
	g_pDataModel->DestroyElement(foreign);
}
