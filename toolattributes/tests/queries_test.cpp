// Property queries, hooks, commands, edit contexts, choices and the attribute-layer helpers.
#include "testowners.h"

#include <gtest/gtest.h>

namespace
{
using IntAttr_t = CConcreteToolAttrGetSet<int32, CTestOwner>;

// Each test builds its own attribute here and then sets hooks on it, so nothing leaks into the
// shared set behind TestOwnerAttributes(). The name matters: it comes back in change events such
// as "changing:Commands" and in help ids.
IntAttr_t MakeIntAttr(const char* name)
{
	return IntAttr_t(name, [](CTestOwner* o) { return o->m_Int; }, [](CTestOwner* o, int32 v) { o->m_Int = v; });
}

// Copies the owner's handle and swaps just the type token. The object pointer still refers to the
// live owner, so the token mismatch alone is what sends a query down its no-owner path.
HToolAttrTableInstance OtherClass(CTestOwner& owner)
{
	HToolAttrTableInstance other = owner.Instance();
	other.m_nTypeToken = ToolAttrTypeToken("SomeOtherClass");
	return other;
}

// One row of the access-state table. Rows are brace-initialised by position, so the order of these
// fields must match the rows below.
struct AccessCase_t
{
	int32 m_nState;
	bool m_bStatic;
	bool m_bWritable;
	bool m_bSuppressed;
};

class ToolAttrAccessStateTest : public testing::TestWithParam<AccessCase_t>
{
};

// The state travels through m_Int, so whichever hook is installed simply returns the row's number.
// State 1 blocks writing even though the attribute has a setter; state 2 suppresses it but leaves
// it writable.
TEST_P(ToolAttrAccessStateTest, StateOneIsReadOnlyAndTwoIsSuppressed)
{
	const AccessCase_t& c = GetParam();
	CTestOwner owner;
	owner.m_Int = c.m_nState;
	IntAttr_t attribute = MakeIntAttr("State");
	// Just one of the two hooks is set per row, so each form is proved without help from the
	// other. The static form here also accepts a null owner and answers 0, the plain writable
	// state.
	if (c.m_bStatic)
		attribute.m_pfnGetAccessStateStatic = [](CTestOwner* o) { return o ? o->m_Int : 0; };
	else
		attribute.m_pfnGetAccessState = [](CTestOwner* o) { return o->m_Int; };
	EXPECT_EQ(attribute.IsWritable(owner.Instance()), c.m_bWritable);
	EXPECT_EQ(attribute.IsSuppressed(owner.Instance()), c.m_bSuppressed);
	// No access state affects the hidden-by-default answer; that has its own member and hook.
	EXPECT_FALSE(attribute.IsHiddenByDefault(owner.Instance()));
}

// The first three rows use the per-owner hook and the last three the static one, with the same
// expectations. A new state needs a row for each form.
INSTANTIATE_TEST_SUITE_P(ToolAttributes, ToolAttrAccessStateTest,
	testing::Values(AccessCase_t{0, false, true, false}, AccessCase_t{1, false, false, false},
		AccessCase_t{2, false, true, true}, AccessCase_t{0, true, true, false}, AccessCase_t{1, true, false, false},
		AccessCase_t{2, true, true, true}));

// The steps share one attribute and owner, so hooks and values set early still apply later unless
// they are cleared. Reordering them changes what each expectation proves.
TEST(ToolAttrQueries, WritableAndSuppressedFollowTheirRules)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Rules");
	attribute.m_pfnIsWritable = [](CTestOwner* o) { return o->m_Bool; };
	// Relies on a new CTestOwner starting with m_Bool false.
	EXPECT_FALSE(attribute.IsWritable(owner.Instance()));
	owner.m_Bool = true;
	EXPECT_TRUE(attribute.IsWritable(owner.Instance()));
	// Without an owner the hook is skipped.
	owner.m_Bool = false;
	EXPECT_TRUE(attribute.IsWritable(OtherClass(owner)));

	// A missing setter outranks the hook: even with m_pfnIsWritable answering true, an attribute
	// that cannot be set is not writable.
	IntAttr_t noSetter("NoSetter", [](CTestOwner* o) { return o->m_Int; }, nullptr);
	noSetter.m_pfnIsWritable = [](CTestOwner*) { return true; };
	EXPECT_FALSE(noSetter.IsWritable(owner.Instance()));

