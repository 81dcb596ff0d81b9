// Damaged and very large inputs: deep nesting, sizes stated in a binary file's header with no bytes behind them, and
// tables of a million members. Each read fails cleanly with the file named, leaving the target as it was, or works.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include "kv3testbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int LARGE_DEEP = 100000;

std::string LargeRepeat(const char* piece, int count)
{
	std::string out;
	for (int i = 0; i < count; ++i)
		out += piece;
	return out;
}

using LargeBytes_t = KV3TestBytes_t;

LargeBytes_t& LargeCounts(LargeBytes_t& b, uint32 hint = 0)
{
	for (int i = 0; i < 5; ++i)
		b.U32(hint);
	return b;
}

// The target of a failed read must come out as it went in.
void ExpectLargeTargetUntouched(KeyValues3* target)
{
	ASSERT_TRUE(target->IsTable());
	EXPECT_EQ(target->GetMemberCount(), 1);
	EXPECT_EQ(target->GetMemberInt("keep", -1), 7);
}

// A read into a standalone table and into a context's root: both fail with the error given and leave the target as
// it was.
template <typename Load>
void ExpectFailsInBothTargets(const char* caseName, const char* expectedError, Load load)
{
	for (bool inContext : {false, true})
	{
		CKeyValues3Context context;
		KeyValues3 standalone(KV3_TYPE_TABLE);
		KeyValues3* target = inContext ? context.Root() : &standalone;
		target->SetMemberInt("keep", 7);
		CUtlString error;
		EXPECT_FALSE(load(target, &error)) << caseName;
		EXPECT_STREQ(error.Get(), expectedError) << caseName << " in context " << inContext;
		ExpectLargeTargetUntouched(target);
	}
}
} // namespace

TEST(KV3LargeInput, TextNestedAHundredThousandDeepFailsAtTheLimit)
{
	struct Case_t
	{
		const char* m_pszName;
		std::string m_Text;
		const char* m_pszError;
	};
	const Case_t cases[] = {
	    {"tables", LargeRepeat("{a=", LARGE_DEEP) + "1" + LargeRepeat("}", LARGE_DEEP),
	     "deep.kv3(1,1537): nesting deeper than 512 levels"},
	    {"arrays", LargeRepeat("[", LARGE_DEEP) + LargeRepeat("]", LARGE_DEEP),
	     "deep.kv3(1,513): nesting deeper than 512 levels"},
	    {"unclosed arrays", LargeRepeat("[", LARGE_DEEP), "deep.kv3(1,513): nesting deeper than 512 levels"},
	    {"prefixed tables", LargeRepeat("{a=resource:", LARGE_DEEP),
	     "deep.kv3(1,6136): nesting deeper than 512 levels"},
	    {"arrays of tables", LargeRepeat("[{a=", LARGE_DEEP), "deep.kv3(1,1025): nesting deeper than 512 levels"},
	};
	for (const Case_t& c : cases)
	{
		ExpectFailsInBothTargets(
		    c.m_pszName, c.m_pszError,
		    [&](KeyValues3* target, CUtlString* error)
		    { return LoadKV3Text_NoHeader(target, error, c.m_Text.c_str(), "generic", "deep.kv3"); });
	}
	// With the header line the whole-file entry point stops the same way, one line further down.
	const std::string file = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
	                         "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n" +
	                         LargeRepeat("[", LARGE_DEEP);
	KeyValues3 target(KV3_TYPE_TABLE);
	target.SetMemberInt("keep", 7);
	CUtlString error;
	EXPECT_FALSE(LoadKV3(&target, &error, file.data(), int(file.size()), "deep.kv3"));
	EXPECT_STREQ(error.Get(), "deep.kv3(2,513): nesting deeper than 512 levels");
	ExpectLargeTargetUntouched(&target);
}

