// Turning the subdivision patches of faces into real faces: the polygon mesh's bake, then a weld of the new corners,
// soft new edges and fresh normals round them.
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <meshutils/polygonmeshedit.h>

void CDravikPolyMesh::BakeSubdivisionForFaces(const FaceHandle_t* pFaces, int nCount, bool bSplitIntoTriangles,
                                              PolygonMeshHandleList_t* pOutFaces)
{
	CPolygonMeshScopedEdit edit(this, "BakeSubdivisionForFaces");
	edit.GetRecord().SetFlags(1);
	PolygonMeshHandleList_t localFaces;
	PolygonMeshHandleList_t& faces = pOutFaces ? *pOutFaces : localFaces;
	faces.RemoveAll();
	PolygonMeshHandleList_t newEdges;
	BakeFaceSubdivision(pFaces, nCount, bSplitIntoTriangles, &faces, &newEdges);

	PolygonMeshHandleList_t vertices;
	ConvertFacesToVertices(faces.Base(), faces.Count(), vertices);
	MergeVerticesWithinDistance(vertices, 1e-6f, false, true, nullptr);
	// The weld may have merged some of them away: the edges are looked up again through their records.
	AssignSmoothingModeToEdges(newEdges, DRAVIK_EDGE_SOFT);
	if (m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL) != POLYGONMESH_INVALID_STREAM)
	{
		vertices.RemoveAll();
		ConvertFacesToVertices(faces.Base(), faces.Count(), vertices);
		ComputeNormalsAroundVertices(vertices.Base(), vertices.Count());
	}
}

void CDravikPolyMesh::BakeSubdivisionForAllFaces(bool bSplitIntoTriangles)
{
	PolygonMeshHandleList_t faces;
	m_Topology.GetAllFaces(faces);
	BakeSubdivisionForFaces(faces.Base(), faces.Count(), bSplitIntoTriangles, nullptr);
}
