// The schema descriptions of the smart-prop classes: a reader that walks a class's registered fields finds every
// stored member with its offset, type and editor metadata, in stored order; the opaque types carry their editors,
// the enum attribute classes are in the module, and every class is in the module "smartprops".
#include "smartpropschema.h"

#include <appframework/moduleexports.h>
#include <gamedata/fgdfromschema.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropdeformers.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropfilters.h>
#include <smartprops/smartpropfitonline.h>
#include <smartprops/smartproplayoutgrid.h>
#include <smartprops/smartproplinefitting.h>
#include <smartprops/smartpropmodelentity.h>
#include <smartprops/smartpropoperations.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproppickone.h>
#include <smartprops/smartproppulsecriteriaclasses.h>
#include <smartprops/smartpropplaceinsphere.h>
#include <smartprops/smartpropplaceonpath.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproproot.h>

#include <string>
#include <vector>

namespace
{
// Lookups by name in these tests go through this one scope, which the schema system hands out. The
// pointer is borrowed; nothing here releases it.
CSchemaSystemTypeScope* Scope()
{
	return SchemaSystem()->GlobalTypeScope();
}

// One record type serves both sides of the comparison: the schema walk and the stored-form walk
// each fill a vector of it, so two descriptions of a class can be compared index by index.
struct WalkedField_t
{
	std::string m_Name;
	int32 m_nOffset;
};

// Every field of the class and its bases, bases first: the order in which the class stores its members.
std::vector<WalkedField_t> WalkFields(const SchemaClassBinding* binding)
{
	// The order of the result matters as much as its content. Callers compare it with lists that
	// put base members ahead of the class's own, so sorting or grouping the fields here would
	// break them. A class with no fields at all gives an empty vector.
	std::vector<WalkedField_t> out;
	for (SchemaFieldIterator it(binding, 4); it.IsValid(); it.Next())
		out.push_back({it.GetFieldName(), it.GetFieldOffset()});
	return out;
}

// The member list an operation's stored form walks (VisitMembers), with each member's offset in the object.
struct MemberRecorder_t
{
	// This must be the start of the very object whose VisitMembers is called. The offsets below
	// are address differences, so another instance would give meaningless numbers.
	const void* m_pObject;
	std::vector<WalkedField_t> m_Members;
	template <class T>
	void operator()(const char* name, T& member)
	{
		// The member has to arrive by reference, because its address is what gets measured. Both
		// addresses are cast to const char* so the difference counts bytes: a member that starts
		// 16 bytes into the object yields 16.
		m_Members.push_back({name, int32(reinterpret_cast<const char*>(&member) - static_cast<const char*>(m_pObject))});
	}
};

// Compares two independent descriptions of one class, the member list its stored form visits and
// the field list its schema binding holds. T has to be default constructible and offer
// VisitMembers, Schema_StaticBinding and an accessible m_bEnabled.
template <class T>
void ExpectFieldsFollowTheStoredMembers()
{
	T object;
	// The recorder starts with m_bEnabled already entered, ahead of whatever VisitMembers reports.
	// The schema walk is therefore expected to give m_bEnabled at index 0, and the first visited
	// member at index 1.
	MemberRecorder_t recorder{&object, {{"m_bEnabled", int32(reinterpret_cast<const char*>(&object.m_bEnabled) -
														   reinterpret_cast<const char*>(&object))}}};
	object.VisitMembers(recorder);
	const std::vector<WalkedField_t> fields = WalkFields(T::Schema_StaticBinding());
	const char* name = T::Schema_StaticBinding()->m_pszName;
	// A mismatch in length leaves this function at once, which keeps the loop from indexing past
	// the end of the shorter vector. Only this class is cut short: the caller goes on to the next
	// type.
	ASSERT_EQ(fields.size(), recorder.m_Members.size()) << name;
	for (std::size_t i = 0; i < fields.size(); ++i)
	{
		EXPECT_EQ(fields[i].m_Name, recorder.m_Members[i].m_Name) << name << " field " << i;
		// Name and offset are checked apart, because a field can have the right name at the right
		// place in the list and still point at other bytes of the object. A reader going by the
		// offset would then touch a neighbouring member.
		EXPECT_EQ(fields[i].m_nOffset, recorder.m_Members[i].m_nOffset) << name << " " << fields[i].m_Name;
	}
}

// The fold over the comma operator calls the check once per type, from left to right, and an empty
// list does nothing. Each class name is part of the failure text, so one run can report several
// classes.
template <class... T>
void ExpectEveryOperation()
{
	(ExpectFieldsFollowTheStoredMembers<T>(), ...);
}

// Finds a field by the names of its class and itself. The search stays within the named class, so
// an inherited field has to be asked of the class that declares it: m_bIgnoreToolMaterials is
// looked up in CSmartPropOperation_Trace, not in CSmartPropOperation_TraceToPoint.
const SchemaClassFieldData_t* Field(const char* className, const char* fieldName)
{
	const SchemaClassBinding* binding = Scope()->FindDeclaredClass(className);
	// Null means either that the class is unknown to the scope or that the class does not declare
	// the field. Callers that need to tell the two apart must look the class up themselves.
	return binding ? binding->FindField(fieldName, SCHEMA_WALK_CLASS_ONLY, nullptr) : nullptr;
}

// Packs the count and the pointer into the form the metadata lookups take. The entries are not
// copied, and the field is dereferenced without a test, so callers first assert that it is not
// null.
SchemaMetadataSetData_t MetadataOf(const SchemaClassFieldData_t* field)
{
	return {field->m_nMetadataCount, field->m_pMetadata};
}
} // namespace

