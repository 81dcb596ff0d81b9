// Flex rules and their rule classes.
#include <movieobjects/dmeflexrules.h>

#include "dmereferrers.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/inlineexpressioncalculator.h>

#include <datamodel/dmelementframework.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

// Computes flex weights by rules and copies the results onto a target element. A pass-through or
// expression rule finds the CDmeFlexRules listing it by walking its referrers, reads weights there
// by rule name and writes its own "result". CDmeFlexRules::Operate then writes each result to the
// target state of the same name, through a map from rule index to state index. The rules have to
// run before it, so it reports their results as its inputs. Name lookups in the operate phase
// share an index, which is dropped on evaluation and at the start of Operate.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeFlexRuleBase, CDmeFlexRuleBase, CDmeOperator, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeFlexRulePassThrough, CDmeFlexRulePassThrough, CDmeFlexRuleBase, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeFlexRuleExpression, CDmeFlexRuleExpression, CDmeFlexRuleBase, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeFlexRuleLocalVar, CDmeFlexRuleLocalVar, CDmeFlexRuleBase, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeFlexRules, CDmeFlexRules, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeFlexRuleBase)
DEFINE_DME_ELEMENT_CLASS(CDmeFlexRulePassThrough)
DEFINE_DME_ELEMENT_CLASS(CDmeFlexRuleExpression)
DEFINE_DME_ELEMENT_CLASS(CDmeFlexRuleLocalVar)
DEFINE_DME_ELEMENT_CLASS(CDmeFlexRules)

// --- Rules ---------------------------------------------------------------------------------------------------------

void CDmeFlexRuleBase::OnConstruction()
{
	CDmeOperator::OnConstruction();
	m_pResult = AddMemberAttribute(this, "result", AT_FLOAT, &m_flResult);
}

// The rule's name may have changed, which would leave a name index out of date. Unlike
// GetFlexRules, this visits every referrer and also reaches a CDmeFlexRules in another file.
void CDmeFlexRuleBase::OnEvaluated()
{
	CDmeOperator::OnEvaluated();
	const CUtlSymbolLarge deltaStates = g_pDataModel->FindSymbol("deltaStates");
	ForEachReferrer(this, [&](CDmAttribute* pRef) {
		if (pRef->GetNameSymbol() == deltaStates)
			if (const CDmeFlexRules* pRules = dynamic_cast<CDmeFlexRules*>(pRef->GetOwner()))
				pRules->DropNameIndex();
		return true;
	});
}

void CDmeFlexRuleBase::SetResult(float value)
{
	if (m_pResult)
		m_pResult->SetValue(value);
}

// The first CDmeFlexRules in the same file that lists this rule in its "deltaStates", or null. The
// attribute name alone does not settle it, since a target element can have a "deltaStates" array
// too; hence the cast.
CDmeFlexRules* CDmeFlexRuleBase::GetFlexRules() const
{
	CDmeFlexRules* pFound = nullptr;
	const CUtlSymbolLarge deltaStates = g_pDataModel->FindSymbol("deltaStates");
	ForEachReferrer(this, [&](CDmAttribute* pRef) {
		if (pRef->GetNameSymbol() == deltaStates)
		{
			CDmeFlexRules* pRules = dynamic_cast<CDmeFlexRules*>(pRef->GetOwner());
			if (pRules && pRules->GetFileId() == GetFileId())
				pFound = pRules;
		}
		return pFound == nullptr;
	});
	return pFound;
}

// The dependency is on the whole weight array, even where a rule reads a single entry of it.
void CDmeFlexRuleBase::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (CDmeFlexRules* pRules = GetFlexRules())
		if (CDmAttribute* pWeights = pRules->FindAttribute("deltaStateWeights"))
			attrs.AddToTail(pWeights);
}

void CDmeFlexRuleBase::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_pResult)
		attrs.AddToTail(m_pResult);
}

// The rule's own name is the lookup key. Without a CDmeFlexRules around it, the rule keeps its
// last result.
void CDmeFlexRulePassThrough::Operate()
{
	if (CDmeFlexRules* pRules = GetFlexRules())
		SetResult(pRules->GetDeltaStateWeight(GetName()));
}

CDmeFlexRuleExpression::~CDmeFlexRuleExpression()
{
	delete m_pCalculator;
}

void CDmeFlexRuleExpression::OnConstruction()
{
	CDmeFlexRuleBase::OnConstruction();
	m_pExpression = AddMemberAttribute(this, "expr", AT_STRING, &m_Expression);
	m_pCalculator = new CInlineExpressionCalculator;
}

void CDmeFlexRuleExpression::OnEvaluated()
{
	CDmeFlexRuleBase::OnEvaluated();
	// The text is handed over only while its attribute is dirty; Operate then works with the names
	// the calculator holds from the last hand-over.
	if (m_pExpression && m_pExpression->IsFlagSet(FATTRIB_DIRTY) && m_pCalculator)
		m_pCalculator->SetExpression(m_Expression.String(), true);
}

