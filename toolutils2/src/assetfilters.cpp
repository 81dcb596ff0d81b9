/*
 * Describes, loads, saves and supplies defaults for the asset tag and info filter records, and
 * manages the ownership of the generic filter trees. Static link objects hand each record's
 * describe, defaults and save functions to the schema module, and two further links teach it to
 * read the condition's resource name and member name types. Loads run through the descriptions,
 * while saves are written by hand, so the member names in both must agree. The defaults tables are
 * filled by those same save functions. Generic filters are separate from the schema: an owner
 * lists its filters, a filter owns its top nodes, and each node owns its children.
 */
#include <toolutils2/assetfilters.h>

#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include "toolrecordfiles.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>

const int g_nToolUtils2AssetFiltersFile = 0;

namespace
{
// Each row gives the enumerator's name, its value and its display text. The closing count row is
// part of the table too and has null for its text, so code that shows these texts has to allow for
// null.
const ToolEnumerator_t k_FilterFuncs[] = {
	{"ASSET_FILTER_EQUAL", ASSET_FILTER_EQUAL, "=="},
	{"ASSET_FILTER_NOT_EQUAL", ASSET_FILTER_NOT_EQUAL, "!="},
	{"ASSET_FILTER_EQUAL_OR_MISSING", ASSET_FILTER_EQUAL_OR_MISSING, "== (or missing)"},
	{"ASSET_FILTER_NOT_EQUAL_OR_MISSING", ASSET_FILTER_NOT_EQUAL_OR_MISSING, "!= (or missing)"},
	{"ASSET_FILTER_LESS", ASSET_FILTER_LESS, "<"},
	{"ASSET_FILTER_LESS_EQUAL", ASSET_FILTER_LESS_EQUAL, "<="},
	{"ASSET_FILTER_GREATER", ASSET_FILTER_GREATER, ">"},
	{"ASSET_FILTER_GREATER_EQUAL", ASSET_FILTER_GREATER_EQUAL, ">="},
	{"ASSET_FILTER_CONTAINS", ASSET_FILTER_CONTAINS, "contains"},
	{"ASSET_FILTER_DOES_NOT_CONTAIN", ASSET_FILTER_DOES_NOT_CONTAIN, "doesn't contain"},
	{"ASSET_FILTER_DEPREF_ASSET", ASSET_FILTER_DEPREF_ASSET, "references or depends on asset"},
	{"ASSET_FILTER_DEPREF_BY_ASSET", ASSET_FILTER_DEPREF_BY_ASSET, "referenced or depended-on by asset"},
	{"ASSET_FILTER_PARENTS_ASSET", ASSET_FILTER_PARENTS_ASSET, "parents asset"},
	{"ASSET_FILTER_PARENTED_BY_ASSET", ASSET_FILTER_PARENTED_BY_ASSET, "parented by asset"},
	{"ASSET_FILTER_REF_SUBASSET", ASSET_FILTER_REF_SUBASSET, "references subasset"},
	{"ASSET_FILTER_DEF_SUBASSET", ASSET_FILTER_DEF_SUBASSET, "defines subasset"},
	{"ASSET_FILTER_EXACT_DEPREF_ASSET", ASSET_FILTER_EXACT_DEPREF_ASSET, "references or depends on asset (exact)"},
	{"ASSET_FILTER_EXACT_DEPREF_BY_ASSET", ASSET_FILTER_EXACT_DEPREF_BY_ASSET,
		"referenced or depended-on by asset (exact)"},
	{"ASSET_FILTER_EXACT_PARENTS_ASSET", ASSET_FILTER_EXACT_PARENTS_ASSET, "parents asset (exact)"},
	{"ASSET_FILTER_EXACT_PARENTED_BY_ASSET", ASSET_FILTER_EXACT_PARENTED_BY_ASSET, "parented by asset (exact)"},
	{"ASSET_FILTER_EXACT_REF_SUBASSET", ASSET_FILTER_EXACT_REF_SUBASSET, "references subasset (exact)"},
	{"ASSET_FILTER_EXACT_DEF_SUBASSET", ASSET_FILTER_EXACT_DEF_SUBASSET, "defines subasset (exact)"},
	{"ASSET_FILTER_FUNC_COUNT", ASSET_FILTER_FUNC_COUNT, nullptr},
};
// The 23 is written by hand and covers 22 filter functions plus the count row; adding or removing
// a row means changing it too. The name is the key by which DescribeFilter asks for this
// enumeration.
const ToolEnumTable_t k_FilterFuncEnum = {"AssetEditInfoFilterFunc_t", k_FilterFuncs, 23, 0};

// This text is the key that joins two registrations: DescribeCondition declares the atomic type
// under it, and s_ZDataNameLoad offers the loader under it. Using one constant for both keeps them
// equal; with differing spellings the lookup by type name would not find the loader.
constexpr const char* kZDataNameType = "CResourceNameTyped< CWeakHandle< InfoForResourceTypeCZDataResource > >";
constexpr const char* kMemberNameType = "CKV3MemberNameWithStorage";
// Shared by the two auto-tag fields of CAssetTagInfo. The member is named inside a string, so the
// compiler will not notice if m_RestrictAutoTagToAssetType is renamed.
const char* const kSuppressUnlessRestricted = "m_RestrictAutoTagToAssetType == \"\"";

// ---- loads of the condition's own member types ----

void LoadZDataName(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	// Resolved on the first call and kept, so later loads skip the extension lookup. The code goes
	// to SetNameChecked together with the name.
	static const uint64 s_ZData = ResourceTypeCodeFromExtension("zdata");
	static_cast<CResourceNameTyped*>(destination)->SetNameChecked(value.GetString(""), s_ZData);
}
// Like LoadZDataName, this trusts the destination to be an object of exactly the type it casts to;
// that holds because it is linked only under that type's name.
void LoadMemberName(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	static_cast<CKV3MemberNameWithStorage*>(destination)->Set(value.GetString(""));
}
// These objects register the loaders during static initialization. Their type names are
// compile-time constants, so they are ready before either constructor runs.
const CToolAtomicLoadLink s_ZDataNameLoad(kZDataNameType, &LoadZDataName);
const CToolAtomicLoadLink s_MemberNameLoad(kMemberNameType, &LoadMemberName);

// ---- class descriptions ----

const SchemaClassBinding* DescribeCondition(const ToolUtils2TypeTable_t& types)
{
	using T = AutoTagZDataCondition_t;
	// The true argument makes class operation 0 answer with this description instead of null; the
	// other three describe functions pass it as well.
	CToolClassBuilder<T, true> b("AutoTagZDataCondition_t", 0);
	// Neither name type is in the module's type table, so both are declared here, with size and
	// alignment taken from the C++ types so that they follow any change of layout.
	const CSchemaType* zdataName = DeclareToolAtomicType(kZDataNameType, int32(sizeof(CResourceNameTyped)),
		int32(alignof(CResourceNameTyped)));
	const CSchemaType* memberName = DeclareToolAtomicType(kMemberNameType, int32(sizeof(CKV3MemberNameWithStorage)),
		int32(alignof(CKV3MemberNameWithStorage)));
	b.AddField("m_SourceFile", TOOL_SCHEMA_OFFSET(T, m_SourceFile), zdataName,
		{SCHEMA_META("MPropertyDescription", "The ZData file to read")});
	b.AddField("m_AssetKey", TOOL_SCHEMA_OFFSET(T, m_AssetKey), memberName,
		{SCHEMA_META("MPropertyDescription",
			"The key whose value must match the asset name (ie. something like 'm_Model' if you want to apply this "
			"tag to .zmdl assets that are referenced by the zdata file)")});
	b.AddField("m_AlternateAssetKey", TOOL_SCHEMA_OFFSET(T, m_AlternateAssetKey), memberName,
		{SCHEMA_META("MPropertyDescription", "Optional second key to check")});
	b.AddField("m_Expression", TOOL_SCHEMA_OFFSET(T, m_Expression), types.m_pUtlString,
		{SCHEMA_META("MPropertyDescription",
			"This expression determines whether the tag should actually be applied to an asset\n"
			"It will be evaluated against zdata entries where the key matches the asset - if any of them evaluate to "
			"true the tag will be applied.\n"
			"Most simple expressions involving the ZData keys are supported. Use 'true' to tag unconditionally.")});
	// The metadata value is only text naming the function. The pointer that is really called for
	// the defaults sits in k_ConditionClass, so a rename has to reach both.
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "AutoTagZDataCondition_t::GetKV3ClassDefaults")});
	// Finish also stores the result in ToolSchemaBinding for the class. Until then class
	// operations and declared class types that refer to it answer null.
	return b.Finish();
}

