// Frames, item geometry, interactive transforms and grid snapping of the face selection.
#include <mapdoclib/selection/polyfaceselectionset.h>

#include "componentsetops.h"

#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/selection/gridsnapcontext.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/vmatrix.h>

#include <cfloat>

using namespace ComponentSetOps;

namespace
{

// Works out frames and bounds for selected mesh faces, and moves, turns, scales or snaps them.
// Items are first grouped by mesh, since meshes edit whole lists of face handles. An interactive
// drag runs from BeginItemTransform through ApplyTransformOperation to EndItemTransform; the
// middle step either builds one matrix for the whole selection or hands a matrix to
// TransformFaceGroups, which applies it about the frame of each connected group. Operations that
// move geometry recompute the bounds or reset the pivot before they return.
bool IsLiveItem(const CMeshFace& item)
{
	return item.m_pNode && item.m_pNode->GetMesh().GetTopology().IsFaceHandleValid(item.m_hComponent);
}

// Grows the box already in out, so callers clear it first. A face that yields no positions gives a
// zero box at the origin rather than a cleared one.
void FaceBounds(const CMeshFace& item, const matrix3x4_t& matrix, BoundingBox_t* out)
{
	CUtlVector<Vector> positions;
	item.m_pNode->GetMesh().GetFaceVertexPositions(item.m_hComponent, matrix, positions);
	if (positions.Count() == 0)
	{
		out->Init(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f));
		return;
	}
	for (const Vector& p : positions)
		out->AddPoint(p);
}
} // namespace

// Null means that no group was found, and GetLocalFrame relies on that to keep its identity
// result.
CMapMesh* CPolyFaceSelectionSet::GetFirstFaceGroup(CUtlVector<FaceHandle_t>& out) const
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	return FirstConnectedGroup(GroupedKind::FACES, meshes, faces, out);
}

void CPolyFaceSelectionSet::GetLocalFrame(VMatrix* out)
{
	if (!out)
		return;
	// Identity is written before the lookup, so a selection without a face group still returns a
	// usable frame.
	SetIdentityVMatrix(*out);
	CUtlVector<FaceHandle_t> group;
	CMapMesh* mesh = GetFirstFaceGroup(group);
	if (!mesh)
		return;
	matrix3x4_t frame;
	mesh->GetFaceSelectionFrame(group, &frame);
	// A deformed mesh shows its faces where the deformer puts them.
	if (const CLatticeDeformer* deformer = mesh->GetMeshActiveDeformer())
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		deformer->DeformMatrixInPlace(identity, frame);
	}
	VMatrixFromMatrix3x4(frame, *out);
}

void CPolyFaceSelectionSet::GetItemWorldBounds(int index, BoundingBox_t* out)
{
	out->Clear();
	// A bad index or a dead face leaves the box cleared, which differs from the zero box
	// FaceBounds gives for a face without positions.
	if (index < 0 || index >= m_Items.Count() || !IsLiveItem(m_Items[index]))
		return;
	matrix3x4_t local;
	m_Items[index].m_pNode->GetLocalMatrix(local);
	FaceBounds(m_Items[index], local, out);
}

void CPolyFaceSelectionSet::GetItemLocalBounds(int index, BoundingBox_t* out)
{
	out->Clear();
	if (index < 0 || index >= m_Items.Count() || !IsLiveItem(m_Items[index]))
		return;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	FaceBounds(m_Items[index], identity, out);
}

void CPolyFaceSelectionSet::GetItemTransform(int index, VMatrix* out)
{
	// The index is checked before m_Items is read; out of range, NodeTransform is handed a null
	// node instead.
	NodeTransform(index >= 0 && index < m_Items.Count() ? ComponentItemNode(m_Items[index]) : nullptr, out);
}

// ---- Interactive transforms -------------------------------------------------------------------------------------

void CPolyFaceSelectionSet::BeginItemTransform(uint32 flags)
{
	BeginMeshTransforms(m_Items, flags);
}

void CPolyFaceSelectionSet::TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines)
{
	if (!matrix)
		return;
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	const matrix3x4_t m = TopRows(*matrix);
	for (int i = 0; i < meshes.Count(); ++i)
		meshes[i]->TransformFaces(faces[i], m, BaselineEntry(baselines, meshes[i]));
	// Only a plain move carries the pivot along. A scale or rotation works around the pivot, so it
	// has to stay put for the next step.
	if (!(flags & (TRANSFORM_OPERATION_SCALE | TRANSFORM_OPERATION_ROTATE)))
		TransformPivot(matrix);
	RecomputeBounds();
}

