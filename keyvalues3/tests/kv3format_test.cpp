// The text and binary encodings: exact writer layout, round trips over generated trees, and bad input.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace
{
// Text form without the header line. A failed save is recorded by EXPECT_TRUE, which doesn't stop
// the test, so the caller then compares whatever `out` holds. The result is built from a C string
// and so ends at the first zero byte.
std::string SaveText(const KeyValues3& v)
{
	CUtlString out;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&v, nullptr, &out));
	return out.Get();
}

std::string SaveFormatBinary(const KeyValues3& v)
{
	CUtlBuffer buffer;
	EXPECT_TRUE(SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &v, nullptr, &buffer));
	// The length is passed explicitly because binary output contains zero bytes, and a string
	// built from the bare pointer would stop at the first one.
	return std::string(static_cast<const char*>(buffer.Base()), size_t(buffer.TellPut()));
}

// A random tree: nested tables, arrays of numbers, strings with escapes and newlines, blobs, subtypes.
void Generate(KeyValues3* v, std::mt19937& rng, int depth, bool withBinaryOnly)
{
	// Kinds 0 to 6 are leaves; 7 and 8 make an array and 9 makes a table. Below depth 4 only
	// leaves can be drawn, so recursion started at depth 0 ends at depth 5 at the latest, far
	// under the 512 levels the readers take.
	const int kind = depth > 4 ? int(rng() % 7) : int(rng() % 10);
	switch (kind)
	{
	case 0:
		v->SetToNull();
		break;
	case 1:
		v->SetBool(rng() & 1);
		break;
	case 2:
		// Two 32-bit draws give values from about -2^48 to 2^32, so most need more than 32 bits,
		// and the int64 arithmetic can't overflow.
		v->SetInt64(int64(rng()) - int64(rng()) * 65536);
		break;
	case 3:
		// A 32-bit integer scaled by a power of two from 2^-20 to 2^19 is exact in a double and
		// always finite. No NaN can arise here, which would compare unequal to itself.
		v->SetDouble(std::ldexp(double(rng()) - 2147483648.0, int(rng() % 40) - 20));
		break;
	case 4:
	{
		static const char* const texts[] = {"", "short", "exactly8", "with \"quotes\" and \\ backslash",
			"line one\nline two", "tab\there", "\n", "trailing newline\n", "cr\rinside"};
		// The modulus must equal the number of entries in `texts`: a larger one would read past
		// the array, a smaller one would leave the last texts untested.
		v->SetString(texts[rng() % 9], (rng() % 4 == 0) ? KV3_SUBTYPE_RESOURCE_NAME : KV3_SUBTYPE_STRING);
		break;
	}
	case 5:
	{
		uint8 bytes[5] = {0, 0x1a, 0xff, uint8(rng()), 7};
		// Sizes run from 0 to 5, so the empty blob is covered and the read stays within the five
		// bytes.
		v->SetBinaryBlob(bytes, int(rng() % 6));
		break;
	}
	case 6:
		// The text form drops flags and the typed storage of an array, so a tree meant for a text
		// round trip gets an unsigned integer here instead.
		if (withBinaryOnly)
		{
			float f[3] = {1.5f, -2.25f, float(rng() % 100)};
			v->SetFloatArray(3, f, KV3_SUBTYPE_VECTOR);
			v->SetFlags(uint8(rng()));
		}
		else
		{
			// The sum lies between 2^64 - 256 and 2^64 - 57: above the largest int64, so it has to
			// survive as unsigned, and too small to wrap around to zero.
			v->SetUInt64(0xFFFFFFFFFFFFFF00ull + rng() % 200);
		}
		break;
	case 7:
	case 8:
	{
		const int n = int(rng() % 20);
		// Setting the type before the loop matters when n is 0: the value is then an empty array
		// and not whatever it was before.
		v->SetToEmptyArray();
		for (int i = 0; i < n; ++i)
			Generate(v->ArrayAddToTail(), rng, depth + 1, withBinaryOnly);
		break;
	}
	default:
	{
		const int n = int(rng() % 12);
		v->SetToEmptyTable();
		for (int i = 0; i < n; ++i)
		{
			// The index keeps the names within one table distinct in both forms, such as "m3" and
			// "name with space 4". The form with spaces makes the text writer quote the name.
			std::string name = (rng() % 5 == 0) ? "name with space " + std::to_string(i) : "m" + std::to_string(i);
			Generate(v->FindOrCreateMember(name.c_str()), rng, depth + 1, withBinaryOnly);
		}
	}
	}
}
} // namespace