TEST(KV3LargeInput, KeyValuesTextNestedAHundredThousandDeepFailsWithTheFileNamed)
{
	const std::string text = LargeRepeat("\"a\" {", LARGE_DEEP) + LargeRepeat("}", LARGE_DEEP);
	KeyValues3 target(KV3_TYPE_TABLE);
	target.SetMemberInt("keep", 7);
	CUtlString error;
	EXPECT_FALSE(LoadKV3FromKV1Text(&target, &error, text.c_str(), "deep.txt"));
	EXPECT_STREQ(error.Get(), "deep.txt: could not read the KeyValues text");
	ExpectLargeTargetUntouched(&target);
	EXPECT_FALSE(LoadKV3FromKV3OrKV1(&target, &error, text.c_str(), "deep.txt"));
	ExpectLargeTargetUntouched(&target);
}

TEST(KV3LargeInput, BinaryNestedAHundredThousandDeepFailsAtTheLimit)
{
	LargeBytes_t file = KV3TestBinaryHead();
	file.U32(0).U32(0);
	LargeCounts(file);
	for (int i = 0; i < LARGE_DEEP; ++i)
		file.U8(0x08).U8(11).U8(0).U32(1); // an array of one element, the next array
	file.U8(0x01).U8(9).U8(0);
	ExpectFailsInBothTargets(
	    "binary", "deep.kv3b: nesting deeper than 512 levels",
	    [&](KeyValues3* target, CUtlString* error)
	    { return LoadKV3(target, error, file.m_Data.data(), int(file.m_Data.size()), "deep.kv3b"); });
}

namespace
{
// Builds the chain of containers down to the value at the given level (the root is level 1) and returns that value.
KeyValues3* LargeValueAtLevel(KeyValues3& root, int level, bool tables)
{
	KeyValues3* value = &root;
	for (int i = 1; i < level; ++i)
		value = tables ? value->FindOrCreateMember("n") : value->ArrayAddToTail();
	return value;
}
} // namespace

