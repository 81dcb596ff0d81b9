// The tube sweep: rings along the polyline, end caps and the centre-line strip of the full form, and the indices.
#include <mapdoclib/paths/tubemesh.h>

#include <mathlib/pathcurve.h>
#include <plinth0/strtools_math.h>

#include <memory>

namespace
{
// Most tubes have a handful of sides; the table stays on the stack up to this many and is allocated beyond, so a
// side count read from a map file cannot overrun the stack.
constexpr int kTubeInlineSides = 64;

// r / rmax, 0 when every radius is 0.
float TubeRadiusFraction(float radius, float maxRadius)
{
	return maxRadius > 0.0f ? radius / maxRadius : 0.0f;
}

// Lists of floats hold their vertices flat: four entries per tangent here and two per texture
// coordinate below, so vertex i starts at 4 * i or 2 * i.
void TubeAddTangent(CUtlVector<float>& tangents, const Vector& xyz, float w)
{
	const float v[4] = {xyz.x, xyz.y, xyz.z, w};
	tangents.AddMultipleToTail(4, v);
}

void TubeAddTexCoord(CUtlVector<float>& texCoords, float a, float b)
{
	const float v[2] = {a, b};
	texCoords.AddMultipleToTail(2, v);
}

// Tangent direction Q and sign W by swap, flip and the sign of the around scale.
struct TubeTangentSigns_t
{
	float m_flQ[2]; // around scale >= 0, < 0
	float m_flW[2];
};

// Indexed as [swap][flip]; the member arrays are then indexed by whether the around scale is
// negative.
const TubeTangentSigns_t s_TubeTangentSigns[2][2] = {
	// swap no: flip no, flip yes
	{{{1.0f, 1.0f}, {1.0f, -1.0f}}, {{-1.0f, -1.0f}, {-1.0f, 1.0f}}},
	// swap yes: flip no, flip yes
	{{{1.0f, -1.0f}, {-1.0f, 1.0f}}, {{1.0f, -1.0f}, {1.0f, -1.0f}}},
};
} // namespace

// Appends one ring of s + 1 vertices around point j, writing only the lists that are present.
// Every list present grows by the same number of vertices, which keeps them parallel. sinCos must
// hold s sine and cosine pairs, and n must be at least 2 when no along values are given, because
// of the division by n - 1.
void BuildTubeRing(const TubeMeshInput_t& input, int j, float radius, const Vector& extraVector,
	const Vector& direction, const Vector& normal, const Vector& binormal, const float* sinCos,
	const TubeMeshOutput_t& output)
{
	const int s = input.m_nSides;
	const int n = input.m_nPoints;
	const Vector& p = input.m_pPoints[j];
	const float a = input.m_flAroundScale;
	const TubeTangentSigns_t& signs = s_TubeTangentSigns[input.m_bSwap ? 1 : 0][input.m_bFlip ? 1 : 0];
	const int negative = a < 0.0f ? 1 : 0;
	const float q = signs.m_flQ[negative];
	// Inverting turns the normal around, so the sign flips with it. Without swap but with flip, a
	// scale of -2 picks q = -1 and w = 1, and inverting makes w = -1.
	const float w = input.m_bInvert ? -signs.m_flW[negative] : signs.m_flW[negative];
	const float along = input.m_pAlong ? input.m_pAlong[j] : float(j) / float(n - 1);

	for (int k = 0; k <= s; ++k)
	{
		// The last vertex repeats angle 0 in position but carries the far end of the around
		// coordinate: with s = 4 and scale 1 the five values are 0, 0.25, 0.5, 0.75 and 1. Sharing
		// vertex 0 instead would run the texture backwards across the last side.
		const int angle = k % s;
		const float sinA = sinCos[2 * angle];
		const float cosA = sinCos[2 * angle + 1];
		const Vector radial = normal * cosA + binormal * sinA;
		output.m_pPositions->AddToTail(p + radial * radius);
		if (output.m_pNormals)
			output.m_pNormals->AddToTail(input.m_bInvert ? -radial : radial);
		if (output.m_pTangents)
			TubeAddTangent(*output.m_pTangents, (input.m_bSwap ? radial.Cross(direction) : direction) * q, w);
		if (output.m_pTexCoords)
		{
			const float u = float(k) / float(s) * a + input.m_flAroundOffset;
			const float v = along + input.m_flAlongOffset;
			if (input.m_bSwap)
				TubeAddTexCoord(*output.m_pTexCoords, u, v);
			else
				TubeAddTexCoord(*output.m_pTexCoords, v, u);
		}
		if (output.m_pExtraVectors)
			output.m_pExtraVectors->AddToTail(extraVector);
		// 1 at angle 0, falling to 0 half a turn away.
		if (output.m_pExtraFloats)
			output.m_pExtraFloats->AddToTail((cosA + 1.0f) * 0.5f);
	}
}

