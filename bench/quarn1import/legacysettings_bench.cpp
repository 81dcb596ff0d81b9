// The legacy settings text of one source image read and translated, for texts of 1, 4 and 16 thousand lines of
// distinct keys (a damaged or foreign text file beside an image): each key is set once in the parsed tree and each
// unknown one noted once for the end-of-run list, so the cost per line must not grow with the number of lines.
#include <quarn1importlib/texturesettings.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
class CQuietListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char*) override {}
};

void BM_LegacySettingsOfDistinctKeys(benchmark::State& state)
{
	const int lines = int(state.range(0));
	std::string text;
	for (int i = 0; i < lines; ++i)
		text += "setting_" + std::to_string(i) + " " + std::to_string(i % 7) + "\n";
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
BENCHMARK(BM_LegacySettingsOfDistinctKeys)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
