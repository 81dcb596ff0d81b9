// Struct values as attribute tables: polymorphic classes, undeclared members, titles, help and edit contexts.
#include "kv3fgdtestfixture.h"

using Events = std::vector<std::string>;

TEST_F(KV3FGDAttributes, StructMembersFollowTheClassTheValueNames)
{
	struct Case
	{
		const char* m_pKeys;
		const char* m_pAttribute;
		const char* m_pMembers;
	};
	const Case cases[] = {
		// The declared class alone: the selector is not listed (the variable does not own polymorphic data).
		{"{ shape = { name = \"s\" } }", "shape", "name tag"},
		// A derived class: from the base only what punches through, then the rest of the derived class, then what
		// no variable describes (here the selector member itself).
		{"{ shape = { _class = \"Circle\" extra = 1 } }", "shape", "name tag radius _class extra"},
		// An unknown class leaves the declared one in force.
		{"{ shape = { _class = \"Nowhere\" } }", "shape", "name tag _class"},
		// Undescribed tables list their members.
		{"{ loose = { b = 1 a = 2 } }", "loose", "b a"},
		// A struct of a plain class.
		{"{ centre = { } }", "centre", "x y"},
	};
	for (const Case& c : cases)
	{
		SetKeys(c.m_pKeys);
		CKV3FGDToolAttr* attribute = Find(c.m_pAttribute);
		ASSERT_NE(attribute, nullptr);
		EXPECT_EQ(MemberNames(attribute), c.m_pMembers) << c.m_pKeys;
	}
}

TEST_F(KV3FGDAttributes, ElementsOfAnArrayThatOwnsPolymorphicDataListTheSelector)
{
	SetKeys("{ shapes = [ { _class = \"Circle\" }, { } ] }");
	IToolAttr_Array* shapes = Find("shapes")->AsArray();
	ASSERT_NE(shapes, nullptr);
	EXPECT_EQ(shapes->GetElementCreationMode(), 2);
	IBaseToolAttr* circle = shapes->GetElementAttribute(Instance(), 0);
	IBaseToolAttr* plain = shapes->GetElementAttribute(Instance(), 1);
	ASSERT_NE(circle, nullptr);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(MemberNames(static_cast<CKV3FGDToolAttr*>(circle)), "_class name tag radius");
	EXPECT_EQ(MemberNames(static_cast<CKV3FGDToolAttr*>(plain)), "_class name tag");
	// Changing the selector is a change that rebuilds the editor.
	const HToolAttrTableInstance sub = circle->GetSubTableInstance(Instance());
	IBaseToolAttr* selector = sub.m_pTable->FindAttribute(sub, "_class");
	ASSERT_NE(selector, nullptr);
	EXPECT_TRUE(selector->ShouldRebuildPropertyEditorOnChange());
	// The member attributes of a container serve its place in every entity.
	SetKeys(m_Other, "{ shapes = [ { _class = \"Circle\" name = \"b\" } ] }");
	const HToolAttrTableInstance otherSub = circle->GetSubTableInstance(Instance(m_Other));
	EXPECT_EQ(otherSub.m_pTable->FindAttribute(otherSub, "radius"), sub.m_pTable->FindAttribute(sub, "radius"));
	EXPECT_EQ(Text(otherSub.m_pTable->FindAttribute(otherSub, "name"), m_Other), "b");
}

TEST_F(KV3FGDAttributes, NewElementsOfAPolymorphicArrayAreMadeFromTheClassList)
{
	// Game-data text gives the selector no list; the classes are offered as the schema import would offer them.
	CGameDataClass* shape = m_GameData.FindClass("Shape");
	CGameDataItemSet* classes = new CGameDataItemSet(GDVT_CHOICES);
	classes->AddItem("Shape", "Any shape", false, false);
	classes->AddItem("Circle", "Circle", false, false);
	shape->FindPolymorphicVariable()->SetItemSet(classes);

	IToolAttr_Array* shapes = Find("shapes")->AsArray();
	KeyValues3 params;
	ASSERT_TRUE(shapes->GetNewElementParams(Instance(), &params));
	ASSERT_EQ(params.GetArrayElementCount(), 2);
	KeyValues3* second = params.GetArrayElement(1);
	EXPECT_STREQ(second->GetMemberString("value"), "Circle");
	EXPECT_EQ(second->FindMemberNoHint("value")->GetSubType(), KV3_SUBTYPE_STRING);

	IBaseToolAttr* element = shapes->InsertElementFromParams(Instance(), 0, second);
	ASSERT_NE(element, nullptr);
	// The insertion, then the selector write: two changes.
	EXPECT_EQ(Keys(), "{\n\tshapes =\n\t[\n\t\t{\n\t\t\t_class = \"Circle\"\n\t\t},\n\t]\n}\n");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:shapes", "changed:shapes", "changing:shapes", "changed:shapes"}));

	// A class name as a plain string works the same; an array without polymorphic classes offers none.
	KeyValues3 name;
	name.SetString("Shape");
	ASSERT_NE(shapes->InsertElementFromParams(Instance(), 1, &name), nullptr);
	EXPECT_STREQ(m_Entity.m_Keys.FindMemberNoHint("shapes")->GetArrayElement(1)->GetMemberString("_class"), "Shape");
	KeyValues3 none;
	EXPECT_FALSE(Find("points")->AsArray()->GetNewElementParams(Instance(), &none));
}