// Clears the lists first, so input refused after that leaves them empty instead of holding an
// earlier mesh. Vertices are appended as rings, then caps, then the centre strip; the index bases
// at the end depend on that order.
void BuildTubeMesh(const TubeMeshInput_t& input, const TubeMeshOutput_t& output)
{
	const bool full = output.m_pExtraFloats != nullptr;
	if (!output.m_pPositions)
		return;
	CUtlVector<int32>* indices = output.m_pIndices;
	if (indices)
		indices->RemoveAll();
	output.m_pPositions->RemoveAll();
	for (CUtlVector<Vector>* list : {output.m_pNormals, output.m_pExtraVectors})
	{
		if (list)
			list->RemoveAll();
	}
	for (CUtlVector<float>* list : {output.m_pTangents, output.m_pTexCoords, output.m_pExtraFloats})
	{
		if (list)
			list->RemoveAll();
	}
	const int n = input.m_nPoints;
	const int s = input.m_nSides;
	if (n < 2 || s < 3 || !input.m_pPoints || !input.m_pRadii)
		return;
	// Counted wide: the side count of a stored cable is not bounded by its file.
	if ((int64(s) + 1) * int64(n) + 2 * int64(s) + 2 * int64(n) > kMaxTubeMeshVertices)
		return;
	// The cap and strip steps write to these lists without testing them.
	if (full && (!output.m_pNormals || !output.m_pTangents || !output.m_pTexCoords || !output.m_pExtraVectors))
		return;
	const bool caps = full && !input.m_bClosed;

	// Angle table: the angle is accumulated in float steps, as the rings of other tools are.
	float inlineTable[2 * kTubeInlineSides];
	std::unique_ptr<float[]> heapTable;
	float* sinCos = inlineTable;
	if (s > kTubeInlineSides)
	{
		heapTable.reset(new float[2 * size_t(s)]);
		sinCos = heapTable.get();
	}
	const float step = 6.2831855f / float(s);
	float theta = 0.0f;
	for (int k = 0; k < s; ++k)
	{
		sinCos[2 * k] = Z_sinf(theta);
		sinCos[2 * k + 1] = Z_cosf(theta);
		theta += step;
	}

	CUtlVector<Vector> normals;
	CUtlVector<Vector> directions;
	normals.SetCount(n);
	directions.SetCount(n);
	ComputePathFrames(Vector(0.0f, 0.0f, 1.0f), n, input.m_pPoints, normals.Base(), directions.Base());
	if (full)
	{
		// The up axis made perpendicular to the direction, unnormalized: a vertical direction gives a ring of size 0.
		for (int j = 0; j < n; ++j)
		{
			// For a unit direction the length equals its horizontal part: (0.6, 0, 0.8) gives
			// (-0.48, 0, 0.36), length 0.6, so that ring is drawn at 0.6 of its radius.
			const Vector& t = directions[j];
			normals[j] = Vector(-t.x * t.z, -t.y * t.z, t.x * t.x + t.y * t.y);
		}
	}
	// The last ring takes the first one's frame, so the two line up vertex for vertex when the
	// last point and radius repeat the first.
	if (input.m_bClosed)
	{
		normals[n - 1] = normals[0];
		directions[n - 1] = directions[0];
	}

	float maxRadius = 0.0f;
	for (int j = 0; j < n; ++j)
	{
		if (input.m_pRadii[j] > maxRadius)
			maxRadius = input.m_pRadii[j];
	}

	// With n = 3, s = 8 and caps: 27 ring, 16 cap and 6 strip vertices make 49; 32, 12 and 4
	// triangles make 48.
	const int vertexCount = (s + 1) * n + (full ? (caps ? 2 * s : 0) + 2 * n : 0);
	const int triangleCount = (2 * n - 2) * s + (full ? (caps ? 2 * s - 4 : 0) + 2 * n - 2 : 0);
	output.m_pPositions->EnsureCapacity(vertexCount);
	if (output.m_pNormals)
		output.m_pNormals->EnsureCapacity(vertexCount);
	if (output.m_pTangents)
		output.m_pTangents->EnsureCapacity(4 * vertexCount);
	if (output.m_pTexCoords)
		output.m_pTexCoords->EnsureCapacity(2 * vertexCount);
	if (output.m_pExtraVectors)
		output.m_pExtraVectors->EnsureCapacity(vertexCount);
	if (output.m_pExtraFloats)
		output.m_pExtraFloats->EnsureCapacity(vertexCount);
	if (indices)
		indices->EnsureCapacity(3 * triangleCount);

	for (int j = 0; j < n; ++j)
	{
		const float r = input.m_pRadii[j];
		Vector extra(1.0f, 1.0f, 1.0f);
		if (full)
			extra = Vector(0.0f, 0.0f, TubeRadiusFraction(r, maxRadius));
		else if (input.m_pColors)
			extra = input.m_pColors[j];
		const Vector binormal = normals[j].Cross(directions[j]);
		BuildTubeRing(input, j, r, extra, directions[j], normals[j], binormal, sinCos, output);
	}

	if (caps)
	{
		for (int end = 0; end < 2; ++end)
		{
			// Caps get their own vertices because their normals point along the path, backwards at
			// the start and forwards at the end.
			const int j = end == 0 ? 0 : n - 1;
			const float sigma = end == 0 ? -1.0f : 1.0f;
			const Vector& p = input.m_pPoints[j];
			const float r = input.m_pRadii[j];
			const Vector binormal = normals[j].Cross(directions[j]);
			for (int k = 0; k < s; ++k)
			{
				const float sinA = sinCos[2 * k];
				const float cosA = sinCos[2 * k + 1];
				output.m_pPositions->AddToTail(p + (normals[j] * cosA + binormal * sinA) * r);
				output.m_pNormals->AddToTail(directions[j] * sigma);
				TubeAddTangent(*output.m_pTangents, binormal * sigma, 1.0f);
				TubeAddTexCoord(*output.m_pTexCoords, 0.0f, 0.0f);
				output.m_pExtraVectors->AddToTail(Vector(0.0f, 0.0f, TubeRadiusFraction(r, maxRadius)));
				output.m_pExtraFloats->AddToTail((cosA + 1.0f) * 0.5f);
			}
		}
	}

	if (full)
	{
		for (int j = 0; j < n; ++j)
		{
			const float r = input.m_pRadii[j];
			const float fraction = TubeRadiusFraction(r, maxRadius);
			// First texture float of ring j's first vertex, readable because the rings were
			// appended first; for s = 8 and j = 2 it is entry 36.
			const float u0 = (*output.m_pTexCoords)[2 * (s + 1) * j];
			// Both vertices sit on the path point and differ only in the side number, 0 or 1, so
			// the strip has no width in its positions.
			for (int side = 0; side < 2; ++side)
			{
				output.m_pPositions->AddToTail(input.m_pPoints[j]);
				output.m_pNormals->AddToTail(normals[j]);
				TubeAddTangent(*output.m_pTangents, directions[j], 1.0f);
				TubeAddTexCoord(*output.m_pTexCoords, u0, r);
				output.m_pExtraVectors->AddToTail(Vector(1.0f, float(side), fraction));
				output.m_pExtraFloats->AddToTail(0.0f);
			}
		}
	}

	if (!indices)
		return;
	for (int j = 0; j + 1 < n; ++j)
	{
		for (int k = 0; k < s; ++k)
		{
			// With s = 8, j = 1 and k = 2, c is 11 and the triangles are 11, 20, 12 and 12, 20,
			// 21. At k = s - 1, c + 1 is the repeated seam vertex, so nothing wraps.
			const int32 c = k + (s + 1) * j;
			const int32 tube[6] = {c, c + s + 1, c + 1, c + 1, c + s + 1, c + s + 2};
			const int32 inverted[6] = {c + 1, c + s + 1, c, c + s + 2, c + s + 1, c + 1};
			indices->AddMultipleToTail(6, input.m_bInvert ? inverted : tube);
		}
	}
	if (caps)
	{
		// Each cap is a fan from its own first vertex, s - 2 triangles without a centre point.
		const int32 b = (s + 1) * n;
		for (int k = 0; k + 2 < s; ++k)
		{
			const int32 fan[3] = {b, b + 1 + k, b + 2 + k};
			indices->AddMultipleToTail(3, fan);
		}
		for (int k = 0; k + 2 < s; ++k)
		{
			// The last two indices are exchanged compared with the start cap, as this end faces
			// the other way.
			const int32 fan[3] = {b + s, b + s + 2 + k, b + s + 1 + k};
			indices->AddMultipleToTail(3, fan);
		}
	}
	if (full)
	{
		const int32 e = (s + 1) * n + (caps ? 2 * s : 0);
		for (int k = 0; k + 1 < n; ++k)
		{
			// ek and ek + 1 are the pair at point k, ek + 2 and ek + 3 the pair at the next point.
			const int32 ek = e + 2 * k;
			const int32 strip[6] = {ek, ek + 3, ek + 1, ek, ek + 2, ek + 3};
			indices->AddMultipleToTail(6, strip);
		}
	}
}
