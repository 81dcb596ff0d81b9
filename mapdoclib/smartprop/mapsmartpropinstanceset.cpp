// The set of a smart-prop node's instances: one per instance path through which the node is seen, indexed by the
// node's id path under that placement, brought in line whenever the placements may have changed.
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>

namespace
{
struct InstancePathHash_t
{
	uint32 operator()(const CMapInstancePath& path) const { return path.Hash(); }
};
} // namespace

void CMapSmartProp::RebuildInstanceIndex()
{
	m_InstanceIndex.RemoveAll();
	m_InstanceIndex.Reserve(m_Instances.Count());
	for (int i = 0; i < m_Instances.Count(); ++i)
	{
		CMapNodeIdPath idPath;
		m_Instances[i]->GetInstancePath().BuildNodeIdPath(this, idPath);
		// The first position of an id path wins.
		m_InstanceIndex.Insert(idPath, i);
	}
}

void CMapSmartProp::RebuildInstances()
{
	CMapWorld* world = GetWorld();
	if (!m_bInWorld || !world)
		return;
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(this, &paths, 0);
	// Each distinct path once, the first wins; insertion order is kept for the creation below.
	CUtlHashMap<CMapInstancePath, int, InstancePathHash_t> current;
	CUtlVector<int> order;
	CUtlVector<CMapNodeIdPath> idPaths;
	for (int i = 0; i < paths.Count(); ++i)
	{
		bool inserted = false;
		current.Insert(paths[i], i, &inserted);
		if (!inserted)
			continue;
		order.AddToTail(i);
		paths[i].BuildNodeIdPath(this, idPaths[idPaths.AddToTail()]);
	}

	// Instances whose placement is gone: the index is emptied and rebuilt below, since removal shifts positions.
	for (int i = m_Instances.Count() - 1; i >= 0; --i)
	{
		CMapSmartPropInstance* instance = m_Instances[i];
		if (current.HasElement(instance->GetInstancePath()))
			continue;
		m_InstanceIndex.RemoveAll();
		instance->UnregisterFromWorld(world);
		delete instance;
		m_Instances.Remove(i);
	}
	if (m_InstanceIndex.Count() == 0)
		RebuildInstanceIndex();

	for (int k = 0; k < order.Count(); ++k)
	{
		const int found = m_InstanceIndex.Find(idPaths[k]);
		if (found >= 0 && m_InstanceIndex[found] >= 0)
			continue;
		CMapSmartPropInstance* instance = new CMapSmartPropInstance(this, paths[order[k]]);
		const int position = m_Instances.AddToTail(instance);
		m_InstanceIndex.Insert(idPaths[k], position);
		instance->RegisterWithWorld(world);
	}
	RequestUpdate(MAPSMARTPROP_UPDATE_INSTANCES);
}

void CMapSmartProp::ReleaseInstances(CMapWorld* world)
{
	for (CMapSmartPropInstance* instance : m_Instances)
	{
		if (world)
			instance->UnregisterFromWorld(world);
		delete instance;
	}
	m_Instances.RemoveAll();
	m_InstanceIndex.RemoveAll();
	m_ChangedNodes.RemoveAll();
}

CMapSmartPropInstance* CMapSmartProp::InstanceFor(const CMapInstancePath& path) const
{
	CMapNodeIdPath idPath;
	path.BuildNodeIdPath(this, idPath);
	const int found = m_InstanceIndex.Find(idPath);
	return found >= 0 ? m_Instances[m_InstanceIndex[found]] : nullptr;
}

CMapSmartPropInstance* CMapSmartProp::GetOwnInstance() const
{
	// The placement seen from the document's active edit scope; the node alone without a document.
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return InstanceFor(CMapInstancePath());
	return InstanceFor(doc->GetEditScopeStack().GetInstancePath());
}
