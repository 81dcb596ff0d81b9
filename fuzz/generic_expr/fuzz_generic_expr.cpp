// Any text through the expression parser, and whatever parses through the compiler, the byte-code
// machine and the KeyValues3 evaluator.
#include <generic_expr/genericexprkv3evaluator.h>
#include <generic_expr/genericexprparser.h>
#include <generic_expr/mathexpressioncompiler.h>
#include <generic_expr/mathexpressionruntime.h>
#include <keyvalues3/keyvalues3.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The copy supplies the terminating zero that the raw input lacks; a zero byte inside the
	// input ends the text early for the c_str() calls below.
	const std::string text(reinterpret_cast<const char*>(data), size);

	CGenericExprParser parser;
	CBufferString error;
	// The option bytes stay part of the text: a leading 'a' (0x61) turns this on, 'b' (0x62)
	// leaves it off.
	const bool allowDollar = size > 0 && (data[0] & 1);
	if (!parser.Parse(text.c_str(), &error, allowDollar))
		return 0;

	// Built on the first input that parses, then reused by later ones.
	static CMathExpressionContext* s_pContext = [] {
		auto* ctx = new CMathExpressionContext();
		ctx->RegisterBuiltins();
		ctx->RegisterVariable("x", EXPR_VAR_FLOAT, 1, 0);
		ctx->RegisterVariable("v", EXPR_VAR_FLOAT, 4, 0);
		ctx->RegisterVariable("n", EXPR_VAR_INT32, 1, 0);
		return ctx;
	}();
	float x = 0.5f;
	float v[4] = {1, 2, 3, 4};
	int32 n = 3;
	CMathExpressionCompiler compiler;
	compiler.m_bAllowStringLiterals = size > 1 && (data[1] & 1);
	CMathExpressionProgram program;
	if (compiler.Compile(text.c_str(), *s_pContext, program, &error))
	{
		CMathExpressionRuntime runtime(*s_pContext);
		// The indices follow the registration order above (x 0, v 1, n 2), and each local must
		// match its registered type and width: v needs four floats.
		runtime.SetVariableAddress(0, &x);
		runtime.SetVariableAddress(1, v);
		runtime.SetVariableAddress(2, &n);
		float result = 0;
		runtime.Run(program, &result, &error);
	}

	// Reached even when compiling fails. This evaluator has its own variables: x is the integer 2
	// here, not 0.5.
	KeyValues3 vars;
	vars.SetToEmptyTable();
	vars.SetMemberInt("x", 2);
	vars.SetMemberString("s", "text");
	bool truth = false;
	EvaluateGenericExprAsBool(text.c_str(), &vars, &truth, error);
	return 0;
}
