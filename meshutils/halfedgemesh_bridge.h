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

// For the tests that hold the direct edits against the general path: switches them off or on, and counts the
// bridges they made, on the calling thread.
void SetEnabled(bool bEnabled);
int64 GetBridgeCount();
} // namespace HalfEdgeBridge
