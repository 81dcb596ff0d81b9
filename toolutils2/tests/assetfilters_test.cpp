// Asset filters, asset tags and the generic filter an asset tag owns.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assetfilters.h>
#include <toolutils2/toolrecordtransfer.h>

#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>

TEST(AssetFilters, OperatorsSaveByNameOrAsNumbers)
{
	// Operators with a name are stored as that name, and the count value 22 has one too. 23 and -1
	// have none, so they are stored as bare numbers and no value is lost.
	const struct
	{
		int32 m_nFunc;
		const char* m_pszStored;
	} cases[] = {{0, "\"ASSET_FILTER_EQUAL\""}, {9, "\"ASSET_FILTER_DOES_NOT_CONTAIN\""},
		{22, "\"ASSET_FILTER_FUNC_COUNT\""}, {23, "23"}, {-1, "-1"}};
	for (const auto& c : cases)
	{
		InfoDataFilter_t filter;
		filter.m_Name = "Format";
		filter.m_FilterFunc = AssetEditInfoFilterFunc_t(c.m_nFunc);
		filter.m_Value = "BC7";
		EXPECT_EQ(toolrecordtest::SaveToText([&](CKV3TransferSaveContext* s) { SaveInfoDataFilter(filter, s); }),
			std::string("{\n\tm_Name = \"Format\"\n\tm_FilterFunc = ") + c.m_pszStored + "\n\tm_Value = \"BC7\"\n}\n");
	}
	// A list of filters: one table per filter.
	CAssetInfoFilterParams params;
	// Element 0 is left as constructed, so the expected text also pins the defaults of a filter:
	// the equal operator with an empty name and value.
	params.m_Filters.SetCount(2);
	params.m_Filters[1].m_FilterFunc = ASSET_FILTER_LESS;
	EXPECT_EQ(toolrecordtest::SaveToText([&](CKV3TransferSaveContext* s) { SaveAssetInfoFilterParams(params, s); }),
		"{\n\tm_Filters =\n\t[\n"
		"\t\t{\n\t\t\tm_Name = \"\"\n\t\t\tm_FilterFunc = \"ASSET_FILTER_EQUAL\"\n\t\t\tm_Value = \"\"\n\t\t},\n"
		"\t\t{\n\t\t\tm_Name = \"\"\n\t\t\tm_FilterFunc = \"ASSET_FILTER_LESS\"\n\t\t\tm_Value = \"\"\n\t\t},\n"
		"\t]\n}\n");
}

TEST(AssetFilters, ATagSavesItsColourAliasesAndCondition)
{
	CAssetTagInfo tag;
	tag.m_TagName = "@rejected";
	tag.m_TagColor = Color(200, 10, 20, 128); // alpha below 255: four bytes
	tag.m_TagAliases.AddToTail(CUtlString("bad"));
	tag.m_TagAliases.AddToTail(CUtlString("no"));
	tag.m_bTagIndicatesRejectedAsset = true;
	tag.m_AutoDataTag.m_SourceFile.SetName("scripts/items.zdata");
	tag.m_AutoDataTag.m_AssetKey.Set("m_Model");
	tag.m_AutoDataTag.m_Expression = "true";
	tag.m_nRuntimeFlags = 7; // run-time state is never saved
	EXPECT_EQ(toolrecordtest::SaveToText([&](CKV3TransferSaveContext* s) { SaveAssetTagInfo(tag, s); }),
		"{\n\tm_TagName = \"@rejected\"\n\tm_TagDescription = \"\"\n\tm_TagIcon = \"\"\n"
		"\tm_TagColor = [ 200, 10, 20, 128 ]\n\tm_TagAliases = [ \"bad\", \"no\" ]\n\tm_ThumbnailOverlayImage = \"\"\n"
		"\tm_bTagIndicatesRejectedAsset = true\n\tm_bTagHidesAssetByDefault = false\n"
		"\tm_RestrictAutoTagToAssetType = \"\"\n\tm_AutoFilterTag = \"\"\n\tm_AutoDataTag =\n\t{\n"
		"\t\tm_SourceFile = resource_name:\"scripts/items.zdata\"\n\t\tm_AssetKey = \"m_Model\"\n"
		"\t\tm_AlternateAssetKey = \"\"\n\t\tm_Expression = \"true\"\n\t}\n}\n");
	// The condition's member names keep their token.
	EXPECT_EQ(tag.m_AutoDataTag.m_AssetKey.GetToken(), KV3MemberName_t("m_Model").m_nToken);
	EXPECT_EQ(tag.m_AutoDataTag.m_AlternateAssetKey.GetToken(), 0u);
}

