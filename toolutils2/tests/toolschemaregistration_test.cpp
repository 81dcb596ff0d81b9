// The schema module "toolutils2" as the frame installs it: the type table, the enumerations, the classes in their
// order with flags, metadata and members, and the class operations.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assetfilters.h>
#include <toolutils2/assettypesubrecords.h>
#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include <appframework/moduleexports.h>
#include <plinth0/bufferstring.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <string>

TEST(ToolSchemaRegistration, PhasesResolveTypesThenEnumerationsThenClasses)
{
	toolrecordtest::InstallModule();
	const ToolUtils2TypeTable_t& types = GetToolUtils2TypeTable();
	// These compare addresses, not names: the table must hold the very type objects the schema
	// system hands out. TypeCode further down depends on this, because it recognises types by
	// pointer.
	EXPECT_EQ(types.m_pInt32, GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32));
	EXPECT_EQ(types.m_pFloat32, GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32));
	EXPECT_EQ(types.m_pBool, GetSchemaBuiltinType(SCHEMA_BUILTIN_BOOL));
	EXPECT_EQ(types.m_pUtlString, GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING));
	// Types found by name in the global scope, with the size each must report: three 4-byte floats
	// make 12 for QAngle, and four one-byte components make 4 for Color.
	const struct
	{
		const CSchemaType* m_pType;
		const char* m_pszName;
		int32 m_nSize;
	} atomics[] = {{types.m_pQAngle, "QAngle", 12}, {types.m_pColor, "Color", 4},
		{types.m_pBufferString, "CBufferString", int32(sizeof(CBufferString))}};
	for (const auto& a : atomics)
	{
		// Stops the test before GetSize is called through a null type.
		ASSERT_NE(a.m_pType, nullptr) << a.m_pszName;
		EXPECT_EQ(a.m_pType, SchemaSystem()->GlobalTypeScope()->FindAtomicType(a.m_pszName));
		EXPECT_EQ(a.m_pType->GetSize(), a.m_nSize) << a.m_pszName;
	}

	// Running the phases again (another module's retry) installs nothing twice.
	CSchemaRegistrationNode* node = GetToolUtils2SchemaRegistration();
	// Remembered so that the repeated run can be checked by address. A second installation would
	// give a new binding, and pointers already handed out would no longer match it.
	const SchemaClassBinding* before = FindToolUtils2ClassBinding("CAssetWarning");
	ASSERT_NE(before, nullptr);
	// Phases 0 to 4 must all return true on a repeat, including those with nothing left to do.
	for (int phase = 0; phase < 5; ++phase)
		EXPECT_TRUE(node->Register(SchemaSystem(), phase, nullptr)) << phase;
	EXPECT_EQ(FindToolUtils2ClassBinding("CAssetWarning"), before);
	// The module's own lookup and the global scope must still agree on one binding after the
	// repeat.
	EXPECT_EQ(SchemaSystem()->GlobalTypeScope()->FindDeclaredClass("CAssetWarning"), before);
	// Without a schema system nothing can be installed.
	EXPECT_FALSE(node->Register(nullptr, 0, nullptr));
}

