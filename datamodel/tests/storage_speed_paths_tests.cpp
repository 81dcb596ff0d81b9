// The data model's fast paths: the id map, the attribute block allocator, the file element set, symbol shortcuts,
// batched element ids and the order-safe teardown.
#include "dmtestfixture.h"

#include <datamodel/dmblockallocator.h>
#include <datamodel/dmfilerecord.h>

#include <plinth0/uniformrandomstream.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

TEST_F(DataModelTest, IdMapFindsEveryElementThroughRemovalsInAnyOrder)
{
	// Enough elements to grow the map several times; ids chosen so that many share low hash bits is not possible to
	// force, so removal order is shuffled instead to exercise the probe-run repair from every position.
	constexpr int COUNT = 5000;
	std::vector<DmElementHandle_t> handles;
	std::vector<DmElementId_t> ids;
	for (int i = 0; i < COUNT; ++i)
	{
		handles.push_back(g_pDataModel->CreateElement("DmElement", "e"));
		ids.push_back(g_pDataModel->GetElementId(handles.back()));
	}
	std::vector<int> order(COUNT);
	for (int i = 0; i < COUNT; ++i)
		order[i] = i;
	CUniformRandomStreamImpl random(7);
	for (int i = COUNT - 1; i > 0; --i)
		std::swap(order[i], order[random.RandomInt(0, i)]);
	std::vector<bool> removed(COUNT, false);
	for (int step = 0; step < COUNT; ++step)
	{
		const int victim = order[step];
		g_pDataModel->DestroyElement(handles[victim]);
		removed[victim] = true;
		if (step % 499 != 0)
			continue;
		for (int i = 0; i < COUNT; ++i)
			ASSERT_EQ(g_pDataModel->FindElementHandle(ids[i]), removed[i] ? DMELEMENT_HANDLE_INVALID : handles[i])
				<< "after " << step << " removals, element " << i;
	}
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), 0);
}

TEST_F(DataModelTest, CreatedIdsAreDistinctVersionFourIds)
{
	std::set<std::string> seen;
	for (int i = 0; i < 3000; ++i) // more than one batch of ids
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "e");
		const DmElementId_t& id = g_pDataModel->GetElementId(h);
		EXPECT_EQ(id.m_Value[6] & 0xF0, 0x40);
		EXPECT_EQ(id.m_Value[8] & 0xC0, 0x80);
		EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<const char*>(id.m_Value), 16)).second);
	}
}

TEST(DmBlockAllocator, ReusesFreedBlocksAndRestartsInOrderWhenEmpty)
{
	CDmBlockAllocator pool(40, 4);
	void* a = pool.Alloc();
	void* b = pool.Alloc();
	void* c = pool.Alloc();
	EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 48); // rounded up to the block alignment
	EXPECT_EQ(pool.Count(), 3);
	pool.Free(b);
	EXPECT_EQ(pool.Alloc(), b); // a freed block comes back first
	// More than one slab.
	std::vector<void*> more;
	for (int i = 0; i < 6; ++i)
		more.push_back(pool.Alloc());
	EXPECT_EQ(pool.Count(), 9);
	for (void* p : more)
		EXPECT_TRUE(pool.Owns(p));
	int local = 0;
	EXPECT_FALSE(pool.Owns(&local));
	const size_t memory = pool.MemoryUsed();
	pool.Free(a);
	pool.Free(b);
	pool.Free(c);
	for (void* p : more)
		pool.Free(p);
	EXPECT_EQ(pool.Count(), 0);
	// Emptied: carving starts again at the first block, and no memory was given back or added.
	EXPECT_EQ(pool.Alloc(), a);
	EXPECT_EQ(pool.Alloc(), static_cast<char*>(a) + 48);
	EXPECT_EQ(pool.MemoryUsed(), memory);
}

