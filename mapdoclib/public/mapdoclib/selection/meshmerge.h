// Welding mesh nodes that meet along open borders: meshes whose open edges run over the same two points in
// opposite directions are merged into one node, then the coincident open edges inside each resulting mesh are
// merged half-way, so the pieces become one connected surface. The map conversion runs this over the meshes it
// builds from old displacements; the steps are also offered on their own.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

class CMapDoc;
class CMapMesh;
class CMapNode;

// One open edge of a mesh node: its half-edge's start and end in the node's placed frame.
struct OpenEdgeRecord_t
{
	Vector m_vStart;
	Vector m_vEnd;
	// End minus start, normalised; a zero-length edge keeps the zero vector.
	Vector m_vDirection;
	CMapMesh* m_pMesh = nullptr;
	EdgeHandle_t m_hEdge{};
};

// Two records match when they run the opposite way over the same two points (within 0.1 units).
bool DoOpenEdgesMatch(const OpenEdgeRecord_t& a, const OpenEdgeRecord_t& b);

// Every open edge of each mesh node, node by node in the mesh's edge order. The list is emptied first; null nodes
// and nodes that are not meshes add nothing.
void CollectOpenEdges(CMapNode* const* nodes, int count, CUtlVector<OpenEdgeRecord_t>& out);

// Merges donor into target (the target's own mesh merge with the mode). The donor is removed from the document
// when asked.
bool MergeMeshInto(CMapDoc& doc, CMapMesh* target, CMapMesh* donor, int mode, bool removeDonor);

// Merges the list into as few meshes as MergeMeshInto allows; the result receives the meshes that remain, in
// order (the earliest of each merged run survives). Null nodes are skipped.
void MergeMeshList(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, int mode, CUtlVector<CMapNode*>* result);

// Groups the meshes whose open edges match (through any chain of matches) and merges each group.
void MergeMeshesWithSharedOpenEdges(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, CUtlVector<CMapNode*>& result);

// The whole pass: welds the meshes, then merges the matching open edges inside each resulting mesh, one edit
// record "MergeOpenEdgesAndMeshes" per mesh. The result, when given, receives the resulting meshes.
void MergeOpenEdgesAndMeshes(CMapDoc& doc, const CUtlVector<CMapNode*>& meshes, CUtlVector<CMapNode*>* result);
