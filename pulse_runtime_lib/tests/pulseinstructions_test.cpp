// Instruction semantics: typed arithmetic and comparisons with their tolerances and wrap-around, division by zero,
// element access clamps, array index messages, copies, conversions and variable access.
#include "pulsecursortestsystem.h"

#include <climits>
#include <cmath>
#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>
#include <string>

using pulsetest::CTestCursorInstance;
using pulsetest::LoadGraph;

namespace
{
// A chunk that loads two constants into R1 and R2, runs one instruction into R0 and returns R0.
std::string BinaryGraph(const char* code, const char* type0, const char* type1, const char* value1, const char* type2,
	const char* value2)
{
	// The @ keys are filled in below. @T1 and @T2 each occur twice, in a register and in its
	// constant, so an operand register has the type of the value loaded into it. Both constants
	// are loaded whatever the code is, so a row for a one-operand code such as NEGATE_INT must
	// still supply a second type and value that parse.
	std::string text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 1 },
		{ m_nCode = "@CODE" m_nReg0 = 0 m_nReg1 = 1 m_nReg2 = 2 },
		{ m_nCode = "RETURN_VALUE" m_nReg0 = 0 } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "@T0" m_OriginName = "out" m_nWrittenByInstruction = 2 m_nLastReadByInstruction = 3 },
		{ m_nReg = 1 m_Type = "@T1" m_OriginName = "a" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 2 },
		{ m_nReg = 2 m_Type = "@T2" m_OriginName = "b" m_nWrittenByInstruction = 1 m_nLastReadByInstruction = 2 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4 ] } ]
	m_Constants = [ { m_Type = "@T1" m_Value = @V1 }, { m_Type = "@T2" m_Value = @V2 } ] })";
	// Replaces each occurrence of a key. The search resumes at the start of the text just
	// inserted, not after it, so a value must not contain its own key or the loop would find it
	// again without end.
	auto replace = [&](const std::string& key, const char* value) {
		for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
			text.replace(at, key.size(), value);
	};
	replace("@CODE", code);
	replace("@T0", type0);
	replace("@T1", type1);
	replace("@T2", type2);
	replace("@V1", value1);
	replace("@V2", value2);
	return text;
}

// Runs the graph's first chunk and answers its return value.
CPulseVariant RunForResult(const std::string& text, testsupport::CLogCapture* log = nullptr)
{
	// The graph must outlive the instance and cursor that run on it. The result is written through
	// the run arguments and is all that leaves this function.
	CPulseGraphDef graph;
	CUtlString error;
	CPulseVariant result;
	EXPECT_TRUE(LoadGraph(graph, text.c_str(), &error)) << error.Get() << "\n" << text;
	// The load check above is an EXPECT because googletest's fatal assertions need a function
	// returning void. A graph that did not get prepared is not run; the caller receives a variant
	// that was never set, which is why callers check validity or type before reading it.
	if (!graph.IsPrepared())
		return result;
	CTestCursorInstance instance(&graph);
	// There is no delete for this cursor: it is given up through ReleaseIfFinished, which has to
	// answer true, and that in turn needs the run to have completed instead of being suspended.
	auto* cursor = new CPulseExecCursor(&instance);
	PulseCursorRunArgs args;
	args.m_pReturnValue = &result;
	cursor->RunCursor(0, 0, &args);
	EXPECT_TRUE(cursor->IsCompleted());
	EXPECT_TRUE(cursor->ReleaseIfFinished());
	(void)log;
	return result;
}

// One row of the table: a code, the types of the result and the two operands, and the operand
// values as KV3 text that is pasted into the graph unchanged. String operands therefore carry
// their own escaped quotes.
struct NumberCase_t
{
	const char* m_pszCode;
	const char* m_pszType0;
	const char* m_pszType1;
	const char* m_pszValue1;
	const char* m_pszType2;
	const char* m_pszValue2;
	// A double holds each int32 exactly, so integer, bool (1 or 0) and float results share one
	// field. An infinite value here means only that the result must be infinite; its sign is not
	// compared.
	double m_flExpected;
	// Checked both ways: a row with false also requires that the warning does not appear.
	bool m_bDivideByZero;
};

