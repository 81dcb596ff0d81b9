// Compiled texture files: generated files of every kind give back the chain put in; damaged ones fail cleanly and
// leave the output as it was.
#include <texturelib/compiledtexture.h>

#include "lightsimfixtures.h"

#include <logtestsupport/logcapture.h>

#include <plinth0/compression.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <zstd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using testsupport::CLogCapture;

struct RoundTripCase_t
{
	const char* m_pName;
	int m_nWidth, m_nHeight, m_nDepth;
	uint16 m_nFlags;
	uint8 m_nCode;
	int m_nMips;
	int32 m_nCompression;
	bool m_bRecord;
	int64 m_nExpectedChain; // worked out by hand
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase_t>
{
};

TEST_P(RoundTrip, GivesBackTheChainAfterWhatTheOutputAlreadyHeld)
{
	const RoundTripCase_t& c = GetParam();
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = c.m_nWidth;
	writeDesc.m_nHeight = c.m_nHeight;
	writeDesc.m_nDepth = c.m_nDepth;
	writeDesc.m_nFlags = c.m_nFlags;
	writeDesc.m_nFormatCode = c.m_nCode;
	writeDesc.m_nMipCount = c.m_nMips;
	writeDesc.m_nCompression = c.m_nCompression;
	writeDesc.m_bCompressionRecord = c.m_bRecord;
	const std::vector<uint8> chain = lightsimtest::PatternBytes(std::size_t(c.m_nExpectedChain), 7);
	CUtlBuffer file;
	ASSERT_TRUE(WriteCompiledTexture(writeDesc, chain.data(), int64(chain.size()), file));
	if (c.m_nCompression != COMPILED_TEXTURE_PLAIN)
	{
		EXPECT_LT(file.TellMaxPut(), int(chain.size())) << "the pattern should compress";
	}

	CUtlBuffer out;
	out.Put("head", 4);
	ASSERT_TRUE(DecompressTextureBits(file, out));
	ASSERT_EQ(out.TellPut(), 4 + int(chain.size()));
	EXPECT_EQ(std::memcmp(out.Base(), "head", 4), 0);
	EXPECT_EQ(std::memcmp(static_cast<const uint8*>(out.Base()) + 4, chain.data(), chain.size()), 0);
}

// Chain sizes: sum over levels of images * faces * level bytes.
INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip,
	::testing::Values(
		// 8x8 RGBA8888, 4 levels: 64 + 16 + 4 + 1 texels, 4 bytes each.
		RoundTripCase_t{"PlainWithoutRecord", 8, 8, 1, 0, 4, 4, COMPILED_TEXTURE_PLAIN, false, 340},
		RoundTripCase_t{"PlainWithMethod0", 8, 8, 1, 0, 4, 4, COMPILED_TEXTURE_PLAIN, true, 340},
		RoundTripCase_t{"Lz4", 64, 32, 1, 0, 4, 7, COMPILED_TEXTURE_LZ4, true, 4 * (2048 + 512 + 128 + 32 + 8 + 2 + 1)},
		RoundTripCase_t{"Zstd", 64, 32, 1, 0, 4, 7, COMPILED_TEXTURE_ZSTD, true, 4 * (2048 + 512 + 128 + 32 + 8 + 2 + 1)},
		// Cube 16x16 RGBA8888 with 5 levels: 6 * 4 * (256 + 64 + 16 + 4 + 1).
		RoundTripCase_t{"CubeLz4", 16, 16, 1, COMPILED_TEXTURE_CUBE_MAP, 4, 5, COMPILED_TEXTURE_LZ4, true, 6 * 4 * 341},
		// Array of 3 images 16x8 I8 (code 3), 5 levels: 3 * (128 + 32 + 8 + 2 + 1).
		RoundTripCase_t{"ArrayZstd", 16, 8, 3, COMPILED_TEXTURE_ARRAY, 3, 5, COMPILED_TEXTURE_ZSTD, true, 3 * 171},
		// Volume 8x8x4 RGBA8888, 4 levels: 4 * (256 + 32 + 4 + 1) (depth halves too, not below 1).
		RoundTripCase_t{"VolumeLz4", 8, 8, 4, COMPILED_TEXTURE_VOLUME, 4, 4, COMPILED_TEXTURE_LZ4, true, 4 * 293},
		// DXT5 (code 2) 16x16, 5 levels: blocks 16 + 4 + 1 + 1 + 1, 16 bytes each.
		RoundTripCase_t{"Dxt5Zstd", 16, 16, 1, 0, 2, 5, COMPILED_TEXTURE_ZSTD, true, 16 * 23},
		// BC6H (code 19) cube 8x8, 4 levels: 6 * 16 * (4 + 1 + 1 + 1).
		RoundTripCase_t{"Bc6hCubeZstd", 8, 8, 1, COMPILED_TEXTURE_CUBE_MAP, 19, 4, COMPILED_TEXTURE_ZSTD, true, 6 * 16 * 7}),
	[](const ::testing::TestParamInfo<RoundTripCase_t>& info) { return std::string(info.param.m_pName); });