TEST(ToolSchemaRegistration, EnumerationsInDeclarationOrder)
{
	toolrecordtest::InstallModule();
	// Expected size, flags and both ends of each enumeration. Checking the first and last
	// enumerator together with the count catches an insertion or removal in the middle without
	// listing every name.
	const struct
	{
		const char* m_pszName;
		int32 m_nCount;
		uint8 m_nFlags;
		const char* m_pszFirst;
		int64 m_nFirst;
		const char* m_pszLast;
		int64 m_nLast;
	} enums[] = {
		{"AssetWarningFixType_t", 3, 0x20, "NONE", 0, "ZMAP_MANUAL_RECOMPILE", 2},
		{"ResourceDataEncodingType_t", 15, 0, "RESOURCE_ENCODING_INVALID", -1, "RESOURCE_ENCODING_COUNT", 13},
		{"AssetEditInfoFilterFunc_t", 23, 0, "ASSET_FILTER_EQUAL", 0, "ASSET_FILTER_FUNC_COUNT", 22},
	};
	// The loop below indexes both the module's list and the three rows, so a different count has
	// to stop the test here.
	ASSERT_EQ(GetToolUtils2EnumCount(), 3);
	for (int32 i = 0; i < 3; ++i)
	{
		// The same index is used on both sides, which makes the order of declaration part of what
		// is tested.
		const auto& e = enums[i];
		EXPECT_STREQ(GetToolUtils2Enum(i).m_pszName, e.m_pszName);
		const SchemaEnumBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(e.m_pszName);
		ASSERT_NE(binding, nullptr) << e.m_pszName;
		// The module must return the binding that the schema system declared, not a copy with
		// equal contents.
		EXPECT_EQ(binding, FindToolUtils2EnumBinding(e.m_pszName));
		EXPECT_EQ(binding->m_nSize, 4);
		EXPECT_EQ(binding->m_nFlags, e.m_nFlags) << e.m_pszName;
		// Must hold before the last enumerator is read at m_nCount - 1. For
		// ResourceDataEncodingType_t the values -1 to 13 make 15 enumerators, so index 0 holds -1
		// and index 14 holds 13.
		ASSERT_EQ(binding->m_nEnumeratorCount, e.m_nCount) << e.m_pszName;
		EXPECT_STREQ(binding->m_pEnumerators[0].m_pszName, e.m_pszFirst);
		EXPECT_EQ(binding->m_pEnumerators[0].m_nValue, e.m_nFirst);
		EXPECT_STREQ(binding->m_pEnumerators[e.m_nCount - 1].m_pszName, e.m_pszLast);
		EXPECT_EQ(binding->m_pEnumerators[e.m_nCount - 1].m_nValue, e.m_nLast);
	}
	// Every filter operator but the count carries its friendly name.
	const SchemaEnumBinding* funcs = FindToolUtils2EnumBinding("AssetEditInfoFilterFunc_t");
	// The values are checked to run 0, 1, 2 and so on without gaps, so index and value are
	// interchangeable here. Index 22 is therefore ASSET_FILTER_FUNC_COUNT, which is a count and
	// not an operator.
	for (int32 i = 0; i < 23; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = funcs->m_pEnumerators[i];
		EXPECT_EQ(e.m_nValue, i);
		// The braces build the count-and-pointer pair that the search takes. A null result means
		// that no entry has this key.
		const void* friendly = FindSchemaMetadata({e.m_nMetadataCount, e.m_pMetadata}, "MPropertyFriendlyName");
		if (i == 22)
			EXPECT_EQ(e.m_nMetadataCount, 0);
		else
			EXPECT_NE(friendly, nullptr) << e.m_pszName;
	}
	// The entry's data is untyped; for this key it points to a C string, hence the cast. Indices 9
	// and 17 are samples whose wording is pinned exactly.
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata(
		{funcs->m_pEnumerators[9].m_nMetadataCount, funcs->m_pEnumerators[9].m_pMetadata}, "MPropertyFriendlyName")),
		"doesn't contain");
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata(
		{funcs->m_pEnumerators[17].m_nMetadataCount, funcs->m_pEnumerators[17].m_pMetadata}, "MPropertyFriendlyName")),
		"referenced or depended-on by asset (exact)");
	// No enumerator of the other two carries metadata.
	for (const char* name : {"AssetWarningFixType_t", "ResourceDataEncodingType_t"})
	{
		const SchemaEnumBinding* binding = FindToolUtils2EnumBinding(name);
		for (int32 i = 0; i < binding->m_nEnumeratorCount; ++i)
			EXPECT_EQ(binding->m_pEnumerators[i].m_nMetadataCount, 0) << name;
	}
}