TEST(KV3Text, WriterLayoutIsExact)
{
	KeyValues3 v;
	v.SetMemberString("name", "value");
	v.SetMemberInt("count", 3);
	v.SetMemberDouble("scale", 1.0);
	v.SetMemberEmptyTable("empty");
	KeyValues3* list = v.FindOrCreateMember("list");
	// Plain numbers share one line in the expected text, while the array of tables below puts each
	// element on its own lines with a comma after the last one too.
	for (int i = 1; i <= 3; ++i)
		list->ArrayAddToTail()->SetInt(i);
	KeyValues3* inner = v.SetMemberEmptyTable("inner");
	inner->SetMemberString("path", "a/b.zmat", KV3_SUBTYPE_RESOURCE_NAME);
	// This member covers two rules at once: a name with a space is quoted, and a value with a
	// newline takes the triple-quoted form. Its lines start at column one despite the nesting,
	// since indentation would become part of the value.
	inner->SetMemberString("two lines", "one\ntwo");
	const uint8 blob[3] = {0, 0x1a, 0xff};
	inner->FindOrCreateMember("blob")->SetBinaryBlob(blob, 3);
	KeyValues3* tables = v.FindOrCreateMember("tables");
	tables->ArrayAddToTail()->SetMemberBool("on", true);
	// Members appear in the order they were added. The double is written as 1.0, not 1, which
	// keeps it apart from an integer when read back.
	const char* expected = "{\n"
						   "\tname = \"value\"\n"
						   "\tcount = 3\n"
						   "\tscale = 1.0\n"
						   "\tempty = {}\n"
						   "\tlist = [ 1, 2, 3 ]\n"
						   "\tinner =\n"
						   "\t{\n"
						   "\t\tpath = resource_name:\"a/b.zmat\"\n"
						   "\t\t\"two lines\" = \"\"\"\none\ntwo\n\"\"\"\n"
						   "\t\tblob = #[ 00 1a ff ]\n"
						   "\t}\n"
						   "\ttables =\n"
						   "\t[\n"
						   "\t\t{\n"
						   "\t\t\ton = true\n"
						   "\t\t},\n"
						   "\t]\n"
						   "}\n";
	EXPECT_EQ(SaveText(v), expected);

	CUtlString withHeader;
	// The header is one line placed before the very same body, so the expected text can be reused
	// unchanged.
	ASSERT_TRUE(SaveKV3Text_ToString(g_KV3Format_Generic, &v, nullptr, &withHeader));
	EXPECT_EQ(std::string(withHeader.Get()),
		std::string("<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n") +
			expected);
}

TEST(KV3Text, ReadsEveryValueForm)
{
	// Members here are separated by spaces alone, and both comment styles occur between tokens.
	// The header names a format other than the generic one, so the checks on `info` can't pass on
	// a default.
	const char* text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:myformat:version{00000001-0002-0003-0405-060708090a0b} -->\n"
					   "{ // comment\n"
					   "  a = null b = true c = -12 d = 18446744073709551615 e = 1e-3 f = -inf g = nan\n"
					   "  /* block */ h = \"q\\\"\\\\\\n\\t\\r\" i = \"\"\"\r\nraw \\n\r\n\"\"\"\n"
					   "  j = #[ 00 1A ff ] k = [ 1, 2, ] l = soundevent:\"boom\" \"odd name\" = {}\n"
					   "}\n";
	KeyValues3 v;
	CUtlString error;
	KV3FileInfo_t info;
	ASSERT_TRUE(LoadKV3(&v, &error, text, int(strlen(text)), "t.kv3", &info)) << error.Get();
	EXPECT_STREQ(info.m_szFormatName, "myformat");
	// The first group of the id is stored low byte first: 00000001 puts 01 in byte 0. The last
	// group keeps its written order, so its final 0b is byte 15.
	EXPECT_EQ(info.m_FormatGuid[0], 0x01);
	EXPECT_EQ(info.m_FormatGuid[15], 0x0b);
	EXPECT_TRUE(v.FindMemberNoHint("a")->IsNull());
	EXPECT_TRUE(v.GetMemberBool("b"));
	EXPECT_EQ(v.FindMemberNoHint("c")->GetInt(), -12);
	// 18446744073709551615 is 2^64 - 1, which an int64 can't hold, so the reader has to choose the
	// unsigned type.
	EXPECT_EQ(v.FindMemberNoHint("d")->GetType(), KV3_TYPE_UINT);
	EXPECT_EQ(v.FindMemberNoHint("e")->GetDouble(), 1e-3);
	EXPECT_TRUE(std::isinf(v.GetMemberDouble("f")) && v.GetMemberDouble("f") < 0);
	EXPECT_TRUE(std::isnan(v.GetMemberDouble("g")));
	EXPECT_STREQ(v.GetMemberString("h"), "q\"\\\n\t\r");
	// The line breaks right after the opening quotes and right before the closing ones are not
	// part of the value, and a CR LF pair counts as one break. Escapes are not decoded in this
	// form: the backslash and the n stay two characters.
	EXPECT_STREQ(v.GetMemberString("i"), "raw \\n");
	EXPECT_EQ(v.FindMemberNoHint("j")->GetBinaryBlobSize(), 3u);
	// The comma after the 2 adds no third element.
	EXPECT_EQ(v.FindMemberNoHint("k")->GetArrayElementCount(), 2);
	EXPECT_EQ(v.FindMemberNoHint("l")->GetSubType(), KV3_SUBTYPE_SOUNDEVENT);
	EXPECT_TRUE(v.FindMemberNoHint("odd name")->IsTable());
}

