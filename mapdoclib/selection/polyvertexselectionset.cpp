// The vertex selection of mesh nodes and its stored form.
#include <mapdoclib/selection/polyvertexselectionset.h>

#include "groupbykey.h"
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/meshes/mapmesh.h>
#include "componentsetops.h"
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cfloat>
#include <utility>
#include <unordered_set>

using ComponentSetOps::FramedMatrix;
using ComponentSetOps::TopRows;

// Keeps a selection of mesh vertices and grows, shrinks, measures and transforms it. Nearly every
// operation starts with GroupVerticesByMesh, which turns the flat item list into one vertex list
// per mesh, and then works mesh by mesh on topology or positions. The operations that change the
// selection collect handles first and pass them to SelectVertexHandles with a mode, holding a
// reference to the set meanwhile. Those that move vertices finish by recomputing the bounds.
IMPLEMENT_ELEMENT_FACTORY_LIST(CVertexSelectionSetDataElement, CVertexSelectionSetDataElement, CSelectionSetDataElement, 0)

int CPolyVertexSelectionSet::s_nKind = static_cast<int>(POLY_VERTEX_SELECTION_SET_KIND);

CPolyVertexSelectionSet::CPolyVertexSelectionSet(CSelection* owner) : CMeshComponentSelectionSet(owner)
{
	m_nElementType = SELECTION_ELEMENT_VERTICES;
}

// ---- Grouping and selecting by mesh -----------------------------------------------------------------------------

void CPolyVertexSelectionSet::GroupVerticesByMesh(CUtlVector<CUtlVector<VertexHandle_t>>& vertices,
	CUtlVector<CMapMesh*>& meshes, CUtlVector<CUtlVector<int>>* itemIndices) const
{
	vertices.RemoveAll();
	meshes.RemoveAll();
	if (itemIndices)
		itemIndices->RemoveAll();
	// The output lists run in parallel, with meshes in order of first appearance. Items A1, B7, A3
	// give meshes A, B, vertices {1, 3}, {7} and item indices {0, 2}, {1}.
	CGroupByKey<CMapMesh*> groups;
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		CMapMesh* mesh = MeshOf(m_Items[i]);
		// Skipped items leave gaps, so a place in a group can't be taken for an item index;
		// callers that need the item ask for itemIndices.
		if (!mesh || !m_Items[i].IsValid())
			continue;
		bool added = false;
		const int group = groups.FindOrAdd(meshes, mesh, &added);
		// A new mesh needs its empty lists at once, or the group index below would point past
		// their end.
		if (added)
		{
			vertices.AddToTail();
			if (itemIndices)
				itemIndices->AddToTail();
		}
		vertices[group].AddToTail(m_Items[i].m_hComponent);
		if (itemIndices)
			(*itemIndices)[group].AddToTail(i);
	}
}

bool CPolyVertexSelectionSet::SelectVertexHandles(CMapMesh* mesh, const CUtlVector<VertexHandle_t>& vertices,
	SelectionMode_t mode)
{
	return SelectLiveHandles(mesh, vertices, mode);
}

bool CPolyVertexSelectionSet::SelectAllVerticesOfNode(CMapNode* node, SelectionMode_t mode)
{
	// The lambda only supplies the handles of one mesh; SelectNodeTree decides which meshes it is
	// asked for.
	return SelectNodeTree(node, mode,
		[](const CMapMesh& mesh, PolygonMeshHandleList_t& all) { mesh.GetMesh().GetTopology().GetAllVertices(all); });
}

bool CPolyVertexSelectionSet::SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode)
{
	return SelectEachNode(nodes, mode, [](CPolyVertexSelectionSet& set, CMapNode* node, SelectionMode_t nodeMode) {
		return set.SelectAllVerticesOfNode(node, nodeMode);
	});
}

