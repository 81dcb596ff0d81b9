// Arrays and tables: growth, insertion, removal, member names, lookup and the lazy index.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include <gtest/gtest.h>

#include <string>

// Names are matched by a token that ignores case, so "name" finds the member made as "Name": the
// count stays 1, the value becomes 2 and the first spelling is kept.
TEST(KV3Table, MemberTokensAreCaseBlind)
{
	// The exact number is pinned, so a change to the hash itself fails here, not just a loss of
	// case folding.
	EXPECT_EQ(KV3MemberToken("abc"), 0xD6CF0D16u);
	EXPECT_EQ(KV3MemberToken("ABC"), 0xD6CF0D16u);
	EXPECT_EQ(KV3MemberToken(""), 0u);
	KeyValues3 t;
	t.SetMemberInt("Name", 1);
	t.SetMemberInt("name", 2);
	ASSERT_EQ(t.GetMemberCount(), 1);
	EXPECT_STREQ(t.GetMemberNameText(0), "Name");
	EXPECT_EQ(t.GetMemberInt("NAME"), 2);
}

TEST(KV3Table, FindOrCreateTurnsValueIntoTable)
{
	KeyValues3 v;
	v.SetString("was a string");
	bool created = false;
	KeyValues3* member = v.FindOrCreateMember("x", &created);
	EXPECT_TRUE(created);
	EXPECT_TRUE(v.IsTable());
	// The flag still holds true from the first call, so this also proves that finding an existing
	// member writes false to it.
	EXPECT_EQ(v.FindOrCreateMember("x", &created), member);
	EXPECT_FALSE(created);
	// The default is only for a missing member; "x" exists but was never given a text, so it reads
	// as empty.
	EXPECT_EQ(v.GetMemberString("x", "dflt"), std::string(""));
	EXPECT_STREQ(v.GetMemberString("missing", "dflt"), "dflt");
	v.SetMemberInt("five", 5);
	EXPECT_STREQ(v.GetMemberString("five", "dflt"), ""); // a member of another type gives the empty text
}

TEST(KV3Table, RemoveAndRename)
{
	KeyValues3 t;
	t.SetMemberInt("a", 1);
	t.SetMemberInt("b", 2);
	t.SetMemberInt("c", 3);
	// Removal closes the gap and keeps the order, so "c" moves from index 2 to index 1.
	EXPECT_TRUE(t.RemoveMemberByName("b"));
	ASSERT_EQ(t.GetMemberCount(), 2);
	EXPECT_STREQ(t.GetMemberNameText(1), "c");
	EXPECT_EQ(t.RenameMember("a", "c"), nullptr);  // existing name
	EXPECT_EQ(t.RenameMember("a", ""), nullptr);   // empty name
	EXPECT_EQ(t.RenameMember("zz", "y"), nullptr); // missing old name
	// A rename returns the same member with its value and its place at index 0; the refused ones
	// above left "a" as it was.
	KeyValues3* renamed = t.RenameMember("a", "z");
	ASSERT_NE(renamed, nullptr);
	EXPECT_EQ(renamed->GetInt(), 1);
	EXPECT_STREQ(t.GetMemberNameText(0), "z");
	EXPECT_EQ(t.FindMemberNoHint("a"), nullptr);
	EXPECT_TRUE(t.RemoveMemberByValue(renamed));
	EXPECT_EQ(t.GetMemberCount(), 1);
}

// Standalone and context tables behave the same; both are exercised.
class KV3TableKinds : public ::testing::TestWithParam<bool>
{
protected:
	// The parameter picks the value under test: true for the context's root, false for the
	// standalone one.
	KeyValues3* Make()
	{
		if (GetParam())
			return m_Context.Root();
		return &m_Standalone;
	}
	CKeyValues3Context m_Context;
	KeyValues3 m_Standalone;
};

TEST_P(KV3TableKinds, FastIndexBuiltAt128AndRebuiltLazily)
{
	KeyValues3* t = Make();
	for (int i = 0; i < 128; ++i)
		t->SetMemberInt(("m" + std::to_string(i)).c_str(), i);
	EXPECT_FALSE(t->GetTableRecord()->HasFastIndex());
	// Members m0 to m127 get by without an index; adding the 129th builds it.
	t->SetMemberInt("m128", 128);
	EXPECT_TRUE(t->GetTableRecord()->HasFastIndex());
	// The capital "M" checks that lookups ignore case with the index in place as well.
	for (int i = 0; i <= 128; ++i)
		EXPECT_EQ(t->GetMemberInt(("M" + std::to_string(i)).c_str(), -1), i);
	EXPECT_TRUE(t->RemoveMemberByName("m5"));
	// the first lookups after a change scan; the fourth rebuilds; all find the right members
	for (int i = 0; i < 6; ++i)
	{
		// No member holds -1, so it means absent. Each pass makes two lookups, so the fourth is
		// the one for "m5" in the second pass: the rebuild is set off by a name that is gone.
		EXPECT_EQ(t->GetMemberInt(("m" + std::to_string(100 + i)).c_str(), -1), 100 + i);
		EXPECT_EQ(t->GetMemberInt("m5", -1), -1);
	}
	EXPECT_EQ(t->GetMemberCount(), 128);
}

TEST_P(KV3TableKinds, GrowthKeepsMembersAndNames)
{
	KeyValues3* t = Make();
	for (int i = 0; i < 300; ++i)
		t->SetMemberString(("name_" + std::to_string(i)).c_str(), ("value number " + std::to_string(i)).c_str());
	ASSERT_EQ(t->GetMemberCount(), 300);
	for (int i = 0; i < 300; i += 37)
	{
		EXPECT_EQ(std::string(t->GetMemberNameText(i)), "name_" + std::to_string(i));
		EXPECT_EQ(std::string(t->GetMember(i)->GetString()), "value number " + std::to_string(i));
	}
}

