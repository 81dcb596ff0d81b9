// The asset-type infos and their configuration: stored form, loads with each class's defaults, the accessors.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assettypeinfo.h>
#include <toolutils2/toolrecordtransfer.h>

#include <keyvalues3/keyvalues3.h>

#include <memory>
#include <vector>

namespace
{
// Builds a type info from its class name so tests can run over a table of names. A name without a
// branch falls through to the simple info, so a new class needs a branch here as well as an entry
// in k_AssetTypeClasses.
std::unique_ptr<CSimpleAssetTypeInfo> MakeAssetType(const char* className)
{
	const std::string name = className;
	if (name == "CResourceAssetTypeInfo")
		return std::make_unique<CResourceAssetTypeInfo>();
	if (name == "CBitmapAssetTypeInfo")
		return std::make_unique<CBitmapAssetTypeInfo>();
	if (name == "CMapAssetTypeInfo")
		return std::make_unique<CMapAssetTypeInfo>();
	if (name == "CZMMDAssetTypeInfo")
		return std::make_unique<CZMMDAssetTypeInfo>();
	return std::make_unique<CSimpleAssetTypeInfo>();
}

const char* const k_AssetTypeClasses[] = {"CSimpleAssetTypeInfo", "CResourceAssetTypeInfo", "CBitmapAssetTypeInfo",
	"CMapAssetTypeInfo", "CZMMDAssetTypeInfo"};

// Saves through the virtual Save under the record's own class name, which is how the _class entry
// gets into the text. Two records with equal text agree in every saved member, and the tests below
// use that as their comparison.
std::string SaveAssetType(const CSimpleAssetTypeInfo& record, std::string* errors = nullptr)
{
	return toolrecordtest::SaveToText([&](CKV3TransferSaveContext* c) { record.Save(c); }, record.GetClassNameText(),
		errors);
}

// Gives every member a value that is no default.
void Fill(CSimpleAssetTypeInfo& r)
{
	// A member left at its default here would let a load that skips it pass unnoticed, so a new
	// member of a type info must be set below.
	r.m_FriendlyName = "Texture";
	r.m_Ext = "ztex";
	r.m_IconLg = "big.png";
	r.m_IconSm = "small.png";
	r.m_SuppressSubstrings.AddToTail(CUtlString("_bak"));
	r.m_AdditionalExtensions.AddToTail(CUtlString("ztex_c"));
	r.m_EngineCommands.SetCount(1);
	r.m_EngineCommands[0].m_Command = "reload";
	r.m_LimitToMods.AddToTail(CUtlString("mod"));
	r.m_ExcludeFromMods.AddToTail(CUtlString("other"));
	r.m_HideForRetailMods.AddToTail(CUtlString("retail"));
	r.m_PreviewThumbnailOverlayIcon = "overlay.png";
	r.m_bHideTypeByDefault = r.m_bCannotBeShown = r.m_bIsNontrivialChildAssetType = true;
	r.m_bSuppressFullFingerprintCalculation = r.m_bIgnoreCompiledState = r.m_bContentFileIsText = true;
	r.m_bPrefersLivePreview = r.m_bPresentInGameTree = r.m_bShouldCompileErrorFallbackToDisk = true;
	r.m_bUnrecognizedReferencesAreErrors = true;
	r.m_nAssetTypeVersion = 9;
	r.m_Test_InjectSearchable = "x";
	// The cast is used instead of AsResourceAssetTypeInfo() because that accessor returns null for
	// a map, although a map derives from the resource type and has these members to fill.
	if (CResourceAssetTypeInfo* resource = dynamic_cast<CResourceAssetTypeInfo*>(&r))
	{
		resource->m_CompilerIdentifier = "compiler";
		resource->m_CompileDependsOnResourceTypes.AddToTail(CUtlString("zmat"));
		resource->m_Blocks.SetCount(2);
		resource->m_Blocks[1].m_Encoding = RESOURCE_ENCODING_KV3;
		resource->m_RequiredSpecialDependency = "dep";
		resource->m_bPreventDirectCompile = resource->m_bCannotBeAMultiParentChildCompile = true;
		resource->m_bPrefersIconForThumbnail = resource->m_bAllowedToCompileInTestMode = true;
	}
}

// Member names of a saved table, in order.
std::vector<std::string> MemberNames(const std::string& text)
{
	KeyValues3 value = toolrecordtest::Parse(text.c_str());
	std::vector<std::string> names;
	for (int i = 0; i < value.GetMemberCount(); ++i)
		names.push_back(value.GetMemberNameText(i));
	return names;
}
} // namespace

