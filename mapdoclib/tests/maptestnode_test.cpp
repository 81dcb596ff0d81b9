/*
 * Checks the starting values, attribute table, copying, class names and array choices of
 * CMapTestNode. The tests make their nodes through NewTestNode or NewNode and give them no parent,
 * so the world made by the fixture plays no part in the results. Values are read in two ways:
 * straight from the node's members, and through tool attributes, which need an instance handle
 * that names the type and the object. Some attributes are picked by position, so the order of the
 * attribute tables is part of what is checked.
 */
#include "maptestfixture.h"

#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <toolattributes/basetoolattr.h>
#include <toolattributes/toolattrinterfaces.h>
#include <toolattributes/toolattrtable.h>

#include <string>

namespace
{
CMapTestNode* NewTestNode(const char* name)
{
	return g_pDataModel->GetElement<CMapTestNode>(g_pDataModel->CreateElement("CMapTestNode", name));
}
} // namespace

TEST_F(MapWorldTest, TestNodeStartsWithTheDocumentedValues)
{
	CMapTestNode* node = NewTestNode("t");
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->m_EmbeddedStruct.m_Int, 7);
	EXPECT_EQ(node->m_EmbeddedStruct.m_Float, 32.0f);
	// Four slots share three distinct values: the last slot goes back to the value of the first.
	const MapTestNodeEnum_t expected[4] = {MAPTESTNODE_SINGLE_HULL, MAPTESTNODE_HULL_PER_MESH,
		MAPTESTNODE_HULL_PER_ELEMENT, MAPTESTNODE_SINGLE_HULL};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(node->m_FixedArrayEnums[i], expected[i]) << i;
	}
	Color tint;
	node->GetRenderColor(&tint);
	EXPECT_EQ(tint, Color(255, 255, 255, 255));

	// The embedded struct's attributes read the struct's values.
	CUtlVector<IBaseToolAttr*> structAttributes;
	CMapDocTestStruct::GetAttributeTable(&structAttributes);
	ASSERT_EQ(structAttributes.Count(), 10);
	// The handle is filled in by hand: name and token say which type the attributes belong to, and
	// m_pObject points at the struct inside the node, so the handle is of use only while the node
	// lives.
	HToolAttrTableInstance instance;
	instance.m_pszTypeName = CMapDocTestStruct::ToolAttrTypeName();
	instance.m_nTypeToken = ToolAttrTypeToken(CMapDocTestStruct::ToolAttrTypeName());
	instance.m_pObject = &node->m_EmbeddedStruct;
	instance.m_pTable = node->m_EmbeddedStruct.GetToolAttrTable();
	CUtlString text;
	// Positions matter here: entry 1 must read m_Int (7) and entry 3 must read m_Float, whose
	// 32.0f is expected as "32" without decimals.
	ASSERT_NE(structAttributes[1]->AsValue(), nullptr);
	structAttributes[1]->AsValue()->GetValueAsString(instance, &text);
	EXPECT_STREQ(text.Get(), "7");
	structAttributes[3]->AsValue()->GetValueAsString(instance, &text);
	EXPECT_STREQ(text.Get(), "32");
	CUtlString name;
	// static_cast makes no run-time check, so this holds only while entry 3 really derives from
	// CBaseToolAttr.
	static_cast<CBaseToolAttr*>(structAttributes[3])->GetDisplayName(instance, &name);
	EXPECT_STREQ(name.Get(), "Radius");
}

TEST_F(MapWorldTest, TestNodeAttributeTableStartsWithTheNodeAttributes)
{
	CMapTestNode* node = NewTestNode("t");
	CUtlVector<IBaseToolAttr*> nodeOnly;
	// The table of the node class alone serves as the yardstick: the full table must begin with
	// exactly these entries in this order and then add nine more.
	CMapNode::GetAttributeTable_CMapNode(&nodeOnly);
	CUtlVector<IBaseToolAttr*> first;
	CUtlVector<IBaseToolAttr*> second;
	// Two fills of the same table are compared by pointer below, so each call must hand out the
	// same attribute objects instead of making new ones.
	node->GetAttributeTable(&first);
	node->GetAttributeTable(&second);
	ASSERT_EQ(first.Count(), nodeOnly.Count() + 9);
	ASSERT_EQ(first.Count(), second.Count());
	for (int i = 0; i < first.Count(); ++i)
	{
		EXPECT_EQ(first[i], second[i]) << i;
		if (i < nodeOnly.Count())
		{
			EXPECT_EQ(first[i], nodeOnly[i]) << i;
		}
	}
	// nodeOnly.Count() is the index of the first added attribute, and with nine added the last one
	// sits eight places further on.
	EXPECT_STREQ(first[nodeOnly.Count()]->GetName(), "tintColor");
	EXPECT_STREQ(first[first.Count() - 1]->GetName(), "FixedArrayEnums");
	auto* curve = static_cast<CBaseToolAttr*>(first[nodeOnly.Count() + 1]);
	EXPECT_STREQ(curve->m_HelpId.Get(), "EmbeddedProperty.CMapTestNode.curve");
}

