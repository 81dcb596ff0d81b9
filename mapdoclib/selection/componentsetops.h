// What the face, edge and vertex selection sets share beyond their stored form: matrix helpers, the undo record of
// a mesh node, the matrices of a transform operation, the per-group transform records and moving the items of one
// mesh node onto another.
#pragma once

#include "componentsetstore.h"

#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/componenttransformgroup.h>
#include <mapdoclib/selection/selectionset.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>

class CDravikVertexBaseline;

// Snapped vertices closer than this are merged.
inline constexpr float kMergeDistance = 0.001f;

namespace ComponentSetOps
{
// The first three rows of a 4x4 matrix.
matrix3x4_t TopRows(const VMatrix& m);
// frame x local; local alone without a frame.
matrix3x4_t FramedMatrix(const VMatrix* frame, const matrix3x4_t& local);
// The node's present state goes into the active undo step (linked entities too).
void RecordNodeForUndo(CMapNode* node);
// The node's entry of the map, none when the map is null or empty.
const CDravikVertexBaseline* BaselineEntry(const NodeBaselineMap* baselines, const CMapNode* node);
// The step of one group in its own frame: a scale by the scale vector, a rotation by the angle about the axis, or a
// move by the values.
matrix3x4_t GroupStepMatrix(const TransformOperation_t& operation);
// frame x step x inverse(frame): the step carried out about the frame.
matrix3x4_t AboutFrame(const matrix3x4_t& frame, const matrix3x4_t& step);
// The one matrix of an operation on the whole selection: a scale about the pivot in the reference frame, the
// operation's rotation about the pivot, or the operation's matrix as it is.
void WholeSelectionMatrix(const TransformOperation_t& operation, VMatrix& out);
// The record's own 3x4 rotation rows applied about the pivot.
void RotationAboutPivot(const TransformOperation_t& operation, VMatrix& out);
void ClearTransformGroups(CUtlVector<ComponentTransformGroup>& groups);
// The component kind of a list of handles.
enum class GroupedKind
{
	FACES,
	EDGES,
	VERTICES,
};
// The handles split into groups connected through the mesh.
void GroupConnected(GroupedKind kind, const CMapMesh* mesh, const PolygonMeshHandleList_t& handles,
	CUtlVector<PolygonMeshHandleList_t>& groups);
// The frame of a group of components, the node's matrix applied.
void GroupFrame(GroupedKind kind, const CMapMesh* mesh, const PolygonMeshHandleList_t& group, matrix3x4_t* out);
// The first connected group of the first mesh's handles; null (and an empty list) when there is none.
CMapMesh* FirstConnectedGroup(GroupedKind kind, const CUtlVector<CMapMesh*>& meshes,
	const CUtlVector<PolygonMeshHandleList_t>& handles, PolygonMeshHandleList_t& out);
// The identity, or the frame of the first connected group (bottom row 0 0 0 1).
void FirstGroupFrame(GroupedKind kind, const CUtlVector<CMapMesh*>& meshes,
	const CUtlVector<PolygonMeshHandleList_t>& handles, VMatrix* out);
// One record per connected group of each mesh's handles, with the group's frame.
void AppendTransformGroups(GroupedKind kind, const CUtlVector<CMapMesh*>& meshes,
	const CUtlVector<PolygonMeshHandleList_t>& handles, CUtlVector<ComponentTransformGroup>& groups);
// Each group's still-live handles transformed by the operation's step about the group's frame.
void TransformGroups(GroupedKind kind, const CUtlVector<ComponentTransformGroup>& groups,
	const TransformOperation_t& operation, const NodeBaselineMap* baselines);
// The node's matrix with the bottom row 0 0 0 1; the identity without a node.
void NodeTransform(CMapNode* node, VMatrix* out);

// An operation on an edge or vertex set: per group about the groups' frames, else one matrix through the set's
// TransformItems.
template <class Set>
void ApplyGroupedOperation(Set& set, GroupedKind kind, const CUtlVector<ComponentTransformGroup>& groups,
	const TransformOperation_t& operation, const NodeBaselineMap* baselines)
{
	if (!(operation.m_nFlags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN))
	{
		VMatrix matrix;
		WholeSelectionMatrix(operation, matrix);
		set.TransformItems(&matrix, operation.m_nFlags, baselines);
		return;
	}
	TransformGroups(kind, groups, operation, baselines);
	set.RecomputeBounds();
}

// Ends the transform of each mesh node.
inline void EndMeshTransforms(const CUtlVector<CMapMesh*>& meshes)
{
	for (CMapMesh* mesh : meshes)
		mesh->EndTransform();
}
// Every distinct mesh node of the items: undo recorded, then its transform of kind 2 begun.
template <class Item>
void BeginMeshTransforms(const CUtlVector<Item>& items, uint32 flags)
{
	CUtlVector<CMapNode*> nodes;
	nodes.EnsureCapacity(32);
	CollectItemNodes(items, nodes);
	for (CMapNode* node : nodes)
	{
		if (CMapMesh* mesh = ComponentSetMesh(node))
		{
			RecordNodeForUndo(mesh);
			mesh->BeginTransform(2, flags);
		}
	}
}

// The handles a set holds on the old mesh node leave it and are applied to the new one, in one batch; handles that
// name nothing in the new mesh are dropped by select. listOf gives a mesh's component list, which the moved handles
// are rebound to.
template <class Set, class Select, class ListOf>
void MoveItemsToObject(Set& set, CMapNode* oldNode, CMapNode* newNode, Select select, ListOf listOf)
{
	CMapMesh* oldMesh = ComponentSetMesh(oldNode);
	CMapMesh* newMesh = ComponentSetMesh(newNode);
	if (!oldMesh || !newMesh)
		return;
	CUtlVector<ComponentHandleWithListPointer_t> handles;
	CollectItemHandlesOfNode(set.GetItems(), oldNode, handles);
	set.AddRef();
	select(oldMesh, handles, SELECTION_MODE_REMOVE);
	for (ComponentHandleWithListPointer_t& handle : handles)
		handle.m_pList = listOf(newMesh);
	select(newMesh, handles, SELECTION_MODE_ADD);
	set.Release();
}

// The other set's handles on the node, applied to the node's clone (mode 2). Nothing unless the other set is of the
// set's own kind and both nodes are meshes.
template <class Set, class Select, class ListOf>
void AddItemsOfClone(Set& set, ISelectionSet* other, CMapNode* node, CMapNode* clone, Select select, ListOf listOf)
{
	CMapMesh* cloneMesh = ComponentSetMesh(clone);
	if (!other || *other->GetSelectionKind() != *set.GetSelectionKind() || !ComponentSetMesh(node) || !cloneMesh)
		return;
	CUtlVector<ComponentHandleWithListPointer_t> handles;
	CollectItemHandlesOfNode(static_cast<Set*>(other)->GetItems(), node, handles);
	for (ComponentHandleWithListPointer_t& handle : handles)
		handle.m_pList = listOf(cloneMesh);
	select(cloneMesh, handles, SELECTION_MODE_ADD);
}
} // namespace ComponentSetOps
