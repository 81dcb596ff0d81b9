// Skies from generated image files of every layout and from sky materials with compressed cube maps. Each face of a
// generated cross or strip has its own colour, so the converted image shows which face each direction looked at.
#include <texturelib/skytexture.h>

#include "lightsimenv.h"

#include <bitmap/blockencode.h>
#include <bitmap/floatbitmap.h>
#include <logtestsupport/logcapture.h>
#include <mathlib/halffloat.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using lightsimtest::Modules;
using testsupport::CLogCapture;

// Face colours, +X, -X, +Y, -Y, +Z, -Z.
constexpr float FACE_COLOURS[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
enum Face_t
{
	POS_X,
	NEG_X,
	POS_Y,
	NEG_Y,
	POS_Z,
	NEG_Z
};

struct LayoutCase_t
{
	const char* m_pName;
	int m_nWidthFaces, m_nHeightFaces;
	int m_Regions[6][2]; // column and row of each face, in faces
	int m_nFaceSize;	 // of the generated file
	int m_nLargest;
	int m_nFinalFace; // F after shrinking
};

// Where each face sits, by the source-position table of the conversion.
const LayoutCase_t LAYOUTS[] = {
	{"HorizontalCross", 4, 3, {{2, 1}, {0, 1}, {1, 1}, {3, 1}, {1, 0}, {1, 2}}, 256, 256, 64},
	{"VerticalCross", 3, 4, {{2, 1}, {0, 1}, {1, 1}, {1, 3}, {1, 0}, {1, 2}}, 256, 256, 64},
	{"VerticalStrip", 1, 6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}, 256, 256, 64},
};

class SkyTexture : public lightsimtest::LightSimTest
{
protected:
	// Writes a PFM file on the content tree and returns its name.
	std::string WriteImage(const char* base, const FloatBitMap_t& image)
	{
		const std::string name = m_Prefix + base;
		m_pScratch->MakeDir("content/" + m_Prefix);
		EXPECT_TRUE(image.WritePFM((m_Content + "/" + name).c_str()));
		return name;
	}
	static void ExpectRGB(const FloatBitMap_t& bm, int x, int y, const float (&rgb)[3], float tolerance, const char* what)
	{
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(bm.Pixel(x, y, 0, c), rgb[c], tolerance) << what << " texel " << x << "," << y << " channel " << c;
	}
	// Writes a sky material naming a cube texture.
	std::string WriteSkyMaterial(const char* base, const std::string& texture, const std::string& extra)
	{
		const std::string name = Name("materials", base);
		WriteMaterial(name, "\"g_tSkyTexture\" \"" + texture + "\"\n" + extra);
		return name;
	}
	// A one-level cube of size x size texels of one texel value; the bytes of one texel in the texture's format.
	std::string WriteCube(const char* base, uint8 code, int size, const std::vector<uint8>& faceBytes, int mips = 1,
		const std::vector<uint8>& smallerLevels = {})
	{
		const std::string name = Name("materials", base);
		std::vector<uint8> chain = smallerLevels;
		for (int face = 0; face < 6; ++face)
			chain.insert(chain.end(), faceBytes.begin(), faceBytes.end());
		CompiledTextureWriteDesc_t writeDesc;
		writeDesc.m_nWidth = writeDesc.m_nHeight = size;
		writeDesc.m_nFlags = COMPILED_TEXTURE_CUBE_MAP;
		writeDesc.m_nFormatCode = code;
		writeDesc.m_nMipCount = mips;
		writeDesc.m_nCompression = COMPILED_TEXTURE_LZ4;
		WriteTexture(name, writeDesc, chain);
		return name;
	}
};

