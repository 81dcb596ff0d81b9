// The schema descriptions of the smart-prop Pulse cells: a reader that finds a cell class by name and walks its
// fields meets every stored member (after the runtime's cell base) with its type, offset and editor texts; the
// classes carry their names and their class-defaults key; and the schema transfer carries a cell's members through
// KeyValues3 and back.
#include "smartpropschema.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3schematransfer.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>
#include <schemasystem/schematype.h>
#include <smartprops/smartproppulsecriteriaclasses.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulsemanipulators.h>
#include <smartprops/smartproppulsepickone.h>
#include <smartprops/smartproppulseplaceinspherecell.h>
#include <smartprops/smartproppulseplaceonpath.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
// Finds a class by its full name in the global type scope. It serves for criteria records and the
// graph instance as well as for cells, and callers have to expect null for a name that is not
// registered.
const SchemaClassBinding* Cell(const char* name)
{
	return SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name);
}

// What the schema should say about one stored member. The walk test compares each value with the
// registered field at the same index.
struct FieldCase_t
{
	const char* m_pszName;
	SchemaTypeCategory_t m_nCategory;
	const char* m_pszType; // the type's name, or the class it names
	int32 m_nOffset;
	int32 m_nSize;
};

// Takes the name, offset and size from the C++ member itself, so these expectations follow the
// class when its layout changes. Only the category and the type name are written by hand, and they
// are what can disagree with the declaration.
#define CELL_FIELD(Class, member, category, type)                                                                      \
	FieldCase_t{#member, category, type, int32(offsetof(Class, member)), int32(sizeof(Class::member))}

// A declared class is named through its binding, which also shows that the type was resolved to a
// registered class. The placeholder text for a missing binding turns that case into a readable
// mismatch instead of a null dereference.
const char* TypeName(const CSchemaType* type)
{
	if (type->GetCategory() == SCHEMA_TYPE_DECLARED_CLASS)
		return type->GetClassBinding() ? type->GetClassBinding()->m_pszName : "(unresolved class)";
	return type->GetName();
}

// One cell class with its direct base and its own fields. Inherited fields do not belong in the
// list, since its size is compared with the binding's own field count.
struct CellCase_t
{
	const char* m_pszClass;
	const char* m_pszBase;
	std::vector<FieldCase_t> m_Fields; // the class's own fields, in stored order
};

// The cells hold data members both in their base and in themselves, so they are not
// standard-layout types and GCC warns about offsetof on them. The warning is silenced for this
// function only.
_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
std::vector<CellCase_t> CellCases()
{
	using Group = CSmartPropPulse_Group;
	using Reference = CSmartPropPulse_SmartProp;
	using Fit = CSmartPropPulse_FitOnLine;
	using Pick = CSmartPropPulse_PickOneSelector;
	using Sphere = CSmartPropPulse_PlaceInSphere;
	using Path = CSmartPropPulse_PlaceOnPath;
	using Locator = CSmartPropPulse_CreateLocator;
	using Rotator = CSmartPropPulse_CreateRotator;
	using Sizer = CSmartPropPulse_CreateSizer;
	// The outflow list is a record of its own with a registered class, so the cells that hold one
	// all expect this class name.
	const char* list = "PulseSelectorOutflowList_t";
	// The order within each list matters: fields are compared by index, so a path cell must list
	// m_OutflowList before m_PathName. A member added to a cell needs an entry here at its stored
	// position, or the field count check fails.
	return {
		{"CSmartPropPulse_Group", "CPulseCell_BaseFlow", {CELL_FIELD(Group, m_OutflowList, SCHEMA_TYPE_DECLARED_CLASS, list)}},
		{"CSmartPropPulse_SmartProp", "CPulseCell_BaseFlow",
			{CELL_FIELD(Reference, m_hSmartProp, SCHEMA_TYPE_ATOMIC, "CStrongHandle< InfoForResourceTypeCSmartProp >")}},
		{"CSmartPropPulse_FitOnLine", "CPulseCell_BaseFlow", {CELL_FIELD(Fit, m_OutflowList, SCHEMA_TYPE_DECLARED_CLASS, list)}},
		{"CSmartPropPulse_PickOneSelector", "CPulseCell_BaseFlow",
			{CELL_FIELD(Pick, m_HandleShape, SCHEMA_TYPE_DECLARED_ENUM, "ConfigurationHandleShape_t"),
				CELL_FIELD(Pick, m_OutflowList, SCHEMA_TYPE_DECLARED_CLASS, list)}},
		{"CSmartPropPulse_PlaceInSphere", "CPulseCell_BaseFlow",
			{CELL_FIELD(Sphere, m_Place, SCHEMA_TYPE_DECLARED_CLASS, "CPulse_OutflowConnection")}},
		{"CSmartPropPulse_PlaceOnPath", "CSmartPropPulse_BaseQueryableFlow",
			{CELL_FIELD(Path, m_OutflowList, SCHEMA_TYPE_DECLARED_CLASS, list),
				CELL_FIELD(Path, m_PathName, SCHEMA_TYPE_BUILTIN, "CUtlString")}},
		{"CSmartPropPulse_CreateLocator", "CSmartPropPulse_BaseQueryableFlow",
			{CELL_FIELD(Locator, m_LocatorName, SCHEMA_TYPE_BUILTIN, "CUtlString")}},
		{"CSmartPropPulse_CreateRotator", "CPulseCell_BaseFlow", {CELL_FIELD(Rotator, m_Name, SCHEMA_TYPE_BUILTIN, "CUtlString")}},
		{"CSmartPropPulse_CreateSizer", "CPulseCell_BaseFlow",
			{CELL_FIELD(Sizer, m_Name, SCHEMA_TYPE_BUILTIN, "CUtlString"),
				CELL_FIELD(Sizer, m_bHACK_ProvideResultMinX, SCHEMA_TYPE_BUILTIN, "bool"),
				CELL_FIELD(Sizer, m_bHACK_ProvideResultMaxX, SCHEMA_TYPE_BUILTIN, "bool"),
				CELL_FIELD(Sizer, m_bHACK_ProvideResultMinY, SCHEMA_TYPE_BUILTIN, "bool"),
				CELL_FIELD(Sizer, m_bHACK_ProvideResultMaxY, SCHEMA_TYPE_BUILTIN, "bool"),
				CELL_FIELD(Sizer, m_bHACK_ProvideResultMinZ, SCHEMA_TYPE_BUILTIN, "bool"),
				CELL_FIELD(Sizer, m_bHACK_ProvideResultMaxZ, SCHEMA_TYPE_BUILTIN, "bool")}},
		// Cells without members of their own: the requirement cells keep their values in criteria records.
		{"CSmartPropPulse_BaseQueryableFlow", "CPulseCell_BaseFlow", {}},
		{"CSmartPropPulse_SelectionLinearLength", "CPulseCell_BaseRequirement", {}},
		{"CSmartPropPulse_SelectionEndCap", "CPulseCell_BaseRequirement", {}},
		{"CSmartPropPulse_SelectionChoiceWeight", "CPulseCell_BaseRequirement", {}},
		{"CSmartPropPulse_CriteriaPathPosition", "CPulseCell_BaseRequirement", {}},
	};
}
// Brings the warning back for the rest of the file.
_Pragma("GCC diagnostic pop")

SchemaMetadataSetData_t MetadataOf(const SchemaClassFieldData_t* field)
{
	return {field->m_nMetadataCount, field->m_pMetadata};
}

// Returns the text stored under a key on one of the class's own fields. An unknown class or field
// gives null, so a caller that needs the text must check for null before comparing. The cast fits
// only keys whose value is a string.
const char* FieldText(const char* className, const char* field, const char* key)
{
	const SchemaClassBinding* binding = Cell(className);
	const SchemaClassFieldData_t* f = binding ? binding->FindField(field, SCHEMA_WALK_CLASS_ONLY, nullptr) : nullptr;
	return f ? static_cast<const char*>(FindSchemaMetadata(MetadataOf(f), key)) : nullptr;
}
} // namespace

