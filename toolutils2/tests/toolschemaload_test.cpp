// Records loaded through their class descriptions: what was saved loads back to the same record, and pointers with
// an unusable class are reported.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assetfilters.h>
#include <toolutils2/assettypeinfo.h>
#include <toolutils2/modulemanifests.h>
#include <toolutils2/toolinfo.h>
#include <toolutils2/toolschemaregistration.h>

#include <keyvalues3/keyvalues3.h>

namespace
{
// Saves a record of the class with the class's own save (a polymorphic class with its "_class").
std::string SaveThroughDescription(const ToolUtils2ClassDesc_t& desc, const void* record)
{
	// FindToolUtils2ClassBinding may return null. The flag test then counts the class as plain,
	// and the text is saved without a "_class" key instead of dereferencing the null binding.
	const SchemaClassBinding* binding = FindToolUtils2ClassBinding(desc.m_pszName);
	const bool polymorphic = binding && (binding->m_nFlags & SCHEMA_CF_POLYMORPHIC) != 0;
	return toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { desc.m_pfnSave(c, record); },
		polymorphic ? desc.m_pszName : nullptr);
}

// Text saved from record, loaded into a new record through the description and saved again.
std::string ReloadedText(const char* className, const void* record, std::string* first)
{
	// Both lookups must succeed: the description supplies the save function, and the binding
	// drives the load and the destruction. When either is missing, the returned "no class ..."
	// text can't equal a saved record, so the caller's comparison fails with the class name in the
	// message and *first is left as it was.
	const ToolUtils2ClassDesc_t* desc = FindToolUtils2Class(className);
	const SchemaClassBinding* binding = FindToolUtils2ClassBinding(className);
	if (!desc || !binding)
		return "no class " + std::string(className);
	*first = SaveThroughDescription(*desc, record);
	const KeyValues3 value = toolrecordtest::Parse(first->c_str());
	// The target is a newly created record rather than the one that was saved, so a member the
	// loader skips keeps its default and shows up as a difference in the second text.
	void* loaded = CreateToolRecordByClass(className);
	const std::string report = toolrecordtest::LoadFrom(value,
		[&](CKV3TransferLoadContext* c) { LoadToolRecordThroughSchema(c, binding, loaded); });
	// An empty report means the load succeeded. After a failure the report itself is returned, so
	// the caller's EXPECT_EQ prints the loader's reason instead of a half-filled record.
	std::string again = report.empty() ? SaveThroughDescription(*desc, loaded) : "load failed: " + report;
	// Creation and destruction pair up on both outcomes because there is no return between them.
	// The record came from CreateToolRecordByClass, so it goes back through DestroyToolRecord with
	// the binding of the same class, not through delete.
	DestroyToolRecord(binding, loaded);
	return again;
}

// Fills members of the common base first, then those of the resource branch when the object has
// them. The values differ from one another or from an untouched neighbour, so a member that is
// lost or swapped changes the saved text.
void FillAssetType(CSimpleAssetTypeInfo& r, const char* name)
{
	r.m_FriendlyName = name;
	r.m_Ext = "ext";
	r.m_AdditionalExtensions.AddToTail(CUtlString("ext_c"));
	// Element 0 stays at its defaults and only element 1 is filled, so one list covers both kinds
	// of element and their order.
	r.m_EngineCommands.SetCount(2);
	r.m_EngineCommands[1].m_Command = "reload";
	r.m_EngineCommands[1].m_bBringEngineToFront = true;
	r.m_HideForRetailMods.AddToTail(CUtlString("retail"));
	r.m_bPresentInGameTree = true;
	r.m_nAssetTypeVersion = -4;
	// The cast finds the real class behind the base reference. A CMapAssetTypeInfo passes it too,
	// since it derives from CResourceAssetTypeInfo; the simple, bitmap and ZMMD records get null
	// and skip this block.
	if (CResourceAssetTypeInfo* resource = dynamic_cast<CResourceAssetTypeInfo*>(&r))
	{
		resource->m_Blocks.SetCount(2);
		resource->m_Blocks[0].m_Encoding = RESOURCE_ENCODING_ZTEX;
		// 42 lies outside the declared enumerators, whose values run from -1 to 13. It has no name
		// to be saved under, so the number itself must survive the round trip.
		resource->m_Blocks[1].m_Encoding = ResourceDataEncodingType_t(42);
		resource->m_Blocks[1].m_IntrospectedRootStruct = "Root_t";
		resource->m_bPrefersIconForThumbnail = true;
		resource->m_CompileDependsOnResourceTypes.AddToTail(CUtlString("zmat"));
	}
}
} // namespace

