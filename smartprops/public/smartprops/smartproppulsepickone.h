// The Select Single Child cell of the smart-prop graph domain, which runs one of its outflows (picked at random by
// weight, as the first valid one, or by index), and the Choice Weight requirement that weighs an outflow.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <pulse_runtime_lib/pulseselectorcells.h>

class CSmartPropPulse_PickOneSelector : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_PickOneSelector);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_PickOneSelector"; }

	// Picks an outflow and runs it as a child flow in the element scope of its destination; with none the cursor
	// returns from its call. A configurable pick (not SPECIFIC) publishes a handle whatever it picked.
	void Pick(IPulseHost_YieldingCursor* cursor, int32 nSelectionMode, int32 nSpecificChildIndex, bool bConfigurable,
		const Vector& vHandleOffset, Color colHandleColor, int32 nHandleSize);

	int32 m_HandleShape = 1; // ConfigurationHandleShape_t
	PulseSelectorOutflowList_t m_OutflowList;
};

class CSmartPropPulse_SelectionChoiceWeight : public CPulseCell_BaseRequirement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_SelectionChoiceWeight);
	const char* GetClassNameText() const override { return "CSmartPropPulse_SelectionChoiceWeight"; }

	struct Criteria_t
	{
		float m_flWeight = 1.0f;
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	const char* GetCriteriaClassName() const override { return "CSmartPropPulse_SelectionChoiceWeight::Criteria_t"; }
	void DestroyCriteria(void* criteria) const override { delete static_cast<Criteria_t*>(criteria); }

	// Leaves the weight in a fresh criteria record of the cursor; never fails the outflow.
	void CheckRequirement(IPulseHost_YieldingCursor* cursor, float flWeight);
};

// Links the schema classes and binding records of both cells (idempotent).
void LinkSmartPropPulsePickOneCells();
