// Tool infos and the tools configuration, and manifests of a module: stored forms and their lists.
#include "toolrecordtesthelpers.h"

#include <toolutils2/modulemanifests.h>
#include <toolutils2/toolinfo.h>

#include <keyvalues3/keyvalues3.h>

#include <vector>

namespace
{
// Reads the names back from the saved text, in the order they were written. They are copied into
// strings because the parsed value ends with this function.
std::vector<std::string> ToolMemberNames(const std::string& text)
{
	KeyValues3 value = toolrecordtest::Parse(text.c_str());
	std::vector<std::string> names;
	for (int i = 0; i < value.GetMemberCount(); ++i)
		names.push_back(value.GetMemberNameText(i));
	return names;
}
} // namespace

TEST(ToolInfo, AnEngineToolSavesTheBaseMembersFirstAndNotItsRuntimeByte)
{
	CEngineToolInfo tool;
	tool.m_Name = "modeldoc";
	tool.m_Library = "modeldoc_editor";
	tool.m_bIsSecondaryTool = true;
	tool.m_AssetTypes.AddToTail(CUtlString("model_asset"));
	// Set to a value other than its default of 255, so it could not be left out merely for being
	// unchanged. The exact list of names below has no place for it.
	tool.m_nRuntimeState = 3;
	const std::string text = toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { SaveEngineToolInfo(tool, c); });
	EXPECT_EQ(ToolMemberNames(text),
		(std::vector<std::string>{"m_Name", "m_OverrideToolShortcutName", "m_FriendlyName", "m_ToolIcon", "m_Library",
			"m_InterfaceName", "m_bShowInRevisionSubMenu", "m_bIsSecondaryTool", "m_bDoNotWarnAboutLargeAssetBatches",
			"m_bIsWorkshopManagerTool", "m_bIsWorkshopItemTool", "m_bCanHighlightSubassets", "m_AssetTypes",
			"m_LimitToMods", "m_ExcludeFromMods"}));
	KeyValues3 saved = toolrecordtest::Parse(text.c_str());
	EXPECT_STREQ(saved.GetMemberString("m_Library"), "modeldoc_editor");
	EXPECT_TRUE(saved.GetMemberBool("m_bIsSecondaryTool"));

	// Nothing is set on this tool, yet all 12 members are written: default values are saved and
	// not skipped.
	CExternalToolInfo external;
	EXPECT_EQ(ToolMemberNames(
		toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { SaveExternalToolInfo(external, c); })).size(), 12u);
}

TEST(ToolInfo, AConfigurationSavesEachToolAsATable)
{
	CToolsConfig config;
	config.m_EngineTools.SetCount(2);
	config.m_EngineTools[0].m_Name = "first";
	config.m_EngineTools[1].m_Name = "second";
	config.m_EngineModulesThatReferenceAssets.AddToTail(CUtlString("server"));
	// The temporary text lives until the end of the full statement, so the pointer passed to Parse
	// is valid for the whole call.
	KeyValues3 saved = toolrecordtest::Parse(
		toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { SaveToolsConfig(config, c); }).c_str());
	KeyValues3* tools = saved.FindMemberNoHint("m_EngineTools");
	ASSERT_NE(tools, nullptr);
	ASSERT_EQ(tools->GetArrayElementCount(), 2);
	for (int i = 0; i < 2; ++i)
	{
		KeyValues3* element = tools->GetArrayElement(i);
		ASSERT_TRUE(element->IsTable());
		EXPECT_STREQ(element->GetMemberNameText(0), "m_Name");
		EXPECT_STREQ(element->GetMemberNameText(3), "m_ToolIcon");
		// The same 15 members that an engine tool writes when it is saved alone.
		EXPECT_EQ(element->GetMemberCount(), 15);
	}
	EXPECT_STREQ(tools->GetArrayElement(1)->GetMemberString("m_Name"), "second");
	// An empty list is still written, as an array with no elements.
	EXPECT_EQ(saved.FindMemberNoHint("m_ExternalTools")->GetArrayElementCount(), 0);
	EXPECT_STREQ(saved.FindMemberNoHint("m_EngineModulesThatReferenceAssets")->GetArrayElement(0)->GetString(), "server");
}

