#include <bitmap/bytebitmap.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/tga.h>

#include "bitmaptest.h"

#include <plinth0/utlbuffer.h>

#include <vector>

namespace
{
// An 18-byte header followed by the given bytes.
std::vector<uint8> TGA(int type, int w, int h, int depth, int descriptor, const std::vector<uint8>& body,
	int mapLength = 0, int mapEntryBits = 0, int idLength = 0)
{
	std::vector<uint8> b = {uint8(idLength), uint8(mapLength ? 1 : 0), uint8(type), 0, 0, uint8(mapLength & 255),
		uint8(mapLength >> 8), uint8(mapEntryBits), 0, 0, 0, 0, uint8(w), uint8(w >> 8), uint8(h), uint8(h >> 8),
		uint8(depth), uint8(descriptor)};
	b.insert(b.end(), body.begin(), body.end());
	return b;
}

bool Decode(const std::vector<uint8>& file, std::vector<uint8>& rgba, int& w, int& h)
{
	CUtlBuffer buf(file.data(), int(file.size()), CUtlBuffer::READ_ONLY);
	CUtlVector<uint8> out;
	if (!TGALoader::LoadRGBA8888FromBuffer(buf, out, w, h))
		return false;
	rgba.assign(out.Base(), out.Base() + out.Count());
	return true;
}
} // namespace

TEST(TGARead, TypesAndOrientation)
{
	struct Case
	{
		const char* name;
		std::vector<uint8> file;
		std::vector<uint8> rgba; // 2 x 2, top row first
	};
	const std::vector<uint8> expectRB = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
	const Case cases[] = {
		// True colour 24, bottom-up: the file's first row (blue) is the bottom row.
		{"type 2 / 24 bottom-up", TGA(2, 2, 2, 24, 0x00, {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}), expectRB},
		{"type 2 / 32 top-down", TGA(2, 2, 2, 32, 0x20, {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}), expectRB},
		{"type 3 grey", TGA(3, 2, 2, 8, 0x20, {10, 20, 30, 40}),
			{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}},
		// Palette of 24-bit entries B, G, R: index 0 red, 1 blue.
		{"type 1 palette", TGA(1, 2, 2, 8, 0x20, {0, 0, 255, 255, 0, 0, 0, 0, 1, 1}, 2, 24), expectRB},
		// Run-length: a run of 2 red, then a raw packet of 2 blue.
		{"type 10 rle", TGA(10, 2, 2, 24, 0x20, {0x81, 0, 0, 255, 0x01, 255, 0, 0, 255, 0, 0}), expectRB},
		{"type 11 rle grey", TGA(11, 2, 2, 8, 0x20, {0x83, 77}),
			{77, 77, 77, 255, 77, 77, 77, 255, 77, 77, 77, 255, 77, 77, 77, 255}},
		{"type 9 rle palette with id", TGA(9, 2, 2, 8, 0x20, {'i', 'd', 0, 0, 255, 255, 0, 0, 0x81, 0, 0x81, 1}, 2, 24, 2), expectRB},
		// 32-bit palette entries carry alpha.
		{"type 1 palette 32", TGA(1, 1, 1, 8, 0x20, {1, 2, 3, 4, 0}, 1, 32), {3, 2, 1, 4}},
		// Grey and index pixels are one byte whatever depth up to 8 the header gives.
		{"type 3 depth 0", TGA(3, 2, 1, 0, 0x20, {5, 6}), {5, 5, 5, 255, 6, 6, 6, 255}},
		{"type 1 depth 7", TGA(1, 2, 1, 7, 0x20, {9, 8, 7, 0, 0}, 1, 24), {7, 8, 9, 255, 7, 8, 9, 255}},
		{"type 11 depth 4", TGA(11, 2, 1, 4, 0x20, {0x81, 3}), {3, 3, 3, 255, 3, 3, 3, 255}},
		// 16-bit grey is grey then alpha, plain and run-length (the run value is both bytes).
		{"type 3 grey alpha", TGA(3, 2, 1, 16, 0x20, {10, 200, 20, 100}), {10, 10, 10, 200, 20, 20, 20, 100}},
		{"type 11 grey alpha", TGA(11, 3, 1, 16, 0x20, {0x81, 10, 200, 0x00, 30, 40}),
			{10, 10, 10, 200, 10, 10, 10, 200, 30, 30, 30, 40}},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8> rgba;
		int w = 0, h = 0;
		ASSERT_TRUE(Decode(c.file, rgba, w, h)) << c.name;
		EXPECT_EQ(rgba, c.rgba) << c.name;
	}
}

TEST(TGARead, RunsCrossRows)
{
	// A run of 6 in an image 4 wide fills row 0 and two texels of row 1; a raw packet of 2 follows.
	std::vector<uint8> file = TGA(11, 4, 2, 8, 0x20, {0x85, 9, 0x01, 1, 2});
	std::vector<uint8> rgba;
	int w, h;
	ASSERT_TRUE(Decode(file, rgba, w, h));
	const int expected[8] = {9, 9, 9, 9, 9, 9, 1, 2};
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(rgba[std::size_t(i) * 4], expected[i]) << i;
}

