// CLatticeDeformContext: a lattice prepared for one batch of deformations with one object-to-world
// matrix: the object-to-lattice matrices and the cubic of every curve segment of every line. Read-only
// after Init, so one context may serve several threads.
#pragma once

#include <mathlib/latticedeformer.h>

class CLatticeDeformContext
{
public:
	CLatticeDeformContext();
	CLatticeDeformContext(const CLatticeDeformer* deformer, const matrix3x4_t& objectToWorld);

	// An absent or invalid deformer (or one whose arrays do not fit its divisions) only clears enabled.
	void Init(const CLatticeDeformer* deformer, const matrix3x4_t& objectToWorld);
	bool IsEnabled() const { return m_bEnabled; }

	Vector DeformPoint(const Vector& point) const;
	Vector DeformNormal(const Vector& point, const Vector& normal) const;
	Vector DeformDirection(const Vector& point, const Vector& direction) const;
	CTransform DeformTransform(const CTransform& transform) const;
	matrix3x4_t DeformMatrix(const matrix3x4_t& matrix) const;
	// The lattice's evaluation at a point in lattice-local space.
	Vector EvaluateLocal(const Vector& localPoint) const;

	bool m_bEnabled = false;
	Vector m_vSize{0.0f, 0.0f, 0.0f};
	Vec3D<int32> m_vNumDivisions{0, 0, 0};
	int32 m_nInterpolationMode = CLatticeDeformer::B_SPLINE;
	matrix3x4_t m_ObjectToLattice;
	matrix3x4_t m_LatticeToObject;
	// Cell (i + 1) * lines + j: segment i (-1 .. nx) of line j, rows x, y, z of (t^3, t^2, t, 1) coefficients.
	CUtlVector<matrix3x4_t> m_SegmentCache;
};

// Evaluates the lattice described by the arguments at a lattice-local point.
Vector LatticeEvaluateLocal(const Vector& p, const Vector& size, const Vec3D<int32>& divisions,
                            const matrix3x4_t* cache, int cacheCount, int32 mode);
// Blends n points (2 to 4) at s: piecewise linear, or Bernstein when smooth (n of 3 or 4).
Vector LatticeInterpolatePoints(const Vector* points, int n, float s, bool smooth);
// Deforms packed vertex arrays in place (stride in bytes); normals and tangents use the undeformed positions.
void LatticeDeformVertexArrays(const CLatticeDeformer& deformer, const matrix3x4_t& objectToWorld, int stride,
                               int count, float* positions, float* normals, float* tangents);
