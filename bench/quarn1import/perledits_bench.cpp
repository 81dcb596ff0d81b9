// The reference rewrite of style, layout and script files (a perl edit in place) over one line of n path characters
// holding one reference at its end, as a minified or generated file has: the cost per character must not grow with
// the line (bytes/s flat across the sizes). Each run rewrites a fresh copy of the line.
#include "../common/benchtempdir.h"
#include "perledits.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
}

std::string ReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void BM_PerlReferenceRewriteLongLine(benchmark::State& state)
{
	const std::string folder = MakeBenchTempDir("perledits_bench");
	if (folder.empty())
	{
		state.SkipWithError("no scratch folder");
		return;
	}
	const std::string path = folder + "/hud.css";
	const std::string run(size_t(state.range(0)), 'b');
	const std::string text = ".hud { background: url(\"" + run + ".png\"); } .icon { image: \"HUD/Icon.zmt\"; }\n";
	const std::string expected = ".hud { background: url(\"" + run + ".png\"); } .icon { image: \"hud/icon.zmat\"; }\n";
	for (auto _ : state)
	{
		state.PauseTiming();
		WriteText(path, text);
		state.ResumeTiming();
		std::string failure;
		if (!scriptconv::RunPerlInPlaceEdit(path.c_str(), scriptconv::kPerlReferenceRewrite, &failure))
		{
			state.SkipWithError(failure.c_str());
			break;
		}
		state.PauseTiming();
		const bool rewritten = ReadText(path) == expected;
		state.ResumeTiming();
		if (!rewritten)
		{
			state.SkipWithError("the line was not rewritten as expected");
			break;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PerlReferenceRewriteLongLine)->Arg(16384)->Arg(65536)->Arg(262144)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
