// Conversions between the component selections of mesh nodes: faces, edges and vertices from one another and from
// an object selection. Conversion 1 keeps only components wholly covered by the other selection, 2 every touched
// component, 3 the border of the other selection; 0 does nothing.
#include "componentsetops.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>

namespace
{
// A null set matches no kind, so callers may test before anything else. A true result is what
// makes the static_cast to the concrete set type valid in the conversions below.
bool IsKind(ISelectionSet* set, int kind)
{
	return set && *set->GetSelectionKind() == kind;
}

// Returns null for a null node and for a node whose AsMapMesh gives null, so callers must test the
// result before using the mesh.
CMapMesh* AsMeshNode(CMapMeshBase* node)
{
	CMapNode* mesh = node ? static_cast<CMapNode*>(node)->AsMapMesh() : nullptr;
	return static_cast<CMapMesh*>(mesh);
}

// Whole nodes have no border: only the covering and touching conversions turn them into components.
bool TakesWholeNodes(int conversion)
{
	return conversion == 1 || conversion == 2;
}

void ObjectsOf(ISelectionSet* objects, CUtlVector<CMapNode*>& out)
{
	objects->GetObjects(&out);
}
} // namespace

// Replaces this selection with faces derived from the other set. Conversion 3 returns before
// RemoveAll, so the current faces stay as they are.
void CPolyFaceSelectionSet::ConvertFromSelectionSet(ISelectionSet* other, int conversion)
{
	if (!other || conversion == 0 || conversion == 3)
		return;
	// From here on any conversion other than 1 takes the touching path.
	const bool wholly = conversion == 1;
	if (IsKind(other, CPolyEdgeSelectionSet::s_nKind))
	{
		CUtlVector<CUtlVector<EdgeHandle_t>> edges;
		CUtlVector<CMapMesh*> meshes;
		// The two outputs are parallel: edges[m] holds the selected edges of meshes[m]. Handles
		// mean something only within their own mesh, so each mesh is converted on its own.
		static_cast<CPolyEdgeSelectionSet*>(other)->GroupEdgesByMesh(0, edges, meshes);
		AddRef();
		RemoveAll();
		for (int m = 0; m < meshes.Count(); ++m)
		{
			const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
			PolygonMeshHandleList_t faces, kept;
			CUtlVector<int> counts;
			mesh.ConvertEdgesToFaces(edges[m].Base(), edges[m].Count(), faces, &counts);
			for (int i = 0; i < faces.Count(); ++i)
			{
				// counts[i] belongs to faces[i] and tells how many selected edges the face has. A
				// face has as many edges as vertices, so a quad needs a count of 4 to pass
				// conversion 1; with 3 edges selected it passes only conversion 2.
				if (!wholly || counts[i] == mesh.GetFaceVertexCount(faces[i]))
					kept.AddToTail(faces[i]);
			}
			// ADD is needed because the set was emptied once before the loop; REPLACE would drop
			// the faces of the meshes already handled. The last argument leaves hidden faces out,
			// whereas moving items between meshes passes true to keep them.
			SelectFaceHandles(meshes[m], kept, SELECTION_MODE_ADD, false);
		}
		Release();
	}
	else if (IsKind(other, CPolyVertexSelectionSet::s_nKind))
	{
		CUtlVector<CUtlVector<VertexHandle_t>> vertices;
		CUtlVector<CMapMesh*> meshes;
		static_cast<CPolyVertexSelectionSet*>(other)->GroupVerticesByMesh(vertices, meshes);
		AddRef();
		RemoveAll();
		for (int m = 0; m < meshes.Count(); ++m)
		{
			const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
			PolygonMeshHandleList_t faces, kept;
			CUtlVector<int> counts;
			mesh.ConvertVerticesToFaces(vertices[m].Base(), vertices[m].Count(), faces, &counts);
			for (int i = 0; i < faces.Count(); ++i)
			{
				// Here the count is of selected corners: a triangle with 2 of its 3 vertices
				// selected is kept by conversion 2 and dropped by conversion 1.
				if (!wholly || counts[i] == mesh.GetFaceVertexCount(faces[i]))
					kept.AddToTail(faces[i]);
			}
			SelectFaceHandles(meshes[m], kept, SELECTION_MODE_ADD, false);
		}
		Release();
	}
	else if (IsKind(other, s_nKind))
		SetItems(static_cast<CPolyFaceSelectionSet*>(other)->GetItems(), SELECTION_MODE_REPLACE, 0);
	else if (IsObjectSelectionSet(other) && TakesWholeNodes(conversion))
	{
		CUtlVector<CMapNode*> nodes;
		ObjectsOf(other, nodes);
		SelectObjects(nodes, SELECTION_MODE_REPLACE);
	}
}