// Blocks freed in any order come back lowest first, also across slabs, so that what is made after a scattered
// destruction lies in memory in the order it is made.
TEST(DmBlockAllocator, HandsOutTheLowestFreeBlockWhateverTheOrderOfFreeing)
{
	CDmBlockAllocator pool(40, 4);
	std::vector<char*> blocks;
	for (int i = 0; i < 12; ++i)
		blocks.push_back(static_cast<char*>(pool.Alloc()));
	// Three slabs of four: within each the blocks follow each other.
	for (int i = 0; i < 12; ++i)
	{
		if (i % 4 != 0)
		{
			EXPECT_EQ(blocks[i] - blocks[i - 1], 48);
		}
	}
	const int freed[] = {9, 2, 6, 0, 11, 5};
	for (const int i : freed)
		pool.Free(blocks[i]);
	EXPECT_EQ(pool.Count(), 6);
	for (const int i : {0, 2, 5, 6, 9, 11})
		EXPECT_EQ(pool.Alloc(), blocks[i]);
	EXPECT_EQ(pool.Count(), 12);
	const size_t memory = pool.MemoryUsed();
	// Every slab full again: the next block comes from a new slab.
	char* pNext = static_cast<char*>(pool.Alloc());
	EXPECT_EQ(pool.MemoryUsed(), memory + 4u * 48u);
	for (char* p : blocks)
		EXPECT_NE(p, pNext);
	EXPECT_TRUE(pool.Owns(pNext));
	// A block of an earlier slab freed now comes before the rest of the new slab.
	pool.Free(blocks[7]);
	EXPECT_EQ(pool.Alloc(), blocks[7]);
	EXPECT_EQ(pool.Alloc(), pNext + 48);
}

// With more slabs than one word of the slabs-with-room bits holds: a block freed in any of them is found, lowest
// slab first, past every full slab between, and a new slab is made only when all are full.
TEST(DmBlockAllocator, FindsTheLowestSlabWithRoomAmongManyFullOnes)
{
	CDmBlockAllocator pool(40, 2);
	constexpr int SLABS = 200;
	std::vector<char*> blocks;
	for (int i = 0; i < 2 * SLABS; ++i)
		blocks.push_back(static_cast<char*>(pool.Alloc()));
	const size_t memory = pool.MemoryUsed();
	// Blocks of slabs 199, 5, 130, 64 and 63 (the last two either side of a word's boundary), freed out of order.
	const int freed[] = {2 * 199 + 1, 2 * 5, 2 * 130 + 1, 2 * 64, 2 * 63 + 1};
	for (const int i : freed)
		pool.Free(blocks[i]);
	for (const int i : {2 * 5, 2 * 63 + 1, 2 * 64, 2 * 130 + 1, 2 * 199 + 1})
		EXPECT_EQ(pool.Alloc(), blocks[i]) << i;
	EXPECT_EQ(pool.MemoryUsed(), memory);
	// A block of an early slab freed after a late one: the early one still comes first, the late one next.
	pool.Free(blocks[2 * 150]);
	pool.Free(blocks[2 * 3 + 1]);
	EXPECT_EQ(pool.Alloc(), blocks[2 * 3 + 1]);
	EXPECT_EQ(pool.Alloc(), blocks[2 * 150]);
	// All full: a new slab.
	char* pNext = static_cast<char*>(pool.Alloc());
	EXPECT_EQ(pool.MemoryUsed(), memory + 2u * 48u);
	EXPECT_TRUE(std::find(blocks.begin(), blocks.end(), pNext) == blocks.end());
	EXPECT_EQ(pool.Count(), 2 * SLABS + 1);
}

// Blocks of a size with an odd part other than one, in slabs that are not a power of two of blocks: every block is
// found again when freed, and each comes back exactly once.
TEST(DmBlockAllocator, FreesEveryBlockOfAnOddSizeToItsOwnPlace)
{
	CDmBlockAllocator pool(200, 70, 8);
	std::vector<void*> blocks;
	for (int i = 0; i < 150; ++i)
		blocks.push_back(pool.Alloc());
	for (int i = 1; i < 150; i += 2)
		pool.Free(blocks[i]);
	for (int i = 1; i < 150; i += 2)
		EXPECT_EQ(pool.Alloc(), blocks[i]);
	for (void* p : blocks)
		pool.Free(p);
	EXPECT_EQ(pool.Count(), 0);
	EXPECT_EQ(pool.Alloc(), blocks[0]);
}

