/*
 * Checks what evaluating a parsed expression yields: the KV3 type, subtype and value, or the exact
 * error text. Typed results, variables and the table-driven errors go through Eval, which parses
 * the text, binds the parser's variable names to members of a table and runs the evaluator on the
 * tree. The last two tests call EvaluateGenericExprAsBool instead, which parses and evaluates in
 * one step. The two report success in opposite ways: Eval returns true when it worked,
 * EvaluateGenericExprAsBool returns false.
 */
#include <generic_expr/genericexprkv3evaluator.h>
#include <generic_expr/genericexprparser.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>

#include <cmath>
#include <string>

namespace
{
// Parses text and evaluates it with the members of vars bound by name.
bool Eval(const char* text, KeyValues3& out, std::string* error = nullptr, KeyValues3* vars = nullptr)
{
	// Declared ahead of the evaluator because it holds the tree and the name table that the rest
	// of the function reads.
	CGenericExprParser parse;
	CBufferString err;
	if (!parse.Parse(text, &err, false))
	{
		if (error)
			*error = err.Get();
		return false;
	}
	CUtlVector<KeyValues3*> bound;
	// One slot for each distinct name. A variable node carries only its symbol index, so slot i
	// has to hold the value for symbol i.
	bound.SetCount(parse.GetVariableNames().GetNumStrings());
	for (int i = 0; i < bound.Count(); ++i)
	{
		const char* name = parse.GetVariableNames().String(CUtlSymbol(UtlSymId_t(i)));
		// The slot borrows the member, so vars must stay alive during the evaluation. A null slot
		// means an unbound name, which evaluates to its own text: foo gives the string "foo".
		bound[i] = vars ? vars->FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
	}
	CGenericExprKV3Evaluator evaluator(bound.Base(), bound.Count());
	const bool ok = evaluator.Evaluate(parse.GetRoot(), out, err);
	if (error)
		*error = err.Get();
	return ok;
}
} // namespace

TEST(GenericExprKV3, TypedResults)
{
	struct Case
	{
		const char* text;
		KV3BasicType_t type;
		// Tells a bare literal from a computed integer: 42 stays INT32, while 1 + 2 and -5 come
		// out as INT64.
		KV3SubType_t subType;
		// Integer division truncates toward zero and the remainder takes the sign of the left
		// operand: -7 / 2 is -3, and -7 % 3 is -1 because -7 = -2 * 3 - 1. String rows hold an
		// unchecked 0 here.
		double number; // for numbers and bools
		// Null selects the numeric comparison below, so string rows must set it.
		const char* string;
	} cases[] = {
		{"1 + 2", KV3_TYPE_INT, KV3_SUBTYPE_INT64, 3, nullptr},
		{"1 + 2.5", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64, 3.5, nullptr},
		{"7 / 2", KV3_TYPE_INT, KV3_SUBTYPE_INT64, 3, nullptr},
		{"7.0 / 2", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64, 3.5, nullptr},
		{"-7 / 2", KV3_TYPE_INT, KV3_SUBTYPE_INT64, -3, nullptr},
		{"-5", KV3_TYPE_INT, KV3_SUBTYPE_INT64, -5, nullptr},
		{"-2.5", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64, -2.5, nullptr},
		{"42", KV3_TYPE_INT, KV3_SUBTYPE_INT32, 42, nullptr},
		{"7 % 3", KV3_TYPE_INT, KV3_SUBTYPE_INT64, 1, nullptr},
		{"-7 % 3", KV3_TYPE_INT, KV3_SUBTYPE_INT64, -1, nullptr},
		{"7.5 % 2", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64, 1.5, nullptr},
		{"3 * 4 - 5", KV3_TYPE_INT, KV3_SUBTYPE_INT64, 7, nullptr},
		{"'a' + 1", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "a1"},
		{"1 + 'a'", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "1a"},
		{"'a' + 'b'", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "ab"},
		{"'v' + true", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "vtrue"},
		{"foo", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "foo"},
		{"'' == 0", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"'0' == 0", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 0, nullptr},
		{"'abc' == 0", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 0, nullptr},
		{"'1' == 1", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"'1.0' == 1", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"'abc' == 'ABC'", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 0, nullptr},
		{"'abc' != 'ABC'", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"foo == 'foo'", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"0 && (1 / 0)", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 0, nullptr},
		{"2 < 2.5", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"2 >= 3", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 0, nullptr},
		{"!0", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8, 1, nullptr},
		{"1 ? 'yes' : 'no'", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "yes"},
		{"0 || false ? 'yes' : 'no'", KV3_TYPE_STRING, KV3_SUBTYPE_STRING, 0, "no"},
	};
	for (const Case& c : cases)
	{
		KeyValues3 out;
		std::string err;
		// Stops the whole test on a failed evaluation, since out would then have no result worth
		// checking.
		ASSERT_TRUE(Eval(c.text, out, &err)) << c.text << ": " << err;
		EXPECT_EQ(out.GetType(), c.type) << c.text;
		EXPECT_EQ(out.GetSubType(), c.subType) << c.text;
		if (c.string)
			EXPECT_STREQ(out.GetString(), c.string) << c.text;
		else
			EXPECT_EQ(out.GetDouble(), c.number) << c.text;
	}
	KeyValues3 nan;
	// The 0.0 makes this a floating-point modulo, which succeeds with NaN; the integer form 5 % 0
	// is an error, as the Errors test shows.
	ASSERT_TRUE(Eval("7 % 0.0", nan));
	EXPECT_EQ(nan.GetType(), KV3_TYPE_DOUBLE);
	// NaN compares unequal even to itself, so an equality check could not pass here.
	EXPECT_TRUE(std::isnan(nan.GetDouble()));
	// Integer division by zero goes through the double and saturates in the conversion.
	KeyValues3 inf;
	ASSERT_TRUE(Eval("1 / 0", inf));
	EXPECT_EQ(inf.GetType(), KV3_TYPE_INT);
	EXPECT_EQ(inf.GetInt64(), INT64_MAX);
}

