// Old texture files made from text descriptions: every block format the samples use reads back and decodes, and
// wrong descriptions are refused naming the line.
#include "ztftestfiles.h"

#include <texturelib/ztfdescription.h>
#include <texturelib/ztftexture.h>

#include <bitmap/imageconvert.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ztftest;

namespace
{
// Goes from text to texture in two stages, writing a file image into memory and then reading it
// back, so a true result means that both the writer and the reader accepted it. pError is filled
// only when the description itself is refused; if the reading fails, it stays as the caller passed
// it.
bool Build(const std::string& text, CZTFTexture& t, std::string* pError = nullptr)
{
	CUtlBuffer out;
	CUtlString error;
	if (!BuildZTFFromDescription(text.c_str(), out, error))
	{
		if (pError)
			*pError = error.Get();
		return false;
	}
	return t.Unserialize(out);
}
} // namespace

TEST(ZTFDescription, EveryTargetFormatReadsBackAndDecodes)
{
	// Which decoded channels must hold the colour (200, 100, 50): R, G, B.
	const struct
	{
		ImageFormat m_Format;
		// A format with three false entries must still convert without failing and keep its two
		// frames different; only the colour comparison is skipped.
		bool m_Check[3];
	} cases[] = {
		{IMAGE_FORMAT_DXT1, {true, true, true}},
		{IMAGE_FORMAT_DXT5, {true, true, true}},
		{IMAGE_FORMAT_DXT5_NM, {false, false, false}},
		{IMAGE_FORMAT_RGBA8888, {true, true, true}},
		{IMAGE_FORMAT_BGR888, {true, true, true}},
		{IMAGE_FORMAT_RGBA16161616F, {false, false, false}},
	};
	for (const auto& c : cases)
	{
		const char* name = ImageLoader::GetImageFormatName(c.m_Format);
		CZTFTexture t;
		std::string error;
		// The format is given by the library's own name for it, so the description parser has to
		// know the same names.
		ASSERT_TRUE(Build(std::string("size 16 16\nformat ") + name + "\nframes 2\npattern solid\ncolor 200 100 50 255\n", t,
			&error))
			<< name << ": " << error;
		EXPECT_EQ(t.Format(), c.m_Format) << name;
		EXPECT_EQ(t.Width(), 16);
		// Without a 'mips' line the chain runs down to one texel: 16, 8, 4, 2, 1.
		EXPECT_EQ(t.MipCount(), 5);
		EXPECT_EQ(t.FrameCount(), 2);
		std::vector<uint8> rgba(16 * 16 * 4);
		ASSERT_TRUE(ImageLoader::ConvertImageFormat(t.ImageData(0, 0, 0), c.m_Format, rgba.data(), IMAGE_FORMAT_RGBA8888,
			16, 16))
			<< name;
		const int colour[3] = {200, 100, 50};
		for (int ch = 0; ch < 3; ++ch)
		{
			if (c.m_Check[ch])
			{
				// The tolerance leaves room for 565 endpoints: five bits step by about 8, so a red
				// of 200 comes back as about 197.
				EXPECT_NEAR(rgba[size_t(ch)], colour[ch], 12) << name << " channel " << ch;
			}
		}
		// Frames differ: the second frame's colours are rotated.
		EXPECT_NE(memcmp(t.ImageData(0, 0, 0), t.ImageData(1, 0, 0), size_t(t.ComputeMipSize(0))), 0) << name;
	}
}

