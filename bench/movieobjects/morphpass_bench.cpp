// One Operate of a morph operator over a mesh of n delta states with one weight entry per state: every other entry
// names its state in another letter case, the rest name it with its two parts swapped (found through the sorted
// name), and every 32nd names no state. Each entry looks its state up by name, so the cost per entry shows whether
// a lookup grows with the number of states. Before timing, every weight the pass sets is checked against the state
// the mesh's own one-name lookup finds. The floor is the same pass with each entry's state found beforehand: it reads
// the weights and sets them, and looks nothing up.
#include "../common/moviebenchsetup.h"

#include <movieobjects/dmemesh.h>
#include <movieobjects/dmemorphoperator.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace
{
template <typename T>
T* MorphPassNew(const char* type, const char* name)
{
	return static_cast<T*>(g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name)));
}

struct MorphPassModel_t
{
	CDmeMesh* m_pMesh = nullptr;
	CDmeMorphOperator* m_pMorph = nullptr;
	std::vector<std::string> m_EntryNames;
	std::vector<CDmElement*> m_Entries;
};

MorphPassModel_t MakeMorphPassModel(int count)
{
	MorphPassModel_t m;
	m.m_pMesh = MorphPassNew<CDmeMesh>("DmeMesh", "mesh");
	m.m_pMorph = MorphPassNew<CDmeMorphOperator>("DmeMorphOperator", "morph");
	m.m_pMorph->SetMesh(m.m_pMesh);
	for (int i = 0; i < count; ++i)
	{
		// Stored with the parts in sorted order, as the reordered lookup expects.
		const std::string state = "a" + std::to_string(i) + "_b" + std::to_string(i);
		m.m_pMesh->AddDeltaState(MorphPassNew<CDmeVertexDeltaData>("DmeVertexDeltaData", state.c_str()));
		std::string entry;
		if (i % 32 == 31)
			entry = "missing" + std::to_string(i);
		else if (i % 2 == 0)
		{
			entry = state;
			for (char& c : entry)
				c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
		}
		else
			entry = "b" + std::to_string(i) + "_a" + std::to_string(i);
		m.m_EntryNames.push_back(entry);
		m.m_Entries.push_back(m.m_pMorph->AddDeltaStateWeight(entry.c_str(), static_cast<float>(i + 1)));
	}
	return m;
}

bool MorphPassMatchesLookup(const MorphPassModel_t& m)
{
	for (int i = 0; i < static_cast<int>(m.m_EntryNames.size()); ++i)
	{
		const int index = m.m_pMesh->FindDeltaStateIndex(m.m_EntryNames[i].c_str(), true);
		if (index >= 0 && m.m_pMesh->GetDeltaStateWeight(index, 0).x != static_cast<float>(i + 1))
			return false;
	}
	return true;
}

void BM_MorphOperatePass(benchmark::State& state)
{
	StartMovieBench();
	const int count = static_cast<int>(state.range(0));
	MorphPassModel_t m = MakeMorphPassModel(count);
	m.m_pMorph->Operate();
	if (!MorphPassMatchesLookup(m))
	{
		state.SkipWithError("a weight went to another state than the one-name lookup finds");
		return;
	}
	for (auto _ : state)
		m.m_pMorph->Operate();
	state.SetItemsProcessed(state.iterations() * count);
	g_pDataModel->DestroyElement(m.m_pMorph->GetHandle());
	g_pDataModel->DestroyElement(m.m_pMesh->GetHandle());
}
void BM_MorphOperateFloor(benchmark::State& state)
{
	StartMovieBench();
	const int count = static_cast<int>(state.range(0));
	MorphPassModel_t m = MakeMorphPassModel(count);
	std::vector<std::pair<const CDmAttribute*, int>> resolved;
	for (int i = 0; i < count; ++i)
	{
		const CDmElement* pEntry = m.m_Entries[i];
		resolved.emplace_back(pEntry ? pEntry->FindAttribute("weight") : nullptr,
			m.m_pMesh->FindDeltaStateIndex(m.m_EntryNames[i].c_str(), true));
	}
	for (auto _ : state)
	{
		for (const auto& [pWeight, index] : resolved)
		{
			const float weight = pWeight ? pWeight->GetValue<float>() : 0.0f;
			if (index >= 0)
				m.m_pMesh->SetDeltaStateWeight(index, 0, weight);
		}
	}
	state.SetItemsProcessed(state.iterations() * count);
	g_pDataModel->DestroyElement(m.m_pMorph->GetHandle());
	g_pDataModel->DestroyElement(m.m_pMesh->GetHandle());
}
} // namespace

BENCHMARK(BM_MorphOperateFloor)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MorphOperatePass)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);