// A tree built in code can nest deeper than the readers take. Each writer then refuses it with a message and leaves
// its output alone, so no saved file fails to load back; a tree just within the limit saves and loads back equal.
TEST(KV3LargeInput, WritersRefuseTreesNestedDeeperThanTheReadersTake)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nLevel;	   // level of the deepest value
		bool m_bTables;
		bool m_bTypedLeaf; // the deepest values are the elements of a typed array one level up
		bool m_bTextLoads, m_bBinaryLoads;
	};
	// The text reader reads a typed array's elements as values a level down; the binary one reads them from the
	// array's own payload.
	const Case_t cases[] = {
		{"arrays at the limit", 512, false, false, true, true},
		{"arrays past the limit", 513, false, false, false, false},
		{"tables at the limit", 512, true, false, true, true},
		{"tables past the limit", 513, true, false, false, false},
		{"typed elements at the limit", 512, false, true, true, true},
		{"typed elements past the limit", 513, false, true, false, true},
		{"far past the limit", 5000, true, false, false, false},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 tree;
		if (c.m_bTypedLeaf)
		{
			const float32 pair[2] = {1.5f, -2.0f};
			LargeValueAtLevel(tree, c.m_nLevel - 1, c.m_bTables)->SetFloatArray(2, pair);
		}
		else
			LargeValueAtLevel(tree, c.m_nLevel, c.m_bTables)->SetInt(7);

		CUtlString text("kept"), error;
		EXPECT_EQ(SaveKV3Text_NoHeader(&tree, &error, &text), c.m_bTextLoads) << c.m_pszName;
		CUtlBuffer body;
		EXPECT_EQ(SaveKV3Text_NoHeader(&tree, nullptr, &body), c.m_bTextLoads) << c.m_pszName;
		EXPECT_EQ(body.TellPut(), c.m_bTextLoads ? text.Length() : 0) << c.m_pszName;
		if (c.m_bTextLoads)
		{
			KeyValues3 back;
			EXPECT_TRUE(LoadKV3Text_NoHeader(&back, &error, text.Get(), "generic", "deep.kv3")) << c.m_pszName;
			EXPECT_TRUE(back.IsEqual(tree)) << c.m_pszName;
		}
		else
		{
			EXPECT_STREQ(error.Get(), "SaveKV3Text_NoHeader: nesting deeper than 512 levels") << c.m_pszName;
			// Compared whole, not printed: a refused tree must not have been written even in part.
			EXPECT_TRUE(std::strcmp(text.Get(), "kept") == 0) << c.m_pszName;
			text.Set("kept");
			EXPECT_FALSE(SaveKV3Text_ToString(g_KV3Format_Generic, &tree, &error, &text)) << c.m_pszName;
			EXPECT_STREQ(error.Get(), "SaveKV3Text_ToString: nesting deeper than 512 levels") << c.m_pszName;
			EXPECT_TRUE(std::strcmp(text.Get(), "kept") == 0) << c.m_pszName;
		}

		const struct
		{
			const KV3ID_t& m_Encoding;
			bool m_bLoads;
		} files[] = {{g_KV3Encoding_Text, c.m_bTextLoads}, {g_KV3Encoding_Binary, c.m_bBinaryLoads}};
		for (const auto& f : files)
		{
			CUtlBuffer file;
			error.Set("");
			EXPECT_EQ(SaveKV3(f.m_Encoding, g_KV3Format_Generic, &tree, &error, &file), f.m_bLoads)
			    << c.m_pszName << " " << f.m_Encoding.m_pszName;
			if (f.m_bLoads)
			{
				KeyValues3 back;
				EXPECT_TRUE(LoadKV3(&back, &error, file.Base(), file.TellPut(), "deep.kv3"))
				    << c.m_pszName << " " << f.m_Encoding.m_pszName << ": " << error.Get();
				EXPECT_TRUE(back.IsEqual(tree)) << c.m_pszName << " " << f.m_Encoding.m_pszName;
			}
			else
			{
				EXPECT_STREQ(error.Get(), "SaveKV3: nesting deeper than 512 levels")
				    << c.m_pszName << " " << f.m_Encoding.m_pszName;
				EXPECT_EQ(file.TellPut(), 0) << c.m_pszName << " " << f.m_Encoding.m_pszName;
			}
		}
	}
}

// Sizes of hundreds of megabytes stated with no bytes behind them: refused before anything is allocated for them.
TEST(KV3LargeInput, BinarySizesBeyondTheDataFailCleanly)
{
	constexpr uint32 HUGE_SIZE = 500u << 20;
	struct Case_t
	{
		const char* m_pszName;
		std::string m_File;
		const char* m_pszError;
	};
	std::vector<Case_t> cases;
	{
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(1).U32(HUGE_SIZE).U32(HUGE_SIZE).Raw("abc");
		cases.push_back({"string table bytes", b.m_Data, "big.kv3b: string table larger than the data"});
	}
	{
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(0xFFFFFFFFu).U32(0);
		cases.push_back({"string count", b.m_Data, "big.kv3b: string table larger than the data"});
	}
	{
		// The total is honest about the data; the one entry is not.
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(1).U32(3).U32(HUGE_SIZE).Raw("abc");
		LargeCounts(b);
		cases.push_back({"string length", b.m_Data, "big.kv3b: string longer than the data"});
	}
	{
		// The bytes are there, but past the total the table states: refused into a context as well as standalone.
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(2).U32(3).U32(3).Raw("abc").U32(2).Raw("de");
		LargeCounts(b);
		b.U8(0x06).U8(26).U8(0).U32(1);
		cases.push_back({"lengths past the stated total", b.m_Data, "big.kv3b: string longer than the data"});
	}
	{
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(0).U32(0);
		LargeCounts(b, 0xFFFFFFFFu);
		b.U8(0x07).U8(10).U8(0).U32(HUGE_SIZE).Raw("only a few bytes");
		cases.push_back({"blob", b.m_Data, "big.kv3b: blob longer than the data"});
	}
	{
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(0).U32(0);
		LargeCounts(b, 0xFFFFFFFFu);
		b.U8(0x08).U8(11).U8(0).U32(HUGE_SIZE);
		cases.push_back({"array", b.m_Data, "big.kv3b: array count larger than the data"});
	}
	{
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(0).U32(0);
		LargeCounts(b, 0xFFFFFFFFu);
		b.U8(0x09).U8(12).U8(0).U32(HUGE_SIZE);
		cases.push_back({"table", b.m_Data, "big.kv3b: member count larger than the data"});
	}
	{
		// Within the data, but past the object model's member limit.
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(1).U32(1).U32(1).Raw("a");
		LargeCounts(b);
		b.U8(0x09).U8(12).U8(0).U32(0x7FFFFFFFu);
		cases.push_back({"table past the limit", b.m_Data, "big.kv3b: member count larger than the data"});
	}
	for (const Case_t& c : cases)
	{
		ExpectFailsInBothTargets(c.m_pszName, c.m_pszError, [&](KeyValues3* target, CUtlString* error)
		                         { return LoadKV3(target, error, c.m_File.data(), int(c.m_File.size()), "big.kv3b"); });
	}
}

