// Material, tint and random operations in definitions: the tint the following element meets, the material tables
// its models capture, material-group choices, and the draws of the random transforms.
#include "operationtesthelpers.h"
#include "smartproptesthelpers.h"

#include <smartprops/smartpropoperations.h>
#include <smartprops/smartpropregistration.h>

#include <cmath>
#include <set>

using namespace operationtest;

namespace
{
// The trailing comma lets more entries follow in the list this is put into. Only the
// material-group test writes to S.
const char* const k_MaterialVariables = "{ _class = \"CSmartPropVariable_String\" m_VariableName = \"S\" },";

// One evaluated definition with the given modifiers. The object tint and the watch list are set
// before Run, because the tests read m_Probe straight after construction.
struct Run_t : OperationRun_t
{
	explicit Run_t(const std::string& modifiers, Color objectTint = Color(255, 255, 255, 255))
	{
		m_ObjectTint = objectTint;
		m_Probe.m_Watch = {"S"};
		Run(Definition(k_MaterialVariables, modifiers).c_str());
	}
	// The stored seed of the modify-state element (path [1]) for the next Evaluate.
	void SetSeed(int32 seed)
	{
		// The records come from the evaluation done in the constructor, so a seed can only be set
		// after it. Only a path of length one holding 1 matches; other elements keep their seeds.
		// The probe still shows the old result until Evaluate runs again.
		for (SmartPropElementConfig_t& record : m_Configs)
		{
			if (record.m_ElementPath.Count() == 1 && record.m_ElementPath[0] == 1)
				record.SetRandomSeed(seed);
		}
	}
};

const char* const k_Red = "{ m_Color = [ 255, 0, 0 ] }";

// Both strings go into the definition text as they are. An empty choices gives an empty list,
// which the no-change case uses.
std::string SetTint(const char* members, const std::string& choices)
{
	return std::string("{ _class = \"CSmartPropOperation_SetTintColor\" ") + members + " m_ColorChoices = [ " + choices + " ] }";
}
} // namespace

TEST(SmartPropTintOperations, ChosenColoursAndHowTheyApply)
{
	struct Case_t
	{
		const char* m_pszName;
		std::string m_Modifiers;
		Color m_ObjectTint;
		Color m_Expected;
	};
	const Color white(255, 255, 255, 255), grey(128, 128, 128, 255);
	// Makes the current tint blue before the operation under test, so that it differs from the
	// grey object tint. Red multiplied onto the object gives (128, 0, 0), but multiplied onto blue
	// it would give black, which tells the two modes apart.
	const std::string blueFirst = SetTint("m_Mode = \"REPLACE\"", "{ m_Color = [ 0, 0, 255 ] }") + ",";
	const std::string three = "{ m_Color = [ 10, 0, 0 ] }, { m_Color = [ 20, 0, 0 ] }, { m_Color = [ 30, 0, 0 ] }";
	// Selections are clamped to the list: -5 gives index 0 and 99 gives index 2. A choice of
	// weight 0 is not picked while another has weight, so that case needs no fixed seed. Position
	// 0.5 lies halfway between (0, 0, 0) and (200, 100, 50), hence (100, 50, 25), while FIRST
	// ignores the position. White multiplied onto a tint leaves it as it was.
	const Case_t cases[] = {
		{"replace", SetTint("m_Mode = \"REPLACE\"", k_Red), grey, Color(255, 0, 0, 255)},
		{"multiply the object tint whatever the current", blueFirst + SetTint("m_Mode = \"MULTIPLY_OBJECT\"", k_Red), grey, Color(128, 0, 0, 255)},
		{"multiply the current tint", blueFirst + SetTint("m_Mode = \"MULTIPLY_CURRENT\"", "{ m_Color = [ 128, 128, 128 ] }"), grey, Color(0, 0, 128, 255)},
		{"a mode outside the enumeration multiplies the current tint", blueFirst + SetTint("m_Mode = { m_Expression = \"3\" }", "{ m_Color = [ 128, 128, 128 ] }"), grey, Color(0, 0, 128, 255)},
		{"specific below range picks the first", SetTint("m_Mode = \"REPLACE\" m_SelectionMode = \"SPECIFIC\" m_ColorSelection = -5", three), white, Color(10, 0, 0, 255)},
		{"specific above range picks the last", SetTint("m_Mode = \"REPLACE\" m_SelectionMode = \"SPECIFIC\" m_ColorSelection = 99", three), white, Color(30, 0, 0, 255)},
		{"specific in range", SetTint("m_Mode = \"REPLACE\" m_SelectionMode = \"SPECIFIC\" m_ColorSelection = 1", three), white, Color(20, 0, 0, 255)},
		{"first", SetTint("m_Mode = \"REPLACE\" m_SelectionMode = \"FIRST\"", three), white, Color(10, 0, 0, 255)},
		{"weights pick the only weighted choice", SetTint("m_Mode = \"REPLACE\"", "{ m_Color = [ 10, 0, 0 ] m_flWeight = 0.0 }, { m_Color = [ 20, 0, 0 ] m_flWeight = 0.0 }, { m_Color = [ 30, 0, 0 ] m_flWeight = 1.0 }"), white, Color(30, 0, 0, 255)},
		{"an empty list changes nothing", SetTint("m_Mode = \"REPLACE\"", ""), grey, grey},
		{"a selection mode outside the enumeration changes nothing", SetTint("m_Mode = \"REPLACE\" m_SelectionMode = { m_Expression = \"7\" }", k_Red), grey, grey},
		{"an empty gradient applies white", "{ _class = \"CSmartPropOperation_RandomColorTintColor\" m_Mode = \"MULTIPLY_CURRENT\" }", grey, grey},
		{"gradient at a position", "{ _class = \"CSmartPropOperation_RandomColorTintColor\" m_Mode = \"REPLACE\" m_SelectionMode = \"SPECIFIC\" m_ColorPosition = 0.5 m_Gradient = { m_Stops = [ { m_flPosition = 0.0 m_Color = [ 0, 0, 0, 255 ] }, { m_flPosition = 1.0 m_Color = [ 200, 100, 50, 255 ] } ] } }", white, Color(100, 50, 25, 255)},
		{"gradient first takes its start", "{ _class = \"CSmartPropOperation_RandomColorTintColor\" m_Mode = \"REPLACE\" m_SelectionMode = \"FIRST\" m_ColorPosition = 0.5 m_Gradient = { m_Stops = [ { m_flPosition = 0.0 m_Color = [ 0, 0, 0, 255 ] }, { m_flPosition = 1.0 m_Color = [ 200, 100, 50, 255 ] } ] } }", white, Color(0, 0, 0, 255)},
	};
	for (const Case_t& c : cases)
	{
		Run_t run(c.m_Modifiers, c.m_ObjectTint);
		EXPECT_EQ(run.m_Probe.m_Tint, c.m_Expected) << c.m_pszName;
	}
}

