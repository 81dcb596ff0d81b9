// The combination operator, its input controls and domination rules, and the phoneme mapping.
#include <movieobjects/dmecombinationoperator.h>

#include "dmereferrers.h"

#include <datamodel/dmvar.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/plat_time.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

// Turns animator control settings into blend weights on target elements. When the controls or
// domination rules are dirty, OnEvaluated flattens the controls into a table of raw controls with
// response ramps, resolves the rules to indices into that table, then matches each target's delta
// states to both by name. OperateAt only reads those tables: it eases the lagged values,
// multiplies raw control values per delta state, damps the product by the rules that apply, and
// writes left and right weights. The tables refer to each other by index, so they must be rebuilt
// together and in that order.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeCombinationInputControl, CDmeCombinationInputControl, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeCombinationDominationRule, CDmeCombinationDominationRule, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmePhonemeMapping, CDmePhonemeMapping, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeCombinationOperator, CDmeCombinationOperator, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeCombinationInputControl)
DEFINE_DME_ELEMENT_CLASS(CDmeCombinationDominationRule)
DEFINE_DME_ELEMENT_CLASS(CDmePhonemeMapping)
DEFINE_DME_ELEMENT_CLASS(CDmeCombinationOperator)

// --- Input control -------------------------------------------------------------------------------------------------

CDmeCombinationInputControl::~CDmeCombinationInputControl()
{
	// The attributes were registered with the addresses of members, so they are released while
	// those members still exist.
	DmeReleaseMemberAttributes(this);
}

void CDmeCombinationInputControl::OnConstruction()
{
	m_pRawControlNames = AddMemberAttribute(this, "rawControlNames", AT_STRING_ARRAY, &m_RawControlNames);
	AddMemberAttribute(this, "stereo", AT_BOOL, &m_bStereo);
	AddMemberAttribute(this, "eyelid", AT_BOOL, &m_bEyelid);
	m_pWrinkleScales = AddMemberAttribute(this, "wrinkleScales", AT_FLOAT_ARRAY, &m_WrinkleScales);
}

// Brings "wrinkleScales" to one entry per raw control name by growing or cutting it at the tail,
// so the scales of the names that stay keep their index.
void CDmeCombinationInputControl::Resolve()
{
	CDmArrayAttributeOp<float> scales(m_pWrinkleScales);
	const int want = m_RawControlNames.Count();
	const int have = scales.Count();
	if (have < want)
		scales.InsertMultipleBefore(have, want - have);
	else if (have > want)
		scales.RemoveMultiple(want, have - want);
}

const char* CDmeCombinationInputControl::RawControlName(int index) const
{
	return index >= 0 && index < m_RawControlNames.Count() ? m_RawControlNames[index].String() : "";
}

// Appends to both arrays so that name and wrinkle scale share an index; a new raw control starts
// with a scale of zero.
void CDmeCombinationInputControl::AddRawControl(const char* name)
{
	CDmArrayRef<CUtlSymbolLarge>(m_pRawControlNames).AddToTail(g_pDataModel->GetSymbol(name));
	CDmArrayRef<float>(m_pWrinkleScales).AddToTail(0.0f);
}

void CDmeCombinationInputControl::SetEyelid(bool eyelid)
{
	SetValue("eyelid", eyelid);
}

// --- Domination rule -----------------------------------------------------------------------------------------------

CDmeCombinationDominationRule::~CDmeCombinationDominationRule()
{
	DmeReleaseMemberAttributes(this);
}

void CDmeCombinationDominationRule::OnConstruction()
{
	AddMemberAttribute(this, "dominators", AT_STRING_ARRAY, &m_Dominators, FATTRIB_HAS_CALLBACK);
	AddMemberAttribute(this, "suppressed", AT_STRING_ARRAY, &m_Suppressed, FATTRIB_HAS_CALLBACK);
}

// Passes an edit of either name list on to the elements that refer to this rule, since an operator
// holds the names as resolved indices that would otherwise go stale.
void CDmeCombinationDominationRule::OnAttributeChanged(CDmAttribute* pAttribute)
{
	const char* name = pAttribute->GetName();
	if (!strcmp(name, "dominators") || !strcmp(name, "suppressed"))
		InvokeAttributeChangedOnReferrers(GetHandle(), pAttribute);
}

