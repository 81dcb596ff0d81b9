// Binary loading into contexts and standalone values: value headers, symbols, large tables, failure clean-up,
// bulk value allocation and clearing what a loaded tree holds.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include "kv3testbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using Bytes_t = KV3TestBytes_t;

// A whole file in format "generic" with the given string table; the five count hints are all zero.
std::string BinaryFile(const std::vector<std::string>& strings, const Bytes_t& body)
{
	Bytes_t file = KV3TestBinaryHead();
	uint32 textBytes = 0;
	for (const std::string& s : strings)
		textBytes += uint32(s.size());
	// The string table is its count, the total text length, then each string as length and
	// characters without a terminator: {"abc"} gives 1, 3, 3 and the three letters.
	file.U32(uint32(strings.size())).U32(textBytes);
	for (const std::string& s : strings)
		file.U32(uint32(s.size())).Raw(s);
	for (int i = 0; i < 5; ++i)
		file.U32(0);
	return file.m_Data + body.m_Data;
}

std::string SaveLoadedBinary(const KeyValues3& v)
{
	CUtlBuffer buffer;
	// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
	// returns a value.
	EXPECT_TRUE(SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &v, nullptr, &buffer));
	return std::string(static_cast<const char*>(buffer.Base()), size_t(buffer.TellPut()));
}

bool Load(KeyValues3* into, const std::string& file, CUtlString* error = nullptr)
{
	// The fixed name "test.bin" becomes the prefix of load errors, which
	// CorruptMemberNameInsideATableFailsCleanly compares word for word.
	return LoadKV3(into, error, file.data(), int(file.size()), "test.bin");
}
} // namespace

