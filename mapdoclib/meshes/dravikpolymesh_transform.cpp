// Moving geometry: the whole mesh, sets of vertices reached through vertices, edges or faces, one transform per
// vertex, a lattice deformation and the builder's in-place transform. They differ in what they do with the data
// hanging off the positions: displacement, normals, tangents and the cached subdivision bounds.
#include "dravikpatchsamples.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>

namespace
{
// Moves vertex positions inside a stream write that BeginWrite opens and EndStreamWrite closes at
// the end of the method; a null pointer means no write was opened, and that stream's loop is
// skipped. Edge and face sets are first turned into a vertex list and then end, like vertex sets,
// in TransformPositions. ApplyDeformer instead works on flat per-sample arrays gathered from the
// corners and written back through setters, while TransformInPlace turns normals and tangents
// along with the positions and opens no edit scope.
float ColumnLength(const matrix3x4_t& m, int nColumn)
{
	// Columns 0 to 2 are the images of the unit axes, so the length is the scale along that axis.
	// It carries no sign: a mirroring column (-2, 0, 0) gives 2.
	const Vector c = m.GetColumn(nColumn);
	return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

// Returns the stream's values opened for writing, or null when the stored type is not the expected
// one or the write is refused. The type is compared first, so a mismatch leaves no write open. The
// cast is unchecked, so T has to match nDataType.
template <class T>
T* BeginWrite(CPolygonMesh& mesh, CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, int nDataType)
{
	void* pValues = nullptr;
	if (GetStreamDataType(id) != nDataType || !mesh.BeginStreamWrite(data, id, &pValues))
		return nullptr;
	return static_cast<T*>(pValues);
}

// One value per corner in record order, a subdivided corner's value repeated once per patch sample, so the list
// lines up with the corner positions of the gathering and with the setter's subdivided layout.
template <class T> void GatherPerSampleValues(const CPolygonMesh& mesh, const T* pValues, CUtlVector<T>& out)
{
	const CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	out.RemoveAll();
	for (int i = 0; i < data.GetElementCount(); ++i)
	{
		// A count of 0 or less still gives one entry: three corners with counts 0, 4 and 0 give 1
		// + 4 + 1 = 6 entries.
		const int nSamples = GetSubdivisionBlockValueCount(data.GetSubdivisionLevel(i));
		for (int k = 0; k < (nSamples > 0 ? nSamples : 1); ++k)
			out.AddToTail(pValues[i]);
	}
}
} // namespace

void CDravikPolyMesh::ApplyTransform(const matrix3x4_t& transform)
{
	CPolygonMeshScopedEdit edit(this, "ApplyTransform");
	const PolygonMeshStreamId_t positionId = m_VertexData.m_Table.GetStandardStream(PMSA_POSITION);
	Vector* pPositions = BeginWrite<Vector>(*this, m_VertexData, positionId, POLYGONMESH_DATA_VEC3);
	if (pPositions)
	{
		for (int i = 0; i < m_VertexData.GetElementCount(); ++i)
			pPositions[i] = Matrix3x4TransformPoint(transform, pPositions[i]);
	}

	// The base grid is the transformed one now; the displacement keeps its size relative to the scaled mesh. A mesh
	// without a subdivided corner has no patch to keep.
	if (HasSubdivisionData())
	{
		// A pure rotation leaves these at 1, so the offsets below stay as read; a uniform scale of
		// 2 turns an offset (0, 0, 3) into (0, 0, 6).
		const Vector axisScale(ColumnLength(transform, 0), ColumnLength(transform, 1), ColumnLength(transform, 2));
		PolygonMeshHandleList_t halfEdges;
		m_Topology.GetAllHalfEdges(halfEdges);
		Vector base[MAX_PATCH_SAMPLES];
		Vector displaced[MAX_PATCH_SAMPLES];
		for (const HalfEdgeHandle_t& hCorner : halfEdges)
		{
			const int nSamples = GetPatchPositions(hCorner, base, displaced, MAX_PATCH_SAMPLES);
			if (nSamples <= 0)
				continue;
			for (int k = 0; k < nSamples; ++k)
			{
				const Vector offset = displaced[k] - base[k];
				displaced[k] = base[k] + Vector(offset.x * axisScale.x, offset.y * axisScale.y, offset.z * axisScale.z);
			}
			SetPatchDisplacementFromPositions(hCorner, displaced, nSamples);
		}
	}

	ResetSubdivisionBounds();
	MarkAllFacesChanged(POLYGONMESH_FACE_MOVED);
	if (pPositions)
		EndStreamWrite(m_VertexData, positionId);
}

void CDravikPolyMesh::ApplyTransformToVertices(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform,
                                               const CDravikVertexBaseline* pBaseline)
{
	CPolygonMeshScopedEdit edit(this, "ApplyTransformToVertices");
	TransformPositions(*this, vertices, transform, pBaseline);
}

// The vertex list is emptied before it is filled, so pOutVertices must not point at the edge list
// itself: the edges would be gone before the conversion reads them. With a null pOutVertices a
// local list takes its place.
void CDravikPolyMesh::ApplyTransformToEdges(const PolygonMeshHandleList_t& edges, const matrix3x4_t& transform,
                                            const CDravikVertexBaseline* pBaseline,
                                            PolygonMeshHandleList_t* pOutVertices)
{
	CPolygonMeshScopedEdit edit(this, "ApplyTransformToEdges");
	PolygonMeshHandleList_t localVertices;
	PolygonMeshHandleList_t& vertices = pOutVertices ? *pOutVertices : localVertices;
	vertices.RemoveAll();
	ConvertEdgesToVertices(edges.Base(), edges.Count(), vertices);
	ApplyTransformToVertices(vertices, transform, pBaseline);
}

void CDravikPolyMesh::ApplyTransformToFaces(const PolygonMeshHandleList_t& faces, const matrix3x4_t& transform,
                                            const CDravikVertexBaseline* pBaseline,
                                            PolygonMeshHandleList_t* pOutVertices)
{
	CPolygonMeshScopedEdit edit(this, "ApplyTransformToFaces");
	PolygonMeshHandleList_t localVertices;
	PolygonMeshHandleList_t& vertices = pOutVertices ? *pOutVertices : localVertices;
	vertices.RemoveAll();
	ConvertFacesToVertices(faces.Base(), faces.Count(), vertices);
	TransformPositions(*this, vertices, transform, pBaseline);
}

// Pairs vertices[i] with transforms[i] up to the end of the shorter list: 5 vertices with 3
// transforms move the first 3. A vertex listed twice takes both transforms, the second applied to
// the result of the first, because positions are read and written in place.
void CDravikPolyMesh::ApplyTransformsToVertices(const PolygonMeshHandleList_t& vertices,
                                                const CUtlVector<matrix3x4_t>& transforms)
{
	CPolygonMeshScopedEdit edit(this, "ApplyTransformsToVertices");
	const PolygonMeshStreamId_t positionId = m_VertexData.m_Table.GetStandardStream(PMSA_POSITION);
	Vector* pPositions = BeginWrite<Vector>(*this, m_VertexData, positionId, POLYGONMESH_DATA_VEC3);
	const int nCount = vertices.Count() < transforms.Count() ? vertices.Count() : transforms.Count();
	for (int i = 0; i < nCount && pPositions; ++i)
	{
		const int nData = GetVertexDataIndex(vertices[i]);
		if (nData >= 0)
			pPositions[nData] = Matrix3x4TransformPoint(transforms[i], pPositions[nData]);
	}
	MarkFacesAroundVerticesChanged(vertices.Base(), vertices.Count(), POLYGONMESH_FACE_MOVED);
	if (pPositions)
		EndStreamWrite(m_VertexData, positionId);
}

// Positions, normals and tangents become parallel arrays with one entry per patch sample, are
// deformed together and written back. Gathering and writing both use the identity matrix, so the
// arrays stay in mesh space and meshToWorld is left to the deformer.
void CDravikPolyMesh::ApplyDeformer(const matrix3x4_t& meshToWorld, const CLatticeDeformer& deformer)
{
	// Keeps no undo data: no change flags, no edit notification.
	CPolygonMeshScopedEdit edit(this, "ApplyDeformer", false, false);
	const PolygonMeshStreamId_t normalId = m_FaceVertexData.m_Table.GetStandardStream(PMSA_NORMAL);
	const PolygonMeshStreamId_t tangentId = m_FaceVertexData.m_Table.GetStandardStream(PMSA_TANGENT);

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<Vector> positions;
	PolygonMeshHandleList_t corners;
	GatherAllCornerGeometry(identity, &positions, nullptr, nullptr, &corners);

	CUtlVector<Vector> normals;
	const Vector* pNormals = m_FaceVertexData.GetStreamValues<Vector>(normalId);
	if (pNormals)
		GatherPerSampleValues(*this, pNormals, normals);
	CUtlVector<Vector4D> tangents;
	// The deformer call takes one stride, sizeof(Vector), for its three arrays, so the
	// four-component tangents go through a three-component copy while w stays behind in tangents.
	CUtlVector<Vector> tangentDirections;
	const Vector4D* pTangents = m_FaceVertexData.GetStreamValues<Vector4D>(tangentId);
	if (pTangents)
	{
		GatherPerSampleValues(*this, pTangents, tangents);
		tangentDirections.SetCount(tangents.Count());
		for (int i = 0; i < tangents.Count(); ++i)
			tangentDirections[i] = Vector(tangents[i].x, tangents[i].y, tangents[i].z);
	}

	const int nCount = positions.Count();
	// An array is handed over only when it has one entry per gathered position; otherwise the
	// deformer gets null for it and that stream is not written below.
	const bool bNormals = pNormals && normals.Count() == nCount;
	const bool bTangents = pTangents && tangentDirections.Count() == nCount;
	if (nCount > 0)
	{
		deformer.DeformVertexArrays(meshToWorld, int(sizeof(Vector)), nCount, &positions[0].x,
		                            bNormals ? &normals[0].x : nullptr, bTangents ? &tangentDirections[0].x : nullptr);
	}

	SetCornerPositions(corners.Base(), corners.Count(), identity, positions);

	PolygonMeshHandleList_t faces;
	m_Topology.GetAllFaces(faces);
	AdaptFacesToDisplacement(this, faces.Base(), faces.Count());

	if (bNormals)
		SetFaceVertexStreamData(normalId, normals.Count(), normals.Base(), 3);
	if (bTangents)
	{
		// w goes back unchanged beside the deformed direction, since the deformer was not given
		// it.
		for (int i = 0; i < tangents.Count(); ++i)
			tangents[i] =
			    Vector4D(tangentDirections[i].x, tangentDirections[i].y, tangentDirections[i].z, tangents[i].w);
		SetFaceVertexStreamData(tangentId, tangents.Count(), tangents.Base(), 4);
	}
}

// Unlike ApplyTransform it marks no faces and makes no call for displacement or subdivision
// bounds, so a caller that needs those has to see to them. The streams are handled independently:
// one that cannot be opened is skipped and the others are still transformed.
void CDravikPolyMesh::TransformInPlace(const matrix3x4_t& transform)
{
	const PolygonMeshStreamId_t positionId = m_VertexData.m_Table.GetStandardStream(PMSA_POSITION);
	Vector* pPositions = BeginWrite<Vector>(*this, m_VertexData, positionId, POLYGONMESH_DATA_VEC3);
	if (pPositions)
	{
		for (int i = 0; i < m_VertexData.GetElementCount(); ++i)
			pPositions[i] = Matrix3x4TransformPoint(transform, pPositions[i]);
	}
	const PolygonMeshStreamId_t normalId = m_FaceVertexData.m_Table.GetStandardStream(PMSA_NORMAL);
	Vector* pNormals = BeginWrite<Vector>(*this, m_FaceVertexData, normalId, POLYGONMESH_DATA_VEC3);
	if (pNormals)
	{
		// Directions take the matrix without its translation: moving the mesh by (10, 0, 0) shifts
		// the positions but leaves a normal (0, 0, 1) as it is.
		for (int i = 0; i < m_FaceVertexData.GetElementCount(); ++i)
			pNormals[i] = VectorRotate(pNormals[i], transform);
	}
	const PolygonMeshStreamId_t tangentId = m_FaceVertexData.m_Table.GetStandardStream(PMSA_TANGENT);
	Vector4D* pTangents = BeginWrite<Vector4D>(*this, m_FaceVertexData, tangentId, POLYGONMESH_DATA_VEC4);
	if (pTangents)
	{
		for (int i = 0; i < m_FaceVertexData.GetElementCount(); ++i)
		{
			const Vector t = VectorRotate(Vector(pTangents[i].x, pTangents[i].y, pTangents[i].z), transform);
			pTangents[i] = Vector4D(t.x, t.y, t.z, pTangents[i].w);
		}
	}
	if (pTangents)
		EndStreamWrite(m_FaceVertexData, tangentId);
	if (pNormals)
		EndStreamWrite(m_FaceVertexData, normalId);
	if (pPositions)
		EndStreamWrite(m_VertexData, positionId);
}
