/*
 * Turns pulse binding tables into particle domains and lists the values reachable from each
 * domain. Blocks come from the resource compiler or from registered modules, are sorted by scope,
 * and are loaded one at a time into a temporary scope object. Hooks found there create domains,
 * and the methods that apply to their output types are copied into the registry, cached by type
 * and scope. Domains later walk those cached lists without the original blocks. The registry is
 * built once, so metadata registered after the first GetDomains or Init call has no effect on it.
 */
#include <gamedata/pulsedomainbindings.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/texttokenizer.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <pulse_runtime_lib/pulsesystemlookups.h>
#include <resourcecompiler/iresourcecompilersystem.h>

#include <algorithm>
#include <cstring>
#include <mutex>

IResourceCompilerSystem* g_pResourceCompilerSystem = nullptr;

namespace
{
constexpr int32 kTargetFeatureMask = 9;
// Depth counts from 0 and the walk stops at 4, so an internal path holds at most four method names
// after the marker.
constexpr int32 kMaxMethodDepth = 4;
// Starts the internal paths made here. TranslatePath recognises it and leaves it out of the UI
// path.
constexpr const char* kPathMarker = "@v1";

// The tables are not owned: each must stay alive until it is unregistered. The mutex guards this
// list only, not the building of the registry.
struct RegisteredMetadata_t
{
	std::mutex m_Mutex;
	std::vector<std::pair<std::string, const KeyValues3*>> m_Tables;
};

RegisteredMetadata_t& Registered()
{
	// Created on first use, so modules can register from their own static initialisers whatever
	// order those run in.
	static RegisteredMetadata_t s_Registered;
	return s_Registered;
}

KeyValues3* Member(const KeyValues3& table, const char* name)
{
	return table.IsTable() ? const_cast<KeyValues3&>(table).FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
}

KeyValues3* ClassMember(CGameDataClass* c, const char* name)
{
	return Member(c->GetMetaData(), name);
}

bool ClassBool(CGameDataClass* c, const char* name)
{
	const KeyValues3* v = ClassMember(c, name);
	return v && v->GetBool();
}

// Returns null, not an empty string, for an absent or non-string member, so callers can tell the
// two apart.
const char* ClassString(CGameDataClass* c, const char* name)
{
	const KeyValues3* v = ClassMember(c, name);
	return v && v->IsString() ? v->GetString() : nullptr;
}

int64 ClassInt(CGameDataClass* c, const char* name)
{
	const KeyValues3* v = ClassMember(c, name);
	return v ? v->GetInt() : 0;
}

// Never returns null: an absent parameter or type gives an empty string.
const char* ParameterType(const KeyValues3* parameter)
{
	const KeyValues3* type = parameter ? Member(*parameter, "type") : nullptr;
	return type && type->IsString() ? type->GetString() : "";
}

std::string TypeText(const CPulseValueFullType& type)
{
	CBufferString text;
	return type.GetTypeName(text);
}

int32 BlockScope(const PulseBindingBlock_t& block)
{
	const KeyValues3* name = block.m_pBindings ? Member(*block.m_pBindings, "scope_name") : nullptr;
	return ParseDomainScope(name && name->IsString() ? name->GetString() : "");
}
} // namespace

IResourceCompilerSystem* GetConnectedResourceCompilerSystem()
{
	if (g_pResourceCompilerSystem)
		return g_pResourceCompilerSystem;
	void* system = g_pApplication ? g_pApplication->FindSystem("ResourceCompilerSystem001") : nullptr;
	return system ? static_cast<IResourceCompilerSystem*>(static_cast<IAppSystem*>(system)) : nullptr;
}

// Null metadata is ignored. Registering the same table twice stores it twice, and one call to
// UnregisterPulseBindingMetadata removes both entries.
void RegisterPulseBindingMetadata(const char* moduleName, const KeyValues3* metadata)
{
	if (!metadata)
		return;
	std::lock_guard<std::mutex> lock(Registered().m_Mutex);
	Registered().m_Tables.emplace_back(moduleName ? moduleName : "", metadata);
}

void UnregisterPulseBindingMetadata(const KeyValues3* metadata)
{
	std::lock_guard<std::mutex> lock(Registered().m_Mutex);
	auto& tables = Registered().m_Tables;
	tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const auto& e) { return e.second == metadata; }),
		tables.end());
}