TEST(ToolInfo, ToolListsGrowWithEmptyToolsAndShrinkFromTheEnd)
{
	CUtlVector<CEngineToolInfo> engine;
	engine.SetCount(2);
	engine[0].m_Name = "a";
	engine[1].m_Name = "b";
	// Both existing tools get 1, so they can be told from new ones, which start at 255.
	engine[0].m_nRuntimeState = engine[1].m_nRuntimeState = 1;
	// Code 4 puts three new tools before index 0, so "a" moves to index 3 and "b" to index 4.
	ASSERT_EQ(EngineToolInfoListOps(4, &engine, 0, 3), 0);
	ASSERT_EQ(engine.Count(), 5);
	EXPECT_STREQ(engine[3].m_Name.Get(), "a");
	EXPECT_STREQ(engine[4].m_Name.Get(), "b");
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_TRUE(engine[i].m_Name.IsEmpty());
		EXPECT_EQ(engine[i].m_nRuntimeState, 255);
	}
	// Moves copy the run-time byte.
	ASSERT_EQ(EngineToolInfoListOps(3, &engine, 0, 3), 0);
	EXPECT_EQ(engine[0].m_nRuntimeState, 1);
	EXPECT_EQ(engine[3].m_nRuntimeState, 255);

	CUtlVector<CExternalToolInfo> external;
	external.SetCount(4);
	for (int i = 0; i < 4; ++i)
		external[i].m_Executable = CUtlString(std::to_string(i).c_str());
	// Code 6 sets the length to its first number, here from 4 down to 1. Tools "1", "2" and "3"
	// are dropped from the end.
	ASSERT_EQ(ExternalToolInfoListOps(6, &external, 1, 0), 0);
	ASSERT_EQ(external.Count(), 1);
	EXPECT_STREQ(external[0].m_Executable.Get(), "0");
}

TEST(ModuleManifests, ManifestsSaveTheirLineAndResourcesAndKeepTheirOrderWhenRemoved)
{
	CManifestInfo manifest;
	manifest.m_Name = "detail_props";
	manifest.m_Resources.AddToTail(CUtlString("scripts/detail_prop_types.zdata"));
	// The whole text is compared, so layout and order count as well. Members that were not set
	// appear too: the empty texts, and -1 for the source line.
	EXPECT_EQ(toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { SaveManifestInfo(manifest, c); }),
		"{\n\tm_Name = \"detail_props\"\n\tm_Group = \"\"\n\tm_Mod = \"\"\n\tm_SourceFile = \"\"\n"
		"\tm_nSourceLine = -1\n\tm_Resources = [ \"scripts/detail_prop_types.zdata\" ]\n}\n");

	CModuleManifests module;
	module.m_Manifests.SetCount(5);
	for (int i = 0; i < 5; ++i)
	{
		module.m_Manifests[i].m_Name = CUtlString(std::to_string(i).c_str());
		module.m_Manifests[i].m_nSourceLine = i * 10;
	}
	// Code 5 removes two elements from index 1, which are "1" and "2". The tail moves down in
	// order, so "3" lands at index 1 and "4" at index 2.
	ASSERT_EQ(ManifestInfoListOps(5, &module.m_Manifests, 1, 2), 0);
	ASSERT_EQ(module.m_Manifests.Count(), 3);
	const char* const expected[] = {"0", "3", "4"};
	for (int i = 0; i < 3; ++i)
		EXPECT_STREQ(module.m_Manifests[i].m_Name.Get(), expected[i]);
	EXPECT_EQ(module.m_Manifests[1].m_nSourceLine, 30);
	KeyValues3 saved = toolrecordtest::Parse(
		toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { SaveModuleManifests(module, c); }).c_str());
	ASSERT_EQ(saved.FindMemberNoHint("m_Manifests")->GetArrayElementCount(), 3);
	EXPECT_EQ(saved.FindMemberNoHint("m_Manifests")->GetArrayElement(2)->GetMemberInt("m_nSourceLine"), 40);
}