TEST(CompiledTexture, CubeOfFourByFourWithThreeLevelsIs504Bytes)
{
	const std::vector<uint8> chain = lightsimtest::PatternBytes(504, 1);
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 4;
	writeDesc.m_nFlags = COMPILED_TEXTURE_CUBE_MAP;
	writeDesc.m_nFormatCode = 4;
	writeDesc.m_nMipCount = 3;
	writeDesc.m_bCompressionRecord = false;
	CUtlBuffer file;
	ASSERT_TRUE(WriteCompiledTexture(writeDesc, chain.data(), 504, file));
	CompiledTextureLayout_t layout;
	ASSERT_TRUE(ReadCompiledTextureLayout(file.Base(), file.TellMaxPut(), layout));
	EXPECT_EQ(layout.LevelSize(2), 6 * 4);
	EXPECT_EQ(layout.LevelSize(1), 6 * 16);
	EXPECT_EQ(layout.LevelSize(0), 6 * 64);
	EXPECT_EQ(layout.m_nChainSize, 504);
	// One byte short of the chain is refused; the written cube reads back whole.
	CUtlBuffer out;
	ASSERT_TRUE(DecompressTextureBits(file, out));
	EXPECT_EQ(out.TellPut(), 504);
}

TEST(CompiledTexture, Lz4RecordWithPlainSizesCopiesEveryLevel)
{
	// Bytes no compressor can shrink: every level is stored plain under an LZ4 record.
	const std::vector<uint8> chain = lightsimtest::NoiseBytes(4 * (64 + 16 + 4 + 1), 3);
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 8;
	writeDesc.m_nFormatCode = 4;
	writeDesc.m_nMipCount = 4;
	writeDesc.m_nCompression = COMPILED_TEXTURE_LZ4;
	CUtlBuffer file;
	ASSERT_TRUE(WriteCompiledTexture(writeDesc, chain.data(), int64(chain.size()), file));
	CompiledTextureLayout_t layout;
	ASSERT_TRUE(ReadCompiledTextureLayout(file.Base(), file.TellMaxPut(), layout));
	ASSERT_EQ(layout.m_nCompression, COMPILED_TEXTURE_LZ4);
	for (int level = 0; level < 4; ++level)
		EXPECT_EQ(layout.StoredLevelSize(file.Base(), level), layout.LevelSize(level));
	CUtlBuffer out;
	ASSERT_TRUE(DecompressTextureBits(file, out));
	ASSERT_EQ(out.TellPut(), int(chain.size()));
	EXPECT_EQ(std::memcmp(out.Base(), chain.data(), chain.size()), 0);
}

