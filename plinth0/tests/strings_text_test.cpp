/*
 * Covers text comparison, copying, matching and sorting, then the owning types CUtlString,
 * CBufferString, CSplitString and CUtlBinaryBlock, and last some math and memory helpers. The
 * owning types share recurring checks: copies are independent, moves leave the source empty, and
 * input that points into the object's own storage still works. Bounds are tested with filler bytes
 * around the written range or with lengths on either side of a limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include <plinth0/bufferstring.h>
#include <plinth0/splitstring.h>
#include <plinth0/strtools_math.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringvector.h>

TEST(StringsText, CaseBlindComparison)
{
	EXPECT_EQ(Z_stricmp_fast("Hello", "hELLO"), 0);
	EXPECT_LT(Z_stricmp_fast("abc", "ABD"), 0);
	EXPECT_GT(Z_stricmp_fast("abcd", "ABC"), 0);
	// Only ASCII letters fold: bytes above 0x7F compare as themselves.
	EXPECT_NE(Z_stricmp_fast("\xC3\x89", "\xC3\xA9"), 0);
	EXPECT_STREQ(Z_stristr_fast("Path/To/MODELS/x", "models"), "MODELS/x");
	EXPECT_EQ(Z_stristr_fast("abc", "abcd"), nullptr);
	EXPECT_TRUE(_Z_strEndsWith("file.ZMT", ".zmt", false));
	EXPECT_FALSE(_Z_strEndsWith("file.ZMT", ".zmt", true));
	// A suffix longer than the text must be rejected by length, before the comparison would start
	// ahead of the text.
	EXPECT_FALSE(_Z_strEndsWith("mt", ".zmt", false));
}

TEST(StringsText, BoundedCopyAndLength)
{
	char buf[8];
	std::memset(buf, 'Z', sizeof(buf));
	// The size of 4 includes the terminator, so three characters are kept and false reports the
	// cut. "abc" below fills the same size exactly and succeeds.
	EXPECT_FALSE(_Z_strncpy(buf, "abcdefgh", 4));
	EXPECT_STREQ(buf, "abc");
	EXPECT_EQ(buf[4], 'Z');
	EXPECT_TRUE(_Z_strncpy(buf, "abc", 4));
	EXPECT_EQ(Z_strnlen("abcdef", 3), 3);
	EXPECT_EQ(Z_strnlen("ab", 10), 2);
	// Reading stops at max even without a terminator.
	const char unterminated[3] = {'x', 'y', 'z'};
	EXPECT_EQ(Z_strnlen(unterminated, 3), 3);
}

TEST(StringsText, Strtok)
{
	// The string is a writable array because tokenizing ends pieces in place. Later calls pass
	// null and continue from ctx, and runs of separators give no empty tokens, so the leading
	// comma and the ",," vanish.
	char text[] = ",a,,b c,";
	char* ctx = nullptr;
	std::string pieces;
	for (char* t = Z_strtok(text, ", ", &ctx); t; t = Z_strtok(nullptr, ", ", &ctx))
		pieces += std::string("[") + t + "]";
	EXPECT_EQ(pieces, "[a][b][c]");
}

// The comparison returns 0 for a match, as strcmp does. Without a closing "*" the pattern must
// cover the whole name, so "*.zmt" rejects "a.zmt.bak".
TEST(StringsText, Wildcards)
{
	struct Case
	{
		const char* pattern;
		const char* name;
		bool caseSensitive;
		bool match;
	} cases[] = {
		{"door*", "Door_01", false, true},
		{"door*", "Door_01", true, false},
		{"*", "", false, true},
		{"*.zmt", "a.b.zmt", false, true},
		{"*.zmt", "a.zmt.bak", false, false},
		{"a*b*c", "aXXbYYbZc", false, true},
		{"a*b*c", "aXXbYY", false, false},
		{"a?c", "abc", false, false}, // '?' has no special meaning
		{"a?c", "a?c", false, true},
		{"abc", "abcd", false, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Z_CompareNameWithWildcards(c.pattern, c.name, c.caseSensitive) == 0, c.match)
			<< c.pattern << " vs " << c.name;
}

// Here '?' stands for exactly one character. In "a*b?" against "aXXbYbZ" the first b leaves three
// characters, so the matcher has to go back and try the second b, which leaves only Z. Null on
// either side is no match.
TEST(StringsText, FindPatterns)
{
	struct Case
	{
		const char* pattern;
		const char* name;
		bool match;
	} cases[] = {
		{"a?c", "abc", true},      {"a?c", "ac", false},      {"*.ZMT", "wall.zmt", true}, {"w?ll*", "WALL01.txt", true},
		{"*?", "", false},         {"?*", "x", true},         {"*a*?", "ba", false},       {"*", "", true},
		{"a*b?", "aXXbYbZ", true}, {"a*b?", "aXXbYY", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Z_MatchFindPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
	EXPECT_FALSE(Z_MatchFindPattern(nullptr, "a"));
	EXPECT_FALSE(Z_MatchFindPattern("*", nullptr));
}

TEST(StringsText, QsortIsStable)
{
	struct Item
	{
		int key;
		int order;
	};
	Item items[40];
	// (i * 7) % 5 runs through 0, 2, 4, 1, 3 and repeats, so each key occurs eight times; order
	// records where an item started.
	for (int i = 0; i < 40; ++i)
		items[i] = {(i * 7) % 5, i};
	// Counted through the context pointer, which proves that the pointer reaches the comparison
	// function.
	int calls = 0;
	Z_qsort_s(items, 40, sizeof(Item),
		[](void* ctx, const void* a, const void* b) {
			++*static_cast<int*>(ctx);
			return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
		},
		&calls);
	EXPECT_GT(calls, 0);
	for (int i = 1; i < 40; ++i)
	{
		ASSERT_LE(items[i - 1].key, items[i].key);
		if (items[i - 1].key == items[i].key)
		{
			EXPECT_LT(items[i - 1].order, items[i].order) << "equal keys changed order at " << i;
		}
	}
}

// A null string holds nothing, yet Get returns "" and IsEmpty is true. The == operator and copying
// keep null and empty apart, whereas IsEqual_FastCaseInsensitive treats them as equal.
TEST(StringsUtlString, NullAndEmptyAreDifferent)
{
	CUtlString null;
	CUtlString empty("");
	EXPECT_TRUE(null.IsNull());
	EXPECT_FALSE(empty.IsNull());
	EXPECT_TRUE(null.IsEmpty());
	EXPECT_TRUE(empty.IsEmpty());
	EXPECT_STREQ(null.Get(), "");
	EXPECT_FALSE(null == empty);
	CUtlString copy(empty);
	EXPECT_FALSE(copy.IsNull());
	CUtlString copyNull(null);
	EXPECT_TRUE(copyNull.IsNull());
	EXPECT_TRUE(null.IsEqual_FastCaseInsensitive(""));
	EXPECT_TRUE(null.IsEqual_FastCaseInsensitive(empty));

	CUtlString s("text");
	s.Purge();
	EXPECT_TRUE(s.IsNull());
	s.FreeMemoryBlock(); // safe when nothing is held
	EXPECT_TRUE(s.IsNull());
}

TEST(StringsUtlString, CopiesMovesAndAppends)
{
	CUtlString a("abc");
	CUtlString b = a;
	b.Append("def");
	EXPECT_STREQ(a.Get(), "abc"); // deep copy
	EXPECT_STREQ(b.Get(), "abcdef");
	CUtlString c = std::move(b);
	EXPECT_STREQ(c.Get(), "abcdef");
	EXPECT_TRUE(b.IsNull());
	// The source lies inside the block being replaced, so that block may not be released before
	// the text has been taken from it.
	c = c.Get() + 3; // assignment from our own text
	EXPECT_STREQ(c.Get(), "def");
	// Growing the string can move the text being appended, so the operand must stay readable
	// through the growth.
	c += c;
	EXPECT_STREQ(c.Get(), "defdef");
	EXPECT_EQ(c.Length(), 6);
	EXPECT_TRUE(CUtlString("MiXeD").IsEqual_FastCaseInsensitive("mixed"));
	EXPECT_EQ(c.Format("%d-%.2f", 7, 0.5), 6);
	EXPECT_STREQ(c.Get(), "7-0.50");
}

// A negative index counts from the end, then both are clamped to 0 and the length; the end is
// exclusive. With length 6, (1, -1) becomes 1 to 5 and gives "bcde", while -100 becomes -94 and
// then 0. A start at or beyond the end gives an empty string.
TEST(StringsUtlString, Slice)
{
	const CUtlString s("abcdef");
	struct Case
	{
		int start, end;
		const char* expected;
	} cases[] = {
		{1, -1, "bcde"}, {0, 6, "abcdef"}, {-2, 100, "ef"}, {4, 2, ""}, {-100, 2, "ab"}, {6, 7, ""}, {2, 0x7FFFFFFF, "cdef"},
	};
	for (const Case& c : cases)
		EXPECT_STREQ(s.Slice(c.start, c.end).Get(), c.expected) << c.start << "," << c.end;

	// Cutting into fixed chunks with end clamped to the length loses no character.
	std::string text(5000, 'x');
	for (int i = 0; i < 5000; ++i)
		text[std::size_t(i)] = char('a' + i % 26);
	const CUtlString big(text.c_str());
	std::string joined;
	// The chunks are 0 to 2048, 2048 to 4096 and 4096 to 5000; the clamp shortens only the last.
	for (int k = 0; 2048 * k < big.Length(); ++k)
	{
		const int end = std::min(2048 * (k + 1), big.Length());
		joined += big.Slice(2048 * k, end).Get();
	}
	EXPECT_EQ(joined, text);
}

TEST(StringsUtlString, PathForms)
{
	EXPECT_STREQ(CUtlString("maps/sub.dir/level_01.bsp").GetBaseFilename().Get(), "level_01");
	EXPECT_STREQ(CUtlString("a\\b\\noext").GetBaseFilename().Get(), "noext");
	EXPECT_STREQ(CUtlString("a.b/c.txt").StripExtension().Get(), "a.b/c");
	EXPECT_STREQ(CUtlString("a.b/c").StripExtension().Get(), "a.b/c");
	CUtlString s("a\\b/c");
	s.FixSlashes();
	EXPECT_STREQ(s.Get(), "a/b/c");
	// One separator joins the parts. A lone "/" stays the root, and an empty first part adds no
	// slash, because that would make "b" absolute.
	EXPECT_STREQ(CUtlString::PathJoin("a/", "/b").Get(), "a/b");
	EXPECT_STREQ(CUtlString::PathJoin("a", "b").Get(), "a/b");
	EXPECT_STREQ(CUtlString::PathJoin("/", "b").Get(), "/b");
	EXPECT_STREQ(CUtlString::PathJoin("", "b").Get(), "b");
}

TEST(StringsUtlString, VectorHelpers)
{
	CUtlVector<CUtlString> v;
	v.SetCount(3);
	EXPECT_EQ(v.Count(), 3);
	EXPECT_TRUE(v[2].IsEmpty());
	v[0] = "zero";
	v[1] = "one";
	v[2] = "two";
	// Returns the index of the first new element. The two new strings are null, and "one" moves
	// from index 1 to 3.
	EXPECT_EQ(InsertEmptyStrings(v, 1, 2), 1);
	ASSERT_EQ(v.Count(), 5);
	EXPECT_STREQ(v[0].Get(), "zero");
	EXPECT_TRUE(v[1].IsNull());
	EXPECT_TRUE(v[2].IsNull());
	EXPECT_STREQ(v[3].Get(), "one");
	// The index may equal the count, and inserting nothing leaves the vector unchanged.
	EXPECT_EQ(InsertEmptyStrings(v, 5, 0), 5);
	EXPECT_EQ(v.Count(), 5);
	v.SetCount(1);
	EXPECT_STREQ(v[0].Get(), "zero");

	CUtlVector<CUtlString> pieces;
	// Three separators make four pieces, including the empty ones in the middle and at the end;
	// the last argument below drops the empty ones.
	Z_SplitString("a;;b;", ";", pieces);
	ASSERT_EQ(pieces.Count(), 4);
	EXPECT_STREQ(pieces[1].Get(), "");
	EXPECT_STREQ(pieces[3].Get(), "");
	CUtlVector<CUtlString> dropped;
	Z_SplitString("a;;b;", ";", dropped, true);
	ASSERT_EQ(dropped.Count(), 2);
	EXPECT_STREQ(dropped[1].Get(), "b");
}

TEST(StringsBufferString, InlineThenHeapCapacity)
{
	CBufferStringN<32> s;
	EXPECT_FALSE(s.IsOnHeap());
	s.Set(std::string(31, 'a').c_str());
	EXPECT_FALSE(s.IsOnHeap()); // 31 characters and the terminator fit in 32 bytes
	s.Append("b");
	EXPECT_TRUE(s.IsOnHeap());
	EXPECT_EQ(s.Length(), 32);
	// The heap size is the length rounded down to a multiple of 16, plus 16. That leaves room for
	// the terminator: length 47 gives 48, which is just enough, and length 48 gives 64.
	EXPECT_EQ(s.Capacity(), (32 & ~15) + 16);
	s.Set(std::string(47, 'c').c_str());
	EXPECT_EQ(s.Capacity(), 48); // (47 AND NOT 15) + 16
	s.Set(std::string(48, 'c').c_str());
	EXPECT_EQ(s.Capacity(), 64);
	EXPECT_EQ(s.Get()[48], '\0');

	CBufferString noInline;
	noInline.Set("x");
	EXPECT_TRUE(noInline.IsOnHeap());
	EXPECT_EQ(noInline.Capacity(), 16);

	for (int n : {8, 50, 100, 128, 200, 256})
	{
		CBufferStringN<256> wide;
		wide.Set(std::string(std::size_t(n - 1), 'w').c_str());
		EXPECT_FALSE(wide.IsOnHeap()) << n;
	}
	CBufferStringN<8> small("1234567");
	EXPECT_FALSE(small.IsOnHeap());
	// Eight characters need nine bytes with the terminator, one more than the inline storage has,
	// so the text moves to the heap.
	small.AppendChar('8');
	EXPECT_TRUE(small.IsOnHeap());
	EXPECT_STREQ(small.Get(), "12345678");
}

TEST(StringsBufferString, CopiesAndMoves)
{
	CBufferStringN<16> a("short");
	CBufferString b(a);
	EXPECT_STREQ(b.Get(), "short");
	CBufferString heap(std::string(40, 'h').c_str());
	const char* storage = heap.Get();
	CBufferString moved(std::move(heap));
	EXPECT_EQ(moved.Get(), storage); // heap storage changes hands
	EXPECT_STREQ(heap.Get(), "");
	CBufferStringN<16> inlineSource("inline");
	// Inline text lives inside the source object and cannot change hands like a heap block, so it
	// has to be copied.
	CBufferString movedInline(std::move(inlineSource));
	EXPECT_STREQ(movedInline.Get(), "inline");
	// Source and destination overlap by all but one character, so the copy must handle overlapping
	// memory.
	a = a.Get() + 1; // from our own text
	EXPECT_STREQ(a.Get(), "hort");
	a.Append(a.Get());
	EXPECT_STREQ(a.Get(), "horthort");
}

TEST(StringsBufferString, FormatAndEdit)
{
	CBufferStringN<8> s;
	// The result needs 11 characters, so formatting must grow beyond the 8 inline bytes instead of
	// cutting.
	EXPECT_STREQ(s.InitAndFormat("%s-%d", "value", 12345), "value-12345");
	s.AppendFormat("/%03d", 7);
	EXPECT_STREQ(s.Get(), "value-12345/007");
	s.SetLength(5);
	EXPECT_STREQ(s.Get(), "value");
	s.Truncate(2);
	EXPECT_STREQ(s.Get(), "va");

	CBufferString r("aaa");
	// Returns the number of replacements. Searching resumes after the inserted text; otherwise "a"
	// becoming "aa" would never end.
	EXPECT_EQ(r.Replace("a", "aa"), 3); // no rescan of replaced text
	EXPECT_STREQ(r.Get(), "aaaaaa");
	r = "One one ONE";
	EXPECT_EQ(r.Replace("one", "1", true), 3);
	EXPECT_STREQ(r.Get(), "1 1 1");
	r = "One one";
	EXPECT_EQ(r.Replace("one", "1"), 1);
	EXPECT_STREQ(r.Get(), "One 1");

	r = "line \t\r\n";
	// The argument is a set of characters, so their order does not matter and trimming stops at
	// the first one outside it.
	r.TrimTail("\t\r\n ");
	EXPECT_STREQ(r.Get(), "line");
	r = "MiXeD 123 \xC4";
	r.ToLowerFast();
	EXPECT_STREQ(r.Get(), "mixed 123 \xC4");
}

TEST(StringsSplitString, PiecesAreUntrimmedAndEmptyOnesKept)
{
	// The separator is matched as a whole string, not as a set of characters. After "a; " the rest
	// is "b;; c", where "; " first occurs at the second semicolon, so the first stays in "b;".
	CSplitString a("a; b;; c", "; ");
	ASSERT_EQ(a.Count(), 3);
	EXPECT_STREQ(a[0], "a");
	EXPECT_STREQ(a[1], "b;");
	EXPECT_STREQ(a[2], "c");

	CSplitString b("_x__y_", "_");
	ASSERT_EQ(b.Count(), 5);
	EXPECT_STREQ(b[0], "");
	EXPECT_STREQ(b[1], "x");
	EXPECT_STREQ(b[2], "");
	EXPECT_STREQ(b[3], "y");
	EXPECT_STREQ(b[4], "");
	EXPECT_STREQ(b[5], ""); // out of range is safe

	// A new split replaces the five earlier pieces rather than adding to them.
	b.Split("1 2 3", " ");
	ASSERT_EQ(b.Count(), 3);
	EXPECT_STREQ(b[2], "3");
	CSplitString none(nullptr, " ");
	EXPECT_EQ(none.Count(), 0);
}

TEST(StringsBinaryBlock, OwnsItsBytes)
{
	const unsigned char bytes[] = {1, 2, 0, 4};
	CUtlBinaryBlock a(bytes, 4);
	CUtlBinaryBlock b = a;
	static_cast<unsigned char*>(b.Get())[0] = 9;
	EXPECT_EQ(static_cast<const unsigned char*>(a.Get())[0], 1);
	EXPECT_NE(a, b);
	// Growing keeps the old bytes and fills the new ones with zero.
	b.SetLength(6);
	EXPECT_EQ(b.Length(), 6);
	EXPECT_EQ(static_cast<const unsigned char*>(b.Get())[3], 4);
	EXPECT_EQ(static_cast<const unsigned char*>(b.Get())[5], 0);
	b.SetLength(0);
	EXPECT_TRUE(b.IsEmpty());
	// The new content starts inside the block's own memory, so it must be saved or moved before
	// that memory is reused.
	a.Set(static_cast<const unsigned char*>(a.Get()) + 1, 3); // from our own bytes
	EXPECT_EQ(static_cast<const unsigned char*>(a.Get())[0], 2);
}

// Ties round away from zero, unlike the default floating-point mode, which would take 2.5 to 2.
// The last row lies just below the tie and goes down.
TEST(StringsMath, RoundingAndDegrees)
{
	struct Case
	{
		float in, out;
	} rounds[] = {{0.5f, 1.0f}, {-0.5f, -1.0f}, {1.5f, 2.0f}, {2.5f, 3.0f}, {-2.5f, -3.0f}, {2.4999998f, 2.0f}};
	for (const Case& c : rounds)
		EXPECT_EQ(Z_roundf(c.in), c.out) << c.in;
	EXPECT_EQ(Z_sind(90.0), 1.0);
	// Converting to radians first would give about 1.2e-16 here, since pi is not exact in a
	// double. Multiples of 90 degrees must be exact, while other angles get a tolerance.
	EXPECT_EQ(Z_sind(180.0), 0.0);
	EXPECT_EQ(Z_cosd(90.0), 0.0);
	EXPECT_EQ(Z_cosd(-180.0), -1.0);
	EXPECT_EQ(Z_sind(-90.0), -1.0);
	EXPECT_NEAR(Z_sind(30.0), 0.5, 1e-15);
	EXPECT_NEAR(Z_tand(45.0), 1.0, 1e-15);
	EXPECT_NEAR(Z_acosd(0.5), 60.0, 1e-12);
	EXPECT_NEAR(Z_atand(1.0), 45.0, 1e-12);
	EXPECT_EQ(Z_fmodf(7.5f, 2.0f), 1.5f);
	EXPECT_TRUE(Z_isnand(std::nan("")));
	EXPECT_EQ(Z_fpclassifyd(0.0), FP_ZERO);
	float s = 0, c = 0;
	Z_sincosf(0.0f, &s, &c);
	EXPECT_EQ(s, 0.0f);
	EXPECT_EQ(c, 1.0f);
}

TEST(StringsMath, GammaTableAndConstants)
{
	// Values worked out from the sRGB formula in double, rounded to float.
	EXPECT_EQ(g_Mathlib_GammaToLinearByteTable[0], 0.0f);
	EXPECT_EQ(g_Mathlib_GammaToLinearByteTable[255], 1.0f);
	// The curve changes at 0.04045: 10/255 is about 0.0392 and still linear, while 11/255 is about
	// 0.0431 and uses the power formula.
	EXPECT_NEAR(g_Mathlib_GammaToLinearByteTable[10], 0.0030352698, 1e-9); // linear segment: (10/255)/12.92
	EXPECT_NEAR(g_Mathlib_GammaToLinearByteTable[11], 0.0033465358, 1e-9); // first value of the power segment
	EXPECT_NEAR(g_Mathlib_GammaToLinearByteTable[128], 0.2158605001, 1e-7);
	// Strictly rising values keep different bytes different after conversion.
	for (int i = 1; i < 256; ++i)
		EXPECT_GT(g_Mathlib_GammaToLinearByteTable[i], g_Mathlib_GammaToLinearByteTable[i - 1]) << i;
	EXPECT_EQ(g_flConfigMaxCoord, 16384.0f);
}

TEST(StringsMath, CopyMemory3D)
{
	// 2 slices x 2 rows x 3 bytes from a packed source into a padded destination.
	unsigned char src[12];
	for (int i = 0; i < 12; ++i)
		src[i] = static_cast<unsigned char>(i + 1);
	unsigned char dst[2 * 2 * 4 + 4];
	// The filler shows whether padding between rows and slices is left alone.
	std::memset(dst, 0xEE, sizeof(dst));
	// After the sizes come the row and slice steps of the destination, 4 and 10, then those of the
	// source, 3 and 6. The second destination slice thus starts at byte 10, which leaves one
	// filler byte after its first row and three after each slice's last row.
	Z_CopyMemory3D(dst, src, 3, 2, 2, 4, 10, 3, 6);
	const unsigned char expected[] = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 0xEE, 0xEE, 7, 8, 9, 0xEE, 10, 11, 12, 0xEE, 0xEE, 0xEE};
	EXPECT_EQ(std::memcmp(dst, expected, sizeof(dst)), 0);
}
