/*
 * Drives the expression engine from registration through compilation to execution, and compares
 * values, exact byte code and exact error texts. A small builder assembles byte programs by hand;
 * they serve both as the expected output of the compiler and as direct input to the runtime,
 * including programs the runtime must refuse. A fixture holds a context with fixed variable slots
 * and one compiler that its helpers reuse from case to case. The tests outside the fixture set up
 * their own contexts to pin registration rules, built-ins, single instructions and integer stores.
 * The last one runs the same formulas folded and unfolded and requires equal results.
 */
#include <generic_expr/genericexprparser.h>
#include <generic_expr/mathexpressionbuiltins.h>
#include <generic_expr/mathexpressioncompiler.h>
#include <generic_expr/mathexpressionruntime.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Byte-code builder for expected programs.
struct Code
{
	std::vector<uint8> bytes;
	// Returns the builder so calls chain in program order. It appends any single byte, so tests
	// also use it for operand bytes such as a component number.
	Code& Op(uint8 op)
	{
		bytes.push_back(op);
		return *this;
	}
	// Operands are low byte first: 300 (0x012C) is appended as 2C 01. Jump targets, slots and
	// function indices all use this form.
	Code& U16(uint16 v)
	{
		bytes.push_back(uint8(v & 0xFF));
		bytes.push_back(uint8(v >> 8));
		return *this;
	}
	// Takes five bytes, the opcode and the float's bits, low byte first. 1.5f is 0x3FC00000 and
	// becomes 9, 00, 00, C0, 3F. Offsets in the hand-written jumps count on this size.
	Code& Push(float f)
	{
		// Copies the bit pattern instead of converting the number, so NaN, -0.0f and string tokens
		// get through unchanged.
		const uint32 b = std::bit_cast<uint32>(f);
		Op(EXPR_OP_PUSH_CONST);
		for (int i = 0; i < 4; ++i)
			bytes.push_back(uint8(b >> (8 * i)));
		return *this;
	}
	Code& Load(uint16 slot) { return Op(EXPR_OP_LOAD_FLOAT).U16(slot); }
};

std::vector<uint8> Bytes(const CMathExpressionProgram& p)
{
	return std::vector<uint8>(p.m_Code.Base(), p.m_Code.Base() + p.m_Code.Count());
}

// Fills only the code and the temp count. The read and written variable lists stay empty, so the
// runtime tests depend on nothing but the bytes.
CMathExpressionProgram MakeProgram(const std::vector<uint8>& bytes, int temps = 0)
{
	CMathExpressionProgram p;
	p.m_Code.SetCount(int(bytes.size()));
	// An empty vector may hand out a null data pointer, which memcpy must not receive even for
	// zero bytes. The "empty" case of RejectsBrokenPrograms comes through here.
	if (!bytes.empty())
		std::memcpy(p.m_Code.Base(), bytes.data(), bytes.size());
	p.m_nTempCount = temps;
	return p;
}

float32 s_flRandomCalls = 0;
float32 FakeRandom(CMathExpressionRuntime*, const float32* a, int)
{
	s_flRandomCalls += 1;
	return a[0] + 0.25f * (a[1] - a[0]);
}
float32 HostValue(CMathExpressionRuntime* rt, const float32*, int)
{
	// The runtime is null while constants are folded, so the pointer has to be tested before
	// m_pHost is read. The -1 makes a wrong fold visible: HostValue() + 1 would be 0 instead of
	// 43.
	return rt ? *static_cast<float32*>(rt->m_pHost) : -1.0f;
}

// A context with the built-ins, float variables x, y, z, pos (3 components), and a few typed ones.
class ExprCompilerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Must come first: the built-ins take function indices 0 to 33, which makes RandomFloat
		// number 34, the index written into an expected program below.
		m_Context.RegisterBuiltins();
		m_Context.RegisterFunction("RandomFloat", 2, false, FakeRandom);
		m_Context.RegisterFunction("HostValue", 0, false, HostValue);
		// The slot numbers are checked here because Eval binds addresses by the same literal
		// numbers and the expected programs contain them. Adding or reordering a variable means
		// changing all three places.
		EXPECT_EQ(m_Context.RegisterVariable("x", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 0);
		EXPECT_EQ(m_Context.RegisterVariable("y", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 1);
		EXPECT_EQ(m_Context.RegisterVariable("z", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 2);
		// Three components still use up one slot, so count follows at 4 and not at 6.
		EXPECT_EQ(m_Context.RegisterVariable("pos", EXPR_VAR_FLOAT, 3, 0).m_nIndex, 3);
		EXPECT_EQ(m_Context.RegisterVariable("count", EXPR_VAR_INT32, 1, 0).m_nIndex, 4);
		EXPECT_EQ(m_Context.RegisterVariable("flag", EXPR_VAR_BOOL, 1, 0).m_nIndex, 5);
	}

	// Goes through the fixture's one compiler, so a table of cases also shows that state from an
	// earlier compilation, failed or not, does not leak into the next.
	bool Compile(const char* text, CMathExpressionProgram& program, std::string* error = nullptr)
	{
		CBufferString err;
		const bool ok = m_Compiler.Compile(text, m_Context, program, &err);
		if (error)
			*error = err.Get();
		return ok;
	}

	// For texts that must not compile. An unexpected success is recorded as a failure and the text
	// is printed to identify the case.
	std::string CompileError(const char* text)
	{
		CMathExpressionProgram program;
		std::string err;
		EXPECT_FALSE(Compile(text, program, &err)) << text;
		return err;
	}

	// Compiles, binds all six slots and runs. The checks are EXPECT because gtest's ASSERT macros
	// need a function returning void; after a failed compile the empty program is still run and
	// reports a second failure.
	float32 Eval(const char* text)
	{
		CMathExpressionProgram program;
		std::string err;
		EXPECT_TRUE(Compile(text, program, &err)) << text << ": " << err;
		// Built after SetUp has registered everything. SetVariableAddress stores at an index
		// without growing the array, so the slots must already exist, and nothing here calls
		// SetVariableCount.
		CMathExpressionRuntime rt(m_Context);
		rt.SetVariableAddress(0, &m_x);
		rt.SetVariableAddress(1, &m_y);
		rt.SetVariableAddress(2, &m_z);
		// The array decays to the address of its first float; the component in the instruction
		// selects the element from there.
		rt.SetVariableAddress(3, m_Pos);
		rt.SetVariableAddress(4, &m_nCount);
		rt.SetVariableAddress(5, &m_bFlag);
		rt.m_pHost = &m_flHost;
		// A value no case expects, so a result that was never written cannot pass for a correct
		// one.
		float32 result = -12345.0f;
		CBufferString runErr;
		EXPECT_TRUE(rt.Run(program, &result, &runErr)) << text << ": " << runErr.Get();
		return result;
	}

	CMathExpressionContext m_Context;
	// gtest builds a new fixture for every test, so a test that turns on m_bAllowStringLiterals
	// does not affect the others.
	CMathExpressionCompiler m_Compiler;
	float32 m_x = 0, m_y = 0, m_z = 0;
	// Three distinct values, so a swapped component changes the sum: pos.x + pos.y * pos.z is 1.5
	// + (-2 * 8) = -14.5.
	float32 m_Pos[3] = {1.5f, -2.0f, 8.0f};
	int32 m_nCount = 7;
	bool m_bFlag = true;
	float32 m_flHost = 42.0f;
};
} // namespace

