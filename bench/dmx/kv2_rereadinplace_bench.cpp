// A keyvalues2 text read again while the elements it holds are still loaded, under the default conflict mode: every
// id in it is taken, so every element read is replaced by the one already loaded, and each of its references is
// deferred to the end of the read. Each of the N elements is named twice (by the root's array and by the element
// before it), so the writer gives each its own block and every reference is an id. Run at several sizes, the time per
// element (elements/s) is flat while the replacement checks do not grow with the file.
#include "../common/dmxbenchservices.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/utlbuffer.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
void UnloadAll()
{
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
}

// The text of a root and a chain of count elements; empty when it cannot be written.
std::string ChainText(int count)
{
	CDmElement* pRoot = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root"));
	CDmElementArrayRef all(pRoot, "all", true);
	CDmElement* pBefore = nullptr;
	for (int i = 0; i < count; ++i)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "item%d", i);
		CDmElement* p = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name));
		p->SetValue<int>("index", i);
		if (pBefore)
			pBefore->SetValue<DmElementHandle_t>("next", p->GetHandle());
		all.AddToTail(p->GetHandle());
		pBefore = p;
	}
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	const bool written = g_pDmxFileIO->Serialize(buf, "keyvalues2", "dmx", pRoot->GetHandle());
	pRoot->DestroyElementTree();
	return written ? std::string(static_cast<const char*>(buf.Base()), static_cast<std::size_t>(buf.TellPut()))
	               : std::string();
}

bool Read(const std::string& text, DmElementHandle_t* pRoot)
{
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	return g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, pRoot, 0);
}

void BM_KeyValues2ReadAgainInPlace(benchmark::State& state)
{
	StartDmxBenchServices();
	const int count = static_cast<int>(state.range(0));
	const std::string text = ChainText(count);
	DmElementHandle_t hFirst = DMELEMENT_HANDLE_INVALID;
	if (text.empty() || !Read(text, &hFirst) || hFirst == DMELEMENT_HANDLE_INVALID)
		return state.SkipWithError("the text could not be written and read");
	const int loaded = g_pDataModel->GetLiveElementCount();
	for (auto _ : state)
	{
		DmElementHandle_t hAgain = DMELEMENT_HANDLE_INVALID;
		if (!Read(text, &hAgain))
		{
			state.SkipWithError("the second read failed");
			break;
		}
		// Every element read again gave way to the one already loaded.
		if (hAgain != hFirst || g_pDataModel->GetLiveElementCount() != loaded)
		{
			state.SkipWithError("the second read did not keep the loaded elements");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["elements"] = count;
	state.counters["KB"] = static_cast<double>(text.size()) / 1e3;
	UnloadAll();
}
BENCHMARK(BM_KeyValues2ReadAgainInPlace)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
} // namespace
