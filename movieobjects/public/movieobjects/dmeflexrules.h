// Flex rules: a list of rules, each an operator computing a "result" from the input weights by name (passing one
// through, or evaluating an expression over them), and the writing of each rule's result into the weight of the
// same-named delta state of a target element.
#pragma once

#include <movieobjects/dmeoperator.h>

class CInlineExpressionCalculator;
class CDmeFlexRules;

class CDmeFlexRuleBase : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeFlexRuleBase, CDmeOperator)

	void OnConstruction() override;
	// A rule renamed or otherwise changed: the flex rules holding it forget the names they have looked up.
	void OnEvaluated() override;
	// The flex rules' "deltaStateWeights", when the rule belongs to flex rules.
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	// The flex rules of the rule's own file that hold it in their "deltaStates".
	CDmeFlexRules* GetFlexRules() const;
	float GetResult() const { return m_flResult; }
	CDmAttribute* GetResultAttribute() const { return m_pResult; }

protected:
	void SetResult(float value);

private:
	float m_flResult = 0.0f;
	CDmAttribute* m_pResult = nullptr;
};

// "result" is the flex rules' input weight of the rule's own name.
class CDmeFlexRulePassThrough : public CDmeFlexRuleBase
{
	DME_ELEMENT_CLASS(CDmeFlexRulePassThrough, CDmeFlexRuleBase)

	void Operate() override;
};

// "result" is the value of "expr" over the input weights, each variable looked up by its name as written.
class CDmeFlexRuleExpression : public CDmeFlexRuleBase
{
	DME_ELEMENT_CLASS(CDmeFlexRuleExpression, CDmeFlexRuleBase)
	~CDmeFlexRuleExpression() override;

	void OnConstruction() override;
	// Parses "expr" again when it changed, collecting the variable names.
	void OnEvaluated() override;
	void Operate() override;

private:
	CUtlSymbolLarge m_Expression;
	CDmAttribute* m_pExpression = nullptr;
	CInlineExpressionCalculator* m_pCalculator = nullptr;
};

// A value set from outside; running it changes nothing.
class CDmeFlexRuleLocalVar : public CDmeFlexRuleBase
{
	DME_ELEMENT_CLASS(CDmeFlexRuleLocalVar, CDmeFlexRuleBase)
};

class CDmeFlexRules : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeFlexRules, CDmeOperator)
	~CDmeFlexRules() override;

	void OnConstruction() override;
	// Rebuilds the map from rules to the target's delta states when "target" or "deltaStates" changed.
	void OnEvaluated() override;
	void Operate() override;
	// "deltaStates", "deltaStateWeights", then the outputs of every rule.
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	// The target's "deltaStateWeights" (vector2_array).
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	int GetRuleCount() const { return m_Rules.Count(); }
	CDmeFlexRuleBase* GetRule(int index) const;
	void AddRule(CDmeFlexRuleBase* pRule);
	void SetTarget(CDmElement* pTarget);
	CDmElement* GetTarget() const;
	// The input weight (x) of the first rule of that name (case-sensitive); 0 without one or beyond the weights.
	float GetDeltaStateWeight(const char* name) const;
	// Index of the target's delta state mapped to rule i; -1 when none (or outside the map).
	int GetMappedDeltaState(int rule) const;
	// Forgets the first rule of each name found during the current evaluation pass (the rules may have changed).
	void DropNameIndex() const;

private:
	struct NameIndex_t;
	void RebuildRuleMap(bool bForce);
	int FindFirstRule(const char* name) const;

	CUtlVector<DmElementHandle_t> m_Rules;
	CUtlVector<Vec2D<float>> m_Weights;
	DmElementHandle_t m_hTarget = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pRules = nullptr;
	CDmAttribute* m_pWeights = nullptr;
	CDmAttribute* m_pTarget = nullptr;
	CUtlVector<int> m_RuleMap;
	// Built on the first lookup of an evaluation pass, so that a pass costs one scan of the rules rather than one per
	// lookup; dropped when the flex rules run (after their rules) and when a rule or the flex rules change, and never
	// used outside a pass, when a rule may have been renamed unseen.
	mutable NameIndex_t* m_pNameIndex = nullptr;
};