const NumberCase_t kNumberCases[] = {
	// Integers wrap.
	{"ADD_INT", "PVAL_INT", "PVAL_INT", "2147483647", "PVAL_INT", "1", double(INT_MIN), false},
	{"SUB_INT", "PVAL_INT", "PVAL_INT", "-2147483648", "PVAL_INT", "1", double(INT_MAX), false},
	{"MUL_INT", "PVAL_INT", "PVAL_INT", "65536", "PVAL_INT", "65536", 0.0, false},
	{"MUL_INT", "PVAL_INT", "PVAL_INT", "-3", "PVAL_INT", "7", -21.0, false},
	{"NEGATE_INT", "PVAL_INT", "PVAL_INT", "-2147483648", "PVAL_INT", "0", double(INT_MIN), false},
	// Remainders truncate toward zero; by 0 the result is 0 after the warning; the overflowing pair gives 0.
	{"MOD_INT", "PVAL_INT", "PVAL_INT", "-7", "PVAL_INT", "3", -1.0, false},
	{"MOD_INT", "PVAL_INT", "PVAL_INT", "7", "PVAL_INT", "-3", 1.0, false},
	{"MOD_INT", "PVAL_INT", "PVAL_INT", "7", "PVAL_INT", "0", 0.0, true},
	{"MOD_INT", "PVAL_INT", "PVAL_INT", "-2147483648", "PVAL_INT", "-1", 0.0, false},
	{"MOD_FLOAT", "PVAL_FLOAT", "PVAL_FLOAT", "-7.5", "PVAL_FLOAT", "2.0", -1.5, false},
	{"DIV_FLOAT", "PVAL_FLOAT", "PVAL_FLOAT", "1.0", "PVAL_FLOAT", "4.0", 0.25, false},
	{"DIV_FLOAT", "PVAL_FLOAT", "PVAL_FLOAT", "1.0", "PVAL_FLOAT", "0.0", HUGE_VAL, true},
	{"ADD_FLOAT", "PVAL_FLOAT", "PVAL_FLOAT", "1.5", "PVAL_FLOAT", "2.25", 3.75, false},
	{"SUB_GAMETIME", "PVAL_FLOAT", "PVAL_FLOAT", "10.0", "PVAL_FLOAT", "2.5", 7.5, false},
	{"NEGATE_FLOAT", "PVAL_FLOAT", "PVAL_FLOAT", "2.5", "PVAL_FLOAT", "0.0", -2.5, false},
	// Comparisons (1 true, 0 false).
	{"LT_INT", "PVAL_BOOL", "PVAL_INT", "-1", "PVAL_INT", "0", 1.0, false},
	{"LTE_INT", "PVAL_BOOL", "PVAL_INT", "3", "PVAL_INT", "3", 1.0, false},
	{"LT_FLOAT", "PVAL_BOOL", "PVAL_FLOAT", "3.0", "PVAL_FLOAT", "3.0", 0.0, false},
	{"EQ_FLOAT", "PVAL_BOOL", "PVAL_FLOAT", "1000.0", "PVAL_FLOAT", "1000.9", 1.0, false},
	{"EQ_FLOAT", "PVAL_BOOL", "PVAL_FLOAT", "0.0", "PVAL_FLOAT", "0.002", 0.0, false},
	{"NE_FLOAT", "PVAL_BOOL", "PVAL_FLOAT", "0.0", "PVAL_FLOAT", "0.002", 1.0, false},
	{"EQ_GAMETIME", "PVAL_BOOL", "PVAL_FLOAT", "1000.0", "PVAL_FLOAT", "1000.5", 0.0, false},
	{"NE_GAMETIME", "PVAL_BOOL", "PVAL_FLOAT", "1000.0", "PVAL_FLOAT", "1000.0", 0.0, false},
	{"EQ_VEC3", "PVAL_BOOL", "PVAL_VEC3", "[1.0, 2.0, 3.0]", "PVAL_VEC3", "[1.0005, 2.0, 3.0]", 1.0, false},
	{"EQ_VEC3", "PVAL_BOOL", "PVAL_VEC3", "[1000.0, 2.0, 3.0]", "PVAL_VEC3", "[1000.5, 2.0, 3.0]", 0.0, false},
	{"EQ_INT", "PVAL_BOOL", "PVAL_INT", "5", "PVAL_INT", "5", 1.0, false},
	{"NE_INT", "PVAL_BOOL", "PVAL_INT", "5", "PVAL_INT", "5", 0.0, false},
	{"EQ_STRING", "PVAL_BOOL", "PVAL_STRING", "\"gate\"", "PVAL_STRING", "\"Gate\"", 0.0, false},
	{"NE_STRING", "PVAL_BOOL", "PVAL_STRING", "\"gate\"", "PVAL_STRING", "\"Gate\"", 1.0, false},
	{"EQ_BOOL", "PVAL_BOOL", "PVAL_BOOL", "true", "PVAL_BOOL", "true", 1.0, false},
	{"AND", "PVAL_BOOL", "PVAL_BOOL", "true", "PVAL_BOOL", "false", 0.0, false},
	{"OR", "PVAL_BOOL", "PVAL_BOOL", "true", "PVAL_BOOL", "false", 1.0, false},
	{"NOT", "PVAL_BOOL", "PVAL_BOOL", "true", "PVAL_BOOL", "false", 0.0, false},
	{"EQ_VEC2", "PVAL_BOOL", "PVAL_VEC2", "[1.0, 2.0]", "PVAL_VEC2", "[1.0009, 2.0]", 1.0, false},
	{"NE_VEC2", "PVAL_BOOL", "PVAL_VEC2", "[1.0, 2.0]", "PVAL_VEC2", "[1.002, 2.0]", 1.0, false},
	{"EQ_COLOR_RGB", "PVAL_BOOL", "PVAL_COLOR_RGB", "[1, 2, 3]", "PVAL_COLOR_RGB", "[1, 2, 3, 255]", 1.0, false},
	{"EQ_ENTITY_NAME", "PVAL_BOOL", "PVAL_ENTITY_NAME", "\"gate\"", "PVAL_ENTITY_NAME", "\"GATE\"", 1.0, false},
	// Handles are equal when their values are, or when neither is a valid handle (none is without a host).
	{"EQ_OPAQUE_HANDLE", "PVAL_BOOL", "PVAL_OPAQUE_HANDLE", "1", "PVAL_OPAQUE_HANDLE", "2", 1.0, false},
	{"NE_TEST_HANDLE", "PVAL_BOOL", "PVAL_TEST_HANDLE", "1", "PVAL_TEST_HANDLE", "2", 0.0, false},
	// Arrays compare element by element; two loaded empty arrays are equal.
	{"EQ_ARRAY", "PVAL_BOOL", "PVAL_ARRAY:PVAL_INT", "[1, 2]", "PVAL_ARRAY:PVAL_INT", "[1, 2]", 1.0, false},
	{"EQ_ARRAY", "PVAL_BOOL", "PVAL_ARRAY:PVAL_INT", "[1, 2]", "PVAL_ARRAY:PVAL_INT", "[1, 3]", 0.0, false},
	{"NE_ARRAY", "PVAL_BOOL", "PVAL_ARRAY:PVAL_INT", "[1, 2]", "PVAL_ARRAY:PVAL_INT", "[1, 2, 3]", 1.0, false},
	{"EQ_ARRAY", "PVAL_BOOL", "PVAL_ARRAY:PVAL_INT", "[]", "PVAL_ARRAY:PVAL_INT", "[]", 1.0, false},
	// Arrays of different element types are never equal, whichever way the comparison was written.
	{"EQ_ARRAY", "PVAL_BOOL", "PVAL_ARRAY:PVAL_BOOL", "[true]", "PVAL_ARRAY:PVAL_INT", "[1]", 0.0, false},
	{"NE_ARRAY", "PVAL_BOOL", "PVAL_ARRAY:PVAL_BOOL", "[true]", "PVAL_ARRAY:PVAL_INT", "[1]", 1.0, false},
	{"EQ", "PVAL_BOOL", "PVAL_ARRAY:PVAL_BOOL", "[true]", "PVAL_ARRAY:PVAL_INT", "[1]", 0.0, false},
	// Element access clamps its index.
	{"ELEMENT_ACCESS_VEC3", "PVAL_FLOAT", "PVAL_VEC3", "[1.0, 2.0, 3.0]", "PVAL_INT", "-5", 1.0, false},
	{"ELEMENT_ACCESS_VEC3", "PVAL_FLOAT", "PVAL_VEC3", "[1.0, 2.0, 3.0]", "PVAL_INT", "7", 3.0, false},
	{"ELEMENT_ACCESS_VEC2", "PVAL_FLOAT", "PVAL_VEC2", "[1.0, 2.0]", "PVAL_INT", "1", 2.0, false},
	{"ELEMENT_ACCESS_VEC4", "PVAL_FLOAT", "PVAL_VEC4", "[1.0, 2.0, 3.0, 4.0]", "PVAL_INT", "9", 4.0, false},
	// A generic code becomes its typed form when the graph is prepared.
	{"ADD", "PVAL_INT", "PVAL_INT", "40", "PVAL_INT", "2", 42.0, false},
	{"SUB", "PVAL_FLOAT", "PVAL_FLOAT", "0.5", "PVAL_FLOAT", "2.0", -1.5, false},
	{"LT", "PVAL_BOOL", "PVAL_INT", "1", "PVAL_INT", "2", 1.0, false},
	{"NE", "PVAL_BOOL", "PVAL_BOOL", "true", "PVAL_BOOL", "false", 1.0, false},
	{"EQ", "PVAL_BOOL", "PVAL_ARRAY:PVAL_INT", "[4]", "PVAL_ARRAY:PVAL_INT", "[4]", 1.0, false},
	{"ELEMENT_ACCESS", "PVAL_INT", "PVAL_COLOR_RGB", "[1, 2, 3]", "PVAL_INT", "1", 2.0, false},
};

