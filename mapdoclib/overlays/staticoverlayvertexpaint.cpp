// Vertex paint of an overlay instance: every projected vertex takes the mean of the painted points nearest to it,
// searched in boxes that double in size until one holds a painted point.
#include <mapdoclib/overlays/staticoverlayinstancedata.h>

#include <mathlib/colorconversion.h>
#include <plinth0/vertexkdtree.h>

#include <cmath>

namespace
{
// Edges of the search boxes: 1/32 doubled up to 32, eleven sizes at most.
constexpr float kPaintFirstBoxEdge = 1.0f / 32.0f;
constexpr float kPaintLastBoxEdge = 32.0f;
} // namespace

bool CStaticOverlayInstanceData::ApplyVertexPaint(int32 count, const Vector4D* colors, const Vector* positions)
{
	if (!positions || !colors || count <= 0)
		return false;
	static_assert(sizeof(Vector) == 3 * sizeof(float), "painted positions are rows of three floats");
	CVertexKDTree tree;
	tree.BuildMidpoint(&positions[0].x, count, 3);

	CUtlVector<int> found;
	for (StaticOverlayPolygonGroup_t* group : m_Groups)
	{
		group->m_PaintColors.SetCount(group->m_Positions.Count());
		group->m_bRenderDirty = true;
		for (int v = 0; v < group->m_Positions.Count(); ++v)
		{
			const Vector& p = group->m_Positions[v];
			Vector4D encoded(0.0f, 0.0f, 0.0f, 0.0f);
			for (float edge = kPaintFirstBoxEdge; edge <= kPaintLastBoxEdge; edge *= 2.0f)
			{
				const float half = edge * 0.5f;
				const Vector lo = p - Vector(half, half, half);
				const Vector hi = p + Vector(half, half, half);
				tree.FindVertsInBox(&lo.x, &hi.x, found);
				if (found.IsEmpty())
					continue;
				Vector4D sum(0.0f, 0.0f, 0.0f, 0.0f);
				for (int row : found)
				{
					// A stored channel that is no number would spoil the whole mean (and the vertex buffer): it
					// counts as 0, the point still counts.
					const Vector4D& c = colors[row];
					sum = sum + Vector4D(std::isnan(c.x) ? 0.0f : c.x, std::isnan(c.y) ? 0.0f : c.y,
									std::isnan(c.z) ? 0.0f : c.z, 0.0f);
				}
				const float scale = 1.0f / float(found.Count());
				EncodeRGBMColor(encoded, Vector(sum.x * scale, sum.y * scale, sum.z * scale));
				break;
			}
			group->m_PaintColors[v] = encoded;
		}
	}
	return true;
}
