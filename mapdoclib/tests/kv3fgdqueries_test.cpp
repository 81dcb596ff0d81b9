// What a game-data attribute says about itself from its variable and metadata.
#include "kv3fgdtestfixture.h"

#include <plinth0/bufferstring.h>

// Asks single attributes of one test_entity what they say about themselves and checks the answers:
// texts, writability, help ids, ranges, choices, edit contexts, buttons, colours and icons. The
// expected values belong to the fixture game data that SetUp loads, so the two have to change
// together. Several tests write into a class variable's metadata and then ask again, so the
// answers must follow the metadata as it stands at the call. GoogleTest builds a new fixture for
// each test, which keeps such edits from reaching the next one.
TEST_F(KV3FGDAttributes, DescriptionsComeFromTheVariableAndItsMetadata)
{
	CKV3FGDToolAttr* label = Find("label");
	// One string serves all three calls, so each getter must replace its content and not append to
	// it.
	CUtlString text;
	label->GetDisplayName(Instance(), &text);
	EXPECT_STREQ(text.Get(), "Label");
	label->GetDescription(Instance(), &text);
	EXPECT_STREQ(text.Get(), "The label"); // "override_description" wins over the variable's own text
	Find("count")->GetDescription(Instance(), &text);
	EXPECT_STREQ(text.Get(), "How many");
	EXPECT_STREQ(label->GetGroupName(), "Labels");
	EXPECT_EQ(label->GetSortPriority(), 3);
	EXPECT_EQ(Find("count")->GetSortPriority(), 0);
	EXPECT_FALSE(label->IsRequired());
	// EXPECT_STREQ tells null from empty, so these two getters must return a real empty string.
	EXPECT_STREQ(label->GetOwnerClassName(), "");
	EXPECT_STREQ(label->GetHelpId(), "");

	// Read-only and hidden keys.
	EXPECT_TRUE(label->IsWritable(Instance()));
	EXPECT_FALSE(Find("locked")->IsWritable(Instance()));
	EXPECT_TRUE(Find("hidden_key")->IsHiddenByDefault(Instance()));
	EXPECT_TRUE(Find("hidden_key")->IsSuppressed(Instance()));
	EXPECT_FALSE(label->IsHiddenByDefault(Instance()));
	EXPECT_FALSE(label->IsSuppressed(Instance()));

	// Callback names the host does not know answer false.
	m_pEntityClass->FindVariable("label")->GetMetadata().SetMemberString("writable_func", "NoSuchCheck");
	// The same attribute object answered true above, so its first answer must not be kept.
	EXPECT_FALSE(label->IsWritable(Instance()));
}

TEST_F(KV3FGDAttributes, HelpIsNamedAfterTheDeclaringClass)
{
	CUtlString context, id;
	ASSERT_TRUE(Find("health")->GetHelpInfo(&context, &id));
	// The middle part is the class that declares the variable, not the one asked: health gives
	// owner_base although the entity is a test_entity.
	EXPECT_STREQ(id.Get(), "Attribute.owner_base.health");
	ASSERT_TRUE(Find("label")->GetHelpInfo(&context, &id));
	EXPECT_STREQ(id.Get(), "Attribute.test_entity.label");
	// Undescribed members have none.
	SetKeys("{ extra = 1 }");
	// The same string is passed for both outputs, so one comparison shows that a false answer left
	// neither of them changed.
	CUtlString untouched("kept");
	EXPECT_FALSE(Find("extra")->GetHelpInfo(&untouched, &untouched));
	EXPECT_STREQ(untouched.Get(), "kept");
	// Metadata can name the id, or turn help off.
	KeyValues3& metadata = m_pEntityClass->FindVariable("label")->GetMetadata();
	metadata.SetMemberString("override_help_id", "Custom.Id");
	ASSERT_TRUE(Find("label")->GetHelpInfo(&context, &id));
	EXPECT_STREQ(id.Get(), "Custom.Id");
	// The custom id is still set, so the false below shows that no_help_info wins over it.
	metadata.SetMemberBool("no_help_info", true);
	EXPECT_FALSE(Find("label")->GetHelpInfo(&context, &id));
}

TEST_F(KV3FGDAttributes, RangesComeFromMinAndMax)
{
	CKV3FGDToolAttr* count = Find("count");
	const ToolAttrRange_t<int32>* ints = count->GetIntRange();
	const ToolAttrRange_t<float32>* floats = count->GetFloatRange();
	// A null pointer means no range, as speed shows below, so these checks must come before the
	// pointers are read.
	ASSERT_NE(ints, nullptr);
	ASSERT_NE(floats, nullptr);
	EXPECT_EQ(ints->m_Min, 0);
	EXPECT_EQ(ints->m_Max, 10);
	EXPECT_EQ(floats->m_Max, 10.0f);
	EXPECT_EQ(Find("speed")->GetIntRange(), nullptr);
	EXPECT_EQ(Find("speed")->GetFloatRange(), nullptr);
}

