// Filters in the element walk: which elements they drop, the random draws they take, the surface they read and
// their stored and Pulse forms.
#include "operationtesthelpers.h"

#include <smartprops/smartpropfilters.h>
#include <smartprops/smartpropevaluator.h>

#include <plinth0/utlstringtoken.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A host without traces whose single surface has a material with text parameters and attributes.
class CMaterialHost final : public CSmartPropEvaluator, public ISmartPropSurfaceMaterial
{
public:
	// Reports no hit and leaves the result untouched, so a context using this host gets no surface
	// from tracing. Tests set the surface on the context themselves.
	bool Trace(const SmartPropTraceRequest_t&, SmartPropTraceResult_t&) override { return false; }
	bool AllowsExperimentalNodeSets() override { return false; }
	const ISmartPropSurfaceMaterial* GetSurfaceMaterial(void* surface) override
	{
		// Only the address of m_Surface is known here: a null or foreign pointer gives null, just
		// as m_bHasMaterial = false does. The host doubles as its own material, so the answer
		// lives as long as the host.
		return surface == &m_Surface && m_bHasMaterial ? this : nullptr;
	}
	const char* GetTextParameter(const char* name) const override
	{
		// The lookup is exact in letter case, so a test must store the key spelled as the filter
		// asks for it. The pointer given back belongs to the map entry and dies with it.
		auto it = m_Text.find(name);
		return it == m_Text.end() ? nullptr : it->second.c_str();
	}
	float GetAttributeValue(uint32 token) const override
	{
		// An attribute stored as 0 and one that was not stored read alike, so a caller can tell a
		// match only by a nonzero value.
		auto it = m_Attributes.find(token);
		return it == m_Attributes.end() ? 0.0f : it->second;
	}

	// Only its address is used, as the identity of the surface. The number in it is not read.
	int m_Surface = 0;
	bool m_bHasMaterial = true;
	std::map<std::string, std::string> m_Text;
	std::map<uint32, float> m_Attributes;
};

// A group (id 1) carrying the given modifiers with one model child (id 2); answers the placed parts.
struct FilteredRun_t
{
	// Both texts are pasted into KV3 arrays as they stand, so each entry brings its own trailing
	// comma. A load failure is reported with EXPECT because a gtest ASSERT does not compile in a
	// constructor. The object then lives on with a null root, which Evaluate() answers with -1.
	explicit FilteredRun_t(const std::string& modifiers, const std::string& variables = "")
	{
		const std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
								 "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_Variables = [ " +
			variables + " ] m_Children = [ { _class = \"CSmartPropElement_Group\" m_nElementID = 1 m_Modifiers = [ " + modifiers +
			" ] m_Children = [ { _class = \"CSmartPropElement_Model\" m_nElementID = 2 m_sModelName = \"models/a.zmdl\" } ] } ] }";
		CUtlString error;
		m_Definition.m_pRoot = LoadSmartPropRootFromText(text.c_str(), "filter.zsmart", &error);
		EXPECT_NE(m_Definition.m_pRoot, nullptr) << error.Get();
		EXPECT_TRUE(error.IsEmpty()) << error.Get();
	}
	// The instance records (random seeds per element path) carry from one evaluation to the next.
	int Evaluate()
	{
		// Clears what the previous evaluation placed, so that the count and Scale() speak of this
		// run alone.
		m_Parts.Purge();
		if (!m_Definition.m_pRoot)
			return -1;
		// The context is new for each run. What carries over is m_Configs, which has to be handed
		// in before the walk to have an effect on it.
		CSmartPropEvaluationContext context(nullptr, nullptr, &m_Parts);
		context.SetInstanceRecords(&m_Configs);
		context.Evaluate(&m_Definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		// Collected after the walk into the same vector it was given, so the next call starts from
		// the records this one left. RepeatedEvaluationsOfOnePathAgree runs through this loop.
		context.CollectInstanceRecords(&m_Configs);
		return m_Parts.PartCount();
	}
	// With nothing placed the answer is -1, which lies outside the 1 to 100 of k_RandomScale and
	// so cannot be taken for a drawn scale.
	float Scale() const { return m_Parts.PartCount() ? m_Parts.m_Parts[0].m_Transform.m_flScale : -1.0f; }

	SmartPropDefinitionResource_t m_Definition;
	CSmartPropPartSet m_Parts;
	CUtlVector<SmartPropElementConfig_t> m_Configs;
};

// Takes the number as text so that it reaches the KV3 source digit for digit, and ends in a comma
// so that another modifier can be appended directly.
std::string Probability(const char* p)
{
	return std::string("{ _class = \"CSmartPropFilter_Probability\" m_flProbability = ") + p + " },";
}
// The wide range makes it very unlikely that two different draws give scales that compare equal,
// which the EXPECT_NE on the scale depends on.
const char* const k_RandomScale = "{ _class = \"CSmartPropOperation_RandomScale\" m_flRandomScaleMin = 1.0 m_flRandomScaleMax = 100.0 },";
} // namespace

