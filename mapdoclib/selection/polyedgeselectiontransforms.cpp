// Frames, item geometry, interactive transforms and grid snapping of the edge selection.
#include <mapdoclib/selection/polyedgeselectionset.h>

#include "componentsetops.h"

#include <mapdoclib/selection/gridsnapcontext.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/vmatrix.h>

#include <cmath>

using namespace ComponentSetOps;

namespace
{
// Moves closer than this count as no move.
constexpr float kSnapTolerance = 0.001f;

// The grid axis an edge runs closest to (in grid space): z when its z extent is at least the larger of the others,
// else x when its x extent is the larger, else y.
int DominantGridAxis(const Vector& a, const Vector& b)
{
	const float dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y), dz = std::fabs(b.z - a.z);
	// Ties go to z first, then to y: extents 3, 5, 5 pick z and 4, 4, 1 pick y. An edge of zero
	// length gives z.
	if (dz >= std::max(dx, dy))
		return 2;
	return dx > dy ? 0 : 1;
}
} // namespace

CMapMesh* CPolyEdgeSelectionSet::GetFirstEdgeGroup(CUtlVector<EdgeHandle_t>& out) const
{
	CUtlVector<CUtlVector<EdgeHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	// Kind 0 leaves no live edge out; the helper then picks the group from the lists of all
	// meshes.
	GroupEdgesByMesh(0, handles, meshes);
	return FirstConnectedGroup(GroupedKind::EDGES, meshes, handles, out);
}

void CPolyEdgeSelectionSet::GetLocalFrame(VMatrix* out)
{
	if (!out)
		return;
	CUtlVector<CUtlVector<EdgeHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, handles, meshes);
	FirstGroupFrame(GroupedKind::EDGES, meshes, handles, out);
}

void CPolyEdgeSelectionSet::GetItemWorldBounds(int index, BoundingBox_t* out)
{
	// Cleared first, so a bad index or a dead edge gives an empty box and not the caller's old
	// values.
	out->Clear();
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	Vector a, b;
	m_Items[index].m_pNode->GetEdgeEndPoints(m_Items[index].m_hComponent, a, b);
	out->AddPoint(a);
	out->AddPoint(b);
}

void CPolyEdgeSelectionSet::GetItemLocalBounds(int index, BoundingBox_t* out)
{
	out->Clear();
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	// The identity matrix keeps the end points in the mesh's own space, without the node's
	// transform.
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	Vector a, b;
	m_Items[index].m_pNode->GetMesh().GetEdgeEndPoints(m_Items[index].m_hComponent, identity, a, b);
	out->AddPoint(a);
	out->AddPoint(b);
}

void CPolyEdgeSelectionSet::GetItemTransform(int index, VMatrix* out)
{
	// An index out of range becomes a null node, so NodeTransform handles both cases.
	NodeTransform(index >= 0 && index < m_Items.Count() ? ComponentItemNode(m_Items[index]) : nullptr, out);
}

// ---- Interactive transforms -------------------------------------------------------------------------------------

CPolyEdgeSelectionSet::~CPolyEdgeSelectionSet()
{
	// Covers a transform that was begun but not ended before the set goes away.
	ClearTransformGroups();
}

void CPolyEdgeSelectionSet::ClearTransformGroups()
{
	ComponentSetOps::ClearTransformGroups(m_TransformGroups);
}

void CPolyEdgeSelectionSet::RebuildTransformGroups()
{
	// The helper appends to the list, so old groups must go first or a second rebuild would hold
	// them twice.
	ClearTransformGroups();
	CUtlVector<CUtlVector<EdgeHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, handles, meshes);
	AppendTransformGroups(GroupedKind::EDGES, meshes, handles, m_TransformGroups);
}

void CPolyEdgeSelectionSet::BeginItemTransform(uint32 flags)
{
	BeginMeshTransforms(m_Items, flags);
	// Groups left from an earlier transform are dropped even if this one needs none; they are
	// rebuilt only when each group turns or scales about its own origin.
	ClearTransformGroups();
	if (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN)
		RebuildTransformGroups();
}