void CDmeCombinationDominationRule::AddDominator(const char* name)
{
	CDmArrayRef<CUtlSymbolLarge>(this, "dominators").AddToTail(g_pDataModel->GetSymbol(name));
}

void CDmeCombinationDominationRule::AddSuppressed(const char* name)
{
	CDmArrayRef<CUtlSymbolLarge>(this, "suppressed").AddToTail(g_pDataModel->GetSymbol(name));
}

// --- Phoneme mapping -----------------------------------------------------------------------------------------------

void CDmePhonemeMapping::OnConstruction()
{
	AddMemberAttribute(this, "preset", AT_STRING, &m_Preset);
	AddMemberAttribute(this, "weight", AT_FLOAT, &m_flWeight);
}

// --- Combination operator ------------------------------------------------------------------------------------------

namespace
{
// The smallest positive normal float marks a lag clock that has not run yet.
constexpr float s_LagTimeUnset = FLT_MIN;


// Trapezoid response: zero up to ramp[0], rising to one at ramp[1], flat to ramp[2], falling to
// zero at ramp[3]. With {-11, -10, 0, 0.5}, an input of 0.25 gives 1 - 0.25 / 0.5 = 0.5.
float Ramp(const float ramp[4], float v)
{
	if (v <= ramp[0] || v >= ramp[3])
		return 0.0f;
	if (v < ramp[1])
		return (v - ramp[0]) / (ramp[1] - ramp[0]);
	// Where ramp[1] equals ramp[2] the flat part is a single point, and this test still returns
	// exactly one there.
	if (v <= ramp[2])
		return 1.0f;
	return 1.0f - (v - ramp[2]) / (ramp[3] - ramp[2]);
}
} // namespace

CDmeCombinationOperator::~CDmeCombinationOperator()
{
	DmeReleaseMemberAttributes(this);
}

void CDmeCombinationOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	m_pControls =
		AddMemberAttribute(this, "controls", AT_ELEMENT_ARRAY, &m_Controls, 0, "DmeCombinationInputControl");
	m_pControlValues = AddMemberAttribute(this, "controlValues", AT_VECTOR3_ARRAY, &m_ControlValues);
	m_pControlValuesLagged = AddMemberAttribute(this, "controlValuesLagged", AT_VECTOR3_ARRAY, &m_ControlValuesLagged);
	AddMemberAttribute(this, "usesLaggedValues", AT_BOOL, &m_bUsesLaggedValues);
	m_pDominators = AddMemberAttribute(this, "dominators", AT_ELEMENT_ARRAY, &m_Dominators, FATTRIB_HAS_CALLBACK,
		"DmeCombinationDominationRule");
	m_pTargets = AddMemberAttribute(this, "targets", AT_ELEMENT_ARRAY, &m_Targets);
	m_flLastLagTime = s_LagTimeUnset;
}

void CDmeCombinationOperator::OnDestruction()
{
	m_RawControls.Purge();
	m_Dominations.Purge();
	m_TargetRecords.Purge();
}

// Whatever attribute is reported, "dominators" is marked changed, so that the next OnEvaluated
// finds it dirty and rebuilds even when only the contents of a rule were edited.
void CDmeCombinationOperator::OnAttributeChanged(CDmAttribute*)
{
	if (m_pDominators)
		m_pDominators->MarkChanged();
}

void CDmeCombinationOperator::OnEvaluated()
{
	const bool bControls = m_pControls && m_pControls->IsFlagSet(FATTRIB_DIRTY);
	const bool bDominators = m_pDominators && m_pDominators->IsFlagSet(FATTRIB_DIRTY);
	if (!bControls && !bDominators)
		return;
	// Must come before the target records, which store indices into the raw control and domination
	// tables filled here.
	RebuildRawControls();
	for (int i = 0; i < m_Targets.Count(); ++i)
		RebuildTargetRecord(i);
	// Records past the end of "targets" belong to targets taken out since: they would go on writing those elements'
	// weights, through domination indices of the tables just replaced.
	if (m_TargetRecords.Count() > m_Targets.Count())
		m_TargetRecords.RemoveMultiple(m_Targets.Count(), m_TargetRecords.Count() - m_Targets.Count());
}