// Adds one ring of neighbours per call. The groups are copied before anything is selected, so new
// vertices do not spread further: on a chain 1-2-3-4-5 with 3 selected, the first call adds 2 and
// 4, the next 1 and 5.
void CPolyVertexSelectionSet::GrowSelection()
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	// The reference keeps the set alive until Release, even if a selection change inside the loop
	// drops another one.
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		for (const VertexHandle_t& vertex : vertices[m])
		{
			PolygonMeshHandleList_t neighbours;
			meshes[m]->GetMesh().GetTopology().GetVertexNeighbors(vertex, neighbours);
			SelectVertexHandles(meshes[m], neighbours, SELECTION_MODE_ADD);
		}
	}
	Release();
}

void CPolyVertexSelectionSet::SelectConnected()
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	if (meshes.Count() == 0)
		return;
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CHalfEdgeMesh& topology = meshes[m]->GetMesh().GetTopology();
		CUtlVector<VertexHandle_t> work(vertices[m]);
		// The listed vertices by handle word (index and serial): a walk over a large mesh asks once per neighbour
		// instead of searching the whole list.
		std::unordered_set<uint32> listed;
		listed.reserve(size_t(work.Count()) * 2);
		for (const VertexHandle_t& vertex : work)
			listed.insert(vertex.m_nHandle);
		PolygonMeshHandleList_t neighbours;
		// The list grows while it is walked, so Count is read again on each pass. The walk ends
		// because a handle enters the list only when its insert into listed succeeds, which
		// happens once per vertex.
		for (int i = 0; i < work.Count(); ++i)
		{
			topology.GetVertexNeighbors(work[i], neighbours);
			for (const VertexHandle_t& neighbour : neighbours)
			{
				if (listed.insert(neighbour.m_nHandle).second)
					work.AddToTail(neighbour);
			}
		}
		SelectVertexHandles(meshes[m], work, SELECTION_MODE_ADD);
	}
	Release();
}

// Removes the selected vertices that have an unselected neighbour. On a chain 1-2-3-4-5 with 1 to
// 4 selected, only 4 goes. Vertex 1 stays, because the end of the mesh does not count as a border.
void CPolyVertexSelectionSet::ShrinkSelection()
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CHalfEdgeMesh& topology = meshes[m]->GetMesh().GetTopology();
		CUtlVector<VertexHandle_t> border;
		std::unordered_set<uint32> onBorder;
		PolygonMeshHandleList_t neighbours;
		for (const VertexHandle_t& vertex : vertices[m])
		{
			topology.GetVertexNeighbors(vertex, neighbours);
			for (const VertexHandle_t& neighbour : neighbours)
			{
				// This asks the live selection, so nothing may be removed until the whole border
				// is known; otherwise each removal would expose the next vertex and the selection
				// would unravel.
				if (!ContainsItem(CMeshVertex(meshes[m], neighbour)))
				{
					if (onBorder.insert(vertex.m_nHandle).second)
						border.AddToTail(vertex);
					break;
				}
			}
		}
		// When every vertex is on the border, as with a single selected one, the mesh keeps its
		// selection rather than losing it all.
		if (border.Count() < vertices[m].Count())
			SelectVertexHandles(meshes[m], border, SELECTION_MODE_REMOVE);
	}
	Release();
}

