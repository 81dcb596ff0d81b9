// What the Place In Radius cell does when a flow reaches it: draw a count, lay the positions out in a sphere or a
// circle, and run the placement flow once per position with the current transform moved there.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

class IPulseHost_Cursor;
struct CPulse_OutflowConnection;

struct SmartPropPlaceInRadiusArgs_t
{
	int32 m_nPlacementMode = 0;	   // SmartPropRadiusPlacementMode_t
	int32 m_nDistributionMode = 0; // SmartPropDistributionMode_t
	float m_flRandomness = 0.0f;
	Vector m_vPlaneUpDirection{0.0f, 0.0f, 1.0f};
	int32 m_nCountMin = 1;
	int32 m_nCountMax = 1;
	float m_flPositionRadiusInner = 0.0f;
	float m_flPositionRadiusOuter = 0.0f;
	bool m_bAlignOrientation = false;
	Vector m_vAlignDirection{0.0f, 0.0f, 1.0f};
};

// Runs `place` once per instance inside an iteration scope and an element scope of `editorNodeId`, then completes
// the calling cursor as canceled. A drawn count below 1 or a regular layout that cannot place every position places
// nothing and lets the flow go on. The drawn count is clamped to the output's part limit. Answers the number of
// instances placed.
int32 RunSmartPropPlaceInRadius(IPulseHost_Cursor& cursor, int32 editorNodeId, const CPulse_OutflowConnection& place,
	const SmartPropPlaceInRadiusArgs_t& args);