	attribute.m_pfnIsSuppressed = [](CTestOwner* o) { return o->m_Int == 5; };
	EXPECT_FALSE(attribute.IsSuppressed(owner.Instance()));
	owner.m_Int = 5;
	EXPECT_TRUE(attribute.IsSuppressed(owner.Instance()));
	// m_Int is still 5, so the old hook would go on answering true. Clearing it makes the next
	// result come from the attribute-aware hook alone.
	attribute.m_pfnIsSuppressed = nullptr;
	attribute.m_pfnIsSuppressedForAttribute = [](CTestOwner*, const IBaseToolAttr* a) {
		return std::strcmp(a->GetName(), "Rules") == 0;
	};
	EXPECT_TRUE(attribute.IsSuppressed(owner.Instance()));
	// The name still matches "Rules", so false here shows that the hook was not asked.
	EXPECT_FALSE(attribute.IsSuppressed(OtherClass(owner)));
	attribute.m_pfnIsSuppressedForAttribute = nullptr;
	// Both suppression hooks are null by now, so the flag alone gives the answer, and it needs no
	// matching owner.
	attribute.m_nAttributeFlags = TOOLATTR_FLAG_SUPPRESSED;
	EXPECT_TRUE(attribute.IsSuppressed(OtherClass(owner)));

	attribute.m_bHiddenByDefault = true;
	EXPECT_TRUE(attribute.IsHiddenByDefault(owner.Instance()));
	// With an owner the hook overrides the member, true becoming false. Without one the member's
	// true stands again.
	attribute.m_pfnIsHiddenByDefault = [](CTestOwner*) { return false; };
	EXPECT_FALSE(attribute.IsHiddenByDefault(owner.Instance()));
	EXPECT_TRUE(attribute.IsHiddenByDefault(OtherClass(owner)));
}

// Display names are looked up in the order m_pfnGetDisplayName, m_pfnGetDisplayNameText,
// m_DisplayName. Each source is added while the weaker ones stay set, so every new result also
// proves precedence.
TEST(ToolAttrQueries, TextsComeFromHooksThenMembers)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Texts");
	CUtlString out = "previous";
	attribute.GetDisplayName(owner.Instance(), &out);
	// With no source at all the output is still overwritten, so a caller's old text does not
	// survive.
	EXPECT_STREQ(out.Get(), "");
	attribute.m_DisplayName = "Shown";
	attribute.GetDisplayName(owner.Instance(), &out);
	EXPECT_STREQ(out.Get(), "Shown");
	attribute.m_pfnGetDisplayNameText = [](CTestOwner*) { return "From Text Hook"; };
	attribute.GetDisplayName(owner.Instance(), &out);
	EXPECT_STREQ(out.Get(), "From Text Hook");
	attribute.m_pfnGetDisplayName = [](CTestOwner*, CUtlString* o) { *o = "From Hook"; };
	attribute.GetDisplayName(owner.Instance(), &out);
	EXPECT_STREQ(out.Get(), "From Hook");
	attribute.GetDisplayName(OtherClass(owner), &out);
	// Both hooks are still installed; without an owner the lookup drops past them to the member.
	EXPECT_STREQ(out.Get(), "Shown");

	attribute.m_Description = "Help";
	attribute.GetDescription(owner.Instance(), &out);
	EXPECT_STREQ(out.Get(), "Help");
	attribute.m_pfnGetDescription = [](CTestOwner*, CUtlString* o) { *o = "Hooked help"; };
	attribute.GetDescription(owner.Instance(), &out);
	EXPECT_STREQ(out.Get(), "Hooked help");

	// Naming gives the embedded-property help path.
	EXPECT_STREQ(attribute.GetOwnerClassName(), "CAttrTestOwner");
	EXPECT_STREQ(attribute.GetHelpContextName(), "dravik_embedded_properties");
	EXPECT_STREQ(attribute.GetHelpId(), "EmbeddedProperty.CAttrTestOwner.Texts");
	CUtlString context, id;
	EXPECT_TRUE(attribute.GetHelpInfo(&context, &id));
	EXPECT_STREQ(id.Get(), "EmbeddedProperty.CAttrTestOwner.Texts");
	// With the third argument empty there is no help to offer. GetHelpInfo then returns false and
	// also clears both outputs, which is why id no longer holds the path from the earlier call.
	attribute.SetNames("Texts", "CAttrTestOwner", "");
	EXPECT_FALSE(attribute.GetHelpInfo(&context, &id));
	EXPECT_STREQ(context.Get(), "");
	EXPECT_STREQ(id.Get(), "");

	// GetIcon differs from the text getters: when it returns false it leaves the output as it was.
	CUtlString icon = "kept";
	EXPECT_FALSE(attribute.GetIcon(&icon));
	EXPECT_STREQ(icon.Get(), "kept");
	attribute.m_IconName = "gear";
	EXPECT_TRUE(attribute.GetIcon(&icon));
	EXPECT_STREQ(icon.Get(), "gear");
	EXPECT_STREQ(attribute.GetEditorWidget(), "");
	// The widget name is read from the "editor" metadata key, and is an empty string while that
	// key is absent.
	attribute.AppendMetadataValue("editor", "Slider");
	EXPECT_STREQ(attribute.GetEditorWidget(), "Slider");
}