void CPolyVertexSelectionSet::SelectLoop(SelectionMode_t mode)
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		const CUtlVector<VertexHandle_t>& group = vertices[m];
		// Every edge whose two ends are both selected leads the way, in the order of the pairs (i, j), j >= i, of
		// the group. The edges are found from each vertex's own fan rather than by trying every pair, so the cost
		// follows the selected vertices, not their pairs: a fan edge to a vertex at place j >= i stands for the pair
		// (i, j), the first one met in the fan being the edge the lookup between the two would answer.
		CUtlHashMap<uint32, int> place(group.Count() * 2);
		for (int i = 0; i < group.Count(); ++i)
			place.Insert(group[i].m_nHandle, i);
		PolygonMeshHandleList_t joining, loops, loopVertices;
		CUtlVector<std::pair<int, EdgeHandle_t>> fan;
		for (int i = 0; i < group.Count(); ++i)
		{
			fan.RemoveAll();
			mesh.GetTopology().FindOutgoingHalfEdge(group[i], [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
				const int found = place.Find(he.m_hVertex.m_nHandle);
				// An unselected end has no place, and a place before i means the pair was already
				// taken from its other end. For a selected triangle, vertex 0 yields (0,1) and
				// (0,2), and vertex 1 yields only (1,2).
				if (found < 0 || place[found] < i)
					return false;
				const int j = place[found];
				for (const auto& [seen, edge] : fan)
				{
					if (seen == j)
						return false;
				}
				fan.AddToTail({j, mesh.GetTopology().GetEdgeFromHalfEdge(h)});
				// Every path returns false, so the search never settles on a half-edge and goes
				// through the whole fan.
				return false;
			});
			// The fan comes in topology order; sorting by j restores the pair order in which edges
			// are handed to FindEdgeLoops.
			std::sort(fan.begin(), fan.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
			for (const auto& [j, edge] : fan)
			{
				if (mesh.GetTopology().IsHalfEdgeValid(edge))
					joining.AddToTail(edge);
			}
		}
		mesh.FindEdgeLoops(joining, loops);
		mesh.ConvertEdgesToVertices(loops.Base(), loops.Count(), loopVertices);
		SelectVertexHandles(meshes[m], loopVertices, mode);
	}
	Release();
}

// ---- Bounds and positions ---------------------------------------------------------------------------------------

void CPolyVertexSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	// The running box starts from what the caller passes.
	Vector lo = mins ? *mins : Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	// A caller wanting the bounds of this selection alone must pass an inverted box. With mins at
	// x 0 and vertices from x 5 to 9, mins stays at 0. An empty selection returns the passed
	// values unchanged.
	Vector hi = maxs ? *maxs : Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		matrix3x4_t local;
		meshes[m]->GetLocalMatrix(local);
		// Combined once per mesh, so each vertex needs a single transform to reach the space of
		// the requested frame.
		const matrix3x4_t w = FramedMatrix(frame, local);
		for (const VertexHandle_t& vertex : vertices[m])
		{
			Vector p;
			meshes[m]->GetMesh().GetVertexPosition(vertex, w, p);
			lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
			hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
		}
	}
	if (mins)
		*mins = lo;
	if (maxs)
		*maxs = hi;
}

void CPolyVertexSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	// A bad index or an invalid item reports the origin, so the result alone does not tell it from
	// a vertex that lies there.
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	matrix3x4_t local;
	m_Items[index].m_pNode->GetLocalMatrix(local);
	m_Items[index].m_pNode->GetMesh().GetVertexPosition(m_Items[index].m_hComponent, local, *out);
}

// ---- Transforms -------------------------------------------------------------------------------------------------

void CPolyVertexSelectionSet::TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 /*flags*/)
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	CUtlVector<CUtlVector<int>> itemIndices;
	GroupVerticesByMesh(vertices, meshes, &itemIndices);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		// A vertex whose item has no matrix in the list stays where it is.
		PolygonMeshHandleList_t moved;
		CUtlVector<matrix3x4_t> transforms;
		for (int k = 0; k < vertices[m].Count(); ++k)
		{
			// Matrices are matched by item index, not by place in the group. With items A1, B7, A3
			// and two matrices, A1 takes matrix 0, B7 takes matrix 1 and A3 does not move.
			const int item = itemIndices[m][k];
			if (item >= matrices.Count())
				continue;
			// Both lists grow together, so each moved vertex keeps the same place as its matrix.
			moved.AddToTail(vertices[m][k]);
			transforms.AddToTail(TopRows(matrices[item]));
		}
		if (moved.Count() > 0)
			meshes[m]->TransformVerticesIndividually(moved, transforms);
	}
	RecomputeBounds();
}

// ---- Kind and item hooks ----------------------------------------------------------------------------------------

void CPolyVertexSelectionSet::Describe(CUtlString* out)
{
	// Only a count of one takes the singular, so an empty set reads "0 vertices".
	if (m_Items.Count() == 1)
		out->Set("1 vertex");
	else
		out->Format("%d vertices", m_Items.Count());
}

bool CPolyVertexSelectionSet::IsItemVisible(const CMeshVertex& item)
{
	return item.IsVisible();
}