TEST(DmElementHandleSet, ReserveKeepsEveryHandleFindable)
{
	CDmElementHandleHashSet set;
	set.Reserve(1000);
	const int slots = set.SlotCount();
	EXPECT_GE(slots * 3, 1001 * 4);
	// Neighbouring indices and the same index under other serials.
	for (uint32 i = 0; i < 1000; ++i)
		EXPECT_TRUE(set.Insert(static_cast<DmElementHandle_t>(i | ((i % 3) << 23))));
	EXPECT_EQ(set.SlotCount(), slots); // no growth after the reservation
	EXPECT_FALSE(set.Insert(static_cast<DmElementHandle_t>(5 | (2u << 23))));
	EXPECT_FALSE(set.Contains(static_cast<DmElementHandle_t>(5 | (1u << 23))));
	for (uint32 i = 0; i < 1000; i += 2)
		EXPECT_TRUE(set.Remove(static_cast<DmElementHandle_t>(i | ((i % 3) << 23))));
	for (uint32 i = 0; i < 1000; ++i)
		EXPECT_EQ(set.Contains(static_cast<DmElementHandle_t>(i | ((i % 3) << 23))), (i % 2) == 1) << i;
	EXPECT_EQ(set.Count(), 500);
}

TEST(DmElementHandleSet, RemovalKeepsTheRestFindableInEveryOrder)
{
	// A file's handles are neighbouring indices, so they fill one long run of slots; handles of other serials share
	// home slots with them. Each order empties the set in its own way.
	constexpr uint32 N = 3000;
	auto handle = [](uint32 i) { return static_cast<DmElementHandle_t>((i / 2) | ((i % 2) << 23)); };
	struct Order_t
	{
		const char* what;
		std::vector<uint32> order;
	};
	std::vector<Order_t> orders(3);
	orders[0].what = "ascending";
	orders[1].what = "descending";
	orders[2].what = "strided";
	for (uint32 i = 0; i < N; ++i)
	{
		orders[0].order.push_back(i);
		orders[1].order.push_back(N - 1 - i);
		orders[2].order.push_back((i * 7919u) % N);
	}
	for (const Order_t& o : orders)
	{
		CDmElementHandleHashSet set;
		for (uint32 i = 0; i < N; ++i)
			ASSERT_TRUE(set.Insert(handle(i)));
		std::vector<bool> removed(N, false);
		for (uint32 k = 0; k < N; ++k)
		{
			const uint32 i = o.order[k];
			ASSERT_TRUE(set.Remove(handle(i))) << o.what << " " << i;
			EXPECT_FALSE(set.Remove(handle(i))) << o.what << " " << i;
			removed[i] = true;
			if (k % 97 == 0 || k + 1 == N)
			{
				for (uint32 j = 0; j < N; ++j)
					ASSERT_EQ(set.Contains(handle(j)), !removed[j]) << o.what << " after " << k << ": " << j;
			}
		}
		EXPECT_EQ(set.Count(), 0) << o.what;
		CUtlVector<DmElementHandle_t> left;
		set.CopyTo(left);
		EXPECT_EQ(left.Count(), 0) << o.what;
	}
}

TEST(DmElementHandleSet, ChurnReusesRemovedSlotsWithoutGrowing)
{
	CDmElementHandleHashSet set;
	set.Reserve(64);
	const int slots = set.SlotCount();
	// Elements of a file come and go (undo, reloads): the set stays at the size its largest content needs.
	for (uint32 round = 0; round < 200; ++round)
	{
		for (uint32 i = 0; i < 64; ++i)
			ASSERT_TRUE(set.Insert(static_cast<DmElementHandle_t>(round * 64 + i)));
		for (uint32 i = 0; i < 64; i += 2)
			ASSERT_TRUE(set.Remove(static_cast<DmElementHandle_t>(round * 64 + i)));
		for (uint32 i = 1; i < 64; i += 2)
			ASSERT_TRUE(set.Remove(static_cast<DmElementHandle_t>(round * 64 + i)));
		ASSERT_EQ(set.Count(), 0);
	}
	EXPECT_EQ(set.SlotCount(), slots);
	// The removed-slot mark is no handle of its own.
	EXPECT_FALSE(set.Insert(static_cast<DmElementHandle_t>(0xFFFFFFFEu)));
	EXPECT_FALSE(set.Contains(static_cast<DmElementHandle_t>(0xFFFFFFFEu)));
	set.Insert(static_cast<DmElementHandle_t>(5));
	set.Insert(static_cast<DmElementHandle_t>(6));
	set.Remove(static_cast<DmElementHandle_t>(5));
	EXPECT_FALSE(set.Remove(static_cast<DmElementHandle_t>(0xFFFFFFFEu)));
	EXPECT_TRUE(set.Contains(static_cast<DmElementHandle_t>(6)));
	EXPECT_EQ(set.Count(), 1);
}

