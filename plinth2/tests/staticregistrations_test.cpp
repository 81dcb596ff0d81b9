#include <plinth2/staticregistrations.h>

#include <appframework/bitexpandtables.h>
#include <plinth0/uniformrandomstream.h>

#include "plinth2testsupport.h"

#include <cpuid.h>
#include <thread>

TEST(StaticRegistrationTest, LoggingChannelsAreRegisteredWithTheirSettings)
{
	const LoggingChannelID_t lightMapper = LoggingSystem_FindChannel("LightMapper");
	ASSERT_NE(lightMapper, INVALID_LOGGING_CHANNEL_ID);
	EXPECT_EQ(GetLightMapperChannel(), lightMapper);
	EXPECT_TRUE(LoggingSystem_HasTag(lightMapper, "MapBuilder"));
	EXPECT_EQ(LoggingSystem_GetChannel(lightMapper)->m_nVerbosity, 2);
	EXPECT_TRUE(LoggingSystem_GetChannel(lightMapper)->m_Color.IsUnset());

	const LoggingChannelID_t dualHull = LoggingSystem_FindChannel("DualHull");
	ASSERT_NE(dualHull, INVALID_LOGGING_CHANNEL_ID);
	EXPECT_EQ(GetDualHullChannel(), dualHull);
	EXPECT_FALSE(LoggingSystem_HasTag(dualHull, "MapBuilder"));
	const Color color = LoggingSystem_GetChannel(dualHull)->m_Color;
	EXPECT_EQ(color, Color(0x80, 0xFF, 0x80, 0xFF));
}

TEST(StaticRegistrationTest, StartUpTablesHoldTheirValues)
{
	const float32* table = GetByteToUnitTable();
	EXPECT_EQ(table[0], 0.0f);
	EXPECT_EQ(table[255], 1.0f);
	EXPECT_EQ(table[51], 0.2f);   // 51 / 255 = 0.2 exactly as a decimal, rounded once to float
	EXPECT_EQ(table[128], float32(128.0 / 255.0));

	unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
	ASSERT_TRUE(__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx));
	EXPECT_EQ(GetStartupProcessorFeatures(), ecx);
	// The bit-expansion builder returns the mask of 255: byte k holds k (every bit set).
	EXPECT_EQ(GetBitExpandMasks()[255], 0x0706050403020100ull);
	EXPECT_EQ(GetStartupBitExpandResult(), 0x00);
}

TEST(StaticRegistrationTest, PerThreadRandomTablesFollowTheSequence)
{
	// x0 = 0x12345678, x1 = (x0 + 1) * 0xBB40E62D mod 2^32 = 0x3A23E945, x2 = 0xEF64E54E (worked out with
	// python3); values are x >> 16 over 65536.
	const float32 v0 = float32(0x1234) / 65536.0f;
	const float32 v1 = float32(0x3A23) / 65536.0f;
	const float32 v2 = float32(0xEF64) / 65536.0f;
	const ThreadRandomTable_t<1>& one = GetThreadRandomTable1();
	EXPECT_EQ(one.m_Entries[0][0], v0);
	EXPECT_EQ(one.m_Entries[1][0], v1);
	EXPECT_EQ(one.m_Entries[2][0], v2);
	EXPECT_EQ(one.m_nCursorA, 24);
	EXPECT_EQ(one.m_nCursorB, 55);
	const ThreadRandomTable_t<4>& four = GetThreadRandomTable4();
	EXPECT_EQ(four.m_Entries[0][0], v0);
	EXPECT_EQ(four.m_Entries[0][1], v1);
	EXPECT_EQ(four.m_Entries[0][2], v2);
	const ThreadRandomTable_t<8>& eight = GetThreadRandomTable8();
	EXPECT_EQ(eight.m_Entries[0][2], v2);
	// Entry 1 of the eight-wide table starts at value 8, entry 1 of the one-wide table is value 1.
	EXPECT_EQ(eight.m_Entries[1][0], one.m_Entries[8][0]);
	EXPECT_EQ(four.m_Entries[1][0], one.m_Entries[4][0]);

	CUniformRandomStreamImpl reference(0x12345678);
	const int expected = reference.RandomInt(0, 1000000);
	int otherThread = -1;
	const ThreadRandomTable_t<1>* otherTable = nullptr;
	std::thread worker([&] {
		otherThread = GetThreadRandomStream().RandomInt(0, 1000000);
		otherTable = &GetThreadRandomTable1();
		EXPECT_EQ(otherTable->m_Entries[54][0], GetThreadRandomTable1().m_Entries[54][0]);
	});
	worker.join();
	EXPECT_EQ(otherThread, expected);
	EXPECT_NE(otherTable, &one); // one table per thread
}