// Every element or member a container states needs bytes of its own, so a nested container may only state what the
// data holds beyond its siblings still to come: counts that each fit the rest of the data alone would otherwise make
// every level of a deep file allocate for nearly the whole file.
TEST(KV3LargeInput, BinaryCountsBeyondWhatTheSiblingsLeaveFailCleanly)
{
	auto nulls = [](LargeBytes_t& b, int n)
	{
		for (int i = 0; i < n; ++i)
			b.Head(0x01, 9, 0);
	};
	struct Case_t
	{
		const char* m_pszName;
		std::string m_File;
		const char* m_pszError;
	};
	std::vector<Case_t> cases;
	{
		// 100 elements, the first an array of 100: the data after it holds 103 values, not 199.
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(0).U32(0);
		LargeCounts(b);
		b.Head(0x08, 11, 0).U32(100).Head(0x08, 11, 0).U32(100);
		nulls(b, 103);
		cases.push_back({"array in an array", b.m_Data, "big.kv3b: array count larger than the data"});
	}
	{
		// 50 members (name and value, 7 bytes at least), the first a table of 50: 60 members' bytes follow, not 99.
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(1).U32(1).U32(1).Raw("a");
		LargeCounts(b);
		b.Head(0x09, 12, 0).U32(50).U32(0).Head(0x09, 12, 0).U32(50);
		for (int i = 0; i < 60; ++i)
		{
			b.U32(0);
			nulls(b, 1);
		}
		cases.push_back({"table in a table", b.m_Data, "big.kv3b: member count larger than the data"});
	}
	{
		// A table of 40 members as the first of 100 elements: 20 members and 59 values follow, not 40 and 99.
		LargeBytes_t b = KV3TestBinaryHead();
		b.U32(1).U32(1).U32(1).Raw("a");
		LargeCounts(b);
		b.Head(0x08, 11, 0).U32(100).Head(0x09, 12, 0).U32(40);
		for (int i = 0; i < 20; ++i)
		{
			b.U32(0);
			nulls(b, 1);
		}
		nulls(b, 59);
		cases.push_back({"table in an array", b.m_Data, "big.kv3b: member count larger than the data"});
	}
	for (const Case_t& c : cases)
	{
		ExpectFailsInBothTargets(c.m_pszName, c.m_pszError, [&](KeyValues3* target, CUtlString* error)
		                         { return LoadKV3(target, error, c.m_File.data(), int(c.m_File.size()), "big.kv3b"); });
	}
}

