// The smaller records of the asset-type registry: engine commands offered for an asset type, the data blocks of a
// compiled resource, and the warnings of an asset-type configuration with their checks. The system stores and
// transfers them; nothing here evaluates a warning, runs a command or reads a block.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class KeyValues3;
struct KV3TransferScope;
struct ToolEnumTable_t;

enum AssetWarningFixType_t : int32
{
	NONE = 0,
	ZMDL_CONVERT_TO_MODELDOC = 1,
	ZMAP_MANUAL_RECOMPILE = 2,
};

enum ResourceDataEncodingType_t : int32
{
	RESOURCE_ENCODING_INVALID = -1,
	RESOURCE_ENCODING_INTROSPECTED = 0,
	RESOURCE_ENCODING_KV3 = 1,
	RESOURCE_ENCODING_ZTEX = 2,
	RESOURCE_ENCODING_RAW_BYTES = 3,
	RESOURCE_ENCODING_ZSNAP = 4,
	RESOURCE_ENCODING_ZRMAN = 5,
	RESOURCE_ENCODING_COMPILEIMAGEUTILS_TEXT = 6,
	RESOURCE_ENCODING_TEXT = 7,
	RESOURCE_ENCODING_MBUF = 8,
	RESOURCE_ENCODING_MVTX = 9,
	RESOURCE_ENCODING_MIDX = 10,
	RESOURCE_ENCODING_MSLT = 11,
	RESOURCE_ENCODING_LEGACY_ZSND = 12,
	RESOURCE_ENCODING_COUNT = 13,
};

const ToolEnumTable_t& AssetWarningFixTypeEnum();
const ToolEnumTable_t& ResourceDataEncodingTypeEnum();

struct AssetEngineCommand_t
{
	static const KV3TransferScope* GetKV3ClassDefaults();

	CBufferString m_Command;
	CBufferString m_Icon;
	CBufferString m_Description;
	bool m_bBringEngineToFront = false;
};

struct ResourceBlockTypeInfo_t
{
	static const KV3TransferScope* GetKV3ClassDefaults();

	// No encoding unless the record says one.
	ResourceDataEncodingType_t m_Encoding = RESOURCE_ENCODING_INVALID;
	CUtlString m_BlockID;
	CUtlString m_IntrospectedRootStruct;
	int32 m_ResourceVersion = -1;
};

class CAssetWarningCheck
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlString m_AssetType;
	CBufferString m_RequireSearchableIntKey;
	int32 m_RequireSearchableIntValue = -1;
	bool m_bOnlyWarnIfGameFilePresent = false;
	bool m_bOnlyWarnIfContentFilePresent = false;
	bool m_bOnlyWarnAddons = false;
	CUtlVector<CUtlString> m_ExcludeAddonNames;
	CUtlString m_FixDescription;
	AssetWarningFixType_t m_FixType = NONE;
};

class CAssetWarning
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CBufferString m_Title;
	CBufferString m_Message;
	CUtlVector<CAssetWarningCheck> m_Checks;
};

// ---- loads ----

// The list from a KV3 array (anything else gives an empty list).
void LoadAssetEngineCommandList(CKV3TransferLoadContext* context, const KeyValues3& value,
	CUtlVector<AssetEngineCommand_t>& list);
// One command from the context's current value, with its class defaults table.
void LoadAssetEngineCommand(AssetEngineCommand_t& record, CKV3TransferLoadContext* context);
// The list from the named member of the context's current value.
void LoadResourceBlockTypeList(CKV3TransferLoadContext* context, const char* memberName,
	const KV3TransferScope* defaults, CUtlVector<ResourceBlockTypeInfo_t>& list);
// An enumerator name (case-sensitive) gives its value; otherwise the value converts as a 32-bit number, reporting
// what does not survive the conversion.
void LoadResourceDataEncoding(CKV3TransferLoadContext* context, const KeyValues3& value,
	ResourceDataEncodingType_t* out);
// defaults may be KV3OwnClassDefaultsMarker().
void LoadResourceBlockTypeInfo(ResourceBlockTypeInfo_t& record, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults);

// ---- saves (into the save context's current table) ----

void SaveAssetEngineCommand(const AssetEngineCommand_t& record, CKV3TransferSaveContext* context);
void SaveResourceBlockTypeInfo(const ResourceBlockTypeInfo_t& record, CKV3TransferSaveContext* context);
void SaveAssetWarningCheck(const CAssetWarningCheck& record, CKV3TransferSaveContext* context);
void SaveAssetWarning(const CAssetWarning& record, CKV3TransferSaveContext* context);
// One element of a warning list: null for a null pointer, else a plain table.
void SaveAssetWarningPointer(CKV3TransferSaveContext* context, const CAssetWarning* warning, KeyValues3* value);
void SaveAssetEngineCommandList(CKV3TransferSaveContext* context, const char* memberName,
	const CUtlVector<AssetEngineCommand_t>& list);
void SaveAssetWarningCheckList(CKV3TransferSaveContext* context, const char* memberName,
	const CUtlVector<CAssetWarningCheck>& list);
void SaveResourceBlockTypeList(CKV3TransferSaveContext* context, const char* memberName,
	const CUtlVector<ResourceBlockTypeInfo_t>& list);

// ---- element operations of the lists (codes of ToolRecordListOps) ----

int64 AssetEngineCommandListOps(int32 operation, void* list, int32 a, int32 b);
int64 AssetWarningCheckListOps(int32 operation, void* list, int32 a, int32 b);
int64 ResourceBlockTypeListOps(int32 operation, void* list, int32 a, int32 b);
