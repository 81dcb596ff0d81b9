/*
 * Checks a set of containers, memory pools and small helpers against hand-written results or a
 * brute-force answer. The tests share no fixture; the one piece of common state is the live count
 * in CountedItem, which has to be back at 0 when a test's containers are gone. Containers under
 * that count therefore sit in an inner scope, with the final check after it. Random input comes
 * from generators with fixed seeds, so a failing query number points to the same data on the next
 * run with the same library.
 */
#include "containers_counting.h"

#include <plinth0/arrayhelpers.h>
#include <plinth0/characterset.h>
#include <plinth0/utlatomicaddvector.h>
#include <plinth0/utlblockvector.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utllinkedlist.h>
#include <plinth0/utlmemoryblockallocator.h>
#include <plinth0/utlmemorypool.h>
#include <plinth0/utlreference.h>
#include <plinth0/utlscratchmemorypool.h>
#include <plinth0/vertexkdtree.h>

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

// ---- linked list

TEST(ContainersLinkedList, OrderReuseAndGrowthFromTwo)
{
	{
		CUtlLinkedList<CountedItem> list;
		// b is an index, not an address, so it stays usable when the third insert grows the
		// storage from 2 to 4 nodes.
		const auto b = list.AddToTail(CountedItem(2));
		list.AddToHead(CountedItem(1));
		EXPECT_EQ(list.NumAllocated(), 2);
		list.InsertAfter(b, CountedItem(4));
		EXPECT_EQ(list.NumAllocated(), 4);
		// The tail is 4 at this point, so 3 lands between 2 and 4 and the list reads 1, 2, 3, 4.
		list.InsertBefore(list.Tail(), CountedItem(3));
		std::vector<int> values;
		for (CountedItem& c : list)
		{
			EXPECT_TRUE(c.Intact());
			values.push_back(c.m_nValue);
		}
		EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4}));
		list.Remove(b);
		EXPECT_FALSE(list.IsValidIndex(b));
		EXPECT_EQ(list.AddToTail(CountedItem(5)), b); // freed slot reused
		values.clear();
		for (auto i = list.Tail(); i != list.InvalidIndex(); i = list.Previous(i))
			values.push_back(list[i].m_nValue);
		EXPECT_EQ(values, (std::vector<int>{5, 4, 3, 1}));
		// Four items were left after the removal and the reuse. A temporary that was not
		// destroyed, or a removed item that was, twice, would shift this count.
		EXPECT_EQ(CountedItem::s_nLive, 4);
	}
	EXPECT_EQ(CountedItem::s_nLive, 0);
}

TEST(ContainersLinkedList, HoldsAtMost32767Entries)
{
	CUtlLinkedList<int> list;
	for (int i = 0; i < 32767; ++i)
		list.AddToTail(i);
	EXPECT_EQ(list.Count(), 32767);
	EXPECT_EQ(list[list.Tail()], 32766);
	// Count drops to 32766, which leaves one free node for the next insert. The insert after that
	// finds none and must grow past the limit, which ends the process.
	list.Remove(list.Head());
	list.AddToTail(1); // reuses the freed node: no growth needed
	EXPECT_EQ(list.Count(), 32767);
	EXPECT_EXIT(list.AddToTail(2), testing::ExitedWithCode(1), "allocation count overflow");
}

// ---- block vector and block allocator

TEST(ContainersBlockVector, AddressesStayValidWhileGrowing)
{
	{
		// The inner scope ends the vector's life before the last check of the live count.
		CUtlBlockVector<CountedItem> v(64);
		EXPECT_EQ(v.ElementsPerPage(), 64);
		std::vector<const CountedItem*> addresses;
		for (int i = 0; i < 1000; ++i)
			addresses.push_back(&v[v.AddToTail(CountedItem(i))]);
		for (int i = 0; i < 1000; ++i)
		{
			// Addresses were taken while the vector was still growing, so a page moved by a later
			// insert would fail here.
			ASSERT_EQ(&v[i], addresses[i]);
			ASSERT_EQ(v[i].m_nValue, i);
			ASSERT_TRUE(v[i].Intact());
		}
		EXPECT_EQ(v.NumAllocated(), 1024); // doubling from 4
		// The last element fills the hole instead of the rest shifting down, so 999 moves to index
		// 0 and the order changes.
		v.FastRemove(0);
		EXPECT_EQ(v[0].m_nValue, 999);
		// Shrinking must destroy the elements past the tenth, which the live count confirms.
		v.SetCount(10);
		EXPECT_EQ(CountedItem::s_nLive, 10);
	}
	EXPECT_EQ(CountedItem::s_nLive, 0);
}

