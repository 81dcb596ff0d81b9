/*
 * Pins the exact results of the string, integer and checksum hashes, so a change to any of the
 * tested algorithms shows up as a different number. Variants of one hash, such as run-time and
 * build-time or folded and plain, are run over the same text and must agree where the algorithm
 * says so. String tokens are tied to the lower-case Murmur hash: "abc" gives 0xD6CF0D16 both as a
 * token and there with seed 0x31415926.
 */
#include <plinth0/crc32.h>
#include <plinth0/hashes.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlstringtoken.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Expected values below were computed with an independent python3 model of each algorithm.

namespace
{
struct TokenCase
{
	const char* text;
	uint32 expected;
};
} // namespace

TEST(StringToken, ReferenceNamesAndCaseBlindness)
{
	const TokenCase cases[] = {
		{"-game", 0x23EC0DF8u},     {"-GAME", 0x23EC0DF8u}, {"-GaMe", 0x23EC0DF8u},    {"Dependencies", 0x8525F4EFu},
		{"abc", 0xD6CF0D16u},       {"ABC", 0xD6CF0D16u},   {"CMapNode", 0x1F736449u}, {"type", 0x1CF1719Cu},
		{"Attributes", 0x1D9B29BBu},
	};
	for (const TokenCase& c : cases)
	{
		EXPECT_EQ(CUtlStringToken(c.text).GetHashCode(), c.expected) << c.text;
		EXPECT_EQ(MakeStringToken(c.text).GetHashCode(), c.expected) << c.text;
	}
}

TEST(StringToken, NullAndEmptyGiveZero)
{
	EXPECT_EQ(CUtlStringToken(static_cast<const char*>(nullptr)).GetHashCode(), 0u);
	// Empty text is a special case of the token: the underlying hash of no bytes with the same
	// seed is 0xB5D89F2F, as tested further down, not 0.
	EXPECT_EQ(CUtlStringToken("").GetHashCode(), 0u);
	EXPECT_FALSE(CUtlStringToken("").IsValid());
	EXPECT_EQ(MakeStringToken(nullptr).GetHashCode(), 0u);
}

TEST(StringToken, BuildTimeFormIsAConstant)
{
	constexpr CUtlStringToken token = MakeStringToken("Dependencies");
	static_assert(token.GetHashCode() == 0x8525F4EFu);
	switch (CUtlStringToken("dependencies").GetHashCode())
	{
	// A case label must be a constant expression, so this compiles only while MakeStringToken can
	// be evaluated at build time. The differing letter case also shows that both forms fold alike.
	case MakeStringToken("DEPENDENCIES").GetHashCode():
		SUCCEED();
		break;
	default:
		FAIL() << "run-time and build-time tokens differ";
	}
}

TEST(MurmurHash2LowerCase, EmptyTextStillMixesTheSeed)
{
	EXPECT_EQ(MurmurHash2LowerCase("", 0, 0x31415926u), 0xB5D89F2Fu);
	EXPECT_EQ(MurmurHash2LowerCaseSz("", 0x31415926u), 0xB5D89F2Fu);
	// With length 0 the data pointer may be null.
	EXPECT_EQ(MurmurHash2(nullptr, 0, 0x3501A674u), 0xB9FCFE96u);
}

TEST(MurmurHash2LowerCase, EveryTailLengthAndTheBlockLoop)
{
	// The folded column is the hash of the lower-cased text, the plain one that of the bytes as
	// given; since each text has a capital, the two differ.
	struct Case
	{
		const char* text;
		uint32 folded;
		uint32 plain;
	};
	// Lengths 1, 2, 3, 4 (no tail), 5 (block + tail) and 8 (two blocks).
	const Case cases[] = {
		{"A", 0x1ECF71E1u, 0x46B21AFDu},     {"Ab", 0xE7FF0C8Au, 0xA177BF97u},
		{"AbC", 0xD6CF0D16u, 0x27F6B62Du},   {"AbCd", 0xB42825ECu, 0xCC84581Au},
		{"AbCdE", 0x9D750F78u, 0xB22CB30Cu}, {"AbCdEfGh", 0xEC233939u, 0x480B2BC1u},
	};
	for (const Case& c : cases)
	{
		const int len = static_cast<int>(std::strlen(c.text));
		EXPECT_EQ(MurmurHash2LowerCase(c.text, len, 0x31415926u), c.folded) << c.text;
		EXPECT_EQ(MurmurHash2LowerCaseSz(c.text, 0x31415926u), c.folded) << c.text;
		EXPECT_EQ(MurmurHash2LowerCaseConst(c.text, len, 0x31415926u), c.folded) << c.text;
		EXPECT_EQ(MurmurHash2(c.text, len, 0x31415926u), c.plain) << c.text;
		EXPECT_EQ(MurmurHash2Const(c.text, len, 0x31415926u), c.plain) << c.text;
	}
}

TEST(MurmurHash2LowerCase, OnlyAsciiLettersFoldAndCallerTextIsUntouched)
{
	// Each hex escape ends at the next character that is no hex digit, here Z, so the text is
	// three bytes: 0xC4, 'Z', 0x80.
	char text[] = "\xC4Z\x80";
	const uint32 upper = MurmurHash2LowerCase(text, 3, 0x31415926u);
	EXPECT_STREQ(text, "\xC4Z\x80");
	EXPECT_EQ(upper, 0x7A532AC7u);
	EXPECT_EQ(MurmurHash2LowerCase("\xC4z\x80", 3, 0x31415926u), 0x7A532AC7u);
	// 0xC4 and 0xE4 differ only in the bit that folding would flip for letters: they must stay distinct.
	EXPECT_NE(MurmurHash2LowerCase("\xE4", 1, 0), MurmurHash2LowerCase("\xC4", 1, 0));
}

