// Rays against the meshes of a converted document's world, as the overlay and light-probe stages trace them: the
// nearest hit along one segment, in world space.
#pragma once

#include <mathlib/vector.h>

class CMapDoc;
class CMapNode;

struct ZmfWorldHit_t
{
	// Where along the segment, as a fraction of its delta.
	float m_flFraction = 0.0f;
	Vector m_vPoint{0.0f, 0.0f, 0.0f};
	// Unit normal of the face struck.
	Vector m_vNormal{0.0f, 0.0f, 1.0f};
};

// The nearest hit of start .. start + delta on the front side of any mesh face below the document's world; static
// overlays are no surfaces, and neither is the subtree of ignore (when given). skipPlayerClip leaves out faces whose
// material sets "mapbuilder.playerclip". False when nothing is hit.
bool TraceZmfWorldRay(CMapDoc* doc, const Vector& start, const Vector& delta, bool skipPlayerClip,
	ZmfWorldHit_t& out, const CMapNode* ignore = nullptr);