TEST_F(KV3FGDAttributes, ChoicesComeFromTheListOrANamedProvider)
{
	CUtlVector<ToolAttrGenericChoice_t> choices;
	ASSERT_TRUE(Find("skin")->GetGenericChoices(nullptr, Instance(), &choices));
	// Entries are read by index next, so a wrong count has to end the test here.
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[0].m_sValue.Get(), "0");
	EXPECT_STREQ(choices[0].m_sLabel.Get(), "Red");
	CUtlVector<ToolAttrGenericChoice_t> none;
	EXPECT_FALSE(Find("label")->GetGenericChoices(nullptr, Instance(), &none));

	// A provider named in the metadata replaces the list; the element face of an array never calls it.
	CBufferString name;
	// The registration writes the provider's name into this buffer, and that text goes into the
	// metadata. The function stores the name of the attribute it is given, so the result also
	// shows which attribute was passed.
	RegisterLeafChoiceFunction(&name, "labels",
		[](const HToolAttrTableInstance&, const IBaseToolAttr* attribute, CUtlVector<ToolAttrGenericChoice_t>* out) {
			(*out)[out->AddToTail()].m_sValue = attribute->GetName();
		});
	m_pEntityClass->FindVariable("label")->GetMetadata().SetMemberString("suggestion_name", name.Get());
	CUtlVector<ToolAttrGenericChoice_t> provided;
	ASSERT_TRUE(Find("label")->GetGenericChoices(nullptr, Instance(), &provided));
	ASSERT_EQ(provided.Count(), 1);
	EXPECT_STREQ(provided[0].m_sValue.Get(), "label");
	EXPECT_EQ(int(Find("label")->GetEditorKind()), 3);
	m_pEntityClass->FindVariable("numbers")->GetMetadata().SetMemberString("choice_name", name.Get());
	CUtlVector<ToolAttrGenericChoice_t> elements;
	EXPECT_FALSE(Find("numbers")->GetElementChoices(Instance(), &elements));
	// The registered function adds an entry whenever it runs, so a count of zero shows that it was
	// not called, which the false answer alone would not.
	EXPECT_EQ(elements.Count(), 0);
	// An unknown provider name answers false.
	m_pEntityClass->FindVariable("label")->GetMetadata().SetMemberString("suggestion_name", "Anon_999!nothing");
	// The vector still holds the entry from the earlier call, so only the return value is checked.
	EXPECT_FALSE(Find("label")->GetGenericChoices(nullptr, Instance(), &provided));
}

TEST_F(KV3FGDAttributes, EditContextOverridesAnswerByKeyOrByCode)
{
	CKV3FGDToolAttr* locked = Find("locked");
	CToolEditContextQuery_String byKey("lookup");
	locked->GetEditContext(Instance(), &byKey);
	EXPECT_EQ(byKey.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_KEY_NAME);
	EXPECT_STREQ(byKey.m_sKeyText.Get(), "label");
	// A key answer carries the key twice, as text and as token, and both must name the same key.
	EXPECT_EQ(byKey.m_KeyToken, CUtlStringToken("label"));

	CToolEditContextQuery_String byCode("script");
	locked->GetEditContext(Instance(), &byCode);
	EXPECT_EQ(byCode.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_CODE);
	EXPECT_STREQ(byCode.m_sAnswerType.Get(), "code");
	EXPECT_STREQ(byCode.m_sAnswerText.Get(), "return 1");

	CToolEditContextQuery_String unknown("other");
	locked->GetEditContext(Instance(), &unknown);
	EXPECT_EQ(unknown.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_NONE);
	// Only text queries are answered.
	CToolEditContextQuery_Base base;
	// There is nothing to compare on a base query: the call only has to return without treating it
	// as a text query.
	locked->GetEditContext(Instance(), &base);
}

TEST_F(KV3FGDAttributes, MetadataButtonsColoursAndIcons)
{
	KeyValues3& metadata = m_pEntityClass->FindVariable("label")->GetMetadata();
	KeyValues3 extra;
	ASSERT_TRUE(kv3fgdtest::ParseKV3(R"({
		bindable_command_buttons =
		[
			{ button_zone = "RIGHT" applicable_to = "ARRAY_PARENT_ONLY" target = "t" command = "c" icon = "i" desc = "d" },
			{ button_zone = "nowhere" }
		]
		default_color = [ 300, -5, 7 ]
		icon = "tools/label"
	})",
		extra));
	// Copying member by member adds these three entries and leaves the rest of the label's
	// metadata in place.
	for (int m = 0; m < extra.GetMemberCount(); ++m)
		metadata.SetMemberCopy(extra.GetMemberName(m), *extra.GetMember(m));

	CKV3FGDToolAttr* label = Find("label");
	CUtlVector<ToolAttrCommandDescription_t> commands;
	label->GetCustomCommands(Instance(), &commands);
	ASSERT_EQ(commands.Count(), 2);
	EXPECT_EQ(commands[0].m_nButtonZone, TOOLATTR_BUTTON_ZONE_RIGHT);
	EXPECT_EQ(commands[0].m_nApplicableTo, TOOLATTR_APPLICABLE_ARRAY_PARENT_ONLY);
	EXPECT_STREQ(commands[0].m_Target.String(), "t");
	EXPECT_STREQ(commands[0].m_Command.String(), "c");
	EXPECT_STREQ(commands[0].m_sIcon.Get(), "i");
	EXPECT_STREQ(commands[0].m_sDescription.Get(), "d");
	// An unrecognised zone text gives NONE but does not drop the button, which is why two commands
	// are counted above.
	EXPECT_EQ(commands[1].m_nButtonZone, TOOLATTR_BUTTON_ZONE_NONE);

	Color colour;
	ASSERT_TRUE(label->GetDefaultColor(Instance(), &colour));
	// Channels are clamped to 0..255 and a missing alpha is opaque: 300 becomes 255, -5 becomes 0,
	// 7 stays and alpha is 255.
	EXPECT_EQ(colour.GetRawColor(), Color(255, 0, 7, 255).GetRawColor());
	EXPECT_FALSE(Find("count")->GetDefaultColor(Instance(), &colour));
	CUtlString icon;
	ASSERT_TRUE(label->GetIcon(&icon));
	EXPECT_STREQ(icon.Get(), "tools/label");
	EXPECT_FALSE(Find("count")->GetIcon(&icon));
}