TEST(AssetTypeInfo, ADefaultResourceTypeSaves31MembersAfterItsClass)
{
	const CResourceAssetTypeInfo record;
	const std::vector<std::string> names = MemberNames(SaveAssetType(record));
	// 32 is _class, 23 members of the simple info and 8 of the resource type. Base members come
	// first: index 23 is the last of them (1 + 22), and the resource type's own run from 24 to 31.
	ASSERT_EQ(names.size(), 32u);
	EXPECT_EQ(names[0], "_class");
	EXPECT_EQ(names[1], "m_FriendlyName");
	EXPECT_EQ(names[23], "m_Test_InjectSearchable"); // the last of the 23 base members
	EXPECT_EQ(names[24], "m_CompilerIdentifier");
	EXPECT_EQ(names[31], "m_bAllowedToCompileInTestMode");
	KeyValues3 saved = toolrecordtest::Parse(SaveAssetType(record).c_str());
	EXPECT_STREQ(saved.GetMemberString("_class"), "CResourceAssetTypeInfo");
	EXPECT_STREQ(saved.GetMemberString("m_IconLg"), "game:tools/images/assettypes/generic_lg.png");
	EXPECT_STREQ(saved.GetMemberString("m_IconSm"), "game:tools/images/assettypes/generic_sm.png");
	// Every other text is empty, and the unstored name stays out.
	for (int i = 1; i < saved.GetMemberCount(); ++i)
	{
		const std::string name = saved.GetMemberNameText(i);
		// The loop starts at 1 because _class at index 0 is a string that is not empty. The two
		// icons are exempt since they default to generic images.
		if (saved.GetMember(i)->IsString() && name != "m_IconLg" && name != "m_IconSm")
		{
			EXPECT_STREQ(saved.GetMember(i)->GetString(), "") << name;
		}
	}
	EXPECT_EQ(saved.FindMemberNoHint("m_UnstoredName"), nullptr);
	// The simple info and its subclasses without members save 23.
	EXPECT_EQ(MemberNames(SaveAssetType(CZMMDAssetTypeInfo())).size(), 24u);
}

TEST(AssetTypeInfo, EachClassNamesItselfAndAnswersOnlyItsOwnAccessor)
{
	const struct
	{
		const char* m_pszClass;
		bool m_bResource, m_bBitmap, m_bMap, m_bZmmd;
	} rows[] = {
		{"CSimpleAssetTypeInfo", false, false, false, false},
		{"CResourceAssetTypeInfo", true, false, false, false},
		{"CBitmapAssetTypeInfo", false, true, false, false},
		// A map derives from the resource type but is not answered as one.
		{"CMapAssetTypeInfo", false, false, true, false},
		{"CZMMDAssetTypeInfo", false, false, false, true},
	};
	for (const auto& row : rows)
	{
		std::unique_ptr<CSimpleAssetTypeInfo> record = MakeAssetType(row.m_pszClass);
		const CSimpleAssetTypeInfo& readOnly = *record;
		EXPECT_STREQ(record->GetClassNameText(), row.m_pszClass);
		// Compared as a bare address, since the accessors return different types. This relies on a
		// derived object starting at the same address as its CSimpleAssetTypeInfo part.
		const void* self = record.get();
		EXPECT_EQ(static_cast<const void*>(record->AsResourceAssetTypeInfo()), row.m_bResource ? self : nullptr)
			<< row.m_pszClass;
		EXPECT_EQ(static_cast<const void*>(readOnly.AsResourceAssetTypeInfo()), row.m_bResource ? self : nullptr);
		EXPECT_EQ(static_cast<const void*>(record->AsBitmapAssetTypeInfo()), row.m_bBitmap ? self : nullptr);
		EXPECT_EQ(static_cast<const void*>(readOnly.AsBitmapAssetTypeInfo()), row.m_bBitmap ? self : nullptr);
		EXPECT_EQ(static_cast<const void*>(record->AsMapAssetTypeInfo()), row.m_bMap ? self : nullptr);
		EXPECT_EQ(static_cast<const void*>(readOnly.AsMapAssetTypeInfo()), row.m_bMap ? self : nullptr);
		EXPECT_EQ(static_cast<const void*>(record->AsZMMDAssetTypeInfo()), row.m_bZmmd ? self : nullptr);
		EXPECT_EQ(static_cast<const void*>(readOnly.AsZMMDAssetTypeInfo()), row.m_bZmmd ? self : nullptr);
	}
}

