// The applied configurations of an instance: applying one, attaching the models it names and passing its settings
// to the other attached models; the set's entries and merged states.
#include <toolrenderutils/toolmodelinstance/modelpreviewattachedmodels.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>
#include <toolrenderutils/toolmodelinstance/configurationnode.h>
#include <toolrenderutils/toolservices.h>

#include <plinth0/globalsymbol.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>

namespace
{
// Applies named configurations to a model instance and attaches the models they name. An entry
// holds one configuration's data, result and created instances; Apply clears the entry, evaluates
// the configuration, creates the instances and then hands body and material group settings to
// them. The set adds, removes and reapplies entries, recomputes the merged states afterwards and
// can merge the entries' results into a model state. SetHost has to run before entries are added,
// because an entry keeps the host and owner pointers it was constructed with.
bool IsModelResourceName(const char* name)
{
	// A bare ".zmdl" has length 5 and is refused, which also keeps the subtraction below from
	// wrapping around; "a.zmdl" passes, and null counts as length 0.
	const size_t length = name ? std::strlen(name) : 0;
	return length > 5 && !Z_stricmp_fast(name + length - 5, ".zmdl");
}

bool IsUsable(IToolResourceSystem* resources, ToolResourceHandle_t handle)
{
	return handle && resources->GetStatus(handle) == TOOL_RESOURCE_STATUS_LOADED &&
		   !(resources->GetFlags(handle) & TOOL_RESOURCE_FLAG_FAILED);
}

// The loaded model of a description, loaded synchronously when it is not yet; null for another type or a failure.
ToolResourceHandle_t FindAttachedModel(const char* name)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || !IsModelResourceName(name))
		return nullptr;
	// Looking without loading first means a model that is already usable never opens a loading
	// scope.
	ToolResourceHandle_t handle = resources->FindResource(name, false);
	if (IsUsable(resources, handle))
		return handle;
	resources->BeginLoadingScope("CModelPreviewAttachedModel");
	handle = resources->FindResource(name, true);
	resources->EndLoadingScope();
	return IsUsable(resources, handle) ? handle : nullptr;
}

// The names of a comma-separated list, each without surrounding blanks; empty names skipped.
CUtlVector<CUtlString> SplitNames(const char* text)
{
	CUtlVector<CUtlString> names;
	const std::string all = text ? text : "";
	size_t start = 0;
	// The <= allows one last pass at the end of the text: "a, b," (size 5) gives "a", then "b",
	// then an empty name at start 5 that is skipped, and start 6 ends the loop.
	while (start <= all.size())
	{
		size_t end = all.find(',', start);
		if (end == std::string::npos)
			end = all.size();
		std::string name = all.substr(start, end - start);
		const size_t first = name.find_first_not_of(" \t");
		const size_t last = name.find_last_not_of(" \t");
		if (first != std::string::npos)
			names.AddToTail(CUtlString(name.substr(first, last - first + 1).c_str()));
		start = end + 1;
	}
	return names;
}

// Gives an empty string instead of null, so callers can pass the result straight to strcmp.
const char* ModelNameOf(const CBaseToolsModelInstance* instance)
{
	const CModel* model = instance->GetModel();
	return model && model->GetName() ? model->GetName() : "";
}
} // namespace

CModelPreviewAttachedModel::CModelPreviewAttachedModel(const char* name, IModelConfigPreviewHost* host,
	CBaseToolsModelInstance* owner)
	: m_sName(name ? name : ""), m_pHost(host), m_pOwner(owner)
{
}

CModelPreviewAttachedModel::~CModelPreviewAttachedModel()
{
	Clear(true);
}

// Leaves m_Data alone, so Apply can clear first and still evaluate with the entry's stored data.
void CModelPreviewAttachedModel::Clear(bool quiet)
{
	for (CBaseToolsModelInstance* instance : m_Instances)
		RemoveAttachedInstance(m_pOwner, instance, quiet);
	m_Instances.RemoveAll();
	m_Result.Reset();
}

// When there is no configuration list, or nothing was applied, the entry stays cleared and m_Data
// keeps its value. On success m_Data becomes the output, which the next Apply starts from.
void CModelPreviewAttachedModel::Apply()
{
	Clear(false);
	const ModelConfigList_t* list = m_pHost ? m_pHost->GetModelConfigList() : nullptr;
	// Works on a copy, so host values merged in for the spawn configuration do not reach m_Data if
	// the configuration fails to apply.
	KeyValues3 data(m_Data);
	if (m_pHost && !Z_stricmp_fast(m_sName.Get(), kSpawnConfiguration))
	{
		if (const KeyValues3* values = m_pHost->GetModelConfigValues())
			data.MergeFrom(*values, 0, 0);
	}
	if (!list)
		return;
	KeyValues3 output(KV3_TYPE_TABLE);
	if (ApplyNamedConfiguration(list, m_sName.Get(), &data, m_Result, output) == 0)
		return;
	m_Data = output;
	for (ModelConfigAttachedModel_t* description : m_Result.m_AttachedModels)
	{
		const char* name = description ? description->m_sModel.Get() : nullptr;
		ToolResourceHandle_t model = name && *name ? FindAttachedModel(name) : nullptr;
		// Runs even with a null model, so m_Instances has one slot per description, in the same
		// order. A slot may be null, which the loops below check for.
		m_Instances.AddToTail(CToolModelInstance_ConfigNode::Create(m_pOwner, m_pHost, model, description));
	}
	// Both passes need the complete instance list, since a description's settings also go to
	// instances created after its own.
	ApplyOtherBodyGroups();
	ApplyOtherMaterialGroups();
}