TEST_F(ExprCompilerTest, TextToValueTable)
{
	// With x = 3 and y = 0.5 both variables are true, yet differ from 1. That shows "||" and "&&"
	// yielding the operand that decided: "x || 0" stops at 3, "y && x" goes on to x and gives 3,
	// and "(x - 3) && y" stops at 0.
	m_x = 3.0f;
	m_y = 0.5f;
	struct Case
	{
		const char* text;
		float32 value;
	} cases[] = {
		{"1 + 2 * 3", 7.0f},
		{"x * x - 1", 8.0f},
		{"(x + 1) / 2", 2.0f},
		{"x % 2", 1.0f},
		{"-x", -3.0f},
		{"!x", 0.0f},
		{"!(x - 3)", 1.0f},
		{"x > 1 ? x * 2 : -x", 6.0f},
		{"y > 1 ? y * 2 : -y", -0.5f},
		{"x >= 3", 1.0f},
		{"x <= 2.5", 0.0f},
		{"x < y", 0.0f},
		{"x != 3", 0.0f},
		{"x == 3.0005", 1.0f}, // run-time tolerance
		{"pos.x + pos.y * pos.z", -14.5f},
		{"pos.R + pos.g + pos.B", 7.5f},
		{"count / 2", 3.5f},
		{"flag ? 10 : 20", 10.0f},
		{"max(x, y) + min(x, y)", 3.5f},
		{"clamp(x, 0, 1)", 1.0f},
		{"lerp(2, 4, y)", 3.0f},
		{"sqrt(x * x + 16)", 5.0f},
		{"length2d(x, 4)", 5.0f},
		{"HostValue() + 1", 43.0f},
		{"RandomFloat(0, x)", 0.75f},
		{"x || 0", 3.0f},  // the deciding operand, not 1
		{"0 || y", 0.5f},
		{"y && x", 3.0f},
		{"(x - 3) && y", 0.0f},
		{"PI > 3.14 && Pi < 3.15", 1.0f}, // names ignore case
	};
	// EXPECT_FLOAT_EQ allows a few units in the last place, enough for rounding in formulas such
	// as the sqrt and lerp cases.
	for (const Case& c : cases)
		EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;
}

// Pins the exact bytes, so any change in what gets folded or in how code is laid out shows up
// here. Folding is not symmetric: "(1 + 2) + x" starts with a single push of 3, while "x + (1 +
// 2)" keeps both pushes and the inner add. "x + 1 + 2" parses as (x + 1) + 2 and has no constant
// pair to fold.
TEST_F(ExprCompilerTest, ConstantFoldingAndCodeShape)
{
	struct Case
	{
		const char* text;
		// Folded logic differs from the run-time form: "2 && 3" becomes 1 and not 3, and "1.0005
		// == 1" is compared exactly and becomes 0. No expected program ends in EXPR_OP_END,
		// because running off the last byte also ends a run. A jump to the program's length, like
		// 19 in the conditional, is therefore a legal target.
		Code code;
	} cases[] = {
		{"1 + 2 * 3", Code().Push(7.0f)},
		{"sin(pi / 2)", Code().Push(1.0f)},
		{"2 && 3", Code().Push(1.0f)},
		{"1.0005 == 1", Code().Push(0.0f)},
		{"true ? 4 : 5", Code().Push(4.0f)},
		{"(1 + 2) + x", Code().Push(3.0f).Load(0).Op(EXPR_OP_ADD)},
		{"x + (1 + 2)", Code().Load(0).Push(1.0f).Push(2.0f).Op(EXPR_OP_ADD).Op(EXPR_OP_ADD)},
		{"x + 1 + 2", Code().Load(0).Push(1.0f).Op(EXPR_OP_ADD).Push(2.0f).Op(EXPR_OP_ADD)},
		{"RandomFloat(0, 1)", Code().Push(0.0f).Push(1.0f).Op(EXPR_OP_CALL_FUNCTION).U16(34)},
		{"pos.y", Code().Op(EXPR_OP_LOAD_FLOAT_COMPONENT).U16(3).Op(1).Op(0)},
		{"pos.G", Code().Op(EXPR_OP_LOAD_FLOAT_COMPONENT).U16(3).Op(1).Op(0)},
		{"pos.x", Code().Load(3)},
		{"count", Code().Op(EXPR_OP_LOAD_INT32).U16(4)},
		{"flag", Code().Op(EXPR_OP_LOAD_BOOL).U16(5)},
		{"-x", Code().Load(0).Op(EXPR_OP_NEG)},
		// a && b && c: both jumps go to one label at the end (offset 15).
		{"x && y && z", Code()
							.Load(0)
							.Op(EXPR_OP_JUMP_IF_FALSE_ELSE_POP)
							.U16(15)
							.Load(1)
							.Op(EXPR_OP_JUMP_IF_FALSE_ELSE_POP)
							.U16(15)
							.Load(2)},
		// cond: 0-2 load, 3-5 jump-if-false F, 6-10 push, 11-13 jump E, F=14: push, E=19.
		{"x ? 1 : 2", Code()
						  .Load(0)
						  .Op(EXPR_OP_JUMP_IF_FALSE)
						  .U16(14)
						  .Push(1.0f)
						  .Op(EXPR_OP_JUMP)
						  .U16(19)
						  .Push(2.0f)},
	};
	for (const Case& c : cases)
	{
		CMathExpressionProgram program;
		std::string err;
		// ASSERT stops at the first text that fails to compile, since comparing the bytes of an
		// unfilled program would only add noise.
		ASSERT_TRUE(Compile(c.text, program, &err)) << c.text << ": " << err;
		EXPECT_EQ(Bytes(program), c.code.bytes) << c.text;
	}
}

// The text reads slots 2, 0, 3, 0 and 3 in that order. The list must come out as 0, 2, 3: sorted,
// with x listed once and the two components of pos merged into their shared slot.
TEST_F(ExprCompilerTest, ReadVariablesAreSortedAndUnique)
{
	CMathExpressionProgram program;
	ASSERT_TRUE(Compile("z + x + pos.y + x + pos.z", program));
	ASSERT_EQ(program.m_ReadVariables.Count(), 3);
	EXPECT_EQ(program.m_ReadVariables[0], 0);
	EXPECT_EQ(program.m_ReadVariables[1], 2);
	EXPECT_EQ(program.m_ReadVariables[2], 3);
	// The compiled text only reads variables, so the written list and the temp count must both
	// stay at zero.
	EXPECT_EQ(program.m_WrittenVariables.Count(), 0);
	EXPECT_EQ(program.m_nTempCount, 0);
}

