// Walks of the edge selection over the mesh topology: growing, shrinking, continuing along a ring or loop and
// selecting whole loops.
#include <mapdoclib/selection/polyedgeselectionset.h>

#include "componentsetstore.h"

#include <plinth0/utlhashmap.h>

void CPolyEdgeSelectionSet::GrowSelection()
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	if (meshes.Count() == 0)
		return;
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		PolygonMeshHandleList_t vertices, around;
		mesh.ConvertEdgesToVertices(edges[m].Base(), edges[m].Count(), vertices);
		mesh.ConvertVerticesToEdges(vertices.Base(), vertices.Count(), around);
		SelectEdgeHandles(meshes[m], around, SELECTION_MODE_ADD);
	}
	Release();
}

void CPolyEdgeSelectionSet::ShrinkSelection()
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	if (meshes.Count() == 0)
		return;
	AddRef();
	PolygonMeshHandleList_t around;
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		CUtlVector<EdgeHandle_t> border;
		for (const EdgeHandle_t& edge : edges[m])
		{
			VertexHandle_t ends[2];
			mesh.GetEdgeVertices(edge, &ends[0], &ends[1]);
			bool onBorder = false;
			for (int k = 0; k < 2 && !onBorder; ++k)
			{
				mesh.GetTopology().GetVertexEdges(ends[k], around, VERTEXEDGES_ALL);
				for (const EdgeHandle_t& other : around)
				{
					if (!ContainsItem(CMeshEdge(meshes[m], other)))
					{
						onBorder = true;
						break;
					}
				}
			}
			if (onBorder)
				border.AddToTail(edge);
		}
		// A selection made only of border edges (a lone loop, a single edge) stays as it is.
		if (border.Count() < edges[m].Count())
			SelectEdgeHandles(meshes[m], border, SELECTION_MODE_REMOVE);
	}
	Release();
}

void CPolyEdgeSelectionSet::SelectNextInLoop()
{
	if (m_Items.Count() < 2)
		return;
	const CMeshEdge from = m_Items[m_Items.Count() - 2];
	const CMeshEdge to = m_Items.Tail();
	CMapMesh* node = ComponentSetMesh(ComponentItemNode(from));
	if (!node || from.m_pNode != to.m_pNode || !from.IsValid() || !to.IsValid())
		return;
	const CDravikPolyMesh& mesh = node->GetMesh();
	const CHalfEdgeMesh& topology = mesh.GetTopology();

	// The ring through the first edge when it holds the second, else the loop through it.
	PolygonMeshHandleList_t run;
	bool closed = false;
	mesh.GetEdgeRing(from.m_hComponent, run);
	int at = run.Find(to.m_hComponent);
	if (at >= 0)
	{
		const FaceHandle_t shared = mesh.FindFaceBetweenEdges(run[0], run.Tail());
		closed = topology.IsFaceHandleValid(shared) && mesh.GetEdgeAcrossFace(shared, run[0]) == run.Tail();
	}
	else
	{
		PolygonMeshHandleList_t single;
		single.AddToTail(from.m_hComponent);
		mesh.FindEdgeLoops(single, run);
		at = run.Find(to.m_hComponent);
		if (at < 0)
			return;
		closed = topology.IsVertexValid(mesh.FindVertexSharedByEdges(run[0], run.Tail()));
	}
	const int start = run.Find(from.m_hComponent);
	if (start < 0)
		return;
	const int n = run.Count();
	const int target = closed ? (at > n / 2 ? 2 * at - n : (2 * at) % n) : 2 * at - start;
	if (target < 0 || target >= n)
		return;
	const CMeshEdge next(node, run[target]);
	AddRef();
	if (ModifySelection(&next, 1, SELECTION_MODE_ADD, 0))
		RecenterPivot();
	Release();
}

void CPolyEdgeSelectionSet::SelectLoop(bool fromLastOnly, SelectionMode_t mode)
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	const CMeshEdge last = m_Items.Count() > 0 ? m_Items.Tail() : CMeshEdge();
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		if (fromLastOnly && static_cast<CMapNode*>(meshes[m]) != ComponentItemNode(last))
			continue;
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		PolygonMeshHandleList_t loops;
		mesh.FindEdgeLoops(edges[m], loops);
		if (fromLastOnly)
		{
			// Only the edges on the last item's own loop stay (a dropped entry takes the last one's place). The own
			// loop is as long as the others: its edges are looked up, not searched, per edge kept.
			CUtlHashMap<uint32, int> own;
			if (last.IsValid())
			{
				PolygonMeshHandleList_t single, ownLoop;
				single.AddToTail(last.m_hComponent);
				mesh.FindEdgeLoops(single, ownLoop);
				for (const EdgeHandle_t& h : ownLoop)
					own.InsertOrReplace(h.m_nHandle, 0);
			}
			for (int i = loops.Count() - 1; i >= 0; --i)
			{
				if (own.Find(loops[i].m_nHandle) < 0)
				{
					loops[i] = loops.Tail();
					loops.RemoveMultipleFromTail(1);
				}
			}
		}
		SelectEdgeHandles(meshes[m], loops, mode);
	}
	Release();
}
