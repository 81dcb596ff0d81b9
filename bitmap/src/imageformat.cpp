/*
 * Describes every image format in one table and derives memory sizes, mip offsets and mip counts
 * from it. The size functions check the format, fetch its row, then walk the mip chain, halving
 * each dimension down to 1 and adding up the bytes of the levels they need. Sums are kept in 64
 * bits, and the functions that return int give -1 when the result does not fit. The table is
 * constant and there is no other shared state, so calls may come in any order.
 */
#include <bitmap/imageformat.h>

#include <algorithm>
#include <climits>

namespace
{
// Short filler for the three trailing format slots, which keeps the table rows readable.
constexpr ImageFormat N = IMAGE_FORMAT_UNKNOWN;

// Row index = format + 1.
const ImageFormatInfo_t g_ImageFormatTable[] = {
	{"UNKNOWN", 0, 0, 0, 0, 0, 0, 0, 0, 0x00, {N, N, N}},
	{"RGBA8888", 4, 8, 8, 8, 8, 0, 0, 0, 0x18, {N, N, N}},
	{"ABGR8888", 4, 8, 8, 8, 8, 0, 0, 0, 0x00, {N, N, N}},
	{"RGB888", 3, 8, 8, 8, 0, 0, 0, 0, 0x00, {N, N, N}},
	{"BGR888", 3, 8, 8, 8, 0, 0, 0, 0, 0x00, {N, N, N}},
	{"RGB565", 2, 5, 6, 5, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"I8", 1, 8, 0, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"IA88", 2, 8, 0, 0, 8, 0, 0, 0, 0x00, {N, N, N}},
	{"A8", 1, 0, 0, 0, 8, 0, 0, 0, 0x08, {N, N, N}},
	{"ARGB8888", 4, 8, 8, 8, 8, 0, 0, 0, 0x00, {N, N, N}},
	{"BGRA8888", 4, 8, 8, 8, 8, 0, 0, 0, 0x18, {N, N, N}},
	{"BGRX8888", 4, 8, 8, 8, 8, 0, 0, 0, 0x18, {N, N, N}},
	{"BGR565", 2, 5, 6, 5, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"BGRA4444", 2, 4, 4, 4, 4, 0, 0, 0, 0x00, {N, N, N}},
	{"UV88", 2, 8, 8, 0, 0, 0, 0, 0, 0x00, {N, N, N}},
	{"UVWQ8888", 4, 8, 8, 8, 8, 0, 0, 0, 0x08, {N, N, N}},
	{"RGBA16161616F", 8, 16, 16, 16, 16, 0, 0, 0, 0x0a, {N, N, N}},
	{"RGBA16161616", 8, 16, 16, 16, 16, 0, 0, 0, 0x08, {N, N, N}},
	{"R32F", 4, 32, 0, 0, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"RGB323232F", 12, 32, 32, 32, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"RGBA32323232F", 16, 32, 32, 32, 32, 0, 0, 0, 0x0a, {N, N, N}},
	{"DXT1", 1, 1, 2, 1, 0, 0, 0, 8, 0x01, {N, N, N}},
	{"DXT1_ONEBITALPHA", 1, 1, 1, 1, 1, 0, 0, 8, 0x01, {N, N, N}},
	{"DXT3", 1, 1, 2, 1, 4, 0, 0, 16, 0x01, {N, N, N}},
	{"DXT5", 1, 1, 2, 1, 4, 0, 0, 16, 0x01, {N, N, N}},
	{"ATI1N", 0, 0, 0, 0, 0, 0, 0, 8, 0x01, {N, N, N}},
	{"ATI2N", 0, 0, 0, 0, 0, 0, 0, 16, 0x01, {N, N, N}},
	{"BC6H", 1, 1, 2, 1, 0, 0, 0, 16, 0x01, {N, N, N}},
	{"BC7", 1, 1, 2, 1, 4, 0, 0, 16, 0x01, {N, N, N}},
	{"DXT5_NM", 1, 1, 2, 1, 4, 0, 0, 16, 0x01, {N, N, IMAGE_FORMAT_DXT5}},
	{"R8G8B8_ETC2", 1, 1, 2, 1, 0, 0, 0, 8, 0x01, {N, N, N}},
	{"R8G8B8A8_ETC2_EAC", 1, 1, 2, 1, 4, 0, 0, 16, 0x01, {N, N, N}},
	{"R11_EAC", 1, 1, 2, 1, 0, 0, 0, 8, 0x01, {N, N, N}},
	{"RG11_EAC", 1, 1, 2, 1, 4, 0, 0, 16, 0x01, {N, N, N}},
	{"RG1616F", 4, 16, 16, 0, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"RG3232F", 8, 32, 32, 0, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"RGBX8888", 4, 8, 8, 8, 0, 0, 0, 0, 0x00, {N, N, N}},
	{"NV_NULL", 4, 8, 8, 8, 8, 0, 0, 0, 0x08, {N, N, N}},
	{"RGBA1010102", 4, 10, 10, 10, 2, 0, 0, 0, 0x08, {N, N, N}},
	{"BGRA1010102", 4, 10, 10, 10, 2, 0, 0, 0, 0x08, {N, N, N}},
	{"R16F", 2, 16, 0, 0, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"D16", 2, 0, 0, 0, 0, 16, 0, 0, 0x0c, {N, N, N}},
	{"D32", 4, 0, 0, 0, 0, 32, 0, 0, 0x0c, {N, N, N}},
	{"D24S8", 4, 0, 0, 0, 0, 24, 8, 0, 0x0c, {N, N, N}},
	{"LINEAR_D24S8", 4, 0, 0, 0, 0, 24, 8, 0, 0x0c, {N, N, N}},
	{"D24X8", 4, 0, 0, 0, 0, 24, 0, 0, 0x0c, {N, N, N}},
	{"D24FS8", 4, 0, 0, 0, 0, 24, 8, 0, 0x0c, {N, N, N}},
	{"D16_SHADOW", 2, 0, 0, 0, 0, 16, 0, 0, 0x0c, {N, N, N}},
	{"D24X8_SHADOW", 4, 0, 0, 0, 0, 24, 0, 0, 0x0c, {N, N, N}},
	{"D32FS8", 8, 0, 0, 0, 0, 32, 8, 0, 0x0c, {N, N, N}},
	{"RG1616", 4, 16, 16, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R16", 2, 16, 0, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"RGBA8888_LINEAR", 4, 8, 8, 8, 8, 0, 0, 0, 0x08, {N, N, N}},
	{"BGRA8888_LINEAR", 4, 8, 8, 8, 8, 0, 0, 0, 0x08, {N, N, N}},
	{"BGRX8888_LINEAR", 4, 8, 8, 8, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R32_UINT", 4, 32, 0, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"RGBA32323232_UINT", 16, 32, 32, 32, 32, 0, 0, 0, 0x0a, {N, N, N}},
	{"R8_UINT", 1, 8, 0, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R8G8_UINT", 2, 8, 8, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R32G32_UINT", 8, 32, 32, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R16_UINT", 2, 16, 0, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R16G16_UINT", 4, 16, 16, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"R11G11B10_FLOAT", 4, 11, 11, 10, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"R9G9B9E5_FLOAT", 4, 9, 9, 9, 0, 0, 0, 0, 0x0a, {N, N, N}},
	{"R32_SINT", 4, 32, 0, 0, 0, 0, 0, 0, 0x08, {N, N, N}},
	{"RGBA8888_UINT", 4, 8, 8, 8, 8, 0, 0, 0, 0x00, {N, N, N}},
	{"IMAGE_FORMAT_IMC2", 2, 0, 0, 0, 0, 0, 0, 24, 0x01, {N, N, N}},
	{"IMAGE_FORMAT_NV12", 2, 0, 0, 0, 0, 0, 0, 24, 0x01, {N, N, N}},
};
// Catches a missing or surplus row, but not two rows in the wrong order. A new format must go at
// the same position here as in the enum, or lookups return another format's sizes.
static_assert(sizeof(g_ImageFormatTable) / sizeof(g_ImageFormatTable[0]) == NUM_IMAGE_FORMATS + 1);

// Block formats round width and height up to whole 4 x 4 blocks, so a 5 x 5 DXT1 level takes 2 * 2
// * 8 = 32 bytes and a 1 x 1 level still takes 8. Depth is not rounded, as each slice has its own
// blocks.
int64 LevelBytes(const ImageFormatInfo_t* info, int64 w, int64 h, int64 d)
{
	if (info->IsBlockCompressed())
		return ((w + 3) >> 2) * ((h + 3) >> 2) * d * info->m_nBlockBytes;
	return int64(info->m_nNumBytes) * w * h * d;
}
} // namespace

namespace ImageLoader
{
// Does no range check, so callers validate the format first. The + 1 lets IMAGE_FORMAT_UNKNOWN
// land on row 0.
const ImageFormatInfo_t* ImageFormatInfo(ImageFormat fmt)
{
	return &g_ImageFormatTable[int(fmt) + 1];
}

// Takes an int so that raw values can be tested before a cast. IMAGE_FORMAT_UNKNOWN counts as
// valid, since it has a row of its own.
bool IsValidImageFormat(int fmt)
{
	return fmt >= IMAGE_FORMAT_UNKNOWN && fmt < NUM_IMAGE_FORMATS;
}

// An out-of-range format gets the name in row 0, so the result is a usable string for any input.
const char* GetImageFormatName(ImageFormat fmt)
{
	return IsValidImageFormat(fmt) ? ImageFormatInfo(fmt)->m_pName : g_ImageFormatTable[0].m_pName;
}

int64 GetMemRequired64(int width, int height, int depth, int nMipCount, ImageFormat fmt)
{
	if (!IsValidImageFormat(fmt))
		return 0;
	const ImageFormatInfo_t* info = ImageFormatInfo(fmt);
	int64 w = std::max(width, 0), h = std::max(height, 0), d = std::max(depth, 1);
	// A count of 0 asks for the full chain. 100 is just a ceiling, as an int dimension reaches 1
	// after at most 30 halvings and the loop then breaks.
	const int nLevels = nMipCount == 0 ? 100 : nMipCount;
	int64 total = 0;
	for (int level = 0; level < nLevels; ++level)
	{
		total += LevelBytes(info, w, h, d);
		// Tested after adding, so the 1 x 1 x 1 level is counted once. A full RGBA8888 chain from
		// 4 x 4 gives 64 + 16 + 4 = 84 bytes.
		if (w <= 1 && h <= 1 && d <= 1)
			break;
		w = std::max<int64>(1, w >> 1);
		h = std::max<int64>(1, h >> 1);
		d = std::max<int64>(1, d >> 1);
	}
	return total;
}

int GetMemRequired(int width, int height, int depth, int nMipCount, ImageFormat fmt, int* pRowCount)
{
	if (pRowCount)
	{
		*pRowCount = 0;
		// A row count is given for a single level only; with other mip counts it stays 0. Block
		// formats count rows of blocks, so a height of 5 gives 2.
		if (nMipCount == 1 && IsValidImageFormat(fmt))
			*pRowCount = ImageFormatInfo(fmt)->IsBlockCompressed() ? (height + 3) / 4 : height;
	}
	int64 bytes = GetMemRequired64(width, height, depth, nMipCount, fmt);
	// For example, 32768 x 16384 in RGBA8888 needs 2^31 bytes, one more than INT_MAX, and yields
	// -1.
	return bytes > INT_MAX ? -1 : int(bytes);
}

int GetMipLevelOffset(int width, int height, int depth, int nMipCount, ImageFormat fmt, int nLevel, int nImagesPerLevel)
{
	// Unlike in GetMemRequired64, a mip count of 0 does not mean the full chain here; it gives
	// offset 0.
	if (nMipCount <= 1 || !IsValidImageFormat(fmt))
		return 0;
	const ImageFormatInfo_t* info = ImageFormatInfo(fmt);
	int64 w = std::max(width, 0), h = std::max(height, 0), d = std::max(depth, 1);
	int64 offset = 0;
	for (int level = 0; level < nMipCount; ++level)
	{
		// Levels are stored smallest first, so the offset is the sum of all levels smaller than
		// nLevel, each times its image count. With 4 x 4 RGBA8888, three levels and one image,
		// level 2 starts at 0, level 1 at 4 and level 0 at 4 + 16 = 20.
		if (level > nLevel)
			offset += LevelBytes(info, w, h, d) * nImagesPerLevel;
		if (w <= 1 && h <= 1 && d <= 1)
			break;
		w = std::max<int64>(1, w >> 1);
		h = std::max<int64>(1, h >> 1);
		d = std::max<int64>(1, d >> 1);
	}
	return offset > INT_MAX ? -1 : int(offset);
}

int CountMipLevels(int width, int height, int depth)
{
	if (width < 1 || height < 1)
		return 0;
	if (depth < 1)
		depth = 1;
	int n = 1;
	// Runs until the largest dimension reaches 1, while the smaller ones stay at 1: 16 x 4 passes
	// through 8 x 2, 4 x 1, 2 x 1 and 1 x 1, giving 5 levels.
	while (width > 1 || height > 1 || depth > 1)
	{
		width = std::max(1, width >> 1);
		height = std::max(1, height >> 1);
		depth = std::max(1, depth >> 1);
		++n;
	}
	return n;
}
} // namespace ImageLoader
