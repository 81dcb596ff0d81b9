// Typed variables: the stored form of each default, the form handed to the variable table, the kinds and value types
// the node's parameters are built from, and the resource-name and enum defaults a file may get wrong.
#include "smartproptesthelpers.h"

#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropparameter.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace smartproptest;

namespace
{
// Saves a variable into a class table and returns that table.
KeyValues3 SaveToValue(const CSmartPropVariable& variable)
{
	KeyValues3 value;
	CKV3TransferSaveContext context;
	// The table has to be prepared before it is pushed, since Save writes its members into the
	// value on top of the context's stack; the pop below balances the push.
	context.PrepareClassTable(&value, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, variable.GetClassNameText());
	context.PushValue(&value);
	variable.Save(&context);
	context.PopValue();
	return value;
}

// One row per variable class: how its default looks in a saved file, how it looks when handed on,
// and the two numbers that describe it to a parameter.
struct TypedCase_t
{
	// A maker rather than an object, so the loop creates the variable itself and owns it for one
	// pass.
	std::function<std::unique_ptr<CSmartPropVariable>()> m_Make;
	KV3BasicType_t m_nSavedType;
	KV3SubType_t m_nSavedSubType;
	KV3SubType_t m_nDefaultSubType; // of the value slot 6 writes (same basic type as saved)
	// In the table below 0 is a plain value, 1 a material group, 2 a model, 3 a material, 4 an
	// enum and 5 a surface property.
	int32 m_nKind;
	// Tells how the value is stored, apart from its kind: names, enums and plain strings all share
	// 1, while the three vector sizes have 5, 6 and 7.
	int32 m_nValueType;
	const char* m_pszSaved; // text of the saved "m_DefaultValue" of a table without one
};

// Erases the concrete type so that different classes fit in one table. The object is later deleted
// through the base pointer, which requires a virtual destructor in the base.
template <class T>
std::function<std::unique_ptr<CSmartPropVariable>()> Make()
{
	return [] { return std::unique_ptr<CSmartPropVariable>(new T); };
}
} // namespace

