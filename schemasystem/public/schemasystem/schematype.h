// A schema type: what a field holds, as far as the transfer code needs to know it.
#pragma once

#include <plinth0/platform.h>

struct SchemaClassBinding;
struct SchemaEnumBinding;
struct SchemaMetadataEntryData_t;

enum SchemaTypeCategory_t : uint8
{
	SCHEMA_TYPE_BUILTIN = 0,
	SCHEMA_TYPE_DECLARED_CLASS = 1,
	SCHEMA_TYPE_DECLARED_ENUM = 2,
	SCHEMA_TYPE_POINTER = 3,		  // an owned pointer to a (possibly polymorphic) declared class
	SCHEMA_TYPE_FIXED_ARRAY = 4,	  // T[N]
	SCHEMA_TYPE_ATOMIC_COLLECTION = 5, // a growable vector, reached through its collection accessor
	SCHEMA_TYPE_ATOMIC = 6,			  // any other type known by name (declared with DeclareAtomicType)
};

// How an atomic type is parameterised.
enum SchemaAtomicKind_t : uint8
{
	SCHEMA_ATOMIC_PLAIN = 0,		 // no argument
	SCHEMA_ATOMIC_T = 1,			 // one type argument
	SCHEMA_ATOMIC_COLLECTION_OF_T = 2, // a collection of its type argument
	SCHEMA_ATOMIC_TT = 3,			 // two type arguments (a map)
	SCHEMA_ATOMIC_I = 4,			 // one integer argument
};

// What an atomic type is for, where its name alone does not tell (several names may share a role).
enum SchemaAtomicRole_t : uint8
{
	SCHEMA_ATOMIC_ROLE_NONE = 0,
	SCHEMA_ATOMIC_ROLE_SOUND_EVENT_NAME,
	SCHEMA_ATOMIC_ROLE_STRING_MAP,			   // map keyed by text, one type argument (the value)
	SCHEMA_ATOMIC_ROLE_ROTATION_VECTOR,
	SCHEMA_ATOMIC_ROLE_OPTIONAL,				   // optional value of its type argument
	SCHEMA_ATOMIC_ROLE_ENUM_BIT_VECTOR,		   // a bit per enumerator of its enum argument
	SCHEMA_ATOMIC_ROLE_SUBCLASS_NAME,		   // integer argument: a subclass scope
	SCHEMA_ATOMIC_ROLE_EMBEDDED_SUBCLASS,	   // type argument: the subclassed class
	SCHEMA_ATOMIC_ROLE_SCOPED_EMBEDDED_SUBCLASS, // integer argument: a subclass scope
	SCHEMA_ATOMIC_ROLE_STRONG_HANDLE,		   // resource handle; type argument: the resource info class
	SCHEMA_ATOMIC_ROLE_TYPED_DATA_FILE_HANDLE,  // type argument: the data class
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
	SCHEMA_BUILTIN_CHAR,   // plain char: a character, and in fixed arrays a text buffer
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

	// Atomic types (a vector collection counts as an atomic collection of its element).
	bool IsAtomic() const { return m_nCategory == SCHEMA_TYPE_ATOMIC || m_nCategory == SCHEMA_TYPE_ATOMIC_COLLECTION; }
	SchemaAtomicKind_t GetAtomicKind() const
	{
		return m_nCategory == SCHEMA_TYPE_ATOMIC_COLLECTION ? SCHEMA_ATOMIC_COLLECTION_OF_T : m_nAtomicKind;
	}
	SchemaAtomicRole_t GetAtomicRole() const { return m_nAtomicRole; }
	int32 GetTypeArgumentCount() const { return m_pSecondType ? 2 : (m_pElementType && IsAtomic() ? 1 : 0); }
	// Argument 0 is the element type, 1 the second type of a map; null beyond.
	const CSchemaType* GetTypeArgument(int32 index) const
	{
		return index == 0 ? (IsAtomic() ? m_pElementType : nullptr) : index == 1 ? m_pSecondType : nullptr;
	}
	int64 GetAtomicIntArgument() const { return m_nIntArgument; }
	// The type's own metadata (atomics only).
	const SchemaMetadataEntryData_t* GetMetadata() const { return m_pMetadata; }
	int32 GetMetadataCount() const { return m_nMetadataCount; }
	const void* FindMetadata(const char* name) const;
	bool HasMetadata(const char* name) const;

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
	SchemaAtomicKind_t m_nAtomicKind = SCHEMA_ATOMIC_PLAIN;
	SchemaAtomicRole_t m_nAtomicRole = SCHEMA_ATOMIC_ROLE_NONE;
	uint16 m_nMetadataCount = 0;
	int64 m_nIntArgument = 0;
	const CSchemaType* m_pSecondType = nullptr;
	const SchemaMetadataEntryData_t* m_pMetadata = nullptr;
};

// The built-in types, one object each for the whole process.
const CSchemaType* GetSchemaBuiltinType(SchemaBuiltinKind_t kind);
