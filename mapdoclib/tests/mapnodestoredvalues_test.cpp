// Reading stored element values back into tool attributes: an attribute with the typed interface gets the value
// itself, one with only the text interface gets the value's text form, for every element type a save writes.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <toolattributes/basetoolattr.h>

#include <cstdint>
#include <functional>
#include <string>

namespace
{
// An attribute known only through its text: it keeps what a load hands it.
class CTextOnlyAttr : public CBaseToolAttr, public IToolAttr_Value
{
public:
	explicit CTextOnlyAttr(ToolAttrValueKind_t kind) : m_Kind(kind) { m_Name = "stored"; }
	ToolAttrValueKind_t GetValueKind() const override { return m_Kind; }
	IToolAttr_Value* AsValue() override { return this; }
	bool SetValueFromString(const HToolAttrTableInstance&, const char* text, uint32) override
	{
		m_Received = text ? text : "(null)";
		++m_nSets;
		return true;
	}
	void GetValueAsString(const HToolAttrTableInstance&, CUtlString* out) override { *out = ""; }
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	ToolAttrValueKind_t m_Kind;
	std::string m_Received;
	int m_nSets = 0;
};

// A float attribute with both interfaces: the typed one must win, and the text one must not be used at all.
class CTypedFloatAttr : public CBaseToolAttr, public IToolAttr_TypedValue<float>
{
public:
	CTypedFloatAttr() { m_Name = "stored"; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_FLOAT; }
	IToolAttr_Value* AsValue() override { return this; }
	bool SetValueFromString(const HToolAttrTableInstance&, const char*, uint32) override
	{
		++m_nTextSets;
		return true;
	}
	void GetValueAsString(const HToolAttrTableInstance&, CUtlString* out) override { *out = ""; }
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	bool SetValue(const HToolAttrTableInstance&, const float& value, uint32) override
	{
		m_flValue = value;
		++m_nTypedSets;
		return true;
	}
	void GetValue(const HToolAttrTableInstance&, float* out) override { *out = m_flValue; }
	bool GetValueSuggestions(const HToolAttrTableInstance&, CUtlVector<ToolAttrChoice_t<float>>*) override
	{
		return false;
	}
	float m_flValue = 0.0f;
	int m_nTypedSets = 0;
	int m_nTextSets = 0;
};
} // namespace

TEST_F(MapNodeTest, AStoredValueReachesATextOnlyAttributeInItsTextForm)
{
	struct Case_t
	{
		const char* m_pLabel;
		ToolAttrValueKind_t m_Kind;
		int m_nElementType;
		std::function<void(CDmAttribute*)> m_Store;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
		{"int", TOOLATTR_VALUE_INT, AT_INT, [](CDmAttribute* a) { a->SetValue<int>(-42); }, "-42"},
		{"float", TOOLATTR_VALUE_FLOAT, AT_FLOAT, [](CDmAttribute* a) { a->SetValue<float>(0.25f); }, "0.25"},
		{"bool on", TOOLATTR_VALUE_BOOL, AT_BOOL, [](CDmAttribute* a) { a->SetValue<bool>(true); }, "1"},
		{"bool off", TOOLATTR_VALUE_BOOL, AT_BOOL, [](CDmAttribute* a) { a->SetValue<bool>(false); }, "0"},
		{"string", TOOLATTR_VALUE_STRING, AT_STRING, [](CDmAttribute* a) { a->SetValue("lamp post"); }, "lamp post"},
		{"colour", TOOLATTR_VALUE_COLOR, AT_COLOR, [](CDmAttribute* a) { a->SetValue<Color>(Color(1, 2, 250, 4)); },
			"1 2 250 4"},
		{"colour with alpha", TOOLATTR_VALUE_COLOR_ALPHA, AT_COLOR,
			[](CDmAttribute* a) { a->SetValue<Color>(Color(9, 8, 7, 6)); }, "9 8 7 6"},
		{"vector2", TOOLATTR_VALUE_VECTOR2, AT_VECTOR2, [](CDmAttribute* a) { a->SetValue<Vector2D>(Vector2D(1.5f, -2)); },
			"1.5 -2"},
		{"vector3", TOOLATTR_VALUE_VECTOR, AT_VECTOR3, [](CDmAttribute* a) { a->SetValue<Vector>(Vector(3, 0.5f, -8)); },
			"3 0.5 -8"},
		{"vector4", TOOLATTR_VALUE_VECTOR4, AT_VECTOR4,
			[](CDmAttribute* a) { a->SetValue<Vector4D>(Vector4D(1, 2, 3, 4.75f)); }, "1 2 3 4.75"},
		{"angles", TOOLATTR_VALUE_ANGLES, AT_QANGLE, [](CDmAttribute* a) { a->SetValue<QAngle>(QAngle(10, -90, 180)); },
			"10 -90 180"},
		{"uint64", TOOLATTR_VALUE_UINT64, AT_UINT64,
			[](CDmAttribute* a) { a->SetValue<uint64>(UINT64_C(18446744073709551615)); }, "18446744073709551615"},
	};
	CMapNode* node = AddNode("n");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	for (const Case_t& c : cases)
	{
		CTextOnlyAttr attribute(c.m_Kind);
		IBaseToolAttr* list[] = {&attribute};
		CDmAttribute* stored = node->CDmElement::CreateAttribute("stored", c.m_nElementType);
		ASSERT_NE(stored, nullptr) << c.m_pLabel;
		c.m_Store(stored);
		CMapNode::TransferToolAttributesToElement(1, node, false, instance, list, 1);
		EXPECT_EQ(attribute.m_nSets, 1) << c.m_pLabel;
		EXPECT_EQ(attribute.m_Received, c.m_pExpected) << c.m_pLabel;
		EXPECT_EQ(node->CDmElement::FindAttribute("stored"), nullptr) << c.m_pLabel << ": read and removed";
	}
}

