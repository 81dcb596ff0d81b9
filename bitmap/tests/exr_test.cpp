// OpenEXR loading of broken files: every failure frees what the decoder filled, reports, and returns false.
#include <bitmap/floatbitmap.h>

#include "bitmaptest.h"
#include "exrtestfile.h"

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
	const float r[4] = {1, 2, 3, 4}, g[4] = {5, 6, 7, 8}, b[4] = {9, 10, 11, 12};
	const float* const planes[3] = {b, g, r};
	return SaveFloatEXR(2, 2, planes);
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

namespace exrchunkfixture
{
// Where the offset table of a scan-line file starts: after the magic number, the version and the header.
std::size_t OffsetTable(const std::vector<unsigned char>& exr)
{
	EXRVersion version;
	EXRHeader header;
	InitEXRHeader(&header);
	const char* err = nullptr;
	std::size_t at = 0;
	if (ParseEXRVersionFromMemory(&version, exr.data(), exr.size()) == TINYEXR_SUCCESS &&
		ParseEXRHeaderFromMemory(&header, &version, exr.data(), exr.size(), &err) == TINYEXR_SUCCESS)
		at = 8 + std::size_t(header.header_len);
	FreeEXRErrorMessage(err);
	FreeEXRHeader(&header);
	return at;
}

uint64_t GetOffset(const std::vector<unsigned char>& exr, std::size_t table, int i)
{
	uint64_t v;
	std::memcpy(&v, &exr[table + 8 * std::size_t(i)], 8);
	return v;
}

void SetOffset(std::vector<unsigned char>& exr, std::size_t table, int i, uint64_t v)
{
	std::memcpy(&exr[table + 8 * std::size_t(i)], &v, 8);
}

// The file with an int attribute "chunkCount" added to its header and the first nRepeated offsets of its table
// repeated after it; the chunks move by what was added, and so do the offsets.
std::vector<unsigned char> WithChunkCount(const std::vector<unsigned char>& exr, int nBlocks, int32_t count, int nRepeated = 0)
{
	const std::size_t table = OffsetTable(exr);
	std::vector<uint64_t> offsets;
	for (int i = 0; i < nBlocks; ++i)
		offsets.push_back(GetOffset(exr, table, i));
	for (int i = 0; i < nRepeated; ++i)
		offsets.push_back(offsets[std::size_t(i)]);
	std::vector<unsigned char> attribute(std::begin("chunkCount"), std::end("chunkCount"));
	attribute.insert(attribute.end(), std::begin("int"), std::end("int"));
	const int32_t size = 4;
	attribute.insert(attribute.end(), reinterpret_cast<const unsigned char*>(&size), reinterpret_cast<const unsigned char*>(&size) + 4);
	attribute.insert(attribute.end(), reinterpret_cast<const unsigned char*>(&count), reinterpret_cast<const unsigned char*>(&count) + 4);
	const std::size_t added = attribute.size() + 8 * std::size_t(nRepeated);
	// The header ends with a zero byte just before the table.
	std::vector<unsigned char> out(exr.begin(), exr.begin() + std::ptrdiff_t(table - 1));
	out.insert(out.end(), attribute.begin(), attribute.end());
	out.push_back(0);
	out.resize(out.size() + 8 * offsets.size());
	out.insert(out.end(), exr.begin() + std::ptrdiff_t(table + 8 * std::size_t(nBlocks)), exr.end());
	const std::size_t moved = table + attribute.size();
	for (std::size_t i = 0; i < offsets.size(); ++i)
		SetOffset(out, moved, int(i), offsets[i] + added);
	return out;
}

// A 2 x h float RGB image; red is 10 times the row plus the column. Uncompressed it has a chunk a row, with zip
// compression one every 16 rows.
std::vector<unsigned char> RowsEXR(int h, int compression)
{
	std::vector<float> r(std::size_t(2 * h)), g(std::size_t(2 * h), 0.5f), b(std::size_t(2 * h), 0.25f);
	for (int i = 0; i < 2 * h; ++i)
		r[std::size_t(i)] = float(10 * (i / 2) + i % 2);
	const float* const planes[3] = {b.data(), g.data(), r.data()};
	return SaveFloatEXR(2, h, planes, nullptr, compression);
}
} // namespace exrchunkfixture