TEST(ContainersBlockVector, PageSizeRoundsUpToPowerOfTwo)
{
	CUtlBlockVector<int> v(100);
	EXPECT_EQ(v.ElementsPerPage(), 128);
	// 300 ints fill two pages of 128 and take 44 places in a third.
	for (int i = 0; i < 300; ++i)
		v.AddToTail(i);
	// elements 127 and 128 straddle a page boundary; 128 starts a new page
	EXPECT_EQ(&v[127] + 1, &v[126] + 2);
	EXPECT_EQ(v[128], 128);
}

// ---- memory pools

TEST(ContainersMemoryPool, FreedBlocksAreReused)
{
	// Blobs hold 4 blocks of 24 bytes and do not get larger, so six blocks need two blobs: 4 and
	// 2.
	CUtlMemoryPool pool(24, 4, CUtlMemoryPool::GROW_SLOW, 8, "test pool");
	std::vector<void*> blocks;
	for (int i = 0; i < 6; ++i)
	{
		void* p = pool.Alloc();
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
		// Writes the full 24 bytes, so anything the pool keeps inside a free block is overwritten
		// while the block is in use.
		std::memset(p, 0xAB, 24);
		blocks.push_back(p);
	}
	EXPECT_EQ(pool.Count(), 6);
	EXPECT_EQ(pool.BlobCount(), 2);
	EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), 6u);
	pool.Free(blocks[2]);
	pool.Free(blocks[4]);
	EXPECT_EQ(pool.Count(), 4);
	// Compared as a set because this test leaves the order of reuse open; HandOutOrder pins it
	// down.
	std::set<void*> reused{pool.Alloc(), pool.Alloc()};
	EXPECT_EQ(reused, (std::set<void*>{blocks[2], blocks[4]}));
	EXPECT_EQ(pool.BlobCount(), 2);
	EXPECT_TRUE(pool.IsAllocationWithinPool(blocks[5]));
	int outside = 0;
	EXPECT_FALSE(pool.IsAllocationWithinPool(&outside));
	// An address inside a block is refused; it has to be the start of one.
	EXPECT_FALSE(pool.IsAllocationWithinPool(static_cast<char*>(blocks[0]) + 1));
	pool.Clear();
	EXPECT_EQ(pool.Count(), 0);
	EXPECT_EQ(pool.BlobCount(), 0);
}

// Blocks of a blob come in address order, a freed block before any block not yet handed out, and a new blob is
// made only once both are used up; Clear starts over.
TEST(ContainersMemoryPool, HandOutOrder)
{
	// Blocks of 40 bytes, 4 to a blob, make a blob 160 bytes long, with blocks at offsets 0, 40,
	// 80 and 120.
	CUtlMemoryPool pool(40, 4, CUtlMemoryPool::GROW_SLOW, 8, "test pool");
	char* first[3];
	for (char*& p : first)
		p = static_cast<char*>(pool.Alloc());
	EXPECT_EQ(first[1], first[0] + 40);
	EXPECT_EQ(first[2], first[0] + 80);
	pool.Free(first[0]);
	pool.Free(first[2]);
	EXPECT_EQ(pool.Alloc(), first[2]); // last freed, first reused
	EXPECT_EQ(pool.Alloc(), first[0]);
	EXPECT_EQ(pool.Alloc(), first[0] + 120); // the blob's fourth block
	EXPECT_EQ(pool.BlobCount(), 1);
	char* pNext = static_cast<char*>(pool.Alloc());
	EXPECT_EQ(pool.BlobCount(), 2);
	// The first blob covers first[0] up to first[0] + 160, so the fifth live block must lie
	// outside it.
	EXPECT_FALSE(pNext >= first[0] && pNext < first[0] + 160);
	EXPECT_EQ(pool.Alloc(), pNext + 40);
	EXPECT_TRUE(pool.IsAllocationWithinPool(pNext + 120)); // not handed out yet, still the pool's
	// Three blocks taken, two returned, three taken again and two from the second blob leave 6 in
	// use, which is also the highest number reached.
	EXPECT_EQ(pool.Count(), 6);
	EXPECT_EQ(pool.PeakCount(), 6);
	pool.Clear();
	EXPECT_EQ(pool.Count(), 0);
	// Nothing is assumed about where the new blob lies, just that it is handed out from its start
	// again.
	char* pAfterClear = static_cast<char*>(pool.Alloc());
	ASSERT_NE(pAfterClear, nullptr);
	EXPECT_EQ(pool.BlobCount(), 1);
	EXPECT_EQ(pool.Alloc(), pAfterClear + 40);
	pool.Clear();
}

