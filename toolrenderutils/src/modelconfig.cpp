// Applying and collecting a model's named configurations.
#include <toolrenderutils/modelconfig.h>

#include <plinth0/strtools_text.h>

#include <algorithm>

namespace
{
// Finds a configuration by name, ignoring case. The first match wins, null entries are skipped,
// and a null list or name finds nothing.
ModelConfig_t* FindConfig(const ModelConfigList_t* list, const char* name)
{
	if (!list || !name)
		return nullptr;
	for (ModelConfig_t* config : list->m_Configs)
	{
		if (config && !Z_stricmp_fast(config->m_sName.Get(), name))
			return config;
	}
	return nullptr;
}

// Every configuration of the list is initialised once, before the first is applied or collected.
void InitializeConfigs(const ModelConfigList_t* list)
{
	for (ModelConfig_t* config : list->m_Configs)
	{
		if (!config || config->m_bInitialized)
			continue;
		// Set before the elements run, so a call that came back here from Initialize would pass
		// over this configuration.
		config->m_bInitialized = true;
		for (int32 i = 0; i < config->m_Elements.Count(); ++i)
		{
			// Each element is told its position in the list; null entries still count, so later
			// positions do not shift.
			if (config->m_Elements[i])
				config->m_Elements[i]->Initialize("", i, 0);
		}
	}
}
} // namespace

void ModelConfigSettings_t::Reset()
{
	m_bHasMaterialGroup = false;
	m_sMaterialGroup.Set("");
	m_nMaterialGroupValue = 0;
	m_bHasBodyGroupChoices = false;
	m_BodyGroupChoices.RemoveAll();
	m_Unread.RemoveAll();
	m_bHasTintColor = false;
	std::fill(std::begin(m_TintColor), std::end(m_TintColor), uint8(255));
	m_bHasOtherBodyGroupChoices = false;
	m_OtherBodyGroupChoices.RemoveAll();
	m_bHasOtherMaterialGroups = false;
	m_OtherMaterialGroups.RemoveAll();
}

// The result owns its attached models, so they are deleted before the list drops its pointers.
void ModelConfigResult_t::Reset()
{
	ModelConfigSettings_t::Reset();
	for (ModelConfigAttachedModel_t* attached : m_AttachedModels)
		delete attached;
	m_AttachedModels.RemoveAll();
	m_bFlag = false;
}

// Returns 0 when no configuration has the name, 1 when an element fails and 2 when all have been
// applied. The result is emptied at the start and again on failure, so it never holds half a
// configuration; output is not cleared here.
int32 ApplyNamedConfiguration(const ModelConfigList_t* list, const char* name, const KeyValues3* data,
	ModelConfigResult_t& result, KeyValues3& output)
{
	result.Reset();
	ModelConfig_t* config = FindConfig(list, name);
	if (!config)
		return 0;
	InitializeConfigs(list);
	// Stands in for missing data so that elements always get a table. It must outlive the loop, as
	// the context keeps only its address.
	KeyValues3 empty(KV3_TYPE_TABLE);
	ModelConfigApplyContext_t context;
	context.m_pData = data ? data : &empty;
	context.m_pList = list;
	context.m_pResult = &result;
	context.m_pOutput = &output;
	for (IModelConfigElement* element : config->m_Elements)
	{
		if (element && !element->Apply(context))
		{
			result.Reset();
			return 1;
		}
	}
	return 2;
}

void ModelConfigMergedStates_t::Clear()
{
	m_Names.RemoveAll();
	m_States.RemoveAll();
	m_nOverallStates[0] = m_nOverallStates[1] = 0;
}

int32 ModelConfigMergedStates_t::GetState(const char* name) const
{
	// A name's symbol id is also its index in m_States; a name without an entry reads as 0.
	const CUtlSymbol symbol = m_Names.Find(name);
	return symbol.IsValid() && UtlSymId_t(symbol) < m_States.Count() ? m_States[UtlSymId_t(symbol)] : 0;
}

// Adds one configuration's states to merged, keeping the higher value wherever both have one.
// Repeated calls therefore accumulate until Clear, and an unknown name changes nothing.
void CollectConfigurationStates(const ModelConfigList_t* list, const char* name, const KeyValues3* data,
	ModelConfigMergedStates_t& merged)
{
	ModelConfig_t* config = FindConfig(list, name);
	if (!config)
		return;
	InitializeConfigs(list);
	ModelConfigCollectContext_t collected;
	collected.m_pData = data;
	for (IModelConfigElement* element : config->m_Elements)
	{
		if (element)
			element->Collect(collected);
	}
	for (int32 i = 0; i < 2; ++i)
		merged.m_nOverallStates[i] = std::max(merged.m_nOverallStates[i], collected.m_nOverallStates[i]);
	for (int32 i = 0; i < collected.m_States.Count() && i < collected.m_Names.GetNumStrings(); ++i)
	{
		// The two symbol tables number names separately, so each state is moved over by name. If
		// entry 0 here gets id 3 in merged, the list is first padded with zeros to four entries;
		// an old state of 1 and a new one of 2 then give 2.
		const CUtlSymbol symbol = merged.m_Names.AddString(collected.m_Names.String(CUtlSymbol(UtlSymId_t(i))));
		if (!symbol.IsValid())
			continue;
		const int32 index = UtlSymId_t(symbol);
		while (merged.m_States.Count() <= index)
			merged.m_States.AddToTail(0);
		merged.m_States[index] = std::max(merged.m_States[index], collected.m_States[i]);
	}
}
