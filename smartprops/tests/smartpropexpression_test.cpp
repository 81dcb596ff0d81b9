// The expression environment and the variable table it binds.
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstringtoken.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropexpressionenvironment.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproproot.h>
#include <smartprops/smartpropvariabletable.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

using namespace smartproptest;

namespace
{
float RunText(CSmartPropExpressionEnvironment& env, CSmartPropEvaluationContext* context, const char* text, bool* ok = nullptr)
{
	float out = -1.0f;
	CBufferString errors;
	const bool success = env.Evaluate(context, text, &out, &errors);
	if (ok)
		*ok = success;
	return out;
}

TEST(ExpressionEnvironment, ProgramsAreCachedByTextWithoutRegardToCase)
{
	CSmartPropExpressionEnvironment env;
	CUtlVector<SmartPropVariableEntry_t> entries;
	SmartPropVariableEntry_t& entry = entries[entries.AddToTail()];
	entry.m_Name.Set("Width");
	entry.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
	entry.m_flCached[0] = 3.0f;
	env.BindVariables(entries);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "width * 2"), 6.0f);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "WIDTH * 2"), 6.0f);
	EXPECT_EQ(env.CachedProgramCount(), 1);
	// Values are read through the binding, so later changes are seen without compiling again.
	entries[0].m_flCached[0] = 5.0f;
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "width * 2"), 10.0f);
	// Binding the same names again (as after a nested definition) keeps the programs and reads the new values.
	CUtlVector<SmartPropVariableEntry_t> restored = entries;
	restored[0].m_flCached[0] = 7.0f;
	env.BindVariables(restored);
	EXPECT_EQ(env.CachedProgramCount(), 1);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "width * 2"), 14.0f);
	// A binding of other names empties the cache, and the slots follow the new list.
	SmartPropVariableEntry_t& height = entries[entries.InsertBefore(0)];
	height.m_Name.Set("Height");
	height.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
	height.m_flCached[0] = 1.0f;
	env.BindVariables(entries);
	EXPECT_EQ(env.CachedProgramCount(), 0);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "width * 2 + height"), 11.0f);
}

// An outer definition's variables, a nested one's, then the outer ones again, as around every nested smart prop:
// each list keeps the programs compiled under it, each text reads the variables of the list bound now, and a text
// that fails under one list (it names a variable of the other) still fails there and still runs under the other.
TEST(ExpressionEnvironment, AListBoundAgainAfterAnotherKeepsItsProgramsAndReadsItsOwnVariables)
{
	auto makeEntries = [](std::initializer_list<std::pair<const char*, float>> values) {
		CUtlVector<SmartPropVariableEntry_t> entries;
		for (const auto& [name, value] : values)
		{
			SmartPropVariableEntry_t& entry = entries[entries.AddToTail()];
			entry.m_Name.Set(name);
			entry.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
			entry.m_flCached[0] = value;
		}
		return entries;
	};
	CSmartPropExpressionEnvironment env;
	CUtlVector<SmartPropVariableEntry_t> outer = makeEntries({{"Scale", 2.0f}});
	CUtlVector<SmartPropVariableEntry_t> inner = makeEntries({{"Width", 3.0f}, {"Scale", 5.0f}});
	bool ok = false;
	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		outer[0].m_flCached[0] = 2.0f + float(round);
		env.BindVariables(outer);
		EXPECT_EQ(env.CachedProgramCount(), round == 0 ? 0 : 1) << "the outer list's program is kept";
		EXPECT_FLOAT_EQ(RunText(env, nullptr, "Scale * 10", &ok), 20.0f + 10.0f * float(round));
		EXPECT_TRUE(ok);
		EXPECT_FLOAT_EQ(RunText(env, nullptr, "Width + 1", &ok), 0.0f);
		EXPECT_FALSE(ok) << "no Width in the outer list";

		// Scale has another slot in the nested list: the same text reads the nested entry.
		env.BindVariables(inner);
		EXPECT_EQ(env.CachedProgramCount(), round == 0 ? 0 : 2) << "the nested list's programs are kept";
		EXPECT_FLOAT_EQ(RunText(env, nullptr, "Scale * 10", &ok), 50.0f);
		EXPECT_TRUE(ok);
		EXPECT_FLOAT_EQ(RunText(env, nullptr, "Width + 1", &ok), 4.0f);
		EXPECT_TRUE(ok);
		EXPECT_EQ(env.CachedProgramCount(), 2);
	}
}