TEST(SmartPropFilterProbability, CertainAndImpossibleDrawNothingOthersDrawOnce)
{
	// The random scale after the filter reads the group's stream: it sees the same value exactly when the filter
	// took no draw.
	FilteredRun_t plain(k_RandomScale);
	// Each FilteredRun_t starts with empty records of its own. Comparing scales between them works
	// only because the same element ids lead to the same starting seed.
	ASSERT_EQ(plain.Evaluate(), 1);
	const float undisturbed = plain.Scale();

	// The filter is listed before the scale, so a draw taken by the filter would shift the one the
	// scale gets.
	FilteredRun_t certain(Probability("1.0") + k_RandomScale);
	ASSERT_EQ(certain.Evaluate(), 1);
	EXPECT_FLOAT_EQ(certain.Scale(), undisturbed);

	FilteredRun_t above(Probability("7.0") + k_RandomScale);
	ASSERT_EQ(above.Evaluate(), 1);
	EXPECT_FLOAT_EQ(above.Scale(), undisturbed);

	// The expected 0 differs from the -1 of a failed load: the tree was walked, and dropping the
	// group took its child model along.
	EXPECT_EQ(FilteredRun_t(Probability("0.0") + k_RandomScale).Evaluate(), 0);
	EXPECT_EQ(FilteredRun_t(Probability("-1.0") + k_RandomScale).Evaluate(), 0);

	// A probability just below 1 keeps almost surely, but takes its draw first.
	FilteredRun_t drawn(Probability("0.999999") + k_RandomScale);
	ASSERT_EQ(drawn.Evaluate(), 1);
	// The scale now gets the value after the filter's draw, so it must differ from the first value
	// that the plain run used.
	EXPECT_NE(drawn.Scale(), undisturbed);
}

TEST(SmartPropFilterProbability, RepeatedEvaluationsOfOnePathAgree)
{
	// At 0.5 the group may be kept or dropped, so the later runs are compared with the first one
	// and not with a fixed count. If it is dropped, Scale() is -1 each time and the comparison
	// still holds.
	FilteredRun_t run(Probability("0.5") + k_RandomScale);
	const int first = run.Evaluate();
	const float scale = run.Scale();
	for (int i = 0; i < 5; ++i)
	{
		// The same object has to be evaluated again here, since the records being tested live in
		// its m_Configs.
		EXPECT_EQ(run.Evaluate(), first);
		EXPECT_FLOAT_EQ(run.Scale(), scale);
	}
}

TEST(SmartPropFilterProbability, KeepsAboutTheGivenShareOfDraws)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CSmartPropFilter_Probability filter;
	filter.m_flProbability = CSmartPropAttributeFloat(0.25f);
	int kept = 0;
	const int n = 4000;
	for (int i = 0; i < n; ++i)
	{
		// Seeding anew in each round makes the test repeatable: it looks at the first draw of
		// seeds 1 to 4000, not at 4000 draws of one sequence.
		context.GetRandomizer().GetStream().SetSeed(i + 1);
		context.GetRandomizer().SetMode(1);
		// ShouldFilterOut answers true for a drop, so a kept element is counted on false.
		kept += filter.ShouldFilterOut(context) ? 0 : 1;
	}
	// The standard deviation of the share is sqrt(0.25 * 0.75 / 4000), about 0.007, so the
	// tolerance of 0.03 leaves more than four deviations of room.
	EXPECT_NEAR(double(kept) / n, 0.25, 0.03);
}

