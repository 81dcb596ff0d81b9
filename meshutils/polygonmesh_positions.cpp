// Positions of vertices and face rings, optionally carried through a 3x4 transform, and face planes.
#include "polygonmesh_internal.h"

#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>

using namespace PolygonMeshInternal;

// The result is the zero vector unless both the position array and the vertex's entry in it are
// found, so a caller cannot tell a miss from a vertex that really lands on the origin.
void CPolygonMesh::GetVertexPosition(const VertexHandle_t& h, const matrix3x4_t& transform, Vector& out) const
{
	out = Vector(0, 0, 0);
	int nPositions;
	const Vector* pPositions = GetPositions(*this, &nPositions);
	if (!pPositions)
		return;
	if (const Vector* p = GetVertexPositionPtr(*this, pPositions, nPositions, h))
		out = Matrix3x4TransformPoint(transform, *p);
}

// This is the vertex the half-edge points to; the one it starts from is the vertex of its
// opposite.
void CPolygonMesh::GetHalfEdgeVertexPosition(const HalfEdgeHandle_t& h, const matrix3x4_t& transform, Vector& out) const
{
	GetVertexPosition(GetHalfEdgeVertex(h), transform, out);
}

// pOut needs room for nCount entries and stays parallel to pVertices: a vertex without a position
// gets zero in its own slot and the call still returns true. False means there is no position
// array, and pOut is then untouched.
bool CPolygonMesh::GetVertexPositions(const VertexHandle_t* pVertices, int nCount, const matrix3x4_t& transform, Vector* pOut) const
{
	int nPositions;
	const Vector* pPositions = GetPositions(*this, &nPositions);
	if (!pPositions)
		return false;
	for (int i = 0; i < nCount; ++i)
	{
		const Vector* p = GetVertexPositionPtr(*this, pPositions, nPositions, pVertices[i]);
		pOut[i] = p ? Matrix3x4TransformPoint(transform, *p) : Vector(0, 0, 0);
	}
	return true;
}

void CPolygonMesh::GetFaceVertexPositions(const FaceHandle_t& hFace, const matrix3x4_t& transform, CUtlVector<Vector>& out) const
{
	// Cleared before the early exits, so a list reused by the caller comes back empty, without the
	// corners of an earlier face.
	out.RemoveAll();
	int nPositions;
	const Vector* pPositions = GetPositions(*this, &nPositions);
	if (!pPositions)
		return;
	const int nCorners = GetFaceVertexCount(hFace);
	if (nCorners <= 0)
		return;
	out.EnsureCapacityExact(nCorners);
	const HalfEdgeHandle_t hFirst = GetFaceFirstHalfEdge(hFace);
	HalfEdgeHandle_t h = hFirst;
	// Counting corners rather than waiting to meet hFirst again gives exactly nCorners entries, in
	// ring order.
	for (int i = 0; i < nCorners; ++i)
	{
		const Vector* p = GetVertexPositionPtr(*this, pPositions, nPositions, GetHalfEdgeVertex(h));
		out.AddToTail(p ? Matrix3x4TransformPoint(transform, *p) : Vector(0, 0, 0));
		h = GetHalfEdgeNext(h);
	}
}

// Returns true only when the ring closes within nCapacity entries. With four corners and a
// capacity of 4, the fourth step comes back to hFirst and succeeds; with a capacity of 3, three
// positions are written and the result is false.
bool CPolygonMesh::CopyFaceVertexPositions(const FaceHandle_t& hFace, const matrix3x4_t& transform, Vector* pOut, int nCapacity) const
{
	int nPositions;
	const Vector* pPositions = GetPositions(*this, &nPositions);
	const HalfEdgeHandle_t hFirst = GetFaceFirstHalfEdge(hFace);
	if (!pPositions || !m_Topology.m_HalfEdges.IsValid(hFirst))
		return false;
	HalfEdgeHandle_t h = hFirst;
	for (int nWritten = 0; nWritten < nCapacity;)
	{
		const Vector* p = GetVertexPositionPtr(*this, pPositions, nPositions, GetHalfEdgeVertex(h));
		pOut[nWritten++] = p ? Matrix3x4TransformPoint(transform, *p) : Vector(0, 0, 0);
		h = GetHalfEdgeNext(h);
		// Tested after the write, so a capacity equal to the corner count is enough.
		if (h == hFirst)
			return true;
		if (!m_Topology.m_HalfEdges.IsValid(h))
			return false;
	}
	return false;
}

void CPolygonMesh::ComputeFacePlane(const FaceHandle_t& hFace, const matrix3x4_t& transform, VPlane& plane) const
{
	// Set before anything can fail: a face without corners or with a ring that does not close
	// leaves this zero plane, which callers can recognise by its zero normal.
	plane.m_Normal = Vector(0, 0, 0);
	plane.m_Dist = 0.0f;
	const int nCorners = GetFaceVertexCount(hFace);
	if (nCorners <= 0)
		return;
	CUtlVector<Vector> positions;
	Vector stackPositions[64];
	Vector* pPositions = stackPositions;
	// Up to 64 corners use the stack array; from 65 on the list supplies the storage, and it must
	// outlive the use of pPositions below.
	if (nCorners > 64)
	{
		positions.SetCount(nCorners);
		pPositions = positions.Base();
	}
	if (!CopyFaceVertexPositions(hFace, transform, pPositions, nCorners))
		return;
	float flConstant = 0.0f;
	PolygonNormalAndArea(pPositions, nCorners, plane.m_Normal, flConstant);
	// m_Dist holds the helper's constant with its sign turned, so a constant of -5 is stored as 5.
	plane.m_Dist = -flConstant;
}

// The pointer leads either into the mesh's own stream or into scratch, so the caller must keep
// scratch alive and unchanged while reading. Scratch is filled only for two-component positions.
const Vector* CPolygonMesh::GetPositionArray(CUtlVector<Vector>& scratch) const
{
	const CPolygonMeshComponentData& data = m_VertexData;
	const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(PMSA_POSITION);
	if (id == POLYGONMESH_INVALID_STREAM)
		return nullptr;
	if (const Vector* pValues = data.GetStreamValues<Vector>(id))
		return pValues;
	const Vector2D* pFlat = data.GetStreamValues<Vector2D>(id);
	if (!pFlat)
		return nullptr;
	const int nCount = data.m_Vec2.m_nCount;
	scratch.SetCount(nCount);
	// Flat positions are lifted onto the plane z = 0: (3, 4) becomes (3, 4, 0).
	for (int i = 0; i < nCount; ++i)
		scratch[i] = Vector(pFlat[i].x, pFlat[i].y, 0.0f);
	return scratch.Base();
}
