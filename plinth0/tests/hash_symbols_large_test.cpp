// The large symbol table far past the 2,048 pages x 2 KB its handle split would allow with flat pages.
#include <plinth0/utlsymbollarge.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// "name_" and seven digits: 12 characters, so every name costs 13 bytes of text total.
std::string NameOf(int i)
{
	char buf[32];
	std::snprintf(buf, sizeof(buf), "name_%07d", i);
	return buf;
}
} // namespace

TEST(SymbolTableLargeCapacity, TwoMillionNamesStayReadable)
{
	constexpr int kCount = 2000000;
	CUtlSymbolTableLarge table;
	std::vector<const char*> pointers(kCount);
	for (int i = 0; i < kCount; ++i)
	{
		const std::string name = NameOf(i);
		pointers[i] = table.AddString(name.c_str()).String();
		ASSERT_NE(pointers[i], nullptr);
	}
	EXPECT_EQ(table.GetNumStrings(), kCount);
	EXPECT_EQ(table.GetTotalTextSize(), 13 * kCount); // 26 MB of text, hashes not counted
	for (int i = 0; i < kCount; ++i)
	{
		const std::string name = NameOf(i);
		ASSERT_STREQ(pointers[i], name.c_str()) << i;
		ASSERT_EQ(table.String(i), pointers[i]) << i;
		ASSERT_EQ(table.Find(name.c_str()).String(), pointers[i]) << i;
	}
	// Interning again finds the stored texts and adds nothing.
	EXPECT_EQ(table.AddString(NameOf(0).c_str()).String(), pointers[0]);
	EXPECT_EQ(table.AddString(NameOf(kCount - 1).c_str()).String(), pointers[kCount - 1]);
	EXPECT_EQ(table.GetNumStrings(), kCount);
}

TEST(SymbolTableLargeCapacityDeathTest, TextLargerThanThePoolAllowsIsFatal)
{
	// length + 5 bytes (hash, text, zero) of 0x200000 + 5 passes the largest allocation
	EXPECT_EXIT(
		{
			CUtlSymbolTableLarge table;
			const std::string big(0x200000, 'q');
			table.AddString(big.c_str());
		},
		testing::ExitedWithCode(1),
		"CUtlMemoryBlockAllocator<char,class CMemAllocAllocator>::Alloc: allocation of 2097157 too large, max 2097152");
}

TEST(SymbolTableLargeCapacityDeathTest, PoolOutOfPagesIsFatalAtTheTrueLimit)
{
	// Each text of 524,283 bytes takes exactly 524,288 bytes with its hash and zero: one page each (the first 16
	// pages grow to fit the request). 2,048 page indices allow 2,048 such texts, about 1 GB; the next one is fatal.
	EXPECT_EXIT(
		{
			constexpr int kTextLength = 524283;
			CUtlSymbolTableLarge table;
			std::string text(kTextLength, 'z');
			for (int i = 0; i <= 2048; ++i)
			{
				char number[16];
				std::snprintf(number, sizeof(number), "%07d", i); // distinct texts
				std::memcpy(text.data(), number, 7);
				text[7] = '-';
				const char* stored = table.AddString(text.data(), kTextLength).String();
				if (!stored || stored[kTextLength] != 0 || std::memcmp(stored, text.data(), kTextLength) != 0)
					std::exit(3);
			}
		},
		testing::ExitedWithCode(1),
		"CUtlMemoryBlockAllocator<char,class CMemAllocAllocator>::AddPage: no space for allocation of 524288");
}