// Compares whole messages, which makes their wording part of the contract. The property cases
// separate two failures: on a registered variable the component is invalid, while on a call, a
// constant or an unknown name the accessor itself is unsupported and the message describes the
// object node.
TEST_F(ExprCompilerTest, CompileErrors)
{
	struct Case
	{
		const char* text;
		const char* message;
	} cases[] = {
		{"pos", "Variable \"pos\" has 3 components, a specific component must be specified, for example use: "
				"\"pos.x\""},
		{"pos.w", "Invalid component specifier \".w\" used on variable \"pos\""},
		{"pos.xy", "Invalid component specifier \".xy\" used on variable \"pos\""},
		{"x.x", "Invalid component specifier \".x\" used on variable \"x\""},
		{"f(1).x", "Unsupported use of property accessor \"Func( f ).x\", property accessors can only be used variables"},
		{"pi.x", "Unsupported use of property accessor \"Var( pi ).x\", property accessors can only be used variables"},
		{"speed.x",
			"Unsupported use of property accessor \"Var( speed ).x\", property accessors can only be used variables"},
		{"max(1)", "Function \"max\" takes 2 parameters, but 1 were given"},
		{"\"abc\"", "Cannot parse abc: String Literals are not supported"},
		{"nothere + 1", "Unknown variable \"nothere\""},
		{"nofunc(1)", "Unknown function \"nofunc\""},
		{"", "No input data for 'expr'. (Empty buffer.)"},
		{"$x", "Disallowed variable name: $x"},
	};
	// CompileError returns a std::string, so this compares characters and not pointers.
	for (const Case& c : cases)
		EXPECT_EQ(CompileError(c.text), c.message) << c.text;

	// A failed compilation leaves the program as it was.
	CMathExpressionProgram program;
	ASSERT_TRUE(Compile("x + 1", program));
	// A copy, because the same program object goes into the failing call next. Keeping only a
	// reference would compare the program with itself.
	const std::vector<uint8> before = Bytes(program);
	// Fails in the parse, as the right operand is missing. The program must still hold the code of
	// "x + 1", so a host can keep using its last good version.
	EXPECT_FALSE(Compile("x +", program));
	EXPECT_EQ(Bytes(program), before);
}

// With the flag set, a string literal compiles to a constant holding its 32-bit string token. The
// same kind of text is refused in CompileErrors, where the flag keeps its default of false.
TEST_F(ExprCompilerTest, StringLiteralsWhenAllowed)
{
	m_Compiler.m_bAllowStringLiterals = true;
	CMathExpressionProgram program;
	ASSERT_TRUE(Compile("'abc'", program));
	// Token of "abc" (PLATFORM test vector), as the float with those bits.
	const uint32 token = 0xD6CF0D16u;
	// Compared as bytes because the constant is a token and not a quantity; its value as a float
	// means nothing.
	EXPECT_EQ(Bytes(program), Code().Push(std::bit_cast<float>(token)).bytes);
}

// Constants and variables are checked for duplicates separately, so registering a variable "pi"
// succeeds. The compiler then resolves the name to the constant.
TEST_F(ExprCompilerTest, ConstantWinsOverVariableOfTheSameName)
{
	ASSERT_TRUE(m_Context.RegisterVariable("pi", EXPR_VAR_FLOAT, 1, 0).IsSuccess());
	CMathExpressionProgram program;
	ASSERT_TRUE(Compile("pi", program));
	EXPECT_EQ(Bytes(program), Code().Push(std::bit_cast<float>(0x40490FDBu)).bytes);
	// The shadowed variable must not be listed as read, or a host would supply a value the program
	// never loads.
	EXPECT_EQ(program.m_ReadVariables.Count(), 0);
}

// Each "+x" puts one more level on top of the tree and a leaf counts as one level, so 1023
// operators make exactly the permitted 1024 levels.
TEST_F(ExprCompilerTest, LongChainsCompileUpToTheTreeDepthBound)
{
	// x+x+...+x: a left-deep tree; at the parse's depth bound it compiles and runs in two stack values.
	auto chain = [](int operators) {
		std::string s = "x";
		for (int i = 0; i < operators; ++i)
			s += "+x";
		return s;
	};
	m_x = 0.5f;
	// Adds 1024 halves to 512. Every partial sum is a multiple of 0.5 that a float32 holds
	// exactly, so an exact comparison is right here.
	EXPECT_EQ(Eval(chain(GENERIC_EXPR_MAX_DEPTH - 1).c_str()), 0.5f * GENERIC_EXPR_MAX_DEPTH);
	// Far past it the parse refuses the text, before the recursive fold and code generation see it.
	const std::string tooDeep = "Expression tree deeper than " + std::to_string(GENERIC_EXPR_MAX_DEPTH) + " levels";
	EXPECT_EQ(CompileError(chain(150000).c_str()), tooDeep);
}

// Covers what a host relies on when it fills a context: lookups that ignore case, contiguous
// indices, refusals that change nothing, and clearing that touches variables only.
TEST(MathExpressionContext, RegistrationRules)
{
	CMathExpressionContext ctx;
	EXPECT_FALSE(ctx.AreBuiltinsRegistered());
	ctx.RegisterBuiltins();
	EXPECT_TRUE(ctx.AreBuiltinsRegistered());
	EXPECT_EQ(ctx.GetFunctionCount(), GENERIC_EXPR_BUILTIN_COUNT);
	// Together with the check for 33 on "length3d", this pins both ends of the built-in table.
	// Programs store functions by index, so moving an entry would change what a program calls.
	EXPECT_EQ(ctx.FindFunction(CUtlStringToken("sin"))->m_nIndex, 0);
	EXPECT_EQ(ctx.FindFunction(CUtlStringToken("length3d"))->m_nIndex, 33);
	EXPECT_EQ(ctx.FindFunction(CUtlStringToken("SmoothStep"))->m_nParameterCount, 3);
	EXPECT_EQ(std::bit_cast<uint32>(ctx.FindConstant(CUtlStringToken("PI"))->m_flValue), 0x40490FDBu);

	struct Case
	{
		const char* name;
		uint8 type;
		int components;
		const char* message;
	} refused[] = {
		{"v0", EXPR_VAR_UNSUPPORTED, 1, "Cannot register variable v0 because it is an unsupported type"},
		{"v1", EXPR_VAR_FLOAT, 0, "Cannot register variable v1: it has no components"},
		{"v2", EXPR_VAR_BOOL, 2, "Cannot register variable v2: only float variables can have multiple components"},
		{"Speed", EXPR_VAR_FLOAT, 1, "Cannot register variable Speed more than once"},
	};
	// Runs before the loop for two reasons: "Speed" is refused only because "speed" already
	// exists, and one accepted variable lets the later count show that refusals add none.
	EXPECT_EQ(ctx.RegisterVariable("speed", EXPR_VAR_FLOAT, 1, 9).m_nIndex, 0);
	for (const Case& c : refused)
	{
		MathExpressionRegisterResult_t r = ctx.RegisterVariable(c.name, c.type, c.components, 0);
		// ASSERT guards the access to m_Errors[0] on the next line, which an empty list would not
		// have.
		ASSERT_EQ(r.m_Errors.Count(), 1) << c.name;
		EXPECT_STREQ(r.m_Errors[0].Get(), c.message);
		EXPECT_EQ(r.m_nIndex, 0xFFFF);
	}
	EXPECT_EQ(ctx.GetVariableCount(), 1);
	// The refused "Speed" passed host flag 0. Finding 9 shows that the first registration was not
	// overwritten.
	EXPECT_EQ(ctx.FindVariable(CUtlStringToken("SPEED"))->m_nHostFlag, 9);

	MathExpressionRegisterResult_t dupConst = ctx.RegisterConstant("Pi", 3.0f);
	ASSERT_EQ(dupConst.m_Errors.Count(), 1);
	EXPECT_STREQ(dupConst.m_Errors[0].Get(), "Cannot register constant Pi more than once");
	// The null callback is not what gets refused here: the name matches the built-in "max" when
	// case is ignored, and the message says so.
	MathExpressionRegisterResult_t dupFunc = ctx.RegisterFunction("MAX", 2, true, nullptr);
	ASSERT_EQ(dupFunc.m_Errors.Count(), 1);
	EXPECT_STREQ(dupFunc.m_Errors[0].Get(), "Cannot register function MAX more than once");

	// Clearing restarts slots at 0 and keeps constants and functions.
	ctx.ClearVariables();
	EXPECT_EQ(ctx.GetVariableCount(), 0);
	EXPECT_EQ(ctx.FindVariable(CUtlStringToken("speed")), nullptr);
	// Slot 0 goes to a new name and type, so a program compiled before ClearVariables would now
	// load the wrong variable. Recompile after clearing.
	EXPECT_EQ(ctx.RegisterVariable("other", EXPR_VAR_UINT16, 1, 0).m_nIndex, 0);
	EXPECT_NE(ctx.FindConstant(CUtlStringToken("pi")), nullptr);
	// 34 is one past the last built-in. The null result also confirms that the refused "MAX" was
	// not appended.
	EXPECT_EQ(ctx.GetFunction(34), nullptr);
}