TEST(ToolAttrQueries, DefaultColourFromMemberOrHook)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Colour");
	// A recognisable starting colour, so the comparison after the second query can show that the
	// output was written.
	Color out(1, 2, 3, 4);
	EXPECT_FALSE(attribute.GetDefaultColor(owner.Instance(), &out));
	attribute.m_pfnGetDefaultColor = [](CTestOwner* o) { return o->m_Color; };
	owner.m_Color = Color(0, 0, 0, 0);
	// An all-zero colour from the hook means there is no default. The call returns false but has
	// still copied the zeros into out.
	EXPECT_FALSE(attribute.GetDefaultColor(owner.Instance(), &out));
	EXPECT_TRUE(ToolAttrDefaultEqual(out, Color(0, 0, 0, 0)));
	// One non-zero component is enough to count as a colour; here just alpha is 1.
	owner.m_Color = Color(0, 0, 0, 1);
	EXPECT_TRUE(attribute.GetDefaultColor(owner.Instance(), &out));
	// The member path needs no owner. The test sets no member colour, so the white it expects is
	// the attribute's own initial value.
	attribute.m_bHasDefaultColor = true;
	EXPECT_TRUE(attribute.GetDefaultColor(OtherClass(owner), &out));
	EXPECT_TRUE(ToolAttrDefaultEqual(out, Color(255, 255, 255, 255)));
}

TEST(ToolAttrQueries, ConditionsAndOverrideStateNeedAnOwner)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Cond");
	EXPECT_FALSE(attribute.QueryOwnerCondition(owner.Instance(), 1, 2));
	// Passes both arguments through: 1 + 1 == 2 gives true. The same arguments with a mismatched
	// owner give false, so the hook was skipped rather than consulted.
	attribute.m_pfnTest = [](CTestOwner*, uintptr_t a, uintptr_t b) { return a + 1 == b; };
	EXPECT_TRUE(attribute.QueryOwnerCondition(owner.Instance(), 1, 2));
	EXPECT_FALSE(attribute.QueryOwnerCondition(OtherClass(owner), 1, 2));
	attribute.m_pfnTestWithAttribute = [](CTestOwner*, const IBaseToolAttr* a) { return a != nullptr; };
	EXPECT_TRUE(attribute.QueryAttributeCondition(owner.Instance()));
	// Returning the name's length proves that the attribute itself reaches the hook: "Cond" gives
	// 4. Without an owner the state is 0.
	attribute.m_pfnGetOverrideState = [](CTestOwner*, const IBaseToolAttr* a) { return int32(std::strlen(a->GetName())); };
	EXPECT_EQ(attribute.GetOverrideState(owner.Instance()), 4);
	EXPECT_EQ(attribute.GetOverrideState(OtherClass(owner)), 0);
}

