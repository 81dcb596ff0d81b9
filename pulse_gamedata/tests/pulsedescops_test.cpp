// The description operations on small hand-made bindings: inflows, outflows (replacement and its warnings),
// parameter entries, custom attributes, requirement info and API features.
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseids.h>
#include <logtestsupport/logcapture.h>

#include <string>

namespace
{
// KeyValues3 text with every run of white space made one blank, so expectations read on one line.
std::string Text(const KeyValues3* value)
{
	CUtlString out;
	// Handles a missing member before anything is dereferenced, so a lookup that found nothing
	// shows up as "<missing>" in the failure message instead of ending the run.
	if (!value)
		return "<missing>";
	SaveKV3Text_NoHeader(value, nullptr, &out);
	std::string compact;
	for (const char* p = out.Get(); *p; ++p)
	{
		const bool blank = *p == ' ' || *p == '\t' || *p == '\n';
		if (!blank)
			compact += *p;
		else if (!compact.empty() && compact.back() != ' ')
			compact += ' ';
	}
	// Removes the one blank that a closing newline leaves behind; an empty text passes through
	// unchanged.
	while (!compact.empty() && compact.back() == ' ')
		compact.pop_back();
	return compact;
}

// Gives null for a member that is absent, which the tests use both directly and through Text().
KeyValues3* Member(CGameDataClass* c, const char* name)
{
	return c->GetMetaData().FindMemberNoHint(name);
}

// A function "CTestLib::Scale" with two parameters and a result named "retval".
const PulseBindingMetadata_t kAmountMeta[] = {{"MPropertyDescription", "How much"}, {"MPulseAdvanced", nullptr},
	{"MPropertyEditContextOverrideValue", "mode=fast"}, {"MPropertyEditContextOverrideValue", "size=big"},
	{"MPropertyEditContextOverrideKey", "target=m_Name"}, {"MPropertyAttributeRange", "0 10"}};
// The two entries disagree about "group" on purpose. The signature test expects "Parsed", so the
// custom text has to win over the computed name.
const PulseBindingMetadata_t kCustomMeta[] = {{"MPropertyGroupName", "Computed"},
	{"MCustomFGDMetadata", "{ group = \"Parsed\" extra = 3 }"}};
// The binding tables hold a pointer to a function and not to an array, so the parameters live in a
// local static that is built on the first call and stays valid afterwards.
const PulseBindingParam_t* ScaleParams()
{
	// The numbers before kAmountMeta and kCustomMeta are their entry counts, 6 and 2, and have to
	// follow changes to those arrays. The names also exercise prefix removal: "m_flAmount" is
	// shown as "Amount" and "nCount" as "Count".
	static const PulseBindingParam_t s_Params[] = {
		{0, -1, "m_flAmount", CPulseValueFullType(PVAL_FLOAT), {}, 6, kAmountMeta, nullptr, nullptr},
		{0, -1, "nCount", CPulseValueFullType(PVAL_INT), {}, 2, kCustomMeta, nullptr, nullptr},
	};
	return s_Params;
}
// "retval" is a special name: it is shown as "Result" and not as a split-up form of the name.
const PulseBindingParam_t* ScaleResults()
{
	static const PulseBindingParam_t s_Results[] = {
		{0, -1, "retval", CPulseValueFullType(PVAL_FLOAT), {}, 0, nullptr, nullptr, nullptr}};
	return s_Results;
}
// The counterpart to ScaleResults: a result with its own name, which is shown as "Is Valid".
const PulseBindingParam_t* NamedResults()
{
	static const PulseBindingParam_t s_Results[] = {
		{0, -1, "m_bIsValid", CPulseValueFullType(PVAL_BOOL), {}, 0, nullptr, nullptr, nullptr}};
	return s_Results;
}
// Both entries have a null value, so it is their presence that counts. The second only has an
// effect on classes of requirement category.
const PulseBindingMetadata_t kTerminates[] = {{"MPulseCursorTerminates", nullptr}, {"MPulseRequirementCheck", nullptr}};
// The rows are positional, and each count stands directly before its pointer, so counts and tables
// have to be changed together. "Whole" has no class qualifier, which tests the names that need no
// stripping.
const PulseBindingFunction_t kFunctions[] = {
	{"CTestLib::Scale", "Scale", "Scales a value", 2, &ScaleParams, 1, &ScaleResults, 0, nullptr, 1, 0, {0, 0}, 8, 0,
		nullptr},
	{"Whole", "Whole", "", 0, nullptr, 1, &NamedResults, 2, kTerminates, 1, 0, {0, 0}, 4, 0, nullptr},
};

// Cuts after the first "::" only, so "A::B::C" keeps "B::C". A null name gives an empty string.
TEST(PulseDescribeText, ClassQualifierIsStrippedOnce)
{
	EXPECT_STREQ(StripClassQualifier("Class::Method"), "Method");
	EXPECT_STREQ(StripClassQualifier("A::B::C"), "B::C");
	EXPECT_STREQ(StripClassQualifier("Whole"), "Whole");
	EXPECT_STREQ(StripClassQualifier(nullptr), "");
}

// The dependency text takes its class from the game data class and not from the function name:
// "Whole" has no qualifier, yet its inflow names CTestLib here and CTestRequirement below.
TEST(PulseDescribeInflows, InflowsCarryNamesFlagsAndDependency)
{
	GameData gameData;
	CGameDataClass* c = gameData.FindOrAddClass("CTestLib", nullptr);
	AddPulseInflow(c, &kFunctions[0]);
	AddPulseInflow(c, &kFunctions[1]);
	EXPECT_EQ(Text(Member(c, "pulse_inflows")),
		"[ { name = \"Scale\" friendly_name = \"Scale\" description = \"Scales a value\" yields = true "
		"terminates = false is_default_inflow = false scope_to_dependency_name = { \"[unknown]\" = "
		"\"@lib:[unknown]!CTestLib\" } }, { name = \"Whole\" friendly_name = \"Whole\" description = \"\" "
		"yields = false terminates = true is_default_inflow = false scope_to_dependency_name = { \"[unknown]\" = "
		"\"@lib:[unknown]!CTestLib\" } }, ]");
	// A requirement class (category 7) also gets the requirement flags.
	CGameDataClass* r = gameData.FindOrAddClass("CTestRequirement", nullptr);
	// The category has to be set before the inflow is added, because the flags are written at that
	// moment. The binding is the same "Whole" as above, so the extra keys come from the category
	// alone.
	SetGenericNodeCategory(r, 7);
	AddPulseInflow(r, &kFunctions[1]);
	EXPECT_EQ(Text(Member(r, "pulse_inflows")),
		"[ { name = \"Whole\" friendly_name = \"Whole\" description = \"\" yields = false terminates = true "
		"is_default_inflow = false requirement_check = true requirement_commit = false scope_to_dependency_name = { "
		"\"[unknown]\" = \"@lib:[unknown]!CTestRequirement\" } }, ]");
}

// Runs the signature modes one after the other on separate tables, so the entries of one mode
// cannot hide a gap in another.
TEST(PulseDescribeSignature, ParametersAndReturnValues)
{
	GameData gameData;
	CGameDataClass* c = gameData.FindOrAddClass("CTestLib", nullptr);
	// In inflow mode the parameters are tied to the stripped name "Scale" and the result to
	// "OutDefault", with the function noted in direct_return_value_for.
	DescribeFunctionSignature(c->GetMetaData(), &kFunctions[0], PULSE_SIGNATURE_INFLOW);
	// Two edit-context overrides of values and one of a key; the custom text wins over the computed group and
	// keeps its own order.
	EXPECT_EQ(Text(Member(c, "pulse_inparams")),
		"{ m_flAmount = { friendly_name = \"Amount\" description = \"How much\" advanced_view = true metadata = { "
		"edit_context_override = { mode = { value = \"fast\" } size = { value = \"big\" } target = { value = "
		"\"m_Name\" value_is_key_name = true } } attribute_range = \"0 10\" } type = { m_Type = \"PVAL_FLOAT\" } "
		"default_value = [ \"PVAL_VOID\" ] associated_inflow_name = \"Scale\" } nCount = { friendly_name = "
		"\"Count\" description = \"\" advanced_view = false metadata = { group = \"Parsed\" extra = 3 } type = { "
		"m_Type = \"PVAL_INT\" } default_value = [ \"PVAL_VOID\" ] associated_inflow_name = \"Scale\" } }");
	EXPECT_EQ(Text(Member(c, "pulse_outparams")),
		"{ retval = { friendly_name = \"Result\" description = \"\" advanced_view = false metadata = {} type = { "
		"m_Type = \"PVAL_FLOAT\" } default_value = [ \"PVAL_VOID\" ] associated_outflow_name = \"OutDefault\" "
		"direct_return_value_for = \"Scale\" } }");

	// Other modes: the full name as association; outparams without returns; the return type.
	GameData other;
	CGameDataClass* d = other.FindOrAddClass("CTestLib", nullptr);
	// "Whole" has no parameters, so this mode is seen through its result, which still lands in
	// pulse_outparams.
	DescribeFunctionSignature(d->GetMetaData(), &kFunctions[1], PULSE_SIGNATURE_INPARAMS);
	EXPECT_EQ(Text(d->GetMetaData().FindMemberNoHint("pulse_outparams")),
		"{ m_bIsValid = { friendly_name = \"Is Valid\" description = \"\" advanced_view = false metadata = {} "
		"type = { m_Type = \"PVAL_BOOL\" } default_value = [ \"PVAL_VOID\" ] associated_outflow_name = "
		"\"OutDefault\" direct_return_value_for = \"Whole\" } }");
	KeyValues3 table(KV3_TYPE_TABLE);
	DescribeFunctionSignature(table, &kFunctions[0], PULSE_SIGNATURE_RETURN_TYPE);
	EXPECT_STREQ(table.GetMemberString("expected_return_type"), "PVAL_FLOAT");
	EXPECT_EQ(table.GetMemberCount(), 2); // "pulse_outparams" and the type, no return entries
	KeyValues3 none(KV3_TYPE_TABLE);
	// This mode does not describe results, and "Whole" has no parameters either.
	DescribeFunctionSignature(none, &kFunctions[1], PULSE_SIGNATURE_OUTPARAMS);
	EXPECT_EQ(none.FindMemberNoHint("pulse_outparams"), nullptr); // nothing to describe: no table made
	KeyValues3 noReturn(KV3_TYPE_TABLE);
	// A binding with zero results, to see which type name is written when there is no result to
	// take it from.
	const PulseBindingFunction_t bare = {"CTestLib::Bare", "Bare", "", 0, nullptr, 0, nullptr, 0, nullptr, 1, 0,
		{0, 0}, 4, 0, nullptr};
	DescribeFunctionSignature(noReturn, &bare, PULSE_SIGNATURE_RETURN_TYPE);
	EXPECT_STREQ(noReturn.GetMemberString("expected_return_type"), "PVAL_VOID"); // the invalid type
}

// A host binding whose signature travels with "OnTick".
const PulseBindingParam_t* TickParams()
{
	static const PulseBindingParam_t s_Params[] = {
		{0, -1, "flElapsed", CPulseValueFullType(PVAL_FLOAT), {}, 0, nullptr, nullptr, nullptr}};
	return s_Params;
}
// Written in lower case on purpose: the outflow is called "OnTick", so the match has to ignore
// case.
const PulseBindingMetadata_t kForTick[] = {{"MPulseSignatureForOutflow", "ontick"}};
// "Other" takes the same parameters but lacks the outflow metadata, so it must add nothing. The
// duplicate would otherwise show up in pulse_outparams.
const PulseBindingFunction_t kSignatures[] = {
	{"CTestCell::OnTick", "On Tick", "", 1, &TickParams, 0, nullptr, 1, kForTick, 0, 0, {0, 0}, 0, 0, nullptr},
	{"CTestCell::Other", "Other", "", 1, &TickParams, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 0, 0, nullptr}};
// The 2 is the number of entries in kSignatures, and the last field names the cell class that the
// test describes.
PulseHostBindingRegistration_t kHost{nullptr, "CBasePulseGraphInstance", 2, kSignatures, "CTestCell"};

TEST(PulseDescribeOutflows, ReplacedByNameIgnoringCaseWithWarningsOnChange)
{
	GameData gameData;
	CGameDataClass* c = gameData.FindOrAddClass("CTestCell", nullptr);
	// Created before the first outflow is added, so that the silent first and second calls are
	// covered by the empty-log check as well.
	testsupport::CLogCapture log;
	AddPulseOutflow(c, "OnTick", "On Tick", "", false, true, &kHost);
	EXPECT_EQ(Text(Member(c, "pulse_outflows")),
		"[ { name = \"OnTick\" is_default_outflow = false backed_by_variable = true friendly_name = \"On Tick\" "
		"description = \"\" }, ]");
	EXPECT_EQ(Text(Member(c, "pulse_outparams")),
		"{ flElapsed = { friendly_name = \"Elapsed\" description = \"\" advanced_view = false metadata = {} type = "
		"{ m_Type = \"PVAL_FLOAT\" } default_value = [ \"PVAL_VOID\" ] associated_outflow_name = \"OnTick\" } }");
	// The same content again: replaced silently.
	AddPulseOutflow(c, "OnTick", "On Tick", "", false, true, &kHost);
	EXPECT_TRUE(log.m_Lines.empty()) << log.m_Text;
	// Other letter case and other content: still one element, three warnings.
	AddPulseOutflow(c, "ONTICK", "Tick", "Each tick", true, false, nullptr);
	EXPECT_EQ(Text(Member(c, "pulse_outflows")),
		"[ { name = \"ONTICK\" is_default_outflow = true backed_by_variable = true friendly_name = \"Tick\" "
		"description = \"Each tick\" }, ]");
	// Fatal, because the lines are read by index below.
	ASSERT_EQ(log.m_Lines.size(), 3u) << log.m_Text;
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
	// rfind with start position 0 can only match at the very beginning, so a result of 0 means
	// "starts with".
	EXPECT_EQ(log.m_Lines[0].m_Text.rfind("Old outflow: {", 0), 0u) << log.m_Lines[0].m_Text;
	EXPECT_NE(log.m_Lines[0].m_Text.find("\"On Tick\""), std::string::npos);
	EXPECT_EQ(log.m_Lines[1].m_Text.rfind("New outflow: {", 0), 0u) << log.m_Lines[1].m_Text;
	EXPECT_NE(log.m_Lines[1].m_Text.find("\"Each tick\""), std::string::npos);
	// Compared as a whole, including the newline, since this line has no variable part here.
	EXPECT_EQ(log.m_Lines[2].m_Text, "Scopes: null\n");
}

TEST(PulseDescribeAttributes, OneElementPerFieldAndSelectorFlagEveryTime)
{
	GameData gameData;
	CGameDataClass* c = gameData.FindOrAddClass("CTestCell", nullptr);
	AddSelectorOutflowListAttribute(c, "m_Outflows", "Outflows", "first");
	// Cleared between the two calls: the second call adds no element, but it still has to set the
	// flag again.
	c->GetMetaData().SetMemberBool("is_selector", false);
	// The same field in other letter case. Attributes keep the first entry, texts included, where
	// outflows are replaced by the latest one.
	AddSelectorOutflowListAttribute(c, "M_OUTFLOWS", "Changed", "second");
	EXPECT_TRUE(c->GetMetaData().GetMemberBool("is_selector"));
	AddObservableBoolExpressionAttribute(c, "m_Condition", "Condition", "");
	AddObservableBoolExpressionAttribute(c, "m_condition", "Again", "");
	EXPECT_EQ(Text(Member(c, "pulse_node_custom_attributes")),
		"[ { field_name = \"m_Outflows\" attr_factory = \"PulseSelectorOutflowList_t\" friendly_name = "
		"\"Outflows\" description = \"first\" }, { field_name = \"m_Condition\" attr_factory = "
		"\"PulseObservableBoolExpression_t\" friendly_name = \"Condition\" description = \"\" }, ]");
	// A null result is how the function reports that the field already has an element, again
	// ignoring case.
	EXPECT_EQ(AddPulseCustomAttribute(c, "m_condition"), nullptr);
}

TEST(PulseDescribeClassKeys, RequirementInfoOnlyOnRequirementCategory)
{
	GameData gameData;
	CGameDataClass* flow = gameData.FindOrAddClass("CFlow", nullptr);
	SetGenericNodeCategory(flow, 5);
	// The call is silently without effect for category 5, so both keys stay absent.
	SetRequirementInfo(flow, 0, "x");
	EXPECT_EQ(Member(flow, "requirement_pass"), nullptr);
	EXPECT_EQ(Member(flow, "requirement_summary_expr"), nullptr);
	SetGenericNodeCategory(flow, -1); // -1 writes nothing
	EXPECT_EQ(flow->GetMetaData().GetMemberInt("generic_node_category"), 5);

	CGameDataClass* base = gameData.FindOrAddClass("CBaseRequirement", nullptr);
	SetGenericNodeCategory(base, 7);
	CGameDataClass* derived = gameData.FindOrAddClass("CDerived", nullptr);
	// Inheriting has to come first: CDerived sets no category itself, and the 7 it needs arrives
	// with the metadata of its base.
	derived->InheritFrom(base, nullptr);
	SetRequirementInfo(derived, 0, "\"n: \" + m_n");
	// The fallback of -1 separates a stored 0 from a missing key.
	EXPECT_EQ(derived->GetMetaData().GetMemberInt("requirement_pass", -1), 0);
	EXPECT_STREQ(derived->GetMetaData().GetMemberString("requirement_summary_expr"), "\"n: \" + m_n");
}

TEST(PulseDescribeClassKeys, ApiFeaturesMergeAsFlagsText)
{
	GameData gameData;
	CGameDataClass* c = gameData.FindOrAddClass("CDomain", nullptr);
	// No flags still writes the key. Text() shows it as a pair of quotes because the value is an
	// empty KV3 string.
	SetAllowedApiFeatures(c, AF_NONE);
	EXPECT_EQ(Text(Member(c, "allowed_api_features")), "\"\"");
	c->GetMetaData().SetMemberString("allowed_api_features", "AF_ENTITIES");
	// New flags are added to those already stored, whether these are text, as here, or a number,
	// as in the next step, where 8 comes back as AF_PARTICLES.
	SetAllowedApiFeatures(c, AF_SELECTORS_WITHOUT_REQUIREMENTS);
	EXPECT_STREQ(c->GetMetaData().GetMemberString("allowed_api_features"), "AF_ENTITIES|AF_SELECTORS_WITHOUT_REQUIREMENTS");
	c->GetMetaData().SetMemberInt("allowed_api_features", 8); // a number is read as well
	SetAllowedApiFeatures(c, AF_ENTITIES);
	EXPECT_STREQ(c->GetMetaData().GetMemberString("allowed_api_features"), "AF_ENTITIES|AF_PARTICLES");
	// Resets the key, so that the flags from the previous step are not merged into the next value.
	c->GetMetaData().SetMemberNull("allowed_api_features");
	SetAllowedApiFeatures(c, 64); // no flag has that bit: written as a number
	EXPECT_EQ(Member(c, "allowed_api_features")->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(c->GetMetaData().GetMemberInt("allowed_api_features"), 64);
}

TEST(PulseDescribeClassKeys, ScopesAndDefaultFriendlyName)
{
	GameData gameData;
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszFriendly;
		const char* m_pszExpected;
	} cases[] = {{"CPulseCell_Timeline", "", "Timeline"}, {"CPULSECELL_Other", "", "Other"},
		{"CThing", "CPulseCell_Named", "Named"}, {"CPulseCell_Kept", "Kept Name", "Kept Name"},
		{"CSmartPropCell", "", "CSmartPropCell"}};
	for (const Case_t& k : cases)
	{
		CGameDataClass* c = gameData.FindOrAddClass(k.m_pszClass, nullptr);
		// Set before the default is applied, because a given name takes precedence: CThing becomes
		// "Named" from its friendly name and not from its class.
		c->SetFriendlyName(k.m_pszFriendly);
		SetDefaultCellFriendlyName(c);
		EXPECT_STREQ(c->GetDisplayName(), k.m_pszExpected) << k.m_pszClass;
	}
	CGameDataClass* c = gameData.FindOrAddClass("CDomain", nullptr);
	// The same class is reused, so each scope also has to overwrite the one before. 9 stands for a
	// value without a name, which gives "[unknown]".
	for (int32 scope : {1, 4, 9})
	{
		SetDomainScope(c, scope);
		EXPECT_STREQ(c->GetMetaData().GetMemberString("domain_scope"), scope == 1 ? "server.dll" : scope == 4 ? "[test]" : "[unknown]");
	}
}
} // namespace
