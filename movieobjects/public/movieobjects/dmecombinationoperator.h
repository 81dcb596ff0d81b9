// The combination operator: a few input controls spread over raw controls by fixed ramps, and the weights of many
// delta states (named after the raw controls they combine, "A_B") as products of raw control values, reduced by
// domination rules. Optionally a lagged copy of the control values follows the values with an exponential delay
// and drives a second set of weights.
#pragma once

#include <movieobjects/dmeoperator.h>

class CDmeCombinationInputControl : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeCombinationInputControl, CDmElement)
	~CDmeCombinationInputControl() override;

	void OnConstruction() override;
	// Gives "wrinkleScales" one entry per raw control name.
	void Resolve() override;

	int RawControlCount() const { return m_RawControlNames.Count(); }
	const char* RawControlName(int index) const;
	void AddRawControl(const char* name);
	bool IsEyelid() const { return m_bEyelid; }
	void SetEyelid(bool eyelid);

private:
	CUtlVector<CUtlSymbolLarge> m_RawControlNames;
	bool m_bStereo = false;
	bool m_bEyelid = false;
	CUtlVector<float> m_WrinkleScales;
	CDmAttribute* m_pRawControlNames = nullptr;
	CDmAttribute* m_pWrinkleScales = nullptr;
};

class CDmeCombinationDominationRule : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeCombinationDominationRule, CDmElement)
	~CDmeCombinationDominationRule() override;

	void OnConstruction() override;
	// Passes changes of either list on to the elements that refer to the rule.
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	void AddDominator(const char* name);
	void AddSuppressed(const char* name);
	const CUtlVector<CUtlSymbolLarge>& Dominators() const { return m_Dominators; }
	const CUtlVector<CUtlSymbolLarge>& Suppressed() const { return m_Suppressed; }

private:
	CUtlVector<CUtlSymbolLarge> m_Dominators;
	CUtlVector<CUtlSymbolLarge> m_Suppressed;
};

// A phoneme's preset and weight; stored only.
class CDmePhonemeMapping : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePhonemeMapping, CDmElement)

	void OnConstruction() override;

private:
	CUtlSymbolLarge m_Preset;
	float m_flWeight = 1.0f;
};

class CDmeCombinationOperator : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeCombinationOperator, CDmeOperator)
	~CDmeCombinationOperator() override;

	void OnConstruction() override;
	void OnDestruction() override;
	// Any change heard here (of "dominators", or inside a domination rule) marks "dominators" changed, so the
	// next refresh rebuilds the tables.
	void OnAttributeChanged(CDmAttribute* pAttribute) override;
	// Rebuilds raw controls, domination records and target records after "controls" or "dominators" changed.
	void OnEvaluated() override;

	void Operate() override;
	// Operate with the wall clock read as the given time in seconds.
	void OperateAt(float seconds);
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	void AddControl(CDmeCombinationInputControl* pControl);
	void AddDominationRule(CDmeCombinationDominationRule* pRule);
	void AddTarget(CDmElement* pTarget);
	void SetControlValue(int control, float left, float right, float level);
	void SetUsesLaggedValues(bool bLagged);

	int RawControlCount() const { return m_RawControls.Count(); }
	const char* RawControlName(int index) const;
	// (left, right) of a raw control from the current or the lagged values; (0, 0) outside the table.
	void ComputeRawControlValue(int rawControl, bool bLagged, float& left, float& right) const;
	// The raw control indices a delta state name stands for; empty when a part matches no raw control.
	void ParseDeltaStateName(const char* name, CUtlVector<int>& rawControls) const;

	struct RawControl_t
	{
		CUtlSymbolLarge m_Name;
		int m_nControl;
		bool m_bInvert;
		float m_Ramp[4];
	};
	struct Domination_t
	{
		CUtlVector<int> m_Dominators;
		CUtlVector<int> m_Suppressed;
	};
	struct Delta_t
	{
		int m_nDeltaState;
		CUtlVector<int> m_RawControls;
		CUtlVector<int> m_Dominations;
	};
	struct Target_t
	{
		DmAttributeHandle_t m_hWeights[2];
		CUtlVector<Delta_t> m_Deltas;
	};

private:
	void RebuildRawControls();
	void RebuildDominationRules();
	void RebuildTargetRecord(int index);
	int FindRawControl(const char* name, int length) const;

	CUtlVector<DmElementHandle_t> m_Controls;
	CUtlVector<Vec3D<float>> m_ControlValues;
	CUtlVector<Vec3D<float>> m_ControlValuesLagged;
	bool m_bUsesLaggedValues = false;
	CUtlVector<DmElementHandle_t> m_Dominators;
	CUtlVector<DmElementHandle_t> m_Targets;
	CDmAttribute* m_pControls = nullptr;
	CDmAttribute* m_pControlValues = nullptr;
	CDmAttribute* m_pControlValuesLagged = nullptr;
	CDmAttribute* m_pDominators = nullptr;
	CDmAttribute* m_pTargets = nullptr;

	CUtlVector<RawControl_t> m_RawControls;
	CUtlVector<Domination_t> m_Dominations;
	CUtlVector<Target_t> m_TargetRecords;
	float m_flLastLagTime;
};
