// The sides of an old map solid: a convex solid given by its bounding planes ("side" blocks with three points, a
// material and texture axes), each side's polygon cut from its plane by all the others, and a side's displacement
// laid on its polygon.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CCoreDispInfo;
class KeyValues;

// Why a side has no winding when it is none of the solid's own doing.
enum SolidWindingFault_t
{
	SOLID_WINDING_KEPT,             // a winding, or none because the other planes cut it away
	SOLID_WINDING_BAD_PLANE,        // the plane's normal or distance is no finite number
	SOLID_WINDING_TOO_MANY_CORNERS, // the polygon would need more corners than a winding holds
};

struct SolidSide_t
{
	// "plane": "(%f %f %f) (%f %f %f) (%f %f %f)".
	Vector m_vPlanePoints[3];
	CUtlString m_Material;
	// "uaxis" / "vaxis": "[%f %f %f %f] %f": the axis, its shift, then the scale after the bracket.
	float m_UAxis[4] = {};
	float m_VAxis[4] = {};
	float m_flUScale = 0.0f;
	float m_flVScale = 0.0f;
	float m_flRotation = 0.0f;
	float m_flLightmapScale = 0.0f;
	int32 m_nSideId = 0;
	// normalise((p0 - p1) x (p2 - p1)) and p0 . normal: the normal points out of the solid.
	Vector m_vPlaneNormal;
	float m_flPlaneDistance = 0.0f;
	// The side's polygon on its plane; empty when the other planes cut it away.
	CUtlVector<Vector> m_Winding;
	// Set by BuildSolidWindings: a side left out for a fault of the file, which the map reports.
	SolidWindingFault_t m_eWindingFault = SOLID_WINDING_KEPT;

	Vector UAxis() const { return Vector(m_UAxis[0], m_UAxis[1], m_UAxis[2]); }
	Vector VAxis() const { return Vector(m_VAxis[0], m_VAxis[1], m_VAxis[2]); }
};

// Points of neighbouring windings closer than this become one point.
inline constexpr float SOLID_WINDING_WELD_TOLERANCE = 0.01f;

// A side's texture coordinate along one of its axes: position . axis / scale + shift. An axis or scale that cannot
// map (a zero scale, a missing axis, a field of no number) gives 0 instead of a value that is no number, which the
// mesh would store and every later step would spread.
float SolidSideTexcoord(const Vector& position, const Vector& axis, float scale, float shift);

// Reads one "side" block into a record (no winding yet).
void ReadSolidSide(KeyValues* sideBlock, SolidSide_t& side);

// Fills the side list and the parallel displacement list (one displacement or null per side, owned by the list
// until FreeSolidDisplacements) from the "side" sub-blocks of a solid block, builds and welds the windings, and
// gives the number of sides with a displacement.
void ParseSolidSides(KeyValues* solid, CUtlVector<SolidSide_t>& sides, CUtlVector<CCoreDispInfo*>& displacements,
	int* displacementCount);
void FreeSolidDisplacements(CUtlVector<CCoreDispInfo*>& displacements);

// Each side's winding: a world-sized square on its plane clipped to the inside of every other side's plane, its
// coordinates within 0.01 of an integer snapped to it, points closer than 0.1 to an earlier one dropped.
void BuildSolidWindings(CUtlVector<SolidSide_t>& sides);
// Moves every winding point onto the first earlier point (in side order) closer than the tolerance.
void WeldSolidWindingVertices(CUtlVector<SolidSide_t>& sides, float tolerance);

// Lays the displacement on the side: base corners from the first four winding points with the side's normal and
// texture coordinates, start corner found and rotated to the front, texture axes set, grid built. False, leaving
// the displacement unbuilt, when the winding has fewer than four points.
bool SetDisplacementBaseFromSide(const SolidSide_t& side, CCoreDispInfo* disp);
