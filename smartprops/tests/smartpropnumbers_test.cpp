// Element-path hashes, name hashes and the number readings of KV3 values.
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlintstring.h>
#include <smartprops/caselessnameindex.h>

namespace
{
using Path_t = CUtlIntString<int32, 6>;

// A path holding the ids 1 to m_nLength, with the exact hash it must give.
struct PathHashCase_t
{
	int m_nLength;
	uint32 m_nExpected;
};

TEST(ElementPathHash, KnownPaths)
{
	// Length 2 means the path 1, 2. Length 7 has one id more than the 6 in Path_t, so a longer
	// path is covered too.
	const PathHashCase_t cases[] = {{0, 0xB9FCFE96u}, {1, 0x3263B373u}, {2, 0xCA66C1C7u}, {7, 0x9DAB4E43u}};
	for (const PathHashCase_t& c : cases)
	{
		Path_t path;
		for (int i = 1; i <= c.m_nLength; ++i)
			path.AddToTail(i);
		EXPECT_EQ(path.Hash(), c.m_nExpected) << c.m_nLength;
	}
}

TEST(ElementPathHash, ASeventhIdChangesTheHashEvenWhenZero)
{
	Path_t six, seven;
	for (int i = 1; i <= 6; ++i)
	{
		six.AddToTail(i);
		seven.AddToTail(i);
	}
	// The added id is zero, so the two paths differ in length but not in any nonzero id.
	seven.AddToTail(0);
	EXPECT_NE(six.Hash(), seven.Hash());
	EXPECT_FALSE(six == seven);
}

TEST(CaselessNameHash, KnownNames)
{
	EXPECT_EQ(HashCaselessName("abc"), 0xC851E9DDu);
	EXPECT_EQ(HashCaselessName("ABC"), 0xC851E9DDu);
	EXPECT_EQ(HashCaselessName("aBc"), 0xC851E9DDu);
	EXPECT_EQ(HashCaselessName(""), 0xBA96A1CDu);
}

TEST(KV3NumberReadings, FloatReadings)
{
	KeyValues3 v;
	v.SetString("2.5");
	EXPECT_FLOAT_EQ(v.GetFloat(), 2.5f);
	// Text that is no number and a pointer both read as zero, while true reads as one.
	v.SetString("abc");
	EXPECT_FLOAT_EQ(v.GetFloat(), 0.0f);
	v.SetPointer(&v);
	EXPECT_FLOAT_EQ(v.GetFloat(), 0.0f);
	v.SetBool(true);
	EXPECT_FLOAT_EQ(v.GetFloat(), 1.0f);
}

} // namespace