TEST_F(MapNodeTest, AStoredValueReachesATypedAttributeThroughItsTypedInterfaceOnly)
{
	CMapNode* node = AddNode("n");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	CTypedFloatAttr attribute;
	IBaseToolAttr* list[] = {&attribute};
	node->CDmElement::CreateAttribute("stored", AT_FLOAT)->SetValue<float>(0.1f);
	CMapNode::TransferToolAttributesToElement(1, node, false, instance, list, 1);
	EXPECT_EQ(attribute.m_nTypedSets, 1);
	EXPECT_EQ(attribute.m_flValue, 0.1f) << "the exact value, not one that went through text";
	EXPECT_EQ(attribute.m_nTextSets, 0);
	EXPECT_EQ(node->CDmElement::FindAttribute("stored"), nullptr);
}

namespace
{
// A byte attribute stored as an integer: its typed interface holds the value, its text one only counts its use.
class CTypedByteAttr : public CBaseToolAttr, public IToolAttr_TypedValue<uint8>
{
public:
	CTypedByteAttr() { m_Name = "stored"; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_INT; }
	IToolAttr_Value* AsValue() override { return this; }
	bool SetValueFromString(const HToolAttrTableInstance&, const char*, uint32) override
	{
		++m_nTextUses;
		return true;
	}
	void GetValueAsString(const HToolAttrTableInstance&, CUtlString* out) override
	{
		++m_nTextUses;
		*out = "";
	}
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	bool SetValue(const HToolAttrTableInstance&, const uint8& value, uint32) override
	{
		m_nValue = value;
		++m_nTypedSets;
		return true;
	}
	void GetValue(const HToolAttrTableInstance&, uint8* out) override { *out = m_nValue; }
	bool GetValueSuggestions(const HToolAttrTableInstance&, CUtlVector<ToolAttrChoice_t<uint8>>*) override
	{
		return false;
	}
	uint8 m_nValue = 0;
	int m_nTypedSets = 0;
	int m_nTextUses = 0;
};
} // namespace

// The byte's text form is "%u" and its parse clamps to 0 .. 255: the typed interface gives the same numbers.
TEST_F(MapNodeTest, AByteAttributeIsStoredAndReadAsItsNumberWithoutItsText)
{
	CMapNode* node = AddNode("n");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	const struct
	{
		int m_nStored;
		uint8 m_nRead;
	} loads[] = {{7, 7}, {255, 255}, {300, 255}, {-5, 0}, {0, 0}};
	for (const auto& c : loads)
	{
		CTypedByteAttr attribute;
		IBaseToolAttr* list[] = {&attribute};
		node->CDmElement::CreateAttribute("stored", AT_INT)->SetValue<int>(c.m_nStored);
		CMapNode::TransferToolAttributesToElement(1, node, false, instance, list, 1);
		EXPECT_EQ(attribute.m_nTypedSets, 1) << c.m_nStored;
		EXPECT_EQ(int(attribute.m_nValue), int(c.m_nRead)) << c.m_nStored;
		EXPECT_EQ(attribute.m_nTextUses, 0) << c.m_nStored;
		EXPECT_EQ(node->CDmElement::FindAttribute("stored"), nullptr) << c.m_nStored;
	}

	for (const uint8 value : {uint8(0), uint8(1), uint8(200), uint8(255)})
	{
		CTypedByteAttr attribute;
		attribute.m_nValue = value;
		IBaseToolAttr* list[] = {&attribute};
		CMapNode::TransferToolAttributesToElement(0, node, false, instance, list, 1);
		const CDmAttribute* stored = node->CDmElement::FindAttribute("stored");
		ASSERT_NE(stored, nullptr) << int(value);
		ASSERT_EQ(stored->GetType(), AT_INT) << int(value);
		EXPECT_EQ(stored->GetValue<int>(), int(value));
		EXPECT_EQ(attribute.m_nTextUses, 0) << int(value);
		CMapNode::TransferToolAttributesToElement(2, node, false, instance, list, 1);
		EXPECT_EQ(node->CDmElement::FindAttribute("stored"), nullptr) << int(value);
	}
}