// Checks each cell twice: by a walk through the class and its bases, as a generic reader would do
// it, and by direct access to its own field array.
TEST(SmartPropPulseCellSchema, CellsFoundByNameWalkTheirStoredMembersWithTypesAndOffsets)
{
	for (const CellCase_t& c : CellCases())
	{
		SCOPED_TRACE(c.m_pszClass);
		const SchemaClassBinding* binding = Cell(c.m_pszClass);
		ASSERT_NE(binding, nullptr);
		EXPECT_STREQ(binding->GetModuleName(), "smartprops");
		ASSERT_EQ(binding->m_nBaseClassCount, 1);
		EXPECT_STREQ(binding->m_pBaseClasses[0].m_pClass->m_pszName, c.m_pszBase);
		// This has to stop the test on a mismatch, because the loop below uses the same index for
		// the binding's fields and for the expected ones.
		ASSERT_EQ(binding->m_nFieldCount, int32(c.m_Fields.size()));

		// The walk over the class and its bases: the cell base's editor node id first, then the own members.
		std::vector<std::string> walked;
		for (SchemaFieldIterator it(binding, 4); it.IsValid(); it.Next())
			walked.push_back(it.GetFieldName());
		// For the sphere cell the whole list is m_nEditorNodeID, m_Place; for a requirement cell
		// it is m_nEditorNodeID alone. The queryable base adds nothing, so cells derived from it
		// need no special case.
		std::vector<std::string> expected = {"m_nEditorNodeID"};
		for (const FieldCase_t& f : c.m_Fields)
			expected.push_back(f.m_pszName);
		EXPECT_EQ(walked, expected);

		for (int32 i = 0; i < binding->m_nFieldCount; ++i)
		{
			const SchemaClassFieldData_t& field = binding->m_pFields[i];
			const FieldCase_t& want = c.m_Fields[size_t(i)];
			EXPECT_STREQ(field.m_pszName, want.m_pszName);
			// Offsets count from the start of the whole cell object, base included, because
			// offsetof was taken on the derived class.
			EXPECT_EQ(field.m_nOffset, want.m_nOffset) << want.m_pszName;
			ASSERT_NE(field.m_pType, nullptr) << want.m_pszName;
			EXPECT_EQ(field.m_pType->GetCategory(), want.m_nCategory) << want.m_pszName;
			EXPECT_STREQ(TypeName(field.m_pType), want.m_pszType) << want.m_pszName;
			// The size comes from the schema type and is compared with sizeof the member, so a
			// type of the right name but the wrong width is still caught.
			EXPECT_EQ(field.m_pType->GetSize(), want.m_nSize) << want.m_pszName;
		}
	}
}