TEST(KV3Text, ErrorsNameFileLineColumnAndLeaveTheTargetAlone)
{
	// Lines and columns count from 1, and the column marks where the offending piece starts. In `{
	// a = "open` that is the opening quote at column 7, while in `{ a = "\q" }` it is the
	// backslash at column 8, inside the string.
	struct Case
	{
		const char* text;
		const char* error;
	} cases[] = {
		{"{\n  a 1\n}", "f.kv3(2,5): expected '=' after member name"},
		{"{ a = }", "f.kv3(1,7): unexpected character '}', expected a value"},
		{"{ a = \"open", "f.kv3(1,7): unterminated string"},
		{"{ a = 1 a = 2 }", "f.kv3(1,9): duplicate member name 'a'"},
		{"[ 1 2 ]", "f.kv3(1,5): expected ',' or ']' in array"},
		{"{ a = 99999999999999999999 }", "f.kv3(1,7): number out of range '99999999999999999999'"},
		{"{ a = \"\\q\" }", "f.kv3(1,8): unknown escape sequence '\\q'"},
		{"{ a = foo:1 }", "f.kv3(1,7): unknown subtype prefix 'foo'"},
		{"{ a = 1 } x", "f.kv3(1,11): unexpected text after the value"},
		{"/* never closed", "f.kv3(1,1): unterminated comment"},
		{"{ a = #[ 0g ] }", "f.kv3(1,10): bad hex byte in binary blob"},
		{"", "f.kv3(1,1): unexpected end of file, expected a value"},
		{"+", "f.kv3(1,1): invalid number '+'"},
		{"[ - ]", "f.kv3(1,3): invalid number '-'"},
		// a plus sign takes no second sign
		{"[ +-1 ]", "f.kv3(1,3): invalid number '+-1'"},
		{"[ +-1.5 ]", "f.kv3(1,3): invalid number '+-1.5'"},
	};
	for (const Case& c : cases)
	{
		KeyValues3 v;
		// A marker value: if the reader wrote into the target before finding the error, the last
		// check of the loop would see it gone.
		v.SetString("untouched");
		CUtlString error;
		EXPECT_FALSE(LoadKV3Text_NoHeader(&v, &error, c.text, "generic", "f.kv3")) << c.text;
		EXPECT_STREQ(error.Get(), c.error) << c.text;
		EXPECT_STREQ(v.GetString(), "untouched");
	}
	// a zero byte inside a string would cut its text short and merge distinct names
	const char zeroInName[] = "{ \"a\0b\" = 1 }";
	KeyValues3 z;
	CUtlString zeroError;
	// The overload with a length is needed, since a C string would end at the zero byte. sizeof
	// counts that byte, and the -1 drops only the terminator. The zero is the fifth character,
	// hence column 5.
	EXPECT_FALSE(LoadKV3Text_NoHeader(&z, &zeroError, zeroInName, int(sizeof(zeroInName) - 1), "z.kv3"));
	EXPECT_STREQ(zeroError.Get(), "z.kv3(1,5): zero byte in string");

	CUtlString error;
	KeyValues3 v;
	// A text header that claims the binary encoding is refused, even though LoadKV3 does read real
	// binary files. Column 10 is where the word "encoding" begins.
	const char* binaryHeader = "<!-- kv3 encoding:binary:version{1b860500-f7d8-40c1-ad82-75a48267e714} "
							   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{}";
	EXPECT_FALSE(LoadKV3(&v, &error, binaryHeader, int(strlen(binaryHeader)), "h.kv3"));
	EXPECT_STREQ(error.Get(), "h.kv3(1,10): unknown encoding 'binary'");
}