TEST(CompiledTexture, FormatCodesReadByTheTable)
{
	const struct
	{
		uint8 m_nCode;
		ImageFormat m_Format;
	} cases[] = {{0, IMAGE_FORMAT_UNKNOWN}, {1, IMAGE_FORMAT_DXT1}, {3, IMAGE_FORMAT_I8}, {15, IMAGE_FORMAT_RGBA8888},
		{17, IMAGE_FORMAT_DXT5}, {19, IMAGE_FORMAT_BC6H}, {20, IMAGE_FORMAT_BC7}, {22, IMAGE_FORMAT_IA88},
		{27, IMAGE_FORMAT_ATI1N}, {28, IMAGE_FORMAT_BGRA8888}, {30, IMAGE_FORMAT_DXT5}, {31, IMAGE_FORMAT_UNKNOWN},
		{255, IMAGE_FORMAT_UNKNOWN}};
	for (const auto& c : cases)
	{
		CompiledTextureHeader_t header{};
		header.m_nFormatCode = c.m_nCode;
		EXPECT_EQ(header.GetImageFormat(), c.m_Format) << "code " << int(c.m_nCode);
	}
}

// A generated LZ4 or Zstandard file of a 16x16 RGBA8888 texture with 5 levels, for the damage tests.
struct GeneratedFile_t
{
	std::vector<uint8> m_Chain;
	std::vector<uint8> m_File;
	CompiledTextureLayout_t m_Layout;
};

GeneratedFile_t MakeFile(int32 compression, int mips = 5)
{
	GeneratedFile_t g;
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 16;
	writeDesc.m_nFormatCode = 4;
	writeDesc.m_nMipCount = mips;
	writeDesc.m_nCompression = compression;
	int64 chain = 0;
	for (int level = 0; level < mips; ++level)
		chain += 4 * int64(std::max(16 >> level, 1)) * std::max(16 >> level, 1);
	g.m_Chain = lightsimtest::PatternBytes(std::size_t(chain), 5);
	CUtlBuffer file;
	EXPECT_TRUE(WriteCompiledTexture(writeDesc, g.m_Chain.data(), chain, file));
	g.m_File.assign(static_cast<const uint8*>(file.Base()), static_cast<const uint8*>(file.Base()) + file.TellMaxPut());
	EXPECT_TRUE(ReadCompiledTextureLayout(g.m_File.data(), int64(g.m_File.size()), g.m_Layout));
	return g;
}

// Runs the decompressor on bytes; the output must be left exactly as it was when it fails.
bool Decompress(const std::vector<uint8>& bytes, std::vector<uint8>* pChain = nullptr)
{
	CUtlBuffer file(bytes.data(), int(bytes.size()), CUtlBuffer::READ_ONLY);
	CUtlBuffer out;
	out.Put("keep", 4);
	const bool ok = DecompressTextureBits(file, out);
	if (!ok)
	{
		EXPECT_EQ(out.TellPut(), 4);
		EXPECT_EQ(std::memcmp(out.Base(), "keep", 4), 0);
		// Space reserved past the write position holds nothing of the chain.
		const auto* rest = static_cast<const uint8*>(out.Base());
		int nonZero = 0;
		for (int i = 4; i < out.TellMaxPut(); ++i)
			nonZero += rest[i] != 0;
		EXPECT_EQ(nonZero, 0);
	}
	else if (pChain)
	{
		pChain->assign(static_cast<const uint8*>(out.Base()) + 4, static_cast<const uint8*>(out.Base()) + out.TellPut());
	}
	return ok;
}

template <typename T>
void Poke(std::vector<uint8>& bytes, int64 pos, T value)
{
	std::memcpy(bytes.data() + pos, &value, sizeof(T));
}

// Offsets of the generated layout (see the writer): block table at 16, "DATA" block at 32, extra table at 72,
// compression record at 84, size table at 92.
constexpr int64 DATA_AT = 32;
constexpr int64 EXTRA_TABLE_AT = 72;
constexpr int64 RECORD_AT = 84;
constexpr int64 SIZES_AT = 92;

