// The border between smart props and Pulse: cursor functions around element scopes, the expression functions, the
// mapping of Pulse types onto smart-prop variable types, and static attributes written from member values.
#include "operationtesthelpers.h"

#include <appframework/moduleexports.h>
#include <mathlib/colorgradient.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <smartprops/smartproppulsebridge.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproptypes.h>

#include <string>
#include <vector>

namespace
{
// A cursor of a given graph instance that records what it is asked and, when it runs an outflow, what the
// evaluation looks like at that moment.
class CTestCursor final : public IPulseHost_Cursor
{
public:
	// Keeps a plain pointer and doesn't own the instance, which must outlive the cursor; the tests
	// declare the instance first for that reason.
	explicit CTestCursor(CBasePulseGraphInstance* instance) : m_pInstance(instance) {}
	void EndFlow() override { m_Calls.push_back("end flow"); }
	// The result is logged as its number, so a test that compares the text depends on the enum's
	// values.
	void CompleteCursor(PulseCursorExecResult_t result) override { m_Calls.push_back("complete " + std::to_string(int(result))); }
	void AddTag(const char*, const CPulseVariant&, int32) override {}
	bool HasTag(const char*, const CPulseVariant&) override { return false; }
	void RemoveTag(const char*, const CPulseVariant&) override {}
	// Leaves no trace in m_Calls. The tests expect an outflow to be started through
	// StartCursorAtOutflow, and one taken here would show up as a missing entry.
	void TakeOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*) override {}
	// Stands in for the child flow and runs while the element scope is still open, which makes it
	// the one place where the state inside the scope can be observed. It returns an empty handle,
	// as no real cursor is started.
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection& at, CPulseArgumentList*, PulseCursorID_t*) override
	{
		m_Calls.push_back("run outflow to instruction " + std::to_string(at.m_nInstruction));
		if (m_pContext)
		{
			const SmartPropElementPath_t& path = m_pContext->GetElementPath();
			// The ids are copied out because the path is a reference into the context, and the
			// scope takes its id off again before the test can look.
			m_SeenPath.clear();
			for (int i = 0; i < path.Count(); ++i)
				m_SeenPath.push_back(path[i]);
			// The child flow moves the element; the scope takes the change back afterwards.
			m_pContext->GetTransform().m_vPosition.x += 5.0f;
		}
		return PulseCursorHandle();
	}
	// Both lookups give the same instance, so the tests don't depend on which of the two the
	// bridge uses to find the evaluation.
	CBasePulseGraphInstance* GetGraphInstance() override { return m_pInstance; }
	CBasePulseGraphInstance* GetOwningGraphInstance() override { return m_pInstance; }
	CPulseExecCursor* GetExecCursor() override { return nullptr; }

	CBasePulseGraphInstance* m_pInstance;
	// Optional: while it is null, a started outflow is only logged and no evaluation state is read
	// or changed.
	CSmartPropEvaluationContext* m_pContext = nullptr;
	std::vector<std::string> m_Calls;
	std::vector<int32> m_SeenPath;
};
} // namespace

TEST(SmartPropPulseBridge, OutflowsRunInAnIsolatedElementScope)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	// A parent id is already on the path, so the test can tell adding an id (3, 42) from replacing
	// the path (42).
	context.PushElementId(3);
	CPulseGraphInstance_SmartPropEval instance(&context);
	CTestCursor cursor(&instance);
	cursor.m_pContext = &context;
	SmartPropPulseOutflow_t outflow;
	outflow.m_nElementID = 42;
	outflow.m_Outflow.m_nInstruction = 7;
	RunOutflowInElementScope(cursor, outflow);
	EXPECT_EQ(cursor.m_Calls, std::vector<std::string>{"run outflow to instruction 7"});
	EXPECT_EQ(cursor.m_SeenPath, (std::vector<int32>{3, 42}));
	// The scope has closed: 42 is gone from the path, and the 5 units the cursor added to x have
	// been undone.
	EXPECT_EQ(context.GetElementPath().Count(), 1);
	EXPECT_FLOAT_EQ(context.GetTransform().m_vPosition.x, 0.0f);

	// Here the id comes from the argument, so 9 appears on the path and the 42 stored in the
	// outflow plays no part.
	RunOutflowInElementScopeWithId(cursor, 9, outflow.m_Outflow);
	EXPECT_EQ(cursor.m_SeenPath, (std::vector<int32>{3, 9}));

	// Cancelling goes through CompleteCursor, with the result whose number is 1.
	CancelCursor(cursor);
	EXPECT_EQ(cursor.m_Calls.back(), "complete 1");
}

