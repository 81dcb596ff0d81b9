/*
 * Checks that records described field by field are converted to the other byte order. The
 * descriptor macros build a map for each struct, which can be found by name and which CByteswap
 * follows to reverse each field within its own width. Sample() supplies one record whose bytes are
 * known, and the tests compare raw memory or single fields after a swap. The expected values
 * assume a little-endian host.
 */
#include <plinth0/byteswap.h>

#include <gtest/gtest.h>

#include <cstring>

#pragma pack(push, 1)
struct ByteswapTestInner
{
	DECLARE_BYTESWAP_DATADESC();
	uint16 kind;
	float scale;
};

// Packed like the archive records: a 16-bit field followed by a 32-bit one at an odd offset.
struct ByteswapTestRecord
{
	DECLARE_BYTESWAP_DATADESC();
	uint32 signature;
	uint16 flags;
	char name[5]; // never swapped
	uint32 sizes[2];
	uint64 offset;
	uint8 tag;
	ByteswapTestInner inner;
	uint32 notDescribed; // padding-like: absent from the descriptor, left alone
};
#pragma pack(pop)

BEGIN_BYTESWAP_DATADESC(ByteswapTestInner)
DEFINE_FIELD(kind, FIELD_SHORT)
DEFINE_FIELD(scale, FIELD_FLOAT)
END_BYTESWAP_DATADESC(ByteswapTestInner)

BEGIN_BYTESWAP_DATADESC(ByteswapTestRecord)
DEFINE_FIELD(signature, FIELD_INTEGER)
DEFINE_FIELD(flags, FIELD_SHORT)
DEFINE_FIELD(name, FIELD_VOID)
DEFINE_FIELD(sizes, FIELD_INTEGER)
DEFINE_FIELD(offset, FIELD_INTEGER64)
DEFINE_FIELD(tag, FIELD_CHARACTER)
DEFINE_EMBEDDED(inner)
END_BYTESWAP_DATADESC(ByteswapTestRecord)

namespace
{
ByteswapTestRecord Sample()
{
	ByteswapTestRecord r;
	r.signature = 0x04034B50u;
	r.flags = 0x1234;
	// The length is given because the zero byte in the middle would end a string copy.
	std::memcpy(r.name, "ab\0cd", 5);
	r.sizes[0] = 0x01020304u;
	r.sizes[1] = 0xA0B0C0D0u;
	r.offset = 0x1122334455667788ull;
	r.tag = 0x7F;
	r.inner.kind = 0xBEEF;
	r.inner.scale = 1.0f; // 0x3F800000
	r.notDescribed = 0xCAFEF00Du;
	return r;
}
} // namespace

TEST(Byteswap, DescriptorIsRegisteredByRecordName)
{
	const datamap_t* map = FindDataMapByName("ByteswapTestRecord");
	ASSERT_EQ(map, &ByteswapTestRecord::m_DataMap);
	// Seven entries for eight members, since notDescribed has none; the size below still counts
	// its 4 bytes.
	EXPECT_EQ(map->dataNumFields, 7);
	EXPECT_EQ(map->dataSizeInBytes, 4 + 2 + 5 + 8 + 8 + 1 + 6 + 4);
	// Entry 3 is sizes, at 4 + 2 + 5 = 11. Its fieldSize is the number of array elements, not of
	// bytes.
	EXPECT_EQ(map->dataDesc[3].fieldOffset, 11);
	EXPECT_EQ(map->dataDesc[3].fieldSize, 2);
	EXPECT_EQ(FindDataMapByName("NoSuchRecord"), nullptr);
}

TEST(Byteswap, SwapsEveryDescribedFieldWithinItsWidth)
{
	CByteswap swapper;
	EXPECT_FALSE(swapper.IsSwappingBytes());
	EXPECT_FALSE(swapper.IsTargetBigEndian());
	swapper.SetTargetBigEndian(true);
	EXPECT_TRUE(swapper.IsSwappingBytes());

	const ByteswapTestRecord src = Sample();
	ByteswapTestRecord dst;
	// Cleared first, so a byte the swap fails to write shows up as zero, including those of
	// notDescribed.
	std::memset(&dst, 0, sizeof(dst));
	swapper.SwapFieldsToTargetEndian(&dst, &src);

	const unsigned char* b = reinterpret_cast<const unsigned char*>(&dst);
	const unsigned char expected[] = {
		0x04, 0x03, 0x4B, 0x50,                         // signature
		0x12, 0x34,                                     // flags
		'a', 'b', 0, 'c', 'd',                          // name
		0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, // sizes
		0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, // offset
		0x7F,                                           // tag
		0xBE, 0xEF, 0x3F, 0x80, 0x00, 0x00,             // inner
		0x0D, 0xF0, 0xFE, 0xCA,                         // not described: copied as it is
	};
	ASSERT_EQ(sizeof(expected), sizeof(dst));
	for (size_t i = 0; i < sizeof(expected); ++i)
		EXPECT_EQ(b[i], expected[i]) << "byte " << i;

	// Swapping twice in place restores the record.
	swapper.SwapFieldsToTargetEndian(&dst);
	// Comparing whole records works because packing leaves no padding bytes with undefined
	// contents.
	EXPECT_EQ(std::memcmp(&dst, &src, sizeof(src)), 0);
}

TEST(Byteswap, SwapOffCopiesAndArraysOfRecords)
{
	CByteswap swapper;
	ByteswapTestRecord src[2] = {Sample(), Sample()};
	// Makes the two records differ, so handling the first one twice would be noticed.
	src[1].flags = 0x0001;
	ByteswapTestRecord dst[2];
	swapper.SwapFieldsToTargetEndian(dst, src, 2);
	EXPECT_EQ(std::memcmp(dst, src, sizeof(src)), 0);

	swapper.ActivateByteSwapping(true);
	// Switching the swap on directly doesn't change the reported target; SetTargetBigEndian in the
	// test above affected both.
	EXPECT_FALSE(swapper.IsTargetBigEndian());
	// Starts again from src, so the earlier plain copy in dst is overwritten: 0x1234 becomes
	// 0x3412 and 0x0001 becomes 0x0100.
	swapper.SwapFieldsToTargetEndian(dst, src, 2);
	// Copies: gtest binds references, which packed members cannot take.
	const uint16 flags0 = dst[0].flags, flags1 = dst[1].flags;
	const uint32 signature1 = dst[1].signature;
	EXPECT_EQ(flags0, 0x3412);
	EXPECT_EQ(flags1, 0x0100);
	EXPECT_EQ(signature1, 0x504B0304u);

	uint32 values[2] = {0x11223344u, 0xAABBCCDDu};
	// Source and destination may be the same buffer, and the 2 counts elements, not bytes.
	swapper.SwapBufferToTargetEndian(values, values, 2);
	EXPECT_EQ(values[0], 0x44332211u);
	EXPECT_EQ(values[1], 0xDDCCBBAAu);
}
