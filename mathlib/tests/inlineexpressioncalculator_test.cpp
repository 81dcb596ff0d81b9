#include <mathlib/inlineexpressioncalculator.h>
#include <mathlib/noise.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace
{
bool Calc(CInlineExpressionCalculator& calc, const char* text, float* value)
{
	calc.SetExpression(text);
	return calc.Evaluate(value);
}
} // namespace

TEST(InlineExpressionCalculator, Values)
{
	CInlineExpressionCalculator calc;
	calc.SetVariable("x", 3.0f);
	calc.SetVariable("zero", 0.0f);
	struct Case
	{
		const char* text;
		float value;
	} cases[] = {
		{"2 + 3 * 4", 14.0f},
		{"(2 + 3) * 4", 20.0f},
		{"8 - 2 - 1", 7.0f}, // right-associative: 8 - (2 - 1)
		{"2 - 1 + 1", 0.0f},
		{"8 / 4 / 2", 4.0f},
		{"1 < 2 < 3", 0.0f}, // 1 < (2 < 3) = 1 < 1
		{"7 % 4", 3.0f},
		{"-x", -3.0f},
		{"--x", 3.0f},
		{"+x", 3.0f},
		{"!0", 1.0f},
		{"!2", 0.0f},
		{"X + x", 6.0f},
		{"x >= 3", 1.0f},
		{"x <= 2", 0.0f},
		{"x > 2 && x < 4", 1.0f},
		{"zero || 0", 0.0f},
		{"x == 3", 1.0f},
		{"x != 3", 0.0f},
		{"1 ? 2 : 3", 2.0f},
		{"0 ? 2 : 3", 3.0f},
		{"0 ? 1 : 0 ? 2 : 3", 3.0f},
		{"sign(0)", 1.0f},
		{"sign(-2)", -1.0f},
		{"round(-1.5)", -1.0f},
		{"round(2.5)", 3.0f},
		{"ceiling(1.2)", 2.0f},
		{"floor(-1.2)", -2.0f},
		{"abs(-2) + sqr(3) + sqrt(16)", 15.0f},
		{"min(2, 5) + max(2, 5)", 7.0f},
		{"pow(2, 3)", 8.0f},
		{"lerp(0.25, 10, 20)", 12.5f},
		{"clamp(5, 0, 3)", 3.0f},
		{"clamp(-1, 0, 3)", 0.0f},
		{"ramp(5, 0, 10)", 0.5f},
		{"ramp_clamped(15, 0, 10)", 1.0f},
		{"ramp_clamped(-5, 0, 10)", 0.0f},
		{"lerp_clamped(2, 10, 20)", 20.0f},
		{"lerp_smooth(0.5, 0, 10)", 5.0f},
		{"rescale(5, 0, 10, 100, 200)", 150.0f},
		{"rescale_clamped(20, 0, 10, 100, 200)", 200.0f},
		{"between(5, 0, 10)", 1.0f},
		{"between(11, 0, 10)", 0.0f},
		{"exp(0) + log(1) + cos(0) + sin(0) + tan(0) + asin(0) + acos(1)", 2.0f},
		{"atan2(0, 1)", 0.0f},
		{"CLAMP(x * 2, 0, 1)", 1.0f},
		{"ceil(1.2)", 0.0f}, // not a function: a new variable, the rest ignored
		{"1 2", 1.0f},
		{"1 +", 1.0f},
	};
	for (const Case& c : cases)
	{
		float v = -999.0f;
		EXPECT_TRUE(Calc(calc, c.text, &v)) << c.text;
		EXPECT_FLOAT_EQ(v, c.value) << c.text;
	}
	float v = 0;
	ASSERT_TRUE(Calc(calc, "radians(180)", &v));
	EXPECT_EQ(v, 180.0f * std::bit_cast<float>(0x3C8EFA35u));
	ASSERT_TRUE(Calc(calc, "degrees(2)", &v));
	EXPECT_EQ(v, 2.0f * std::bit_cast<float>(0x42652EE0u));
	ASSERT_TRUE(Calc(calc, "noise(0.3, 1.7, 2.2)", &v));
	EXPECT_EQ(v, GradientNoise3D(0.3f, 1.7f, 2.2f));
	ASSERT_TRUE(Calc(calc, "sign(0/0)", &v));
	EXPECT_EQ(v, -1.0f); // NaN is not >= 0
}

