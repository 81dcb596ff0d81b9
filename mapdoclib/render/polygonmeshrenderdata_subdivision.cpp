// Subdivided faces of the polygon-mesh render data: one grid of samples per corner patch, evaluated from the
// patch's corner values and the samples its streams are bound to, edges split where a neighbour is finer, and the
// patch's triangles, wireframe and subdivided-face wireframe laid over the grid.
#include "polygonmeshrenderdata_internal.h"

#include <algorithm>
#include <cstring>

using namespace PolygonMeshRenderInternal;

namespace
{
constexpr int kMaxComponents = CPolygonMeshStreamValues::MAX_COMPONENTS;

// Blends the four patch corners: q[0] at the origin, q[1] at u = 1, q[2] at w = 1, q[3] at both.
// With 0, 4, 8, 12 and u = 0.5, w = 0.25, a is 2, b is 6 and the result 4.
float Bilinear(const float (*q)[kMaxComponents], int c, float u, float w)
{
	const float a = q[0][c] + (q[2][c] - q[0][c]) * w;
	const float b = q[1][c] + (q[3][c] - q[1][c]) * w;
	return a + (b - a) * u;
}

// Local vertex numbers of one patch: row 0 holds K + 1 vertices (R[j] is its j-th), every later row first the
// p - 1 vertices that split its column-0 segment, then its v + 1 samples.
struct PatchIndexer_t
{
	// The vertex number of the patch's first vertex, then the segments per side, the pieces per
	// row-0 segment and the pieces per column-0 segment.
	int m_nBase;
	int m_nV;
	int m_nQ;
	int m_nP;

	int K() const { return m_nV * m_nQ; }
	// Defined for r of 1 and up. With v = 2, q = 2, p = 2, row 0 takes numbers 0 to 4, row 1
	// starts at 5 and row 2 at 9, 13 vertices in all. The vertex loops of TessellateSubdividedFace
	// must append in just this order.
	int RowStart(int r) const { return K() + 1 + (r - 1) * ((m_nP - 1) + m_nV + 1); }
	int R(int j) const { return m_nBase + j; }
	int S(int r, int c) const { return r == 0 ? m_nBase + c * m_nQ : m_nBase + RowStart(r) + (m_nP - 1) + c; }
	// e(r, 0) is the sample (r - 1, 0) and e(r, p) the sample (r, 0).
	int E(int r, int m) const
	{
		if (m == 0)
			return S(r - 1, 0);
		if (m == m_nP)
			return S(r, 0);
		return m_nBase + RowStart(r) + m - 1;
	}
};

void AddTriangle(CFaceIndexList& out, int a, int b, int c)
{
	out.AddToTail(a);
	out.AddToTail(b);
	out.AddToTail(c);
}

void AddSegment(CFaceIndexList& out, int a, int b)
{
	out.AddToTail(a);
	out.AddToTail(b);
}
} // namespace