// Chunks that do not fit the rows of the data window are refused: the decoder reported success over rows it had never
// filled (a chunk count below the rows, a table naming one compressed chunk twice), and wrote uncompressed chunks
// past the end of its planes (a chunk count above the rows, with as many offsets).
TEST(EXRLoad, ChunksThatMisfitTheRowsAreRefused)
{
	const std::vector<unsigned char> plain = exrchunkfixture::RowsEXR(4, TINYEXR_COMPRESSIONTYPE_NONE);
	const std::vector<unsigned char> zip = exrchunkfixture::RowsEXR(32, TINYEXR_COMPRESSIONTYPE_ZIP);
	ASSERT_FALSE(plain.empty());
	ASSERT_FALSE(zip.empty());
	const std::size_t zipTable = exrchunkfixture::OffsetTable(zip);
	ASSERT_GT(zipTable, 0u);
	struct Case_t
	{
		const char* m_pName;
		std::vector<unsigned char> m_Bytes;
		int m_nLastRow;
	} cases[] = {
		{"a chunk count of 1 for four rows", exrchunkfixture::WithChunkCount(plain, 4, 1), 3},
		{"a chunk count of 8 for four rows", exrchunkfixture::WithChunkCount(plain, 4, 8, 4), 3},
		{"the first zip chunk named twice",
			[&] {
				std::vector<unsigned char> bytes = zip;
				exrchunkfixture::SetOffset(bytes, zipTable, 1, exrchunkfixture::GetOffset(zip, zipTable, 0));
				return bytes;
			}(),
			31},
	};
	for (const Case_t& c : cases)
	{
		CCapturedLog log;
		EXPECT_FALSE(Load(c.m_Bytes)) << c.m_pName;
		EXPECT_TRUE(log.Contains("EXR file's chunks do not fit the rows of its data window (0 to " +
								 std::to_string(c.m_nLastRow) + ")\n"))
			<< c.m_pName << ": " << log.m_Text;
	}
}

