// One evaluation pass of the element framework over a flex rules element of n rules, half passing a weight through
// and half evaluating an expression over three weights by name (one of them names no rule), with a few rules that
// repeat an earlier name. Each rule looks its inputs up by name, so the cost per rule shows whether a lookup grows
// with the number of rules. Before timing, every output weight of the pass is compared bit for bit with weights
// worked out here by a plain scan of the rules for the first of each name.
#include "../common/moviebenchsetup.h"

#include <movieobjects/dmeflexrules.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <mathlib/inlineexpressioncalculator.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct FlexPassModel_t
{
	CDmeFlexRules* m_pRules = nullptr;
	CDmElement* m_pTarget = nullptr;
	std::vector<CDmElement*> m_Elements; // everything made, for the clean-up
	std::vector<IDmeOperator*> m_Operators;
	std::vector<std::string> m_Names;
	std::vector<std::string> m_Exprs; // empty for a pass-through rule
};

// Every 16th rule repeats the name of the rule 5 before it; expressions read the rule before, the rule 7 after
// (wrapping) and a name no rule has.
FlexPassModel_t MakeFlexPassModel(int count)
{
	FlexPassModel_t m;
	m.m_pRules = static_cast<CDmeFlexRules*>(NewMovieBenchElement("DmeFlexRules", "rules"));
	m.m_pTarget = NewMovieBenchElement("DmElement", "mesh");
	m.m_Elements.push_back(m.m_pRules);
	m.m_Elements.push_back(m.m_pTarget);
	CDmArrayRef<DmElementHandle_t> states(m.m_pTarget->CreateAttribute("deltaStates", AT_ELEMENT_ARRAY));
	CDmArrayRef<Vec2D<float>> targetWeights(m.m_pTarget->CreateAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
	for (int i = 0; i < count; ++i)
		m.m_Names.push_back(i % 16 == 15 ? m.m_Names[i - 5] : "flex" + std::to_string(i));
	for (int i = 0; i < count; ++i)
	{
		CDmElement* pState = NewMovieBenchElement("DmElement", m.m_Names[i].c_str());
		m.m_Elements.push_back(pState);
		states.AddToTail(pState->GetHandle());
		targetWeights.AddToTail(Vec2D<float>{});
		const bool bExpr = i % 2 == 1;
		CDmElement* pRule =
			NewMovieBenchElement(bExpr ? "DmeFlexRuleExpression" : "DmeFlexRulePassThrough", m.m_Names[i].c_str());
		m.m_Elements.push_back(pRule);
		std::string expr;
		if (bExpr)
		{
			expr = m.m_Names[i - 1] + " * 0.75 + " + m.m_Names[(i + 7) % count] + " / 3 - nowhere";
			pRule->SetValue("expr", expr.c_str());
		}
		m.m_Exprs.push_back(expr);
		m.m_pRules->AddRule(static_cast<CDmeFlexRuleBase*>(pRule));
		m.m_Operators.push_back(static_cast<CDmeFlexRuleBase*>(pRule));
	}
	m.m_Operators.push_back(m.m_pRules);
	m.m_pRules->SetTarget(m.m_pTarget);
	CDmArrayAttributeOp<Vec2D<float>>(m.m_pRules->FindAttribute("deltaStateWeights")).InsertMultipleBefore(0, count);
	g_pDmElementFramework->FlushChanges();
	return m;
}

// New input weights, every rule touched so that all of them run, then one pass; the seconds of the pass alone.
double FlexPassOnce(FlexPassModel_t& m, int round)
{
	CDmArrayAttributeOp<Vec2D<float>> weights(m.m_pRules->FindAttribute("deltaStateWeights"));
	for (int i = 0; i < weights.Count(); ++i)
		weights.Set(i, Vec2D<float>{float((i * 37 + round) % 101) / 101.0f, 0.0f});
	for (size_t i = 0; i + 1 < m.m_Operators.size(); ++i)
		static_cast<CDmeFlexRuleBase*>(m.m_Operators[i])->SetValue("result", -1.0f);
	const auto start = std::chrono::steady_clock::now();
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	return spent.count();
}

// The weights the pass must leave in the target, from a scan of the rules for the first of each name.
std::vector<Vec2D<float>> FlexPassExpected(const FlexPassModel_t& m)
{
	const CUtlVector<Vec2D<float>>& in = m.m_pRules->FindAttribute("deltaStateWeights")->ArrayStorage<Vec2D<float>>();
	auto weightOf = [&](const char* name)
	{
		for (size_t i = 0; i < m.m_Names.size(); ++i)
			if (m.m_Names[i] == name)
				return int(i) < in.Count() ? in[int(i)].x : 0.0f;
		return 0.0f;
	};
	std::vector<Vec2D<float>> out(m.m_Names.size());
	for (size_t i = 0; i < m.m_Names.size(); ++i)
	{
		float result = weightOf(m.m_Names[i].c_str());
		if (!m.m_Exprs[i].empty())
		{
			CInlineExpressionCalculator calc;
			calc.SetExpression(m.m_Exprs[i].c_str(), true);
			for (int v = 0; v < calc.GetNameCount(); ++v)
				calc.SetVariable(calc.GetName(v), weightOf(calc.GetName(v)));
			result = -1.0f;
			float value = 0.0f;
			if (calc.Evaluate(&value))
				result = value;
		}
		// The state of rule i is the first state of its name; later rules of a name overwrite earlier ones.
		size_t state = 0;
		while (m.m_Names[state] != m.m_Names[i])
			++state;
		out[state] = Vec2D<float>{result, result};
	}
	return out;
}

bool FlexPassMatches(const FlexPassModel_t& m)
{
	const std::vector<Vec2D<float>> expected = FlexPassExpected(m);
	const CUtlVector<Vec2D<float>>& got = m.m_pTarget->FindAttribute("deltaStateWeights")->ArrayStorage<Vec2D<float>>();
	return got.Count() == int(expected.size()) &&
		   std::memcmp(got.Base(), expected.data(), expected.size() * sizeof(Vec2D<float>)) == 0;
}

void BM_FlexRulesPass(benchmark::State& state)
{
	StartMovieBench();
	const int count = static_cast<int>(state.range(0));
	FlexPassModel_t m = MakeFlexPassModel(count);
	CUtlVector<IDmeOperator*> operators;
	for (IDmeOperator* p : m.m_Operators)
		operators.AddToTail(p);
	g_pDmElementFramework->SetOperators(operators);
	int round = 0;
	bool bOk = true;
	for (int check = 0; check < 3 && bOk; ++check)
	{
		FlexPassOnce(m, ++round);
		bOk = FlexPassMatches(m);
	}
	if (!bOk)
		state.SkipWithError("the pass wrote other weights than a plain scan gives");
	double total = 0.0;
	for (auto _ : state)
	{
		if (!bOk)
			break;
		const double seconds = FlexPassOnce(m, ++round);
		state.SetIterationTime(seconds);
		total += seconds;
	}
	if (bOk && !FlexPassMatches(m))
		state.SkipWithError("the last timed pass wrote other weights than a plain scan gives");
	state.SetComplexityN(count);
	state.counters["rules"] = count;
	if (state.iterations() > 0)
		state.counters["ns_per_rule"] = total * 1e9 / double(state.iterations()) / double(count);
	CUtlVector<IDmeOperator*> none;
	g_pDmElementFramework->SetOperators(none);
	for (CDmElement* p : m.m_Elements)
		g_pDataModel->DestroyElement(p->GetHandle());
	g_pDmElementFramework->FlushChanges();
}
BENCHMARK(BM_FlexRulesPass)
	->UseManualTime()
	->Arg(64)
	->Arg(256)
	->Arg(1024)
	->Arg(4096)
	->Unit(benchmark::kMicrosecond)
	->Complexity();
} // namespace
