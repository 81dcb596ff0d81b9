// The world's meshes answer rays through their own hit test (rays in each mesh's parent space); the ancestors'
// transforms carry the rays down and the hits back up.
#include "worldrays.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

namespace
{
// The transform from a node's space into the world's (the product of its ancestors' local matrices).
void NodeSpaceToWorld(CMapNode* node, CMapNode* world, matrix3x4_t& out)
{
	SetIdentityMatrix3x4(out);
	for (CMapNode* n = node; n && n != world; n = n->GetParent())
	{
		matrix3x4_t local, combined;
		n->GetLocalMatrix(local);
		ConcatMatrices3x4(local, out, combined);
		out = combined;
	}
}

bool IsPlayerClipFace(CMapMeshBase* mesh, const FaceHandle_t& face)
{
	static const CUtlStringToken s_PlayerClip("mapbuilder.playerclip");
	const CMaterialHandle material = mesh->GetMesh().GetFaceMaterial(face);
	return GetMaterialIntAttribute(material.Get(), s_PlayerClip, 0) != 0;
}
} // namespace

bool TraceZmfWorldRay(CMapDoc* doc, const Vector& start, const Vector& delta, bool skipPlayerClip,
	ZmfWorldHit_t& out)
{
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!world)
		return false;
	bool found = false;
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(node);
		if (!mesh || dynamic_cast<CMapStaticOverlay*>(node))
			continue;
		matrix3x4_t parentToWorld, worldToParent;
		NodeSpaceToWorld(mesh->GetParent(), world, parentToWorld);
		InvertAffineMatrix3x4(parentToWorld, worldToParent);
		const Vector localStart = Matrix3x4TransformPoint(worldToParent, start);
		const Vector localDelta = Matrix3x4TransformPoint(worldToParent, start + delta) - localStart;

		DravikMeshHitTestQuery_t query;
		query.m_nFlags = DRAVIK_HITTEST_ALL_HITS;
		TraceRay_t& ray = query.m_Rays[query.m_Rays.AddToTail()];
		ray.m_vStart = Vector4D(localStart.x, localStart.y, localStart.z, 0.0f);
		ray.m_vDelta = Vector4D(localDelta.x, localDelta.y, localDelta.z, 0.0f);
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
			out.m_vPoint = Matrix3x4TransformPoint(parentToWorld, hit.m_vPoint);
			out.m_vNormal = Matrix3x4RotateVector(parentToWorld, hit.m_vNormal);
			NormalizeVectorInPlace(out.m_vNormal);
		}
	}
	return found;
}