TEST(GenericExprKV3, VariablesAndProperties)
{
	KeyValues3 vars;
	vars.SetToEmptyTable();
	vars.SetMemberInt("count", 4);
	vars.SetMemberString("name", "door");
	KeyValues3* t = vars.SetMemberEmptyTable("t");
	t->SetMemberDouble("speed", 2.5);
	KeyValues3* inner = t->SetMemberEmptyTable("inner");
	inner->SetMemberBool("on", true);

	KeyValues3 out;
	std::string err;
	// The integer count is promoted to double: 2.5 * 4 = 10.0.
	ASSERT_TRUE(Eval("t.speed * count", out, &err, &vars)) << err;
	EXPECT_EQ(out.GetType(), KV3_TYPE_DOUBLE);
	EXPECT_EQ(out.GetDouble(), 10.0);
	// Addition groups from the left, so "door" + "_" is joined first and the 4 is then appended as
	// text.
	ASSERT_TRUE(Eval("name + '_' + count", out, &err, &vars)) << err;
	EXPECT_STREQ(out.GetString(), "door_4");
	ASSERT_TRUE(Eval("t.inner", out, &err, &vars)) << err;
	ASSERT_TRUE(out.IsTable());
	EXPECT_TRUE(out.GetMemberBool("on"));
	// The result is a copy: changing it leaves the variable alone.
	out.SetMemberBool("on", false);
	EXPECT_TRUE(inner->GetMemberBool("on"));
	ASSERT_TRUE(Eval("t == t", out, &err, &vars)) << err;
	EXPECT_TRUE(out.GetBool()); // tables compare structurally
	ASSERT_TRUE(Eval("-count", out, &err, &vars)) << err;
	EXPECT_EQ(out.GetInt64(), -4);
	EXPECT_EQ(out.GetSubType(), KV3_SUBTYPE_INT64);
}