// Brings a result to the double form of the table's expected values, choosing by the type the
// variant holds at run time and not by the row's declared result type.
double AsNumber(const CPulseVariant& value)
{
	switch (value.GetType().GetType())
	{
	case PVAL_BOOL: return value.As<bool>() ? 1.0 : 0.0;
	case PVAL_INT: return double(value.As<int32>());
	// A game time is read as a float, the same as PVAL_FLOAT.
	case PVAL_FLOAT:
	case PVAL_GAMETIME: return double(value.As<float>());
	// ADD_FAILURE does not stop the test, so a value still has to be returned. NAN compares false
	// with everything, so the caller's value check fails as well and cannot pass by chance.
	default: ADD_FAILURE() << "not a number type"; return NAN;
	}
}
} // namespace

TEST(PulseInstructions, TypedArithmeticAndComparisons)
{
	for (const NumberCase_t& c : kNumberCases)
	{
		// A new capture for each row, created before the run, so a divide warning from one row
		// cannot satisfy or spoil the check of the next.
		testsupport::CLogCapture log;
		const CPulseVariant result =
			RunForResult(BinaryGraph(c.m_pszCode, c.m_pszType0, c.m_pszType1, c.m_pszValue1, c.m_pszType2, c.m_pszValue2));
		SCOPED_TRACE(std::string(c.m_pszCode) + " " + c.m_pszValue1 + " " + c.m_pszValue2);
		// Stops the whole test at the first row without a result, since its type could not be
		// read. A wrong value is only an EXPECT, so the rows after it still run.
		ASSERT_TRUE(result.IsValid());
		const double value = AsNumber(result);
		// EXPECT_NEAR cannot compare infinities: inf - inf is NaN, which is not within any
		// tolerance. The 1.0 / 0.0 row therefore needs its own branch.
		if (std::isinf(c.m_flExpected))
		{
			EXPECT_TRUE(std::isinf(value));
		}
		else
		{
			EXPECT_NEAR(value, c.m_flExpected, 1e-6);
		}
		EXPECT_EQ(log.Has("Divide by zero!"), c.m_bDivideByZero);
	}
}

