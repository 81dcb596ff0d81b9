// Tokenizing long inline formulas: a sum of number and name terms, from a thousand terms up; the cost per term
// should stay flat as the formula grows (Complexity reports the fit).
#include <benchmark/benchmark.h>

#include <mathlib/inlineexpressioncalculator.h>

#include <cstdlib>
#include <string>

namespace
{
std::string InlineFormula(int terms)
{
	std::string text = "1.5";
	for (int i = 1; i < terms; ++i)
		text += (i % 2) ? " + rate * 2.25" : " - 0.5e1";
	return text;
}

void BM_InlineExpressionTokenize(benchmark::State& state)
{
	const int terms = int(state.range(0));
	const std::string text = InlineFormula(terms);
	CInlineExpressionCalculator calc;
	calc.SetExpression(text.c_str());
	// Every term gives its operator and its number, the name terms a name and an operator more.
	if (calc.GetTokenCount() < 2 * terms - 1)
		std::abort();
	for (auto _ : state)
	{
		calc.SetExpression(text.c_str());
		benchmark::DoNotOptimize(calc.GetTokenCount());
	}
	state.SetItemsProcessed(state.iterations() * terms);
	state.SetComplexityN(terms);
}
BENCHMARK(BM_InlineExpressionTokenize)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace
