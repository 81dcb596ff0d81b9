// The weld's bridge over a one-edge gap along a border, made by direct edits of the records: the temporary
// triangle and its collapse leave exactly what AddFace and CollapseEdge would (not part of the public interface).
#pragma once

#include <meshutils/halfedgemesh.h>

namespace HalfEdgeBridge
{
// What AddFace of the loop P -> Q -> R leaves, for the common shape only: hPQ and hQR open and following each other
// on a border, each with a face on its other side, no half-edge from R to P, no trial running. hQR must be the
// half-edge FindHalfEdgeBetweenVertices(Q, R) gives; bNoHalfEdgeRP when the caller's own walk of R's fan has found no
// half-edge from R to P (otherwise the search is made here). False, with nothing
// changed, for any other shape. *pClose gets the new half-edge R -> P (the triangle's first), *pBefore the border
// half-edge that led into hPQ. pOwner as for CHalfEdgeMesh::MergeUnjoinedVertices: with it the closing edge is made
// as transient, and CollapseTriangle or KeepTriangle must follow. *pCornersDeferred tells them whether the
// triangle's two sides still wait for the corner values AddFace gives them (those of the faces across): with the
// owner's corners holding plain values only, the copies are left to the step that keeps the sides.
bool AddTriangle(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const VertexHandle_t& hP, const VertexHandle_t& hQ,
                 const VertexHandle_t& hR, const HalfEdgeHandle_t& hPQ, const HalfEdgeHandle_t& hQR, bool bNoHalfEdgeRP,
                 FaceHandle_t* pTriangle, HalfEdgeHandle_t* pClose, HalfEdgeHandle_t* pBefore, bool* pCornersDeferred);

// What CollapseEdge of the triangle's closing edge leaves, straight after AddTriangle: the triangle folded into
// one edge between the new vertex and Q. False, with nothing changed, when the collapse would refuse or the shape
// needs the general path (the border side is itself a triangle, the faces beside the triangle are not two).
bool CollapseTriangle(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const FaceHandle_t& hTriangle,
                      const HalfEdgeHandle_t& hClose, const HalfEdgeHandle_t& hBefore, bool bCornersDeferred,
                      VertexHandle_t* pOut);

// After a CollapseTriangle that declined: the triangle goes on to the general collapse, which reads its closing
// edge's data like any other.
void KeepTriangle(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const HalfEdgeHandle_t& hClose, bool bCornersDeferred);

// The weld's new vertex: AllocateVertex, but with the owner as the data store its element waits for the releases
// of the two vertices it replaces, which ReleaseWeldedVertices makes (nothing reads vertex data in between), or
// for GiveWeldVertexItsElement before any other step that may.
VertexHandle_t AllocateWeldVertex(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner);
void GiveWeldVertexItsElement(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const VertexHandle_t& hNew);
// ReleaseVertex of hA and of hB, both isolated now, after AllocateWeldVertex made hNew.
void ReleaseWeldedVertices(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const VertexHandle_t& hNew,
                           const VertexHandle_t& hA, const VertexHandle_t& hB);

// The fan of a vertex as ReplaceVertex reads it outside a trial, in its one walk: the faces it reports and the
// half-edges coming in, by record. Kept by an earlier walk of the fan in the same steps, it holds while nothing
// allocates, frees or relinks a half-edge or changes the face of one.
struct FanWalk_t
{
	// A fan of a handful of half-edges is kept in place; a longer one (the centre of a fan of many faces, welded one
	// face at a time) spills over, so its replacement still reads the kept steps instead of walking again.
	static constexpr int MAX_FAN = 16;
	CUtlVectorFixedGrowable<int, MAX_FAN> m_FaceRecords; // the half-edges whose faces are reported
	CUtlVectorFixedGrowable<int, MAX_FAN> m_Incoming;
	bool m_bWhole = false; // the walk took every step the replacement's would
	HalfEdgeHandle_t m_hStart;
	HalfEdgeHandle_t m_hLastOutgoing;

	void Begin(const HalfEdgeHandle_t& hStart)
	{
		m_hStart = hStart;
		m_FaceRecords.RemoveAll();
		m_Incoming.RemoveAll();
		m_bWhole = false;
	}
	// The step at the outgoing half-edge h, whose record the walk has resolved, and its opposite's record (-1 when
	// that does not resolve).
	void AddStep(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h, const HalfEdge_t& record, int nOpposite)
	{
		const HalfEdge_t* pRecords = mesh.m_HalfEdges.m_Records.Base();
		if (mesh.m_pDataStore && mesh.m_Faces.IsValid(record.m_hFace) &&
		    (nOpposite < 0 || record.m_hFace != pRecords[nOpposite].m_hFace))
			m_FaceRecords.AddToTail(int(&record - pRecords));
		if (nOpposite >= 0)
		{
			m_Incoming.AddToTail(nOpposite);
			m_hLastOutgoing = h;
		}
	}
};

// ReplaceVertex(hOld, hNew) from the fan of hOld kept earlier; the general replacement where the walk did not keep
// the whole fan (or the direct edits are switched off).
void ReplaceVertexFromFan(CHalfEdgeMesh& mesh, const FanWalk_t& fan, const VertexHandle_t& hOld,
                          const VertexHandle_t& hNew);

// For the tests that hold the direct edits against the general path: switches them off or on, and counts the
// bridges they made, on the calling thread.
void SetEnabled(bool bEnabled);
bool IsEnabled();
int64 GetBridgeCount();
// A weld repeated from its recording counts the bridges the recorded one made.
void AddToBridgeCount(int64 n);
} // namespace HalfEdgeBridge
