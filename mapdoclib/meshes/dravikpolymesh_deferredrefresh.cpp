// The whole-mesh refresh a build leaves for later. A brush is built and then, as a rule, moved as a whole to centre
// its pivot, and the move rebuilds every normal, tangent and the ray-trace data from scratch, and refits every
// face's texture axes when it locks the textures: what the build's close would make of them is overwritten unread.
// So the build's close only notes them, and they are made the first time anything could see them or change what
// they are made from (CPolygonMesh::RunDeferredRefresh), from the same data the build's close would have used. An
// edit that rebuilds all of them itself drops the note instead.
#include <mapdoclib/meshes/dravikmeshowner.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <meshutils/polymeshraytracedata.h>


bool CDravikPolyMesh::DeferProduct(uint8 nProduct)
{
	if (nProduct & DEFERRED_RAYTRACE)
	{
		const IDravikMeshOwner* pOwner = GetOwnerNode();
		if (!m_bRayTraceDataEnabled || (pOwner && pOwner->GetMeshActiveDeformer()))
			return false;
		m_nDeferredRayTraceStamp = CPolyMeshRayTraceData::ComputeChangeStamp(*this);
	}
	m_nDeferredProducts |= nProduct;
	m_bRefreshDeferred = true;
	return true;
}

void CDravikPolyMesh::MarkProductRebuilt(uint8 nProduct)
{
	m_nDeferredProducts &= uint8(~nProduct);
	if (m_nDeferredProducts == 0)
		m_bRefreshDeferred = false;
}

void CDravikPolyMesh::OnRunDeferredRefresh()
{
	// The fit first, as the build's close made it before the rest.
	RunDeferredTextureAxisFit();
	const uint8 nProducts = m_nDeferredProducts;
	m_nDeferredProducts = 0;
	m_bRefreshDeferred = false;
	if (nProducts & (DEFERRED_NORMALS | DEFERRED_TANGENTS))
	{
		PolygonMeshHandleList_t faces;
		m_Topology.GetAllFaces(faces);
		if (nProducts & DEFERRED_NORMALS)
			ComputeNormalsForFaces(faces.Base(), faces.Count());
		if (nProducts & DEFERRED_TANGENTS)
			ComputeTangentsForFaces(faces.Base(), faces.Count());
	}
	if (nProducts & DEFERRED_RAYTRACE)
		BuildDeferredRayTraceData();
}