TEST(SmartPropFilterSurfaceAngle, BoundsAgainstTheSurfaceNormal)
{
	// The bounds are degrees between the normal and up, found from the normal's z: 1 is 0 degrees
	// (floor), 0 is 90 (wall) and -1 is 180 (ceiling). m_bDrop is the expected answer of
	// ShouldFilterOut.
	struct Case_t
	{
		float m_flMin, m_flMax;
		Vector m_vNormal;
		bool m_bDrop;
	};
	// Worked rows: the wall has z 0, so 90 degrees, which is over the maximum of 45 and drops. A z
	// of 5 counts as 1, so 0 degrees, which lies within 0 to 90 and keeps.
	const Case_t cases[] = {
		{0.0f, 180.0f, Vector{0.0f, 0.0f, -1.0f}, false}, // full range keeps a ceiling
		{0.0f, 180.0f, Vector{0.0f, 0.0f, 7.0f}, false},  // full range never reads the normal
		{0.0f, 45.0f, Vector{0.0f, 0.0f, 1.0f}, false},	  // floor
		{0.0f, 45.0f, Vector{1.0f, 0.0f, 0.0f}, true},	  // wall
		{90.0f, 180.0f, Vector{0.0f, 0.0f, 1.0f}, true},  // floor is flatter than 90
		{90.0f, 180.0f, Vector{0.0f, 0.0f, -1.0f}, false},
		{0.0f, 90.0f, Vector{0.0f, 0.0f, 5.0f}, false},	  // clamped to 1: a floor
		{0.0f, 0.0f, Vector{0.0f, 0.0f, 1.0f}, false},	  // both bounds inclusive
	};
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	for (const Case_t& c : cases)
	{
		CSmartPropFilter_SurfaceAngle filter;
		filter.m_flSurfaceSlopeMin = CSmartPropAttributeFloat(c.m_flMin);
		filter.m_flSurfaceSlopeMax = CSmartPropAttributeFloat(c.m_flMax);
		// One context serves all rows, so the normal must be set before each call or the filter
		// would judge the previous row's surface.
		context.SetSurfaceNormal(c.m_vNormal);
		EXPECT_EQ(filter.ShouldFilterOut(context), c.m_bDrop) << c.m_flMin << ".." << c.m_flMax << " z " << c.m_vNormal.z;
	}
}

// Bounds drawn from the random stream take their draws lower bound first, whichever order the compiler gives a
// call's arguments.
TEST(SmartPropFilterSurfaceAngle, TheLowerBoundDrawsFirst)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CSmartPropFilter_SurfaceAngle filter;
	// Each bound takes one draw from the context's stream when it is evaluated, so the order of
	// evaluation decides which bound gets which value.
	filter.m_flSurfaceSlopeMin.SetExpression("RandomFloat(0, 100)");
	filter.m_flSurfaceSlopeMax.SetExpression("RandomFloat(0, 100) + 80");
	// The squares add up to 0.75 + 0.25 = 1, so this is a unit vector, and acos(0.5) gives the 60
	// degrees.
	context.SetSurfaceNormal(Vector{0.0f, std::sqrt(0.75f), 0.5f}); // 60 degrees from up
	int orderMattered = 0;
	for (int seed = 1; seed <= 64; ++seed)
	{
		context.GetRandomizer().GetStream().SetSeed(seed);
		context.GetRandomizer().SetMode(1);
		// This first pass only learns the two values the seed yields, over the same range as the
		// expressions. The seed and mode are then set again, so that the filter meets the same two
		// values from the start.
		const float first = context.RandomFloat(0.0f, 100.0f);
		const float second = context.RandomFloat(0.0f, 100.0f);
		// The upper bound is at least 80, so only a lower bound above 60 drops the surface.
		const bool expected = first > 60.0f;
		// Counts the seeds where the reverse order would give another answer. With draws 70 and
		// 20, a lower bound of 70 drops the 60 degree surface, while a lower bound of 20 would
		// keep it.
		orderMattered += expected != (second > 60.0f) ? 1 : 0;
		context.GetRandomizer().GetStream().SetSeed(seed);
		context.GetRandomizer().SetMode(1);
		EXPECT_EQ(filter.ShouldFilterOut(context), expected) << "seed " << seed;
	}
	// If no seed told the two orders apart, the loop above would pass whichever bound drew first
	// and prove nothing.
	EXPECT_GT(orderMattered, 0);
}

TEST(SmartPropFilterExpression, DropsWhenTheValueIsNearZero)
{
	// The size of the value counts, not its sign: -2 keeps, while 0.00001 is near enough to zero
	// to drop. Comparisons act as numbers, so a true one keeps and a false one drops.
	const struct
	{
		const char* m_pszExpression;
		int m_nParts;
	} cases[] = {{"1", 1}, {"0", 0}, {"0.00001", 0}, {"-2", 1}, {"3 > 2", 1}, {"3 < 2", 0}, {"", 0}};
	for (const auto& c : cases)
	{
		// The expression is pasted between KV3 quotes, so a row's text must not contain a quote
		// itself.
		FilteredRun_t run(std::string("{ _class = \"CSmartPropFilter_Expression\" m_Expression = \"") + c.m_pszExpression + "\" },");
		EXPECT_EQ(run.Evaluate(), c.m_nParts) << '"' << c.m_pszExpression << '"';
	}
}