// More distinct lists than the environment keeps programs for: the oldest lists' programs are dropped and compiled
// again when their list comes back, and every text still reads the list bound now.
TEST(ExpressionEnvironment, ManyDistinctListsStillReadTheirOwnVariables)
{
	CSmartPropExpressionEnvironment env;
	constexpr int kLists = 100;
	CUtlVector<SmartPropVariableEntry_t> lists[kLists];
	for (int i = 0; i < kLists; ++i)
	{
		SmartPropVariableEntry_t& entry = lists[i][lists[i].AddToTail()];
		entry.m_Name.Set(("v" + std::to_string(i)).c_str());
		entry.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
		entry.m_flCached[0] = float(i);
		SmartPropVariableEntry_t& shared = lists[i][lists[i].AddToTail()];
		shared.m_Name.Set("Shared");
		shared.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
		shared.m_flCached[0] = float(1000 + i);
	}
	for (int pass = 0; pass < 2; ++pass)
	{
		for (int i = 0; i < kLists; ++i)
		{
			env.BindVariables(lists[i]);
			bool ok = false;
			const std::string own = "v" + std::to_string(i) + " + Shared";
			EXPECT_FLOAT_EQ(RunText(env, nullptr, own.c_str(), &ok), float(1000 + 2 * i)) << pass << " " << i;
			EXPECT_TRUE(ok);
			EXPECT_FLOAT_EQ(RunText(env, nullptr, "Shared", &ok), float(1000 + i)) << pass << " " << i;
		}
	}
}

TEST(ExpressionEnvironment, FailuresGiveZeroAndAreNotCached)
{
	CSmartPropExpressionEnvironment env;
	CUtlVector<SmartPropVariableEntry_t> entries;
	SmartPropVariableEntry_t& invalid = entries[entries.AddToTail()];
	invalid.m_Name.Set("Broken");
	invalid.m_nDataType = SMARTPROP_DATATYPE_INVALID;
	env.BindVariables(entries);
	bool ok = true;
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "", &ok), 0.0f);
	EXPECT_FALSE(ok);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "Broken + 1", &ok), 0.0f);
	EXPECT_FALSE(ok);
	EXPECT_EQ(env.CachedProgramCount(), 0);
	// A failing text fails again, with the same messages.
	CBufferString first, second;
	float out = 1.0f;
	EXPECT_FALSE(env.Evaluate(nullptr, "1 +", &out, &first));
	EXPECT_FALSE(env.Evaluate(nullptr, "1 +", &out, &second));
	EXPECT_FLOAT_EQ(out, 0.0f);
	EXPECT_STRNE(first.Get(), "");
	EXPECT_STREQ(first.Get(), second.Get());
}

// The first two generated names ("v0", "v1", ...) with one variable token: the search is in order, so always the same
// pair.
std::pair<std::string, std::string> ExprEnvCollidingTokenNames()
{
	std::unordered_map<uint32, int> seen;
	seen.reserve(1 << 20);
	for (int i = 0; i < 4000000; ++i)
	{
		const std::string name = "v" + std::to_string(i);
		const auto [it, inserted] = seen.emplace(CUtlStringToken(name.c_str()).GetHashCode(), i);
		if (!inserted)
			return {"v" + std::to_string(it->second), name};
	}
	return {};
}

TEST(ExpressionEnvironment, ARebindingOfNamesThatShareATokenLeavesEachVariableOnItsOwnValue)
{
	const std::pair<std::string, std::string> colliding = ExprEnvCollidingTokenNames();
	ASSERT_FALSE(colliding.first.empty()) << "no two generated names share a token";
	ASSERT_NE(colliding.first, colliding.second);
	ASSERT_EQ(CUtlStringToken(colliding.first.c_str()), CUtlStringToken(colliding.second.c_str()));
	// Two names with one token, and one name listed twice in another case: either way the second entry cannot be
	// registered beside the first.
	const std::pair<std::string, std::string> cases[] = {colliding, {"Depth", "DEPTH"}};
	for (const auto& [first, second] : cases)
	{
		SCOPED_TRACE(first + " / " + second);
		CSmartPropExpressionEnvironment env;
		CUtlVector<SmartPropVariableEntry_t> entries;
		for (const std::string* name : {&first, &second})
		{
			SmartPropVariableEntry_t& entry = entries[entries.AddToTail()];
			entry.m_Name.Set(name->c_str());
			entry.m_nDataType = SMARTPROP_DATATYPE_FLOAT;
		}
		entries[0].m_flCached[0] = 1.0f;
		entries[1].m_flCached[0] = 2.0f;
		env.BindVariables(entries);
		EXPECT_FLOAT_EQ(RunText(env, nullptr, first.c_str()), 1.0f);

		// The same names again with their values elsewhere (as after a nested definition): the first still reads
		// its own.
		CUtlVector<SmartPropVariableEntry_t> restored = entries;
		restored[0].m_flCached[0] = 10.0f;
		restored[1].m_flCached[0] = 20.0f;
		env.BindVariables(restored);
		EXPECT_FLOAT_EQ(RunText(env, nullptr, first.c_str()), 10.0f);
		restored[0].m_flCached[0] = 11.0f;
		EXPECT_FLOAT_EQ(RunText(env, nullptr, first.c_str()), 11.0f) << "read through the new entry";
	}
}

