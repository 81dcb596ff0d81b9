// The per-record triangle store of a mesh without subdivision data: one triangulation of every face, then copies.
#include <meshutils/polygonmeshfacetriangles.h>

#include "polygonmeshtriangulation_internal.h"

using namespace PolygonMeshTriangulation;

// Triangulates all valid faces of a mesh once and then serves any selection of face records by
// copying. Build stores positions and source records per triangle corner, with m_FirstCorner
// marking where each face record's corners begin; Triangulate copies those ranges and reads
// normals from the mesh it is given. After a failed Build the arrays are empty, so Triangulate
// finds no range and returns 0.
bool CPolygonMeshFaceTriangles::Build(const CPolygonMesh& mesh)
{
	m_FirstCorner.RemoveAll();
	m_Positions.RemoveAll();
	m_CornerRecords.RemoveAll();
	int nPositions = 0;
	if (mesh.HasSubdivisionData() || !PolygonMeshInternal::GetPositions(mesh, &nPositions))
		return false;

	const CPolygonMeshComponentData& faceData = mesh.m_FaceData;
	const int nRecords = faceData.GetElementCount();
	CUtlVector<FaceHandle_t> faces;
	CUtlVector<int32> recordOfFace;
	faces.EnsureCapacity(nRecords);
	recordOfFace.EnsureCapacity(nRecords);
	for (int r = 0; r < nRecords; ++r)
	{
		if (!mesh.m_Topology.IsFaceHandleValid(faceData.m_Owners[r]))
			continue;
		faces.AddToTail(faceData.m_Owners[r]);
		recordOfFace.AddToTail(r);
	}
	CUtlVector<int32> triangleFaces;
	const int nTriangles = TriangulateFacesWithSources(mesh, faces.Base(), faces.Count(), &m_Positions, nullptr,
		nullptr, nullptr, &triangleFaces, &m_CornerRecords);

	// A plain face's triangles come out together and in face order.
	m_FirstCorner.SetCount(nRecords + 1);
	int t = 0;
	for (int r = 0, f = 0; r < nRecords; ++r)
	{
		m_FirstCorner[r] = 3 * t;
		// A record without a valid face gets an empty range. With records 0 and 2 valid and
		// holding two triangles and one, m_FirstCorner becomes 0, 6, 6, 9.
		if (f < recordOfFace.Count() && recordOfFace[f] == r)
		{
			while (t < nTriangles && triangleFaces[t] == f)
				++t;
			++f;
		}
	}
	m_FirstCorner[nRecords] = 3 * t;
	return true;
}

int CPolygonMeshFaceTriangles::Triangulate(const CPolygonMesh& mesh, const int* pRecords, int nCount,
	CUtlVector<Vector>& positions, CUtlVector<Vector>* pNormals) const
{
	int nCorners = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int r = pRecords[i];
		if (r >= 0 && r + 1 < m_FirstCorner.Count())
			nCorners += m_FirstCorner[r + 1] - m_FirstCorner[r];
	}
	const CPolygonMeshComponentData& fvData = mesh.m_FaceVertexData;
	const int nFaceVertexRecords = fvData.GetElementCount();
	// When the mesh has no such normals, the caller's list comes back empty rather than filled
	// with zeros.
	const Vector* pCornerNormals = pNormals ? GetStandardValues<Vector>(fvData, PMSA_NORMAL, POLYGONMESH_DATA_VEC3) : nullptr;
	positions.SetCount(nCorners);
	if (pNormals)
	{
		pNormals->RemoveAll();
		if (pCornerNormals)
			pNormals->SetCount(nCorners);
	}
	int nAt = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int r = pRecords[i];
		if (r < 0 || r + 1 >= m_FirstCorner.Count())
			continue;
		for (int c = m_FirstCorner[r]; c < m_FirstCorner[r + 1]; ++c, ++nAt)
		{
			positions[nAt] = m_Positions[c];
			if (pCornerNormals)
			{
				// The index was stored by Build but the normals belong to the mesh passed now, so
				// it is checked against the current record count.
				const int nRecord = m_CornerRecords[c];
				(*pNormals)[nAt] = nRecord >= 0 && nRecord < nFaceVertexRecords ? pCornerNormals[nRecord] : Vector(0, 0, 0);
			}
		}
	}
	return nCorners / 3;
}
