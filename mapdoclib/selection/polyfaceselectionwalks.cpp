// Walks of the face selection over the mesh topology (connected faces, face loops) and copying the selected faces
// into new mesh nodes.
#include <mapdoclib/selection/polyfaceselectionset.h>

#include "componentsetops.h"

#include <unordered_set>

void CPolyFaceSelectionSet::SelectConnected()
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	if (meshes.Count() == 0)
		return;
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		PolygonMeshHandleList_t reached(faces[m]), ring;
		// Each pass adds the faces next to the last ones that are not in the list yet.
		for (;;)
		{
			mesh.ConvertFacesToAdjacentFaces(reached.Base(), reached.Count(), false, ring);
			if (ring.Count() == 0)
				break;
			reached.AddVectorToTail(ring);
		}
		SelectFaceHandles(meshes[m], reached, SELECTION_MODE_ADD, false);
	}
	Release();
}

namespace
{
// The edge of the face to walk the loop across: towards the earliest selected face still waiting that borders the
// face, else the edge whose loop holds the earliest waiting face; a face with no waiting partner walks across its
// first edge with a face on the other side (its first edge when it has none). Invalid when the face has no edge.
EdgeHandle_t ChooseLoopEdge(const CPolygonMesh& mesh, const FaceHandle_t& face, const PolygonMeshHandleList_t& waiting)
{
	PolygonMeshHandleList_t edges;
	mesh.GetFaceEdges(face, edges);
	if (edges.Count() == 0)
		return EdgeHandle_t{};
	EdgeHandle_t best{};
	int bestAt = waiting.Count();
	for (const EdgeHandle_t& edge : edges)
	{
		const int at = waiting.Find(mesh.GetFaceAcrossEdge(edge, face));
		if (at >= 0 && at < bestAt)
		{
			best = edge;
			bestAt = at;
		}
	}
	if (best.HasIndex())
		return best;
	CUtlVector<FaceHandle_t> loop;
	for (const EdgeHandle_t& edge : edges)
	{
		CPolyFaceSelectionSet::FindFaceLoop(mesh, face, edge, loop);
		for (const FaceHandle_t& onLoop : loop)
		{
			const int at = waiting.Find(onLoop);
			if (at >= 0 && at < bestAt)
			{
				best = edge;
				bestAt = at;
			}
		}
	}
	if (best.HasIndex())
		return best;
	for (const EdgeHandle_t& edge : edges)
	{
		if (mesh.GetTopology().IsFaceHandleValid(mesh.GetFaceAcrossEdge(edge, face)))
			return edge;
	}
	return edges[0];
}
} // namespace

void CPolyFaceSelectionSet::SelectLoop(SelectionMode_t mode)
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		PolygonMeshHandleList_t waiting(faces[m]), whole, trimmed;
		while (waiting.Count() > 0)
		{
			const FaceHandle_t face = waiting[0];
			waiting.Remove(0);
			// A loop leaves a face across the side opposite the one it came in by: odd faces have none.
			if (mesh.GetFaceVertexCount(face) % 2 != 0)
				continue;
			const EdgeHandle_t edge = ChooseLoopEdge(mesh, face, waiting);
			if (!edge.HasIndex())
				continue;
			CUtlVector<FaceHandle_t> loop;
			FindFaceLoop(mesh, face, edge, loop);
			PolygonMeshHandleList_t kept;
			if (mesh.TrimFaceRingToSelection(loop, faces[m], kept))
				whole.AddVectorToTail(loop);
			else
				trimmed.AddVectorToTail(kept);
			for (const FaceHandle_t& onLoop : loop)
			{
				const int at = waiting.Find(onLoop);
				if (at >= 0)
					waiting.Remove(at);
			}
		}
		SelectFaceHandles(meshes[m], trimmed.Count() > 0 ? trimmed : whole, mode, false);
	}
	Release();
}

void CPolyFaceSelectionSet::CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* /*cloneMap*/)
{
	out->RemoveAll();
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	out->EnsureCapacity(meshes.Count());
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CMapMesh* copy = ComponentSetMesh(CMapNode::CreateNodeOfSameClass(meshes[m], 0));
		if (!copy)
			continue;
		// The copy keeps the original's handles: every face not selected on the original goes. The selected faces
		// are looked up by handle word, so a large mesh is not searched once per face.
		std::unordered_set<uint32> selected;
		selected.reserve(size_t(faces[m].Count()));
		for (const FaceHandle_t& face : faces[m])
			selected.insert(face.m_nHandle);
		const CDravikPolyMesh& copied = copy->GetMesh();
		PolygonMeshHandleList_t unselected;
		for (FaceHandle_t face = copied.GetFirstFace(); face.HasIndex(); face = copied.GetNextFace(face))
		{
			if (!selected.count(face.m_nHandle))
				unselected.AddToTail(face);
		}
		if (unselected.Count() > 0)
			copy->DeleteFaces(unselected);
		out->AddToTail(copy);
	}
}