TEST(SmartPropSchemaFields, OperationFieldsAreTheStoredMembersInStoredOrder)
{
	// The list is kept by hand, so a new operation class is covered once it is added here. Types
	// are named exactly as declared, since the compiler resolves them.
	ExpectEveryOperation<CSmartPropOperation_Translate, CSmartPropOperation_Rotate, CSmartPropOperation_Scale,
		CSmartPropOperation_SetPosition, CSmartPropOperation_SetOrientation, CSmartPropOperation_ResetRotation,
		CSmartPropOperation_ResetScale, CSmartPropOperation_RotateTowards, CSmartPropOperation_RigidDeformation,
		CSmartPropOperation_RandomOffset, CSmartPropOperation_RandomRotation, CSmartPropOperation_RandomScale,
		CSmartPropOperation_TraceInDirection, CSmartPropOperation_TraceToPoint, CSmartPropOperation_TraceToLine,
		CSmartPropOperation_CreateLocator, CSmartPropOperation_CreateRotator, CSmartPropOperation_CreateSizer,
		CSmartPropOperation_SaveState, CSmartPropOperation_RestoreState, CSmartPropOperation_SavePosition,
		CSmartPropOperation_SaveDirection, CSmartPropOperation_SaveScale, CSmartPropOperation_SaveSurfaceNormal,
		CSmartPropOperation_SaveColor, CSmartPropOperation_SetVariable, CSmartPropOperation_ComputeDotProduct3D,
		CSmartPropOperation_ComputeCrossProduct3D, CSmartPropOperation_ComputeDistance3D,
		CSmartPropOperation_ComputeVectorBetweenPoints3D, CSmartPropOperation_ComputeNormalizedVector3D,
		CSmartPropOperation_ComputeProjectVector3D, CSmartPropOperation_MaterialOverride,
		CSmartPropOperation_MaterialTint, CSmartPropOperation_SetTintColor, CSmartPropOperation_RandomColorTintColor,
		CSmartPropOperation_SetMateraialGroupChoice>();
}

// Compares names and their order but not offsets, which makes it weaker than the operation test;
// these classes are checked against lists written out here instead of against VisitMembers.
TEST(SmartPropSchemaFields, LayoutAndElementFieldsWalkInStoredOrder)
{
	struct Case_t
	{
		const SchemaClassBinding* m_pBinding;
		std::vector<std::string> m_Fields; // after the element base and, for layouts, the group's children
	};
	// The five fields of the element base come first in the walk of every class in the table.
	// Keeping them in one list means that a change to the base is made here once and not in each
	// row.
	const std::vector<std::string> element = {"m_nElementID", "m_bEnabled", "m_sLabel", "m_SelectionCriteria", "m_Modifiers"};
	// A row holds what follows the base. Classes built on the group begin with m_Children, while
	// the model, prop and nested smart-prop elements have no children and start with their own
	// first member.
	const Case_t cases[] = {
		{CSmartPropElement_Group::Schema_StaticBinding(), {"m_Children"}},
		{CSmartPropElement_Layout2DGrid::Schema_StaticBinding(),
			{"m_Children", "m_flWidth", "m_flLength", "m_bVerticalLength", "m_GridArrangement", "m_GridOriginMode",
				"m_nCountW", "m_nCountL", "m_flSpacingWidth", "m_flSpacingLength", "m_bAlternateShift",
				"m_flAlternateShiftWidth", "m_flAlternateShiftLength"}},
		{CSmartPropElement_MidpointDeformer::Schema_StaticBinding(),
			{"m_Children", "m_bDeformationEnabled", "m_vStart", "m_vEnd", "m_fRadius", "m_bContinuousSpline", "m_vOffset",
				"m_vAngles", "m_vScale", "m_fFalloff", "m_OutputVariable"}},
		{CSmartPropElement_PickOne::Schema_StaticBinding(),
			{"m_Children", "m_SelectionMode", "m_SpecificChildIndex", "m_OutputChoiceVariableName", "m_bConfigurable",
				"m_vHandleOffset", "m_HandleColor", "m_HandleSize", "m_HandleShape"}},
		{CSmartPropElement_PlaceOnPath::Schema_StaticBinding(),
			{"m_Children", "m_PathName", "m_flSpacing", "m_flOffsetAlongPath", "m_vPathOffset", "m_PathSpace",
				"m_bUseFixedUpDirection", "m_bUseProjectedDistance", "m_vUpDirection", "m_UpDirectionSpace",
				"m_DefaultPathInWorldSpace", "m_DefaultPath"}},
		{CSmartPropElement_PropPhysics::Schema_StaticBinding(),
			{"m_sModelName", "m_MaterialGroupName", "m_bCastShadows", "m_bForceStatic", "m_nDeformableAttachmentMode",
				"m_nDeformableOrientationMode", "m_bStartAsleep"}},
		{CSmartPropElement_Model::Schema_StaticBinding(),
			{"m_sModelName", "m_MaterialGroupName", "m_bDetailObject", "m_vModelScale", "m_flUniformModelScale",
				"m_nLodLevel", "m_SurfacePropertyOverride", "m_nDetailObjectFadeLevel", "m_bCastShadows",
				"m_bRigidDeformation", "m_bDisableDynamicDeformable"}},
		{CSmartPropElement_SmartProp::Schema_StaticBinding(), {"m_sSmartProp", "m_bLocalEvaluationState"}},
	};
	for (const Case_t& c : cases)
	{
		// Starts from a fresh copy, so one case cannot leave names behind for the next. For
		// CSmartPropElement_SmartProp the five base names plus m_sSmartProp and
		// m_bLocalEvaluationState make seven; for CSmartPropElement_Layout2DGrid five plus
		// thirteen make eighteen.
		std::vector<std::string> expected = element;
		expected.insert(expected.end(), c.m_Fields.begin(), c.m_Fields.end());
		std::vector<std::string> walked;
		for (const WalkedField_t& f : WalkFields(c.m_pBinding))
			walked.push_back(f.m_Name);
		// Comparing whole vectors checks count, names and order in one step, and a failure prints
		// both lists.
		EXPECT_EQ(walked, expected) << c.m_pBinding->m_pszName;
	}
	// A walk of the root finds its members without a base.
	std::vector<std::string> root;
	// The root is handled outside the table because the loop above puts the element's five names
	// in front, and of those the root has only m_Modifiers, which here comes after m_Children.
	for (const WalkedField_t& f : WalkFields(CSmartPropRoot::Schema_StaticBinding()))
		root.push_back(f.m_Name);
	EXPECT_EQ(root, (std::vector<std::string>{"m_nContentVersion", "m_nMaxDepth", "m_Variables", "m_Choices", "m_Children",
						 "m_Modifiers", "m_hPulseGraph"}));
}

