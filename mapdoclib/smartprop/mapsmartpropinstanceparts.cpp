// Loading the parts of a smart-prop instance: one resource item per part from the resource-item cache (missing
// models requested in one blocking load), then the override materials the parts' tables name, held while the
// instance uses them.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <smartprops/smartproppartset.h>

namespace
{
bool SmartPropSameResource(const CResourceNameTyped& a, const CResourceNameTyped& b)
{
	return a.GetNameHash() == b.GetNameHash() && a.GetTypeCode() == b.GetTypeCode();
}

// One blocking, named load of a list of resources.
void SmartPropLoadResources(const char* requestName, const CUtlVector<CResourceNameTyped>& names)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || names.IsEmpty())
		return;
	resources->BeginLoadingScope(requestName);
	for (const CResourceNameTyped& name : names)
		resources->FindResource(name.GetName(), true);
	resources->EndLoadingScope();
}
} // namespace

void CMapSmartPropInstance::LoadPartsAndRebuildRaytrace(CSmartPropResourceItemCache* cache)
{
	// The node always has a cache: the one it was given, else its own.
	if (!cache && m_pSmartProp)
		cache = m_pSmartProp->GetEffectiveResourceItemCache();
	LoadParts(cache);
	RebuildRaytraceEnvironment();
}

void CMapSmartPropInstance::LoadParts(CSmartPropResourceItemCache* cache)
{
	const int parts = m_Output.PartCount();
	m_Items.SetCount(parts);
	for (int i = 0; i < parts; ++i)
		m_Items[i] = nullptr;
	if (!cache)
		return;

	// Parts share their names through the output's name table: each name is looked up in the cache once.
	const int names = m_Output.m_ResourceNames.Count();
	CUtlVector<CSmartPropResourceItem*> found;
	CUtlVector<uint8> looked;
	found.SetCount(names);
	looked.SetCount(names);
	for (int n = 0; n < names; ++n)
	{
		found[n] = nullptr;
		looked[n] = 0;
	}
	CUtlVector<int> pending;
	CUtlVector<CResourceNameTyped> toLoad;
	for (int i = 0; i < parts; ++i)
	{
		const SmartPropPart_t& part = m_Output.m_Parts[i];
		const CResourceNameTyped& name = part.GetResourceName();
		if (name.IsEmpty())
			continue;
		const int index = part.m_nResourceNameIndex;
		if (part.owner == &m_Output && index >= 0 && index < names)
		{
			if (!looked[index])
			{
				found[index] = cache->Find(name);
				looked[index] = 1;
			}
			m_Items[i] = found[index];
		}
		else
			m_Items[i] = cache->Find(name);
		if (m_Items[i])
			continue;
		pending.AddToTail(i);
		bool requested = false;
		for (const CResourceNameTyped& other : toLoad)
			requested = requested || SmartPropSameResource(other, name);
		if (!requested)
			toLoad.AddToTail(name);
	}
	if (!pending.IsEmpty())
	{
		SmartPropLoadResources("SmartProp:LoadParts", toLoad);
		for (int i : pending)
			m_Items[i] = CSmartPropResourceModel::GetOrCreate(cache, m_Output.m_Parts[i].GetResourceName());
	}
	LoadOverrideMaterials(m_Output, m_Items, m_HeldOverrideMaterials);
}

void CMapSmartPropInstance::LoadOverrideMaterials(const CSmartPropPartSet& output,
	const CUtlVector<CSmartPropResourceItem*>& items, CUtlVector<CToolStrongHandle>& heldMaterials)
{
	for (int i = heldMaterials.Count() - 1; i >= 0; --i)
		heldMaterials[i].Reset();
	heldMaterials.RemoveAll();

	CUtlVector<CResourceNameTyped> overrides;
	const int parts = output.PartCount() < items.Count() ? output.PartCount() : items.Count();
	for (int i = 0; i < parts; ++i)
	{
		const SmartPropPart_t& part = output.m_Parts[i];
		// A part of an output without tables has none: its table index, which lies apart from what the other
		// passes over the parts read, is left unread.
		const SmartPropMaterialOverrideTable_t* table =
			part.owner == &output && output.m_MaterialOverrideTables.IsEmpty() ? nullptr : part.GetMaterialOverrideTable();
		if (!items[i] || !table)
			continue;
		CUtlVector<CUtlString> materials;
		items[i]->CollectMaterials(part, materials);
		for (const CUtlString& material : materials)
		{
			const CResourceNameTyped& replacement = table->GetReplacementName(material.Get() ? material.Get() : "");
			if (replacement.IsEmpty())
				continue;
			bool listed = false;
			for (const CResourceNameTyped& other : overrides)
				listed = listed || SmartPropSameResource(other, replacement);
			if (!listed)
				overrides.AddToTail(replacement);
		}
	}
	if (overrides.IsEmpty())
		return;
	SmartPropLoadResources("SmartProp:LoadOverrideMaterials", overrides);
	IToolResourceSystem* resources = GetToolResourceSystem();
	for (const CResourceNameTyped& name : overrides)
	{
		// Only materials the resource system knows are held; anything else was asked for and is let go.
		ToolResourceHandle_t handle =
			resources && name.IsOfType(SmartPropMaterialTypeCode()) ? resources->FindResource(name.GetName(), false) : nullptr;
		if (handle)
			heldMaterials[heldMaterials.AddToTail()].Set(handle);
	}
}
