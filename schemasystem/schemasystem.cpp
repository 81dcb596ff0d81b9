/*
 * Holds the process-wide registry. Classes and enums are kept by name as pointers to bindings that
 * the scope does not own; atomic types are created and owned by the scope itself. One mutex per
 * scope guards these containers. Lookups hand out pointers that are used after the lock is
 * released, which works because entries are not removed while the scope lives. SchemaSystem
 * creates the single registry on first call.
 */
#include <schemasystem/schemasystem.h>

#include <plinth0/logging.h>
#include <schemasystem/schemabinding.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

// The maps sort by name, which gives the listing functions their order.
struct CSchemaSystemTypeScope::Impl_t
{
	mutable std::mutex m_Mutex;
	std::map<std::string, SchemaClassBinding*> m_Classes;
	std::map<std::string, SchemaEnumBinding*> m_Enums;
	// Atomic types by (name, kind, arguments); the deque keeps their addresses stable.
	using AtomicKey_t = std::tuple<std::string, int, const CSchemaType*, const CSchemaType*, int64>;
	std::map<AtomicKey_t, CSchemaType*> m_AtomicsByKey;
	// A multimap, because one name can be declared with different arguments and each combination
	// is a type of its own.
	std::multimap<std::string, CSchemaType*> m_AtomicsByName;
	std::deque<CSchemaType> m_Atomics;
	// The types point at the text of these strings. A deque does not move its elements when
	// appended to, so even short text stored inside the string object stays put.
	std::deque<std::string> m_AtomicNames;
	std::deque<std::vector<SchemaMetadataEntryData_t>> m_AtomicMetadata;
};

CSchemaSystemTypeScope::CSchemaSystemTypeScope(const char* name) : m_pszName(name), m_pImpl(new Impl_t) {}

// Frees the atomic types with their names and metadata, but not the class and enum bindings.
CSchemaSystemTypeScope::~CSchemaSystemTypeScope()
{
	delete m_pImpl;
}

bool CSchemaSystemTypeScope::InstallClass(SchemaClassBinding* binding)
{
	if (!binding || !binding->m_pszName)
		return false;
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	// emplace leaves an existing entry alone. Installing the same binding again therefore
	// succeeds, and only a different one under that name is refused.
	auto [it, inserted] = m_pImpl->m_Classes.emplace(binding->m_pszName, binding);
	if (!inserted && it->second != binding)
	{
		Warning("Schema class '%s' is registered twice; the first registration stays\n", binding->m_pszName);
		return false;
	}
	// Set on success only; SchemaClassBinding::IsDerivedFromName relies on it to find the scope.
	binding->m_pTypeScope = this;
	return true;
}

// Enums have a map of their own, so an enum and a class may share a name.
bool CSchemaSystemTypeScope::InstallEnum(SchemaEnumBinding* binding)
{
	if (!binding || !binding->m_pszName)
		return false;
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	auto [it, inserted] = m_pImpl->m_Enums.emplace(binding->m_pszName, binding);
	if (!inserted && it->second != binding)
	{
		Warning("Schema enum '%s' is registered twice; the first registration stays\n", binding->m_pszName);
		return false;
	}
	binding->m_pTypeScope = this;
	return true;
}

const SchemaClassBinding* CSchemaSystemTypeScope::FindDeclaredClass(const char* name) const
{
	if (!name)
		return nullptr;
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	auto it = m_pImpl->m_Classes.find(name);
	return it == m_pImpl->m_Classes.end() ? nullptr : it->second;
}

const SchemaEnumBinding* CSchemaSystemTypeScope::FindDeclaredEnum(const char* name) const
{
	if (!name)
		return nullptr;
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	auto it = m_pImpl->m_Enums.find(name);
	return it == m_pImpl->m_Enums.end() ? nullptr : it->second;
}

void CSchemaSystemTypeScope::FindClassesDerivedFrom(const SchemaClassBinding* base,
                                                    CUtlVector<const SchemaClassBinding*>& out) const
{
	if (!base)
		return;
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	// FindBaseOffset gives 0 for the class itself, hence the separate test for base. It runs under
	// the lock, which is not recursive, so it must not call back into this scope.
	for (const auto& [name, binding] : m_pImpl->m_Classes)
		if (binding != base && binding->FindBaseOffset(base) >= 0)
			out.AddToTail(binding);
}

const CSchemaType* CSchemaSystemTypeScope::FindBuiltinType(const char* name, int32 size, int32 alignment) const
{
	if (!name)
		return nullptr;
	for (int k = SCHEMA_BUILTIN_NONE + 1; k < SCHEMA_BUILTIN_COUNT; ++k)
	{
		const CSchemaType* t = GetSchemaBuiltinType(SchemaBuiltinKind_t(k));
		// A matching name with another size or alignment ends the search with null, so a caller
		// built with a different layout gets no type. No lock is needed, as the scope's own
		// containers are not touched.
		if (std::strcmp(t->m_pszName, name) == 0)
			return t->GetSize() == size && t->GetAlignment() == alignment ? t : nullptr;
	}
	return nullptr;
}

void CSchemaSystemTypeScope::GetDeclaredClasses(CUtlVector<const SchemaClassBinding*>& out) const
{
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	for (const auto& [name, binding] : m_pImpl->m_Classes)
		out.AddToTail(binding);
}