// Runs in two passes because a metadata value is an untyped pointer. The first table reads it as
// text and the second as an int32, so a new row has to go in the table that fits how its key
// stores the value; in the wrong one the bytes would be misread.
TEST(SmartPropSchemaFields, FieldsCarryTheirEditorMetadata)
{
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszField;
		const char* m_pszKey;
		const char* m_pszText; // null: the key carries no value
	};
	// Texts are compared character by character, so spacing counts: the LODLevel editor is written
	// with spaces inside its parentheses and the MaterialInSmartProp editor without. A field may
	// appear in several rows, as m_nElementID does, since it can carry several keys.
	const Case_t cases[] = {
		{"CSmartPropElement", "m_nElementID", "MZDataUniqueMonotonicInt", "_editor/next_element_id"},
		{"CSmartPropElement", "m_nElementID", "MPropertySuppressField", nullptr},
		{"CSmartPropElement", "m_bEnabled", "MZDataEnableKey", nullptr},
		{"CSmartPropElement", "m_sLabel", "MPropertyFriendlyName", "Label"},
		{"CSmartPropElement_Model", "m_nLodLevel", "MPropertyAttributeEditor", "SmartPropAttributeEditor( LODLevel )"},
		{"CSmartPropElement_Model", "m_flUniformModelScale", "MPropertySuppressExpr", "m_bDetailObject == false"},
		{"CSmartPropElement_Model", "m_sModelName", "MPropertyProvidesEditContextString", "ToolEditContext_ID_ZMDL"},
		{"CSmartPropElement_SmartProp", "m_sSmartProp", "MPropertyDescription",
			"Name of the target smart prop resource (.zsmart) to evaluate."},
		{"CSmartPropOperation_Translate", "m_vPosition", "MPropertyDescription",
			"Local space position translation to apply to the current transform"},
		{"CSmartPropOperation_Trace", "m_bIgnoreToolMaterials", "MPropertyGroupName", "Trace filtering"},
		{"CSmartPropOperation_TraceToPoint", "m_flTraceLength", "MPropertyReadonlyExpr", "m_bTraceAway == false"},
		{"CSmartPropOperation_CreateSizer", "m_OutputVariableMaxZ", "MPropertyGroupName", "Z-Axis Size"},
		{"CSmartPropOperation_CreateSizer", "m_OutputVariableMinY", "MPropertyAttributeEditor",
			"SmartPropItemNameEditor( Variable:Float )"},
		{"CSmartPropOperation_ComputeProjectVector3D", "m_CoordinateSpaceB", "MPropertyDescription",
			"Specifies the coordinate space of posivectortion B."},
		{"CSmartPropOperation_MaterialOverride", "m_MaterialReplacements", "MPropertyAutoExpandSelf", nullptr},
		{"CSmartPropOperation_SetMateraialGroupChoice", "m_VariableName", "MPropertyProvidesEditContextString",
			"ToolEditContext_ID_SmartProp_Variable"},
		{"CSmartPropMaterialReplacement", "m_OriginalMaterial", "MPropertyAttributeEditor",
			"SmartPropAttributeEditor(MaterialInSmartProp)"},
		{"CSmartPropElement_Layout2DGrid", "m_nCountW", "MPropertyAttributeRange", "1 64"},
		{"CSmartPropElement_Layout2DGrid", "m_flAlternateShiftLength", "MPropertySuppressExpr",
			"m_GridArrangement == FILL || m_bAlternateShift == false"},
		{"CSmartPropElement_FitOnLine", "m_nScaleMode", "MPropertyStartGroup", ""},
		{"CSmartPropElement_PickOne", "m_HandleShape", "MPropertyReadonlyExpr", "m_bConfigurable == false"},
		{"CSmartPropElement_ModelEntity", "m_nDeformableOrientationMode", "MPropertyGroupName", "Deformable Entity Settings"},
		{"CSmartPropSelectionCriteria_IsValid", "m_Expression", "MPropertyFriendlyName", "Valid When"},
		{"CSmartPropSelectionCriteria_PathPosition", "m_nNthPositionIndexOffset", "MPropertySuppressExpr",
			"( m_PlaceAtPositions == ALL ) || ( m_PlaceAtPositions == START_AND_END ) || ( m_PlaceAtPositions == "
			"CONTROL_POINTS )"},
		{"CSmartPropRoot", "m_hPulseGraph", "MPropertySuppressExpr", "!__IsSmartPropPulseActive"},
		{"CSmartPropVariable", "m_DisplayName", "MPropertyReadonlyExpr", "m_bExposeAsParameter == false"},
		{"CSmartPropVariable_SurfaceProperty", "m_DefaultValue", "MPropertyCustomFGDType", "surface_properties"},
		{"CSmartPropChoiceOption", "m_VariableValues", "MPropertyAttributeEditor", "SmartPropAttributeEditor(VariableValue)"},
		{"CSmartPropFilter_Expression", "m_Expression", "MPropertyAttributeEditor", "SmartPropAttributeEditor(expression)"},
	};
	for (const Case_t& c : cases)
	{
		const SchemaClassFieldData_t* field = Field(c.m_pszClass, c.m_pszField);
		// Stops the whole test at the first missing field, because the next line reads through the
		// pointer. Later rows are not checked in that run.
		ASSERT_NE(field, nullptr) << c.m_pszClass << "::" << c.m_pszField;
		// Fetches the entry and not just its value. A key without a value has an entry whose data
		// pointer is null, so asking for the value alone could not tell that case from a key that
		// is absent.
		const SchemaMetadataEntryData_t* entry = FindSchemaMetadataEntry(MetadataOf(field), c.m_pszKey);
		ASSERT_NE(entry, nullptr) << c.m_pszClass << "::" << c.m_pszField << " " << c.m_pszKey;
		if (c.m_pszText)
			EXPECT_STREQ(static_cast<const char*>(entry->m_pData), c.m_pszText) << c.m_pszClass << "::" << c.m_pszField;
		else
			EXPECT_EQ(entry->m_pData, nullptr) << c.m_pszClass << "::" << c.m_pszField;
	}

	struct IntCase_t
	{
		const char* m_pszClass;
		const char* m_pszField;
		const char* m_pszKey;
		int32 m_nValue;
	};
	// Priorities can be negative, so the value is kept signed. The two MZDataPromoteField rows
	// differ on purpose in the table: 2 for the element's m_Modifiers and 1 for the group's
	// m_Children.
	const IntCase_t ints[] = {
		{"CSmartPropElement", "m_bEnabled", "MPropertySortPriority", 10},
		{"CSmartPropElement", "m_Modifiers", "MZDataPromoteField", 2},
		{"CSmartPropElement_Group", "m_Children", "MZDataPromoteField", 1},
		{"CSmartPropOperation_Trace", "m_bIgnoreCables", "MPropertySortPriority", -2},
		{"CSmartPropOperation_Trace", "m_nNoHitResult", "MPropertySortPriority", -1},
		{"CSmartPropVariable_Float", "m_flParamaterMaxValue", "MPropertySortPriority", -1},
	};
	for (const IntCase_t& c : ints)
	{
		const SchemaClassFieldData_t* field = Field(c.m_pszClass, c.m_pszField);
		ASSERT_NE(field, nullptr) << c.m_pszClass << "::" << c.m_pszField;
		// The plain value lookup is enough here, because each of these keys must carry a number; a
		// null result is a failure whether the key or its value is absent.
		const void* value = FindSchemaMetadata(MetadataOf(field), c.m_pszKey);
		ASSERT_NE(value, nullptr) << c.m_pszClass << "::" << c.m_pszField << " " << c.m_pszKey;
		// The data pointer leads to an int32 and is not itself the number, hence the dereference,
		// which relies on the assertion just above.
		EXPECT_EQ(*static_cast<const int32*>(value), c.m_nValue) << c.m_pszClass << "::" << c.m_pszField;
	}
}

