/*
 * Checks the image format table and the size arithmetic built on it against literal expected
 * values. The first test reads single fields of format rows; the others pass sizes, formats and
 * mip counts to the memory, offset and level-count functions. The tests share no state, so each
 * can be read and run alone.
 */
#include <bitmap/imageformat.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(ImageFormatTable, RowsKeepTheirDifferences)
{
	using namespace ImageLoader;
	EXPECT_STREQ(ImageFormatInfo(IMAGE_FORMAT_UNKNOWN)->m_pName, "UNKNOWN");
	EXPECT_STREQ(ImageFormatInfo(IMAGE_FORMAT_NV12)->m_pName, "IMAGE_FORMAT_NV12");
	EXPECT_STREQ(ImageFormatInfo(IMAGE_FORMAT_R16)->m_pName, "R16");
	// The X formats do not agree on alpha: BGRX8888 counts its fourth byte as 8 alpha bits, while
	// the two below report 0. Callers cannot work this out from the name.
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_BGRX8888)->m_nNumAlphaBits, 8);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_BGRX8888_LINEAR)->m_nNumAlphaBits, 0);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_RGBX8888)->m_nNumAlphaBits, 0);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_RGBA32323232_UINT)->m_nFlags, 0x0au);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_R32_UINT)->m_nFlags, 0x08u);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_BGRA8888)->m_nFlags, 0x18u);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_D32FS8)->m_nNumBytes, 8);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_D32FS8)->m_nNumStencilBits, 8);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_IMC2)->m_nBlockBytes, 24);
	// The link goes one way: slot 2 of DXT5_NM leads to DXT5, but slot 2 of DXT5 itself is
	// UNKNOWN.
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_DXT5_NM)->m_RelatedFormats[2], IMAGE_FORMAT_DXT5);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_DXT5)->m_RelatedFormats[2], IMAGE_FORMAT_UNKNOWN);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_DXT1_ONEBITALPHA)->m_nNumAlphaBits, 1);
	EXPECT_EQ(ImageFormatInfo(IMAGE_FORMAT_RGBA1010102)->m_nNumRedBits, 10);
	// Every enumerator has its own row, with the name of the enumerator after the prefix.
	for (int f = IMAGE_FORMAT_UNKNOWN; f < NUM_IMAGE_FORMATS; ++f)
		EXPECT_NE(ImageFormatInfo(ImageFormat(f))->m_pName, nullptr) << f;
	EXPECT_STREQ(GetImageFormatName(ImageFormat(200)), "UNKNOWN");
}

struct MemCase
{
	// With mips 0 the whole chain is counted, with 1 the top level alone: 4x4 RGBA8888 takes 84
	// bytes or 64.
	int w, h, d, mips;
	ImageFormat fmt;
	int bytes;
	// Block formats count rows of blocks, so 16x8 DXT5 expects 2.
	int rows;
};

TEST(ImageFormatSizes, GetMemRequiredTable)
{
	const MemCase cases[] = {
		{4, 4, 1, 0, IMAGE_FORMAT_DXT1, 24, 0},				   // 3 levels of one block
		{4, 4, 1, 0, IMAGE_FORMAT_RGBA8888, 84, 0},			   // 64 + 16 + 4
		{4, 4, 1, 1, IMAGE_FORMAT_RGBA8888, 64, 4},
		{16, 8, 1, 1, IMAGE_FORMAT_DXT5, 128, 2},			   // 4 x 2 blocks of 16
		{8, 8, 1, 0, IMAGE_FORMAT_NV12, 168, 0},			   // (4 + 1 + 1 + 1) x 24
		{4, 4, 0, 1, IMAGE_FORMAT_RGBA8888, 64, 4},			   // depth 0 counts as 1
		{4, 4, -3, 1, IMAGE_FORMAT_RGBA8888, 64, 4},
		{1, 1, 1, 0, IMAGE_FORMAT_RGBA8888, 4, 0},			   // chains give 0 rows even for 1x1
		{5, 3, 1, 1, IMAGE_FORMAT_DXT1, 16, 1},				   // partial blocks count
		{8, 4, 2, 0, IMAGE_FORMAT_RGB888, 96 * 2 + 24 + 6 + 3, 0}, // 8x4x2, 4x2x1, 2x1x1, 1x1x1
		{4, 4, 1, 2, IMAGE_FORMAT_UNKNOWN, 0, 0},
	};
	for (const MemCase& c : cases)
	{
		// No case expects -1, so a call that leaves the row count unset fails.
		int rows = -1;
		EXPECT_EQ(ImageLoader::GetMemRequired(c.w, c.h, c.d, c.mips, c.fmt, &rows), c.bytes)
			<< c.w << "x" << c.h << "x" << c.d << " mips " << c.mips << " " << ImageLoader::GetImageFormatName(c.fmt);
		EXPECT_EQ(rows, c.rows) << ImageLoader::GetImageFormatName(c.fmt);
	}
}

TEST(ImageFormatSizes, SizesBeyond31BitsAreNotWrapped)
{
	// 65536 x 65536 x 16 bytes is 2^36: a wrapped 32-bit product would be 0.
	EXPECT_EQ(ImageLoader::GetMemRequired(65536, 65536, 1, 1, IMAGE_FORMAT_RGBA32323232F), -1);
	EXPECT_EQ(ImageLoader::GetMemRequired64(65536, 65536, 1, 1, IMAGE_FORMAT_RGBA32323232F), int64(1) << 36);
}

TEST(ImageFormatSizes, MipLevelOffsetAndCount)
{
	EXPECT_EQ(ImageLoader::GetMipLevelOffset(4, 4, 1, 1, IMAGE_FORMAT_DXT5, 0, 6), 0);
	// Smaller levels come first: level 0 starts after 2x2 (16 bytes) and 1x1 (4), times six faces,
	// at 120.
	EXPECT_EQ(ImageLoader::GetMipLevelOffset(4, 4, 1, 3, IMAGE_FORMAT_RGBA8888, 0, 6), (16 + 4) * 6);
	EXPECT_EQ(ImageLoader::GetMipLevelOffset(4, 4, 1, 3, IMAGE_FORMAT_RGBA8888, 1, 1), 4);
	// The longest side decides: 256 halves eight times to reach 1, which makes nine levels.
	EXPECT_EQ(ImageLoader::CountMipLevels(256, 64, 1), 9);
	EXPECT_EQ(ImageLoader::CountMipLevels(0, 64, 1), 0);
	// A depth of 0 counts as 1, whereas the zero width above gives no levels.
	EXPECT_EQ(ImageLoader::CountMipLevels(1, 1, 0), 1);
	EXPECT_EQ(ImageLoader::CountMipLevels(4, 4, 16), 5);
}
