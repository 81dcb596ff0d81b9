/*
 * Describes the tool records (a common base, engine tools, external tools and the configuration
 * that lists them) to the schema system and writes them as KV3 members. Each class has a
 * descriptor tying together its name, its binding builder, its defaults and its save function, and
 * a static link object passes that descriptor on. Derived tools refer to the base binding when
 * described, and call the base save function when written, so the shared fields are spelled out
 * once on each side. Saving the configuration runs down through its lists to the single tools.
 * Defaults use the same save functions, so a new member needs an entry in both the Describe and
 * the Save function.
 */
#include <toolutils2/toolinfo.h>

#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include "toolrecordfiles.h"

#include <keyvalues3/kv3transfercontext.h>

const int g_nToolUtils2ToolInfoFile = 0;

namespace
{
constexpr int32 kToolFlags = 0x80; // with the 0x100 every builder of the module sets

// Offsets are taken within CBaseToolInfo itself. The derived classes do not call this; they get
// these four fields through AddBase, and listing them again there would describe them twice.
void AddBaseFields(CSchemaClassBuilder& b, const ToolUtils2TypeTable_t& types)
{
	using T = CBaseToolInfo;
	b.AddField("m_Name", TOOL_SCHEMA_OFFSET(T, m_Name), types.m_pUtlString, {});
	b.AddField("m_OverrideToolShortcutName", TOOL_SCHEMA_OFFSET(T, m_OverrideToolShortcutName), types.m_pUtlString, {});
	b.AddField("m_FriendlyName", TOOL_SCHEMA_OFFSET(T, m_FriendlyName), types.m_pUtlString, {});
	b.AddField("m_ToolIcon", TOOL_SCHEMA_OFFSET(T, m_ToolIcon), types.m_pUtlString, {});
}

const SchemaClassBinding* DescribeBase(const ToolUtils2TypeTable_t& types)
{
	CToolClassBuilder<CBaseToolInfo, false> b("CBaseToolInfo", kToolFlags);
	AddBaseFields(b, types);
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CBaseToolInfo::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeEngine(const ToolUtils2TypeTable_t& types)
{
	using T = CEngineToolInfo;
	CToolClassBuilder<T, true> b("CEngineToolInfo", kToolFlags);
	// Takes the base's binding from its static slot rather than building it here, so that slot has
	// to be filled before this runs.
	b.AddBase(0, ToolSchemaBinding<CBaseToolInfo>::s_pBinding);
	b.AddField("m_Library", TOOL_SCHEMA_OFFSET(T, m_Library), types.m_pUtlString, {});
	b.AddField("m_InterfaceName", TOOL_SCHEMA_OFFSET(T, m_InterfaceName), types.m_pUtlString, {});
	b.AddField("m_bShowInRevisionSubMenu", TOOL_SCHEMA_OFFSET(T, m_bShowInRevisionSubMenu), types.m_pBool, {});
	b.AddField("m_bIsSecondaryTool", TOOL_SCHEMA_OFFSET(T, m_bIsSecondaryTool), types.m_pBool, {});
	b.AddField("m_bDoNotWarnAboutLargeAssetBatches", TOOL_SCHEMA_OFFSET(T, m_bDoNotWarnAboutLargeAssetBatches),
		types.m_pBool, {});
	b.AddField("m_bIsWorkshopManagerTool", TOOL_SCHEMA_OFFSET(T, m_bIsWorkshopManagerTool), types.m_pBool, {});
	b.AddField("m_bIsWorkshopItemTool", TOOL_SCHEMA_OFFSET(T, m_bIsWorkshopItemTool), types.m_pBool, {});
	b.AddField("m_bCanHighlightSubassets", TOOL_SCHEMA_OFFSET(T, m_bCanHighlightSubassets), types.m_pBool, {});
	// The three lists share one string-list type, fetched from a helper, while the scalar fields
	// above take theirs from the type table.
	b.AddField("m_AssetTypes", TOOL_SCHEMA_OFFSET(T, m_AssetTypes), GetToolStringListType(), {});
	b.AddField("m_LimitToMods", TOOL_SCHEMA_OFFSET(T, m_LimitToMods), GetToolStringListType(), {});
	b.AddField("m_ExcludeFromMods", TOOL_SCHEMA_OFFSET(T, m_ExcludeFromMods), GetToolStringListType(), {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CEngineToolInfo::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeExternal(const ToolUtils2TypeTable_t& types)
{
	using T = CExternalToolInfo;
	CToolClassBuilder<T, true> b("CExternalToolInfo", kToolFlags);
	// Same dependence on the base binding as for engine tools; only the fields that external tools
	// add follow.
	b.AddBase(0, ToolSchemaBinding<CBaseToolInfo>::s_pBinding);
	b.AddField("m_Executable", TOOL_SCHEMA_OFFSET(T, m_Executable), types.m_pUtlString, {});
	b.AddField("m_Args", TOOL_SCHEMA_OFFSET(T, m_Args), types.m_pUtlString, {});
	b.AddField("m_ArgsWithLineColumn", TOOL_SCHEMA_OFFSET(T, m_ArgsWithLineColumn), types.m_pUtlString, {});
	b.AddField("m_WorkingDir", TOOL_SCHEMA_OFFSET(T, m_WorkingDir), types.m_pUtlString, {});
	b.AddField("m_MatchSystemExecutable", TOOL_SCHEMA_OFFSET(T, m_MatchSystemExecutable), types.m_pUtlString, {});
	b.AddField("m_SupportedExts", TOOL_SCHEMA_OFFSET(T, m_SupportedExts), GetToolStringListType(), {});
	b.AddField("m_PriorityExts", TOOL_SCHEMA_OFFSET(T, m_PriorityExts), GetToolStringListType(), {});
	b.AddField("m_bDebugCommandline", TOOL_SCHEMA_OFFSET(T, m_bDebugCommandline), types.m_pBool, {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CExternalToolInfo::GetKV3ClassDefaults")});
	return b.Finish();
}

// No entry of the type table is needed, since all three fields are lists and their types come from
// helpers.
const SchemaClassBinding* DescribeConfig(const ToolUtils2TypeTable_t&)
{
	using T = CToolsConfig;
	CToolClassBuilder<T, true> b("CToolsConfig", kToolFlags);
	// The element class is given twice, as a template argument and as text. The compiler checks
	// only the first, so the two have to be kept alike by hand.
	b.AddField("m_EngineTools", TOOL_SCHEMA_OFFSET(T, m_EngineTools),
		ToolRecordListType<CEngineToolInfo>("CEngineToolInfo"), {});
	b.AddField("m_ExternalTools", TOOL_SCHEMA_OFFSET(T, m_ExternalTools),
		ToolRecordListType<CExternalToolInfo>("CExternalToolInfo"), {});
	b.AddField("m_EngineModulesThatReferenceAssets", TOOL_SCHEMA_OFFSET(T, m_EngineModulesThatReferenceAssets),
		GetToolStringListType(), {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CToolsConfig::GetKV3ClassDefaults")});
	return b.Finish();
}

// Gives save functions of different record types one common signature, so that the descriptors can
// hold them. The record arrives untyped and is cast without a check: passing an object of another
// class would read its memory with the wrong layout.
template <class T, void (*Save)(const T&, CKV3TransferSaveContext*)>
void SaveRecord(CKV3TransferSaveContext* context, const void* record)
{
	Save(*static_cast<const T*>(record), context);
}

// In each descriptor the name, builder, defaults and save function must belong to the same class.
// A mix-up can still compile: with the base save function in k_EngineClass, an engine tool would
// be written without its library, flags or lists.
const ToolUtils2ClassDesc_t k_BaseClass = {"CBaseToolInfo", &DescribeBase, &CBaseToolInfo::GetKV3ClassDefaults, nullptr,
	&SaveRecord<CBaseToolInfo, &SaveBaseToolInfo>};
const ToolUtils2ClassDesc_t k_EngineClass = {"CEngineToolInfo", &DescribeEngine, &CEngineToolInfo::GetKV3ClassDefaults,
	nullptr, &SaveRecord<CEngineToolInfo, &SaveEngineToolInfo>};
const ToolUtils2ClassDesc_t k_ExternalClass = {"CExternalToolInfo", &DescribeExternal,
	&CExternalToolInfo::GetKV3ClassDefaults, nullptr, &SaveRecord<CExternalToolInfo, &SaveExternalToolInfo>};
const ToolUtils2ClassDesc_t k_ConfigClass = {"CToolsConfig", &DescribeConfig, &CToolsConfig::GetKV3ClassDefaults,
	nullptr, &SaveRecord<CToolsConfig, &SaveToolsConfig>};
// Objects in one file are initialized in order of definition, so the links come after the
// descriptors they use, and the base is linked ahead of the classes derived from it.
const CToolUtils2ClassLink s_BaseLink(k_BaseClass);
const CToolUtils2ClassLink s_EngineLink(k_EngineClass);
const CToolUtils2ClassLink s_ExternalLink(k_ExternalClass);
const CToolUtils2ClassLink s_ConfigLink(k_ConfigClass);

// Destroys elements from the back, so a list of three goes 2, 1, 0, and then releases the storage.
// An empty list skips the loop and is only purged.
template <class T>
void DestroyFromTheLast(CUtlVector<T>& list)
{
	while (list.Count() > 0)
		list.RemoveMultipleFromTail(1);
	list.Purge();
}
} // namespace

CToolsConfig::~CToolsConfig()
{
	// The lists are emptied in the reverse of the order in which DescribeConfig names them. The
	// members' own destructors run after this body and find the lists already empty.
	DestroyFromTheLast(m_EngineModulesThatReferenceAssets);
	DestroyFromTheLast(m_ExternalTools);
	DestroyFromTheLast(m_EngineTools);
}

const KV3TransferScope* CBaseToolInfo::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CBaseToolInfo, nullptr, SaveBaseToolInfo(record, context));
}

const KV3TransferScope* CEngineToolInfo::GetKV3ClassDefaults()
{
	// The save function named here writes the base fields too, so the defaults of an engine tool
	// cover the inherited members as well as its own. The same holds for external tools below.
	TOOL_CLASS_DEFAULTS(CEngineToolInfo, nullptr, SaveEngineToolInfo(record, context));
}

const KV3TransferScope* CExternalToolInfo::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CExternalToolInfo, nullptr, SaveExternalToolInfo(record, context));
}

const KV3TransferScope* CToolsConfig::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CToolsConfig, nullptr, SaveToolsConfig(record, context));
}

// Also called for the base part of engine and external tools, so a member added here appears in
// the output of both. The names must match those in AddBaseFields, which the compiler does not
// check.
void SaveBaseToolInfo(const CBaseToolInfo& record, CKV3TransferSaveContext* context)
{
	SaveToolMemberUtlString(context, "m_Name", record.m_Name);
	SaveToolMemberUtlString(context, "m_OverrideToolShortcutName", record.m_OverrideToolShortcutName);
	SaveToolMemberUtlString(context, "m_FriendlyName", record.m_FriendlyName);
	SaveToolMemberUtlString(context, "m_ToolIcon", record.m_ToolIcon);
}

void SaveEngineToolInfo(const CEngineToolInfo& record, CKV3TransferSaveContext* context)
{
	// The record is passed on as a reference to its base part, without a copy, and the four shared
	// members are written ahead of the engine tool's own.
	SaveBaseToolInfo(record, context);
	SaveToolMemberUtlString(context, "m_Library", record.m_Library);
	SaveToolMemberUtlString(context, "m_InterfaceName", record.m_InterfaceName);
	// Flags are written straight through the context, with the name wrapped by hand; strings and
	// string lists go through helpers that take the plain name. Every flag is passed on whether
	// true or false.
	context->SaveMemberBool(KV3MemberName_t("m_bShowInRevisionSubMenu"), record.m_bShowInRevisionSubMenu);
	context->SaveMemberBool(KV3MemberName_t("m_bIsSecondaryTool"), record.m_bIsSecondaryTool);
	context->SaveMemberBool(KV3MemberName_t("m_bDoNotWarnAboutLargeAssetBatches"),
		record.m_bDoNotWarnAboutLargeAssetBatches);
	context->SaveMemberBool(KV3MemberName_t("m_bIsWorkshopManagerTool"), record.m_bIsWorkshopManagerTool);
	context->SaveMemberBool(KV3MemberName_t("m_bIsWorkshopItemTool"), record.m_bIsWorkshopItemTool);
	context->SaveMemberBool(KV3MemberName_t("m_bCanHighlightSubassets"), record.m_bCanHighlightSubassets);
	SaveToolMemberStringVector(context, "m_AssetTypes", record.m_AssetTypes);
	SaveToolMemberStringVector(context, "m_LimitToMods", record.m_LimitToMods);
	SaveToolMemberStringVector(context, "m_ExcludeFromMods", record.m_ExcludeFromMods);
}

void SaveExternalToolInfo(const CExternalToolInfo& record, CKV3TransferSaveContext* context)
{
	// Without this call an external tool would lose its name, shortcut override, friendly name and
	// icon, since nothing below writes them.
	SaveBaseToolInfo(record, context);
	SaveToolMemberUtlString(context, "m_Executable", record.m_Executable);
	SaveToolMemberUtlString(context, "m_Args", record.m_Args);
	SaveToolMemberUtlString(context, "m_ArgsWithLineColumn", record.m_ArgsWithLineColumn);
	SaveToolMemberUtlString(context, "m_WorkingDir", record.m_WorkingDir);
	SaveToolMemberUtlString(context, "m_MatchSystemExecutable", record.m_MatchSystemExecutable);
	SaveToolMemberStringVector(context, "m_SupportedExts", record.m_SupportedExts);
	SaveToolMemberStringVector(context, "m_PriorityExts", record.m_PriorityExts);
	context->SaveMemberBool(KV3MemberName_t("m_bDebugCommandline"), record.m_bDebugCommandline);
}

// For a configuration with two engine tools and one external tool, SaveEngineToolInfo is the
// callback for the first list and SaveExternalToolInfo for the second, so each tool is written
// with its base members first.
void SaveToolsConfig(const CToolsConfig& record, CKV3TransferSaveContext* context)
{
	// The helper calls back with the context first, while the save functions take the record
	// first; the lambda reorders them.
	SaveToolRecordList(context, "m_EngineTools", record.m_EngineTools,
		[](CKV3TransferSaveContext* c, const CEngineToolInfo& tool) { SaveEngineToolInfo(tool, c); });
	SaveToolRecordList(context, "m_ExternalTools", record.m_ExternalTools,
		[](CKV3TransferSaveContext* c, const CExternalToolInfo& tool) { SaveExternalToolInfo(tool, c); });
	// Plain strings need no callback for each element, unlike the two record lists above.
	SaveToolMemberStringVector(context, "m_EngineModulesThatReferenceAssets", record.m_EngineModulesThatReferenceAssets);
}

// Fixes the element type for list operations requested through an untyped pointer. The list has to
// hold CEngineToolInfo elements, as nothing here can check it.
int64 EngineToolInfoListOps(int32 operation, void* list, int32 a, int32 b)
{
	return ToolRecordListOps<CEngineToolInfo>(operation, list, a, b);
}

// Not interchangeable with the engine version: the two element types have different members, so
// the wrong one would step through and handle the elements by a false layout.
int64 ExternalToolInfoListOps(int32 operation, void* list, int32 a, int32 b)
{
	return ToolRecordListOps<CExternalToolInfo>(operation, list, a, b);
}
