// A prefab's overrides of its target map's variables and choice groups: the stored (name, value) pairs, how they reach
// the loaded map, and the variables seen as attributes of the prefab.
#include <mapdoclib/instances/mapprefab.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <gamedata/gamedataio.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

namespace
{
class CPrefabOverrideLookup final : public IMapVariableOverrideLookup
{
public:
	explicit CPrefabOverrideLookup(const CMapPrefab* prefab) : m_pPrefab(prefab) {}
	const char* LookupOverride(const char* name) const override { return m_pPrefab->GetVariableOverride(name); }

private:
	const CMapPrefab* m_pPrefab;
};

bool IsEntityNameType(int type)
{
	switch (type)
	{
	case GDVT_TARGET_DESTINATION:
	case GDVT_TARGET_NAME_OR_CLASS:
	case GDVT_TARGET_SOURCE:
	case GDVT_NPCCLASS:
	case GDVT_FILTERCLASS:
	case GDVT_POINTENTITYCLASS:
		return true;
	default:
		return false;
	}
}

// A variable that a choice group sets is shown through its group, not by itself.
bool IsDrivenByChoiceGroup(const CMapVariableSet* set, int variable)
{
	int group = -1;
	return set->IsVariableInChoiceGroup(variable, &group);
}
} // namespace

// Stored pairs ----------------------------------------------------------------------------------------------------------

int CMapPrefab::FindOverride(const char* name) const
{
	if (!name)
		return -1;
	for (int i = 0; i < m_OverrideNames.Count(); ++i)
	{
		const char* stored = m_OverrideNames[i].String();
		if (Z_stricmp_fast(stored ? stored : "", name) == 0)
			return i;
	}
	return -1;
}

const char* CMapPrefab::GetVariableOverrideName(int i) const
{
	if (i < 0 || i >= m_OverrideNames.Count())
		return nullptr;
	const char* name = m_OverrideNames[i].String();
	return name ? name : "";
}

const char* CMapPrefab::GetVariableOverride(const char* name) const
{
	const int i = FindOverride(name);
	if (i < 0)
		return nullptr;
	// A file may hold fewer values than names: a missing value reads as empty.
	const char* value = i < m_OverrideValues.Count() ? m_OverrideValues[i].String() : nullptr;
	return value ? value : "";
}

void CMapPrefab::StoreVariableOverride(const char* name, const char* value)
{
	if (!name)
		return;
	const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(value ? value : "");
	CDmArrayAttributeOp<CUtlSymbolLarge> names(CDmElement::FindAttribute("variableOverrideNames"));
	CDmArrayAttributeOp<CUtlSymbolLarge> values(CDmElement::FindAttribute("variableOverrideValues"));
	// The two arrays keep one length: a file may hold fewer values than names, or values past the last name that
	// belong to no name (a new name appended after them would read the first of those instead of its own).
	while (values.Count() < names.Count())
		values.InsertBefore(values.Count(), g_pDataModel->GetSymbol(""));
	while (values.Count() > names.Count())
		values.Remove(values.Count() - 1);
	const int i = FindOverride(name);
	if (i >= 0)
	{
		values.Set(i, symbol);
		return;
	}
	names.InsertBefore(names.Count(), g_pDataModel->GetSymbol(name));
	values.InsertBefore(values.Count(), symbol);
}

void CMapPrefab::RemoveOverrideAt(int index)
{
	CDmArrayAttributeOp<CUtlSymbolLarge> names(CDmElement::FindAttribute("variableOverrideNames"));
	CDmArrayAttributeOp<CUtlSymbolLarge> values(CDmElement::FindAttribute("variableOverrideValues"));
	if (index >= 0 && index < names.Count())
		names.Remove(index);
	if (index >= 0 && index < values.Count())
		values.Remove(index);
}