TEST(SmartPropFilterVariableValue, ComparisonsOfVariablesAndTypes)
{
	// Values of different types are not ordered: the integer 4 is not GREATER than 3.0. Strings
	// compare without letter case, so "abc" against "ABC" is neither GREATER nor LESS, while "abd"
	// is GREATER. A variable that is not declared equals only null.
	const struct
	{
		const char* m_pszVariable; // a variable record, or empty for an unknown name
		const char* m_pszComparison;
		const char* m_pszValue;
		int m_nParts;
	} cases[] = {
		{"{ _class = \"CSmartPropVariable_Int\" m_VariableName = \"V\" m_DefaultValue = 4 }", "GREATER", "3", 1},
		{"{ _class = \"CSmartPropVariable_Int\" m_VariableName = \"V\" m_DefaultValue = 3 }", "GREATER", "3", 0},
		{"{ _class = \"CSmartPropVariable_Int\" m_VariableName = \"V\" m_DefaultValue = 3 }", "LESS_OR_EQUAL", "3", 1},
		{"{ _class = \"CSmartPropVariable_Int\" m_VariableName = \"V\" m_DefaultValue = 3 }", "EQUAL", "3", 1},
		{"{ _class = \"CSmartPropVariable_Int\" m_VariableName = \"V\" m_DefaultValue = 3 }", "NOT_EQUAL", "3", 0},
		{"{ _class = \"CSmartPropVariable_Int\" m_VariableName = \"V\" m_DefaultValue = 4 }", "GREATER", "3.0", 0},
		{"{ _class = \"CSmartPropVariable_String\" m_VariableName = \"V\" m_DefaultValue = \"abc\" }", "GREATER", "\"ABC\"", 0},
		{"{ _class = \"CSmartPropVariable_String\" m_VariableName = \"V\" m_DefaultValue = \"abc\" }", "LESS", "\"ABC\"", 0},
		{"{ _class = \"CSmartPropVariable_String\" m_VariableName = \"V\" m_DefaultValue = \"abd\" }", "GREATER", "\"ABC\"", 1},
		{"", "EQUAL", "3", 0},
		{"", "EQUAL", "null", 1},
		{"", "NOT_EQUAL", "3", 1},
	};
	for (const auto& c : cases)
	{
		// The value is pasted as raw KV3 text, and its spelling sets its type: 3 is an integer,
		// 3.0 a double, and a string row brings its own escaped quotes.
		FilteredRun_t run(std::string("{ _class = \"CSmartPropFilter_VariableValue\" m_VariableComparison = { m_Name = \"V\" m_Value = ") +
				c.m_pszValue + " m_Comparison = \"" + c.m_pszComparison + "\" } },",
			c.m_pszVariable[0] ? std::string(c.m_pszVariable) + "," : std::string());
		EXPECT_EQ(run.Evaluate(), c.m_nParts) << c.m_pszVariable << ' ' << c.m_pszComparison << ' ' << c.m_pszValue;
	}
}

TEST(SmartPropFilterVariableValue, OrderOfValues)
{
	// Each setter fixes the stored type as well as the number, which is what the mixed comparison
	// of i4 and d3 depends on.
	KeyValues3 t, f, i4, i3, d3, u5, u2;
	t.SetBool(true);
	f.SetBool(false);
	i4.SetInt(4);
	i3.SetInt(3);
	d3.SetDouble(3.0);
	u5.SetUInt64(5);
	u2.SetUInt64(2);
	EXPECT_TRUE(SmartPropKV3Greater(t, f));
	EXPECT_FALSE(SmartPropKV3Greater(f, t));
	EXPECT_TRUE(SmartPropKV3Greater(i4, i3));
	EXPECT_FALSE(SmartPropKV3Greater(i4, d3)); // types differ
	EXPECT_TRUE(SmartPropKV3Greater(u5, u2));
	EXPECT_FALSE(SmartPropCompareValues(i4, 6, i3)); // unknown operator drops
	EXPECT_TRUE(SmartPropCompareValues(i4, SMARTPROP_COMPARE_GREATER_OR_EQUAL, i3));
	EXPECT_TRUE(SmartPropCompareValues(i3, SMARTPROP_COMPARE_LESS, i4));
}