// A description's settings go to instances whose model name differs from its own; the comparison
// is case-sensitive. With descriptions for models A and B, A's settings reach B's instance and B's
// reach A's.
void CModelPreviewAttachedModel::ApplyOtherBodyGroups()
{
	for (const ModelConfigAttachedModel_t* description : m_Result.m_AttachedModels)
	{
		if (!description)
			continue;
		const CUtlVector<CUtlString> names = SplitNames(description->m_sOtherBodyGroupNames.Get());
		for (CBaseToolsModelInstance* instance : m_Instances)
		{
			if (!instance || !strcmp(ModelNameOf(instance), description->m_sModel.Get()))
				continue;
			// Explicit choices take the place of the name list and are handed over without
			// checking that the model has those body groups.
			if (description->m_Settings.m_bHasOtherBodyGroupChoices)
			{
				instance->SetBodyGroupChoices(description->m_Settings.m_OtherBodyGroupChoices);
				continue;
			}
			const CModel* model = instance->GetModel();
			for (const CUtlString& name : names)
			{
				if (!model || model->FindBodyGroupByName(name.Get()) < 0)
					continue;
				CBodyGroupChoices choices;
				choices.Set(MakeGlobalSymbol("default"), 1);
				choices.Set(MakeGlobalSymbol(name.Get()), 1);
				instance->SetBodyGroupChoices(choices);
			}
		}
	}
}

void CModelPreviewAttachedModel::ApplyOtherMaterialGroups()
{
	for (const ModelConfigAttachedModel_t* description : m_Result.m_AttachedModels)
	{
		if (!description)
			continue;
		const CUtlVector<CUtlString> listed = SplitNames(description->m_sOtherMaterialGroupNames.Get());
		// The settings' list wins over the comma-separated one even when it is empty.
		const CUtlVector<CUtlString>& names =
			description->m_Settings.m_bHasOtherMaterialGroups ? description->m_Settings.m_OtherMaterialGroups : listed;
		for (CBaseToolsModelInstance* instance : m_Instances)
		{
			if (!instance || !strcmp(ModelNameOf(instance), description->m_sModel.Get()))
				continue;
			const CModel* model = instance->GetModel();
			for (const CUtlString& name : names)
			{
				// Names the model lacks are passed over; if several match, the last one in the
				// list is set last.
				if (model && model->FindMaterialGroupByToken(CUtlStringToken(name.Get())) >= 0)
					instance->SetMaterialGroup(name.Get());
			}
		}
	}
}

CModelPreviewAttachedModelSet::~CModelPreviewAttachedModelSet()
{
	ReleaseAll();
}

void CModelPreviewAttachedModelSet::SetHost(IModelConfigPreviewHost* host, CBaseToolsModelInstance* owner)
{
	m_pHost = host;
	m_pOwner = owner;
}

// Ignores case and treats null as an empty name, as the entry's constructor does.
CModelPreviewAttachedModel* CModelPreviewAttachedModelSet::FindEntry(const char* name) const
{
	for (CModelPreviewAttachedModel* entry : m_Entries)
	{
		if (!Z_stricmp_fast(entry->m_sName.Get(), name ? name : ""))
			return entry;
	}
	return nullptr;
}

// Adding a name that is already present does not apply it again. Data is stored after Apply has
// run, so it counts in the merged states at once but in the entry's result only from the next
// Apply.
void CModelPreviewAttachedModelSet::AddOrRemove(const char* name, bool add, const KeyValues3* data)
{
	CModelPreviewAttachedModel* entry = FindEntry(name);
	bool changed = false;
	if (add && !entry)
	{
		entry = new CModelPreviewAttachedModel(name, m_pHost, m_pOwner);
		entry->Apply();
		m_Entries.AddToTail(entry);
		changed = true;
	}
	else if (!add && entry)
	{
		// Clearing here makes the removal non-quiet; the destructor's quiet Clear then finds no
		// instances left.
		entry->Clear(false);
		m_Entries.Remove(m_Entries.Find(entry));
		delete entry;
		entry = nullptr;
		changed = true;
	}
	if (add && entry && data)
	{
		entry->m_Data = *data;
		changed = true;
	}
	if (changed)
		RecomputeMergedStates();
}

void CModelPreviewAttachedModelSet::ReapplyAll()
{
	for (CModelPreviewAttachedModel* entry : m_Entries)
		entry->Apply();
	RecomputeMergedStates();
}

void CModelPreviewAttachedModelSet::RecomputeMergedStates()
{
	m_MergedStates.Clear();
	const ModelConfigList_t* list = m_pHost ? m_pHost->GetModelConfigList() : nullptr;
	if (!list)
		return;
	for (CModelPreviewAttachedModel* entry : m_Entries)
		CollectConfigurationStates(list, entry->m_sName.Get(), &entry->m_Data, m_MergedStates);
}

void CModelPreviewAttachedModelSet::MergeInto(CModelState& config) const
{
	for (const CModelPreviewAttachedModel* entry : m_Entries)
	{
		const ModelConfigResult_t& result = entry->m_Result;
		if (result.m_bHasMaterialGroup)
			config.SetMaterialGroup(result.m_sMaterialGroup.Get());
		if (result.m_bHasTintColor)
		{
			// The colour's four bytes are copied in memory order into one word, with no channel
			// reordering.
			uint32 word = 0;
			std::memcpy(&word, result.m_TintColor, sizeof(word));
			config.SetStateWord(word);
		}
		if (result.m_bHasBodyGroupChoices)
		{
			for (const BodyGroupChoice_t& choice : result.m_BodyGroupChoices)
				config.m_BodyGroupChoices.Set(choice.m_Name, choice.m_nChoice);
		}
	}
}

void CModelPreviewAttachedModelSet::ReleaseAll()
{
	for (CModelPreviewAttachedModel* entry : m_Entries)
		delete entry;
	m_Entries.RemoveAll();
	m_MergedStates.Clear();
}
