/*
 * Pins the random stream to exact values, so a change in the generator or in its mapping to a
 * range shows up as a wrong number. The global random functions are then compared with a private
 * stream of the same seed. Unique ids go from bytes to text and back, with malformed text and
 * short buffers along the way. The last two tests query the CPU description and the registry of
 * named objects, which live outside the test, so the registry test takes its entry out again.
 */
#include <plinth0/cpuinformation.h>
#include <plinth0/globalobjects.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/uniqueid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Expected sequences come from an independent python3 model (direct 64-bit modular products, no Schrage step).

TEST(UniformRandomStream, FirstValuesForKnownSeeds)
{
	struct Case
	{
		int seed;
		int first[5];
	};
	// Seed 0 gives the sequence of seed 1, and the sign of a seed does not matter: 42 and -42
	// share a row's values.
	const Case cases[] = {
		{0, {893351816, 197493099, 1624379149, 1137522503, 1998097157}},
		{1, {893351816, 197493099, 1624379149, 1137522503, 1998097157}},
		{42, {1013554273, 1157513875, 1582736250, 404315618, 2133545567}},
		{-42, {1013554273, 1157513875, 1582736250, 404315618, 2133545567}},
		{12345, {1982386332, 715426902, 424962143, 2038867620, 1683198519}},
	};
	for (const Case& c : cases)
	{
		CUniformRandomStreamImpl stream(c.seed);
		for (int v : c.first)
			EXPECT_EQ(stream.GenerateRandomNumber(), v) << c.seed;
	}
	// Without a seed the stream starts as if seeded with 0.
	CUniformRandomStreamImpl defaulted;
	EXPECT_EQ(defaulted.GenerateRandomNumber(), 893351816);
}

TEST(UniformRandomStream, IntegersAndFloatsInRange)
{
	CUniformRandomStreamImpl stream(7);
	const int dice[] = {5, 3, 3, 4, 6, 1, 3, 4, 2, 5};
	for (int v : dice)
		EXPECT_EQ(stream.RandomInt(1, 6), v);
	// Reseeding rewinds the stream, so the values below start from the first draw for 7 again, not
	// from the eleventh.
	stream.SetSeed(7);
	const int centred[] = {-3, 2, 1, 0, -1, -4};
	for (int v : centred)
		EXPECT_EQ(stream.RandomInt(-5, 5), v);
	EXPECT_EQ(stream.RandomInt(9, 9), 9);
	// Reversed bounds do not fail: the first argument comes back.
	EXPECT_EQ(stream.RandomInt(9, 3), 9);

	stream.SetSeed(99);
	EXPECT_EQ(stream.RandomFloat(2.0f, 10.0f), 8.976852416992188f);

	// Integer and float draws alternate on one stream, so neither kind may push the other out of
	// its range.
	std::set<int> seen;
	for (int i = 0; i < 5000; ++i)
	{
		const int v = stream.RandomInt(-2, 2);
		ASSERT_GE(v, -2);
		ASSERT_LE(v, 2);
		seen.insert(v);
		const float f = stream.RandomFloat(-1.0f, 1.0f);
		ASSERT_GE(f, -1.0f);
		ASSERT_LE(f, 1.0f);
	}
	EXPECT_EQ(seen.size(), 5u); // both bounds are reached
	// The lower bound is written as a subtraction because 2147483648 does not fit an int. The
	// range holds 2^32 values, one more than 32 bits can count.
	const int wide = stream.RandomInt(-2147483647 - 1, 2147483647);
	(void)wide; // full range: any value is valid, it must simply not hang or overflow
}

TEST(GlobalRandom, SeedRepeatsTheSequence)
{
	RandomSeed(42);
	std::vector<int> a;
	for (int i = 0; i < 8; ++i)
		a.push_back(RandomInt(0, 1000));
	// Drawn after the eight integers, so the second pass must also have used up the same number of
	// raw values to match it.
	const float fa = RandomFloat(0.0f, 1.0f);
	RandomSeed(42);
	std::vector<int> b;
	for (int i = 0; i < 8; ++i)
		b.push_back(RandomInt(0, 1000));
	EXPECT_EQ(a, b);
	EXPECT_EQ(RandomFloat(0.0f, 1.0f), fa);

	CUniformRandomStreamImpl same(42);
	for (int v : a)
		EXPECT_EQ(same.RandomInt(0, 1000), v);
}