// Grows the control list and both value arrays together, because a control's values are found by
// its index in "controls". A null control adds nothing.
void CDmeCombinationOperator::AddControl(CDmeCombinationInputControl* pControl)
{
	if (!pControl)
		return;
	CDmArrayRef<DmElementHandle_t>(m_pControls).AddToTail(pControl->GetHandle());
	CDmArrayRef<Vec3D<float>>(m_pControlValues).AddToTail(Vec3D<float>{});
	CDmArrayRef<Vec3D<float>>(m_pControlValuesLagged).AddToTail(Vec3D<float>{});
}

void CDmeCombinationOperator::AddDominationRule(CDmeCombinationDominationRule* pRule)
{
	if (pRule)
		CDmArrayRef<DmElementHandle_t>(m_pDominators).AddToTail(pRule->GetHandle());
}

void CDmeCombinationOperator::AddTarget(CDmElement* pTarget)
{
	if (pTarget)
		CDmArrayRef<DmElementHandle_t>(m_pTargets).AddToTail(pTarget->GetHandle());
}

// The index counts input controls, not raw controls. The level matters only for eyelids and for
// controls with more than two raw controls; the others are driven by left and right alone.
void CDmeCombinationOperator::SetControlValue(int control, float left, float right, float level)
{
	CDmArrayAttributeOp<Vec3D<float>>(m_pControlValues).Set(control, Vec3D<float>{left, right, level});
}

void CDmeCombinationOperator::SetUsesLaggedValues(bool bLagged)
{
	SetValue("usesLaggedValues", bLagged);
}

const char* CDmeCombinationOperator::RawControlName(int index) const
{
	return index >= 0 && index < m_RawControls.Count() ? m_RawControls[index].m_Name.String() : "";
}

// Flattens all controls into one table, in control order and then name order, and gives each raw
// control the ramp that fits its place within its control. The domination rules are resolved again
// at the end, since their indices point into this table.
void CDmeCombinationOperator::RebuildRawControls()
{
	m_RawControls.RemoveAll();
	for (int i = 0; i < m_Controls.Count(); ++i)
	{
		const CDmeCombinationInputControl* pControl =
			g_pDataModel->GetElement<CDmeCombinationInputControl>(m_Controls[i]);
		if (!pControl)
			continue;
		const int c = pControl->RawControlCount();
		// Spacing of the peaks when three or more raw controls share the level range 0 to 1: three
		// give 0.5, five give 0.25. Smaller counts do not use it.
		const float d = c >= 3 ? 1.0f / static_cast<float>(c - 1) : 0.0f;
		for (int j = 0; j < c; ++j)
		{
			RawControl_t raw;
			raw.m_Name = g_pDataModel->GetSymbol(pControl->RawControlName(j));
			// Index into "controls" itself, so elements skipped above do not shift the lookup of
			// values.
			raw.m_nControl = i;
			raw.m_bInvert = false;
			float ramp[4];
			if (pControl->IsEyelid() || c == 1)
			{
				// Rises over 0 to 1 and then holds up to 10, so inputs somewhat above one still
				// count as full.
				ramp[0] = 0.0f, ramp[1] = 1.0f, ramp[2] = 10.0f, ramp[3] = 11.0f;
				// The first raw control of an eyelid runs the other way: at level 0.3 it yields
				// 0.7 while the others yield 0.3.
				raw.m_bInvert = pControl->IsEyelid() && j == 0;
			}
			else if (c == 2)
			{
				// Two raw controls split the range at 0.5, where both are zero: the first is full
				// at 0 and the second at 1.
				if (j == 0)
					ramp[0] = -11.0f, ramp[1] = -10.0f, ramp[2] = 0.0f, ramp[3] = 0.5f;
				else
					ramp[0] = 0.5f, ramp[1] = 1.0f, ramp[2] = 10.0f, ramp[3] = 11.0f;
			}
			else if (j == 0)
				ramp[0] = -11.0f, ramp[1] = -10.0f, ramp[2] = 0.0f, ramp[3] = d;
			else if (j == c - 1)
				ramp[0] = 1.0f - d, ramp[1] = 1.0f, ramp[2] = 10.0f, ramp[3] = 11.0f;
			else
			{
				// A middle raw control peaks at its own position and reaches zero at its
				// neighbours' peaks, so adjacent ones cross-fade and sum to one. With three, level
				// 0.25 gives 0.5 to the first and 0.5 to the second.
				const float m = static_cast<float>(j) * d;
				ramp[0] = m - d, ramp[1] = m, ramp[2] = m, ramp[3] = m + d;
			}
			memcpy(raw.m_Ramp, ramp, sizeof(ramp));
			m_RawControls.AddToTail(raw);
		}
	}
	RebuildDominationRules();
}

