// The tile mesh's node pick: mesh faces where the tiles leave them visible, then the tiles shown on the faces.
#include <mapdoclib/tiles/maptilemesh.h>

#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <mathlib/viewcamera.h>
#include <toolrenderutils/hittestcontext.h>

void CMapTileMesh::HitTestNode(CHitTestContext* context)
{
	if (!context)
		return;
	// The flat views look through an orthographic camera.
	const CViewCamera* camera = context->GetCamera();
	const bool view2DTiles = camera && camera->m_flFOV == CViewCamera::kOrthographicFOV;
	const bool view2DFaces = context->HasFlag(HITTEST_PASS_THROUGH_INSTANCES) && view2DTiles;
	// One ray at a time, so that each face hit knows the ray it lies on.
	for (const SweptRay& ray : context->GetRays())
	{
		DravikMeshHitTestQuery_t query;
		TraceRay_t& trace = query.m_Rays[query.m_Rays.AddToTail()];
		trace.m_vStart = Vector4D(ray.m_Start.x, ray.m_Start.y, ray.m_Start.z, 0.0f);
		trace.m_vDelta = Vector4D(ray.m_Delta.x, ray.m_Delta.y, ray.m_Delta.z, 0.0f);
		trace.m_vStartOffset = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
		HitTestTileMesh(query, view2DFaces);
		for (const DravikMeshHitRecord_t& hit : query.m_Hits)
			context->AddHit(hit.m_flFraction, static_cast<IHitTestable*>(this), uint64(hit.m_hFace.GetIndex()),
				hit.m_vPoint, ray.m_Delta, 0, nullptr, 0);
	}
	HitTestTiles(context, view2DTiles);
}

void CMapTileMesh::HitTest(CHitTestContext* context)
{
	if (!context)
		return;
	const int before = context->GetHitCount();
	HitTestNode(context);
	// The tiles are not document nodes: a pick that lands on one selects the mesh that shows it.
	HitTestRecordList_t& hits = context->GetHits();
	for (int i = before; i < hits.Count(); ++i)
		hits[i].m_pObject = static_cast<IHitTestable*>(this);
}
