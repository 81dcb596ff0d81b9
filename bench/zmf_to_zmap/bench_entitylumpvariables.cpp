// An entity lump that defines n variables, all names of one length, and then holds n entities that each refer to
// one of them, parsed whole, beside the floor: the same lump with each reference written out as its value. Each
// reference should cost the same whatever the number of variables: the parse should grow with n, not with n squared.
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1_bsplib/entitylumptokenizer.h>

#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string MakeVariableLump(int count, bool referenced)
{
	std::string text;
	char line[128];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(line, sizeof(line), "$definevariable name_%06d value_%06d\n", i, i);
		text += line;
	}
	for (int i = 0; i < count; ++i)
	{
		// The references run backwards, so that each one names a variable defined long before or just now.
		std::snprintf(line, sizeof(line),
		              referenced ? "{\n\"targetname\" $NAME_%06d$\n}\n" : "{\n\"targetname\" value_%06d\n}\n",
		              count - 1 - i);
		text += line;
	}
	return text;
}

void ParseLump(benchmark::State& state, bool referenced)
{
	static const bool s_bSilenced = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bSilenced;
	const int count = static_cast<int>(state.range(0));
	const std::string text = MakeVariableLump(count, referenced);
	std::vector<CompiledMapEntity> entities(static_cast<size_t>(count));
	for (auto _ : state)
	{
		int parsed = 0;
		CEntityLumpTokenizer tokenizer(text.data(), static_cast<int64>(text.size()));
		while (tokenizer.ParseEntity(entities.data(), &parsed, count))
		{
		}
		if (tokenizer.HasFailed() || parsed != count)
			state.SkipWithError("the lump did not parse");
		benchmark::DoNotOptimize(entities[0].m_pPairs);
		for (int i = 0; i < parsed; ++i)
			entities[i].Free();
	}
	state.SetComplexityN(count);
}

void BM_EntityLumpVariableReferences(benchmark::State& state)
{
	ParseLump(state, true);
}

void BM_EntityLumpVariableFloor(benchmark::State& state)
{
	ParseLump(state, false);
}
} // namespace

BENCHMARK(BM_EntityLumpVariableReferences)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_EntityLumpVariableFloor)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
