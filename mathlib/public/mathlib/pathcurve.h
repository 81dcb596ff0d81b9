// CPathCurve: a chain of cubic Bezier segments through points with incoming and outgoing tangents,
// parametrised by arc length so that 0..1 means a fraction of the length; plus the node tangent rule
// of path nodes and the text form in which map data stores path points.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

#include <atomic>

class CUtlString;

// Tangents are offsets from the position: segment i has the controls position[i],
// position[i] + outgoing[i], position[i+1] + incoming[i+1], position[i+1].
struct PathCurvePoint_t
{
	Vec3D<float> m_vPosition{0.0f, 0.0f, 0.0f};
	Vec3D<float> m_vInTangent{0.0f, 0.0f, 0.0f};
	Vec3D<float> m_vOutTangent{0.0f, 0.0f, 0.0f};
};

enum BezierPathTangentType_t : int32
{
	BEZIER_PATH_TANGENT_LINEAR = 0,
	BEZIER_PATH_TANGENT_SPLINE = 1,
	BEZIER_PATH_TANGENT_UNWEIGHTED = 2,
	BEZIER_PATH_TANGENT_WEIGHTED = 3,
};

// "Linear", "Spline", "Unweighted", "Weighted"; null outside 0-3.
const char* BezierPathTangentTypeToString(int32 type);

// Interpolation 1 of BuildFromPositions.
constexpr int32 PATH_INTERPOLATION_SPLINE = 1;

class CPathCurve
{
public:
	CPathCurve() = default;
	CPathCurve(const CPathCurve& other) { *this = other; }
	CPathCurve& operator=(const CPathCurve& other);

	void Clear();
	// Copies the points; parameters given are taken as they are, otherwise arc lengths are computed.
	void SetPoints(const PathCurvePoint_t* points, int count, const float* parameters = nullptr);
	// Tangents a third of the way to the neighbours (spline: along the neighbour chord). False when
	// count < 2, leaving the curve empty.
	bool BuildFromPositions(const Vector* positions, int count, int32 interpolation);
	void ComputeArcLengths();

	// Segment holding the parameter (clamped into the curve's range); -1 with fewer than two points.
	int32 FindSegment(float parameter) const;
	float GetPointParameter(int index) const;
	// mode 0: x as given; otherwise x clamped to 0..1 and the tangent always computed; mode 1 also
	// continues the curve straight along its end tangent for x outside 0..1.
	bool Evaluate(float parameter, Vector* position, Vector* tangent, int mode = 0) const;

	int GetPointCount() const { return m_Points.Count(); }
	float GetTotalLength() const { return m_flTotalLength; }

	CUtlVector<PathCurvePoint_t> m_Points;
	CUtlVector<float> m_Parameters;
	CUtlVector<float> m_SegmentLengths;
	float m_flTotalLength = 0.0f;
	// Starting guess of the next search; any thread may overwrite it with a valid segment.
	mutable std::atomic<int32> m_nSegmentHint{0};
};

// Derivative of one cubic Bezier segment at t.
void EvaluateBezierDerivative(const Vector controls[4], float t, Vector& out);

// Node tangent of path nodes: B the node, C the neighbour on the tangent's side, A the other one.
Vec3D<float> ComputeNodeTangent(int32 type, const Vector& a, const Vector& b, const Vector& c, const Vector& stored);

// Samples the curve through the points into a polyline; joints are not doubled. firstIndices gets
// per point the index of its first sample. A spacing that is not positive samples each segment at the
// minimum of four points.
void TessellatePathCurve(const PathCurvePoint_t* points, int count, bool fixedSpacing, float spacing,
                         CUtlVector<Vector>& positions, CUtlVector<float>* parameters = nullptr,
                         CUtlVector<int>* firstIndices = nullptr);

// Moving frames along a polyline: tangents along the segments, normals carried by minimal rotation
// from the up hint.
void ComputePathFrames(const Vector& up, int count, const Vector* positions, Vector* normals, Vector* tangents);

// Header-less KV3 text: an array with one typed nine-float array per point.
bool PathCurvePointsToKV3Text(const PathCurvePoint_t* points, int count, CUtlString& out);
// Reads that text; elements holding fewer than nine numbers read the missing ones as 0. False when the
// text does not parse or is not an array (points then empty).
bool PathCurvePointsFromKV3Text(const char* text, CUtlVector<PathCurvePoint_t>& out);
