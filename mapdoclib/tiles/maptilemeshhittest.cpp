// The tile mesh's node pick: mesh faces where the tiles leave them visible, then the tiles shown on the faces.
#include <mapdoclib/tiles/maptilemesh.h>

#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <toolrenderutils/toolhittest.h>

void CMapTileMesh::HitTestNode(CHitTestContext* context)
{
	if (!context)
		return;
	// The flat views are any view kind but the perspective one.
	const bool view2DTiles = context->GetViewKind() != 0;
	const bool view2DFaces = context->HasFlag(HITTEST_PASS_THROUGH_INSTANCES) && view2DTiles;
	// One ray at a time, so that each face hit knows the ray it lies on.
	for (const MapHitRay_t& ray : context->GetRays())
	{
		DravikMeshHitTestQuery_t query;
		TraceRay_t& trace = query.m_Rays[query.m_Rays.AddToTail()];
		trace.m_vStart = Vector4D(ray.m_vStart.x, ray.m_vStart.y, ray.m_vStart.z, 0.0f);
		trace.m_vDelta = Vector4D(ray.m_vDelta.x, ray.m_vDelta.y, ray.m_vDelta.z, 0.0f);
		trace.m_vStartOffset = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
		HitTestTileMesh(query, view2DFaces);
		for (const DravikMeshHitRecord_t& hit : query.m_Hits)
			context->AddHit(hit.m_flFraction, static_cast<IHitTestable*>(this), uint64(hit.m_hFace.GetIndex()),
				hit.m_vPoint, ray.m_vDelta, 0, nullptr, 0);
	}
	HitTestTiles(context, view2DTiles);
}

void CMapTileMesh::HitTest(CToolHitTestContext* context)
{
	if (!context)
		return;
	CHitTestContext query(context->GetRayStart(), context->GetRayDelta());
	HitTestNode(&query);
	// The tiles are not document nodes: a pick that lands on one selects the mesh that shows it.
	for (const MapHitRecord_t& hit : query.GetHits())
		context->AddHit(static_cast<IHitTestable*>(this), hit.m_flDistance);
}