void CollectPulseBindingBlocks(CUtlVector<PulseBindingBlock_t>& out)
{
	// A connected compiler is the only source, even if it has no tables, and registered metadata
	// is then ignored. It hands over the binding tables themselves, while registered metadata
	// holds them one level down under "pulse_bindings". Either way the blocks only point at the
	// tables, which must stay alive until the registry is built.
	if (IResourceCompilerSystem* compiler = GetConnectedResourceCompilerSystem())
	{
		const int count = compiler->GetModuleMetadataCount("pulse_bindings");
		for (int i = 0; i < count; ++i)
			if (const KeyValues3* table = compiler->GetModuleMetadataTable("pulse_bindings", i))
			{
				PulseBindingBlock_t& block = out[out.AddToTail()];
				const char* name = compiler->GetModuleMetadataName("pulse_bindings", i);
				block.m_ModuleName.Set(name ? name : "");
				block.m_pBindings = table;
			}
		return;
	}
	std::lock_guard<std::mutex> lock(Registered().m_Mutex);
	for (const auto& [name, metadata] : Registered().m_Tables)
		if (const KeyValues3* bindings = Member(*metadata, "pulse_bindings"))
		{
			PulseBindingBlock_t& block = out[out.AddToTail()];
			block.m_ModuleName.Set(name.c_str());
			block.m_pBindings = bindings;
		}
}

void SortPulseBindingBlocks(CUtlVector<PulseBindingBlock_t>& blocks)
{
	// Stable, so blocks of equal scope keep the order they were collected in. That order decides
	// which of two classes with the same name is used.
	std::stable_sort(blocks.begin(), blocks.end(),
		[](const PulseBindingBlock_t& a, const PulseBindingBlock_t& b) { return BlockScope(a) < BlockScope(b); });
}

// ---- one block ----

bool CPulseBindingScope::Load(const KeyValues3& block)
{
	// State is reset before anything is checked, so a refused block leaves an empty scope with
	// value 5 and not the previous content.
	m_nScope = 5;
	m_ScopeName.Set("");
	m_GameData.Clear();
	m_TargetIndex.clear();
	m_bIndexBuilt = false;
	const KeyValues3* name = Member(block, "scope_name");
	const char* scopeName = name && name->IsString() ? name->GetString() : "";
	const int32 scope = ParseDomainScope(scopeName);
	if (scope == 5)
		return false;
	m_nScope = scope;
	m_ScopeName.Set(scopeName);
	CKV3TransferLoadContext context;
	KeyValues3* gamedata = Member(block, "gamedata");
	// A block without game data still loads, as a scope with no classes.
	KeyValues3 empty;
	context.PushValue(gamedata ? gamedata : &empty);
	if (context.CheckDepth())
		m_GameData.LoadFromKV3(context);
	context.PopValue();
	return true;
}

void CPulseBindingScope::BuildTargetTypeIndex(int32 featureMask)
{
	// Only the first call after Load has an effect; a later call with another mask changes
	// nothing.
	if (m_bIndexBuilt)
		return;
	m_bIndexBuilt = true;
	m_nFeatureMask = featureMask;
	for (int i = 0; i < m_GameData.GetClassCount(); ++i)
	{
		CGameDataClass* c = m_GameData.GetClass(i);
		const int64 tag = ClassInt(c, "pulse_feature_tag");
		// All bits of the tag must lie within the mask. With mask 9, tag 8 passes because 8 & 9 is
		// 8, tag 2 fails because 2 & 9 is 0, and a class without a tag counts as 0 and passes.
		if ((tag & featureMask) != tag)
			continue;
		const char* target = ClassString(c, "target_arg_name");
		if (!target)
			continue;
		// A method's target is one of its inputs, an output's target one of its outputs. A class
		// flagged as both is treated as a method.
		const char* table = ClassBool(c, "is_pulse_target_method") ? "pulse_inparams"
			: ClassBool(c, "is_pulse_target_output")				 ? "pulse_outparams"
																	 : nullptr;
		if (!table)
			continue;
		const KeyValues3* parameters = ClassMember(c, table);
		const KeyValues3* parameter = parameters ? Member(*parameters, target) : nullptr;
		m_TargetIndex.emplace(ParameterType(parameter), c);
	}
}

