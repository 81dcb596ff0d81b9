// The old texture file: reading every version, refusals, cube maps with and without a seventh face, header-only
// reads, writing and reading back, creation sizes and the resource directory.
#include "ztftestfiles.h"

#include <texturelib/ztftexture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace ztftest;

namespace
{
struct Deleter_t
{
	void operator()(CZTFTexture* p) const { DestroyZTFTexture(p); }
};
using TexturePtr = std::unique_ptr<CZTFTexture, Deleter_t>;

TexturePtr NewTexture()
{
	return TexturePtr(CreateZTFTexture());
}

bool Read(CZTFTexture& t, const std::string& bytes, bool bHeaderOnly = false, int nSkip = 0)
{
	CUtlBuffer buf = ToBuffer(bytes);
	return t.Unserialize(buf, bHeaderOnly, nSkip);
}
} // namespace

TEST(ZTFFormatCodes, ThirtyOnePairsAreExactInverses)
{
	int nMapped = 0;
	for (int code = 0; code < 200; ++code)
	{
		const ImageFormat fmt = ZTFFileToImageFormat(code);
		if (fmt == IMAGE_FORMAT_NV_NULL)
			continue;
		++nMapped;
		EXPECT_EQ(ImageFormatToZTFFile(fmt), code) << ImageLoader::GetImageFormatName(fmt);
	}
	EXPECT_EQ(nMapped, 31);
	EXPECT_EQ(ZTFFileToImageFormat(13), IMAGE_FORMAT_DXT1);
	EXPECT_EQ(ZTFFileToImageFormat(78), IMAGE_FORMAT_DXT5_NM);
	EXPECT_EQ(ZTFFileToImageFormat(-1), IMAGE_FORMAT_UNKNOWN);
	EXPECT_EQ(int(ZTFFileToImageFormat(-2)), -2);
	EXPECT_EQ(ImageFormatToZTFFile(ImageFormat(-2)), -2);
	EXPECT_EQ(ImageFormatToZTFFile(IMAGE_FORMAT_BC7), ZTF_FILE_CODE_NONE);
	EXPECT_EQ(ZTFFileToImageFormat(ZTF_FILE_CODE_NONE), IMAGE_FORMAT_NV_NULL);
}

TEST(ZTFTexture, NewTextureHoldsTheDefaults)
{
	TexturePtr t = NewTexture();
	ASSERT_TRUE(t);
	EXPECT_EQ(t->Width(), 0);
	EXPECT_EQ(t->Depth(), 1);
	EXPECT_EQ(t->Format(), IMAGE_FORMAT_UNKNOWN);
	EXPECT_EQ(t->LowResFormat(), IMAGE_FORMAT_UNKNOWN);
	EXPECT_EQ(t->Reflectivity()[0], 1.0f);
	EXPECT_EQ(t->BumpScale(), 1.0f);
	EXPECT_EQ(t->AlphaTestBaseThreshold(), -1.0f);
	EXPECT_EQ(t->PostProcessSettings().m_nSize, 36);
	EXPECT_EQ(t->ImageDataBase(), nullptr);
	EXPECT_EQ(t->ResourceCount(), 0);
	EXPECT_FALSE(t->ReservedQuery());
	DestroyZTFTexture(nullptr); // releasing nothing is allowed
}

// ---- versions ----

TEST(ZTFRead, Version70HasA64ByteHeaderAndNoDepth)
{
	Header_t h;
	h.m_nMinor = 0;
	h.m_nByte63 = 9; // would be a depth of 9 in later versions
	h.m_nLowResFormat = 13; // DXT1
	h.m_nLowResWidth = h.m_nLowResHeight = 4;
	CBytes file;
	file.Header(h);
	ASSERT_EQ(file.Size(), 64u);
	file.Fill(8, 0x5A).Append(LevelBytes(1, 1, 0, 8 * 8 * 4));
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str()));
	EXPECT_EQ(t->Depth(), 1);
	int offset, size;
	t->GetLowResFileLocation(offset, size);
	EXPECT_EQ(offset, 64);
	EXPECT_EQ(size, 8);
	EXPECT_EQ(t->LowResImageData()[0], 0x5A);
	t->GetImageFileLocation(0, 0, 0, offset, size);
	EXPECT_EQ(offset, 72);
	EXPECT_TRUE(ImageMatchesPattern(*t, 0, 0, 0));
	EXPECT_EQ(t->MinorVersion(), 0);
}

TEST(ZTFRead, Version72DerivesLowResAndImageOffsets)
{
	Header_t h;
	h.m_nMinor = 2;
	h.m_nLowResFormat = 13; // DXT1 16 x 16: 128 bytes
	h.m_nLowResWidth = h.m_nLowResHeight = 16;
	CBytes file;
	file.Header(h).Fill(128, 0x77).Append(LevelBytes(1, 1, 0, 8 * 8 * 4));
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str()));
	int offset, size;
	t->GetLowResFileLocation(offset, size);
	EXPECT_EQ(offset, 80);
	EXPECT_EQ(size, 128);
	t->GetImageFileLocation(0, 0, 0, offset, size);
	EXPECT_EQ(offset, 208);
	EXPECT_EQ(size, 256);
	EXPECT_EQ(t->GetFileSize(0), int(file.Size()));
	EXPECT_EQ(t->LowResImageData()[127], 0x77);
	EXPECT_TRUE(ImageMatchesPattern(*t, 0, 0, 0));
	EXPECT_EQ(t->LowResFormat(), IMAGE_FORMAT_DXT1);
	EXPECT_EQ(t->BumpScale(), 2.0f);
	EXPECT_EQ(t->Reflectivity()[2], 0.75f);
}

TEST(ZTFRead, LowResWithOneZeroSideIsNone)
{
	Header_t h;
	h.m_nMinor = 2;
	h.m_nLowResFormat = 0;
	h.m_nLowResWidth = 0;
	h.m_nLowResHeight = 8;
	CBytes file;
	file.Header(h).Append(LevelBytes(1, 1, 0, 8 * 8 * 4));
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str()));
	EXPECT_EQ(t->LowResWidth(), 0);
	EXPECT_EQ(t->LowResHeight(), 0);
	EXPECT_FALSE(t->HasResourceEntry(ZTF_RESOURCE_LOW_RES_IMAGE));
	int offset, size;
	t->GetImageFileLocation(0, 0, 0, offset, size);
	EXPECT_EQ(offset, 80);
	EXPECT_TRUE(ImageMatchesPattern(*t, 0, 0, 0));
}

TEST(ZTFRead, FlagsOfOlderVersionsAreMasked)
{
	const uint32 stored = TEXTUREFLAGS_SRGB | TEXTUREFLAGS_ALL_MIPS | TEXTUREFLAGS_CLAMPS | 0x100000 | 0x80000000u | 0x40;
	const struct
	{
		int m_nMinor;
		uint32 m_nExpected;
	} cases[] = {
		{0, TEXTUREFLAGS_CLAMPS | 0x40},
		{2, TEXTUREFLAGS_CLAMPS | 0x40},
		{3, TEXTUREFLAGS_CLAMPS | 0x40},
		{4, stored},
		{5, stored},
	};
	for (const auto& c : cases)
	{
		Header_t h;
		h.m_nMinor = c.m_nMinor;
		h.m_nFlags = stored;
		CBytes file;
		file.Header(h).Append(LevelBytes(1, 1, 0, 8 * 8 * 4));
		TexturePtr t = NewTexture();
		ASSERT_TRUE(Read(*t, file.Str())) << "7." << c.m_nMinor;
		EXPECT_EQ(t->Flags(), c.m_nExpected) << "7." << c.m_nMinor;
	}
}