TEST(AssetFilters, AnEmbeddedConditionTooDeepIsNotWrittenAndLeavesNull)
{
	const CAssetTagInfo tag;
	KeyValues3 filler, root;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&root, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	// 62 filler entries and the root make 63. The tag's plain members go into the table already on
	// top and need no entry of their own, but the nested m_AutoDataTag needs one, and that push is
	// refused.
	for (int i = 0; i < 62; ++i)
		context.PushValue(&filler);
	context.PushValue(&root); // depth 63: the condition would be the 64th
	SaveAssetTagInfo(tag, &context);
	EXPECT_STREQ(context.GetErrorText().Get(), "Stack depth limit hit (64)");
	// The member exists but holds null: the refused push stops the condition's contents, not the
	// creation of its slot.
	ASSERT_NE(root.FindMemberNoHint("m_AutoDataTag"), nullptr);
	EXPECT_TRUE(root.FindMemberNoHint("m_AutoDataTag")->IsNull());
	// The fallback "absent" separates a member stored as an empty string from one that is missing,
	// so this shows that the tag's name was still written.
	EXPECT_STREQ(root.GetMemberString("m_TagName", "absent"), "");
}

TEST(AssetFilters, DestroyingAFilterTakesItOutOfItsOwnersListAndFreesItsTree)
{
	CGenericFilterOwner owner;
	CGenericFilter* first = new CGenericFilter("first", &owner);
	CGenericFilter* second = new CGenericFilter("second", &owner);
	CGenericFilter* third = new CGenericFilter("third", &owner);
	// The tree has five nodes on two top-level branches: top with a child, a grandchild and a
	// second child, and one more top node. Freeing only the top nodes or only one branch would
	// leak.
	CGenericFilterNode* top = second->AddNode();
	top->AddChild()->AddChild();
	top->AddChild();
	second->AddNode();
	ASSERT_EQ(owner.m_Filters.Count(), 3);

	delete second; // the sanitizer reports any node left behind
	ASSERT_EQ(owner.m_Filters.Count(), 2);
	// Removal keeps the order of the rest: first stays where it was and third slides from index 2
	// to index 1.
	EXPECT_EQ(owner.m_Filters[0], first);
	EXPECT_EQ(owner.m_Filters[1], third);

	// A tag destroys the filter it owns, which leaves the owner's list too.
	{
		CAssetTagInfo tag;
		// From here the tag owns the filter and deletes it at the end of the block, so third
		// dangles afterwards and must not be deleted again.
		tag.m_pFilter = third;
		third->AddNode()->AddChild();
	}
	ASSERT_EQ(owner.m_Filters.Count(), 1);
	EXPECT_EQ(owner.m_Filters[0], first);
	delete first;
	EXPECT_EQ(owner.m_Filters.Count(), 0);
	// A tag without a filter frees only its own members.
	CAssetTagInfo plain;
	plain.m_TagAliases.SetCount(4);
}

TEST(AssetFilters, AConditionFileOfAnotherTypeLeavesTheNameEmptyWithTheNamesWarning)
{
	toolrecordtest::InstallModule();
	const SchemaClassBinding* binding = FindToolUtils2ClassBinding("AutoTagZDataCondition_t");
	ASSERT_NE(binding, nullptr);
	const struct
	{
		// The extension is kept when it is .zdata and appended when missing (scripts/items becomes
		// scripts/items.zdata), while a different one clears the whole name and warns. An empty
		// name stays empty without a warning, so an empty result alone does not mean that
		// something was rejected.
		const char* m_pszInput;
		const char* m_pszPath;
		bool m_bWarned;
	} cases[] = {{"scripts/items.zdata", "scripts/items.zdata", false}, {"scripts/items", "scripts/items.zdata", false},
		{"scripts/items.zmdl", "", true}, {"", "", false}};
	for (const auto& c : cases)
	{
		AutoTagZDataCondition_t condition;
		KeyValues3 input;
		input.SetMemberString("m_SourceFile", c.m_pszInput, KV3_SUBTYPE_RESOURCE_NAME);
		// Capture starts in each pass, just before the load, so a warning is credited to the case
		// that caused it.
		testsupport::CLogCapture log;
		// The warning comes from the resource name, not from the transfer: the load succeeds.
		EXPECT_EQ(toolrecordtest::LoadFrom(input,
			[&](CKV3TransferLoadContext* l) { LoadToolRecordThroughSchema(l, binding, &condition); }), "");
		EXPECT_STREQ(condition.m_SourceFile.GetName(), c.m_pszPath) << c.m_pszInput;
		EXPECT_EQ(log.Contains("has the incorrect extension"), c.m_bWarned) << c.m_pszInput;
	}
}
