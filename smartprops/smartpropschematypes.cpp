// The module's opaque types with their editors, its enum attribute classes, and the lookup of the class tables.
#include "smartpropschematypes.h"

#include "smartpropschemalists.h"

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/strtools_text.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemasystem.h>

#include <cstring>

namespace
{
// The editors of the types the schema system cannot look into: the evaluated attributes and the variable values.
// Every evaluated attribute has the layout of the attribute base, whatever it evaluates to; the variable value of
// the editor table is no member of this program, so it has no size.
struct OpaqueEditor_t
{
	// Compared as text in DeclareOpaque, so it must match exactly the name a type is declared
	// under.
	const char* m_pszType;
	int32 m_nSize;
	int32 m_nAlignment;
	SchemaMetadataEntryData_t m_Editor[2]; // MPropertyCustomEditor, then an optional second entry
	// Tells how many of the two slots in m_Editor are filled; a row with one editor leaves the
	// second slot zeroed.
	int32 m_nCount;
};

// SmartPropFieldTypeOf declares many of the same names with sizeof(T). An attribute class that
// added a member of its own would therefore be declared with two different sizes.
constexpr int32 kAttributeSize = int32(sizeof(CEvaluatedAttribute));
constexpr int32 kAttributeAlignment = int32(alignof(CEvaluatedAttribute));

// DeclareOpaque hands out pointers into these rows, so the table must keep static storage.
// CSmartPropAttributeMaterialGroup is the one row with a second entry.
const OpaqueEditor_t k_OpaqueEditors[] = {
	{"CSmartPropAttributeString", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(string)"}}, 1},
	{"CSmartPropAttributeMaterialGroup", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(MaterialGroup)"}, {"MPropertyCustomFGDType", "string"}}, 2},
	{"CSmartPropAttributeSurfaceProperty", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(SurfaceProperty)"}}, 1},
	{"CSmartPropAttributeModelName", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(model)"}}, 1},
	{"CSmartPropAttributeMaterialName", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(material)"}}, 1},
	{"CSmartPropAttributeLocatorName", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(locator)"}}, 1},
	{"CSmartPropAttributeStateName", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(savedState)"}}, 1},
	{"CSmartPropAttributeBool", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(bool)"}}, 1},
	{"CSmartPropAttributeInt", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(integer)"}}, 1},
	{"CSmartPropAttributeFloat", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(float)"}}, 1},
	{"CSmartPropAttributeVector2D", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(vector2)"}}, 1},
	{"CSmartPropAttributeVector", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(vector3)"}}, 1},
	{"CSmartPropAttributeVector4D", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(vector4)"}}, 1},
	{"CSmartPropAttributeColor", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(color)"}}, 1},
	{"CSmartPropAttributeAngles", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(angles)"}}, 1},
	{"CSmartPropAttributeVariableValue", kAttributeSize, kAttributeAlignment,
		{{"MPropertyCustomEditor", "SmartPropAttributeEditor(VariableValue)"}}, 1},
	{"CSmartPropVariableValue", 0, 1, {{"MPropertyCustomEditor", "SmartPropVariableValueEditor()"}}, 1},
	{"CSmartPropVariableComparison", int32(sizeof(CSmartPropVariableComparison)),
		int32(alignof(CSmartPropVariableComparison)),
		{{"MPropertyCustomEditor", "SmartPropVariableValueEditor( comparison )"}}, 1},
};

// The enum attribute classes: members of the module without fields, made only as members of other classes.
struct EnumAttributeClass_t
{
	// Must be spelled like the class given to SMARTPROP_ENUM_ATTRIBUTE_NAME in the header, which
	// turns the class name into the lookup text. A mismatch makes SmartPropEnumAttributeClass
	// return null for that member type.
	const char* m_pszName;
	const char* m_pszEditor;
	int32 m_nSize;
	int32 m_nAlignment;
};

// The enum in the editor text cannot be derived from the class name:
// CSmartPropAttributeGridOriginMode edits SmartPropGridOriginBasis_t, and
// CSmartPropAttributePickMode edits PickMode_t without the prefix. Each row therefore spells out
// both.
const EnumAttributeClass_t k_EnumAttributeClasses[] = {
	{"CSmartPropAttributeCoordinateSpace", "SmartPropAttributeEditor(enum:SmartPropSpace_t)",
		int32(sizeof(CSmartPropAttributeCoordinateSpace)), int32(alignof(CSmartPropAttributeCoordinateSpace))},
	{"CSmartPropAttributeDirection", "SmartPropAttributeEditor(enum:SmartPropDirection_t)",
		int32(sizeof(CSmartPropAttributeDirection)), int32(alignof(CSmartPropAttributeDirection))},
	{"CSmartPropAttributeDistributionMode", "SmartPropAttributeEditor(enum:SmartPropDistributionMode_t)",
		int32(sizeof(CSmartPropAttributeDistributionMode)), int32(alignof(CSmartPropAttributeDistributionMode))},
	{"CSmartPropAttributeRadiusPlacementMode", "SmartPropAttributeEditor(enum:SmartPropRadiusPlacementMode_t)",
		int32(sizeof(CSmartPropAttributeRadiusPlacementMode)), int32(alignof(CSmartPropAttributeRadiusPlacementMode))},
	{"CSmartPropAttributeChoiceSelectionMode", "SmartPropAttributeEditor(enum:SmartPropChoiceSelectionMode_t)",
		int32(sizeof(CSmartPropAttributeChoiceSelectionMode)), int32(alignof(CSmartPropAttributeChoiceSelectionMode))},
	{"CSmartPropAttributeColorSelectionMode", "SmartPropAttributeEditor(enum:SmartPropColorSelectionMode_t)",
		int32(sizeof(CSmartPropAttributeColorSelectionMode)), int32(alignof(CSmartPropAttributeColorSelectionMode))},
	{"CSmartPropAttributePathPositions", "SmartPropAttributeEditor(enum:SmartPropPathPositions_t)",
		int32(sizeof(CSmartPropAttributePathPositions)), int32(alignof(CSmartPropAttributePathPositions))},
	{"CSmartPropAttributeScaleMode", "SmartPropAttributeEditor(enum:ScaleMode_t)",
		int32(sizeof(CSmartPropAttributeScaleMode)), int32(alignof(CSmartPropAttributeScaleMode))},
	{"CSmartPropAttributePickMode", "SmartPropAttributeEditor(enum:PickMode_t)",
		int32(sizeof(CSmartPropAttributePickMode)), int32(alignof(CSmartPropAttributePickMode))},
	{"CSmartPropAttributeGridPlacementMode", "SmartPropAttributeEditor(enum:SmartPropGridPlacementMode_t)",
		int32(sizeof(CSmartPropAttributeGridPlacementMode)), int32(alignof(CSmartPropAttributeGridPlacementMode))},
	{"CSmartPropAttributeGridOriginMode", "SmartPropAttributeEditor(enum:SmartPropGridOriginBasis_t)",
		int32(sizeof(CSmartPropAttributeGridOriginMode)), int32(alignof(CSmartPropAttributeGridOriginMode))},
	{"CSmartPropAttributeTraceNoHit", "SmartPropAttributeEditor(enum:TraceNoHitResult_t)",
		int32(sizeof(CSmartPropAttributeTraceNoHit)), int32(alignof(CSmartPropAttributeTraceNoHit))},
	{"CSmartPropAttributeApplyColorMode", "SmartPropAttributeEditor(enum:ApplyColorMode_t)",
		int32(sizeof(CSmartPropAttributeApplyColorMode)), int32(alignof(CSmartPropAttributeApplyColorMode))},
};
// Also sizes the array of built bindings, so row i and binding i always belong together when a row
// is added.
constexpr int32 kEnumAttributeClassCount = int32(sizeof(k_EnumAttributeClasses) / sizeof(k_EnumAttributeClasses[0]));

const SchemaClassBinding* BuildEnumAttributeClass(const EnumAttributeClass_t& row)
{
	CSchemaClassBuilder builder(row.m_pszName, row.m_nSize, row.m_nAlignment, nullptr, false);
	builder.SetFlags(0, SCHEMA_CF_ALLOW_ALLOC); // made only as a member of another class
	builder.SetModuleName(SMARTPROP_SCHEMA_MODULE);
	// No field rows are added, so the custom editor is what describes the value to an editor.
	builder.AddMetadata({SCHEMA_META("MPropertyCustomEditor", row.m_pszEditor)});
	return builder.Finish();
}

// Every opaque type of this file is declared through here, so an editor row is attached no matter
// which caller asks for the type first.
const CSchemaType* DeclareOpaque(const char* name, int32 size, int32 alignment, SchemaAtomicRole_t role = SCHEMA_ATOMIC_ROLE_NONE)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	decl.m_nRole = role;
	// Names without a row, such as "Vector" or the resource handles, leave the loop with no
	// metadata set.
	for (const OpaqueEditor_t& row : k_OpaqueEditors)
	{
		if (std::strcmp(row.m_pszType, name) == 0)
		{
			// Points into the static table, so no copy has to be kept alive alongside the
			// declaration.
			decl.m_pMetadata = row.m_Editor;
			decl.m_nMetadataCount = row.m_nCount;
			break;
		}
	}
	// The same name can arrive more than once, for instance "Vector" from
	// DeclareSmartPropSchemaTypes and from SmartPropFieldTypeOf<Vector>. Each request must
	// therefore carry the same size and alignment.
	return SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
}

// Function addresses only: bindings built while other files are still being initialised find every table.
const SchemaFieldTableListFn k_TableLists[] = {
	&GetSmartPropElementSchemaTables,
	&GetSmartPropOperationSchemaTables,
	&GetSmartPropLayoutSchemaTables,
	&GetSmartPropPulseSchemaTables,
};
} // namespace

const CSchemaType* SmartPropOpaqueType(const char* name, int32 size, int32 alignment)
{
	// Gives the header's templates a way to DeclareOpaque, which is local to this file; the role
	// stays at its default of none.
	return DeclareOpaque(name, size, alignment);
}

const SchemaClassBinding* SmartPropEnumAttributeClass(const char* name)
{
	// Zeroed before any code runs, so the initialiser below can fill it even when the first call
	// comes from another file's static initialisation.
	static const SchemaClassBinding* s_Classes[kEnumAttributeClassCount] = {};
	// The language runs this initialiser once, even with several threads calling, and the first
	// call builds all 13 classes whatever name it asks for. Nothing inside may call this function
	// again, since re-entering a local static's initialisation is undefined.
	static const bool s_bBuilt = [] {
		for (int32 i = 0; i < kEnumAttributeClassCount; ++i)
			s_Classes[i] = BuildEnumAttributeClass(k_EnumAttributeClasses[i]);
		return true;
	}();
	(void)s_bBuilt;
	for (int32 i = 0; i < kEnumAttributeClassCount; ++i)
	{
		// A null name matches no row and returns null, but only after the classes have been built;
		// DeclareSmartPropSchemaTypes relies on that.
		if (name && std::strcmp(k_EnumAttributeClasses[i].m_pszName, name) == 0)
			return s_Classes[i];
	}
	return nullptr;
}

void DeclareSmartPropSchemaTypes()
{
	// The value types every module declares the same way, then the editors of the opaque types.
	DeclareOpaque("Vector", 12, 4);
	// The sizes are written as numbers here, while SmartPropFieldTypeOf passes sizeof(T) for the
	// same names, so the two must agree. Two components of 4 bytes make the 8 of Vector2D, and
	// four make the 16 of Vector4D.
	DeclareOpaque("Vector2D", 8, 4);
	DeclareOpaque("Vector4D", 16, 4);
	DeclareOpaque("QAngle", 12, 4);
	// Four single-byte channels, hence an alignment of 1 where the other value types have 4.
	DeclareOpaque("Color", 4, 1);
	// DeclareOpaque finds each row again by its name and attaches the editor, so only the layout
	// is passed on. CSmartPropVariableValue goes in with size 0 and alignment 1.
	for (const OpaqueEditor_t& row : k_OpaqueEditors)
		DeclareOpaque(row.m_pszType, row.m_nSize, row.m_nAlignment);
	// Called for its side effect: the null name finds nothing, but the call builds the enum
	// attribute classes.
	SmartPropEnumAttributeClass(nullptr);
}

const CSchemaType* SmartPropModelNameType()
{
	// The text is the type's identity in the global scope, including the spaces inside the angle
	// brackets, so a changed space would declare a different type.
	return DeclareOpaque("CResourceNameTyped< CWeakHandle< InfoForResourceTypeCModel > >", int32(sizeof(CResourceNameTyped)),
		int32(alignof(CResourceNameTyped)));
}

const CSchemaType* SmartPropMaterialNameType()
{
	// Has the same size and alignment as the model name, because CResourceNameTyped is the C++
	// type behind all three resource names; only the text tells them apart.
	return DeclareOpaque("CResourceNameTyped< CWeakHandle< InfoForResourceTypeIMaterial2 > >",
		int32(sizeof(CResourceNameTyped)), int32(alignof(CResourceNameTyped)));
}

const CSchemaType* SmartPropSmartPropNameType()
{
	return DeclareOpaque("CResourceNameTyped< CWeakHandle< InfoForResourceTypeCSmartProp > >",
		int32(sizeof(CResourceNameTyped)), int32(alignof(CResourceNameTyped)));
}

const CSchemaType* SmartPropPulseGraphHandleType()
{
	// Declared with the size of a plain pointer, unlike the smart prop handle below, which takes
	// its layout from ResourceHandle_t. A member using either getter must have the matching
	// layout.
	return DeclareOpaque("CStrongHandle< InfoForResourceTypeIPulseGraphDef >", int32(sizeof(void*)), int32(alignof(void*)),
		SCHEMA_ATOMIC_ROLE_STRONG_HANDLE);
}

const CSchemaType* SmartPropSmartPropHandleType()
{
	// The role has to be passed explicitly, since DeclareOpaque would otherwise declare the handle
	// with no role.
	return DeclareOpaque("CStrongHandle< InfoForResourceTypeCSmartProp >", int32(sizeof(ResourceHandle_t)),
		int32(alignof(ResourceHandle_t)), SCHEMA_ATOMIC_ROLE_STRONG_HANDLE);
}

const SchemaClassBinding* SmartPropPulseRecordClass(const char* name)
{
	// The runtime declares its records with its base cells; a reader may ask before anything else linked them.
	LinkPulseBaseCells();
	// The header's record types call this through m_pfnClass, so linking and lookup wait until the
	// class is asked for and do not happen when the field type is made.
	return FindPulseSchemaClass(name);
}

const SmartPropSchemaTable_t* FindSmartPropSchemaTable(const char* className)
{
	// Searches the four family lists by class name. The lists are reached through functions, so a
	// lookup works even before the globals of their files are initialised.
	return FindSchemaFieldTable(k_TableLists, SCHEMA_ROW_COUNT(k_TableLists), className);
}

const SchemaFieldTableListFn* GetSmartPropSchemaTableLists(int32* count)
{
	*count = SCHEMA_ROW_COUNT(k_TableLists);
	// The array is static, so the pointer stays valid for the whole run, and the count written
	// above is 4, one for each family. The count pointer must not be null.
	return k_TableLists;
}

void AddSmartPropSchemaTable(CSchemaClassBuilder& builder, const char* className)
{
	// Set before the lookup, so a class without a table still belongs to the module.
	builder.SetModuleName(SMARTPROP_SCHEMA_MODULE);
	// SMARTPROP_BEGIN_CLASS places this call right after the binding is opened, so the table's
	// rows go in ahead of whatever the class body adds, such as the metadata of CSmartPropRoot.
	// Without a table no rows are added and the binding carries on.
	if (const SmartPropSchemaTable_t* table = FindSmartPropSchemaTable(className))
		builder.AddFieldRows(table->m_pRows, table->m_nRows);
}