TEST(ToolAttrCommands, FixedCommandsAreListedAndRun)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Commands");
	// AddToTail returns the new index. Finish filling this entry before adding another, because
	// growing the vector may move its elements and leave the reference dangling.
	ToolAttrCustomCommand_t<CTestOwner>& first = attribute.m_CustomCommands[attribute.m_CustomCommands.AddToTail()];
	first.m_sDescription = "Reset";
	first.m_nButtonZone = TOOLATTR_BUTTON_ZONE_RIGHT;
	first.m_pfnRun = [](CTestOwner*) { return false; };
	ToolAttrCustomCommand_t<CTestOwner>& second = attribute.m_CustomCommands[attribute.m_CustomCommands.AddToTail()];
	second.m_sIcon = "wand";
	second.m_pfnRunInChange = [](CTestOwner* o) {
		o->m_Int = 77;
		return true;
	};

	CUtlVector<ToolAttrCommandDescription_t> listed;
	// Listing works without a matching owner. Command names are generated from the position in the
	// vector, so inserting or reordering entries changes the name that runs each one.
	attribute.GetCustomCommands(OtherClass(owner), &listed);
	ASSERT_EQ(listed.Count(), 2);
	EXPECT_STREQ(listed[0].m_sCommandName.Get(), "_CustomCommand0");
	EXPECT_STREQ(listed[0].m_sDescription.Get(), "Reset");
	EXPECT_EQ(listed[0].m_nButtonZone, TOOLATTR_BUTTON_ZONE_RIGHT);
	EXPECT_STREQ(listed[1].m_sCommandName.Get(), "_CustomCommand1");
	EXPECT_STREQ(listed[1].m_sIcon.Get(), "wand");

	// The event log is global and may hold entries from earlier work, so it is emptied before
	// anything is compared.
	g_TestEvents.clear();
	// m_pfnRun is called outside any change, so no events appear. The 2 says the name was
	// recognised although the hook returned false.
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "_CustomCommand0"), 2);
	EXPECT_EQ(TakeEvents(), "");
	// m_pfnRunInChange is wrapped in a changing/changed pair, and its true comes back as 1.
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "_CustomCommand1"), 1);
	EXPECT_EQ(owner.m_Int, 77);
	EXPECT_EQ(TakeEvents(), "changing:Commands changed:Commands");
	// The index is valid, so the name still counts as recognised and the answer is 2 rather than
	// 0, even with no owner to run on.
	EXPECT_EQ(attribute.ExecuteCustomCommand(OtherClass(owner), "_CustomCommand1"), 2);
	g_TestEvents.clear();
	// 0 means the name is not one of this attribute's commands: an index past the two entries, a
	// prefix without a number, or another name altogether.
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "_CustomCommand5"), 0);
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "_CustomCommand"), 0);
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "Other"), 0);
	// An entry with no run hook at index 2. It is recognised, so running it answers 2. The add may
	// move the vector, so first and second must not be used after this.
	ToolAttrCustomCommand_t<CTestOwner>& bare = attribute.m_CustomCommands[attribute.m_CustomCommands.AddToTail()];
	(void)bare;
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "_CustomCommand2"), 2);
}

// Names outside the numbered form go to the owner hooks, and the hook's own number is returned
// unchanged.
TEST(ToolAttrCommands, NamedCommandsGoToTheOwnerHooks)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Named");
	attribute.m_pfnExecuteCommandInChange = [](CTestOwner*, const IBaseToolAttr*, const char* name) {
		return std::strcmp(name, "scoped") == 0 ? 1 : 0;
	};
	attribute.m_pfnExecuteCommand = [](CTestOwner*, const IBaseToolAttr*, const char* name) {
		return std::strcmp(name, "direct") == 0 ? 2 : 0;
	};
	g_TestEvents.clear();
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "scoped"), 1);
	EXPECT_EQ(TakeEvents(), "changing:Named changed:Named");
	// The scoped hook declines but its change is still opened and closed; the direct hook answers.
	EXPECT_EQ(attribute.ExecuteCustomCommand(owner.Instance(), "direct"), 2);
	// TakeEvents also empties the log, so this pair belongs to the second call alone and not to
	// the "scoped" one.
	EXPECT_EQ(TakeEvents(), "changing:Named changed:Named");
	EXPECT_EQ(attribute.ExecuteCustomCommand(OtherClass(owner), "direct"), 0);
	g_TestEvents.clear();

	// Both request arguments arrive unchanged, 2 + 3 giving 5. Without an owner the result is 0.
	attribute.m_pfnRunRequest = [](CTestOwner*, const IBaseToolAttr*, uintptr_t a, uintptr_t b) { return int32(a + b); };
	EXPECT_EQ(attribute.ExecuteOwnerCommand(owner.Instance(), 2, 3), 5);
	EXPECT_EQ(attribute.ExecuteOwnerCommand(OtherClass(owner), 2, 3), 0);
}