// A full single-blob pool gives null and still takes its blocks back.
TEST(ContainersMemoryPool, FullPoolWithoutGrowthReusesFreedBlocks)
{
	CUtlMemoryPool pool(16, 2, CUtlMemoryPool::GROW_NONE);
	void* a = pool.Alloc();
	void* b = pool.Alloc();
	ASSERT_TRUE(a && b);
	EXPECT_EQ(pool.Alloc(), nullptr);
	pool.Free(a);
	EXPECT_EQ(pool.Alloc(), a);
	EXPECT_EQ(pool.Alloc(), nullptr);
	EXPECT_EQ(pool.Count(), 2);
	pool.Clear();
}

TEST(ContainersMemoryPool, GrowModes)
{
	struct Case
	{
		int nGrowMode;
		int nAllocs;
		int nExpectedBlobs;
		bool bLastIsNull;
	};
	// 2 blocks per blob: slow 2,2,2,2; fast 2,4,8; none stops after the first blob
	for (const Case& c : {Case{CUtlMemoryPool::GROW_SLOW, 8, 4, false}, Case{CUtlMemoryPool::GROW_FAST, 8, 3, false},
			 Case{CUtlMemoryPool::GROW_NONE, 3, 1, true}})
	{
		CUtlMemoryPool pool(16, 2, c.nGrowMode);
		void* last = nullptr;
		// The last result alone is kept, since that is where the modes differ: with no growth the
		// third request on a blob of 2 gives null. With fast growth 2 + 4 = 6 blocks fall short of
		// 8, hence the third blob.
		for (int i = 0; i < c.nAllocs; ++i)
			last = pool.Alloc();
		EXPECT_EQ(pool.BlobCount(), c.nExpectedBlobs) << c.nGrowMode;
		EXPECT_EQ(last == nullptr, c.bLastIsNull) << c.nGrowMode;
		pool.Clear();
	}
}

TEST(ContainersScratchPool, AlignedBumpAllocation)
{
	CUtlScratchMemoryPool pool(256);
	char* a = static_cast<char*>(pool.AllocAligned(3, 1));
	char* b = static_cast<char*>(pool.AllocAligned(16, 16));
	char* c = static_cast<char*>(pool.AllocAligned(8, 8));
	ASSERT_TRUE(a && b && c);
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % 8, 0u);
	// Lower bounds are tested rather than exact offsets, because the padding depends on the page's
	// own address. Even with 15 bytes of padding the three requests end by byte 42, well inside
	// the 256-byte page.
	EXPECT_GE(b, a + 3);
	EXPECT_GE(c, b + 16);
	EXPECT_EQ(pool.PageCount(), 1);
	void* big = pool.AllocAligned(1000, 64); // own page
	ASSERT_NE(big, nullptr);
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
	std::memset(big, 0, 1000);
	// An alignment that is not a power of two is refused with null.
	EXPECT_EQ(pool.AllocAligned(8, 3), nullptr);
	pool.FreeAll();
	EXPECT_EQ(pool.PageCount(), 0);
}

// ---- id strings

TEST(ContainersIntString, HashMatchesHandComputedValues)
{
	// Expected values worked out with an independent MurmurHash2 script.
	struct Case
	{
		std::vector<int> ids;
		uint32 hash;
	};
	const Case cases[] = {
		{{}, 0xB9FCFE96u},
		{{1, 2, 3}, 0x702B9DC9u},
		{{1, 2, 3, 4, 5, 6, 7, 8}, 0x2DB030C0u},
		{{-5}, 0x2AA82A95u},
	};
	for (const Case& c : cases)
	{
		// Six ids are held inline, so the list of eight also checks the hash over ids kept in two
		// places.
		CUtlIntString<int, 6> s;
		for (int id : c.ids)
			s.AddToTail(id);
		EXPECT_EQ(s.Hash(), c.hash) << c.ids.size();
	}
}

