// The process-wide schema registry: one type scope holding declared classes, enums and built-in types.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <schemasystem/schematype.h>

struct SchemaClassBinding;
struct SchemaEnumBinding;

class CSchemaSystemTypeScope
{
public:
	CSchemaSystemTypeScope(const char* name);
	~CSchemaSystemTypeScope();
	CSchemaSystemTypeScope(const CSchemaSystemTypeScope&) = delete;
	CSchemaSystemTypeScope& operator=(const CSchemaSystemTypeScope&) = delete;

	const char* GetScopeName() const { return m_pszName; }
	// False (and a warning) when another binding already holds the name; the first one stays.
	bool InstallClass(SchemaClassBinding* binding);
	bool InstallEnum(SchemaEnumBinding* binding);
	// Exact, case-sensitive names.
	const SchemaClassBinding* FindDeclaredClass(const char* name) const;
	const SchemaEnumBinding* FindDeclaredEnum(const char* name) const;
	// Appends every class of the scope that has base among its bases, directly or further up (base itself not
	// included), in name order.
	void FindClassesDerivedFrom(const SchemaClassBinding* base, CUtlVector<const SchemaClassBinding*>& out) const;
	// A built-in type by name, with the size and alignment the caller expects; null when they differ.
	const CSchemaType* FindBuiltinType(const char* name, int32 size, int32 alignment) const;
	int32 GetClassCount() const;

private:
	struct Impl_t;
	const char* m_pszName;
	Impl_t* m_pImpl;
};

class ISchemaSystem
{
public:
	virtual CSchemaSystemTypeScope* GlobalTypeScope() = 0;
	// This program keeps every module's declarations in the global scope.
	virtual CSchemaSystemTypeScope* FindTypeScopeForModule(const char* moduleName) = 0;
	virtual bool IsReady() const = 0;
	virtual void SetModuleName(const char* moduleName) = 0;
	virtual const char* GetModuleName() const = 0;

protected:
	~ISchemaSystem() = default;
};

ISchemaSystem* SchemaSystem();

// The hooks the application frame calls (readiness, the executable's module name).
bool SchemaSystem_IsReady(ISchemaSystem* schemaSystem);
void SchemaSystem_SetModuleName(ISchemaSystem* schemaSystem, const char* moduleName);