namespace
{
// A member type as the tables below spell it.
std::string TypeCode(const CSchemaType* type)
{
	// A member without a type yields the word "null", so the comparison fails with readable text
	// instead of crashing here.
	if (!type)
		return "null";
	// The table's own types are tested before the category. CBufferString, Color and QAngle are
	// atomic types too, and would otherwise come out in the longer "atomic:" form, which the rows
	// don't use for them.
	const ToolUtils2TypeTable_t& types = GetToolUtils2TypeTable();
	if (type == types.m_pInt32)
		return "i32";
	if (type == types.m_pFloat32)
		return "f32";
	if (type == types.m_pBool)
		return "bool";
	if (type == types.m_pUtlString)
		return "str";
	if (type == types.m_pBufferString)
		return "bstr";
	if (type == types.m_pColor)
		return "color";
	if (type == types.m_pQAngle)
		return "qangle";
	switch (type->GetCategory())
	{
	case SCHEMA_TYPE_DECLARED_ENUM:
		return std::string("enum:") + type->GetName();
	case SCHEMA_TYPE_DECLARED_CLASS:
		return std::string("class:") + type->GetName();
	case SCHEMA_TYPE_POINTER:
		// A pointer is spelled by the class it points to. "?" stands in when the type has no class
		// binding, so the null is never dereferenced.
		return std::string("ptr:") + (type->GetClassBinding() ? type->GetClassBinding()->m_pszName : "?");
	case SCHEMA_TYPE_ATOMIC_COLLECTION:
		// Lists of strings are frequent enough in the rows to have the short code "strs".
		if (type->GetElementType() == types.m_pUtlString)
			return "strs";
		// Recurses into the element type: m_Blocks gives "list:" plus
		// "class:ResourceBlockTypeInfo_t", and m_AssetTypes gives "list:ptr:CSimpleAssetTypeInfo".
		return "list:" + TypeCode(type->GetElementType());
	case SCHEMA_TYPE_ATOMIC:
		return std::string("atomic:") + type->GetName();
	default:
		// The leading "?" appears in no expected row, so a member of an unforeseen category always
		// shows up as a mismatch.
		return std::string("?") + type->GetName();
	}
}

std::string MemberCodes(const SchemaClassBinding* binding)
{
	// Lists only the fields the class declares itself. Inherited ones stay with the base, which is
	// why the bitmap, map and ZMMD rows expect an empty string.
	std::string out;
	for (int i = 0; i < binding->m_nFieldCount; ++i)
	{
		const SchemaClassFieldData_t& f = binding->m_pFields[i];
		// A space goes before every member but the first. Atomic type names can contain spaces
		// themselves, so the result is fit for comparing as a whole but not for splitting.
		out += (out.empty() ? "" : " ") + std::string(f.m_pszName) + ":" + TypeCode(f.m_pType);
	}
	return out;
}

// Metadata as "key" or "key=text", in order (integer keys by their presence only).
std::string MetadataCodes(const SchemaMetadataEntryData_t* entries, int count)
{
	std::string out;
	for (int i = 0; i < count; ++i)
	{
		const std::string key = entries[i].m_pszName;
		out += (i ? "; " : "") + key;
		// The data of these two keys is not text. Casting it to a C string as below would read the
		// wrong kind of memory, so only the key is printed.
		const bool integer = key == "MZDataPromoteField" || key == "MZDataOutlinerDefaultExpanded";
		// An entry without data prints its key alone, as MPropertyAutoExpandSelf does; one with
		// text prints in the form "MPropertyDescription=User-facing tag name".
		if (entries[i].m_pData && !integer)
			out += "=" + std::string(static_cast<const char*>(entries[i].m_pData));
	}
	return out;
}

// What one class must look like once installed. A null base means that the class has none. For the
// members, null and empty differ: null skips the check, while "" demands that the class declares
// no members of its own.
struct ClassRow_t
{
	const char* m_pszName;
	const char* m_pszBase;
	int32 m_nFlags;
	// Starts with "; " whenever it isn't empty, because it is appended directly to the text of the
	// first entry.
	const char* m_pszMetadata; // after MGetKV3ClassDefaults
	const char* m_pszMembers;
};

// The pieces are joined by the compiler without a separator, so each piece but the last must end
// in a space. Otherwise two members would run together and the comparison would fail.
const char* const kSimpleMembers =
	"m_FriendlyName:str m_Ext:str m_IconLg:str m_IconSm:str m_SuppressSubstrings:strs m_AdditionalExtensions:strs "
	"m_EngineCommands:list:class:AssetEngineCommand_t m_LimitToMods:strs m_ExcludeFromMods:strs "
	"m_HideForRetailMods:strs m_PreviewThumbnailOverlayIcon:str m_bHideTypeByDefault:bool m_bCannotBeShown:bool "
	"m_bIsNontrivialChildAssetType:bool m_bSuppressFullFingerprintCalculation:bool m_bIgnoreCompiledState:bool "
	"m_bContentFileIsText:bool m_bPrefersLivePreview:bool m_bPresentInGameTree:bool "
	"m_bShouldCompileErrorFallbackToDisk:bool m_bUnrecognizedReferencesAreErrors:bool m_nAssetTypeVersion:i32 "
	"m_Test_InjectSearchable:str";

// Row i is compared with class i, so a new class needs its row at the same position. A base stands
// before the classes derived from it, as CBaseToolInfo does before CEngineToolInfo, and a record
// used as a list element stands before the record that holds the list.
const ClassRow_t k_ClassRows[] = {
	{"AutoTagZDataCondition_t", nullptr, 0x100, "",
		"m_SourceFile:atomic:CResourceNameTyped< CWeakHandle< InfoForResourceTypeCZDataResource > > "
		"m_AssetKey:atomic:CKV3MemberNameWithStorage m_AlternateAssetKey:atomic:CKV3MemberNameWithStorage "
		"m_Expression:str"},
	{"CAssetTagInfo", nullptr, 0x100, "; MZDataRoot; MZDataOutlinerDetailExpr=m_TagName; MZDataOutlinerIconExpr=m_TagIcon",
		"m_TagName:str m_TagDescription:str m_TagIcon:str m_TagColor:color m_TagAliases:strs m_ThumbnailOverlayImage:str "
		"m_bTagIndicatesRejectedAsset:bool m_bTagHidesAssetByDefault:bool m_RestrictAutoTagToAssetType:str "
		"m_AutoFilterTag:str m_AutoDataTag:class:AutoTagZDataCondition_t"},
	{"AssetEngineCommand_t", nullptr, 0x100, "",
		"m_Command:bstr m_Icon:bstr m_Description:bstr m_bBringEngineToFront:bool"},
	{"CAssetWarningCheck", nullptr, 0x100, "",
		"m_AssetType:str m_RequireSearchableIntKey:bstr m_RequireSearchableIntValue:i32 m_bOnlyWarnIfGameFilePresent:bool "
		"m_bOnlyWarnIfContentFilePresent:bool m_bOnlyWarnAddons:bool m_ExcludeAddonNames:strs m_FixDescription:str "
		"m_FixType:enum:AssetWarningFixType_t"},
	{"CAssetWarning", nullptr, 0x100, "", "m_Title:bstr m_Message:bstr m_Checks:list:class:CAssetWarningCheck"},
	{"CSimpleAssetTypeInfo", nullptr, 0x40101, "", kSimpleMembers},
	{"ResourceBlockTypeInfo_t", nullptr, 0x100, "",
		"m_Encoding:enum:ResourceDataEncodingType_t m_BlockID:str m_IntrospectedRootStruct:str m_ResourceVersion:i32"},
	{"CResourceAssetTypeInfo", "CSimpleAssetTypeInfo", 0x40101, "",
		"m_CompilerIdentifier:str m_CompileDependsOnResourceTypes:strs m_Blocks:list:class:ResourceBlockTypeInfo_t "
		"m_RequiredSpecialDependency:str m_bPreventDirectCompile:bool m_bCannotBeAMultiParentChildCompile:bool "
		"m_bPrefersIconForThumbnail:bool m_bAllowedToCompileInTestMode:bool"},
	{"CBitmapAssetTypeInfo", "CSimpleAssetTypeInfo", 0x40101, "", ""},
	{"CMapAssetTypeInfo", "CResourceAssetTypeInfo", 0x40101, "", ""},
	{"CZMMDAssetTypeInfo", "CSimpleAssetTypeInfo", 0x40101, "", ""},
	{"CAssetTypeConfig", nullptr, 0x100, "",
		"m_AssetTypes:list:ptr:CSimpleAssetTypeInfo m_AssetWarnings:list:ptr:CAssetWarning"},
	{"InfoDataFilter_t", nullptr, 0x100, "", "m_Name:str m_FilterFunc:enum:AssetEditInfoFilterFunc_t m_Value:str"},
	{"CAssetInfoFilterParams", nullptr, 0x100, "", "m_Filters:list:class:InfoDataFilter_t"},
	{"CBaseToolInfo", nullptr, 0x180, "", "m_Name:str m_OverrideToolShortcutName:str m_FriendlyName:str m_ToolIcon:str"},
	{"CEngineToolInfo", "CBaseToolInfo", 0x180, "",
		"m_Library:str m_InterfaceName:str m_bShowInRevisionSubMenu:bool m_bIsSecondaryTool:bool "
		"m_bDoNotWarnAboutLargeAssetBatches:bool m_bIsWorkshopManagerTool:bool m_bIsWorkshopItemTool:bool "
		"m_bCanHighlightSubassets:bool m_AssetTypes:strs m_LimitToMods:strs m_ExcludeFromMods:strs"},
	{"CExternalToolInfo", "CBaseToolInfo", 0x180, "",
		"m_Executable:str m_Args:str m_ArgsWithLineColumn:str m_WorkingDir:str m_MatchSystemExecutable:str "
		"m_SupportedExts:strs m_PriorityExts:strs m_bDebugCommandline:bool"},
	{"CToolsConfig", nullptr, 0x180, "",
		"m_EngineTools:list:class:CEngineToolInfo m_ExternalTools:list:class:CExternalToolInfo "
		"m_EngineModulesThatReferenceAssets:strs"},
	{"CManifestInfo", nullptr, 0x100, "",
		"m_Name:str m_Group:str m_Mod:str m_SourceFile:str m_nSourceLine:i32 m_Resources:strs"},
	{"CModuleManifests", nullptr, 0x100, "", "m_Manifests:list:class:CManifestInfo"},
	// The detail-prop classes: their members are checked by name where their types are the module's own.
	{"CDetailPropModel", nullptr, 0x100, "; MPropertyFriendlyName=Model; MZDataAnonymousNode; "
		"MZDataOutlinerAssetNameExpr=m_ModelName", nullptr},
	{"CDetailPropType", nullptr, 0x100, "; MZDataRoot; MPropertyFriendlyName=Detail Prop Type; "
		"MZDataAssociatedFile=scripts/detail_prop_types.zdata; MZDataOutlinerDefaultExpanded", nullptr},
};
} // namespace

