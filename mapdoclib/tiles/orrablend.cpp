/*
 * Applies a cell's blend records to the vertices of a tile mesh and supplies the index arithmetic
 * of the lattice they lie on. The lattice has eight steps per cell side, and neighbouring cells
 * share the vertices on their common border. Each mesh vertex is taken to world space, measured
 * along two sides of its cell and given a bilinear mix of the four records around it. That mix
 * then alters the vertex's blend, override and tint values and its height. No state is kept
 * between calls: records, path weights and streams all come from the caller.
 */
#include <mapdoclib/tiles/orrablend.h>

#include <mapdoclib/tiles/orratilepaths.h>
#include <mathlib/matrix3x4.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
float Dot3(const Vector& a, const Vector& b)
{
	return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The position along one cell side in blend steps, 0..8. A non-finite input (a NaN position, a zero-length side)
// clamps to 0 so the record indices always stay inside the cell's 81.
float BlendLatticeCoordinate(const Vector& offset, const Vector& side)
{
	// Projects the offset onto the side as a fraction of the side's length, so halfway gives 0.5
	// and the result is lattice step 4.
	const float t = Dot3(offset, side) / Dot3(side, side);
	if (!(t >= 0.0f))
		return 0.0f;
	return 8.0f * std::min(t, 1.0f);
}

// Everything the four records around one face vertex add up to.
struct OrraBlendSample_t
{
	float m_flLayer[3] = {};
	float m_flOverride = 0.0f;
	float m_flTransition = 0.0f;
	float m_flTint[3] = {};
	float m_flHeight = 0.0f;
	float m_flPath = 0.0f;
	// Per stream component x, y, z.
	float m_flMask[3] = {};
	float m_flOverrideSwitch = 0.0f;
	float m_flTintSwitch = 0.0f;
};
} // namespace

void MakeDefaultOrraBlendRecord(uint8 red, uint8 green, uint8 blue, uint8 out[ORRA_BLEND_BYTE_COUNT])
{
	static constexpr uint8 kConstants[ORRA_BLEND_BYTE_COUNT] = {
		0, 0, 0, 255, 255, 255, 10, 20, 0, 10, 20, 0, 0, 128, 0, 255, 255, 255, kOrraBlendHeightZero};
	// The whole record is filled first, because the three layer bytes written next replace values
	// from this table.
	std::copy(std::begin(kConstants), std::end(kConstants), out);
	out[ORRA_BLEND_LAYER1] = red;
	out[ORRA_BLEND_LAYER2] = green;
	out[ORRA_BLEND_LAYER3] = blue;
}

int64 GetOrraBlendVertexCount(int width, int height)
{
	if (width <= 0 || height <= 0)
		return 0;
	// A grid of 2 by 1 cells has 17 * 9 = 153 vertices. The product is 64-bit so that large grids
	// do not overflow an int.
	return (8 * int64(width) + 1) * (8 * int64(height) + 1);
}

// Rows are 8 * width + 1 long. With width 2, cell (1, 0) and i 0, j 1 give 8 + 17 = 25, and cell
// (0, 0) with i 8, j 1 gives the same shared vertex. The arguments are not range-checked.
int GetOrraBlendVertexIndex(int width, int x, int y, int i, int j)
{
	return (8 * x + i) + (8 * width + 1) * (8 * y + j);
}

void CollectOrraCellsOfBlendVertices(int width, int height, const CUtlVector<int>& indices, CUtlVector<int>* cells)
{
	cells->RemoveAll();
	const int64 total = GetOrraBlendVertexCount(width, height);
	if (total == 0)
		return;
	const int columns = 8 * width + 1;
	// A vertex on a border belongs to several cells, so the set removes repeats; it also makes the
	// output ascending.
	std::set<int> found;
	for (int v : indices)
	{
		if (v < 0 || v >= total)
			continue;
		int list[4];
		const int count = GetBlendVertexCellsOfGrid(width, height, v % columns, v / columns, list);
		for (int k = 0; k < count; ++k)
		{
			if (list[k] >= 0)
				found.insert(list[k]);
		}
	}
	for (int cell : found)
		cells->AddToTail(cell);
}