TEST(ZTFRead, RefusalsSayWhy)
{
	auto header = [](auto change) {
		Header_t h;
		change(h);
		return CBytes().Header(h).Append(LevelBytes(1, 1, 0, 8 * 8 * 4)).Str();
	};
	const struct
	{
		const char* m_pName;
		std::string m_Bytes;
		std::string m_Warnings;
	} cases[] = {
		{"empty", "", "*** Error unserializing ZTF file... is the file empty?\n"},
		{"short", "ZTF", "*** Error unserializing ZTF file... is the file empty?\n"},
		{"fourth signature byte", header([](Header_t& h) { h.m_Signature[3] = 'X'; }),
			"*** Tried to load a non-ZTF file as a ZTF file!\n"},
		{"major 8", header([](Header_t& h) { h.m_nMajor = 8; }), "*** Encountered ZTF file with an invalid version!\n"},
		{"minor 6", header([](Header_t& h) { h.m_nMinor = 6; }),
			"*** Encountered ZTF file with an invalid minor version!\n"
			"*** Encountered ZTF file with an invalid full header!\n"},
		{"minor -1", header([](Header_t& h) { h.m_nMinor = -1; }),
			"*** Encountered ZTF file with an invalid minor version!\n"
			"*** Encountered ZTF file with an invalid full header!\n"},
		{"cut header", header([](Header_t&) {}).substr(0, 40), "*** Encountered ZTF file with an invalid full header!\n"},
		{"non-square cube", header([](Header_t& h) { h.m_nFlags = TEXTUREFLAGS_ENVMAP, h.m_nHeight = 4; }),
			"*** Encountered ZTF non-square cubemap!\n"},
		{"volume cube", header([](Header_t& h) { h.m_nFlags = TEXTUREFLAGS_ENVMAP, h.m_nDepth = 2; }),
			"*** Encountered ZTF volume texture cubemap!\n"},
		{"zero width", header([](Header_t& h) { h.m_nWidth = 0; }), "*** Encountered ZTF invalid texture size!\n"},
		{"zero depth", header([](Header_t& h) { h.m_nDepth = 0; }), "*** Encountered ZTF invalid texture size!\n"},
	};
	for (const auto& c : cases)
	{
		TexturePtr t = NewTexture();
		CaptureAll capture;
		EXPECT_FALSE(Read(*t, c.m_Bytes)) << c.m_pName;
		EXPECT_EQ(capture.m_Text, c.m_Warnings) << c.m_pName;
	}
}

TEST(ZTFRead, SkippedLevelsAreNotLoaded)
{
	Header_t h;
	h.m_nMips = 3;
	CBytes file;
	file.Header(h).Append(LevelBytes(1, 1, 2, 2 * 2 * 4)).Append(LevelBytes(1, 1, 1, 4 * 4 * 4)).Append(
		LevelBytes(1, 1, 0, 8 * 8 * 4));
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str(), false, 1));
	EXPECT_EQ(t->Width(), 4);
	EXPECT_EQ(t->MipCount(), 2);
	// The file's level 1 is the texture's level 0.
	const uint8* p = t->ImageData(0, 0, 0);
	for (int i = 0; i < 64; ++i)
		ASSERT_EQ(p[i], PatternByte(0, 1, i));

	TexturePtr u = NewTexture();
	CaptureAll capture;
	EXPECT_FALSE(Read(*u, file.Str(), false, 4));
	EXPECT_EQ(capture.m_Text, "Warning! Encountered old format ZTF file; please rebuild it!\n");
}

// A volume's levels halve in depth as well, and each level holds its slices one after another.
TEST(ZTFRead, VolumeLevelsHalveTheirDepth)
{
	Header_t h;
	h.m_nMinor = 2; // the first version with a depth
	h.m_nWidth = h.m_nHeight = 4;
	h.m_nDepth = 4;
	h.m_nMips = 3; // 4x4x4, 2x2x2 and 1x1x1 RGBA8888: 256, 32 and 4 bytes
	CBytes file;
	file.Header(h).Append(LevelBytes(1, 1, 2, 4)).Append(LevelBytes(1, 1, 1, 2 * 2 * 2 * 4)).Append(
		LevelBytes(1, 1, 0, 4 * 4 * 4 * 4));
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str()));
	EXPECT_TRUE(t->IsVolumeTexture());
	EXPECT_EQ(t->Depth(), 4);
	for (int level = 0; level < 3; ++level)
		EXPECT_TRUE(ImageMatchesPattern(*t, 0, 0, level)) << level;
	EXPECT_EQ(t->ImageDataAt(0, 0, 0, 1, 2, 3) - t->ImageData(0, 0, 0), 4 + 2 * 16 + 3 * 64);
	int offset = 0, size = 0;
	t->GetImageFileLocation(0, 0, 0, offset, size);
	EXPECT_EQ(offset, 80 + 4 + 32);
	EXPECT_EQ(size, 256);
	EXPECT_EQ(t->GetFileSize(0), int(file.Size()));
	EXPECT_EQ(t->GetFileSize(1), 80 + 4 + 32);
}

// ---- formats, chains and header values ----

namespace
{
// One hand-built file: the header as stored and the byte count of each level (one face, all slices), taken from
// the file format rather than from the reader, so a wrong code or a wrong level size shows as a wrong pixel.
struct ReadCase_t
{
	const char* m_pName;
	int m_nMinor;
	int32_t m_nCode;
	ImageFormat m_Expected;
	int w, h, d;
	int m_nFrames;
	uint32_t m_nFlags;
	uint32_t m_nExpectedFlags;
	std::vector<int> m_LevelBytes; // level 0 first
	uint32_t m_nStoredResourceCount = 0; // written even where the version has no directory
};
} // namespace