TEST(SmartPropPulseCellSchema, RecordMembersNameTheRuntimeRecordClasses)
{
	// The outflow list and the outflow are the runtime's own registered records, so a reader can descend into them.
	const SchemaClassFieldData_t* list =
		Cell("CSmartPropPulse_Group")->FindField("m_OutflowList", SCHEMA_WALK_CLASS_ONLY, nullptr);
	ASSERT_NE(list, nullptr);
	ASSERT_NE(list->m_pType->GetClassBinding(), nullptr);
	// Compares pointers, not names: the member must lead to the very binding that the runtime
	// registered, and a second class of the same name would fail.
	EXPECT_EQ(list->m_pType->GetClassBinding(), FindPulseSchemaClass("PulseSelectorOutflowList_t"));
	const SchemaClassFieldData_t* outflows =
		list->m_pType->GetClassBinding()->FindField("m_Outflows", SCHEMA_WALK_CLASS_ONLY, nullptr);
	ASSERT_NE(outflows, nullptr);
	// m_Outflows is a container, so the record class hangs on its element type and not on the
	// field's type.
	EXPECT_EQ(outflows->m_pType->GetElementType()->GetClassBinding(), FindPulseSchemaClass("OutflowWithRequirements_t"));
	const SchemaClassFieldData_t* place =
		Cell("CSmartPropPulse_PlaceInSphere")->FindField("m_Place", SCHEMA_WALK_CLASS_ONLY, nullptr);
	ASSERT_NE(place, nullptr);
	EXPECT_EQ(place->m_pType->GetClassBinding(), FindPulseSchemaClass("CPulse_OutflowConnection"));
	// The reference's handle is a strong resource handle, not a number.
	const SchemaClassFieldData_t* handle =
		Cell("CSmartPropPulse_SmartProp")->FindField("m_hSmartProp", SCHEMA_WALK_CLASS_ONLY, nullptr);
	ASSERT_NE(handle, nullptr);
	// The walk test sees this member only as an atomic with a certain name. The role is what tells
	// a reader to treat the value as a strong handle.
	EXPECT_EQ(handle->m_pType->GetAtomicRole(), SCHEMA_ATOMIC_ROLE_STRONG_HANDLE);
}

