// The process-wide schema registry: one type scope holding declared classes, enums and built-in types.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <schemasystem/schematype.h>

struct SchemaClassBinding;
struct SchemaEnumBinding;
struct SchemaMetadataEntryData_t;

// One atomic type: a name with its arguments. Equal name, kind and arguments declare the same type.
struct SchemaAtomicDecl_t
{
	const char* m_pszName = nullptr;
	int32 m_nSize = 0;
	int32 m_nAlignment = 1;
	SchemaAtomicKind_t m_nKind = SCHEMA_ATOMIC_PLAIN;
	SchemaAtomicRole_t m_nRole = SCHEMA_ATOMIC_ROLE_NONE;
	const CSchemaType* m_pArgument = nullptr;		// SCHEMA_ATOMIC_T, SCHEMA_ATOMIC_COLLECTION_OF_T, SCHEMA_ATOMIC_TT
	const CSchemaType* m_pSecondArgument = nullptr; // SCHEMA_ATOMIC_TT
	int64 m_nIntArgument = 0;						// SCHEMA_ATOMIC_I
	const SchemaMetadataEntryData_t* m_pMetadata = nullptr; // copied
	int32 m_nMetadataCount = 0;
};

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

	// Every declared class and enum, in name order.
	void GetDeclaredClasses(CUtlVector<const SchemaClassBinding*>& out) const;
	void GetDeclaredEnums(CUtlVector<const SchemaEnumBinding*>& out) const;

	// The type of an atomic declaration, made on first declaration and kept until the process ends; later
	// declarations of the same name and arguments get the first one. Null without a name.
	const CSchemaType* DeclareAtomicType(const SchemaAtomicDecl_t& decl);
	// The first atomic type declared with that name, whatever its arguments; "CUtlString" is the built-in string.
	const CSchemaType* FindAtomicType(const char* name) const;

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
	// Told by the application frame once every system has started, with whether the program runs in a console. Our
	// registry is complete from static initialisation on and needs nothing more.
	virtual void PostInit(bool /*consoleApp*/) {}

protected:
	~ISchemaSystem() = default;
};

ISchemaSystem* SchemaSystem();

// The hooks the application frame calls (readiness, the executable's module name).
bool SchemaSystem_IsReady(ISchemaSystem* schemaSystem);
void SchemaSystem_SetModuleName(ISchemaSystem* schemaSystem, const char* moduleName);
