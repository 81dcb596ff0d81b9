// The expression compiler's programs run by the interpreter and the same expressions walked as trees, each beside
// the expression written by hand in C++ (the floor).
#include <benchmark/benchmark.h>

#include <generic_expr/genericexprkv3evaluator.h>
#include <generic_expr/genericexprparser.h>
#include <generic_expr/mathexpressioncompiler.h>
#include <generic_expr/mathexpressionruntime.h>
#include <keyvalues3/keyvalues3.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
const char* const kExpressions[] = {
	"x * 2 + y",
	"x > y ? (x - y) * 0.5 : (y - x) * 0.25",
	"(x + y) * (x - y) / (x * x + 1) + x % 3",
	"x > 0 && y > 0 || x < -1 && y < -1",
};

struct Fixture
{
	CMathExpressionContext context;
	CMathExpressionProgram programs[4];
	CGenericExprParser trees[4];
	float x = 3.0f, y = 1.25f;

	Fixture()
	{
		context.RegisterBuiltins();
		context.RegisterVariable("x", EXPR_VAR_FLOAT, 1, 0);
		context.RegisterVariable("y", EXPR_VAR_FLOAT, 1, 0);
		CMathExpressionCompiler compiler;
		for (int i = 0; i < 4; ++i)
		{
			if (!compiler.Compile(kExpressions[i], context, programs[i]) || !trees[i].Parse(kExpressions[i], nullptr, false))
				std::abort();
		}
	}
};

Fixture& GetFixture()
{
	static Fixture f;
	return f;
}

// Floor: each expression written by hand in C++, on the same variables read from memory each time, so the ratio to
// BM_CompiledRun is what the interpreter costs.
float HandWritten(int i, float x, float y)
{
	switch (i)
	{
	case 0: return x * 2.0f + y;
	case 1: return x > y ? (x - y) * 0.5f : (y - x) * 0.25f;
	case 2: return (x + y) * (x - y) / (x * x + 1.0f) + std::fmod(x, 3.0f);
	default: return ((x > 0.0f && y > 0.0f) || (x < -1.0f && y < -1.0f)) ? 1.0f : 0.0f;
	}
}

template <int I>
void BM_HandWritten_Floor(benchmark::State& state)
{
	Fixture& f = GetFixture();
	{
		// The floor must compute what the program computes.
		CMathExpressionRuntime runtime(f.context);
		runtime.SetVariableAddress(0, &f.x);
		runtime.SetVariableAddress(1, &f.y);
		float r = 0.0f;
		runtime.Run(f.programs[I], &r);
		if (r != HandWritten(I, f.x, f.y))
			state.SkipWithError("the hand-written expression differs from the compiled one");
	}
	const float* px = &f.x;
	const float* py = &f.y;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(px);
		benchmark::DoNotOptimize(py);
		float r = HandWritten(I, *px, *py);
		benchmark::DoNotOptimize(r);
	}
	state.SetLabel(kExpressions[I]);
}

void BM_CompiledRun(benchmark::State& state)
{
	Fixture& f = GetFixture();
	const CMathExpressionProgram& program = f.programs[state.range(0)];
	CMathExpressionRuntime runtime(f.context);
	runtime.SetVariableAddress(0, &f.x);
	runtime.SetVariableAddress(1, &f.y);
	float r = 0;
	for (auto _ : state)
	{
		runtime.Run(program, &r);
		benchmark::DoNotOptimize(r);
	}
	state.SetLabel(kExpressions[state.range(0)]);
}

