// The element operations of record lists, as the schema system edits lists through them: every code on a small
// list, and indices or counts outside the list, which answer -1 and leave the list as it was.
#include <toolutils2/assetfilters.h>
#include <toolutils2/assettypesubrecords.h>
#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// The names of a filter list, in order ("_" for an element of default values).
std::string FilterNames(const CUtlVector<InfoDataFilter_t>& list)
{
	std::string out;
	// An element counts as default only if both its name and its function are. One with an empty
	// name but another function adds nothing, so the text comes out too short and the comparison
	// fails.
	for (const InfoDataFilter_t& f : list)
		out += f.m_Name.IsEmpty() && f.m_FilterFunc == ASSET_FILTER_EQUAL ? std::string("_") : std::string(f.m_Name.Get());
	return out;
}

// Makes one element for each character. Function and value are set to something other than the
// defaults, so that these elements differ from newly made ones in more than their name.
CUtlVector<InfoDataFilter_t> Filters(const char* names)
{
	CUtlVector<InfoDataFilter_t> list;
	for (const char* p = names; *p; ++p)
	{
		// Taken anew for each element, after the list has grown, because growth may move the
		// earlier ones.
		InfoDataFilter_t& f = list[list.AddToTail()];
		f.m_Name = std::string(1, *p).c_str();
		f.m_FilterFunc = ASSET_FILTER_CONTAINS;
		f.m_Value = "v";
	}
	return list;
}

// One call and what it must leave behind: the code, its two numbers, the answer, and the list as
// FilterNames writes it.
struct ListOpCase_t
{
	int32 m_nCode;
	int32 m_nA;
	int32 m_nB;
	int64 m_nResult; // -2: an element address
	const char* m_pszAfter;
};
} // namespace

TEST(ToolRecordListOps, EveryCodeOnAListOfFive)
{
	// Code 0 answers the count, 1 and 2 an element's address, 3 swaps two elements, 4 inserts m_nB
	// new ones before m_nA, 5 removes m_nB from m_nA on, and 6 sets the length to m_nA. Inserting
	// at 5, the count, appends; removing 2 from index 1 leaves "ade".
	const ListOpCase_t cases[] = {
		{0, 0, 0, 5, "abcde"},
		{1, 2, 0, -2, "abcde"},
		{2, 4, 0, -2, "abcde"},
		{3, 1, 3, 0, "adcbe"},
		{3, 2, 2, 0, "abcde"},
		{4, 0, 3, 0, "___abcde"},
		{4, 5, 1, 0, "abcde_"},
		{4, 2, 0, 0, "abcde"},
		{5, 1, 2, 0, "ade"},
		{5, 4, 1, 0, "abcd"}, // the last element: no tail to move
		{5, 0, 5, 0, ""},
		{6, 1, 0, 0, "a"},
		{6, 7, 0, 0, "abcde__"},
		{6, 5, 0, 0, "abcde"},
	};
	for (const ListOpCase_t& c : cases)
	{
		// Built anew for each row, so no row depends on what an earlier one did.
		CUtlVector<InfoDataFilter_t> list = Filters("abcde");
		const int64 result = InfoDataFilterListOps(c.m_nCode, &list, c.m_nA, c.m_nB);
		const std::string what = "code " + std::to_string(c.m_nCode) + " (" + std::to_string(c.m_nA) + ", " +
			std::to_string(c.m_nB) + ")";
		// The address is known only once this row's list exists, so the table holds a marker and
		// the expected value is worked out here.
		if (c.m_nResult == -2)
			EXPECT_EQ(result, int64(reinterpret_cast<intptr_t>(&list[c.m_nA]))) << what;
		else
			EXPECT_EQ(result, c.m_nResult) << what;
		EXPECT_EQ(FilterNames(list), c.m_pszAfter) << what;
	}
	// A swap moves every member of both elements and touches nothing else.
	CUtlVector<InfoDataFilter_t> list = Filters("ab");
	// Makes the second element differ from the first in every member, so a member the swap forgot
	// would show.
	list[1].m_FilterFunc = ASSET_FILTER_LESS;
	list[1].m_Value = "w";
	ASSERT_EQ(InfoDataFilterListOps(3, &list, 0, 1), 0);
	EXPECT_STREQ(list[0].m_Name.Get(), "b");
	EXPECT_EQ(list[0].m_FilterFunc, ASSET_FILTER_LESS);
	EXPECT_STREQ(list[0].m_Value.Get(), "w");
	EXPECT_STREQ(list[1].m_Name.Get(), "a");
	EXPECT_EQ(list[1].m_FilterFunc, ASSET_FILTER_CONTAINS);
	EXPECT_STREQ(list[1].m_Value.Get(), "v");
}