// The fields appear in the same order and under the same names as in SaveAssetTagInfo. A new
// persistent member needs a line in both: described but not saved, it would also be absent from
// the defaults table, and a load that does not find it would fall back to the null value.
const SchemaClassBinding* DescribeTagInfo(const ToolUtils2TypeTable_t& types)
{
	using T = CAssetTagInfo;
	CToolClassBuilder<T, true> b("CAssetTagInfo", 0);
	b.AddField("m_TagName", TOOL_SCHEMA_OFFSET(T, m_TagName), types.m_pUtlString,
		{SCHEMA_META("MPropertyDescription", "User-facing tag name")});
	b.AddField("m_TagDescription", TOOL_SCHEMA_OFFSET(T, m_TagDescription), types.m_pUtlString,
		{SCHEMA_META("MPropertyDescription", "User-facing description of the tag"),
			SCHEMA_META("MPropertyAttributeEditor", "TextBlock()")});
	b.AddField("m_TagIcon", TOOL_SCHEMA_OFFSET(T, m_TagIcon), types.m_pUtlString,
		{SCHEMA_META("MPropertyDescription", "Icon associated with the tag"),
			SCHEMA_META("MPropertyAttributeEditor", "ToolImage( 16 )")});
	b.AddField("m_TagColor", TOOL_SCHEMA_OFFSET(T, m_TagColor), types.m_pColor,
		{SCHEMA_META("MPropertyDescription", "Color for the tag badge")});
	// The type table holds no list types, so the string list comes from the module's own getter.
	b.AddField("m_TagAliases", TOOL_SCHEMA_OFFSET(T, m_TagAliases), GetToolStringListType(),
		{SCHEMA_META("MPropertyDescription",
			 "Alternate strings this tag will match when searching for assets by name."),
			SCHEMA_META("MPropertyAutoExpandSelf", nullptr)});
	b.AddField("m_ThumbnailOverlayImage", TOOL_SCHEMA_OFFSET(T, m_ThumbnailOverlayImage), types.m_pUtlString,
		{SCHEMA_META("MPropertyDescription", "If set, draw this as an overlay image on the asset preview"),
			SCHEMA_META("MPropertyAttributeEditor", "ToolImage( 64 )")});
	b.AddField("m_bTagIndicatesRejectedAsset", TOOL_SCHEMA_OFFSET(T, m_bTagIndicatesRejectedAsset), types.m_pBool,
		{SCHEMA_META("MPropertyDescription",
			"If set, the presence of this tag will cause the tools to suppress or dissuade use in several ways (and "
			"draw a red X over the asset preview)")});
	b.AddField("m_bTagHidesAssetByDefault", TOOL_SCHEMA_OFFSET(T, m_bTagHidesAssetByDefault), types.m_pBool,
		{SCHEMA_META("MPropertyDescription",
			"If set, the presence of this tag will cause the tools to hide the asset from users by default. NOTE: "
			"This means if an asset gets tagged with this it might 'dissapear' from the UI!")});
	b.AddField("m_RestrictAutoTagToAssetType", TOOL_SCHEMA_OFFSET(T, m_RestrictAutoTagToAssetType), types.m_pUtlString,
		{SCHEMA_META("MPropertyStartGroup", "+Auto Tags"),
			SCHEMA_META("MPropertyDescription",
				"Required for any auto-tag. Restricts the auto-application of this tag to a specific asset type (string "
				"from assettypes_common.txt like 'material_asset' or 'model_asset')")});
	b.AddField("m_AutoFilterTag", TOOL_SCHEMA_OFFSET(T, m_AutoFilterTag), types.m_pUtlString,
		{SCHEMA_META("MPropertyDescription",
			 "Set this to automatically apply this tag based on an asset filter string. (NOTE: Auto tag names MUST "
			 "start with an '@' character!)"),
			SCHEMA_META("MPropertyAutoExpandSelf", nullptr),
			SCHEMA_META("MPropertySuppressExpr", kSuppressUnlessRestricted)});
	// The condition is held by value. Its type takes the size from the C++ class and fetches the
	// description through a callback when asked, so DescribeCondition need not have run before
	// this line.
	b.AddField("m_AutoDataTag", TOOL_SCHEMA_OFFSET(T, m_AutoDataTag),
		ToolDeclaredClassType<AutoTagZDataCondition_t>("AutoTagZDataCondition_t"),
		{SCHEMA_META("MPropertyDescription",
			 "Set this to automatically apply this tag to assets based on references from a ZData file. (NOTE: Auto "
			 "tag names MUST start with an '@' character!)"),
			SCHEMA_META("MPropertyAutoExpandSelf", nullptr),
			SCHEMA_META("MPropertySuppressExpr", kSuppressUnlessRestricted)});
	// The outliner expressions also name members as text and must follow a rename of m_TagName or
	// m_TagIcon.
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CAssetTagInfo::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataRoot", nullptr), SCHEMA_META("MZDataOutlinerDetailExpr", "m_TagName"),
		SCHEMA_META("MZDataOutlinerIconExpr", "m_TagIcon")});
	return b.Finish();
}

