/*
 * Registers the test enums and classes with the schema system, partly field by field through
 * macros and in one case from a constant row table. The tests then read these records back through
 * the bindings and the global scope. CTestSchemaTabled takes the longer path: its registration
 * body asks for the table lists, finds its table by name and hands the rows to the builder.
 */
#include "schema_test_records.h"

#include <schemasystem/schemafieldtable.h>
#include <schemasystem/schemasystem.h>

const CSchemaType* GetTestColorAtomic()
{
	// Repeating an equal declaration in a scope gives the type already declared, so the
	// registration of m_Tint and later callers get the same pointer.
	SchemaAtomicDecl_t decl;
	decl.m_pszName = "Color";
	decl.m_nSize = 4;
	return SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
}

// Two names share the value 5. "green" is listed before "alias_green", so a lookup by value
// answers "green".
SCHEMA_BEGIN_ENUM(ETestColor)
SCHEMA_ENUMERATOR("red", TEST_COLOR_RED)
SCHEMA_ENUMERATOR("green", TEST_COLOR_GREEN, SCHEMA_META("MEnumeratorDescription", "the green one"))
SCHEMA_ENUMERATOR("alias_green", TEST_COLOR_ALIAS_GREEN)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(ETestFlags)
SCHEMA_ENUM_IS_FLAGS()
SCHEMA_ENUM_METADATA(SCHEMA_META("MEnumFlagsWithOverlappingBits", nullptr))
SCHEMA_ENUMERATOR("TEST_FLAG_A", TEST_FLAG_A)
SCHEMA_ENUMERATOR("TEST_FLAG_B", TEST_FLAG_B)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_CLASS(CTestSchemaBase)
SCHEMA_CLASS_METADATA(SCHEMA_META("MTestClassTag", "base"), SCHEMA_META("MTestMarker", nullptr))
SCHEMA_FIELD(m_nBaseValue, SCHEMA_META("MPropertyFriendlyName", "Base value"))
SCHEMA_FIELD(m_flBaseScale)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestSchemaDerived)
SCHEMA_BASE(CTestSchemaBase)
SCHEMA_FIELD(m_bFlag, SCHEMA_META("MTestFieldMarker", nullptr))
SCHEMA_FIELD(m_Name, SCHEMA_META("MTag", "one"), SCHEMA_META("MTag", "two"))
SCHEMA_FIELD(m_nColor)
SCHEMA_FIELD(m_Tags)
SCHEMA_FIELD(m_Small)
SCHEMA_FIELD_AS(m_Tint, GetTestColorAtomic())
SCHEMA_CLASS_MODULE("test_module")
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestSchemaPlainPart)
SCHEMA_FIELD(m_nPart)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestSchemaSharedBase)
SCHEMA_FIELD(m_nShared)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestSchemaSharedDerived)
SCHEMA_BASE(CTestSchemaSharedBase)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestSchemaVirtualPart)
SCHEMA_FIELD(m_pOwned)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CTestSchemaMixed)
SCHEMA_BASE(CTestSchemaPlainPart)
SCHEMA_BASE(CTestSchemaVirtualPart)
SCHEMA_FIELD(m_nMixed)
SCHEMA_END_CLASS()

namespace
{
// A metadata row names no field, so only its position ties it to one. Keep that in mind when
// inserting or moving rows.
SCHEMA_ROWS_BEGIN
constexpr SchemaFieldRow_t k_TabledRows[] = {
	SCHEMA_ROW_META("MPropertyFriendlyName", "Tabled"),
	SCHEMA_ROW_META("MTestMarker", nullptr),
	SCHEMA_ROW_FIELD_AS(CTestSchemaTabled, m_nCount, &SchemaTypeOf<int32>),
	SCHEMA_ROW_META("MPropertyDescription", "How many"),
	SCHEMA_ROW_INT("MPropertySortPriority", -2),
	SCHEMA_ROW_FIELD_AS(CTestSchemaTabled, m_Label, &SchemaTypeOf<CUtlString>),
	SCHEMA_ROW_FIELD_AS(CTestSchemaTabled, m_flWeight, &SchemaTypeOf<float>),
	SCHEMA_ROW_META("MPropertyFriendlyName", "Weight"),
};
SCHEMA_ROWS_END
} // namespace

namespace
{
const SchemaFieldTable_t k_TestTables[] = {{"CTestSchemaTabled", k_TabledRows, SCHEMA_ROW_COUNT(k_TabledRows)}};
SchemaFieldTableList_t TestTables()
{
	return SCHEMA_FIELD_TABLE_LIST(k_TestTables);
}
SchemaFieldTableList_t NoTables()
{
	return {nullptr, 0};
}
// Empty lists on both sides make the lookup step over a null list of length zero before it reaches
// the real one.
const SchemaFieldTableListFn k_TestTableLists[] = {&NoTables, &TestTables, &NoTables};
} // namespace

const SchemaFieldTableListFn* GetTestSchemaTableLists(int32* count)
{
	*count = SCHEMA_ROW_COUNT(k_TestTableLists);
	return k_TestTableLists;
}

SCHEMA_BEGIN_CLASS(CTestSchemaTabled)
{
	int32 lists = 0;
	const SchemaFieldTableListFn* tables = GetTestSchemaTableLists(&lists);
	// The name must equal the key in k_TestTables, because the result is dereferenced right away.
	const SchemaFieldTable_t* table = FindSchemaFieldTable(tables, lists, "CTestSchemaTabled");
	schemaBuilder.AddFieldRows(table->m_pRows, table->m_nRows);
}
SCHEMA_END_CLASS()
