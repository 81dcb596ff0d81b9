// Provisional until the builder and drawing work lands: neutral answers for the mesh nodes' builder conversion,
// render data, drawing, geometry gathering and pivot centring.
#include <mapdoclib/meshes/mapmesh.h>

void CMapMeshBase::GatherGeometry(MapGeometryQuery_t*, int32, const matrix3x4_t&, const void*, void*, void*, void*,
	void*)
{
}

bool CMapMeshBase::ConvertMeshForBuilder(uint32, int32, void*)
{
	return false;
}

void CMapMeshBase::Render(void* callbackContext, CToolRenderContext* context)
{
	CMapNode::Render(callbackContext, context);
}

void CMapMeshBase::UpdateRenderData()
{
	m_nRenderBatchCount = 0;
}

void CMapMeshBase::DestroyRenderData()
{
	m_UntriangulatedFaces.RemoveAll();
}

void CMapMesh::CenterPivotOnMesh()
{
}