void CMapPrefab::SetVariableOverride(const char* name, const char* value)
{
	if (!name)
		return;
	StoreVariableOverride(name, value);
	CMapVariableSet* set = GetTargetVariableSet();
	CMapWorld* world = GetTargetWorld();
	if (!set || !world)
		return;
	if (set->FindVariable(name) >= 0)
		ApplyVariableValueToNodes(world, name, value ? value : "");
	else if (const int group = set->FindChoiceGroup(name); group >= 0)
		ApplyVariableChoice(world, set->GetChoiceGroup(group), value ? value : "");
}

bool CMapPrefab::RemoveVariableOverride(const char* name)
{
	const int i = FindOverride(name);
	if (i < 0)
		return false;
	RemoveOverrideAt(i);
	CMapVariableSet* set = GetTargetVariableSet();
	CMapWorld* world = GetTargetWorld();
	if (!set || !world)
		return false;
	if (set->FindVariable(name) >= 0)
	{
		const char* own = set->GetVariableValueByName(name);
		ApplyVariableValueToNodes(world, name, own ? own : "");
		return true;
	}
	if (const int group = set->FindChoiceGroup(name); group >= 0)
	{
		const char* active = set->GetChoiceGroupActiveValue(group);
		ApplyVariableChoice(world, set->GetChoiceGroup(group), active ? active : "");
		return true;
	}
	return false;
}

void CMapPrefab::ApplyMapVariableOverrideValuesToTargetMap()
{
	CMapVariableSet* set = GetTargetVariableSet();
	CMapWorld* world = GetTargetWorld();
	if (!set || !world)
		return;
	m_bApplyingOverrides = true;
	const CPrefabOverrideLookup lookup(this);
	set->ApplyVariables(world, &lookup);
	m_bApplyingOverrides = false;
}

void CMapPrefab::RemoveStaleVariableOverrides()
{
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set)
		return;
	for (int i = m_OverrideNames.Count() - 1; i >= 0; --i)
	{
		const char* name = GetVariableOverrideName(i);
		if (set->FindVariable(name) < 0 && set->FindChoiceGroup(name) < 0)
			RemoveOverrideAt(i);
	}
	ApplyMapVariableOverrideValuesToTargetMap();
}

// Names handed down by an enclosing prefab's collapse -------------------------------------------------------------------

void CMapPrefab::FixupEntityNames(const char* prefix, void* list)
{
	CMapInstance::FixupEntityNames(prefix, list);
	m_FixupPrefix = prefix ? prefix : "";
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !prefix || !*prefix)
		return;
	for (int i = 0; i < set->GetVariableCount(); ++i)
	{
		if (!IsEntityNameType(set->GetVariableType(i)))
			continue;
		const char* name = set->GetVariableName(i);
		const char* value = GetVariableOverride(name);
		if (!value)
			value = set->GetVariableValue(i);
		if (!ShouldFixupEntityName(value, true))
			continue;
		CUtlString prefixed(prefix);
		prefixed += value;
		StoreVariableOverride(name, prefixed.Get());
	}
}

void CMapPrefab::CollectDeclaredTargetNames(CUtlVector<CUtlString>* out) const
{
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !out)
		return;
	for (int i = 0; i < set->GetVariableCount(); ++i)
	{
		if (set->GetVariableType(i) != GDVT_TARGET_SOURCE)
			continue;
		const char* value = GetVariableOverride(set->GetVariableName(i));
		if (value && *value)
			out->AddToTail(CUtlString(value));
	}
}

bool CMapPrefab::WantsProceduralRelayConnections() const
{
	CMapWorld* world = GetTargetWorld();
	if (!world)
		return false;
	CUtlVector<CClassInputOutputBase*> plugs;
	world->CollectAllPlugs(&plugs);
	for (const CClassInputOutputBase* plug : plugs)
	{
		// Origin 2: made from a graph rather than declared by the game data.
		if (plug && plug->m_nOrigin == 2)
			return true;
	}
	return false;
}

