// The process allocator keeps the most recently freed large block for the next request of about its size.
#include <plinth0/memalloc.h>
#include <plinth0/memallockeptblock.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr std::size_t MiB = std::size_t(1) << 20;

class ProcessAllocatorLargeBlocks : public testing::Test
{
protected:
	// Every case starts and ends with nothing kept, whatever ran before.
	void SetUp() override { MemAlloc_ReleaseKeptBlock(); }
	void TearDown() override { MemAlloc_ReleaseKeptBlock(); }
};
} // namespace

TEST_F(ProcessAllocatorLargeBlocks, AFreedBlockServesTheNextRequestOfItsSize)
{
	unsigned char* first = static_cast<unsigned char*>(g_pMemAlloc->Alloc(40 * MiB));
	std::memset(first, 0x5A, 40 * MiB);
	g_pMemAlloc->Free(first);

	unsigned char* second = static_cast<unsigned char*>(g_pMemAlloc->Alloc(40 * MiB));
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(MemAlloc_ReleaseKeptBlock(), 0u) << "the request took the kept block";
	// The whole request is usable (and, in the sanitizer build, no longer poisoned).
	std::memset(second, 0xA5, 40 * MiB);
	EXPECT_EQ(second[0], 0xA5);
	EXPECT_EQ(second[40 * MiB - 1], 0xA5);
	EXPECT_GE(g_pMemAlloc->GetSize(second), 40 * MiB);
	g_pMemAlloc->Free(second);

	const std::size_t kept = MemAlloc_ReleaseKeptBlock();
	EXPECT_GE(kept, 40 * MiB) << "freeing it kept it again";
	EXPECT_EQ(MemAlloc_ReleaseKeptBlock(), 0u) << "released once";
}

TEST_F(ProcessAllocatorLargeBlocks, OnlyRequestsTheKeptBlockFitsWithLittleToSpareTakeIt)
{
	struct Case_t
	{
		std::size_t m_nRequest;
		bool m_bTaken;
	};
	// The kept block is 64 MiB: a request takes it when it fits and leaves no more than a quarter unused.
	const Case_t cases[] = {
		{64 * MiB, true},
		{48 * MiB + 4096, true},
		{40 * MiB, false},
		{65 * MiB, false},
		{MiB, false},
	};
	for (const Case_t& c : cases)
	{
		g_pMemAlloc->Free(g_pMemAlloc->Alloc(64 * MiB));
		void* p = g_pMemAlloc->Alloc(c.m_nRequest);
		ASSERT_NE(p, nullptr);
		const bool bTaken = MemAlloc_ReleaseKeptBlock() == 0;
		EXPECT_EQ(bTaken, c.m_bTaken) << c.m_nRequest;
		EXPECT_GE(g_pMemAlloc->GetSize(p), c.m_nRequest);
		g_pMemAlloc->Free(p);
		MemAlloc_ReleaseKeptBlock();
	}
}

TEST_F(ProcessAllocatorLargeBlocks, BlocksOutsideTheKeptRangeGoBackToTheSystem)
{
	// 16 MiB comes from the heap, which keeps its own free space; 300 MiB is more than is worth holding on to.
	for (const std::size_t size : {16 * MiB, 300 * MiB})
	{
		g_pMemAlloc->Free(g_pMemAlloc->Alloc(size));
		EXPECT_EQ(MemAlloc_ReleaseKeptBlock(), 0u) << size;
	}
}

TEST_F(ProcessAllocatorLargeBlocks, OnlyTheLastFreedBlockIsKept)
{
	void* a = g_pMemAlloc->Alloc(40 * MiB);
	void* b = g_pMemAlloc->Alloc(50 * MiB);
	g_pMemAlloc->Free(a);
	g_pMemAlloc->Free(b);
	const std::size_t kept = MemAlloc_ReleaseKeptBlock();
	EXPECT_GE(kept, 50 * MiB);
	EXPECT_LT(kept, 64 * MiB);
	EXPECT_EQ(MemAlloc_ReleaseKeptBlock(), 0u) << "the earlier block was not kept beside it";
}
