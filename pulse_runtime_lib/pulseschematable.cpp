// The lookup of the library's class tables and the named types its members have.
#include "pulseschematable.h"

#include "pulseschematypes.h"

#include <schemasystem/schemasystem.h>

namespace
{
// Function addresses only: bindings built while other files are still being initialised find every table.
const SchemaFieldTableListFn k_TableLists[] = {
	&GetPulseRecordSchemaTables,
	&GetPulseCellSchemaTables,
	&GetPulseModuleRecordSchemaTables,
};

// All atomic declarations of this file pass through here, so they land in the module's own scope,
// which must exist by then.
const CSchemaType* DeclareAtomicDecl(const SchemaAtomicDecl_t& decl)
{
	return GetPulseRuntimeTypeScope()->DeclareAtomicType(decl);
}
} // namespace

void AddPulseSchemaTable(CSchemaClassBuilder& builder, const char* className)
{
	builder.SetModuleName(PULSE_RUNTIME_SCHEMA_MODULE);
	if (const SchemaFieldTable_t* table = FindPulseSchemaTable(className))
		builder.AddFieldRows(table->m_pRows, table->m_nRows);
}

// The lists are functions, so the tables are fetched during the search and not when k_TableLists
// is set up.
const SchemaFieldTable_t* FindPulseSchemaTable(const char* className)
{
	return FindSchemaFieldTable(k_TableLists, SCHEMA_ROW_COUNT(k_TableLists), className);
}

// The count is written unconditionally, so the pointer must not be null.
const SchemaFieldTableListFn* GetPulseSchemaTableLists(int32* count)
{
	*count = SCHEMA_ROW_COUNT(k_TableLists);
	return k_TableLists;
}

const CSchemaType* PulseAtomicType(const char* name, int32 size, int32 alignment)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	return DeclareAtomicDecl(decl);
}

const SchemaClassBinding* PulseSchemaClassByName(const char* name)
{
	return FindPulseSchemaClass(name);
}

// Described with the layout of a plain float, under its own name.
const CSchemaType* PulseGameTimeType()
{
	return PulseAtomicType("GameTime_t", int32(sizeof(float)), int32(alignof(float)));
}

// The handle has the size and alignment of one pointer, whatever resource it refers to.
const CSchemaType* PulseGraphDefHandleType()
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = "CStrongHandle";
	decl.m_nSize = int32(sizeof(void*));
	decl.m_nAlignment = int32(alignof(void*));
	decl.m_nKind = SCHEMA_ATOMIC_T;
	decl.m_nRole = SCHEMA_ATOMIC_ROLE_STRONG_HANDLE;
	// The argument serves as a type name inside the handle's type, hence size 0 with the smallest
	// valid alignment, 1.
	decl.m_pArgument = PulseAtomicType("InfoForResourceTypeIPulseGraphDef", 0, 1);
	return DeclareAtomicDecl(decl);
}

// Key and value go into the first and second argument; swapping them would describe a different
// map.
const CSchemaType* PulseOrderedMapType(const CSchemaType* key, const CSchemaType* value, int32 size, int32 alignment)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = "CUtlOrderedMap";
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	decl.m_nKind = SCHEMA_ATOMIC_TT;
	decl.m_pArgument = key;
	decl.m_pSecondArgument = value;
	return DeclareAtomicDecl(decl);
}
