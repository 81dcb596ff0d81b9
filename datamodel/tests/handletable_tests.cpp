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