TEST(KV3Text, NestingLimit)
{
	// The limit is inclusive: 512 open brackets load, and the 513th is refused at its own column.
	std::string ok(512, '['), bad(513, '[');
	ok += std::string(512, ']');
	bad += std::string(513, ']');
	KeyValues3 v;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&v, &error, ok.c_str())) << error.Get();
	EXPECT_FALSE(LoadKV3Text_NoHeader(&v, &error, bad.c_str(), "generic", "deep"));
	EXPECT_STREQ(error.Get(), "deep(1,513): nesting deeper than 512 levels");
}

TEST(KV3Text, LooksLikeKV3)
{
	EXPECT_TRUE(LooksLikeKV3TextData("  \n<!-- kv3 encoding"));
	EXPECT_TRUE(LooksLikeKV3TextData("\t{"));
	EXPECT_TRUE(LooksLikeKV3TextData("["));
	EXPECT_FALSE(LooksLikeKV3TextData("\"key\" { }"));
	// The opening alone isn't enough; the first case shows that the word "encoding" has to follow.
	EXPECT_FALSE(LooksLikeKV3TextData("<!-- kv3"));
}

// Round trips over generated trees, into standalone values and into contexts.
TEST(KV3RoundTrip, TextAndBinary)
{
	for (uint32 seed = 1; seed <= 60; ++seed)
	{
		// Seeding by the loop counter makes a failing tree reproducible within one build. The
		// order in which operands draw from the generator is up to the compiler, so another build
		// may get other trees.
		std::mt19937 rng(seed);
		KeyValues3 tree;
		Generate(&tree, rng, 0, false);
		const std::string text = SaveText(tree);
		KeyValues3 back;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&back, &error, text.c_str())) << error.Get() << "\n" << text;
		EXPECT_TRUE(back.IsEqual(tree)) << text;
		// Saving again and comparing the text checks the layout as well as the values.
		EXPECT_EQ(SaveText(back), text);

		CKeyValues3Context context;
		ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, text.c_str())) << error.Get();
		EXPECT_EQ(SaveText(*context.Root()), text);

		// binary keeps what text cannot: typed arrays, flags, subtypes
		std::mt19937 rng2(seed);
		KeyValues3 rich;
		// The same seed starts out with the same choices, but kind 6 draws two numbers here and
		// one in the text variant, so the two trees can drift apart after the first such value.
		Generate(&rich, rng2, 0, true);
		const std::string binary = SaveFormatBinary(rich);
		KeyValues3 fromBinary;
		ASSERT_TRUE(LoadKV3(&fromBinary, &error, binary.data(), int(binary.size()))) << error.Get();
		EXPECT_TRUE(fromBinary.IsEqual(rich));
		EXPECT_EQ(SaveFormatBinary(fromBinary), binary);
		CKeyValues3Context binaryContext;
		ASSERT_TRUE(LoadKV3(binaryContext.Root(), &error, binary.data(), int(binary.size()))) << error.Get();
		EXPECT_EQ(SaveFormatBinary(*binaryContext.Root()), binary);
	}
}

TEST(KV3Binary, KeepsTypeBytesSubtypesAndFlags)
{
	KeyValues3 v;
	const int16 shorts[3] = {1, -2, 3};
	// The first subtype gives the element type and the last one belongs to the array value itself;
	// the checks below look at the latter.
	v.FindOrCreateMember("s")->SetTypedArrayOf(KV3_SUBTYPE_INT16, 3, shorts, KV3_SUBTYPE_VECTOR);
	v.SetMemberInt("i", 5, KV3_SUBTYPE_INT16)->SetFlags(0x42);
	v.SetMemberColor("c", Color(1, 2, 3, 255));
	const std::string binary = SaveFormatBinary(v);
	KeyValues3 back;
	ASSERT_TRUE(LoadKV3(&back, nullptr, binary.data(), int(binary.size())));
	// The raw type byte is compared because the basic type alone wouldn't show whether the array
	// kept its typed storage.
	EXPECT_EQ(back.FindMemberNoHint("s")->GetTypeByte(), 0x98);
	EXPECT_EQ(back.FindMemberNoHint("s")->GetSubType(), KV3_SUBTYPE_VECTOR);
	EXPECT_EQ(back.FindMemberNoHint("i")->GetSubType(), KV3_SUBTYPE_INT16);
	EXPECT_EQ(back.FindMemberNoHint("i")->GetFlags(), 0x42);
	EXPECT_EQ(back.FindMemberNoHint("c")->GetSubType(), KV3_SUBTYPE_COLOR32);
}