TEST(PulseInstructions, StringsAndColours)
{
	const CPulseVariant joined =
		RunForResult(BinaryGraph("ADD_STRING", "PVAL_STRING", "PVAL_STRING", "\"north\"", "PVAL_STRING", "\"_gate\""));
	ASSERT_TRUE(joined.GetType().IsType(PVAL_STRING));
	EXPECT_STREQ(joined.As<CUtlString>().Get(), "north_gate");

	// Index 3 reads the blue byte.
	const CPulseVariant blue =
		RunForResult(BinaryGraph("ELEMENT_ACCESS_COLOR_RGB", "PVAL_INT", "PVAL_COLOR_RGB", "[10, 20, 30]", "PVAL_INT", "3"));
	ASSERT_TRUE(blue.GetType().IsType(PVAL_INT));
	// Indices count from 0 (index 1 of [1, 2, 3] gives 2 in the number table), so 3 lies past
	// blue. The answer is still blue's 30, not a fourth component.
	EXPECT_EQ(blue.As<int32>(), 30);
}

// R1 = "ab" and R2 = "cd"; R0 is never loaded (an absent text). One join, whose target may be either operand or
// both, run twice so that an in-place append is seen to build on its own result; then the target is returned.
TEST(PulseInstructions, JoinedTextsWhoseTargetIsAnOperand)
{
	// Register numbers for one join: target = left + right.
	struct Case_t
	{
		int m_nTarget, m_nLeft, m_nRight;
		const char* m_pszExpected;
	};
	// Traces of the less obvious rows: {2, 1, 2} makes R2 "ab" + "cd" = "abcd", then "ab" + "abcd"
	// = "ababcd". {1, 2, 1} makes R1 "cd" + "ab" = "cdab", then "cd" + "cdab" = "cdcdab". In both
	// the target is the right operand, so a join that stored the left text first would destroy the
	// text it still has to append. {0, 1, 2} gives "abcd" both times because its target is not
	// read back.
	const Case_t kCases[] = {
		{1, 1, 2, "abcdcd"},
		{2, 1, 2, "ababcd"},
		{1, 1, 1, "abababab"},
		{2, 2, 2, "cdcdcdcd"},
		{0, 1, 2, "abcd"},
		{1, 2, 1, "cdcdab"},
		{0, 0, 1, "abab"},
		{0, 0, 0, ""},
	};
	for (const Case_t& c : kCases)
	{
		SCOPED_TRACE(std::to_string(c.m_nTarget) + " <- " + std::to_string(c.m_nLeft) + " + " +
			std::to_string(c.m_nRight));
		// The same instruction text is inserted twice below, which makes five instructions with
		// the two loads and the return, matching the five editor ids.
		const std::string join = "{ m_nCode = \"ADD_STRING\" m_nReg0 = " + std::to_string(c.m_nTarget) +
			" m_nReg1 = " + std::to_string(c.m_nLeft) + " m_nReg2 = " + std::to_string(c.m_nRight) + " }";
		const std::string text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
			{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 0 },
			{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 1 }, )" + join + ", " + join +
			R"(, { m_nCode = "RETURN_VALUE" m_nReg0 = )" + std::to_string(c.m_nTarget) + R"( } ]
		m_Registers = [
			{ m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "out" },
			{ m_nReg = 1 m_Type = "PVAL_STRING" m_OriginName = "a" m_nWrittenByInstruction = 0 },
			{ m_nReg = 2 m_Type = "PVAL_STRING" m_OriginName = "b" m_nWrittenByInstruction = 1 } ]
		m_InstructionEditorIDs = [ 1, 2, 3, 4, 5 ] } ]
		m_Constants = [ { m_Type = "PVAL_STRING" m_Value = "ab" }, { m_Type = "PVAL_STRING" m_Value = "cd" } ] })";
		const CPulseVariant result = RunForResult(text);
		ASSERT_TRUE(result.GetType().IsType(PVAL_STRING));
		// EXPECT_STREQ tells a null pointer from "", so the last row also requires that joining
		// two absent texts yields a readable empty string.
		EXPECT_STREQ(result.As<CUtlString>().Get(), c.m_pszExpected);
	}
}