// The query object carries the context name in and the answer out, so results are read from its
// fields after the call.
TEST(ToolAttrEditContexts, CodeBeforeKeyNamesAndOnlyTextQueries)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Contexts");
	attribute.m_CodeEditContexts.AddToTail(ToolAttrEditContextPair_t{"script", "return 1;"});
	// Shares the name "script" with the code entry. Code contexts win, so this value must not
	// appear in any answer.
	attribute.m_KeyNameEditContexts.AddToTail(ToolAttrEditContextPair_t{"script", "shadowed"});
	attribute.m_KeyNameEditContexts.AddToTail(ToolAttrEditContextPair_t{"target", "targetname"});

	CToolEditContextQuery_String code("script");
	attribute.GetEditContext(owner.Instance(), &code);
	EXPECT_EQ(code.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_CODE);
	EXPECT_STREQ(code.m_sAnswerType.Get(), "code");
	EXPECT_STREQ(code.m_sAnswerText.Get(), "return 1;");

	CToolEditContextQuery_String key("target");
	// Old text shows that the answer replaces m_sKeyText. The token has to be updated with it, or
	// the two would name different keys.
	key.m_sKeyText = "old";
	attribute.GetEditContext(owner.Instance(), &key);
	EXPECT_EQ(key.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_KEY_NAME);
	EXPECT_STREQ(key.m_sKeyText.Get(), "targetname");
	EXPECT_EQ(key.m_KeyToken, CUtlStringToken("targetname"));

	CToolEditContextQuery_String none("unknown");
	attribute.GetEditContext(owner.Instance(), &none);
	EXPECT_EQ(none.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_NONE);
	// "script" was answered above, so ANSWER_NONE here comes from the owner mismatch. Unlike the
	// command listing, these fixed entries do need an owner.
	CToolEditContextQuery_String noOwner("script");
	attribute.GetEditContext(OtherClass(owner), &noOwner);
	EXPECT_EQ(noOwner.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_NONE);
	CToolEditContextQuery_Base base;
	attribute.GetEditContext(owner.Instance(), &base); // not a text query: left alone, no crash
}

TEST(ToolAttrChoices, StaticListThenHookThenFunction)
{
	CTestOwner owner;
	IntAttr_t attribute = MakeIntAttr("Choices");
	CUtlVector<ToolAttrChoice_t<int32>> typed;
	EXPECT_FALSE(attribute.GetValueSuggestions(owner.Instance(), &typed));
	attribute.AddChoice("One", 1, "");
	EXPECT_EQ(attribute.GetEditorKind(), TOOLATTR_EDITOR_CHOICES);
	attribute.m_pfnGetChoicesStatic = [](CUtlVector<ToolAttrChoice_t<int32>>* out) {
		(*out)[out->AddToTail()].m_sLabel = "static";
	};
	ASSERT_TRUE(attribute.GetValueSuggestions(owner.Instance(), &typed));
	ASSERT_EQ(typed.Count(), 1); // the list answered; the function is not asked
	attribute.m_pfnGetChoices = [](CTestOwner*, CUtlVector<ToolAttrChoice_t<int32>>* out) {
		ToolAttrChoice_t<int32>& choice = (*out)[out->AddToTail()];
		choice.m_Value = 2;
		choice.m_sLabel = "Two";
	};
	// Cleared by hand so that the count of 2 covers this call alone: one row from the fixed list,
	// then one from the hook.
	typed.RemoveAll();
	ASSERT_TRUE(attribute.GetValueSuggestions(owner.Instance(), &typed));
	ASSERT_EQ(typed.Count(), 2);
	EXPECT_STREQ(typed[0].m_sLabel.Get(), "One");
	EXPECT_STREQ(typed[1].m_sLabel.Get(), "Two");
	// Without an owner the hook is not asked.
	typed.RemoveAll();
	ASSERT_TRUE(attribute.GetValueSuggestions(OtherClass(owner), &typed));
	EXPECT_EQ(typed.Count(), 1);

	// Text form: the output list is replaced whole.
	CUtlVector<ToolAttrGenericChoice_t> generic;
	generic.SetCount(5);
	ASSERT_TRUE(attribute.GetGenericChoices(nullptr, owner.Instance(), &generic));
	ASSERT_EQ(generic.Count(), 2);
	EXPECT_STREQ(generic[0].m_sValue.Get(), "1");
	EXPECT_STREQ(generic[1].m_sValue.Get(), "2");
	EXPECT_STREQ(generic[1].m_sLabel.Get(), "Two");

	// The leaf hook takes over completely: the fixed choice and m_pfnGetChoices are still set, yet
	// one row comes back. The first argument of GetGenericChoices reaches the hook as its context,
	// here text that it casts back and only reads.
	attribute.m_pfnGetLeafChoices = [](void* context, const HToolAttrTableInstance&, const IBaseToolAttr*,
										 CUtlVector<ToolAttrGenericChoice_t>* out) {
		(*out)[out->AddToTail()].m_sValue = static_cast<const char*>(context);
	};
	generic.RemoveAll();
	ASSERT_TRUE(attribute.GetGenericChoices(const_cast<char*>("leaf"), owner.Instance(), &generic));
	ASSERT_EQ(generic.Count(), 1);
	EXPECT_STREQ(generic[0].m_sValue.Get(), "leaf");
}