TEST_F(DataModelTest, SymbolShortcutsGiveTheInternedSymbol)
{
	// The same address with other bytes must not come back as the old symbol.
	char text[16];
	std::strcpy(text, "alpha_text");
	const CUtlSymbolLarge first = g_pDataModel->GetSymbol(text);
	EXPECT_EQ(g_pDataModel->GetSymbol(text), first);
	std::strcpy(text, "beta_text");
	const CUtlSymbolLarge second = g_pDataModel->GetSymbol(text);
	EXPECT_STREQ(second.String(), "beta_text");
	EXPECT_FALSE(second == first);
	EXPECT_EQ(GetDmElementTypeSymbolMap().AddString("beta_text"), second);

	// Elements made from symbols hold exactly those symbols, and the shortcut ends with the call.
	const CUtlSymbolLarge type = g_pDataModel->GetSymbol("DmElement");
	const CUtlSymbolLarge name = g_pDataModel->GetSymbol("made_from_symbols");
	CDmElement* pElement = Element(g_pDataModel->CreateElement(type, name, DMFILEID_INVALID, nullptr));
	ASSERT_NE(pElement, nullptr);
	EXPECT_EQ(pElement->GetType(), type);
	EXPECT_EQ(pElement->GetValue<CUtlSymbolLarge>("name"), name);
	CDmAttribute* pAttr = pElement->CreateAttribute(g_pDataModel->GetSymbol("weight"), AT_FLOAT);
	ASSERT_NE(pAttr, nullptr);
	EXPECT_EQ(pElement->FindAttribute(g_pDataModel->GetSymbol("weight")), pAttr);
	EXPECT_EQ(pElement->FindAttribute("weight"), pAttr);
	EXPECT_EQ(pElement->FindAttribute(CUtlSymbolLarge()), nullptr);
	EXPECT_EQ(pElement->FindAttribute(g_pDataModel->GetSymbol("Weight")), nullptr); // names are case-sensitive
}

namespace
{
// Records whether it was asked to destroy anything.
class CCountingFactory : public CDmElementFactoryDefault
{
public:
	void Destroy(DmElementHandle_t handle) override
	{
		++m_nDestroyed;
		CDmElementFactoryDefault::Destroy(handle);
	}
	int m_nDestroyed = 0;
};
} // namespace

TEST(DataModelTeardown, LeftoverElementsAreDeletedWithoutTheirFactory)
{
	CDataModel* pPrevious = g_pDataModel;
	auto pModel = std::make_unique<CDataModel>();
	g_pDataModel = pModel.get();
	pModel->SetUndoEnabled(false);
	auto pFactory = std::make_unique<CCountingFactory>();
	pModel->SetDefaultElementFactory(pFactory.get(), true);
	const DmElementHandle_t a = pModel->CreateElement("SomeUnregisteredType", "a");
	pModel->CreateElement("SomeUnregisteredType", "left over");
	ASSERT_NE(pModel->GetElement(a), nullptr);
	// While the model lives, destruction goes through the factory.
	pModel->DestroyElement(a);
	EXPECT_EQ(pFactory->m_nDestroyed, 1);
	// Static teardown may destroy the factory first; the model must not call it afterwards (ASan reports a use of
	// the freed factory if it does).
	pFactory.reset();
	{
		CLogCapture quiet;
		pModel.reset();
	}
	g_pDataModel = pPrevious;
}