TEST(SkyLayout, DeterminedFromTheSize)
{
	const struct
	{
		int w, h;
		SkyTextureLayout_t layout;
	} cases[] = {{2048, 1024, SKY_LAYOUT_LATLONG}, {1024, 768, SKY_LAYOUT_HORIZONTAL_CROSS},
		{768, 1024, SKY_LAYOUT_VERTICAL_CROSS}, {256, 1536, SKY_LAYOUT_VERTICAL_STRIP}, {1000, 600, SKY_LAYOUT_NONE},
		{0, 0, SKY_LAYOUT_NONE}, {512, 512, SKY_LAYOUT_NONE}};
	for (const auto& c : cases)
		EXPECT_EQ(DetermineSkyLayout(c.w, c.h), c.layout) << c.w << "x" << c.h;
}

TEST(SkyBrightness, TexelsAboveTheLimitTurnBlackAndKeepAlpha)
{
	FloatBitMap_t bm(3, 1, 1, FBM_ATTR_RGBA_MASK);
	const float texels[3][4] = {{150, 2, 2, 0.5f}, {-120, 1, 1, 0.25f}, {99, 100, 99, 0.75f}};
	for (int x = 0; x < 3; ++x)
		for (int c = 0; c < 4; ++c)
			bm.Pixel(x, 0, 0, c) = texels[x][c];
	ClearTexelsBrighterThan(&bm, 100.0f);
	const float expected[3][4] = {{0, 0, 0, 0.5f}, {0, 0, 0, 0.25f}, {99, 100, 99, 0.75f}};
	for (int x = 0; x < 3; ++x)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(bm.Pixel(x, 0, 0, c), expected[x][c]) << x << "," << c;
}

TEST_F(SkyTexture, LatLongIsHalvedDownToTheLargestSize)
{
	FloatBitMap_t image(2048, 1024, 1, FBM_ATTR_RGB_MASK);
	for (int y = 0; y < 1024; ++y)
		for (int x = 0; x < 2048; ++x)
			for (int c = 0; c < 3; ++c)
				image.Pixel(x, y, 0, c) = x < 1024 ? 1.0f : 3.0e6f;
	const std::string name = WriteImage("latlong.pfm", image);
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, 256));
	EXPECT_EQ(sky.Width(), 256);
	EXPECT_EQ(sky.Height(), 128);
	EXPECT_FLOAT_EQ(sky.Pixel(10, 10, 0, FBM_ATTR_RED), 1.0f);
	// The largest float as limit keeps every texel, however bright.
	EXPECT_FLOAT_EQ(sky.Pixel(200, 100, 0, FBM_ATTR_GREEN), 3.0e6f);
}

class SkyLayouts : public SkyTexture, public ::testing::WithParamInterface<LayoutCase_t>
{
};

TEST_P(SkyLayouts, EachDirectionLooksAtItsFace)
{
	const LayoutCase_t& c = GetParam();
	const int F = c.m_nFaceSize;
	FloatBitMap_t image(c.m_nWidthFaces * F, c.m_nHeightFaces * F, 1, FBM_ATTR_RGB_MASK);
	image.Clear(0.5f, 0.5f, 0.5f, 1.0f);
	for (int face = 0; face < 6; ++face)
		for (int y = 0; y < F; ++y)
			for (int x = 0; x < F; ++x)
				for (int ch = 0; ch < 3; ++ch)
					image.Pixel(c.m_Regions[face][0] * F + x, c.m_Regions[face][1] * F + y, 0, ch) = FACE_COLOURS[face][ch];
	const std::string name = WriteImage("sky.pfm", image);
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, c.m_nLargest));
	const int f = c.m_nFinalFace;
	ASSERT_EQ(sky.Width(), 4 * f);
	ASSERT_EQ(sky.Height(), 2 * f);
	// Row 0 looks within half a texel of the zenith, the last row of the nadir; along the row just below the
	// horizon, column 0 looks along +X, F along -Y, 2F along -X, 3F along +Y (the longitude runs backwards).
	for (int x : {0, f, 2 * f, 4 * f - 1})
	{
		ExpectRGB(sky, x, 0, FACE_COLOURS[POS_Z], 1e-5f, "zenith");
		ExpectRGB(sky, x, 2 * f - 1, FACE_COLOURS[NEG_Z], 1e-5f, "nadir");
	}
	ExpectRGB(sky, 0, f, FACE_COLOURS[POS_X], 1e-5f, "+X");
	ExpectRGB(sky, f, f, FACE_COLOURS[NEG_Y], 1e-5f, "-Y");
	ExpectRGB(sky, 2 * f, f, FACE_COLOURS[NEG_X], 1e-5f, "-X");
	ExpectRGB(sky, 3 * f, f, FACE_COLOURS[POS_Y], 1e-5f, "+Y");
}