TEST(GenericExprKV3, Errors)
{
	KeyValues3 vars;
	vars.SetToEmptyTable();
	vars.SetMemberEmptyTable("t")->SetMemberInt("speed", 1);
	struct Case
	{
		const char* text;
		const char* message;
	} cases[] = {
		{"t.missing", "Unknown property missing"},
		{"count.x", "Unknown property x"}, // unbound name is a string, which has no members
		{"min(1, 2)", "Functions not supported in this evaluator (min)"},
		{"1 + f(2)", "Functions not supported in this evaluator (f)"},
		{"5 % 0", "Integer modulo by zero"},
	};
	for (const Case& c : cases)
	{
		KeyValues3 out;
		std::string err;
		EXPECT_FALSE(Eval(c.text, out, &err, &vars)) << c.text;
		EXPECT_EQ(err, c.message) << c.text;
	}

	// With unknown names not allowed as strings.
	CGenericExprParser parse;
	ASSERT_TRUE(parse.Parse("nobody", nullptr, false));
	// With no bindings at all, the name nobody can't resolve to a value.
	CGenericExprKV3Evaluator evaluator(nullptr, 0);
	// Under the default setting this name would evaluate to the string "nobody" and succeed, as
	// foo does in TypedResults.
	evaluator.m_bUnknownNamesAreStrings = false;
	KeyValues3 out;
	CBufferString err;
	EXPECT_FALSE(evaluator.Evaluate(parse.GetRoot(), out, err));
	EXPECT_STREQ(err.Get(), "Unknown variable nobody");

	// An invalid operator fails without a message.
	CGenericExpr_Binary bad(0, new CGenericExpr_IntLiteral(1), new CGenericExpr_IntLiteral(2));
	// A fresh buffer, because err still holds the previous message and the check below needs an
	// empty one.
	CBufferString none;
	EXPECT_FALSE(evaluator.Evaluate(&bad, out, none));
	// An empty message therefore doesn't prove success; callers have to look at the return value.
	EXPECT_TRUE(none.IsEmpty());
	EXPECT_TRUE(out.IsNull());
}

TEST(GenericExprKV3, EvaluateAsBool)
{
	KeyValues3 vars;
	vars.SetToEmptyTable();
	vars.SetMemberInt("hp", 30);
	vars.SetMemberString("state", "idle");
	struct Case
	{
		const char* text;
		// A string isn't true merely for being non-empty: '1' is true and '0' is false. A bare hp
		// counts as true because 30 is nonzero.
		bool value;
	} cases[] = {
		{"hp < 50", true},
		{"hp > 50", false},
		{"state == 'idle' && hp", true},
		{"state == 'run'", false},
		{"'1'", true},
		{"'0'", false},
		{"0.0", false},
	};
	for (const Case& c : cases)
	{
		// Starts as the opposite of the expected value, so a call that never wrote the result
		// would fail the check.
		bool result = !c.value;
		CBufferString err;
		EXPECT_FALSE(EvaluateGenericExprAsBool(c.text, &vars, &result, err)) << c.text << ": " << err.Get();
		EXPECT_EQ(result, c.value) << c.text;
	}
	bool result = false;
	CBufferString err;
	EXPECT_TRUE(EvaluateGenericExprAsBool("hp <", &vars, &result, err));
	EXPECT_FALSE(err.IsEmpty());
	// Names starting with a dollar sign are refused through this entry point. The same err is
	// reused, and the exact match below shows that the new message replaces the old one.
	EXPECT_TRUE(EvaluateGenericExprAsBool("$x", &vars, &result, err));
	EXPECT_STREQ(err.Get(), "Disallowed variable name: $x");
	EXPECT_TRUE(EvaluateGenericExprAsBool("abs(hp)", &vars, &result, err));
	EXPECT_STREQ(err.Get(), "Functions not supported in this evaluator (abs)");
}

TEST(GenericExprKV3, HostileChainFailsInsteadOfExhaustingTheStack)
{
	// The evaluator walks the tree recursively; the parse refuses a tree past its depth bound.
	std::string text = "hp";
	// Yields 150001 operands joined by 150000 operators, which group from the left into a tree
	// about as deep as the chain is long.
	for (int i = 0; i < 150000; ++i)
		text += "+hp";
	KeyValues3 vars;
	vars.SetToEmptyTable();
	vars.SetMemberInt("hp", 1);
	bool result = false;
	CBufferString err;
	EXPECT_TRUE(EvaluateGenericExprAsBool(text.c_str(), &vars, &result, err));
	// Compares the full text, so the depth message must be the only one reported.
	EXPECT_EQ(std::string(err.Get()),
		"Expression tree deeper than " + std::to_string(GENERIC_EXPR_MAX_DEPTH) + " levels");
}