TEST_P(KV3TableKinds, ArrayInsertRemoveSwap)
{
	KeyValues3* a = Make();
	a->SetArrayElementCount(3, KV3_TYPE_INT);
	for (int i = 0; i < 3; ++i)
		a->GetArrayElement(i)->SetInt(i);
	// The elements go from 0 1 2 to 0 1 2 null null, then to null 0 1 2 null null; removing the
	// first restores five, and the swap gives 2 1 0 null null.
	a->InsertArrayElements(3, 2); // at count appends
	ASSERT_EQ(a->GetArrayElementCount(), 5);
	EXPECT_TRUE(a->GetArrayElement(4)->IsNull());
	a->InsertArrayElements(0, 1);
	EXPECT_EQ(a->GetArrayElement(1)->GetInt(), 0);
	a->RemoveArrayElements(6, 0); // nothing at count
	a->RemoveArrayElements(0, 1);
	EXPECT_EQ(a->GetArrayElementCount(), 5);
	a->SwapArrayElements(0, 2);
	EXPECT_EQ(a->GetArrayElement(0)->GetInt(), 2);
	a->SwapArrayElements(0, 9); // out of range: unchanged
	EXPECT_EQ(a->GetArrayElement(0)->GetInt(), 2);
	for (int i = 0; i < 40; ++i)
		a->ArrayAddToTail()->SetInt(i);
	EXPECT_EQ(a->GetArrayElementCount(), 45);
	EXPECT_EQ(a->GetArrayElement(44)->GetInt(), 39);
	// making an array an array again keeps its elements; making it a table releases them
	a->PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY);
	EXPECT_EQ(a->GetArrayElementCount(), 45);
	a->SetToEmptyTable();
	EXPECT_EQ(a->GetArrayElementCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KV3TableKinds, ::testing::Values(false, true));

// Each block runs in a child process that must exit with code 1, so the test itself goes on. The
// expected text is a regular expression matched against the child's error output, hence the
// escaped parentheses.
TEST(KV3TableDeath, FatalLimits)
{
	EXPECT_EXIT(
		{
			KeyValues3 a(KV3_TYPE_ARRAY);
			a.InsertArrayElements(1, 1);
		},
		::testing::ExitedWithCode(1), "CKeyValues3Array::InsertMultipleBefore: invalid insert point 1 \\(current count 0\\)");
	EXPECT_EXIT(
		{
			KeyValues3 a(KV3_TYPE_ARRAY);
			a.SetArrayElementCount(2);
			a.RemoveArrayElements(0, 3);
		},
		::testing::ExitedWithCode(1), "invalid array remove count 3 \\(current count 2\\)");
	EXPECT_EXIT(
		{
			alignas(8) char memory[16];
			KeyValues3 t;
			t.SetToTableWithCapacity(4, memory, sizeof(memory));
		},
		::testing::ExitedWithCode(1),
		"pre-allocated table memory is too small for 4 members \\(16 bytes available, 108 bytes needed\\)");
}

TEST(KV3Table, CallerMemoryRecord)
{
	// Declared outside the inner block so that it outlives the table whose record is placed in it.
	alignas(8) char memory[256];
	{
		KeyValues3 t;
		t.SetToTableWithCapacity(4, memory, sizeof(memory));
		EXPECT_EQ(reinterpret_cast<char*>(t.GetTableRecord()), memory);
		for (int i = 0; i < 10; ++i) // grows past the caller memory onto the heap
			t.SetMemberInt(("k" + std::to_string(i)).c_str(), i);
		EXPECT_EQ(t.GetMemberInt("k9"), 9);
	}
}

// Clearing resets pool records with their pages; those that grew onto the heap (member block, lazy index, element
// block) must still give that memory back, which the leak checker of the sanitizer build sees.
TEST(KV3Table, ClearingFreesWhatPoolRecordsGrew)
{
	CKeyValues3Context context;
	// The second round reuses the cleared context, and adding the round to the values exposes
	// stale ones: "m129" holds 129 first and 130 next.
	for (int round = 0; round < 2; ++round)
	{
		KeyValues3* root = context.Root();
		KeyValues3* big = root->SetMemberEmptyTable("big");
		ASSERT_GE(big->GetTableRecord()->GetSlot(), 0);
		for (int i = 0; i < 130; ++i)
			big->SetMemberInt(("m" + std::to_string(i)).c_str(), i + round);
		EXPECT_TRUE(big->GetTableRecord()->HasExternalBlock());
		EXPECT_TRUE(big->GetTableRecord()->HasFastIndex());
		KeyValues3* list = root->FindOrCreateMember("list");
		list->SetToEmptyArray();
		ASSERT_GE(list->GetArrayRecord()->GetSlot(), 0);
		for (int i = 0; i < 10; ++i)
			list->ArrayAddToTail()->SetInt(i * round);
		EXPECT_TRUE(list->GetArrayRecord()->HasExternalBlock());
		EXPECT_EQ(big->GetMemberInt("M129", -1), 129 + round);
		EXPECT_EQ(list->GetArrayElement(9)->GetInt(), 9 * round);
		context.Clear();
		EXPECT_TRUE(context.Root()->IsNull());
		EXPECT_EQ(context.GetUsedValueCount(), 1);
	}
}