TEST(ContainersIntString, InlineThenOverflowEqualityCopyAndText)
{
	CUtlIntString<int, 6> a;
	for (int i = 1; i <= 8; ++i)
		a.AddToTail(i);
	EXPECT_EQ(a.InlineCount(), 6);
	EXPECT_EQ(a.Overflow().Count(), 2);
	// Indexing runs on from the inline ids into the overflow: index 7 is the second overflow
	// entry.
	EXPECT_EQ(a[7], 8);
	CUtlIntString<int, 6> b;
	b.CopyFrom(a);
	EXPECT_TRUE(a == b);
	EXPECT_EQ(b.Overflow().Count(), b.Overflow().Count());
	b.RemoveFromTail();
	EXPECT_FALSE(a == b);
	// The counts match again at 8, so the comparison must look at the overflow to see 9 against 8.
	b.AddToTail(9);
	EXPECT_FALSE(a == b);

	char text[64];
	ASSERT_TRUE(a.Format(text, sizeof(text)));
	EXPECT_STREQ(text, "1.2.3.4.5.6.7.8");
	char small[4];
	// The text needs 16 bytes with its terminator, so 4 bytes are too few and the call reports
	// failure.
	EXPECT_FALSE(a.Format(small, sizeof(small)));
	CUtlIntString<int, 6> parsed;
	ASSERT_TRUE(parsed.Parse("1.2.3.4.5.6.7.8"));
	EXPECT_TRUE(parsed == a);
	for (const char* bad : {"1..2", "1.", ".1", "x", "1.2a"})
	{
		// The object still holds eight ids when the first bad text is tried, so a failed parse
		// must drop both old ids and those read before the error, such as the 1 in "1.2a".
		EXPECT_FALSE(parsed.Parse(bad)) << bad;
		EXPECT_EQ(parsed.Count(), 0) << bad;
	}
	CUtlIntString<int, 6> empty;
	empty.RemoveFromTail(); // nothing to remove
	EXPECT_EQ(empty.Count(), 0);
}

// ---- weak references

namespace
{
// Has no destructor of its own: references to a dying object are cleared as its list member is
// destroyed.
struct Target
{
	CUtlReferenceList<Target> m_References;
	CUtlReferenceList<Target>* GetReferenceList() { return &m_References; }
};
} // namespace

TEST(ContainersReference, ClearedWhenTargetDies)
{
	auto* pTarget = new Target;
	CUtlReference<Target> r1(pTarget);
	CUtlReference<Target> r3;
	{
		CUtlReference<Target> r2(r1);
		r3 = pTarget;
		// r1, the copy r2 and the assigned r3 are linked separately, though they name the same
		// object.
		EXPECT_EQ(pTarget->m_References.Count(), 3);
	}
	EXPECT_EQ(pTarget->m_References.Count(), 2); // r2 unlinked itself
	// references inside a block vector keep their addresses, so the list stays intact while it grows
	CUtlBlockVector<CUtlReference<Target>> refs(64);
	for (int i = 0; i < 200; ++i)
		refs[refs.AddToTail()] = pTarget;
	// r1 and r3 plus the 200 in the vector.
	EXPECT_EQ(pTarget->m_References.Count(), 202);
	// The references outlive the object here, so their own destructors run later with nothing left
	// to unlink from.
	delete pTarget;
	EXPECT_EQ(r1.Get(), nullptr);
	EXPECT_EQ(r3.Get(), nullptr);
	for (int i = 0; i < refs.Count(); ++i)
		ASSERT_EQ(refs[i].Get(), nullptr);
}

// ---- atomic add vector

