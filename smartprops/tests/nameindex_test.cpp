// Case-blind name hash, name index and attribute tables.
#include <smartprops/caselessnameindex.h>
#include <smartprops/smartpropattributetable.h>

#include <gtest/gtest.h>

#include <string>

TEST(SmartPropNameHash, KnownValues)
{
	struct Case_t
	{
		const char* m_pszText;
		uint32 m_nHash;
	};
	// Three spellings of one name must share a hash. The numbers pin the function itself, so a
	// changed hash shows even when folding still works.
	const Case_t cases[] = {
		{"abc", 0xC851E9DDu},
		{"ABC", 0xC851E9DDu},
		{"aBc", 0xC851E9DDu},
		{"", 0xBA96A1CDu},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(HashCaselessName(c.m_pszText), c.m_nHash) << c.m_pszText;
	// Only ASCII capitals fold: a high byte is hashed as it is.
	EXPECT_NE(HashCaselessName("caf\xC3\xA9"), HashCaselessName("CAF\xC3\x89"));
	// The letters CAF fold while the bytes C3 A9 stay the same, so these two match; above, A9
	// against 89 in the last byte keeps the hashes apart.
	EXPECT_EQ(HashCaselessName("CAF\xC3\xA9"), HashCaselessName("caf\xC3\xA9"));
}

TEST(SmartPropNameIndex, FindsInsertsAndGrows)
{
	CCaselessNameIndex index;
	EXPECT_EQ(index.Find("anything"), -1);
	bool inserted = false;
	index.FindOrInsert("Alpha", 7, &inserted);
	EXPECT_TRUE(inserted);
	// The name is already there in another case, so entry 7 stays and 9 is dropped; the returned
	// slot is that of the first insertion.
	const int slot = index.FindOrInsert("ALPHA", 9, &inserted);
	EXPECT_FALSE(inserted);
	EXPECT_EQ(index.GetEntryIndex(slot), 7);
	EXPECT_EQ(index.SlotCount(), 32);
	// Past three quarters the table grows; every name stays findable with its entry.
	for (int i = 0; i < 200; ++i)
		index.FindOrInsert(("name" + std::to_string(i)).c_str(), i);
	EXPECT_EQ(index.Count(), 201);
	// With 201 names the three-quarters limit needs at least 268 slots, since 4 * 201 = 804 and 3
	// * 268 = 804.
	EXPECT_LE(4 * index.Count(), 3 * index.SlotCount());
	for (int i = 0; i < 200; ++i)
	{
		const int s = index.Find(("NAME" + std::to_string(i)).c_str());
		ASSERT_GE(s, 0) << i;
		EXPECT_EQ(index.GetEntryIndex(s), i);
	}
	EXPECT_EQ(index.Find("name200"), -1);
	EXPECT_EQ(index.Find("caf\xC3\xA9"), -1);
}

namespace
{
KeyValues3 IntValue(int32 v)
{
	KeyValues3 value;
	value.SetInt(v);
	return value;
}
} // namespace

TEST(SmartPropAttributeTable, LookupSetAndMerge)
{
	CSmartPropAttributeTable table;
	EXPECT_TRUE(table.IsEmpty());
	// A miss still yields a usable result: type 0 and a non-null m_pData holding a null value, so
	// callers can read through it. A null name counts as a miss.
	EXPECT_EQ(table.FindValue("x").m_DataType, 0);
	EXPECT_TRUE(table.FindValue(nullptr).m_pData->IsNull());
	EXPECT_TRUE(table.FindValue("").m_pData->IsNull());

	table.SetValue("Foo", 3, IntValue(1));
	table.SetValue("Bar", 3, IntValue(2));
	table.SetValue("FOO", 4, IntValue(3)); // overwrites the first entry of the name
	ASSERT_EQ(table.Count(), 2);
	EXPECT_EQ(table.FindValue("foo").m_DataType, 4);
	EXPECT_EQ(table.FindValue("foo").m_pData->GetInt(), 3);
	EXPECT_EQ(table.GetEntry(0).m_Name, CUtlString("Foo"));

	CSmartPropAttributeTable other;
	other.SetValue("bar", 3, IntValue(20));
	other.SetValue("Baz", 3, IntValue(30));
	// Merging goes into copies so that both modes start from the same table. Mode 1 keeps Bar at
	// 2, mode 0 takes 20; Baz, a new name, is added in both.
	CSmartPropAttributeTable keep = table;
	keep.Merge(other, 1);
	EXPECT_EQ(keep.FindValue("BAR").m_pData->GetInt(), 2);
	EXPECT_EQ(keep.FindValue("baz").m_pData->GetInt(), 30);
	EXPECT_EQ(keep.GetEntry(keep.Count() - 1).m_Name, CUtlString("Baz"));
	CSmartPropAttributeTable overwrite = table;
	overwrite.Merge(other, 0);
	EXPECT_EQ(overwrite.FindValue("BAR").m_pData->GetInt(), 20);
	EXPECT_EQ(overwrite.Count(), 3);
	// The copy owns its data: changing the source later does not reach it.
	table.SetValue("Bar", 3, IntValue(99));
	EXPECT_EQ(keep.FindValue("bar").m_pData->GetInt(), 2);
}


#include "smartproptesthelpers.h"

TEST(SmartPropAttributeTable, StoredForm)
{
	using namespace smartproptest;
	CSmartPropAttributeTable table;
	EXPECT_EQ(SaveToText(table), "{\n\tm_Attributes = []\n}\n");
	const std::string errors = LoadFromText(table, R"({
	m_Attributes = [
		{ m_Name = "Foo" m_DataType = "INTEGER" m_Data = 1 },
		{ m_Name = "foo" m_DataType = "INTEGER" m_Data = 2 },
		{ m_Name = "Bar" m_DataType = "STRING" m_Data = "x" },
	]
})");
	EXPECT_EQ(errors, "");
	// Loading keeps duplicate names as separate entries, unlike SetValue, and a lookup returns the
	// first, so FOO gives 1 and not 2.
	ASSERT_EQ(table.Count(), 3);
	EXPECT_EQ(table.FindValue("FOO").m_pData->GetInt(), 1);
	EXPECT_EQ(table.FindValue("bar").m_DataType, 1);
	CSmartPropAttributeTable again;
	LoadFromText(again, SaveToText(table).c_str());
	EXPECT_EQ(SaveToText(again), SaveToText(table));

	// A failed load must not leave the three old entries or their names behind.
	const std::string intErrors = LoadFromText(table, "7");
	EXPECT_NE(intErrors.find("Class data is a 'int', not a table"), std::string::npos);
	EXPECT_TRUE(table.IsEmpty());
	EXPECT_EQ(table.FindValue("foo").m_DataType, 0);
}
