// Per-face and per-edge writes: the material of faces, baking the whole-mesh override into the faces and the hard or
// soft mode of edges.
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <meshutils/polygonmeshedit.h>

void CDravikPolyMesh::AssignMaterialToFaces(const FaceHandle_t* pFaces, int nCount, const char* pszMaterialName)
{
	CPolygonMeshScopedEdit edit(this, "AssignMaterialToFaces");
	const int nMaterial = FindOrAddMaterial(pszMaterialName);
	const PolygonMeshStreamId_t id = m_FaceData.m_Table.GetStandardStream(PMSA_MATERIALINDEX);
	void* pValues = nullptr;
	const bool bOpen = GetStreamDataType(id) == POLYGONMESH_DATA_INT && BeginStreamWrite(m_FaceData, id, &pValues);
	if (bOpen)
	{
		int* pIndices = static_cast<int*>(pValues);
		for (int i = 0; i < nCount; ++i)
		{
			const int nData = GetFaceDataIndex(pFaces[i]);
			if (nData >= 0)
				pIndices[nData] = nMaterial;
		}
	}
	if (nCount > 0)
		MarkFacesChanged(pFaces, nCount, DRAVIK_FACE_CHANGE_MATERIAL);
	if (bOpen)
		EndStreamWrite(m_FaceData, id);
	RefreshMaterials(m_bLoadMaterials);
}

void CDravikPolyMesh::BakeWholeMeshOverrideMaterial()
{
	CPolygonMeshScopedEdit edit(this, "BakeWholeMeshOverrideMaterial");
	const char* pszOverride = m_OverrideMaterialName.Get();
	if (!pszOverride || !*pszOverride)
		return;
	PolygonMeshHandleList_t faces;
	m_Topology.GetAllFaces(faces);
	// The name is copied: the refresh inside may touch the override's storage.
	const CUtlString name(pszOverride);
	AssignMaterialToFaces(faces.Base(), faces.Count(), name.Get());
}

void CDravikPolyMesh::AssignSmoothingModeToEdges(const PolygonMeshHandleList_t& edges, int nMode)
{
	CPolygonMeshScopedEdit edit(this, "AssignSmoothingModeToEdges");
	const PolygonMeshStreamId_t id = m_EdgeData.m_Table.GetStandardStream(PMSA_FLAGS);
	void* pValues = nullptr;
	// Without the stream no flag changes, but the faces are still told their smoothing may have.
	const bool bOpen = GetStreamDataType(id) == POLYGONMESH_DATA_INT && BeginStreamWrite(m_EdgeData, id, &pValues);
	int* pFlags = static_cast<int*>(pValues);
	for (const HalfEdgeHandle_t& h : edges)
	{
		const int nData = bOpen ? GetEdgeDataIndex(h) : -1;
		if (nData < 0)
			continue;
		int nFlags = pFlags[nData] & ~(DRAVIK_EDGE_HARD | DRAVIK_EDGE_SOFT);
		if (nMode == DRAVIK_EDGE_SOFT)
			nFlags |= DRAVIK_EDGE_SOFT;
		else if (nMode == DRAVIK_EDGE_HARD)
			nFlags |= DRAVIK_EDGE_HARD;
		pFlags[nData] = nFlags;
	}
	PolygonMeshHandleList_t vertices;
	ConvertEdgesToVertices(edges.Base(), edges.Count(), vertices);
	MarkFacesAroundVerticesChanged(vertices.Base(), vertices.Count(), POLYGONMESH_FACE_SMOOTHING);
	if (bOpen)
		EndStreamWrite(m_EdgeData, id);
}
