// The evaluation cycle of a smart-prop node in the document's procedural pass: the job's three steps, the choice of
// the instances to evaluate, the recorded definition version, and the bounds that close the pass.
#include <mapdoclib/smartprop/mapsmartpropupdatejob.h>

#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mathlib/boundingbox.h>

namespace
{
// Runs one evaluation of a smart-prop node in three ordered steps: Prepare rebuilds shape inputs
// and parameters when the definition is to be reloaded, Execute evaluates the placements that need
// it, and Finish publishes their results. The job's instance list carries the evaluated placements
// from Execute to Finish. The node's update flags, changed nodes and changed shape indices say
// what is due, and Execute clears them once used. Finish reloads parts, stores outputs in the
// document's instance data and recomputes the node's bounds.
void GrowBox(Vector& mins, Vector& maxs, const Vector& otherMins, const Vector& otherMaxs)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		mins[axis] = otherMins[axis] < mins[axis] ? otherMins[axis] : mins[axis];
		maxs[axis] = otherMaxs[axis] > maxs[axis] ? otherMaxs[axis] : maxs[axis];
	}
}

void RecordInstanceBounds(CMapDoc* doc, const CUtlVector<CMapSmartPropInstance*>& instances)
{
	for (const CMapSmartPropInstance* instance : instances)
	{
		BoundingBox_t box;
		box.Init(instance->GetWorldMins(), instance->GetWorldMaxs());
		doc->RecordChangedBounds(box);
	}
}
} // namespace

// Job steps ---------------------------------------------------------------------------------------------------------------

void CMapSmartPropUpdateJob::Prepare()
{
	m_pSmartProp->PrepareUpdate();
}

void CMapSmartPropUpdateJob::Execute()
{
	m_pSmartProp->ExecuteUpdate(&m_Instances);
}

void CMapSmartPropUpdateJob::Finish()
{
	m_pSmartProp->ApplyEvaluatedInstances(m_Instances);
}

// The node's side ----------------------------------------------------------------------------------------------------------

void CMapSmartProp::PrepareUpdate()
{
	if (m_nUpdateFlags & MAPSMARTPROP_UPDATE_RELOAD_DEFINITION)
	{
		RebuildShapeInputs();
		RebuildParameters();
	}
}

void CMapSmartProp::ExecuteUpdate(CUtlVector<CMapSmartPropInstance*>* evaluated)
{
	for (int index : m_ChangedShapeIndices)
	{
		// An index that no longer fits the paired shape lists, or that has no path, is skipped.
		if (m_ShapeReferences.Count() != m_ShapePaths.Count() || index < 0 || index >= m_ShapePaths.Count() ||
			!m_ShapePaths[index])
			continue;
		UpdateShapePath(index, m_ShapeReferences[index].GetTargetNode());
	}
	CollectInstancesToEvaluate((m_nUpdateFlags & MAPSMARTPROP_UPDATE_FULL) != 0, evaluated);
	for (CBaseHelper* helper : GetHelpers())
		helper->Refresh();
	if (m_nUpdateFlags & MAPSMARTPROP_UPDATE_PURGE_UNUSED)
		m_Configuration.PurgeStaleElementConfigs();
	// Cleared only now, because IsCandidate reads m_ChangedNodes during the collection and the
	// purge above still tests the flags.
	m_ChangedNodes.RemoveAll();
	m_ChangedShapeIndices.RemoveAll();
	m_nUpdateFlags = 0;
	// From here on SaveNodeDataKV3 writes painted vertex data only for elements and models found
	// in the current output.
	m_bEvaluated = true;
}

// An instance also counts as changed through its path: with two nodes in the path, a change to
// either makes it a candidate.
bool CMapSmartProp::IsCandidate(const CMapSmartPropInstance* instance, bool force) const
{
	if (force || instance->NeedsUpdate())
		return true;
	const CMapInstancePath& path = instance->GetInstancePath();
	for (int i = 0; i < path.Count(); ++i)
	{
		if (m_ChangedNodes.HasElement(path[i]))
			return true;
	}
	return false;
}