INSTANTIATE_TEST_SUITE_P(Layouts, SkyLayouts, ::testing::ValuesIn(LAYOUTS),
	[](const ::testing::TestParamInfo<LayoutCase_t>& info) { return std::string(info.param.m_pName); });

TEST_F(SkyTexture, VerticalStripMayGrowToTwiceTheLargestSize)
{
	FloatBitMap_t image(256, 1536, 1, FBM_ATTR_RGB_MASK);
	image.Clear(0.25f, 0.5f, 0.75f, 1.0f);
	const std::string name = WriteImage("strip.pfm", image);
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, 256));
	// Halved twice to 64 x 384 (F = 64), then 256 x 128.
	EXPECT_EQ(sky.Width(), 256);
	EXPECT_EQ(sky.Height(), 128);
	const float grey[3] = {0.25f, 0.5f, 0.75f};
	ExpectRGB(sky, 100, 50, grey, 1e-6f, "uniform");
}

// A largest size below 1 would halve forever; the image stops at 1 x 1.
TEST_F(SkyTexture, LargestSizeZeroStopsAtOneTexel)
{
	FloatBitMap_t image(8, 4, 1, FBM_ATTR_RGB_MASK);
	image.Clear(0.5f, 0.25f, 2.0f, 1.0f);
	const std::string name = WriteImage("tiny.pfm", image);
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, 0));
	EXPECT_EQ(sky.Width(), 1);
	EXPECT_EQ(sky.Height(), 1);
	const float expected[3] = {0.5f, 0.25f, 2.0f};
	ExpectRGB(sky, 0, 0, expected, 1e-6f, "1 x 1");
}

TEST_F(SkyTexture, UnknownLayoutFailsAndLeavesTheTargetEmpty)
{
	FloatBitMap_t image(1000, 600, 1, FBM_ATTR_RGB_MASK);
	image.Clear(1, 1, 1, 1);
	const std::string name = WriteImage("odd.pfm", image);
	FloatBitMap_t sky(4, 4);
	CLogCapture log;
	EXPECT_FALSE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, 256));
	EXPECT_TRUE(sky.IsEmpty());
	EXPECT_FALSE(sky.HasAllocatedMemory());
	EXPECT_TRUE(log.Contains("Sky texture " + name +
		" must be a 2:1 lat-long, 4:3 H-cross, 3:4 V-cross, or 1:6 V-strip format!\n"))
		<< log.All();
}

TEST_F(SkyTexture, MissingNamesFailWithTheirMessages)
{
	FloatBitMap_t sky(4, 4);
	{
		CLogCapture log;
		EXPECT_FALSE(LoadSkyTexture("", &sky, FLT_MAX, 256));
		EXPECT_TRUE(sky.IsEmpty());
		EXPECT_TRUE(log.m_Lines.empty()) << log.All();
	}
	{
		// A ".zmat" that is not there is tried as an image file.
		sky.Init(4, 4);
		CLogCapture log;
		const std::string name = Name("materials", "nowhere.zmat");
		EXPECT_FALSE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, 256));
		EXPECT_TRUE(sky.IsEmpty());
		EXPECT_TRUE(log.Contains("Could not determine full file path for sky texture " + name + "\n")) << log.All();
	}
}