// Takes a length because the name may be a piece inside a longer string. Case is ignored, the
// first of several equal names wins, and the result is -1 when none matches.
int CDmeCombinationOperator::FindRawControl(const char* name, int length) const
{
	for (int r = 0; r < m_RawControls.Count(); ++r)
	{
		const char* raw = m_RawControls[r].m_Name.String();
		// Comparing lengths first keeps a name from matching one that merely begins with it.
		if (static_cast<int>(strlen(raw)) == length && !strncasecmp(raw, name, length))
			return r;
	}
	return -1;
}

void CDmeCombinationOperator::RebuildDominationRules()
{
	m_Dominations.RemoveAll();
	for (DmElementHandle_t hRule : m_Dominators)
	{
		const CDmeCombinationDominationRule* pRule = g_pDataModel->GetElement<CDmeCombinationDominationRule>(hRule);
		// An empty list would not be harmless: without dominators their product stays 1 and wipes
		// out the weight, and without suppressed names the rule would apply to every delta state.
		if (!pRule || pRule->Dominators().Count() == 0 || pRule->Suppressed().Count() == 0)
			continue;
		Domination_t record;
		bool bAllFound = true;
		auto lookUp = [&](const CUtlVector<CUtlSymbolLarge>& names, CUtlVector<int>& out) {
			for (CUtlSymbolLarge name : names)
			{
				const int r = FindRawControl(name.String(), static_cast<int>(strlen(name.String())));
				if (r < 0)
					bAllFound = false;
				// A -1 may be stored here, but the whole record is then dropped, so the kept rules
				// hold valid indices only.
				out.AddToTail(r);
			}
		};
		lookUp(pRule->Dominators(), record.m_Dominators);
		lookUp(pRule->Suppressed(), record.m_Suppressed);
		if (bAllFound)
			m_Dominations.AddToTail(record);
	}
}

// Splits a delta state name into raw control indices. The result is all or nothing: one unknown
// part empties the list, and callers read an empty list as no match. A part that occurs twice is
// listed twice and so multiplies in twice.
void CDmeCombinationOperator::ParseDeltaStateName(const char* name, CUtlVector<int>& rawControls) const
{
	rawControls.RemoveAll();
	if (!name)
		return;
	// The whole name is tried first so that a raw control whose own name contains an underscore
	// can be found. Within a combined name such a control is not recognised, as the split cuts at
	// every underscore.
	const int whole = FindRawControl(name, static_cast<int>(strlen(name)));
	if (whole >= 0)
	{
		rawControls.AddToTail(whole);
		return;
	}
	const int length = static_cast<int>(strnlen(name, 511));
	int start = 0;
	// Runs one step past the last character so that the final part, which has no underscore after
	// it, is looked up too.
	for (int i = 0; i <= length; ++i)
	{
		if (i < length && name[i] != '_')
			continue;
		const int r = FindRawControl(name + start, i - start);
		if (r < 0)
		{
			rawControls.RemoveAll();
			return;
		}
		rawControls.AddToTail(r);
		start = i + 1;
	}
}

