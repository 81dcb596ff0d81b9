// The record of path and cable drawing calls, kept per render context.
#include <mapdoclib/paths/pathdrawcalls.h>

#include <mapdoclib/meshes/mapmeshrenderdata.h>
#include <toolrenderutils/toolrender.h>

namespace
{
struct PathContextDrawing_t
{
	const CToolRenderContext* m_pContext = nullptr;
	CUtlVector<PathDrawCall_t*> m_Calls;
	int32 m_nLayer = 0;
	float m_flUnitsPerPixel = 1.0f;
	CUtlVector<const void*> m_PickingObjects;
};

CUtlVector<PathContextDrawing_t*>& PathDrawingTable()
{
	static CUtlVector<PathContextDrawing_t*> s_Table;
	return s_Table;
}

PathContextDrawing_t* FindPathDrawing(const CToolRenderContext* context, bool create)
{
	for (PathContextDrawing_t* entry : PathDrawingTable())
	{
		if (entry->m_pContext == context)
			return entry;
	}
	if (!create || !context)
		return nullptr;
	auto* entry = new PathContextDrawing_t;
	entry->m_pContext = context;
	PathDrawingTable().AddToTail(entry);
	return entry;
}

uint32 PackPathDrawColor(Color color)
{
	return uint32(color.r()) | uint32(color.g()) << 8 | uint32(color.b()) << 16 | uint32(color.a()) << 24;
}

PathDrawCall_t* AddPathDrawCall(CToolRenderContext* context, int32 kind, const Vector* points, int count,
	Color color = Color(255, 255, 255, 255))
{
	PathContextDrawing_t* drawing = FindPathDrawing(context, true);
	if (!drawing)
		return nullptr;
	if (kind != PathDrawCall_t::BEGIN_PICKING && kind != PathDrawCall_t::END_PICKING)
		context->SetColor(PackPathDrawColor(color));
	auto* call = new PathDrawCall_t;
	call->m_nKind = kind;
	call->m_Color = color;
	call->m_nRenderMode = context->GetTopRenderMode();
	call->m_flLineThickness = context->GetLineThickness();
	call->m_nLayer = drawing->m_nLayer;
	call->m_nRenderFlags = context->GetRenderFlags();
	call->m_bPicking = context->IsPickingEnabled();
	if (points && count > 0)
		call->m_Points.AddMultipleToTail(count, points);
	drawing->m_Calls.AddToTail(call);
	return call;
}
} // namespace

void PathDrawPolyline(CToolRenderContext* context, const Vector* points, int count, bool closed, Color color)
{
	if (PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::POLYLINE, points, count, color))
		call->m_bClosed = closed;
}

void PathDrawTube(CToolRenderContext* context, const Vector* points, int count, float startRadius, float endRadius,
	int sides, Color color)
{
	if (PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::TUBE, points, count, color))
	{
		call->m_flSize = startRadius;
		call->m_flEndRadius = endRadius;
		call->m_nSegments = sides;
	}
}

void PathDrawShape(CToolRenderContext* context, float size, int32 kind, Color color, const Vector& position,
	uint8 highlight, uint8 flag1, uint8 flag2)
{
	if (PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::SHAPE, &position, 1, color))
	{
		call->m_flSize = size;
		call->m_nShapeKind = kind;
		call->m_Flags[0] = highlight;
		call->m_Flags[1] = flag1;
		call->m_Flags[2] = flag2;
	}
}

void PathDrawSphere(CToolRenderContext* context, const Vector& center, float radius, int segments, Color color)
{
	if (PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::SPHERE, &center, 1, color))
	{
		call->m_flSize = radius;
		call->m_nSegments = segments;
	}
}

void PathDrawTriangles(CToolRenderContext* context, const Vector* corners, const Vector* normals, int cornerCount,
	Color color)
{
	PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::TRIANGLES, corners, cornerCount, color);
	if (call && normals && cornerCount > 0)
		call->m_Normals.AddMultipleToTail(cornerCount, normals);
}

