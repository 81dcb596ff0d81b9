// The terrain's update pass: every dirty element and everything that reads from it is updated, sources first, in
// waves of records whose sources are all done.
#include <mapdoclib/terrain/mapterrain.h>

#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/terrain/terraininput.h>
#include <plinth0/parallelprocessor.h>

#include <unordered_map>
#include <vector>

namespace
{
// Index values of the visit map besides record indices.
constexpr int32 kTerrainVisitNotUpdated = -1;
// On the visit path: reached again through a cycle, the element counts as an unresolved input.
constexpr int32 kTerrainVisitInProgress = -2;

// One element on the visit path: its inputs, the next one to look at, and what its sources answered so far.
struct TerrainVisitFrame_t
{
	CMapTerrainElement* m_pElement = nullptr;
	CUtlVector<CTerrainInput*> m_Inputs;
	int m_nNextInput = 0;
	// The source being visited for input m_nNextInput.
	CMapTerrainElement* m_pPendingSource = nullptr;
	bool m_bNeeds = false;
	CUtlVector<CMapTerrainElement*> m_Sources;
};

struct TerrainVisitState_t
{
	CUtlVector<TerrainUpdateRecord>* m_pRecords;
	std::unordered_map<CMapTerrainElement*, int32> m_Index;
	// The visit path, kept from one element to the next so that its storage is made once a pass.
	std::vector<TerrainVisitFrame_t> m_Path;
};

void EnterTerrainElement(TerrainVisitState_t& state, std::vector<TerrainVisitFrame_t>& path, CMapTerrainElement* element)
{
	state.m_Index[element] = kTerrainVisitInProgress;
	TerrainVisitFrame_t& frame = path.emplace_back();
	frame.m_pElement = element;
	frame.m_bNeeds = element->NeedsUpdate();
	CollectInputs(element, &frame.m_Inputs);
}

// Whether the element is updated in this pass: it needs it, or one of its sources is. Each source is visited before
// its consumer, so records come sources first; an element reached again while on the path (a cycle) counts as
// unresolved. The path lives on the heap: a stored graph may chain its elements as deep as it likes.
bool VisitTerrainElement(TerrainVisitState_t& state, CMapTerrainElement* root)
{
	if (!root)
		return false;
	if (auto found = state.m_Index.find(root); found != state.m_Index.end())
		return found->second >= 0;
	std::vector<TerrainVisitFrame_t>& path = state.m_Path;
	path.clear();
	EnterTerrainElement(state, path, root);
	bool answer = false;
	while (!path.empty())
	{
		TerrainVisitFrame_t& frame = path.back();
		if (frame.m_nNextInput < frame.m_Inputs.Count())
		{
			CTerrainInput* input = frame.m_Inputs[frame.m_nNextInput];
			CMapTerrainElement* source = input ? input->GetSourceElement() : nullptr;
			auto found = source ? state.m_Index.find(source) : state.m_Index.end();
			if (source && found == state.m_Index.end())
			{
				frame.m_pPendingSource = source;
				EnterTerrainElement(state, path, source);
				continue;
			}
			if (source && found->second >= 0)
			{
				frame.m_bNeeds = true;
				frame.m_Sources.AddToTail(source);
			}
			++frame.m_nNextInput;
			continue;
		}
		// Every input looked at: the element's answer goes to the one that reads it.
		CMapTerrainElement* element = frame.m_pElement;
		answer = frame.m_bNeeds;
		if (answer)
		{
			const int32 index = state.m_pRecords->AddToTail();
			TerrainUpdateRecord& record = state.m_pRecords->Element(index);
			record.m_bDone = false;
			record.m_pElement = element;
			record.m_SourceElements = frame.m_Sources;
			state.m_Index[element] = index;
		}
		else
			state.m_Index[element] = kTerrainVisitNotUpdated;
		path.pop_back();
		if (path.empty())
			break;
		TerrainVisitFrame_t& reader = path.back();
		if (answer)
		{
			reader.m_bNeeds = true;
			reader.m_Sources.AddToTail(reader.m_pPendingSource);
		}
		reader.m_pPendingSource = nullptr;
		++reader.m_nNextInput;
	}
	return answer;
}

void RunTerrainUpdateJobs(CUtlVector<ITerrainElementUpdateJob*>& jobs)
{
	if (jobs.Count() < 2 || !ReadMapDocConVarBool(dravik_parallel_terrain_update) || !g_pThreadPool)
	{
		for (ITerrainElementUpdateJob* job : jobs)
			job->Execute();
		return;
	}
	CParallelProcessor<ITerrainElementUpdateJob*> processor(
		CFuncJobItemProcessor<ITerrainElementUpdateJob*>([](ITerrainElementUpdateJob*& job) { job->Execute(); }));
	processor.Run(jobs.Base(), jobs.Count(), -1, INT_MAX, g_pThreadPool, "UpdateTerrainElements");
}
} // namespace

