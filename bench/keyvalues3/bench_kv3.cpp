// KeyValues3 text parse and write, binary read and write, and RapidJSON DOM parse and write of the same document:
// the shared benchmark document, generated as JSON and converted here to a KeyValues3 tree, so the text parse and
// its RapidJSON floor read the same content and compare as time per document.
#include "../common/textdocument.h"

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
void FromJson(const rapidjson::Value& from, KeyValues3* to)
{
	if (from.IsObject())
	{
		to->SetToEmptyTable();
		for (auto it = from.MemberBegin(); it != from.MemberEnd(); ++it)
			FromJson(it->value, to->FindOrCreateMember(it->name.GetString()));
	}
	else if (from.IsArray())
	{
		to->SetToEmptyArray();
		for (rapidjson::SizeType i = 0; i < from.Size(); ++i)
			FromJson(from[i], to->ArrayAddToTail());
	}
	else if (from.IsString())
		to->SetString(from.GetString());
	else if (from.IsBool())
		to->SetBool(from.GetBool());
	else if (from.IsInt())
		to->SetInt(from.GetInt());
	else if (from.IsInt64())
		to->SetInt64(from.GetInt64());
	else if (from.IsNumber())
		to->SetDouble(from.GetDouble());
	else
		to->SetToNull();
}

