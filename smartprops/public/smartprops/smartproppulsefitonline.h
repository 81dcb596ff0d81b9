// What the Fit on Line cell of smart-prop graphs computes from the criteria its outflows carry: which outflows go on
// the line in which order, the length each is given, and where each sits.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CSmartPropRandomizer;

// The end-cap and linear-length criteria records found on one outflow, and whether its other requirements pass.
struct SmartPropLineOutflow_t
{
	bool m_bHasEndCap = false;
	bool m_bStart = true;
	bool m_bEnd = true;
	bool m_bHasLength = false;
	float m_flLength = 1.0f;
	bool m_bAllowScale = false;
	float m_flMinLength = 1.0f;
	float m_flMaxLength = 1.0f;
	bool m_bRequirementsMet = true;
};

struct SmartPropLineEntry_t
{
	int32 m_nOutflow = -1;
	int32 m_nKind = 2; // 0 start cap, 1 end cap, 2 middle piece
	float m_flLength = 0.0f;
	float m_flMinLength = 0.0f;
	float m_flMaxLength = 0.0f;
	float m_flAssignedLength = 0.0f;
	// From the layout:
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flPathParameter = 0.0f;
	float m_flLinearScale = 1.0f;
};

// Chooses the entries (PickMode_t, ScaleMode_t), scales them to the line and lays them out from `start` along the
// unit `direction`. A line of length 0 gives path parameter 0, an entry of natural length 0 linear scale 1.
void FitSmartPropLineOutflows(CSmartPropRandomizer& random, const SmartPropLineOutflow_t* outflows, int32 count,
	int32 pickMode, int32 scaleMode, float lineLength, const Vector& start, const Vector& direction,
	CUtlVector<SmartPropLineEntry_t>& out);