TEST(AssetTypeInfo, LoadingResetsEveryMemberTheInputLacksToItsClassDefaults)
{
	// The unknown member gives the load a real table to read that holds nothing it knows. It is
	// skipped without a report, and each known member counts as missing.
	const KeyValues3 empty = toolrecordtest::Parse("{ m_UnknownMember = 3 }");
	for (const char* className : k_AssetTypeClasses)
	{
		std::unique_ptr<CSimpleAssetTypeInfo> record = MakeAssetType(className);
		// Without the fill the record would already hold the defaults and the comparison would
		// prove nothing.
		Fill(*record);
		EXPECT_EQ(toolrecordtest::LoadFrom(empty, [&](CKV3TransferLoadContext* c) { record->Load(c); }), "")
			<< className;
		EXPECT_EQ(SaveAssetType(*record), SaveAssetType(*MakeAssetType(className))) << className;
		EXPECT_TRUE(record->m_EngineCommands.IsEmpty());
	}
	// A bitmap's own defaults table, which also names its class.
	KeyValues3* bitmapDefaults = CBitmapAssetTypeInfo::GetKV3ClassDefaults()->m_pDefaults;
	EXPECT_STREQ(bitmapDefaults->GetMemberString("_class"), "CBitmapAssetTypeInfo");
	// The bitmap type adds no members, yet it has a defaults table apart from the simple info's,
	// because the table carries the class name. Inherited defaults such as the small icon are
	// still present in it.
	EXPECT_NE(bitmapDefaults, CSimpleAssetTypeInfo::GetKV3ClassDefaults()->m_pDefaults);
	EXPECT_STREQ(bitmapDefaults->GetMemberString("m_IconSm"), "game:tools/images/assettypes/generic_sm.png");
}

TEST(AssetTypeInfo, LoadedValuesSaveAgainUnchanged)
{
	for (const char* className : k_AssetTypeClasses)
	{
		std::unique_ptr<CSimpleAssetTypeInfo> filled = MakeAssetType(className);
		Fill(*filled);
		const std::string text = SaveAssetType(*filled);
		// The target starts at its defaults, so a filled value can reach the second text only
		// through the load. A member that is saved but not loaded, or loaded under another name,
		// shows up as a difference.
		std::unique_ptr<CSimpleAssetTypeInfo> loaded = MakeAssetType(className);
		const KeyValues3 value = toolrecordtest::Parse(text.c_str());
		EXPECT_EQ(toolrecordtest::LoadFrom(value, [&](CKV3TransferLoadContext* c) { loaded->Load(c); }), "");
		EXPECT_EQ(SaveAssetType(*loaded), text) << className;
	}
}

TEST(AssetTypeInfo, ClassDataThatIsNoTableIsReportedOncePerMember)
{
	const KeyValues3 number = toolrecordtest::Parse("5");
	const struct
	{
		const char* m_pszClass;
		// One report per member: 23 for the simple info and 23 + 8 = 31 for the resource type. Map
		// and bitmap add no members, so they match their base classes. These counts change when a
		// member is added.
		int m_nMembers;
	} rows[] = {{"CSimpleAssetTypeInfo", 23}, {"CResourceAssetTypeInfo", 31}, {"CMapAssetTypeInfo", 31},
		{"CBitmapAssetTypeInfo", 23}};
	for (const auto& row : rows)
	{
		std::unique_ptr<CSimpleAssetTypeInfo> record = MakeAssetType(row.m_pszClass);
		Fill(*record);
		const std::string report =
			toolrecordtest::LoadFrom(number, [&](CKV3TransferLoadContext* c) { record->Load(c); });
		EXPECT_EQ(toolrecordtest::Occurrences(report, "Class data is a 'int', not a table"), row.m_nMembers)
			<< row.m_pszClass;
		EXPECT_EQ(SaveAssetType(*record), SaveAssetType(*MakeAssetType(row.m_pszClass)));
	}
	// A null value reports nothing and gives the defaults too.
	CResourceAssetTypeInfo record;
	Fill(record);
	EXPECT_EQ(toolrecordtest::LoadFrom(KV3SharedNullValue(), [&](CKV3TransferLoadContext* c) { record.Load(c); }), "");
	EXPECT_EQ(SaveAssetType(record), SaveAssetType(CResourceAssetTypeInfo()));
}