// The value text is the enumerator's name, the label is a spaced form of it, and the number is
// kept separately. No choices are added by this test.
TEST(ToolAttrChoices, EnumerationsOfferTheirRowsByName)
{
	CTestOwner owner;
	CUtlVector<ToolAttrGenericChoice_t> generic;
	ASSERT_TRUE(TestOwnerAttributes().m_Hull.GetGenericChoices(nullptr, owner.Instance(), &generic));
	ASSERT_EQ(generic.Count(), 3);
	EXPECT_STREQ(generic[0].m_sValue.Get(), "SingleHull");
	EXPECT_STREQ(generic[1].m_sValue.Get(), "HullPerMesh");
	EXPECT_STREQ(generic[2].m_sValue.Get(), "HullPerElement");
	EXPECT_STREQ(generic[2].m_sLabel.Get(), "Hull Per Element");
	EXPECT_EQ(generic[2].m_nNumericValue, 2);
	EXPECT_EQ(TestOwnerAttributes().m_Hull.GetEditorKind(), TOOLATTR_EDITOR_CHOICES);
}

// Whichever of range or choices is set first fixes the editor kind; a later call of the other sort
// does not change it.
TEST(ToolAttrChoices, EditorKindIsSetOnce)
{
	IntAttr_t ranged = MakeIntAttr("Ranged");
	ranged.SetIntRange(3, 64, 0);
	EXPECT_EQ(ranged.GetEditorKind(), TOOLATTR_EDITOR_RANGE);
	ranged.AddChoice("ignored", 1, "");
	// The late choice is dropped, not stored and hidden.
	EXPECT_EQ(ranged.m_Choices.Count(), 0);
	EXPECT_EQ(ranged.GetEditorKind(), TOOLATTR_EDITOR_RANGE);
	ASSERT_NE(ranged.GetIntRange(), nullptr);
	EXPECT_EQ(ranged.GetIntRange()->m_Max, 64);
	EXPECT_EQ(ranged.GetFloatRange(), nullptr);

	IntAttr_t chosen = MakeIntAttr("Chosen");
	chosen.AddChoice("A", 0, "");
	chosen.SetIntRange(0, 10, 1);
	EXPECT_EQ(chosen.GetEditorKind(), TOOLATTR_EDITOR_CHOICES);
	// A range is offered only through the getter for its number type: m_Float answers as float and
	// not as int, while m_ByteEnum has an int range. m_Hull, edited by choices, has no int range.
	EXPECT_EQ(TestOwnerAttributes().m_Float.GetIntRange(), nullptr);
	EXPECT_NE(TestOwnerAttributes().m_Float.GetFloatRange(), nullptr);
	EXPECT_EQ(TestOwnerAttributes().m_Hull.GetIntRange(), nullptr);
	EXPECT_NE(TestOwnerAttributes().m_ByteEnum.GetIntRange(), nullptr);
}

