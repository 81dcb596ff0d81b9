// The lattice's control points as nodes and as data: locator children kept on their points, picking of grid edges
// and what a transform of a picked edge moves, and the "controlPoints" member of the node data.
#include <mapdoclib/transform/mapdeformerlattice.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

#include <cmath>

namespace
{
// The creation site recorded on the locators the lattice makes.
constexpr const char* kLocatorCreationFile = "public/mapdoclib/mapnodefactory";
constexpr int kLocatorCreationLine = 87;
} // namespace

// Lattice space -------------------------------------------------------------------------------------------------------

Vector CMapDeformerLattice::ControlPointWorldPosition(int32 index) const
{
	// Control points are kept in lattice space and the node's local matrix carries them out.
	// WorldToLattice goes back through the inverse of that same matrix, so the two must change
	// together or a locator's position would no longer map back to its point.
	matrix3x4_t local;
	GetLocalMatrix(local);
	return Matrix3x4TransformPoint(local, m_Deformer.GetControlPoint(index));
}

Vector CMapDeformerLattice::WorldToLattice(const Vector& world) const
{
	matrix3x4_t inverse;
	GetInverseLocalMatrix(inverse);
	return Matrix3x4TransformPoint(inverse, world);
}

// Locators ------------------------------------------------------------------------------------------------------------

void CMapDeformerLattice::GetControlPointLocators(CUtlVector<CMapLatticeControlPointLocator*>* out) const
{
	// Appends in child order and does not clear the output, so callers pass an empty vector.
	// Children for which AsOwnLocator gives null are skipped.
	for (int i = 0; i < GetChildCount(); ++i)
	{
		if (CMapLatticeControlPointLocator* locator = AsOwnLocator(GetChild(i)))
			out->AddToTail(locator);
	}
}

void CMapDeformerLattice::BuildLocatorMap(CUtlHashMap<int32, CMapLatticeControlPointLocator*>* out) const
{
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	GetControlPointLocators(&locators);
	for (CMapLatticeControlPointLocator* locator : locators)
	{
		const int32 index = locator->GetControlPointIndex();
		// The first child with an index wins and later duplicates stay out of the map. Locators
		// that have no point yet carry index -1, so they share the key -1; lookups by a real point
		// index never reach it.
		if (!out->HasElement(index))
			out->Insert(index, locator);
	}
}

bool CMapDeformerLattice::HasSelectedControlPoint() const
{
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	GetControlPointLocators(&locators);
	for (CMapLatticeControlPointLocator* locator : locators)
	{
		if (locator->IsSelected())
			return true;
	}
	return false;
}

void CMapDeformerLattice::RebuildControlPointLocators()
{
	// Works in three steps: add a locator for points that have none, remove locators whose index
	// is not valid, then put all the remaining ones on their points. Without a document nothing
	// can be added or removed, so it does nothing.
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	CUtlHashMap<int32, CMapLatticeControlPointLocator*> map;
	BuildLocatorMap(&map);
	// The walk over the points ends when NextControlPoint gives a negative index.
	for (int index = m_Deformer.FirstControlPoint(); index >= 0; index = m_Deformer.NextControlPoint(index))
	{
		if (map.HasElement(index))
			continue;
		CMapNode* node = CMapLatticeControlPointLocator::GetClassInfo().CreateNode(GetFileId(), kLocatorCreationFile,
			kLocatorCreationLine);
		if (!node || !node->IsKindOfMapClass("CMapLatticeControlPointLocator"))
			continue;
		CMapLatticeControlPointLocator* locator = static_cast<CMapLatticeControlPointLocator*>(node);
		// A new locator starts with index -1. It needs its real index before it becomes a child,
		// because the removal pass below would otherwise take it out again.
		locator->SetControlPointIndex(index);
		locator->SetOrigin(ControlPointWorldPosition(index));
		doc->AddObject(locator, this);
	}
	// Every locator whose point left the lattice goes, also those read back from a file (their index is not
	// stored), so that they do not pile up over saves.
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	// Collected afresh so that the locators just added are included, and into a separate list so
	// that removing one does not disturb a walk over the children.
	GetControlPointLocators(&locators);
	for (CMapLatticeControlPointLocator* locator : locators)
	{
		if (!m_Deformer.IsValidControlPointIndex(locator->GetControlPointIndex()))
			doc->RemoveObject(locator, 0);
	}
	UpdateControlPointLocators();
}

void CMapDeformerLattice::UpdateControlPointLocators()
{
	if (!GetMapDoc())
		return;
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	GetControlPointLocators(&locators);
	// Placing a locator is not an edit of its point: the point is the source here.
	m_bPlacingLocators = true;
	for (CMapLatticeControlPointLocator* locator : locators)
		locator->SetOrigin(ControlPointWorldPosition(locator->GetControlPointIndex()));
	m_bPlacingLocators = false;
}

void CMapDeformerLattice::RefreshControlPointLocators()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	GetControlPointLocators(&locators);
	for (CMapLatticeControlPointLocator* locator : locators)
	{
		doc->AddNodeToNotifyList(locator);
		locator->MarkRenderDirty(1);
	}
}

// Picking -------------------------------------------------------------------------------------------------------------