// Loads one hand-built value of each kind, as a table member and as the root, and checks the type
// byte, subtype and flags that end up in memory.
TEST(KV3BinaryLoad, HeadersAreWrittenAsEverySetterWould)
{
	struct Case_t
	{
		const char* m_pszName;
		// The encoded value with its header; Head takes type byte, subtype and flags in that
		// order.
		Bytes_t m_Body;
		// The type byte expected in memory, which can differ from the one in the file: the short
		// string is written as 0x06 and held as 0x16.
		uint8 m_nTypeByte;
		int m_nSubType;
		uint8 m_nFlags;
	};
	// Subtype 8 ("unspecified") in the file becomes the type's default; other numbers stay as they are.
	const Case_t cases[] = {
	    {"invalid", Bytes_t().Head(0x00, 8, 0), 0x00, KV3_SUBTYPE_NULL, 0},
	    {"null", Bytes_t().Head(0x01, 8, 3), 0x01, KV3_SUBTYPE_NULL, 3},
	    {"bool", Bytes_t().Head(0x02, 8, 0).U8(1), 0x02, KV3_SUBTYPE_BOOL8, 0},
	    {"int", Bytes_t().Head(0x03, 8, 0x80).U64(uint64(-5)), 0x03, KV3_SUBTYPE_INT64, 0x80},
	    {"int unknown subtype", Bytes_t().Head(0x03, 200, 1).U64(9), 0x03, 200, 1},
	    {"uint", Bytes_t().Head(0x04, 8, 0).U64(7), 0x04, KV3_SUBTYPE_UINT64, 0},
	    {"pointer", Bytes_t().Head(0x04, KV3_SUBTYPE_POINTER, 0).U64(0x1234), 0x04, KV3_SUBTYPE_POINTER, 0},
	    {"double", Bytes_t().Head(0x05, 8, 0xFF).F64(2.5), 0x05, KV3_SUBTYPE_FLOAT64, 0xFF},
	    {"short string", Bytes_t().Head(0x06, 8, 2).U32(0), 0x16, KV3_SUBTYPE_STRING, 2},
	    {"blob", Bytes_t().Head(0x07, 8, 4).U32(2).U8('x').U8('y'), 0x07, KV3_SUBTYPE_BINARY_BLOB, 4},
	    {"array", Bytes_t().Head(0x08, 8, 5).U32(0), 0x08, KV3_SUBTYPE_ARRAY, 5},
	    {"table", Bytes_t().Head(0x09, 8, 6).U32(0), 0x09, KV3_SUBTYPE_TABLE, 6},
	    {"float32 array", Bytes_t().Head(0x48, 8, 7).U8(1).F32(1.5f), 0x48, KV3_SUBTYPE_ARRAY, 7},
	    {"uint8 inline array", Bytes_t().Head(0x88, KV3_SUBTYPE_COLOR32, 0).U8(3).U8(1).U8(2).U8(3), 0x88,
	     KV3_SUBTYPE_COLOR32, 0},
	};
	for (const Case_t& c : cases)
	{
		// each value as the member "abc" of a table, and (but for "invalid", which a move turns null) as the root
		Bytes_t member = Bytes_t().Head(0x09, KV3_SUBTYPE_TABLE, 0).U32(1).U32(0);
		// Completes a table of one member: count 1, name index 0 for "abc", then the value's own
		// header and payload. The short string case also uses index 0, so there "abc" is both name
		// and text.
		member.m_Data += c.m_Body.m_Data;
		const std::string inTable = BinaryFile({"abc"}, member);
		const std::string asRoot = BinaryFile({"abc"}, c.m_Body);
		KeyValues3 standalone;
		CKeyValues3Context context;
		CUtlString error;
		// The same two receivers take both loads, so the second one also has to replace the table
		// left by the first.
		for (KeyValues3* into : {&standalone, context.Root()})
		{
			ASSERT_TRUE(Load(into, inTable, &error)) << c.m_pszName << ": " << error.Get();
			const KeyValues3* value = into->GetMember(0);
			ASSERT_NE(value, nullptr);
			EXPECT_EQ(value->GetTypeByte(), c.m_nTypeByte) << c.m_pszName;
			EXPECT_EQ(int(value->GetSubType()), c.m_nSubType) << c.m_pszName;
			EXPECT_EQ(value->GetFlags(), c.m_nFlags) << c.m_pszName;
			if (c.m_nTypeByte == KV3_TB_INVALID)
				continue;
			into->SetFlags(0x10); // the file's flags replace whatever the receiver had
			ASSERT_TRUE(Load(into, asRoot, &error)) << c.m_pszName << ": " << error.Get();
			EXPECT_EQ(into->GetTypeByte(), c.m_nTypeByte) << c.m_pszName;
			EXPECT_EQ(int(into->GetSubType()), c.m_nSubType) << c.m_pszName;
			EXPECT_EQ(into->GetFlags(), c.m_nFlags) << c.m_pszName;
		}
	}
	// payloads of the scalar cases
	KeyValues3 v;
	// One value is reused for these loads, each of which replaces content of another type. The
	// cast stores -5 as its two's complement bits, which must read back as a signed number.
	ASSERT_TRUE(Load(&v, BinaryFile({}, Bytes_t().Head(0x03, 8, 0).U64(uint64(-5)))));
	EXPECT_EQ(v.GetInt(), -5);
	ASSERT_TRUE(Load(&v, BinaryFile({}, Bytes_t().Head(0x04, KV3_SUBTYPE_POINTER, 0).U64(0x1234))));
	EXPECT_EQ(v.GetPointer(), nullptr); // addresses are never read back
	ASSERT_TRUE(Load(&v, BinaryFile({}, Bytes_t().Head(0x02, 8, 0).U8(1))));
	EXPECT_TRUE(v.GetBool());
	ASSERT_TRUE(Load(&v, BinaryFile({"abc"}, Bytes_t().Head(0x06, 8, 0).U32(0))));
	EXPECT_STREQ(v.GetString(), "abc");
}

TEST(KV3BinaryLoad, RootFlagsSurviveARoundTrip)
{
	const uint8 bytes[2] = {1, 2};
	KeyValues3 roots[4];
	// The four roots cover a table, an array, a blob and a plain integer; the first two get their
	// type from the first member or element added.
	roots[0].SetMemberInt("a", 1);
	roots[1].ArrayAddToTail()->SetInt(2);
	roots[2].SetBinaryBlob(bytes, 2);
	roots[3].SetInt(3);
	for (KeyValues3& root : roots)
	{
		root.SetFlags(0x21);
		const std::string file = SaveLoadedBinary(root);
		CKeyValues3Context context;
		KeyValues3 standalone;
		for (KeyValues3* into : {context.Root(), &standalone})
		{
			// The receiver starts with a flag that the file lacks. Keeping the old flags would
			// show 0x80 and merging them 0xA1, so only a true replacement gives 0x21.
			into->SetFlags(0x80);
			ASSERT_TRUE(Load(into, file));
			EXPECT_EQ(into->GetFlags(), 0x21) << KV3BasicTypeToString(root.GetType());
			EXPECT_TRUE(into->IsEqual(root));
			// Saving the loaded value must reproduce the file byte for byte, not just an equal
			// tree.
			EXPECT_EQ(SaveLoadedBinary(*into), file);
		}
	}
}

