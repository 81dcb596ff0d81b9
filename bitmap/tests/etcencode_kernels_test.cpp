// The ETC encoders give the same bytes on the wide kernels as on the scalar ones, block by block, over blocks of
// every kind the mode searches treat apart.
#include <bitmap/blockencode.h>

#include "../src/etcfit.h"
#include "etctestblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace etckernels
{
using etctestblocks::Block_t;

void ExpectSameBytes(const std::vector<Block_t>& blocks)
{
	if (!etc::WideFitsSupported())
		GTEST_SKIP() << "no AVX2 and FMA here: only the scalar kernels run";
	int nDiffer = 0;
	for (const Block_t& b : blocks)
	{
		uint8 scalar[8], wide[8];
		etc::EncodeETC1Block(etc::g_ScalarFits, b.m_Texels, scalar);
		etc::EncodeETC1Block(etc::g_WideFits, b.m_Texels, wide);
		EXPECT_EQ(0, std::memcmp(scalar, wide, 8)) << "ETC1 " << b.m_pKind << " block " << (&b - blocks.data());
		etc::EncodeETC2RGBBlock(etc::g_ScalarFits, b.m_Texels, scalar);
		etc::EncodeETC2RGBBlock(etc::g_WideFits, b.m_Texels, wide);
		EXPECT_EQ(0, std::memcmp(scalar, wide, 8)) << "ETC2 " << b.m_pKind << " block " << (&b - blocks.data());
		nDiffer += std::memcmp(scalar, wide, 8) != 0;
		if (nDiffer > 10)
			FAIL() << "more blocks differ";
	}
}
} // namespace etckernels

TEST(ETCEncodeKernels, WideKernelsWriteTheScalarBytesOnEveryKindOfBlock)
{
	etckernels::ExpectSameBytes(etctestblocks::Blocks());
}

TEST(ETCEncodeKernels, WideKernelsWriteTheScalarBytesOnAPicture)
{
	etckernels::ExpectSameBytes(etctestblocks::PictureBlocks(192));
}