void CDmeFlexRuleExpression::Operate()
{
	if (!m_pCalculator)
		return;
	if (CDmeFlexRules* pRules = GetFlexRules())
	{
		// Each name the calculator lists gets the weight of the first rule so named, or 0 when no
		// rule has that name.
		for (int i = 0; i < m_pCalculator->GetNameCount(); ++i)
		{
			const char* name = m_pCalculator->GetName(i);
			m_pCalculator->SetVariable(name, pRules->GetDeltaStateWeight(name));
		}
	}
	float value = 0.0f;
	// A failed evaluation leaves the previous result in place, where CDmeExpressionOperator writes
	// 0.
	if (m_pCalculator->Evaluate(&value))
		SetResult(value);
}

// --- Flex rules ----------------------------------------------------------------------------------------------------

// The index of the first rule of each name.
struct CDmeFlexRules::NameIndex_t
{
	// Together with std::equal_to<>, the transparent hash lets find take a string_view without
	// building a std::string per lookup.
	struct Hash_t
	{
		using is_transparent = void;
		size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
	};
	// The keys are copies of the names, so they stay readable after a rule is renamed or
	// destroyed.
	std::unordered_map<std::string, int, Hash_t, std::equal_to<>> m_First;
};

CDmeFlexRules::~CDmeFlexRules()
{
	DropNameIndex();
	DmeReleaseMemberAttributes(this);
}

void CDmeFlexRules::OnConstruction()
{
	CDmeOperator::OnConstruction();
	m_pRules = AddMemberAttribute(this, "deltaStates", AT_ELEMENT_ARRAY, &m_Rules, 0, "DmeFlexRuleBase");
	m_pWeights = AddMemberAttribute(this, "deltaStateWeights", AT_VECTOR2_ARRAY, &m_Weights);
	m_pTarget = AddMemberAttribute(this, "target", AT_ELEMENT, &m_hTarget);
}

// The result can be null for an index in range too, when the handle no longer resolves, so loops
// over the rules test each one.
CDmeFlexRuleBase* CDmeFlexRules::GetRule(int index) const
{
	if (index < 0 || index >= m_Rules.Count())
		return nullptr;
	return g_pDataModel->GetElement<CDmeFlexRuleBase>(m_Rules[index]);
}

void CDmeFlexRules::AddRule(CDmeFlexRuleBase* pRule)
{
	if (pRule)
		CDmArrayRef<DmElementHandle_t>(m_pRules).AddToTail(pRule->GetHandle());
}

