// KeyValues3 text parse and write, binary read and write, and RapidJSON DOM parse and write of the same data.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>

namespace
{
// A realistic mix: records with nested tables, arrays of numbers and strings, about 6 MB of text.
void BuildTree(KeyValues3* root)
{
	std::mt19937 rng(12345);
	std::uniform_real_distribution<double> real(-1000.0, 1000.0);
	KeyValues3* items = root->FindOrCreateMember("items");
	for (int i = 0; i < 12000; ++i)
	{
		KeyValues3* item = items->ArrayAddToTail();
		item->SetMemberString("name", ("entity_" + std::to_string(i)).c_str());
		item->SetMemberString("model", ("models/props/crate_" + std::to_string(i % 37) + ".vmdl").c_str());
		item->SetMemberInt("id", int32(rng() % 100000));
		item->SetMemberBool("enabled", (rng() & 1) != 0);
		item->SetMemberDouble("scale", real(rng));
		KeyValues3* origin = item->FindOrCreateMember("origin");
		for (int k = 0; k < 3; ++k)
			origin->ArrayAddToTail()->SetDouble(real(rng));
		KeyValues3* props = item->SetMemberEmptyTable("properties");
		props->SetMemberString("targetname", ("relay_" + std::to_string(rng() % 500)).c_str());
		props->SetMemberInt("spawnflags", int32(rng() % 4096));
		props->SetMemberDouble("health", real(rng));
		KeyValues3* weights = props->FindOrCreateMember("weights");
		for (int k = 0; k < 8; ++k)
			weights->ArrayAddToTail()->SetInt(int32(rng() % 1000));
	}
}

void ToJson(const KeyValues3* v, rapidjson::Writer<rapidjson::StringBuffer>& w)
{
	switch (v->GetType())
	{
	case KV3_TYPE_BOOL:
		w.Bool(v->GetBool());
		break;
	case KV3_TYPE_INT:
		w.Int64(v->GetInt());
		break;
	case KV3_TYPE_DOUBLE:
		w.Double(v->GetDouble());
		break;
	case KV3_TYPE_STRING:
		w.String(v->GetString());
		break;
	case KV3_TYPE_ARRAY:
	{
		w.StartArray();
		KeyValues3* self = const_cast<KeyValues3*>(v);
		for (int i = 0; i < self->GetArrayElementCount(); ++i)
			ToJson(self->GetArrayElement(i), w);
		w.EndArray();
		break;
	}
	case KV3_TYPE_TABLE:
		w.StartObject();
		for (int i = 0; i < v->GetMemberCount(); ++i)
		{
			w.Key(v->GetMemberNameText(i));
			ToJson(v->GetMember(i), w);
		}
		w.EndObject();
		break;
	default:
		w.Null();
		break;
	}
}

struct Data_t
{
	KeyValues3 m_Tree;
	std::string m_Text;
	std::string m_Binary;
	std::string m_Json;
	Data_t()
	{
		BuildTree(&m_Tree);
		CUtlString text;
		SaveKV3Text_ToString(g_KV3Format_Generic, &m_Tree, nullptr, &text);
		m_Text = text.Get();
		CUtlBuffer binary;
		SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &m_Tree, nullptr, &binary);
		m_Binary.assign(static_cast<const char*>(binary.Base()), size_t(binary.TellPut()));
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		ToJson(&m_Tree, writer);
		m_Json = buffer.GetString();
	}
};

const Data_t& Data()
{
	static const Data_t s_Data;
	return s_Data;
}

void BM_KV3TextParse(benchmark::State& state)
{
	const Data_t& data = Data();
	CKeyValues3Context context;
	for (auto _ : state)
	{
		context.Clear();
		if (!LoadKV3(context.Root(), nullptr, data.m_Text.data(), int(data.m_Text.size())))
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(context.Root());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_Text.size()));
	state.counters["file_MB"] = double(data.m_Text.size()) / 1e6;
}

void BM_KV3TextWrite(benchmark::State& state)
{
	const Data_t& data = Data();
	for (auto _ : state)
	{
		CUtlString out;
		SaveKV3Text_ToString(g_KV3Format_Generic, &data.m_Tree, nullptr, &out);
		benchmark::DoNotOptimize(out.Get());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_Text.size()));
}

void BM_KV3BinaryRead(benchmark::State& state)
{
	const Data_t& data = Data();
	CKeyValues3Context context;
	for (auto _ : state)
	{
		context.Clear();
		if (!LoadKV3(context.Root(), nullptr, data.m_Binary.data(), int(data.m_Binary.size())))
			state.SkipWithError("read failed");
		benchmark::DoNotOptimize(context.Root());
	}
	// Text bytes, so the figure compares directly with the text parse.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_Text.size()));
	state.counters["binary_MB"] = double(data.m_Binary.size()) / 1e6;
}

void BM_KV3BinaryWrite(benchmark::State& state)
{
	const Data_t& data = Data();
	for (auto _ : state)
	{
		CUtlBuffer out;
		SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &data.m_Tree, nullptr, &out);
		benchmark::DoNotOptimize(out.Base());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_Text.size()));
}

void BM_RapidJsonParse(benchmark::State& state)
{
	const Data_t& data = Data();
	for (auto _ : state)
	{
		rapidjson::Document document;
		document.Parse(data.m_Json.c_str(), data.m_Json.size());
		if (document.HasParseError())
			state.SkipWithError("json parse failed");
		benchmark::DoNotOptimize(&document);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_Json.size()));
	state.counters["file_MB"] = double(data.m_Json.size()) / 1e6;
}

void BM_RapidJsonWrite(benchmark::State& state)
{
	const Data_t& data = Data();
	rapidjson::Document document;
	document.Parse(data.m_Json.c_str(), data.m_Json.size());
	for (auto _ : state)
	{
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		document.Accept(writer);
		benchmark::DoNotOptimize(buffer.GetString());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.m_Json.size()));
}
} // namespace

BENCHMARK(BM_KV3TextParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3TextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3BinaryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3BinaryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);