// Target-map variables as attributes -------------------------------------------------------------------------------------

bool CMapPrefab::HasAttribute(const char* name)
{
	if (CMapInstance::HasAttribute(name))
		return true;
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !name)
		return false;
	const int variable = set->FindVariable(name);
	if (variable >= 0)
		return !IsDrivenByChoiceGroup(set, variable);
	return set->FindChoiceGroup(name) >= 0;
}

void CMapPrefab::GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc)
{
	CMapInstance::GetAttributeNames(flags, out, doc);
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !out)
		return;
	for (int i = 0; i < set->GetVariableCount(); ++i)
	{
		if (!IsDrivenByChoiceGroup(set, i))
			out->AddToTail(CUtlString(set->GetVariableName(i)));
	}
	for (int g = 0; g < set->GetChoiceGroupCount(); ++g)
		out->AddToTail(CUtlString(set->GetChoiceGroupName(g)));
}

bool CMapPrefab::SetAttributeValueFromString(const char* name, const char* text)
{
	if (CMapInstance::HasAttribute(name))
		return CMapInstance::SetAttributeValueFromString(name, text);
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !name || (set->FindVariable(name) < 0 && set->FindChoiceGroup(name) < 0))
		return false;
	SetVariableOverride(name, text ? text : "");
	return true;
}

bool CMapPrefab::ResetAttributeToDefault(const char* name)
{
	if (CMapInstance::HasAttribute(name))
		return CMapInstance::ResetAttributeToDefault(name);
	// Without a loaded map the variables are no attributes: a reset through the attribute interface leaves the stored
	// pairs alone (they are edited through the override calls).
	if (GetTargetVariableSet() && RemoveVariableOverride(name))
		return true;
	return CMapInstance::ResetAttributeToDefault(name);
}

bool CMapPrefab::GetAttributeValueAsString(const char* name, CUtlString* out)
{
	if (CMapInstance::HasAttribute(name))
		return CMapInstance::GetAttributeValueAsString(name, out);
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !name || !out)
		return false;
	// A pair whose name the loaded map does not know (stored before the load, or since) is no attribute: it is dropped
	// on the next load or save, so it has no value to show.
	const int group = set->FindChoiceGroup(name);
	if (set->FindVariable(name) < 0 && group < 0)
		return false;
	if (const char* stored = GetVariableOverride(name))
	{
		*out = stored;
		return true;
	}
	if (set->FindVariable(name) >= 0)
	{
		const char* value = set->GetVariableValueByName(name);
		*out = value ? value : "";
		return true;
	}
	const char* active = set->GetChoiceGroupActiveValue(group);
	*out = active ? active : "";
	return true;
}

bool CMapPrefab::GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out)
{
	if (CMapInstance::HasAttribute(name))
		return CMapInstance::GetAttributeChoices(name, out);
	CMapVariableSet* set = GetTargetVariableSet();
	if (!set || !name || !out)
		return false;
	if (const int group = set->FindChoiceGroup(name); group >= 0)
	{
		// A group is chosen by the name of its choice: label and value are both that name.
		for (int c = 0; c < set->GetChoiceCount(group); ++c)
		{
			const char* choice = set->GetChoiceName(group, c);
			MapNodeAttributeChoice_t& entry = out->Element(out->AddToTail());
			_Z_strncpy(entry.m_szValue, choice ? choice : "", int(sizeof(entry.m_szValue)));
			_Z_strncpy(entry.m_szLabel, choice ? choice : "", int(sizeof(entry.m_szLabel)));
		}
		return true;
	}
	const int variable = set->FindVariable(name);
	if (variable < 0 || set->GetVariableType(variable) != GDVT_CHOICES)
		return false;
	CUtlVector<MapNodeAttributeChoice_t> choices;
	if (set->GetVariableChoices(variable, &choices) != 0)
		return false;
	out->AddVectorToTail(choices);
	return true;
}