TEST(SmartPropTintOperations, TheContextsTintStep)
{
	struct Case_t
	{
		int32 m_nMode;
		Color m_Current;
		Color m_Colour;
		Color m_Expected;
	};
	const Color object(100, 200, 50, 255);
	// Multiplying works per channel on a scale where 255 means one: 128 * 128 / 255 is about 64,
	// and alpha is multiplied too, as the last row shows. REPLACE copies the colour with its alpha
	// of 4. White multiplied onto the object gives the object tint and drops the current one. Mode
	// 3 behaves as MULTIPLY_CURRENT.
	const Case_t cases[] = {
		{APPLY_COLOR_MULTIPLY_CURRENT, Color(255, 128, 0, 255), Color(128, 128, 128, 255), Color(128, 64, 0, 255)},
		{3, Color(255, 128, 0, 255), Color(128, 128, 128, 255), Color(128, 64, 0, 255)},
		{APPLY_COLOR_REPLACE, Color(255, 128, 0, 255), Color(1, 2, 3, 4), Color(1, 2, 3, 4)},
		{APPLY_COLOR_MULTIPLY_OBJECT, Color(255, 128, 0, 255), Color(255, 255, 255, 255), object},
		{APPLY_COLOR_MULTIPLY_CURRENT, Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(255, 255, 255, 255)},
		{APPLY_COLOR_MULTIPLY_CURRENT, Color(128, 128, 128, 128), Color(128, 128, 128, 128), Color(64, 64, 64, 64)},
	};
	for (const Case_t& c : cases)
	{
		// The object tint comes from an evaluation; a definition without elements sets it.
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(&definition, CTransform(), object, nullptr);
		// Set after Evaluate, so the current tint differs from the object tint when the step is
		// applied.
		context.SetTintColor(c.m_Current);
		context.ApplyTintColor(c.m_nMode, c.m_Colour);
		EXPECT_EQ(context.GetTintColor(), c.m_Expected) << c.m_nMode;
	}
}

