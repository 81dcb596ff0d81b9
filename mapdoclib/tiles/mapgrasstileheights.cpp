// Height sampling of a grass tile: a grid tile traces against the tiles of its own cell, a stand-alone tile traces
// the world's geometry in one batch, ignoring entities and other grass tiles. With fitBox the box is moved and
// shrunk onto the ground found, and heights become heights above the bottom of the box.
#include <mapdoclib/tiles/mapgrasstile.h>

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mapdoclib/tiles/maptilegrid.h>

#include <algorithm>

namespace
{
// The node a ray-trace owner stands for: the node itself, or the owner of a helper.
CMapNode* GrassTraceOwnerNode(IRaytraceEnvironmentOwner* owner)
{
	if (!owner)
		return nullptr;
	if (auto* node = dynamic_cast<CMapNode*>(owner))
		return node;
	if (auto* helper = dynamic_cast<CBaseHelper*>(owner))
		return helper->GetOwnerNode();
	return nullptr;
}

// Grass does not grow on entities nor on other grass tiles.
bool IsIgnoredGrassGround(CMapWorld* world, const RayTraceHit& hit)
{
	CMapNode* node = GrassTraceOwnerNode(world->FindRaytraceOwnerOfInstance(hit.m_pInstance));
	return node && (node->AsMapEntity() || node->IsKindOfMapClass("CMapGrassTile"));
}
} // namespace

void CMapGrassTile::UpdateHeights(CMapTileGrid* grid, int cellIndex, bool fitBox)
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	const float scaleZ = GetScales().z;
	const float top = scaleZ * 0.5f;
	const float bottom = -scaleZ * 0.5f;
	m_Heights.SetCount(kGrassTileSampleCount);

	Vector points[kGrassTileSampleCount];
	for (int i = 0; i < kGrassTileSampleCount; ++i)
	{
		const Vector2D xy = GetSampleLocalPosition(i);
		points[i] = Matrix3x4TransformPoint(local, Vector(xy.x, xy.y, top));
	}

	if (grid && cellIndex >= 0)
	{
		// Four rays a little apart around each sample, so a seam between two faces does not let a sample through.
		static const Vector2D s_Offsets[4] = {{0.01f, 0.01f}, {0.01f, -0.01f}, {-0.01f, 0.01f}, {-0.01f, -0.01f}};
		const Vector down(0.0f, 0.0f, -scaleZ);
		for (int i = 0; i < kGrassTileSampleCount; ++i)
		{
			CHitTestContext context;
			for (const Vector2D& offset : s_Offsets)
				context.AddRay(points[i] + Vector(offset.x, offset.y, 0.0f), down);
			grid->HitTestCell(cellIndex, &context);
			float d = kGrassTileNoHeight;
			for (const HitTestRecord_t& hit : context.GetHits())
				d = std::min(d, hit.m_flDistance * scaleZ);
			m_Heights[i] = d;
		}
	}
	else
	{
		for (float& h : m_Heights)
			h = kGrassTileNoHeight;
		if (CMapWorld* world = GetWorld())
		{
			CWorldTraceHitLists lists;
			world->TraceHitLists(-local.GetColumn(2), points, kGrassTileSampleCount, 1.0f, 0, 0, lists);
			for (int i = 0; i < kGrassTileSampleCount; ++i)
			{
				for (int j = 0; j < lists.GetHitCount(i); ++j)
				{
					const RayTraceHit& hit = lists.GetHit(i, j);
					if (!IsIgnoredGrassGround(world, hit))
						m_Heights[i] = std::min(m_Heights[i], hit.m_flHitDistance);
				}
			}
		}
	}

	float dmin = kGrassTileNoHeight;
	float dmax = -kGrassTileNoHeight;
	bool valid = false;
	for (float d : m_Heights)
	{
		if (d < kGrassTileNoHeight)
		{
			valid = true;
			dmin = std::min(dmin, d);
			dmax = std::max(dmax, d);
		}
	}
	m_bValidGrassTile = valid;

	if (valid)
	{
		float reference = scaleZ;
		if (fitBox)
		{
			const float shift = ((top - dmax) + (top - dmin)) * 0.5f - (top + bottom) * 0.5f;
			StorePointOrigin(GetOrigin() + local.GetColumn(2) * shift);
			StorePointScales(Vector(kGrassTileSize, kGrassTileSize, dmax - dmin + 16.0f));
			reference = dmax + 8.0f;
			MarkBoundsDirty();
		}
		for (float& h : m_Heights)
		{
			if (h < kGrassTileNoHeight)
				h = reference - h;
		}
		m_nGrassRenderFlags |= 1u;
	}
	MarkRenderDirty(1);
}