TEST(KV3Binary, TruncatedAndCorruptInputFailsCleanly)
{
	std::mt19937 rng(7);
	KeyValues3 tree;
	// The root is made a table by hand and its members start at depth 1. A root from Generate
	// could be a single null, leaving few places to cut.
	tree.SetToEmptyTable();
	for (int i = 0; i < 5; ++i)
		Generate(tree.FindOrCreateMember(("k" + std::to_string(i)).c_str()), rng, 1, true);
	const std::string binary = SaveFormatBinary(tree);
	// Each proper prefix is tried, from the empty input to the file less its last byte. The whole
	// file is left out because it loads.
	for (size_t cut = 0; cut < binary.size(); ++cut)
	{
		KeyValues3 v;
		v.SetInt(11);
		CUtlString error;
		EXPECT_FALSE(LoadKV3(&v, &error, binary.data(), int(cut), "cut.bin")) << cut;
		EXPECT_EQ(v.GetInt(), 11);
	}
	// a huge count after the header is refused without allocating for it
	std::string corrupt = binary;
	const uint32 huge = 0x7FFFFFFF;
	// The offset, 48, depends on the header SaveFormatBinary writes. If that layout changes, this
	// sum must change too, or the write lands in another field and the expected message doesn't
	// come.
	std::memcpy(&corrupt[4 + 4 + 32 + 1 + 7], &huge, 4); // the string count
	KeyValues3 v;
	CUtlString error;
	EXPECT_FALSE(LoadKV3(&v, &error, corrupt.data(), int(corrupt.size()), "bad.bin"));
	EXPECT_STREQ(error.Get(), "bad.bin: string table larger than the data");
}

TEST(KV3File, SaveAndLoadThroughBuffersAndContexts)
{
	KeyValues3 v;
	v.SetMemberString("k", "v");
	// The loop holds addresses of the global ids so that the check of `m_bBinary` below can tell
	// the encodings apart by pointer.
	for (const KV3ID_t* encoding : {&g_KV3Encoding_Text, &g_KV3Encoding_Binary})
	{
		CUtlBuffer buffer;
		ASSERT_TRUE(SaveKV3(*encoding, g_KV3Format_Generic, &v, nullptr, &buffer));
		CKeyValues3Context context;
		KV3FileInfo_t info;
		ASSERT_TRUE(LoadKV3(&context, nullptr, &buffer, "", &info));
		EXPECT_STREQ(info.m_szFormatName, "generic");
		EXPECT_EQ(info.m_bBinary, encoding == &g_KV3Encoding_Binary);
		EXPECT_TRUE(context.Root()->IsEqual(v));
	}
}

