// A displacement's grid as the four corner patches of the mesh builder, and the small-corner clean-up of the
// polygons handed to it.
#include <zmftozmap/dispquadrants.h>
#include <zmftozmap/dispcoreinfo.h>

#include <mapdoclib/meshes/mapmesh.h>

#include <algorithm>

namespace
{
constexpr int DISP_QUADRANT_CAPACITY = 289;

TexturePlaneVertex_t MakeDispVertexRecord(const DispVertex_t& v, bool multiblend)
{
	TexturePlaneVertex_t out;
	out.m_vPosition = v.m_vPosition;
	out.m_vTexcoord = v.m_vTexCoord;
	if (multiblend)
	{
		out.m_flTint[0] = v.m_Colors[0].x;
		out.m_flTint[1] = v.m_Colors[0].y;
		out.m_flTint[2] = v.m_Colors[0].z;
		out.m_vBlendParams = v.m_vMultiblend;
		out.m_vBlendParams1 = v.m_vAlphaBlend;
	}
	else
	{
		// No multiblend data: the tint stays white, as the vertex colours start, and the alpha drives every blend.
		out.m_flTint[0] = out.m_flTint[1] = out.m_flTint[2] = 1.0f;
		const float alpha = std::max(std::min(v.m_flAlpha, 255.0f) / 255.0f, 0.0f);
		out.m_vBlendParams = Vector4D(alpha, alpha, alpha, alpha);
	}
	return out;
}
} // namespace

int GetDisplacementQuadrantIndices(int power, int quadrant, int* indices, int capacity)
{
	if (power < 1 || power > 8 || quadrant < 0 || quadrant > 3 || !indices)
		return 0;
	const int n = 1 << power;
	const int side = n + 1;
	const int k = n / 2;
	const int count = (k + 1) * (k + 1);
	if (capacity < count)
		return 0;
	// Sample (i, j) of a corner's patch runs i towards the previous corner of the face and j towards the next one.
	// The face goes round the grid corners (0, 0), (0, N), (N, N), (N, 0) as (row, column).
	int out = 0;
	for (int i = 0; i <= k; ++i)
	{
		for (int j = 0; j <= k; ++j)
		{
			int row = 0, column = 0;
			switch (quadrant)
			{
			case 0:
				row = i;
				column = j;
				break;
			case 1:
				row = j;
				column = n - i;
				break;
			case 2:
				row = n - i;
				column = n - j;
				break;
			default:
				row = n - j;
				column = i;
				break;
			}
			indices[out++] = row * side + column;
		}
	}
	return out;
}

void ExtractDisplacementQuadrants(TexturePlanePolygon_t* face, const CCoreDispInfo* disp, bool useMultiblend)
{
	if (!face || !disp || face->m_Vertices.Count() != 4)
		return;
	const int power = disp->GetPower();
	// The grid must be whole before quadrants are taken from it: a power without tables or a vertex array of
	// another size would index past its end.
	if (power < DISP_MIN_POWER || power > DISP_MAX_POWER)
		return;
	const int side = (1 << power) + 1;
	const CUtlVector<DispVertex_t>& vertices = disp->GetVertices();
	if (vertices.Count() != side * side)
		return;
	face->m_nDisplacementPower = power;

	const bool multiblend = useMultiblend && disp->IsMultiblend();
	CUtlVector<TexturePlaneVertex_t> records;
	records.SetCount(vertices.Count());
	for (int i = 0; i < vertices.Count(); ++i)
		records[i] = MakeDispVertexRecord(vertices[i], multiblend);

	// The mesh builder finds the face corner the first patch belongs to from this point on the base face.
	face->m_vDisplacementStart = vertices[0].m_vFlatPosition;

	face->m_DisplacementCorners.RemoveAll();
	int indices[DISP_QUADRANT_CAPACITY];
	for (int q = 0; q < 4; ++q)
	{
		DisplacementCorner_t& corner = face->m_DisplacementCorners[face->m_DisplacementCorners.AddToTail()];
		const int count = GetDisplacementQuadrantIndices(power, q, indices, DISP_QUADRANT_CAPACITY);
		corner.EnsureCapacity(count);
		for (int i = 0; i < count; ++i)
			corner.AddToTail(records[indices[i]]);
	}
}

void RemoveDegenerateCorners(CUtlVector<TexturePlaneVertex_t>& corners)
{
	int j = 0;
	while (j < corners.Count())
	{
		const int n = corners.Count();
		const Vector& p = corners[(j + n - 1) % n].m_vPosition;
		const Vector& c = corners[j].m_vPosition;
		const Vector& q = corners[(j + 1) % n].m_vPosition;
		const float area = 0.5f * CrossProduct(c - p, q - p).Length();
		if (area < 1.0f)
			corners.Remove(j);
		else
			++j;
	}
}
