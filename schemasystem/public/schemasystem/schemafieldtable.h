// A class's fields and their metadata written as one constant table instead of a call per field:
//
//   constexpr SchemaFieldRow_t k_Rows[] = {
//       SCHEMA_ROW_META("MPropertyFriendlyName", "Box"),       // rows before the first field: class metadata
//       SCHEMA_ROW_FIELD(CBox, m_flWidth),                     // a field: name, offset, type
//       SCHEMA_ROW_META("MPropertyDescription", "Width of the box"), // metadata rows after it: the field's
//       SCHEMA_ROW_INT("MPropertySortPriority", -1),
//   };
//   builder.AddFieldRows(k_Rows, SCHEMA_ROW_COUNT(k_Rows));
//
// The table is constant-initialised (texts, offsets and function addresses only), so a binding built during static
// initialisation may read it from any translation unit.
#pragma once

#include <plinth0/platform.h>

#include <cstddef>

class CSchemaType;

struct SchemaFieldRow_t
{
	const char* m_pszName;				// field name, or metadata key
	const void* m_pValue;				// metadata value (text, int32, ... as the key says); null on field rows
	const CSchemaType* (*m_pfnType)();	// field rows: the field's type; null on metadata rows
	int32 m_nOffset;					// field rows: offset of the member in the class

	constexpr bool IsField() const { return m_pfnType != nullptr; }
};

// Integer metadata values need an address that lives as long as the table.
template <int32 N>
inline constexpr int32 k_SchemaMetaInt = N;

// offsetof of members of classes with virtual functions: well defined for the single-inheritance classes the
// registry describes, only not standard layout.
#define SCHEMA_ROWS_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define SCHEMA_ROWS_END _Pragma("GCC diagnostic pop")

#define SCHEMA_ROW_FIELD_AS(Class, member, typeGetter)                                                                 \
	SchemaFieldRow_t{#member, nullptr, typeGetter, int32(offsetof(Class, member))}
#define SCHEMA_ROW_META(key, value) SchemaFieldRow_t{key, value, nullptr, 0}
#define SCHEMA_ROW_INT(key, n) SchemaFieldRow_t{key, &k_SchemaMetaInt<n>, nullptr, 0}
#define SCHEMA_ROW_COUNT(rows) int32(sizeof(rows) / sizeof((rows)[0]))
