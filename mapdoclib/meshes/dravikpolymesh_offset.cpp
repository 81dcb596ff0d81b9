// Pushing or pulling faces along their own normals: every listed face ends in its plane moved by the distance, and a
// vertex shared by several listed faces goes to where the moved planes meet. Only positions change.
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>

void OffsetFacesAlongNormal(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& faces, float flDistance)
{
	CPolygonMeshScopedEdit edit(&mesh, "OffsetFacesAlongNormal");
	const CHalfEdgeMesh& topology = mesh.m_Topology;

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<VPlane> planes;
	planes.SetCount(faces.Count());
	for (int i = 0; i < faces.Count(); ++i)
	{
		mesh.ComputeFacePlane(faces[i], identity, planes[i]);
		planes[i].m_Dist += flDistance;
	}

	const PolygonMeshStreamId_t id = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pValues = nullptr;
	if (GetStreamDataType(id) != POLYGONMESH_DATA_VEC3 || !mesh.BeginStreamWrite(mesh.m_VertexData, id, &pValues))
		return;
	Vector* pPositions = static_cast<Vector*>(pValues);
	CUtlVector<Vector> moved;
	moved.CopyArray(pPositions, mesh.m_VertexData.GetElementCount());

	// Walks the target vertices of a face's half-edges from its first one; a damaged loop ends after one lap's worth.
	auto forEachCornerVertex = [&](const FaceHandle_t& hFace, auto&& visit)
	{
		const HalfEdgeHandle_t hFirst = topology.GetFaceHalfEdge(hFace);
		HalfEdgeHandle_t h = hFirst;
		for (int nSteps = 0; topology.IsHalfEdgeValid(h) && nSteps < topology.GetHalfEdgeCount(); ++nSteps)
		{
			const int nData = mesh.GetVertexDataIndex(topology.GetHalfEdgeVertex(h));
			if (nData >= 0)
				visit(nData);
			h = topology.GetHalfEdgeNext(h);
			if (h == hFirst)
				break;
		}
	};

	for (int i = 0; i < faces.Count(); ++i)
	{
		const Vector step = planes[i].m_Normal * flDistance;
		forEachCornerVertex(faces[i], [&](int nData) { moved[nData] += step; });
	}

	// Each accumulated move is pulled back onto the moved planes it overshoots.
	for (int i = 0; i < faces.Count(); ++i)
	{
		const VPlane& plane = planes[i];
		forEachCornerVertex(faces[i],
		                    [&](int nData)
		                    {
			                    const Vector& p = pPositions[nData];
			                    const Vector q = moved[nData];
			                    const float flSideP = DotProduct(plane.m_Normal, p) - plane.m_Dist;
			                    const float flSideQ = DotProduct(plane.m_Normal, q) - plane.m_Dist;
			                    if (std::fabs(flSideP - flSideQ) >= 0.001f)
			                    {
				                    const float t = -flSideP / (flSideQ - flSideP);
				                    if (t >= 0.0f && t <= 1.0f)
					                    moved[nData] = p + (q - p) * t;
			                    }
			                    else if (std::fabs(flSideP) < 0.001f)
			                    {
				                    moved[nData] = p;
			                    }
		                    });
	}

	PolygonMeshHandleList_t vertices;
	mesh.ConvertFacesToVertices(faces.Base(), faces.Count(), vertices);
	for (const VertexHandle_t& hVertex : vertices)
	{
		const int nData = mesh.GetVertexDataIndex(hVertex);
		if (nData >= 0)
			pPositions[nData] = moved[nData];
	}
	mesh.MarkFacesAroundVerticesChanged(vertices.Base(), vertices.Count(), POLYGONMESH_FACE_MOVED);
	mesh.EndStreamWrite(mesh.m_VertexData, id);
}
