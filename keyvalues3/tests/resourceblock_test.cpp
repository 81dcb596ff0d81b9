#include <gtest/gtest.h>
#include <keyvalues3/resourceblock.h>

#include <cstring>
#include <vector>

namespace
{
// A compiled resource: 16-byte header, a directory of two entries at byte 16, then the blocks.
struct ResourceImage_t
{
	std::vector<uint8> m_Bytes;

	template <class T> void Put(size_t at, T value) { std::memcpy(m_Bytes.data() + at, &value, sizeof(T)); }
};

ResourceImage_t MakeResource(uint16 version, bool nullRedi)
{
	ResourceImage_t r;
	r.m_Bytes.assign(16 + 24 + 8, 0);
	r.Put<uint32>(0, uint32(r.m_Bytes.size()));
	r.Put<uint16>(4, version);
	r.Put<int32>(8, 8);  // directory at 8 + 8 = 16
	r.Put<int32>(12, 2); // two entries
	// "REDI": no data.
	r.Put<uint32>(16, MakeResourceBlockType("REDI"));
	r.Put<int32>(20, nullRedi ? 0 : 20);
	r.Put<uint32>(24, 4);
	// "DATA": 8 bytes at 40; its offset field sits at 32, so 8.
	r.Put<uint32>(28, MakeResourceBlockType("DATA"));
	r.Put<int32>(32, 8);
	r.Put<uint32>(36, 8);
	std::memcpy(r.m_Bytes.data() + 40, "payload!", 8);
	return r;
}
} // namespace

TEST(ResourceBlock, FindsBlocksByType)
{
	EXPECT_EQ(MakeResourceBlockType("DATA"), 0x41544144u);
	ResourceImage_t r = MakeResource(12, true);
	const uint32 size = uint32(r.m_Bytes.size());
	const void* data = FindResourceBlock(r.m_Bytes.data(), size, MakeResourceBlockType("DATA"));
	ASSERT_EQ(data, r.m_Bytes.data() + 40);

	ResourceBlockInfo_t info;
	ASSERT_TRUE(GetResourceBlockInfo(r.m_Bytes.data(), size, MakeResourceBlockType("DATA"), &info));
	EXPECT_EQ(info.m_nType, MakeResourceBlockType("DATA"));
	EXPECT_EQ(info.m_nSize, 8u);
	EXPECT_EQ(std::memcmp(info.m_pData, "payload!", 8), 0);

	// An entry whose offset is 0 is listed but has no data.
	EXPECT_EQ(FindResourceBlock(r.m_Bytes.data(), size, MakeResourceBlockType("REDI")), nullptr);
	EXPECT_TRUE(GetResourceBlockInfo(r.m_Bytes.data(), size, MakeResourceBlockType("REDI"), &info));
	EXPECT_EQ(info.m_pData, nullptr);

	EXPECT_EQ(FindResourceBlock(r.m_Bytes.data(), size, MakeResourceBlockType("NTRO")), nullptr);
	EXPECT_FALSE(GetResourceBlockInfo(r.m_Bytes.data(), size, MakeResourceBlockType("NTRO"), &info));
	EXPECT_EQ(info.m_nType, 0u);
}

TEST(ResourceBlock, RefusesOtherVersionsAndOutOfBoundsDirectories)
{
	ResourceImage_t old = MakeResource(11, false);
	EXPECT_EQ(FindResourceBlock(old.m_Bytes.data(), uint32(old.m_Bytes.size()), MakeResourceBlockType("DATA")),
	          nullptr);

	ResourceImage_t r = MakeResource(12, false);
	// A block that reaches past the bytes held counts as absent.
	EXPECT_EQ(FindResourceBlock(r.m_Bytes.data(), 44, MakeResourceBlockType("DATA")), nullptr);
	// A directory that reaches past them is not read at all.
	EXPECT_EQ(FindResourceBlock(r.m_Bytes.data(), 30, MakeResourceBlockType("REDI")), nullptr);
	r.Put<int32>(12, 0x10000000);
	EXPECT_EQ(FindResourceBlock(r.m_Bytes.data(), uint32(r.m_Bytes.size()), MakeResourceBlockType("DATA")), nullptr);
	r.Put<int32>(12, 2);
	r.Put<int32>(32, -1000);
	EXPECT_EQ(FindResourceBlock(r.m_Bytes.data(), uint32(r.m_Bytes.size()), MakeResourceBlockType("DATA")), nullptr);
	EXPECT_EQ(FindResourceBlock(nullptr, 0, MakeResourceBlockType("DATA")), nullptr);
}
