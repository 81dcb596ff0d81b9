// CPiecewiseCurve: an authored scalar function y = f(x), key points joined by cubic Hermite segments
// whose slopes are derived from per-point tangent modes when the curve is loaded.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class KeyValues3;

enum CurveTangentType_t : int32
{
	CURVE_TANGENT_LINEAR = 0,
	CURVE_TANGENT_SPLINE = 1,
	CURVE_TANGENT_FREE = 2,
	CURVE_TANGENT_MIRROR = 3,
	CURVE_TANGENT_SINE = 4,
};

const char* CurveTangentTypeToString(int32 type);			// "CURVE_TANGENT_..." or null outside 0-4
const char* CurveTangentTypeDisplayName(int32 type);		// "Linear" ... or null outside 0-4
int32 CurveTangentTypeFromString(const char* name);			// case-blind; unknown names give Spline

struct PiecewiseCurvePoint_t
{
	float32 x = 0.0f;
	float32 y = 0.0f;
	float32 m_flSlopeIncoming = 0.0f;
	float32 m_flSlopeOutgoing = 0.0f;
};

struct PiecewiseCurveTangents_t
{
	int32 m_nIncomingTangent = CURVE_TANGENT_SPLINE;
	int32 m_nOutgoingTangent = CURVE_TANGENT_SPLINE;
};

class CPiecewiseCurve
{
public:
	CPiecewiseCurve() = default;

	// Reads the members of a table (missing ones as empty or zero), then derives the slopes.
	void LoadFromKV3(const KeyValues3* table);
	// Writes the members exactly as held into a table.
	void SaveToKV3(KeyValues3* table) const;

	// Equal counts in both arrays, keys without a finite input dropped, inputs strictly rising.
	void NormalizePoints();
	void ComputeSlopes();
	float32 Evaluate(float32 x) const;

	CUtlVector<PiecewiseCurvePoint_t> m_spline;
	CUtlVector<PiecewiseCurveTangents_t> m_tangents;
	Vec2D<float> m_vDomainMins{0.0f, 0.0f};
	Vec2D<float> m_vDomainMaxs{0.0f, 0.0f};
};