// A texture of the writer, read back, converts in memory to every block format of the tool chain and decodes back.
// Formats without a file code (the ATI and ETC families) are written as "no format" and read back as NV_NULL.
TEST(ZTFDescription, WriterTextureConvertsToEveryBlockFormat)
{
	CUtlBuffer file;
	CUtlString error;
	ASSERT_TRUE(BuildZTFFromDescription("size 16 8\nframes 2\npattern solid\ncolor 200 100 50 255\n", file, error));
	// The file is kept as bytes so that each format below starts from a fresh copy, and the losses
	// of one conversion never reach the next.
	const std::string bytes = FromBuffer(file);
	const struct
	{
		ImageFormat m_Format;
		bool m_Check[3];
		// Chooses what is expected after writing and rereading: the same format and texels, or
		// only NV_NULL.
		bool m_bHasFileCode;
	} cases[] = {
		{IMAGE_FORMAT_DXT1, {true, true, true}, true},
		{IMAGE_FORMAT_DXT5, {true, true, true}, true},
		{IMAGE_FORMAT_DXT5_NM, {false, false, false}, true},
		{IMAGE_FORMAT_ATI1N, {false, false, false}, false},
		{IMAGE_FORMAT_ATI2N, {false, false, false}, false},
		{IMAGE_FORMAT_R8G8B8_ETC2, {true, true, true}, false},
		{IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, {true, true, true}, false},
		{IMAGE_FORMAT_R11_EAC, {true, false, false}, false},
		{IMAGE_FORMAT_RG11_EAC, {true, true, false}, false},
	};
	for (const auto& c : cases)
	{
		const char* name = ImageLoader::GetImageFormatName(c.m_Format);
		CZTFTexture t;
		CUtlBuffer in = ToBuffer(bytes);
		ASSERT_TRUE(t.Unserialize(in));
		// The one- and two-channel block encoders take their channels from ARGB8888 texels.
		if (c.m_Format == IMAGE_FORMAT_ATI1N || c.m_Format == IMAGE_FORMAT_ATI2N)
			t.ConvertImageFormat(IMAGE_FORMAT_ARGB8888, false);
		t.ConvertImageFormat(c.m_Format, false);
		ASSERT_EQ(t.Format(), c.m_Format) << name;
		for (int frame = 0; frame < 2; ++frame)
			for (int level = 0; level < t.MipCount(); ++level)
			{
				int w, h;
				t.ComputeMipLevelDimensions(level, &w, &h, nullptr);
				// The ETC decoder takes whole blocks only.
				const bool bETC = c.m_Format >= IMAGE_FORMAT_R8G8B8_ETC2 && c.m_Format <= IMAGE_FORMAT_RG11_EAC;
				// Of the levels 16x8, 8x4, 4x2, 2x1 and 1x1, only the first two pass for the ETC
				// formats.
				if (bETC && (w % 4 || h % 4))
					continue;
				// Two-channel blocks decode into BGRA8888 only.
				const ImageFormat decoded = c.m_Format == IMAGE_FORMAT_ATI2N ? IMAGE_FORMAT_BGRA8888 : IMAGE_FORMAT_RGBA8888;
				std::vector<uint8> rgba(size_t(w) * h * 4);
				ASSERT_TRUE(ImageLoader::ConvertImageFormat(t.ImageData(frame, 0, level), c.m_Format, rgba.data(),
					decoded, w, h))
					<< name << " level " << level;
				// The other levels need only decode, and the second frame has rotated colours that
				// would not match.
				if (frame == 0 && level == 0)
				{
					const int colour[3] = {200, 100, 50};
					for (int ch = 0; ch < 3; ++ch)
					{
						// The indices assume red first. ATI2N is decoded to BGRA, but its entries
						// are all false, so its swapped order is never compared.
						if (c.m_Check[ch])
						{
							EXPECT_NEAR(rgba[size_t(ch)], colour[ch], 12) << name << " channel " << ch;
						}
					}
				}
			}
		CUtlBuffer out;
		ASSERT_TRUE(t.Serialize(out)) << name;
		CZTFTexture back;
		// The result is kept rather than asserted at once, because for formats without a file code
		// only the format read back is checked.
		const bool bRead = back.Unserialize(out);
		if (c.m_bHasFileCode)
		{
			ASSERT_TRUE(bRead) << name;
			EXPECT_EQ(back.Format(), c.m_Format) << name;
			// Compares the whole image data, every frame and level, so writing and reading must
			// not change a byte.
			EXPECT_EQ(memcmp(back.ImageDataBase(), t.ImageDataBase(), size_t(t.ComputeTotalSize())), 0) << name;
		}
		else
			EXPECT_EQ(back.Format(), IMAGE_FORMAT_NV_NULL) << name;
	}
}

