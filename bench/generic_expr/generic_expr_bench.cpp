#include <benchmark/benchmark.h>

#include <generic_expr/genericexprkv3evaluator.h>
#include <generic_expr/genericexprparser.h>
#include <generic_expr/mathexpressioncompiler.h>
#include <generic_expr/mathexpressionruntime.h>
#include <keyvalues3/keyvalues3.h>

#include <cstdlib>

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

void BM_Floor_ReadVariables(benchmark::State& state)
{
	Fixture& f = GetFixture();
	float x = f.x, y = f.y;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(x);
		benchmark::DoNotOptimize(y);
		float r = x + y;
		benchmark::DoNotOptimize(r);
	}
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
} // namespace

BENCHMARK(BM_Floor_ReadVariables);
BENCHMARK(BM_CompiledRun)->DenseRange(0, 3);
BENCHMARK(BM_TreeWalk)->DenseRange(0, 3);
BENCHMARK(BM_CompileOnce)->DenseRange(0, 3);