TEST(ZTFReadFormats, EveryVersionAndFormatReadsItsPixelsAndHeader)
{
	const uint32_t kSrgb = TEXTUREFLAGS_SRGB;
	const ReadCase_t cases[] = {
		{"RGBA8888 full chain", 5, 0, IMAGE_FORMAT_RGBA8888, 8, 8, 1, 1, 0, 0, {256, 64, 16, 4}},
		{"ABGR8888", 5, 1, IMAGE_FORMAT_ABGR8888, 4, 4, 1, 1, 0, 0, {64}},
		{"RGB888", 5, 2, IMAGE_FORMAT_RGB888, 4, 2, 1, 1, 0, 0, {24, 6}},
		{"BGR888 of 7.0", 0, 3, IMAGE_FORMAT_BGR888, 4, 4, 1, 2, 0, 0, {48, 12, 3}},
		{"RGB565", 5, 4, IMAGE_FORMAT_RGB565, 4, 4, 1, 1, 0, 0, {32, 8}},
		{"I8", 5, 5, IMAGE_FORMAT_I8, 8, 4, 1, 1, 0, 0, {32, 8, 2, 1}},
		{"IA88", 5, 6, IMAGE_FORMAT_IA88, 4, 4, 1, 1, 0, 0, {32}},
		{"A8", 5, 8, IMAGE_FORMAT_A8, 4, 4, 1, 1, 0, 0, {16, 4}},
		{"ARGB8888", 5, 11, IMAGE_FORMAT_ARGB8888, 4, 4, 1, 1, 0, 0, {64}},
		{"BGRA8888 of 7.1", 1, 12, IMAGE_FORMAT_BGRA8888, 4, 4, 1, 1, 0, 0, {64, 16}},
		{"DXT1 blocks never below one", 5, 13, IMAGE_FORMAT_DXT1, 16, 8, 1, 1, 0, 0, {64, 16, 8, 8, 8}},
		{"DXT3", 5, 14, IMAGE_FORMAT_DXT3, 8, 8, 1, 1, 0, 0, {64, 16, 16, 16}},
		{"DXT5 of 7.3, three frames", 3, 15, IMAGE_FORMAT_DXT5, 8, 8, 1, 3, 0, 0, {64, 16}},
		{"BGRX8888", 5, 16, IMAGE_FORMAT_BGRX8888, 4, 4, 1, 1, 0, 0, {64}},
		{"BGR565", 5, 17, IMAGE_FORMAT_BGR565, 4, 4, 1, 1, 0, 0, {32}},
		{"BGRA4444", 5, 19, IMAGE_FORMAT_BGRA4444, 4, 4, 1, 1, 0, 0, {32}},
		{"DXT1 with one-bit alpha", 5, 20, IMAGE_FORMAT_DXT1_ONEBITALPHA, 8, 8, 1, 1, 0, 0, {32, 8}},
		{"UV88", 5, 22, IMAGE_FORMAT_UV88, 4, 4, 1, 1, 0, 0, {32}},
		{"UVWQ8888", 5, 23, IMAGE_FORMAT_UVWQ8888, 4, 4, 1, 1, 0, 0, {64}},
		{"RGBA16161616F", 5, 24, IMAGE_FORMAT_RGBA16161616F, 4, 4, 1, 1, 0, 0, {128, 32, 8}},
		{"RGBA16161616", 5, 25, IMAGE_FORMAT_RGBA16161616, 4, 4, 1, 1, 0, 0, {128}},
		{"R32F", 5, 27, IMAGE_FORMAT_R32F, 4, 4, 1, 1, 0, 0, {64}},
		{"RGB323232F", 5, 28, IMAGE_FORMAT_RGB323232F, 4, 4, 1, 1, 0, 0, {192}},
		{"RGBA32323232F", 5, 29, IMAGE_FORMAT_RGBA32323232F, 2, 2, 1, 1, 0, 0, {64, 16}},
		{"RG1616F", 5, 53, IMAGE_FORMAT_RG1616F, 4, 4, 1, 1, 0, 0, {64}},
		{"RG3232F", 5, 54, IMAGE_FORMAT_RG3232F, 4, 4, 1, 1, 0, 0, {128}},
		{"RGBX8888", 5, 55, IMAGE_FORMAT_RGBX8888, 4, 4, 1, 1, 0, 0, {64}},
		{"RGBA1010102", 5, 57, IMAGE_FORMAT_RGBA1010102, 4, 4, 1, 1, 0, 0, {64}},
		{"BGRA1010102", 5, 58, IMAGE_FORMAT_BGRA1010102, 4, 4, 1, 1, 0, 0, {64}},
		{"R16F", 5, 59, IMAGE_FORMAT_R16F, 4, 4, 1, 1, 0, 0, {32}},
		{"DXT5_NM", 5, 78, IMAGE_FORMAT_DXT5_NM, 8, 8, 1, 1, TEXTUREFLAGS_NORMAL, TEXTUREFLAGS_NORMAL, {64, 16}},
		{"DXT1 volume of 7.2", 2, 13, IMAGE_FORMAT_DXT1, 8, 8, 4, 1, 0, 0, {4 * 32, 2 * 8, 8}},
		{"7.2 has no directory whatever its count field says", 2, 0, IMAGE_FORMAT_RGBA8888, 4, 4, 1, 2, 0, 0, {64, 16},
			3},
		{"7.4 keeps sRGB", 4, 0, IMAGE_FORMAT_RGBA8888, 4, 4, 1, 1, kSrgb | TEXTUREFLAGS_NOMIP,
			kSrgb | TEXTUREFLAGS_NOMIP, {64}},
		{"7.3 clears sRGB", 3, 0, IMAGE_FORMAT_RGBA8888, 4, 4, 1, 1, kSrgb | TEXTUREFLAGS_NOMIP, TEXTUREFLAGS_NOMIP,
			{64}},
	};
	for (const ReadCase_t& c : cases)
	{
		Header_t h;
		h.m_nMinor = c.m_nMinor;
		h.m_nFormat = c.m_nCode;
		h.m_nWidth = uint16_t(c.w);
		h.m_nHeight = uint16_t(c.h);
		h.m_nDepth = uint16_t(c.d);
		h.m_nFrames = uint16_t(c.m_nFrames);
		h.m_nFirstFrame = 1;
		h.m_nFlags = c.m_nFlags;
		h.m_nMips = uint8_t(c.m_LevelBytes.size());
		h.m_nResourceCount = c.m_nStoredResourceCount;
		h.m_Reflectivity[0] = 0.125f;
		h.m_Reflectivity[1] = 0.5f;
		h.m_Reflectivity[2] = 0.875f;
		h.m_flBumpScale = 1.5f;
		CBytes file;
		file.Header(h);
		const size_t nHeader = file.Size();
		for (int level = int(c.m_LevelBytes.size()) - 1; level >= 0; --level)
			file.Append(LevelBytes(c.m_nFrames, 1, level, c.m_LevelBytes[size_t(level)]));

		TexturePtr t = NewTexture();
		CaptureAll capture;
		ASSERT_TRUE(Read(*t, file.Str())) << c.m_pName << ": " << capture.m_Text;
		EXPECT_EQ(nHeader, c.m_nMinor <= 1 ? 64u : 80u) << c.m_pName;
		EXPECT_EQ(t->Format(), c.m_Expected) << c.m_pName;
		EXPECT_EQ(t->Width(), c.w) << c.m_pName;
		EXPECT_EQ(t->Height(), c.h) << c.m_pName;
		EXPECT_EQ(t->Depth(), c.d) << c.m_pName;
		EXPECT_EQ(t->FrameCount(), c.m_nFrames) << c.m_pName;
		EXPECT_EQ(t->FirstFrame(), 1) << c.m_pName;
		EXPECT_EQ(t->FaceCount(), 1) << c.m_pName;
		EXPECT_EQ(t->MipCount(), int(c.m_LevelBytes.size())) << c.m_pName;
		EXPECT_EQ(t->Flags(), c.m_nExpectedFlags) << c.m_pName;
		EXPECT_EQ(t->IsNormalMap(), (c.m_nExpectedFlags & TEXTUREFLAGS_NORMAL) != 0) << c.m_pName;
		EXPECT_EQ(t->IsVolumeTexture(), c.d > 1) << c.m_pName;
		EXPECT_EQ(t->Reflectivity()[0], 0.125f) << c.m_pName;
		EXPECT_EQ(t->Reflectivity()[2], 0.875f) << c.m_pName;
		EXPECT_EQ(t->BumpScale(), 1.5f) << c.m_pName;
		EXPECT_EQ(t->MinorVersion(), c.m_nMinor) << c.m_pName;
		EXPECT_EQ(t->GetFileSize(0), int(file.Size())) << c.m_pName;
		EXPECT_EQ(t->ResourceCount(), 1) << c.m_pName; // the derived image-data entry alone
		for (size_t level = 0; level < c.m_LevelBytes.size(); ++level)
		{
			ASSERT_EQ(t->ComputeMipSize(int(level)), c.m_LevelBytes[level]) << c.m_pName << " level " << level;
			for (int frame = 0; frame < c.m_nFrames; ++frame)
				EXPECT_TRUE(ImageMatchesPattern(*t, frame, 0, int(level))) << c.m_pName << " frame " << frame
																		   << " level " << level;
		}
		EXPECT_EQ(capture.m_Text, "") << c.m_pName;
	}
}

// A directory of 7.3 and later places the parts anywhere: the reader follows the offsets, not the file order.
TEST(ZTFReadFormats, DirectoryOffsetsPlaceLowResChunksAndImages)
{
	Header_t h;
	h.m_nMinor = 3;
	h.m_nWidth = h.m_nHeight = 4;
	h.m_nMips = 2; // 64 + 16 bytes of RGBA8888
	h.m_nLowResFormat = 2; // RGB888 2 x 1: 6 bytes
	h.m_nLowResWidth = 2;
	h.m_nLowResHeight = 1;
	h.m_nResourceCount = 3;
	const uint32_t nDir = 80 + 3 * 8;
	const uint32_t nImages = nDir;                // the images first,
	const uint32_t nChunk = nImages + 16 + 64;    // then a chunk of an unknown type,
	const uint32_t nLowRes = nChunk + 4 + 5;      // and the low-resolution image last
	CBytes file;
	file.Header(h).Entry(ZTF_RESOURCE_LOW_RES_IMAGE, nLowRes).Entry(0x20, nChunk).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE,
		nImages);
	file.Append(LevelBytes(1, 1, 1, 16)).Append(LevelBytes(1, 1, 0, 64));
	file.Put(uint32_t(5)).Append("chunk");
	file.Append("lowres");
	ASSERT_EQ(file.Size(), size_t(nLowRes + 6));

	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str()));
	EXPECT_TRUE(ImageMatchesPattern(*t, 0, 0, 0));
	EXPECT_TRUE(ImageMatchesPattern(*t, 0, 0, 1));
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->LowResImageData()), 6), "lowres");
	int size = 0;
	const void* p = t->GetResourceData(0x20, &size);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(std::string(static_cast<const char*>(p), size_t(size)), "chunk");
	int offset = 0;
	t->GetLowResFileLocation(offset, size);
	EXPECT_EQ(offset, int(nLowRes));
	EXPECT_EQ(size, 6);
	t->GetImageFileLocation(0, 0, 0, offset, size);
	EXPECT_EQ(offset, int(nImages + 16));
	EXPECT_EQ(size, 64);
}

