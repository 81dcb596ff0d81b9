// OpenEXR loading of broken files: every failure frees what the decoder filled, reports, and returns false.
#include <bitmap/floatbitmap.h>

#include "bitmaptest.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// An 8 x 8 half-float RGB image in one 8 x 8 tile.
std::vector<unsigned char> TiledEXR()
{
	std::vector<float> plane(64, 0.5f);
	unsigned char* planes[3] = {reinterpret_cast<unsigned char*>(plane.data()), reinterpret_cast<unsigned char*>(plane.data()),
		reinterpret_cast<unsigned char*>(plane.data())};
	EXRTile tile = {};
	tile.width = 8, tile.height = 8;
	tile.images = planes;
	EXRImage image;
	InitEXRImage(&image);
	image.num_channels = 3;
	image.width = 8, image.height = 8;
	image.tiles = &tile;
	image.num_tiles = 1;
	EXRHeader header;
	InitEXRHeader(&header);
	header.num_channels = 3;
	EXRChannelInfo channels[3] = {};
	std::strcpy(channels[0].name, "B");
	std::strcpy(channels[1].name, "G");
	std::strcpy(channels[2].name, "R");
	header.channels = channels;
	int types[3] = {TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT};
	int stored[3] = {TINYEXR_PIXELTYPE_HALF, TINYEXR_PIXELTYPE_HALF, TINYEXR_PIXELTYPE_HALF};
	header.pixel_types = types;
	header.requested_pixel_types = stored;
	header.tiled = 1;
	header.tile_size_x = 8, header.tile_size_y = 8;
	header.tile_level_mode = TINYEXR_TILE_ONE_LEVEL;
	unsigned char* mem = nullptr;
	const char* err = nullptr;
	const size_t size = SaveEXRImageToMemory(&image, &header, &mem, &err);
	std::vector<unsigned char> out(mem, mem + size);
	free(mem);
	FreeEXRErrorMessage(err);
	return out;
}

// Rewrites the value of the attribute named key (name, type and size fields given in full) at the given offset.
bool PatchAttribute(std::vector<unsigned char>& exr, const std::string& key, std::size_t offset, const void* value, std::size_t n)
{
	for (std::size_t i = 0; i + key.size() + 4 + offset + n <= exr.size(); ++i)
		if (std::memcmp(&exr[i], key.data(), key.size()) == 0)
		{
			std::memcpy(&exr[i + key.size() + 4 + offset], value, n);
			return true;
		}
	return false;
}

// Rewrites the four numbers of the "dataWindow" attribute (min x, min y, max x, max y).
bool SetDataWindow(std::vector<unsigned char>& exr, const int32_t window[4])
{
	return PatchAttribute(exr, std::string("dataWindow\0box2i\0", 17), 0, window, 16);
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

// Tiled files are not read: refused before their tiles are decoded, whatever the tile description says (a tile
// 16 million texels wide made the tile decoder abort).
TEST(EXRLoad, TiledFilesAreRefusedBeforeDecoding)
{
	const std::vector<unsigned char> tiled = TiledEXR();
	ASSERT_FALSE(tiled.empty());
	const int32_t tileSizes[][2] = {{8, 8}, {0x01000008, 8}, {8, 0x7fffffff}};
	for (const auto& sizes : tileSizes)
	{
		std::vector<unsigned char> exr = tiled;
		ASSERT_TRUE(PatchAttribute(exr, std::string("tiles\0tiledesc\0", 15), 0, sizes, 8));
		CCapturedLog log;
		EXPECT_FALSE(Load(exr)) << sizes[0];
		EXPECT_TRUE(log.Contains("EXR file is tiled: only scan-line images are read")) << log.m_Text;
	}
}

// Found by fuzzing: a tiled file whose tile is 16 million texels wide, with tile data behind it.
const unsigned char s_WideTileFile[] = {
	0x76, 0x2f, 0x31, 0x01, 0x02, 0x02, 0x00, 0x00, 0x63, 0x68, 0x61, 0x6e, 0x6e, 0x65, 0x6c, 0x73, 0x00, 0x63, 0x68, 0x6c, 0x69, 0x73, 0x74, 0x00,
	0x37, 0x00, 0x00, 0x00, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x47, 0x00,
	0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x63,
	0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0x57, 0x69, 0x6e, 0x64,
	0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
	0x00, 0x07, 0x00, 0x00, 0x00, 0x64, 0x69, 0x73, 0x70, 0x6c, 0x61, 0x79, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69,
	0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x6c, 0x69, 0x6e,
	0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x70, 0x69,
	0x78, 0x65, 0x6c, 0x41, 0x73, 0x70, 0x65, 0x63, 0x74, 0x52, 0x61, 0x74, 0x69, 0x6f, 0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00,
	0x00, 0x00, 0x00, 0x80, 0x3f, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x43, 0x65, 0x6e, 0x74, 0x65, 0x72, 0x00,
	0x76, 0x32, 0x66, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69,
	0x6e, 0x64, 0x6f, 0x77, 0x57, 0x69, 0x64, 0x74, 0x68, 0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,
	0x74, 0x69, 0x6c, 0x65, 0x73, 0x00, 0x74, 0x69, 0x6c, 0x65, 0x64, 0x65, 0x73, 0x63, 0x00, 0x09, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5d, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x38,
	0x90, 0x3c, 0xe0, 0x3e, 0x70, 0x3d, 0xc0, 0x3f, 0x08, 0x41, 0x30, 0x42, 0xe0, 0x38, 0xb0, 0x3e, 0x80, 0x40, 0xa8, 0x41, 0xf0, 0x40, 0x18, 0x42,
	0x40, 0x43, 0x80, 0x32, 0xe0, 0x3e,
};

TEST(EXRLoad, FuzzedWideTileIsRefused)
{
	CCapturedLog log;
	EXPECT_FALSE(Load(std::vector<unsigned char>(std::begin(s_WideTileFile), std::end(s_WideTileFile))));
	EXPECT_TRUE(log.Contains("EXR file is tiled")) << log.m_Text;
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