// Unlike the face version, this one accepts conversion 3, but only from faces or from another edge
// set. From edges the items are copied whatever the conversion is.
void CPolyEdgeSelectionSet::ConvertFromSelectionSet(ISelectionSet* other, int conversion)
{
	if (!other || conversion == 0)
		return;
	if (IsKind(other, CPolyFaceSelectionSet::s_nKind))
	{
		CUtlVector<CUtlVector<FaceHandle_t>> faces;
		CUtlVector<CMapMesh*> meshes;
		static_cast<CPolyFaceSelectionSet*>(other)->GroupFacesByMesh(faces, meshes);
		AddRef();
		RemoveAll();
		for (int m = 0; m < meshes.Count(); ++m)
		{
			PolygonMeshHandleList_t edges, kept;
			CUtlVector<int> counts;
			meshes[m]->GetMesh().ConvertFacesToEdges(faces[m].Base(), faces[m].Count(), edges, &counts);
			// Conversion 3 keeps the border: edges with only one selected face beside them.
			for (int i = 0; i < edges.Count(); ++i)
			{
				// Conversions 1 and 2 give the same result here, every edge of the selected faces.
				// For two quads side by side there are 7 distinct edges; the shared one has a
				// count of 2, so conversion 3 keeps the other 6.
				if (conversion != 3 || counts[i] != 2)
					kept.AddToTail(edges[i]);
			}
			SelectEdgeHandles(meshes[m], kept, SELECTION_MODE_ADD);
		}
		Release();
	}
	else if (IsKind(other, CPolyVertexSelectionSet::s_nKind))
	{
		// Returning before RemoveAll leaves the present edge selection untouched.
		if (conversion == 3)
			return;
		CUtlVector<CUtlVector<VertexHandle_t>> vertices;
		CUtlVector<CMapMesh*> meshes;
		static_cast<CPolyVertexSelectionSet*>(other)->GroupVerticesByMesh(vertices, meshes);
		AddRef();
		RemoveAll();
		for (int m = 0; m < meshes.Count(); ++m)
		{
			PolygonMeshHandleList_t edges, kept;
			CUtlVector<int> counts;
			meshes[m]->GetMesh().ConvertVerticesToEdges(vertices[m].Base(), vertices[m].Count(), edges, &counts);
			for (int i = 0; i < edges.Count(); ++i)
			{
				// An edge has two ends, so a count of 2 means both are selected. With a count of 1
				// the edge is only touched, and conversion 1 drops it.
				if (conversion != 1 || counts[i] == 2)
					kept.AddToTail(edges[i]);
			}
			SelectEdgeHandles(meshes[m], kept, SELECTION_MODE_ADD);
		}
		Release();
	}
	else if (IsKind(other, s_nKind))
		SetItems(static_cast<CPolyEdgeSelectionSet*>(other)->GetItems(), SELECTION_MODE_REPLACE, 0);
	else if (IsObjectSelectionSet(other) && TakesWholeNodes(conversion))
	{
		CUtlVector<CMapNode*> nodes;
		ObjectsOf(other, nodes);
		SelectObjects(nodes, SELECTION_MODE_REPLACE);
	}
}