TEST(SmartPropPulseBridge, OutsideTheSmartPropDomainNothingRuns)
{
	// A plain graph instance carries no smart-prop evaluation, so the context lookup gives null
	// and everything built on it has to cope with that.
	CBasePulseGraphInstance other;
	CTestCursor cursor(&other);
	SmartPropPulseOutflow_t outflow;
	RunOutflowInElementScope(cursor, outflow);
	EXPECT_TRUE(cursor.m_Calls.empty());
	EXPECT_EQ(GetCursorEvaluationContext(cursor), nullptr);
	// Without an evaluation the functions fall back to fixed values: the lower bound for a random
	// draw, and 1 for the scale, which changes nothing when multiplied.
	EXPECT_EQ(CSmartPropExprAPI::RandomInt(cursor, 4, 9), 4);
	EXPECT_FLOAT_EQ(CSmartPropExprAPI::LinearScale(cursor), 1.0f);
}

TEST(SmartPropPulseBridge, ExpressionFunctionsReadTheEvaluation)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CPulseGraphInstance_SmartPropEval instance(&context);
	CTestCursor cursor(&instance);
	// This is a reference to the context's own values, so what is written here is what the
	// functions read by way of cursor, instance and context.
	SmartPropLayoutValues_t& layout = context.GetLayoutValues();
	layout.m_flLineLength = 12.5f;
	layout.m_nInstanceCount = 4;
	layout.m_nInstanceIndex = 2;
	layout.m_flPathParameter = 0.75f;
	layout.m_flLinearScale = 1.5f;
	EXPECT_EQ(CSmartPropExprAPI::InstanceCount(cursor), 4);
	EXPECT_EQ(CSmartPropExprAPI::InstanceIndex(cursor), 2);
	EXPECT_FLOAT_EQ(CSmartPropExprAPI::LineLength(cursor), 12.5f);
	EXPECT_FLOAT_EQ(CSmartPropExprAPI::PathParameter(cursor), 0.75f);
	EXPECT_FLOAT_EQ(CSmartPropExprAPI::LinearScale(cursor), 1.5f);
	EXPECT_EQ(CSmartPropExprAPI::EvaluationDepth(cursor), 0);
	// Compared with the context's own limit and not a number, so the limit can change without
	// touching this test.
	EXPECT_EQ(CSmartPropExprAPI::MaxEvaluationDepth(cursor), context.GetMaxEvaluationDepth());
	// A range of one value leaves nothing to chance, so the result can be checked without knowing
	// the random state.
	EXPECT_EQ(CSmartPropExprAPI::RandomInt(cursor, 6, 6), 6);
	EXPECT_FLOAT_EQ(CSmartPropExprAPI::RandomFloat(cursor, 2.0f, 2.0f), 2.0f);
}

TEST(SmartPropPulseBridge, RandomDrawsRepeatForTheSameElementPath)
{
	// Each call builds its own part set, context, instance and cursor, so the element id is all
	// that two calls have in common. Equal results show that the draws follow from the element
	// path and not from state left by an earlier evaluation.
	auto draw = [](int32 elementId) {
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		CPulseGraphInstance_SmartPropEval instance(&context);
		CTestCursor cursor(&instance);
		CSmartPropElementScope scope(context, elementId, true);
		std::vector<int32> values;
		for (int i = 0; i < 4; ++i)
			values.push_back(CSmartPropExprAPI::RandomInt(cursor, 0, 1000000));
		// Cut to a whole number so that it fits in the same vector; values up to a million are
		// well within int32.
		values.push_back(int32(CSmartPropExprAPI::RandomFloat(cursor, 0.0f, 1000000.0f)));
		return values;
	};
	EXPECT_EQ(draw(5), draw(5));
}