TEST_F(KV3FGDAttributes, StructTitlesAndHelpComeFromTheActualClass)
{
	CKV3FGDToolAttr* shape = Find("shape");
	const HToolAttrTableInstance sub = shape->GetSubTableInstance(Instance());
	CUtlString title;
	// No value of the title key: the class's friendly name, when it has one.
	SetKeys("{ shape = { _class = \"Circle\" } }");
	EXPECT_FALSE(sub.m_pTable->GetInstanceDisplayName(sub, &title));
	m_GameData.FindClass("Circle")->SetFriendlyName("A circle");
	EXPECT_TRUE(sub.m_pTable->GetInstanceDisplayName(sub, &title));
	EXPECT_STREQ(title.Get(), "A circle");
	SetKeys("{ shape = { name = \"mine\" } }");
	EXPECT_TRUE(sub.m_pTable->GetInstanceDisplayName(sub, &title));
	EXPECT_STREQ(title.Get(), "mine");
	SetKeys("{ shape = { name = \"disc\" } }");
	EXPECT_TRUE(sub.m_pTable->GetInstanceDisplayName(sub, &title));
	EXPECT_STREQ(title.Get(), "Round thing");

	CUtlString context("untouched"), id("untouched");
	SetKeys("{ shape = { _class = \"Circle\" } }");
	sub.m_pTable->GetInstanceHelpInfo(sub, &context, &id);
	EXPECT_STREQ(id.Get(), "Element.Circle");
	// An undescribed table knows no class: nothing is said.
	SetKeys("{ loose = { a = 1 } }");
	const HToolAttrTableInstance loose = Find("loose")->GetSubTableInstance(Instance());
	CUtlString looseId("untouched");
	loose.m_pTable->GetInstanceHelpInfo(loose, &context, &looseId);
	EXPECT_STREQ(looseId.Get(), "untouched");
	EXPECT_FALSE(loose.m_pTable->GetInstanceDisplayName(loose, &title));
}

TEST_F(KV3FGDAttributes, AStructAnswersEditContextsByTheMemberThatProvidesThem)
{
	SetKeys("{ shape = { } }");
	const HToolAttrTableInstance sub = Find("shape")->GetSubTableInstance(Instance());
	CToolEditContextQuery_String query("shape_name");
	sub.m_pTable->GetInstanceEditContext(sub, &query);
	EXPECT_EQ(query.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_KEY_NAME);
	EXPECT_STREQ(query.m_sKeyText.Get(), "name");
	EXPECT_EQ(query.m_KeyToken, CUtlStringToken("name"));
	// The lookup is kept in the class's metadata.
	EXPECT_NE(m_GameData.FindClass("Shape")->GetMetaData().FindMemberNoHint("__CACHED_editcontext_provider_lookup"),
		nullptr);
	CToolEditContextQuery_String unknown("nothing");
	sub.m_pTable->GetInstanceEditContext(sub, &unknown);
	EXPECT_EQ(unknown.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_NONE);
	// A class where no member provides one answers nothing and keeps nothing.
	const HToolAttrTableInstance centre = Find("centre")->GetSubTableInstance(Instance());
	CToolEditContextQuery_String none("shape_name");
	centre.m_pTable->GetInstanceEditContext(centre, &none);
	EXPECT_EQ(none.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_NONE);
	EXPECT_EQ(m_GameData.FindClass("Point")->GetMetaData().FindMemberNoHint("__CACHED_editcontext_provider_lookup"),
		nullptr);
}