// ---- cube maps ----

namespace
{
// A 4 x 4 RGBA8888 cube map of 2 levels and the given frames; seventh faces after the six of every frame.
std::string CubeFile(int minor, int frames, bool bSeventh, int nTrailing = 0)
{
	Header_t h;
	h.m_nMinor = minor;
	h.m_nWidth = h.m_nHeight = 4;
	h.m_nFlags = TEXTUREFLAGS_ENVMAP;
	h.m_nFrames = uint16_t(frames);
	h.m_nMips = 2;
	CBytes file;
	file.Header(h).Append(LevelBytes(frames, 6, 1, 2 * 2 * 4, bSeventh)).Append(LevelBytes(frames, 6, 0, 4 * 4 * 4, bSeventh));
	file.Fill(size_t(nTrailing), 0xCC);
	return file.Str();
}

void ExpectSixFacesRead(const CZTFTexture& t, int frames)
{
	EXPECT_EQ(t.FaceCount(), 6);
	for (int frame = 0; frame < frames; ++frame)
		for (int face = 0; face < 6; ++face)
			for (int level = 0; level < 2; ++level)
				EXPECT_TRUE(ImageMatchesPattern(t, frame, face, level)) << frame << " " << face << " " << level;
}
} // namespace

TEST(ZTFReadCube, SeventhFacesOfOldVersionsAreSkipped)
{
	for (int minor : {1, 2, 3, 4})
	{
		TexturePtr t = NewTexture();
		ASSERT_TRUE(Read(*t, CubeFile(minor, 2, true))) << minor;
		ExpectSixFacesRead(*t, 2);
	}
}

TEST(ZTFReadCube, Version74WithExactlySixFacesReadsWithoutSkipping)
{
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, CubeFile(4, 2, false)));
	ExpectSixFacesRead(*t, 2);
	TexturePtr u = NewTexture();
	ASSERT_TRUE(Read(*u, CubeFile(5, 2, false)));
	ExpectSixFacesRead(*u, 2);
}

// Mend: the retry of a cube map that holds six faces after all starts from a clean buffer state, so old six-face
// cube maps (7.1 to 7.3) read instead of failing on the first pass's short read.
TEST(ZTFReadCube, OldSixFaceCubeMapReadsOnTheSecondPass)
{
	for (int minor : {1, 2, 3})
	{
		TexturePtr t = NewTexture();
		CaptureAll capture;
		ASSERT_TRUE(Read(*t, CubeFile(minor, 2, false))) << minor;
		ExpectSixFacesRead(*t, 2);
		EXPECT_EQ(capture.m_Text, "");
	}
}

// Mend: with the largest level skipped, a pass over the smaller levels cannot run out of bytes, so it can no longer
// tell six faces from seven; a six-face cube map read so took the next frame's first face as a seventh face.
TEST(ZTFReadCube, SkippedLevelsReadSixAndSevenFaceCubeMapsAlike)
{
	for (int minor : {1, 2, 3, 4})
		for (bool bSeventh : {false, true})
		{
			TexturePtr t = NewTexture();
			ASSERT_TRUE(Read(*t, CubeFile(minor, 2, bSeventh), false, 1)) << minor << " " << bSeventh;
			ASSERT_EQ(t->Width(), 2);
			ASSERT_EQ(t->MipCount(), 1);
			// The texture's level 0 is the file's level 1.
			for (int frame = 0; frame < 2; ++frame)
				for (int face = 0; face < 6; ++face)
				{
					const uint8* p = t->ImageData(frame, face, 0);
					bool bMatches = true;
					for (int i = 0; i < 2 * 2 * 4; ++i)
						bMatches = bMatches && p[i] == PatternByte(frame * 6 + face, 1, i);
					EXPECT_TRUE(bMatches) << "7." << minor << (bSeventh ? " seven" : " six") << " faces, frame "
										  << frame << " face " << face;
				}
		}
}

TEST(ZTFReadCube, ShortCubeMapIsStale)
{
	std::string bytes = CubeFile(2, 1, false);
	bytes.resize(bytes.size() - 10);
	TexturePtr t = NewTexture();
	CaptureAll capture;
	EXPECT_FALSE(Read(*t, bytes));
	EXPECT_EQ(capture.m_Text, "** Encountered stale cubemap! Please rebuild the following ztf:\n");
}

TEST(ZTFReadCube, Version70CubeLocationsCountSixFaces)
{
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, CubeFile(0, 1, false)));
	int offset5, offset6, size;
	t->GetImageFileLocation(0, 5, 0, offset5, size);
	t->GetImageFileLocation(0, 6, 0, offset6, size);
	EXPECT_EQ(offset6, offset5);
	EXPECT_EQ(offset5, 64 + 6 * 16 + 5 * 64);
}

// ---- header only and resources ----

TEST(ZTFRead, HeaderOnlyStopsAfterTheDirectory)
{
	Header_t h;
	h.m_nResourceCount = 3;
	h.m_nFlags = TEXTUREFLAGS_CLAMPT;
	CBytes file;
	file.Header(h).Entry(ZTF_RESOURCE_LOW_RES_IMAGE, 5000).Entry(ZTF_RESOURCE_SHEET, 6000).Entry(
		ZTF_RESOURCE_HIGH_RES_IMAGE, 7000);
	TexturePtr t = NewTexture();
	ASSERT_TRUE(Read(*t, file.Str(), true));
	EXPECT_TRUE(t->HasResourceEntry(ZTF_RESOURCE_SHEET));
	EXPECT_FALSE(t->HasResourceEntry(ZTF_RESOURCE_LOD_CLAMP));
	int size = -1;
	EXPECT_EQ(t->GetResourceData(ZTF_RESOURCE_SHEET, &size), nullptr);
	EXPECT_EQ(size, 0);
	EXPECT_EQ(t->ImageDataBase(), nullptr);
	EXPECT_EQ(t->Flags(), uint32(TEXTUREFLAGS_CLAMPT));
	EXPECT_EQ(t->Width(), 8);
	uint32 types[2];
	EXPECT_EQ(t->GetResourceTypes(types, 2), 3);
	EXPECT_EQ(types[0], uint32(ZTF_RESOURCE_LOW_RES_IMAGE));
	EXPECT_EQ(types[1], uint32(ZTF_RESOURCE_SHEET));
	// The whole read of the same bytes fails: the offsets lie beyond the file.
	EXPECT_FALSE(Read(*t, file.Str(), false));
}

// A chunk entry of offset 0 has no chunk: an object read before must not answer for it with the earlier file's bytes,
// nor write them out again.
TEST(ZTFRead, ReadingAgainKeepsNoChunkOfTheEarlierFile)
{
	Header_t h;
	h.m_nWidth = h.m_nHeight = 1;
	h.m_nResourceCount = 2;
	const size_t nDirectoryEnd = 80 + 2 * 8;
	CBytes withSheet;
	withSheet.Header(h).Entry(ZTF_RESOURCE_SHEET, uint32_t(nDirectoryEnd)).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE,
		uint32_t(nDirectoryEnd + 7));
	withSheet.Put(uint32_t(3)).Append("abc").Append(LevelBytes(1, 1, 0, 4));
	CBytes withoutSheet;
	withoutSheet.Header(h).Entry(ZTF_RESOURCE_SHEET, 0).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, uint32_t(nDirectoryEnd));
	withoutSheet.Append(LevelBytes(1, 1, 0, 4));

	TexturePtr reused = NewTexture();
	ASSERT_TRUE(Read(*reused, withSheet.Str()));
	int size = 0;
	ASSERT_NE(reused->GetResourceData(ZTF_RESOURCE_SHEET, &size), nullptr);
	ASSERT_EQ(size, 3);
	ASSERT_TRUE(Read(*reused, withoutSheet.Str()));
	TexturePtr fresh = NewTexture();
	ASSERT_TRUE(Read(*fresh, withoutSheet.Str()));

	size = -1;
	reused->GetResourceData(ZTF_RESOURCE_SHEET, &size);
	EXPECT_EQ(size, 0);
	EXPECT_TRUE(reused->HasResourceEntry(ZTF_RESOURCE_SHEET));
	EXPECT_TRUE(ImageMatchesPattern(*reused, 0, 0, 0));
	CUtlBuffer fromReused, fromFresh;
	ASSERT_TRUE(reused->Serialize(fromReused));
	ASSERT_TRUE(fresh->Serialize(fromFresh));
	EXPECT_EQ(FromBuffer(fromReused), FromBuffer(fromFresh));
}

