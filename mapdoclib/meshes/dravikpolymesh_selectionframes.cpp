// Frames for the transform gizmo of a component selection: an origin and three axes whose third axis is the
// surface normal of the selection, for edges, faces and vertices, and the plane of a closed loop of open edges.
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/textureaxes.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/vmatrix.h>

namespace
{
// Z = N, X = normalize(N x D), Y = normalize(N x X); a zero vector stays zero.
void BuildFrame(const Vector& normal, const Vector& direction, const Vector& origin, matrix3x4_t& out)
{
	const Vector x = NormalizedVector(normal.Cross(direction));
	const Vector y = NormalizedVector(normal.Cross(x));
	MatrixFromAxesAndOrigin(origin, x, y, normal, out);
}

Vector FacePlaneNormal(const CPolygonMesh& mesh, const FaceHandle_t& hFace, const matrix3x4_t& transform)
{
	VPlane plane;
	mesh.ComputeFacePlane(hFace, transform, plane);
	return plane.m_Normal;
}
} // namespace

// The edge frame of a list whose first edge is hFirst, seen from face hFace (steps 3 to 5).
static void BuildEdgeFrame(const CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& edges,
                           const EdgeHandle_t& hFirst, const FaceHandle_t& hFace, const matrix3x4_t& transform,
                           matrix3x4_t& out)
{
	VertexHandle_t hStart, hEnd;
	mesh.GetEdgeVerticesInFace(hFirst, hFace, &hStart, &hEnd);
	Vector p0, p1;
	mesh.GetVertexPosition(hStart, transform, p0);
	mesh.GetVertexPosition(hEnd, transform, p1);
	const Vector direction = NormalizedVector(p0 - p1);

	Vector normal, origin;
	if (!mesh.GetOpenEdgeLoopPlane(edges, transform, normal, origin))
	{
		origin = (p0 + p1) * 0.5f;
		normal = FacePlaneNormal(mesh, hFace, transform);
	}
	BuildFrame(normal, direction, origin, out);
}

void CDravikPolyMesh::GetEdgeSelectionFrame(const PolygonMeshHandleList_t& edges, const matrix3x4_t& transform,
                                            matrix3x4_t* pOut) const
{
	if (!pOut)
		return;
	SetIdentityMatrix3x4(*pOut);
	if (edges.Count() == 0)
		return;

	FaceHandle_t hA, hB;
	GetEdgeFaces(edges[0], &hA, &hB);
	const bool bHaveA = m_Topology.IsFaceHandleValid(hA);
	const bool bHaveB = m_Topology.IsFaceHandleValid(hB);
	FaceHandle_t hFace = bHaveA ? hA : hB;
	if (bHaveA && bHaveB)
	{
		// The side the rest of the selection continues on.
		for (int i = 1; i < edges.Count(); ++i)
		{
			FaceHandle_t hFirst, hSecond;
			GetEdgeFaces(edges[i], &hFirst, &hSecond);
			if (hFirst == hA || hSecond == hA)
				break;
			if (hFirst == hB || hSecond == hB)
			{
				hFace = hB;
				break;
			}
		}
	}
	if (!m_Topology.IsFaceHandleValid(hFace))
		return;
	BuildEdgeFrame(*this, edges, edges[0], hFace, transform, *pOut);
}

void CDravikPolyMesh::GetFaceSelectionFrame(const PolygonMeshHandleList_t& faces, const matrix3x4_t& transform,
                                            matrix3x4_t* pOut) const
{
	if (!pOut)
		return;
	SetIdentityMatrix3x4(*pOut);
	if (faces.Count() == 0)
		return;

	MakeDeferredTextureAxisFit();
	const Vector4D* pAxisV =
	    HasTexcoordSet(0)
	        ? m_FaceData.GetStreamValues<Vector4D>(m_FaceData.GetStreamTable().GetStandardStream(PMSA_TEXTUREAXISV))
	        : nullptr;
	const int nFaceRecords = m_FaceData.GetElementCount();
	Vector normalSum(0.0f, 0.0f, 0.0f), centerSum(0.0f, 0.0f, 0.0f), axisSum(0.0f, 0.0f, 0.0f);
	Vector firstNormal(0.0f, 0.0f, 0.0f), firstAxis(0.0f, 0.0f, 0.0f), axis(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < faces.Count(); ++i)
	{
		const Vector normal = FacePlaneNormal(*this, faces[i], transform);
		normalSum += normal;
		Vector center;
		if (GetFaceCenter(faces[i], transform, center))
			centerSum += center;
		if (pAxisV)
		{
			// A face without face data repeats the axis of the face before it.
			const int nFace = GetFaceDataIndex(faces[i]);
			if (nFace >= 0 && nFace < nFaceRecords)
				axis = Vector(pAxisV[nFace].x, pAxisV[nFace].y, pAxisV[nFace].z);
			axisSum += axis;
		}
		if (i == 0)
		{
			firstNormal = normal;
			firstAxis = axis;
		}
	}

	Vector normal = normalSum, reference = axisSum;
	if (normalSum.Length() < 1.0f || axisSum.Length() < 1.0f)
	{
		normal = firstNormal;
		reference = firstAxis;
	}
	NormalizeVectorInPlace(normal);
	NormalizeVectorInPlace(reference);
	// Without a usable texture v axis (no texture-coordinate set 0, or an axis along the normal) the frame would have
	// zero X and Y; the v axis of the base texture projection of the normal stands in, so X and Y stay in the plane.
	if (normal.Cross(reference).LengthSqr() < 1e-12f)
	{
		Vector baseV;
		if (GetBaseTextureAxisVectors(PickBaseTextureAxis(normal), nullptr, nullptr, &baseV))
			reference = baseV;
	}
	BuildFrame(normal, reference, centerSum * (1.0f / float(faces.Count())), *pOut);
}