TEST_F(SkyTexture, FloatCubeMaterialWithExposureBiasAndRgbmEncoding)
{
	// RGBA32323232F (code 14) cubes of 8 x 8 stored without block compression.
	auto texel = [](float r, float g, float b, float a)
	{
		std::vector<uint8> bytes;
		const float v[4] = {r, g, b, a};
		for (int i = 0; i < 64; ++i)
			bytes.insert(bytes.end(), reinterpret_cast<const uint8*>(v), reinterpret_cast<const uint8*>(v) + 16);
		return bytes;
	};
	const std::string floatCube = WriteCube("float.ztex", 14, 8, texel(2.0f, 1.0f, 0.5f, 1.0f));
	const std::string biased =
		WriteSkyMaterial("biased.zmat", floatCube, "\"g_flBrightnessExposureBias\" \"-1\"\n\"F_TEXTURE_FORMAT2\" \"0\"\n");
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(biased.c_str(), &sky, FLT_MAX, 256));
	// Six 8 x 8 faces as a strip: F = 8, 32 x 16.
	ASSERT_EQ(sky.Width(), 32);
	ASSERT_EQ(sky.Height(), 16);
	const float halved[3] = {1.0f, 0.5f, 0.25f};
	ExpectRGB(sky, 5, 3, halved, 1e-6f, "bias -1");

	const std::string rgbmCube = WriteCube("rgbm.ztex", 14, 8, texel(0.5f, 0.25f, 0.0f, 1.0f));
	const std::string rgbm = WriteSkyMaterial("rgbm.zmat", rgbmCube, "\"F_TEXTURE_FORMAT\" \"4\"\n");
	ASSERT_TRUE(LoadSkyTexture(rgbm.c_str(), &sky, FLT_MAX, 256));
	// (6 * 1 * 0.5)^2 = 9, (6 * 0.25)^2 = 2.25.
	const float decoded[3] = {9.0f, 2.25f, 0.0f};
	ExpectRGB(sky, 20, 8, decoded, 1e-5f, "RGBM");

	// The brightness limit applies after decoding: 9 is above 5.
	ASSERT_TRUE(LoadSkyTexture(rgbm.c_str(), &sky, 5.0f, 256));
	const float black[3] = {0, 0, 0};
	ExpectRGB(sky, 20, 8, black, 0.0f, "limit");
}

TEST_F(SkyTexture, Bc6hCubeTakesItsLargestLevel)
{
	// 8 x 8 faces, two levels: the 4 x 4 level holds another colour that must not show.
	auto blocks = [](int blockCount, float r, float g, float b)
	{
		uint16 texels[16][3];
		for (auto& t : texels)
			t[0] = FloatToHalf(r), t[1] = FloatToHalf(g), t[2] = FloatToHalf(b);
		uint8 block[16];
		BlockEncode::EncodeBC6HBlock(texels, block, BlockEncode::MakeBC6HParams(2));
		std::vector<uint8> bytes;
		for (int i = 0; i < blockCount; ++i)
			bytes.insert(bytes.end(), block, block + 16);
		return bytes;
	};
	std::vector<uint8> small;
	for (int face = 0; face < 6; ++face)
	{
		const std::vector<uint8> b = blocks(1, 9.0f, 9.0f, 9.0f);
		small.insert(small.end(), b.begin(), b.end());
	}
	const std::string cube = WriteCube("bc6h.ztex", 19, 8, blocks(4, 4.0f, 2.0f, 1.0f), 2, small);
	const std::string material = WriteSkyMaterial("bc6h.zmat", cube, "");
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(material.c_str(), &sky, FLT_MAX, 256));
	ASSERT_EQ(sky.Width(), 32);
	const float expected[3] = {4.0f, 2.0f, 1.0f};
	ExpectRGB(sky, 3, 3, expected, 0.05f, "BC6H");
	ExpectRGB(sky, 30, 15, expected, 0.05f, "BC6H");
}

