/*
 * Exercises a paged allocator whose 32-bit handles pack a page index above an offset counted in
 * elements. Expected handles and page capacities are written out as numbers, so a change in the
 * packing or in the page sizing shows at once. One test fills blocks and reads them back after the
 * allocator has grown. Two tests run into a fatal limit in a child process, because that path ends
 * the process with exit code 1.
 */
#include <plinth0/utlmemoryblockallocator.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
struct Wide_t
{
	char m_Bytes[3000];
};

// Adds pages without allocating from them, so the capacities depend on the page number and the
// constructor arguments alone.
template <class T>
std::vector<uint32> PageCapacities(uint32 nPageSize, uint32 nMaxAllocation, bool bFixed, int nPages)
{
	CUtlMemoryBlockAllocator<T> a(nPageSize, nMaxAllocation, bFixed);
	std::vector<uint32> capacities;
	for (int i = 0; i < nPages; ++i)
		capacities.push_back(a.GetPageCapacity(a.AddPage()));
	return capacities;
}

// n copies of value.
std::vector<uint32> Repeat(int n, uint32 value)
{
	return std::vector<uint32>(static_cast<size_t>(n), value);
}

std::vector<uint32> Concat(std::initializer_list<std::vector<uint32>> parts)
{
	std::vector<uint32> all;
	for (const std::vector<uint32>& part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}
} // namespace

TEST(ContainersBlockAllocator, HandlesSplitPageAndOffset)
{
	CUtlMemoryBlockAllocator<char> a(2048, 0x200000, false);
	// 0x200000 is 2^21, so the low 21 bits hold the offset and page 1 starts at handle 1 << 21.
	EXPECT_EQ(a.Shift(), 21u);
	const MemoryBlockHandle_t h1 = a.Alloc(1000);
	const MemoryBlockHandle_t h2 = a.Alloc(1000);
	const MemoryBlockHandle_t h3 = a.Alloc(100);  // does not fit the 48 bytes left: new page
	const MemoryBlockHandle_t h4 = a.Alloc(5000); // larger than the page's room: a page of its own
	EXPECT_EQ(h1, 0u);
	EXPECT_EQ(h2, 1000u);
	EXPECT_EQ(h3, 1u << 21);
	EXPECT_EQ(h4, 2u << 21);
	EXPECT_EQ(a.GetPageCapacity(2), 5000u);
	EXPECT_EQ(a.GetBlock(h2), a.GetBlock(h1) + 1000);
	EXPECT_EQ(a.GetBlock(3u << 21), nullptr); // page beyond the list
	std::memset(a.GetBlock(h4), 1, 5000);
	EXPECT_EXIT(a.Alloc(0x200001), testing::ExitedWithCode(1),
		"CUtlMemoryBlockAllocator<char,class CMemAllocAllocator>::Alloc: allocation of 2097153 too large, max 2097152");
}

TEST(ContainersBlockAllocator, GrowablePagesAreSizedByPageNumber)
{
	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<uint32> m_Actual;
		std::vector<uint32> m_Expected;
	};
	// The byte steps are divided by the element size and rounded down: 65536 / 3000 gives 21
	// Wide_t, while 2048 / 3000 gives 0 and is raised to 1. 524288 / 3000 would give 174, but the
	// maximum of 64 caps it.
	const Case_t cases[] = {
		{"text pool: 2 KB, 64 KB, 512 KB of chars", PageCapacities<char>(2048, 0x200000, false, 20),
			Concat({Repeat(8, 2048), Repeat(8, 65536), Repeat(4, 524288)})},
		{"ints: the same byte sizes in elements", PageCapacities<int>(512, 0x80000, false, 18),
			Concat({Repeat(8, 512), Repeat(8, 16384), Repeat(2, 131072)})},
		{"capped by the offset bits (4096)", PageCapacities<char>(16, 4096, false, 18),
			Concat({Repeat(8, 2048), Repeat(10, 4096)})},
		{"a configured minimum above the rule", PageCapacities<char>(100000, 0x200000, false, 18),
			Concat({Repeat(16, 100000), Repeat(2, 524288)})},
		{"elements wider than 2 KB: at least one", PageCapacities<Wide_t>(1, 64, false, 18),
			Concat({Repeat(8, 1), Repeat(8, 21), Repeat(2, 64)})},
		{"fixed pages ignore the page number", PageCapacities<int>(100, 100, true, 20), Repeat(20, 128)},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_Actual, c.m_Expected) << c.m_pszWhat;
}