// Records run parallel to "targets", so a target that cannot be used still keeps its slot, with
// invalid handles and no deltas.
void CDmeCombinationOperator::RebuildTargetRecord(int index)
{
	while (m_TargetRecords.Count() <= index)
	{
		const int added = m_TargetRecords.AddToTail();
		m_TargetRecords[added].m_hWeights[0] = m_TargetRecords[added].m_hWeights[1] = DMATTRIBUTE_HANDLE_INVALID;
	}
	Target_t& record = m_TargetRecords[index];
	// Cleared first, so that each early return below leaves a record that evaluation skips instead
	// of one with old handles.
	record.m_hWeights[0] = record.m_hWeights[1] = DMATTRIBUTE_HANDLE_INVALID;
	record.m_Deltas.RemoveAll();

	CDmElement* pTarget = index < m_Targets.Count() ? g_pDataModel->GetElement(m_Targets[index]) : nullptr;
	if (!pTarget)
		return;
	CDmAttribute* pStates = pTarget->FindAttribute("deltaStates");
	CDmAttribute* pWeights = pTarget->FindAttribute("deltaStateWeights");
	if (!pStates || pStates->GetType() != AT_ELEMENT_ARRAY || !pWeights || pWeights->GetType() != AT_VECTOR2_ARRAY)
		return;
	CDmAttribute* pLagged = pTarget->FindAttribute("deltaStateWeightsLagged");
	if (pLagged && pLagged->GetType() != AT_VECTOR2_ARRAY)
		pLagged = nullptr;
	const int stateCount = pStates->GetArrayCount();
	// Weights are written at the delta state's index, so an array shorter than the state list
	// rules out the whole target.
	if (pWeights->GetArrayCount() < stateCount || (pLagged && pLagged->GetArrayCount() < stateCount))
		return;
	record.m_hWeights[0] = pWeights->GetHandle();
	record.m_hWeights[1] = pLagged ? pLagged->GetHandle() : DMATTRIBUTE_HANDLE_INVALID;

	const CUtlVector<DmElementHandle_t>& states = pStates->ArrayStorage<DmElementHandle_t>();
	for (int k = 0; k < states.Count(); ++k)
	{
		const CDmElement* pState = g_pDataModel->GetElement(states[k]);
		if (!pState)
			continue;
		Delta_t delta;
		ParseDeltaStateName(pState->GetName(), delta.m_RawControls);
		if (delta.m_RawControls.Count() == 0)
			continue;
		// Position in the full state list, which keeps the weight index right when earlier states
		// were skipped.
		delta.m_nDeltaState = k;
		for (int d = 0; d < m_Dominations.Count(); ++d)
		{
			// A rule applies only if the delta state uses all of its suppressed raw controls.
			// Suppressing {2, 5} affects a state built from {2, 5, 7} but not one built from {2,
			// 7}.
			bool bApplies = true;
			for (int suppressed : m_Dominations[d].m_Suppressed)
				bApplies = bApplies && delta.m_RawControls.HasElement(suppressed);
			if (bApplies)
				delta.m_Dominations.AddToTail(d);
		}
		record.m_Deltas.AddToTail(delta);
	}
}

// Gives one raw control's left and right strength from either the current or the lagged values; an
// index out of range yields zero for both.
void CDmeCombinationOperator::ComputeRawControlValue(int rawControl, bool bLagged, float& left, float& right) const
{
	left = right = 0.0f;
	if (rawControl < 0 || rawControl >= m_RawControls.Count())
		return;
	const RawControl_t& raw = m_RawControls[rawControl];
	// The table dates from the last rebuild, so "controls" may have become shorter since.
	if (raw.m_nControl >= m_Controls.Count())
		return;
	const CUtlVector<Vec3D<float>>& values = bLagged ? m_ControlValuesLagged : m_ControlValues;
	// A control without a value entry counts as (0, 0, 0).
	const Vec3D<float> v = raw.m_nControl < values.Count() ? values[raw.m_nControl] : Vec3D<float>{};
	const CDmeCombinationInputControl* pControl =
		g_pDataModel->GetElement<CDmeCombinationInputControl>(m_Controls[raw.m_nControl]);
	if (pControl && pControl->IsEyelid())
	{
		// For an eyelid the level picks the share and the sides scale it. At level 0.3 with sides
		// 1 and 0.5, the inverted raw control gives 0.7 and 0.35.
		float f = Ramp(raw.m_Ramp, v.z);
		if (raw.m_bInvert)
			f = 1.0f - f;
		left = v.x * f;
		right = v.y * f;
	}
	else if (pControl && pControl->RawControlCount() > 2)
	{
		const float m = Ramp(raw.m_Ramp, v.z);
		left = m * v.x;
		right = m * v.y;
	}
	else
	{
		// With one or two raw controls each side goes through the ramp on its own, and the level
		// is ignored.
		left = Ramp(raw.m_Ramp, v.x);
		right = Ramp(raw.m_Ramp, v.y);
	}
}

