// The Place On Path cell of the smart-prop graph domain, which runs its outflows at positions along a path and at
// the path's control points, and the Valid Path Positions requirement with which an outflow chooses its positions.
#pragma once

#include <mathlib/vector.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <smartprops/smartproppulsequeryableflow.h>

struct SmartPropPlaceOnPathArgs_t
{
	float m_flSpacing = 1.0f;
	float m_flOffsetAlongPath = 0.0f;
	Vector2D m_vPathOffset{0.0f, 0.0f};
	int32 m_nPathSpace = 0; // SmartPropSpace_t WORLD
	bool m_bUseFixedUpDirection = false;
	bool m_bUseProjectedDistance = false;
	Vector m_vUpDirection{0.0f, 0.0f, 1.0f};
	int32 m_nUpDirectionSpace = 0;
	bool m_bDefaultPathInWorldSpace = false;
	CUtlVector<Vector> m_DefaultPath;
};

class CSmartPropPulse_PlaceOnPath : public CSmartPropPulse_BaseQueryableFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_PlaceOnPath);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_PlaceOnPath"; }
	void CollectPathParameters(CUtlVector<SmartPropPulsePathParameter_t>& out) const override;

	// Runs, position by position along the path and then control point by control point, every outflow whose
	// requirements pass and whose path-position record accepts the position. The calling flow goes on afterwards.
	void Place(IPulseHost_YieldingCursor* cursor, const SmartPropPlaceOnPathArgs_t& args);

	PulseSelectorOutflowList_t m_OutflowList;
	CUtlString m_PathName;
};

class CSmartPropPulse_CriteriaPathPosition : public CPulseCell_BaseRequirement
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_CriteriaPathPosition);
	const char* GetClassNameText() const override { return "CSmartPropPulse_CriteriaPathPosition"; }

	struct Criteria_t
	{
		int32 m_PlaceAtPositions = 0; // SmartPropPathPositions_t ALL
		int32 m_nPlaceEveryNthPosition = 2;
		int32 m_nNthPositionIndexOffset = 0;
		bool m_bAllowAtStart = true;
		bool m_bAllowAtEnd = true;
	};
	void* CreateCriteria() const override { return new Criteria_t(); }
	const char* GetCriteriaClassName() const override { return "CSmartPropPulse_CriteriaPathPosition::Criteria_t"; }
	void DestroyCriteria(void* criteria) const override { delete static_cast<Criteria_t*>(criteria); }

	// Leaves the values in a fresh criteria record of the cursor; never fails the outflow.
	void CheckRequirement(IPulseHost_YieldingCursor* cursor, const Criteria_t& values);
};

// Links the schema classes and binding records of both cells (idempotent).
void LinkSmartPropPulsePlaceOnPathCells();
