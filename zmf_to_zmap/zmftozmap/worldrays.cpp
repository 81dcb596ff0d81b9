// The world's meshes answer rays through their own hit test. Node origins and angles are world-space in a map
// document (a parent's transform does not carry its children), so the world's rays need no conversion.
#include "worldrays.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kRayCellSize = 256.0f;
// The hit test grows a mesh's bounds by one unit before it meets a ray; the grid grows them a little more.
constexpr float kRayCellMargin = 2.0f;
constexpr int64 kMaxMeshCells = 512;
constexpr int64 kMaxRayCells = 64;
constexpr double kCellLimit = double(1 << 20);

// The cube index of a coordinate, held to 21 bits so that three of them pack into one key; false for no number.
bool RayCellIndex(float value, int64& out)
{
	if (!std::isfinite(value))
		return false;
	const double cell = std::floor(double(value) / kRayCellSize);
	out = int64(std::clamp(cell, -kCellLimit, kCellLimit - 1.0));
	return true;
}

int64 RayCellKey(int64 x, int64 y, int64 z)
{
	const int64 bias = int64(kCellLimit);
	return ((x + bias) << 42) | ((y + bias) << 21) | (z + bias);
}

// The cube range of a box and how many cubes it holds; false when a corner is no number.
bool RayCellRange(const Vector& lo, const Vector& hi, int64 (&from)[3], int64 (&to)[3], int64& count)
{
	count = 1;
	for (int axis = 0; axis < 3; ++axis)
	{
		if (!RayCellIndex(lo[axis], from[axis]) || !RayCellIndex(hi[axis], to[axis]))
			return false;
		count *= to[axis] >= from[axis] ? to[axis] - from[axis] + 1 : 0;
	}
	return true;
}

bool IsPlayerClipFace(CMapMeshBase* mesh, const FaceHandle_t& face)
{
	static const CUtlStringToken s_PlayerClip("mapbuilder.playerclip");
	const CMaterialHandle material = mesh->GetMesh().GetFaceMaterial(face);
	return GetMaterialIntAttribute(material.Get(), s_PlayerClip, 0) != 0;
}
} // namespace

CZmfWorldSurfaces::CZmfWorldSurfaces(CMapDoc* doc, const CMapNode* ignore)
{
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!world)
		return;
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(node);
		if (!mesh || dynamic_cast<CMapStaticOverlay*>(node) || (ignore && (node == ignore || node->IsDescendantOf(ignore))))
			continue;
		m_Meshes.AddToTail(mesh);
	}
}

void CZmfWorldSurfaces::FileMeshes() const
{
	if (m_bFiled)
		return;
	m_bFiled = true;
	const Vector margin(kRayCellMargin, kRayCellMargin, kRayCellMargin);
	for (int i = 0; i < m_Meshes.Count(); ++i)
	{
		Vector mins, maxs;
		m_Meshes[i]->UpdateBounds(0);
		m_Meshes[i]->GetWorldBoundsMinsMaxs(mins, maxs);
		int64 from[3], to[3], count = 0;
		if (!RayCellRange(mins - margin, maxs + margin, from, to, count) || count > kMaxMeshCells)
		{
			m_Spanning.push_back(i);
			continue;
		}
		for (int64 x = from[0]; x <= to[0]; ++x)
			for (int64 y = from[1]; y <= to[1]; ++y)
				for (int64 z = from[2]; z <= to[2]; ++z)
					m_Cells[RayCellKey(x, y, z)].push_back(i);
	}
}

bool CZmfWorldSurfaces::GatherCandidates(const Vector& lo, const Vector& hi, std::vector<int>& out) const
{
	int64 from[3], to[3], count = 0;
	if (!RayCellRange(lo, hi, from, to, count) || count > kMaxRayCells)
		return false;
	FileMeshes();
	out = m_Spanning;
	for (int64 x = from[0]; x <= to[0]; ++x)
		for (int64 y = from[1]; y <= to[1]; ++y)
			for (int64 z = from[2]; z <= to[2]; ++z)
			{
				const auto cell = m_Cells.find(RayCellKey(x, y, z));
				if (cell != m_Cells.end())
					out.insert(out.end(), cell->second.begin(), cell->second.end());
			}
	// In the world's order, so that of two hits at the same distance the same one wins as when every mesh is asked.
	std::sort(out.begin(), out.end());
	out.erase(std::unique(out.begin(), out.end()), out.end());
	return true;
}

bool CZmfWorldSurfaces::Trace(const Vector& start, const Vector& delta, bool skipPlayerClip, ZmfWorldHit_t& out) const
{
	bool found = false;
	const Vector end = start + delta;
	const Vector lo(std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z));
	const Vector hi(std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z));
	std::vector<int> candidates;
	// A ray with no number in it is left to the hit test of every mesh, as it always was.
	const bool finite = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(start.z) &&
		std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z);
	const bool near = finite && GatherCandidates(lo, hi, candidates);
	const int count = near ? static_cast<int>(candidates.size()) : m_Meshes.Count();
	for (int c = 0; c < count; ++c)
	{
		CMapMeshBase* mesh = m_Meshes[near ? candidates[c] : c];
		DravikMeshHitTestQuery_t query;
		query.m_nFlags = DRAVIK_HITTEST_ALL_HITS;
		TraceRay_t& ray = query.m_Rays[query.m_Rays.AddToTail()];
		ray.m_vStart = Vector4D(start.x, start.y, start.z, 0.0f);
		ray.m_vDelta = Vector4D(delta.x, delta.y, delta.z, 0.0f);
		ray.m_vStartOffset = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
		if (!mesh->HitTestMesh(query))
			continue;
		for (const DravikMeshHitRecord_t& hit : query.m_Hits)
		{
			if (hit.m_flFraction < 0.0f || hit.m_flFraction > 1.0f || (found && hit.m_flFraction >= out.m_flFraction))
				continue;
			if (skipPlayerClip && IsPlayerClipFace(mesh, hit.m_hFace))
				continue;
			found = true;
			out.m_flFraction = hit.m_flFraction;
			out.m_vPoint = hit.m_vPoint;
			out.m_vNormal = hit.m_vNormal;
			NormalizeVectorInPlace(out.m_vNormal);
		}
	}
	return found;
}
