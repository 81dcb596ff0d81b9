// The runtime library's schema descriptions: every class's binding is made in the module "pulse_runtime_lib" and
// takes its fields and their metadata from the constant table of that class (pulse*schema.cpp), which names the
// stored members in stored order. Only the table files include the type half of this header.
#pragma once

#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemafieldtable.h>
#include <schemasystem/schemaregistration.h>

#include <type_traits>

// Sets the module and adds the rows of the class's table (none when the library has no table for it).
void AddPulseSchemaTable(CSchemaClassBuilder& builder, const char* className);
const SchemaFieldTable_t* FindPulseSchemaTable(const char* className);
// The library's lists of tables (for the checks that walk every table).
const SchemaFieldTableListFn* GetPulseSchemaTableLists(int32* count);

// The graph records, outflows, instructions, history and selector records; the cells and their state records.
SchemaFieldTableList_t GetPulseRecordSchemaTables();
SchemaFieldTableList_t GetPulseCellSchemaTables();
// The records declared with the module's list (the lerp cursor state).
SchemaFieldTableList_t GetPulseModuleRecordSchemaTables();

// SCHEMA_BEGIN_CLASS with the module and the class's table.
#define PULSE_BEGIN_CLASS(ClassName)                                                                                   \
	SCHEMA_BEGIN_CLASS(ClassName)                                                                                      \
	AddPulseSchemaTable(schemaBuilder, #ClassName);

// ---- writing the tables ----

template <class T>
const CSchemaType* PulseFieldType();

// A table: PULSE_TABLE(Id, Class, "name") rows... PULSE_END_TABLE.
#define PULSE_TABLE(Id, Class, name) SCHEMA_FIELD_TABLE(Id, Class, name)
#define PULSE_CLASS_TABLE(Class) SCHEMA_FIELD_TABLE(Class, Class, #Class)
#define PULSE_END_TABLE SCHEMA_FIELD_TABLE_END
#define PULSE_FIELD(member) SCHEMA_ROW_MEMBER(member, &PulseFieldType<std::remove_cv_t<decltype(C::member)>>)
#define PULSE_FIELD_AS(member, typeGetter) SCHEMA_ROW_MEMBER(member, typeGetter)
#define PULSE_SKIP_IN_GAME_DATA SCHEMA_ROW_META("MFgdFromSchemaCompletelySkipField", nullptr)
#define PULSE_FIELD_DESCRIPTION(text) SCHEMA_ROW_META("MPropertyDescription", text)
#define PULSE_CLASS_DEFAULTS(name) SCHEMA_ROW_META("MGetKV3ClassDefaults", name)