// sRGB to linear by the standard curve.
float Linear(uint8 b)
{
	const float x = float(b) / 255.0f;
	return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

TEST_F(SkyTexture, DxtYCoCgAndBc7RgbmCubes)
{
	// 8 x 8 faces of one colour; 565 endpoints that hold these colours exactly: red 132, green 130, blue 8.
	const uint8 R = 132, G = 130, B = 8, A = 200;
	std::vector<uint8> bgra;
	for (int i = 0; i < 8 * 8; ++i)
		bgra.insert(bgra.end(), {B, G, R, A});
	std::vector<uint8> dxt5(std::size_t(BlockEncode::DXTImageSize(8, 8, BlockEncode::DXT_KIND_BC3)));
	ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), 8, 8, BlockEncode::DXT_KIND_BC3, nullptr, dxt5.data()));
	const std::string ycocgCube = WriteCube("ycocg.ztex", 2, 8, dxt5);
	const std::string ycocg = WriteSkyMaterial("ycocg.zmat", ycocgCube, "\"F_TEXTURE_FORMAT2\" \"2\"\n");
	FloatBitMap_t sky;
	ASSERT_TRUE(LoadSkyTexture(ycocg.c_str(), &sky, FLT_MAX, 256));
	{
		// Loaded in sRGB: colour channels linearised, alpha as stored.
		const float r = Linear(R), g = Linear(G), b = Linear(B), a = A / 255.0f;
		const float scale = b * 31.875f + 1.0f;
		const float co = (r - 0.5019608f) / scale, cg = (g - 0.5019608f) / scale;
		auto srgbToLinear = [](float x)
		{
			x = std::clamp(x, 0.0f, 1.0f);
			return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
		};
		const float expected[3] = {srgbToLinear(a + co - cg), srgbToLinear(a + cg), srgbToLinear(a - co - cg)};
		ExpectRGB(sky, 7, 7, expected, 2e-3f, "YCoCg");
	}

	uint8 texels[16][4];
	for (auto& t : texels)
		t[0] = 64, t[1] = 128, t[2] = 32, t[3] = 255;
	uint8 block[16];
	BlockEncode::EncodeBC7Block(texels, block, BlockEncode::MakeBC7Params(4, false));
	std::vector<uint8> bc7;
	for (int i = 0; i < 4; ++i)
		bc7.insert(bc7.end(), block, block + 16);
	const std::string rgbmCube = WriteCube("rgbm7.ztex", 20, 8, bc7);
	const std::string rgbm = WriteSkyMaterial("rgbm7.zmat", rgbmCube, "\"F_TEXTURE_FORMAT2\" \"5\"\n");
	ASSERT_TRUE(LoadSkyTexture(rgbm.c_str(), &sky, FLT_MAX, 256));
	auto rgbmValue = [](uint8 c)
	{
		const float v = 6.0f * 1.0f * Linear(c);
		return v * v;
	};
	const float expected[3] = {rgbmValue(64), rgbmValue(128), rgbmValue(32)};
	ExpectRGB(sky, 12, 4, expected, 0.03f, "BC7 RGBM");
}

// Block-compressed faces of a side that is not a multiple of 4 each fill whole blocks of their own: six 2 x 2 DXT1
// faces are six blocks, not the three that one image of 2 x 12 texels would take, so every face keeps its colour.
TEST_F(SkyTexture, SmallBlockFacesEachKeepTheirOwnBlocks)
{
	// One DXT1 block a face, every texel the first endpoint: pure red, green, blue, yellow, cyan, magenta in 565.
	const uint16 colours565[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F};
	std::vector<uint8> chain;
	for (uint16 c : colours565)
		chain.insert(chain.end(), {uint8(c & 0xff), uint8(c >> 8), uint8(c & 0xff), uint8(c >> 8), 0, 0, 0, 0});
	const std::string cube = Name("materials", "smallfaces.ztex");
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 2;
	writeDesc.m_nFlags = COMPILED_TEXTURE_CUBE_MAP;
	writeDesc.m_nFormatCode = 1; // DXT1
	writeDesc.m_nMipCount = 1;
	WriteTexture(cube, writeDesc, chain);

	FloatBitMap_t sky;
	ASSERT_TRUE(LoadCompressedSkyTexture(cube.c_str(), 3, &sky));
	ASSERT_EQ(sky.Width(), 2);
	ASSERT_EQ(sky.Height(), 12);
	for (int face = 0; face < 6; ++face)
		for (int y = 2 * face; y < 2 * face + 2; ++y)
			for (int x = 0; x < 2; ++x)
				ExpectRGB(sky, x, y, FACE_COLOURS[face], 1e-3f, "DXT1 face");
}

