// Parsing time per document: our KeyValues reader against RapidJSON's DOM parse of the same document (the shared
// benchmark document, written as JSON and converted here to KeyValues text). KeyValues text holds every value as
// text: booleans become 1 or 0, number lists become space-separated values, as settings files write vectors, and a
// list of records becomes a block of blocks named by position.
#include "../common/textdocument.h"

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>

namespace
{
void AppendValueText(std::string& out, const rapidjson::Value& value)
{
	if (value.IsString())
		out.append(value.GetString(), value.GetStringLength());
	else if (value.IsBool())
		out += value.GetBool() ? '1' : '0';
	else if (value.IsInt64())
		BenchText::AppendNumber(out, value.GetInt64());
	else if (value.IsDouble())
		BenchText::AppendNumber(out, value.GetDouble());
	else if (value.IsArray())
	{
		for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
		{
			if (i)
				out += ' ';
			AppendValueText(out, value[i]);
		}
	}
}

void AppendBlock(std::string& out, const rapidjson::Value& object, int depth)
{
	const std::string indent(std::size_t(depth), '\t');
	for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
	{
		out += indent + '"';
		out.append(it->name.GetString(), it->name.GetStringLength());
		out += '"';
		if (it->value.IsObject())
		{
			out += '\n' + indent + "{\n";
			AppendBlock(out, it->value, depth + 1);
			out += indent + "}\n";
		}
		else if (it->value.IsArray() && !it->value.Empty() && it->value[0].IsObject())
		{
			// A list of records: a block of blocks named by their position.
			out += '\n' + indent + "{\n";
			const std::string inner = indent + '\t';
			for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i)
			{
				out += inner + '"' + std::to_string(i) + "\"\n" + inner + "{\n";
				AppendBlock(out, it->value[i], depth + 2);
				out += inner + "}\n";
			}
			out += indent + "}\n";
		}
		else
		{
			out += "\t\t\"";
			AppendValueText(out, it->value);
			out += "\"\n";
		}
	}
}

struct Document_t
{
	std::string m_Json = BenchText::MakeDocumentJson();
	std::string m_KeyValues;
	Document_t()
	{
		rapidjson::Document document;
		document.Parse(m_Json.data(), m_Json.size());
		m_KeyValues = "\"document\"\n{\n";
		AppendBlock(m_KeyValues, document, 1);
		m_KeyValues += "}\n";
	}
};

const Document_t& Data()
{
	static const Document_t s_Document;
	return s_Document;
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
	state.counters["document_MB"] = static_cast<double>(text.size()) / 1e6;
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
	state.counters["document_MB"] = static_cast<double>(text.size()) / 1e6;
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
