// Text tokenizer: the line and column of every token of a text, beside reading the same tokens without asking
// (the floor). A text held on one line is the hard case: each answer must cost the distance from the one before,
// not the length of the line so far, so the figure per token stays flat as the line grows.
#include <keyvalues3/texttokenizer.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string MakeText(int words, bool oneLine)
{
	std::string text;
	text.reserve(size_t(words) * 8);
	for (int i = 0; i < words; ++i)
	{
		text += "word";
		text += std::to_string(i % 1000);
		text += oneLine || i % 8 != 7 ? ' ' : '\n';
	}
	return text;
}

void Tokenize(benchmark::State& state, bool locate)
{
	const int n = int(state.range(0));
	const std::string text = MakeText(n, state.range(1) != 0);
	for (auto _ : state)
	{
		CTextTokenizer tokenizer(text.c_str(), "bench");
		TextToken token;
		int64_t sum = 0;
		while (tokenizer.NextToken(&token))
		{
			if (locate)
			{
				const TextLineColumn_t at = tokenizer.GetLineColumn(token.m_pStart);
				sum += at.m_nLine + at.m_nColumn;
			}
			else
			{
				sum += token.Length();
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.counters["ns_per_token"] =
		benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TokensWithLineColumn(benchmark::State& state)
{
	Tokenize(state, true);
}

void BM_TokensOnly(benchmark::State& state)
{
	Tokenize(state, false);
}
// Looking the whole text ahead, then reading every token: each read must cost the same whatever is still queued
// behind it, so the figure per token stays flat as the look-ahead grows (BM_TokensOnly is the floor).
void BM_ReadAfterPeekingToTheEnd(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::string text = MakeText(n, false);
	for (auto _ : state)
	{
		CTextTokenizer tokenizer(text.c_str(), "bench");
		tokenizer.PeekToken(n - 1, nullptr);
		TextToken token;
		int64_t sum = 0;
		while (tokenizer.NextToken(&token))
			sum += token.Length();
		benchmark::DoNotOptimize(sum);
	}
	state.counters["ns_per_token"] =
		benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Arguments: words, one line (1) or eight words per line (0).
BENCHMARK(BM_TokensWithLineColumn)->ArgsProduct({{1000, 8000, 64000}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokensOnly)->ArgsProduct({{1000, 8000, 64000}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterPeekingToTheEnd)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);