void CPolyEdgeSelectionSet::TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines)
{
	if (!matrix)
		return;
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	const matrix3x4_t m = TopRows(*matrix);
	// Each mesh is moved by one call with all its edges, so a vertex shared by two of them is not
	// handled by separate calls.
	for (int i = 0; i < meshes.Count(); ++i)
		meshes[i]->TransformEdges(edges[i], m, BaselineEntry(baselines, meshes[i]));
	// The pivot follows a plain move only. Under scaling or rotation it stays put, as it does when
	// either flag is combined with others.
	if (!(flags & (TRANSFORM_OPERATION_SCALE | TRANSFORM_OPERATION_ROTATE)))
		TransformPivot(matrix);
	RecomputeBounds();
}

void CPolyEdgeSelectionSet::ApplyTransformOperation(const TransformOperation_t& operation,
	const NodeBaselineMap* baselines)
{
	ApplyGroupedOperation(*this, GroupedKind::EDGES, m_TransformGroups, operation, baselines);
}

void CPolyEdgeSelectionSet::EndItemTransform()
{
	CUtlVector<CUtlVector<EdgeHandle_t>> handles;
	CUtlVector<CMapMesh*> meshes;
	// The meshes are taken from the current items, not from the transform groups, which exist only
	// for some transforms.
	GroupEdgesByMesh(0, handles, meshes);
	EndMeshTransforms(meshes);
	RecomputeBounds();
	ClearTransformGroups();
}

// ---- Snapping ---------------------------------------------------------------------------------------------------

void CPolyEdgeSelectionSet::SnapToGrid(const GridSnapContext& grid)
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CMapMesh* node = meshes[m];
		// Recorded before the first vertex moves, so undo gets the state before the snap.
		RecordNodeForUndo(node);
		matrix3x4_t local;
		node->GetLocalMatrix(local);
		const CDravikPolyMesh& mesh = node->GetMesh();
		// Moving one edge can move a neighbour's end off its line, so passes repeat until none moves (at most one
		// pass per edge).
		const int count = edges[m].Count();
		for (int pass = 0; pass < count; ++pass)
		{
			bool moved = false;
			for (const EdgeHandle_t& edge : edges[m])
			{
				if (!mesh.GetTopology().IsHalfEdgeValid(edge))
					continue;
				PolygonMeshHandleList_t ends;
				ends.SetCount(2);
				mesh.GetEdgeVertices(edge, &ends[0], &ends[1]);
				Vector p0, p1;
				mesh.GetVertexPosition(ends[0], local, p0);
				mesh.GetVertexPosition(ends[1], local, p1);
				// The work is done in grid space, where the grid's directions are the coordinate
				// axes. The target line passes through the snapped first end.
				const Vector anchor = grid.m_Frame.WorldToLocal(grid.SnapPoint(p0));
				const Vector g0 = grid.m_Frame.WorldToLocal(p0);
				const Vector g1 = grid.m_Frame.WorldToLocal(p1);
				Vector along(0.0f, 0.0f, 0.0f);
				along[DominantGridAxis(g0, g1)] = 1.0f;
				CUtlVector<Vector> positions;
				// Both ends drop onto the line through the anchor but keep their place along it.
				// With anchor (0, 0, 0), ends (1, 2, 0) and (30, 3, 1) run mostly along x and
				// become (1, 0, 0) and (30, 0, 0).
				positions.AddToTail(grid.m_Frame.LocalToWorld(ClosestPointOnLine(g0, anchor, anchor + along)));
				positions.AddToTail(grid.m_Frame.LocalToWorld(ClosestPointOnLine(g1, anchor, anchor + along)));
				// The tolerance keeps rounding noise from counting as a move, which would use up
				// further passes.
				if ((positions[0] - p0).Length() > kSnapTolerance || (positions[1] - p1).Length() > kSnapTolerance)
				{
					node->SetVertexPositions(ends, positions);
					moved = true;
				}
			}
			if (!moved)
				break;
		}
		// Vertices are merged only after the passes, since merging can remove edges that the loops
		// still visit.
		PolygonMeshHandleList_t vertices;
		mesh.ConvertEdgesToVertices(edges[m].Base(), edges[m].Count(), vertices);
		node->MergeVertices(vertices, kSnapTolerance, false);
	}
	// Merged vertices may have taken edges with them.
	RemoveInvalidItems();
	// Comes last, when both the positions and the remaining items are settled.
	ResetPivot();
}
