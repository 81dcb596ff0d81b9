// The face selection of mesh nodes and its stored form.
#include <mapdoclib/selection/polyfaceselectionset.h>

#include "groupbykey.h"
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include "componentsetops.h"
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlstring.h>

#include <cfloat>

// Holds the selected mesh faces as items and lets callers select, grow, shrink, measure, hide and
// highlight them. Operations on many faces first sort the live items into one handle list per
// mesh, then work mesh by mesh. Changes to the selection go back through the shared item code,
// with visibility filtered on the way in. The add and remove hooks tell the mesh about each face,
// using the stored highlight mode. Methods that change the selection in several steps hold a
// reference to the set until they finish.
IMPLEMENT_ELEMENT_FACTORY_LIST(CFaceSelectionSetDataElement, CFaceSelectionSetDataElement, CSelectionSetDataElement, 0)

int CPolyFaceSelectionSet::s_nKind = static_cast<int>(POLY_FACE_SELECTION_SET_KIND);

namespace
{
// Face flags a hidden face carries: 2 hidden, 1 quick-hidden.
constexpr int FACE_FLAG_QUICK_HIDDEN = 1;
constexpr int FACE_FLAG_HIDDEN = 2;

bool IsLiveFace(const CMeshFace& item)
{
	// Tests only that the node is set and the handle still names a face; a hidden face is live
	// too.
	return item.m_pNode && item.m_pNode->GetMesh().GetTopology().IsFaceHandleValid(item.m_hComponent);
}

void AddPoint(BoundingBox_t& box, const Vector& p)
{
	// Each coordinate grows on its own, so the box stays aligned to the axes of the space the
	// points are in.
	box.m_vMinBounds = Vector(std::min(box.m_vMinBounds.x, p.x), std::min(box.m_vMinBounds.y, p.y),
		std::min(box.m_vMinBounds.z, p.z));
	box.m_vMaxBounds = Vector(std::max(box.m_vMaxBounds.x, p.x), std::max(box.m_vMaxBounds.y, p.y),
		std::max(box.m_vMaxBounds.z, p.z));
}

Vector ApplyFrame(const VMatrix* frame, const Vector& p)
{
	// No frame means the point is already in the wanted space.
	if (!frame)
		return p;
	const VMatrix& m = *frame;
	// The fourth column is the translation. The bottom row is not read, so the frame must be
	// affine.
	return Vector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
		m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3], m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}
} // namespace

CPolyFaceSelectionSet::CPolyFaceSelectionSet(CSelection* owner) : CMeshComponentSelectionSet(owner)
{
	m_nElementType = SELECTION_ELEMENT_FACES;
}

// ---- Grouping and selecting by mesh -----------------------------------------------------------------------------

void CPolyFaceSelectionSet::GroupFacesByMesh(CUtlVector<PolygonMeshHandleList_t>& faces,
	CUtlVector<CMapMesh*>& meshes) const
{
	faces.RemoveAll();
	meshes.RemoveAll();
	// Two passes: the first finds each item's group and counts the groups, the second fills lists
	// that already have their exact capacity. This avoids regrowing them on large selections.
	CUtlVector<int> counts;
	CUtlVector<int> groupOfItem;
	groupOfItem.SetCount(m_Items.Count());
	CGroupByKey<CMapMesh*> groups;
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		// Stays -1 for an item without a mesh or with a dead face, which the second pass then
		// leaves out.
		groupOfItem[i] = -1;
		CMapMesh* mesh = MeshOf(m_Items[i]);
		if (!mesh || !IsLiveFace(m_Items[i]))
			continue;
		bool added = false;
		const int group = groups.FindOrAdd(meshes, mesh, &added);
		if (added)
			counts.AddToTail(0);
		++counts[group];
		groupOfItem[i] = group;
	}
	// One list per mesh, so faces[g] belongs to meshes[g]; within a list the faces keep the order
	// of the items.
	faces.SetCount(meshes.Count());
	for (int g = 0; g < meshes.Count(); ++g)
		faces[g].EnsureCapacityExact(counts[g]);
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		if (groupOfItem[i] >= 0)
			faces[groupOfItem[i]].AddToTail(m_Items[i].m_hComponent);
	}
}