TEST(SmartPropFilterSurface, PropertiesAndAttributesOfTheSurfaceMaterial)
{
	CMaterialHost host;
	host.m_Text["PhysicsSurfaceProperties"] = "Metal_Grate";
	// The map is keyed by token hash, as GetAttributeValue is asked by token. The "Snow" row below
	// expects the filter to reach this same entry from another letter case.
	host.m_Attributes[MakeStringToken("snow").GetHashCode()] = 1.0f;
	host.m_Attributes[MakeStringToken("ice").GetHashCode()] = 0.0f;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(&host, nullptr, &parts);

	// Builds a new filter for each call but captures the context by reference, so a later change
	// of surface or material shows in the next call.
	auto properties = [&](std::initializer_list<const char*> allowed, std::initializer_list<const char*> disallowed) {
		CSmartPropFilter_SurfaceProperties filter;
		for (const char* a : allowed)
			filter.m_AllowedSurfaceProperties.AddToTail(CUtlString(a));
		for (const char* d : disallowed)
			filter.m_DisallowedSurfaceProperties.AddToTail(CUtlString(d));
		return filter.ShouldFilterOut(context);
	};
	auto attributes = [&](std::initializer_list<const char*> allowed, std::initializer_list<const char*> disallowed) {
		CSmartPropFilter_MaterialAttributes filter;
		for (const char* a : allowed)
			filter.m_AllowedMaterialAttributes.AddToTail(CUtlString(a));
		for (const char* d : disallowed)
			filter.m_DisallowedMaterialAttributes.AddToTail(CUtlString(d));
		return filter.ShouldFilterOut(context);
	};

	// Has to come before the first row: the host gives its material for this address alone.
	context.SetSurface(&host.m_Surface);
	EXPECT_FALSE(properties({}, {}));
	EXPECT_TRUE(properties({}, {"metal_grate"})); // letter case does not matter
	EXPECT_FALSE(properties({"METAL_GRATE"}, {}));
	EXPECT_TRUE(properties({"wood"}, {}));
	EXPECT_FALSE(properties({}, {"wood"}));
	EXPECT_FALSE(attributes({"Snow"}, {}));
	EXPECT_TRUE(attributes({"ice"}, {})); // a zero attribute does not match
	EXPECT_TRUE(attributes({}, {"snow"}));
	// Neither name matches: "ice" is stored as 0 and "mud" is not stored, and the host answers 0
	// for both.
	EXPECT_FALSE(attributes({}, {"ice", "mud"}));

	// Without a material: an empty allowed list keeps, a non-empty one drops.
	host.m_bHasMaterial = false;
	EXPECT_FALSE(properties({}, {"metal_grate"}));
	EXPECT_TRUE(properties({"metal_grate"}, {}));
	EXPECT_FALSE(attributes({}, {"snow"}));
	EXPECT_TRUE(attributes({"snow"}, {}));
	// The material is switched back on so that the null surface alone is responsible for the drop
	// that follows.
	host.m_bHasMaterial = true;
	context.SetSurface(nullptr);
	EXPECT_TRUE(properties({"metal_grate"}, {}));
}

