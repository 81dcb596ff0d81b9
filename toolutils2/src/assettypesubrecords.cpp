/*
 * Describes, loads and saves the smaller records held inside asset types and the asset type
 * config: engine commands, resource blocks, and warnings with their checks. Two enumeration tables
 * translate between stored names and values. Loads and saves for single records are wrapped by
 * list functions that the asset type code calls for its members. Each defaults table is built by
 * the save function of its class, so a member's name must be the same in its description, its save
 * and, where there is one, its load.
 */
#include <toolutils2/assettypesubrecords.h>

#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include "toolrecordfiles.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>

const int g_nToolUtils2AssetTypeSubRecordsFile = 0;

namespace
{
// The length 3 in k_FixTypeEnum is written by hand and must grow with this array. A row added
// without raising it would not be counted as part of the table.
const ToolEnumerator_t k_FixTypes[] = {
	{"NONE", NONE, nullptr},
	{"ZMDL_CONVERT_TO_MODELDOC", ZMDL_CONVERT_TO_MODELDOC, nullptr},
	{"ZMAP_MANUAL_RECOMPILE", ZMAP_MANUAL_RECOMPILE, nullptr},
};
// The registry keeps the flag it is given for this enumeration.
const ToolEnumTable_t k_FixTypeEnum = {"AssetWarningFixType_t", k_FixTypes, 3, 0x20};

const ToolEnumerator_t k_Encodings[] = {
	{"RESOURCE_ENCODING_INVALID", RESOURCE_ENCODING_INVALID, nullptr},
	{"RESOURCE_ENCODING_INTROSPECTED", RESOURCE_ENCODING_INTROSPECTED, nullptr},
	{"RESOURCE_ENCODING_KV3", RESOURCE_ENCODING_KV3, nullptr},
	{"RESOURCE_ENCODING_ZTEX", RESOURCE_ENCODING_ZTEX, nullptr},
	{"RESOURCE_ENCODING_RAW_BYTES", RESOURCE_ENCODING_RAW_BYTES, nullptr},
	{"RESOURCE_ENCODING_ZSNAP", RESOURCE_ENCODING_ZSNAP, nullptr},
	{"RESOURCE_ENCODING_ZRMAN", RESOURCE_ENCODING_ZRMAN, nullptr},
	{"RESOURCE_ENCODING_COMPILEIMAGEUTILS_TEXT", RESOURCE_ENCODING_COMPILEIMAGEUTILS_TEXT, nullptr},
	{"RESOURCE_ENCODING_TEXT", RESOURCE_ENCODING_TEXT, nullptr},
	{"RESOURCE_ENCODING_MBUF", RESOURCE_ENCODING_MBUF, nullptr},
	{"RESOURCE_ENCODING_MVTX", RESOURCE_ENCODING_MVTX, nullptr},
	{"RESOURCE_ENCODING_MIDX", RESOURCE_ENCODING_MIDX, nullptr},
	{"RESOURCE_ENCODING_MSLT", RESOURCE_ENCODING_MSLT, nullptr},
	{"RESOURCE_ENCODING_LEGACY_ZSND", RESOURCE_ENCODING_LEGACY_ZSND, nullptr},
	{"RESOURCE_ENCODING_COUNT", RESOURCE_ENCODING_COUNT, nullptr},
};
// The 15 covers all rows of k_Encodings, from RESOURCE_ENCODING_INVALID to
// RESOURCE_ENCODING_COUNT, both included. It has to change together with the array, because a
// larger number would let readers run past its end.
const ToolEnumTable_t k_EncodingEnum = {"ResourceDataEncodingType_t", k_Encodings, 15, 0};

// ---- class descriptions ----

const SchemaClassBinding* DescribeEngineCommand(const ToolUtils2TypeTable_t& types)
{
	using T = AssetEngineCommand_t;
	// The three texts are buffer strings here, unlike the CUtlString members of the asset types.
	// The described type, the load helper and the save helper have to change together if a
	// member's type changes.
	CToolClassBuilder<T, false> b("AssetEngineCommand_t", 0);
	b.AddField("m_Command", TOOL_SCHEMA_OFFSET(T, m_Command), types.m_pBufferString, {});
	b.AddField("m_Icon", TOOL_SCHEMA_OFFSET(T, m_Icon), types.m_pBufferString, {});
	b.AddField("m_Description", TOOL_SCHEMA_OFFSET(T, m_Description), types.m_pBufferString, {});
	b.AddField("m_bBringEngineToFront", TOOL_SCHEMA_OFFSET(T, m_bBringEngineToFront), types.m_pBool, {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "AssetEngineCommand_t::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeBlockType(const ToolUtils2TypeTable_t& types)
{
	using T = ResourceBlockTypeInfo_t;
	CToolClassBuilder<T, true> b("ResourceBlockTypeInfo_t", 0);
	// The enumeration is found by name, so this string must equal the name in k_EncodingEnum.
	b.AddField("m_Encoding", TOOL_SCHEMA_OFFSET(T, m_Encoding), GetToolEnumType("ResourceDataEncodingType_t"), {});
	b.AddField("m_BlockID", TOOL_SCHEMA_OFFSET(T, m_BlockID), types.m_pUtlString, {});
	b.AddField("m_IntrospectedRootStruct", TOOL_SCHEMA_OFFSET(T, m_IntrospectedRootStruct), types.m_pUtlString, {});
	b.AddField("m_ResourceVersion", TOOL_SCHEMA_OFFSET(T, m_ResourceVersion), types.m_pInt32, {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "ResourceBlockTypeInfo_t::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeWarningCheck(const ToolUtils2TypeTable_t& types)
{
	using T = CAssetWarningCheck;
	// Two kinds of string are mixed in this record: m_RequireSearchableIntKey is a buffer string,
	// while m_AssetType and m_FixDescription are CUtlString. The schema type must follow the
	// member, since the offset alone says nothing about the layout found there.
	CToolClassBuilder<T, true> b("CAssetWarningCheck", 0);
	b.AddField("m_AssetType", TOOL_SCHEMA_OFFSET(T, m_AssetType), types.m_pUtlString, {});
	b.AddField("m_RequireSearchableIntKey", TOOL_SCHEMA_OFFSET(T, m_RequireSearchableIntKey), types.m_pBufferString,
		{});
	b.AddField("m_RequireSearchableIntValue", TOOL_SCHEMA_OFFSET(T, m_RequireSearchableIntValue), types.m_pInt32, {});
	b.AddField("m_bOnlyWarnIfGameFilePresent", TOOL_SCHEMA_OFFSET(T, m_bOnlyWarnIfGameFilePresent), types.m_pBool, {});
	b.AddField("m_bOnlyWarnIfContentFilePresent", TOOL_SCHEMA_OFFSET(T, m_bOnlyWarnIfContentFilePresent),
		types.m_pBool, {});
	b.AddField("m_bOnlyWarnAddons", TOOL_SCHEMA_OFFSET(T, m_bOnlyWarnAddons), types.m_pBool, {});
	b.AddField("m_ExcludeAddonNames", TOOL_SCHEMA_OFFSET(T, m_ExcludeAddonNames), GetToolStringListType(), {});
	b.AddField("m_FixDescription", TOOL_SCHEMA_OFFSET(T, m_FixDescription), types.m_pUtlString, {});
	b.AddField("m_FixType", TOOL_SCHEMA_OFFSET(T, m_FixType), GetToolEnumType("AssetWarningFixType_t"), {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CAssetWarningCheck::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeWarning(const ToolUtils2TypeTable_t& types)
{
	using T = CAssetWarning;
	CToolClassBuilder<T, true> b("CAssetWarning", 0);
	b.AddField("m_Title", TOOL_SCHEMA_OFFSET(T, m_Title), types.m_pBufferString, {});
	b.AddField("m_Message", TOOL_SCHEMA_OFFSET(T, m_Message), types.m_pBufferString, {});
	// The checks are held by value, so they live and die with the warning. The warnings themselves
	// are held by pointer in CAssetTypeConfig.
	b.AddField("m_Checks", TOOL_SCHEMA_OFFSET(T, m_Checks), ToolRecordListType<CAssetWarningCheck>("CAssetWarningCheck"),
		{});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CAssetWarning::GetKV3ClassDefaults")});
	return b.Finish();
}

// Turns a typed save function into the untyped form that the descriptor expects, and swaps the
// argument order on the way. The function is a template argument, so each pairing of type and
// function gives its own plain function pointer with no extra state.
template <class T, void (*Save)(const T&, CKV3TransferSaveContext*)>
void SaveRecord(CKV3TransferSaveContext* context, const void* record)
{
	Save(*static_cast<const T*>(record), context);
}

void LoadEngineCommandRecord(CKV3TransferLoadContext* context, void* record)
{
	LoadAssetEngineCommand(*static_cast<AssetEngineCommand_t*>(record), context);
}

// With the marker, LoadResourceBlockTypeInfo picks the defaults of its own class, the same table
// that the list loader passes explicitly.
void LoadBlockTypeRecord(CKV3TransferLoadContext* context, void* record)
{
	LoadResourceBlockTypeInfo(*static_cast<ResourceBlockTypeInfo_t*>(record), context, KV3OwnClassDefaultsMarker());
}

const ToolUtils2ClassDesc_t k_EngineCommandClass = {"AssetEngineCommand_t", &DescribeEngineCommand,
	&AssetEngineCommand_t::GetKV3ClassDefaults, &LoadEngineCommandRecord,
	&SaveRecord<AssetEngineCommand_t, &SaveAssetEngineCommand>};
// The load slot is null here and in k_WarningClass, so these two classes can be described and
// saved through their descriptors but not loaded through them.
const ToolUtils2ClassDesc_t k_WarningCheckClass = {"CAssetWarningCheck", &DescribeWarningCheck,
	&CAssetWarningCheck::GetKV3ClassDefaults, nullptr, &SaveRecord<CAssetWarningCheck, &SaveAssetWarningCheck>};
const ToolUtils2ClassDesc_t k_WarningClass = {"CAssetWarning", &DescribeWarning, &CAssetWarning::GetKV3ClassDefaults,
	nullptr, &SaveRecord<CAssetWarning, &SaveAssetWarning>};
const ToolUtils2ClassDesc_t k_BlockTypeClass = {"ResourceBlockTypeInfo_t", &DescribeBlockType,
	&ResourceBlockTypeInfo_t::GetKV3ClassDefaults, &LoadBlockTypeRecord,
	&SaveRecord<ResourceBlockTypeInfo_t, &SaveResourceBlockTypeInfo>};
// The links stand below the descriptors because objects in one file are initialised in the order
// in which they are declared.
const CToolUtils2ClassLink s_EngineCommandLink(k_EngineCommandClass);
const CToolUtils2ClassLink s_WarningCheckLink(k_WarningCheckClass);
const CToolUtils2ClassLink s_WarningLink(k_WarningClass);
const CToolUtils2ClassLink s_BlockTypeLink(k_BlockTypeClass);
} // namespace

// The tables sit in the unnamed namespace, so this and the next function are the way for other
// files to reach them. The reference stays valid for the life of the program.
const ToolEnumTable_t& AssetWarningFixTypeEnum()
{
	return k_FixTypeEnum;
}

const ToolEnumTable_t& ResourceDataEncodingTypeEnum()
{
	return k_EncodingEnum;
}

// ---- class defaults tables ----

const KV3TransferScope* AssetEngineCommand_t::GetKV3ClassDefaults()
{
	// The save call runs on a record of the class, so the defaults follow from the member values
	// of that record. No class name is given, as these records are stored under a fixed type.
	TOOL_CLASS_DEFAULTS(AssetEngineCommand_t, nullptr, SaveAssetEngineCommand(record, context));
}

const KV3TransferScope* ResourceBlockTypeInfo_t::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(ResourceBlockTypeInfo_t, nullptr, SaveResourceBlockTypeInfo(record, context));
}

const KV3TransferScope* CAssetWarningCheck::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CAssetWarningCheck, nullptr, SaveAssetWarningCheck(record, context));
}

const KV3TransferScope* CAssetWarning::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CAssetWarning, nullptr, SaveAssetWarning(record, context));
}

// ---- loads ----

void LoadAssetEngineCommand(AssetEngineCommand_t& record, CKV3TransferLoadContext* context)
{
	// The defaults are fetched here and not taken as a parameter, so an engine command falls back
	// on the same table whichever asset type contains it.
	const KV3TransferScope* defaults = AssetEngineCommand_t::GetKV3ClassDefaults();
	LoadToolMemberBufferString(context, "m_Command", defaults, &record.m_Command);
	LoadToolMemberBufferString(context, "m_Icon", defaults, &record.m_Icon);
	LoadToolMemberBufferString(context, "m_Description", defaults, &record.m_Description);
	context->LoadMemberBoolWithDefault(KV3MemberName_t("m_bBringEngineToFront"), defaults, &record.m_bBringEngineToFront);
}

// Expects a value that the caller has already opened with BeginMember and will close afterwards,
// as CSimpleAssetTypeInfo::LoadSimpleMembers does. LoadResourceBlockTypeList, by contrast, opens
// and closes its member itself.
void LoadAssetEngineCommandList(CKV3TransferLoadContext* context, const KeyValues3& value,
	CUtlVector<AssetEngineCommand_t>& list)
{
	LoadToolRecordList(context, value, list, [](CKV3TransferLoadContext* c, AssetEngineCommand_t& element) {
		LoadAssetEngineCommand(element, c);
	});
}

void LoadResourceDataEncoding(CKV3TransferLoadContext* context, const KeyValues3& value,
	ResourceDataEncodingType_t* out)
{
	// The conversion reports what a 32-bit number cannot hold (NaN and out-of-range doubles give 0 and the
	// nearest end of the range) instead of casting it blindly.
	*out = ResourceDataEncodingType_t(LoadToolEnumValue(context, k_EncodingEnum, value));
}

void LoadResourceBlockTypeInfo(ResourceBlockTypeInfo_t& record, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	// A marker is replaced by this class's own table, and any other scope is used as given. This
	// must come before the first member is read.
	defaults = ResolveToolClassDefaults(defaults, &ResourceBlockTypeInfo_t::GetKV3ClassDefaults);
	bool pushed;
	// The encoding needs the enumeration table to be read, so the member is opened by hand and its
	// value passed on. The flag from BeginMember goes back to EndMember before the next member is
	// loaded.
	const KeyValues3* encoding = context->BeginMember(KV3MemberName_t("m_Encoding"), defaults, &pushed);
	LoadResourceDataEncoding(context, *encoding, &record.m_Encoding);
	context->EndMember(pushed);
	context->LoadMemberStringWithDefault(KV3MemberName_t("m_BlockID"), defaults, &record.m_BlockID);
	context->LoadMemberStringWithDefault(KV3MemberName_t("m_IntrospectedRootStruct"), defaults,
		&record.m_IntrospectedRootStruct);
	context->LoadMemberInt32WithDefault(KV3MemberName_t("m_ResourceVersion"), defaults, &record.m_ResourceVersion);
}

void LoadResourceBlockTypeList(CKV3TransferLoadContext* context, const char* memberName,
	const KV3TransferScope* defaults, CUtlVector<ResourceBlockTypeInfo_t>& list)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(memberName), defaults, &pushed);
	LoadToolRecordList(context, *value, list, [](CKV3TransferLoadContext* c, ResourceBlockTypeInfo_t& element) {
		// The defaults parameter belongs to the class that owns the list and serves only to find
		// the list member. The elements are records of another class with other member names, so
		// each one gets the ResourceBlockTypeInfo_t table instead.
		LoadResourceBlockTypeInfo(element, c, ResourceBlockTypeInfo_t::GetKV3ClassDefaults());
	});
	// The member is closed only after the last element has been loaded, since the value being read
	// belongs to the opened member.
	context->EndMember(pushed);
}

// ---- saves ----

void SaveAssetEngineCommand(const AssetEngineCommand_t& record, CKV3TransferSaveContext* context)
{
	SaveToolMemberBufferString(context, "m_Command", record.m_Command);
	SaveToolMemberBufferString(context, "m_Icon", record.m_Icon);
	SaveToolMemberBufferString(context, "m_Description", record.m_Description);
	context->SaveMemberBool(KV3MemberName_t("m_bBringEngineToFront"), record.m_bBringEngineToFront);
}

void SaveResourceBlockTypeInfo(const ResourceBlockTypeInfo_t& record, CKV3TransferSaveContext* context)
{
	// The value goes out through the same table that LoadResourceDataEncoding reads with, so a
	// stored encoding is translated back by the same rows.
	SaveToolMemberEnum(context, "m_Encoding", k_EncodingEnum, record.m_Encoding);
	SaveToolMemberUtlString(context, "m_BlockID", record.m_BlockID);
	SaveToolMemberUtlString(context, "m_IntrospectedRootStruct", record.m_IntrospectedRootStruct);
	context->SaveMemberInt32(KV3MemberName_t("m_ResourceVersion"), record.m_ResourceVersion);
}

// Because the defaults table of CAssetWarningCheck is made by this function, a member left out
// here would be missing from the defaults as well.
void SaveAssetWarningCheck(const CAssetWarningCheck& record, CKV3TransferSaveContext* context)
{
	SaveToolMemberUtlString(context, "m_AssetType", record.m_AssetType);
	SaveToolMemberBufferString(context, "m_RequireSearchableIntKey", record.m_RequireSearchableIntKey);
	context->SaveMemberInt32(KV3MemberName_t("m_RequireSearchableIntValue"), record.m_RequireSearchableIntValue);
	context->SaveMemberBool(KV3MemberName_t("m_bOnlyWarnIfGameFilePresent"), record.m_bOnlyWarnIfGameFilePresent);
	context->SaveMemberBool(KV3MemberName_t("m_bOnlyWarnIfContentFilePresent"),
		record.m_bOnlyWarnIfContentFilePresent);
	context->SaveMemberBool(KV3MemberName_t("m_bOnlyWarnAddons"), record.m_bOnlyWarnAddons);
	SaveToolMemberStringVector(context, "m_ExcludeAddonNames", record.m_ExcludeAddonNames);
	SaveToolMemberUtlString(context, "m_FixDescription", record.m_FixDescription);
	SaveToolMemberEnum(context, "m_FixType", k_FixTypeEnum, record.m_FixType);
}

void SaveAssetWarning(const CAssetWarning& record, CKV3TransferSaveContext* context)
{
	SaveToolMemberBufferString(context, "m_Title", record.m_Title);
	SaveToolMemberBufferString(context, "m_Message", record.m_Message);
	// The checks are nested inside the warning: the list saver calls SaveAssetWarningCheck for
	// each one, so a warning with three checks gives an array of three tables.
	SaveAssetWarningCheckList(context, "m_Checks", record.m_Checks);
}

void SaveAssetWarningPointer(CKV3TransferSaveContext* context, const CAssetWarning* warning, KeyValues3* value)
{
	// A null pointer is written as a null value, so the array keeps one entry per pointer and
	// later warnings do not change their index.
	if (!warning)
	{
		value->SetToNull();
		return;
	}
	// Unlike SaveAssetTypePointer, this passes no class name, so the stored warning does not say
	// which class it is and is taken to be a CAssetWarning.
	SaveToolRecordElement(context, value, *warning,
		[](CKV3TransferSaveContext* c, const CAssetWarning& w) { SaveAssetWarning(w, c); });
}

void SaveAssetEngineCommandList(CKV3TransferSaveContext* context, const char* memberName,
	const CUtlVector<AssetEngineCommand_t>& list)
{
	// The shared list saver calls back with the context first, while the record functions take the
	// record first. The lambda only swaps the two, here and in the two list savers below.
	SaveToolRecordList(context, memberName, list,
		[](CKV3TransferSaveContext* c, const AssetEngineCommand_t& r) { SaveAssetEngineCommand(r, c); });
}

void SaveAssetWarningCheckList(CKV3TransferSaveContext* context, const char* memberName,
	const CUtlVector<CAssetWarningCheck>& list)
{
	SaveToolRecordList(context, memberName, list,
		[](CKV3TransferSaveContext* c, const CAssetWarningCheck& r) { SaveAssetWarningCheck(r, c); });
}

void SaveResourceBlockTypeList(CKV3TransferSaveContext* context, const char* memberName,
	const CUtlVector<ResourceBlockTypeInfo_t>& list)
{
	SaveToolRecordList(context, memberName, list,
		[](CKV3TransferSaveContext* c, const ResourceBlockTypeInfo_t& r) { SaveResourceBlockTypeInfo(r, c); });
}

// ---- element operations ----

int64 AssetEngineCommandListOps(int32 operation, void* list, int32 a, int32 b)
{
	// The elements are held by value, so the shared operations are enough and nothing has to be
	// deleted separately, as OwnedPointerListOps must do for its pointers. The list argument is
	// untyped and must really be a CUtlVector of this record type.
	return ToolRecordListOps<AssetEngineCommand_t>(operation, list, a, b);
}

int64 AssetWarningCheckListOps(int32 operation, void* list, int32 a, int32 b)
{
	return ToolRecordListOps<CAssetWarningCheck>(operation, list, a, b);
}

int64 ResourceBlockTypeListOps(int32 operation, void* list, int32 a, int32 b)
{
	// Each of these three wrappers fixes the record type, which gives callers an ordinary function
	// without needing the template. Calling one with a list of another record type would apply the
	// wrong element size.
	return ToolRecordListOps<ResourceBlockTypeInfo_t>(operation, list, a, b);
}