bool CPolyFaceSelectionSet::SelectFaceHandles(CMapMesh* mesh, const PolygonMeshHandleList_t& faces,
	SelectionMode_t mode, bool includeHidden)
{
	// Decided before the mode is looked at, so an invisible mesh neither adds, removes nor
	// replaces anything.
	if (!mesh || !mesh->IsVisible())
		return false;
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	CUtlVector<CMeshFace> items;
	items.EnsureCapacity(faces.Count());
	for (const FaceHandle_t& face : faces)
	{
		if (!polyMesh.GetTopology().IsFaceHandleValid(face))
			continue;
		// Callers that remove faces pass includeHidden, since a face may have been hidden after it
		// was selected.
		if (!includeHidden && !polyMesh.IsFaceIncluded(face, FACE_FLAG_QUICK_HIDDEN | FACE_FLAG_HIDDEN, true))
			continue;
		items.AddToTail(CMeshFace(mesh, face));
	}
	bool changed = false;
	if (mode == SELECTION_MODE_REPLACE_UNLESS_SELECTED)
	{
		bool allSelected = true;
		// With no usable faces this stays true, so the call returns without touching the
		// selection.
		for (const CMeshFace& item : items)
			allSelected = allSelected && ContainsItem(item);
		if (allSelected)
			return false;
		mode = SELECTION_MODE_REPLACE;
	}
	// Keeps the set alive through the steps below, which may empty it before it is filled again.
	AddRef();
	if (mode == SELECTION_MODE_REPLACE)
	{
		// Replacing is clearing followed by adding. If no face passed the tests above, the set
		// still ends up empty and a change is reported.
		if (!IsEmpty())
		{
			RemoveAll();
			changed = true;
		}
		mode = SELECTION_MODE_ADD;
	}
	// The call stands left of the ||, so an earlier change cannot skip it.
	if (items.Count() > 0)
		changed = ModifySelection(items.Base(), items.Count(), mode, 0) || changed;
	if (changed && m_bTrackChanges)
		RecenterPivot();
	Release();
	return changed;
}

bool CPolyFaceSelectionSet::SelectAllFacesOfNode(CMapNode* node, SelectionMode_t mode)
{
	CMapMesh* mesh = ComponentSetMesh(node);
	if (!mesh)
		return false;
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	CUtlVector<CMeshFace> items;
	// The walk ends at the first handle without an index; hidden faces are passed over.
	for (FaceHandle_t face = polyMesh.GetFirstFace(); face.HasIndex(); face = polyMesh.GetNextFace(face))
	{
		if (polyMesh.IsFaceIncluded(face, FACE_FLAG_QUICK_HIDDEN | FACE_FLAG_HIDDEN, true))
			items.AddToTail(CMeshFace(mesh, face));
	}
	return SetItems(items, mode, 0);
}

bool CPolyFaceSelectionSet::SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode)
{
	// A node's own faces and those of its direct children.
	return SelectEachNode(nodes, mode, [](CPolyFaceSelectionSet& set, CMapNode* node, SelectionMode_t nodeMode) {
		if (!node)
			return false;
		bool changed = false;
		if (ComponentSetMesh(node))
			changed = set.SelectAllFacesOfNode(node, nodeMode);
		CUtlVector<CMapNode*> children;
		node->GetChildren(&children);
		// As the call comes first in the ||, each child is visited even after a change.
		for (CMapNode* child : children)
			changed = set.SelectAllFacesOfNode(child, nodeMode) || changed;
		return changed;
	});
}

void CPolyFaceSelectionSet::SelectAll()
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	// Grouping serves only to learn which meshes have selected faces. Other meshes are not
	// touched, and an empty selection stays empty.
	GroupFacesByMesh(faces, meshes);
	AddRef();
	for (CMapMesh* mesh : meshes)
		SelectAllFacesOfNode(mesh, SELECTION_MODE_ADD);
	Release();
}