// Builds the vertex selection from another set. Conversions 1 and 2 do not differ for edges or
// faces, since the ends of a selected edge and the corners of a selected face are taken without a
// count test.
void CPolyVertexSelectionSet::ConvertFromSelectionSet(ISelectionSet* other, int conversion)
{
	if (!other || conversion == 0)
		return;
	if (IsKind(other, CPolyEdgeSelectionSet::s_nKind))
	{
		if (conversion == 3)
			return;
		CUtlVector<CUtlVector<EdgeHandle_t>> edges;
		CUtlVector<CMapMesh*> meshes;
		static_cast<CPolyEdgeSelectionSet*>(other)->GroupEdgesByMesh(0, edges, meshes);
		AddRef();
		RemoveAll();
		for (int m = 0; m < meshes.Count(); ++m)
		{
			PolygonMeshHandleList_t vertices;
			meshes[m]->GetMesh().ConvertEdgesToVertices(edges[m].Base(), edges[m].Count(), vertices);
			SelectVertexHandles(meshes[m], vertices, SELECTION_MODE_ADD);
		}
		Release();
	}
	else if (IsKind(other, CPolyFaceSelectionSet::s_nKind))
	{
		CUtlVector<CUtlVector<FaceHandle_t>> faces;
		CUtlVector<CMapMesh*> meshes;
		static_cast<CPolyFaceSelectionSet*>(other)->GroupFacesByMesh(faces, meshes);
		AddRef();
		RemoveAll();
		for (int m = 0; m < meshes.Count(); ++m)
		{
			const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
			PolygonMeshHandleList_t vertices, open;
			CUtlVector<int> counts;
			mesh.ConvertFacesToVertices(faces[m].Base(), faces[m].Count(), vertices, &counts);
			if (conversion == 3)
			{
				// Inner vertices go: every face around them is selected and none of their edges is open.
				for (int i = vertices.Count() - 1; i >= 0; --i)
				{
					// Both tests are needed. In an open 2 by 2 grid of quads with all four
					// selected, the centre vertex counts 4 of 4 faces and has no open edge, so it
					// goes. A corner vertex also has all its faces selected, 1 of 1, but lies on
					// open edges and stays, which leaves 8 of the 9 vertices.
					const bool inner = counts[i] >= mesh.GetVertexFaceCount(vertices[i]) &&
						!mesh.GetTopology().GetVertexEdges(vertices[i], open, VERTEXEDGES_OPEN);
					if (inner)
					{
						// Removal overwrites the entry with the last one and shortens the list.
						// Walking from the end means the entry moved in has been tested already.
						// Both arrays must change together, or counts[i] would no longer belong to
						// vertices[i].
						vertices[i] = vertices.Tail();
						counts[i] = counts.Tail();
						vertices.RemoveMultipleFromTail(1);
						counts.RemoveMultipleFromTail(1);
					}
				}
			}
			SelectVertexHandles(meshes[m], vertices, SELECTION_MODE_ADD);
		}
		Release();
	}
	else if (IsKind(other, s_nKind))
		SetItems(static_cast<CPolyVertexSelectionSet*>(other)->GetItems(), SELECTION_MODE_REPLACE, 0);
	else if (IsObjectSelectionSet(other) && TakesWholeNodes(conversion))
	{
		CUtlVector<CMapNode*> nodes;
		ObjectsOf(other, nodes);
		SelectObjects(nodes, SELECTION_MODE_REPLACE);
	}
}

// ---- Select all and invert: within the meshes the selection already touches --------------------------------------

namespace
{
// Every live visible component of the meshes of the set, then the old selection taken away: the complement within
// those meshes.
template <class Set>
void InvertWithinMeshes(Set& set)
{
	// The copy has to be taken before SelectAll, which changes the items of the set itself.
	Set old(nullptr);
	old.AssignItems(set.GetItems());
	set.AddRef();
	set.SelectAll();
	// SelectAll adds to what is there, so the old items are still in the set and can be taken out.
	// With 2 of a cube's 6 faces selected, the set grows to 6 and ends with the other 4.
	set.SelectFromSet(&old, SELECTION_MODE_REMOVE, 0);
	set.Release();
}
} // namespace

void CPolyFaceSelectionSet::InvertSelection()
{
	InvertWithinMeshes(*this);
}