// The index is keyed by the type text in the metadata, so a class is found only if that text
// equals what GetTypeName produces.
void CPulseBindingScope::FindClassesForTargetType(const CPulseValueFullType& type, CUtlVector<CGameDataClass*>& out) const
{
	auto [first, last] = m_TargetIndex.equal_range(TypeText(type));
	for (auto it = first; it != last; ++it)
		out.AddToTail(it->second);
}

// ---- the registry ----

CGameDataClass* CopyBindingClass(GameData& target, CGameDataClass* gameDataClass)
{
	// The first class of a name wins, and later ones share its copy whatever they contain. Copies
	// are needed because the scope that owns the original is destroyed after its block.
	if (CGameDataClass* existing = target.FindClass(gameDataClass->GetName()))
		return existing;
	CGameDataClass* copy = new CGameDataClass();
	copy->SetGameData(&target);
	copy->SetName(gameDataClass->GetName());
	target.AddClass(copy);
	copy->SetClassType(GDCT_ZDATA);
	copy->SetFriendlyName(gameDataClass->GetDisplayName());
	copy->SetDescription(gameDataClass->GetDescription());
	copy->GetMetaData().CopyFrom(gameDataClass->GetMetaData());
	return copy;
}

// Only the first output counts. Without outputs or a type text the result is the default type,
// which callers test with IsValid.
CPulseValueFullType GetMethodOutputType(CGameDataClass* gameDataClass)
{
	CPulseValueFullType type;
	const KeyValues3* outputs = ClassMember(gameDataClass, "pulse_outparams");
	if (!outputs || !outputs->IsTable() || outputs->GetMemberCount() == 0)
		return type;
	const char* text = ParameterType(outputs->GetMember(0));
	if (*text)
		type.ParseTypeName(text);
	return type;
}

CPulseDomainBindings* GetPulseDomainBindings()
{
	// Never deleted, so pointers to domains and methods stay usable while static objects are
	// destroyed at exit.
	static CPulseDomainBindings* s_pBindings = new CPulseDomainBindings;
	return s_pBindings;
}

void CPulseDomainBindings::Init()
{
	if (m_bBuilt)
		return;
	CUtlVector<PulseBindingBlock_t> blocks;
	CollectPulseBindingBlocks(blocks);
	InitFromBlocks(blocks);
}

void CPulseDomainBindings::InitFromBlocks(CUtlVector<PulseBindingBlock_t>& blocks)
{
	if (m_bBuilt)
		return;
	// Whichever of Init and InitFromBlocks runs first fixes the content, even if it brings no
	// blocks. The flag is set before the work starts.
	m_bBuilt = true;
	m_Domains.clear();
	m_DomainOrder.clear();
	m_Methods.clear();
	SortPulseBindingBlocks(blocks);
	for (const PulseBindingBlock_t& block : blocks)
	{
		if (!block.m_pBindings)
			continue;
		CPulseBindingScope scope;
		if (!scope.Load(*block.m_pBindings))
			continue;
		scope.BuildTargetTypeIndex(kTargetFeatureMask);
		for (int i = 0; i < scope.m_GameData.GetClassCount(); ++i)
		{
			CGameDataClass* hook = scope.m_GameData.GetClass(i);
			const char* internalName = ClassString(hook, "particle_domain_internal_name");
			if (!ClassBool(hook, "is_pulse_hook") || !internalName)
				continue;
			// A reference into the map: a new name yields a null entry that is filled in below.
			// Hooks with the same internal name in several blocks share one domain, which takes
			// its UI name from the first, in the lowest scope.
			PulseBindingDomain_t*& domain = m_Domains[internalName];
			if (!domain)
			{
				// This vector owns the domains and keeps the order they were first seen in. Their
				// addresses stay fixed as it grows.
				m_DomainOrder.push_back(std::make_unique<PulseBindingDomain_t>());
				domain = m_DomainOrder.back().get();
				domain->m_pRegistry = this;
				const char* uiName = ClassString(hook, "particle_domain_ui_name");
				domain->m_UIName.Set(uiName ? uiName : "");
				domain->m_InternalName.Set(internalName);
			}
			domain->m_Hooks.emplace_back(CopyBindingClass(m_GameData, hook), scope.m_nScope);
			const KeyValues3* outputs = ClassMember(hook, "pulse_outparams");
			for (int o = 0; outputs && outputs->IsTable() && o < outputs->GetMemberCount(); ++o)
			{
				PulseTypedValue_t root;
				root.m_Type.ParseTypeName(ParameterType(outputs->GetMember(o)));
				root.m_nScope = scope.m_nScope;
				// Called to fill the cache; the result is not needed. Later walks only look lists
				// up and build none, so each root type must be entered now, while the scope
				// exists.
				GetMethodsForType(root, scope);
				domain->m_RootTypes.push_back(root);
			}
		}
	}
}

