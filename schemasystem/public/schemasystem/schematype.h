// A schema type: what a field holds, as far as the transfer code needs to know it.
#pragma once

#include <plinth0/platform.h>

struct SchemaClassBinding;
struct SchemaEnumBinding;

enum SchemaTypeCategory_t : uint8
{
	SCHEMA_TYPE_BUILTIN = 0,
	SCHEMA_TYPE_DECLARED_CLASS = 1,
	SCHEMA_TYPE_DECLARED_ENUM = 2,
	SCHEMA_TYPE_POINTER = 3,		  // an owned pointer to a (possibly polymorphic) declared class
	SCHEMA_TYPE_FIXED_ARRAY = 4,	  // T[N]
	SCHEMA_TYPE_ATOMIC_COLLECTION = 5, // a growable vector, reached through its collection accessor
};

enum SchemaBuiltinKind_t : uint8
{
	SCHEMA_BUILTIN_NONE = 0,
	SCHEMA_BUILTIN_BOOL,
	SCHEMA_BUILTIN_INT8,
	SCHEMA_BUILTIN_UINT8,
	SCHEMA_BUILTIN_INT16,
	SCHEMA_BUILTIN_UINT16,
	SCHEMA_BUILTIN_INT32,
	SCHEMA_BUILTIN_UINT32,
	SCHEMA_BUILTIN_INT64,
	SCHEMA_BUILTIN_UINT64,
	SCHEMA_BUILTIN_FLOAT32,
	SCHEMA_BUILTIN_FLOAT64,
	SCHEMA_BUILTIN_STRING, // CUtlString
	SCHEMA_BUILTIN_COUNT,
};

// Collection accessor: 0 count; 1 and 2 address of element a; 3 swap a and b; 4 insert b elements before a;
// 5 remove b elements from a; 6 set the count to a. Anything else gives -1.
using SchemaCollectionOpsFn = int64 (*)(int32 operation, void* collection, int32 a, int32 b);
using SchemaClassGetterFn = const SchemaClassBinding* (*)();
using SchemaEnumGetterFn = const SchemaEnumBinding* (*)();
// For pointer types: the dynamic class of a pointee, the start of its complete object, and its deletion.
using SchemaDynamicClassFn = const SchemaClassBinding* (*)(const void* object);
using SchemaMostDerivedFn = const void* (*)(const void* object);
using SchemaDeleteFn = void (*)(void* object);

class CSchemaType
{
public:
	const char* GetName() const;
	SchemaTypeCategory_t GetCategory() const { return m_nCategory; }
	SchemaBuiltinKind_t GetBuiltinKind() const { return m_nBuiltin; }
	int32 GetSize() const { return m_nSize; }
	uint8 GetAlignment() const { return m_nAlignment; }
	// Class of a declared-class type, pointee class of a pointer type; null otherwise. Resolved on use, so
	// classes may refer to each other in any registration order.
	const SchemaClassBinding* GetClassBinding() const;
	const SchemaEnumBinding* GetEnumBinding() const { return m_pfnEnum ? m_pfnEnum() : nullptr; }
	const CSchemaType* GetElementType() const { return m_pElementType; }
	int32 GetElementCount() const { return m_nElementCount; }

	const char* m_pszName = nullptr; // builtin types; declared types take their binding's name
	SchemaTypeCategory_t m_nCategory = SCHEMA_TYPE_BUILTIN;
	SchemaBuiltinKind_t m_nBuiltin = SCHEMA_BUILTIN_NONE;
	uint8 m_nAlignment = 1;
	int32 m_nSize = 0;
	int32 m_nElementCount = 0;
	const CSchemaType* m_pElementType = nullptr;
	SchemaClassGetterFn m_pfnClass = nullptr;
	SchemaEnumGetterFn m_pfnEnum = nullptr;
	SchemaCollectionOpsFn m_pfnCollectionOps = nullptr;
	SchemaDynamicClassFn m_pfnDynamicClass = nullptr;
	SchemaMostDerivedFn m_pfnMostDerived = nullptr;
	SchemaDeleteFn m_pfnDelete = nullptr;
};

// The built-in types, one object each for the whole process.
const CSchemaType* GetSchemaBuiltinType(SchemaBuiltinKind_t kind);
