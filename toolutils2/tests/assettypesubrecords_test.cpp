// Engine commands, resource block types and warnings: the encoding load, the stored forms and the list loads.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assettypesubrecords.h>
#include <toolutils2/toolrecordtransfer.h>

#include <keyvalues3/keyvalues3.h>

#include <cmath>
#include <limits>

namespace
{
struct EncodingCase_t
{
	const char* m_pszInput; // KV3 text of the value
	int32 m_nExpected;
	const char* m_pszReport; // "" when nothing is reported
};

// Loads one encoding and returns what the context reported, empty when nothing was. The output is
// written even when a report is made.
std::string LoadEncoding(const KeyValues3& value, ResourceDataEncodingType_t* out)
{
	return toolrecordtest::LoadFrom(value, [&](CKV3TransferLoadContext* c) { LoadResourceDataEncoding(c, value, out); });
}
} // namespace

TEST(AssetTypeSubRecords, EncodingLoadsFromNamesAndNumbers)
{
	// Strings are looked up as names first and then parsed as numbers. The result is not limited
	// to named values, so 42 passes. Integers too wide for 32 bits keep their low half: 5000000000
	// - 4294967296 = 705032704, and 18446744073709551615 has all bits set and gives -1. Fractions
	// are cut towards zero. Null and false give 0, and tables and arrays give 0 with a report.
	const EncodingCase_t cases[] = {
		{"\"RESOURCE_ENCODING_KV3\"", 1, ""},
		{"\"RESOURCE_ENCODING_INVALID\"", -1, ""},
		{"7", RESOURCE_ENCODING_TEXT, ""},
		{"\"3\"", 3, ""},
		// Names are case-sensitive: anything else is parsed as a number.
		{"\"resource_encoding_kv3\"", 0, "resource_encoding_kv3"},
		{"null", 0, ""},
		{"true", 1, ""},
		{"false", 0, ""},
		{"-1", -1, ""},
		{"42", 42, ""},
		{"2.5", 2, "Cast of 2.5 loses value information (returning 2)"},
		{"-2.5", -2, "Cast of -2.5 loses value information (returning -2)"},
		{"5000000000", 705032704, "Cast of 5000000000 loses value information (returning 705032704)"},
		{"18446744073709551615", -1, "Cast of 18446744073709551615 loses value information (returning -1)"},
		{"{}", 0, "Unsupported KV3 basic type 'table' (9)!"},
		{"[ 1 ]", 0, "Unsupported KV3 basic type 'array' (8)!"},
	};
	for (const EncodingCase_t& c : cases)
	{
		const KeyValues3 value = toolrecordtest::Parse(c.m_pszInput);
		// Starts at an encoding other than the fallback, so a load that leaves the output
		// untouched is noticed.
		ResourceDataEncodingType_t out = RESOURCE_ENCODING_MSLT;
		const std::string report = LoadEncoding(value, &out);
		EXPECT_EQ(int32(out), c.m_nExpected) << c.m_pszInput;
		if (*c.m_pszReport)
			EXPECT_NE(report.find(c.m_pszReport), std::string::npos) << c.m_pszInput << " reported: " << report;
		else
			EXPECT_EQ(report, "") << c.m_pszInput;
	}
	KeyValues3 pointer;
	// Set by hand because a pointer has no KV3 text form. Only the value's type matters, not what
	// it points to.
	pointer.SetPointer(&pointer);
	ResourceDataEncodingType_t out = RESOURCE_ENCODING_MSLT;
	EXPECT_EQ(LoadEncoding(pointer, &out), "Pointers cannot be used as numeric values");
	EXPECT_EQ(out, RESOURCE_ENCODING_INTROSPECTED);
}