TEST(KV3BinaryLoad, StringsAndNamesBecomeContextSymbols)
{
	// { name = "a longer string value", "" = "short", short = "" } with the member names hand-indexed.
	const std::vector<std::string> strings = {"name", "a longer string value", "", "short"};
	// After the table header and the count of 3, each member is a name index, a string header and
	// a text index. The index pairs are 0 and 1, 2 and 3, then 3 and 2, so "short" serves as a
	// value and as a name, and "" likewise.
	const std::string file = BinaryFile(strings, Bytes_t()
	                                                 .Head(0x09, KV3_SUBTYPE_TABLE, 0)
	                                                 .U32(3)
	                                                 .U32(0)
	                                                 .Head(0x06, KV3_SUBTYPE_STRING, 0)
	                                                 .U32(1)
	                                                 .U32(2)
	                                                 .Head(0x06, KV3_SUBTYPE_STRING, 0)
	                                                 .U32(3)
	                                                 .U32(3)
	                                                 .Head(0x06, KV3_SUBTYPE_RESOURCE_NAME, 0)
	                                                 .U32(2));
	CKeyValues3Context context;
	KeyValues3 standalone;
	CUtlString error;
	ASSERT_TRUE(Load(context.Root(), file, &error)) << error.Get();
	ASSERT_TRUE(Load(&standalone, file, &error)) << error.Get();

	KeyValues3* root = context.Root();
	ASSERT_EQ(root->GetMemberCount(), 3);
	// Find gives the symbol number of a name the context already knows; the loaded member must
	// carry that same number, not one of its own.
	const int32 nameSymbol = context.Symbols().Find("name");
	ASSERT_GE(nameSymbol, 0);
	EXPECT_EQ(root->GetMemberName(0).m_nSymbol, nameSymbol);
	EXPECT_EQ(root->GetMemberName(0).m_nToken, KV3MemberToken("name"));
	EXPECT_EQ(root->GetMember(0)->GetTypeByte(), KV3_TB_STRING_SYMBOL);
	EXPECT_STREQ(root->GetMember(0)->GetString(), "a longer string value");
	EXPECT_EQ(root->GetMemberName(1).m_nSymbol, -1); // the empty name is no symbol
	EXPECT_STREQ(root->GetMemberNameText(1), "");
	EXPECT_EQ(root->GetMemberName(1).m_nToken, 0u);
	// A short text stays inside the value even in a context; the longer text of member 0 is the
	// one stored as a symbol.
	EXPECT_EQ(root->GetMember(1)->GetTypeByte(), KV3_TB_STRING_INLINE);
	EXPECT_STREQ(root->GetMember(1)->GetString(), "short");
	EXPECT_STREQ(root->GetMemberNameText(2), "short");
	EXPECT_EQ(root->GetMember(2)->GetSubType(), KV3_SUBTYPE_RESOURCE_NAME);
	EXPECT_STREQ(root->GetMember(2)->GetString(), "");
	// Lookup ignores case, and the empty name can be found although it has no symbol.
	EXPECT_EQ(root->FindMemberNoHint("NAME"), root->GetMember(0));
	EXPECT_EQ(root->FindMemberNoHint(""), root->GetMember(1));

	// standalone: owned copies instead of symbols, same content
	EXPECT_EQ(standalone.GetMemberName(0).m_nSymbol, -1);
	EXPECT_EQ(standalone.GetMember(0)->GetTypeByte(), KV3_TB_STRING_HEAP);
	EXPECT_TRUE(standalone.IsEqual(*root));
	// The two trees store names and strings differently, yet must save to identical bytes.
	EXPECT_EQ(SaveLoadedBinary(standalone), SaveLoadedBinary(*root));
}

