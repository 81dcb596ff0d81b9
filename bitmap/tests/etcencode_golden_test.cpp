// The ETC1, ETC2 and EAC encoders write the bytes they wrote before their searches were made faster: a digest of
// every block of the test table and of a piece of a picture, taken from the encoder as it was. The encoders' float
// arithmetic is plain IEEE single precision without fused operations, so the bytes are the same in every build.
#include <bitmap/blockencode.h>

#include "etctestblocks.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace etcgolden
{
// FNV-1a over the encoded bytes of each block in turn: ETC1, ETC2 RGB, then EAC of alpha and of red.
uint64 Digest(const std::vector<etctestblocks::Block_t>& blocks)
{
	uint64 h = 14695981039346656037ull;
	auto add = [&](const uint8* p, int n) {
		for (int i = 0; i < n; ++i)
			h = (h ^ p[i]) * 1099511628211ull;
	};
	for (const etctestblocks::Block_t& b : blocks)
	{
		uint8 out[8];
		BlockEncode::EncodeETC1Block(b.m_Texels, out);
		add(out, 8);
		BlockEncode::EncodeETC2RGBBlock(b.m_Texels, out);
		add(out, 8);
		for (int c : {3, 0})
		{
			uint8 values[16];
			for (int t = 0; t < 16; ++t)
				values[t] = b.m_Texels[t][c];
			BlockEncode::EncodeEACBlock(values, out);
			add(out, 8);
		}
	}
	return h;
}

std::string Hex(uint64 v)
{
	char s[24];
	std::snprintf(s, sizeof(s), "%016" PRIx64, v);
	return s;
}
} // namespace etcgolden

TEST(ETCEncodeGolden, TestBlocksEncodeAsBefore)
{
	EXPECT_EQ(etcgolden::Hex(etcgolden::Digest(etctestblocks::Blocks())), "fed5d599596b781e");
}

TEST(ETCEncodeGolden, PictureEncodesAsBefore)
{
	EXPECT_EQ(etcgolden::Hex(etcgolden::Digest(etctestblocks::PictureBlocks(192))), "b634ff9215eec36e");
}
