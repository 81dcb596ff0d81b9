/*
 * Describes types by small records and answers for their name, metadata and class. Declared
 * classes and enums take their name from the binding record behind them, so it is looked up at
 * each call, while other categories carry it in the descriptor. Built-in descriptors sit in one
 * constant array, so each valid kind has one address and types can be compared by pointer.
 */
#include <schemasystem/schematype.h>

#include <schemasystem/schemabinding.h>

const char* CSchemaType::GetName() const
{
	switch (m_nCategory)
	{
	case SCHEMA_TYPE_DECLARED_CLASS:
	{
		const SchemaClassBinding* c = GetClassBinding();
		return c ? c->m_pszName : "<class>";
	}
	case SCHEMA_TYPE_DECLARED_ENUM:
	{
		const SchemaEnumBinding* e = GetEnumBinding();
		return e ? e->m_pszName : "<enum>";
	}
	default:
		// Pointer types end up here too and use their own name, not that of the class
		// GetClassBinding gives for them.
		return m_pszName ? m_pszName : "";
	}
}

const void* CSchemaType::FindMetadata(const char* name) const
{
	return FindSchemaMetadata({m_nMetadataCount, m_pMetadata}, name);
}

bool CSchemaType::HasMetadata(const char* name) const
{
	return HasSchemaMetadata({m_nMetadataCount, m_pMetadata}, name);
}

const SchemaClassBinding* CSchemaType::GetClassBinding() const
{
	if (m_nCategory != SCHEMA_TYPE_DECLARED_CLASS && m_nCategory != SCHEMA_TYPE_POINTER)
		return nullptr;
	return m_pfnClass ? m_pfnClass() : nullptr;
}

namespace
{
// Constant-initialised, so registrations running before main find the built-ins ready.
constexpr CSchemaType MakeBuiltin(const char* name, SchemaBuiltinKind_t kind, int32 size)
{
	CSchemaType t;
	t.m_pszName = name;
	t.m_nCategory = SCHEMA_TYPE_BUILTIN;
	t.m_nBuiltin = kind;
	t.m_nSize = size;
	// Size doubles as alignment: int16 gets 2, float64 gets 8.
	t.m_nAlignment = uint8(size);
	return t;
}

// Rows are indexed by kind, so their order must follow the enumeration.
constexpr CSchemaType s_Builtins[SCHEMA_BUILTIN_COUNT] = {
	MakeBuiltin("", SCHEMA_BUILTIN_NONE, 0),
	MakeBuiltin("bool", SCHEMA_BUILTIN_BOOL, 1),
	MakeBuiltin("int8", SCHEMA_BUILTIN_INT8, 1),
	MakeBuiltin("uint8", SCHEMA_BUILTIN_UINT8, 1),
	MakeBuiltin("int16", SCHEMA_BUILTIN_INT16, 2),
	MakeBuiltin("uint16", SCHEMA_BUILTIN_UINT16, 2),
	MakeBuiltin("int32", SCHEMA_BUILTIN_INT32, 4),
	MakeBuiltin("uint32", SCHEMA_BUILTIN_UINT32, 4),
	MakeBuiltin("int64", SCHEMA_BUILTIN_INT64, 8),
	MakeBuiltin("uint64", SCHEMA_BUILTIN_UINT64, 8),
	MakeBuiltin("float32", SCHEMA_BUILTIN_FLOAT32, 4),
	MakeBuiltin("float64", SCHEMA_BUILTIN_FLOAT64, 8),
	MakeBuiltin("CUtlString", SCHEMA_BUILTIN_STRING, 8),
	MakeBuiltin("char", SCHEMA_BUILTIN_CHAR, 1),
};
} // namespace

const CSchemaType* GetSchemaBuiltinType(SchemaBuiltinKind_t kind)
{
	// NONE has a row in the array but still answers null.
	if (kind <= SCHEMA_BUILTIN_NONE || kind >= SCHEMA_BUILTIN_COUNT)
		return nullptr;
	return &s_Builtins[kind];
}