TEST(ZTFResources, InlineValuesChunksAndOrder)
{
	CZTFTexture t;
	const uint32 value = 0x00060005;
	EXPECT_NE(t.SetResourceData(ZTF_RESOURCE_LOD_CLAMP, &value, 4), nullptr);
	const char chunk[] = "sheet!";
	EXPECT_NE(t.SetResourceData(ZTF_RESOURCE_SHEET | 0x5000000, chunk, 6), nullptr); // flags above 24 bits ignored
	EXPECT_NE(t.SetResourceData(0x20, chunk, 3), nullptr);
	ASSERT_EQ(t.ResourceCount(), 3);
	EXPECT_EQ(t.ResourceEntry(0).Type(), uint32(ZTF_RESOURCE_SHEET));
	EXPECT_EQ(t.ResourceEntry(1).Type(), 0x20u);
	EXPECT_EQ(t.ResourceEntry(2).Type(), uint32(ZTF_RESOURCE_LOD_CLAMP));
	EXPECT_TRUE(t.ResourceEntry(2).IsInline());
	EXPECT_EQ(t.ResourceEntry(2).m_nOffset, value);
	int size = 0;
	const void* p = t.GetResourceData(ZTF_RESOURCE_LOD_CLAMP, &size);
	EXPECT_EQ(size, 4);
	EXPECT_EQ(memcmp(p, &value, 4), 0);
	p = t.GetResourceData(ZTF_RESOURCE_SHEET, &size);
	EXPECT_EQ(size, 6);
	EXPECT_EQ(memcmp(p, chunk, 6), 0);

	// A removed chunk's buffer is kept and given to the next entry that is added.
	const void* pOld = t.GetResourceData(0x20);
	EXPECT_EQ(t.SetResourceData(0x20, nullptr, 0), nullptr);
	EXPECT_FALSE(t.HasResourceEntry(0x20));
	EXPECT_EQ(t.SetResourceData(0x21, chunk, 2), pOld);
	EXPECT_FALSE(t.RemoveResourceEntry(0x99));
}

// ---- writing ----

namespace
{
// A two-frame 16 x 8 texture of full chain with a low-resolution image and three resources.
void MakeRichTexture(CZTFTexture& t)
{
	ASSERT_TRUE(t.Init(16, 8, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_CLAMPS | 0x40000000u, 2));
	FillPattern(t);
	t.SetBumpScale(3.5f);
	const float reflectivity[3] = {0.1f, 0.2f, 0.3f};
	t.SetReflectivity(reflectivity);
	t.SetFirstFrame(1);
	t.InitLowResImage(4, 2, IMAGE_FORMAT_RGB888);
	for (int i = 0; i < 24; ++i)
		t.LowResImageData()[i] = uint8(200 - i);
	t.SetResourceData(ZTF_RESOURCE_SHEET, "0123456789", 10);
	const uint8 clamp[4] = {5, 0, 6, 0};
	t.SetResourceData(ZTF_RESOURCE_LOD_CLAMP, clamp, 4);
	t.SetResourceData(0x20, "abc", 3);
}
} // namespace

TEST(ZTFWrite, LayoutIsHeaderDirectoryLowResChunksImages)
{
	CZTFTexture t;
	MakeRichTexture(t);
	CUtlBuffer buf;
	ASSERT_TRUE(t.Serialize(buf));
	const std::string bytes = FromBuffer(buf);
	ASSERT_GT(bytes.size(), 80u);
	EXPECT_EQ(bytes.substr(0, 4), std::string("ZTF\0", 4));
	int32_t v[3];
	memcpy(v, bytes.data() + 4, 12);
	EXPECT_EQ(v[0], 7);
	EXPECT_EQ(v[1], 5);
	const int nCount = t.ResourceCount();
	ASSERT_EQ(nCount, 5); // low res, sheet, 0x20, image data, LOD clamp
	EXPECT_EQ(v[2], 80 + 8 * nCount);
	// The directory follows the header with the offsets filled in.
	ZTFResourceEntry_t dir[5];
	memcpy(dir, bytes.data() + 80, sizeof(dir));
	const int nLowRes = 80 + 8 * nCount;
	EXPECT_EQ(dir[0].m_nTag, uint32(ZTF_RESOURCE_LOW_RES_IMAGE));
	EXPECT_EQ(dir[0].m_nOffset, uint32(nLowRes));
	EXPECT_EQ(dir[1].m_nTag, uint32(ZTF_RESOURCE_SHEET));
	EXPECT_EQ(dir[1].m_nOffset, uint32(nLowRes + 24));
	EXPECT_EQ(bytes.substr(nLowRes + 24, 14), std::string("\x0a\0\0\0" "0123456789", 14));
	EXPECT_EQ(dir[2].m_nOffset, uint32(nLowRes + 24 + 14));
	EXPECT_EQ(dir[3].m_nTag, uint32(ZTF_RESOURCE_HIGH_RES_IMAGE));
	EXPECT_EQ(dir[3].m_nOffset, uint32(nLowRes + 24 + 14 + 7));
	EXPECT_EQ(dir[4].m_nTag, uint32(ZTF_RESOURCE_LOD_CLAMP | ZTF_RESOURCE_NO_DATA_CHUNK));
	EXPECT_EQ(dir[4].m_nOffset, 0x00060005u);
	EXPECT_EQ(int(bytes.size()), t.GetFileSize(0));
	// Every image lies where the texture says it does.
	for (int frame = 0; frame < 2; ++frame)
		for (int level = 0; level < t.MipCount(); ++level)
		{
			int offset, size;
			t.GetImageFileLocation(frame, 0, level, offset, size);
			ASSERT_EQ(size, t.ComputeMipSize(level));
			EXPECT_EQ(memcmp(bytes.data() + offset, t.ImageData(frame, 0, level), size_t(size)), 0) << frame << " " << level;
		}
	// Padding is zero.
	EXPECT_EQ(bytes.substr(28, 4), std::string(4, '\0'));
	EXPECT_EQ(bytes.substr(72, 8), std::string(8, '\0'));
}

TEST(ZTFWrite, WhatIsWrittenReadsBack)
{
	CZTFTexture t;
	MakeRichTexture(t);
	CUtlBuffer buf;
	ASSERT_TRUE(t.Serialize(buf));
	CZTFTexture u;
	ASSERT_TRUE(u.Unserialize(buf));
	EXPECT_EQ(u.MajorVersion(), 7);
	EXPECT_EQ(u.MinorVersion(), 5);
	EXPECT_EQ(u.Width(), 16);
	EXPECT_EQ(u.Height(), 8);
	EXPECT_EQ(u.Depth(), 1);
	EXPECT_EQ(u.MipCount(), 5);
	EXPECT_EQ(u.FrameCount(), 2);
	EXPECT_EQ(u.FirstFrame(), 1);
	EXPECT_EQ(u.Flags(), t.Flags());
	EXPECT_EQ(u.BumpScale(), 3.5f);
	EXPECT_EQ(u.Reflectivity()[1], 0.2f);
	EXPECT_EQ(u.Format(), IMAGE_FORMAT_RGBA8888);
	EXPECT_EQ(u.LowResFormat(), IMAGE_FORMAT_RGB888);
	EXPECT_EQ(u.LowResWidth(), 4);
	EXPECT_EQ(memcmp(u.LowResImageData(), t.LowResImageData(), 24), 0);
	for (int frame = 0; frame < 2; ++frame)
		for (int level = 0; level < 5; ++level)
			EXPECT_TRUE(ImageMatchesPattern(u, frame, 0, level));
	int size = 0;
	EXPECT_EQ(std::string(static_cast<const char*>(u.GetResourceData(ZTF_RESOURCE_SHEET, &size)), 10), "0123456789");
	EXPECT_EQ(size, 10);
	EXPECT_EQ(std::string(static_cast<const char*>(u.GetResourceData(0x20, &size)), 3), "abc");
	const uint8* clamp = static_cast<const uint8*>(u.GetResourceData(ZTF_RESOURCE_LOD_CLAMP, &size));
	EXPECT_EQ(size, 4);
	EXPECT_EQ(clamp[0], 5);
	EXPECT_EQ(clamp[2], 6);

	// Reading again into the same object reuses it and gives the same result.
	CUtlBuffer again;
	ASSERT_TRUE(u.Serialize(again));
	EXPECT_EQ(FromBuffer(again), FromBuffer(buf));
}

