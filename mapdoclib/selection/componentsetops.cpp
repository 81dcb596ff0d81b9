// Shared pieces of the face, edge and vertex selection sets.
#include "componentsetops.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mathlib/vmatrix.h>

namespace ComponentSetOps
{
// Builds the matrices for moving selected components and splits selections into connected groups.
// An operation runs either as one matrix for the whole selection or as a step repeated about each
// group's own frame. For the second way AppendTransformGroups records handles and frames first,
// and TransformGroups later applies the step to those records. The kind argument picks the face,
// edge or vertex call on the mesh.
matrix3x4_t TopRows(const VMatrix& m)
{
	matrix3x4_t out;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			out[r][c] = m[r][c];
	}
	return out;
}

matrix3x4_t FramedMatrix(const VMatrix* frame, const matrix3x4_t& local)
{
	if (!frame)
		return local;
	matrix3x4_t out;
	// The local matrix acts on a point first and the frame second; swapping the arguments would
	// change the result.
	ConcatMatrices3x4(TopRows(*frame), local, out);
	return out;
}

void RecordNodeForUndo(CMapNode* node)
{
	if (node)
		GetActiveHistory()->MarkModified(node, 1);
}

const CDravikVertexBaseline* BaselineEntry(const NodeBaselineMap* baselines, const CMapNode* node)
{
	if (!baselines || baselines->IsEmpty())
		return nullptr;
	return static_cast<const CDravikVertexBaseline*>(baselines->Find(node));
}

matrix3x4_t GroupStepMatrix(const TransformOperation_t& operation)
{
	matrix3x4_t step;
	// Scale is tested before rotate, so an operation carrying both flags is only scaled, and one
	// with neither is a move. WholeSelectionMatrix tests in the same order.
	if (operation.m_nFlags & TRANSFORM_OPERATION_SCALE)
		MatrixFromScale(operation.m_vScale.x, operation.m_vScale.y, operation.m_vScale.z, step);
	else if (operation.m_nFlags & TRANSFORM_OPERATION_ROTATE)
	{
		VMatrix rotation;
		VMatrixRotationAboutAxis(rotation, operation.m_vAxis, operation.m_flAngle);
		step = TopRows(rotation);
	}
	else
	{
		SetIdentityMatrix3x4(step);
		step.SetColumn(3, operation.m_vTranslation);
	}
	return step;
}

matrix3x4_t AboutFrame(const matrix3x4_t& frame, const matrix3x4_t& step)
{
	// Read the product from the right: the inverse takes a point into the frame's space, the step
	// acts there, and the frame brings it back. With an unrotated frame at x = 10 and a step
	// scaling x by 2, a point at x = 12 becomes 2, then 4, then 14, while the frame's origin stays
	// at 10. The frame must be invertible.
	matrix3x4_t inverse, stepped, out;
	InvertAffineMatrix3x4(frame, inverse);
	ConcatMatrices3x4(step, inverse, stepped);
	ConcatMatrices3x4(frame, stepped, out);
	return out;
}

void RotationAboutPivot(const TransformOperation_t& operation, VMatrix& out)
{
	matrix3x4_t rotation = operation.m_Matrix;
	// Clearing the translation column leaves just the rotation rows, so an offset stored in the
	// operation's matrix does not add to the one the pivot produces.
	rotation.SetColumn(3, Vector(0.0f, 0.0f, 0.0f));
	matrix3x4_t about;
	TransformAboutPoint(rotation, operation.m_vPivot, about);
	VMatrixFromMatrix3x4(about, out);
}

void WholeSelectionMatrix(const TransformOperation_t& operation, VMatrix& out)
{
	// Rotations and moves here come from the operation's matrix, whereas GroupStepMatrix reads the
	// axis, angle and translation fields. An operation that can take either route needs both forms
	// filled in consistently.
	if (operation.m_nFlags & TRANSFORM_OPERATION_SCALE)
	{
		matrix3x4_t scale;
		ComputeTransformAboutPivot(operation.m_vScale, operation.m_PivotFrame, operation.m_vPivot, scale);
		VMatrixFromMatrix3x4(scale, out);
	}
	else if (operation.m_nFlags & TRANSFORM_OPERATION_ROTATE)
		RotationAboutPivot(operation, out);
	else
		VMatrixFromMatrix3x4(operation.m_Matrix, out);
}