// A model takes the tables as they stand when it is placed: the first ModifyState reaches the
// model after it, and the clear in the second one must not change what the first model already
// captured.
TEST(SmartPropMaterialOperations, TablesCapturedByTheModelsThatFollow)
{
	const char* text =
		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
		"{ m_Children = [ { _class = \"CSmartPropElement_ModifyState\" m_nElementID = 1 m_Modifiers = ["
		"  { _class = \"CSmartPropOperation_MaterialOverride\" m_MaterialReplacements = [ { m_OriginalMaterial = \"materials/a.zmat\" m_ReplacementMaterial = \"materials/b.zmat\" } ] },"
		"  { _class = \"CSmartPropOperation_MaterialTint\" m_Material = \"materials/a.zmat\" m_Color = [ 10, 20, 30 ] },"
		"  { _class = \"CSmartPropOperation_MaterialTint\" m_Color = [ 1, 1, 1 ] } ] },"
		" { _class = \"CSmartPropElement_Model\" m_nElementID = 2 m_sModelName = \"models/one.zmdl\" },"
		" { _class = \"CSmartPropElement_ModifyState\" m_nElementID = 3 m_Modifiers = ["
		"  { _class = \"CSmartPropOperation_MaterialOverride\" m_bClearCurrentOverrides = true } ] },"
		" { _class = \"CSmartPropElement_Model\" m_nElementID = 4 m_sModelName = \"models/two.zmdl\" } ] }";
	CUtlString error;
	SmartPropDefinitionResource_t definition;
	definition.m_pRoot = LoadSmartPropRootFromText(text, "test.zsmart", &error);
	ASSERT_NE(definition.m_pRoot, nullptr) << error.Get();
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(&definition, CTransform(), Color(255, 255, 255, 255), nullptr);
	// ModifyState elements place nothing, so two models give two parts.
	ASSERT_EQ(parts.PartCount(), 2);
	const SmartPropMaterialOverrideTable_t* first = parts.m_Parts[0].GetMaterialOverrideTable();
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first->GetReplacementName("materials/a.zmat").GetName(), "materials/b.zmat");
	Color tint;
	EXPECT_TRUE(parts.m_Parts[0].GetTintForMaterial("materials/a.zmat", tint));
	EXPECT_EQ(tint, Color(10, 20, 30, 255));
	// The unnamed tint added nothing.
	const SmartPropMaterialTintTable_t* tints = parts.GetMaterialTintTable(parts.m_Parts[0].m_nMaterialTintTableIndex);
	ASSERT_NE(tints, nullptr);
	EXPECT_EQ(tints->m_TintTable.Count(), 1);
	// After the clear, the second model is not replaced.
	const SmartPropMaterialOverrideTable_t* second = parts.m_Parts[1].GetMaterialOverrideTable();
	// Not replaced can show in three ways: no table, a table that returns a null name, or an empty
	// name. The null check has to come before the std::string is built, since that constructor
	// must not get null.
	EXPECT_TRUE(!second || !second->GetReplacementName("materials/a.zmat").GetName() ||
		std::string(second->GetReplacementName("materials/a.zmat").GetName()).empty());

	CSmartPropOperation_MaterialOverride override;
	smartproptest::LoadFromText(override,
		"{ m_MaterialReplacements = [ { m_OriginalMaterial = \"materials/a.zmat\" m_ReplacementMaterial = \"materials/b.zmat\" },"
		" { m_ReplacementMaterial = { m_SourceName = \"Skin\" } }, { m_ReplacementMaterial = \"\" } ] }");
	CUtlVector<CResourceNameTyped> assets;
	// Only a replacement written as a literal, non-empty name counts as a reference. The one read
	// from the variable Skin and the empty one are skipped, and the original material a.zmat is
	// left out as well.
	override.CollectResourceReferences(nullptr, assets);
	ASSERT_EQ(assets.Count(), 1);
	EXPECT_STREQ(assets[0].GetName(), "materials/b.zmat");
}

TEST(SmartPropMaterialOperations, MaterialGroupChoices)
{
	const std::string groups = "m_MaterialGroupChoices = [ { m_MaterialGroupName = \"red\" }, { m_MaterialGroupName = \"blue\" } ]";
	struct Case_t
	{
		std::string m_Members;
		const char* m_pszExpected;
	};
	// The chosen group name is written to the variable named by m_VariableName. SPECIFIC counts
	// from zero, so selection 1 is blue. Without choices, or without a variable name, S stays
	// empty.
	const Case_t cases[] = {
		{"m_VariableName = \"S\" m_SelectionMode = \"FIRST\" " + groups, "red"},
		{"m_VariableName = \"S\" m_SelectionMode = \"SPECIFIC\" m_ChoiceSelection = 1 " + groups, "blue"},
		{"m_VariableName = \"S\" m_SelectionMode = \"FIRST\"", ""},
		{"m_SelectionMode = \"FIRST\" " + groups, ""},
	};
	for (const Case_t& c : cases)
	{
		Run_t run("{ _class = \"CSmartPropOperation_SetMateraialGroupChoice\" " + c.m_Members + " }");
		EXPECT_EQ(run.m_Probe.m_Strings["S"], c.m_pszExpected) << c.m_Members;
	}
}