// Reads the meshes from the items now selected, so an empty selection stays empty.
void CPolyEdgeSelectionSet::SelectAll()
{
	CUtlVector<CMapNode*> nodes;
	nodes.EnsureCapacity(32);
	// The nodes are gathered before the loop because adding edges changes m_Items.
	CollectItemNodes(m_Items, nodes);
	AddRef();
	for (CMapNode* node : nodes)
		SelectAllEdgesOfNode(node, SELECTION_MODE_ADD);
	Release();
}

void CPolyEdgeSelectionSet::InvertSelection()
{
	InvertWithinMeshes(*this);
}

// Works as the edge version does: the present items name the meshes, and each of those then adds
// its vertices.
void CPolyVertexSelectionSet::SelectAll()
{
	CUtlVector<CMapNode*> nodes;
	nodes.EnsureCapacity(32);
	CollectItemNodes(m_Items, nodes);
	AddRef();
	for (CMapNode* node : nodes)
		SelectAllVerticesOfNode(node, SELECTION_MODE_ADD);
	Release();
}

void CPolyVertexSelectionSet::InvertSelection()
{
	InvertWithinMeshes(*this);
}

// ---- Deleting the selected components ---------------------------------------------------------------------------

namespace
{
// Either count at zero is enough, so a mesh left with loose vertices but no faces also counts as
// emptied.
bool IsMeshEmptied(const CMapMesh* mesh)
{
	return mesh->GetMesh().GetFaceCount() == 0 || mesh->GetMesh().GetVertexCount() == 0;
}
} // namespace

// Deletes the selected faces mesh by mesh. Emptied meshes are only appended to nodesToRemove,
// which may be null; taking those nodes out of the map is left to the caller.
void CPolyFaceSelectionSet::DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove)
{
	CUtlVector<CUtlVector<FaceHandle_t>> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		// Must come before the deletion, so that what is recorded is the mesh with its faces still
		// in place.
		ComponentSetOps::RecordNodeForUndo(meshes[m]);
		meshes[m]->DeleteFaces(faces[m]);
		if (nodesToRemove && IsMeshEmptied(meshes[m]))
			nodesToRemove->AddToTail(meshes[m]);
	}
	// The items still name the deleted faces, so the selection is cleared. The grouping above took
	// its own lists, which is why this can wait until the end.
	RemoveAll();
}

// Follows the same order as the face version: group, record, delete, report emptied meshes, clear.
// Deleting edges can take the last faces of a mesh, hence the same check.
void CPolyEdgeSelectionSet::DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove)
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		ComponentSetOps::RecordNodeForUndo(meshes[m]);
		meshes[m]->DeleteEdges(edges[m]);
		if (nodesToRemove && IsMeshEmptied(meshes[m]))
			nodesToRemove->AddToTail(meshes[m]);
	}
	RemoveAll();
}

// Deletes the selected vertices with the same steps and the same use of nodesToRemove as for faces
// and edges.
void CPolyVertexSelectionSet::DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove)
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		ComponentSetOps::RecordNodeForUndo(meshes[m]);
		meshes[m]->DeleteVertices(vertices[m]);
		if (nodesToRemove && IsMeshEmptied(meshes[m]))
			nodesToRemove->AddToTail(meshes[m]);
	}
	RemoveAll();
}

// ---- Stepping along a vertex loop -------------------------------------------------------------------------------