TEST(SmartPropVariables, EachTypeSavesAndHandsOnItsDefaultInItsOwnForm)
{
	// Saved and handed-on forms differ for angles and vectors: the file gets a plain array, while
	// the handed-on value carries a subtype such as KV3_SUBTYPE_QANGLE. Colors keep COLOR32 in
	// both.
	const TypedCase_t cases[] = {
		{Make<CSmartPropVariable_Angles>(), KV3_TYPE_ARRAY, KV3_SUBTYPE_ARRAY, KV3_SUBTYPE_QANGLE, 0, 9, "[ 0.0, 0.0, 0.0 ]"},
		{Make<CSmartPropVariable_Bool>(), KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, KV3_SUBTYPE_BOOL8, 0, 2, "false"},
		{Make<CSmartPropVariable_Color>(), KV3_TYPE_ARRAY, KV3_SUBTYPE_COLOR32, KV3_SUBTYPE_COLOR32, 0, 8, "[ 0, 0, 0, 0 ]"},
		{Make<CSmartPropVariable_Float>(), KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32, KV3_SUBTYPE_FLOAT32, 0, 4, "0.0"},
		{Make<CSmartPropVariable_Int>(), KV3_TYPE_INT, KV3_SUBTYPE_INT32, KV3_SUBTYPE_INT32, 0, 3, "0"},
		{Make<CSmartPropVariable_Material>(), KV3_TYPE_STRING, KV3_SUBTYPE_RESOURCE_NAME, KV3_SUBTYPE_RESOURCE_NAME, 3, 1,
			"resource_name:\"\""},
		{Make<CSmartPropVariable_MaterialGroup>(), KV3_TYPE_STRING, KV3_SUBTYPE_STRING, KV3_SUBTYPE_STRING, 1, 1, "\"\""},
		{Make<CSmartPropVariable_Model>(), KV3_TYPE_STRING, KV3_SUBTYPE_RESOURCE_NAME, KV3_SUBTYPE_RESOURCE_NAME, 2, 1,
			"resource_name:\"\""},
		{Make<CSmartPropVariable_String>(), KV3_TYPE_STRING, KV3_SUBTYPE_STRING, KV3_SUBTYPE_STRING, 0, 1, "\"\""},
		{Make<CSmartPropVariable_SurfaceProperty>(), KV3_TYPE_STRING, KV3_SUBTYPE_STRING, KV3_SUBTYPE_STRING, 5, 1, "\"\""},
		{Make<CSmartPropVariable_Vector2D>(), KV3_TYPE_ARRAY, KV3_SUBTYPE_ARRAY, KV3_SUBTYPE_VECTOR2D, 0, 5, "[ 0.0, 0.0 ]"},
		{Make<CSmartPropVariable_Vector3D>(), KV3_TYPE_ARRAY, KV3_SUBTYPE_ARRAY, KV3_SUBTYPE_VECTOR, 0, 6, "[ 0.0, 0.0, 0.0 ]"},
		{Make<CSmartPropVariable_Vector4D>(), KV3_TYPE_ARRAY, KV3_SUBTYPE_ARRAY, KV3_SUBTYPE_VECTOR4D, 0, 7,
			"[ 0.0, 0.0, 0.0, 0.0 ]"},
		{Make<CSmartPropVariable_ApplyColorMode>(), KV3_TYPE_STRING, KV3_SUBTYPE_STRING, KV3_SUBTYPE_STRING, 4, 1,
			"\"MULTIPLY_OBJECT\""},
	};
	for (const TypedCase_t& c : cases)
	{
		std::unique_ptr<CSmartPropVariable> variable = c.m_Make();
		const char* name = variable->GetClassNameText();
		// The table names no default, so what is saved below comes from the class itself, and
		// leaving it out must not be reported as an error.
		EXPECT_EQ(LoadFromText(*variable, "{ m_VariableName = \"v\" }"), "") << name;
		KeyValues3 saved = SaveToValue(*variable);
		const KeyValues3* member = saved.FindMemberNoHint("m_DefaultValue");
		ASSERT_NE(member, nullptr) << name;
		EXPECT_EQ(member->GetType(), c.m_nSavedType) << name;
		EXPECT_EQ(member->GetSubType(), c.m_nSavedSubType) << name;
		// ToText ends its output with a line break, hence the one added to the expected text.
		EXPECT_EQ(ToText(*member), std::string(c.m_pszSaved) + "\n") << name;

		KeyValues3 handed;
		// Filled beforehand so that a WriteDefaultValue that leaves its target alone is caught,
		// even for the string types, whose default is empty text.
		handed.SetString("stale");
		variable->WriteDefaultValue(&handed);
		EXPECT_EQ(handed.GetType(), c.m_nSavedType) << name;
		EXPECT_EQ(handed.GetSubType(), c.m_nDefaultSubType) << name;
		EXPECT_EQ(ToText(handed), std::string(c.m_pszSaved) + "\n") << name;

		EXPECT_EQ(variable->GetParameterKind(), c.m_nKind) << name;
		EXPECT_EQ(variable->GetDataType(), c.m_nValueType) << name;
	}
}

TEST(SmartPropVariables, MissingLimitsComeFromTheClassAndOnlyAMaterialGroupNamesAType)
{
	CSmartPropVariable_Float f;
	// Only the default is given; the limits 0 and 1 must come from the class.
	EXPECT_EQ(LoadFromText(f, "{ m_DefaultValue = 0.25 }"), "");
	EXPECT_FLOAT_EQ(f.m_flParamaterMinValue, 0.0f);
	EXPECT_FLOAT_EQ(f.m_flParamaterMaxValue, 1.0f);
	CSmartPropVariable_Int i;
	// Each limit falls back on its own: the minimum is read as -3 while the absent maximum stays
	// 1.
	EXPECT_EQ(LoadFromText(i, "{ m_nParamaterMinValue = -3 }"), "");
	EXPECT_EQ(i.m_nParamaterMinValue, -3);
	EXPECT_EQ(i.m_nParamaterMaxValue, 1);

	CSmartPropVariable_MaterialGroup group;
	EXPECT_EQ(LoadFromText(group, "{ m_sModelName = \"models/crate.zmdl\" m_DefaultValue = \"rusty\" }"), "");
	// The detail of a material group is the model whose groups it names, not its own default
	// value.
	EXPECT_STREQ(group.GetTypeDetail(), "models/crate.zmdl");
	CSmartPropVariable_Model model;
	EXPECT_EQ(LoadFromText(model, "{ m_DefaultValue = \"models/crate.zmdl\" }"), "");
	// A model variable has a resource name too, but that is its value and not a type detail.
	EXPECT_STREQ(model.GetTypeDetail(), "");
	CSmartPropVariable_String text;
	EXPECT_STREQ(text.GetTypeDetail(), "");
}