TEST(SmartPropPulseCellSchema, FieldsCarryTheirEditorTexts)
{
	// One expected text, addressed by class, field and metadata key.
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszField;
		const char* m_pszKey;
		const char* m_pszText;
	};
	// The texts are compared character by character, including case and spacing. An empty text
	// still means that the key must be present, since the loop rejects null before it compares.
	const Case_t cases[] = {
		{"CSmartPropPulse_Group", "m_OutflowList", "MPropertyFriendlyName", "Outflow List"},
		{"CSmartPropPulse_Group", "m_OutflowList", "MPropertyDescription", ""},
		{"CSmartPropPulse_FitOnLine", "m_OutflowList", "MPropertyFriendlyName", "Outflow List"},
		{"CSmartPropPulse_PlaceOnPath", "m_OutflowList", "MPropertyFriendlyName", "Outflow List"},
		{"CSmartPropPulse_PickOneSelector", "m_OutflowList", "MPropertyFriendlyName", "Outflow List"},
		{"CSmartPropPulse_PickOneSelector", "m_HandleShape", "MPropertyFriendlyName", "Handle Shape"},
		{"CSmartPropPulse_PickOneSelector", "m_HandleShape", "MPropertyDescription", "Shape of the configuration handle to display."},
		{"CSmartPropPulse_PickOneSelector", "m_HandleShape", "MPropertyGroupName", "Handle Settings"},
		{"CSmartPropPulse_PickOneSelector", "m_HandleShape", "MPropertyReadonlyExpr", "bConfigurable == false"},
		{"CSmartPropPulse_SmartProp", "m_hSmartProp", "MPropertyFriendlyName", "Smart Prop"},
		{"CSmartPropPulse_SmartProp", "m_hSmartProp", "MPropertyDescription",
			"Name of the target smart prop resource (.zsmart) to evaluate."},
		{"CSmartPropPulse_PlaceInSphere", "m_Place", "MPropertyFriendlyName", "Place"},
		{"CSmartPropPulse_PlaceOnPath", "m_PathName", "MPropertyFriendlyName", "Path Name"},
		{"CSmartPropPulse_PlaceOnPath", "m_PathName", "MPropertyDescription",
			"Name of the path to use. This path name will show up in the property editor when selecting a placement of "
			"this smart prop in Dravik, allowing selection of a path object in the map to use."},
		{"CSmartPropPulse_CreateLocator", "m_LocatorName", "MPropertyFriendlyName", "Name"},
		{"CSmartPropPulse_CreateLocator", "m_LocatorName", "MPropertyDescription",
			"Name of the locator. This can be used to reference the locator in this element or its children. If the "
			"locator is configurable, the locator will be identified by this name in Dravik."},
		{"CSmartPropPulse_CreateRotator", "m_Name", "MPropertyDescription",
			"Name used to identify the rotator. Must be unique within the parent element."},
		{"CSmartPropPulse_CreateSizer", "m_Name", "MPropertyDescription",
			"Name used to identify the sizer. Must be unique within the paraent element."},
		{"CSmartPropPulse_CreateSizer", "m_bHACK_ProvideResultMinX", "MPropertyFriendlyName", "HAC K  Provide Result Min X"},
		{"CSmartPropPulse_CreateSizer", "m_bHACK_ProvideResultMaxZ", "MPropertyFriendlyName", "HAC K  Provide Result Max Z"},
		{"CSmartPropPulse_CreateSizer", "m_bHACK_ProvideResultMaxY", "MPropertyDescription", ""},
	};
	for (const Case_t& c : cases)
	{
		// Null here can mean a missing class, field or key, so the failure message names all
		// three.
		const char* text = FieldText(c.m_pszClass, c.m_pszField, c.m_pszKey);
		ASSERT_NE(text, nullptr) << c.m_pszClass << "::" << c.m_pszField << " " << c.m_pszKey;
		EXPECT_STREQ(text, c.m_pszText) << c.m_pszClass << "::" << c.m_pszField << " " << c.m_pszKey;
	}
}

