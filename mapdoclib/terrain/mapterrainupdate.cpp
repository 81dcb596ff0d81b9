// The terrain's update pass: every dirty element and everything that reads from it is updated, sources first, in
// waves of records whose sources are all done.
#include <mapdoclib/terrain/mapterrain.h>

#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/terrain/terraininput.h>
#include <plinth0/parallelprocessor.h>

#include <unordered_map>

namespace
{
// Index values of the visit map besides record indices.
constexpr int32 kTerrainVisitNotUpdated = -1;
// On the visit path: reached again through a cycle, the element counts as an unresolved input.
constexpr int32 kTerrainVisitInProgress = -2;

struct TerrainVisitState_t
{
	CUtlVector<TerrainUpdateRecord>* m_pRecords;
	std::unordered_map<CMapTerrainElement*, int32> m_Index;
};

bool VisitTerrainElement(TerrainVisitState_t& state, CMapTerrainElement* element)
{
	if (!element)
		return false;
	auto found = state.m_Index.find(element);
	if (found != state.m_Index.end())
		return found->second >= 0;
	state.m_Index[element] = kTerrainVisitInProgress;
	bool needs = element->NeedsUpdate();
	CUtlVector<CMapTerrainElement*> sources;
	CUtlVector<CTerrainInput*> inputs;
	CollectInputs(element, &inputs);
	for (CTerrainInput* input : inputs)
	{
		CMapTerrainElement* source = input ? input->GetSourceElement() : nullptr;
		if (VisitTerrainElement(state, source))
		{
			needs = true;
			sources.AddToTail(source);
		}
	}
	if (!needs)
	{
		state.m_Index[element] = kTerrainVisitNotUpdated;
		return false;
	}
	const int32 index = state.m_pRecords->AddToTail();
	TerrainUpdateRecord& record = state.m_pRecords->Element(index);
	record.m_bDone = false;
	record.m_pElement = element;
	record.m_SourceElements = sources;
	state.m_Index[element] = index;
	return true;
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
	TerrainVisitState_t state{records, {}};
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
	for (;;)
	{
		CUtlVector<TerrainUpdateRecord*> ready;
		for (TerrainUpdateRecord& record : *records)
		{
			if (record.m_bDone)
				continue;
			bool sourcesDone = true;
			for (const TerrainUpdateRecord* source : record.m_SourceRecords)
				sourcesDone = sourcesDone && source->m_bDone;
			if (sourcesDone)
				ready.AddToTail(&record);
		}
		if (ready.Count() == 0)
			break;
		CUtlVector<CUtlVector<ITerrainElementUpdateJob*>> ownJobs;
		ownJobs.SetCount(ready.Count());
		CUtlVector<ITerrainElementUpdateJob*> allJobs;
		for (int i = 0; i < ready.Count(); ++i)
		{
			ready[i]->m_pElement->CreateUpdateJobs(&ready[i]->m_SourceRecords, &ownJobs[i]);
			allJobs.AddVectorToTail(ownJobs[i]);
		}
		RunTerrainUpdateJobs(allJobs);
		for (int i = 0; i < ready.Count(); ++i)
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