// Checks category and name together, since the name alone does not tell a reader how to treat the
// field. Two attribute members show the difference: m_bEnabled has an atomic type, while
// m_CoordinateSpace has a declared class.
TEST(SmartPropSchemaFields, FieldTypesNameWhatTheMembersHold)
{
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszField;
		SchemaTypeCategory_t m_nCategory;
		const char* m_pszType;
	};
	const Case_t cases[] = {
		{"CSmartPropElement", "m_nElementID", SCHEMA_TYPE_BUILTIN, "int32"},
		{"CSmartPropElement", "m_bEnabled", SCHEMA_TYPE_ATOMIC, "CSmartPropAttributeBool"},
		{"CSmartPropElement", "m_sLabel", SCHEMA_TYPE_BUILTIN, "CUtlString"},
		{"CSmartPropElement_Model", "m_sModelName", SCHEMA_TYPE_ATOMIC, "CSmartPropAttributeModelName"},
		{"CSmartPropElement_Model", "m_nDetailObjectFadeLevel", SCHEMA_TYPE_DECLARED_ENUM, "SmartPropDetailFadeLevel_t"},
		{"CSmartPropElement_SmartProp", "m_sSmartProp", SCHEMA_TYPE_ATOMIC,
			"CResourceNameTyped< CWeakHandle< InfoForResourceTypeCSmartProp > >"},
		{"CSmartPropOperation_Translate", "m_CoordinateSpace", SCHEMA_TYPE_DECLARED_CLASS,
			"CSmartPropAttributeCoordinateSpace"},
		{"CSmartPropOperation_RandomColorTintColor", "m_Mode", SCHEMA_TYPE_DECLARED_ENUM, "ApplyColorMode_t"},
		{"CSmartPropOperation_RandomColorTintColor", "m_Gradient", SCHEMA_TYPE_ATOMIC, "CColorGradient"},
		{"CSmartPropFilter_VariableValue", "m_VariableComparison", SCHEMA_TYPE_ATOMIC, "CSmartPropVariableComparison"},
		{"CSmartPropVariable_Vector4D", "m_DefaultValue", SCHEMA_TYPE_ATOMIC, "Vector4D"},
		{"CSmartPropVariable_PickMode", "m_DefaultValue", SCHEMA_TYPE_DECLARED_ENUM, "PickMode_t"},
		{"CSmartPropRoot", "m_hPulseGraph", SCHEMA_TYPE_ATOMIC, "CStrongHandle< InfoForResourceTypeIPulseGraphDef >"},
	};
	for (const Case_t& c : cases)
	{
		const SchemaClassFieldData_t* field = Field(c.m_pszClass, c.m_pszField);
		ASSERT_NE(field, nullptr) << c.m_pszClass << "::" << c.m_pszField;
		ASSERT_NE(field->m_pType, nullptr);
		EXPECT_EQ(field->m_pType->GetCategory(), c.m_nCategory) << c.m_pszClass << "::" << c.m_pszField;
		// The name must match in full, including the spaces inside the angle brackets of template
		// types such as the resource handles.
		EXPECT_STREQ(field->m_pType->GetName(), c.m_pszType) << c.m_pszClass << "::" << c.m_pszField;
	}
	// Lists: of polymorphic pointers, of records, and of evaluated attributes.
	const CSchemaType* children = Field("CSmartPropElement_Group", "m_Children")->m_pType;
	// The element type is asked for after the category is known to be a collection. For m_Children
	// it is a pointer, and its class binding is that of the pointed-to base, CSmartPropElement,
	// whatever concrete elements the list holds. Bindings are compared by address.
	ASSERT_EQ(children->GetCategory(), SCHEMA_TYPE_ATOMIC_COLLECTION);
	EXPECT_EQ(children->GetElementType()->GetCategory(), SCHEMA_TYPE_POINTER);
	EXPECT_EQ(children->GetElementType()->GetClassBinding(), CSmartPropElement::Schema_StaticBinding());
	const CSchemaType* choices = Field("CSmartPropOperation_SetTintColor", "m_ColorChoices")->m_pType;
	ASSERT_EQ(choices->GetCategory(), SCHEMA_TYPE_ATOMIC_COLLECTION);
	EXPECT_EQ(choices->GetElementType()->GetClassBinding(), ColorChoice_t::Schema_StaticBinding());
	const CSchemaType* path = Field("CSmartPropElement_PlaceOnPath", "m_DefaultPath")->m_pType;
	ASSERT_EQ(path->GetCategory(), SCHEMA_TYPE_ATOMIC_COLLECTION);
	// The list's element is an atomic type, which the next test finds with FindAtomicType, so it
	// is identified by its name here and not by a class binding as in the two lists above.
	EXPECT_STREQ(path->GetElementType()->GetName(), "CSmartPropAttributeVector");
	// The accessor of that list works on the member: it grows the vector with default attributes.
	CSmartPropElement_PlaceOnPath element;
	ASSERT_NE(path->m_pfnCollectionOps, nullptr);
	// The accessor answers with an int64 for addresses and counts alike. Called with 6 and 3 it
	// returns the address of the vector itself, which is why the expected pointer goes through
	// intptr_t, and the vector then holds three elements. Called with 0 it returns the count, 3.
	EXPECT_EQ(path->m_pfnCollectionOps(6, &element.m_DefaultPath, 3, 0), int64(reinterpret_cast<intptr_t>(&element.m_DefaultPath)));
	EXPECT_EQ(element.m_DefaultPath.Count(), 3);
	EXPECT_EQ(path->m_pfnCollectionOps(0, &element.m_DefaultPath, 0, 0), 3);
}