TEST(InlineExpressionCalculator, Failures)
{
	CInlineExpressionCalculator calc;
	const char* bad[] = {"#", "sin", "", " \t\n", "(1", "clamp(1, 2)", ")"};
	for (const char* text : bad)
	{
		float v = 5.0f;
		EXPECT_FALSE(Calc(calc, text, &v)) << text;
		EXPECT_EQ(v, 0.0f) << text;
	}
	calc.SetExpression(nullptr);
	float v = 5.0f;
	EXPECT_FALSE(calc.Evaluate(&v));
	EXPECT_EQ(calc.GetTokenCount(), 0);
	// A character that is no operator, number or name leaves no tokens at all.
	calc.SetExpression("1 + #");
	EXPECT_EQ(calc.GetTokenCount(), 0);
}

TEST(InlineExpressionCalculator, RecursionIsBounded)
{
	CInlineExpressionCalculator calc;
	float v = 1.0f;
	const std::string parens = std::string(20000, '(') + "1" + std::string(20000, ')');
	EXPECT_FALSE(Calc(calc, parens.c_str(), &v));
	const std::string minus = std::string(20000, '-') + "1";
	EXPECT_FALSE(Calc(calc, minus.c_str(), &v));
	std::string sum = "1";
	for (int i = 0; i < 20000; ++i)
		sum += "+1";
	EXPECT_FALSE(Calc(calc, sum.c_str(), &v));
	// Modest nesting still works.
	const std::string ok = std::string(50, '(') + "2" + std::string(50, ')') + " * 3";
	ASSERT_TRUE(Calc(calc, ok.c_str(), &v));
	EXPECT_EQ(v, 6.0f);
}

TEST(InlineExpressionCalculator, VariablesAndNameCollection)
{
	CInlineExpressionCalculator calc;
	calc.SetVariable("known", 2.0f);
	calc.SetExpression("a + b + a + Known * c", true);
	ASSERT_EQ(calc.GetNameCount(), 3);
	EXPECT_STREQ(calc.GetName(0), "a");
	EXPECT_STREQ(calc.GetName(1), "b");
	EXPECT_STREQ(calc.GetName(2), "c");
	EXPECT_STREQ(calc.GetName(3), "");
	float v = -1;
	ASSERT_TRUE(calc.Evaluate(&v));
	EXPECT_EQ(v, 0.0f); // new names start at 0
	calc.SetVariable("A", 1.5f);
	calc.SetVariable("c", 4.0f);
	ASSERT_TRUE(calc.Evaluate(&v));
	EXPECT_EQ(v, 11.0f);
	// Variables survive a new expression; without collection there is no list.
	calc.SetExpression("a * 2");
	EXPECT_EQ(calc.GetNameCount(), 0);
	ASSERT_TRUE(calc.Evaluate(&v));
	EXPECT_EQ(v, 3.0f);
	// An identifier token carries the name's string token.
	calc.SetExpression("Known");
	ASSERT_EQ(calc.GetTokenCount(), 1);
	EXPECT_EQ(calc.GetToken(0).m_nKind, INLINE_EXPR_IDENTIFIER);
	EXPECT_EQ(calc.GetToken(0).m_nValue, CUtlStringToken("known").GetHashCode());
}

namespace
{
struct InlineNumberTokenCase
{
	std::string text;
	int count; // tokens the text makes
	float first; // value of the first token, a number
};
} // namespace