// A text joined to itself doubles per instruction: 26 doublings of "ab" reach the 64 MB a join may make, and the
// 27th is refused with a warning, the register keeping the text it had; into another register the first text goes.
TEST(PulseInstructions, AJoinPastTheLongestTextLeavesTheSecondTextOff)
{
	// Target 1 refuses a join into its own operand, where the register keeps its text. Target 0
	// refuses one into a register that was never set, which must receive the first text. Both
	// therefore end with the same 64 MB text.
	for (const int target : {1, 0})
	{
		SCOPED_TRACE(target);
		std::string joins;
		// "ab" is 2 bytes, so 25 joins give 2 * 2^25 = 67108864 bytes, exactly the limit. A
		// further join would make 134217728 bytes and is refused, leaving R1 at the limit for the
		// join added after this loop.
		for (int i = 0; i < 26; ++i)
			joins += R"({ m_nCode = "ADD_STRING" m_nReg0 = 1 m_nReg1 = 1 m_nReg2 = 1 }, )";
		joins += R"({ m_nCode = "ADD_STRING" m_nReg0 = )" + std::to_string(target) + R"( m_nReg1 = 1 m_nReg2 = 1 }, )";
		std::string ids;
		// One editor id per instruction: the load, 26 joins, the final join and the return make
		// 29.
		for (int i = 0; i < 29; ++i)
			ids += std::to_string(i + 1) + ", ";
		const std::string text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
			{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 0 }, )" + joins +
			R"({ m_nCode = "RETURN_VALUE" m_nReg0 = )" + std::to_string(target) + R"( } ]
		m_Registers = [
			{ m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "out" },
			{ m_nReg = 1 m_Type = "PVAL_STRING" m_OriginName = "a" m_nWrittenByInstruction = 0 } ]
		m_InstructionEditorIDs = [ )" + ids + R"( ] } ]
		m_Constants = [ { m_Type = "PVAL_STRING" m_Value = "ab" } ] })";
		testsupport::CLogCapture log;
		const CPulseVariant result = RunForResult(text);
		ASSERT_TRUE(result.GetType().IsType(PVAL_STRING));
		const CUtlString& joined = result.As<CUtlString>();
		EXPECT_EQ(joined.Length(), 64 << 20);
		// Compares only the first six bytes, so a failure does not print 64 MB of text. The log
		// excerpt below is cut to 400 characters for the same reason.
		EXPECT_EQ(std::string(joined.Get(), 6), "ababab");
		EXPECT_NE(log.m_Text.find("ADD_STRING: the joined text would be 134217728 bytes long, more than the 67108864 a "
								  "text may hold; the second text is left off"),
			std::string::npos)
			<< log.m_Text.substr(0, 400);
	}
}

TEST(PulseInstructions, OperandsOfTheWrongSizeAreNotTouched)
{
	// A stored definition may carry a typed code over registers of another kind: ADD_INT into a bool register
	// would write four bytes into one. The instruction leaves such a register alone.
	const CPulseVariant result =
		RunForResult(BinaryGraph("ADD_INT", "PVAL_BOOL", "PVAL_INT", "1", "PVAL_INT", "2"));
	// The sum would be 3; a bool still false shows that nothing was written to R0.
	ASSERT_TRUE(result.GetType().IsType(PVAL_BOOL));
	EXPECT_FALSE(result.As<bool>());
	const CPulseVariant vec =
		RunForResult(BinaryGraph("ADD_VEC4", "PVAL_VEC4", "PVAL_VEC3", "[1.0, 2.0, 3.0]", "PVAL_VEC4", "[1.0, 1.0, 1.0, 1.0]"));
	ASSERT_TRUE(vec.GetType().IsType(PVAL_VEC4));
	// Here an operand is too small instead of the target: a four-component read of a 3-vector
	// would run past its end. The first component would be 1.0 + 1.0 = 2.0 had the instruction
	// run, and 0.0 shows that the target kept its initial value.
	EXPECT_EQ(vec.As<float>(), 0.0f);
	// A text is eight bytes like a 2-vector, but owns its storage: float bits are never written over it.
	const CPulseVariant text =
		RunForResult(BinaryGraph("SCALE_INV_VEC2", "PVAL_STRING", "PVAL_STRING", "\"gate\"", "PVAL_FLOAT", "2.0"));
	ASSERT_TRUE(text.GetType().IsType(PVAL_STRING));
	EXPECT_STREQ(text.As<CUtlString>().Get(), "");
}