void CMapTerrain::CollectUpdateRecords(CUtlVector<TerrainUpdateRecord>* records)
{
	CUtlVector<CMapTerrainElement*> elements;
	CollectTerrainElements(this, &elements, true);
	// Room for every element up front, so records never move while the pass holds pointers to them.
	records->EnsureCapacity(elements.Count());
	TerrainVisitState_t state{records, {}, {}};
	state.m_Index.reserve(size_t(elements.Count()));
	for (CMapTerrainElement* element : elements)
		VisitTerrainElement(state, element);
	for (TerrainUpdateRecord& record : *records)
	{
		for (CMapTerrainElement* source : record.m_SourceElements)
		{
			auto found = state.m_Index.find(source);
			if (found == state.m_Index.end() || found->second < 0)
				continue;
			record.m_SourceRecords.AddToTail(&records->Element(found->second));
		}
	}
}

void CMapTerrain::UpdateTerrainElements(CUtlVector<TerrainUpdateRecord>* records)
{
	CollectUpdateRecords(records);
	// A record's sources come before it, so one pass gives each its wave: one after the latest of its sources. The
	// waves are those of updating, round after round, every record whose sources are all done, in record order.
	const int count = records->Count();
	CUtlVector<int32> waveOf;
	waveOf.SetCount(count);
	int32 waves = 0;
	for (int i = 0; i < count; ++i)
	{
		int32 wave = 0;
		for (const TerrainUpdateRecord* source : records->Element(i).m_SourceRecords)
		{
			const int32 at = int32(source - records->Base());
			if (at >= 0 && at < i && waveOf[at] + 1 > wave)
				wave = waveOf[at] + 1;
		}
		waveOf[i] = wave;
		waves = wave + 1 > waves ? wave + 1 : waves;
	}
	CUtlVector<int32> waveStart;
	waveStart.SetCount(waves + 1);
	for (int32& start : waveStart)
		start = 0;
	for (int i = 0; i < count; ++i)
		++waveStart[waveOf[i] + 1];
	for (int32 w = 0; w < waves; ++w)
		waveStart[w + 1] += waveStart[w];
	CUtlVector<TerrainUpdateRecord*> byWave;
	byWave.SetCount(count);
	{
		CUtlVector<int32> next;
		next.CopyArray(waveStart.Base(), waves);
		for (int i = 0; i < count; ++i)
			byWave[next[waveOf[i]]++] = &records->Element(i);
	}

	for (int32 w = 0; w < waves; ++w)
	{
		const int first = waveStart[w];
		const int n = waveStart[w + 1] - first;
		TerrainUpdateRecord* const* ready = byWave.Base() + first;
		CUtlVector<CUtlVector<ITerrainElementUpdateJob*>> ownJobs;
		ownJobs.SetCount(n);
		CUtlVector<ITerrainElementUpdateJob*> allJobs;
		for (int i = 0; i < n; ++i)
		{
			ready[i]->m_pElement->CreateUpdateJobs(&ready[i]->m_SourceRecords, &ownJobs[i]);
			allJobs.AddVectorToTail(ownJobs[i]);
		}
		RunTerrainUpdateJobs(allJobs);
		for (int i = 0; i < n; ++i)
		{
			TerrainUpdateRecord* record = ready[i];
			CMapTerrainElement* element = record->m_pElement;
			element->PerformUpdate(&ownJobs[i], &record->m_SourceRecords, &record->m_ChangedRegions);
			element->OnUpdateFinished(&record->m_ChangedRegions);
			element->SetNeedsUpdate(false);
			record->m_bDone = true;
		}
		for (ITerrainElementUpdateJob* job : allJobs)
			delete job;
	}
}