// A number token is what the platform's conversion makes of the number alone: the text after it (here an 'e'
// followed by a minus, further on) must not change how an out-of-range number is read.
TEST(InlineExpressionCalculator, NumberTokensReadOnlyTheirOwnText)
{
	const std::string huge(400, '9');
	const float inf = std::numeric_limits<float>::infinity();
	const InlineNumberTokenCase cases[] = {
		{huge, 1, inf},
		{huge + " + e-1", 5, inf},
		{huge + " * one-1", 5, inf},
		{"1e-400 + e", 3, 0.0f},
		{"1e5", 1, 1e5f},
		{"1.5e+3*2", 3, 1500.0f},
		{"  .5", 1, 0.5f},
		{"5.", 1, 5.0f},
		{"1e", 2, 1.0f},
		{"1e+", 3, 1.0f},
		{"0x1F", 2, 0.0f},
		{"1.2.3", 2, 1.2f},
		{"2E-1", 1, 0.2f},
		{"infinity", 1, inf},
		{"inf+1", 3, inf},
	};
	for (const InlineNumberTokenCase& c : cases)
	{
		CInlineExpressionCalculator calc;
		calc.SetExpression(c.text.c_str());
		ASSERT_EQ(calc.GetTokenCount(), c.count) << c.text.substr(0, 40);
		EXPECT_EQ(calc.GetToken(0).m_nKind, INLINE_EXPR_NUMBER) << c.text.substr(0, 40);
		EXPECT_EQ(calc.GetToken(0).m_flValue, c.first) << c.text.substr(0, 40);
	}
	// The value of a whole formula: the huge number stays infinite, so the sum is too.
	CInlineExpressionCalculator calc;
	float v = 0.0f;
	ASSERT_TRUE(Calc(calc, (huge + " + e-1").c_str(), &v));
	EXPECT_EQ(v, inf);
	// "nan" is read as a number by the conversion as well.
	calc.SetExpression("nan");
	ASSERT_EQ(calc.GetTokenCount(), 1);
	EXPECT_EQ(calc.GetToken(0).m_nKind, INLINE_EXPR_NUMBER);
	EXPECT_TRUE(std::isnan(calc.GetToken(0).m_flValue));
}

// The conversion reads the words inf, infinity and nan as numbers; a longer name that merely begins with one of them
// is a name. Otherwise "inflate" would read as infinity followed by a variable "late", and a flex rule would drive a
// controller of that name.
TEST(InlineExpressionCalculator, NamesBeginningWithNumberWordsAreNames)
{
	CInlineExpressionCalculator calc;
	calc.SetVariable("inflate", 3.0f);
	calc.SetVariable("nanny", 4.0f);
	const struct
	{
		const char* text;
		float value;
	} values[] = {
		{"inflate * 2", 6.0f},
		{"nanny+1", 5.0f},
		{"INFLATE - Nanny", -1.0f},
		{"infinity_2 + 1", 1.0f}, // a new name, 0
		{"-inf2", -0.0f},
	};
	for (const auto& c : values)
	{
		float v = -999.0f;
		ASSERT_TRUE(Calc(calc, c.text, &v)) << c.text;
		EXPECT_EQ(v, c.value) << c.text;
	}

	calc.SetExpression("nanoseconds + Info * inf", true);
	ASSERT_EQ(calc.GetTokenCount(), 5);
	EXPECT_EQ(calc.GetToken(0).m_nKind, INLINE_EXPR_IDENTIFIER);
	EXPECT_EQ(calc.GetToken(2).m_nKind, INLINE_EXPR_IDENTIFIER);
	EXPECT_EQ(calc.GetToken(4).m_nKind, INLINE_EXPR_NUMBER); // the word alone stays a number
	ASSERT_EQ(calc.GetNameCount(), 2);
	EXPECT_STREQ(calc.GetName(0), "nanoseconds");
	EXPECT_STREQ(calc.GetName(1), "Info");

	// The words themselves, and a word closed by an operator, are still numbers.
	float v = 0.0f;
	ASSERT_TRUE(Calc(calc, "Infinity*2", &v));
	EXPECT_EQ(v, std::numeric_limits<float>::infinity());
	ASSERT_TRUE(Calc(calc, "nan", &v));
	EXPECT_TRUE(std::isnan(v));
}

// White space at the end of a formula ends it: "a + b " from a text field reads as "a + b", where the number step found
// nothing in the blanks and the identifier step then dropped every token of the formula.
TEST(InlineExpressionCalculator, TrailingWhiteSpaceEndsTheFormula)
{
	CInlineExpressionCalculator calc;
	calc.SetVariable("x", 3.0f);
	const struct
	{
		const char* text;
		float value;
		int tokens;
	} cases[] = {
		{"1 + 2 ", 3.0f, 3},
		{"x\t", 3.0f, 1},
		{"2 * x\r\n", 6.0f, 3},
		{"clamp(x, 0, 1)  \n\n", 1.0f, 8},
	};
	for (const auto& c : cases)
	{
		float v = -999.0f;
		ASSERT_TRUE(Calc(calc, c.text, &v)) << c.text;
		EXPECT_EQ(v, c.value) << c.text;
		EXPECT_EQ(calc.GetTokenCount(), c.tokens) << c.text;
	}
	// A stray character still spoils the whole formula, at the end as anywhere.
	calc.SetExpression("1 + 2 #");
	EXPECT_EQ(calc.GetTokenCount(), 0);
}