TEST(SmartPropPulseCellSchema, CriteriaFieldsCarryTheCheckArgumentsEditorTexts)
{
	// Has to run before the lookups below, which find the criteria records by name.
	LinkSmartPropCriteriaClasses();
	struct Case_t
	{
		const char* m_pszField;
		const char* m_pszKey;
		const char* m_pszText; // null: the field has no such key
	};
	// The record is nested in its cell class and is registered under the qualified name, so that
	// full name is the one to look up.
	const char* length = "CSmartPropPulse_SelectionLinearLength::Criteria_t";
	// The minimum and maximum lengths carry an expression on m_bAllowScale that governs when they
	// are suppressed, while the flag itself must carry none.
	const Case_t cases[] = {
		{"m_flLength", "MPropertyDescription",
			"Specifies the length of the line that will be taken up if this element is selected."},
		{"m_flLength", "MPropertyFriendlyName", nullptr},
		{"m_flMinLength", "MPropertyFriendlyName", "Minimum length"},
		{"m_flMinLength", "MPropertySuppressExpr", "m_bAllowScale == false"},
		{"m_flMaxLength", "MPropertyFriendlyName", "Maximum length"},
		{"m_flMaxLength", "MPropertySuppressExpr", "m_bAllowScale == false"},
		{"m_flMaxLength", "MPropertyDescription",
			"Maximum allowable length for the object. Must be >= length. If length is 100 and maximum length is 160, then "
			"the object may be assigned a scale in the rage [ 1.0, 1.6 ]."},
		{"m_bAllowScale", "MPropertySuppressExpr", nullptr},
	};
	for (const Case_t& c : cases)
	{
		const SchemaClassFieldData_t* field = Cell(length)->FindField(c.m_pszField, SCHEMA_WALK_CLASS_ONLY, nullptr);
		ASSERT_NE(field, nullptr) << c.m_pszField;
		const char* text = static_cast<const char*>(FindSchemaMetadata(MetadataOf(field), c.m_pszKey));
		// For a row without text the presence of the key is tested rather than its value, so a key
		// stored with a null value would also fail.
		if (c.m_pszText)
			EXPECT_STREQ(text, c.m_pszText) << c.m_pszField << " " << c.m_pszKey;
		else
			EXPECT_FALSE(HasSchemaMetadata(MetadataOf(field), c.m_pszKey)) << c.m_pszField << " " << c.m_pszKey;
	}
	// The end cap's flags keep their descriptions.
	EXPECT_STREQ(FieldText("CSmartPropPulse_SelectionEndCap::Criteria_t", "m_bEnd", "MPropertyDescription"),
		"Is this an element which should be placed at the end of the line.");
}

