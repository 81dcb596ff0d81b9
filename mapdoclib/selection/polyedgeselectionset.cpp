// The edge selection of mesh nodes and its stored form.
#include <mapdoclib/selection/polyedgeselectionset.h>

#include "groupbykey.h"
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/meshes/mapmesh.h>
#include "componentsetops.h"
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cfloat>

using ComponentSetOps::FramedMatrix;

// Holds the selected mesh edges as items and answers questions about them: which shape they form,
// how far they reach and where one of them lies. Work on the whole selection starts by turning the
// flat item list into one handle list per mesh, because the mesh calls take handles of a single
// mesh. The shape code found that way feeds the text describing the selection. The select methods
// pass their handles or nodes to shared helpers along with the mode.
IMPLEMENT_ELEMENT_FACTORY_LIST(CEdgeSelectionSetDataElement, CEdgeSelectionSetDataElement, CSelectionSetDataElement, 0)

int CPolyEdgeSelectionSet::s_nKind = static_cast<int>(POLY_EDGE_SELECTION_SET_KIND);

CPolyEdgeSelectionSet::CPolyEdgeSelectionSet(CSelection* owner) : CMeshComponentSelectionSet(owner)
{
	m_nElementType = SELECTION_ELEMENT_EDGES;
}

// ---- Grouping and selecting by mesh -----------------------------------------------------------------------------

void CPolyEdgeSelectionSet::GroupEdgesByMesh(int kind, CUtlVector<CUtlVector<EdgeHandle_t>>& edges,
	CUtlVector<CMapMesh*>& meshes) const
{
	// The two outputs run in parallel: edges[i] belongs to meshes[i], with meshes in the order
	// they are first met.
	edges.RemoveAll();
	meshes.RemoveAll();
	CGroupByKey<CMapMesh*> groups;
	for (const CMeshEdge& item : m_Items)
	{
		CMapMesh* mesh = MeshOf(item);
		if (!mesh || !item.IsValid())
			continue;
		// Kind 0 takes open and closed edges alike, 1 keeps the open ones, and another value keeps
		// those that are not open.
		if (kind != 0 && mesh->GetMesh().IsOpenEdge(item.m_hComponent) != (kind == 1))
			continue;
		bool added = false;
		const int group = groups.FindOrAdd(meshes, mesh, &added);
		// A new mesh gets its list before the index is used, which keeps both outputs equally
		// long.
		if (added)
			edges.AddToTail();
		edges[group].AddToTail(item.m_hComponent);
	}
}

bool CPolyEdgeSelectionSet::SelectEdgeHandles(CMapMesh* mesh, const CUtlVector<EdgeHandle_t>& edges, SelectionMode_t mode)
{
	return SelectLiveHandles(mesh, edges, mode);
}

int CPolyEdgeSelectionSet::ClassifyEdgeSelection() const
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	int code = 0;
	CUtlVector<EdgeHandle_t> ordered;
	for (int m = 0; m < meshes.Count(); ++m)
	{
		// Sized up front because the mesh gets only a bare pointer to write to; the order itself
		// is not used here.
		ordered.SetCount(edges[m].Count());
		const int shape = meshes[m]->GetMesh().OrderEdgesAsPathOrLoop(edges[m].Base(), edges[m].Count(), ordered.Base());
		// A single mesh gives its own code. Across several, 0 survives only if each mesh yields 0:
		// codes 0 and then 2 return 1.
		if (m == 0)
			code = shape;
		else if (shape != 0 || code != 0)
			return 1;
	}
	return code;
}

bool CPolyEdgeSelectionSet::SelectAllEdgesOfNode(CMapNode* node, SelectionMode_t mode)
{
	return SelectNodeTree(
		node, mode, [](const CMapMesh& mesh, PolygonMeshHandleList_t& all) { mesh.GetMesh().GetAllEdges(all); });
}

bool CPolyEdgeSelectionSet::SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode)
{
	return SelectEachNode(nodes, mode, [](CPolyEdgeSelectionSet& set, CMapNode* node, SelectionMode_t nodeMode) {
		return set.SelectAllEdgesOfNode(node, nodeMode);
	});
}

// ---- Bounds and positions ---------------------------------------------------------------------------------------

void CPolyEdgeSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	// The running box starts from what the caller passes.
	Vector lo = mins ? *mins : Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	// Without a caller's box the corners start inverted, so the first point replaces both. With no
	// edges, corners passed in come back unchanged.
	Vector hi = maxs ? *maxs : Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		matrix3x4_t local;
		meshes[m]->GetLocalMatrix(local);
		const matrix3x4_t w = FramedMatrix(frame, local);
		for (const EdgeHandle_t& edge : edges[m])
		{
			Vector ends[2];
			meshes[m]->GetMesh().GetEdgeEndPoints(edge, w, ends[0], ends[1]);
			for (const Vector& p : ends)
			{
				lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
				hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
			}
		}
	}
	if (mins)
		*mins = lo;
	if (maxs)
		*maxs = hi;
}

void CPolyEdgeSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	matrix3x4_t local;
	m_Items[index].m_pNode->GetLocalMatrix(local);
	Vector a, b;
	// The position is the middle of the edge after the node's matrix: ends (0, 0, 0) and (8, 4, 0)
	// give (4, 2, 0).
	m_Items[index].m_pNode->GetMesh().GetEdgeEndPoints(m_Items[index].m_hComponent, local, a, b);
	*out = (a + b) * 0.5f;
}

// ---- Kind and item hooks ----------------------------------------------------------------------------------------

void CPolyEdgeSelectionSet::Describe(CUtlString* out)
{
	// A single edge needs no shape, so the classification is not run.
	if (m_Items.Count() == 1)
	{
		out->Set("1 edge");
		return;
	}
	switch (ClassifyEdgeSelection())
	{
	case EDGECHAIN_PATH:
		out->Format("%d edges (list)", m_Items.Count());
		break;
	case EDGECHAIN_LOOP:
		out->Format("%d edges (loop)", m_Items.Count());
		break;
	case EDGECHAIN_BRANCHED:
		out->Format("%d edges (tree)", m_Items.Count());
		break;
	default:
		out->Format("%d edges", m_Items.Count());
		break;
	}
}

bool CPolyEdgeSelectionSet::IsItemVisible(const CMeshEdge& item)
{
	return item.m_pNode && item.m_pNode->GetMesh().IsEdgeVisible(item.m_hComponent, 3);
}