TEST(SmartPropSchemaFields, OpaqueTypesCarryTheirEditors)
{
	// Registration comes before the lookups, so the test does not depend on another one having run
	// first. Two further tests make the same call on the same schema system, so it has to stay
	// repeatable.
	GetSmartPropSchemaRegistration()->Register(SchemaSystem(), 0, nullptr);
	struct Case_t
	{
		const char* m_pszType;
		const char* m_pszEditor;
	};
	const Case_t cases[] = {
		{"CSmartPropAttributeString", "SmartPropAttributeEditor(string)"},
		{"CSmartPropAttributeMaterialGroup", "SmartPropAttributeEditor(MaterialGroup)"},
		{"CSmartPropAttributeSurfaceProperty", "SmartPropAttributeEditor(SurfaceProperty)"},
		{"CSmartPropAttributeModelName", "SmartPropAttributeEditor(model)"},
		{"CSmartPropAttributeMaterialName", "SmartPropAttributeEditor(material)"},
		{"CSmartPropAttributeLocatorName", "SmartPropAttributeEditor(locator)"},
		{"CSmartPropAttributeStateName", "SmartPropAttributeEditor(savedState)"},
		{"CSmartPropAttributeBool", "SmartPropAttributeEditor(bool)"},
		{"CSmartPropAttributeInt", "SmartPropAttributeEditor(integer)"},
		{"CSmartPropAttributeFloat", "SmartPropAttributeEditor(float)"},
		{"CSmartPropAttributeVector2D", "SmartPropAttributeEditor(vector2)"},
		{"CSmartPropAttributeVector", "SmartPropAttributeEditor(vector3)"},
		{"CSmartPropAttributeVector4D", "SmartPropAttributeEditor(vector4)"},
		{"CSmartPropAttributeColor", "SmartPropAttributeEditor(color)"},
		{"CSmartPropAttributeAngles", "SmartPropAttributeEditor(angles)"},
		{"CSmartPropAttributeVariableValue", "SmartPropAttributeEditor(VariableValue)"},
		{"CSmartPropVariableValue", "SmartPropVariableValueEditor()"},
		{"CSmartPropVariableComparison", "SmartPropVariableValueEditor( comparison )"},
	};
	for (const Case_t& c : cases)
	{
		const CSchemaType* type = Scope()->FindAtomicType(c.m_pszType);
		ASSERT_NE(type, nullptr) << c.m_pszType;
		// FindMetadata gives null for an absent key. EXPECT_STREQ accepts a null pointer and
		// reports a mismatch, so a type without an editor fails its row and the loop carries on.
		EXPECT_STREQ(static_cast<const char*>(type->FindMetadata("MPropertyCustomEditor")), c.m_pszEditor) << c.m_pszType;
	}
	// This type carries a second key besides its editor, so it is checked outside the table, which
	// has room for one text per type.
	EXPECT_STREQ(static_cast<const char*>(Scope()->FindAtomicType("CSmartPropAttributeMaterialGroup")->FindMetadata(
					 "MPropertyCustomFGDType")),
		"string");
	// The field's own type is the one that carries the editor.
	EXPECT_EQ(Field("CSmartPropElement", "m_bEnabled")->m_pType, Scope()->FindAtomicType("CSmartPropAttributeBool"));
}