TEST(SmartPropPulseBridge, PulseTypesAsSmartPropVariableTypes)
{
	// The unit's registration puts its enums in the type scope, where the mapping finds them by name.
	GetSmartPropSchemaRegistration()->Register(nullptr, 0, nullptr);
	struct Case_t
	{
		int32 m_nType;
		const char* m_pszSubType;
		int32 m_nKind;
		int32 m_nValueType;
	};
	// Plain values have kind 0 and differ by value type, while resource names, material groups and
	// enums share value type 1 and differ by kind. A type with no counterpart gives kind -1 and
	// value type 0. Resource subtypes are matched with case, so "zmat" gives kind 3 but "ZMAT"
	// gives -1.
	const Case_t cases[] = {
		{PVAL_BOOL, nullptr, 0, 2},
		{PVAL_INT, nullptr, 0, 3},
		{PVAL_FLOAT, nullptr, 0, 4},
		{PVAL_STRING, nullptr, 0, 1},
		{PVAL_VEC2, nullptr, 0, 5},
		{PVAL_VEC3, nullptr, 0, 6},
		{PVAL_QANGLE, nullptr, 0, 9},
		{PVAL_VEC4, nullptr, 0, 7},
		{PVAL_COLOR_RGB, nullptr, 0, 8},
		{PVAL_RESOURCE_NAME, "zmdl", 2, 1},
		{PVAL_RESOURCE_NAME, "zmat", 3, 1},
		{PVAL_RESOURCE_NAME, "ZMAT", -1, 0},
		{PVAL_RESOURCE_NAME, "ztex", -1, 0},
		{PVAL_MODEL_MATERIAL_GROUP, nullptr, 1, 1},
		{PVAL_SCHEMA_ENUM, "ApplyColorMode_t", 4, 1},
		{PVAL_SCHEMA_ENUM, "NoSuchEnum_t", -1, 0},
		{PVAL_TRANSFORM, nullptr, -1, 0},
		{PVAL_EHANDLE, nullptr, -1, 0},
	};
	for (const Case_t& c : cases)
	{
		const CPulseValueFullType type(c.m_nType, c.m_pszSubType);
		SmartPropParameterDesc_t desc;
		DescribePulseTypeAsSmartPropParameter(type, &desc);
		// The null check in the message is needed because streaming a null character pointer is
		// undefined, and most rows have no subtype.
		EXPECT_EQ(desc.m_nKind, c.m_nKind) << c.m_nType << " " << (c.m_pszSubType ? c.m_pszSubType : "");
		EXPECT_EQ(desc.m_nDataType, c.m_nValueType) << c.m_nType;
	}

	const CPulseValueFullType mode(PVAL_SCHEMA_ENUM, "ApplyColorMode_t");
	int32 kind = 0, valueType = 0;
	CUtlString name;
	GetSmartPropVariableTypeOfPulseType(mode, &kind, &valueType, &name);
	EXPECT_STREQ(name.Get(), "ApplyColorMode_t");
	SmartPropParameterDesc_t desc;
	DescribePulseTypeAsSmartPropParameter(mode, &desc);
	// Stops the test on a wrong count, since the lines below index into the lists. Names and
	// display names run in parallel, so index 1 is the same enumerator in both.
	ASSERT_EQ(desc.m_OptionNames.Count(), 3);
	EXPECT_STREQ(desc.m_OptionNames[1].Get(), "MULTIPLY_CURRENT");
	EXPECT_STREQ(desc.m_OptionDisplayNames[1].Get(), "Multiply current tint");
}

TEST(SmartPropPulseBridge, StaticAttributesFromMemberValues)
{
	operationtest::CLoggingConverter converter;
	SmartPropPulseCell_t* cell = converter.CreateCell("target");
	// An enum value is written by its enumerator's name. The 9 in the next call matches no
	// enumerator and is written as a plain number.
	SetNodeStaticAttribute_KV3Transfer(converter, cell, "nApplyMode", APPLY_COLOR_MULTIPLY_CURRENT);
	SetNodeStaticAttribute_KV3Transfer(converter, cell, "nApplyMode", ApplyColorMode_t(9));
	// An empty string is still written out, as "", and not left off.
	SetNodeStaticAttribute_KV3Transfer(converter, cell, "m_Name", CUtlString());
	CColorGradient gradient;
	// The alpha of 255 doesn't appear in the expected text, where the colour has three components.
	gradient.m_Stops.AddToTail(ColorGradientStop_t{0.5f, Color(1, 2, 3, 255)});
	SetNodeStaticAttribute_KV3Transfer(converter, cell, "m_Gradient", gradient);
	CSmartPropAttributeFloat bound;
	// Once bound to a variable, the attribute is written as a reference by name in place of a
	// number.
	bound.SetVariableReference("Size");
	SetNodeStaticAttribute_KV3Transfer(converter, cell, "flSize", bound);
	// The log is compared as a whole, so the order of the calls counts too. It only grows, which
	// is why both writes of nApplyMode appear.
	EXPECT_EQ(converter.m_Log,
		"cell 1 target\n"
		"static 1.nApplyMode = \"MULTIPLY_CURRENT\"\n"
		"static 1.nApplyMode = 9\n"
		"static 1.m_Name = \"\"\n"
		"static 1.m_Gradient = { m_Stops = [ { m_flPosition = 0.5 m_Color = [ 1, 2, 3 ] }, ] }\n"
		"static 1.flSize = { m_SourceName = \"Size\" }\n");
}