TEST(ToolSchemaLoad, EveryClassLoadsItsDefaultsTableBackToADefaultRecord)
{
	toolrecordtest::InstallModule();
	for (int32 i = 0; i < GetToolUtils2ClassCount(); ++i)
	{
		const char* name = GetToolUtils2ClassName(i);
		// Listed classes can lack a binding in a given test program. They are skipped here, as
		// there is nothing to create or load.
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(name);
		if (!binding)
			continue;
		void* fresh = CreateToolRecordByClass(name);
		std::string first;
		// EXPECT_EQ takes its arguments by reference and compares them after both are evaluated,
		// so first already holds the text ReloadedText wrote into it.
		EXPECT_EQ(ReloadedText(name, fresh, &first), first) << name;
		// Uses the text left in first by the line above, so the two checks can't be swapped. It
		// ties the constructor's defaults to the class's defaults table: a default changed in only
		// one of the two places fails here.
		EXPECT_EQ(first, toolrecordtest::Text(*FindToolUtils2Class(name)->m_pfnClassDefaults()->m_pDefaults)) << name;
		DestroyToolRecord(binding, fresh);
	}
}

TEST(ToolSchemaLoad, FilledRecordsLoadBackMemberForMember)
{
	toolrecordtest::InstallModule();
	std::string first;

	CAssetTypeConfig config;
	// One name per object, not per list slot, because the list below holds a null in the middle.
	const char* const classes[] = {"simple", "resource", "bitmap", "map", "zmmd"};
	config.m_AssetTypes.AddToTail(new CSimpleAssetTypeInfo());
	config.m_AssetTypes.AddToTail(new CResourceAssetTypeInfo());
	// A null slot between real entries must come back as null at the same index rather than being
	// dropped or closed up.
	config.m_AssetTypes.AddToTail(nullptr);
	config.m_AssetTypes.AddToTail(new CBitmapAssetTypeInfo());
	config.m_AssetTypes.AddToTail(new CMapAssetTypeInfo());
	config.m_AssetTypes.AddToTail(new CZMMDAssetTypeInfo());
	// i walks the slots while n walks the names and advances only on a non-null entry. Slot 3, the
	// bitmap record, therefore takes classes[2], "bitmap", because slot 2 was null.
	for (int i = 0, n = 0; i < config.m_AssetTypes.Count(); ++i)
		if (config.m_AssetTypes[i])
			FillAssetType(*config.m_AssetTypes[i], classes[n++]);
	CAssetWarning* warning = new CAssetWarning();
	warning->m_Title = "Recompile";
	warning->m_Message = "The map needs a manual recompile";
	warning->m_Checks.SetCount(2);
	warning->m_Checks[1].m_AssetType = "map_asset";
	warning->m_Checks[1].m_RequireSearchableIntKey = "version";
	warning->m_Checks[1].m_RequireSearchableIntValue = 2;
	warning->m_Checks[1].m_bOnlyWarnAddons = true;
	warning->m_Checks[1].m_ExcludeAddonNames.AddToTail(CUtlString("a"));
	warning->m_Checks[1].m_ExcludeAddonNames.AddToTail(CUtlString("b"));
	warning->m_Checks[1].m_FixType = ZMAP_MANUAL_RECOMPILE;
	config.m_AssetWarnings.AddToTail(warning);
	config.m_AssetWarnings.AddToTail(nullptr);
	EXPECT_EQ(ReloadedText("CAssetTypeConfig", &config, &first), first);
	// The class name in the text is what lets the loader create the derived record behind a base
	// pointer. Equal texts alone wouldn't prove that it was written.
	EXPECT_NE(first.find("\"CMapAssetTypeInfo\""), std::string::npos);
	EXPECT_NE(first.find("m_Encoding = 42"), std::string::npos);

	CAssetTagInfo tag;
	tag.m_TagName = "@tagged";
	tag.m_TagDescription = "Tagged";
	tag.m_TagIcon = "icon.png";
	tag.m_TagColor = Color(1, 2, 3, 4);
	tag.m_TagAliases.AddToTail(CUtlString("alias"));
	tag.m_ThumbnailOverlayImage = "overlay.png";
	tag.m_bTagHidesAssetByDefault = true;
	tag.m_RestrictAutoTagToAssetType = "model_asset";
	tag.m_AutoFilterTag = "@auto";
	// The source file and the two keys are types of their own, not plain strings, hence SetName
	// and Set in place of assignment.
	tag.m_AutoDataTag.m_SourceFile.SetName("scripts/npc_units.zdata");
	tag.m_AutoDataTag.m_AssetKey.Set("m_Model");
	tag.m_AutoDataTag.m_AlternateAssetKey.Set("m_AltModel");
	tag.m_AutoDataTag.m_Expression = "m_bEnabled";
	EXPECT_EQ(ReloadedText("CAssetTagInfo", &tag, &first), first);
	// Pins the order of the four colour components; a swap made alike in saving and loading would
	// still pass the comparison above.
	EXPECT_NE(first.find("[ 1, 2, 3, 4 ]"), std::string::npos);

	CAssetInfoFilterParams params;
	// Filter 1 is left alone between two changed ones, so defaults in the middle of a list are
	// covered as well.
	params.m_Filters.SetCount(3);
	params.m_Filters[0].m_Name = "Width";
	params.m_Filters[0].m_FilterFunc = ASSET_FILTER_GREATER;
	params.m_Filters[0].m_Value = "512";
	// 30 is past the last declared operator value, 22, so it has to be saved as a number.
	params.m_Filters[2].m_FilterFunc = AssetEditInfoFilterFunc_t(30);
	EXPECT_EQ(ReloadedText("CAssetInfoFilterParams", &params, &first), first);
	EXPECT_NE(first.find("m_FilterFunc = 30"), std::string::npos);

	CToolsConfig tools;
	tools.m_EngineTools.SetCount(1);
	tools.m_EngineTools[0].m_Name = "engine";
	tools.m_EngineTools[0].m_InterfaceName = "Tool001";
	tools.m_EngineTools[0].m_bCanHighlightSubassets = true;
	tools.m_EngineTools[0].m_ExcludeFromMods.AddToTail(CUtlString("mod"));
	tools.m_ExternalTools.SetCount(2);
	tools.m_ExternalTools[1].m_ToolIcon = "icon";
	tools.m_ExternalTools[1].m_ArgsWithLineColumn = "%f:%l:%c";
	tools.m_ExternalTools[1].m_PriorityExts.AddToTail(CUtlString("txt"));
	tools.m_ExternalTools[1].m_bDebugCommandline = true;
	tools.m_EngineModulesThatReferenceAssets.AddToTail(CUtlString("client"));
	EXPECT_EQ(ReloadedText("CToolsConfig", &tools, &first), first);

	CModuleManifests manifests;
	manifests.m_Manifests.SetCount(2);
	manifests.m_Manifests[0].m_Group = "startup";
	manifests.m_Manifests[0].m_Mod = "mod";
	manifests.m_Manifests[0].m_SourceFile = "src/file.cpp";
	manifests.m_Manifests[0].m_nSourceLine = 120;
	manifests.m_Manifests[1].m_Resources.AddToTail(CUtlString("a.zdata"));
	EXPECT_EQ(ReloadedText("CModuleManifests", &manifests, &first), first);
}

