// The smart-prop module's schema descriptions: every class's binding is made in the module "smartprops" and takes
// its fields and their editor metadata from the constant table of that class (the *schema.cpp files of the unit),
// so the member lists and texts of a class read as one table.
#pragma once

#include <schemasystem/schemafieldtable.h>
#include <schemasystem/schemaregistration.h>

#include <type_traits>

inline constexpr const char* SMARTPROP_SCHEMA_MODULE = "smartprops";

using SmartPropSchemaTable_t = SchemaFieldTable_t;

// Sets the module and adds the rows of the class's table (none when the unit has no table for it).
void AddSmartPropSchemaTable(CSchemaClassBuilder& builder, const char* className);
// The table of a class, or null.
const SmartPropSchemaTable_t* FindSmartPropSchemaTable(const char* className);
// The unit's lists of tables (for the checks that walk every table).
const SchemaFieldTableListFn* GetSmartPropSchemaTableLists(int32* count);

// The binding of a smart-prop class: SCHEMA_BEGIN_CLASS with the module and the class's table.
#define SMARTPROP_BEGIN_CLASS(ClassName)                                                                               \
	SCHEMA_BEGIN_CLASS(ClassName)                                                                                      \
	AddSmartPropSchemaTable(schemaBuilder, #ClassName);

// ---- writing the tables (the *schema.cpp files only) ----

// The schema type of a member type (smartpropschematypes.h).
template <class T>
const CSchemaType* SmartPropFieldType();

// A table of a class: SMARTPROP_TABLE(C) rows... SMARTPROP_END_TABLE; the rows name members of C by name alone.
#define SMARTPROP_TABLE(Class) SCHEMA_FIELD_TABLE(Class, Class, #Class)
#define SMARTPROP_END_TABLE SCHEMA_FIELD_TABLE_END
#define SMARTPROP_TABLE_ENTRY(Class) SCHEMA_FIELD_TABLE_ENTRY(Class)

#define SP_FIELD(member) SCHEMA_ROW_MEMBER(member, &SmartPropFieldType<std::remove_cv_t<decltype(C::member)>>)
// A member kept as a plain integer whose values are the enumerators of a schema enum.
#define SP_ENUM_FIELD(member, Enum) SCHEMA_ROW_MEMBER(member, &SchemaTypeOf<Enum>)
// A member whose schema type has a name of its own (resource names and handles).
#define SP_FIELD_AS(member, typeGetter) SCHEMA_ROW_MEMBER(member, typeGetter)
#define SP_META(key, value) SCHEMA_ROW_META(key, value)
#define SP_NAME(text) SCHEMA_ROW_META("MPropertyFriendlyName", text)
#define SP_DESC(text) SCHEMA_ROW_META("MPropertyDescription", text)
#define SP_GROUP(text) SCHEMA_ROW_META("MPropertyGroupName", text)
#define SP_START_GROUP(text) SCHEMA_ROW_META("MPropertyStartGroup", text)
#define SP_EDITOR(text) SCHEMA_ROW_META("MPropertyAttributeEditor", text)
#define SP_RANGE(text) SCHEMA_ROW_META("MPropertyAttributeRange", text)
#define SP_SUPPRESS(expression) SCHEMA_ROW_META("MPropertySuppressExpr", expression)
#define SP_READONLY(expression) SCHEMA_ROW_META("MPropertyReadonlyExpr", expression)
#define SP_SORT(n) SCHEMA_ROW_INT("MPropertySortPriority", n)
#define SP_PROMOTE(n) SCHEMA_ROW_INT("MZDataPromoteField", n)
#define SP_EDIT_CONTEXT(text) SCHEMA_ROW_META("MPropertyProvidesEditContextString", text)
#define SP_FLAG(key) SCHEMA_ROW_META(key, nullptr)
