// The light loader reading one element that holds N int attributes of distinct names, from a binary body and from
// keyvalues2 text. Each attribute is looked up before it is added, so the time per attribute (items/s) stays flat
// across the sizes only while a lookup does not cost what the attributes added so far cost.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <dmxloader/dmxloadresult.h>
#include <dmxloader/dmxserializer.h>
#include <dmxloader/dmxtextreader.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
void PutInt(std::string& out, int32_t v)
{
	char bytes[4];
	std::memcpy(bytes, &v, 4);
	out.append(bytes, 4);
}

// A version 9 body after the header's closing zero: no prefix element, a string table of the type, the element name and the attribute names, one
// element, then its attribute list.
std::string WideElementBody(int count)
{
	std::string body(1, '\0');
	PutInt(body, 0);
	PutInt(body, count + 2);
	body.append("DmElement", 10);
	body.append("root", 5);
	char name[32];
	for (int i = 0; i < count; ++i)
	{
		// Names that sort in another order than they are added.
		const int n = std::snprintf(name, sizeof(name), "a%d", (i * 7919) % count);
		body.append(name, static_cast<size_t>(n) + 1);
	}
	PutInt(body, 1);
	PutInt(body, 0);
	PutInt(body, 1);
	body.append(16, '\x01');
	PutInt(body, count);
	for (int i = 0; i < count; ++i)
	{
		PutInt(body, i + 2);
		body.push_back(2);
		PutInt(body, i);
	}
	return body;
}

std::string WideElementText(int count)
{
	std::string text = "\"DmElement\"\n{\n";
	char line[64];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(line, sizeof(line), "\t\"a%d\" \"int\" \"%d\"\n", (i * 7919) % count, i);
		text += line;
	}
	text += "}\n";
	return text;
}

void BM_LightBinaryWideElement(benchmark::State& state)
{
	LoggingSystem_PushLoggingState(false, true);
	const int count = static_cast<int>(state.range(0));
	const std::string body = WideElementBody(count);
	for (auto _ : state)
	{
		CDmxLoadResult result;
		CUtlBuffer buf(body.data(), static_cast<int>(body.size()), CUtlBuffer::READ_ONLY);
		const bool ok = CDmxSerializer::Unserialize(buf, 9, result, false);
		if (!ok || !result.GetRoot() || result.GetRoot()->AttributeCount() != count + 1)
			state.SkipWithError("the wide element did not read");
		benchmark::DoNotOptimize(result.GetRoot());
	}
	state.SetItemsProcessed(state.iterations() * count);
	LoggingSystem_PopLoggingState();
}

void BM_LightTextWideElement(benchmark::State& state)
{
	LoggingSystem_PushLoggingState(false, true);
	const int count = static_cast<int>(state.range(0));
	const std::string text = WideElementText(count);
	for (auto _ : state)
	{
		CDmxLoadResult result;
		CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
		const bool ok = UnserializeTextDMX("wide.dmx", buf, result, false);
		if (!ok || !result.GetRoot() || result.GetRoot()->AttributeCount() != count)
			state.SkipWithError("the wide element did not read");
		benchmark::DoNotOptimize(result.GetRoot());
	}
	state.SetItemsProcessed(state.iterations() * count);
	LoggingSystem_PopLoggingState();
}

// The same files through the data model's readers, for comparison.
void BM_FullWideElement(benchmark::State& state, bool bText)
{
	static const bool s_bReady = []
	{
		InstallDmElementFactories();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bReady;
	LoggingSystem_PushLoggingState(false, true);
	const int count = static_cast<int>(state.range(0));
	const std::string bytes = bText ? "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n" + WideElementText(count)
									: "<!-- dmx encoding binary 9 format dmx 22 -->\n" + WideElementBody(count);
	for (auto _ : state)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
			CUtlBuffer::READ_ONLY | (bText ? CUtlBuffer::TEXT_BUFFER : 0));
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_FORCE_COPY, &hRoot, DMX_READ_AS_IS))
			state.SkipWithError("the wide element did not read");
		state.PauseTiming();
		g_pDataModel->DeleteElement(hRoot, 0);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
	LoggingSystem_PopLoggingState();
}
void BM_FullBinaryWideElement(benchmark::State& state)
{
	BM_FullWideElement(state, false);
}
void BM_FullTextWideElement(benchmark::State& state)
{
	BM_FullWideElement(state, true);
}
} // namespace

BENCHMARK(BM_FullBinaryWideElement)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTextWideElement)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightBinaryWideElement)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightTextWideElement)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