TEST(ZTFDescription, SettingsReachTheFile)
{
	CZTFTexture t;
	ASSERT_TRUE(Build("# a cube map\nsize 8 8\ncube\nflags CLAMPS 0x800000\nmips 1\npattern checker\ncell 2\n"
					  "color 255 255 255 0\ncolor2 0 0 0 255\nlowres 4 4 RGBA8888\nbumpscale 1.5\nsheet 01 02 0a\n"
					  "lodclamp 5 6\n",
		t));
	EXPECT_TRUE(t.IsCubeMap());
	EXPECT_EQ(t.FaceCount(), 6);
	EXPECT_EQ(t.MipCount(), 1);
	// Three of these flags come from 'cube', a flag name and a plain number. ONEBITALPHA is not
	// named in the text: the alpha here is 0 or 255, while the opaque texture below ends with no
	// flags.
	EXPECT_EQ(t.Flags(), uint32(TEXTUREFLAGS_ENVMAP | TEXTUREFLAGS_CLAMPS | 0x800000 | TEXTUREFLAGS_ONEBITALPHA));
	EXPECT_EQ(t.BumpScale(), 1.5f);
	EXPECT_EQ(t.LowResWidth(), 4);
	EXPECT_EQ(t.LowResFormat(), IMAGE_FORMAT_RGBA8888);
	int size = 0;
	const uint8* sheet = static_cast<const uint8*>(t.GetResourceData(ZTF_RESOURCE_SHEET, &size));
	ASSERT_EQ(size, 3);
	// Sheet bytes are read as hexadecimal, so "0a" is 10.
	EXPECT_EQ(sheet[2], 0x0a);
	const uint8* clamp = static_cast<const uint8*>(t.GetResourceData(ZTF_RESOURCE_LOD_CLAMP, &size));
	ASSERT_EQ(size, 4);
	// The two clamp values sit at bytes 0 and 2 of the four.
	EXPECT_EQ(clamp[0], 5);
	EXPECT_EQ(clamp[2], 6);
	// Checker cells of 2: texels (0,0) and (2,0) differ, (0,0) and (1,1) match; every face differs.
	const uint8* p = t.ImageData(0, 0, 0);
	// Texels take four bytes with alpha last, and a row has 8 texels. Texel (2,0) therefore has
	// its alpha at byte 11 and texel (1,1), the ninth after the first, at byte 39.
	EXPECT_EQ(p[3], 0);
	EXPECT_EQ(p[2 * 4 + 3], 255);
	EXPECT_EQ(p[(8 + 1) * 4 + 3], 0);
	// 256 bytes are one whole face: 8 * 8 texels of 4 bytes.
	EXPECT_NE(memcmp(t.ImageData(0, 1, 0), t.ImageData(0, 2, 0), 256), 0);

	// White and black in equal parts, measured linearly.
	CZTFTexture flat;
	// No pattern is named, yet the cells still alternate, so checker is the default. Linear white
	// is 1 and black 0, which gives a mean of 0.5.
	ASSERT_TRUE(Build("size 8 8\nmips 1\ncell 2\ncolor 255 255 255 255\ncolor2 0 0 0 255\n", flat));
	EXPECT_NEAR(flat.Reflectivity()[0], 0.5f, 1e-5f);
	EXPECT_EQ(flat.Flags(), 0u);
}

TEST(ZTFDescription, WrongDescriptionsNameTheLine)
{
	const struct
	{
		const char* m_pText;
		const char* m_pError;
	} cases[] = {
		{"", "no 'size' given"},
		{"size 16\n", "line 1: 'size' takes 2 to 3 values"},
		{"size 16 16\nformat XYZ\n", "line 2: unknown format 'XYZ'"},
		{"size 16 16\n\nbogus 1\n", "line 3: unknown setting 'bogus'"},
		{"size 16 0\n", "line 1: 'size': '0' is not a number from 1 to 65535"},
		{"size 16 16\nflags SHINY\n", "line 2: unknown flag 'SHINY'"},
		{"size 16 16\npattern stripes\n", "line 2: 'pattern' takes solid, checker, gradient or noise"},
		{"size 16 16\nsheet 1 2 3 4\n", "line 2: 'sheet' needs a number of bytes other than 0 and 4"},
		{"size 6 6\n", "a 6x6x1 texture with flags 0x0 cannot be made"},
		{"size 16 16\nformat BC6H\n", "BC6H has no code in old texture files"},
		{"size 16 16\nformat R8G8B8_ETC2\n", "R8G8B8_ETC2 has no code in old texture files"},
	};
	for (const auto& c : cases)
	{
		CZTFTexture t;
		std::string error;
		CaptureAll capture;
		EXPECT_FALSE(Build(c.m_pText, t, &error)) << c.m_pText;
		// Since Build sets the error only for a refused description, a match also shows that the
		// failure came from there and not from reading the file back.
		EXPECT_EQ(error, c.m_pError) << c.m_pText;
	}
}
