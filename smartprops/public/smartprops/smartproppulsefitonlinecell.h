// The Fit on Line cell of smart-prop graphs and the two requirement cells its outflows carry: Linear Length (how
// much of the line a branch takes, and how far it may stretch) and End Cap Settings (a piece for the line's ends).
#pragma once

#include <pulse_runtime_lib/pulseselectorcells.h>
#include <mathlib/vector.h>

class IPulseHost_YieldingCursor;

struct SmartPropFitOnLineArgs_t
{
	Vector m_vStart{0.0f, 0.0f, 0.0f};
	Vector m_vEnd{0.0f, 0.0f, 0.0f};
	int32 m_nPointSpace = 2; // SmartPropSpace_t, element
	bool m_bOrientAlongLine = false;
	Vector m_vUpDirection{0.0f, 0.0f, 1.0f};
	int32 m_nUpDirectionSpace = 2;
	bool m_bPrioritizeUp = false;
	int32 m_nScaleMode = 0; // ScaleMode_t
	int32 m_nPickMode = 0;  // PickMode_t
};

class CSmartPropPulse_FitOnLine : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_FitOnLine);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_FitOnLine"; }

	// Fills the line with the outflows' pieces and runs each picked outflow once at its place. Answers the number
	// of instances placed.
	int32 Pick(IPulseHost_YieldingCursor& cursor, const SmartPropFitOnLineArgs_t& args) const;

	PulseSelectorOutflowList_t m_OutflowList;
};

class CSmartPropPulse_SelectionLinearLength : public CPulseCell_BaseRequirement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_SelectionLinearLength);
	const char* GetClassNameText() const override { return "CSmartPropPulse_SelectionLinearLength"; }

	struct Criteria_t
	{
		float m_flLength = 1.0f;
		bool m_bAllowScale = false;
		float m_flMinLength = 1.0f;
		float m_flMaxLength = 1.0f;
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	const char* GetCriteriaClassName() const override { return "CSmartPropPulse_SelectionLinearLength::Criteria_t"; }
	void DestroyCriteria(void* criteria) const override { delete static_cast<Criteria_t*>(criteria); }

	void CheckRequirement(IPulseHost_YieldingCursor& cursor, const Criteria_t& values);
};

class CSmartPropPulse_SelectionEndCap : public CPulseCell_BaseRequirement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_SelectionEndCap);
	const char* GetClassNameText() const override { return "CSmartPropPulse_SelectionEndCap"; }

	struct Criteria_t
	{
		bool m_bStart = true;
		bool m_bEnd = true;
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	const char* GetCriteriaClassName() const override { return "CSmartPropPulse_SelectionEndCap::Criteria_t"; }
	void DestroyCriteria(void* criteria) const override { delete static_cast<Criteria_t*>(criteria); }

	void CheckRequirement(IPulseHost_YieldingCursor& cursor, const Criteria_t& values);
};

// Registers the three schema classes and their bindings (idempotent).
void LinkSmartPropFitOnLineCells();