// Two separate patches on one mesh each get their own frame, so a rotation turns each in place
// instead of swinging both around a shared centre. The pivot is left alone.
void CPolyFaceSelectionSet::TransformFaceGroups(const matrix3x4_t& matrix, uint32 /*flags*/,
	const NodeBaselineMap* baselines)
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CUtlVector<PolygonMeshHandleList_t> groups;
		meshes[m]->GetMesh().GroupConnectedFaces(faces[m].Base(), faces[m].Count(), groups);
		for (const PolygonMeshHandleList_t& group : groups)
		{
			matrix3x4_t frame;
			meshes[m]->GetFaceSelectionFrame(group, &frame);
			meshes[m]->TransformFaces(group, AboutFrame(frame, matrix), BaselineEntry(baselines, meshes[m]));
		}
	}
	RecomputeBounds();
}

// Scale is tested before rotate, so an operation carrying both flags is handled as a scale. The
// branches that work per group finish the job and return; the others fill the whole matrix and
// fall through to TransformItems.
void CPolyFaceSelectionSet::ApplyTransformOperation(const TransformOperation_t& operation,
	const NodeBaselineMap* baselines)
{
	const uint32 flags = operation.m_nFlags;
	const bool perGroup = (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN) != 0;
	VMatrix whole;
	if (flags & TRANSFORM_OPERATION_SCALE)
	{
		if (perGroup)
		{
			matrix3x4_t scale;
			MatrixFromScale(operation.m_vScale.x, operation.m_vScale.y, operation.m_vScale.z, scale);
			TransformFaceGroups(scale, flags, baselines);
			return;
		}
		WholeSelectionMatrix(operation, whole);
	}
	else if (flags & TRANSFORM_OPERATION_ROTATE)
	{
		if (perGroup)
		{
			TransformFaceGroups(GroupStepMatrix(operation), flags, baselines);
			return;
		}
		RotationAboutPivot(operation, whole);
	}
	else if (perGroup)
	{
		if (operation.m_nOperationKind == TRANSFORM_OPERATION_KIND_OFFSET)
		{
			CUtlVector<PolygonMeshHandleList_t> faces;
			CUtlVector<CMapMesh*> meshes;
			GroupFacesByMesh(faces, meshes);
			for (int m = 0; m < meshes.Count(); ++m)
				meshes[m]->OffsetFaces(faces[m], operation.m_vTranslation.z);
			// This path bypasses both transform helpers, which would otherwise have refreshed the
			// bounds.
			RecomputeBounds();
			return;
		}
		matrix3x4_t scale;
		MatrixFromScale(operation.m_vTranslation.x, operation.m_vTranslation.y, operation.m_vTranslation.z, scale);
		TransformFaceGroups(scale, flags, baselines);
		return;
	}
	else
		VMatrixFromMatrix3x4(operation.m_Matrix, whole);
	TransformItems(&whole, flags, baselines);
}

void CPolyFaceSelectionSet::EndItemTransform()
{
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(m_Items, nodes);
	for (CMapNode* node : nodes)
	{
		// Nodes that are not meshes come back as null and have no transform to end.
		if (CMapMesh* mesh = ComponentSetMesh(node))
			mesh->EndTransform();
	}
	RecomputeBounds();
}

// ---- Snapping ---------------------------------------------------------------------------------------------------

void CPolyFaceSelectionSet::SnapToGrid(const GridSnapContext& grid)
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CMapMesh* node = meshes[m];
		// The undo record has to be taken before the first vertex of this node moves.
		RecordNodeForUndo(node);
		matrix3x4_t local;
		node->GetLocalMatrix(local);
		CUtlVector<PolygonMeshHandleList_t> groups;
		node->GetMesh().GroupConnectedFaces(faces[m].Base(), faces[m].Count(), groups);
		for (const PolygonMeshHandleList_t& group : groups)
		{
			// The group moves as one piece, by the shortest offset that lands one of its vertices on the grid.
			PolygonMeshHandleList_t vertices;
			node->GetMesh().ConvertFacesToVertices(group.Base(), group.Count(), vertices);
			// The squared length of this start value overflows to infinity, so the first finite
			// offset replaces it.
			Vector shortest(FLT_MAX, FLT_MAX, FLT_MAX);
			for (const VertexHandle_t& vertex : vertices)
			{
				Vector p;
				node->GetMesh().GetVertexPosition(vertex, local, p);
				// If SnapPoint takes x 3 to 0 and x 14 to 16, the offsets are -3 and 2. The
				// squares are 9 and 4, so the group moves by 2 and its vertices end at 5 and 16.
				const Vector offset = grid.SnapPoint(p) - p;
				if (offset.LengthSqr() < shortest.LengthSqr())
					shortest = offset;
			}
			// A vertex already on the grid gives a zero offset, which is the shortest possible, so
			// the whole group stays. The FLT_MAX test covers a group that offered no vertex.
			if (!(shortest.Length() > 0.0f) || shortest.x == FLT_MAX)
				continue;
			matrix3x4_t move;
			SetIdentityMatrix3x4(move);
			move.SetColumn(3, shortest);
			node->TransformVertices(vertices, move);
			node->MergeVertices(vertices, kMergeDistance, false);
		}
	}
	// Merging vertices can remove faces, so stale items are dropped before the pivot is worked out
	// again.
	RemoveInvalidItems();
	ResetPivot();
}
