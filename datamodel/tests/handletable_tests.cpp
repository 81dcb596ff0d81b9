#include <datamodel/dmhandletable.h>

#include <gtest/gtest.h>

TEST(HandleTable, FreedHandleNeverMatchesItsSlotAgain)
{
	CDmHandleTable table(23, 255, "test");
	int object = 0;
	const uint32 a = table.Allocate();
	table.SetPointer(a, &object);
	table.Free(a);
	const uint32 b = table.Allocate();
	EXPECT_EQ(a & 0x7FFFFF, b & 0x7FFFFF); // same slot, reused
	EXPECT_EQ(1u, b >> 23);                // next serial
	EXPECT_FALSE(table.IsValid(a));
	EXPECT_EQ(nullptr, table.Lookup(a));
	table.SetPointer(b, &object);
	EXPECT_EQ(&object, table.Lookup(b));
}

TEST(HandleTable, FreedSlotsAreReusedOldestFirst)
{
	CDmHandleTable table(23, 255, "test");
	const uint32 h0 = table.Allocate();
	const uint32 h1 = table.Allocate();
	const uint32 h2 = table.Allocate();
	table.Free(h2);
	table.Free(h0);
	table.Free(h1);
	EXPECT_EQ(2u, table.Allocate() & 0x7FFFFF);
	EXPECT_EQ(0u, table.Allocate() & 0x7FFFFF);
	EXPECT_EQ(1u, table.Allocate() & 0x7FFFFF);
}

TEST(HandleTable, SlotRetiresAfterReuseLimit)
{
	CDmHandleTable table(23, 255, "test");
	uint32 h = table.Allocate();
	for (int i = 0; i < 254; ++i)
	{
		table.Free(h);
		h = table.Allocate();
		ASSERT_EQ(0u, h & 0x7FFFFF) << "round " << i;
	}
	EXPECT_EQ(254u, h >> 23);
	table.Free(h); // 255th free: serial 255 reaches the limit
	const uint32 next = table.Allocate();
	EXPECT_EQ(1u, next & 0x7FFFFF);
	EXPECT_EQ(2, table.EntryCount());
}

TEST(HandleTable, FullTableRefusesWithoutAppending)
{
	CDmHandleTable table(3, 255, "small table");
	for (int i = 0; i < 8; ++i)
		ASSERT_NE(CDmHandleTable::INVALID, table.Allocate());
	EXPECT_EQ(CDmHandleTable::INVALID, table.Allocate());
	EXPECT_EQ(8, table.EntryCount());
	EXPECT_EQ(8, table.LiveCount());
}

TEST(HandleTable, HiddenEntriesKeepTheirPointer)
{
	CDmHandleTable table(23, 255, "test");
	int object = 0;
	const uint32 h = table.Allocate();
	table.SetPointer(h, &object);
	EXPECT_TRUE(table.MarkInvalid(h));
	EXPECT_EQ(0, table.LiveCount());
	EXPECT_EQ(nullptr, table.Lookup(h));
	EXPECT_TRUE(table.IsHidden(h));
	EXPECT_TRUE(table.MarkValid(h));
	EXPECT_EQ(&object, table.Lookup(h));
	EXPECT_EQ(1, table.LiveCount());
}

// An entry keeps the serial, the not-live bit and the pointer in one word: every serial a slot can reach, with the
// entry live or hidden, must give back exactly the pointer and state it was given, for each table shape in use.
TEST(HandleTable, EveryReachableSerialKeepsPointerAndState)
{
	struct Shape_t
	{
		int m_nIndexBits;
		uint32 m_nReuseLimit;
	};
	const Shape_t shapes[] = {{23, 255}, {20, 2047}, {3, 255}};
	for (const Shape_t& shape : shapes)
	{
		CDmHandleTable table(shape.m_nIndexBits, shape.m_nReuseLimit, "test");
		const uint32 indexMask = (1u << shape.m_nIndexBits) - 1u;
		// A neighbour whose entry must not be disturbed by the other slot's changes.
		long neighbour = 0;
		const uint32 hNeighbour = table.Allocate();
		table.SetPointer(hNeighbour, &neighbour);
		long objects[2] = {0, 0};
		uint32 h = table.Allocate();
		const uint32 index = h & indexMask;
		for (uint32 serial = 0; serial < shape.m_nReuseLimit; ++serial)
		{
			ASSERT_EQ(index, h & indexMask) << "serial " << serial;
			ASSERT_EQ(serial, h >> shape.m_nIndexBits);
			void* p = &objects[serial & 1];
			EXPECT_EQ(nullptr, table.LookupAny(h));
			table.SetPointer(h, p);
			EXPECT_TRUE(table.IsValid(h));
			EXPECT_EQ(p, table.Lookup(h));
			EXPECT_EQ(h, table.HandleAt(static_cast<int>(index)));
			EXPECT_TRUE(table.MarkInvalid(h));
			EXPECT_FALSE(table.IsValid(h));
			EXPECT_TRUE(table.IsHidden(h));
			EXPECT_FALSE(table.IsLiveAt(static_cast<int>(index)));
			EXPECT_EQ(nullptr, table.Lookup(h));
			EXPECT_EQ(p, table.LookupAny(h));
			EXPECT_EQ(p, table.PointerAt(static_cast<int>(index)));
			// Where the handle's serial field is wider than the entry's, a serial with the entry's not-live bit
			// added must not pass for this hidden entry's.
			if (shape.m_nIndexBits <= 16)
			{
				const uint32 aliased = ((serial | 0x8000u) << shape.m_nIndexBits) | index;
				EXPECT_FALSE(table.IsValid(aliased));
				EXPECT_EQ(nullptr, table.Lookup(aliased));
			}
			EXPECT_TRUE(table.MarkValid(h));
			EXPECT_TRUE(table.IsLiveAt(static_cast<int>(index)));
			EXPECT_EQ(p, table.Lookup(h));
			// A handle of the same slot with another serial finds nothing, live or not.
			const uint32 other = ((serial + 1) << shape.m_nIndexBits) | index;
			EXPECT_FALSE(table.IsValid(other));
			EXPECT_EQ(nullptr, table.LookupAny(other));
			table.Free(h);
			EXPECT_FALSE(table.SerialMatches(h));
			EXPECT_EQ(&neighbour, table.Lookup(hNeighbour));
			if (serial + 1 < shape.m_nReuseLimit)
				h = table.Allocate();
		}
		// Retired at the limit: the next handle takes a new slot.
		EXPECT_EQ(2u, table.Allocate() & indexMask);
		EXPECT_EQ(&neighbour, table.Lookup(hNeighbour));
	}
}