TEST(AssetTypeSubRecords, EncodingLoadConvertsDoublesOutsideTheRangeWithoutUndefinedBehaviour)
{
	// A plain cast of these is undefined; the load gives the nearest end of the range (0 for NaN) and reports it.
	const struct
	{
		double m_flValue;
		// The lowest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int
		// before the minus is applied. Unlike wide integers, which wrap, doubles are clamped: 3e9
		// gives 2147483647. Both ends of the range are exact in a double and load without a
		// report.
		int32 m_nExpected;
		const char* m_pszReport;
	} cases[] = {
		{std::numeric_limits<double>::quiet_NaN(), 0, "Cast of nan loses value information (returning 0)"},
		{std::numeric_limits<double>::infinity(), 2147483647,
			"Cast of inf loses value information (returning 2147483647)"},
		{-std::numeric_limits<double>::infinity(), -2147483647 - 1,
			"Cast of -inf loses value information (returning -2147483648)"},
		{3e9, 2147483647, "Cast of 3e+09 loses value information (returning 2147483647)"},
		{-3e9, -2147483647 - 1, "Cast of -3e+09 loses value information (returning -2147483648)"},
		{2147483647.0, 2147483647, ""},
		{-2147483648.0, -2147483647 - 1, ""},
	};
	for (const auto& c : cases)
	{
		KeyValues3 value;
		value.SetDouble(c.m_flValue);
		ResourceDataEncodingType_t out = RESOURCE_ENCODING_MSLT;
		EXPECT_EQ(LoadEncoding(value, &out), c.m_pszReport) << c.m_flValue;
		EXPECT_EQ(int32(out), c.m_nExpected) << c.m_flValue;
	}
}

TEST(AssetTypeSubRecords, BlocksSaveTheirEncodingByNameOrNumber)
{
	const struct
	{
		// Of these, 2, -1 and the count value 13 have names. 42 and -2 have none and are stored as
		// numbers, which lets an encoding without a name survive a save and a load.
		int32 m_nEncoding;
		const char* m_pszStored;
	} cases[] = {{2, "\"RESOURCE_ENCODING_ZTEX\""}, {42, "42"}, {-1, "\"RESOURCE_ENCODING_INVALID\""},
		{13, "\"RESOURCE_ENCODING_COUNT\""}, {-2, "-2"}};
	for (const auto& c : cases)
	{
		ResourceBlockTypeInfo_t block;
		block.m_Encoding = ResourceDataEncodingType_t(c.m_nEncoding);
		block.m_BlockID = "DATA";
		block.m_ResourceVersion = 3;
		const std::string text =
			toolrecordtest::SaveToText([&](CKV3TransferSaveContext* s) { SaveResourceBlockTypeInfo(block, s); });
		EXPECT_EQ(text, std::string("{\n\tm_Encoding = ") + c.m_pszStored +
			"\n\tm_BlockID = \"DATA\"\n\tm_IntrospectedRootStruct = \"\"\n\tm_ResourceVersion = 3\n}\n");
		// The stored form loads back to the same block.
		ResourceBlockTypeInfo_t back;
		EXPECT_EQ(toolrecordtest::LoadFrom(toolrecordtest::Parse(text.c_str()),
			[&](CKV3TransferLoadContext* l) { LoadResourceBlockTypeInfo(back, l, KV3OwnClassDefaultsMarker()); }), "");
		EXPECT_EQ(back.m_Encoding, block.m_Encoding);
		EXPECT_EQ(back.m_ResourceVersion, 3);
	}
}

