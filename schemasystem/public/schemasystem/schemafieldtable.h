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
// A module keeps its tables in arrays of SchemaFieldTable_t, one entry per class, and adds a class's table when it
// builds the class's binding. The tables are constant-initialised (texts, offsets and function addresses only), so a
// binding built during static initialisation may read them from any translation unit.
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

// One class's table: SCHEMA_FIELD_TABLE(Id, Class, "name") rows... SCHEMA_FIELD_TABLE_END; inside, C is the class and
// SCHEMA_ROW_MEMBER names a member of C by name alone.
struct SchemaFieldTable_t
{
	const char* m_pszClass;
	const SchemaFieldRow_t* m_pRows;
	int32 m_nRows;
};

#define SCHEMA_FIELD_TABLE(Id, Class, name)                                                                            \
	struct SchemaFieldRows_##Id                                                                                        \
	{                                                                                                                  \
		using C = Class;                                                                                               \
		static constexpr const char* k_pszClass = name;                                                                \
		static constexpr SchemaFieldRow_t k_Rows[] = {
#define SCHEMA_FIELD_TABLE_END                                                                                         \
		};                                                                                                             \
	};
#define SCHEMA_FIELD_TABLE_ENTRY(Id)                                                                                   \
	SchemaFieldTable_t{SchemaFieldRows_##Id::k_pszClass, SchemaFieldRows_##Id::k_Rows, SCHEMA_ROW_COUNT(SchemaFieldRows_##Id::k_Rows)}
#define SCHEMA_ROW_MEMBER(member, typeGetter) SCHEMA_ROW_FIELD_AS(C, member, typeGetter)

// The table of that class in a list of tables (exact name), or null.
const SchemaFieldTable_t* FindSchemaFieldTable(const SchemaFieldTable_t* tables, int32 count, const char* className);

// A module's tables in several lists, one per file; the module keeps the functions that answer them (addresses
// only, so bindings built during static initialisation find every list).
struct SchemaFieldTableList_t
{
	const SchemaFieldTable_t* m_pTables;
	int32 m_nCount;
};
#define SCHEMA_FIELD_TABLE_LIST(tables) SchemaFieldTableList_t{tables, SCHEMA_ROW_COUNT(tables)}
using SchemaFieldTableListFn = SchemaFieldTableList_t (*)();

const SchemaFieldTable_t* FindSchemaFieldTable(const SchemaFieldTableListFn* lists, int32 listCount, const char* className);
int32 CountSchemaFieldTables(const SchemaFieldTableListFn* lists, int32 listCount);
// The table at an index over all lists in order, or null past the end.
const SchemaFieldTable_t* GetSchemaFieldTable(const SchemaFieldTableListFn* lists, int32 listCount, int32 index);