TEST(SmartPropPulseCellSchema, ClassesCarryTheirNamesGroupsAndDefaults)
{
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszName;
		const char* m_pszGroup; // null: no editor group
	};
	// The three manipulator cells are the ones with a group. The queryable base has an empty name,
	// which still requires the key to exist.
	const Case_t cases[] = {
		{"CSmartPropPulse_Group", "Group", nullptr},
		{"CSmartPropPulse_SmartProp", "Smart Prop Reference", nullptr},
		{"CSmartPropPulse_FitOnLine", "Fit on Line", nullptr},
		{"CSmartPropPulse_PickOneSelector", "Select Single Child", nullptr},
		{"CSmartPropPulse_PlaceInSphere", "Place In Radius", nullptr},
		{"CSmartPropPulse_PlaceOnPath", "Place On Path", nullptr},
		{"CSmartPropPulse_CreateLocator", "Create Locator", "Manipulators"},
		{"CSmartPropPulse_CreateRotator", "Create Rotator", "Manipulators"},
		{"CSmartPropPulse_CreateSizer", "Create Sizer", "Manipulators"},
		{"CSmartPropPulse_SelectionLinearLength", "Linear Length", nullptr},
		{"CSmartPropPulse_SelectionEndCap", "End Cap Settings", nullptr},
		{"CSmartPropPulse_SelectionChoiceWeight", "Choice Weight", nullptr},
		{"CSmartPropPulse_CriteriaPathPosition", "Valid Path Positions", nullptr},
		{"CSmartPropPulse_BaseQueryableFlow", "", nullptr},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszClass);
		const SchemaClassBinding* binding = Cell(c.m_pszClass);
		ASSERT_NE(binding, nullptr);
		// The search stays in the class itself, so a name inherited from a base cannot stand in
		// for a missing one.
		const char* name = static_cast<const char*>(binding->FindMetadata("MPropertyFriendlyName", SCHEMA_WALK_CLASS_ONLY));
		ASSERT_NE(name, nullptr);
		EXPECT_STREQ(name, c.m_pszName);
		// Only presence is required here, because a description may be empty, as the group cell's
		// is.
		EXPECT_TRUE(binding->HasMetadata("MPropertyDescription", SCHEMA_WALK_CLASS_ONLY));
		const char* group = static_cast<const char*>(binding->FindMetadata("MZDataClassGroup", SCHEMA_WALK_CLASS_ONLY));
		if (c.m_pszGroup)
			EXPECT_STREQ(group, c.m_pszGroup);
		else
			EXPECT_EQ(group, nullptr);
		// The key's value is a text built from the class name, for example
		// "CSmartPropPulse_Group::GetKV3ClassDefaults". Having a std::string on one side makes the
		// check below compare characters and not addresses.
		const std::string defaultsName = std::string(c.m_pszClass) + "::GetKV3ClassDefaults";
		const char* defaults = static_cast<const char*>(binding->FindMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY));
		ASSERT_NE(defaults, nullptr);
		EXPECT_EQ(defaultsName, defaults);
		// The key leads the runtime's provider to the cell's defaults table: one member per stored field.
		const KeyValues3* table = GetPulseClassDefaults(binding);
		ASSERT_NE(table, nullptr);
		// Runs from the fields to the table, so each stored field must have a default, while extra
		// members in the table go unnoticed. Classes without fields only need the table to exist.
		for (int32 i = 0; i < binding->m_nFieldCount; ++i)
			EXPECT_NE(const_cast<KeyValues3*>(table)->FindMemberNoHint(binding->m_pFields[i].m_pszName), nullptr)
				<< binding->m_pFields[i].m_pszName;
	}
	// The graph instance names its domain and has neither fields nor class defaults.
	const SchemaClassBinding* instance = Cell("CPulseGraphInstance_SmartPropEval");
	ASSERT_NE(instance, nullptr);
	EXPECT_STREQ(instance->GetModuleName(), "smartprops");
	EXPECT_STREQ(static_cast<const char*>(instance->FindMetadata("MPropertyFriendlyName", SCHEMA_WALK_CLASS_ONLY)), "Smart Prop");
	EXPECT_STREQ(static_cast<const char*>(instance->FindMetadata("MPropertyDescription", SCHEMA_WALK_CLASS_ONLY)),
		"Experimental - please ignore");
	EXPECT_EQ(instance->m_nFieldCount, 0);
	// Checked on the class itself, in contrast to the cells above, each of which must have this
	// key.
	EXPECT_FALSE(instance->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY));
	EXPECT_STREQ(static_cast<const char*>(Cell("CSmartPropPulse_FitOnLine")->FindMetadata("MPropertyDescription", SCHEMA_WALK_CLASS_ONLY)),
		"An element which fits one or more instances of a set of choices on to a line.");
	EXPECT_STREQ(static_cast<const char*>(Cell("CSmartPropPulse_Group")->FindMetadata("MPropertyDescription", SCHEMA_WALK_CLASS_ONLY)), "");
}