TEST_F(SkyTexture, MaterialWithoutACubeFails)
{
	const auto flat = lightsimtest::LevelChain(8, 8, 1, [](int) { return std::vector<uint8>{1, 2, 3, 4}; });
	const std::string flatTexture = Name("materials", "flat.ztex");
	WriteRGBATexture(flatTexture, 8, 8, 1, flat);
	const struct
	{
		const char* m_pName;
		std::string m_Body;
	} cases[] = {
		{"noparam.zmat", "\"g_flBrightnessExposureBias\" \"1\"\n"},
		{"flat.zmat", "\"g_tSkyTexture\" \"" + flatTexture + "\"\n"},
		{"absent.zmat", "\"g_tSkyTexture\" \"" + Name("materials", "absent.ztex") + "\"\n"},
	};
	for (const auto& c : cases)
	{
		const std::string name = Name("materials", c.m_pName);
		WriteMaterial(name, c.m_Body);
		FloatBitMap_t sky(4, 4);
		CLogCapture log;
		EXPECT_FALSE(LoadSkyTexture(name.c_str(), &sky, FLT_MAX, 256)) << c.m_pName;
		EXPECT_TRUE(sky.IsEmpty()) << c.m_pName;
		EXPECT_TRUE(log.Contains("Could not load sky material " + name + "\n")) << log.All();
	}
}

// A cube whose only level does not decompress gives no sky rather than unwritten texels.
TEST_F(SkyTexture, CorruptCubeFails)
{
	std::vector<uint8> face(8 * 8 * 4, 0x40);
	const std::string cube = WriteCube("corrupt.ztex", 4, 8, face);
	std::string bytes = m_pScratch->Read("game/" + cube + "_c");
	CompiledTextureLayout_t layout;
	ASSERT_TRUE(ReadCompiledTextureLayout(bytes.data(), int64(bytes.size()), layout));
	ASSERT_LT(layout.StoredLevelSize(bytes.data(), 0), layout.LevelSize(0));
	for (std::size_t i = std::size_t(layout.m_nPixelDataOffset); i < bytes.size(); ++i)
		bytes[i] = char(0xff);
	m_pScratch->Write("game/" + cube + "_c", bytes);
	FloatBitMap_t sky;
	CLogCapture log;
	EXPECT_FALSE(LoadCompressedSkyTexture(cube.c_str(), 4, &sky));
	EXPECT_TRUE(log.Has("mip 0 are corrupt")) << log.All();
	EXPECT_TRUE(sky.IsEmpty());
}
} // namespace

