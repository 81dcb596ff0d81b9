// Isosurface meshing over a ray grid: rays along the three axes through a regular lattice keep the sorted surface
// crossings of closed meshes (combined by union or subtraction); sign-changing lattice edges become quads joining
// one vertex per surface piece in each of the four cells around the edge.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#include <memory>
#include <vector>

class RayTracingEnvironment;
class CIsosurfaceCellMap;
class CIsosurfaceRaySet;

struct IsosurfaceRayHit_t
{
	float m_flT; // distance along the ray / extent of the box along the ray
	Vector m_vNormal;
};

struct IsosurfaceVertex_t
{
	Vector m_vPosition;
	Vector m_vNormal; // unit or zero
	uint32 m_nUser[6] = {};
	int32 m_nIndex = -1;
};

struct IsosurfaceFace_t
{
	int32 m_nVertices[4] = {-1, -1, -1, -1};
	int32 m_nCount = 0; // a quad when 4
};

class CIsosurfaceRayGrid
{
public:
	CIsosurfaceRayGrid();
	~CIsosurfaceRayGrid();
	CIsosurfaceRayGrid(const CIsosurfaceRayGrid&) = delete;
	CIsosurfaceRayGrid& operator=(const CIsosurfaceRayGrid&) = delete;

	// res is clamped to 1 .. 1024 cells per axis.
	void Init(int res, const Vector& mins, const Vector& maxs);
	void TraceEnvironment(const RayTracingEnvironment& environment, bool subtract);
	// placeAtCrossings false puts every vertex at the centre of its cell.
	void BuildMesh(bool placeAtCrossings, CUtlVector<IsosurfaceVertex_t>& vertices, CUtlVector<IsosurfaceFace_t>& faces);
	void Clear();

	// Debug geometry: pairs of points (box corners, segment ends).
	void GetActiveCellBoxes(CUtlVector<Vector>& boxes) const;
	void GetGridPoints(CUtlVector<Vector>& inside, CUtlVector<Vector>& outside) const;
	void GetRaySegments(CUtlVector<Vector>& segments, int axis) const;

	// The stored crossings of one ray, sorted by t.
	void GetRayHits(int axis, int row, int col, CUtlVector<IsosurfaceRayHit_t>& hits) const;
	int GetResolution() const { return m_nRes; }

private:
	int m_nRes = 0;
	Vector m_vMins;
	Vector m_vMaxs;
	std::unique_ptr<CIsosurfaceCellMap> m_pCellMap;
	std::unique_ptr<CIsosurfaceRaySet> m_pRaySets[3];
};