TEST(ToolRecordListOps, IndicesAndCountsOutsideTheListAnswerMinusOneAndChangeNothing)
{
	// With three elements, index 3 is outside for codes 1, 2, 3 and 5, but an insertion is first
	// refused at 4. Removing 2 from index 2 starts inside and ends outside. With 0x7FFFFFFF, a
	// 32-bit sum of index or length and count would overflow, so a bounds check must not rely on
	// one.
	const ListOpCase_t cases[] = {
		{1, 5, 0, -1, "abc"},  {1, -1, 0, -1, "abc"}, {2, 3, 0, -1, "abc"},
		{3, 0, 3, -1, "abc"},  {3, -1, 0, -1, "abc"}, {3, 3, 3, -1, "abc"},
		{4, 4, 1, -1, "abc"},  {4, -1, 1, -1, "abc"}, {4, 0, -2, -1, "abc"},
		{4, 0, 0x7FFFFFFF, -1, "abc"},
		{5, 2, 2, -1, "abc"},  {5, 3, 1, -1, "abc"},  {5, -1, 1, -1, "abc"}, {5, 0, -1, -1, "abc"},
		{5, 1, 0x7FFFFFFF, -1, "abc"},
		{6, -1, 0, -1, "abc"},
		{7, 0, 0, -1, "abc"},  {-1, 0, 0, -1, "abc"}, {0x7FFFFFFF, 1, 1, -1, "abc"},
	};
	for (const ListOpCase_t& c : cases)
	{
		CUtlVector<InfoDataFilter_t> list = Filters("abc");
		EXPECT_EQ(InfoDataFilterListOps(c.m_nCode, &list, c.m_nA, c.m_nB), c.m_nResult)
			<< "code " << c.m_nCode << " (" << c.m_nA << ", " << c.m_nB << ")";
		EXPECT_EQ(FilterNames(list), c.m_pszAfter) << "code " << c.m_nCode;
	}
}

TEST(ToolRecordListOps, ListsOnBorrowedStorageDoNotGrowPastIt)
{
	// A list whose storage came from a load's scratch memory cannot reallocate: growth past it is refused.
	alignas(ResourceBlockTypeInfo_t) unsigned char storage[3 * sizeof(ResourceBlockTypeInfo_t)];
	// Raw memory for three elements, of which the first alone is constructed here. The list below
	// is told so: room for 3, 1 in use.
	auto* elements = reinterpret_cast<ResourceBlockTypeInfo_t*>(storage);
	::new (static_cast<void*>(elements)) ResourceBlockTypeInfo_t();
	{
		CUtlVector<ResourceBlockTypeInfo_t> list(elements, 3, 1);
		EXPECT_EQ(ResourceBlockTypeListOps(4, &list, 0, 2), 0);
		EXPECT_EQ(ResourceBlockTypeListOps(0, &list, 0, 0), 3);
		// The storage is full after the insertion of two. Both ways to grow, inserting and setting
		// the length to 4, must fail and leave the count at 3.
		EXPECT_EQ(ResourceBlockTypeListOps(4, &list, 0, 1), -1);
		EXPECT_EQ(ResourceBlockTypeListOps(6, &list, 4, 0), -1);
		EXPECT_EQ(ResourceBlockTypeListOps(0, &list, 0, 0), 3);
		// Shrinking needs no new memory, so it works on borrowed storage as well.
		EXPECT_EQ(ResourceBlockTypeListOps(6, &list, 0, 0), 0);
	}
}

TEST(ToolRecordListOps, NewElementsAreDefaultRecords)
{
	CUtlVector<CAssetWarningCheck> checks;
	// New elements are made in two ways, by growing an empty list to 2 and by inserting one
	// between those two. Both must give default records.
	ASSERT_EQ(AssetWarningCheckListOps(6, &checks, 2, 0), 0);
	ASSERT_EQ(AssetWarningCheckListOps(4, &checks, 1, 1), 0);
	ASSERT_EQ(checks.Count(), 3);
	for (const CAssetWarningCheck& c : checks)
	{
		EXPECT_EQ(c.m_RequireSearchableIntValue, -1);
		EXPECT_EQ(c.m_FixType, NONE);
	}
	CUtlVector<AssetEngineCommand_t> commands;
	ASSERT_EQ(AssetEngineCommandListOps(4, &commands, 0, 2), 0);
	commands[1].m_Command = "reload";
	// The swap brings the text to index 0 and the empty command to index 1.
	ASSERT_EQ(AssetEngineCommandListOps(3, &commands, 0, 1), 0);
	EXPECT_STREQ(commands[0].m_Command.Get(), "reload");
	EXPECT_TRUE(commands[1].m_Command.IsEmpty());
}

TEST(ToolRecordListOps, TextListsOfTheModuleRefuseIndicesOutsideTheListToo)
{
	// Reached through the type description, not by calling a function by name, which is how these
	// operations are found when only the type is known.
	const SchemaCollectionOpsFn ops = GetToolStringListType()->m_pfnCollectionOps;
	CUtlVector<CUtlString> texts;
	texts.AddToTail(CUtlString("a"));
	texts.AddToTail(CUtlString("b"));
	EXPECT_EQ(ops(1, &texts, 2, 0), -1);
	EXPECT_EQ(ops(3, &texts, 0, 5), -1);
	EXPECT_EQ(ops(5, &texts, 1, 2), -1);
	EXPECT_EQ(ops(4, &texts, 3, 1), -1);
	EXPECT_EQ(ops(6, &texts, -4, 0), -1);
	ASSERT_EQ(texts.Count(), 2);
	EXPECT_STREQ(texts[1].Get(), "b");
	// Inserting at 1 gives "a", "", "b". Swapping 0 and 2 then gives "b", "", "a".
	EXPECT_EQ(ops(4, &texts, 1, 1), 0);
	EXPECT_TRUE(texts[1].IsEmpty());
	EXPECT_EQ(ops(3, &texts, 0, 2), 0);
	EXPECT_STREQ(texts[0].Get(), "b");
	EXPECT_STREQ(texts[2].Get(), "a");
}
