/*
 * Describes asset type records to the schema system and moves them to and from KeyValues3 tables,
 * together with the CAssetTypeConfig that owns them. Each class has a descriptor holding its name,
 * description function, defaults getter, load and save, and a static link object takes that
 * descriptor. Loading goes from a class's Load into shared member loaders, which carry one
 * defaults scope down through the base class so that absent members take the values of the class
 * being loaded. The defaults tables are produced by the same save code, so descriptions, loads and
 * saves must agree on member names. Saving a config walks its two pointer lists and writes the
 * class name with each asset type.
 */
#include <toolutils2/assettypeinfo.h>

#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include "toolrecordfiles.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>

// A namespace-scope const has internal linkage unless an extern declaration comes before it, so
// the includes must stay above this line if another file is to refer to the name.
const int g_nToolUtils2AssetTypeInfoFile = 0;

namespace
{
// The CSimpleAssetTypeInfo constructor puts these two paths into each new record, where they stay
// until a load or a caller replaces them.
const char* const kGenericIconLg = "game:tools/images/assettypes/generic_lg.png";
const char* const kGenericIconSm = "game:tools/images/assettypes/generic_sm.png";

// Element operations of the owning pointer lists: entries that leave the list are destroyed with it.
template <class T>
int64 OwnedPointerListOps(int32 operation, void* list, int32 a, int32 b)
{
	// The cast is unchecked: the caller must pass a list that really holds T*. A list of pointers
	// to a subclass of T is a different type and does not qualify.
	CUtlVector<T*>& v = *static_cast<CUtlVector<T*>*>(list);
	// Here a is the first index and b the number of entries. With five entries, a = 1 and b = 2
	// destroy v[1] and v[2], while a = 4 and b = 2 fail the test because 6 > 5 and destroy
	// nothing. The sum is taken in 64 bits so that large arguments cannot overflow and slip past
	// the comparison.
	if (operation == 5 && a >= 0 && b >= 0 && int64(a) + b <= v.Count())
		for (int32 i = a; i < a + b; ++i)
			delete v[i];
	// Here a is the first index that goes, up to the end of the list: with five entries, a = 2
	// destroys v[2], v[3] and v[4]. If a is equal to or above the count, nothing is destroyed.
	if (operation == 6 && a >= 0 && a < v.Count())
		for (int32 i = a; i < v.Count(); ++i)
			delete v[i];
	// The shared operation runs last because the loops above still need the pointers in the list.
	// It handles the list itself for every operation, including those that destroy nothing here.
	return ToolRecordListOps<T*>(operation, list, a, b);
}

// An owned pointer to a class of the module (a polymorphic one is stored with "_class").
template <class T>
const CSchemaType* OwnedPointerType(const char* className)
{
	// Built on the first call for each T and kept for the rest of the program, so the returned
	// address stays valid. The className of that first call is the one used; later calls for the
	// same T get the same object whatever name they pass.
	static const CSchemaType s_Type = [className] {
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_POINTER;
		t.m_nSize = int32(sizeof(T*));
		t.m_nAlignment = uint8(alignof(T*));
		t.m_pElementType = ToolDeclaredClassType<T>(className);
		// The binding is read when the function is called, not when the type is built, so this
		// type may be created before the class of T has its binding.
		t.m_pfnClass = [] { return ToolSchemaBinding<T>::s_pBinding; };
		if constexpr (std::is_polymorphic_v<T>)
		{
			// The pointed-to object is asked for its class, so a CSimpleAssetTypeInfo pointer that
			// holds a map record can report the map class. A null pointer gives a null class.
			t.m_pfnDynamicClass = [](const void* object) {
				return object ? static_cast<const T*>(object)->GetSchemaBinding() : nullptr;
			};
			// A dynamic_cast to const void* yields the start of the complete object, which can
			// differ from the T* address if T is not at offset zero in the subclass. It compiles
			// only for polymorphic types, hence the if constexpr around it.
			t.m_pfnMostDerived = [](const void* object) {
				return object ? dynamic_cast<const void*>(static_cast<const T*>(object)) : nullptr;
			};
		}
		else
		{
			// Without virtual functions the object cannot tell its own class, so the static class
			// T is reported and the address is returned unchanged.
			t.m_pfnDynamicClass = [](const void* object) { return object ? ToolSchemaBinding<T>::s_pBinding : nullptr; };
			t.m_pfnMostDerived = [](const void* object) { return object; };
		}
		// The delete goes through T*, so destroying a subclass object this way requires T to have
		// a virtual destructor.
		t.m_pfnDelete = [](void* object) { delete static_cast<T*>(object); };
		return t;
	}();
	return &s_Type;
}

template <class T>
const CSchemaType* OwnedPointerListType(const char* className)
{
	// The list type is tied to OwnedPointerListOps, not to the plain record operations. With the
	// plain ones, entries removed through the schema would leave the list without being destroyed.
	static const CSchemaType* s_pType = MakeToolRecordListType(OwnedPointerType<T>(className),
		int32(sizeof(CUtlVector<T*>)), int32(alignof(CUtlVector<T*>)), &OwnedPointerListOps<T>);
	return s_pType;
}

// ---- class descriptions ----

constexpr int32 kAssetTypeFlags = 0x40001; // with the 0x100 every builder of the module sets

// Fields are added in the order in which LoadSimpleMembers and SaveSimpleMembers handle them. A
// new member needs an entry in all three places under the same name, and the type given here must
// match the C++ type of the member, because only its offset is taken from the class.
const SchemaClassBinding* DescribeSimple(const ToolUtils2TypeTable_t& types)
{
	using T = CSimpleAssetTypeInfo;
	CToolClassBuilder<T, true> b("CSimpleAssetTypeInfo", kAssetTypeFlags);
	const CSchemaType* text = types.m_pUtlString;
	const CSchemaType* texts = GetToolStringListType();
	b.AddField("m_FriendlyName", TOOL_SCHEMA_OFFSET(T, m_FriendlyName), text, {});
	b.AddField("m_Ext", TOOL_SCHEMA_OFFSET(T, m_Ext), text, {});
	b.AddField("m_IconLg", TOOL_SCHEMA_OFFSET(T, m_IconLg), text, {});
	b.AddField("m_IconSm", TOOL_SCHEMA_OFFSET(T, m_IconSm), text, {});
	b.AddField("m_SuppressSubstrings", TOOL_SCHEMA_OFFSET(T, m_SuppressSubstrings), texts, {});
	b.AddField("m_AdditionalExtensions", TOOL_SCHEMA_OFFSET(T, m_AdditionalExtensions), texts, {});
	// The commands are stored in the list by value, so this uses the record list type and not the
	// owning pointer list used by CAssetTypeConfig.
	b.AddField("m_EngineCommands", TOOL_SCHEMA_OFFSET(T, m_EngineCommands),
		ToolRecordListType<AssetEngineCommand_t>("AssetEngineCommand_t"), {});
	b.AddField("m_LimitToMods", TOOL_SCHEMA_OFFSET(T, m_LimitToMods), texts, {});
	b.AddField("m_ExcludeFromMods", TOOL_SCHEMA_OFFSET(T, m_ExcludeFromMods), texts, {});
	b.AddField("m_HideForRetailMods", TOOL_SCHEMA_OFFSET(T, m_HideForRetailMods), texts, {});
	b.AddField("m_PreviewThumbnailOverlayIcon", TOOL_SCHEMA_OFFSET(T, m_PreviewThumbnailOverlayIcon), text, {});
	b.AddField("m_bHideTypeByDefault", TOOL_SCHEMA_OFFSET(T, m_bHideTypeByDefault), types.m_pBool, {});
	b.AddField("m_bCannotBeShown", TOOL_SCHEMA_OFFSET(T, m_bCannotBeShown), types.m_pBool, {});
	b.AddField("m_bIsNontrivialChildAssetType", TOOL_SCHEMA_OFFSET(T, m_bIsNontrivialChildAssetType), types.m_pBool, {});
	b.AddField("m_bSuppressFullFingerprintCalculation", TOOL_SCHEMA_OFFSET(T, m_bSuppressFullFingerprintCalculation),
		types.m_pBool, {});
	b.AddField("m_bIgnoreCompiledState", TOOL_SCHEMA_OFFSET(T, m_bIgnoreCompiledState), types.m_pBool, {});
	b.AddField("m_bContentFileIsText", TOOL_SCHEMA_OFFSET(T, m_bContentFileIsText), types.m_pBool, {});
	b.AddField("m_bPrefersLivePreview", TOOL_SCHEMA_OFFSET(T, m_bPrefersLivePreview), types.m_pBool, {});
	b.AddField("m_bPresentInGameTree", TOOL_SCHEMA_OFFSET(T, m_bPresentInGameTree), types.m_pBool, {});
	b.AddField("m_bShouldCompileErrorFallbackToDisk", TOOL_SCHEMA_OFFSET(T, m_bShouldCompileErrorFallbackToDisk),
		types.m_pBool, {});
	b.AddField("m_bUnrecognizedReferencesAreErrors", TOOL_SCHEMA_OFFSET(T, m_bUnrecognizedReferencesAreErrors),
		types.m_pBool, {});
	b.AddField("m_nAssetTypeVersion", TOOL_SCHEMA_OFFSET(T, m_nAssetTypeVersion), types.m_pInt32, {});
	b.AddField("m_Test_InjectSearchable", TOOL_SCHEMA_OFFSET(T, m_Test_InjectSearchable), text, {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CSimpleAssetTypeInfo::GetKV3ClassDefaults")});
	return b.Finish();
}

const SchemaClassBinding* DescribeResource(const ToolUtils2TypeTable_t& types)
{
	using T = CResourceAssetTypeInfo;
	CToolClassBuilder<T, true> b("CResourceAssetTypeInfo", kAssetTypeFlags);
	// The base binding is read at this moment and not through a deferred function, so
	// CSimpleAssetTypeInfo must already have its binding when this runs.
	b.AddBase(0, ToolSchemaBinding<CSimpleAssetTypeInfo>::s_pBinding);
	b.AddField("m_CompilerIdentifier", TOOL_SCHEMA_OFFSET(T, m_CompilerIdentifier), types.m_pUtlString, {});
	b.AddField("m_CompileDependsOnResourceTypes", TOOL_SCHEMA_OFFSET(T, m_CompileDependsOnResourceTypes),
		GetToolStringListType(), {});
	b.AddField("m_Blocks", TOOL_SCHEMA_OFFSET(T, m_Blocks),
		ToolRecordListType<ResourceBlockTypeInfo_t>("ResourceBlockTypeInfo_t"), {});
	b.AddField("m_RequiredSpecialDependency", TOOL_SCHEMA_OFFSET(T, m_RequiredSpecialDependency), types.m_pUtlString,
		{});
	b.AddField("m_bPreventDirectCompile", TOOL_SCHEMA_OFFSET(T, m_bPreventDirectCompile), types.m_pBool, {});
	b.AddField("m_bCannotBeAMultiParentChildCompile", TOOL_SCHEMA_OFFSET(T, m_bCannotBeAMultiParentChildCompile),
		types.m_pBool, {});
	b.AddField("m_bPrefersIconForThumbnail", TOOL_SCHEMA_OFFSET(T, m_bPrefersIconForThumbnail), types.m_pBool, {});
	b.AddField("m_bAllowedToCompileInTestMode", TOOL_SCHEMA_OFFSET(T, m_bAllowedToCompileInTestMode), types.m_pBool,
		{});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CResourceAssetTypeInfo::GetKV3ClassDefaults")});
	return b.Finish();
}

// The subclasses without members of their own.
template <class T, class Base>
const SchemaClassBinding* DescribeMemberless(const char* name, const char* defaultsName)
{
	// Only the base and the defaults getter are recorded; the fields come from the base
	// description. The class still needs its own entry because it has its own name and its own
	// defaults table. As in DescribeResource, the binding of Base must be set before this call.
	CToolClassBuilder<T, false> b(name, kAssetTypeFlags);
	b.AddBase(0, ToolSchemaBinding<Base>::s_pBinding);
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", defaultsName)});
	return b.Finish();
}
const SchemaClassBinding* DescribeBitmap(const ToolUtils2TypeTable_t&)
{
	return DescribeMemberless<CBitmapAssetTypeInfo, CSimpleAssetTypeInfo>("CBitmapAssetTypeInfo",
		"CBitmapAssetTypeInfo::GetKV3ClassDefaults");
}
const SchemaClassBinding* DescribeMap(const ToolUtils2TypeTable_t&)
{
	return DescribeMemberless<CMapAssetTypeInfo, CResourceAssetTypeInfo>("CMapAssetTypeInfo",
		"CMapAssetTypeInfo::GetKV3ClassDefaults");
}
const SchemaClassBinding* DescribeZmmd(const ToolUtils2TypeTable_t&)
{
	return DescribeMemberless<CZMMDAssetTypeInfo, CSimpleAssetTypeInfo>("CZMMDAssetTypeInfo",
		"CZMMDAssetTypeInfo::GetKV3ClassDefaults");
}

const SchemaClassBinding* DescribeConfig(const ToolUtils2TypeTable_t&)
{
	using T = CAssetTypeConfig;
	CToolClassBuilder<T, true> b("CAssetTypeConfig", 0);
	// Both lists own what they point to, and their operations destroy entries that are removed.
	// The element types are looked up by class name, so the strings must match the names in the
	// class descriptors.
	b.AddField("m_AssetTypes", TOOL_SCHEMA_OFFSET(T, m_AssetTypes),
		OwnedPointerListType<CSimpleAssetTypeInfo>("CSimpleAssetTypeInfo"), {});
	b.AddField("m_AssetWarnings", TOOL_SCHEMA_OFFSET(T, m_AssetWarnings),
		OwnedPointerListType<CAssetWarning>("CAssetWarning"), {});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CAssetTypeConfig::GetKV3ClassDefaults")});
	return b.Finish();
}

// Adapts the member function to the untyped signature of the descriptor. The record pointer must
// address a T, since the cast from void* makes no adjustment and no check.
template <class T>
void LoadAssetType(CKV3TransferLoadContext* context, void* record)
{
	static_cast<T*>(record)->Load(context);
}
template <class T>
void SaveAssetType(CKV3TransferSaveContext* context, const void* record)
{
	static_cast<const T*>(record)->Save(context);
}
void SaveConfig(CKV3TransferSaveContext* context, const void* record)
{
	SaveAssetTypeConfig(*static_cast<const CAssetTypeConfig*>(record), context);
}

// The name string is made from the type name itself, so the descriptor cannot drift from the
// class. The string in GetClassNameText is written by hand and has to be kept equal to it.
#define ASSET_TYPE_CLASS(T, describe)                                                                                \
	ToolUtils2ClassDesc_t{#T, describe, &T::GetKV3ClassDefaults, &LoadAssetType<T>, &SaveAssetType<T>}
const ToolUtils2ClassDesc_t k_SimpleClass = ASSET_TYPE_CLASS(CSimpleAssetTypeInfo, &DescribeSimple);
const ToolUtils2ClassDesc_t k_ResourceClass = ASSET_TYPE_CLASS(CResourceAssetTypeInfo, &DescribeResource);
const ToolUtils2ClassDesc_t k_BitmapClass = ASSET_TYPE_CLASS(CBitmapAssetTypeInfo, &DescribeBitmap);
const ToolUtils2ClassDesc_t k_MapClass = ASSET_TYPE_CLASS(CMapAssetTypeInfo, &DescribeMap);
const ToolUtils2ClassDesc_t k_ZmmdClass = ASSET_TYPE_CLASS(CZMMDAssetTypeInfo, &DescribeZmmd);
#undef ASSET_TYPE_CLASS
// The load slot is null: the config can be described and saved through its descriptor, but code
// that loads through descriptors has to test this slot first.
const ToolUtils2ClassDesc_t k_ConfigClass = {"CAssetTypeConfig", &DescribeConfig, &CAssetTypeConfig::GetKV3ClassDefaults,
	nullptr, &SaveConfig};
// Objects in one file are initialised in the order of their declaration, so the descriptors stand
// above the links that take them. Across files no such order is guaranteed.
const CToolUtils2ClassLink s_SimpleLink(k_SimpleClass);
const CToolUtils2ClassLink s_ResourceLink(k_ResourceClass);
const CToolUtils2ClassLink s_BitmapLink(k_BitmapClass);
const CToolUtils2ClassLink s_MapLink(k_MapClass);
const CToolUtils2ClassLink s_ZmmdLink(k_ZmmdClass);
const CToolUtils2ClassLink s_ConfigLink(k_ConfigClass);
} // namespace

// ---- CSimpleAssetTypeInfo ----

CSimpleAssetTypeInfo::CSimpleAssetTypeInfo() : m_IconLg(kGenericIconLg), m_IconSm(kGenericIconSm)
{
}

CSimpleAssetTypeInfo::~CSimpleAssetTypeInfo() = default;

// Each subclass returns its own binding from its version of this method. A subclass without one
// would be reported through an owning pointer as its base class.
const SchemaClassBinding* CSimpleAssetTypeInfo::GetSchemaBinding() const
{
	return ToolSchemaBinding<CSimpleAssetTypeInfo>::s_pBinding;
}

// SaveAssetTypePointer writes this text into the saved table as the class of the record, so
// changing it changes the stored data.
const char* CSimpleAssetTypeInfo::GetClassNameText() const
{
	return "CSimpleAssetTypeInfo";
}

// The const forms cast const away only to reach the non-const form and hand the result back as
// const. A subclass therefore has to replace just the non-const form for both to answer. The
// defaults here return null, so callers must test the result before using it.
const CResourceAssetTypeInfo* CSimpleAssetTypeInfo::AsResourceAssetTypeInfo() const
{
	return const_cast<CSimpleAssetTypeInfo*>(this)->AsResourceAssetTypeInfo();
}
CResourceAssetTypeInfo* CSimpleAssetTypeInfo::AsResourceAssetTypeInfo()
{
	return nullptr;
}
const CBitmapAssetTypeInfo* CSimpleAssetTypeInfo::AsBitmapAssetTypeInfo() const
{
	return const_cast<CSimpleAssetTypeInfo*>(this)->AsBitmapAssetTypeInfo();
}
CBitmapAssetTypeInfo* CSimpleAssetTypeInfo::AsBitmapAssetTypeInfo()
{
	return nullptr;
}
const CMapAssetTypeInfo* CSimpleAssetTypeInfo::AsMapAssetTypeInfo() const
{
	return const_cast<CSimpleAssetTypeInfo*>(this)->AsMapAssetTypeInfo();
}
CMapAssetTypeInfo* CSimpleAssetTypeInfo::AsMapAssetTypeInfo()
{
	return nullptr;
}
const CZMMDAssetTypeInfo* CSimpleAssetTypeInfo::AsZMMDAssetTypeInfo() const
{
	return const_cast<CSimpleAssetTypeInfo*>(this)->AsZMMDAssetTypeInfo();
}
CZMMDAssetTypeInfo* CSimpleAssetTypeInfo::AsZMMDAssetTypeInfo()
{
	return nullptr;
}

// The marker stands for the defaults of the class whose member loader receives it, here
// CSimpleAssetTypeInfo.
void CSimpleAssetTypeInfo::Load(CKV3TransferLoadContext* context)
{
	LoadSimpleMembers(context, KV3OwnClassDefaultsMarker());
}

void CSimpleAssetTypeInfo::Save(CKV3TransferSaveContext* context) const
{
	SaveSimpleMembers(context);
}

// Fills the members shared by all asset types. The defaults argument is either the marker, which
// becomes this class's own table, or the table of a subclass, which is kept. A bitmap record
// without m_IconLg thus takes the icon from the bitmap defaults and not from the simple ones.
void CSimpleAssetTypeInfo::LoadSimpleMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	defaults = ResolveToolClassDefaults(defaults, &CSimpleAssetTypeInfo::GetKV3ClassDefaults);
	const auto text = [&](const char* name, CUtlString& out) {
		context->LoadMemberStringWithDefault(KV3MemberName_t(name), defaults, &out);
	};
	const auto texts = [&](const char* name, CUtlVector<CUtlString>& out) {
		LoadToolMemberStringVector(context, name, defaults, out);
	};
	const auto flag = [&](const char* name, bool& out) {
		context->LoadMemberBoolWithDefault(KV3MemberName_t(name), defaults, &out);
	};
	text("m_FriendlyName", m_FriendlyName);
	text("m_Ext", m_Ext);
	text("m_IconLg", m_IconLg);
	text("m_IconSm", m_IconSm);
	texts("m_SuppressSubstrings", m_SuppressSubstrings);
	texts("m_AdditionalExtensions", m_AdditionalExtensions);
	bool pushed;
	// The list loader works on a value and not on a member name, so the member is opened by hand.
	// BeginMember fills in pushed, and EndMember must receive that same flag after the list is
	// read; otherwise the members that follow would be read in the wrong scope.
	const KeyValues3* commands = context->BeginMember(KV3MemberName_t("m_EngineCommands"), defaults, &pushed);
	LoadAssetEngineCommandList(context, *commands, m_EngineCommands);
	context->EndMember(pushed);
	texts("m_LimitToMods", m_LimitToMods);
	texts("m_ExcludeFromMods", m_ExcludeFromMods);
	texts("m_HideForRetailMods", m_HideForRetailMods);
	text("m_PreviewThumbnailOverlayIcon", m_PreviewThumbnailOverlayIcon);
	flag("m_bHideTypeByDefault", m_bHideTypeByDefault);
	flag("m_bCannotBeShown", m_bCannotBeShown);
	flag("m_bIsNontrivialChildAssetType", m_bIsNontrivialChildAssetType);
	flag("m_bSuppressFullFingerprintCalculation", m_bSuppressFullFingerprintCalculation);
	flag("m_bIgnoreCompiledState", m_bIgnoreCompiledState);
	flag("m_bContentFileIsText", m_bContentFileIsText);
	flag("m_bPrefersLivePreview", m_bPrefersLivePreview);
	flag("m_bPresentInGameTree", m_bPresentInGameTree);
	flag("m_bShouldCompileErrorFallbackToDisk", m_bShouldCompileErrorFallbackToDisk);
	flag("m_bUnrecognizedReferencesAreErrors", m_bUnrecognizedReferencesAreErrors);
	context->LoadMemberInt32WithDefault(KV3MemberName_t("m_nAssetTypeVersion"), defaults, &m_nAssetTypeVersion);
	text("m_Test_InjectSearchable", m_Test_InjectSearchable);
}

// Each member is handed to the context with no comparison against the defaults. The defaults
// tables are made by this same code, so a member that is loaded but not saved would have no entry
// to fall back on.
void CSimpleAssetTypeInfo::SaveSimpleMembers(CKV3TransferSaveContext* context) const
{
	const auto flag = [context](const char* name, const bool& value) {
		context->SaveMemberBool(KV3MemberName_t(name), value);
	};
	SaveToolMemberUtlString(context, "m_FriendlyName", m_FriendlyName);
	SaveToolMemberUtlString(context, "m_Ext", m_Ext);
	SaveToolMemberUtlString(context, "m_IconLg", m_IconLg);
	SaveToolMemberUtlString(context, "m_IconSm", m_IconSm);
	SaveToolMemberStringVector(context, "m_SuppressSubstrings", m_SuppressSubstrings);
	SaveToolMemberStringVector(context, "m_AdditionalExtensions", m_AdditionalExtensions);
	SaveAssetEngineCommandList(context, "m_EngineCommands", m_EngineCommands);
	SaveToolMemberStringVector(context, "m_LimitToMods", m_LimitToMods);
	SaveToolMemberStringVector(context, "m_ExcludeFromMods", m_ExcludeFromMods);
	SaveToolMemberStringVector(context, "m_HideForRetailMods", m_HideForRetailMods);
	SaveToolMemberUtlString(context, "m_PreviewThumbnailOverlayIcon", m_PreviewThumbnailOverlayIcon);
	flag("m_bHideTypeByDefault", m_bHideTypeByDefault);
	flag("m_bCannotBeShown", m_bCannotBeShown);
	flag("m_bIsNontrivialChildAssetType", m_bIsNontrivialChildAssetType);
	flag("m_bSuppressFullFingerprintCalculation", m_bSuppressFullFingerprintCalculation);
	flag("m_bIgnoreCompiledState", m_bIgnoreCompiledState);
	flag("m_bContentFileIsText", m_bContentFileIsText);
	flag("m_bPrefersLivePreview", m_bPrefersLivePreview);
	flag("m_bPresentInGameTree", m_bPresentInGameTree);
	flag("m_bShouldCompileErrorFallbackToDisk", m_bShouldCompileErrorFallbackToDisk);
	flag("m_bUnrecognizedReferencesAreErrors", m_bUnrecognizedReferencesAreErrors);
	context->SaveMemberInt32(KV3MemberName_t("m_nAssetTypeVersion"), m_nAssetTypeVersion);
	SaveToolMemberUtlString(context, "m_Test_InjectSearchable", m_Test_InjectSearchable);
}

// ---- CResourceAssetTypeInfo ----

CResourceAssetTypeInfo::~CResourceAssetTypeInfo() = default;

const SchemaClassBinding* CResourceAssetTypeInfo::GetSchemaBinding() const
{
	return ToolSchemaBinding<CResourceAssetTypeInfo>::s_pBinding;
}

const char* CResourceAssetTypeInfo::GetClassNameText() const
{
	return "CResourceAssetTypeInfo";
}

void CResourceAssetTypeInfo::Load(CKV3TransferLoadContext* context)
{
	LoadResourceMembers(context, KV3OwnClassDefaultsMarker());
}

// The marker must be resolved before the base loader is called. Passed on unresolved, it would
// become the CSimpleAssetTypeInfo table there, and the shared members of a resource type would get
// the wrong defaults.
void CResourceAssetTypeInfo::LoadResourceMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	defaults = ResolveToolClassDefaults(defaults, &CResourceAssetTypeInfo::GetKV3ClassDefaults);
	LoadSimpleMembers(context, defaults);
	context->LoadMemberStringWithDefault(KV3MemberName_t("m_CompilerIdentifier"), defaults, &m_CompilerIdentifier);
	LoadToolMemberStringVector(context, "m_CompileDependsOnResourceTypes", defaults, m_CompileDependsOnResourceTypes);
	LoadResourceBlockTypeList(context, "m_Blocks", defaults, m_Blocks);
	context->LoadMemberStringWithDefault(KV3MemberName_t("m_RequiredSpecialDependency"), defaults,
		&m_RequiredSpecialDependency);
	context->LoadMemberBoolWithDefault(KV3MemberName_t("m_bPreventDirectCompile"), defaults, &m_bPreventDirectCompile);
	context->LoadMemberBoolWithDefault(KV3MemberName_t("m_bCannotBeAMultiParentChildCompile"), defaults,
		&m_bCannotBeAMultiParentChildCompile);
	context->LoadMemberBoolWithDefault(KV3MemberName_t("m_bPrefersIconForThumbnail"), defaults,
		&m_bPrefersIconForThumbnail);
	context->LoadMemberBoolWithDefault(KV3MemberName_t("m_bAllowedToCompileInTestMode"), defaults,
		&m_bAllowedToCompileInTestMode);
}

// The shared members come first, in the same order as in the load. CMapAssetTypeInfo has no
// members of its own, so this set is complete for it as well.
void CResourceAssetTypeInfo::Save(CKV3TransferSaveContext* context) const
{
	SaveSimpleMembers(context);
	SaveToolMemberUtlString(context, "m_CompilerIdentifier", m_CompilerIdentifier);
	SaveToolMemberStringVector(context, "m_CompileDependsOnResourceTypes", m_CompileDependsOnResourceTypes);
	SaveResourceBlockTypeList(context, "m_Blocks", m_Blocks);
	SaveToolMemberUtlString(context, "m_RequiredSpecialDependency", m_RequiredSpecialDependency);
	context->SaveMemberBool(KV3MemberName_t("m_bPreventDirectCompile"), m_bPreventDirectCompile);
	context->SaveMemberBool(KV3MemberName_t("m_bCannotBeAMultiParentChildCompile"), m_bCannotBeAMultiParentChildCompile);
	context->SaveMemberBool(KV3MemberName_t("m_bPrefersIconForThumbnail"), m_bPrefersIconForThumbnail);
	context->SaveMemberBool(KV3MemberName_t("m_bAllowedToCompileInTestMode"), m_bAllowedToCompileInTestMode);
}

// ---- the subclasses without members ----

const SchemaClassBinding* CBitmapAssetTypeInfo::GetSchemaBinding() const
{
	return ToolSchemaBinding<CBitmapAssetTypeInfo>::s_pBinding;
}
const char* CBitmapAssetTypeInfo::GetClassNameText() const
{
	return "CBitmapAssetTypeInfo";
}
void CBitmapAssetTypeInfo::Load(CKV3TransferLoadContext* context)
{
	// The bitmap table is passed outright because the marker would be resolved inside
	// LoadSimpleMembers to the defaults of CSimpleAssetTypeInfo. Any further subclass that reuses
	// a base loader has to do the same.
	LoadSimpleMembers(context, CBitmapAssetTypeInfo::GetKV3ClassDefaults());
}

const SchemaClassBinding* CMapAssetTypeInfo::GetSchemaBinding() const
{
	return ToolSchemaBinding<CMapAssetTypeInfo>::s_pBinding;
}
const char* CMapAssetTypeInfo::GetClassNameText() const
{
	return "CMapAssetTypeInfo";
}
void CMapAssetTypeInfo::Load(CKV3TransferLoadContext* context)
{
	// This goes through the resource loader so that the compiler and block members are read too.
	// The map table passes through both levels unchanged, so one scope supplies the defaults of
	// all members.
	LoadResourceMembers(context, CMapAssetTypeInfo::GetKV3ClassDefaults());
}

const SchemaClassBinding* CZMMDAssetTypeInfo::GetSchemaBinding() const
{
	return ToolSchemaBinding<CZMMDAssetTypeInfo>::s_pBinding;
}
const char* CZMMDAssetTypeInfo::GetClassNameText() const
{
	return "CZMMDAssetTypeInfo";
}
void CZMMDAssetTypeInfo::Load(CKV3TransferLoadContext* context)
{
	// Derived from the simple class, so the resource members are neither read here nor described
	// for it.
	LoadSimpleMembers(context, CZMMDAssetTypeInfo::GetKV3ClassDefaults());
}

// ---- class defaults tables (the polymorphic ones with "_class") ----

#define ASSET_TYPE_DEFAULTS(T)                                                                                       \
	const KV3TransferScope* T::GetKV3ClassDefaults()                                                                 \
	{                                                                                                                \
		TOOL_CLASS_DEFAULTS(T, #T, record.Save(context));                                                            \
	}
// Each line defines the defaults getter of one class from that class's own Save, with the class
// name given as text. The getters differ per class even where the members are the same, so that a
// table carries the right class name.
ASSET_TYPE_DEFAULTS(CSimpleAssetTypeInfo)
ASSET_TYPE_DEFAULTS(CResourceAssetTypeInfo)
ASSET_TYPE_DEFAULTS(CBitmapAssetTypeInfo)
ASSET_TYPE_DEFAULTS(CMapAssetTypeInfo)
ASSET_TYPE_DEFAULTS(CZMMDAssetTypeInfo)
#undef ASSET_TYPE_DEFAULTS

const KV3TransferScope* CAssetTypeConfig::GetKV3ClassDefaults()
{
	// No class name is passed, in contrast to the asset types above, because the config is not
	// stored through a polymorphic pointer.
	TOOL_CLASS_DEFAULTS(CAssetTypeConfig, nullptr, SaveAssetTypeConfig(record, context));
}

// ---- CAssetTypeConfig ----

CAssetTypeConfig::~CAssetTypeConfig()
{
	// The config owns the entries of both lists, so a pointer must appear once only and must not
	// be deleted elsewhere while it is still listed. Null entries do no harm, since deleting null
	// does nothing.
	for (CSimpleAssetTypeInfo* record : m_AssetTypes)
		delete record;
	for (CAssetWarning* warning : m_AssetWarnings)
		delete warning;
}

// Writes one list entry into the given value. A null record becomes a null value, so the entries
// after it keep their index.
void SaveAssetTypePointer(CKV3TransferSaveContext* context, const CSimpleAssetTypeInfo* record, KeyValues3* value)
{
	if (!record)
	{
		value->SetToNull();
		return;
	}
	// The value is turned into a table carrying the class name before it is pushed, because the
	// members saved next go into the pushed value.
	context->PrepareClassTable(value, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, record->GetClassNameText());
	context->PushValue(value);
	if (context->CheckDepth())
		record->Save(context);
	// The pop stands outside the depth test, so it matches the push even when the record is too
	// deeply nested to be saved. If the context has failed by then, the partly written table is
	// replaced with null.
	context->PopValue();
	if (!context->IsOk())
		value->SetToNull();
}

void SaveAssetTypeConfig(const CAssetTypeConfig& config, CKV3TransferSaveContext* context)
{
	const int types = config.m_AssetTypes.Count();
	// A null array means the list could not be started, and its entries are skipped while the
	// other list is still attempted. The array is requested with the full count, so each index in
	// the loop has an element to write to.
	if (KeyValues3* array = BeginToolListMember(context, "m_AssetTypes", types, ToolListStorageBytes(types, 8)))
		for (int i = 0; i < types; ++i)
			SaveAssetTypePointer(context, config.m_AssetTypes[i], array->GetArrayElement(i));
	const int warnings = config.m_AssetWarnings.Count();
	if (KeyValues3* array = BeginToolListMember(context, "m_AssetWarnings", warnings, ToolListStorageBytes(warnings, 8)))
		for (int i = 0; i < warnings; ++i)
			SaveAssetWarningPointer(context, config.m_AssetWarnings[i], array->GetArrayElement(i));
}