// These attribute types are looked up as declared classes, not as atomic types like those in the
// previous test. That agrees with the field-type test, which expects SCHEMA_TYPE_DECLARED_CLASS
// for m_CoordinateSpace.
TEST(SmartPropSchemaFields, EnumAttributeClassesAreModuleClassesWithTheirEditors)
{
	const char* const names[] = {"CSmartPropAttributeCoordinateSpace", "CSmartPropAttributeDirection",
		"CSmartPropAttributeDistributionMode", "CSmartPropAttributeRadiusPlacementMode",
		"CSmartPropAttributeChoiceSelectionMode", "CSmartPropAttributeColorSelectionMode",
		"CSmartPropAttributePathPositions", "CSmartPropAttributeScaleMode", "CSmartPropAttributePickMode",
		"CSmartPropAttributeGridPlacementMode", "CSmartPropAttributeGridOriginMode", "CSmartPropAttributeTraceNoHit",
		"CSmartPropAttributeApplyColorMode"};
	GetSmartPropSchemaRegistration()->Register(SchemaSystem(), 0, nullptr);
	for (const char* name : names)
	{
		const SchemaClassBinding* binding = Scope()->FindDeclaredClass(name);
		ASSERT_NE(binding, nullptr) << name;
		EXPECT_STREQ(binding->GetModuleName(), "smartprops");
		// The schema must refuse to allocate these classes, and their field count is zero, so a
		// reader that walks fields learns nothing about their content. The custom editor key is
		// what describes them to an editor.
		EXPECT_FALSE(binding->AllowsAllocation()) << name;
		EXPECT_EQ(binding->m_nFieldCount, 0);
		EXPECT_TRUE(binding->HasMetadata("MPropertyCustomEditor", SCHEMA_WALK_CLASS_ONLY)) << name;
	}
	// The loop establishes only that the key exists; this checks the full text for one class. The
	// enum named in it is SmartPropGridOriginBasis_t although the class is
	// CSmartPropAttributeGridOriginMode, so the enum cannot be derived from the class name.
	EXPECT_STREQ(static_cast<const char*>(Scope()->FindDeclaredClass("CSmartPropAttributeGridOriginMode")->FindMetadata(
					 "MPropertyCustomEditor", SCHEMA_WALK_CLASS_ONLY)),
		"SmartPropAttributeEditor(enum:SmartPropGridOriginBasis_t)");
}