namespace
{
// A cube stored plainly in a format that float bitmaps have no reader for gives no sky, rather than a sky of
// texels that were never written.
TEST_F(SkyTexture, CubeInAFormatFloatBitmapsCannotReadFails)
{
	const struct
	{
		uint8 m_nCode;
		int m_nTexelBytes;
		const char* m_pFormat;
		const char* m_pBase; // resource names are lower case
	} cases[] = {
		{8, 2, "R16F", "half"},
		{9, 4, "RG1616F", "halfpair"},
		{12, 8, "RG3232F", "floatpair"},
	};
	for (const auto& c : cases)
	{
		const std::vector<uint8> face(std::size_t(8 * 8 * c.m_nTexelBytes), 0x3c);
		const std::string cube = WriteCube((std::string(c.m_pBase) + ".ztex").c_str(), c.m_nCode, 8, face);
		const std::string material = WriteSkyMaterial((std::string(c.m_pBase) + ".zmat").c_str(), cube, "");
		FloatBitMap_t sky;
		CLogCapture log;
		EXPECT_FALSE(LoadCompressedSkyTexture(cube.c_str(), 0, &sky)) << c.m_pFormat;
		EXPECT_TRUE(sky.IsEmpty()) << c.m_pFormat;
		EXPECT_TRUE(log.Contains(cube + "_c")) << log.All();
		EXPECT_TRUE(log.Contains(c.m_pFormat)) << log.All();

		EXPECT_FALSE(LoadSkyTexture(material.c_str(), &sky, FLT_MAX, 256)) << c.m_pFormat;
		EXPECT_TRUE(sky.IsEmpty()) << c.m_pFormat;
	}
}
// A cube whose six faces hold more texels than any image may have (6,692 x 6,692 DXT1 faces from a file of some
// kilobytes: the sky would be a float bitmap of more than four gigabytes) gives no sky, with a message naming the
// file and the size, before anything is sized for it.
TEST_F(SkyTexture, CubeBeyondTheImageSizeLimitsFails)
{
	const std::string cube = Name("materials", "vastsky.ztex");
	WriteZeroTexture(cube, 6692, 6692, 1, COMPILED_TEXTURE_CUBE_MAP);
	const std::string material = WriteSkyMaterial("vastsky.zmat", cube, "\"F_TEXTURE_FORMAT2\" \"1\"\n");
	FloatBitMap_t sky;
	CLogCapture log;
	EXPECT_FALSE(LoadSkyTexture(material.c_str(), &sky, FLT_MAX, 256));
	EXPECT_TRUE(sky.IsEmpty());
	EXPECT_TRUE(log.Contains(cube + "_c")) << log.All();
	EXPECT_TRUE(log.Contains("6692x6692")) << log.All();
	EXPECT_TRUE(log.Contains("Could not load sky material " + material + "\n")) << log.All();
}

} // namespace

namespace
{
// A cube of one float a texel (R32F, code 11) sets red alone: green and blue are 0 and alpha opaque, whatever the
// target's storage held before (a target of the same size keeps its block).
TEST_F(SkyTexture, RedOnlyCubeLeavesNoStaleChannels)
{
	const float red = 0.5f;
	std::vector<uint8> face;
	for (int i = 0; i < 8 * 8; ++i)
		face.insert(face.end(), reinterpret_cast<const uint8*>(&red), reinterpret_cast<const uint8*>(&red) + 4);
	const std::string cube = WriteCube("redonly.ztex", 11, 8, face);
	FloatBitMap_t sky(8, 48, 1, FBM_ATTR_RGBA_MASK);
	sky.Clear(7.0f, 7.0f, 7.0f, 7.0f);
	ASSERT_TRUE(LoadCompressedSkyTexture(cube.c_str(), 0, &sky));
	ASSERT_EQ(sky.Width(), 8);
	ASSERT_EQ(sky.Height(), 48);
	for (int y : {0, 23, 47})
		for (int x : {0, 7})
		{
			EXPECT_EQ(sky.Pixel(x, y, 0, FBM_ATTR_RED), 0.5f) << x << "," << y;
			EXPECT_EQ(sky.Pixel(x, y, 0, FBM_ATTR_GREEN), 0.0f) << x << "," << y;
			EXPECT_EQ(sky.Pixel(x, y, 0, FBM_ATTR_BLUE), 0.0f) << x << "," << y;
			EXPECT_EQ(sky.Pixel(x, y, 0, FBM_ATTR_ALPHA), 1.0f) << x << "," << y;
		}
}
} // namespace