// Each cell is saved through its schema and loaded into a second object, so a member missing from
// the schema would keep its constructor value and show up as a difference.
TEST(SmartPropPulseCellSchema, SchemaTransferRoundTripKeepsTheCellMembers)
{
	CSmartPropPulse_CreateSizer sizer;
	// This member belongs to the runtime's cell base, so its return shows that the transfer covers
	// inherited fields too.
	sizer.m_nEditorNodeID = 41;
	sizer.m_Name.Set("door width");
	// One minimum and one maximum on different axes are set, so a swap between neighbouring flags
	// or between axes changes the result.
	sizer.m_bHACK_ProvideResultMaxX = true;
	sizer.m_bHACK_ProvideResultMinZ = true;
	KeyValues3 sizerKv;
	CUtlString error;
	ASSERT_TRUE(SaveKV3Object(&sizer, &sizerKv, &error)) << error.Get();
	EXPECT_STREQ(sizerKv.GetMemberString("m_Name"), "door width");
	EXPECT_TRUE(sizerKv.GetMemberBool("m_bHACK_ProvideResultMaxX"));
	EXPECT_FALSE(sizerKv.GetMemberBool("m_bHACK_ProvideResultMinX"));
	CSmartPropPulse_CreateSizer sizerBack;
	ASSERT_TRUE(LoadKV3ObjectInPlace(&sizerKv, &sizerBack, &error)) << error.Get();
	EXPECT_EQ(sizerBack.m_nEditorNodeID, 41);
	EXPECT_STREQ(sizerBack.m_Name.Get(), "door width");
	// All six flags are compared at once in the order min X, max X, min Y, max Y, min Z, max Z,
	// which puts the two set ones at positions 1 and 4. The extra parentheses keep the commas in
	// the braces from splitting the macro's arguments.
	EXPECT_EQ((std::vector<bool>{sizerBack.m_bHACK_ProvideResultMinX, sizerBack.m_bHACK_ProvideResultMaxX,
				  sizerBack.m_bHACK_ProvideResultMinY, sizerBack.m_bHACK_ProvideResultMaxY,
				  sizerBack.m_bHACK_ProvideResultMinZ, sizerBack.m_bHACK_ProvideResultMaxZ}),
		(std::vector<bool>{false, true, false, false, true, false}));

	// A selector: the enum member travels by enumerator name (a number when it has none), the list as an array.
	for (int32 shape : {3, 9})
	{
		SCOPED_TRACE(shape);
		CSmartPropPulse_PickOneSelector pick;
		pick.m_HandleShape = shape;
		KeyValues3 pickKv;
		ASSERT_TRUE(SaveKV3Object(&pick, &pickKv, &error)) << error.Get();
		if (shape == 3)
			EXPECT_STREQ(pickKv.GetMemberString("m_HandleShape"), "DIAMOND");
		else
			EXPECT_EQ(pickKv.GetMemberInt("m_HandleShape"), 9);
		// The list was left as constructed, yet its member must still be written.
		ASSERT_NE(pickKv.FindMemberNoHint("m_OutflowList"), nullptr);
		CSmartPropPulse_PickOneSelector pickBack;
		// Set to a value that neither pass uses, so the final check can succeed only if the load
		// wrote the member.
		pickBack.m_HandleShape = 0;
		ASSERT_TRUE(LoadKV3ObjectInPlace(&pickKv, &pickBack, &error)) << error.Get();
		EXPECT_EQ(pickBack.m_HandleShape, shape);
	}

	// The path cell's name.
	CSmartPropPulse_PlaceOnPath path;
	path.m_PathName.Set("fence line");
	KeyValues3 pathKv;
	ASSERT_TRUE(SaveKV3Object(&path, &pathKv, &error)) << error.Get();
	CSmartPropPulse_PlaceOnPath pathBack;
	ASSERT_TRUE(LoadKV3ObjectInPlace(&pathKv, &pathBack, &error)) << error.Get();
	EXPECT_STREQ(pathBack.m_PathName.Get(), "fence line");
}

TEST(SmartPropPulseCellSchema, SchemaTransferReadsAndWritesTheCellsOwnStoredForm)
{
	// The cell's own Save and the schema transfer write the same members, so each reads what the other wrote.
	CSmartPropPulse_CreateSizer sizer;
	sizer.m_nEditorNodeID = 6;
	sizer.m_Name.Set("shelf");
	sizer.m_bHACK_ProvideResultMinY = true;
	KeyValues3 byCell;
	// The cell's Save writes its members into the current value, so that value is made a table
	// first.
	byCell.SetToEmptyTable();
	CKV3TransferSaveContext save;
	// Makes byCell the value that Save writes to. Each push is matched by a pop, and the context's
	// state is checked after that, before the result is used.
	save.PushValue(&byCell);
	sizer.Save(&save);
	save.PopValue();
	ASSERT_TRUE(save.IsOk());
	CUtlString error;
	CSmartPropPulse_CreateSizer bySchema;
	// First direction: written by the cell's own Save, read through the schema.
	ASSERT_TRUE(LoadKV3ObjectInPlace(&byCell, &bySchema, &error)) << error.Get();
	EXPECT_EQ(bySchema.m_nEditorNodeID, 6);
	EXPECT_STREQ(bySchema.m_Name.Get(), "shelf");
	EXPECT_TRUE(bySchema.m_bHACK_ProvideResultMinY);
	EXPECT_FALSE(bySchema.m_bHACK_ProvideResultMaxY);

	// Second direction, with another cell: written through the schema, read by the cell's own
	// Load.
	CSmartPropPulse_CreateLocator locator;
	locator.m_LocatorName.Set("hinge");
	KeyValues3 schemaKv;
	ASSERT_TRUE(SaveKV3Object(&locator, &schemaKv, &error)) << error.Get();
	CSmartPropPulse_CreateLocator fromSchema;
	CKV3TransferLoadContext load;
	load.PushValue(&schemaKv);
	fromSchema.Load(&load);
	load.PopValue();
	ASSERT_TRUE(load.IsOk());
	EXPECT_STREQ(fromSchema.m_LocatorName.Get(), "hinge");
}