// Checks the tables against the bindings in both directions: each field row must lead to a field
// of its class, and the number of such rows must equal the number of fields the class declares.
TEST(SmartPropSchemaFields, EveryTableDescribesAModuleClassAndOnlyItsMembers)
{
	int32 lists = 0;
	const SchemaFieldTableListFn* tables = GetSmartPropSchemaTableLists(&lists);
	// Without this floor the test would pass with no tables at all, because the loop would have
	// nothing to check. It is a lower bound and not an exact count, so adding a table does not
	// require a change here.
	ASSERT_GT(CountSchemaFieldTables(tables, lists), 90);
	for (int32 i = 0; i < CountSchemaFieldTables(tables, lists); ++i)
	{
		// Taken by reference because its address is compared below; a copy would never equal the
		// table that the lookup returns.
		const SmartPropSchemaTable_t& table = *GetSchemaFieldTable(tables, lists, i);
		const SchemaClassBinding* binding = Scope()->FindDeclaredClass(table.m_pszClass);
		ASSERT_NE(binding, nullptr) << table.m_pszClass;
		EXPECT_STREQ(binding->GetModuleName(), "smartprops") << table.m_pszClass;
		// The lookup by class name must lead back to this same table. If two tables named one
		// class, the lookup would return one of them and the comparison would fail for the other.
		EXPECT_EQ(FindSmartPropSchemaTable(table.m_pszClass), &table) << "a class has one table";
		int32 fields = 0;
		for (int32 r = 0; r < table.m_nRows; ++r)
		{
			// A table also holds rows that are not fields. They are skipped, and this is why
			// fields are counted separately instead of using m_nRows.
			if (!table.m_pRows[r].IsField())
				continue;
			++fields;
			const SchemaClassFieldData_t* field = binding->FindField(table.m_pRows[r].m_pszName, SCHEMA_WALK_CLASS_ONLY, nullptr);
			ASSERT_NE(field, nullptr) << table.m_pszClass << "::" << table.m_pRows[r].m_pszName;
			EXPECT_NE(field->m_pType, nullptr);
			EXPECT_GE(field->m_nOffset, 0);
			// The field must end inside its class. An 8-byte field at offset 32 fits a 40-byte
			// class, since 32 + 8 = 40, but not a 36-byte one.
			EXPECT_LE(field->m_nOffset + field->m_pType->GetSize(), binding->m_nSize) << table.m_pszClass << "::" << field->m_pszName;
		}
		// This is the reverse direction: a field of the binding that has no row makes the two
		// counts differ, although every row was found.
		EXPECT_EQ(fields, binding->m_nFieldCount) << table.m_pszClass;
	}
	// Classes without a table of their own are in the module too.
	for (const SchemaClassBinding* binding : {CSmartPropElement_ModifyState::Schema_StaticBinding(),
			 CSmartPropElement_Deformer::Schema_StaticBinding(), CSmartPropOperation_RigidDeformation::Schema_StaticBinding()})
	{
		EXPECT_STREQ(binding->GetModuleName(), "smartprops") << binding->m_pszName;
		// The count covers the class's own fields and not inherited ones.
		// CSmartPropOperation_RigidDeformation gives 0 here, yet its walk in the operation test is
		// expected to contain at least m_bEnabled.
		EXPECT_EQ(binding->m_nFieldCount, 0) << binding->m_pszName;
	}
}