const SchemaClassBinding* DescribeFilter(const ToolUtils2TypeTable_t& types)
{
	using T = InfoDataFilter_t;
	CToolClassBuilder<T, true> b("InfoDataFilter_t", 0);
	b.AddField("m_Name", TOOL_SCHEMA_OFFSET(T, m_Name), types.m_pUtlString, {});
	// The enumeration is found by name, and the text has to equal the one in k_FilterFuncEnum.
	// Enumerations are installed a phase before the classes.
	b.AddField("m_FilterFunc", TOOL_SCHEMA_OFFSET(T, m_FilterFunc), GetToolEnumType("AssetEditInfoFilterFunc_t"), {});
	b.AddField("m_Value", TOOL_SCHEMA_OFFSET(T, m_Value), types.m_pUtlString, {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "InfoDataFilter_t::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeFilterParams(const ToolUtils2TypeTable_t&)
{
	using T = CAssetInfoFilterParams;
	CToolClassBuilder<T, true> b("CAssetInfoFilterParams", 0);
	// Composes a type for the whole CUtlVector from the element's declared class type, and
	// attaches the list operations through which elements are edited. No entry of the type table
	// is needed, hence the unnamed parameter.
	b.AddField("m_Filters", TOOL_SCHEMA_OFFSET(T, m_Filters), ToolRecordListType<InfoDataFilter_t>("InfoDataFilter_t"),
		{});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CAssetInfoFilterParams::GetKV3ClassDefaults")});
	return b.Finish();
}

// Adapts a typed save function to the untyped signature of ToolUtils2ClassDesc_t, swapping the
// argument order on the way. Save is a template argument, so each instantiation is a plain
// function whose address can stand in a constant table.
template <class T, void (*Save)(const T&, CKV3TransferSaveContext*)>
void SaveRecord(CKV3TransferSaveContext* context, const void* record)
{
	// The cast is unchecked: the record must really be of the class whose description holds this
	// instantiation.
	Save(*static_cast<const T*>(record), context);
}

// The null entry is the class's own load. With none given, records are loaded member by member
// through the description; the same goes for the three classes below.
const ToolUtils2ClassDesc_t k_ConditionClass = {"AutoTagZDataCondition_t", &DescribeCondition,
	&AutoTagZDataCondition_t::GetKV3ClassDefaults, nullptr,
	&SaveRecord<AutoTagZDataCondition_t, &SaveAutoTagZDataCondition>};
const ToolUtils2ClassDesc_t k_TagInfoClass = {"CAssetTagInfo", &DescribeTagInfo, &CAssetTagInfo::GetKV3ClassDefaults,
	nullptr, &SaveRecord<CAssetTagInfo, &SaveAssetTagInfo>};
const ToolUtils2ClassDesc_t k_FilterClass = {"InfoDataFilter_t", &DescribeFilter, &InfoDataFilter_t::GetKV3ClassDefaults,
	nullptr, &SaveRecord<InfoDataFilter_t, &SaveInfoDataFilter>};
const ToolUtils2ClassDesc_t k_FilterParamsClass = {"CAssetInfoFilterParams", &DescribeFilterParams,
	&CAssetInfoFilterParams::GetKV3ClassDefaults, nullptr,
	&SaveRecord<CAssetInfoFilterParams, &SaveAssetInfoFilterParams>};
// A link refers to its description by pointer, so the descriptions are namespace constants that
// last as long as the links.
const CToolUtils2ClassLink s_ConditionLink(k_ConditionClass);
const CToolUtils2ClassLink s_TagInfoLink(k_TagInfoClass);
const CToolUtils2ClassLink s_FilterLink(k_FilterClass);
const CToolUtils2ClassLink s_FilterParamsLink(k_FilterParamsClass);

// Destroys the nodes from last to first and then empties the list, so no dangling pointers stay in
// it. A node's destructor calls this for its own children, so whole subtrees go and the recursion
// is as deep as the tree.
void DeleteNodesFromTheLast(CUtlVector<CGenericFilterNode*>& nodes)
{
	for (int i = nodes.Count() - 1; i >= 0; --i)
		delete nodes[i];
	nodes.Purge();
}
} // namespace

// Gives other files access to the table, which is itself local to this one.
const ToolEnumTable_t& AssetEditInfoFilterFuncEnum()
{
	return k_FilterFuncEnum;
}

// ---- generic filters ----

CGenericFilterNode::CGenericFilterNode() : m_pChildren(new CUtlVector<CGenericFilterNode*>())
{
}

// The constructor allocates the child list, so even a leaf has one and it can be dereferenced
// without a test. The children have to go before the list that holds their pointers.
CGenericFilterNode::~CGenericFilterNode()
{
	DeleteNodesFromTheLast(*m_pChildren);
	delete m_pChildren;
}

// The new child belongs to this node. The returned pointer is for filling it in; deleting it
// elsewhere would make the destructor delete it a second time.
CGenericFilterNode* CGenericFilterNode::AddChild()
{
	CGenericFilterNode* child = new CGenericFilterNode();
	m_pChildren->AddToTail(child);
	return child;
}

// The owner may be null, and the filter then stands alone. Otherwise the filter adds itself to the
// end of the owner's list, and its destructor takes it out again.
CGenericFilter::CGenericFilter(const char* name, CGenericFilterOwner* owner) : m_Name(name), m_pOwner(owner)
{
	if (m_pOwner)
		m_pOwner->m_Filters.AddToTail(this);
}

CGenericFilter::~CGenericFilter()
{
	// A non-null owner must still be alive here, because its list is searched and changed.
	if (m_pOwner)
	{
		// A filter already gone from the list is tolerated. Removal closes the gap: destroying B
		// in a list A, B, C leaves A, C, with C moving from index 2 to 1, so a loop that destroys
		// filters by rising index would skip some.
		const int index = m_pOwner->m_Filters.Find(this);
		if (index >= 0)
			m_pOwner->m_Filters.Remove(index);
	}
	DeleteNodesFromTheLast(m_Nodes);
}

// Adds a top-level node, owned by the filter; deeper levels are built with AddChild on the result.
CGenericFilterNode* CGenericFilter::AddNode()
{
	CGenericFilterNode* node = new CGenericFilterNode();
	m_Nodes.AddToTail(node);
	return node;
}

CAssetTagInfo::~CAssetTagInfo()
{
	// The tag owns its filter, and a null pointer is fine for delete. m_pFilter has neither a
	// schema field nor a line in SaveAssetTagInfo, so it is not part of the saved record.
	delete m_pFilter;
}

// ---- class defaults tables ----

const KV3TransferScope* InfoDataFilter_t::GetKV3ClassDefaults()
{
	// The last argument is an expression in which record and context are names supplied by the
	// macro, which also provides the return. Going through the ordinary save function gives the
	// defaults the same member names and value forms as saved records.
	TOOL_CLASS_DEFAULTS(InfoDataFilter_t, nullptr, SaveInfoDataFilter(record, context));
}

const KV3TransferScope* CAssetInfoFilterParams::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CAssetInfoFilterParams, nullptr, SaveAssetInfoFilterParams(record, context));
}