TEST(ExpressionEnvironment, EvaluationStateFunctions)
{
	CSmartPropExpressionEnvironment env;
	// Without a context.
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "LinearScale()"), 1.0f);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "InstanceCount()"), 0.0f);
	EXPECT_FLOAT_EQ(RunText(env, nullptr, "RandomFloat(1, 5)"), 0.0f);

	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	EXPECT_FLOAT_EQ(RunText(env, &context, "LinearScale()"), 1.0f);
	EXPECT_FLOAT_EQ(RunText(env, &context, "InstanceCount()"), 0.0f);
	EXPECT_FLOAT_EQ(RunText(env, &context, "MaxEvaluationDepth()"), 2147483647.0f);
	EXPECT_FLOAT_EQ(RunText(env, &context, "RandomInt(3.9, 1.2)"), 3.0f);
	EXPECT_FLOAT_EQ(RunText(env, &context, "RandomFloat(2.5, 2.5)"), 2.5f);
	bool ok = true;
	EXPECT_FLOAT_EQ(RunText(env, &context, "RandomInt(4)", &ok), 0.0f);
	{
		CSmartPropInstanceScope scope(context, 5, 2, 7);
		EXPECT_FLOAT_EQ(RunText(env, &context, "InstanceCount() * 10 + InstanceIndex()"), 72.0f);
		EXPECT_EQ(context.GetElementPath().Count(), 1);
	}
	EXPECT_FLOAT_EQ(RunText(env, &context, "InstanceCount()"), 0.0f);
	EXPECT_TRUE(context.GetElementPath().IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Variable table

template <class V>
V* AddVariable(CSmartPropRoot& root, const char* name, int32 id)
{
	V* variable = new V;
	variable->m_VariableName.Set(name);
	variable->m_nElementID = id;
	root.m_Variables.AddToTail(variable);
	return variable;
}

TEST(VariableTable, TheFirstVariableOfANameWins)
{
	CSmartPropRoot root;
	AddVariable<CSmartPropVariable_Float>(root, "Size", 1)->m_DefaultValue = 2.0f;
	AddVariable<CSmartPropVariable_Float>(root, "size", 2)->m_DefaultValue = 9.0f;
	CSmartPropVariableTable table;
	table.Build(root, nullptr, nullptr, nullptr);
	EXPECT_EQ(table.Entries().Count(), 1);
	EXPECT_FLOAT_EQ(table.GetFloat("SIZE"), 2.0f);
	root.TakeOwnershipOfTree();
}

// Int reads of a variable follow the KeyValues3 32-bit read: doubles truncated, outside int32 and NaN INT32_MIN.
TEST(VariableTable, IntReadsOfDoubleValues)
{
	CSmartPropRoot root;
	AddVariable<CSmartPropVariable_Float>(root, "Size", 1)->m_DefaultValue = 2.0f;
	CSmartPropVariableTable table;
	table.Build(root, nullptr, nullptr, nullptr);
	struct Case_t
	{
		double m_flValue;
		int32 m_nExpected;
	};
	const Case_t cases[] = {{3.9, 3}, {-3.9, -3}, {3e9, INT32_MIN}, {-3e9, INT32_MIN}, {std::nan(""), INT32_MIN}};
	for (const Case_t& c : cases)
	{
		KeyValues3 value;
		value.SetDouble(c.m_flValue);
		ASSERT_TRUE(table.SetValueByName("size", value));
		EXPECT_EQ(table.GetInt("Size"), c.m_nExpected) << c.m_flValue;
	}
	EXPECT_EQ(table.GetInt("Missing"), 0);
	root.TakeOwnershipOfTree();
}

TEST(VariableTable, OuterValuesWinAndComeBackAfterANestedDefinition)
{
	CSmartPropRoot outer;
	AddVariable<CSmartPropVariable_Int>(outer, "Count", 1)->m_DefaultValue = 5;
	CSmartPropRoot nested;
	AddVariable<CSmartPropVariable_Float>(nested, "count", 1)->m_DefaultValue = 1.0f;
	AddVariable<CSmartPropVariable_Float>(nested, "Other", 2)->m_DefaultValue = 3.0f;
	CSmartPropVariableTable table;
	table.Build(outer, nullptr, nullptr, nullptr);
	CUtlVector<SmartPropVariableEntry_t> saved;
	table.SaveCopy(saved);
	table.Build(nested, nullptr, nullptr, &saved);
	const SmartPropVariableEntry_t* count = table.FindEntry("count");
	ASSERT_NE(count, nullptr);
	EXPECT_EQ(count->m_nDataType, SMARTPROP_DATATYPE_FLOAT);
	EXPECT_FLOAT_EQ(count->m_flCached[0], 5.0f);
	EXPECT_FLOAT_EQ(table.GetFloat("Other"), 3.0f);
	table.Restore(saved);
	EXPECT_EQ(table.Entries().Count(), 1);
	EXPECT_EQ(table.GetInt("Count"), 5);
	EXPECT_FALSE(table.SetValueByName("Other", KeyValues3()));
	outer.TakeOwnershipOfTree();
	nested.TakeOwnershipOfTree();
}

TEST(VariableTable, AttributesAndParametersOverrideDefaultsInOrder)
{
	CSmartPropRoot root;
	CSmartPropVariable_Float* exposed = AddVariable<CSmartPropVariable_Float>(root, "Exposed", 1);
	exposed->m_DefaultValue = 1.0f;
	exposed->m_bExposeAsParameter = true;
	AddVariable<CSmartPropVariable_Float>(root, "Plain", 2)->m_DefaultValue = 1.0f;
	AddVariable<CSmartPropVariable_Float>(root, "OtherType", 3)->m_DefaultValue = 1.0f;
	CSmartPropVariable_Float* stored = AddVariable<CSmartPropVariable_Float>(root, "Stored", 4);
	stored->m_bExposeAsParameter = true;

	CSmartPropAttributeTable attributes;
	KeyValues3 value;
	value.SetDouble(7.0);
	attributes.SetValue("Exposed", SMARTPROP_DATATYPE_FLOAT, value);
	attributes.SetValue("Plain", SMARTPROP_DATATYPE_FLOAT, value);
	attributes.SetValue("OtherType", SMARTPROP_DATATYPE_INTEGER, value);
	CSmartPropParameterValueStore store;
	KeyValues3 parameter;
	parameter.SetDouble(11.0);
	store.AddValue(4, "Stored", parameter);
	store.RebuildIdIndex();

	CSmartPropVariableTable table;
	table.Build(root, &store, &attributes, nullptr);
	EXPECT_FLOAT_EQ(table.GetFloat("Exposed"), 1.0f); // the parameter step writes the default again
	EXPECT_FLOAT_EQ(table.GetFloat("Plain"), 7.0f);
	EXPECT_FLOAT_EQ(table.GetFloat("OtherType"), 1.0f);
	EXPECT_FLOAT_EQ(table.GetFloat("Stored"), 11.0f);
	root.TakeOwnershipOfTree();
}

TEST(VariableTable, CachedValuesFollowTheEntryDataType)
{
	CSmartPropRoot root;
	AddVariable<CSmartPropVariable_Color>(root, "Tint", 1);
	AddVariable<CSmartPropVariable_String>(root, "Text", 2);
	CSmartPropVariableTable table;
	table.Build(root, nullptr, nullptr, nullptr);
	SmartPropVariableEntry_t* tint = table.FindEntry("Tint");
	ASSERT_NE(tint, nullptr);
	tint->m_flCached[3] = 42.0f;
	KeyValues3 colour;
	colour.SetColor(Color(255, 128, 0, 255));
	table.SetEntryValue(*tint, colour);
	EXPECT_FLOAT_EQ(tint->m_flCached[0], 1.0f);
	EXPECT_NEAR(tint->m_flCached[1], 0.2159f, 0.00005f);
	EXPECT_FLOAT_EQ(tint->m_flCached[2], 0.0f);
	EXPECT_FLOAT_EQ(tint->m_flCached[3], 42.0f);

	SmartPropVariableEntry_t* text = table.FindEntry("Text");
	KeyValues3 number;
	number.SetString("12.5");
	table.SetEntryValue(*text, number);
	EXPECT_FLOAT_EQ(text->m_flCached[0], 12.5f);
	number.SetString("wood");
	table.SetEntryValue(*text, number);
	EXPECT_FLOAT_EQ(text->m_flCached[0], 0.0f);

	KeyValues3 d;
	d.SetDouble(-2.7);
	table.SetValueByName("Text", d);
	EXPECT_EQ(table.GetInt("Text"), -2);
	d.SetPointer(&d);
	table.SetValueByName("Text", d);
	EXPECT_EQ(table.GetInt("Text"), 0);
	EXPECT_EQ(table.GetColor("missing").GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
	root.TakeOwnershipOfTree();
}

TEST(VariableTable, ExpressionsThroughTheContextReadBoundVariables)
{
	CSmartPropRoot root;
	AddVariable<CSmartPropVariable_Vector3D>(root, "Offset", 1)->m_DefaultValue = Vector{1.0f, 2.0f, 3.0f};
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.GetVariableTable().Build(root, nullptr, nullptr, nullptr);
	EXPECT_FLOAT_EQ(context.EvaluateFloatExpression("Offset.y + Offset.z"), 5.0f);
	EXPECT_FALSE(context.EvaluateBoolExpression("0.0001"));
	EXPECT_TRUE(context.EvaluateBoolExpression("-1"));
	context.SetVectorVariable("offset", Vector{4.0f, 5.0f, 6.0f});
	EXPECT_FLOAT_EQ(context.EvaluateFloatExpression("Offset.x"), 4.0f);
	context.SetFloatVariable("Undeclared", 1.0f);
	EXPECT_TRUE(context.GetVariableValue("Undeclared").IsNull());
	root.TakeOwnershipOfTree();
}

// Attribute expressions through the evaluation context: a text that does not compile or run reads as zero (false),
// never as the constant the attribute held before; a good result is truncated toward zero for integers.
TEST(VariableTable, AttributeExpressionsThatFailReadZeroNotTheirConstant)
{
	CSmartPropRoot root;
	AddVariable<CSmartPropVariable_Float>(root, "Size", 1)->m_DefaultValue = 2.5f;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.GetVariableTable().Build(root, nullptr, nullptr, nullptr);

	struct ExpressionCase_t
	{
		const char* m_pszText;
		float m_flFloat;
		int32 m_nInt;
		bool m_bBool;
	};
	const ExpressionCase_t cases[] = {
		{"Size * 2", 5.0f, 5, true},
		{"-Size - 0.9", -3.4f, -3, true},
		{"Size - 2.5", 0.0f, 0, false},
		{"", 0.0f, 0, false},          // no expression
		{"Size +", 0.0f, 0, false},    // does not parse
		{"Missing * 2", 0.0f, 0, false}, // names no variable
	};
	for (const ExpressionCase_t& c : cases)
	{
		CEvaluatedAttributeFloat f(7.0f);
		CEvaluatedAttributeInt i(7);
		CEvaluatedAttributeBool b(true);
		f.SetExpression(c.m_pszText);
		i.SetExpression(c.m_pszText);
		b.SetExpression(c.m_pszText);
		EXPECT_FLOAT_EQ(f.Evaluate(context), c.m_flFloat) << c.m_pszText;
		EXPECT_EQ(i.Evaluate(context), c.m_nInt) << c.m_pszText;
		EXPECT_EQ(b.Evaluate(context), c.m_bBool) << c.m_pszText;
	}

	// On a vector only the first component follows the failing text; the others keep their constants.
	CEvaluatedAttributeVector v(Vector{4.0f, 5.0f, 6.0f});
	v.SetExpression("Size +");
	const Vector out = v.Evaluate(context);
	EXPECT_FLOAT_EQ(out.x, 0.0f);
	EXPECT_FLOAT_EQ(out.y, 5.0f);
	EXPECT_FLOAT_EQ(out.z, 6.0f);
	root.TakeOwnershipOfTree();
}
} // namespace
