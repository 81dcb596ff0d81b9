// Records of the asset tools: edit-info filters and their operators, asset-tag definitions with the conditions of
// automatic tagging, and the filter object an asset tag may own. The system saves them and keeps their class
// defaults tables; nothing here evaluates a filter or applies a tag.
#pragma once

#include <keyvalues3/resourcename.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseoutflow.h>

class CKV3TransferSaveContext;
struct KV3TransferScope;
struct ToolEnumTable_t;

enum AssetEditInfoFilterFunc_t : int32
{
	ASSET_FILTER_EQUAL = 0,
	ASSET_FILTER_NOT_EQUAL = 1,
	ASSET_FILTER_EQUAL_OR_MISSING = 2,
	ASSET_FILTER_NOT_EQUAL_OR_MISSING = 3,
	ASSET_FILTER_LESS = 4,
	ASSET_FILTER_LESS_EQUAL = 5,
	ASSET_FILTER_GREATER = 6,
	ASSET_FILTER_GREATER_EQUAL = 7,
	ASSET_FILTER_CONTAINS = 8,
	ASSET_FILTER_DOES_NOT_CONTAIN = 9,
	ASSET_FILTER_DEPREF_ASSET = 10,
	ASSET_FILTER_DEPREF_BY_ASSET = 11,
	ASSET_FILTER_PARENTS_ASSET = 12,
	ASSET_FILTER_PARENTED_BY_ASSET = 13,
	ASSET_FILTER_REF_SUBASSET = 14,
	ASSET_FILTER_DEF_SUBASSET = 15,
	ASSET_FILTER_EXACT_DEPREF_ASSET = 16,
	ASSET_FILTER_EXACT_DEPREF_BY_ASSET = 17,
	ASSET_FILTER_EXACT_PARENTS_ASSET = 18,
	ASSET_FILTER_EXACT_PARENTED_BY_ASSET = 19,
	ASSET_FILTER_EXACT_REF_SUBASSET = 20,
	ASSET_FILTER_EXACT_DEF_SUBASSET = 21,
	ASSET_FILTER_FUNC_COUNT = 22,
};

const ToolEnumTable_t& AssetEditInfoFilterFuncEnum();

struct InfoDataFilter_t
{
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlString m_Name; // the edit-info entry tested
	AssetEditInfoFilterFunc_t m_FilterFunc = ASSET_FILTER_EQUAL;
	CUtlString m_Value;
};

class CAssetInfoFilterParams
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlVector<InfoDataFilter_t> m_Filters;
};

// Applies a tag to the assets a typed data file references.
struct AutoTagZDataCondition_t
{
	static const KV3TransferScope* GetKV3ClassDefaults();

	CResourceNameTyped m_SourceFile; // a zdata resource
	CKV3MemberNameWithStorage m_AssetKey;
	CKV3MemberNameWithStorage m_AlternateAssetKey;
	CUtlString m_Expression;
};

class CGenericFilter;

// Where filters are kept: the owner's list of its filters.
struct CGenericFilterOwner
{
	CUtlVector<CGenericFilter*> m_Filters;
};

// One node of a filter's tree; it owns its separately allocated list of children.
struct CGenericFilterNode
{
	CGenericFilterNode();
	~CGenericFilterNode(); // the children from the last to the first
	CGenericFilterNode(const CGenericFilterNode&) = delete;
	CGenericFilterNode& operator=(const CGenericFilterNode&) = delete;
	CGenericFilterNode* AddChild();

	CUtlVector<CGenericFilterNode*>* m_pChildren;
};

// A filter in its owner's list, with a tree of nodes. Nothing in this system builds or matches one; its
// destruction takes it out of the owner's list and frees its tree.
class CGenericFilter
{
public:
	CGenericFilter(const char* name, CGenericFilterOwner* owner); // appended to the owner's list
	~CGenericFilter();
	CGenericFilter(const CGenericFilter&) = delete;
	CGenericFilter& operator=(const CGenericFilter&) = delete;
	CGenericFilterNode* AddNode();

	CUtlString m_Name;
	CGenericFilterOwner* m_pOwner;
	CUtlVector<CGenericFilterNode*> m_Nodes;
};

class CAssetTagInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CAssetTagInfo() = default;
	~CAssetTagInfo();
	CAssetTagInfo(const CAssetTagInfo&) = delete;
	CAssetTagInfo& operator=(const CAssetTagInfo&) = delete;

	// Run-time state, never saved; nothing in this system reads it.
	uint16 m_nRuntimeFlags = 0;
	CUtlString m_RuntimeName;
	uint64 m_nRuntimeValue = 0;
	int16 m_nRuntimeIndex = -1;
	uint64 m_nRuntimeStamp = 0;
	CGenericFilter* m_pFilter = nullptr; // owned

	CUtlString m_TagName;
	CUtlString m_TagDescription;
	CUtlString m_TagIcon;
	Color m_TagColor = Color(255, 255, 255, 255);
	CUtlVector<CUtlString> m_TagAliases;
	CUtlString m_ThumbnailOverlayImage;
	bool m_bTagIndicatesRejectedAsset = false;
	bool m_bTagHidesAssetByDefault = false;
	CUtlString m_RestrictAutoTagToAssetType;
	CUtlString m_AutoFilterTag;
	AutoTagZDataCondition_t m_AutoDataTag;
};

// Saves write every stored member into the save context's current table, in declared order.
void SaveInfoDataFilter(const InfoDataFilter_t& record, CKV3TransferSaveContext* context);
void SaveAssetInfoFilterParams(const CAssetInfoFilterParams& record, CKV3TransferSaveContext* context);
void SaveAutoTagZDataCondition(const AutoTagZDataCondition_t& record, CKV3TransferSaveContext* context);
void SaveAssetTagInfo(const CAssetTagInfo& record, CKV3TransferSaveContext* context);

// Element operations of a CUtlVector of InfoDataFilter_t (codes of ToolRecordListOps).
int64 InfoDataFilterListOps(int32 operation, void* list, int32 a, int32 b);