void CMapSmartProp::CollectInstancesToEvaluate(bool force, CUtlVector<CMapSmartPropInstance*>* evaluated)
{
	evaluated->EnsureCapacity(evaluated->Count() + m_Instances.Count());
	const bool allowed = GetEvaluationStatus() == MAPSMARTPROP_STATUS_OK;
	CMapSmartPropInstance* own = GetOwnInstance();
	// The result of Update decides whether Finish handles the instance; a candidate that returns
	// false is left out.
	if (own && IsCandidate(own, force) && own->Update(allowed, &m_PendingElementActions, m_Configuration))
		evaluated->AddToTail(own);
	// A pending action applies to the own placement only; without one it is dropped unapplied.
	m_PendingElementActions.RemoveAll();
	for (CMapSmartPropInstance* instance : m_Instances)
	{
		if (!instance || instance == own || !IsCandidate(instance, force))
			continue;
		if (instance->Update(allowed, nullptr, m_Configuration))
			evaluated->AddToTail(instance);
	}
	// When evaluation is not allowed, the recorded version stays as it was.
	if (!allowed)
		return;
	// The version the output now stands for; a node without a usable definition records "never evaluated".
	GetCurrentDefinitionVersion(m_EvaluationVersion);
}

void CMapSmartProp::ApplyEvaluatedInstances(const CUtlVector<CMapSmartPropInstance*>& evaluated)
{
	CMapDoc* doc = GetMapDoc();
	// Bounds are recorded here and again at the end, after the reload and UpdateBounds, so the
	// document learns of the region held before as well as the one held now.
	if (doc)
		RecordInstanceBounds(doc, evaluated);
	CNodeInstanceDataStore* store = doc ? doc->GetNodeInstanceDataStore() : nullptr;
	for (CMapSmartPropInstance* instance : evaluated)
	{
		instance->LoadPartsAndRebuildRaytrace(m_pResourceItemCache);
		CNodeInstanceData* data = store ? store->Find(this, instance->GetInstancePath()) : nullptr;
		if (!data)
			continue;
		KeyValues3* generic = data->GetGenericDataForModify(false);
		// A member can only be added to a table, so a generic value of another type is replaced,
		// which drops its content.
		if (!generic->IsTable())
			generic->SetToEmptyTable();
		instance->SaveOutputToKV3(generic->FindOrCreateMember("smartPropPartSet"));
	}
	if (evaluated.Count())
		NotifyDocumentChanged(1);
	UpdateLocatorNodes(GetEditOverrideFlag() != 0);
	SyncModelVertexPreviews();
	UpdateBounds();
	if (doc)
		RecordInstanceBounds(doc, evaluated);
}

void CMapSmartProp::UpdateBounds()
{
	// Boxes start at the origin and only grow, so the result contains the origin: a single
	// instance from 2 to 5 on an axis gives 0 to 5.
	m_vOutputMins = m_vOutputMaxs = Vector(0.0f, 0.0f, 0.0f);
	Vector ownMins(0.0f, 0.0f, 0.0f), ownMaxs(0.0f, 0.0f, 0.0f);
	const CMapSmartPropInstance* own = GetOwnInstance();
	for (const CMapSmartPropInstance* instance : m_Instances)
	{
		Vector mins(0.0f, 0.0f, 0.0f), maxs(0.0f, 0.0f, 0.0f);
		instance->ComputeBounds(mins, maxs);
		GrowBox(m_vOutputMins, m_vOutputMaxs, mins, maxs);
		if (instance == own)
			GrowBox(ownMins, ownMaxs, mins, maxs);
	}
	// During a transform the recorded own bounds and their scale stay as they were.
	if (GetEditOverrideFlag() == 0)
	{
		m_vOwnInstanceMins = ownMins;
		m_vOwnInstanceMaxs = ownMaxs;
		m_flReferenceScale = GetScalesValue().x;
	}
	MarkBoundsDirty(false);
}
