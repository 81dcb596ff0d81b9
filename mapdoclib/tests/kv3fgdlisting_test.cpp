// Which attributes an entity gets, which objects are shared, and how values read.
#include "kv3fgdtestfixture.h"

TEST_F(KV3FGDAttributes, ListsClassVariablesThenUndeclaredMembersAndSharesTheObjects)
{
	SetKeys("{ label = \"a\" extra = 1 }");
	const CUtlVector<IBaseToolAttr*> first = List(m_Entity);
	// Inherited variables first (inheritance puts the base's keys before the class's own), then the member no
	// variable describes.
	EXPECT_EQ(Names(first), "health label count speed target noise tint origin_offset enabled skin locked hidden_key "
							"material centre points numbers shapes shape weights names tags extra");
	const int made = m_Cache.GetAttributeCount();

	// Another entity of the class with the same undeclared member type gets the very same objects.
	SetKeys(m_Other, "{ extra = 7 }");
	const CUtlVector<IBaseToolAttr*> second = List(m_Other);
	ASSERT_EQ(second.Count(), first.Count());
	for (int i = 0; i < first.Count(); ++i)
		EXPECT_EQ(second[i], first[i]) << first[i]->GetName();
	EXPECT_EQ(m_Cache.GetAttributeCount(), made);

	// The same name with another KV3 type is another attribute.
	SetKeys(m_Other, "{ extra = \"text\" }");
	const CUtlVector<IBaseToolAttr*> third = List(m_Other);
	EXPECT_NE(third.Tail(), first.Tail());
	EXPECT_EQ(third.Tail()->GetValueKind(), TOOLATTR_VALUE_STRING);
	EXPECT_EQ(first.Tail()->GetValueKind(), TOOLATTR_VALUE_INT);
	EXPECT_EQ(m_Cache.GetAttributeCount(), made + 1);
}

TEST_F(KV3FGDAttributes, AnAbsentValueReadsAsTheVariableDefault)
{
	struct Case
	{
		const char* m_pName;
		const char* m_pText;
	};
	const Case cases[] = {
		{"label", "unnamed"},
		{"count", "2"},
		{"speed", "1.5"},
		{"health", "100"},
		{"tint", "255 0 0"},
		{"enabled", "true"},
		{"skin", "0"},
		{"target", ""},
	};
	for (const Case& c : cases)
	{
		CKV3FGDToolAttr* attribute = Find(c.m_pName);
		ASSERT_NE(attribute, nullptr);
		EXPECT_EQ(attribute->FindValue(Instance()), nullptr) << c.m_pName;
		EXPECT_EQ(Text(attribute), c.m_pText) << c.m_pName;
	}
	// A value that is there is read from the tree.
	SetKeys("{ label = \"here\" count = 9 }");
	EXPECT_EQ(Text(Find("label")), "here");
	EXPECT_EQ(Text(Find("count")), "9");
}