TEST(ToolSchemaRegistration, TwentyTwoClassesInOrderWithTheirFlagsMetadataAndMembers)
{
	toolrecordtest::InstallModule();
	ASSERT_EQ(GetToolUtils2ClassCount(), 22);
	// Guards the loop's other array: with fewer rows than classes, k_ClassRows[i] would read past
	// the end.
	ASSERT_EQ(int(sizeof(k_ClassRows) / sizeof(k_ClassRows[0])), 22);
	int installed = 0;
	for (int32 i = 0; i < 22; ++i)
	{
		const ClassRow_t& row = k_ClassRows[i];
		// The name is checked before the class is looked up, so the order of the full list is
		// verified even for classes that are then skipped.
		EXPECT_STREQ(GetToolUtils2ClassName(i), row.m_pszName);
		if (!FindToolUtils2Class(row.m_pszName))
			continue; // defined by files this program does not link
		const SchemaClassBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(row.m_pszName);
		ASSERT_NE(binding, nullptr) << row.m_pszName;
		// Both lookups must lead to the same binding object, as for the enumerations.
		EXPECT_EQ(binding, FindToolUtils2ClassBinding(row.m_pszName));
		EXPECT_STREQ(binding->GetModuleName(), "toolutils2");
		EXPECT_EQ(binding->m_nFlags, row.m_nFlags) << row.m_pszName;
		if (row.m_pszBase)
		{
			// Only the direct base counts: CMapAssetTypeInfo has the one base
			// CResourceAssetTypeInfo, not CSimpleAssetTypeInfo as a second. It must exist before
			// element 0 is read, hence the assertion.
			ASSERT_EQ(binding->m_nBaseClassCount, 1) << row.m_pszName;
			EXPECT_STREQ(binding->m_pBaseClasses[0].m_pClass->m_pszName, row.m_pszBase);
			// With the base at offset 0, the address of a record is also the address of its base
			// part.
			EXPECT_EQ(binding->m_pBaseClasses[0].m_nOffset, 0);
		}
		else
		{
			EXPECT_EQ(binding->m_nBaseClassCount, 0) << row.m_pszName;
		}
		// Every class starts with the entry for its defaults function, so that part is built from
		// the name. For CAssetTagInfo the expected text begins
		// "MGetKV3ClassDefaults=CAssetTagInfo::GetKV3ClassDefaults; MZDataRoot".
		EXPECT_EQ(MetadataCodes(binding->m_pMetadata, binding->m_nMetadataCount),
			"MGetKV3ClassDefaults=" + std::string(row.m_pszName) + "::GetKV3ClassDefaults" + row.m_pszMetadata);
		if (row.m_pszMembers)
		{
			EXPECT_EQ(MemberCodes(binding), row.m_pszMembers) << row.m_pszName;
		}
		++installed;
	}
	// Up to two of the 22 classes may be absent from the program. Without this bound the skip
	// above would let the test pass with no class installed at all.
	EXPECT_GE(installed, 20);
}

