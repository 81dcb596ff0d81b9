// Placements along a path at a fixed straight-line spacing, with frames that follow the path; shared by the
// place-on-path element and the Pulse form of smart props.
#pragma once

#include <mathlib/transform.h>
#include <mathlib/vector.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>

class CPathCurve;

struct SmartPropPathPlacement_t
{
	CTransform m_Transform;
	float m_flPathParameter = 0.0f;
	uint8 m_Reserved[12] = {};
};

// More fine samples than this (path length / (spacing / 10)) give no placement, as a tiny spacing does.
constexpr int SMARTPROP_MAX_PATH_FINE_SAMPLES = 4000000;

// Fine samples SamplePathPlacements takes along path at spacing; 0 when it places nothing.
int32 CountPathFineSamples(float spacing, const CPathCurve& path);

// Clears out and fills it with placements one spacing apart (measured in the plane perpendicular to up when
// projected), starting offsetAlongPath along the path. frame maps the path's coordinates to the placements' space;
// pathOffset moves the path to the left of travel (x) and along its up vector (y).
void SamplePathPlacements(const CTransform& frame, float offsetAlongPath, float spacing, bool useProjectedDistance,
	bool useFixedUp, const Vector& up, const Vector2D& pathOffset, const CPathCurve& path,
	CUtlVector<SmartPropPathPlacement_t>& out);

// out = path with id appended.
CUtlIntString<int32, 6>& CopyElementPathAndAppend(CUtlIntString<int32, 6>& out, const CUtlIntString<int32, 6>& path, int32 id);
