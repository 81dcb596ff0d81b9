// OpenEXR loading of broken files: every failure frees what the decoder filled, reports, and returns false.
#include <bitmap/floatbitmap.h>

#include "bitmaptest.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tinyexr.h>

namespace
{
// A 2 x 2 float RGB image encoded by tinyexr.
std::vector<unsigned char> SmallEXR()
{
	float r[4] = {1, 2, 3, 4}, g[4] = {5, 6, 7, 8}, b[4] = {9, 10, 11, 12};
	float* planes[3] = {b, g, r};
	EXRImage image;
	InitEXRImage(&image);
	image.num_channels = 3;
	image.images = reinterpret_cast<unsigned char**>(planes);
	image.width = 2, image.height = 2;
	EXRHeader header;
	InitEXRHeader(&header);
	header.num_channels = 3;
	EXRChannelInfo channels[3] = {};
	std::strcpy(channels[0].name, "B");
	std::strcpy(channels[1].name, "G");
	std::strcpy(channels[2].name, "R");
	header.channels = channels;
	int types[3] = {TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT};
	header.pixel_types = types;
	header.requested_pixel_types = types;
	unsigned char* mem = nullptr;
	const char* err = nullptr;
	const size_t size = SaveEXRImageToMemory(&image, &header, &mem, &err);
	std::vector<unsigned char> out(mem, mem + size);
	free(mem);
	return out;
}

// Rewrites the four numbers of the "dataWindow" attribute (min x, min y, max x, max y).
bool SetDataWindow(std::vector<unsigned char>& exr, const int32_t window[4])
{
	static const char key[] = "dataWindow\0box2i";
	for (std::size_t i = 0; i + sizeof(key) + 4 + 16 <= exr.size(); ++i)
		if (std::memcmp(&exr[i], key, sizeof(key)) == 0)
		{
			std::memcpy(&exr[i + sizeof(key) + 4], window, 16);
			return true;
		}
	return false;
}

bool Load(const std::vector<unsigned char>& bytes)
{
	FloatBitMap_t fbm;
	return fbm.LoadFromInMemoryEXR(bytes.data(), bytes.size());
}
} // namespace

TEST(EXRLoad, ReferenceImageLoads)
{
	const std::vector<unsigned char> exr = SmallEXR();
	ASSERT_FALSE(exr.empty());
	FloatBitMap_t fbm;
	ASSERT_TRUE(fbm.LoadFromInMemoryEXR(exr.data(), exr.size()));
	EXPECT_EQ(fbm.Pixel(1, 1, 0, 0), 4.0f);
	EXPECT_EQ(fbm.Pixel(0, 1, 0, 2), 11.0f);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 3), 1.0f);
}

// A header cut short after the library has started filling it: reported, and (under the leak checker) nothing
// of the partly parsed header is left behind.
TEST(EXRLoad, BrokenHeadersAreFreedAndReported)
{
	const std::vector<unsigned char> cases[] = {
		{0x76, 0x2f, 0x31, 0x01, 0x02, 0x00, 0x00, 0xff},
		{0x76, 0x2f, 0x31, 0x01, 0x02, 0x00, 0x00, 0x00, 0xff},
		// The channel list parsed, then the file ends.
		[] {
			std::vector<unsigned char> exr = SmallEXR();
			exr.resize(80);
			return exr;
		}(),
	};
	for (const std::vector<unsigned char>& bytes : cases)
	{
		CCapturedLog log;
		EXPECT_FALSE(Load(bytes)) << bytes.size();
		EXPECT_TRUE(log.Contains("ParseEXRHeaderFromMemory failed!")) << log.m_Text;
	}
}

// Data windows whose extent overflows or passes the image-size limit are refused before any decoding.
TEST(EXRLoad, DataWindowOutsideTheLimitIsRefused)
{
	const int32_t windows[][4] = {
		{0, INT_MIN, 1, 1},
		{INT_MIN, 0, INT_MAX, 1},
		{0, 0, 65536, 0},
		{0, 0, 32767, 16383},
		{5, 5, 4, 5},
	};
	for (const auto& window : windows)
	{
		std::vector<unsigned char> exr = SmallEXR();
		ASSERT_TRUE(SetDataWindow(exr, window));
		CCapturedLog log;
		EXPECT_FALSE(Load(exr)) << window[0] << " " << window[1] << " " << window[2] << " " << window[3];
		EXPECT_TRUE(log.Contains("EXR data window")) << log.m_Text;
	}
	// Inside the limit the window decides the image size: a 2 x 2 window moved along x still loads.
	std::vector<unsigned char> exr = SmallEXR();
	const int32_t shifted[4] = {-7, 0, -6, 1};
	ASSERT_TRUE(SetDataWindow(exr, shifted));
	FloatBitMap_t fbm;
	ASSERT_TRUE(fbm.LoadFromInMemoryEXR(exr.data(), exr.size()));
	EXPECT_EQ(fbm.Width(), 2);
	EXPECT_EQ(fbm.Pixel(1, 0, 0, 0), 2.0f);
}

// Pixel data that does not decode after the planes were allocated: reported, and nothing is left allocated.
TEST(EXRLoad, UndecodablePixelsAreFreedAndReported)
{
	std::vector<unsigned char> exr = SmallEXR();
	// Blocks whose line numbers do not match the window.
	const int32_t moved[4] = {0, 100, 1, 101};
	ASSERT_TRUE(SetDataWindow(exr, moved));
	CCapturedLog log;
	EXPECT_FALSE(Load(exr));
	EXPECT_TRUE(log.Contains("LoadEXRImageFromMemory failed! Error message: Invalid data")) << log.m_Text;
}

// Through the file loader the failure names the file.
TEST(EXRLoad, FileFailureNamesTheFile)
{
	CScratchDir dir;
	std::vector<unsigned char> exr = SmallEXR();
	const int32_t window[4] = {0, INT_MIN, 1, 1};
	ASSERT_TRUE(SetDataWindow(exr, window));
	const std::string path = dir.Write("broken.exr", exr);
	CCapturedLog log;
	FloatBitMap_t fbm;
	EXPECT_FALSE(fbm.LoadFromFile(path.c_str(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(log.Contains("LoadFromInMemoryEXR( " + path + " ) failed.")) << log.m_Text;
}
