// Records that describe tools: a common base, engine tools (a library and an interface name), external programs,
// and the configuration that lists both kinds. The system saves them and keeps their class defaults tables;
// nothing here starts or loads a tool.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferSaveContext;
struct KV3TransferScope;

class CBaseToolInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlString m_Name;
	CUtlString m_OverrideToolShortcutName;
	CUtlString m_FriendlyName;
	CUtlString m_ToolIcon;
};

class CEngineToolInfo : public CBaseToolInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlString m_Library;
	CUtlString m_InterfaceName;
	bool m_bShowInRevisionSubMenu = false;
	bool m_bIsSecondaryTool = false;
	bool m_bDoNotWarnAboutLargeAssetBatches = false;
	bool m_bIsWorkshopManagerTool = false;
	bool m_bIsWorkshopItemTool = false;
	bool m_bCanHighlightSubassets = false;
	CUtlVector<CUtlString> m_AssetTypes;
	CUtlVector<CUtlString> m_LimitToMods;
	CUtlVector<CUtlString> m_ExcludeFromMods;
	// Run-time state, never saved; nothing in this system reads it.
	uint8 m_nRuntimeState = 255;
};

class CExternalToolInfo : public CBaseToolInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlString m_Executable;
	CUtlString m_Args;
	CUtlString m_ArgsWithLineColumn;
	CUtlString m_WorkingDir;
	CUtlString m_MatchSystemExecutable;
	CUtlVector<CUtlString> m_SupportedExts;
	CUtlVector<CUtlString> m_PriorityExts;
	bool m_bDebugCommandline = false;
};

class CToolsConfig
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CToolsConfig() = default;
	// The module names, then the external tools and the engine tools, each list from its last element.
	~CToolsConfig();
	CToolsConfig(const CToolsConfig&) = delete;
	CToolsConfig& operator=(const CToolsConfig&) = delete;

	CUtlVector<CEngineToolInfo> m_EngineTools;
	CUtlVector<CExternalToolInfo> m_ExternalTools;
	CUtlVector<CUtlString> m_EngineModulesThatReferenceAssets;
};

// Saves write the stored members into the save context's current table; a derived tool starts with the base's.
void SaveBaseToolInfo(const CBaseToolInfo& record, CKV3TransferSaveContext* context);
void SaveEngineToolInfo(const CEngineToolInfo& record, CKV3TransferSaveContext* context);
void SaveExternalToolInfo(const CExternalToolInfo& record, CKV3TransferSaveContext* context);
void SaveToolsConfig(const CToolsConfig& record, CKV3TransferSaveContext* context);

// Element operations of the two tool lists (codes of ToolRecordListOps).
int64 EngineToolInfoListOps(int32 operation, void* list, int32 a, int32 b);
int64 ExternalToolInfoListOps(int32 operation, void* list, int32 a, int32 b);