TEST_F(MapWorldTest, TestNodeCopyLeavesCurveAndFixedEnumsAlone)
{
	CMapTestNode* from = NewTestNode("from");
	CMapTestNode* to = NewTestNode("to");
	// The source gets values that differ from the starting ones, such as 40 against 7 for m_Int,
	// so a match in the target can only come from CopyFrom.
	from->SetRenderColor(Color(1, 2, 3, 4));
	from->m_IntArray.AddToTail(9);
	from->m_EmbeddedStruct.m_Int = 40;
	from->m_StructArray.AddToTail(CMapDocTestStruct());
	from->m_FixedArrayEnums[0] = MAPTESTNODE_HULL_PER_ELEMENT;
	from->m_StringArrayArray.AddToTail();
	to->CopyFrom(from, 0);
	Color tint;
	to->GetRenderColor(&tint);
	EXPECT_EQ(tint, Color(1, 2, 3, 4));
	ASSERT_EQ(to->m_IntArray.Count(), 1);
	EXPECT_EQ(to->m_EmbeddedStruct.m_Int, 40);
	EXPECT_EQ(to->m_StructArray.Count(), 1);
	EXPECT_EQ(to->m_StringArrayArray.Count(), 1);
	// The source holds MAPTESTNODE_HULL_PER_ELEMENT in this slot, so finding the starting value
	// shows that the copy passed the array by.
	EXPECT_EQ(to->m_FixedArrayEnums[0], MAPTESTNODE_SINGLE_HULL);

	// From a node of another class only the node part is copied.
	CMapNode* plain = NewNode("MapNode", "plain");
	// The plain node has no tint to give, so the colour taken over by the first copy must still be
	// there afterwards.
	to->CopyFrom(plain, 0);
	to->GetRenderColor(&tint);
	EXPECT_EQ(tint, Color(1, 2, 3, 4));
}

TEST_F(MapWorldTest, TestNodeClassNamesCompareAsText)
{
	CMapTestNode* node = NewTestNode("t");
	// The characters of a std::string lie at another address than any literal, so a match shows
	// that the text is compared and not the pointer.
	const std::string copy = "CMapTestNode";
	EXPECT_TRUE(node->IsKindOfMapClass(copy.c_str()));
	// The lookup by name also ignores case.
	EXPECT_TRUE(node->IsKindOfMapClassByName("cmaptestnode"));
	EXPECT_FALSE(node->IsKindOfMapClass("CMapWorld"));
	EXPECT_STREQ(node->GetMapClassInfo()->GetClassName(), "CMapTestNode");
	EXPECT_TRUE(node->GetMapClassInfo()->IsKindOf("CMapNode"));
}

// The integer choice array offers its three choices to every element, as the enumeration arrays offer their rows.
TEST_F(MapWorldTest, TestNodeIntChoiceArrayOffersItsChoicesToEveryElement)
{
	CMapTestNode* node = NewTestNode("t");
	// Two elements are enough for the loop below, which asks for the attributes at index 0 and 1.
	node->m_IntChoiceArray.AddToTail(2);
	node->m_IntChoiceArray.AddToTail(0);
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	IBaseToolAttr* attribute = ToolAttrTable_FindAttributeByName(instance, "IntChoiceArray");
	ASSERT_NE(attribute, nullptr);
	IToolAttr_Array* array = attribute->AsArray();
	ASSERT_NE(array, nullptr);

	struct ExpectedChoice_t
	{
		const char* m_pszValue;
		const char* m_pszLabel;
	};
	const ExpectedChoice_t expected[] = {{"0", "Choice A"}, {"1", "Choice B"}, {"2", "Choice C"}};
	CUtlVector<ToolAttrGenericChoice_t> arrayChoices;
	// The choices are asked for twice, here from the array as a whole and below from each
	// element's attribute, and both must give the same rows in the same order.
	ASSERT_TRUE(array->GetElementChoices(instance, &arrayChoices));
	ASSERT_EQ(arrayChoices.Count(), 3);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_STREQ(arrayChoices[i].m_sValue.Get(), expected[i].m_pszValue) << i;
		EXPECT_STREQ(arrayChoices[i].m_sLabel.Get(), expected[i].m_pszLabel) << i;
	}

	for (int index = 0; index < 2; ++index)
	{
		IBaseToolAttr* element = array->GetElementAttribute(instance, index);
		ASSERT_NE(element, nullptr) << index;
		EXPECT_EQ(element->GetEditorKind(), TOOLATTR_EDITOR_CHOICES) << index;
		ASSERT_NE(element->AsValue(), nullptr) << index;
		CUtlVector<ToolAttrGenericChoice_t> choices;
		ASSERT_TRUE(element->AsValue()->GetGenericChoices(nullptr, instance, &choices)) << index;
		ASSERT_EQ(choices.Count(), 3) << index;
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_STREQ(choices[i].m_sValue.Get(), expected[i].m_pszValue) << index << " " << i;
			EXPECT_STREQ(choices[i].m_sLabel.Get(), expected[i].m_pszLabel) << index << " " << i;
		}
	}
	EXPECT_EQ(attribute->GetEditorKind(), TOOLATTR_EDITOR_CHOICES);

	// The choices come from the node: a handle naming an object of another class gets none.
	HToolAttrTableInstance other = instance;
	// Name and token change together so that they agree. m_pObject still points at the node, so
	// the refusal can only come from the type given in the handle.
	other.m_pszTypeName = "CMapDocTestStruct";
	other.m_nTypeToken = ToolAttrTypeToken("CMapDocTestStruct");
	CUtlVector<ToolAttrGenericChoice_t> none;
	EXPECT_FALSE(array->GetElementChoices(other, &none));
	EXPECT_EQ(none.Count(), 0);
}
