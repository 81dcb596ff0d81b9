// The node-level editing commands of a mesh node: component handles of the node's mesh, matrices and positions in
// the node's parent space, converted into mesh space before the editor mesh runs the operation in its own edit.
#include <mapdoclib/meshes/mapmesh.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

// The matrix arrives in the parent's space and is re-expressed in mesh space first. For a node
// turned 90 degrees about z, a move along the parent's x becomes a move along the mesh's negative
// y.
void CMapMesh::TransformEdges(const PolygonMeshHandleList_t& edges, const matrix3x4_t& m,
	const CDravikVertexBaseline* baseline)
{
	matrix3x4_t local;
	TransformMatrixToLocal(m, local);
	m_Mesh.ApplyTransformToEdges(edges, local, baseline, nullptr);
}

void CMapMesh::TransformFaces(const PolygonMeshHandleList_t& faces, const matrix3x4_t& m,
	const CDravikVertexBaseline* baseline)
{
	matrix3x4_t local;
	TransformMatrixToLocal(m, local);
	m_Mesh.ApplyTransformToFaces(faces, local, baseline, nullptr);
}

void CMapMesh::TransformVertices(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& m,
	const CDravikVertexBaseline* baseline)
{
	matrix3x4_t local;
	TransformMatrixToLocal(m, local);
	m_Mesh.ApplyTransformToVertices(vertices, local, baseline);
}

void CMapMesh::TransformVerticesIndividually(const PolygonMeshHandleList_t& vertices, const CUtlVector<matrix3x4_t>& m)
{
	CUtlVector<matrix3x4_t> local;
	TransformMatricesToLocal(m, local);
	m_Mesh.ApplyTransformsToVertices(vertices, local);
}

// The positions stay in parent space here; the inverse node matrix goes along with them so that
// the mesh can convert them itself.
void CMapMesh::SetVertexPositions(const PolygonMeshHandleList_t& vertices, const CUtlVector<Vector>& positions)
{
	matrix3x4_t inverse;
	GetInverseLocalMatrix(inverse);
	m_Mesh.SetVertexPositions(vertices, inverse, positions);
}

void CMapMesh::AssignMaterialToFaces(const PolygonMeshHandleList_t& faces, const char* material)
{
	m_Mesh.AssignMaterialToFaces(faces.Base(), faces.Count(), material);
}

void CMapMesh::GetFacesWithFlags(int32 mask, PolygonMeshHandleList_t& out) const
{
	m_Mesh.GetFacesWithFlags(mask, out);
}

void CMapMesh::ComputeFaceTextureParameters(const PolygonMeshHandleList_t& faces, int32 set, const matrix3x4_t& second,
	int32 axisMode, int32 axisFlags)
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.ComputeFaceTextureParameters(faces, set, local, second, axisMode, axisFlags);
}

void CMapMesh::DeleteEdges(const PolygonMeshHandleList_t& edges)
{
	// One scope around the loop makes the removal of the whole list a single edit. The face and
	// vertex versions below work the same way.
	CPolygonMeshScopedEdit edit(&m_Mesh, "DeleteEdges");
	for (const HalfEdgeHandle_t& edge : edges)
		m_Mesh.RemoveEdge(edge, true);
}

void CMapMesh::DeleteFaces(const PolygonMeshHandleList_t& faces)
{
	CPolygonMeshScopedEdit edit(&m_Mesh, "DeleteFaces");
	for (const FaceHandle_t& face : faces)
		m_Mesh.RemoveFace(face, true);
}

void CMapMesh::DeleteVertices(const PolygonMeshHandleList_t& vertices)
{
	CPolygonMeshScopedEdit edit(&m_Mesh, "DeleteVertices");
	for (const VertexHandle_t& vertex : vertices)
		m_Mesh.RemoveVertex(vertex, true);
}

// When out is given it is written on both paths: the welded edge on success, the invalid handle on
// failure. A failure is reported only for two edges of the same face; other failures show only in
// the return value.
bool CMapMesh::MergeEdges(const HalfEdgeHandle_t& a, const HalfEdgeHandle_t& b, float t, HalfEdgeHandle_t* out,
	IErrorListener* errors)
{
	CPolygonMeshScopedEdit edit(&m_Mesh, "MergeEdges");
	HalfEdgeHandle_t welded = POLYGONMESH_INVALID_HANDLE;
	if (m_Mesh.MergeEdges(a, b, t, &welded))
	{
		if (out)
			*out = welded;
		return true;
	}
	if (errors)
	{
		// The two edges lie on one face when a face of one side of a is a face of one side of b.
		const FaceHandle_t facesA[2] = {m_Mesh.GetHalfEdgeFace(a), m_Mesh.GetHalfEdgeFace(m_Mesh.GetHalfEdgeOpposite(a))};
		const FaceHandle_t facesB[2] = {m_Mesh.GetHalfEdgeFace(b), m_Mesh.GetHalfEdgeFace(m_Mesh.GetHalfEdgeOpposite(b))};
		bool shared = false;
		for (const FaceHandle_t& fa : facesA)
		{
			// The validity test matters because open edges have no face on one side. Faces {12,
			// invalid} and {15, invalid} would otherwise match on the invalid handle; {12,
			// invalid} and {invalid, 12} do share face 12.
			for (const FaceHandle_t& fb : facesB)
				shared = shared || (fa != POLYGONMESH_INVALID_HANDLE && fa == fb);
		}
		if (shared)
			ReportTransferError(errors, "Cannot merge open edges from the same face");
	}
	if (out)
		*out = POLYGONMESH_INVALID_HANDLE;
	return false;
}

// Returns true only if something was merged, but fills out either way. The distance is passed on
// as given, without conversion from parent space.
bool CMapMesh::MergeVertices(const PolygonMeshHandleList_t& vertices, float distance, bool average,
	PolygonMeshHandleList_t* out)
{
	CPolygonMeshScopedEdit edit(&m_Mesh, "MergeVertices");
	// Emptied before the input is read, so out must not be the same list as vertices.
	if (out)
		out->RemoveAll();
	// Nothing can merge with fewer than two vertices; the input is handed back so the caller still
	// has a valid result list.
	if (vertices.Count() < 2)
	{
		if (out)
			out->AddVectorToTail(vertices);
		return false;
	}
	PolygonMeshHandleList_t result;
	const int merged = m_Mesh.MergeVerticesWithinDistance(vertices, distance, true, average, &result);
	if (out)
		out->AddVectorToTail(result);
	return merged > 0;
}

// Unlike the matrices of the transform commands, the distance is not converted from parent space.
void CMapMesh::OffsetFaces(const PolygonMeshHandleList_t& faces, float distance)
{
	OffsetFacesAlongNormal(m_Mesh, faces, distance);
}

// Any nonzero set value turns the given bits on, zero turns them off.
void CMapMesh::SetFaceFlags(const PolygonMeshHandleList_t& faces, int32 bits, int32 set)
{
	::SetFaceFlags(m_Mesh, faces.Base(), faces.Count(), bits, set != 0);
}

void CMapMesh::SetLightmapScaleBias(const PolygonMeshHandleList_t& faces, int32 value)
{
	::SetLightmapScaleBias(m_Mesh, faces, value);
}

// The only command in this group that notifies the document itself after changing the mesh.
void CMapMesh::SetOverrideMaterial(const char* material)
{
	SetWholeMeshOverrideMaterial(m_Mesh, material);
	NotifyDocumentChanged(2);
}