const KV3TransferScope* AutoTagZDataCondition_t::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(AutoTagZDataCondition_t, nullptr, SaveAutoTagZDataCondition(record, context));
}

const KV3TransferScope* CAssetTagInfo::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CAssetTagInfo, nullptr, SaveAssetTagInfo(record, context));
}

// ---- saves ----

void SaveInfoDataFilter(const InfoDataFilter_t& record, CKV3TransferSaveContext* context)
{
	// The names written here are those DescribeFilter registers, since a load looks members up by
	// the described name.
	SaveToolMemberUtlString(context, "m_Name", record.m_Name);
	SaveToolMemberEnum(context, "m_FilterFunc", k_FilterFuncEnum, record.m_FilterFunc);
	SaveToolMemberUtlString(context, "m_Value", record.m_Value);
}

void SaveAssetInfoFilterParams(const CAssetInfoFilterParams& record, CKV3TransferSaveContext* context)
{
	// The lambda only swaps the arguments into the order the list helper expects.
	SaveToolRecordList(context, "m_Filters", record.m_Filters,
		[](CKV3TransferSaveContext* c, const InfoDataFilter_t& filter) { SaveInfoDataFilter(filter, c); });
}

void SaveAutoTagZDataCondition(const AutoTagZDataCondition_t& record, CKV3TransferSaveContext* context)
{
	// CreateMember can give null, in which case the member is left out. The source file is marked
	// as a resource name, while the two keys below are plain strings.
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t("m_SourceFile")))
		member->SetString(record.m_SourceFile.GetName(), KV3_SUBTYPE_RESOURCE_NAME);
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t("m_AssetKey")))
		member->SetString(record.m_AssetKey.Get(), KV3_SUBTYPE_STRING);
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t("m_AlternateAssetKey")))
		member->SetString(record.m_AlternateAssetKey.Get(), KV3_SUBTYPE_STRING);
	SaveToolMemberUtlString(context, "m_Expression", record.m_Expression);
}