TEST(ToolSchemaRegistration, MemberMetadataOfTheAssetTagRecords)
{
	toolrecordtest::InstallModule();
	// Each row holds the complete metadata of one member, keys and texts in order. An entry added,
	// removed or reordered fails, and so does a changed letter in a description.
	const struct
	{
		const char* m_pszClass;
		const char* m_pszMember;
		const char* m_pszKeys;
	} rows[] = {
		{"CAssetTagInfo", "m_TagName", "MPropertyDescription=User-facing tag name"},
		{"CAssetTagInfo", "m_TagDescription",
			"MPropertyDescription=User-facing description of the tag; MPropertyAttributeEditor=TextBlock()"},
		{"CAssetTagInfo", "m_TagIcon",
			"MPropertyDescription=Icon associated with the tag; MPropertyAttributeEditor=ToolImage( 16 )"},
		{"CAssetTagInfo", "m_TagColor", "MPropertyDescription=Color for the tag badge"},
		{"CAssetTagInfo", "m_TagAliases",
			"MPropertyDescription=Alternate strings this tag will match when searching for assets by name.; "
			"MPropertyAutoExpandSelf"},
		{"CAssetTagInfo", "m_ThumbnailOverlayImage",
			"MPropertyDescription=If set, draw this as an overlay image on the asset preview; "
			"MPropertyAttributeEditor=ToolImage( 64 )"},
		{"CAssetTagInfo", "m_RestrictAutoTagToAssetType",
			"MPropertyStartGroup=+Auto Tags; MPropertyDescription=Required for any auto-tag. Restricts the "
			"auto-application of this tag to a specific asset type (string from assettypes_common.txt like "
			"'material_asset' or 'model_asset')"},
		{"CAssetTagInfo", "m_AutoFilterTag",
			"MPropertyDescription=Set this to automatically apply this tag based on an asset filter string. (NOTE: "
			"Auto tag names MUST start with an '@' character!); MPropertyAutoExpandSelf; "
			"MPropertySuppressExpr=m_RestrictAutoTagToAssetType == \"\""},
		{"CAssetTagInfo", "m_AutoDataTag",
			"MPropertyDescription=Set this to automatically apply this tag to assets based on references from a ZData "
			"file. (NOTE: Auto tag names MUST start with an '@' character!); MPropertyAutoExpandSelf; "
			"MPropertySuppressExpr=m_RestrictAutoTagToAssetType == \"\""},
		{"AutoTagZDataCondition_t", "m_SourceFile", "MPropertyDescription=The ZData file to read"},
		{"AutoTagZDataCondition_t", "m_AlternateAssetKey", "MPropertyDescription=Optional second key to check"},
		{"AutoTagZDataCondition_t", "m_Expression",
			"MPropertyDescription=This expression determines whether the tag should actually be applied to an asset\n"
			"It will be evaluated against zdata entries where the key matches the asset - if any of them evaluate to "
			"true the tag will be applied.\nMost simple expressions involving the ZData keys are supported. Use "
			"'true' to tag unconditionally."},
	};
	for (const auto& row : rows)
	{
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(row.m_pszClass);
		ASSERT_NE(binding, nullptr);
		int32 offset = 0;
		// The walk is limited to the class itself, so a member that moved to a base would not be
		// found. The offset is only there to satisfy the call and isn't examined.
		const SchemaClassFieldData_t* field = binding->FindField(row.m_pszMember, SCHEMA_WALK_CLASS_ONLY, &offset);
		ASSERT_NE(field, nullptr) << row.m_pszMember;
		EXPECT_EQ(MetadataCodes(field->m_pMetadata, field->m_nMetadataCount), row.m_pszKeys) << row.m_pszMember;
	}
	// The records of the other Parts carry no member metadata.
	for (const char* name : {"CSimpleAssetTypeInfo", "CResourceAssetTypeInfo", "AssetEngineCommand_t",
			 "ResourceBlockTypeInfo_t", "CAssetWarningCheck", "CAssetWarning", "CAssetTypeConfig", "InfoDataFilter_t",
			 "CAssetInfoFilterParams", "CBaseToolInfo", "CEngineToolInfo", "CExternalToolInfo", "CToolsConfig",
			 "CManifestInfo", "CModuleManifests"})
	{
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(name);
		ASSERT_NE(binding, nullptr) << name;
		// Checks the fields each class declares itself. Inherited ones are covered because the
		// bases, CSimpleAssetTypeInfo and CBaseToolInfo among them, are in the list too.
		for (int i = 0; i < binding->m_nFieldCount; ++i)
			EXPECT_EQ(binding->m_pFields[i].m_nMetadataCount, 0) << name << "." << binding->m_pFields[i].m_pszName;
	}
}