void CPolyFaceSelectionSet::GrowSelection()
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& polyMesh = meshes[m]->GetMesh();
		PolygonMeshHandleList_t vertices, around;
		// Going through the vertices also takes in faces that touch only at a corner: one quad
		// inside a regular grid grows to a block of 3 by 3.
		polyMesh.ConvertFacesToVertices(faces[m].Base(), faces[m].Count(), vertices);
		polyMesh.ConvertVerticesToFaces(vertices.Base(), vertices.Count(), around);
		SelectFaceHandles(meshes[m], around, SELECTION_MODE_ADD, false);
	}
	Release();
}

void CPolyFaceSelectionSet::ShrinkSelection()
{
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		CMapMesh* mesh = meshes[m];
		const CDravikPolyMesh& polyMesh = mesh->GetMesh();
		// The border is collected in full before anything is removed. Removing faces during the
		// walk would turn their neighbours into border faces and eat away more than one ring.
		PolygonMeshHandleList_t border;
		for (const FaceHandle_t& face : faces[m])
		{
			PolygonMeshHandleList_t halfEdges;
			polyMesh.GetFaceHalfEdges(face, halfEdges);
			for (const HalfEdgeHandle_t& halfEdge : halfEdges)
			{
				const FaceHandle_t across = polyMesh.GetFaceAcrossEdge(halfEdge, face);
				// An open edge has no face across it and counts as border, just like an unselected
				// neighbour. A block of 3 by 3 quads has 8 border faces and shrinks to its middle
				// one.
				if (!polyMesh.GetTopology().IsFaceHandleValid(across) || !ContainsItem(CMeshFace(mesh, across)))
				{
					border.AddToTail(face);
					break;
				}
			}
		}
		// A selection made only of border faces stays as it is.
		if (border.Count() == faces[m].Count())
			continue;
		SelectFaceHandles(mesh, border, SELECTION_MODE_REMOVE, true);
	}
	Release();
}

// ---- Bounds and positions ---------------------------------------------------------------------------------------

void CPolyFaceSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	// Both corners are needed. They are overwritten from a new box, so values passed in are not
	// extended.
	if (!mins || !maxs)
		return;
	BoundingBox_t box;
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	GroupFacesByMesh(faces, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		matrix3x4_t local;
		meshes[m]->GetLocalMatrix(local);
		CUtlVector<Vector> positions;
		for (const FaceHandle_t& face : faces[m])
		{
			meshes[m]->GetMesh().GetFaceVertexPositions(face, local, positions);
			// Points come out of the mesh with the node's matrix applied; the caller's frame is
			// applied after it.
			for (const Vector& p : positions)
				AddPoint(box, ApplyFrame(frame, p));
		}
	}
	*mins = box.m_vMinBounds;
	*maxs = box.m_vMaxBounds;
}

void CPolyFaceSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	// A bad index or dead face leaves the zero vector written above.
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].m_pNode || !IsLiveFace(m_Items[index]))
		return;
	matrix3x4_t local;
	m_Items[index].m_pNode->GetLocalMatrix(local);
	m_Items[index].m_pNode->GetMesh().GetFaceCenter(m_Items[index].m_hComponent, local, *out);
}

// ---- Kind and hiding --------------------------------------------------------------------------------------------

void CPolyFaceSelectionSet::Describe(CUtlString* out)
{
	if (m_Items.Count() == 1)
		out->Set("1 face");
	else
		out->Format("%d faces", m_Items.Count());
}