TEST(UniqueId, TextFormInMemoryByteOrder)
{
	UniqueId_t id;
	// Bytes run 0x00, 0x11, 0x22 up to 15 * 17 = 255 = 0xff, so a swapped byte in any group would
	// show in the text.
	for (int i = 0; i < 16; ++i)
		id.m_Value[i] = static_cast<unsigned char>(i * 17);
	char text[40];
	ASSERT_TRUE(UniqueIdToString(id, text, sizeof(text)));
	EXPECT_STREQ(text, "00112233-4455-6677-8899-aabbccddeeff");

	UniqueId_t back;
	// Wiped first, so that a parse that writes nothing cannot pass on an old value.
	InvalidateUniqueId(&back);
	ASSERT_TRUE(UniqueIdFromString(&back, text));
	EXPECT_TRUE(IsUniqueIdEqual(back, id));
	InvalidateUniqueId(&back);
	ASSERT_TRUE(UniqueIdFromString(&back, "{00112233-4455-6677-8899-AABBCCDDEEFF}"));
	EXPECT_TRUE(IsUniqueIdEqual(back, id));

	// The text has 36 characters and needs 37 bytes with its zero. One byte short must give an
	// empty string, not a cut-off id.
	char small[36];
	EXPECT_FALSE(UniqueIdToString(id, small, sizeof(small)));
	EXPECT_STREQ(small, "");
}

TEST(UniqueId, MalformedTextIsRefusedAndLeavesIdUnchanged)
{
	const char* bad[] = {
		"",
		"00112233-4455-6677-8899-aabbccddeef",    // short
		"00112233-4455-6677-8899-aabbccddeeff0",  // long
		"001122334-455-6677-8899-aabbccddeeff",   // dash misplaced
		"00112233-4455-6677-8899-aabbccddeegf",   // not hex
		"{00112233-4455-6677-8899-aabbccddeeff",  // one brace
		"00112233-4455-6677-8899-aabbccddeeff}",  // one brace
		"(00112233-4455-6677-8899-aabbccddeeff)", // other brackets
	};
	UniqueId_t id;
	// A recognisable fill shows partial writes: the text ending in "gf" goes wrong only at its
	// last byte, after fifteen good ones.
	std::memset(id.m_Value, 0x5A, sizeof(id.m_Value));
	for (const char* text : bad)
	{
		EXPECT_FALSE(UniqueIdFromString(&id, text)) << text;
		for (unsigned char b : id.m_Value)
			ASSERT_EQ(b, 0x5A) << text;
	}
	EXPECT_FALSE(UniqueIdFromString(&id, nullptr));
}

TEST(UniqueId, CreatedIdsAreVersionFourAndDistinct)
{
	std::set<std::string> texts;
	for (int i = 0; i < 64; ++i)
	{
		UniqueId_t id;
		CreateUniqueId(&id);
		EXPECT_TRUE(IsUniqueIdValid(id));
		// The high four bits of byte 6 hold the version, and the top two bits of byte 8 hold the
		// variant, binary 10.
		EXPECT_EQ(id.m_Value[6] >> 4, 4);
		EXPECT_EQ(id.m_Value[8] >> 6, 2);
		char text[40];
		ASSERT_TRUE(UniqueIdToString(id, text, sizeof(text)));
		texts.insert(text);
		UniqueId_t copy;
		CopyUniqueId(id, &copy);
		EXPECT_TRUE(IsUniqueIdEqual(copy, id));
		InvalidateUniqueId(&copy);
		EXPECT_FALSE(IsUniqueIdValid(copy));
	}
	EXPECT_EQ(texts.size(), 64u);
}

TEST(CpuInformation, BaselineFeaturesOfThisMachine)
{
	const CPUInformation& info = GetCPUInformation();
	EXPECT_EQ(&info, &GetCPUInformation());
#if defined(__x86_64__)
	EXPECT_TRUE(info.m_bSSE);
	EXPECT_TRUE(info.m_bSSE2);
#endif
	// hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
	EXPECT_EQ(info.m_nLogicalProcessors, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
	if (info.m_bAVX2)
	{
		EXPECT_TRUE(info.m_bAVX);
	}
	if (info.m_bSSE42)
	{
		EXPECT_TRUE(info.m_bSSE41);
	}
}

TEST(GlobalObjects, RegisterFindAndRemove)
{
	EXPECT_EQ(FindRegisteredGlobalObjectInternal("HashTestFactory"), nullptr);
	int object = 0;
	EXPECT_TRUE(RegisterGlobalObject("HashTestFactory", &object));
	EXPECT_EQ(FindRegisteredGlobalObjectInternal("HashTestFactory"), &object);
	EXPECT_EQ(FindRegisteredGlobalObjectInternal("hashtestfactory"), nullptr);
	// Registering null under a name removes the entry. It also keeps the registry from holding the
	// address of a local after the test ends.
	EXPECT_TRUE(RegisterGlobalObject("HashTestFactory", nullptr));
	EXPECT_EQ(FindRegisteredGlobalObjectInternal("HashTestFactory"), nullptr);
	EXPECT_FALSE(RegisterGlobalObject("", &object));
	EXPECT_EQ(FindRegisteredGlobalObjectInternal(nullptr), nullptr);
}