void CDmeFlexRules::SetTarget(CDmElement* pTarget)
{
	if (m_pTarget)
		m_pTarget->SetValue(pTarget ? pTarget->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

CDmElement* CDmeFlexRules::GetTarget() const
{
	return g_pDataModel->GetElement(m_hTarget);
}

// Const because the index is only a cache that const lookups build and discard. Resetting the
// pointer lets FindFirstRule build a new one and makes a repeated drop harmless.
void CDmeFlexRules::DropNameIndex() const
{
	delete m_pNameIndex;
	m_pNameIndex = nullptr;
}

// In the operate phase the index is built on first use and shared by later lookups; in other
// phases each call scans the rules and sees their current names. Both ways the first of several
// equal names wins, and -1 means none. The name must not be null, which GetDeltaStateWeight
// checks.
int CDmeFlexRules::FindFirstRule(const char* name) const
{
	if (g_pDmElementFramework && g_pDmElementFramework->GetPhase() == DM_PHASE_OPERATE)
	{
		if (!m_pNameIndex)
		{
			m_pNameIndex = new NameIndex_t;
			m_pNameIndex->m_First.reserve(static_cast<size_t>(m_Rules.Count()));
			for (int i = 0; i < m_Rules.Count(); ++i)
				if (const CDmElement* pRule = GetRule(i))
					m_pNameIndex->m_First.emplace(pRule->GetName(), i); // keeps the first of a name
		}
		const auto it = m_pNameIndex->m_First.find(std::string_view(name));
		if (it == m_pNameIndex->m_First.end())
			return -1;
		// A rule destroyed since the index was built no longer counts: look again without the index.
		const CDmElement* pRule = GetRule(it->second);
		if (pRule && !strcmp(pRule->GetName(), name))
			return it->second;
		DropNameIndex();
	}
	for (int i = 0; i < m_Rules.Count(); ++i)
	{
		const CDmElement* pRule = GetRule(i);
		if (pRule && !strcmp(pRule->GetName(), name))
			return i;
	}
	return -1;
}

// Rules and weights are paired by position. With rules a, b, c and only two weights, b gives the x
// of entry 1, while c gives 0 because entry 2 does not exist. A null or unknown name gives 0 as
// well.
float CDmeFlexRules::GetDeltaStateWeight(const char* name) const
{
	if (!name)
		return 0.0f;
	const int i = FindFirstRule(name);
	return i >= 0 && i < m_Weights.Count() ? m_Weights[i].x : 0.0f;
}

int CDmeFlexRules::GetMappedDeltaState(int rule) const
{
	return rule >= 0 && rule < m_RuleMap.Count() ? m_RuleMap[rule] : -1;
}

void CDmeFlexRules::OnEvaluated()
{
	DropNameIndex();
	RebuildRuleMap(false);
}

// Maps each rule index to the index of the target's first state of the same name, or -1. Rules
// smile, frown, wink against states frown, blink, smile give 2, 0, -1. Unless forced, a filled map
// is kept while neither the target nor the rule array is dirty.
void CDmeFlexRules::RebuildRuleMap(bool bForce)
{
	const bool bStale = (m_pTarget && m_pTarget->IsFlagSet(FATTRIB_DIRTY)) ||
						(m_pRules && m_pRules->IsFlagSet(FATTRIB_DIRTY));
	if (!bForce && m_RuleMap.Count() > 0 && !bStale)
		return;
	// One slot per rule, unresolved ones included, so that the same index serves both arrays.
	m_RuleMap.SetCount(m_Rules.Count());

	const CDmElement* pTarget = GetTarget();
	const CDmAttribute* pStates = pTarget ? pTarget->FindAttribute("deltaStates") : nullptr;
	// The target's states indexed by name once, the first of a name kept, so that a rebuild costs one pass over
	// the states and one over the rules. Nothing renames an element while the map is built.
	std::unordered_map<std::string_view, int> firstState;
	// The type is checked before the storage is read as element handles. If there is no such
	// array, firstState stays empty and every rule maps to -1.
	if (pStates && pStates->GetType() == AT_ELEMENT_ARRAY && m_Rules.Count() > 0)
	{
		const CUtlVector<DmElementHandle_t>& states = pStates->ArrayStorage<DmElementHandle_t>();
		firstState.reserve(static_cast<size_t>(states.Count()));
		for (int j = 0; j < states.Count(); ++j)
			if (const CDmElement* pState = g_pDataModel->GetElement(states[j]))
				firstState.emplace(pState->GetName(), j);
	}
	for (int i = 0; i < m_Rules.Count(); ++i)
	{
		m_RuleMap[i] = -1;
		const CDmeFlexRuleBase* pRule = GetRule(i);
		if (!pRule)
			continue;
		const auto found = firstState.find(std::string_view(pRule->GetName()));
		if (found != firstState.end())
			m_RuleMap[i] = found->second;
	}
}

void CDmeFlexRules::Operate()
{
	// The rules of this pass have run before it: the next pass may find them renamed.
	DropNameIndex();
	// Empty means not built yet or no rules at all; in the second case the rebuild has next to
	// nothing to do.
	if (m_RuleMap.Count() == 0)
		RebuildRuleMap(true);
	CDmElement* pTarget = GetTarget();
	CDmAttribute* pTargetWeights = pTarget ? pTarget->FindAttribute("deltaStateWeights") : nullptr;
	if (!pTargetWeights || pTargetWeights->GetType() != AT_VECTOR2_ARRAY)
		return;
	CDmArrayAttributeOp<Vec2D<float>> weights(pTargetWeights);
	// The rule array and the map can differ in length when the rules changed after the map was
	// built, so the shorter one sets the bound.
	const int n = m_Rules.Count() < m_RuleMap.Count() ? m_Rules.Count() : m_RuleMap.Count();
	for (int i = 0; i < n; ++i)
	{
		const int e = m_RuleMap[i];
		// Skips rules without a matching state, and states for which the target has no weight
		// entry.
		if (e < 0 || e >= weights.Count())
			continue;
		const CDmeFlexRuleBase* pRule = GetRule(i);
		const CDmAttribute* pResult = pRule ? pRule->FindAttribute("result") : nullptr;
		if (!pResult)
			continue;
		const float value = pResult->GetValue<float>();
		// A rule yields a single number, which fills both components of the entry.
		weights.Set(e, Vec2D<float>{value, value});
	}
}

void CDmeFlexRules::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_pRules)
		attrs.AddToTail(m_pRules);
	if (m_pWeights)
		attrs.AddToTail(m_pWeights);
	// Listing the rules' results makes a gathering over the inputs find the rules as feeders and
	// place them ahead of this operator.
	for (int i = 0; i < m_Rules.Count(); ++i)
		if (CDmeFlexRuleBase* pRule = GetRule(i))
			pRule->GetOutputAttributes(attrs);
}

// The output belongs to the target, not to this element. The type test matches the one in Operate,
// so an attribute is reported only if Operate could write to it.
void CDmeFlexRules::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	CDmElement* pTarget = GetTarget();
	CDmAttribute* pTargetWeights = pTarget ? pTarget->FindAttribute("deltaStateWeights") : nullptr;
	if (pTargetWeights && pTargetWeights->GetType() == AT_VECTOR2_ARRAY)
		attrs.AddToTail(pTargetWeights);
}