namespace
{
// The vertices of an ordered edge loop in order; closed when the last edge comes back to the first vertex.
void LoopVertices(const CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& loop, CUtlVector<VertexHandle_t>& out,
	bool& closed)
{
	// The loop must hold at least one edge, since loop[0] is read without a test; SelectNextInLoop
	// skips empty loops before calling.
	out.RemoveAll();
	closed = false;
	// A lone edge has no neighbour to give it a direction, so its ends go in as the mesh returns
	// them and the path counts as open.
	if (loop.Count() == 1)
	{
		VertexHandle_t a, b;
		mesh.GetEdgeVertices(loop[0], &a, &b);
		out.AddToTail(a);
		out.AddToTail(b);
		return;
	}
	VertexHandle_t a, b;
	mesh.GetEdgeVertices(loop[0], &a, &b);
	const VertexHandle_t firstShared = mesh.FindVertexSharedByEdges(loop[0], loop[1]);
	// The path starts at the end of the first edge that the second edge does not share. For edges
	// 1-2, 2-3, 3-4 the shared vertex is 2, so the start is 1.
	const VertexHandle_t start = a == firstShared ? b : a;
	out.AddToTail(start);
	for (int i = 1; i < loop.Count(); ++i)
	{
		const VertexHandle_t shared = mesh.FindVertexSharedByEdges(loop[i - 1], loop[i]);
		if (mesh.GetTopology().IsVertexValid(shared))
			out.AddToTail(shared);
	}
	mesh.GetEdgeVertices(loop.Tail(), &a, &b);
	const VertexHandle_t lastShared = mesh.FindVertexSharedByEdges(loop[loop.Count() - 2], loop.Tail());
	// The far end of the last edge decides whether the path closes. Edges 1-2, 2-3, 3-4 end at 4,
	// giving the open path 1, 2, 3, 4. With 4-1 added the end is 1 again, so the path stays 1, 2,
	// 3, 4 and is marked closed, without repeating the start.
	const VertexHandle_t end = a == lastShared ? b : a;
	if (end != start)
		out.AddToTail(end);
	else
		closed = true;
}
} // namespace

// Extends the selection by the step between the last two vertices picked: it looks for an edge
// loop through both and adds the vertex equally far beyond the newer one. It needs two valid items
// on the same mesh and otherwise does nothing.
void CPolyVertexSelectionSet::SelectNextInLoop()
{
	if (m_Items.Count() < 2)
		return;
	// The order of m_Items matters: itemA is the earlier pick and itemB the latest, so the step
	// runs from A to B.
	const CMeshVertex itemA = m_Items[m_Items.Count() - 2];
	const CMeshVertex itemB = m_Items.Tail();
	CMapMesh* mesh = AsMeshNode(itemA.m_pNode);
	if (!mesh || itemA.m_pNode != itemB.m_pNode || !itemA.IsValid() || !itemB.IsValid())
		return;
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	PolygonMeshHandleList_t around, single, loop;
	polyMesh.GetTopology().GetVertexEdges(itemA.m_hComponent, around, VERTEXEDGES_ALL);
	CUtlVector<VertexHandle_t> path;
	for (const EdgeHandle_t& edge : around)
	{
		single.RemoveAll();
		single.AddToTail(edge);
		polyMesh.FindEdgeLoops(single, loop);
		if (loop.Count() == 0)
			continue;
		bool closed = false;
		LoopVertices(polyMesh, loop, path, closed);
		// The formula for a closed path counts from A at position 0. When A comes second, the
		// first vertex moves to the end: X, A, Y, Z becomes A, Y, Z, X.
		if (closed && path.Count() > 1 && path[1] == itemA.m_hComponent)
		{
			const VertexHandle_t first = path[0];
			path.Remove(0);
			path.AddToTail(first);
		}
		const int j = path.Find(itemB.m_hComponent);
		if (j < 0)
			continue;
		const int b = path.Find(itemA.m_hComponent);
		const int n = path.Count();
		// Here j is the place of B and b that of A. On an open path A at 2 and B at 4 give 6. On a
		// closed path of 8, B at 3 gives 6, while B at 7 is read as one step backwards and gives
		// 14 - 8 = 6.
		const int target = closed ? (j <= n / 2 ? (2 * j) % n : 2 * j - n) : 2 * j - b;
		// Past the end of an open path nothing is added: a target of 6 on a path of 6 vertices is
		// out of range.
		if (target >= 0 && target < n)
		{
			const CMeshVertex next(mesh, path[target]);
			AddRef();
			if (ModifySelection(&next, 1, SELECTION_MODE_ADD, 0))
				RecenterPivot();
			Release();
		}
		// The first loop that holds B settles the matter, even when its target was out of range;
		// the remaining edges around A are not tried.
		return;
	}
}

// ---- Face loops -------------------------------------------------------------------------------------------------