void CDravikPolyMesh::GetVertexSelectionFrame(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform,
                                              matrix3x4_t* pOut) const
{
	if (!pOut)
		return;
	SetIdentityMatrix3x4(*pOut);
	if (vertices.Count() == 0)
		return;

	PolygonMeshHandleList_t around, edges;
	CUtlVector<int> counts;
	ConvertVerticesToEdges(vertices.Base(), vertices.Count(), around, &counts);
	for (int i = 0; i < around.Count(); ++i)
	{
		if (i < counts.Count() && counts[i] == 2)
			edges.AddToTail(around[i]);
	}
	if (edges.Count() > 0)
	{
		GetEdgeSelectionFrame(edges, transform, pOut);
		return;
	}

	// A lone vertex: the edge of its stored outgoing half-edge, seen from that half-edge's own face when it has one.
	const HalfEdgeHandle_t hOutgoing = GetHalfEdgeOpposite(GetVertexIncomingHalfEdge(vertices[0]));
	if (!m_Topology.IsHalfEdgeValid(hOutgoing))
		return;
	FaceHandle_t hFace = GetHalfEdgeFace(hOutgoing);
	if (!m_Topology.IsFaceHandleValid(hFace))
		hFace = GetHalfEdgeFace(GetHalfEdgeOpposite(hOutgoing));
	if (!m_Topology.IsFaceHandleValid(hFace))
		return;
	PolygonMeshHandleList_t single;
	single.AddToTail(GetEdgeFromHalfEdge(hOutgoing));
	BuildEdgeFrame(*this, single, single[0], hFace, transform, *pOut);
	Vector origin;
	GetVertexPosition(vertices[0], transform, origin);
	pOut->SetColumn(3, origin);
}

bool CDravikPolyMesh::GetOpenEdgeLoopPlane(const PolygonMeshHandleList_t& edges, const matrix3x4_t& transform,
                                           Vector& normal, Vector& center) const
{
	normal = Vector(0.0f, 0.0f, 0.0f);
	if (edges.Count() < 2)
		return false;
	for (const EdgeHandle_t& hEdge : edges)
	{
		if (!IsOpenEdge(hEdge))
			return false;
	}
	if (OrderEdgesAsPathOrLoop(edges.Base(), edges.Count(), nullptr) != EDGECHAIN_LOOP)
		return false;

	VertexHandle_t hStart, hEnd;
	GetEdgeVertices(edges[0], &hStart, &hEnd);
	const HalfEdgeHandle_t hFirst = FindFaceHalfEdgeToVertex(hEnd, InvalidFaceHandle());
	if (!m_Topology.IsHalfEdgeValid(hFirst))
		return false;
	CUtlVector<Vector> points;
	const int nLimit = m_Topology.GetHalfEdgeCount();
	HalfEdgeHandle_t h = hFirst;
	for (int nSteps = 0; nSteps <= nLimit && m_Topology.IsHalfEdgeValid(h); ++nSteps)
	{
		Vector p;
		GetHalfEdgeVertexPosition(h, transform, p);
		points.AddToTail(p);
		h = GetHalfEdgeNext(h);
		if (h == hFirst)
			break;
	}
	Vector sum(0.0f, 0.0f, 0.0f);
	for (const Vector& p : points)
		sum += p;
	center = sum * (1.0f / float(points.Count()));
	float flConstant = 0.0f;
	PolygonNormalAndArea(points.Base(), points.Count(), normal, flConstant);
	return true;
}