TEST(KV3BinaryLoad, LargeTablesGetTheirIndexAndFindTheFirstOfDuplicates)
{
	// The sizes lie on both sides of the limit: 128 members are still searched without an index,
	// 129 and 300 get one.
	for (int n : {128, 129, 300})
	{
		KeyValues3 source;
		source.SetToEmptyTable();
		for (int i = 0; i < n; ++i)
			source.SetMemberInt(("m" + std::to_string(i)).c_str(), i);
		std::string file = SaveLoadedBinary(source);
		// body: the root's 7 bytes, then per member a name index (4) and an int (3 + 8); names are strings 0..n-1
		const size_t body = file.size() - (7 + 15 * size_t(n));
		const uint32 five = 5;
		// Member 100's name index sits 7 + 15 * 100 = 1507 bytes into the body. Names are numbered
		// in member order, so writing 5 there renames it "m5" and leaves its value at 100. memcpy
		// is used because the position need not be aligned.
		std::memcpy(&file[body + 7 + 15 * 100], &five, 4); // member 100 is now a second "m5"

		CKeyValues3Context context;
		KeyValues3 standalone;
		for (KeyValues3* into : {context.Root(), &standalone})
		{
			CUtlString error;
			ASSERT_TRUE(Load(into, file, &error)) << error.Get();
			ASSERT_EQ(into->GetMemberCount(), n);
			EXPECT_EQ(into->GetTableRecord()->HasFastIndex(), n > 128) << n;
			EXPECT_STREQ(into->GetMemberNameText(100), "m5");
			// Member 5 holds 5 and the duplicate holds 100, so a result of 5 proves that the first
			// one wins, with and without the index.
			EXPECT_EQ(into->GetMemberInt("m5", -1), 5) << n;
			EXPECT_EQ(into->FindMemberNoHint("m100"), nullptr) << n;
			const std::string last = "M" + std::to_string(n - 1); // names are case-blind
			EXPECT_EQ(into->GetMemberInt(last.c_str(), -1), n - 1);
			for (int i = 0; i < n; i += 7)
			{
				if (i == 100)
					continue;
				// Samples every seventh member, so entries before and after the duplicate are
				// still found under their own names.
				EXPECT_EQ(into->GetMemberInt(("m" + std::to_string(i)).c_str(), -1), i) << n << " " << i;
			}
		}
	}
}

TEST(KV3BinaryLoad, FailedLoadIntoAContextLeavesNoValuesBehind)
{
	KeyValues3 source;
	KeyValues3* wide = source.FindOrCreateMember("wide");
	// The source mixes inline and long strings, nested tables, plain numbers and a typed array, so
	// that the cuts below fall inside many kinds of value.
	for (int i = 0; i < 10; ++i)
		wide->SetMemberString(("k" + std::to_string(i)).c_str(), i % 2 ? "a string past the inline limit" : "tiny");
	KeyValues3* list = source.FindOrCreateMember("list");
	for (int i = 0; i < 9; ++i)
	{
		KeyValues3* element = list->ArrayAddToTail();
		if (i % 3 == 0)
			element->SetMemberDouble("x", i * 0.5);
		else
			element->SetInt(i);
	}
	const float f[3] = {1, 2, 3};
	source.SetMemberFloatArray("vec", 3, f);
	const std::string file = SaveLoadedBinary(source);

	CKeyValues3Context context;
	context.Root()->SetMemberInt("kept", 11);
	// Taken after "kept" was added, so the baseline includes the root and that member.
	const int before = context.GetUsedValueCount();
	// Tries each proper prefix of the file, the empty one included. Each must fail and give back
	// every value it had taken; as the context is shared, a single leaked value would also upset
	// the later rounds.
	for (size_t cut = 0; cut < file.size(); ++cut)
	{
		CUtlString error;
		EXPECT_FALSE(LoadKV3(context.Root(), &error, file.data(), int(cut), "cut.bin")) << cut;
		EXPECT_EQ(context.GetUsedValueCount(), before) << cut;
	}
	// The failed loads must not have touched the root's earlier content, and the context must
	// still accept the whole file afterwards.
	EXPECT_EQ(context.Root()->GetMemberInt("kept"), 11);
	ASSERT_TRUE(Load(context.Root(), file));
	EXPECT_TRUE(context.Root()->IsEqual(source));
}

TEST(KV3BinaryLoad, CorruptMemberNameInsideATableFailsCleanly)
{
	// three members, the second naming string 9 of 2
	const std::string file = BinaryFile({"a", "b"}, Bytes_t()
	                                                    .Head(0x09, KV3_SUBTYPE_TABLE, 0)
	                                                    .U32(3)
	                                                    .U32(0)
	                                                    .Head(0x01, KV3_SUBTYPE_NULL, 0)
	                                                    .U32(9)
	                                                    .Head(0x01, KV3_SUBTYPE_NULL, 0)
	                                                    .U32(1)
	                                                    .Head(0x01, KV3_SUBTYPE_NULL, 0));
	CKeyValues3Context context;
	const int before = context.GetUsedValueCount();
	CUtlString error;
	// The first member's name is valid and the second's is not, so the load fails with the table
	// partly read.
	EXPECT_FALSE(Load(context.Root(), file, &error));
	EXPECT_STREQ(error.Get(), "test.bin: string index out of range");
	EXPECT_EQ(context.GetUsedValueCount(), before);
	EXPECT_TRUE(context.Root()->IsNull());
}