// A million members: every one is found again after inserts, a removal and a rename, and the text and binary forms
// of the table read back whole.
TEST(KV3LargeInput, TableOfAMillionMembers)
{
	constexpr int COUNT = 1000000;
	std::vector<std::string> names(COUNT);
	for (int i = 0; i < COUNT; ++i)
		names[i] = "member_" + std::to_string(i);
	for (bool inContext : {false, true})
	{
		CKeyValues3Context context;
		KeyValues3 standalone;
		KeyValues3* table = inContext ? context.Root() : &standalone;
		// Distinct names may share a 32-bit token, which makes them one member: count what the table holds.
		std::vector<int> owner(COUNT, -1);
		for (int i = 0; i < COUNT; ++i)
		{
			bool created = false;
			KeyValues3* member = table->FindOrCreateMember(names[i].c_str(), &created);
			if (created)
				member->SetInt(i);
		}
		const int members = table->GetMemberCount();
		EXPECT_GT(members, COUNT - 1000) << inContext;
		ASSERT_TRUE(table->GetTableRecord()->HasFastIndex());
		for (int i = 0; i < members; ++i)
		{
			const KeyValues3* member = table->GetMember(i);
			const int first = member->GetInt32();
			ASSERT_EQ(table->FindMemberNoHint(names[first].c_str()), member) << i;
		}
		// Every name finds the member of the first name with its token.
		for (int i = 0; i < COUNT; i += 997)
		{
			const KeyValues3* member = table->FindMemberNoHint(names[i].c_str());
			ASSERT_NE(member, nullptr) << i;
			EXPECT_EQ(KV3MemberToken(names[member->GetInt32()].c_str()), KV3MemberToken(names[i].c_str())) << i;
		}

		// A removal leaves the index stale; lookups before and after its rebuild agree.
		const int removed = table->FindMemberNoHint(names[500000].c_str())->GetInt32();
		ASSERT_TRUE(table->RemoveMemberByName(names[removed].c_str()));
		EXPECT_EQ(table->FindMemberNoHint(names[removed].c_str()), nullptr);
		for (int probe = 0; probe < 6; ++probe)
		{
			const KeyValues3* last = table->FindMemberNoHint(names[COUNT - 1].c_str());
			ASSERT_NE(last, nullptr);
			EXPECT_EQ(last, table->GetMember(table->GetMemberCount() - 1)) << probe;
		}
		ASSERT_NE(table->RenameMember(names[0].c_str(), "renamed"), nullptr);
		EXPECT_EQ(table->FindMemberNoHint("renamed")->GetInt32(), 0);
		EXPECT_EQ(table->FindMemberNoHint(names[0].c_str()), nullptr);

		for (const KV3ID_t* encoding : {&g_KV3Encoding_Text, &g_KV3Encoding_Binary})
		{
			CUtlBuffer saved;
			CUtlString error;
			ASSERT_TRUE(SaveKV3(*encoding, g_KV3Format_Generic, table, &error, &saved)) << error.Get();
			CKeyValues3Context readContext;
			ASSERT_TRUE(LoadKV3(readContext.Root(), &error, saved.Base(), saved.TellPut(), "million.kv3"))
				<< error.Get();
			KeyValues3* back = readContext.Root();
			ASSERT_EQ(back->GetMemberCount(), members - 1) << encoding->m_pszName;
			EXPECT_TRUE(back->IsEqual(*table)) << encoding->m_pszName;
			EXPECT_EQ(back->GetMemberInt(names[COUNT - 1].c_str(), -1), table->GetMemberInt(names[COUNT - 1].c_str()));
		}
	}
}