void ClearTransformGroups(CUtlVector<ComponentTransformGroup>& groups)
{
	for (int i = groups.Count() - 1; i >= 0; --i)
		groups[i].m_Handles.Purge();
	groups.RemoveAll();
}
void GroupConnected(GroupedKind kind, const CMapMesh* mesh, const PolygonMeshHandleList_t& handles,
	CUtlVector<PolygonMeshHandleList_t>& groups)
{
	// The mesh is dereferenced unchecked, so callers must pass a real one.
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	if (kind == GroupedKind::FACES)
		polyMesh.GroupConnectedFaces(handles.Base(), handles.Count(), groups);
	else if (kind == GroupedKind::EDGES)
		polyMesh.GroupConnectedEdges(handles.Base(), handles.Count(), groups);
	else
		polyMesh.GroupConnectedVertices(handles.Base(), handles.Count(), groups);
}

void GroupFrame(GroupedKind kind, const CMapMesh* mesh, const PolygonMeshHandleList_t& group, matrix3x4_t* out)
{
	if (kind == GroupedKind::FACES)
		mesh->GetFaceSelectionFrame(group, out);
	else if (kind == GroupedKind::EDGES)
		mesh->GetEdgeSelectionFrame(group, out);
	else
		mesh->GetVertexSelectionFrame(group, out);
}

CMapMesh* FirstConnectedGroup(GroupedKind kind, const CUtlVector<CMapMesh*>& meshes,
	const CUtlVector<PolygonMeshHandleList_t>& handles, PolygonMeshHandleList_t& out)
{
	out.RemoveAll();
	if (meshes.Count() == 0 || !meshes[0])
		return nullptr;
	CUtlVector<PolygonMeshHandleList_t> groups;
	// The two arrays run in parallel, handles[0] belonging to meshes[0]. Later meshes are not
	// tried when the first yields no group.
	GroupConnected(kind, meshes[0], handles[0], groups);
	if (groups.Count() == 0)
		return nullptr;
	out.AddVectorToTail(groups[0]);
	return meshes[0];
}

void FirstGroupFrame(GroupedKind kind, const CUtlVector<CMapMesh*>& meshes,
	const CUtlVector<PolygonMeshHandleList_t>& handles, VMatrix* out)
{
	// Written before the search, so the caller gets a usable matrix even when no group is found.
	SetIdentityVMatrix(*out);
	PolygonMeshHandleList_t group;
	if (CMapMesh* mesh = FirstConnectedGroup(kind, meshes, handles, group))
	{
		matrix3x4_t frame;
		GroupFrame(kind, mesh, group, &frame);
		VMatrixFromMatrix3x4(frame, *out);
	}
}

void AppendTransformGroups(GroupedKind kind, const CUtlVector<CMapMesh*>& meshes,
	const CUtlVector<PolygonMeshHandleList_t>& handles, CUtlVector<ComponentTransformGroup>& groups)
{
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CUtlVector<PolygonMeshHandleList_t> connected;
		GroupConnected(kind, meshes[m], handles[m], connected);
		for (const PolygonMeshHandleList_t& list : connected)
		{
			// This reference holds only until the next AddToTail, which may move the array, so it
			// is taken afresh for each group. Records are added after those already present; clear
			// the array first for a new transform.
			ComponentTransformGroup& group = groups[groups.AddToTail()];
			group.m_pNode = meshes[m];
			group.m_Handles.AddVectorToTail(list);
			GroupFrame(kind, meshes[m], list, &group.m_Frame);
		}
	}
}

void TransformGroups(GroupedKind kind, const CUtlVector<ComponentTransformGroup>& groups,
	const TransformOperation_t& operation, const NodeBaselineMap* baselines)
{
	// The local step is the same for every group, so it is built once; only the frame differs.
	const matrix3x4_t step = GroupStepMatrix(operation);
	for (const ComponentTransformGroup& group : groups)
	{
		// The groups were taken when the transform began: components an edit removed since then are left out.
		const CHalfEdgeMesh& topology = group.m_pNode->GetMesh().GetTopology();
		PolygonMeshHandleList_t live;
		for (const ComponentHandleWithListPointer_t& handle : group.m_Handles)
		{
			// Any kind other than EDGES is handled as vertices, both in this test and in the
			// transform call below.
			if (kind == GroupedKind::EDGES ? topology.IsHalfEdgeValid(handle) : topology.IsVertexValid(handle))
				live.AddToTail(handle);
		}
		const matrix3x4_t matrix = AboutFrame(group.m_Frame, step);
		if (kind == GroupedKind::EDGES)
			group.m_pNode->TransformEdges(live, matrix, BaselineEntry(baselines, group.m_pNode));
		else
			group.m_pNode->TransformVertices(live, matrix, BaselineEntry(baselines, group.m_pNode));
	}
}

void NodeTransform(CMapNode* node, VMatrix* out)
{
	SetIdentityVMatrix(*out);
	if (!node)
		return;
	matrix3x4_t local;
	node->GetLocalMatrix(local);
	VMatrixFromMatrix3x4(local, *out);
}
} // namespace ComponentSetOps