struct Data_t
{
	KeyValues3 m_Tree;
	std::string m_Text;
	std::string m_Binary;
	std::string m_Json;
	Data_t()
	{
		m_Json = BenchText::MakeDocumentJson();
		rapidjson::Document document;
		document.Parse(m_Json.data(), m_Json.size());
		FromJson(document, &m_Tree);
		CUtlString text;
		SaveKV3Text_ToString(g_KV3Format_Generic, &m_Tree, nullptr, &text);
		m_Text = text.Get();
		CUtlBuffer binary;
		SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &m_Tree, nullptr, &binary);
		m_Binary.assign(static_cast<const char*>(binary.Base()), size_t(binary.TellPut()));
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
	state.counters["document_MB"] = double(data.m_Text.size()) / 1e6;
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

// One table of n members whose names agree in length and in their first and last eight bytes, as numbered names
// ("bodygroup_000123_enabled") do: the reader must still tell them apart in constant time each, so the time per
// member stays flat from 1,000 to 64,000 members (far more numbered names would share a member token now and
// then, which makes them one member by design).
void BM_KV3TextParseNumberedNames(benchmark::State& state)
{
	const int n = int(state.range(0));
	std::string text = "{\n";
	char name[64];
	for (int i = 0; i < n; ++i)
	{
		std::snprintf(name, sizeof(name), "\tbodygroup_%06d_enabled = %d\n", i, i & 1);
		text += name;
	}
	text += "}\n";
	CKeyValues3Context context;
	for (auto _ : state)
	{
		context.Clear();
		CUtlString error;
		if (!LoadKV3Text_NoHeader(context.Root(), &error, text.data(), int(text.size()), "numbered.kv3") ||
			context.Root()->GetMemberCount() != n)
		{
			state.SkipWithError(error.Get());
			break;
		}
		benchmark::DoNotOptimize(context.Root());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
	state.counters["ns_per_member"] =
		benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One table filled with n distinct members and every member then looked up once, standalone (range 1 = 0) or in a
// context (1): inserts and look-ups go through the table's index past 128 members, so the time per member stays
// flat from 1,000 to 1,000,000 members (the larger tables only add cache misses). The names' tokens are made before
// the timed loop, so the figure is the table's own cost.
void BM_KV3TableInsertAndFind(benchmark::State& state)
{
	const int n = int(state.range(0));
	const bool inContext = state.range(1) != 0;
	std::vector<std::string> texts(static_cast<size_t>(n));
	std::vector<KV3MemberName_t> names(static_cast<size_t>(n));
	for (int i = 0; i < n; ++i)
	{
		texts[size_t(i)] = "member_" + std::to_string(i);
		names[size_t(i)] = KV3MemberName_t(texts[size_t(i)].c_str());
	}
	CKeyValues3Context context;
	for (auto _ : state)
	{
		state.PauseTiming();
		context.Clear();
		KeyValues3 standalone;
		state.ResumeTiming();
		KeyValues3* table = inContext ? context.Root() : &standalone;
		for (int i = 0; i < n; ++i)
			table->FindOrCreateMember(names[size_t(i)])->SetInt(i);
		int64_t sum = 0;
		for (int i = 0; i < n; ++i)
			sum += table->FindMemberNoHint(names[size_t(i)])->GetInt();
		benchmark::DoNotOptimize(sum);
		state.PauseTiming();
		standalone.SetToNull();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
	state.counters["ns_per_member"] =
		benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A merge of n member tables into a receiver that already holds them: every member recurses, adds a scalar and
// appends to an array, so the figure per member shows what a merge pays beyond its own look-ups and copies.
void BM_KV3MergeTables(benchmark::State& state)
{
	const int n = int(state.range(0));
	KeyValues3 receiver, source;
	char name[32];
	for (int i = 0; i < n; ++i)
	{
		std::snprintf(name, sizeof(name), "member_%d", i);
		KeyValues3* to = receiver.SetMemberEmptyTable(name);
		to->SetMemberInt("x", i);
		KeyValues3* toList = to->SetMemberNull("list");
		toList->SetToEmptyArray();
		toList->ArrayAddToTail()->SetInt(1);
		KeyValues3* from = source.SetMemberEmptyTable(name);
		from->SetMemberInt("y", i);
		KeyValues3* fromList = from->SetMemberNull("list");
		fromList->SetToEmptyArray();
		fromList->ArrayAddToTail()->SetInt(2);
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		KeyValues3 target(receiver);
		state.ResumeTiming();
		target.MergeFrom(source, 1, 1);
		benchmark::DoNotOptimize(&target);
	}
	state.counters["ns_per_member"] =
		benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One small table merged (and, with the second argument 1, overwrite-merged) into a receiver of n members in the
// same context, as a tool gathering pieces into one large table does: the figure per merge shows whether a merge of
// one member pays for the members of the receiver it never reaches (a receiver of 1 member is the floor).
void BM_KV3SmallMergeIntoLargeTable(benchmark::State& state)
{
	const int n = int(state.range(0));
	const bool overwrite = state.range(1) != 0;
	CKeyValues3Context context;
	KeyValues3* root = context.Root();
	KeyValues3* receiver = root->SetMemberEmptyTable("receiver");
	char name[32];
	for (int i = 0; i < n; ++i)
	{
		std::snprintf(name, sizeof(name), "member_%d", i);
		receiver->SetMemberEmptyTable(name)->SetMemberInt("x", i);
	}
	KeyValues3* piece = root->SetMemberEmptyTable("piece");
	piece->SetMemberEmptyTable("member_0")->SetMemberInt("y", 1);
	for (auto _ : state)
	{
		if (overwrite)
			receiver->CopyMembersFrom(*piece, true);
		else
			receiver->MergeFrom(*piece, 1, 0);
		benchmark::DoNotOptimize(receiver);
	}
}

// String values longer than a page of the context's symbol pool, n of them in one context: each takes a piece of
// its own, and the figure per string shows whether storing one depends on how many long ones came before it. The
// second argument loads the same strings again into the cleared context, which reuses the pool's memory.
void BM_KV3LongStringSymbols(benchmark::State& state)
{
	const int n = int(state.range(0));
	const bool reuse = state.range(1) != 0;
	std::string text(3000, 'x');
	auto fill = [&](CKeyValues3Context& context)
	{
		KeyValues3* root = context.Root();
		root->SetArrayElementCount(n);
		for (int i = 0; i < n; ++i)
		{
			std::snprintf(&text[0], 12, "%011d", i);
			text[11] = 'x';
			root->GetArrayElement(i)->SetStringSymbol(text.c_str(), int32(text.size()));
		}
	};
	for (auto _ : state)
	{
		state.PauseTiming();
		auto* context = new CKeyValues3Context;
		if (reuse)
		{
			fill(*context);
			context->Clear();
		}
		state.ResumeTiming();
		fill(*context);
		benchmark::DoNotOptimize(context->Root());
		state.PauseTiming();
		delete context;
		state.ResumeTiming();
	}
	state.counters["ns_per_string"] =
		benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
	state.counters["document_MB"] = double(data.m_Json.size()) / 1e6;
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
BENCHMARK(BM_KV3TextParseNumberedNames)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3TextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3BinaryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3BinaryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3TableInsertAndFind)
	->ArgsProduct({{1000, 16000, 256000, 1000000}, {0, 1}})
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3MergeTables)->Arg(1000)->Arg(16000)->Arg(128000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KV3SmallMergeIntoLargeTable)
	->ArgsProduct({{1, 1000, 16000, 128000}, {0, 1}})
	->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KV3LongStringSymbols)
	->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);
