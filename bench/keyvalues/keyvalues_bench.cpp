// Parsing time per document: our KeyValues reader against RapidJSON's DOM parse of the same document (the shared
// benchmark document, written as JSON and converted here to KeyValues text). KeyValues text holds every value as
// text: booleans become 1 or 0, and a list becomes a block named by position of its values or records, so both
// documents hold the same values (checked before timing).
#include "../common/textdocument.h"

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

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
		else if (it->value.IsArray() && !it->value.Empty())
		{
			// A list: a block of blocks (records) or of values named by their position, so that each element is a
			// value of its own as it is in the JSON.
			out += '\n' + indent + "{\n";
			const std::string inner = indent + '\t';
			for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i)
			{
				out += inner + '"' + std::to_string(i) + '"';
				if (it->value[i].IsObject())
				{
					out += '\n' + inner + "{\n";
					AppendBlock(out, it->value[i], depth + 2);
					out += inner + "}\n";
				}
				else
				{
					out += "\t\t\"";
					AppendValueText(out, it->value[i]);
					out += "\"\n";
				}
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

// Values (leaves) of each parsed form, counted the same way: each element of a list is a value.
int CountValues(const KeyValues* kv)
{
	int n = 0;
	for (const KeyValues* k = kv->GetFirstSubKey(); k; k = k->GetNextKey())
		n += k->GetFirstSubKey() ? CountValues(k) : 1;
	return n;
}

int CountValues(const rapidjson::Value& value)
{
	if (value.IsObject())
	{
		int n = 0;
		for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
			n += CountValues(it->value);
		return n;
	}
	if (value.IsArray())
	{
		int n = 0;
		for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
			n += CountValues(value[i]);
		return n;
	}
	return 1;
}

const Document_t& Data()
{
	static const Document_t s_Document;
	return s_Document;
}

// Both parsers must read the same content, or the ratio compares different work.
bool SameValueCount(benchmark::State& state)
{
	const Document_t& data = Data();
	KeyValues* kv = new KeyValues("settings");
	const bool ok = kv->LoadFromText("settings.txt", data.m_KeyValues.data(), static_cast<int>(data.m_KeyValues.size()));
	const int nKeyValues = ok ? CountValues(kv) : -1;
	kv->deleteThis();
	rapidjson::Document document;
	document.Parse(data.m_Json.data(), data.m_Json.size());
	const int nJson = document.HasParseError() ? -2 : CountValues(document);
	state.counters["values"] = nKeyValues;
	if (nKeyValues != nJson)
	{
		state.SkipWithError("the KeyValues text and the JSON hold different values");
		return false;
	}
	return true;
}

void BM_KeyValuesParse(benchmark::State& state)
{
	const std::string& text = Data().m_KeyValues;
	if (!SameValueCount(state))
		return;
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
	if (!SameValueCount(state))
		return;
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

// Building one block of n keys by appends, as the importer's tables of one key per old name are built: the cost of
// an append must not grow with the keys already there (items/s flat across the sizes). Half the keys are read from
// text first, so the appends also start from a list the reader made.
void BM_KeyValuesAppendKeys(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	std::string text = "\"table\"\n{\n";
	for (int i = 0; i < count / 2; ++i)
		text += "\t\"read" + std::to_string(i) + "\"\t\"v\"\n";
	text += "}\n";
	std::vector<std::string> names;
	for (int i = 0; i < count - count / 2; ++i)
		names.push_back("added" + std::to_string(i));
	for (auto _ : state)
	{
		state.PauseTiming();
		KeyValues* kv = new KeyValues("table");
		if (!kv->LoadFromText("table.txt", text.data(), static_cast<int>(text.size())))
			state.SkipWithError("table text did not load");
		state.ResumeTiming();
		for (const std::string& name : names)
			kv->AddKey(name.c_str())->SetString(nullptr, "v");
		benchmark::DoNotOptimize(kv->GetFirstSubKey());
		state.PauseTiming();
		kv->deleteThis();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_KeyValuesAppendKeys)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
} // namespace