// The texts contain only constants, so the built-ins run while the compiler folds and Run merely
// returns the pushed result. Some cases fix a convention: frac subtracts the floor, so frac(-0.25)
// is -0.25 - (-1) = 0.75, and round moves halves away from zero, so round(-2.5) is -3.
TEST(MathExpressionBuiltins, Values)
{
	CMathExpressionContext ctx;
	ctx.RegisterBuiltins();
	CMathExpressionCompiler compiler;
	CMathExpressionRuntime rt(ctx);
	struct Case
	{
		const char* text;
		float32 value;
	} cases[] = {
		{"sign(0)", 0.0f}, {"sign(-0.5)", -1.0f}, {"sign(3)", 1.0f}, {"saturate(1.5)", 1.0f}, {"saturate(-1)", 0.0f},
		{"clamp(5, 0, 3)", 3.0f}, {"clamp(-5, 0, 3)", 0.0f}, {"lerp(2, 4, 0.25)", 2.5f},
		{"smoothstep(0, 1, 0.5)", 0.5f}, {"smoothstep(0, 1, 2)", 1.0f}, {"length2d(3, 4)", 5.0f},
		{"length3d(2, 3, 6)", 7.0f}, {"frac(2.75)", 0.75f}, {"frac(-0.25)", 0.75f}, {"round(2.5)", 3.0f},
		{"round(-2.5)", -3.0f}, {"floor(-1.5)", -2.0f}, {"ceil(1.2)", 2.0f}, {"abs(-4)", 4.0f}, {"sqr(-3)", 9.0f},
		{"pow(2, 10)", 1024.0f}, {"exp2(3)", 8.0f}, {"log2(8)", 3.0f}, {"log10(1000)", 3.0f}, {"rsqrt(4)", 0.5f},
		{"rad2deg(pi)", 180.0f}, {"deg2rad(180)", 3.14159274f}, {"max(2, 7)", 7.0f}, {"min(2, 7)", 2.0f},
		{"exp(0) + log(1)", 1.0f}, {"cos(0) + tan(0) + asin(0) + acos(1) + atan(0)", 1.0f},
		{"sinh(0) + cosh(0) + tanh(0)", 1.0f},
	};
	for (const Case& c : cases)
	{
		CMathExpressionProgram program;
		CBufferString err;
		ASSERT_TRUE(compiler.Compile(c.text, ctx, program, &err)) << c.text << ": " << err.Get();
		float32 v = 0;
		ASSERT_TRUE(rt.Run(program, &v));
		EXPECT_FLOAT_EQ(v, c.value) << c.text;
	}
	const float32 nan = std::nanf("");
	// Calls the table entry directly with a null runtime, the way folding does. The fixed indices
	// 10 and 21 must follow the table if its order changes.
	EXPECT_EQ(GenericExprFunctionTable[10].m_pCallback(nullptr, &nan, 1), 0.0f); // saturate(NaN)
	EXPECT_EQ(GenericExprFunctionTable[21].m_pCallback(nullptr, &nan, 1), 1.0f); // sign(NaN)
}