TEST(SmartPropVariables, ResourceNamesOfAnotherExtensionLoadEmpty)
{
	struct Case_t
	{
		std::function<std::unique_ptr<CSmartPropVariable>()> m_Make;
		const char* m_pszText;
		const char* m_pszExpected;
	};
	// The accepted extension depends on the class: .zmat is right for a material and wrong for a
	// model or for the model name of a material group.
	const Case_t cases[] = {
		{Make<CSmartPropVariable_Material>(), "{ m_DefaultValue = \"materials/wood.zmat\" }", "materials/wood.zmat"},
		{Make<CSmartPropVariable_Material>(), "{ m_DefaultValue = \"materials/wood.png\" }", ""},
		{Make<CSmartPropVariable_Model>(), "{ m_DefaultValue = \"models/crate.zmat\" }", ""},
		{Make<CSmartPropVariable_MaterialGroup>(), "{ m_sModelName = \"models/crate.zmat\" }", ""},
	};
	for (const Case_t& c : cases)
	{
		std::unique_ptr<CSmartPropVariable> variable = c.m_Make();
		// The returned error text is not checked here; the case is about the value that remains.
		LoadFromText(*variable, c.m_pszText);
		// The base class pointer gives no access to the typed member, so the value is read back
		// from a saved table.
		KeyValues3 saved = SaveToValue(*variable);
		// In a material group the resource name is m_sModelName; its default is a plain string
		// with no extension to check.
		const char* member = dynamic_cast<CSmartPropVariable_MaterialGroup*>(variable.get()) ? "m_sModelName" : "m_DefaultValue";
		// Without this check a missing member could not be told from an empty one, or would be
		// dereferenced as null below.
		ASSERT_NE(saved.FindMemberNoHint(member), nullptr) << c.m_pszText;
		EXPECT_STREQ(saved.FindMemberNoHint(member)->GetString(""), c.m_pszExpected) << c.m_pszText;
	}
}

TEST(SmartPropVariables, AnEnumDefaultWithoutEnumeratorKeepsItsNumberButHandsOnEmptyText)
{
	CSmartPropVariable_ApplyColorMode mode;
	// No enumerator has the value 7, yet the load reports nothing and keeps the number.
	EXPECT_EQ(LoadFromText(mode, "{ m_DefaultValue = 7 }"), "");
	EXPECT_EQ(mode.m_DefaultValue, 7);
	KeyValues3 saved = SaveToValue(mode);
	ASSERT_NE(saved.FindMemberNoHint("m_DefaultValue"), nullptr);
	// With no name to write, the number is saved as an integer, which lets it survive the reload
	// below unchanged.
	EXPECT_EQ(saved.FindMemberNoHint("m_DefaultValue")->GetType(), KV3_TYPE_INT);
	CSmartPropVariable_ApplyColorMode reloaded;
	EXPECT_EQ(LoadFromText(reloaded, ToText(saved).c_str()), "");
	EXPECT_EQ(reloaded.m_DefaultValue, 7);
	KeyValues3 handed;
	reloaded.WriteDefaultValue(&handed);
	// The fallback "?" separates a real empty string from a value that is not a string at all.
	EXPECT_STREQ(handed.GetString("?"), "");
	EXPECT_STREQ(reloaded.GetTypeDetail(), "ApplyColorMode_t");

	CSmartPropVariable_TraceNoHit trace;
	EXPECT_EQ(LoadFromText(trace, "{ m_DefaultValue = \"MOVE_TO_END\" }"), "");
	// An enumerator's name loads as its number; MOVE_TO_END is 3.
	EXPECT_EQ(trace.m_DefaultValue, 3);
	EXPECT_EQ(trace.GetParameterKind(), 4);
	EXPECT_STREQ(trace.GetTypeDetail(), "TraceNoHitResult_t");
}

