// The choices of a sequence key whose sequence list names entities: the sequences that every named entity's model
// has, the first entity's in its order. Sixteen entities are named, each showing a model of S sequences that all
// share; S grows from 64 to 1,024 in one run, so the cost per entity shows whether one sequence is looked up by a
// search of all the others. The floor collects the same sixteen models' sequence names, with no intersection.
#include "../common/mapdocbenchservices.h"
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/mapentity.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kNamedEntities = 16;

bool SequenceListBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		return true;
	}();
	return s_bReady;
}

class CBenchSequences : public ISequenceNameSource
{
public:
	explicit CBenchSequences(int count)
	{
		char name[32];
		for (int i = 0; i < count; ++i)
		{
			std::snprintf(name, sizeof(name), "sequence_%04d", i);
			m_Names.push_back(name);
		}
	}
	int GetSequenceCount() const override { return int(m_Names.size()); }
	const char* GetSequenceName(int i) const override { return m_Names[size_t(i)].c_str(); }
	bool IsSequenceExcluded(int) const override { return false; }
	int GetSequenceExtraNameCount(int) const override { return 0; }
	const char* GetSequenceExtraName(int, int) const override { return ""; }

private:
	std::vector<std::string> m_Names;
};

class CBenchResolver : public ISequenceModelResolver
{
public:
	explicit CBenchResolver(int sequences) : m_Model(sequences) {}
	const ISequenceNameSource* AcquireModel(const char*) override { return nullptr; }
	void ReleaseModel(const ISequenceNameSource*) override {}
	const ISequenceNameSource* GetEntityModel(CMapNode*) override { return &m_Model; }
	CBenchSequences m_Model;
};

CMapEntity* AddEntity(CMapDoc& doc, const char* className, const char* name)
{
	CMapEntity* entity = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
	doc.AddObject(entity, nullptr);
	entity->SetKeyValue("classname", className);
	entity->SetKeyValue("targetname", name);
	return entity;
}

void BM_SequenceNamesFloor(benchmark::State& state)
{
	const CBenchSequences model(int(state.range(0)));
	CUtlVector<CUtlString> names;
	int64_t total = 0;
	for (auto _ : state)
	{
		total = 0;
		for (int i = 0; i < kNamedEntities; ++i)
		{
			names.RemoveAll();
			CollectModelSequenceNames(&model, &names);
			total += names.Count();
		}
		benchmark::DoNotOptimize(total);
	}
	if (total != int64_t(kNamedEntities) * state.range(0))
		state.SkipWithError("a model lost sequence names");
	state.SetComplexityN(state.range(0));
	state.counters["sequences"] = double(state.range(0));
}

void BM_SequenceChoicesOfNamedEntities(benchmark::State& state)
{
	SequenceListBenchReady();
	const int sequences = int(state.range(0));
	CBenchResolver resolver(sequences);
	SetSequenceModelResolver(&resolver);
	{
		CMapDoc doc(nullptr, 0, 3);
		doc.NewMap("sequencelist_bench.zmap");
		char name[32];
		for (int i = 0; i < kNamedEntities; ++i)
		{
			std::snprintf(name, sizeof(name), "actor%d", i);
			AddEntity(doc, "npc_bench", name);
		}
		CMapEntity* user = AddEntity(doc, "scripted_bench", "user");
		user->SetKeyValue("targets", "actor*");
		CGameDataHelper declaration;
		declaration.m_Name.Set("sequenceList");
		declaration.m_Parameters.AddToTail(CUtlString("entity"));
		declaration.m_Parameters.AddToTail(CUtlString("targets"));
		CBaseHelper* helper = CreateSequenceListHelper(&declaration, user);
		user->AddHelpers(&helper, 1, &doc);
		auto* list = static_cast<CSequenceListHelper*>(helper);
		CUtlVector<SequenceChoice_t> choices;
		for (auto _ : state)
		{
			choices.RemoveAll();
			list->GetSequenceNames(&choices);
			benchmark::DoNotOptimize(choices.Count());
		}
		if (choices.Count() != sequences)
			state.SkipWithError("the shared sequences were not all offered");
	}
	SetSequenceModelResolver(nullptr);
	state.SetComplexityN(sequences);
	state.counters["sequences"] = sequences;
}
} // namespace

BENCHMARK(BM_SequenceNamesFloor)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_SequenceChoicesOfNamedEntities)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->Complexity();