TEST(TGARead, RefusesBrokenFiles)
{
	std::vector<uint8> rgba;
	int w, h;
	EXPECT_FALSE(Decode(TGA(2, 2, 2, 16, 0x20, std::vector<uint8>(8, 0)), rgba, w, h)) << "16-bit true colour";
	EXPECT_FALSE(Decode(TGA(4, 1, 1, 8, 0x20, {0}), rgba, w, h)) << "type 4";
	EXPECT_FALSE(Decode(TGA(2, 2, 2, 24, 0x20, std::vector<uint8>(11, 0)), rgba, w, h)) << "one byte short";
	EXPECT_FALSE(Decode(TGA(10, 2, 2, 24, 0x20, {0x81, 1, 2, 3}), rgba, w, h)) << "run-length data ends early";
	EXPECT_FALSE(Decode(TGA(1, 1, 1, 8, 0x20, std::vector<uint8>(2000, 0), 300, 32), rgba, w, h)) << "palette > 1024";
	EXPECT_FALSE(Decode(TGA(10, 1, 1, 24, 0x20, {0x80, 1, 2, 3}, 1, 24), rgba, w, h)) << "type 10 with a map";
	// 65535 x 65535 from a few bytes of run-length data is refused before anything is sized.
	EXPECT_FALSE(Decode(TGA(11, 65535, 65535, 8, 0x20, {0xFF, 1}), rgba, w, h));
	EXPECT_FALSE(Decode({1, 2, 3}, rgba, w, h));
}

TEST(TGARead, RefusesDepthsOneChannelTypesCannotMean)
{
	struct Case
	{
		std::vector<uint8> file;
		const char* message;
	};
	const Case cases[] = {
		{TGA(3, 1, 1, 24, 0x20, {1, 2, 3}), "TGA image type 3 with 24 bits a pixel is not supported"},
		{TGA(11, 1, 1, 32, 0x20, {0x80, 1, 2, 3, 4}), "TGA image type 11 with 32 bits a pixel is not supported"},
		{TGA(3, 1, 1, 12, 0x20, {1, 2}), "TGA image type 3 with 12 bits a pixel is not supported"},
		// Two-byte indices into a colour map: not grey with alpha.
		{TGA(1, 1, 1, 16, 0x20, {1, 2, 3, 0, 0}, 1, 24), "TGA image type 1 with 16 bits a pixel is not supported"},
		{TGA(9, 1, 1, 16, 0x20, {1, 2, 3, 0x80, 0, 0}, 1, 24), "TGA image type 9 with 16 bits a pixel is not supported"},
	};
	for (const Case& c : cases)
	{
		CCapturedLog log;
		std::vector<uint8> rgba;
		int w, h;
		EXPECT_FALSE(Decode(c.file, rgba, w, h)) << c.message;
		EXPECT_TRUE(log.Contains(c.message)) << log.m_Text;
	}
}

TEST(TGAWrite, HeaderAndPixels)
{
	const uint8 rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	CUtlBuffer buf;
	ASSERT_TRUE(TGAWriter::WriteToBuffer(rgba, buf, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888));
	const std::vector<uint8> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0x20, 0x20};
	ASSERT_EQ(buf.TellPut(), 18 + 16);
	const uint8* p = static_cast<const uint8*>(buf.Base());
	EXPECT_EQ(std::vector<uint8>(p, p + 18), header);
	EXPECT_EQ(std::vector<uint8>(p + 18, p + 22), (std::vector<uint8>{3, 2, 1, 4}));
	// Read back: the same pixels.
	std::vector<uint8> file(p, p + buf.TellPut()), back;
	int w, h;
	ASSERT_TRUE(Decode(file, back, w, h));
	EXPECT_EQ(back, std::vector<uint8>(rgba, rgba + 16));

	CUtlBuffer grey;
	ASSERT_TRUE(TGAWriter::WriteToBuffer(rgba, grey, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_I8));
	EXPECT_EQ(static_cast<const uint8*>(grey.Base())[2], 3);
	EXPECT_EQ(static_cast<const uint8*>(grey.Base())[16], 8);
	CUtlBuffer none;
	EXPECT_FALSE(TGAWriter::WriteToBuffer(rgba, none, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_DXT1));
	EXPECT_EQ(none.TellPut(), 0);
}