TEST(ToolAttrKinds, ValueKindsAndTypeEditors)
{
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// The rows point at the shared attributes, so this test only queries them. m_Hull reports a
	// string because its values are names, whereas m_ByteEnum reports an int.
	const struct
	{
		IBaseToolAttr* m_pAttribute;
		ToolAttrValueKind_t m_nKind;
		const char* m_pszTypeEditor;
	} cases[] = {{&a.m_Bool, TOOLATTR_VALUE_BOOL, ""}, {&a.m_Int, TOOLATTR_VALUE_INT, ""},
		{&a.m_Byte, TOOLATTR_VALUE_INT, ""}, {&a.m_ByteEnum, TOOLATTR_VALUE_INT, ""},
		{&a.m_U64, TOOLATTR_VALUE_UINT64, ""}, {&a.m_Float, TOOLATTR_VALUE_FLOAT, ""},
		{&a.m_Vec3, TOOLATTR_VALUE_VECTOR, ""}, {&a.m_Vec2, TOOLATTR_VALUE_VECTOR2, ""},
		{&a.m_Vec4, TOOLATTR_VALUE_VECTOR4, ""}, {&a.m_Angles, TOOLATTR_VALUE_ANGLES, ""},
		{&a.m_Color, TOOLATTR_VALUE_COLOR, ""}, {&a.m_Str, TOOLATTR_VALUE_STRING, ""},
		{&a.m_Hull, TOOLATTR_VALUE_STRING, ""}, {&a.m_IntArray, TOOLATTR_VALUE_ARRAY, ""},
		{&a.m_FixedEnums, TOOLATTR_VALUE_ARRAY, ""}, {&a.m_Record, TOOLATTR_VALUE_STRUCT, ""},
		{&a.m_Range, TOOLATTR_VALUE_CUSTOM, "RangeEditor()"}, {&a.m_Curve, TOOLATTR_VALUE_CUSTOM, "CurveEditor()"}};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.m_pAttribute->GetValueKind(), c.m_nKind) << c.m_pAttribute->GetName();
		EXPECT_STREQ(c.m_pAttribute->GetTypeEditorName(), c.m_pszTypeEditor) << c.m_pAttribute->GetName();
		// Arrays and structs have no single value, so AsValue is null for them. Custom kinds do
		// have one. A struct gives null from both AsValue and AsArray.
		const bool hasValue = c.m_nKind != TOOLATTR_VALUE_ARRAY && c.m_nKind != TOOLATTR_VALUE_STRUCT;
		EXPECT_EQ(c.m_pAttribute->AsValue() != nullptr, hasValue) << c.m_pAttribute->GetName();
		EXPECT_EQ(c.m_pAttribute->AsArray() != nullptr, c.m_nKind == TOOLATTR_VALUE_ARRAY) << c.m_pAttribute->GetName();
	}
	CTestOwner owner;
	// An int has no nested table, so the handle is invalid and its object, type name and token are
	// all cleared.
	EXPECT_FALSE(a.m_Int.GetSubTableInstance(owner.Instance()).IsValid());
	const HToolAttrTableInstance invalid = a.m_Int.GetSubTableInstance(owner.Instance());
	EXPECT_EQ(invalid.m_pObject, nullptr);
	EXPECT_EQ(invalid.m_pszTypeName, nullptr);
	EXPECT_EQ(invalid.m_nTypeToken, 0u);
	EXPECT_TRUE(a.m_Str.IsValueEmpty(owner.Instance()));
	EXPECT_TRUE(a.m_Curve.IsValueEmpty(owner.Instance()));
	EXPECT_FALSE(a.m_Int.IsValueEmpty(owner.Instance()));
}

TEST(ToolAttrTables, FindByNameIsExactAndRecordHandlesKeepTheRoot)
{
	CTestOwner owner;
	// The handle points at the nested record but keeps the owner's notify root, so the link back
	// to the outer object is not lost.
	const HToolAttrTableInstance sub = TestOwnerAttributes().m_Record.GetSubTableInstance(owner.Instance());
	ASSERT_TRUE(sub.IsValid());
	EXPECT_EQ(sub.m_pNotifyRoot, &owner.m_Root);
	EXPECT_STREQ(sub.m_pszTypeName, "CAttrTestRecord");
	EXPECT_EQ(sub.m_pObject, &owner.m_Record);
	EXPECT_NE(ToolAttrTable_FindAttributeByName(sub, "Float"), nullptr);
	// Lookup is case-sensitive, and an empty or null name yields null.
	EXPECT_EQ(ToolAttrTable_FindAttributeByName(sub, "float"), nullptr);
	EXPECT_EQ(ToolAttrTable_FindAttributeByName(sub, ""), nullptr);
	EXPECT_EQ(ToolAttrTable_FindAttributeByName(sub, nullptr), nullptr);
	const HToolAttrTableInstance resolved = sub.m_pTable->ResolveInstance(sub);
	EXPECT_EQ(resolved.m_pTable, CDefaultToolAttrTableForStruct<CTestRecord>::Get());
	// The record's table rejects the owner's handle because it describes another type.
	EXPECT_FALSE(sub.m_pTable->ResolveInstance(owner.Instance()).IsValid());
	EXPECT_TRUE(ToolAttrHasValueKind(&TestOwnerAttributes().m_Record, TOOLATTR_VALUE_STRUCT));
	EXPECT_FALSE(ToolAttrHasValueKind(nullptr, TOOLATTR_VALUE_STRUCT));
}