void CDmeCombinationOperator::Operate()
{
	OperateAt(static_cast<float>(Plat_FloatTime()));
}

void CDmeCombinationOperator::OperateAt(float seconds)
{
	if (m_bUsesLaggedValues)
	{
		// On the first lagged run the elapsed time becomes zero, so the factor is 1 and the lagged
		// values stay as they are.
		if (m_flLastLagTime == s_LagTimeUnset)
			m_flLastLagTime = seconds;
		// Every 0.033 seconds a lagged value closes 20 percent of its distance to the value.
		static const float s_LagFactorPerSecond = std::log(0.8f) / 0.033f;
		// The share of the old distance that remains, which makes the easing independent of step
		// size. After 0.066 seconds it is 0.8 * 0.8 = 0.64, so a value going from 0 to 1 stands at
		// 0.36.
		const float c = std::exp(s_LagFactorPerSecond * (seconds - m_flLastLagTime));
		m_flLastLagTime = seconds;
		CDmArrayAttributeOp<Vec3D<float>> lagged(m_pControlValuesLagged);
		const int n = m_ControlValues.Count() < lagged.Count() ? m_ControlValues.Count() : lagged.Count();
		for (int i = 0; i < n; ++i)
		{
			const Vec3D<float> value = m_ControlValues[i];
			const Vec3D<float> old = m_ControlValuesLagged[i];
			lagged.Set(i, Vec3D<float>{value.x + (old.x - value.x) * c, value.y + (old.y - value.y) * c,
							  value.z + (old.z - value.z) * c});
		}
	}

	for (const Target_t& record : m_TargetRecords)
	{
		for (int k = 0; k < 2; ++k)
		{
			// Handles are resolved on each run, so a weight attribute that no longer exists is
			// skipped.
			CDmAttribute* pWeights = g_pDataModel->GetAttribute(record.m_hWeights[k]);
			if (!pWeights || pWeights->GetType() != AT_VECTOR2_ARRAY)
				continue;
			// Slot 1 holds the lagged weights. With lagging off it is still written, from the
			// current values, and so matches slot 0.
			const bool bLagged = m_bUsesLaggedValues && k == 1;
			CDmArrayAttributeOp<Vec2D<float>> weights(pWeights);
			for (const Delta_t& delta : record.m_Deltas)
			{
				// Raw controls combine by multiplication, so a state needs all of them: 0.5 and
				// 0.8 give 0.4, and a single zero turns it off.
				float L = 1.0f, R = 1.0f;
				for (int raw : delta.m_RawControls)
				{
					float l, r;
					ComputeRawControlValue(raw, bLagged, l, r);
					L *= l;
					R *= r;
				}
				for (int d : delta.m_Dominations)
				{
					// Dominators multiply as well, so a rule bites fully only when all of them are
					// at one. Two at 0.5 give 0.25, which scales a weight of 0.4 by 0.75 to 0.3.
					float a = 1.0f, b = 1.0f;
					for (int raw : m_Dominations[d].m_Dominators)
					{
						float l, r;
						ComputeRawControlValue(raw, bLagged, l, r);
						a *= l;
						b *= r;
					}
					L *= 1.0f - a;
					R *= 1.0f - b;
				}
				weights.Set(delta.m_nDeltaState, Vec2D<float>{L, R});
			}
		}
	}
}

void CDmeCombinationOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_pControlValues)
		attrs.AddToTail(m_pControlValues);
	if (m_pControlValuesLagged)
		attrs.AddToTail(m_pControlValuesLagged);
}

// Reports the weight arrays found by the last rebuild; targets that were rejected have invalid
// handles and add nothing.
void CDmeCombinationOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (const Target_t& record : m_TargetRecords)
		for (DmAttributeHandle_t h : record.m_hWeights)
			if (CDmAttribute* pWeights = g_pDataModel->GetAttribute(h); pWeights && pWeights->GetType() == AT_VECTOR2_ARRAY)
				attrs.AddToTail(pWeights);
}
