// The registry of tool model instances and the reload handling.
#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>

#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>


#include <cstring>

namespace
{
uint64 TypeOfName(const char* name)
{
	const char* dot = name ? std::strrchr(name, '.') : nullptr;
	if (!dot || std::strpbrk(dot, "/\\"))
		return 0;
	char lower[9] = {};
	for (int i = 0; i < 8 && dot[1 + i]; ++i)
	{
		const char c = dot[1 + i];
		lower[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
	}
	return MakeToolResourceType(lower);
}
} // namespace

CModelInstanceManager& CModelInstanceManager::Get()
{
	static CModelInstanceManager s_Manager;
	return s_Manager;
}

void CModelInstanceManager::AddInstance(CBaseToolsModelInstance* instance)
{
	if (instance)
		m_AllInstances.Insert(instance, 0);
}

void CModelInstanceManager::RemoveInstance(CBaseToolsModelInstance* instance)
{
	m_AllInstances.Remove(instance);
	RemoveAnimatingInstance(instance);
}

bool CModelInstanceManager::IsRegistered(const CBaseToolsModelInstance* instance) const
{
	return m_AllInstances.HasElement(const_cast<CBaseToolsModelInstance*>(instance));
}

// Every listed instance knows its place, so joining and leaving cost the same however many instances animate.
void CModelInstanceManager::AddAnimatingInstance(CBaseToolsModelInstance* instance)
{
	if (!instance || instance->m_nAnimatingListIndex >= 0)
		return;
	instance->m_nAnimatingListIndex = m_AnimatingInstances.AddToTail(instance);
}

void CModelInstanceManager::RemoveAnimatingInstance(CBaseToolsModelInstance* instance)
{
	if (!instance)
		return;
	const int32 index = instance->m_nAnimatingListIndex;
	if (index < 0 || index >= m_AnimatingInstances.Count() || m_AnimatingInstances[index] != instance)
		return;
	// The last entry takes the removed one's place.
	CBaseToolsModelInstance* last = m_AnimatingInstances.Tail();
	m_AnimatingInstances.FastRemove(index);
	if (last != instance)
		last->m_nAnimatingListIndex = index;
	instance->m_nAnimatingListIndex = -1;
}

void CModelInstanceManager::OnResourcesChanged(const ToolResourceChange_t* changes, int32 count)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!changes || count <= 0 || !resources)
		return;
	CUtlVector<ToolResourceReload_t> records;
	for (int32 i = 0; i < count; ++i)
	{
		ToolResourceReload_t& record = records[records.AddToTail()];
		record.m_nKind = changes[i].m_nKind;
		record.m_hResource = changes[i].m_pName ? resources->FindResource(changes[i].m_pName, false) : nullptr;
		record.m_nType = TypeOfName(changes[i].m_pName);
	}
	OnResourcesReloaded(records.Base(), records.Count());
}

void CModelInstanceManager::OnResourcesReloaded(const ToolResourceReload_t* records, int32 count)
{
	if (!records || count <= 0)
		return;
	constexpr uint64 kMaterial = MakeToolResourceType("zmat");
	constexpr uint64 kModel = MakeToolResourceType("zmdl");

	// Any number of reloaded materials refresh every instance once.
	bool materials = false;
	for (int32 i = 0; i < count; ++i)
		materials = materials || (records[i].m_nKind == kToolResourceReloaded && records[i].m_nType == kMaterial);
	if (materials)
	{
		for (int i = m_AllInstances.FirstIndex(); i >= 0; i = m_AllInstances.NextIndex(i))
			m_AllInstances.Key(i)->RefreshSceneObjectMaterials();
	}

	for (int32 r = 0; r < count; ++r)
	{
		if (records[r].m_nKind != kToolResourceReloaded || records[r].m_nType != kModel || !records[r].m_hResource)
			continue;
		// A rebuild may create or drop configuration nodes, which enter and leave the registry: walk a copy.
		CUtlVector<CBaseToolsModelInstance*> reloaded;
		for (int i = m_AllInstances.FirstIndex(); i >= 0; i = m_AllInstances.NextIndex(i))
		{
			if (m_AllInstances.Key(i)->GetModelHandle() == records[r].m_hResource)
				reloaded.AddToTail(m_AllInstances.Key(i));
		}
		for (CBaseToolsModelInstance* instance : reloaded)
		{
			if (!IsRegistered(instance))
				continue;
			instance->Rebuild(true);
			// The old helper, poses and softbody belong to the model as it was.
			if (IsRegistered(instance))
				instance->ResetAfterModelReload();
			if (IsRegistered(instance))
				instance->OnModelReloaded();
		}
	}
}

// The tick's switch is off for good: instances are updated by their owners.
void UpdateAllInstances(float /*frameTime*/, bool /*advance*/) {}