TEST(AssetTypeInfo, SavingTwiceIntoOneTableReportsEveryMemberAndKeepsTheSecondValues)
{
	CSimpleAssetTypeInfo first, second;
	second.m_FriendlyName = "second";
	std::string errors;
	const std::string text = toolrecordtest::SaveToText(
		[&](CKV3TransferSaveContext* c) {
			// Both saves write to the same table. The first creates the 23 members; the second
			// finds each of them present, reports it and overwrites it, so a repeated save is an
			// error but the later record's values are the ones stored.
			first.Save(c);
			second.Save(c);
		},
		nullptr, &errors);
	EXPECT_EQ(toolrecordtest::Occurrences(errors, "Double-save to Member '"), 23) << errors;
	EXPECT_NE(errors.find("Double-save to Member 'm_Test_InjectSearchable'"), std::string::npos);
	EXPECT_STREQ(toolrecordtest::Parse(text.c_str()).GetMemberString("m_FriendlyName"), "second");
}

TEST(AssetTypeInfo, AConfigurationSavesNullEntriesAndEachTypeWithItsClass)
{
	CAssetTypeConfig config;
	config.m_AssetTypes.AddToTail(nullptr);
	config.m_AssetTypes.AddToTail(new CMapAssetTypeInfo());
	config.m_AssetWarnings.AddToTail(new CAssetWarning());
	config.m_AssetWarnings.AddToTail(nullptr);
	CKV3TransferSaveContext context;
	KeyValues3 root;
	// The root must be made a table before it is pushed, since the save writes its members into
	// the value on top of the stack.
	context.PrepareClassTable(&root, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&root);
	SaveAssetTypeConfig(config, &context);
	context.PopValue();
	EXPECT_TRUE(context.IsOk());
	// Two pointer blocks of 16 bytes each (two entries of 8, rounded up), and what the map's members add.
	EXPECT_GE(context.m_nSavedBytes, 32u);

	KeyValues3* types = root.FindMemberNoHint("m_AssetTypes");
	ASSERT_NE(types, nullptr);
	ASSERT_EQ(types->GetArrayElementCount(), 2);
	// A null pointer keeps its place as a null element, so the indexes of the stored array match
	// those of the list.
	EXPECT_TRUE(types->GetArrayElement(0)->IsNull());
	ASSERT_TRUE(types->GetArrayElement(1)->IsTable());
	// The list holds base pointers, so the stored _class is what tells a map from the other types.
	// Warnings are stored without one, as the text below shows.
	EXPECT_STREQ(types->GetArrayElement(1)->GetMemberNameText(0), "_class");
	EXPECT_STREQ(types->GetArrayElement(1)->GetMemberString("_class"), "CMapAssetTypeInfo");
	EXPECT_EQ(types->GetArrayElement(1)->GetMemberCount(), 32);
	KeyValues3* warnings = root.FindMemberNoHint("m_AssetWarnings");
	ASSERT_EQ(warnings->GetArrayElementCount(), 2);
	EXPECT_EQ(toolrecordtest::Text(*warnings->GetArrayElement(0)),
		"{\n\tm_Title = \"\"\n\tm_Message = \"\"\n\tm_Checks = []\n}\n");
	EXPECT_TRUE(warnings->GetArrayElement(1)->IsNull());
}

TEST(AssetTypeInfo, OnceASaveFailedLaterAssetTypesAreWrittenAsNull)
{
	CAssetTypeConfig config;
	config.m_AssetTypes.AddToTail(new CSimpleAssetTypeInfo());
	config.m_AssetTypes.AddToTail(new CResourceAssetTypeInfo());
	CKV3TransferSaveContext context;
	KeyValues3 root;
	context.PrepareClassTable(&root, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&root);
	// Puts the context in its failed state before anything is saved. The array is still given both
	// elements, but their records are not written once the context holds an error.
	ReportTransferError(&context, "an earlier failure");
	SaveAssetTypeConfig(config, &context);
	KeyValues3* types = root.FindMemberNoHint("m_AssetTypes");
	ASSERT_EQ(types->GetArrayElementCount(), 2);
	EXPECT_TRUE(types->GetArrayElement(0)->IsNull());
	EXPECT_TRUE(types->GetArrayElement(1)->IsNull());

	// Too deep: the element's record is not saved ("above 63" after its push).
	CKV3TransferSaveContext deep;
	KeyValues3 filler, slot;
	// A new context, so the null comes from depth alone and not from the error above. With 63
	// fillers the element's own push is the 64th entry.
	for (int i = 0; i < 63; ++i)
		deep.PushValue(&filler);
	SaveAssetTypePointer(&deep, config.m_AssetTypes[0], &slot);
	EXPECT_TRUE(slot.IsNull());
	EXPECT_STREQ(deep.GetErrorText().Get(), "Stack depth limit hit (64)");
}