namespace
{
// How the first tool attribute a node reads back changes the node's stored values as it is written: a write may
// reach the element it is read from, and what the load reads after it must be what the element then holds.
enum StoredValueChange_t
{
	CHANGE_REMOVES_SEED,  // the stored "randomSeed" goes
	CHANGE_REPLACES_SEED, // the stored "randomSeed" goes and another takes its place
	CHANGE_ADDS_SEED,     // a "randomSeed" is stored where the file had none
};
CMapNode* s_pChangedNode = nullptr;
StoredValueChange_t s_eChange = CHANGE_REMOVES_SEED;

class CListChangingAttr : public CTypedFloatAttr
{
public:
	CListChangingAttr() { m_Name = "changesList"; }
	bool SetValue(const HToolAttrTableInstance& instance, const float& value, uint32 flags) override
	{
		if (s_pChangedNode && s_eChange != CHANGE_ADDS_SEED)
			s_pChangedNode->CDmElement::RemoveAttribute("randomSeed");
		if (s_pChangedNode && s_eChange != CHANGE_REMOVES_SEED)
			s_pChangedNode->CDmElement::SetValue<int>("randomSeed", 42);
		return CTypedFloatAttr::SetValue(instance, value, flags);
	}
};
CListChangingAttr s_ListChangingAttr;

// A node whose table reads that attribute back before the node's own.
class CListChangingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CListChangingNode, CMapNode)
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override
	{
		out->AddToTail(&s_ListChangingAttr);
		CMapNode::GetAttributeTable(out);
	}
};
IMPLEMENT_ELEMENT_FACTORY_LIST(TestListChangingNode, CListChangingNode, CMapNode, 0)
} // namespace

TEST_F(MapNodeTest, ALoadReadsTheStoredValuesAsATableAttributesWriteLeftThem)
{
	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	const struct
	{
		StoredValueChange_t m_eChange;
		bool m_bFileHasSeed;
		int32 m_nSeedRead;
	} cases[] = {{CHANGE_REMOVES_SEED, true, 99}, {CHANGE_REPLACES_SEED, true, 42}, {CHANGE_ADDS_SEED, false, 42}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(int(c.m_eChange));
		auto* node = g_pDataModel->GetElement<CListChangingNode>(
			g_pDataModel->CreateElement("TestListChangingNode", "changing", m_hFile));
		ASSERT_NE(node, nullptr);
		ASSERT_TRUE(m_pWorld->AddChild(node));
		node->SetRandomSeed(99);
		node->SetOriginValue(Vector(0, 0, 0));
		// As a file stores them: the attribute that changes the list, a seed maybe, and a value read after both.
		node->CDmElement::SetValue<float>("changesList", 0.5f);
		if (c.m_bFileHasSeed)
			node->CDmElement::SetValue<int>("randomSeed", 7);
		node->CDmElement::SetValue<Vector>("origin", Vector(1, 2, 3));
		s_pChangedNode = node;
		s_eChange = c.m_eChange;
		m_pWorld->PostLoadFromFile();
		s_pChangedNode = nullptr;
		EXPECT_EQ(s_ListChangingAttr.m_flValue, 0.5f);
		EXPECT_EQ(node->GetRandomSeed(), c.m_nSeedRead);
		EXPECT_EQ(node->GetOrigin(), Vector(1, 2, 3));
		for (const char* name : {"changesList", "randomSeed", "origin"})
			EXPECT_EQ(node->CDmElement::FindAttribute(name), nullptr) << name << " is left behind";
		m_pWorld->RemoveChild(node, false);
		g_pDataModel->DestroyElement(node->GetHandle());
	}
}