bool CPolyFaceSelectionSet::HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection)
{
	CUtlVector<CMeshFace> inWorld;
	// Only items in the given world are handled; the rest keep their flags and stay selected.
	for (const CMeshFace& item : m_Items)
	{
		if (IsItemInWorld(world, item))
			inWorld.AddToTail(item);
	}
	if (inWorld.Count() == 0)
		return false;

	int mask = 0;
	// Either of the two low bits asks for hidden, and bit 4 for quick-hidden: mode 5 gives 2 | 1 =
	// 3.
	if (hideMode & 3)
		mask |= FACE_FLAG_HIDDEN;
	if (hideMode & 4)
		mask |= FACE_FLAG_QUICK_HIDDEN;
	CUtlVector<CMeshFace> live;
	for (const CMeshFace& item : inWorld)
	{
		// Flags can be set only on faces that still exist, but inWorld keeps the dead ones for the
		// removal below.
		if (IsLiveFace(item))
			live.AddToTail(item);
	}
	// A temporary set without an owner, used to group just these faces with the same code as the
	// full selection.
	CPolyFaceSelectionSet grouped(nullptr);
	grouped.AssignItems(live);
	CUtlVector<PolygonMeshHandleList_t> faces;
	CUtlVector<CMapMesh*> meshes;
	grouped.GroupFacesByMesh(faces, meshes);
	CMapDoc* doc = world ? world->GetMapDoc() : nullptr;
	// Stays null without a world or document, in which case nothing is recorded below.
	CHistory* history = doc ? doc->GetActiveHistoryForDocument() : nullptr;
	for (int m = 0; m < meshes.Count(); ++m)
	{
		// Recorded as any edited node is (children with it); a history that does not record marks the map changed,
		// since the face flags are saved with the mesh.
		if (history)
			history->MarkModified(meshes[m], 1);
		// Hiding sets the masked flags and unhiding clears them.
		meshes[m]->SetFaceFlags(faces[m], mask, unhide ? 0 : 1);
	}
	if (removeFromSelection)
	{
		AddRef();
		// Takes inWorld and not live, so dead faces leave the selection as well. The pivot moves
		// only if something was removed.
		if (ModifySelection(inWorld.Base(), inWorld.Count(), SELECTION_MODE_REMOVE, 0))
			RecenterPivot();
		Release();
	}
	return true;
}

int CPolyFaceSelectionSet::CountItemsMatchingFilter(uint32 filter)
{
	// The filter names what to leave out. Filter 4 gives 1, so quick-hidden faces are not counted
	// but a face with only flag 2 is; filter 0 counts each live face.
	int excluded = 0;
	if (filter & 3)
		excluded |= FACE_FLAG_HIDDEN;
	if (filter & 4)
		excluded |= FACE_FLAG_QUICK_HIDDEN;
	int count = 0;
	for (const CMeshFace& item : m_Items)
	{
		if (IsLiveFace(item) && !(item.m_pNode->GetMesh().GetFaceFlags(item.m_hComponent) & excluded))
			++count;
	}
	return count;
}

void CPolyFaceSelectionSet::SetHighlightMode(uint32 mode)
{
	// Stored for faces added later, while the loop sends the new mode to those already selected.
	m_nHighlightMode = mode;
	for (const CMeshFace& item : m_Items)
	{
		if (CMapMesh* mesh = MeshOf(item))
			mesh->NotifyFaceSelectionChanged(item.m_hComponent, true, int32(mode));
	}
}

// ---- Item hooks -------------------------------------------------------------------------------------------------

bool CPolyFaceSelectionSet::IsItemVisible(const CMeshFace& item)
{
	// Visible here means that neither hide flag is set on the face; the null test must come first.
	return item.m_pNode &&
		item.m_pNode->GetMesh().IsFaceIncluded(item.m_hComponent, FACE_FLAG_QUICK_HIDDEN | FACE_FLAG_HIDDEN, true);
}

void CPolyFaceSelectionSet::OnItemAdded(const CMeshFace& item)
{
	if (CMapMesh* mesh = MeshOf(item))
		mesh->NotifyFaceSelectionChanged(item.m_hComponent, true, int32(m_nHighlightMode));
}

void CPolyFaceSelectionSet::OnItemRemoved(const CMeshFace& item)
{
	// The false marks the face as no longer selected.
	if (CMapMesh* mesh = MeshOf(item))
		mesh->NotifyFaceSelectionChanged(item.m_hComponent, false, int32(m_nHighlightMode));
}