void SaveAssetTagInfo(const CAssetTagInfo& record, CKV3TransferSaveContext* context)
{
	SaveToolMemberUtlString(context, "m_TagName", record.m_TagName);
	SaveToolMemberUtlString(context, "m_TagDescription", record.m_TagDescription);
	SaveToolMemberUtlString(context, "m_TagIcon", record.m_TagIcon);
	SaveToolMemberColor(context, "m_TagColor", record.m_TagColor);
	SaveToolMemberStringVector(context, "m_TagAliases", record.m_TagAliases);
	SaveToolMemberUtlString(context, "m_ThumbnailOverlayImage", record.m_ThumbnailOverlayImage);
	context->SaveMemberBool(KV3MemberName_t("m_bTagIndicatesRejectedAsset"), record.m_bTagIndicatesRejectedAsset);
	context->SaveMemberBool(KV3MemberName_t("m_bTagHidesAssetByDefault"), record.m_bTagHidesAssetByDefault);
	SaveToolMemberUtlString(context, "m_RestrictAutoTagToAssetType", record.m_RestrictAutoTagToAssetType);
	SaveToolMemberUtlString(context, "m_AutoFilterTag", record.m_AutoFilterTag);
	// The condition becomes a nested value under its own member, written by the function that also
	// saves it as a record in its own right.
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t("m_AutoDataTag")))
		SaveToolRecordElement(context, member, record.m_AutoDataTag,
			[](CKV3TransferSaveContext* c, const AutoTagZDataCondition_t& r) { SaveAutoTagZDataCondition(r, c); });
}

// A plain function over the same template instance that the m_Filters type uses, so both edit a
// filter list in the same way.
int64 InfoDataFilterListOps(int32 operation, void* list, int32 a, int32 b)
{
	return ToolRecordListOps<InfoDataFilter_t>(operation, list, a, b);
}
