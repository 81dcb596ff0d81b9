// CLatticeDeformer: a box of control points that bends space. Control points along the local x axis are
// joined by curves (linear, B-spline, Catmull-Rom or piecewise Bezier with explicit handles); across y
// and z, at most four points per axis are blended. Evaluation runs on a CLatticeDeformContext.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/transform.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class KeyValues3;
class CUtlString;
class IErrorListener;

class CLatticeDeformer
{
public:
	enum InterpolationMode_t : int32
	{
		LINEAR = 0,
		B_SPLINE = 1,
		CATMUL_ROM = 2,
		BEZIER = 3,
	};
	enum BendAxis_t : int32
	{
		BEND_AXIS_Y = 0,
		BEND_AXIS_Z = 1,
	};

	// Evaluation gathers at most four points across y and z.
	static constexpr int kMaxCrossDivisions = 3;
	// A bend never splits into more divisions along x than this, whatever its angle.
	static constexpr int kMaxBendDivisions = 64;

	CLatticeDeformer() { Reset(); }

	// Divisions above 0 on every axis and every extent finite and not 0.
	bool IsValid() const;
	void Reset();

	void SetLocalToWorld(const CTransform& localToWorld) { m_LocalToWorld = localToWorld; }
	void SetSize(const Vector& size, bool rescalePoints);
	// x below 2 becomes 1; y and z are clamped to 1..3. A change resets the control points.
	void SetNumDivisions(int x, int y, int z);
	void SetInterpolationMode(int mode);
	void ResetControlPoints();
	void RebuildCurveSegmentMidpoints();

	int GetControlPointCount() const { return m_ControlPointPositions.Count(); }
	int GetLineCount() const { return (m_vNumDivisions.y + 1) * (m_vNumDivisions.z + 1); }
	Vector GetControlPoint(int index) const;
	void SetControlPoint(int index, const Vector& position);
	bool IsValidControlPointIndex(int index) const { return m_ControlPointPositions.IsValidIndex(index); }
	int FirstControlPoint() const { return m_ControlPointPositions.Count() > 0 ? 0 : -1; }
	int NextControlPoint(int index) const { return IsValidControlPointIndex(index + 1) && index >= 0 ? index + 1 : -1; }
	void GetControlPoints(CUtlVector<Vector>& out) const;
	// Copies min(in count, own count) points; the own count never changes here.
	void SetControlPoints(const CUtlVector<Vector>& in);
	Vector GetControlPointRestPosition(int index) const;
	int GetNextControlPointAlongAxis(int index, int axis) const;
	int GetPrevControlPointAlongAxis(int index, int axis) const;
	void CollectLineControlPoints(int index, int axis, CUtlVector<int>& out) const;
	void CollectPlaneControlPoints(int index, int axisA, int axisB, CUtlVector<int>& out) const;
	// 0: nothing, 1: the line through both, 2: a plane (see the editor's row and face picking).
	int CollectControlPointsBetween(int a, int b, CUtlVector<int>& out) const;

	// Reads the KV3 form. Messages of the interpolation mode's number conversion go to listener. A
	// lattice whose point or handle counts do not fit its divisions, or whose y or z divisions lie
	// outside 1..3, is refused: error names the problem, the lattice is reset and false returned.
	bool LoadFromKV3(const KeyValues3* table, CUtlString* error = nullptr, IErrorListener* listener = nullptr);
	// False, with "Double-save to Member '%s'" in error, when a member existed already.
	bool SaveToKV3(KeyValues3* table, CUtlString* error = nullptr) const;

	void DeformVertices(const matrix3x4_t& objectToWorld, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
	                    CUtlVector<Vector>* tangents) const;
	void DeformLocalPoints(CUtlVector<Vector>& points) const;
	// Deforms packed arrays in place (stride in bytes; normals and tangents as directions, either may be null);
	// the arrays live in the space that frame maps to the lattice's world.
	void DeformVertexArrays(const matrix3x4_t& frame, int stride, int count, float* positions, float* normals,
	                        float* tangents) const;
	void DeformMatrixInPlace(const matrix3x4_t& objectToWorld, matrix3x4_t& matrix) const;
	void ComputeDeformedBounds(const matrix3x4_t& objectToWorld, Vector& mins, Vector& maxs) const;

	// Bend and midpoint lattices: rebuild control points and handles from a few parameters; both need
	// m_LocalToWorld and m_vSize set and leave the lattice in BEZIER mode. A bend angle that is not finite
	// bends nothing, like one below 0.1 degrees; the bend's divisions are capped at kMaxBendDivisions.
	void MakeBend(BendAxis_t axis, float angleDegrees, float bendPoint, float radius, const Vector& scale);
	Vector MakeMidpointDeformer(const matrix3x4_t& midpointTransform, bool twoSegments);

	// Lattice coordinates of a control point index.
	void GetControlPointCoords(int index, int coords[3]) const;
	int ControlPointIndex(int x, int y, int z) const { return x * GetLineCount() + z * (m_vNumDivisions.y + 1) + y; }
	// True when the point and handle arrays fit the divisions, which evaluation relies on.
	bool HasConsistentCounts() const;

	CTransform m_LocalToWorld;
	Vector m_vSize{0.0f, 0.0f, 0.0f};
	Vec3D<int32> m_vNumDivisions{0, 0, 0};
	int32 m_nInterpolationMode = LINEAR;
	CUtlVector<Vector> m_ControlPointPositions;
	CUtlVector<Vector> m_CurveSegmentMidpointPositions;
};

// "LINEAR" ... / "Linear" ...; null outside 0-3.
const char* LatticeInterpolationModeToString(int mode);
const char* LatticeInterpolationModeDisplayName(int mode);
// A string names a mode (case-blind, unknown names give LINEAR silently); numbers convert to int32 with
// the cast report; other basic types give 0 with their report (through listener when given).
int32 LatticeInterpolationModeFromKV3(const KeyValues3* value, IErrorListener* listener = nullptr);
const char* LatticeBendAxisToString(int axis);

// Replaces child by parent composed with child.
void ApplyParentTransform(CTransform& child, const CTransform& parent);
// n <= 0: nothing; n = 1: the midpoint; otherwise n points from start to end, both included.
void AppendPointsAlongSegment(const Vector& start, const Vector& end, int n, CUtlVector<Vector>& out);