TEST(ContainersAtomicAddVector, ConcurrentAddsLandOnceEach)
{
	CUtlAtomicAddVector<int> v(1000);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
			[&v, t]
			{
				// Thread t adds the 500 values from t * 500 up, so the ranges do not overlap:
				// thread 3 adds 1500 to 1999.
				for (int i = 0; i < 500; ++i)
					v.AddToTail(t * 500 + i);
			});
	for (std::thread& th : threads)
		th.join();
	ASSERT_EQ(v.Count(), 2000);
	std::vector<int> all;
	for (int i = 0; i < v.Count(); ++i)
		all.push_back(v[i]);
	// The threads interleave freely, so order says nothing. Sorted, the values must be 0 to 1999,
	// and a lost or doubled entry shifts the run.
	std::sort(all.begin(), all.end());
	for (int i = 0; i < 2000; ++i)
		ASSERT_EQ(all[i], i);
}

// ---- k-d tree

TEST(ContainersVertexKDTree, BoxQueryMatchesBruteForce)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
	const int nRows = 2000, nStride = 5; // rows carry two extra floats after the point
	std::vector<float> rows(nRows * nStride);
	for (int i = 0; i < nRows; ++i)
	{
		// The extra floats are 1e9, far outside the boxes, so a tree that mistook one for a
		// coordinate would miss points.
		for (int k = 0; k < nStride; ++k)
			rows[i * nStride + k] = k < 3 ? std::round(coord(rng) * 2.0f) / 2.0f : 1e9f; // many duplicates
	}
	std::vector<int> subset;
	for (int i = 0; i < nRows; i += 3)
		subset.push_back(i);
	for (bool bSubset : {false, true})
	{
		CVertexKDTree tree;
		// A null subset with count 0 means that the tree takes all rows.
		tree.BuildMidpoint(rows.data(), nRows, nStride, bSubset ? subset.data() : nullptr,
			bSubset ? static_cast<int>(subset.size()) : 0);
		for (int q = 0; q < 50; ++q)
		{
			float lo[3], hi[3];
			for (int a = 0; a < 3; ++a)
			{
				// Box sides fall on the same half-unit grid as the points, so many points lie
				// exactly on a side and test that the bounds are inclusive. y may be negative,
				// hence the min and max.
				const float x = std::round(coord(rng) * 2.0f) / 2.0f, y = std::round(coord(rng)) / 2.0f;
				lo[a] = std::min(x, x + y);
				hi[a] = std::max(x, x + y);
			}
			std::vector<int> expected;
			// Records the row number, not the position within the subset, so the tree must return
			// row numbers in both modes.
			auto consider = [&](int r)
			{
				const float* p = &rows[r * nStride];
				if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2])
					expected.push_back(r);
			};
			if (bSubset)
				std::for_each(subset.begin(), subset.end(), consider);
			else
				for (int r = 0; r < nRows; ++r)
					consider(r);
			CUtlVector<int> found;
			found.AddToTail(-1); // cleared by the query
			tree.FindVertsInBox(lo, hi, found);
			std::vector<int> got(found.begin(), found.end());
			// The tree may return rows in another order, while expected is already ascending.
			std::sort(got.begin(), got.end());
			ASSERT_EQ(got, expected) << "query " << q << (bSubset ? " subset" : "");
		}
	}
}

