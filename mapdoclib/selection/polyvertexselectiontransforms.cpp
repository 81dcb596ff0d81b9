// Frames, item geometry, interactive transforms and grid snapping of the vertex selection.
#include <mapdoclib/selection/polyvertexselectionset.h>

#include "componentsetops.h"

#include <mapdoclib/selection/gridsnapcontext.h>
#include <mathlib/vmatrix.h>

using namespace ComponentSetOps;

namespace
{
} // namespace

// Moves, snaps and measures the selected mesh vertices. Work on the whole selection first sorts
// the items by mesh through GroupVerticesByMesh, which fills two parallel arrays: handle list i
// belongs to mesh i. An interactive transform starts with BeginItemTransform, goes on through
// TransformItems or ApplyTransformOperation and closes with EndItemTransform. BeginItemTransform
// fills m_TransformGroups only for operations about the items' own origins, and EndItemTransform
// empties it again.
CMapMesh* CPolyVertexSelectionSet::GetFirstVertexGroup(CUtlVector<VertexHandle_t>& out) const
{
	CUtlVector<CUtlVector<VertexHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(handles, meshes);
	return FirstConnectedGroup(GroupedKind::VERTICES, meshes, handles, out);
}

void CPolyVertexSelectionSet::GetLocalFrame(VMatrix* out)
{
	if (!out)
		return;
	CUtlVector<CUtlVector<VertexHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(handles, meshes);
	FirstGroupFrame(GroupedKind::VERTICES, meshes, handles, out);
}

void CPolyVertexSelectionSet::GetItemWorldBounds(int index, BoundingBox_t* out)
{
	// Cleared before the index is checked, so a bad index or a dead item yields a cleared box
	// instead of the caller's old values.
	out->Clear();
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	Vector p;
	GetItemPosition(index, &p);
	out->Init(p, p);
}

void CPolyVertexSelectionSet::GetItemLocalBounds(int index, BoundingBox_t* out)
{
	out->Clear();
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	matrix3x4_t identity;
	// With an identity matrix the position stays in the mesh's own space; SnapToGrid passes the
	// node's local matrix instead.
	SetIdentityMatrix3x4(identity);
	Vector p;
	m_Items[index].m_pNode->GetMesh().GetVertexPosition(m_Items[index].m_hComponent, identity, p);
	out->Init(p, p);
}

void CPolyVertexSelectionSet::GetItemTransform(int index, VMatrix* out)
{
	NodeTransform(index >= 0 && index < m_Items.Count() ? ComponentItemNode(m_Items[index]) : nullptr, out);
}

// ---- Interactive transforms -------------------------------------------------------------------------------------

CPolyVertexSelectionSet::~CPolyVertexSelectionSet()
{
	ClearTransformGroups();
}

void CPolyVertexSelectionSet::ClearTransformGroups()
{
	ComponentSetOps::ClearTransformGroups(m_TransformGroups);
}

void CPolyVertexSelectionSet::RebuildTransformGroups()
{
	ClearTransformGroups();
	CUtlVector<CUtlVector<VertexHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(handles, meshes);
	AppendTransformGroups(GroupedKind::VERTICES, meshes, handles, m_TransformGroups);
}

void CPolyVertexSelectionSet::BeginItemTransform(uint32 flags)
{
	BeginMeshTransforms(m_Items, flags);
	// Groups left from an earlier transform go even when the flag is not set, so that
	// ApplyTransformOperation does not get them.
	ClearTransformGroups();
	if (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN)
		RebuildTransformGroups();
}

void CPolyVertexSelectionSet::TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines)
{
	if (!matrix)
		return;
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	const matrix3x4_t m = TopRows(*matrix);
	for (int i = 0; i < meshes.Count(); ++i)
		meshes[i]->TransformVertices(vertices[i], m, BaselineEntry(baselines, meshes[i]));
	// The pivot follows a plain move; with a scale or rotate flag it stays where it is.
	if (!(flags & (TRANSFORM_OPERATION_SCALE | TRANSFORM_OPERATION_ROTATE)))
		TransformPivot(matrix);
	RecomputeBounds();
}

void CPolyVertexSelectionSet::ApplyTransformOperation(const TransformOperation_t& operation,
	const NodeBaselineMap* baselines)
{
	ApplyGroupedOperation(*this, GroupedKind::VERTICES, m_TransformGroups, operation, baselines);
}

void CPolyVertexSelectionSet::EndItemTransform()
{
	CUtlVector<CUtlVector<VertexHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(handles, meshes);
	EndMeshTransforms(meshes);
	RecomputeBounds();
	ClearTransformGroups();
}

// ---- Snapping ---------------------------------------------------------------------------------------------------

void CPolyVertexSelectionSet::SnapToGrid(const GridSnapContext& grid)
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	// The handles are already held in the local arrays, so the selection can be emptied here and
	// filled again, mesh by mesh, with what is left after merging.
	AddRef();
	RemoveAll();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CMapMesh* node = meshes[m];
		// Recorded before the positions change, or the undo step would hold the snapped mesh.
		RecordNodeForUndo(node);
		matrix3x4_t local;
		node->GetLocalMatrix(local);
		CUtlVector<Vector> snapped;
		snapped.EnsureCapacity(vertices[m].Count());
		for (const VertexHandle_t& vertex : vertices[m])
		{
			Vector p;
			node->GetMesh().GetVertexPosition(vertex, local, p);
			snapped.AddToTail(grid.SnapPoint(p));
		}
		node->SetVertexPositions(vertices[m], snapped);
		PolygonMeshHandleList_t survivors;
		// Vertices that snap to the same point are merged, so the old handles may no longer fit:
		// the survivors are selected in their place. They are added, because a replace would drop
		// those of the meshes done before.
		node->MergeVertices(vertices[m], kMergeDistance, false, &survivors);
		SelectVertexHandles(node, survivors, SELECTION_MODE_ADD);
	}
	Release();
}