TEST(SmartPropChoiceDescription, OptionsWithoutANameAreNotOfferedAndTheDefaultIsText)
{
	CSmartPropChoice choice;
	// The first option has an empty name, the last has no display name, and the default matches
	// none of them.
	EXPECT_EQ(LoadFromText(choice,
				  "{ m_nElementID = 4 m_Name = \"Finish\" m_DefaultOption = \"gone\" m_Options = [ { m_Name = \"\" m_DisplayName = "
				  "\"Hidden\" }, { m_Name = \"wood\" m_DisplayName = \"Wood\" }, { m_Name = \"metal\" } ] }"),
		"");
	// The unnamed option stays in the choice itself; it is left out when the description is built,
	// which leaves two.
	ASSERT_EQ(choice.m_Options.Count(), 3);
	SmartPropParameterDesc_t desc;
	choice.DescribeParameter(&desc);
	EXPECT_EQ(desc.m_nKind, 4);
	EXPECT_EQ(desc.m_nElementID, 4);
	EXPECT_EQ(desc.m_Name, CUtlString("Finish"));
	EXPECT_EQ(desc.m_DefaultValue.GetType(), KV3_TYPE_STRING);
	// The default is handed on as written, without checking that such an option exists.
	EXPECT_STREQ(desc.m_DefaultValue.GetString(), "gone");
	ASSERT_EQ(desc.m_OptionNames.Count(), 2);
	// The two lists run in parallel, so an option without a display name must still add an empty
	// entry or later names would shift.
	ASSERT_EQ(desc.m_OptionDisplayNames.Count(), 2);
	EXPECT_EQ(desc.m_OptionNames[0], CUtlString("wood"));
	EXPECT_EQ(desc.m_OptionDisplayNames[0], CUtlString("Wood"));
	EXPECT_EQ(desc.m_OptionNames[1], CUtlString("metal"));
	EXPECT_EQ(desc.m_OptionDisplayNames[1], CUtlString(""));
	// The default names no option: nothing is found for it, while names match without regard to case.
	EXPECT_EQ(choice.FindOption("gone"), nullptr);
	// The result points into m_Options, where metal is at index 2 because the unnamed option still
	// counts.
	EXPECT_EQ(choice.FindOption("METAL"), &choice.m_Options[2]);
}

TEST(SmartPropChoiceTransfer, AnOptionTheDepthLimitCutsOffIsSavedAsNull)
{
	// At 62 values deep an option's table fits under the limit of 64 but its variable values do not: the option
	// and the one after it are null rather than options without their values; the option storage is counted.
	CSmartPropChoice choice;
	ASSERT_EQ(LoadFromText(choice,
				  "{ m_Name = \"Finish\" m_Options = [ { m_Name = \"wood\" m_VariableValues = [ { m_TargetName = \"a\" } ] }, "
				  "{ m_Name = \"metal\" } ] }"),
		"");
	ASSERT_EQ(choice.m_Options.Count(), 2);
	std::string errors;
	uint64 bytes = 0;
	// Control run far from the limit: the same choice saves without errors and its options are
	// real tables.
	KeyValues3 shallow = SaveAtDepth(choice, 1, &errors, &bytes);
	EXPECT_EQ(errors, "");
	// A lower bound, since other storage may be counted too. The size is rounded up to a multiple
	// of 16: 72 bytes would give (72 + 15) / 16 * 16 = 80.
	EXPECT_GE(bytes, uint64((2 * sizeof(CSmartPropChoiceOption) + 15) / 16 * 16));
	KeyValues3* shallowOptions = shallow.FindMemberNoHint("m_Options");
	ASSERT_TRUE(shallowOptions && shallowOptions->GetArrayElementCount() == 2);
	EXPECT_TRUE(shallowOptions->GetArrayElement(0)->IsTable());

	KeyValues3 saved = SaveAtDepth(choice, 62, &errors);
	EXPECT_NE(errors.find("Stack depth limit hit (64)"), std::string::npos) << errors;
	KeyValues3* options = saved.FindMemberNoHint("m_Options");
	// The array itself still fits and keeps both slots, so the positions of the options are not
	// lost.
	ASSERT_TRUE(options && options->IsArray());
	ASSERT_EQ(options->GetArrayElementCount(), 2);
	EXPECT_TRUE(options->GetArrayElement(0)->IsNull()) << ToText(*options);
	// This option has no variable values of its own, but it comes after the failure and is
	// therefore null as well.
	EXPECT_TRUE(options->GetArrayElement(1)->IsNull()) << ToText(*options);
}