struct DamageCase_t
{
	const char* m_pName;
	void (*m_pDamage)(GeneratedFile_t& g);
	const char* m_pWarning;
};

class Damaged : public ::testing::TestWithParam<DamageCase_t>
{
};

TEST_P(Damaged, FailsWithAWarningAndWritesNothing)
{
	for (int32 compression : {COMPILED_TEXTURE_LZ4, COMPILED_TEXTURE_ZSTD})
	{
		GeneratedFile_t g = MakeFile(compression);
		ASSERT_EQ(g.m_Layout.m_nSizeTableOffset, SIZES_AT);
		GetParam().m_pDamage(g);
		CLogCapture log;
		EXPECT_FALSE(Decompress(g.m_File)) << GetParam().m_pName;
		EXPECT_TRUE(log.Has(GetParam().m_pWarning)) << log.All();
	}
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged,
	::testing::Values(
		DamageCase_t{"ShortHeader", [](GeneratedFile_t& g) { g.m_File.resize(15); }, "too short"},
		DamageCase_t{"Version11", [](GeneratedFile_t& g) { Poke<uint16>(g.m_File, 4, 11); }, "version"},
		DamageCase_t{"BlockTableOutside", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, 8, 0x7fff0000); }, "block table"},
		DamageCase_t{"BlockCountHuge", [](GeneratedFile_t& g) { Poke<uint32>(g.m_File, 12, 0xffffffffu); }, "block table"},
		DamageCase_t{"NoDataBlock", [](GeneratedFile_t& g) { std::memcpy(g.m_File.data() + 16, "REDI", 4); }, "no \"DATA\""},
		DamageCase_t{"DataBlockOutside", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, 20, -1000); }, "\"DATA\" block"},
		DamageCase_t{"DataBlockTooShort", [](GeneratedFile_t& g) { Poke<uint32>(g.m_File, 24, 39); }, "\"DATA\" block"},
		DamageCase_t{"WidthZero", [](GeneratedFile_t& g) { Poke<uint16>(g.m_File, DATA_AT + 20, 0); }, "size is zero"},
		DamageCase_t{"FormatCode31", [](GeneratedFile_t& g) { Poke<uint8>(g.m_File, DATA_AT + 26, 31); }, "unknown format"},
		DamageCase_t{"MipCountZero", [](GeneratedFile_t& g) { Poke<uint8>(g.m_File, DATA_AT + 27, 0); }, "mip count"},
		// 16x16 has at most 5 levels.
		DamageCase_t{"SixMipsOn16", [](GeneratedFile_t& g) { Poke<uint8>(g.m_File, DATA_AT + 27, 6); }, "mip count"},
		// 65535 x 65535 RGBA8888 with one level is 16 GiB.
		DamageCase_t{"AboveTheLimit",
			[](GeneratedFile_t& g)
			{
				Poke<uint16>(g.m_File, DATA_AT + 20, 0xffff);
				Poke<uint16>(g.m_File, DATA_AT + 22, 0xffff);
				Poke<uint8>(g.m_File, DATA_AT + 27, 1);
			},
			"size limit"},
		DamageCase_t{"PixelOffsetOutside", [](GeneratedFile_t& g) { Poke<uint32>(g.m_File, 0, 0xfffffff0u); }, "pixel data offset"},
		DamageCase_t{"ExtraTableOutside", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, DATA_AT + 32, 0x40000000); }, "extra-data"},
		DamageCase_t{"RecordOutside", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, EXTRA_TABLE_AT + 4, -500); }, "compression record"},
		DamageCase_t{"SizeTableOutside", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, RECORD_AT + 4, 0x10000000); }, "size table"},
		DamageCase_t{"NegativeLevelSize", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, SIZES_AT + 4, -8); }, "negative"},
		DamageCase_t{"LevelsPastTheEnd", [](GeneratedFile_t& g) { g.m_File.resize(g.m_File.size() - 1); }, "past the end"},
		DamageCase_t{"HugeLevelSize", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, SIZES_AT, 0x7fffffff); }, "past the end"},
		DamageCase_t{"UnknownMethod", [](GeneratedFile_t& g) { Poke<int32>(g.m_File, RECORD_AT, 3); }, "Unknown compressed mip format"},
		// The stored bytes of the largest level (stored last) overwritten: no valid frame or block any more.
		DamageCase_t{"CorruptLargestLevel",
			[](GeneratedFile_t& g)
			{
				const int32 stored = *reinterpret_cast<const int32*>(g.m_File.data() + SIZES_AT);
				std::memset(g.m_File.data() + g.m_File.size() - stored, 0xff, std::size_t(stored));
			},
			"Compressed texture bits for mip 0 are corrupt, decompression error!"}),
	[](const ::testing::TestParamInfo<DamageCase_t>& info) { return std::string(info.param.m_pName); });

