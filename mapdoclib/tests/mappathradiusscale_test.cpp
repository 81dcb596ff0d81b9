// A node's radius scale text read for the export: every spelling gives, bit for bit, the float the general text parse
// gives it (whole numbers take a shorter way there, which must not change a single value).
#include "../paths/pathnodekeys.h"

#include <plinth0/strtools_parse.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
uint32_t BitsOf(float value)
{
	uint32_t bits;
	std::memcpy(&bits, &value, sizeof(bits));
	return bits;
}

TEST(MapPathRadiusScale, EveryTextReadsAsTheGeneralParseReadsIt)
{
	const char* const texts[] = {
		"1", "0", "00", "007", "42", "9999999", "12345678", "16777217", "99999999", "4294967296", "123456789012",
		"1.5", "1.", ".5", "1.250000", " 1", "1 ", "\t2", "+1", "-1", "-0", "", "1e3", "1E-2", "1x", "0x10", "2;3",
		"inf", "nan", "1e40",
	};
	for (const char* text : texts)
	{
		SCOPED_TRACE(text);
		PathNodeKeys_t keys;
		keys.m_pRadiusScale = text;
		EXPECT_EQ(BitsOf(PathNodeRadiusScale(keys)), BitsOf(Z_atofloat32(text)));
	}
}

TEST(MapPathRadiusScale, ANodeWithoutTheKeyCountsAsZero)
{
	const PathNodeKeys_t keys;
	EXPECT_EQ(BitsOf(PathNodeRadiusScale(keys)), BitsOf(0.0f));
}
} // namespace