TEST(SmartPropFilterStoredForm, MembersAndClassDefaultsLoad)
{
	// The first filter names no member and the second only its maximum, so the other values
	// checked below must come from the class defaults.
	FilteredRun_t run("{ _class = \"CSmartPropFilter_Probability\" },"
					  "{ _class = \"CSmartPropFilter_SurfaceAngle\" m_flSurfaceSlopeMax = 30.0 },"
					  "{ _class = \"CSmartPropFilter_SurfaceProperties\" m_DisallowedSurfaceProperties = [ \"a\", \"B\" ] },"
					  "{ _class = \"CSmartPropFilter_VariableValue\" m_VariableComparison = { m_Name = \"X\" m_Value = 2 m_Comparison = \"LESS\" } },");
	// The EXPECT in the constructor does not end this test, so the root is checked again before it
	// is dereferenced.
	ASSERT_NE(run.m_Definition.m_pRoot, nullptr);
	const CSmartPropElement* group = run.m_Definition.m_pRoot->m_Children[0];
	ASSERT_EQ(group->m_Modifiers.Count(), 4);
	// The list holds base pointers. The cast gives null for another class, so the ASSERT below
	// also confirms that the modifiers kept their order in the file.
	auto* probability = dynamic_cast<CSmartPropFilter_Probability*>(group->m_Modifiers[0]);
	auto* angle = dynamic_cast<CSmartPropFilter_SurfaceAngle*>(group->m_Modifiers[1]);
	auto* properties = dynamic_cast<CSmartPropFilter_SurfaceProperties*>(group->m_Modifiers[2]);
	auto* variable = dynamic_cast<CSmartPropFilter_VariableValue*>(group->m_Modifiers[3]);
	ASSERT_TRUE(probability && angle && properties && variable);
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	EXPECT_FLOAT_EQ(probability->m_flProbability.Evaluate(context), 0.5f);
	EXPECT_FLOAT_EQ(angle->m_flSurfaceSlopeMin.Evaluate(context), 0.0f);
	EXPECT_FLOAT_EQ(angle->m_flSurfaceSlopeMax.Evaluate(context), 30.0f);
	ASSERT_EQ(properties->m_DisallowedSurfaceProperties.Count(), 2);
	// Loading keeps the letter case as written, although the filter ignores it when it compares
	// names.
	EXPECT_STREQ(properties->m_DisallowedSurfaceProperties[1].Get(), "B");
	EXPECT_STREQ(variable->m_VariableComparison.m_Name.Get(), "X");
	EXPECT_EQ(variable->m_VariableComparison.m_Comparison, SMARTPROP_COMPARE_LESS);
	EXPECT_EQ(variable->m_VariableComparison.m_Value.GetInt(), 2);
}

TEST(SmartPropFilterPulseForm, CallsOfTheFilterFunctions)
{
	CSmartPropFilter_Probability probability;
	CSmartPropFilter_SurfaceAngle angle;
	CSmartPropFilter_Expression expression;
	expression.m_Expression = "InstanceIndex > 2";
	CSmartPropFilter_VariableValue variable;
	variable.m_VariableComparison.m_Name = "Count";
	variable.m_VariableComparison.m_Comparison = SMARTPROP_COMPARE_GREATER;
	variable.m_VariableComparison.m_Value.SetInt(3);
	CSmartPropFilter_SurfaceProperties properties;
	CSmartPropFilter_MaterialAttributes attributes;
	// m_Lines are fragments that must appear somewhere in the log, not the whole log, so other
	// lines and their order are not checked here.
	const struct
	{
		const CSmartPropFilter* m_pFilter;
		int m_nCells;
		std::vector<std::string> m_Lines;
	} cases[] = {
		{&probability, 1, {"cell 1 CSmartPropFilterAPI::FilterProbability", "1.flProbability"}},
		{&angle, 1, {"cell 1 CSmartPropFilterAPI::FilterSurfaceAngle", "1.flSurfaceSlopeMin", "1.flSurfaceSlopeMax"}},
		{&expression, 1, {"cell 1 CSmartPropFilterAPI::Filter", "1.bContinue", "InstanceIndex > 2"}},
		{&variable, 1, {"cell 1 CSmartPropFilterAPI::Filter", "bind 1.bContinue = compare Count 4 3"}},
		{&properties, 0, {"ConvertSelfToPulse_Modifier unimplemented (CSmartPropFilter_SurfaceProperties)"}},
		{&attributes, 0, {"ConvertSelfToPulse_Modifier unimplemented (CSmartPropFilter_MaterialAttributes)"}},
	};
	for (const auto& c : cases)
	{
		// A new converter for each row starts its ids at 1 again, which the expected "cell 1" and
		// "1." fragments need.
		operationtest::CLoggingConverter converter;
		CUtlVector<SmartPropPulseCell_t*> cells;
		c.m_pFilter->ConvertSelfToPulse_Modifier(converter, cells);
		EXPECT_EQ(cells.Count(), c.m_nCells) << converter.m_Log;
		for (const std::string& line : c.m_Lines)
			EXPECT_NE(converter.m_Log.find(line), std::string::npos) << line << "\n" << converter.m_Log;
	}
	// A converter that makes no cell: nothing is bound.
	operationtest::CLoggingConverter refusing;
	refusing.m_bFail = true;
	CUtlVector<SmartPropPulseCell_t*> cells;
	probability.ConvertSelfToPulse_Modifier(refusing, cells);
	EXPECT_TRUE(cells.IsEmpty());
	// A bind to a refused cell would have left the input's name in the log, so its absence shows
	// that the conversion stopped at the missing cell.
	EXPECT_EQ(refusing.m_Log.find("flProbability"), std::string::npos) << refusing.m_Log;
}