TEST(ZTFWrite, FormatWithoutFileCodeReadsBackAsNull)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(4, 4, 1, IMAGE_FORMAT_BC7, 0, 1, 1));
	CUtlBuffer buf;
	ASSERT_TRUE(t.Serialize(buf));
	int32_t code;
	memcpy(&code, static_cast<const char*>(buf.Base()) + 52, 4);
	EXPECT_EQ(code, ZTF_FILE_CODE_NONE);
	CZTFTexture u;
	u.Unserialize(buf);
	EXPECT_EQ(u.Format(), IMAGE_FORMAT_NV_NULL);
}

TEST(ZTFWrite, NothingToWriteWithoutImageData)
{
	CZTFTexture t;
	CUtlBuffer buf;
	CaptureAll capture;
	EXPECT_FALSE(t.Serialize(buf));
	EXPECT_EQ(capture.m_Text, "*** Unable to serialize... have no image data!\n");
	EXPECT_EQ(buf.TellMaxPut(), 0);
}

// ---- creation and sizes ----

TEST(ZTFInit, SizesThatAreAcceptedAndRefused)
{
	const struct
	{
		int w, h, d;
		uint32 flags;
		bool m_bOk;
		const char* m_pWarning;
	} cases[] = {
		{6, 6, 1, 0, false, "Image dimensions must be multiple of 4!\n"},
		{8, 6, 1, 0, false, "Image dimensions must be multiple of 4!\n"},
		{8, 8, 6, 0, false, "Image dimensions must be multiple of 4!\n"},
		{2, 2, 1, 0, true, ""},
		{1, 8, 1, 0, true, ""},
		{12, 12, 1, 0, true, ""},
		{6, 6, 1, TEXTUREFLAGS_PROCEDURAL, true, ""},
		{64, 32, 1, TEXTUREFLAGS_ENVMAP, false, "Height and width must be equal for cubemaps!\n"},
		{32, 32, 4, TEXTUREFLAGS_ENVMAP, false, "Depth must be 1 for cubemaps!\n"},
		{32, 32, 0, TEXTUREFLAGS_ENVMAP, true, ""},
	};
	for (const auto& c : cases)
	{
		CZTFTexture t;
		CaptureAll capture;
		EXPECT_EQ(t.Init(c.w, c.h, c.d, IMAGE_FORMAT_RGBA8888, c.flags, 1), c.m_bOk) << c.w << "x" << c.h << "x" << c.d;
		EXPECT_EQ(capture.m_Text, c.m_pWarning) << c.w << "x" << c.h << "x" << c.d;
	}
}

TEST(ZTFInit, CountsAndBuffers)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(32, 16, 0, ImageFormat(-2), 0, 3));
	EXPECT_EQ(t.Format(), IMAGE_FORMAT_RGBA8888);
	EXPECT_EQ(t.Depth(), 1);
	EXPECT_EQ(t.MipCount(), 6);
	EXPECT_EQ(t.FaceCount(), 1);
	EXPECT_EQ(t.ComputeTotalSize(), 3 * 4 * (512 + 128 + 32 + 8 + 2 + 1));
	EXPECT_TRUE(t.HasResourceEntry(ZTF_RESOURCE_HIGH_RES_IMAGE));

	CZTFTexture cube;
	ASSERT_TRUE(cube.Init(8, 8, 1, IMAGE_FORMAT_DXT1, TEXTUREFLAGS_ENVMAP, 1));
	EXPECT_EQ(cube.FaceCount(), 6);
	EXPECT_EQ(cube.MipCount(), 4);
	EXPECT_EQ(cube.ComputeMipChainSize(0), 32 + 8 + 8 + 8);
	EXPECT_EQ(cube.ComputeMipChainSize(2), 16);
	// Images are frame-major: face 1 starts one whole chain after face 0.
	EXPECT_EQ(cube.ImageData(0, 1, 0) - cube.ImageData(0, 0, 0), 56);
	EXPECT_EQ(cube.ImageData(0, 1, 2) - cube.ImageData(0, 1, 0), 40);

	CZTFTexture nomip;
	ASSERT_TRUE(nomip.Init(64, 64, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_PROCEDURAL | TEXTUREFLAGS_NOMIP, 1, 5));
	EXPECT_EQ(nomip.MipCount(), 1);

	CZTFTexture empty;
	ASSERT_TRUE(empty.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, 0, 0));
	EXPECT_FALSE(empty.HasResourceEntry(ZTF_RESOURCE_HIGH_RES_IMAGE));
}

TEST(ZTFSizes, AddressesAndRectangles)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(16, 8, 4, IMAGE_FORMAT_RGB888, 0, 1));
	EXPECT_EQ(t.RowSizeInBytes(0), 48);
	EXPECT_EQ(t.RowSizeInBytes(1), 24);
	EXPECT_EQ(t.SliceSizeInBytes(1), 8 * 4 * 3);
	EXPECT_EQ(t.ImageDataAt(0, 0, 1, 2, 3, 1) - t.ImageData(0, 0, 1), 2 * 3 + 3 * 24 + 96);
	int w, h, d;
	t.ComputeMipLevelDimensions(3, &w, &h, &d);
	EXPECT_EQ(w, 2);
	EXPECT_EQ(h, 1);
	EXPECT_EQ(d, 1);

	const struct
	{
		int m_nLevel;
		ZTFRect_t m_In, m_Out;
	} cases[] = {
		{0, {3, 5, 10, 7}, {3, 5, 10, 7}},
		{1, {3, 5, 10, 7}, {1, 2, 6, 4}},
		{2, {3, 5, 10, 7}, {0, 1, 4, 2}},
		{3, {0, 0, 1, 1}, {0, 0, 1, 1}},
		// Far edges past the 32-bit range, and corners beyond the precision of a float, scale exactly.
		{1, {0x7FFFFF00, 0, 0x200, 1}, {0x3FFFFF80, 0, 0x100, 1}},
		{1, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, {0x3FFFFFFF, 0x3FFFFFFF, 0x40000000, 0x40000000}},
		{1, {0x02000003, 0, 1, 1}, {0x01000001, 0, 1, 1}},
	};
	for (const auto& c : cases)
	{
		ZTFRect_t out;
		t.ScaleRectToMipLevel(c.m_In, c.m_nLevel, out);
		EXPECT_EQ(out.x, c.m_Out.x) << c.m_nLevel;
		EXPECT_EQ(out.y, c.m_Out.y) << c.m_nLevel;
		EXPECT_EQ(out.width, c.m_Out.width) << c.m_nLevel;
		EXPECT_EQ(out.height, c.m_Out.height) << c.m_nLevel;
	}
}

// ---- damaged and oversized files (mends) ----

// Mend: image data larger than the rest of the file is refused before the buffer for it is allocated.
TEST(ZTFReadLimits, ImageDataBeyondTheFileIsRefusedBeforeAllocation)
{
	Header_t h;
	h.m_nWidth = h.m_nHeight = 4096;
	CBytes file;
	file.Header(h).Fill(10, 1);
	CZTFTexture t;
	EXPECT_FALSE(Read(t, file.Str()));
	EXPECT_EQ(t.ImageDataBase(), nullptr);
}