TEST(KV3File, KeyValuesText)
{
	const char* kv1 = "\"AddonInfo\"\n{\n\t\"title\" \"My Addon\"\n\t\"count\" \"12\"\n\t\"map\" \"a\"\n\t\"map\" \"b\"\n"
					  "\t\"block\" { \"x\" \"1.5\" }\n}\n";
	KeyValues3 plain, translated;
	CUtlString error;
	ASSERT_TRUE(LoadKV3FromKV1Text(&plain, &error, kv1, "addon.txt")) << error.Get();
	EXPECT_STREQ(plain.GetMemberString("title"), "My Addon");
	EXPECT_STREQ(plain.GetMemberString("count"), "12");
	// A repeated key becomes one array member with its values in file order, so element 1 is "b".
	ASSERT_EQ(plain.FindMemberNoHint("map")->GetArrayElementCount(), 2);
	EXPECT_STREQ(plain.FindMemberNoHint("map")->GetArrayElement(1)->GetString(), "b");
	// The plain read drops the name of the outer block; the translated read below keeps it as a
	// member.
	EXPECT_EQ(plain.FindMemberNoHint("_root_keyname"), nullptr);

	ASSERT_TRUE(LoadKV3FromKV1Text_Translated(&translated, &error, kv1, "addon.txt")) << error.Get();
	EXPECT_STREQ(translated.GetMemberString("_root_keyname"), "AddonInfo");
	EXPECT_EQ(translated.FindMemberNoHint("count")->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(translated.FindMemberNoHint("block")->GetMemberDouble("x"), 1.5);

	KeyValues3 either;
	ASSERT_TRUE(LoadKV3FromKV3OrKV1(&either, &error, "{ a = 1 }"));
	EXPECT_EQ(either.GetMemberInt("a"), 1);
	// The same target is read into again, now with KeyValues text. The `_root_keyname` member
	// shows that this path gives the translated form.
	ASSERT_TRUE(LoadKV3FromKV3OrKV1(&either, &error, kv1));
	EXPECT_STREQ(either.GetMemberString("_root_keyname"), "AddonInfo");
}

TEST(KV3File, TranslatedKeyValuesTypeOnlyDecimalNumbers)
{
	// A translated value becomes a number only when its whole text is an integer or a decimal number; words that a
	// number parser would also take ("nan", "inf") are texts, such as an addon's title.
	struct Case_t
	{
		const char* m_pszText;
		KV3BasicType_t m_nType;
	};
	// The accepted number form is narrower than that of KV3 text: 1e5 stays a string here, while
	// the KV3 reader takes 1e-3 as a double.
	const Case_t cases[] = {
		{"12", KV3_TYPE_INT},       {"-7", KV3_TYPE_INT},         {"1.5", KV3_TYPE_DOUBLE},
		{"-0.25", KV3_TYPE_DOUBLE}, {"nan", KV3_TYPE_STRING},     {"NaN", KV3_TYPE_STRING},
		{"inf", KV3_TYPE_STRING},   {"-inf", KV3_TYPE_STRING},    {"Infinity", KV3_TYPE_STRING},
		{"-INFINITY", KV3_TYPE_STRING}, {"nan(1)", KV3_TYPE_STRING}, {"1e5", KV3_TYPE_STRING},
		{"0x10", KV3_TYPE_STRING},  {"My Addon", KV3_TYPE_STRING},
	};
	for (const Case_t& c : cases)
	{
		const std::string kv1 = std::string("\"AddonInfo\"\n{\n\t\"title\" \"") + c.m_pszText + "\"\n}\n";
		KeyValues3 translated;
		CUtlString error;
		ASSERT_TRUE(LoadKV3FromKV1Text_Translated(&translated, &error, kv1.c_str(), "addon.txt")) << error.Get();
		const KeyValues3* title = translated.FindMemberNoHint("title");
		ASSERT_NE(title, nullptr) << c.m_pszText;
		// The casts let a mismatch print as two plain numbers.
		EXPECT_EQ(int(title->GetType()), int(c.m_nType)) << c.m_pszText;
		if (c.m_nType == KV3_TYPE_STRING)
		{
			EXPECT_STREQ(title->GetString(), c.m_pszText);
		}
	}
}

TEST(KV3File, KeyValuesInMemoryReadAsTheirTextWithEveryCharacterKept)
{
	// The block in memory gives the table its text gives, and a value with double quotes keeps them whole.
	const char* kv1 = "\"AddonInfo\"\n{\n\t\"title\" \"My Addon\"\n\t\"map\" \"a\"\n\t\"map\" \"b\"\n"
					  "\t\"block\" { \"x\" \"1.5\" }\n\t\"empty\" { }\n}\n";
	KeyValues* root = new KeyValues("root");
	ASSERT_TRUE(root->LoadFromBuffer("addon.txt", kv1));
	KeyValues3 fromText, fromBlock;
	CUtlString error;
	ASSERT_TRUE(LoadKV3FromKV1Text(&fromText, &error, kv1, "addon.txt")) << error.Get();
	LoadKV3FromKeyValues(&fromBlock, root);
	// Equality covers the repeated "map" key and the empty block, which both paths have to turn
	// into the same shape.
	EXPECT_TRUE(fromBlock.IsEqual(fromText));

	root->SetString("quoted", "{ speed = { value = \"fast\" } }");
	LoadKV3FromKeyValues(&fromBlock, root);
	EXPECT_STREQ(fromBlock.GetMemberString("quoted"), "{ speed = { value = \"fast\" } }");
	// KeyValues objects are released through deleteThis, not with delete.
	root->deleteThis();

	// `fromBlock` still holds the members of the last read, so a count of zero shows that a null
	// block empties the target instead of leaving it alone.
	LoadKV3FromKeyValues(&fromBlock, nullptr);
	EXPECT_TRUE(fromBlock.IsTable());
	EXPECT_EQ(fromBlock.GetMemberCount(), 0);
}