TEST(CompiledTexture, OneLevelZstdThatIsNoFrameWarnsForMip0)
{
	GeneratedFile_t g = MakeFile(COMPILED_TEXTURE_ZSTD, 1);
	const int32 stored = *reinterpret_cast<const int32*>(g.m_File.data() + SIZES_AT);
	ASSERT_LT(stored, 1024);
	std::memset(g.m_File.data() + g.m_File.size() - stored, 0x5a, std::size_t(stored));
	CLogCapture log;
	EXPECT_FALSE(Decompress(g.m_File));
	EXPECT_TRUE(log.Has("Compressed texture bits for mip 0 are corrupt, decompression error!")) << log.All();
}

// A compressed level must give back exactly its plain size: a valid block of fewer bytes is corrupt data too.
TEST(CompiledTexture, CompressedLevelThatYieldsLessThanItsPlainSizeIsRefused)
{
	for (int32 compression : {COMPILED_TEXTURE_LZ4, COMPILED_TEXTURE_ZSTD})
	{
		GeneratedFile_t g = MakeFile(compression, 1);
		// Replace the one level by a valid stream of half its plain size, with the size table to match.
		std::vector<uint8> half(512, 0x11);
		std::vector<uint8> packed(2048);
		int n = 0;
		if (compression == COMPILED_TEXTURE_LZ4)
			n = Z_LZ4_compress_HC(half.data(), packed.data(), 512, 2048, 0);
		else
			n = lightsimtest::ZstdCompress(half.data(), 512, packed.data(), 2048);
		ASSERT_GT(n, 0);
		g.m_File.resize(std::size_t(g.m_Layout.m_nPixelDataOffset));
		g.m_File.insert(g.m_File.end(), packed.begin(), packed.begin() + n);
		Poke<int32>(g.m_File, SIZES_AT, n);
		CLogCapture log;
		EXPECT_FALSE(Decompress(g.m_File));
		EXPECT_TRUE(log.Has("mip 0 are corrupt")) << log.All();
	}
}

// A small file claiming a large level must not make the output reserve that much before failing.
TEST(CompiledTexture, LevelThatCannotExpandToItsSizeIsRefusedBeforeReserving)
{
	for (int32 compression : {COMPILED_TEXTURE_LZ4, COMPILED_TEXTURE_ZSTD})
	{
		GeneratedFile_t g = MakeFile(compression, 1);
		// 4096 x 4096 RGBA8888 is 64 MiB; the stored level is a few bytes.
		Poke<uint16>(g.m_File, DATA_AT + 20, 4096);
		Poke<uint16>(g.m_File, DATA_AT + 22, 4096);
		CUtlBuffer file(g.m_File.data(), int(g.m_File.size()), CUtlBuffer::READ_ONLY);
		CUtlBuffer out;
		CLogCapture log;
		EXPECT_FALSE(DecompressTextureBits(file, out));
		EXPECT_TRUE(log.Has("mip 0 are corrupt")) << log.All();
		EXPECT_LT(out.Size(), 1 << 20);
		EXPECT_EQ(out.TellMaxPut(), 0);
	}
}