TEST(TGAFiles, GetInfoLoadWithMipsAndFloatBitmap)
{
	CScratchDir dir;
	const std::string grey = dir.Write("g.tga", TGA(3, 2, 2, 8, 0x20, {0, 255, 255, 0}));
	int w, h;
	ImageFormat fmt;
	float gamma;
	ASSERT_TRUE(TGALoader::GetInfo(grey.c_str(), &w, &h, &fmt, &gamma));
	EXPECT_EQ(fmt, IMAGE_FORMAT_I8);
	EXPECT_EQ(gamma, 2.2f);
	const std::string t16 = dir.Write("t16.tga", TGA(2, 1, 1, 16, 0x20, {0, 0}));
	EXPECT_FALSE(TGALoader::GetInfo(t16.c_str(), &w, &h, &fmt, &gamma));
	const std::string ga = dir.Write("ga.tga", TGA(3, 1, 1, 16, 0x20, {0, 0}));
	ASSERT_TRUE(TGALoader::GetInfo(ga.c_str(), &w, &h, &fmt, &gamma));
	EXPECT_EQ(fmt, IMAGE_FORMAT_IA88);
	const std::string g24 = dir.Write("g24.tga", TGA(3, 1, 1, 24, 0x20, {0, 0, 0}));
	EXPECT_FALSE(TGALoader::GetInfo(g24.c_str(), &w, &h, &fmt, &gamma));

	std::vector<uint8> file = TGA(3, 2, 2, 8, 0x20, {0, 255, 255, 0});
	CUtlBuffer buf(file.data(), int(file.size()), CUtlBuffer::READ_ONLY);
	std::vector<uint8> chain(16 + 4, 0xEE);
	ASSERT_TRUE(TGALoader::Load(chain.data(), buf, 2, 2, IMAGE_FORMAT_RGBA8888, 2.2f, true));
	// Level 1: two black, two white at gamma 2.2 give 186; alpha stays 255.
	EXPECT_EQ(chain[16], 186);
	EXPECT_EQ(chain[19], 255);

	FloatBitMap_t fbm;
	ASSERT_TRUE(fbm.LoadFromFile(grey.c_str(), FBM_GAMMA_LINEAR));
	EXPECT_EQ(fbm.Pixel(1, 0, 0, 0), 1.0f);
	CCapturedLog log;
	EXPECT_FALSE(fbm.LoadFromFile(t16.c_str(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(log.Contains("FloatBitMap_t::LoadFromTGA(2227): Error loading"));
}

// The destination is sized by the caller's width and height: an image that needs more bytes than that is refused,
// whatever its pixel count, and nothing is written past the caller's size.
TEST(TGAFiles, LoadStaysWithinTheCallersSize)
{
	struct Case
	{
		const char* name;
		int imageWidth, imageHeight;
		int width, height;
		ImageFormat format;
		bool bMipmaps;
		bool bLoads;
	};
	const Case cases[] = {
		{"same size, chain", 4, 4, 4, 4, IMAGE_FORMAT_RGBA8888, true, true},
		{"smaller image, chain", 2, 2, 4, 4, IMAGE_FORMAT_RGBA8888, true, true},
		{"more pixels", 4, 4, 2, 2, IMAGE_FORMAT_RGBA8888, false, false},
		// 1 x 16 has as many pixels as 4 x 4 but five levels (124 bytes) against three (84 bytes).
		{"longer chain", 1, 16, 4, 4, IMAGE_FORMAT_RGBA8888, true, false},
		{"longer chain, one level", 1, 16, 4, 4, IMAGE_FORMAT_RGBA8888, false, true},
		{"longer chain, grey", 1, 16, 4, 4, IMAGE_FORMAT_I8, true, false},
		// One level, but 1 x 16 is four blocks (32 bytes) and 4 x 4 one (8 bytes).
		{"more blocks", 1, 16, 4, 4, IMAGE_FORMAT_DXT1, false, false},
	};
	for (const Case& c : cases)
	{
		const std::vector<uint8> file = TGA(3, c.imageWidth, c.imageHeight, 8, 0x20,
			std::vector<uint8>(std::size_t(c.imageWidth) * c.imageHeight, 200));
		CUtlBuffer buf(file.data(), int(file.size()), CUtlBuffer::READ_ONLY);
		const std::size_t nSize = std::size_t(ImageLoader::GetMemRequired(c.width, c.height, 1, c.bMipmaps ? 0 : 1, c.format));
		std::vector<uint8> dest(nSize + 64, 0xEE);
		EXPECT_EQ(TGALoader::Load(dest.data(), buf, c.width, c.height, c.format, 2.2f, c.bMipmaps), c.bLoads) << c.name;
		EXPECT_EQ(std::vector<uint8>(dest.begin() + std::ptrdiff_t(nSize), dest.end()), std::vector<uint8>(64, 0xEE))
			<< c.name;
		if (c.bLoads)
		{
			EXPECT_EQ(dest[0], 200) << c.name;
		}
	}
}

TEST(ByteBitmap, InitKeepsMemoryOfTheSameLayout)
{
	ByteBitmap_t bm;
	ASSERT_TRUE(bm.Init(4, 3, IMAGE_FORMAT_RGBA8888));
	uint8* first = bm.m_pBuffer;
	EXPECT_EQ(bm.m_nStride, 16);
	ASSERT_TRUE(bm.Init(4, 3, IMAGE_FORMAT_BGRA8888));
	EXPECT_EQ(bm.m_pBuffer, first);
	EXPECT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_BGRA8888);
	bm.Init(0, 3, IMAGE_FORMAT_RGBA8888);
	EXPECT_EQ(bm.m_pBuffer, nullptr);
	EXPECT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_UNKNOWN);
}