TEST(MurmurHash2LowerCase, LongTextGoesThroughTheHeapCopy)
{
	std::vector<unsigned char> bytes(300);
	// 7 shares no factor with 256, so the first 256 steps produce each byte value once, capitals
	// and values above 0x7F included.
	for (int i = 0; i < 300; ++i)
		bytes[i] = static_cast<unsigned char>((i * 7 + 3) % 256);
	const std::vector<unsigned char> original = bytes;
	EXPECT_EQ(MurmurHash2LowerCase(bytes.data(), 300, 0x12345678u), 0x7EE33F81u);
	// Folding in place would have turned the capitals in the caller's buffer to lower case.
	EXPECT_EQ(bytes, original);
}

TEST(MurmurHash64B, LanesAndTails)
{
	// The first seed fits in 32 bits, the second has bits set in both halves, so a lost upper half
	// would change the second column.
	struct Case
	{
		const char* text;
		uint64 seedEdab;
		uint64 seedWide;
	};
	// The lengths are 0, 1, 3, 4, 7, 8 and 13. The hash takes 8 bytes per round, then 4, then up
	// to 3 left over, so 13 = 8 + 4 + 1 passes through each stage.
	const Case cases[] = {
		{"", 0xE6EF48F9D052B463ull, 0x55AEC590A99E08C0ull},
		{"a", 0xCE7A8B50CE077CE0ull, 0x82E855EA57D605F5ull},
		{"abc", 0x056A077C8C78412Cull, 0x3B63DE1145956A08ull},
		{"abcd", 0x990310FBA9AAEE93ull, 0xC67869A8D2F39A3Bull},
		{"abcdefg", 0x8550CE96223E122Dull, 0x6EE6C745D73934A0ull},
		{"abcdefgh", 0xDF2EED68E2BAE1C4ull, 0x7062C66E790D6F02ull},
		{"abcdefghijklm", 0x0EFAFD240794C4F7ull, 0x17EAE811CB512EB8ull},
	};
	for (const Case& c : cases)
	{
		const int len = static_cast<int>(std::strlen(c.text));
		EXPECT_EQ(MurmurHash64B(c.text, len, 0xEDABCDEFull), c.seedEdab) << c.text;
		EXPECT_EQ(MurmurHash64B(c.text, len, 0x0123456789ABCDEFull), c.seedWide) << c.text;
	}
}

TEST(SmallHashes, Fnv1aWithFinalMix)
{
	EXPECT_EQ(HashFnv1a32("", 0, false), 0xBA96A1CDu);
	EXPECT_EQ(HashFnv1a32("Hello", 5, false), 0x97CA38F5u);
	// The flag folds case: "Hello" with it equals "hello" without it.
	EXPECT_EQ(HashFnv1a32("Hello", 5, true), 0x16C92F27u);
	EXPECT_EQ(HashFnv1a32("hello", 5, false), 0x16C92F27u);
}

TEST(SmallHashes, IntegerMixesAndCombine)
{
	EXPECT_EQ(HashIntJenkins32(0), 0x6B4ED927u);
	EXPECT_EQ(HashIntJenkins32(1), 0xB48681B6u);
	EXPECT_EQ(HashIntJenkins32(0xDEADBEEFu), 0x7FF0EADAu);
	EXPECT_EQ(HashIntWang64(0), 0x77CFA1EEF01BCA90ull);
	EXPECT_EQ(HashIntWang64(1), 0x5BCA7C69B794F8CEull);
	EXPECT_EQ(HashIntWang64(0x123456789ABCDEF0ull), 0xE8E8981FD9F20F7Full);
	// Two zeros still give a non-zero result, since a constant is added in the mix.
	EXPECT_EQ(HashCombine(0, 0), 0x9E3779B9u);
	EXPECT_EQ(HashCombine(0x12345678u, 0x9ABCDEF0u), 0xD8A35A3Fu);
}

TEST(Crc32, StandardCheckValueAndEmptyInput)
{
	EXPECT_EQ(CRC32_ProcessSingleBuffer("123456789", 9), 0xCBF43926u);
	EXPECT_EQ(CRC32_ProcessSingleBuffer("", 0), 0u);

	// The register runs uninverted: feeding it in chunks equals one pass.
	const char* fox = "The quick brown fox jumps over the lazy dog";
	// The caller sets the register to all ones and inverts it at the end;
	// CRC32_ProcessSingleBuffer does both itself, which is why empty input gives 0.
	CRC32_t reg = 0xFFFFFFFFu;
	CRC32_ProcessBuffer(&reg, fox, 10);
	// An empty chunk must leave the register as it is; the chunks are 10, 0 and 33 bytes of 43.
	CRC32_ProcessBuffer(&reg, fox + 10, 0);
	CRC32_ProcessBuffer(&reg, fox + 10, static_cast<int>(std::strlen(fox)) - 10);
	EXPECT_EQ(~reg, 0x414FA339u);

	CRC32_t raw = 0xFFFFFFFFu;
	CRC32_ProcessBuffer(&raw, "1234", 4);
	// The register is the complement of the finished checksum, 0x9BE3E0A3 for "1234".
	EXPECT_EQ(raw, ~0x9BE3E0A3u);
}