TEST(ContainersBlockAllocator, HandlesStayValidAcrossGrowingPages)
{
	CUtlMemoryBlockAllocator<char> a(2048, 0x200000, false);
	struct Block_t
	{
		MemoryBlockHandle_t m_hBlock;
		char* m_pData;
		uint32 m_nSize;
	};
	std::vector<Block_t> blocks;
	std::mt19937 rng(7);
	std::uniform_int_distribution<uint32> size(1, 3000);
	for (int i = 0; i < 6000; ++i)
	{
		const uint32 n = size(rng);
		const MemoryBlockHandle_t h = a.Alloc(n);
		char* p = a.GetBlock(h);
		ASSERT_NE(p, nullptr);
		// Neighbouring blocks get different fill bytes, since i is cut to its low 8 bits, so a
		// block that overlaps the next one shows below.
		std::memset(p, static_cast<unsigned char>(i), n);
		blocks.push_back(Block_t{h, p, n});
	}
	ASSERT_GT(a.PageCount(), 16); // the run reaches the 512 KB pages
	// Checked after the last allocation, so a page that moved during growth would show as a
	// changed address.
	for (size_t i = 0; i < blocks.size(); ++i)
	{
		const Block_t& b = blocks[i];
		const int nPage = static_cast<int>(b.m_hBlock >> 21);
		const uint32 nOffset = b.m_hBlock & ((1u << 21) - 1);
		ASSERT_LT(nPage, a.PageCount());
		ASSERT_LE(nOffset + b.m_nSize, a.GetPageCapacity(nPage));
		ASSERT_EQ(a.GetBlock(b.m_hBlock), b.m_pData);
		ASSERT_EQ(a.GetPage(nPage) + nOffset, b.m_pData);
		for (uint32 k = 0; k < b.m_nSize; ++k)
			ASSERT_EQ(b.m_pData[k], static_cast<char>(static_cast<unsigned char>(i))) << "block " << i;
	}
}

TEST(ContainersBlockAllocator, FixedPagesHoldExactlyTheirCount)
{
	CUtlMemoryBlockAllocator<int> a(100, 100, true);
	EXPECT_EQ(a.Shift(), 7u);
	for (int i = 0; i < 128; ++i)
		ASSERT_EQ(a.Alloc(1), static_cast<uint32>(i));
	EXPECT_EQ(a.PageCount(), 1);
	EXPECT_EQ(a.Alloc(1), 1u << 7);
	// Page 1 has one of its 128 ints taken, so 127 more fit exactly, at offset 1, and no third
	// page is made.
	EXPECT_EQ(a.Alloc(127), (1u << 7) | 1u);
	EXPECT_EQ(a.PageCount(), 2);
}

// Exit codes 3 and 4 mark a wrong handle in the first or second loop, so neither can pass for the
// expected 1. The last request would need page 16, which does not fit in the 4 bits above the
// offset.
TEST(ContainersBlockAllocator, RunsOutOfPageIndicesAtTheTrueLimit)
{
	// 2^28 offsets leave 16 page indices: eight 2 KB pages and eight 64 KB pages, each filled by one request.
	EXPECT_EXIT(
		{
			CUtlMemoryBlockAllocator<char> a(2048, 0x10000000, false);
			for (int i = 0; i < 8; ++i)
				if (a.Alloc(2048) != static_cast<uint32>(i) << 28)
					std::exit(3);
			for (int i = 8; i < 16; ++i)
				if (a.Alloc(65536) != static_cast<uint32>(i) << 28)
					std::exit(4);
			a.Alloc(1);
		},
		testing::ExitedWithCode(1),
		"CUtlMemoryBlockAllocator<char,class CMemAllocAllocator>::AddPage: no space for allocation of 1");
}
