// Rebuilding a flex rules element's map from its n rules to the n delta states of its target, as happens whenever
// the target or the rules change (a file load, an edit of the rig). States lie in the reverse order of the rules
// and every 16th state repeats the name of the state 5 before it, so some rules map to the first of two. Beside it,
// the floor: the same change and flush with a target that has no states, where the rebuild only resets the map.
// Before timing, every entry of the map is compared with a plain scan of the states for the first of the name.
#include "../common/moviebenchsetup.h"

#include <movieobjects/dmeflexrules.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
struct RuleMapModel_t
{
	CDmeFlexRules* m_pRules = nullptr;
	CDmElement* m_pTarget = nullptr;
	std::vector<CDmElement*> m_Elements; // everything made, for the clean-up
	std::vector<std::string> m_StateNames;
};

RuleMapModel_t MakeRuleMapModel(int count, bool bStates)
{
	RuleMapModel_t m;
	m.m_pRules = static_cast<CDmeFlexRules*>(NewMovieBenchElement("DmeFlexRules", "rules"));
	m.m_pTarget = NewMovieBenchElement("DmElement", "mesh");
	m.m_Elements.push_back(m.m_pRules);
	m.m_Elements.push_back(m.m_pTarget);
	for (int i = 0; i < count; ++i)
	{
		CDmElement* pRule = NewMovieBenchElement("DmeFlexRuleLocalVar", ("flex" + std::to_string(i)).c_str());
		m.m_Elements.push_back(pRule);
		m.m_pRules->AddRule(static_cast<CDmeFlexRuleBase*>(pRule));
	}
	if (bStates)
	{
		CDmArrayRef<DmElementHandle_t> states(m.m_pTarget->CreateAttribute("deltaStates", AT_ELEMENT_ARRAY));
		for (int i = 0; i < count; ++i)
		{
			const int s = static_cast<int>(m.m_StateNames.size());
			m.m_StateNames.push_back(s % 16 == 15 ? m.m_StateNames[s - 5] : "flex" + std::to_string(count - 1 - i));
			CDmElement* pState = NewMovieBenchElement("DmElement", m.m_StateNames.back().c_str());
			m.m_Elements.push_back(pState);
			states.AddToTail(pState->GetHandle());
		}
	}
	m.m_pRules->SetTarget(m.m_pTarget);
	g_pDmElementFramework->FlushChanges();
	return m;
}

bool RuleMapMatches(const RuleMapModel_t& m)
{
	for (int i = 0; i < m.m_pRules->GetRuleCount(); ++i)
	{
		const std::string name = m.m_pRules->GetRule(i)->GetName();
		int expected = -1;
		for (size_t s = 0; s < m.m_StateNames.size() && expected < 0; ++s)
			if (m.m_StateNames[s] == name)
				expected = static_cast<int>(s);
		if (m.m_pRules->GetMappedDeltaState(i) != expected)
			return false;
	}
	return true;
}

// The target set again marks it changed; the flush rebuilds the map. The seconds of the set and the flush.
double RebuildOnce(RuleMapModel_t& m)
{
	const auto start = std::chrono::steady_clock::now();
	m.m_pRules->SetTarget(nullptr);
	m.m_pRules->SetTarget(m.m_pTarget);
	g_pDmElementFramework->FlushChanges();
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	return spent.count();
}

void RunRuleMap(benchmark::State& state, bool bStates)
{
	StartMovieBench();
	const int count = static_cast<int>(state.range(0));
	RuleMapModel_t m = MakeRuleMapModel(count, bStates);
	RebuildOnce(m);
	const bool bOk = RuleMapMatches(m);
	if (!bOk)
		state.SkipWithError("the map differs from a plain scan of the states");
	for (auto _ : state)
	{
		if (!bOk)
			break;
		state.SetIterationTime(RebuildOnce(m));
	}
	if (bOk && !RuleMapMatches(m))
		state.SkipWithError("the last timed rebuild differs from a plain scan of the states");
	state.SetComplexityN(count);
	state.counters["rules"] = count;
	for (CDmElement* p : m.m_Elements)
		g_pDataModel->DestroyElement(p->GetHandle());
	g_pDmElementFramework->FlushChanges();
}

void BM_FlexRuleMapRebuild(benchmark::State& state)
{
	RunRuleMap(state, true);
}
void BM_FlexRuleMapRebuildWithoutStates(benchmark::State& state)
{
	RunRuleMap(state, false);
}
BENCHMARK(BM_FlexRuleMapRebuild)
	->UseManualTime()
	->Arg(64)
	->Arg(512)
	->Arg(4096)
	->Arg(16384)
	->Unit(benchmark::kMicrosecond)
	->Complexity();
BENCHMARK(BM_FlexRuleMapRebuildWithoutStates)
	->UseManualTime()
	->Arg(64)
	->Arg(512)
	->Arg(4096)
	->Arg(16384)
	->Unit(benchmark::kMicrosecond)
	->Complexity();
} // namespace