void BlendOrraCellMeshVertices(const uint8* cellRecords, const CUtlVector<uint8>& pathWeights,
	const TilePathParameters_t& path, bool transitionMaterial, bool layer1ToX, const OrraBlendCellFrame_t& frame,
	const matrix3x4_t& meshToWorld, CUtlVector<Vector>& positions, CUtlVector<Vector4D>& blendParams,
	CUtlVector<Vector4D>& tint, CUtlVector<Vector4D>& blendParams1)
{
	// Stream component of layers 1, 2, 3.
	const int comp[3] = {layer1ToX ? 0 : 2, 1, layer1ToX ? 2 : 0};
	float sharp[3];
	// Sharpness is stored inverted: 0.25 gives 0.75, and anything above 1 gives 0.
	for (int k = 0; k < 3; ++k)
		sharp[k] = 1.0f - std::clamp(path.m_flLayerSharpness[k], 0.0f, 1.0f);
	const bool hasPath = pathWeights.Count() > 0;

	for (int n = 0; n < positions.Count(); ++n)
	{
		const Vector q = Matrix3x4TransformPoint(meshToWorld, positions[n]);
		const Vector offset = q - frame.m_vOrigin;
		const float u = BlendLatticeCoordinate(offset, frame.m_vEdge1);
		const float w = BlendLatticeCoordinate(offset, frame.m_vEdge3);
		// Floor and ceil meet on a lattice line: u = 8 gives 8 for both and fu = 0, so the index
		// never leaves the row of nine. Between lines, u = 2.25 mixes columns 2 and 3 with weights
		// 0.75 and 0.25.
		const int i0 = static_cast<int>(std::floor(u));
		const int i1 = static_cast<int>(std::ceil(u));
		const int j0 = static_cast<int>(std::floor(w));
		const int j1 = static_cast<int>(std::ceil(w));
		const float fu = u - i0;
		const float fw = w - j0;
		const int corners[4] = {i0 + 9 * j0, i1 + 9 * j0, i0 + 9 * j1, i1 + 9 * j1};
		const float weights[4] = {(1 - fu) * (1 - fw), fu * (1 - fw), (1 - fu) * fw, fu * fw};

		OrraBlendSample_t s;
		for (int c = 0; c < 4; ++c)
		{
			const uint8* r = cellRecords + corners[c] * ORRA_BLEND_BYTE_COUNT;
			const float g = weights[c];
			const float g1 = g / 255.0f;
			for (int k = 0; k < 3; ++k)
			{
				s.m_flLayer[k] += g1 * r[ORRA_BLEND_LAYER1 + k];
				s.m_flTint[k] += g1 * r[ORRA_BLEND_TINT_R + k];
			}
			s.m_flOverride += g1 * r[ORRA_BLEND_OVERRIDE];
			s.m_flTransition += g1 * r[ORRA_BLEND_TRANSITION];
			// Height is measured from the zero byte and not scaled by 255: a byte 10 above zero
			// with weight 0.5 raises the vertex by 5.
			s.m_flHeight += g * (float(r[ORRA_BLEND_HEIGHT]) - float(kOrraBlendHeightZero));
			const uint8 flags = r[ORRA_BLEND_FLAGS];
			// Flags are not weighted. One flagged record among the four switches its component on
			// in full.
			for (int k = 0; k < 3; ++k)
			{
				if (flags & (ORRA_BLEND_FLAG_LAYER1 << k))
					s.m_flMask[comp[k]] = 1.0f;
			}
			if (flags & ORRA_BLEND_FLAG_OVERRIDE)
				s.m_flOverrideSwitch = 1.0f;
			if (flags & ORRA_BLEND_FLAG_TINT)
				s.m_flTintSwitch = 1.0f;
			if (transitionMaterial && (flags & ORRA_BLEND_FLAG_TRANSITION))
			{
				s.m_flMask[0] = s.m_flMask[1] = s.m_flMask[2] = 1.0f;
				s.m_flOverrideSwitch = 1.0f;
			}
			// Path weights are indexed like the cell's records, and a list too short for a corner
			// adds no path there.
			if (hasPath && corners[c] < pathWeights.Count())
				s.m_flPath += std::min(r[ORRA_BLEND_PATH_LIMIT] / 255.0f, pathWeights[corners[c]] * g1);
		}

		// The streams may be shorter than the positions, or empty; vertices without an entry are
		// skipped.
		if (n < blendParams.Count())
		{
			Vector4D& b = blendParams[n];
			for (int k = 0; k < 3; ++k)
			{
				const int c = comp[k];
				// The mask is 0 or 1, so this either keeps the mesh's value or replaces it with
				// the mixed layer. The path then fades the result: path 0.5 with opacity 0.8
				// leaves 60 percent.
				b[c] = b[c] + (s.m_flLayer[k] - b[c]) * s.m_flMask[c];
				b[c] = (1.0f - std::min(1.0f, s.m_flPath * path.m_flLayerOpacity[k])) * b[c];
			}
			if (transitionMaterial)
			{
				// x and z literally, whatever the channel order.
				b.x = b.y * s.m_flTransition;
				b.z = (1.0f - b.y) * s.m_flTransition;
			}
		}
		if (n < blendParams1.Count())
		{
			Vector4D& e = blendParams1[n];
			for (int c = 0; c < 4; ++c)
				e[c] = e[c] + (s.m_flOverride - e[c]) * s.m_flOverrideSwitch;
			// Runs after the override so that a path replaces its values, however small the path's
			// share is.
			if (s.m_flPath > 0.0f)
			{
				for (int k = 0; k < 3; ++k)
					e[comp[k]] = sharp[k];
				e.w = 1.0f;
			}
		}
		if (n < tint.Count())
		{
			// The tint keeps x, y, z as red, green, blue whatever the channel order.
			Vector4D& t = tint[n];
			// The tint multiplies the existing colour: 0.5 on a value of 0.8 gives 0.4, and
			// without the switch the value stays.
			for (int c = 0; c < 3; ++c)
				t[c] = t[c] + (t[c] * s.m_flTint[c] - t[c]) * s.m_flTintSwitch;
		}
		positions[n].z += s.m_flHeight;
	}
}
