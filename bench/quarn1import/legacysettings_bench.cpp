// The legacy settings text of one source image read and translated, for texts of 1, 4 and 16 thousand lines of
// distinct keys (a damaged or foreign text file beside an image): each key is set once in the parsed tree and each
// unknown one noted once for the end-of-run list, so the cost per line must not grow with the number of lines. The
// floor beside it: the same text only split into its lines, and each line's key put into a tree of its own.
#include <quarn1importlib/texturesettings.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
class CQuietListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char*) override {}
};

std::string DistinctKeysText(int lines)
{
	std::string text;
	for (int i = 0; i < lines; ++i)
		text += "setting_" + std::to_string(i) + " " + std::to_string(i % 7) + "\n";
	return text;
}

void BM_LegacySettingsOfDistinctKeys(benchmark::State& state)
{
	const int lines = int(state.range(0));
	const std::string text = DistinctKeysText(lines);
	const CUtlString source("/old/content/materialsrc/wall.tga");
	const CUtlString target("/new/content/materials/wall.tga");
	CQuietListener quiet;
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&quiet);
	for (auto _ : state)
	{
		ResetTextureSettingsState();
		KeyValues* parsed = new KeyValues("settings");
		KeyValues* translated = new KeyValues("settings");
		ParseLegacyTextureSettings(text.data(), int(text.size()), parsed);
		const bool converted = ConvertQuarn1SettingsToQuarn2Settings(source, target, parsed, translated);
		const int unknown = GetUnknownTextureSettingsKeyCount();
		parsed->deleteThis();
		translated->deleteThis();
		if (!converted || unknown != lines)
		{
			state.SkipWithError("the keys were not all read and noted");
			break;
		}
	}
	LoggingSystem_PopLoggingState();
	ResetTextureSettingsState();
	state.SetItemsProcessed(state.iterations() * lines);
	state.SetLabel("lines");
}
void BM_FloorLinesIntoKeys(benchmark::State& state)
{
	const int lines = int(state.range(0));
	const std::string text = DistinctKeysText(lines);
	for (auto _ : state)
	{
		KeyValues* tree = new KeyValues("settings");
		CUtlBuffer buffer(text.data(), int(text.size()), CUtlBuffer::READ_ONLY);
		char line[2048];
		int count = 0;
		while (buffer.GetLine(line, sizeof(line)))
		{
			line[std::strcspn(line, " ")] = '\0';
			tree->AddKey(line)->SetString(nullptr, "1");
			++count;
		}
		tree->deleteThis();
		if (count != lines)
		{
			state.SkipWithError("lines lost");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * lines);
	state.SetLabel("lines");
}
BENCHMARK(BM_FloorLinesIntoKeys)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacySettingsOfDistinctKeys)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