TEST(AssetTypeSubRecords, ListLoadsTakeArraysOnlyAndFillMissingMembersFromTheDefaults)
{
	CUtlVector<AssetEngineCommand_t> commands;
	// The list starts longer than the input and holds an old value, so the count of 2 below shows
	// that a load replaces the contents and does not add to them.
	commands.SetCount(3);
	commands[2].m_Command = "stale";
	const KeyValues3 array = toolrecordtest::Parse(
		"[ { m_Command = \"reload\" m_bBringEngineToFront = true }, { m_Icon = 5 } ]");
	EXPECT_EQ(toolrecordtest::LoadFrom(array,
		[&](CKV3TransferLoadContext* c) { LoadAssetEngineCommandList(c, array, commands); }), "");
	ASSERT_EQ(commands.Count(), 2);
	EXPECT_STREQ(commands[0].m_Command.Get(), "reload");
	EXPECT_TRUE(commands[0].m_bBringEngineToFront);
	EXPECT_STREQ(commands[0].m_Icon.Get(), "");
	EXPECT_STREQ(commands[1].m_Command.Get(), "");
	EXPECT_STREQ(commands[1].m_Icon.Get(), "5"); // the text form of the value
	EXPECT_FALSE(commands[1].m_bBringEngineToFront);

	// A table instead of an array gives an empty list, without a report.
	const KeyValues3 table = toolrecordtest::Parse("{ m_Command = \"x\" }");
	EXPECT_EQ(toolrecordtest::LoadFrom(table,
		[&](CKV3TransferLoadContext* c) { LoadAssetEngineCommandList(c, table, commands); }), "");
	EXPECT_EQ(commands.Count(), 0);

	// An element that is no table: reported once per member, and the element keeps its defaults.
	const KeyValues3 odd = toolrecordtest::Parse("[ 7 ]");
	const std::string report = toolrecordtest::LoadFrom(odd,
		[&](CKV3TransferLoadContext* c) { LoadAssetEngineCommandList(c, odd, commands); });
	// 4 is the number of members of an engine command. Each one looks for its value in the element
	// 7, which is no table, and reports it; the [0] in the text is the element's index.
	EXPECT_EQ(toolrecordtest::Occurrences(report, "Class data is a 'int', not a table"), 4) << report;
	EXPECT_NE(report.find("[0]"), std::string::npos) << report;
	ASSERT_EQ(commands.Count(), 1);

	// Blocks come from a named member of the current table.
	CUtlVector<ResourceBlockTypeInfo_t> blocks;
	// The second block is an empty table, so it shows the defaults of a block, such as the invalid
	// encoding. The first leaves out its version and gets -1.
	const KeyValues3 owner = toolrecordtest::Parse(
		"{ m_Blocks = [ { m_Encoding = \"RESOURCE_ENCODING_KV3\" m_BlockID = \"DATA\" }, {} ] }");
	EXPECT_EQ(toolrecordtest::LoadFrom(owner,
		[&](CKV3TransferLoadContext* c) { LoadResourceBlockTypeList(c, "m_Blocks", nullptr, blocks); }), "");
	ASSERT_EQ(blocks.Count(), 2);
	EXPECT_EQ(blocks[0].m_Encoding, RESOURCE_ENCODING_KV3);
	EXPECT_EQ(blocks[0].m_ResourceVersion, -1);
	EXPECT_EQ(blocks[1].m_Encoding, RESOURCE_ENCODING_INVALID);
	EXPECT_STREQ(blocks[1].m_BlockID.Get(), "");
}

