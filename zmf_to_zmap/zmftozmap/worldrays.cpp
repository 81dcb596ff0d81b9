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

namespace
{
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

bool CZmfWorldSurfaces::Trace(const Vector& start, const Vector& delta, bool skipPlayerClip, ZmfWorldHit_t& out) const
{
	bool found = false;
	for (CMapMeshBase* mesh : m_Meshes)
	{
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