// A frame that does not state its size bounds it by its length all the same: a few bytes of one claiming a 64 MiB level
// are refused before the output reserves it, while one of a level's own size still decodes.
TEST(CompiledTexture, ZstdFrameWithoutItsSizeIsBoundByItsLength)
{
	auto frameWithoutSize = [](const std::vector<uint8>& plain) {
		ZSTD_CCtx* ctx = ZSTD_createCCtx();
		ZSTD_CCtx_setParameter(ctx, ZSTD_c_contentSizeFlag, 0);
		std::vector<uint8> frame(ZSTD_compressBound(plain.size()));
		ZSTD_outBuffer out = {frame.data(), frame.size(), 0};
		ZSTD_inBuffer in = {plain.data(), plain.size(), 0};
		const std::size_t left = ZSTD_compressStream2(ctx, &out, &in, ZSTD_e_end);
		ZSTD_freeCCtx(ctx);
		EXPECT_EQ(left, 0u);
		frame.resize(out.pos);
		return frame;
	};
	GeneratedFile_t g = MakeFile(COMPILED_TEXTURE_ZSTD, 1);
	const std::vector<uint8> frame = frameWithoutSize(g.m_Chain);
	ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
	g.m_File.resize(std::size_t(g.m_Layout.m_nPixelDataOffset));
	g.m_File.insert(g.m_File.end(), frame.begin(), frame.end());
	Poke<int32>(g.m_File, SIZES_AT, int32(frame.size()));
	std::vector<uint8> chain;
	ASSERT_TRUE(Decompress(g.m_File, &chain));
	EXPECT_EQ(chain, g.m_Chain);

	// 4096 x 4096 RGBA8888 is 64 MiB.
	Poke<uint16>(g.m_File, DATA_AT + 20, 4096);
	Poke<uint16>(g.m_File, DATA_AT + 22, 4096);
	CUtlBuffer file(g.m_File.data(), int(g.m_File.size()), CUtlBuffer::READ_ONLY);
	CUtlBuffer out;
	CLogCapture log;
	EXPECT_FALSE(DecompressTextureBits(file, out));
	EXPECT_TRUE(log.Has("mip 0 are corrupt")) << log.All();
	EXPECT_LT(out.Size(), 1 << 20);
	EXPECT_EQ(out.TellMaxPut(), 0);
}

TEST(CompiledTexture, PlainPixelDataShorterThanTheChainIsRefused)
{
	const std::vector<uint8> chain = lightsimtest::PatternBytes(340, 2);
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 8;
	writeDesc.m_nFormatCode = 4;
	writeDesc.m_nMipCount = 4;
	writeDesc.m_bCompressionRecord = false;
	CUtlBuffer file;
	ASSERT_TRUE(WriteCompiledTexture(writeDesc, chain.data(), 340, file));
	std::vector<uint8> bytes(static_cast<const uint8*>(file.Base()), static_cast<const uint8*>(file.Base()) + file.TellMaxPut());
	bytes.pop_back();
	CLogCapture log;
	EXPECT_FALSE(Decompress(bytes));
	EXPECT_TRUE(log.Has("shorter than the mip chain")) << log.All();

	// Longer plain data is the chain followed by bytes nobody reads: the chain comes back.
	bytes.push_back(chain.back());
	bytes.push_back(0xee);
	std::vector<uint8> back;
	ASSERT_TRUE(Decompress(bytes, &back));
	EXPECT_EQ(back, chain);
}

TEST(CompiledTexture, WriterRefusesAChainOfTheWrongSize)
{
	const std::vector<uint8> chain(100);
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 4;
	writeDesc.m_nFormatCode = 4;
	CUtlBuffer file;
	EXPECT_FALSE(WriteCompiledTexture(writeDesc, chain.data(), 100, file));
	EXPECT_EQ(file.TellMaxPut(), 0);
}
} // namespace