// A record whose one attribute has a name of string token 0: a name is a name whatever it hashes to.
struct CZeroTokenNameRecord
{
	static const char* ToolAttrTypeName() { return "CAttrTestZeroTokenName"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
	{
		// A function-local static is built once, on the first call, and outlives the vector, so
		// the pointer handed out stays valid.
		static CConcreteToolAttrGetSet<int32, CZeroTokenNameRecord> s_Value("akwfro4n",
			[](CZeroTokenNameRecord* r) { return r->m_Value; }, [](CZeroTokenNameRecord* r, int32 v) { r->m_Value = v; });
		out->AddToTail(&s_Value);
	}
	int32 m_Value = 0;
};

TEST(ToolAttrTables, FindByNameFindsANameWhoseTokenIsZero)
{
	// Guards the premise: if the hash ever gave this name a non-zero token, the rest would pass
	// without testing the zero case.
	ASSERT_FALSE(CUtlStringToken("akwfro4n").IsValid());
	CZeroTokenNameRecord record;
	HToolAttrTableInstance instance;
	instance.m_pszTypeName = CZeroTokenNameRecord::ToolAttrTypeName();
	// The handle is filled in by hand, so the token has to be made from the same type name as the
	// text field and the table must be the one for this record.
	instance.m_nTypeToken = ToolAttrTypeToken(CZeroTokenNameRecord::ToolAttrTypeName());
	instance.m_pObject = &record;
	instance.m_pTable = CDefaultToolAttrTableForStruct<CZeroTokenNameRecord>::Get();
	IBaseToolAttr* found = instance.m_pTable->FindAttribute(instance, "akwfro4n");
	ASSERT_NE(found, nullptr);
	EXPECT_STREQ(found->GetName(), "akwfro4n");
	// One character short must find nothing, so a zero token does not act as a wildcard.
	EXPECT_EQ(ToolAttrTable_FindAttributeByName(instance, "akwfro4"), nullptr);
}

// Two parts are read as min and max; with three, the first is a mode word and the last two are the
// limits. Only "biased", in either case, sets the flag. One part or four leave min and max alone.
TEST(ToolAttrTables, RangeTextSplits)
{
	const struct
	{
		const char* m_pszText;
		const char* m_pszMin;
		const char* m_pszMax;
		bool m_bBiased;
	} cases[] = {{"biased 0 10", "0", "10", true}, {"BIASED 1 2", "1", "2", true}, {"0 10", "0", "10", false},
		{"linear 0 10", "0", "10", false}, {"5", "unchanged", "unchanged", false},
		{"1 2 3 4", "unchanged", "unchanged", false}};
	for (const auto& c : cases)
	{
		CUtlString min = "unchanged", max = "unchanged";
		// Starts true so that a false result proves the flag was written. For "5" the limits keep
		// "unchanged" while the flag still becomes false.
		bool biased = true;
		ParseAttributeRangeText(c.m_pszText, &min, &max, &biased);
		EXPECT_STREQ(min.Get(), c.m_pszMin) << c.m_pszText;
		EXPECT_STREQ(max.Get(), c.m_pszMax) << c.m_pszText;
		EXPECT_EQ(biased, c.m_bBiased) << c.m_pszText;
	}
}

TEST(ToolAttrTables, MetadataGoesToTheInnermostStackedTable)
{
	IntAttr_t attribute = MakeIntAttr("Meta");
	attribute.AppendMetadataValue("allow_linking", true);
	attribute.AppendMetadataValue("sort", int32(3));
	EXPECT_TRUE(attribute.m_Metadata.FindMemberNoHint("allow_linking")->GetBool());
	EXPECT_EQ(attribute.m_Metadata.FindMemberNoHint("sort")->GetInt32(), 3);

	// The stack will hold a raw pointer to this local table, so it must stay alive for as long as
	// values are appended through it.
	KeyValues3 inner(KV3_TYPE_TABLE);
	KeyValues3* stack = attribute.m_Metadata.SetMemberNull("__current_metadata_table_stack");
	// A stack that exists but has no entries must act like no stack: the value lands in m_Metadata
	// itself.
	stack->SetArrayElementCount(0);
	attribute.AppendMetadataValue("outer_while_empty", "yes");
	EXPECT_NE(attribute.m_Metadata.FindMemberNoHint("outer_while_empty"), nullptr);
	stack->SetArrayElementCount(1);
	stack->GetArrayElement(0)->SetPointer(&inner);
	attribute.AppendMetadataValue("editor", "Nested");
	EXPECT_STREQ(inner.GetMemberString("editor"), "Nested");
	// GetEditorWidget reads the attribute's own table, so an "editor" value written to the nested
	// one does not show up here.
	EXPECT_STREQ(attribute.GetEditorWidget(), "");
}
} // namespace