// A context keeps texts as symbols in a pool whose largest piece holds a text of 2,097,147 bytes. Longer string
// values are saved and read as any other (in a context as the value's own copy); a longer member name cannot be a
// context's member name, so a read into a context refuses it with the file named instead of ending the process.
TEST(KV3LargeInput, TextsLongerThanAContextsSymbolsHold)
{
	constexpr size_t POOL_TEXT_MAX = 0x200000 - 5;
	for (size_t length : {POOL_TEXT_MAX, POOL_TEXT_MAX + 1, size_t(3) << 20})
	{
		std::string big(length, 'x');
		big[0] = 'a';
		big[length - 1] = 'z';
		KeyValues3 tree(KV3_TYPE_TABLE);
		tree.SetMemberString("s", big.c_str());
		tree.SetMemberInt("after", 5);
		for (const KV3ID_t* encoding : {&g_KV3Encoding_Binary, &g_KV3Encoding_Text})
		{
			CUtlBuffer saved;
			CUtlString error;
			ASSERT_TRUE(SaveKV3(*encoding, g_KV3Format_Generic, &tree, &error, &saved)) << error.Get();
			KeyValues3 standalone;
			ASSERT_TRUE(LoadKV3(&standalone, &error, saved.Base(), saved.TellPut(), "long.kv3")) << error.Get();
			EXPECT_TRUE(standalone.IsEqual(tree)) << length << " " << encoding->m_pszName;
			CKeyValues3Context context;
			ASSERT_TRUE(LoadKV3(context.Root(), &error, saved.Base(), saved.TellPut(), "long.kv3")) << error.Get();
			const KeyValues3* s = context.Root()->FindMemberNoHint("s");
			ASSERT_NE(s, nullptr);
			EXPECT_EQ(s->GetTypeByte(), length <= POOL_TEXT_MAX ? KV3_TB_STRING_SYMBOL : KV3_TB_STRING_HEAP) << length;
			EXPECT_EQ(std::string(s->GetString()), big) << length << " " << encoding->m_pszName;
			EXPECT_EQ(context.Root()->GetMemberInt("after", -1), 5);
			// Clearing frees the copy; the context reads again.
			context.Clear();
			ASSERT_TRUE(LoadKV3(context.Root(), &error, saved.Base(), saved.TellPut(), "long.kv3")) << error.Get();
			EXPECT_TRUE(context.Root()->IsEqual(tree));
		}
	}

	for (size_t length : {POOL_TEXT_MAX, POOL_TEXT_MAX + 1})
	{
		const std::string name(length, 'n');
		KeyValues3 tree(KV3_TYPE_TABLE);
		tree.SetMemberInt("first", 1);
		tree.SetMemberInt(name.c_str(), 2);
		const bool fits = length <= POOL_TEXT_MAX;
		struct Case_t
		{
			const KV3ID_t* m_pEncoding;
			const char* m_pszError;
		};
		const std::string textError = "long.kv3(4,2): member name longer than 2097147 bytes";
		const Case_t cases[] = {{&g_KV3Encoding_Binary, "long.kv3: member name longer than a context holds"},
			{&g_KV3Encoding_Text, textError.c_str()}};
		for (const Case_t& c : cases)
		{
			CUtlBuffer saved;
			CUtlString error;
			ASSERT_TRUE(SaveKV3(*c.m_pEncoding, g_KV3Format_Generic, &tree, &error, &saved)) << error.Get();
			KeyValues3 standalone;
			ASSERT_TRUE(LoadKV3(&standalone, &error, saved.Base(), saved.TellPut(), "long.kv3")) << error.Get();
			EXPECT_TRUE(standalone.IsEqual(tree));
			EXPECT_STREQ(standalone.GetMemberNameText(1), name.c_str());
			CKeyValues3Context context;
			context.Root()->SetMemberInt("keep", 7);
			const bool loaded = LoadKV3(context.Root(), &error, saved.Base(), saved.TellPut(), "long.kv3");
			EXPECT_EQ(loaded, fits) << length << " " << c.m_pEncoding->m_pszName;
			if (fits)
			{
				EXPECT_TRUE(context.Root()->IsEqual(tree));
				continue;
			}
			EXPECT_STREQ(error.Get(), c.m_pszError);
			ExpectLargeTargetUntouched(context.Root());
		}
	}
}