TEST(SmartPropRandomOperations, DrawOrderAndEmptyRanges)
{
	// A random offset on z after the operation shows how many numbers the operation drew.
	const std::string probe = ", { _class = \"CSmartPropOperation_RandomScale\" m_flRandomScaleMin = 1.0 m_flRandomScaleMax = 2.0 }";
	// The constructor already evaluates once with whatever seed was stored, so the fixed seed is
	// set afterwards and the evaluation repeated. Each call thus starts the stream at the same
	// place.
	auto scaleAfter = [&](const std::string& modifiers) {
		Run_t run(modifiers + probe);
		run.SetSeed(1234);
		run.Evaluate();
		return run.m_Probe.m_Transform;
	};
	const CTransform nothing = scaleAfter("{ _class = \"CSmartPropOperation_RandomOffset\" }");
	EXPECT_EQ(VectorText(nothing.m_vPosition), "(0.000, 0.000, 0.000)");
	// A plain Scale with its default takes no draw, so the probe gets the first number of the
	// stream; this is the reference for operations that should draw nothing.
	const CTransform baseline = scaleAfter("{ _class = \"CSmartPropOperation_Scale\" }");
	EXPECT_EQ(nothing.m_flScale, baseline.m_flScale); // the defaults drew nothing
	for (const char* defaults : {"{ _class = \"CSmartPropOperation_RandomRotation\" }", "{ _class = \"CSmartPropOperation_RandomScale\" }"})
	{
		EXPECT_EQ(scaleAfter(defaults).m_flScale, baseline.m_flScale) << defaults;
	}

	// One number for z only, then three with z first: the z of the single draw is the z of the triple draw.
	const CTransform one = scaleAfter("{ _class = \"CSmartPropOperation_RandomOffset\" m_vRandomPositionMax = [ 0.0, 0.0, 100.0 ] }");
	const CTransform three = scaleAfter("{ _class = \"CSmartPropOperation_RandomOffset\" m_vRandomPositionMax = [ 100.0, 100.0, 100.0 ] }");
	EXPECT_EQ(one.m_vPosition.x, 0.0f);
	EXPECT_EQ(one.m_vPosition.y, 0.0f);
	EXPECT_GT(one.m_vPosition.z, 0.0f);
	EXPECT_EQ(one.m_vPosition.z, three.m_vPosition.z);
	EXPECT_NE(three.m_vPosition.x, three.m_vPosition.z);
	// The probe takes the second number of the stream after one draw but the fourth after three.
	EXPECT_NE(one.m_flScale, three.m_flScale); // three draws moved the stream further
}

TEST(SmartPropRandomOperations, SnappedValuesAndRepeatableEvaluations)
{
	std::set<int> yaws;
	std::set<float> scales;
	for (int seed = 1; seed <= 60; ++seed)
	{
		Run_t run("{ _class = \"CSmartPropOperation_RandomRotation\" m_vRandomRotationMax = [ 0.0, 360.0, 0.0 ] m_vSnapIncrement = [ 0.0, 90.0, 0.0 ] },"
				  "{ _class = \"CSmartPropOperation_RandomScale\" m_flRandomScaleMin = 0.5 m_flRandomScaleMax = 2.0 m_flSnapIncrement = 0.25 }");
		run.SetSeed(seed);
		run.Evaluate();
		const CTransform first = run.m_Probe.m_Transform;
		// The same stored seed gives the same transform again.
		run.Evaluate();
		// The second Evaluate overwrites m_Probe, which is why the first result was copied.
		// Equality also shows that evaluating does not disturb the stored seed.
		EXPECT_EQ(run.m_Probe.m_Transform, first);
		float yaw = QuaternionToAngles(first.m_orientation).y;
		// A yaw may come back negative: -90 becomes 270. The limit is -1 rather than 0 so that
		// rounding noise such as -0.0001 is not lifted to almost 360.
		if (yaw < -1.0f)
			yaw += 360.0f;
		const int rounded = int(std::lround(yaw));
		EXPECT_NEAR(yaw, float(rounded), 1e-3f);
		yaws.insert(rounded % 360);
		const float s = first.m_flScale;
		EXPECT_GE(s, 0.5f);
		EXPECT_LE(s, 2.0f);
		// Steps of 0.25 from 0.5 to 2.0 allow seven values, and dividing by the step must give a
		// whole number.
		EXPECT_FLOAT_EQ(s / 0.25f, std::round(s / 0.25f)) << s;
		scales.insert(s);
	}
	// Only quarter turns, and more than one of them; several scale steps.
	for (int yaw : yaws)
	{
		EXPECT_EQ(yaw % 90, 0) << yaw;
	}
	// Without this, an operation that never turned would pass, since 0 is a multiple of 90.
	EXPECT_GT(yaws.size(), 1u);
	EXPECT_GT(scales.size(), 2u);
}