// Builds the registry if needed. FindDomain and FindMethodsForType do not, and find nothing before
// that.
void CPulseDomainBindings::GetDomains(CUtlVector<PulseBindingDomain_t*>& out)
{
	Init();
	for (const std::unique_ptr<PulseBindingDomain_t>& domain : m_DomainOrder)
		out.AddToTail(domain.get());
}

const PulseBindingDomain_t* CPulseDomainBindings::FindDomain(const char* internalName) const
{
	auto it = m_Domains.find(internalName ? internalName : "");
	return it == m_Domains.end() ? nullptr : it->second;
}

const CUtlVector<CGameDataClass*>* CPulseDomainBindings::FindMethodsForType(const PulseTypedValue_t& value) const
{
	auto it = m_Methods.find(value);
	return it == m_Methods.end() ? nullptr : it->second.get();
}

const CUtlVector<CGameDataClass*>& CPulseDomainBindings::GetMethodsForType(const PulseTypedValue_t& value,
	CPulseBindingScope& scope)
{
	// The scope number comes from the scope object, so the one inside value does not matter.
	PulseTypedValue_t key{value.m_Type, scope.m_nScope};
	if (const CUtlVector<CGameDataClass*>* cached = FindMethodsForType(key))
		return *cached;
	// Entered before it is filled, so a type that reaches itself finds it.
	CUtlVector<CGameDataClass*>* list =
		m_Methods.emplace(key, std::make_unique<CUtlVector<CGameDataClass*>>()).first->second.get();
	CUtlVector<CGameDataClass*> candidates;
	scope.FindClassesForTargetType(value.m_Type, candidates);
	for (CGameDataClass* c : candidates)
	{
		const KeyValues3* in = ClassMember(c, "pulse_inparams");
		const KeyValues3* out = ClassMember(c, "pulse_outparams");
		// Accepts only target methods of category 4 with exactly one input and one output, so a
		// method that takes a second parameter is left out.
		if (!ClassBool(c, "is_pulse_target_method") || ClassInt(c, "generic_node_category") != 4 || !in ||
			!in->IsTable() || in->GetMemberCount() != 1 || !out || !out->IsTable() || out->GetMemberCount() != 1)
			continue;
		list->AddToTail(CopyBindingClass(m_GameData, c));
		const CPulseValueFullType output = GetMethodOutputType(c);
		// Makes sure the methods of the output type are cached too, which lets a path continue
		// past this method.
		if (output.IsValid())
			GetMethodsForType({output, scope.m_nScope}, scope);
	}
	CPulseValueFullType parent;
	QueryPulseSystemType(parent, value.m_Type, scope.m_nScope);
	if (parent.IsValid())
	{
		// A host may name a type as its own parent: the list found is then this one, which lends nothing more and
		// must not be read while it grows.
		const CUtlVector<CGameDataClass*>& inherited = GetMethodsForType({parent, scope.m_nScope}, scope);
		if (&inherited != list)
			for (CGameDataClass* c : inherited)
				list->AddToTail(c);
	}
	return *list;
}

// ---- walking a domain ----

void PulseBindingDomain_t::EnumerateLeafValues(const std::function<void(const ParticleDomainLeafElement_t&)>& callback) const
{
	// Shared by all roots, so a UI path reachable from two of them is reported once.
	std::unordered_set<std::string> reported; // UI paths already reported
	CUtlString prefix;
	prefix.Format("%s.", kPathMarker);
	for (const PulseTypedValue_t& root : m_RootTypes)
		EnumerateLeafValuesOfType(root, 0, prefix, reported, callback);
}

