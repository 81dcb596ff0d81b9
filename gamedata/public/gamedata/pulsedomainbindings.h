// Pulse binding domains: the process-wide registry of the "pulse_bindings" blocks modules publish, their target
// methods indexed by the type they act on, the particle domains the hooks define, and the named values reachable
// from each domain's root types.
#pragma once

#include <gamedata/gamedata.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KeyValues3;
class IResourceCompilerSystem;

// Set by a host that provides its own system; otherwise the application's "ResourceCompilerSystem001" is used.
extern IResourceCompilerSystem* g_pResourceCompilerSystem;
// The resource-compiler system in use, or null.
IResourceCompilerSystem* GetConnectedResourceCompilerSystem();

// A value type with the scope it belongs to.
struct PulseTypedValue_t
{
	CPulseValueFullType m_Type;
	int32 m_nScope = 5;

	bool operator==(const PulseTypedValue_t& other) const
	{
		return m_nScope == other.m_nScope && m_Type == other.m_Type;
	}
};

struct PulseTypedValueHash_t
{
	std::size_t operator()(const PulseTypedValue_t& v) const { return std::size_t(v.m_Type.Hash() ^ uint32(v.m_nScope) * 0x9E3779B9u); }
};

// One named value of a domain.
struct ParticleDomainLeafElement_t
{
	CUtlString m_DomainInternalName;
	CUtlString m_UIPath;
	CUtlString m_InternalPath;
	CUtlString m_Description;
	CPulseValueFullType m_Type;
};

// One published block: the module's name and its "pulse_bindings" table (not owned).
struct PulseBindingBlock_t
{
	CUtlString m_ModuleName;
	const KeyValues3* m_pBindings = nullptr;
};

// Metadata tables registered in process (each with a "pulse_bindings" member), read when no resource-compiler
// system answers. Nothing in this program registers one; tests and hosts may.
void RegisterPulseBindingMetadata(const char* moduleName, const KeyValues3* metadata);
void UnregisterPulseBindingMetadata(const KeyValues3* metadata);
void CollectPulseBindingBlocks(CUtlVector<PulseBindingBlock_t>& out);
// By the scope number of each block's "scope_name", ascending.
void SortPulseBindingBlocks(CUtlVector<PulseBindingBlock_t>& blocks);

// One loaded block.
class CPulseBindingScope
{
public:
	// False for an unknown scope name; the class list stays empty then.
	bool Load(const KeyValues3& block);
	void BuildTargetTypeIndex(int32 featureMask);
	void FindClassesForTargetType(const CPulseValueFullType& type, CUtlVector<CGameDataClass*>& out) const;

	int32 m_nScope = 5;
	CUtlString m_ScopeName;
	GameData m_GameData;
	bool m_bIndexBuilt = false;
	int32 m_nFeatureMask = 0;
	std::multimap<std::string, CGameDataClass*> m_TargetIndex;
};

class CPulseDomainBindings;

struct PulseBindingDomain_t
{
	CUtlString m_UIName;
	CUtlString m_InternalName;
	std::vector<std::pair<CGameDataClass*, int32>> m_Hooks;
	std::vector<PulseTypedValue_t> m_RootTypes;
	CPulseDomainBindings* m_pRegistry = nullptr; // the registry that holds the domain and its method lists

	// Reports each named value once (by UI path), walking at most four methods deep.
	void EnumerateLeafValues(const std::function<void(const ParticleDomainLeafElement_t&)>& callback) const;
	// Method names of an internal path as their friendly names; false for an empty path or one ending in ".".
	bool TranslatePath(const char* internalPath, CUtlString& uiPath, const CPulseDomainBindings& methods) const;

private:
	void EnumerateLeafValuesOfType(const PulseTypedValue_t& value, int32 depth, const CUtlString& prefix,
		std::unordered_set<std::string>& reported, const std::function<void(const ParticleDomainLeafElement_t&)>& callback) const;
};

class CPulseDomainBindings
{
public:
	// Built once, from the blocks collected then.
	void Init();
	// Builds from the given blocks instead (once, like Init).
	void InitFromBlocks(CUtlVector<PulseBindingBlock_t>& blocks);
	bool IsBuilt() const { return m_bBuilt; }
	void GetDomains(CUtlVector<PulseBindingDomain_t*>& out);
	const PulseBindingDomain_t* FindDomain(const char* internalName) const;

	const CUtlVector<CGameDataClass*>& GetMethodsForType(const PulseTypedValue_t& value, CPulseBindingScope& scope);
	const CUtlVector<CGameDataClass*>* FindMethodsForType(const PulseTypedValue_t& value) const;
	GameData& GetGameData() { return m_GameData; }

private:
	bool m_bBuilt = false;
	std::vector<std::unique_ptr<PulseBindingDomain_t>> m_DomainOrder;
	std::unordered_map<std::string, PulseBindingDomain_t*> m_Domains;
	std::unordered_map<PulseTypedValue_t, std::unique_ptr<CUtlVector<CGameDataClass*>>, PulseTypedValueHash_t> m_Methods;
	GameData m_GameData;
};

// The process-wide registry, made on first use.
CPulseDomainBindings* GetPulseDomainBindings();

// A copy of a binding class in the target (the existing class of that name when there is one).
CGameDataClass* CopyBindingClass(GameData& target, CGameDataClass* gameDataClass);
// The type of the first member of the class's "pulse_outparams"; invalid when there is none.
CPulseValueFullType GetMethodOutputType(CGameDataClass* gameDataClass);
