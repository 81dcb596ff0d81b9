// The applied model configurations of a tool model instance (its model-configuration preview): one entry per applied
// configuration, with the configuration's result and the instances it attached to the owner, and the states merged
// from every entry for the host.
#pragma once

#include <toolrenderutils/modelconfig.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBaseToolsModelInstance;
class CModelState;
class IModelConfigPreviewHost;

// The configuration applied to every instance when it is initialised.
inline constexpr char kSpawnConfiguration[] = "@spawn";

// One applied configuration.
class CModelPreviewAttachedModel
{
public:
	CModelPreviewAttachedModel(const char* name, IModelConfigPreviewHost* host, CBaseToolsModelInstance* owner);
	// Removes its instances from the owner without telling it.
	~CModelPreviewAttachedModel();
	CModelPreviewAttachedModel(const CModelPreviewAttachedModel&) = delete;
	CModelPreviewAttachedModel& operator=(const CModelPreviewAttachedModel&) = delete;

	// (Re)applies the configuration: the old instances go, the result is filled again and the models it names are
	// attached to the owner, then the settings for the other attached models are applied.
	void Apply();
	// Removes the instances from the owner (telling it unless quiet) and empties the result.
	void Clear(bool quiet);

	CUtlString m_sName;
	ModelConfigResult_t m_Result;
	CUtlVector<CBaseToolsModelInstance*> m_Instances;
	IModelConfigPreviewHost* m_pHost;
	CBaseToolsModelInstance* m_pOwner;
	KeyValues3 m_Data{KV3_TYPE_TABLE};

private:
	void ApplyOtherBodyGroups();
	void ApplyOtherMaterialGroups();
};

class CModelPreviewAttachedModelSet
{
public:
	CModelPreviewAttachedModelSet() = default;
	// Releases every entry and its instances without telling the owner.
	~CModelPreviewAttachedModelSet();
	CModelPreviewAttachedModelSet(const CModelPreviewAttachedModelSet&) = delete;
	CModelPreviewAttachedModelSet& operator=(const CModelPreviewAttachedModelSet&) = delete;

	void SetHost(IModelConfigPreviewHost* host, CBaseToolsModelInstance* owner);
	// Adds (applying it) or removes the configuration of that name (compared ignoring case); data, when given, is
	// copied into the entry for add.
	void AddOrRemove(const char* name, bool add, const KeyValues3* data);
	// Applies every entry again, then recomputes the merged states.
	void ReapplyAll();
	// Lets every entry, in order, override parts of a group configuration.
	void MergeInto(CModelState& config) const;
	// Every entry released without telling the owner (the owner's destruction).
	void ReleaseAll();

	int32 GetEntryCount() const { return m_Entries.Count(); }
	CModelPreviewAttachedModel* GetEntry(int32 index) const { return m_Entries[index]; }
	CModelPreviewAttachedModel* FindEntry(const char* name) const;
	const ModelConfigMergedStates_t& GetMergedStates() const { return m_MergedStates; }

private:
	void RecomputeMergedStates();

	IModelConfigPreviewHost* m_pHost = nullptr;
	CBaseToolsModelInstance* m_pOwner = nullptr;
	CUtlVector<CModelPreviewAttachedModel*> m_Entries;
	ModelConfigMergedStates_t m_MergedStates;
};