// Array registers that were never set hold no array: such arrays are never equal, not even to each other.
TEST(PulseInstructions, ArraysThatWereNeverSetAreNotEqual)
{
	// Both codes are needed: R0 starts as false, so EQ_ARRAY alone would give the expected answer
	// even if the instruction did nothing. NE_ARRAY has to write true.
	for (const char* code : {"EQ_ARRAY", "NE_ARRAY"})
	{
		// No instruction writes R1 or R2, which sets them apart from the two "[]" constants in the
		// number table: those are loaded, empty and equal.
		std::string text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
			{ m_nCode = "@CODE" m_nReg0 = 0 m_nReg1 = 1 m_nReg2 = 2 },
			{ m_nCode = "RETURN_VALUE" m_nReg0 = 0 } ]
		m_Registers = [
			{ m_nReg = 0 m_Type = "PVAL_BOOL" m_OriginName = "out" m_nWrittenByInstruction = 0 },
			{ m_nReg = 1 m_Type = "PVAL_ARRAY:PVAL_INT" m_OriginName = "a" },
			{ m_nReg = 2 m_Type = "PVAL_ARRAY:PVAL_INT" m_OriginName = "b" } ]
		m_InstructionEditorIDs = [ 1, 2 ] } ] })";
		text.replace(text.find("@CODE"), 5, code);
		const CPulseVariant result = RunForResult(text);
		ASSERT_TRUE(result.GetType().IsType(PVAL_BOOL)) << code;
		EXPECT_EQ(result.As<bool>(), std::string(code) == "NE_ARRAY") << code;
	}
}

namespace
{
// Run in order: R0 = 9 and R1 = 2.75; R0 is detached, then the float R1 is copied at the int R0;
// the bool R3 is converted to the vector R2; R1 is converted to the int R4; Counter is read into
// R5; R1 is stored in Speed. No instruction writes R3, whatever its m_nWrittenByInstruction says.
// The chunk returns nothing, so the tests look at the registers of the finished frame.
const char* kRegisterGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 1 },
		{ m_nCode = "DETACH_REGISTER" m_nReg0 = 0 },
		{ m_nCode = "COPY" m_nReg0 = 0 m_nReg1 = 1 },
		{ m_nCode = "CONVERT_VALUE" m_nReg0 = 2 m_nReg1 = 3 },
		{ m_nCode = "CONVERT_VALUE" m_nReg0 = 4 m_nReg1 = 1 },
		{ m_nCode = "GET_VAR" m_nReg0 = 5 m_nVar = 0 },
		{ m_nCode = "SET_VAR" m_nReg0 = 1 m_nVar = 1 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "n" m_nWrittenByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_FLOAT" m_OriginName = "f" m_nWrittenByInstruction = 1 },
		{ m_nReg = 2 m_Type = "PVAL_VEC3" m_OriginName = "v" m_nWrittenByInstruction = 4 },
		{ m_nReg = 3 m_Type = "PVAL_BOOL" m_OriginName = "b" m_nWrittenByInstruction = 0 },
		{ m_nReg = 4 m_Type = "PVAL_INT" m_OriginName = "i" m_nWrittenByInstruction = 5 },
		{ m_nReg = 5 m_Type = "PVAL_INT" m_OriginName = "counter" m_nWrittenByInstruction = 6 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7, 8, 9 ] } ]
	m_Vars = [
		{ m_Name = "Counter" m_Type = "PVAL_INT" m_DefaultValue = 5 },
		{ m_Name = "Speed" m_Type = "PVAL_FLOAT" m_DefaultValue = 1.0 } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = 9 }, { m_Type = "PVAL_FLOAT" m_Value = 2.75 } ] })";
} // namespace

TEST(PulseInstructions, CopiesConversionsAndVariables)
{
	CPulseGraphDef graph;
	CUtlString error;
	ASSERT_TRUE(LoadGraph(graph, kRegisterGraph, &error)) << error.Get();
	CTestCursorInstance instance(&graph);
	// Created after the graph is loaded, so the empty-log check below covers only what the run
	// itself says.
	testsupport::CLogCapture log;
	auto* cursor = new CPulseExecCursor(&instance);
	cursor->RunCursor(0, 0);
	ASSERT_TRUE(cursor->IsCompleted());
	// The frame belongs to the cursor, so every register has to be read before ReleaseIfFinished
	// at the end of the test.
	const PulseExecFrame& frame = cursor->GetActiveFrame();
	// Detaching without a debugger resets the value; a COPY between different types keeps it but clears the bit.
	EXPECT_EQ(*static_cast<int32*>(frame.GetRegister(0)), 0);
	EXPECT_FALSE(frame.IsDetached(0));
	// Bool to vector does not convert: nothing changes and nothing is said; float to int converts.
	EXPECT_EQ(static_cast<float*>(frame.GetRegister(2))[0], 0.0f);
	// 2.75 becomes 2: the conversion drops the fraction, where rounding would give 3.
	EXPECT_EQ(*static_cast<int32*>(frame.GetRegister(4)), 2);
	EXPECT_EQ(*static_cast<int32*>(frame.GetRegister(5)), 5);
	// Variable 1 is Speed, whose default is 1.0, so 2.75 can only have come from SET_VAR.
	EXPECT_FLOAT_EQ(instance.Variable<float>(1), 2.75f);
	// Neither the mismatched COPY nor the conversion that does nothing may log a message.
	EXPECT_EQ(log.m_Lines.size(), size_t(0)) << log.All();
	EXPECT_TRUE(cursor->ReleaseIfFinished());
}

