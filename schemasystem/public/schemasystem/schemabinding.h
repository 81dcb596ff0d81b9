// Read-only binding records of schema classes and enums, and the helpers that search them.
#pragma once

#include <plinth0/platform.h>

class CSchemaType;
class CSchemaSystemTypeScope;

// Metadata values are texts unless the key says otherwise: integer keys point to an int32, colour keys to a
// uint32 (RGBA), byte keys to a uint8, pair keys to a SchemaMetaPair_t, and a key without value holds null. A key
// that names a function holds the name the function was registered under, never its address.
struct SchemaMetadataEntryData_t
{
	const char* m_pszName;
	const void* m_pData;
};

struct SchemaMetaPair_t
{
	const char* m_pszFirst;
	const char* m_pszSecond;
};

struct SchemaMetadataSetData_t
{
	int32 m_nCount;
	const SchemaMetadataEntryData_t* m_pEntries;
};

// First entry with exactly that name (case-sensitive).
const void* FindSchemaMetadata(const SchemaMetadataSetData_t& list, const char* name);
const SchemaMetadataEntryData_t* FindSchemaMetadataEntry(const SchemaMetadataSetData_t& list, const char* name);
bool HasSchemaMetadata(const SchemaMetadataSetData_t& list, const char* name);

struct SchemaClassFieldData_t
{
	const char* m_pszName;
	const CSchemaType* m_pType;
	int32 m_nOffset;
	uint16 m_nMetadataCount;
	const SchemaMetadataEntryData_t* m_pMetadata;
};
static_assert(sizeof(SchemaClassFieldData_t) == 32, "field record layout");

struct SchemaBaseClassInfoData_t
{
	int32 m_nOffset;
	const struct SchemaClassBinding* m_pClass;
};

// Class flags.
enum SchemaClassFlags_t : int32
{
	SCHEMA_CF_NO_ALLOC_A = 0x2,
	SCHEMA_CF_ALLOW_ALLOC = 0x100,
	SCHEMA_CF_NO_ALLOC_B = 0x200,
	SCHEMA_CF_ALLOC_MASK = 0x302,
	SCHEMA_CF_ANY_ALIGNMENT = 0x8000,
	SCHEMA_CF_POLYMORPHIC = 0x40000, // the class has virtual functions
};

// Allocation operations: 2 allocates and constructs (arguments zero); 3 destroys the object in the first argument.
enum SchemaAllocOp_t : int32
{
	SCHEMA_ALLOC_CREATE = 2,
	SCHEMA_ALLOC_DESTROY = 3,
};
using SchemaAllocFn = void* (*)(int32 operation, void* a, void* b);

// Hierarchy walk modes of the searches.
enum SchemaWalkMode_t : int32
{
	SCHEMA_WALK_CLASS_ONLY = 0,
	SCHEMA_WALK_FIRST_BASES = 1,
	SCHEMA_WALK_ALL_BASES = 2,
};

struct SchemaClassBinding
{
	const char* m_pszName;
	int32 m_nSize;
	uint16 m_nFieldCount;
	uint16 m_nMetadataCount;
	uint8 m_nAlignment;
	uint8 m_nBaseClassCount;
	const SchemaClassFieldData_t* m_pFields;
	const SchemaBaseClassInfoData_t* m_pBaseClasses;
	const SchemaMetadataEntryData_t* m_pMetadata;
	CSchemaSystemTypeScope* m_pTypeScope;
	int32 m_nFlags;
	SchemaAllocFn m_pfnAlloc;
	const char* m_pszModuleName = nullptr; // the module that declares the class; null means the scope's name
	const void* m_pSaveDataMap = nullptr;  // the module's save description of the class, opaque to the registry

	const char* GetModuleName() const;
	// Target is this class, or reached through first bases that sit at offset 0.
	bool IsDerivedFrom(const SchemaClassBinding* target) const;
	// Target reached through first bases at any offset.
	bool IsDerivedFromFirstBases(const SchemaClassBinding* target) const;
	bool IsDerivedFromName(const char* name) const;
	// Offset of target within this class through any bases, or -1 when it is not a base.
	int32 FindBaseOffset(const SchemaClassBinding* target) const;

	// Polymorphic loading checks this before CreateInstance, which is fatal on a class that may not be allocated.
	bool AllowsAllocation() const { return (m_nFlags & SCHEMA_CF_ALLOC_MASK) == SCHEMA_CF_ALLOW_ALLOC && m_pfnAlloc; }
	// Why no instance may be made (the flags, no callback, or the alignment rule), or null when one may.
	const char* GetAllocationRefusal() const;
	void* CreateInstance() const;
	// As CreateInstance, but null instead of the fatal stop: for classes named by a file.
	void* TryCreateInstance() const;
	// Destroys an instance made by CreateInstance.
	void DestroyInstance(void* instance) const;

	const SchemaClassFieldData_t* FindField(const char* name, int32 mode, int32* offset) const;
	// The value of the first entry of that name; null also for an entry without value (HasMetadata tells).
	const void* FindMetadata(const char* name, int32 mode, const SchemaClassBinding* stopAt = nullptr) const;
	const SchemaMetadataEntryData_t* FindMetadataEntry(const char* name, int32 mode,
		const SchemaClassBinding* stopAt = nullptr) const;
	bool HasMetadata(const char* name, int32 mode, const SchemaClassBinding* stopAt = nullptr) const
	{
		return FindMetadataEntry(name, mode, stopAt) != nullptr;
	}
	SchemaMetadataSetData_t GetMetadataSet() const { return {m_nMetadataCount, m_pMetadata}; }
};

struct SchemaEnumeratorInfoData_t
{
	const char* m_pszName;
	int64 m_nValue;
	uint16 m_nMetadataCount;
	const SchemaMetadataEntryData_t* m_pMetadata;
};
static_assert(sizeof(SchemaEnumeratorInfoData_t) == 32, "enumerator record layout");

// Enum flags.
enum SchemaEnumFlags_t : uint8
{
	SCHEMA_EF_IS_FLAGS = 0x10, // enumerators are bits that combine
};

struct SchemaEnumBinding
{
	const char* m_pszName;
	uint8 m_nSize;
	uint16 m_nEnumeratorCount;
	const SchemaEnumeratorInfoData_t* m_pEnumerators;
	CSchemaSystemTypeScope* m_pTypeScope;
	uint8 m_nFlags = 0;
	uint16 m_nMetadataCount = 0;
	const SchemaMetadataEntryData_t* m_pMetadata = nullptr;

	bool IsFlagsEnum() const { return (m_nFlags & SCHEMA_EF_IS_FLAGS) != 0; }
	SchemaMetadataSetData_t GetMetadataSet() const { return {m_nMetadataCount, m_pMetadata}; }

	const SchemaEnumeratorInfoData_t* FindEnumeratorByName(const char* name) const;
	// The name as the character range [start, end).
	const SchemaEnumeratorInfoData_t* FindEnumeratorByName(const char* start, const char* end) const;
	const SchemaEnumeratorInfoData_t* FindEnumeratorByValue(int64 value) const;
};

// The built-in "CUtlString" type of the global scope, looked up once per process.
const CSchemaType* GetSchemaTypeCUtlString();

// Copies one 8-byte handle-like value.
void CopyEightBytes(void* destination, const void* source);