TEST(KV3ContextValues, AllocValuesMatchesAllocValueOneByOne)
{
	// Two contexts go through the same steps, one taking values singly and the other in bulk, and
	// must stay in step throughout.
	CKeyValues3Context one, bulk;
	one.EnableMetadata(true);
	bulk.EnableMetadata(true);
	auto compare = [](const std::vector<KeyValues3*>& a, const std::vector<KeyValues3*>& b)
	{
		ASSERT_EQ(a.size(), b.size());
		for (size_t i = 0; i < a.size(); ++i)
		{
			// Pointers from different contexts cannot match, so header and slot number are
			// compared instead.
			EXPECT_EQ(a[i]->GetRawHeader(), b[i]->GetRawHeader()) << i;
			EXPECT_EQ(a[i]->GetSlot(), b[i]->GetSlot()) << i;
		}
	};
	auto allocOne = [&](int n)
	{
		std::vector<KeyValues3*> out;
		for (int i = 0; i < n; ++i)
			out.push_back(one.AllocValue(KV3_TYPE_NULL, KV3_SUBTYPE_NULL));
		return out;
	};
	auto allocBulk = [&](int n)
	{
		std::vector<KeyValues3*> out(size_t(n), nullptr);
		bulk.AllocValues(out.data(), n);
		return out;
	};

	// 600 values: the rest of the embedded page and two more pages
	std::vector<KeyValues3*> a = allocOne(600), b = allocBulk(600);
	compare(a, b);
	// The embedded page has room for 252 values after the root and the second page for 253, which
	// leaves 95 for a third: 252 + 253 + 95 = 600.
	EXPECT_EQ(one.GetValuePageCount(), 3);
	EXPECT_EQ(bulk.GetValuePageCount(), 3);
	// The root counts as a used value, hence 601.
	EXPECT_EQ(bulk.GetUsedValueCount(), 601);
	// A set drops duplicates, so equal sizes mean that no slot was handed out twice.
	EXPECT_EQ(std::set<KeyValues3*>(b.begin(), b.end()).size(), b.size());
	for (KeyValues3* v : b)
	{
		EXPECT_TRUE(v->IsNull());
		EXPECT_EQ(v->GetSubType(), KV3_SUBTYPE_NULL);
		EXPECT_EQ(v->GetContext(), &bulk);
		EXPECT_TRUE(v->HasMetadata());
	}

	// released slots are taken again first, most recently released first, then the untouched ones
	for (size_t i = 0; i < 600; i += 3)
	{
		one.ReleaseValue(a[i]);
		bulk.ReleaseValue(b[i]);
	}
	// Asking for 300 uses up the 200 released slots and then takes 100 untouched ones, so the bulk
	// path has to cross from one kind to the other within a call.
	const std::vector<KeyValues3*> a2 = allocOne(300), b2 = allocBulk(300);
	compare(a2, b2);
	// b[0..251] fill the embedded page after the root, b[252..504] the second; releasing into the full second page
	// made it the first page with room, and b[504] was the last slot released there
	EXPECT_EQ(b2[0], b[504]);
	EXPECT_EQ(one.GetUsedValueCount(), bulk.GetUsedValueCount());
	EXPECT_EQ(one.GetValuePageCount(), bulk.GetValuePageCount());

	// after clearing the root is slot 0 and values start again at slot 1 of the embedded page
	one.Clear();
	bulk.Clear();
	compare(allocOne(5), allocBulk(5));
	std::vector<KeyValues3*> after(3, nullptr);
	bulk.AllocValues(after.data(), 3);
	// The five values just compared took slots 1 to 5, so the next is 6. The pointer difference on
	// the next line shows that the embedded slots lie in one row starting at the root.
	EXPECT_EQ(after[0]->GetSlot(), 6);
	EXPECT_EQ(after[0] - bulk.Root(), 6);
	bulk.AllocValues(nullptr, 0); // nothing asked, nothing taken
	// The root, five values and three more make 9.
	EXPECT_EQ(bulk.GetUsedValueCount(), 9);
}

