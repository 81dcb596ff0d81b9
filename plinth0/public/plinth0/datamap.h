// Record descriptors for byte swapping: each numeric field's type, offset and count, plus embedded records.
// Descriptors register themselves by record name.
#pragma once

#include <plinth0/platform.h>

#include <cstddef>

enum fieldtype_t
{
	FIELD_VOID = 0,   // names, padding, data blocks: never touched
	FIELD_CHARACTER,  // 8-bit
	FIELD_SHORT,      // 16-bit
	FIELD_INTEGER,    // 32-bit
	FIELD_INTEGER64,  // 64-bit
	FIELD_FLOAT,      // 32-bit float
	FIELD_EMBEDDED,   // a record with its own descriptor
};

struct datamap_t;

struct typedescription_t
{
	fieldtype_t fieldType;
	const char* fieldName;
	int fieldOffset;
	int fieldSize; // element count
	const datamap_t* td; // FIELD_EMBEDDED: the embedded record's descriptor
	int fieldSizeInBytes;
};

struct datamap_t
{
	const typedescription_t* dataDesc;
	int dataNumFields;
	const char* dataClassName;
	const datamap_t* baseMap;
	int dataSizeInBytes;
};

// Width in bytes of one element of a numeric field type (0 for FIELD_VOID and FIELD_EMBEDDED).
PLINTH0_API int DataMapFieldWidth(fieldtype_t type);
// Adds a descriptor under its record name (a later one of the same name replaces it).
PLINTH0_API void RegisterDataMap(const datamap_t* pMap);
// The descriptor registered under a record name, or null.
PLINTH0_API const datamap_t* FindDataMapByName(const char* recordName);

// In the record's declaration:
#define DECLARE_BYTESWAP_DATADESC() static datamap_t m_DataMap

// At file scope, naming each swapped field; count and size come from the member's type. The record must be a
// standard-layout type at global scope (offsetof).
#define BEGIN_BYTESWAP_DATADESC(className)                                                                             \
	namespace className##_DataDescScope                                                                                \
	{                                                                                                                  \
	using DataMapRecord_t = className;                                                                                 \
	const typedescription_t DataDesc[] = {
#define DEFINE_FIELD(name, fieldtype)                                                                                  \
	{fieldtype, #name, static_cast<int>(offsetof(DataMapRecord_t, name)),                                             \
		static_cast<int>(DataMapFieldWidth(fieldtype) ? sizeof(DataMapRecord_t::name) / DataMapFieldWidth(fieldtype)  \
													  : 1),                                                            \
		nullptr, static_cast<int>(sizeof(DataMapRecord_t::name))},
#define DEFINE_EMBEDDED(name)                                                                                          \
	{FIELD_EMBEDDED, #name, static_cast<int>(offsetof(DataMapRecord_t, name)), 1,                                      \
		&decltype(DataMapRecord_t::name)::m_DataMap, static_cast<int>(sizeof(DataMapRecord_t::name))},
#define END_BYTESWAP_DATADESC(className)                                                                               \
	}                                                                                                                  \
	;                                                                                                                  \
	}                                                                                                                  \
	datamap_t className::m_DataMap = {className##_DataDescScope::DataDesc,                                             \
		static_cast<int>(sizeof(className##_DataDescScope::DataDesc) / sizeof(typedescription_t)), #className,        \
		nullptr, static_cast<int>(sizeof(className))};                                                                 \
	namespace className##_DataDescScope                                                                                \
	{                                                                                                                  \
	const bool s_bRegistered = (RegisterDataMap(&className::m_DataMap), true);                                         \
	}