// Points with a NaN coordinate lie in no box, whether they come first (the split cannot break their node up) or
// among ordinary points (a box holding a whole node must still leave them out).
TEST(ContainersVertexKDTree, NaNPointsLieInNoBox)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nNaNEvery; // every n-th row has a NaN coordinate
		bool m_bFirstIsNaN;
		int m_nAxis; // the coordinate that is NaN, or 3 for all three
	};
	const Case_t cases[] = {
		{"first row NaN, most rows NaN", 1, true, 3},
		{"first row NaN, every other row", 2, true, 1},
		{"ordinary first row, every third row NaN in x", 3, false, 0},
		{"ordinary first row, a few rows NaN in z", 17, false, 2},
	};
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		const int nRows = 3000;
		std::vector<float> rows(nRows * 3);
		for (int i = 0; i < nRows; ++i)
		{
			// A step of 1 is special: 9 rows in 10 are NaN, and rows such as 10 and 20 stay
			// ordinary. For other steps the multiples are NaN, for example 3, 6 and 9, and row 0
			// follows its own flag.
			const bool bNaN = (i == 0 && c.m_bFirstIsNaN) || (i > 0 && i % c.m_nNaNEvery == 0 && c.m_nNaNEvery > 1) ||
				(c.m_nNaNEvery == 1 && i % 10 != 0);
			for (int a = 0; a < 3; ++a)
				rows[i * 3 + a] = bNaN && (c.m_nAxis == 3 || c.m_nAxis == a) ? nan : std::round(coord(rng));
		}
		CVertexKDTree tree;
		tree.BuildMidpoint(rows.data(), nRows, 3);
		for (int q = 0; q < 40; ++q)
		{
			float lo[3], hi[3];
			for (int a = 0; a < 3; ++a)
			{
				// Query 0 runs from -100 to at least 90 on each axis and so holds all ordinary
				// points. Later boxes have a side of 0 to 5, so lo never exceeds hi.
				const float x = coord(rng), y = q == 0 ? 100.0f : std::fabs(coord(rng)) / 2.0f;
				lo[a] = q == 0 ? -100.0f : x;
				hi[a] = x + y;
			}
			std::vector<int> expected;
			for (int r = 0; r < nRows; ++r)
			{
				const float* p = &rows[r * 3];
				// A comparison with NaN is false, so this test leaves such rows out without asking
				// for NaN.
				if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2])
					expected.push_back(r);
			}
			CUtlVector<int> found;
			tree.FindVertsInBox(lo, hi, found);
			std::vector<int> got(found.begin(), found.end());
			std::sort(got.begin(), got.end());
			ASSERT_EQ(got, expected) << "query " << q;
		}
	}
}

TEST(ContainersVertexKDTree, EmptyAndPointBoxes)
{
	CVertexKDTree tree;
	CUtlVector<int> found;
	const float zero[3] = {0, 0, 0};
	// A query before any build must give an empty result.
	tree.FindVertsInBox(zero, zero, found);
	EXPECT_EQ(found.Count(), 0);
	const float rows[] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
	tree.BuildMidpoint(rows, 3, 3);
	const float p[3] = {1, 2, 3};
	tree.FindVertsInBox(p, p, found); // closed box: a point box finds the points on it
	std::vector<int> got(found.begin(), found.end());
	std::sort(got.begin(), got.end());
	// Rows 0 and 1 are the same point and must both be reported.
	EXPECT_EQ(got, (std::vector<int>{0, 1}));
}

// ---- small helpers

TEST(ContainersHelpers, CallForEachArrayElementRunsOncePerElement)
{
	struct Edge
	{
		float m_flValue;
		int m_nType;
		int m_nVisits;
		int m_nPad;
	};
	static_assert(sizeof(Edge) == 16);
	// The third element is not covered by the count of 2 and shows whether the loop runs too far.
	Edge edges[3] = {};
	CallForEachArrayElement(edges, sizeof(Edge), 2,
		[](void* p)
		{
			Edge* e = static_cast<Edge*>(p);
			e->m_flValue = 0.5f;
			++e->m_nVisits;
		});
	EXPECT_EQ(edges[0].m_nVisits, 1);
	EXPECT_EQ(edges[1].m_nVisits, 1);
	EXPECT_EQ(edges[1].m_flValue, 0.5f);
	EXPECT_EQ(edges[2].m_nVisits, 0);
}

TEST(ContainersHelpers, CharacterSetBuild)
{
	characterset_t set;
	CharacterSetBuild(&set, "{}()':");
	int members = 0;
	// Goes through all 256 byte values, so stray members would raise the count above the six
	// characters given.
	for (int c = 0; c < 256; ++c)
		members += IN_CHARACTERSET(set, static_cast<char>(c)) ? 1 : 0;
	EXPECT_EQ(members, 6);
	EXPECT_TRUE(IN_CHARACTERSET(set, '\''));
	EXPECT_FALSE(IN_CHARACTERSET(set, 'a'));
	CharacterSetBuild(&set, " \t\n\r");
	EXPECT_TRUE(IN_CHARACTERSET(set, '\t'));
	EXPECT_FALSE(IN_CHARACTERSET(set, '{')); // rebuilt from scratch
	// Where char is signed this byte is -23, so the lookup must treat it as 233 and not as a
	// negative index.
	const char high[] = {static_cast<char>(0xE9), 0};
	CharacterSetBuild(&set, high);
	EXPECT_TRUE(IN_CHARACTERSET(set, static_cast<char>(0xE9)));
}
