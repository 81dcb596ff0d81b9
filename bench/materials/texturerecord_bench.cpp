// The record of converted textures as a run fills it: N new textures recorded one by one (each first looked for, as
// the texture processing does), then every one looked up again in another letter case. The record starts empty
// every iteration; no file system is loaded, so nothing is read or written. Run at several sizes, the time per
// texture (items per second) is flat while finding a texture does not grow with the record.
#include <quarn1importlib/texturebookkeeping.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> TextureNames(int count, bool upper)
{
	std::vector<std::string> names;
	names.reserve(std::size_t(count));
	char name[96];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "materials/gen/set%02d/t%06d_color.tga", i % 37, i);
		std::string text(name);
		if (upper)
			for (char& c : text)
				c = char(std::toupper(static_cast<unsigned char>(c)));
		names.push_back(std::move(text));
	}
	return names;
}

void BM_ConvertedTextureRecord(benchmark::State& state)
{
	const int count = int(state.range(0));
	const std::vector<std::string> names = TextureNames(count, false);
	const std::vector<std::string> lookups = TextureNames(count, true);
	const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	int found = 0;
	for (auto _ : state)
	{
		LoadConvertedDestTextures();
		bool solid = false;
		float color[4];
		for (int i = 0; i < count; ++i)
		{
			if (!LookupConvertedDestTexture(names[std::size_t(i)].c_str(), solid, color))
				RecordConvertedDestTexture(names[std::size_t(i)].c_str(), (i & 7) == 0, grey);
		}
		found = 0;
		for (const std::string& name : lookups)
			found += LookupConvertedDestTexture(name.c_str(), solid, color) ? 1 : 0;
		benchmark::DoNotOptimize(found);
		state.PauseTiming();
		FreeConvertedDestTextures();
		state.ResumeTiming();
	}
	if (found != count)
		state.SkipWithError("a recorded texture was not found again");
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["textures"] = count;
}
BENCHMARK(BM_ConvertedTextureRecord)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
} // namespace