void PulseBindingDomain_t::EnumerateLeafValuesOfType(const PulseTypedValue_t& value, int32 depth,
	const CUtlString& prefix, std::unordered_set<std::string>& reported,
	const std::function<void(const ParticleDomainLeafElement_t&)>& callback) const
{
	CPulseDomainBindings* registry = m_pRegistry ? m_pRegistry : GetPulseDomainBindings();
	const CUtlVector<CGameDataClass*>* methods = registry->FindMethodsForType(value);
	// The depth limit ends the walk even when a type's methods lead back to that type.
	if (!methods || depth >= kMaxMethodDepth)
		return;
	for (CGameDataClass* method : *methods)
	{
		CUtlString internalPath;
		internalPath.Format("%s%s", prefix.Get(), method->GetName());
		CUtlString uiPath;
		if (const PulseBindingDomain_t* domain = registry->FindDomain(m_InternalName.Get()))
			domain->TranslatePath(internalPath.Get(), uiPath, *registry);
		const CPulseValueFullType output = GetMethodOutputType(method);
		const int32 kind = output.GetType();
		// Only these four kinds are reported. Other outputs are still walked through, and a
		// reported value is walked further as well, so both it and the values below it can be
		// listed.
		if (kind == PVAL_FLOAT || kind == PVAL_VEC3 || kind == PVAL_TRANSFORM || kind == PVAL_EHANDLE)
		{
			// A repeated UI path is skipped together with everything below it.
			if (!reported.insert(uiPath.Get()).second)
				continue;
			ParticleDomainLeafElement_t leaf;
			leaf.m_DomainInternalName = m_InternalName;
			leaf.m_UIPath = uiPath;
			leaf.m_InternalPath = internalPath;
			leaf.m_Description.Set(method->GetDescription());
			leaf.m_Type = output;
			callback(leaf);
		}
		CUtlString next;
		next.Format("%s.", internalPath.Get());
		EnumerateLeafValuesOfType({output, value.m_nScope}, depth + 1, next, reported, callback);
	}
}

// Replaces method names with friendly names. If the friendly names are "Position" and "X",
// "@v1.GetPos.GetX" becomes "Position.X". The result is true if the path ends in a name and false
// if it ends in a full stop or is empty.
bool PulseBindingDomain_t::TranslatePath(const char* internalPath, CUtlString& uiPath,
	const CPulseDomainBindings& methods) const
{
	uiPath.Set("");
	if (!internalPath || !*internalPath)
		return false;
	CTextTokenizer tokenizer(internalPath, "(None)");
	tokenizer.SetBreakChar('.', true);
	// Starts with all root types, since the first name may belong to any of them. After a match
	// only that method's output type remains.
	std::vector<PulseTypedValue_t> current = m_RootTypes;
	CBufferString out;
	bool endsAfterToken = false;
	TextToken token;
	while (tokenizer.NextToken(&token))
	{
		if (token.Equals(".", true))
		{
			endsAfterToken = false;
			continue;
		}
		const char* name = token.GetText();
		if (!name)
			name = "";
		bool found = false;
		for (const PulseTypedValue_t& type : current)
		{
			const CUtlVector<CGameDataClass*>* list = methods.FindMethodsForType(type);
			if (!list)
				continue;
			for (CGameDataClass* method : *list)
				if (std::strcmp(method->GetName(), name) == 0)
				{
					const char* friendly = ClassString(method, "friendly_name_without_target");
					out.Append(friendly ? friendly : "");
					// Computed before the assignment below, because type refers into the vector
					// being replaced. Both loops must then stop at once, as their iterators are no
					// longer valid.
					const PulseTypedValue_t next{GetMethodOutputType(method), type.m_nScope};
					current.assign(1, next);
					found = true;
					break;
				}
			if (found)
				break;
		}
		const bool marker = !found && std::strcmp(name, kPathMarker) == 0;
		if (!found && !marker)
		{
			// An unknown name is copied unchanged. With no types left, the names after it match
			// nothing and are copied too.
			out.Append(name);
			current.clear();
		}
		endsAfterToken = true;
		// A full stop joins this token to the next one, except after the marker.
		TextToken after;
		// Requires a token after the full stop, so a trailing one is not copied: "@v1.GetPos."
		// gives "Position" and returns false.
		if (!marker && tokenizer.PeekTokenEquals(0, ".", true) && tokenizer.PeekToken(1, &after))
			out.Append(".");
	}
	uiPath.Set(out.Get());
	return endsAfterToken;
}
