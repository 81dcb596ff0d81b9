// BuildTubeMesh: a circle of a given side count swept along a polyline with a radius per point, as an indexed
// triangle mesh. The plain form (positions, normals, indices) serves collision tubes; the full form adds
// tangents, texture coordinates, extra channels, end caps on open tubes and a centre-line strip for cables.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>


// The most vertices one tube may have; a side or point count from a file beyond it makes nothing.
inline constexpr int kMaxTubeMeshVertices = 1 << 22;

struct TubeMeshInput_t
{
	const Vector* m_pPoints = nullptr;
	const float* m_pRadii = nullptr;
	// Optional: copied to the extra-vector channel of each ring (plain form only; the full form writes shader data).
	const Vector* m_pColors = nullptr;
	// Optional: coordinate along the tube per point; j / (n - 1) when absent.
	const float* m_pAlong = nullptr;
	int m_nPoints = 0;
	int m_nSides = 0;
	bool m_bInvert = false; // inside out: normals, tangent sign and winding
	bool m_bSwap = false; // texture axes exchanged, tangent around the tube
	bool m_bFlip = false; // tangent direction and sign mirrored
	float m_flAlongOffset = 0.0f;
	float m_flAroundOffset = 0.0f;
	float m_flAroundScale = 1.0f;
	bool m_bClosed = false; // the last point repeats the first
};

// Output lists, emptied first. Positions are required; giving extra floats selects the full form, which then
// needs every other list too. Tangents are four floats (xyz and a sign), texture coordinates two.
struct TubeMeshOutput_t
{
	CUtlVector<int32>* m_pIndices = nullptr;
	CUtlVector<Vector>* m_pPositions = nullptr;
	CUtlVector<Vector>* m_pNormals = nullptr;
	CUtlVector<float>* m_pTangents = nullptr;
	CUtlVector<float>* m_pTexCoords = nullptr;
	CUtlVector<Vector>* m_pExtraVectors = nullptr;
	CUtlVector<float>* m_pExtraFloats = nullptr;
};

// Nothing is produced with fewer than 2 points or 3 sides, or a full form missing one of its lists.
void BuildTubeMesh(const TubeMeshInput_t& input, const TubeMeshOutput_t& output);

// Ring j of the tube: s + 1 vertices (the last repeats the first angle so the texture seam has its own vertex).
// sinCos holds sin and cos of each side's angle, interleaved.
void BuildTubeRing(const TubeMeshInput_t& input, int j, float radius, const Vector& extraVector,
	const Vector& direction, const Vector& normal, const Vector& binormal, const float* sinCos,
	const TubeMeshOutput_t& output);