TEST(KV3ContextValues, ClearReleasesWhatLoadedTreesHold)
{
	KeyValues3 source;
	KeyValues3* big = source.FindOrCreateMember("big");
	// With 200 members this table is past the 128 limit, so the load also builds a lookup index
	// that Clear has to release.
	for (int i = 0; i < 200; ++i)
		big->SetMemberInt(("member_" + std::to_string(i)).c_str(), i);
	KeyValues3* list = source.FindOrCreateMember("list");
	for (int i = 0; i < 50; ++i)
		list->ArrayAddToTail()->SetDouble(i * 0.25);
	const float f[5] = {1, 2, 3, 4, 5};
	source.SetMemberFloatArray("floats", 5, f);
	const uint8 bytes[3] = {1, 2, 3};
	source.FindOrCreateMember("blob")->SetBinaryBlob(bytes, 3);
	const std::string file = SaveLoadedBinary(source);

	// hint-less file: a table of 10 members and an array of 7 exceed the pooled records and go to the heap
	Bytes_t body;
	// The root table has two members. Name 0 is "t", a table of 10 whose names are strings 1 to
	// 10; name 11 is "a", an array of 7. The string list built below must keep this order.
	body.Head(0x09, KV3_SUBTYPE_TABLE, 0).U32(2).U32(0).Head(0x09, KV3_SUBTYPE_TABLE, 0).U32(10);
	for (uint32 i = 0; i < 10; ++i)
		body.U32(1 + i).Head(0x03, KV3_SUBTYPE_INT64, 0).U64(i);
	body.U32(11).Head(0x08, KV3_SUBTYPE_ARRAY, 0).U32(7);
	for (uint32 i = 0; i < 7; ++i)
		body.Head(0x03, KV3_SUBTYPE_INT64, 0).U64(i * 10);
	std::vector<std::string> names = {"t"};
	for (int i = 0; i < 10; ++i)
		names.push_back("n" + std::to_string(i));
	names.push_back("a");
	const std::string noHints = BinaryFile(names, body);

	CKeyValues3Context context;
	// Repeating the cycle on one context shows that Clear leaves it fit for another full load.
	for (int round = 0; round < 3; ++round)
	{
		CUtlString error;
		ASSERT_TRUE(Load(context.Root(), file, &error)) << error.Get();
		KeyValues3* root = context.Root();
		ASSERT_TRUE(root->IsEqual(source));
		EXPECT_TRUE(root->FindMemberNoHint("big")->GetTableRecord()->HasFastIndex());
		// grow the loaded records past the room they were given, and put heap content in
		for (int i = 0; i < 20; ++i)
		{
			root->FindMemberNoHint("big")->SetMemberInt(("extra_" + std::to_string(i)).c_str(), i);
			root->FindMemberNoHint("list")->ArrayAddToTail()->SetString("a heap string of some length");
		}
		EXPECT_EQ(root->FindMemberNoHint("big")->GetMemberInt("extra_19"), 19);
		// 50 loaded elements plus the 20 added above.
		EXPECT_EQ(root->FindMemberNoHint("list")->GetArrayElementCount(), 70);
		context.Clear();
		EXPECT_TRUE(context.Root()->IsNull());
		// After Clear just the root is left in use.
		EXPECT_EQ(context.GetUsedValueCount(), 1);

		// a context that never reserved record memory
		CKeyValues3Context fresh;
		// The second pass loads into a context that has already been cleared once.
		for (int again = 0; again < 2; ++again)
		{
			ASSERT_TRUE(Load(fresh.Root(), noHints, &error)) << error.Get();
			KeyValues3* t = fresh.Root()->FindMemberNoHint("t");
			ASSERT_NE(t, nullptr);
			EXPECT_EQ(t->GetMemberCount(), 10);
			EXPECT_EQ(t->GetMemberInt("n9", -1), 9);
			KeyValues3* a = fresh.Root()->FindMemberNoHint("a");
			ASSERT_NE(a, nullptr);
			ASSERT_EQ(a->GetArrayElementCount(), 7);
			// Elements hold their index times 10, so the last one, at index 6, is 60.
			EXPECT_EQ(a->GetArrayElement(6)->GetInt(), 60);
			fresh.Clear();
			EXPECT_EQ(fresh.GetUsedValueCount(), 1);
		}
	}
}