void PathDrawPoints(CToolRenderContext* context, const Vector* points, int count, Color color)
{
	AddPathDrawCall(context, PathDrawCall_t::POINTS, points, count, color);
}

CMeshSceneObjectContainer* DrawRenderMeshWithTint(CToolRenderContext* context, const PathRenderMeshDesc_t& mesh)
{
	if (!context || mesh.m_nVertexCount <= 0 || mesh.m_nIndexCount <= 0 || !mesh.m_pVertexBuffer || !mesh.m_pIndexBuffer)
		return nullptr;
	PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::RENDER_MESH, nullptr, 0, mesh.m_Color);
	auto* container = new CMeshSceneObjectContainer;
	container->m_nBatchCount = 1;
	container->m_nRenderMode = context->GetTopRenderMode();
	container->m_Transform = mesh.m_Transform;
	container->m_Color = mesh.m_Color;
	container->m_nRenderFlags = mesh.m_nRenderFlags;
	container->SetTint(mesh.m_Color, 1.0f, 255);
	call->m_pMaterial = mesh.m_hMaterial;
	call->m_pContainer = container;
	call->m_Points.AddToTail(mesh.m_vMins);
	call->m_Points.AddToTail(mesh.m_vMaxs);
	context->AddSceneObjectContainer(container);
	return container;
}

void PathBeginPicking(CToolRenderContext* context, const void* hitTestObject)
{
	if (!context)
		return;
	context->BeginPicking(const_cast<void*>(hitTestObject));
	if (PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::BEGIN_PICKING, nullptr, 0))
		call->m_pObject = hitTestObject;
	FindPathDrawing(context, true)->m_PickingObjects.AddToTail(hitTestObject);
}

void PathEndPicking(CToolRenderContext* context)
{
	if (!context)
		return;
	PathContextDrawing_t* drawing = FindPathDrawing(context, true);
	const void* object = drawing->m_PickingObjects.Count() ? drawing->m_PickingObjects.Tail() : nullptr;
	if (drawing->m_PickingObjects.Count())
		drawing->m_PickingObjects.RemoveMultiple(drawing->m_PickingObjects.Count() - 1, 1);
	context->EndPicking();
	if (PathDrawCall_t* call = AddPathDrawCall(context, PathDrawCall_t::END_PICKING, nullptr, 0))
		call->m_pObject = object;
}

void PathSetDrawLayer(CToolRenderContext* context, int32 layer)
{
	if (PathContextDrawing_t* drawing = FindPathDrawing(context, layer != 0))
		drawing->m_nLayer = layer;
}

int32 PathGetDrawLayer(const CToolRenderContext* context)
{
	const PathContextDrawing_t* drawing = FindPathDrawing(context, false);
	return drawing ? drawing->m_nLayer : 0;
}

float GetWorldSizeOfPixels(const CToolRenderContext* context, int pixels, const Vector& /*point*/)
{
	const PathContextDrawing_t* drawing = FindPathDrawing(context, false);
	return float(pixels) * (drawing ? drawing->m_flUnitsPerPixel : 1.0f);
}

void SetWorldUnitsPerPixel(const CToolRenderContext* context, float units)
{
	if (PathContextDrawing_t* drawing = FindPathDrawing(context, true))
		drawing->m_flUnitsPerPixel = units;
}

const CUtlVector<PathDrawCall_t*>* GetPathDrawCalls(const CToolRenderContext* context)
{
	const PathContextDrawing_t* drawing = FindPathDrawing(context, false);
	return drawing ? &drawing->m_Calls : nullptr;
}

void ClearPathDrawCalls(const CToolRenderContext* context)
{
	CUtlVector<PathContextDrawing_t*>& table = PathDrawingTable();
	for (int i = 0; i < table.Count(); ++i)
	{
		if (table[i]->m_pContext != context)
			continue;
		for (PathDrawCall_t* call : table[i]->m_Calls)
		{
			delete call->m_pContainer;
			delete call;
		}
		delete table[i];
		table.Remove(i);
		return;
	}
}
