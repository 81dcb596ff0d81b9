// The mesh node's geometry gathering over the editor-mesh gather of mapmesh_gather.cpp.
#include "mapmesh_gather.h"

#include <mapdoclib/meshes/mapmeshbase.h>

// The mesh node's side --------------------------------------------------------------------------------------------

void CMapMeshBase::GatherMeshGeometry(const Vector& mins, const Vector& maxs, uint32 flags, const matrix3x4_t& matrix,
	const CLatticeDeformer* deformer, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
	CUtlVector<GatheredCornerData_t>* cornerData, CUtlVector<CMaterialHandle>* materials) const
{
	// Pending refresh work runs before the gather reads the mesh, and it runs even when no
	// position list is given.
	m_Mesh.RunDeferredRefresh();
	if (positions)
		GatherEditorMeshGeometry(m_Mesh, mins, maxs, flags, matrix, deformer, *positions, normals, cornerData, materials);
}

// Turns an optional query into the plain box and flag bits GatherMeshGeometry takes. With a null
// query, flags 0x1 become 0x9; flags 0 become 0x8, which still gathers nothing because the
// contributes bit is absent.
void CMapMeshBase::GatherGeometry(MapGeometryQuery_t* query, int32 flags, const matrix3x4_t& matrix, const void* deformer,
	void* positions, void* normals, void* cornerData, void* materials)
{
	// Without a query box nothing can be culled against it.
	const uint32 nFlags = uint32(flags) | (query ? 0u : uint32(MAPMESH_GATHER_NO_CULLING));
	const Vector mins = query ? query->m_vMins : Vector(0.0f, 0.0f, 0.0f);
	const Vector maxs = query ? query->m_vMaxs : Vector(0.0f, 0.0f, 0.0f);
	// A static_cast from void* checks nothing, so the caller must pass exactly these types; a null
	// list stays null.
	GatherMeshGeometry(mins, maxs, nFlags, matrix, static_cast<const CLatticeDeformer*>(deformer),
		static_cast<CUtlVector<Vector>*>(positions), static_cast<CUtlVector<Vector>*>(normals),
		static_cast<CUtlVector<GatheredCornerData_t>*>(cornerData), static_cast<CUtlVector<CMaterialHandle>*>(materials));
}
