// Rays against the meshes of a converted document's world, as the overlay and light-probe stages trace them: the
// nearest hit along one segment, in world space.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#include <unordered_map>
#include <vector>

class CMapDoc;
class CMapMeshBase;
class CMapNode;

struct ZmfWorldHit_t
{
	// Where along the segment, as a fraction of its delta.
	float m_flFraction = 0.0f;
	Vector m_vPoint{0.0f, 0.0f, 0.0f};
	// Unit normal of the face struck.
	Vector m_vNormal{0.0f, 0.0f, 1.0f};
};

// The surfaces of the world, gathered once for a pass of many rays: every mesh below the document's world except
// static overlays (they are no surfaces) and the subtree of ignore (when given). The nodes must outlive it.
class CZmfWorldSurfaces
{
public:
	CZmfWorldSurfaces(CMapDoc* doc, const CMapNode* ignore);

	// The nearest hit of start .. start + delta on the front side of a face; skipPlayerClip leaves out faces whose
	// material sets "mapbuilder.playerclip". False when nothing is hit.
	bool Trace(const Vector& start, const Vector& delta, bool skipPlayerClip, ZmfWorldHit_t& out) const;

private:
	// The meshes a segment from lo to hi may meet, by their place in m_Meshes; false when the segment spans too much
	// of the grid for it to help (then every mesh is asked).
	bool GatherCandidates(const Vector& lo, const Vector& hi, std::vector<int>& out) const;
	// Files the meshes under their cubes, once, when the first short ray is cast: a pass without rays pays nothing.
	void FileMeshes() const;

	CUtlVector<CMapMeshBase*> m_Meshes;
	// A short ray meets only the meshes near it, so each mesh is filed under the grid cubes its bounds touch; a mesh
	// that spans many cubes (or has bounds of no number) is kept aside and asked by every ray.
	mutable std::unordered_map<int64, std::vector<int>> m_Cells;
	mutable std::vector<int> m_Spanning;
	mutable bool m_bFiled = false;
};