// Follows the chain a reader would take: the metadata key gives a function name, the name is
// resolved to a function, and the function fills a table with the class's default values. One
// member per class is enough to show that the chain ended at a filled record.
TEST(SmartPropSchemaFields, ClassDefaultsKeyNamesAFunctionTheGameDataReaderFinds)
{
	// Every class whose key names defaults of its own hands out its record; the bases without one name nothing.
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszMember; // a member of the record; null: no record
	};
	const Case_t cases[] = {
		{"CSmartPropElement_Layout2DGrid", "m_flWidth"},
		{"CSmartPropOperation_CreateSizer", "m_OutputVariableMaxZ"},
		{"CSmartPropRoot", "m_nMaxDepth"},
		{"ColorChoice_t", "m_flWeight"},
		{"CSmartPropVariable_Float", "m_flParamaterMaxValue"},
		{"CSmartPropChoice", "m_Options"},
		{"CSmartPropChoiceOption", "m_VariableValues"},
		{"CSmartPropFilter_Probability", "m_flProbability"},
		{"CSmartPropElement_PropPhysics", "m_bStartAsleep"},
		// The smart-prop Pulse cells: the table is the one their loads fall back to.
		{"CSmartPropPulse_Group", "m_OutflowList"},
		{"CSmartPropPulse_SmartProp", "m_hSmartProp"},
		{"CSmartPropPulse_FitOnLine", "m_OutflowList"},
		{"CSmartPropPulse_PickOneSelector", "m_HandleShape"},
		{"CSmartPropPulse_PlaceInSphere", "m_Place"},
		{"CSmartPropPulse_PlaceOnPath", "m_PathName"},
		{"CSmartPropPulse_CreateLocator", "m_LocatorName"},
		{"CSmartPropPulse_CreateRotator", "m_Name"},
		{"CSmartPropPulse_CreateSizer", "m_bHACK_ProvideResultMaxZ"},
		{"CSmartPropPulse_BaseQueryableFlow", "m_nEditorNodeID"},
		{"CSmartPropPulse_SelectionLinearLength", "m_nEditorNodeID"},
		{"CSmartPropPulse_SelectionEndCap", "m_nEditorNodeID"},
		{"CSmartPropPulse_SelectionChoiceWeight", "m_nEditorNodeID"},
		{"CSmartPropPulse_CriteriaPathPosition", "m_nEditorNodeID"},
		// The abstract bases name a getter that leads to no record.
		{"CSmartPropModifier", nullptr},
		{"CSmartPropSelectionCriteria", nullptr},
		{"CSmartPropOperation", nullptr},
		{"CSmartPropTransformOperation", nullptr},
		{"CSmartPropOperation_Trace", nullptr},
		{"CSmartPropFilter", nullptr},
		{"CSmartPropElement_ModelEntity", nullptr},
		{"CSmartPropParameter", nullptr},
		{"CSmartPropVariable", nullptr},
	};
	for (const Case_t& c : cases)
	{
		// Adds the class name to each failure message in this pass, so the checks below need not
		// stream it themselves.
		SCOPED_TRACE(c.m_pszClass);
		const SchemaClassBinding* binding = Scope()->FindDeclaredClass(c.m_pszClass);
		ASSERT_NE(binding, nullptr);
		// The search is limited to the class itself, so a key on a base cannot stand in for one
		// missing on the derived class.
		const char* name = static_cast<const char*>(binding->FindMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY));
		EXPECT_NE(name, nullptr);
		if (!name)
			continue;
		const SchemaClassDefaultsFn_t fill = FindSchemaClassDefaultsFn(name);
		// For a base without a record the key is still present and names a getter, but resolving
		// that name must give null. The missing record therefore shows at this step and not at the
		// key lookup.
		if (!c.m_pszMember)
		{
			EXPECT_EQ(fill, nullptr);
			continue;
		}
		EXPECT_NE(fill, nullptr) << name;
		// A failed lookup skips to the next class instead of ending the test, so several broken
		// classes can be reported in one run. Calling a null function would crash.
		if (!fill)
			continue;
		KeyValues3 defaults;
		// The record starts as an empty table, so a member found afterwards was put there by the
		// fill function.
		defaults.SetToEmptyTable();
		fill(defaults);
		EXPECT_NE(defaults.FindMemberNoHint(c.m_pszMember), nullptr);
		// A class for which this gives null skips the comparison. For a Pulse cell the record from
		// the named function and the table used by its loads must be equal, and _class must name
		// the cell itself and not a base.
		if (const KeyValues3* cell = GetPulseClassDefaults(binding))
		{
			EXPECT_TRUE(defaults.IsEqual(*cell));
			EXPECT_STREQ(defaults.GetMemberString("_class", ""), c.m_pszClass);
		}
	}
}

TEST(SmartPropSchemaFields, ClassesWithoutDefaultsCarryNoDefaultsKey)
{
	// The libraries, the criteria records, the graph instance, the deformer base and the enum attribute classes.
	GetSmartPropSchemaRegistration()->Register(SchemaSystem(), 0, nullptr);
	// Called before the lookups because the four Criteria_t records in the list must be found by
	// name. Their names include the enclosing class and the two colons.
	LinkSmartPropCriteriaClasses();
	for (const char* name : {"CSmartPropElement_Deformer", "CSmartPropAttributeCoordinateSpace",
			 "CSmartPropAttributeApplyColorMode", "CSmartPropAPI", "CSmartPropFilterAPI", "CSmartPropOperationAPI",
			 "CSmartPropOperation_MaterialReplacementAPI", "CSmartPropExprAPI",
			 "CSmartPropPulse_SelectionLinearLength::Criteria_t", "CSmartPropPulse_SelectionEndCap::Criteria_t",
			 "CSmartPropPulse_SelectionChoiceWeight::Criteria_t", "CSmartPropPulse_CriteriaPathPosition::Criteria_t",
			 "CPulseGraphInstance_SmartPropEval"})
	{
		const SchemaClassBinding* binding = Scope()->FindDeclaredClass(name);
		ASSERT_NE(binding, nullptr) << name;
		// Asks whether the key exists instead of reading its value, so a key present without a
		// value would also fail.
		EXPECT_FALSE(binding->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY)) << name;
	}
}