// NaN makes every ordered comparison false, so the result depends on which operand is the
// fallback: min(nan, 1) gives 1 but min(1, nan) gives NaN. Reordering a comparison inside a
// built-in would break such a pair, though ordinary numbers would still pass.
TEST(MathExpressionBuiltins, DegenerateInputs)
{
	// Division by zero, an empty range and NaN through the built-ins and operators at run time: no fold,
	// so the values come from the byte-code machine and the callbacks.
	CMathExpressionContext ctx;
	ctx.RegisterBuiltins();
	ASSERT_EQ(ctx.RegisterVariable("zero", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 0);
	ASSERT_EQ(ctx.RegisterVariable("nan", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 1);
	// Adding this variable to an expression keeps it from folding without changing its value: 2 +
	// zero is still 2, but is computed at run time.
	float32 zero = 0.0f;
	float32 nan = std::numeric_limits<float32>::quiet_NaN();
	CMathExpressionRuntime rt(ctx);
	rt.SetVariableAddress(0, &zero);
	rt.SetVariableAddress(1, &nan);
	const float32 inf = std::numeric_limits<float32>::infinity();
	struct Case
	{
		const char* text;
		float32 value; // NaN: the result must be NaN
	} cases[] = {
		{"1 / zero", inf},
		{"-1 / zero", -inf},
		{"zero / zero", nan},
		{"5 % zero", nan},
		{"smoothstep(1, 1, 1 + zero)", 0.0f}, // 0/0: NaN clamps to 0
		{"smoothstep(1, 1, 2 + zero)", 1.0f}, // +inf clamps to 1
		{"smoothstep(1, 1, zero)", 0.0f},	  // -inf clamps to 0
		{"saturate(nan)", 0.0f},
		{"clamp(nan, 0, 1)", nan}, // neither bound applies
		{"clamp(zero + 2, 3, 1)", 3.0f}, // lo is tested first
		{"min(nan, 1)", 1.0f},
		{"min(1, nan)", nan},
		{"max(nan, 1)", 1.0f},
		{"sign(nan)", 1.0f},
		{"sign(-zero)", 0.0f},
		{"rsqrt(zero)", inf},
		{"log(zero)", -inf},
		{"sqrt(zero - 1)", nan},
		{"nan == nan", 0.0f},
		{"nan != nan", 1.0f},
		{"nan < 1 || nan >= 1", 0.0f},
		{"!nan", 0.0f},
		{"nan ? 1 : 2", 1.0f}, // NaN is true but JUMP_IF_FALSE does not jump on it
	};
	for (const Case& c : cases)
	{
		CMathExpressionCompiler compiler;
		CMathExpressionProgram program;
		CBufferString err;
		ASSERT_TRUE(compiler.Compile(c.text, ctx, program, &err)) << c.text << ": " << err.Get();
		float32 v = 12345.0f;
		ASSERT_TRUE(rt.Run(program, &v, &err)) << c.text << ": " << err.Get();
		// NaN is unequal even to itself, so EXPECT_EQ would fail on a correct NaN result. Those
		// cases need their own test.
		if (std::isnan(c.value))
			EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
		else
			EXPECT_EQ(v, c.value) << c.text;
	}
	// An argument list of the wrong length is a compile error, empty lists included.
	for (const char* text : {"sin()", "max(1, 2, 3)", "clamp(1, 2)", "length3d()"})
	{
		CMathExpressionCompiler compiler;
		CMathExpressionProgram program;
		CBufferString err;
		EXPECT_FALSE(compiler.Compile(text, ctx, program, &err)) << text;
		// Looks only for the fixed part of the message, as the function name and both counts
		// differ from text to text.
		EXPECT_NE(std::string(err.Get()).find("parameters, but"), std::string::npos) << text << ": " << err.Get();
	}
}

// Runs hand-assembled programs, which reaches instructions and stack states on their own, without
// the compiler choosing the code. Jump targets are byte offsets counted from the instruction
// sizes: one byte for plain operators, three with a 16-bit operand, five for a push.
TEST(MathExpressionRuntime, InstructionSemantics)
{
	CMathExpressionContext ctx;
	ctx.RegisterBuiltins();
	ASSERT_EQ(ctx.RegisterVariable("u", EXPR_VAR_UINT32, 1, 0).m_nIndex, 0);
	ASSERT_EQ(ctx.RegisterVariable("i8", EXPR_VAR_INT8, 1, 0).m_nIndex, 1);
	ASSERT_EQ(ctx.RegisterVariable("v", EXPR_VAR_FLOAT, 3, 0).m_nIndex, 2);
	ASSERT_EQ(ctx.RegisterVariable("i16", EXPR_VAR_INT16, 1, 0).m_nIndex, 3);
	ASSERT_EQ(ctx.RegisterVariable("u8", EXPR_VAR_UINT8, 1, 0).m_nIndex, 4);
	ASSERT_EQ(ctx.RegisterVariable("u16", EXPR_VAR_UINT16, 1, 0).m_nIndex, 5);
	// Has no exact float32 form. Loading it rounds up to 4294967296, the value the case expects.
	uint32 u = 4294967295u;
	// Declared unsigned to state the raw byte. Its slot is registered as INT8, so the load must
	// sign-extend 0xFF to -1 and not return 255.
	uint8 i8 = 0xFF;
	float32 v[3] = {1, 2, 3};
	int16 i16 = -300;
	uint8 u8 = 200;
	uint16 u16 = 60000;
	CMathExpressionRuntime rt(ctx);
	rt.SetVariableAddress(0, &u);
	rt.SetVariableAddress(1, &i8);
	rt.SetVariableAddress(2, v);
	rt.SetVariableAddress(3, &i16);
	rt.SetVariableAddress(4, &u8);
	rt.SetVariableAddress(5, &u16);

	const float32 nan = std::nanf("");
	struct Case
	{
		// Names the case in failure output. One name is also compared further down to pick the
		// program that needs patching, so renaming that entry breaks the selection.
		const char* what;
		std::vector<uint8> code;
		// In "jif zero" the jump goes to 19, the length of 5 + 5 + 3 + 5 + 1 bytes, and skips both
		// the push of 9 and the add, leaving 7. With NaN the jump is not taken, so the same add
		// yields 7 + 9 = 16.
		float32 expected;
	} cases[] = {
		{"spec bytes", {9, 0x00, 0x00, 0xC0, 0x3F, 9, 0x00, 0x00, 0x20, 0x40, 38, 0}, 4.0f},
		{"eq within tolerance", Code().Push(1.0f).Push(1.0005f).Op(EXPR_OP_EQ).bytes, 1.0f},
		{"eq outside tolerance", Code().Push(1.0f).Push(1.002f).Op(EXPR_OP_EQ).bytes, 0.0f},
		{"ne nan", Code().Push(nan).Push(nan).Op(EXPR_OP_NE).bytes, 1.0f},
		{"eq nan", Code().Push(nan).Push(nan).Op(EXPR_OP_EQ).bytes, 0.0f},
		{"not nan", Code().Push(nan).Op(EXPR_OP_NOT).bytes, 0.0f},
		{"gt nan", Code().Push(nan).Push(1.0f).Op(EXPR_OP_GT).bytes, 0.0f},
		// JUMP_IF_FALSE with NaN does not jump: 0-4 push 7, 5-9 push NaN, 10-12 jiF 18, 13-17 push 9, end.
		{"jif nan", Code().Push(7.0f).Push(nan).Op(EXPR_OP_JUMP_IF_FALSE).U16(18).Push(9.0f).Op(EXPR_OP_ADD).bytes, 16.0f},
		{"jif zero", Code().Push(7.0f).Push(0.0f).Op(EXPR_OP_JUMP_IF_FALSE).U16(19).Push(9.0f).Op(EXPR_OP_ADD).bytes, 7.0f},
		{"jump if true pops", Code().Push(5.0f).Push(1.0f).Op(EXPR_OP_JUMP_IF_TRUE).U16(13).bytes, 5.0f},
		{"load uint32", Code().Op(EXPR_OP_LOAD_UINT32).U16(0).bytes, 4294967296.0f},
		{"load int8", Code().Op(EXPR_OP_LOAD_INT8).U16(1).bytes, -1.0f},
		{"load int16", Code().Op(EXPR_OP_LOAD_INT16).U16(3).bytes, -300.0f},
		{"load uint8", Code().Op(EXPR_OP_LOAD_UINT8).U16(4).bytes, 200.0f},
		{"load uint16", Code().Op(EXPR_OP_LOAD_UINT16).U16(5).bytes, 60000.0f},
		{"component 2", Code().Op(EXPR_OP_LOAD_FLOAT_COMPONENT).U16(2).Op(2).Op(0).bytes, 3.0f},
		{"zero-arg call on empty stack", Code().Op(EXPR_OP_CALL_FUNCTION).U16(0xFFFF).bytes, 0.0f}, // patched below
		{"or", Code().Push(0.0f).Push(nan).Op(EXPR_OP_OR).bytes, 1.0f},
		{"and", Code().Push(2.0f).Push(0.0f).Op(EXPR_OP_AND).bytes, 0.0f},
		{"mod", Code().Push(7.5f).Push(2.0f).Op(EXPR_OP_MOD).bytes, 1.5f},
		{"div by zero", Code().Push(1.0f).Push(0.0f).Op(EXPR_OP_DIV).bytes, INFINITY},
		{"neg zero", Code().Push(0.0f).Op(EXPR_OP_NEG).bytes, -0.0f},
		// temps: store 3 into t2, load it twice, multiply.
		{"temps", Code().Push(3.0f).Op(EXPR_OP_STORE_TEMP).U16(2).Op(EXPR_OP_LOAD_TEMP).U16(2).Op(EXPR_OP_LOAD_TEMP).U16(2).Op(EXPR_OP_MUL).bytes, 9.0f},
		// call/return: 0-2 CALL 7, 3-5 JUMP 13, 6 pad END never reached, 7-11 push 4, 12 RETURN, end at 13.
		{"call return", Code().Op(EXPR_OP_CALL).U16(7).Op(EXPR_OP_JUMP).U16(13).Op(EXPR_OP_END).Push(4.0f).Op(EXPR_OP_RETURN).bytes, 4.0f},
	};
	// A zero-parameter function registered by the host.
	CMathExpressionContext ctx2;
	// This context has no built-ins, so the function gets index 0 here, where the other context
	// has a built-in. That is why the case runs on rt2.
	const uint16 fn = ctx2.RegisterFunction("answer", 0, false, [](CMathExpressionRuntime*, const float32*, int) -> float32 { return 42.0f; }).m_nIndex;
	// Created after the registration so that its function table includes "answer".
	CMathExpressionRuntime rt2(ctx2);
	for (Case& c : cases)
	{
		float32 r = -1.0f;
		CBufferString err;
		const bool usesHostFn = std::string(c.what) == "zero-arg call on empty stack";
		if (usesHostFn)
		{
			// Byte 0 is the opcode; bytes 1 and 2 are the function index, low byte first,
			// replacing the 0xFFFF placeholder. The loop takes each case by non-const reference
			// for this.
			c.code[1] = uint8(fn & 0xFF);
			c.code[2] = uint8(fn >> 8);
			c.expected = 42.0f;
		}
		// Three temps cover index 2, the highest one the "temps" program uses. The other programs
		// don't touch any.
		ASSERT_TRUE((usesHostFn ? rt2 : rt).Run(MakeProgram(c.code, 3), &r, &err)) << c.what << ": " << err.Get();
		// Compares bits because == treats 0.0f and -0.0f as equal and would miss a lost sign in
		// the "neg zero" case.
		EXPECT_EQ(std::bit_cast<uint32>(r), std::bit_cast<uint32>(c.expected)) << c.what << " gave " << r;
	}
}

TEST(MathExpressionRuntime, StoresConvertAsDocumented)
{
	CMathExpressionContext ctx;
	ASSERT_EQ(ctx.RegisterVariable("i8", EXPR_VAR_INT8, 1, 0).m_nIndex, 0);
	ASSERT_EQ(ctx.RegisterVariable("u32", EXPR_VAR_UINT32, 1, 0).m_nIndex, 1);
	ASSERT_EQ(ctx.RegisterVariable("b", EXPR_VAR_BOOL, 1, 0).m_nIndex, 2);
	ASSERT_EQ(ctx.RegisterVariable("i32", EXPR_VAR_INT32, 1, 0).m_nIndex, 3);
	ASSERT_EQ(ctx.RegisterVariable("f", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 4);
	int8 i8 = 0;
	uint32 u32 = 0;
	// Starts at 7, neither 0 nor 1, so finding 1 afterwards proves that the store wrote a
	// normalized truth value.
	uint8 b = 7;
	int32 i32 = 0;
	float32 f = 0;
	CMathExpressionRuntime rt(ctx);
	rt.SetVariableAddress(0, &i8);
	rt.SetVariableAddress(1, &u32);
	rt.SetVariableAddress(2, &b);
	rt.SetVariableAddress(3, &i32);
	rt.SetVariableAddress(4, &f);
	// One program makes all five stores in turn. The last push supplies the value a run has to end
	// with; without one the runtime reports failure. For the first store, 300.7 truncates to 300 =
	// 0x12C, whose low byte 0x2C is 44.
	const auto code = Code()
						  .Push(300.7f).Op(EXPR_OP_STORE_INT8).U16(0)	   // 300 -> low byte 44
						  .Push(-1.0f).Op(EXPR_OP_STORE_UINT32).U16(1)   // -1 as int64 -> 0xFFFFFFFF
						  .Push(std::nanf("")).Op(EXPR_OP_STORE_BOOL).U16(2) // NaN is true
						  .Push(-2.9f).Op(EXPR_OP_STORE_INT32).U16(3)	   // toward zero
						  .Push(1.25f).Op(EXPR_OP_STORE_FLOAT).U16(4)
						  .Push(5.0f)
						  .bytes;
	float32 r = 0;
	ASSERT_TRUE(rt.Run(MakeProgram(code), &r));
	EXPECT_EQ(r, 5.0f);
	EXPECT_EQ(i8, 44);
	EXPECT_EQ(u32, 0xFFFFFFFFu);
	EXPECT_EQ(b, 1);
	// Truncation drops the fraction of -2.9 and gives -2, where rounding down or to nearest would
	// give -3.
	EXPECT_EQ(i32, -2);
	EXPECT_EQ(f, 1.25f);
}

// Follow 3e9 through the INT16 store: it saturates to 0x7FFFFFFF, and the low 16 bits are 0xFFFF,
// so the host reads -1 and not 32767. Saturation happens at the width of the conversion and not at
// the width of the variable.
TEST(MathExpressionRuntime, IntegerStoresSaturateBeforeKeepingTheirLowBits)
{
	// Each store converts to a 32-bit integer (64-bit for the unsigned 32-bit store) with saturation, then
	// writes its low bits: a value past the range never wraps through a wider integer.
	struct Case
	{
		uint8 op;
		MathExpressionVarType_t type;
		float value;
		uint32 expected; // the stored bytes, zero-extended
	} cases[] = {
		{EXPR_OP_STORE_INT32, EXPR_VAR_INT32, 3e9f, 0x7FFFFFFFu},
		{EXPR_OP_STORE_INT32, EXPR_VAR_INT32, -3e9f, 0x80000000u},
		{EXPR_OP_STORE_INT32, EXPR_VAR_INT32, 2147483520.0f, 2147483520u}, // largest float below 2^31
		{EXPR_OP_STORE_INT32, EXPR_VAR_INT32, -2147483648.0f, 0x80000000u},
		{EXPR_OP_STORE_INT32, EXPR_VAR_INT32, std::numeric_limits<float>::infinity(), 0x7FFFFFFFu},
		{EXPR_OP_STORE_INT32, EXPR_VAR_INT32, std::nanf(""), 0u},
		{EXPR_OP_STORE_INT16, EXPR_VAR_INT16, 3e9f, 0xFFFFu},   // INT32_MAX, low 16 bits
		{EXPR_OP_STORE_UINT16, EXPR_VAR_UINT16, -3e9f, 0x0000u}, // INT32_MIN, low 16 bits
		{EXPR_OP_STORE_INT8, EXPR_VAR_INT8, 3e9f, 0xFFu},
		{EXPR_OP_STORE_UINT32, EXPR_VAR_UINT32, 3e9f, 3000000000u},         // fits the 64-bit conversion
		{EXPR_OP_STORE_UINT32, EXPR_VAR_UINT32, 1e20f, 0xFFFFFFFFu},        // INT64_MAX, low 32 bits
		{EXPR_OP_STORE_UINT32, EXPR_VAR_UINT32, -1e20f, 0u},                // INT64_MIN, low 32 bits
	};
	for (const Case& c : cases)
	{
		// A variable's type is fixed when it is registered, so every case gets its own context and
		// can use slot 0 again.
		CMathExpressionContext ctx;
		ASSERT_EQ(ctx.RegisterVariable("v", c.type, 1, 0).m_nIndex, 0);
		uint32 stored = 0xA5A5A5A5u; // the bytes past the stored width must stay as they were
		CMathExpressionRuntime rt(ctx);
		// Binds a 32-bit word even for one- and two-byte stores, leaving room to see a write that
		// is too wide. Reading the result from the low bits assumes a little-endian host.
		rt.SetVariableAddress(0, &stored);
		float32 r = 0;
		ASSERT_TRUE(rt.Run(MakeProgram(Code().Push(c.value).Op(c.op).U16(0).Push(1.0f).bytes), &r));
		const uint32 width = c.op == EXPR_OP_STORE_INT8 ? 1 : (c.op == EXPR_OP_STORE_INT16 || c.op == EXPR_OP_STORE_UINT16) ? 2 : 4;
		// Width 4 is handled separately because shifting a 32-bit 1 by 32 is undefined. Width 2
		// gives (1 << 16) - 1 = 0xFFFF.
		const uint32 mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
		EXPECT_EQ(stored & mask, c.expected) << int(c.op) << " of " << c.value;
		// The bytes above the stored width must still hold the fill pattern; otherwise the store
		// would overwrite whatever follows a small host variable.
		EXPECT_EQ(stored & ~mask, 0xA5A5A5A5u & ~mask) << int(c.op) << " of " << c.value;
	}
}

// The runtime must turn malformed code into an error and not read or write outside its arrays. The
// messages contain byte offsets, so they also check where the fault is noticed.
TEST(MathExpressionRuntime, RejectsBrokenPrograms)
{
	CMathExpressionContext ctx;
	ASSERT_EQ(ctx.RegisterVariable("x", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 0);
	// The name matches no built-in, so there is nothing to borrow and the callback stays null for
	// the call case.
	ctx.RegisterFunction("nocb", 1, false, nullptr);
	CMathExpressionRuntime rt(ctx); // x left unbound
	// One push more than the stack holds. At five bytes each, the 17th push begins at offset 16 *
	// 5 = 80, the number in the expected message.
	Code overflow;
	for (int i = 0; i < MATH_EXPR_STACK_SIZE + 1; ++i)
		overflow.Push(1.0f);
	Code deepCalls; // CALL 0 forever
	// The call targets its own offset, so each step goes one level deeper without returning until
	// the depth limit of 16 ends it.
	deepCalls.Op(EXPR_OP_CALL).U16(0);
	struct Case
	{
		const char* what;
		std::vector<uint8> code;
		int temps;
		const char* message;
	} cases[] = {
		{"temps", Code().Push(1.0f).bytes, 17, "Program uses more temp variables than are supported. Needs 17, max is 16"},
		{"opcode 44", {44}, 0, "Program has invalid instruction 44"},
		{"opcode 255 after a push", Code().Push(1.0f).Op(255).bytes, 0, "Program has invalid instruction 255"},
		{"overflow", overflow.bytes, 0, "Program needs more than 16 stack values at offset 80"},
		{"underflow", Code().Push(1.0f).Op(EXPR_OP_ADD).bytes, 0, "Program pops an empty value stack at offset 5"},
		{"jump out", Code().Push(1.0f).Op(EXPR_OP_JUMP).U16(100).bytes, 0, "Program jumps to 100, outside its 8 bytes"},
		{"truncated", {EXPR_OP_PUSH_CONST, 0, 0}, 0, "Program ends inside the instruction at offset 0"},
		{"unbound", Code().Op(EXPR_OP_LOAD_FLOAT).U16(0).bytes, 0, "Program reads variable slot 0, which is not bound"},
		{"slot out of range", Code().Op(EXPR_OP_LOAD_FLOAT).U16(9).bytes, 0, "Program reads variable slot 9, which is not bound"},
		{"null callback", Code().Push(1.0f).Op(EXPR_OP_CALL_FUNCTION).U16(0).bytes, 0, "Program calls function 0, which has no callback"},
		{"unknown function", Code().Op(EXPR_OP_CALL_FUNCTION).U16(5).bytes, 0, "Program calls function 5, which has no callback"},
		{"return without call", Code().Push(1.0f).Op(EXPR_OP_RETURN).bytes, 0, "Program returns at offset 5 without a call"},
		{"call depth", deepCalls.bytes, 0, "Program calls deeper than 16 levels"},
		{"temp index", Code().Op(EXPR_OP_LOAD_TEMP).U16(16).bytes, 0, "Program uses temp variable 16, max is 16"},
		{"no value", {EXPR_OP_END}, 0, "Program ended without a value"},
		{"empty", {}, 0, "Program ended without a value"},
	};
	for (const Case& c : cases)
	{
		// A failed run must not touch the result, so 99 has to survive each case.
		float32 r = 99.0f;
		CBufferString err;
		EXPECT_FALSE(rt.Run(MakeProgram(c.code, c.temps), &r, &err)) << c.what;
		EXPECT_STREQ(err.Get(), c.message) << c.what;
		EXPECT_EQ(r, 99.0f) << c.what;
		// Repeats the run without an error string: the same failure must be reported when there is
		// nowhere to write a message.
		EXPECT_FALSE(rt.Run(MakeProgram(c.code, c.temps), &r, nullptr)) << c.what;
	}
}

// A record with a null callback gets the built-in of the same name, found regardless of case. A
// host can thus declare a function by name and parameter count without calling RegisterBuiltins.
TEST(MathExpressionRuntime, ContextWithoutBuiltinsBorrowsTheirCallbacks)
{
	CMathExpressionContext ctx;
	ctx.RegisterFunction("SQRT", 1, true, nullptr);
	CMathExpressionRuntime rt(ctx);
	ASSERT_EQ(rt.m_Functions.Count(), 1);
	EXPECT_EQ(rt.m_Functions[0].m_pCallback, GenericExprFunctionTable[19].m_pCallback);
	EXPECT_EQ(rt.m_Functions[0].m_nParameterCount, 1);
	float32 r = 0;
	// Calls through index 0, the function's place in this context, and not through 19, its place
	// in the built-in table.
	ASSERT_TRUE(rt.Run(MakeProgram(Code().Push(9.0f).Op(EXPR_OP_CALL_FUNCTION).U16(0).bytes), &r));
	EXPECT_EQ(r, 3.0f);
}

TEST(MathExpressionRuntime, BuiltinIsNotBorrowedByAFunctionPassingFewerArguments)
{
	// clamp reads three arguments; registered with one, the built-in would read two values past the
	// stack's top (past the stack itself when it is full). The entry keeps its own (null) callback.
	CMathExpressionContext ctx;
	ctx.RegisterFunction("clamp", 1, true, nullptr);
	ctx.RegisterFunction("max", 3, true, nullptr); // more than it reads is harmless
	CMathExpressionRuntime rt(ctx);
	ASSERT_EQ(rt.m_Functions.Count(), 2);
	EXPECT_EQ(rt.m_Functions[0].m_pCallback, nullptr);
	EXPECT_EQ(rt.m_Functions[1].m_pCallback, GenericExprFunctionTable[25].m_pCallback);

	// Fills the stack to its limit of 16, so the call's single argument sits in the last element.
	// Two further reads by clamp would land outside the array.
	Code full;
	for (int i = 0; i < MATH_EXPR_STACK_SIZE; ++i)
		full.Push(float32(i));
	full.Op(EXPR_OP_CALL_FUNCTION).U16(0);
	float32 r = 99.0f;
	CBufferString err;
	EXPECT_FALSE(rt.Run(MakeProgram(full.bytes), &r, &err));
	EXPECT_STREQ(err.Get(), "Program calls function 0, which has no callback");
	EXPECT_EQ(r, 99.0f);
	// The call passes three arguments and the borrowed max reads the first two, 1 and 5, which
	// gives 5. The extra 2 is accepted and ignored.
	ASSERT_TRUE(rt.Run(MakeProgram(Code().Push(1.0f).Push(5.0f).Push(2.0f).Op(EXPR_OP_CALL_FUNCTION).U16(1).bytes), &r));
	EXPECT_EQ(r, 5.0f);
}

// The templates use capital A, B and C as placeholders, each filled once with literals and once
// with variable names. A host must get the same number whether an input is written into the text
// or bound at run time.
TEST(MathExpressionCompiler, FoldedConstantsMatchTheRunTimeValue)
{
	// Every operator and built-in whose fold and run-time forms share one rule: the same text with
	// literals (folded into one PUSH_CONST) and with variables holding the same values (run by the
	// byte-code machine) must give the same bits, NaN for NaN. "==", "!=", "&&" and "||" differ by
	// design (tolerance, deciding operand) and are left out.
	CMathExpressionContext ctx;
	ctx.RegisterBuiltins();
	ASSERT_EQ(ctx.RegisterVariable("a", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 0);
	ASSERT_EQ(ctx.RegisterVariable("b", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 1);
	ASSERT_EQ(ctx.RegisterVariable("c", EXPR_VAR_FLOAT, 1, 0).m_nIndex, 2);
	float32 vars[3] = {};
	CMathExpressionRuntime rt(ctx);
	for (int i = 0; i < 3; ++i)
		rt.SetVariableAddress(i, &vars[i]);

	struct Value
	{
		float32 value;
		// Negative and computed values are in parentheses so that they survive substitution: "-A"
		// becomes "-(-1.5)", and "A / B" keeps its grouping when B is itself a division. Infinity
		// and NaN have no literal here, so they are spelled as divisions that must fold too.
		const char* literal;
	};
	const float32 nan = std::numeric_limits<float32>::quiet_NaN();
	const float32 inf = std::numeric_limits<float32>::infinity();
	const Value values[] = {{0.0f, "0"}, {-0.0f, "(-0.0)"}, {1.0f, "1"}, {-1.5f, "(-1.5)"}, {0.3f, "0.3"}, {4.0f, "4"},
		{inf, "(1.0 / 0.0)"}, {-inf, "(-1 / 0)"}, {nan, "(0.0 / 0)"}};
	std::vector<std::string> templates = {"-A", "!A", "A ? B : C", "A + B", "A - B", "A * B", "A / B", "A % B", "A < B",
		"A > B", "A <= B", "A >= B", "!A ? -B : B % A"};
	for (int i = 0; i < GENERIC_EXPR_BUILTIN_COUNT; ++i)
	{
		const GenericExprFunction_t& f = GenericExprFunctionTable[i];
		static const char* const s_Args[] = {"(A)", "(A, B)", "(A, B, C)"};
		// The parameter count selects the argument list, so it has to be between 1 and 3. A
		// built-in with none, or with more than three, would index outside s_Args.
		templates.push_back(std::string(f.m_pName) + s_Args[f.m_nParameterCount - 1]);
	}

	auto substitute = [](const std::string& text, const std::string (&with)[3]) {
		std::string out;
		// Replaces just the capitals A to C, which is why "abs" and "clamp" survive. A built-in
		// with one of those capitals in its name would be garbled.
		for (char ch : text)
			out += (ch >= 'A' && ch <= 'C') ? with[ch - 'A'] : std::string(1, ch);
		return out;
	};
	CMathExpressionCompiler compiler;
	int compared = 0;
	const int n = int(std::size(values));
	for (const std::string& text : templates)
	{
		// C has to be tested first, since a three-argument template contains B as well and would
		// otherwise count as two.
		const int arity = text.find('C') != std::string::npos ? 3 : text.find('B') != std::string::npos ? 2 : 1;
		// With nine values this gives 9, 81 or 729 runs for each template, every combination of
		// inputs once.
		const int combos = arity == 3 ? n * n * n : arity == 2 ? n * n : n;
		for (int combo = 0; combo < combos; ++combo)
		{
			// Reads combo as a base-9 number with one digit per argument: 100 is 1 + 2 * 9 + 1 *
			// 81, which picks values 1, 2 and 1. With fewer arguments the upper digits are 0, and
			// those values go unused.
			const Value& va = values[combo % n];
			const Value& vb = values[(combo / n) % n];
			const Value& vc = values[(combo / (n * n)) % n];
			const std::string literals[3] = {va.literal, vb.literal, vc.literal};
			static const std::string s_Names[3] = {"a", "b", "c"};
			const std::string folded = substitute(text, literals);
			const std::string variables = substitute(text, s_Names);

			CMathExpressionProgram constant, program;
			CBufferString err;
			ASSERT_TRUE(compiler.Compile(folded.c_str(), ctx, constant, &err)) << folded << ": " << err.Get();
			// One push is an opcode and four bytes of float. Any other length means part of the
			// text was left for run time, and the copy below would then read something else.
			ASSERT_EQ(constant.m_Code.Count(), 5) << folded << " did not fold";
			ASSERT_EQ(constant.m_Code[0], EXPR_OP_PUSH_CONST) << folded;
			float32 foldedValue;
			std::memcpy(&foldedValue, constant.m_Code.Base() + 1, sizeof(foldedValue));

			ASSERT_TRUE(compiler.Compile(variables.c_str(), ctx, program, &err)) << variables << ": " << err.Get();
			// The runtime holds the addresses of these elements, so assigning new values is enough
			// and the slots need no rebinding.
			vars[0] = va.value;
			vars[1] = vb.value;
			vars[2] = vc.value;
			float32 runValue = 12345.0f;
			ASSERT_TRUE(rt.Run(program, &runValue, &err)) << variables << ": " << err.Get();
			// NaN results may differ in sign or payload bits, so they only have to be NaN on both
			// sides. Everything else must match bit for bit, which keeps 0 and -0 apart.
			if (std::isnan(foldedValue) || std::isnan(runValue))
				EXPECT_TRUE(std::isnan(foldedValue) && std::isnan(runValue))
					<< folded << " folds to " << foldedValue << " but runs to " << runValue;
			else
				EXPECT_EQ(std::bit_cast<uint32>(foldedValue), std::bit_cast<uint32>(runValue))
					<< folded << " folds to " << foldedValue << " but runs to " << runValue;
			++compared;
		}
	}
	// Guards against the loops passing because they compared little or nothing. The operator
	// templates alone give 2 * 9 + 10 * 81 + 729 = 1557 comparisons before any built-in is added.
	EXPECT_GT(compared, 1000);
}
