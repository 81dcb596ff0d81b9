// Parsing speed of a generated settings file of a few megabytes: our KeyValues reader against RapidJSON's DOM
// parse of the same tree written as JSON (every value a string, as KeyValues text holds them).
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>

namespace
{
struct SettingsData
{
	std::string m_KeyValues;
	std::string m_Json;
};

// Several thousand entries, each a block of typical settings lines with a nested block: names, numbers, paths
// and short sentences, deterministic so every run measures the same bytes.
const SettingsData& Data()
{
	static const SettingsData data = []
	{
		SettingsData d;
		d.m_KeyValues = "\"Settings\"\n{\n";
		d.m_Json = "{\"Settings\":{";
		char line[256];
		for (int entry = 0; entry < 12000; ++entry)
		{
			std::snprintf(line, sizeof(line), "\t\"entry_%d\"\n\t{\n", entry);
			d.m_KeyValues += line;
			std::snprintf(line, sizeof(line), "%s\"entry_%d\":{", entry ? "," : "", entry);
			d.m_Json += line;
			const std::string fields[][2] = {
			    {"name", "Entry number " + std::to_string(entry)},
			    {"material", "materials/world/surface_" + std::to_string(entry % 97) + ".zmt"},
			    {"scale", std::to_string(entry % 13) + ".25"},
			    {"count", std::to_string(entry * 7 % 1000)},
			    {"enabled", std::to_string(entry & 1)},
			    {"color", std::to_string(entry % 256) + " 128 64 255"},
			};
			bool firstField = true;
			for (const auto& field : fields)
			{
				d.m_KeyValues += "\t\t\"" + field[0] + "\"\t\t\"" + field[1] + "\"\n";
				d.m_Json += std::string(firstField ? "" : ",") + "\"" + field[0] + "\":\"" + field[1] + "\"";
				firstField = false;
			}
			d.m_KeyValues += "\t\t\"origin\"\n\t\t{\n";
			d.m_Json += ",\"origin\":{";
			const char* axes[] = {"x", "y", "z"};
			for (int axis = 0; axis < 3; ++axis)
			{
				const std::string value = std::to_string((entry * (axis + 3)) % 4096) + ".5";
				d.m_KeyValues += std::string("\t\t\t\"") + axes[axis] + "\"\t\t\"" + value + "\"\n";
				d.m_Json += std::string(axis ? "," : "") + "\"" + axes[axis] + "\":\"" + value + "\"";
			}
			d.m_KeyValues += "\t\t}\n\t}\n";
			d.m_Json += "}}";
		}
		d.m_KeyValues += "}\n";
		d.m_Json += "}}";
		return d;
	}();
	return data;
}

void BM_KeyValuesParse(benchmark::State& state)
{
	const std::string& text = Data().m_KeyValues;
	for (auto _ : state)
	{
		KeyValues* kv = new KeyValues("settings");
		const bool ok = kv->LoadFromText("settings.txt", text.data(), static_cast<int>(text.size()));
		benchmark::DoNotOptimize(ok);
		if (!ok)
			state.SkipWithError("KeyValues text did not load");
		kv->deleteThis();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
	state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
	// Memory: one allocation of this size per key whose name and value fit inline (every key of this file).
	state.counters["key_bytes"] = static_cast<double>(sizeof(KeyValues));
}
BENCHMARK(BM_KeyValuesParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDomParse(benchmark::State& state)
{
	const std::string& text = Data().m_Json;
	for (auto _ : state)
	{
		rapidjson::Document document;
		document.Parse(text.data(), text.size());
		benchmark::DoNotOptimize(document.HasParseError());
		if (document.HasParseError())
			state.SkipWithError("JSON did not parse");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
	state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond);

void Append(void* context, const char* data, int length)
{
	static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}

void BM_KeyValuesWrite(benchmark::State& state)
{
	const std::string& text = Data().m_KeyValues;
	KeyValues kv("settings");
	if (!kv.LoadFromText("settings.txt", text.data(), static_cast<int>(text.size())))
		state.SkipWithError("KeyValues text did not load");
	std::string out;
	for (auto _ : state)
	{
		out.clear();
		kv.WriteAsText(&Append, &out);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_KeyValuesWrite)->Unit(benchmark::kMillisecond);
} // namespace