namespace
{
// From the face across the edge, then on across the edge opposite the one entered by; stops at a missing face or
// back at the start. True when it came back.
bool WalkFaceLoop(const CPolygonMesh& mesh, const FaceHandle_t& start, EdgeHandle_t edge, CUtlVector<FaceHandle_t>& out)
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	FaceHandle_t face = start;
	// The step limit ends a walk that circles without meeting the start again; such a walk reports
	// false.
	for (int steps = 0; steps <= mesh.GetFaceCount(); ++steps)
	{
		const FaceHandle_t next = mesh.GetFaceAcrossEdge(edge, face);
		if (!topology.IsFaceHandleValid(next))
			return false;
		// The start is not appended here, since FindFaceLoop has put it in the forward list and
		// must not get it twice.
		if (next == start)
			return true;
		out.AddToTail(next);
		// The face is appended before its opposite edge is checked, so a face the walk cannot
		// leave is still the last one of the loop.
		edge = mesh.GetEdgeAcrossFace(next, edge);
		face = next;
		if (!topology.IsHalfEdgeValid(edge))
			return false;
	}
	return false;
}
} // namespace

// Gives the faces in loop order and returns whether the loop closes. When it closes, start is at
// position 0; when open, start lies wherever the backward part puts it.
bool CPolyFaceSelectionSet::FindFaceLoop(const CPolygonMesh& mesh, const FaceHandle_t& start,
	const EdgeHandle_t& startEdge, CUtlVector<FaceHandle_t>& out)
{
	out.RemoveAll();
	CUtlVector<FaceHandle_t> forward;
	forward.AddToTail(start);
	if (WalkFaceLoop(mesh, start, startEdge, forward))
	{
		out.AddVectorToTail(forward);
		return true;
	}
	CUtlVector<FaceHandle_t> backward;
	const EdgeHandle_t opposite = mesh.GetEdgeAcrossFace(start, startEdge);
	if (mesh.GetTopology().IsHalfEdgeValid(opposite))
		WalkFaceLoop(mesh, start, opposite, backward);
	// The backward walk lists faces going away from start, so it is reversed. In a strip F0 to F4
	// with start F2 and the edge towards F3, forward is F2, F3, F4 and backward is F1, F0, which
	// gives F0 to F4 in order.
	for (int i = backward.Count() - 1; i >= 0; --i)
		out.AddToTail(backward[i]);
	out.AddVectorToTail(forward);
	return false;
}

void CPolyFaceSelectionSet::SelectNextInLoop()
{
	if (m_Items.Count() < 2)
		return;
	// The names are the other way round from the vertex version: here itemA is the latest pick and
	// itemB the one before it.
	const CMeshFace itemA = m_Items.Tail();
	const CMeshFace itemB = m_Items[m_Items.Count() - 2];
	CMapMesh* mesh = AsMeshNode(itemA.m_pNode);
	if (!mesh || itemA.m_pNode != itemB.m_pNode || !itemA.IsValid() || !itemB.IsValid())
		return;
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	PolygonMeshHandleList_t edges;
	polyMesh.GetFaceEdges(itemB.m_hComponent, edges);
	CUtlVector<FaceHandle_t> loop;
	for (const EdgeHandle_t& edge : edges)
	{
		// The walk starts at the earlier face, so in a closed loop that face is at position 0, as
		// the closed formula below requires.
		const bool closed = FindFaceLoop(polyMesh, itemB.m_hComponent, edge, loop);
		const int i = loop.Find(itemA.m_hComponent);
		if (i < 0)
			continue;
		const int j = loop.Find(itemB.m_hComponent);
		const int n = loop.Count();
		// In a closed loop of 8 with the latest face at 6, the step is two backwards and the
		// target is 12 - 8 = 4. In an open loop with the earlier face at 1 and the latest at 2,
		// the target is 3.
		const int target = closed ? (i > n / 2 ? 2 * i - n : (2 * i) % n) : 2 * i - j;
		if (target < 0 || target >= n)
			return;
		const CMeshFace next(mesh, loop[target]);
		// A hidden or invalid target ends the search instead of being stepped over. This return
		// and the one above come before AddRef, so they owe no Release.
		if (!next.IsValid() || !IsItemVisible(next))
			return;
		AddRef();
		if (ModifySelection(&next, 1, SELECTION_MODE_ADD, 0))
			RecenterPivot();
		Release();
		return;
	}
}