// Tables the decoder reads in other ways still load when they give every row: zip chunks named out of order, a table
// of zeros (the chunks are then found one after another), and a chunk count equal to the rows.
TEST(EXRLoad, ChunkTablesThatGiveEveryRowLoad)
{
	const std::vector<unsigned char> plain = exrchunkfixture::RowsEXR(4, TINYEXR_COMPRESSIONTYPE_NONE);
	const std::vector<unsigned char> zip = exrchunkfixture::RowsEXR(32, TINYEXR_COMPRESSIONTYPE_ZIP);
	const std::size_t plainTable = exrchunkfixture::OffsetTable(plain), zipTable = exrchunkfixture::OffsetTable(zip);
	ASSERT_GT(plainTable, 0u);
	ASSERT_GT(zipTable, 0u);
	std::vector<unsigned char> zipReversed = zip, plainZeros = plain;
	exrchunkfixture::SetOffset(zipReversed, zipTable, 0, exrchunkfixture::GetOffset(zip, zipTable, 1));
	exrchunkfixture::SetOffset(zipReversed, zipTable, 1, exrchunkfixture::GetOffset(zip, zipTable, 0));
	for (int i = 0; i < 4; ++i)
		exrchunkfixture::SetOffset(plainZeros, plainTable, i, 0);
	const std::pair<const char*, std::vector<unsigned char>> cases[] = {
		{"plain", plain},
		{"plain, table of zeros", plainZeros},
		{"plain, chunk count 4", exrchunkfixture::WithChunkCount(plain, 4, 4)},
		{"zip", zip},
		{"zip, chunks named out of order", zipReversed},
	};
	for (const auto& [name, bytes] : cases)
	{
		FloatBitMap_t fbm;
		ASSERT_TRUE(fbm.LoadFromInMemoryEXR(bytes.data(), bytes.size())) << name;
		for (int y = 0; y < fbm.Height(); ++y)
			for (int x = 0; x < 2; ++x)
				ASSERT_EQ(fbm.Pixel(x, y, 0, 0), float(10 * y + x)) << name << " " << x << "," << y;
	}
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
		EXPECT_TRUE(log.Contains("only scan-line images are read")) << log.m_Text;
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

// Found by fuzzing: a tile description of 12 bytes where the header parser expects 9.
const unsigned char s_LongTileDescFile[] = {
	0x76, 0x2f, 0x31, 0x01, 0x02, 0x02, 0x00, 0x00, 0x63, 0x68, 0x61, 0x6e, 0x6e, 0x65, 0x6c, 0x73, 0x00, 0x63, 0x68, 0x6c, 0x69, 0x73, 0x74, 0x00,
	0x37, 0x00, 0x00, 0x00, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x47, 0x00,
	0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x63,
	0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0x57, 0x69, 0x6e, 0x64,
	0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
	0x00, 0x07, 0x00, 0x00, 0x00, 0x64, 0x69, 0x73, 0x70, 0x6c, 0x61, 0x79, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69,
	0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x6c, 0x69, 0x6e,
	0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x61,
	0x74, 0x61, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x70, 0x69, 0x78, 0x65, 0x6c, 0x41, 0x73, 0x70, 0x65, 0x63, 0x74, 0x52, 0x61, 0x74, 0x69, 0x6f,
	0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e,
	0x64, 0x6f, 0x77, 0x43, 0x65, 0x6e, 0x74, 0x65, 0x72, 0x00, 0x76, 0x32, 0x66, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e, 0x24, 0x6f, 0x77, 0x57, 0x69, 0x64, 0x74, 0x68, 0x00, 0x66, 0x6c, 0x6f, 0x61,
	0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x74, 0x69, 0x6c, 0x65, 0x73, 0x00, 0x74, 0x69, 0x6c, 0x65, 0x63, 0x00, 0x0c, 0x00,
	0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5d, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x38, 0x90, 0x3c, 0xe0,
	0x3e, 0x70, 0x3d, 0xc0, 0x3f, 0x08, 0x41, 0x30, 0x42, 0xe0, 0x38, 0xb0, 0x3e, 0x80, 0x40, 0xa8, 0x41, 0xf0, 0x40, 0x18, 0x42, 0x40, 0x43, 0x80,
	0x32, 0xe0, 0x3e,
};

TEST(EXRLoad, FuzzedTiledFilesAreRefused)
{
	const std::vector<unsigned char> files[] = {
		std::vector<unsigned char>(std::begin(s_WideTileFile), std::end(s_WideTileFile)),
		std::vector<unsigned char>(std::begin(s_LongTileDescFile), std::end(s_LongTileDescFile)),
	};
	for (const std::vector<unsigned char>& file : files)
	{
		CCapturedLog log;
		EXPECT_FALSE(Load(file));
		EXPECT_TRUE(log.Contains("only scan-line images are read")) << log.m_Text;
	}
}

// Found by fuzzing: image types the decoder's header parser does not expect made it abort. Every type but a
// scan-line image, and the version flags of tiled, multi-part and deep files, are refused before it runs.
TEST(EXRLoad, OtherImageTypesAreRefusedBeforeParsing)
{
	auto withType = [](const char* type, std::uint8_t versionFlags) {
		std::vector<unsigned char> exr = SmallEXR();
		exr[5] |= versionFlags;
		const std::string name = "type";
		std::vector<unsigned char> attr(name.begin(), name.end());
		attr.push_back(0);
		for (const char* t = "string"; *t; ++t)
			attr.push_back(static_cast<unsigned char>(*t));
		attr.push_back(0);
		const std::uint32_t len = std::uint32_t(std::strlen(type));
		for (int i = 0; i < 4; ++i)
			attr.push_back(static_cast<unsigned char>(len >> (8 * i)));
		attr.insert(attr.end(), type, type + len);
		exr.insert(exr.begin() + 8, attr.begin(), attr.end());
		// The two line offsets after the header (2 x 2 uncompressed: a block a line) move by the new bytes.
		std::size_t pos = 8;
		while (exr[pos] != 0)
		{
			pos += std::strlen(reinterpret_cast<const char*>(&exr[pos])) + 1;
			pos += std::strlen(reinterpret_cast<const char*>(&exr[pos])) + 1;
			std::uint32_t size;
			std::memcpy(&size, &exr[pos], 4);
			pos += 4 + size;
		}
		for (int block = 0; block < 2; ++block)
		{
			std::uint64_t offset;
			std::memcpy(&offset, &exr[pos + 1 + 8 * std::size_t(block)], 8);
			offset += attr.size();
			std::memcpy(&exr[pos + 1 + 8 * std::size_t(block)], &offset, 8);
		}
		return exr;
	};
	struct Case
	{
		const char* type;
		std::uint8_t versionFlags; // byte 5: 0x02 tiled, 0x08 deep, 0x10 multi-part
		bool loads;
	};
	const Case cases[] = {
		{"scanlineimage", 0, true}, {"tiledimage", 0, false}, {"deeptile", 0, false}, {"deepscanline", 0, false},
		{"anything", 0, false}, {"scanlineimage", 0x02, false}, {"scanlineimage", 0x08, false},
		{"scanlineimage", 0x10, false},
	};
	for (const Case& c : cases)
	{
		const std::vector<unsigned char> exr = withType(c.type, c.versionFlags);
		CCapturedLog log;
		EXPECT_EQ(Load(exr), c.loads) << c.type << " " << int(c.versionFlags);
		EXPECT_EQ(log.Contains("only scan-line images are read"), !c.loads) << c.type << " " << log.m_Text;
	}
}

// A damaged header whose attributes hold several "type" values, one of them no image type, and that the decoder
// reads differently from a plain walk: any odd type anywhere refuses the file before the decoder (which stops the
// program on a type it does not expect) sees it.
TEST(EXRLoad, AnOddTypeAnywhereInADamagedHeaderIsRefused)
{
	const std::vector<unsigned char> exr = {
		0x76, 0x2f, 0x31, 0x01, 0x02, 0x61, 0x6e, 0x6e, 0x65, 0x6c, 0x73, 0x00, 0x63, 0x68, 0x6c, 0x69,
		0x64, 0x65, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x74, 0x79, 0x70, 0x65, 0x00, 0x6c, 0x69,
		0x63, 0x68, 0x6c, 0x69, 0x64, 0x65, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x74, 0x79, 0x70,
		0x65, 0x00, 0x8a, 0x96, 0x6e, 0x65, 0x4f, 0x41, 0x72, 0x64, 0x65, 0x72, 0x00, 0x10, 0x00, 0x00,
		0x00, 0x6e, 0x65, 0x4f, 0x72, 0x95, 0x95, 0x95, 0x95, 0x95, 0x6b, 0x6a, 0x6a, 0x6a, 0x6a, 0x6a,
		0x6a, 0x6a, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x70, 0x65, 0x00,
		0x6c, 0x69, 0x63, 0x68, 0x6c, 0xb4, 0x64, 0x65, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2d, 0x95,
		0x95, 0x00, 0x63, 0x68, 0x6c, 0x69, 0x64, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x74, 0x79, 0x70,
		0x65, 0x00, 0x6c, 0x95, 0x95, 0x00, 0x10, 0x00, 0x00, 0x00, 0x73, 0x63, 0x61, 0x6e, 0x6c, 0x69,
		0x6e, 0x65, 0x69, 0x6d, 0x61, 0x67, 0x65, 0x00, 0x6c, 0x95, 0x6e, 0x69, 0x64, 0x65, 0x72, 0x00,
		0x01, 0x00, 0x00, 0x00, 0x00, 0x74, 0x79, 0x70, 0x65, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72,
		0x64, 0x65, 0x72, 0x00, 0x10, 0x00, 0x00, 0x00, 0x6e, 0x65, 0x4f, 0x72, 0x95, 0x95, 0x95, 0x95,
		0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x95, 0x21, 0x6c, 0x73, 0x00,
		0x63, 0x68, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x74, 0xf8, 0x95, 0x95, 0x00,
	};
	CCapturedLog log;
	EXPECT_FALSE(Load(exr));
	EXPECT_TRUE(log.Contains("only scan-line images are read")) << log.m_Text;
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