TEST_F(KV3FGDAttributes, ValueKindsEditorsAndWidgetsFollowTheType)
{
	struct Case
	{
		const char* m_pName;
		ToolAttrValueKind_t m_eKind;
		int m_nEditor;
		const char* m_pWidget;
	};
	const Case cases[] = {
		{"health", TOOLATTR_VALUE_INT, 0, ""},
		{"count", TOOLATTR_VALUE_INT, 1, ""}, // min and max give the range editor
		{"speed", TOOLATTR_VALUE_FLOAT, 0, ""},
		{"target", TOOLATTR_VALUE_STRING, 0, "DravikEntityPicker()"},
		{"noise", TOOLATTR_VALUE_STRING, 6, ""},
		{"tint", TOOLATTR_VALUE_COLOR, 0, ""},
		{"origin_offset", TOOLATTR_VALUE_VECTOR, 0, ""},
		{"enabled", TOOLATTR_VALUE_BOOL, 0, ""},
		{"skin", TOOLATTR_VALUE_STRING, 2, ""},
		{"material", TOOLATTR_VALUE_STRING, 17, "ModelMaterialGroupName()"},
		{"centre", TOOLATTR_VALUE_STRUCT, 0, ""},
		{"points", TOOLATTR_VALUE_ARRAY, 0, ""},
		{"weights", TOOLATTR_VALUE_MAP, 0, ""},
	};
	for (const Case& c : cases)
	{
		CKV3FGDToolAttr* attribute = Find(c.m_pName);
		ASSERT_NE(attribute, nullptr);
		EXPECT_EQ(attribute->GetValueKind(), c.m_eKind) << c.m_pName;
		EXPECT_EQ(int(attribute->GetEditorKind()), c.m_nEditor) << c.m_pName;
		EXPECT_STREQ(attribute->GetEditorWidget(), c.m_pWidget) << c.m_pName;
		// The faces follow the kind.
		const bool container = c.m_eKind == TOOLATTR_VALUE_STRUCT || c.m_eKind == TOOLATTR_VALUE_ARRAY;
		EXPECT_EQ(attribute->AsValue() == nullptr, container) << c.m_pName;
		EXPECT_EQ(attribute->AsArray() != nullptr, c.m_eKind == TOOLATTR_VALUE_ARRAY) << c.m_pName;
		EXPECT_EQ(attribute->AsMap() != nullptr, c.m_eKind == TOOLATTR_VALUE_MAP) << c.m_pName;
		EXPECT_EQ(attribute->GetSubTableInstance(Instance()).IsValid(), c.m_eKind == TOOLATTR_VALUE_STRUCT)
			<< c.m_pName;
		EXPECT_NE(attribute->AsKV3(), nullptr);
	}
}

TEST_F(KV3FGDAttributes, UndeclaredMembersAreDescribedByTheirKV3Type)
{
	SetKeys("{ flag = true number = 3 ratio = 0.5 who = entity_name:\"door\" list = [ 1 ] sub = { } "
			"path = resource_name:\"m.zmdl\" }");
	m_Entity.m_Keys.FindOrCreateMember("big")->SetUInt64(5);
	struct Case
	{
		const char* m_pName;
		ToolAttrValueKind_t m_eKind;
		const char* m_pWidget;
	};
	const Case cases[] = {
		{"flag", TOOLATTR_VALUE_BOOL, ""},
		{"number", TOOLATTR_VALUE_INT, ""},
		{"big", TOOLATTR_VALUE_UINT64, ""},
		{"ratio", TOOLATTR_VALUE_FLOAT, ""},
		// An entity name is a target: edited as text with the entity picker.
		{"who", TOOLATTR_VALUE_STRING, "DravikEntityPicker()"},
		{"list", TOOLATTR_VALUE_ARRAY, ""},
		{"sub", TOOLATTR_VALUE_STRUCT, ""},
		{"path", TOOLATTR_VALUE_STRING, ""},
	};
	for (const Case& c : cases)
	{
		CKV3FGDToolAttr* attribute = Find(c.m_pName);
		ASSERT_NE(attribute, nullptr);
		EXPECT_EQ(attribute->GetVariable(), nullptr);
		EXPECT_EQ(attribute->GetValueKind(), c.m_eKind) << c.m_pName;
		EXPECT_STREQ(attribute->GetEditorWidget(), c.m_pWidget) << c.m_pName;
		EXPECT_EQ(int(attribute->GetEditorKind()), 0) << c.m_pName;
		bool undeclared = false;
		EXPECT_TRUE(attribute->QueryUndescribedValue(Instance(), &undeclared));
		EXPECT_TRUE(undeclared);
		// Without a variable every metadata question has its default answer.
		EXPECT_TRUE(attribute->IsWritable(Instance()));
		EXPECT_TRUE(attribute->IsRequired());
		EXPECT_FALSE(attribute->IsSuppressed(Instance()));
		EXPECT_STREQ(attribute->GetGroupName(), "");
	}
	EXPECT_EQ(Text(Find("number")), "3");
	EXPECT_EQ(Text(Find("who")), "door");
	EXPECT_EQ(Text(Find("path")), "m.zmdl");
}
