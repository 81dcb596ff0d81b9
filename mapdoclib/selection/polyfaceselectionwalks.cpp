// Walks of the face selection over the mesh topology (connected faces, face loops) and copying the selected faces
// into new mesh nodes.
#include <mapdoclib/selection/polyfaceselectionset.h>

#include "componentsetops.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
		const CHalfEdgeMesh& topology = meshes[m]->GetMesh().GetTopology();
		PolygonMeshHandleList_t reached(faces[m]), halfEdges;
		// Ring by ring, the faces next to the last ring that are not in the list yet, in the order a pass over the
		// whole list would find them: only the last ring can have neighbours outside the list, so each face is looked
		// at once and a long strip does not cost the square of its length. Faces are told by handle word.
		std::unordered_set<uint32> listed;
		listed.reserve(size_t(reached.Count()) * 2);
		for (const FaceHandle_t& face : reached)
			listed.insert(face.m_nHandle);
		for (int i = 0; i < reached.Count(); ++i)
		{
			if (!topology.IsFaceHandleValid(reached[i]))
				continue;
			topology.GetFaceHalfEdges(reached[i], halfEdges);
			for (const HalfEdgeHandle_t& halfEdge : halfEdges)
			{
				const FaceHandle_t across = topology.GetHalfEdgeFace(topology.GetHalfEdgeOpposite(halfEdge));
				if (topology.IsFaceHandleValid(across) && listed.insert(across.m_nHandle).second)
					reached.AddToTail(across);
			}
		}
		SelectFaceHandles(meshes[m], reached, SELECTION_MODE_ADD, false);
	}
	Release();
}

namespace
{
// The selected faces of one mesh waiting for their loop, in item order. A face is told by its handle word and taken
// out by a flag: its place in the item order ranks it among the faces still waiting, so telling whether a face
// waits and which waiting face comes earliest walks no list.
class CFaceLoopWaiting
{
public:
	explicit CFaceLoopWaiting(const PolygonMeshHandleList_t& faces) : m_Faces(faces), m_Taken(size_t(faces.Count()), 0)
	{
		m_Place.reserve(size_t(faces.Count()));
		for (int i = 0; i < faces.Count(); ++i)
			m_Place.emplace(faces[i].m_nHandle, i);
	}
	// The place of a waiting face in the item order, -1 for a face that is not waiting.
	int PlaceOf(const FaceHandle_t& face) const
	{
		const auto it = m_Place.find(face.m_nHandle);
		return it == m_Place.end() || m_Taken[size_t(it->second)] ? -1 : it->second;
	}
	void Take(const FaceHandle_t& face)
	{
		const int place = PlaceOf(face);
		if (place >= 0)
			m_Taken[size_t(place)] = 1;
	}
	// The selected faces on a loop (waiting or not), each once, in item order: all that trimming the loop to the
	// selection reads of the selection, so that it need not go over every selected face of the mesh for each loop.
	void SelectedOnLoop(const CUtlVector<FaceHandle_t>& loop, PolygonMeshHandleList_t& out) const
	{
		std::vector<int> places;
		places.reserve(size_t(loop.Count()));
		for (const FaceHandle_t& face : loop)
		{
			const auto it = m_Place.find(face.m_nHandle);
			if (it != m_Place.end())
				places.push_back(it->second);
		}
		std::sort(places.begin(), places.end());
		places.erase(std::unique(places.begin(), places.end()), places.end());
		out.RemoveAll();
		out.EnsureCapacityExact(int(places.size()));
		for (int place : places)
			out.AddToTail(m_Faces[place]);
	}
	// Takes out the first waiting face; false when none is left.
	bool TakeFirst(FaceHandle_t* out)
	{
		while (m_nNext < m_Faces.Count() && m_Taken[size_t(m_nNext)])
			++m_nNext;
		if (m_nNext >= m_Faces.Count())
			return false;
		*out = m_Faces[m_nNext];
		m_Taken[size_t(m_nNext)] = 1;
		return true;
	}

private:
	const PolygonMeshHandleList_t& m_Faces;
	std::unordered_map<uint32, int> m_Place;
	std::vector<unsigned char> m_Taken;
	int m_nNext = 0;
};

// The edge of the face to walk the loop across: towards the earliest selected face still waiting that borders the
// face, else the edge whose loop holds the earliest waiting face; a face with no waiting partner walks across its
// first edge with a face on the other side (its first edge when it has none). Invalid when the face has no edge.
EdgeHandle_t ChooseLoopEdge(const CPolygonMesh& mesh, const FaceHandle_t& face, const CFaceLoopWaiting& waiting)
{
	PolygonMeshHandleList_t edges;
	mesh.GetFaceEdges(face, edges);
	if (edges.Count() == 0)
		return EdgeHandle_t{};
	EdgeHandle_t best{};
	int bestAt = INT_MAX;
	for (const EdgeHandle_t& edge : edges)
	{
		const int at = waiting.PlaceOf(mesh.GetFaceAcrossEdge(edge, face));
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
			const int at = waiting.PlaceOf(onLoop);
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
		CFaceLoopWaiting waiting(faces[m]);
		PolygonMeshHandleList_t whole, trimmed, selectedOnLoop;
		FaceHandle_t face;
		while (waiting.TakeFirst(&face))
		{
			// A loop leaves a face across the side opposite the one it came in by: odd faces have none.
			if (mesh.GetFaceVertexCount(face) % 2 != 0)
				continue;
			const EdgeHandle_t edge = ChooseLoopEdge(mesh, face, waiting);
			if (!edge.HasIndex())
				continue;
			CUtlVector<FaceHandle_t> loop;
			FindFaceLoop(mesh, face, edge, loop);
			PolygonMeshHandleList_t kept;
			waiting.SelectedOnLoop(loop, selectedOnLoop);
			if (mesh.TrimFaceRingToSelection(loop, selectedOnLoop, kept))
				whole.AddVectorToTail(loop);
			else
				trimmed.AddVectorToTail(kept);
			for (const FaceHandle_t& onLoop : loop)
				waiting.Take(onLoop);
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