void CSchemaSystemTypeScope::GetDeclaredEnums(CUtlVector<const SchemaEnumBinding*>& out) const
{
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	for (const auto& [name, binding] : m_pImpl->m_Enums)
		out.AddToTail(binding);
}

const CSchemaType* CSchemaSystemTypeScope::DeclareAtomicType(const SchemaAtomicDecl_t& decl)
{
	if (!decl.m_pszName || !*decl.m_pszName)
		return nullptr;
	const bool twoTypes = decl.m_nKind == SCHEMA_ATOMIC_TT;
	const bool oneType = twoTypes || decl.m_nKind == SCHEMA_ATOMIC_T || decl.m_nKind == SCHEMA_ATOMIC_COLLECTION_OF_T;
	// Arguments the kind does not use are zeroed in the key, so stray values do not split a type:
	// a SCHEMA_ATOMIC_T declared with m_nIntArgument 5 is the same type as one with 0.
	Impl_t::AtomicKey_t key{decl.m_pszName, int(decl.m_nKind), oneType ? decl.m_pArgument : nullptr,
		twoTypes ? decl.m_pSecondArgument : nullptr, decl.m_nKind == SCHEMA_ATOMIC_I ? decl.m_nIntArgument : 0};
	// Held from the search to the insertion, so two threads declaring the same type get one
	// object.
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	// Size, alignment, role and metadata are not part of the key. A later declaration that differs
	// only in these gets the first type unchanged.
	if (auto it = m_pImpl->m_AtomicsByKey.find(key); it != m_pImpl->m_AtomicsByKey.end())
		return it->second;
	const std::string& name = m_pImpl->m_AtomicNames.emplace_back(decl.m_pszName);
	CSchemaType& t = m_pImpl->m_Atomics.emplace_back();
	t.m_pszName = name.c_str();
	// A collection declared here also has this category and no accessor function; GetAtomicKind
	// still reports SCHEMA_ATOMIC_COLLECTION_OF_T from the stored kind.
	t.m_nCategory = SCHEMA_TYPE_ATOMIC;
	t.m_nSize = decl.m_nSize;
	t.m_nAlignment = uint8(decl.m_nAlignment);
	t.m_nAtomicKind = decl.m_nKind;
	t.m_nAtomicRole = decl.m_nRole;
	// Taken from the key rather than from decl, so unused arguments read as null or 0.
	t.m_pElementType = std::get<2>(key);
	t.m_pSecondType = std::get<3>(key);
	t.m_nIntArgument = std::get<4>(key);
	if (decl.m_nMetadataCount > 0 && decl.m_pMetadata)
	{
		// Copies the entries, so the caller's array may go away, but the names and values they
		// point to must stay.
		const std::vector<SchemaMetadataEntryData_t>& meta = m_pImpl->m_AtomicMetadata.emplace_back(
			decl.m_pMetadata, decl.m_pMetadata + decl.m_nMetadataCount);
		t.m_pMetadata = meta.data();
		t.m_nMetadataCount = uint16(decl.m_nMetadataCount);
	}
	m_pImpl->m_AtomicsByKey.emplace(key, &t);
	m_pImpl->m_AtomicsByName.emplace(name, &t);
	return &t;
}

const CSchemaType* CSchemaSystemTypeScope::FindAtomicType(const char* name) const
{
	if (!name)
		return nullptr;
	// Answered before the declared atomics are searched, so one declared under this name is not
	// found here.
	if (std::strcmp(name, "CUtlString") == 0)
		return GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING);
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	// Equal names keep their order of insertion, and lower_bound lands on the first of them, while
	// find could return any.
	auto it = m_pImpl->m_AtomicsByName.lower_bound(name);
	return it == m_pImpl->m_AtomicsByName.end() || it->first != name ? nullptr : it->second;
}

int32 CSchemaSystemTypeScope::GetClassCount() const
{
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	return int32(m_pImpl->m_Classes.size());
}

namespace
{
class CSchemaSystem final : public ISchemaSystem
{
public:
	CSchemaSystemTypeScope* GlobalTypeScope() override { return &m_GlobalScope; }
	CSchemaSystemTypeScope* FindTypeScopeForModule(const char*) override { return &m_GlobalScope; }
	// Registrations run during static initialisation, so the registry is complete once anyone can ask.
	bool IsReady() const override { return true; }
	void SetModuleName(const char* moduleName) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_ModuleName = moduleName ? moduleName : "";
	}
	const char* GetModuleName() const override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return m_ModuleName.c_str();
	}

private:
	CSchemaSystemTypeScope m_GlobalScope{"GlobalTypeScope"};
	mutable std::mutex m_Mutex;
	std::string m_ModuleName;
};
} // namespace

ISchemaSystem* SchemaSystem()
{
	// Never destroyed: bindings of other libraries point into the scope until the process ends.
	static CSchemaSystem* s_pSystem = new CSchemaSystem;
	return s_pSystem;
}

// A null system counts as not ready, and SchemaSystem_SetModuleName ignores one.
bool SchemaSystem_IsReady(ISchemaSystem* schemaSystem)
{
	return schemaSystem && schemaSystem->IsReady();
}

void SchemaSystem_SetModuleName(ISchemaSystem* schemaSystem, const char* moduleName)
{
	if (schemaSystem)
		schemaSystem->SetModuleName(moduleName);
}