// Mend: sizes are computed in 64 bits; a texture whose image data does not fit the format's signed 32-bit sizes
// is refused with a message instead of being read into a wrapped, far too small buffer.
TEST(ZTFReadLimits, ImageDataBeyond32BitsIsRefused)
{
	Header_t h;
	h.m_nWidth = h.m_nHeight = 65535;
	h.m_nFormat = 29; // RGBA32323232F: 68 GB in one level
	CBytes file;
	file.Header(h).Fill(4096, 1);
	CZTFTexture t;
	CaptureAll capture;
	EXPECT_FALSE(Read(t, file.Str()));
	EXPECT_EQ(capture.m_Text, "*** Encountered ZTF file whose image data does not fit in 2 GB!\n");
	EXPECT_EQ(t.ImageDataBase(), nullptr);

	// Four frames of 1 GB each wrap to 0 in 32 bits.
	Header_t frames;
	frames.m_nWidth = frames.m_nHeight = 16384;
	frames.m_nFrames = 4;
	CBytes file2;
	file2.Header(frames).Fill(64, 1);
	CaptureAll capture2;
	EXPECT_FALSE(Read(t, file2.Str()));
	EXPECT_EQ(capture2.m_Text, "*** Encountered ZTF file whose image data does not fit in 2 GB!\n");
}

// Mend: Init refuses sizes beyond the signed 32-bit range and leaves the texture as it was.
TEST(ZTFReadLimits, InitRefusesSizesBeyond32Bits)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, 0, 1));
	CaptureAll capture;
	EXPECT_FALSE(t.Init(16384, 16384, 1, IMAGE_FORMAT_RGBA8888, 0, 4, 1));
	EXPECT_TRUE(capture.Has("Image is too large"));
	EXPECT_EQ(t.Width(), 8);
	EXPECT_EQ(t.FrameCount(), 1);
	EXPECT_EQ(t.ComputeTotalSize(), 4 * (64 + 16 + 4 + 1));
}

// Mend: a directory or a chunk byte count larger than the bytes left is refused before it is sized.
TEST(ZTFReadLimits, DirectoryAndChunksBeyondTheFileAreRefused)
{
	Header_t h;
	h.m_nResourceCount = 0x20000000; // 4 GB of directory
	CBytes dir;
	dir.Header(h).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, 96);
	CZTFTexture t;
	EXPECT_FALSE(Read(t, dir.Str(), true));
	EXPECT_EQ(t.ResourceCount(), 0);

	Header_t c;
	c.m_nResourceCount = 2;
	CBytes chunk;
	chunk.Header(c).Entry(ZTF_RESOURCE_SHEET, 96).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, 100).Put(uint32_t(0xFFFFFFF0u));
	chunk.Append(LevelBytes(1, 1, 0, 256));
	CZTFTexture u;
	EXPECT_FALSE(Read(u, chunk.Str()));
	int size = -1;
	EXPECT_EQ(u.GetResourceData(ZTF_RESOURCE_SHEET, &size), nullptr);
	EXPECT_EQ(size, 0);

	// The same file with an honest byte count reads.
	CBytes good;
	good.Header(c).Entry(ZTF_RESOURCE_SHEET, 96).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, 103).Put(uint32_t(3)).Append("xyz");
	good.Append(LevelBytes(1, 1, 0, 256));
	CZTFTexture v;
	ASSERT_TRUE(Read(v, good.Str()));
	EXPECT_EQ(std::string(static_cast<const char*>(v.GetResourceData(ZTF_RESOURCE_SHEET, &size)), 3), "xyz");
	EXPECT_TRUE(ImageMatchesPattern(v, 0, 0, 0));
}

// Directory entries that all point at one chunk would each get a copy of it: a file of a megabyte whose directory
// names a chunk of 200 KB a hundred thousand times would ask for 20 GB. The chunks together may claim no more bytes
// than the file holds; a file whose entries share a small chunk still reads.
TEST(ZTFReadLimits, ChunksThatClaimMoreThanTheFileAreRefused)
{
	const uint32_t kTypes[] = {ZTF_RESOURCE_SHEET, 0x11, 0x12, 0x13};
	const size_t nCount = std::size(kTypes) + 1;
	const uint32_t nChunk = uint32_t(80 + nCount * 8);
	auto file = [&](uint32_t chunkBytes)
	{
		Header_t h;
		h.m_nResourceCount = uint32_t(nCount);
		CBytes bytes;
		bytes.Header(h);
		for (uint32_t type : kTypes)
			bytes.Entry(type, nChunk);
		bytes.Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, nChunk + 4 + chunkBytes);
		bytes.Put(chunkBytes).Fill(chunkBytes, 0x5C).Append(LevelBytes(1, 1, 0, 256));
		return bytes.Str();
	};
	// Four claims of a chunk that fills most of the file: more than the file holds.
	const std::string aliased = file(4000);
	CZTFTexture t;
	{
		CaptureAll capture;
		EXPECT_FALSE(Read(t, aliased));
		EXPECT_EQ(capture.m_Text, "*** Encountered ZTF file whose resource chunks claim more bytes than the file holds!\n");
	}
	int size = -1;
	EXPECT_EQ(t.GetResourceData(0x13, &size), nullptr);
	EXPECT_EQ(size, 0);

	// Four claims of a small chunk fit in the file: each entry gets its copy.
	CZTFTexture u;
	ASSERT_TRUE(Read(u, file(16)));
	for (uint32_t type : kTypes)
	{
		const uint8_t* p = static_cast<const uint8_t*>(u.GetResourceData(type, &size));
		ASSERT_EQ(size, 16) << type;
		EXPECT_EQ(std::count(p, p + 16, uint8_t(0x5C)), 16) << type;
	}
	EXPECT_TRUE(ImageMatchesPattern(u, 0, 0, 0));
}

// A low-resolution image beyond the end of the file is refused before its buffer is sized.
TEST(ZTFReadLimits, LowResImageBeyondTheFileIsRefused)
{
	Header_t h;
	h.m_nResourceCount = 2;
	h.m_nLowResFormat = 0; // RGBA8888 255 x 255: 260100 bytes
	h.m_nLowResWidth = h.m_nLowResHeight = 255;
	CBytes file;
	file.Header(h).Entry(ZTF_RESOURCE_LOW_RES_IMAGE, 96).Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, 96).Append(
		LevelBytes(1, 1, 0, 256));
	CZTFTexture t;
	EXPECT_FALSE(Read(t, file.Str()));
	EXPECT_EQ(t.LowResImageData(), nullptr);
}

// A read refused part way leaves sizes without data; writing the texture then is refused instead of reading past
// the buffer of the earlier texture.
TEST(ZTFReadLimits, WritingAfterARefusedReadIsRefused)
{
	CZTFTexture t;
	ASSERT_TRUE(Read(t, CBytes().Header(Header_t()).Append(LevelBytes(1, 1, 0, 256)).Str()));
	Header_t big;
	big.m_nWidth = big.m_nHeight = 1024;
	EXPECT_FALSE(Read(t, CBytes().Header(big).Fill(64, 0).Str()));
	CUtlBuffer out;
	CaptureAll capture;
	EXPECT_FALSE(t.Serialize(out));
	EXPECT_EQ(capture.m_Text, "*** Unable to serialize... have no image data!\n");
}