TEST(PulseInstructions, VariableWithoutStorageReportsAndLeavesTheRegister)
{
	CPulseGraphDef graph;
	ASSERT_TRUE(LoadGraph(graph, kRegisterGraph));
	CTestCursorInstance instance(&graph);
	// Set before the run, so that the instance has no storage to offer when GET_VAR asks for
	// Counter.
	instance.m_bHideVariables = true;
	testsupport::CLogCapture log;
	auto* cursor = new CPulseExecCursor(&instance);
	cursor->RunCursor(0, 0);
	// The register keeps its initial 0; Counter's default of 5 would show that the read had gone
	// through.
	EXPECT_EQ(*static_cast<int32*>(cursor->GetActiveFrame().GetRegister(5)), 0);
	EXPECT_TRUE(log.Has("GetVar: variable 0 has no storage in this instance"));
	EXPECT_TRUE(cursor->ReleaseIfFinished());
}

TEST(PulseInstructions, ArrayIndexOutsideTheArrayIsReported)
{
	// R0 is loaded with 77 before the failing access, so a register left alone can be told from
	// one that was cleared. R2 serves as the index twice, first -1 and then 2, and the second
	// access goes to R3 so that it cannot hide the outcome of the first.
	const char* text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_VAR" m_nReg0 = 1 m_nVar = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 1 },
		{ m_nCode = "GET_ARRAY_ELEMENT" m_nReg0 = 0 m_nReg1 = 1 m_nReg2 = 2 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 2 },
		{ m_nCode = "GET_ARRAY_ELEMENT" m_nReg0 = 3 m_nReg1 = 1 m_nReg2 = 2 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "e" m_nWrittenByInstruction = 2 },
		{ m_nReg = 1 m_Type = "PVAL_ARRAY:PVAL_INT" m_OriginName = "a" m_nWrittenByInstruction = 0 },
		{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "i" m_nWrittenByInstruction = 1 },
		{ m_nReg = 3 m_Type = "PVAL_INT" m_OriginName = "x" m_nWrittenByInstruction = 5 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7 ] } ]
	m_Vars = [ { m_Name = "List" m_Type = "PVAL_ARRAY:PVAL_INT" m_DefaultValue = [ 10, 20, 30 ] } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = -1 }, { m_Type = "PVAL_INT" m_Value = 77 },
		{ m_Type = "PVAL_INT" m_Value = 2 } ] })";
	CPulseGraphDef graph;
	CUtlString error;
	ASSERT_TRUE(LoadGraph(graph, text, &error)) << error.Get();
	CTestCursorInstance instance(&graph);
	testsupport::CLogCapture log;
	auto* cursor = new CPulseExecCursor(&instance);
	cursor->RunCursor(0, 0);
	EXPECT_TRUE(log.Has("Bad array index -1 (array has 3 elements)")) << log.All();
	// An array index is not clamped as a vector's is: clamping -1 would have read element 0 and
	// put 10 here.
	EXPECT_EQ(*static_cast<int32*>(cursor->GetActiveFrame().GetRegister(0)), 77);
	// The bad index does not end the run: the later access at index 2 still reads the third
	// element.
	EXPECT_EQ(*static_cast<int32*>(cursor->GetActiveFrame().GetRegister(3)), 30);
	EXPECT_TRUE(cursor->ReleaseIfFinished());
}

namespace
{
// A blackboard whose variables are those of another test instance.
class CTestBlackboard final : public IPulseGameBlackboard
{
public:
	explicit CTestBlackboard(CTestCursorInstance* owner) : m_pOwner(owner) {}
	// Finds the variable by its editor node id alone; the name is only recorded. On success the
	// caller gets a pointer straight into the owner's storage, so a write through it changes the
	// owner's variable. On failure the two outputs are left as they were.
	bool FindBlackboardVariable(PulseDocNodeID_t node, const char* name, const CPulseValueFullType** type,
		void** value) override
	{
		// Recorded before the lookup, so a request that finds nothing is listed too. Node 44 with
		// the name Speed becomes "44:Speed".
		m_Asked.push_back(std::to_string(node.m_Value) + ":" + name);
		PulseRuntimeVarIndex_t var = m_pOwner->m_pGraph->FindVariableByEditorNodeID(node);
		// A negative index means that no variable has this node id.
		if (var.m_Value < 0)
			return false;
		*type = m_pOwner->m_pGraph->GetVariableType(var);
		*value = m_pOwner->GetVariableStorage(var);
		return true;
	}
	// Lets a write to the blackboard be attributed to the instance that owns the variable and not
	// to the one running the cursor.
	IPulseCursorInstance* GetBlackboardGraphInstance() override { return m_pOwner; }
	// Not owned: the instance has to outlive the blackboard, so the test declares it first.
	CTestCursorInstance* m_pOwner;
	std::vector<std::string> m_Asked;
};

// Loads 4.5, writes it to the instance's own Speed, then reads, writes and rereads the
// blackboard's Speed, and ends with a detaching read of its own. The reread targets the text
// register R2 on purpose, to cause a type mismatch. The reference and the variable share node id
// 44, which is how the blackboard finds Speed in the same graph.
const char* kBoardGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
		{ m_nCode = "SET_VAR_OBSERVABLE" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "GET_BLACKBOARD_REFERENCE" m_nReg0 = 1 m_nBlackboardReferenceIdx = 0 },
		{ m_nCode = "SET_BLACKBOARD_REFERENCE" m_nReg0 = 0 m_nBlackboardReferenceIdx = 0 },
		{ m_nCode = "GET_BLACKBOARD_REFERENCE" m_nReg0 = 2 m_nBlackboardReferenceIdx = 0 },
		{ m_nCode = "GET_VAR_DETACH" m_nReg0 = 3 m_nVar = 0 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_FLOAT" m_OriginName = "x" m_nWrittenByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_FLOAT" m_OriginName = "before" m_nWrittenByInstruction = 2 },
		{ m_nReg = 2 m_Type = "PVAL_STRING" m_OriginName = "wrong" m_nWrittenByInstruction = 4 },
		{ m_nReg = 3 m_Type = "PVAL_FLOAT" m_OriginName = "moved" m_nWrittenByInstruction = 5 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7 ] } ]
	m_Vars = [ { m_Name = "Speed" m_Type = "PVAL_FLOAT" m_DefaultValue = 1.5 m_bIsObservable = true m_nEditorNodeID = 44 } ]
	m_BlackboardReferences = [ { m_hBlackboardResource = resource:"" m_BlackboardResource = "shared/board" m_nNodeID = 44 m_NodeName = "Speed" } ]
	m_Constants = [ { m_Type = "PVAL_FLOAT" m_Value = 4.5 } ] })";
} // namespace