// The same expression evaluated by walking its tree with KeyValues3 values.
void BM_TreeWalk(benchmark::State& state)
{
	Fixture& f = GetFixture();
	const CGenericExprParser& tree = f.trees[state.range(0)];
	KeyValues3 x, y;
	x.SetDouble(f.x);
	y.SetDouble(f.y);
	KeyValues3* bound[2] = {nullptr, nullptr};
	for (int i = 0; i < tree.GetVariableNames().GetNumStrings(); ++i)
		bound[i] = tree.GetVariableNames().String(CUtlSymbol(UtlSymId_t(i)))[0] == 'x' ? &x : &y;
	CGenericExprKV3Evaluator evaluator(bound, tree.GetVariableNames().GetNumStrings());
	CBufferString error;
	for (auto _ : state)
	{
		KeyValues3 out;
		evaluator.Evaluate(tree.GetRoot(), out, error);
		benchmark::DoNotOptimize(out);
	}
	state.SetLabel(kExpressions[state.range(0)]);
}

void BM_CompileOnce(benchmark::State& state)
{
	Fixture& f = GetFixture();
	CMathExpressionCompiler compiler;
	for (auto _ : state)
	{
		CMathExpressionProgram program;
		compiler.Compile(kExpressions[state.range(0)], f.context, program);
		benchmark::DoNotOptimize(program.m_Code.Base());
	}
}
// A call of n arguments, each a conditional that lacks its ':' ("f(a?b,a?b,...,1)"): every argument is a parse error
// that leaves the nodes it built unattached, beside the floor of a call of n plain arguments of the same length that
// parses cleanly. Both grow with n; the failing parse should cost no more per argument than the clean one.
std::string RepeatedCall(const char* argument, int n)
{
	std::string text = "f(";
	for (int i = 0; i < n; ++i)
		text += argument;
	return text + "1)";
}

void BM_ParseCleanArguments_Floor(benchmark::State& state)
{
	const std::string text = RepeatedCall("a+bb,", int(state.range(0)));
	for (auto _ : state)
	{
		CGenericExprParser parse;
		if (!parse.Parse(text.c_str(), nullptr, false))
			state.SkipWithError("the clean call did not parse");
		benchmark::DoNotOptimize(parse.GetRoot());
	}
	state.SetComplexityN(state.range(0));
}

void BM_ParseFailingArguments(benchmark::State& state)
{
	const std::string text = RepeatedCall("a?b,", int(state.range(0)));
	for (auto _ : state)
	{
		CGenericExprParser parse;
		CBufferString error;
		if (parse.Parse(text.c_str(), &error, false))
			state.SkipWithError("the damaged call parsed");
		benchmark::DoNotOptimize(error.Get());
	}
	state.SetComplexityN(state.range(0));
}

// "a?(b a?(b ...": each identifier that no operator follows is an error whose recovery resumes inside the open
// parenthesis, one level deeper each time, until the nesting bound ends the parse. The cost must stay linear in n.
void BM_ParseFailingDeeper(benchmark::State& state)
{
	std::string text;
	for (int i = 0; i < int(state.range(0)); ++i)
		text += "a?(b ";
	for (auto _ : state)
	{
		CGenericExprParser parse;
		CBufferString error;
		if (parse.Parse(text.c_str(), &error, false))
			state.SkipWithError("the damaged text parsed");
		benchmark::DoNotOptimize(error.Get());
	}
	state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_HandWritten_Floor<0>)->Name("BM_HandWritten_Floor/0");
BENCHMARK(BM_HandWritten_Floor<1>)->Name("BM_HandWritten_Floor/1");
BENCHMARK(BM_HandWritten_Floor<2>)->Name("BM_HandWritten_Floor/2");
BENCHMARK(BM_HandWritten_Floor<3>)->Name("BM_HandWritten_Floor/3");
BENCHMARK(BM_CompiledRun)->DenseRange(0, 3);
BENCHMARK(BM_TreeWalk)->DenseRange(0, 3);
BENCHMARK(BM_CompileOnce)->DenseRange(0, 3);
BENCHMARK(BM_ParseCleanArguments_Floor)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();
BENCHMARK(BM_ParseFailingArguments)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();
BENCHMARK(BM_ParseFailingDeeper)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();
