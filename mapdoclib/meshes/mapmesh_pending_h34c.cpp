// Provisional until the builder and drawing work lands: neutral answers for the mesh nodes' builder conversion,
// render data, drawing, geometry gathering and pivot centring.
#include <mapdoclib/meshes/mapmesh.h>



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