TEST(PulseInstructions, ObservableVariablesAndBlackboards)
{
	CPulseGraphDef graph;
	CUtlString error;
	ASSERT_TRUE(LoadGraph(graph, kBoardGraph, &error)) << error.Get();
	pulsetest::CRecordingPulseSystem system;
	CTestCursorInstance instance(&graph, 7u);
	// Runs on the same graph but has storage of its own, so its Speed starts at 1.5 and can be
	// told from the first instance's.
	CTestCursorInstance boardOwner(&graph, 8u);
	CTestBlackboard board(&boardOwner);
	testsupport::CLogCapture log;

	// Without a blackboard: both references say so and change nothing.
	auto* lonely = new CPulseExecCursor(&instance);
	// This run still completes its own writes: it leaves 4.5 in the instance's Speed and makes one
	// detaching read, and the checks after the second run count on both.
	lonely->RunCursor(0, 0);
	EXPECT_TRUE(log.Has("PInstruction_t<41>::Run - Could not find blackboard instance for shared/board")) << log.All();
	EXPECT_TRUE(log.Has("PInstruction_t<42>::Run - Could not find blackboard instance for shared/board"));
	EXPECT_TRUE(lonely->ReleaseIfFinished());

	instance.m_pBlackboard = &board;
	// Drops the announcement made by the run without a blackboard, so entry 0 below is the second
	// run's write to its own variable and entry 1 its write to the blackboard.
	system.m_Observed.clear();
	auto* cursor = new CPulseExecCursor(&instance);
	cursor->RunCursor(0, 0);
	const PulseExecFrame& frame = cursor->GetActiveFrame();
	// The observable write is announced with the clock, the values before and after.
	ASSERT_GE(system.m_Observed.size(), size_t(2));
	EXPECT_EQ(system.m_Observed[0].m_Clock, "TestClock");
	EXPECT_EQ(system.m_Observed[0].m_nVar, 0);
	EXPECT_FLOAT_EQ(system.m_Observed[0].m_flPrevious, 4.5f); // the first run already wrote it
	// Before and after are equal, so a write is announced even when it does not change the value.
	EXPECT_FLOAT_EQ(system.m_Observed[0].m_flCurrent, 4.5f);
	// The blackboard variable is read, then written (observably, on the owner's instance).
	EXPECT_FLOAT_EQ(*static_cast<float*>(frame.GetRegister(1)), 1.5f);
	EXPECT_FLOAT_EQ(boardOwner.Variable<float>(0), 4.5f);
	// The blackboard still held its default of 1.5 because the first run had no blackboard to
	// write to.
	EXPECT_FLOAT_EQ(system.m_Observed[1].m_flPrevious, 1.5f);
	EXPECT_FLOAT_EQ(system.m_Observed[1].m_flCurrent, 4.5f);
	EXPECT_EQ(board.m_Asked.front(), "44:Speed");
	// A text register cannot take the float.
	EXPECT_TRUE(log.Has("PInstruction_t<41>::Run - Blackboard reference shared/board: 44 (Speed) type mismatches"));
	// The detaching read takes the value and tells the instance.
	EXPECT_FLOAT_EQ(*static_cast<float*>(frame.GetRegister(3)), 4.5f);
	// One entry per run, both for variable 0: the run without a blackboard also reached the
	// detaching read.
	EXPECT_EQ(instance.m_Detached, (std::vector<int32>{0, 0}));
	EXPECT_TRUE(cursor->ReleaseIfFinished());
}
