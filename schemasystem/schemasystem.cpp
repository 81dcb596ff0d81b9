#include <schemasystem/schemasystem.h>

#include <plinth0/logging.h>
#include <schemasystem/schemabinding.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct CSchemaSystemTypeScope::Impl_t
{
	mutable std::mutex m_Mutex;
	std::map<std::string, SchemaClassBinding*> m_Classes;
	std::map<std::string, SchemaEnumBinding*> m_Enums;
};

CSchemaSystemTypeScope::CSchemaSystemTypeScope(const char* name) : m_pszName(name), m_pImpl(new Impl_t) {}

CSchemaSystemTypeScope::~CSchemaSystemTypeScope()
{
	delete m_pImpl;
}

bool CSchemaSystemTypeScope::InstallClass(SchemaClassBinding* binding)
{
	if (!binding || !binding->m_pszName)
		return false;
	std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
	auto [it, inserted] = m_pImpl->m_Classes.emplace(binding->m_pszName, binding);
	if (!inserted && it->second != binding)
	{
		Warning("Schema class '%s' is registered twice; the first registration stays\n", binding->m_pszName);
		return false;
	}
	binding->m_pTypeScope = this;
	return true;
}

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
		if (std::strcmp(t->m_pszName, name) == 0)
			return t->GetSize() == size && t->GetAlignment() == alignment ? t : nullptr;
	}
	return nullptr;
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

bool SchemaSystem_IsReady(ISchemaSystem* schemaSystem)
{
	return schemaSystem && schemaSystem->IsReady();
}

void SchemaSystem_SetModuleName(ISchemaSystem* schemaSystem, const char* moduleName)
{
	if (schemaSystem)
		schemaSystem->SetModuleName(moduleName);
}