// Crafted headers whose sizes, counts or offsets do not fit the bytes present or the format's 32-bit sizes: each is
// refused with a message and without any image buffer, whatever the read mode.
TEST(ZTFReadLimits, CraftedHeadersAreRefusedBeforeAnyAllocationOrCopy)
{
	// 65535^3 texels of 4 bytes in 16 levels and 7169 frames: the product passes 64 bits and wraps to a negative
	// size, which an unchecked read takes as "fits" and copies the last bytes of the file far beyond any buffer.
	Header_t wrap;
	wrap.m_nMinor = 2;
	wrap.m_nWidth = wrap.m_nHeight = wrap.m_nDepth = 65535;
	wrap.m_nMips = 16;
	wrap.m_nFrames = 7169;
	const std::string wrapFile = CBytes().Header(wrap).Fill(5, 0xAB).Str();
	ASSERT_EQ(wrapFile.size(), 85u);

	auto file = [](auto change, size_t nData = 8 * 8 * 4) {
		Header_t h;
		change(h);
		return CBytes().Header(h).Append(LevelBytes(1, 1, 0, int(nData))).Str();
	};
	const std::string kTooLarge = "does not fit in 2 GB";
	const std::string kNoData = "without image data";
	const struct
	{
		const char* m_pName;
		std::string m_Bytes;
		bool m_bHeaderOnly;
		int m_nSkip;
		std::string m_Warning; // part of the log; empty when the refusal has no message of its own
	} cases[] = {
		{"85-byte wrapping product", wrapFile, false, 0, kTooLarge},
		{"85-byte wrapping product, header only", wrapFile, true, 0, kTooLarge},
		{"85-byte wrapping product, levels skipped", wrapFile, false, 3, kTooLarge},
		{"cube of 65535 frames of 16-byte texels",
			file([](Header_t& h) {
				h.m_nFlags = TEXTUREFLAGS_ENVMAP;
				h.m_nWidth = h.m_nHeight = 65535;
				h.m_nFormat = 29;
				h.m_nFrames = 65535;
				h.m_nMips = 255;
			}),
			true, 0, kTooLarge},
		{"volume of 65535 slices and frames",
			file([](Header_t& h) {
				h.m_nWidth = h.m_nHeight = h.m_nDepth = 65535;
				h.m_nFrames = 65535;
			}),
			false, 0, kTooLarge},
		{"zero frames", file([](Header_t& h) { h.m_nFrames = 0; }), false, 0, kNoData},
		{"zero levels", file([](Header_t& h) { h.m_nMips = 0; }), false, 0, kNoData},
		{"no format (code -1)", file([](Header_t& h) { h.m_nFormat = -1; }), false, 0, kNoData},
		{"zero height", file([](Header_t& h) { h.m_nHeight = 0; }), false, 0, "invalid texture size"},
		{"truncated image data", file([](Header_t&) {}, 8 * 8 * 4 - 1), false, 0, ""},
		{"1 GB claimed by a small file", file([](Header_t& h) { h.m_nWidth = h.m_nHeight = 16384; }), false, 0, ""},
		{"image offset beyond the file",
			file([](Header_t& h) { h.m_nResourceCount = 1; }).replace(80, 8,
				CBytes().Entry(ZTF_RESOURCE_HIGH_RES_IMAGE, 0xFFFFFFF0u).Str()),
			false, 0, ""},
		{"more levels skipped than stored", file([](Header_t&) {}), false, 2,
			"Encountered old format ZTF file"},
		{"every level skipped", file([](Header_t&) {}), false, 1, "Encountered old format ZTF file"},
	};
	for (const auto& c : cases)
	{
		CZTFTexture t;
		CaptureAll capture;
		EXPECT_FALSE(Read(t, c.m_Bytes, c.m_bHeaderOnly, c.m_nSkip)) << c.m_pName;
		EXPECT_EQ(t.ImageDataBase(), nullptr) << c.m_pName;
		if (!c.m_Warning.empty())
		{
			EXPECT_TRUE(capture.Has(c.m_Warning.c_str())) << c.m_pName << ": " << capture.m_Text;
		}
	}
}

// Once a header is accepted, every size and file location derived from it is a true 32-bit value: the largest
// texture that fits is read header-only and its sizes agree with the 64-bit arithmetic.
TEST(ZTFReadLimits, SizesOfAnAcceptedHeaderDoNotWrap)
{
	Header_t h;
	h.m_nWidth = h.m_nHeight = 16384;
	h.m_nFrames = 1;
	h.m_nMips = 1; // 1 GB of level 0
	CZTFTexture t;
	ASSERT_TRUE(Read(t, CBytes().Header(h).Str(), true));
	EXPECT_EQ(t.ComputeTotalSize(), 16384 * 16384 * 4);
	EXPECT_EQ(t.GetFileSize(0), 80 + 16384 * 16384 * 4);
	int offset = -1, size = -1;
	t.GetImageFileLocation(0, 0, 0, offset, size);
	EXPECT_EQ(offset, 80);
	EXPECT_EQ(size, 16384 * 16384 * 4);

	h.m_nFrames = 2; // 2 GB: one byte too many
	CZTFTexture u;
	EXPECT_FALSE(Read(u, CBytes().Header(h).Str(), true));
}

// Creation refuses what the file cannot store (it would be written truncated) and sizes whose product wraps.
TEST(ZTFInit, SizesBeyondTheFileFieldsAreRefused)
{
	const struct
	{
		const char* m_pName;
		int w, h, d, frames, mips;
	} cases[] = {
		{"width of 17 bits", 65536, 4, 1, 1, 1},
		{"depth of 17 bits", 4, 4, 65536, 1, 1},
		{"frames of 17 bits", 4, 4, 1, 65536, 1},
		{"256 levels", 4, 4, 1, 1, 256},
		{"product wrapping 64 bits", 65535, 65535, 65535, 7169, 16},
	};
	for (const auto& c : cases)
	{
		CZTFTexture t;
		ASSERT_TRUE(t.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_PROCEDURAL, 1, 1));
		CaptureAll capture;
		EXPECT_FALSE(t.Init(c.w, c.h, c.d, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_PROCEDURAL, c.frames, c.mips))
			<< c.m_pName;
		EXPECT_FALSE(capture.m_Text.empty()) << c.m_pName;
		EXPECT_EQ(t.Width(), 8) << c.m_pName;
		EXPECT_EQ(t.ComputeTotalSize(), 8 * 8 * 4) << c.m_pName;
	}

	// A low-resolution image wider than the header's byte is refused, not written as its low 8 bits.
	CZTFTexture t;
	ASSERT_TRUE(t.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, 0, 1, 1));
	CaptureAll capture;
	t.InitLowResImage(256, 16, IMAGE_FORMAT_RGBA8888);
	EXPECT_EQ(t.LowResWidth(), 0);
	EXPECT_EQ(t.LowResImageData(), nullptr);
	EXPECT_FALSE(t.HasResourceEntry(ZTF_RESOURCE_LOW_RES_IMAGE));
	EXPECT_TRUE(capture.Has("does not fit a ZTF file"));
	t.InitLowResImage(255, 16, IMAGE_FORMAT_RGBA8888);
	EXPECT_EQ(t.LowResWidth(), 255);
}

namespace
{
// A file served through a small window by the buffer's get hook, as a stream reads it; every refill past the
// failing position fails, as a read error of the stream would.
class CFailingStream : public CUtlBuffer
{
public:
	CFailingStream(const std::string& source, int nFailAt) : CUtlBuffer(16, 16, 0), m_Source(source), m_nFailAt(nFailAt)
	{
		SetOverflowFuncs(static_cast<UtlBufferOverflowFunc_t>(&CFailingStream::Refill), nullptr);
		m_nMaxPut = int(source.size());
		Refill(0);
	}

private:
	bool Refill(int size)
	{
		if (m_nGet + size > m_nFailAt)
			return false;
		EnsureCapacity(std::max(size, 16));
		m_nOffset = m_nGet;
		const int n = std::min(m_nCapacity, int(m_Source.size()) - m_nGet);
		memcpy(m_pMemory, m_Source.data() + m_nGet, size_t(n));
		return true;
	}
	std::string m_Source;
	int m_nFailAt;
};
} // namespace

// A stream that fails part way through the images leaves them all zero: neither the bytes of the texture read
// before into the same object nor whatever the allocator handed out.
TEST(ZTFReadLimits, ImagesOfAReadThatStopsPartWayAreZero)
{
	Header_t h;
	h.m_nMips = 2; // 8 x 8 and 4 x 4 RGBA8888: 64 + 256 bytes
	CBytes file;
	file.Header(h).Append(LevelBytes(1, 1, 1, 64)).Append(LevelBytes(1, 1, 0, 256));
	for (bool bReused : {false, true})
	{
		CZTFTexture t;
		if (bReused)
		{
			ASSERT_TRUE(Read(t, file.Str()));
			ASSERT_TRUE(ImageMatchesPattern(t, 0, 0, 0));
		}
		CFailingStream stream(file.Str(), 80 + 64 + 100); // the small level and part of the large one
		EXPECT_FALSE(t.Unserialize(stream)) << bReused;
		ASSERT_NE(t.ImageDataBase(), nullptr);
		const uint8* p = t.ImageDataBase();
		EXPECT_EQ(std::count(p, p + 320, uint8(0)), 320) << bReused;
	}

	// The same stream that does not fail reads the file.
	CFailingStream whole(file.Str(), int(file.Size()));
	CZTFTexture t;
	EXPECT_TRUE(t.Unserialize(whole));
	EXPECT_TRUE(ImageMatchesPattern(t, 0, 0, 0));
	EXPECT_TRUE(ImageMatchesPattern(t, 0, 0, 1));
}