// Appends one patch per corner to the face being built. The checks come before anything is
// appended; they also guarantee that the per-component arrays below are large enough and that
// component k means the same float in the record and in the stream values.
bool CPolygonMeshBuildPass::TessellateSubdividedFace(const FaceHandle_t& face, int corners, int level)
{
	if (level < 1 || level > CPolygonMeshRenderData::kMaxSubdivisionLevel ||
		m_nFloats > CPolygonMeshRenderData::kMaxSubdividedRecordFloats || !m_pStreamValues ||
		m_pStreamValues->m_nComponentCount != m_nFloats)
		return false;
	// For level 3, v is 4 segments per side, t is 8 and the grid has 25 samples, the same count
	// OriginNumbersOfLevel gives for that level.
	const int v = 1 << (level - 1);
	const int t = 1 << level;
	const int side = v + 1;
	const int samples = side * side;

	CUtlVector<HalfEdgeHandle_t> cornerHalfEdges;
	cornerHalfEdges.SetCount(corners);
	m_CornerOrigins.SetCount(corners);
	m_Splits.SetCount(corners);
	HalfEdgeHandle_t h = m_Mesh.GetFaceFirstHalfEdge(face);
	for (int i = 0; i < corners; ++i, h = m_Mesh.GetHalfEdgeNext(h))
	{
		cornerHalfEdges[i] = h;
		m_CornerOrigins[i] = OriginOfFaceVertex(m_Mesh.GetFaceVertexDataIndex(h));
		// A finer neighbour makes this side add vertices so that both sides of the edge meet. At
		// level 2 beside level 4 each segment is cut into 16 / 4 = 4; beside level 1 the division
		// gives 0 and max keeps one piece, leaving the extra vertices to the coarser face.
		const int neighbour = m_Mesh.GetOppositeCornerValue(m_Mesh.GetHalfEdgeNext(h), m_pLevels);
		m_Splits[i] = std::max(1, (1 << neighbour) / t);
	}

	m_PatchSamples.SetCount(samples * m_nFloats);
	const CPolygonMeshStreamValues& layout = *m_pStreamValues;
	float cornerValues[4][kMaxComponents];
	const float* provided[kMaxComponents];
	int strides[kMaxComponents];
	for (int i = 0; i < corners; ++i)
	{
		const HalfEdgeHandle_t corner = cornerHalfEdges[i];
		m_Mesh.EvaluateSubdivisionPoint(corner, layout, cornerValues);
		m_Mesh.EvaluateSubdivisionStreamBindings(corner, layout, *m_pPatchScratch, &m_Cache, provided, strides);
		for (int r = 0; r <= v; ++r)
		{
			for (int c = 0; c <= v; ++c)
			{
				const int s = r * side + c;
				float* sample = m_PatchSamples.Base() + size_t(s) * size_t(m_nFloats);
				const float u = float(c) / float(v), w = float(r) / float(v);
				for (int k = 0; k < m_nFloats; ++k)
				{
					// A stride of 0 repeats one value over the whole patch. The value is read for
					// blended components in any case, so provided[k] must be readable even without
					// a real binding.
					const float* bound = provided[k] + size_t(s) * size_t(strides[k]);
					if (m_IsInt[k])
					{
						// Ints are never blended: a bound sample's word, else the corner's own value.
						const bool fromBinding = layout.m_Bindings[k].m_flWeight == 0.0f && strides[k] != 0;
						// Copied as raw bytes, because an integer's bit pattern isn't meant to
						// pass through float arithmetic.
						std::memcpy(&sample[k], fromBinding ? bound : &cornerValues[0][k], sizeof(float));
						continue;
					}
					// The weight scales the corner blend before the bound value is added: at 0 the
					// bound sample stands alone, at 1 it acts as an offset.
					sample[k] = Bilinear(cornerValues, k, u, w) * layout.m_Bindings[k].m_flWeight + *bound;
				}
			}
		}
		auto S = [&](int r, int c) { return m_PatchSamples.Base() + size_t(r * side + c) * size_t(m_nFloats); };

		const int base = m_CornerOrigins[i];
		// Taken before this patch's vertices are appended, so m_nVertices is its first number. Row
		// 0 uses the corner's own split count and column 0 that of the previous corner; adding
		// corners - 1 wraps corner 0 to the last.
		const PatchIndexer_t index{m_nVertices, v, m_Splits[i], m_Splits[(i + corners - 1) % corners]};
		const int q = index.m_nQ, p = index.m_nP, K = index.K();
		for (int c = 0; c < v; ++c)
		{
			// Piece 0 is the sample itself and the others lie between two samples; q = 4 gives
			// fractions 0, 0.25, 0.5 and 0.75. The origin stores the same pair and fraction as the
			// record.
			for (int l = 0; l < q; ++l)
			{
				const float f = float(l) / float(q);
				AddLerpVertex(S(0, c), S(0, c + 1), f, {OffsetOrigin(base, c), OffsetOrigin(base, c + 1), f});
			}
		}
		// The segment loop stops short of the last sample, so it is added here. At fraction 0 the
		// second origin has no weight, and base serves as a filler.
		AddLerpVertex(S(0, v), S(0, v), 0.0f, {OffsetOrigin(base, v), base, 0.0f});
		for (int r = 1; r <= v; ++r)
		{
			for (int m = 1; m < p; ++m)
			{
				const float f = float(m) / float(p);
				AddLerpVertex(
					S(r - 1, 0), S(r, 0), f, {OffsetOrigin(base, (r - 1) * side), OffsetOrigin(base, r * side), f});
			}
			for (int c = 0; c <= v; ++c)
				AddLerpVertex(S(r, c), S(r, c), 0.0f, {OffsetOrigin(base, r * side + c), base, 0.0f});
		}

		// Triangles: the first row meets the finer edge after the corner, column 0 the one before it.
		for (int j = 0; j < q; ++j)
			AddTriangle(m_Triangles, index.R(j), index.R(j + 1), index.S(1, 1));
		for (int j = q; j < K; ++j)
		{
			// Picks the row-1 sample closest to the piece. With q = 4 and v = 2, j = 4 and 5 go to
			// column 1, j = 6 and 7 to column 2.
			const int column = q == 1 ? j + 1 : (j + q / 2) / q;
			AddTriangle(m_Triangles, index.R(j), index.R(j + 1), index.S(1, column));
		}
		// Fills the gap where the loop above switches columns: for q = 4 and c = 2 that is R(6),
		// the first vertex joined to column 2.
		for (int c = 2; c <= v; ++c)
			AddTriangle(m_Triangles, index.R((c - 1) * q + q / 2), index.S(1, c), index.S(1, c - 1));
		// With the loop after it, fans the first column-0 segment around S(1, 1); for p = 1 this
		// single triangle is enough.
		AddTriangle(m_Triangles, index.R(0), index.S(1, 1), index.E(1, 1));
		for (int s = 0; s + 1 < p; ++s)
			AddTriangle(m_Triangles, index.E(1, s + 1), index.S(1, 1), index.E(1, s + 2));
		for (int r = 2; r <= v; ++r)
		{
			if (p == 1)
			{
				AddTriangle(m_Triangles, index.S(r - 1, 0), index.S(r - 1, 1), index.S(r, 1));
				AddTriangle(m_Triangles, index.S(r, 0), index.S(r - 1, 0), index.S(r, 1));
				continue;
			}
			// p is a power of two, so the segment halves evenly: the upper pieces fan to S(r - 1,
			// 1), the lower to S(r, 1), and the triangle at the middle vertex joins the two fans.
			const int half = p / 2;
			AddTriangle(m_Triangles, index.E(r, half), index.S(r - 1, 1), index.S(r, 1));
			for (int m = 0; m < half; ++m)
				AddTriangle(m_Triangles, index.E(r, m), index.S(r - 1, 1), index.E(r, m + 1));
			for (int m = half; m < p; ++m)
				AddTriangle(m_Triangles, index.E(r, m), index.S(r, 1), index.E(r, m + 1));
		}
		// Row 1 and column 1 are already covered, so the regular two-triangle cells start at 2 and
		// a level-1 patch has none.
		for (int r = 2; r <= v; ++r)
		{
			for (int c = 2; c <= v; ++c)
			{
				AddTriangle(m_Triangles, index.S(r - 1, c - 1), index.S(r - 1, c), index.S(r, c));
				AddTriangle(m_Triangles, index.S(r - 1, c - 1), index.S(r, c), index.S(r, c - 1));
			}
		}

		// The plain wireframe takes the patch's row 0 and column 0, its parts of the face's
		// outline, including the split vertices.
		for (int j = 0; j < K; ++j)
			AddSegment(m_Wireframe, index.R(j), index.R(j + 1));
		for (int r = 1; r <= v; ++r)
		{
			for (int m = 0; m < p; ++m)
				AddSegment(m_Wireframe, index.E(r, m), index.E(r, m + 1));
		}
		// The grid lines away from the outline go to the separate subdivision wireframe; row 0 and
		// column 0 are left to the plain one.
		for (int r = 1; r <= v; ++r)
		{
			for (int c = 0; c < v; ++c)
				AddSegment(m_SubdivWireframe, index.S(r, c), index.S(r, c + 1));
		}
		for (int c = 1; c <= v; ++c)
		{
			AddSegment(m_SubdivWireframe, index.S(0, c), index.S(1, c));
			for (int r = 1; r < v; ++r)
				AddSegment(m_SubdivWireframe, index.S(r, c), index.S(r + 1, c));
		}
	}
	return true;
}