TEST(ToolSchemaLoad, AssetTypeEntriesNeedAClassOfTheFamily)
{
	toolrecordtest::InstallModule();
	const SchemaClassBinding* binding = FindToolUtils2ClassBinding("CAssetTypeConfig");
	const SchemaClassBinding* simple = FindToolUtils2ClassBinding("CSimpleAssetTypeInfo");
	// Both test classes derive from CSimpleAssetTypeInfo on purpose. They pass the check for the
	// family, so the failure that gets reported is the one of making the object.
	ASSERT_NE(toolrecordtest::RegisterUnmakeableClass("ToolRecordTest_OverAlignedAssetType", simple, true), nullptr);
	ASSERT_NE(toolrecordtest::RegisterUnmakeableClass("ToolRecordTest_NoMemoryAssetType", simple, false), nullptr);
	// Each entry reaches one way of failing. An undeclared class name gives the same report as an
	// object that can't be made, and a value that isn't a table, such as 5, gives the same report
	// as a table without "_class". CAssetWarning is a known class but outside the family.
	const struct
	{
		const char* m_pszEntry;
		const char* m_pszReport;
	} cases[] = {
		{"{ m_FriendlyName = \"no class\" }", "Tried to load a polymorphic pointer with no '_class' key"},
		{"{ _class = \"ToolRecordTest_OverAlignedAssetType\" }",
			"Failed to allocate an instance of class 'ToolRecordTest_OverAlignedAssetType'"},
		{"{ _class = \"ToolRecordTest_NoMemoryAssetType\" }",
			"Failed to allocate an instance of class 'ToolRecordTest_NoMemoryAssetType'"},
		{"{ _class = \"CNoSuchAssetType\" }", "Failed to allocate an instance of class 'CNoSuchAssetType'"},
		{"{ _class = \"CAssetWarning\" }", "Class 'CAssetWarning' is not derived from 'CSimpleAssetTypeInfo'"},
		{"5", "Tried to load a polymorphic pointer with no '_class' key"},
	};
	for (const auto& c : cases)
	{
		// The record starts with three entries and the text has two, so the load must both
		// overwrite existing objects and shorten the list.
		CAssetTypeConfig config;
		config.m_AssetTypes.AddToTail(new CMapAssetTypeInfo()); // replaced by the load
		config.m_AssetTypes.AddToTail(new CSimpleAssetTypeInfo());
		config.m_AssetTypes.AddToTail(new CZMMDAssetTypeInfo()); // dropped with the shorter list
		// The bad entry comes first and a good one follows, which shows that an error in one
		// element doesn't stop the elements after it from loading.
		const std::string text = std::string("{ m_AssetTypes = [ ") + c.m_pszEntry +
			", { _class = \"CBitmapAssetTypeInfo\" m_Ext = \"png\" } ] }";
		const std::string report = toolrecordtest::LoadFrom(toolrecordtest::Parse(text.c_str()),
			[&](CKV3TransferLoadContext* l) { LoadToolRecordThroughSchema(l, binding, &config); });
		EXPECT_NE(report.find(c.m_pszReport), std::string::npos) << report;
		// The report must also name the path of the failing element, index included, not only the
		// reason.
		EXPECT_NE(report.find("m_AssetTypes[0]"), std::string::npos) << report;
		ASSERT_EQ(config.m_AssetTypes.Count(), 2);
		// A failed entry ends as null: the CMapAssetTypeInfo that was in the slot before the load
		// must not survive as if it had been read.
		EXPECT_EQ(config.m_AssetTypes[0], nullptr);
		ASSERT_NE(config.m_AssetTypes[1], nullptr);
		// The slot held a CSimpleAssetTypeInfo before, so finding a bitmap record here proves the
		// object was replaced by one of the class named in the text, not merely filled in.
		ASSERT_NE(config.m_AssetTypes[1]->AsBitmapAssetTypeInfo(), nullptr);
		EXPECT_STREQ(config.m_AssetTypes[1]->m_Ext.Get(), "png");
	}
}