void CMapDeformerLattice::SetHighlightedSubObject(bool on, int32 subObjectId, bool hasId)
{
	// The id packs an edge's two point indices, the lower 16 bits for the first end and the upper
	// 16 for the second: 0x00050002 gives a = 2 and b = 5. The mask after the shift keeps b from
	// turning negative when the top bit of the id is set. Both become -1, meaning no highlight,
	// when switched off or when there is no id.
	const int32 a = on && hasId ? (subObjectId & 0xffff) : -1;
	const int32 b = on && hasId ? ((subObjectId >> 16) & 0xffff) : -1;
	// Hovering along the same edge repeats the same id; returning here saves a redraw.
	if (a == m_nHighlightA && b == m_nHighlightB)
		return;
	m_nHighlightA = a;
	m_nHighlightB = b;
	MarkRenderDirty(1);
}

void CMapDeformerLattice::CollectTransformTargets(bool hasId, int32 subObjectId, int32 mode,
	CUtlVector<CMapNode*>* out, Vector* centre)
{
	if (!out)
		return;
	// Without a sub-object the pick means the lattice as a whole, so the node itself is the target
	// and no locators are looked up.
	if (!hasId)
	{
		out->AddToTail(this);
		return;
	}
	const int32 v = subObjectId & 0xffff;
	const int32 w = (subObjectId >> 16) & 0xffff;
	CUtlVector<int> indices;
	// Mode 0 moves just the two ends of the edge. Mode 1 takes the set CollectControlPointsBetween
	// finds, and only if the edge is the highlighted one with its ends in the same order. In other
	// cases the index list stays empty and nothing is added to the output.
	if (mode == 0)
	{
		indices.AddToTail(v);
		indices.AddToTail(w);
	}
	else if (mode == 1 && v == m_nHighlightA && w == m_nHighlightB)
	{
		const int kind = m_Deformer.CollectControlPointsBetween(v, w, indices);
		// The centre is written just for kind 2 with at least one point, so the caller must give
		// it a value beforehand. It is the mean of the points, carried out of lattice space:
		// (0,0,0), (0,0,4), (0,8,0) and (0,8,4) sum to (0,16,8), which gives (0,4,2) before the
		// matrix is applied.
		if (kind == 2 && centre && indices.Count() > 0)
		{
			Vector sum(0.0f, 0.0f, 0.0f);
			for (int index : indices)
				sum += m_Deformer.GetControlPoint(index);
			matrix3x4_t local;
			GetLocalMatrix(local);
			*centre = Matrix3x4TransformPoint(local, sum / float(indices.Count()));
		}
	}
	CUtlHashMap<int32, CMapLatticeControlPointLocator*> map;
	BuildLocatorMap(&map);
	for (int index : indices)
	{
		// The targets are locator nodes, not points, so a point without a locator drops out of the
		// transform.
		const int found = map.Find(index);
		if (found >= 0)
			out->AddToTail(map[found]);
	}
}

// Node data -----------------------------------------------------------------------------------------------------------

void CMapDeformerLattice::SaveNodeDataKV3(CKV3TransferSaveContext* context)
{
	// The base writes its "deformer" member first; the points go beside it in the same table.
	CMapDeformer::SaveNodeDataKV3(context);
	KeyValues3* table = context ? context->GetCurrentValue() : nullptr;
	if (!table || !table->IsTable())
		return;
	// A member that already exists is reported but still used: its old content is emptied below
	// and replaced by the current points.
	KeyValues3* member = table->FindMemberNoHint("controlPoints");
	if (member)
		ReportTransferError(context, "Double-save to Member '%s'", "controlPoints");
	else
		member = table->FindOrCreateMember("controlPoints");
	CUtlVector<Vector> points;
	m_Deformer.GetControlPoints(points);
	member->SetToEmptyArray();
	member->SetArrayElementCount(points.Count());
	// Each point becomes an array of three floats, read in one go from x onwards, which relies on
	// x, y and z lying next to each other in Vector.
	for (int i = 0; i < points.Count(); ++i)
		member->GetArrayElement(i)->SetFloatArray(3, &points[i].x, KV3_SUBTYPE_ARRAY);
}

void CMapDeformerLattice::LoadNodeDataKV3(CKV3TransferLoadContext* context)
{
	// Must run first: it loads the deformation data or resets it to the defaults. The points read
	// below are laid over that result, and the fallback for non-finite entries reads from it.
	CMapDeformer::LoadNodeDataKV3(context);
	if (!context)
		return;
	CUtlVector<Vector> points;
	KeyValues3* value = context->GetCurrentValue();
	// A table without the member, or a null value, leaves the list empty without an error, so the
	// lattice keeps the points the base has loaded.
	if (value && value->IsTable())
	{
		if (KeyValues3* member = value->FindMemberNoHint("controlPoints"))
			context->LoadVectorArray(*member, points);
	}
	else if (value && !value->IsNull())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
	}
	// An entry that is no finite point keeps the lattice's own: every node deformed near it would take it over.
	for (int i = 0; i < points.Count(); ++i)
	{
		const Vector& p = points[i];
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			points[i] = m_Deformer.GetControlPoint(i);
	}
	// A list of another length replaces only the points both have; the point count stays.
	m_Deformer.SetControlPoints(points);
}