TEST(AssetTypeSubRecords, NestingDeeperThanTheLimitLeavesTheElementAtItsDefaults)
{
	const KeyValues3 array = toolrecordtest::Parse("[ { m_Command = \"deep\" } ]");
	CUtlVector<AssetEngineCommand_t> commands;
	CKV3TransferLoadContext context;
	KeyValues3 filler;
	// 63 fillers leave no room: the element's push would be the 64th entry and is refused. The
	// list still gets its one element, whose command stays empty and does not become "deep".
	for (int i = 0; i < 63; ++i)
		context.PushValue(&filler);
	LoadAssetEngineCommandList(&context, array, commands);
	EXPECT_FALSE(context.IsOk());
	EXPECT_NE(std::string(context.GetErrorText().Get()).find("Stack depth limit hit (64)"), std::string::npos);
	ASSERT_EQ(commands.Count(), 1);
	EXPECT_STREQ(commands[0].m_Command.Get(), "");

	// A save that deep writes the element as null, and every later element of the same save too.
	CAssetWarning warning;
	warning.m_Checks.SetCount(2);
	KeyValues3 root;
	CKV3TransferSaveContext save;
	save.PrepareClassTable(&root, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	// Fillers and root make 64 entries here, so an element of m_Checks would be the 65th. The
	// title, the message and the array itself go into the table on top, which is why they are
	// still written.
	for (int i = 0; i < 63; ++i)
		save.PushValue(&filler);
	save.PushValue(&root);
	SaveAssetWarning(warning, &save);
	EXPECT_NE(std::string(save.GetErrorText().Get()).find("Stack depth limit hit (65)"), std::string::npos);
	EXPECT_EQ(toolrecordtest::Text(root), "{\n\tm_Title = \"\"\n\tm_Message = \"\"\n\tm_Checks = [ null, null ]\n}\n");
}

TEST(AssetTypeSubRecords, SavesCountBufferStringsAndListStorageInTheRunningEstimate)
{
	AssetEngineCommand_t command;
	command.m_Command = "1234567";           // 7 characters: inline, nothing counted
	command.m_Icon = "12345678";             // 8: one 16-byte block
	command.m_Description = "1234567890123456"; // 16: (16 & ~15) + 16
	CKV3TransferSaveContext context;
	KeyValues3 root;
	context.PrepareClassTable(&root, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&root);
	SaveAssetEngineCommand(command, &context);
	// 16 for the icon and (16 & ~15) + 16 = 32 for the description, 48 in all. The terminator is
	// why 16 characters need more than one 16-byte block.
	EXPECT_EQ(context.m_nSavedBytes, 16u + 32u);

	CUtlVector<ResourceBlockTypeInfo_t> blocks;
	blocks.SetCount(3);
	const uint64 before = context.m_nSavedBytes;
	SaveResourceBlockTypeList(&context, "m_Blocks", blocks);
	// List storage is rounded up to a multiple of 16; for example, 72 bytes would count as (72 +
	// 15) / 16 * 16 = 80. The blocks' strings are empty and add nothing.
	EXPECT_EQ(context.m_nSavedBytes - before, (3 * sizeof(ResourceBlockTypeInfo_t) + 15) / 16 * 16);
	EXPECT_TRUE(context.IsOk());
}

TEST(AssetTypeSubRecords, WarningPointersSaveAsNullOrPlainTables)
{
	CAssetWarning warning;
	warning.m_Title = "Old model";
	warning.m_Checks.SetCount(1);
	warning.m_Checks[0].m_AssetType = "model_asset";
	warning.m_Checks[0].m_ExcludeAddonNames.AddToTail(CUtlString("addon_a"));
	warning.m_Checks[0].m_FixType = ZMDL_CONVERT_TO_MODELDOC;
	KeyValues3 nullSlot;
	// Holds 5 first, so the null afterwards proves that the save wrote the slot and did not skip
	// it.
	nullSlot.SetInt(5);
	KeyValues3 slot;
	CKV3TransferSaveContext context;
	// No table is prepared or pushed by the caller: the pointer save sets up the slot itself, as
	// null for a null pointer and as a table without _class for a warning.
	SaveAssetWarningPointer(&context, nullptr, &nullSlot);
	SaveAssetWarningPointer(&context, &warning, &slot);
	EXPECT_TRUE(nullSlot.IsNull());
	EXPECT_EQ(toolrecordtest::Text(slot),
		"{\n\tm_Title = \"Old model\"\n\tm_Message = \"\"\n\tm_Checks =\n\t[\n\t\t{\n"
		"\t\t\tm_AssetType = \"model_asset\"\n\t\t\tm_RequireSearchableIntKey = \"\"\n"
		"\t\t\tm_RequireSearchableIntValue = -1\n\t\t\tm_bOnlyWarnIfGameFilePresent = false\n"
		"\t\t\tm_bOnlyWarnIfContentFilePresent = false\n\t\t\tm_bOnlyWarnAddons = false\n"
		"\t\t\tm_ExcludeAddonNames = [ \"addon_a\" ]\n\t\t\tm_FixDescription = \"\"\n"
		"\t\t\tm_FixType = \"ZMDL_CONVERT_TO_MODELDOC\"\n\t\t},\n\t]\n}\n");
}
