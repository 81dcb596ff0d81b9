/*
 * Checks how FloatBitMap_t converts between float channels and packed pixel buffers, and how PFM
 * images are written and read. The read tests fill small bitmaps through LoadFromBuffer and
 * compare single texels; the write tests clear a bitmap to known values and compare the bytes from
 * WriteToBuffer. Refused loads from a buffer are recognised by captured log text and unchanged
 * pixels, while the other calls are also checked by their return value. The PFM tests use scratch
 * files or memory blocks and compare log messages word for word.
 */
#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>
#include <bitmap/pfm.h>

#include "bitmaptest.h"

#include <plinth0/strtools_math.h>

#include <cmath>
#include <cstring>
#include <vector>

// The bytes 51, 102, 153 and 204 are 0.2, 0.4, 0.6 and 0.8 of 255. Four different values make a
// swapped channel visible in every byte-order variant.
TEST(PixelBufferRead, FormatTable)
{
	struct Case
	{
		ImageFormat fmt;
		std::vector<uint8> bytes;
		float r, g, b, a;
	};
	// Formats without alpha expect 1, and the X byte 7 of BGRX8888 is ignored. Signed bytes read
	// as 2 * (s + 128) / 255 - 1, so 0x80 (-128) gives -1 and 0x7F gives 1. RG1616 expects its
	// first word in red, green and blue and its second in alpha. Wider values are little-endian:
	// 0x00, 0x38 is the half float 0x3800, or 0.5.
	const Case cases[] = {
		{IMAGE_FORMAT_RGBA8888, {51, 102, 153, 204}, 0.2f, 0.4f, 0.6f, 0.8f},
		{IMAGE_FORMAT_ABGR8888, {204, 153, 102, 51}, 0.2f, 0.4f, 0.6f, 0.8f},
		{IMAGE_FORMAT_ARGB8888, {204, 51, 102, 153}, 0.2f, 0.4f, 0.6f, 0.8f},
		{IMAGE_FORMAT_BGRA8888, {153, 102, 51, 204}, 0.2f, 0.4f, 0.6f, 0.8f},
		{IMAGE_FORMAT_BGRX8888, {153, 102, 51, 7}, 0.2f, 0.4f, 0.6f, 1.0f},
		{IMAGE_FORMAT_RGB888, {51, 102, 153}, 0.2f, 0.4f, 0.6f, 1.0f},
		{IMAGE_FORMAT_BGR888, {153, 102, 51}, 0.2f, 0.4f, 0.6f, 1.0f},
		{IMAGE_FORMAT_I8, {51}, 0.2f, 0.2f, 0.2f, 1.0f},
		{IMAGE_FORMAT_IA88, {51, 204}, 0.2f, 0.2f, 0.2f, 0.8f},
		{IMAGE_FORMAT_UV88, {0x80, 0x7F}, -1.0f, 1.0f, 0.0f, 1.0f},
		{IMAGE_FORMAT_UVWQ8888, {0xFF, 0x00, 0x80, 0x7F}, 2 * 127 / 255.0f - 1, 2 * 128 / 255.0f - 1, -1.0f, 1.0f},
		{IMAGE_FORMAT_RGBA16161616, {0xFF, 0xFF, 0, 0, 0x00, 0x80, 0x01, 0x00}, 1.0f, 0.0f, 32768 / 65535.0f, 1 / 65535.0f},
		{IMAGE_FORMAT_RGBA16161616F, {0x00, 0x38, 0x00, 0x3C, 0x00, 0x40, 0x00, 0xB8}, 0.5f, 1.0f, 2.0f, -0.5f},
		{IMAGE_FORMAT_RG1616, {0xFF, 0xFF, 0x00, 0x00}, 1.0f, 1.0f, 1.0f, 0.0f},
		{IMAGE_FORMAT_R16, {0x00, 0x00}, 0.0f, 0.0f, 0.0f, 1.0f},
	};
	for (const Case& c : cases)
	{
		// A new bitmap for each case keeps a channel that the reader skips from passing with the
		// previous case's value.
		FloatBitMap_t fbm(1, 1, 1, FBM_ATTR_RGBA_MASK);
		fbm.LoadFromBuffer(c.bytes.data(), c.bytes.size(), c.fmt, FBM_GAMMA_LINEAR);
		const char* name = ImageLoader::GetImageFormatName(c.fmt);
		EXPECT_FLOAT_EQ(fbm.Pixel(0, 0, 0, 0), c.r) << name;
		EXPECT_FLOAT_EQ(fbm.Pixel(0, 0, 0, 1), c.g) << name;
		EXPECT_FLOAT_EQ(fbm.Pixel(0, 0, 0, 2), c.b) << name;
		EXPECT_FLOAT_EQ(fbm.Pixel(0, 0, 0, 3), c.a) << name;
	}
}

TEST(PixelBufferRead, GammaAndConstants)
{
	const uint8 rgb[3] = {128, 64, 32};
	FloatBitMap_t fbm(1, 1, 1, FBM_ATTR_RGBA_MASK);
	fbm.LoadFromBuffer(rgb, 3, IMAGE_FORMAT_RGB888, FBM_GAMMA_SRGB);
	// Exact equality holds because the byte itself indexes the sRGB table; a computed power could
	// differ in the last bits.
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), g_Mathlib_GammaToLinearByteTable[128]);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 3), 1.0f);
	fbm.LoadFromBuffer(rgb, 3, IMAGE_FORMAT_RGB888, FBM_GAMMA_LINEAR);
	EXPECT_FLOAT_EQ(fbm.Pixel(0, 0, 0, 0), 128 / 255.0f);
	// I8 goes through the gamma step, not the table.
	const uint8 grey = 128;
	fbm.LoadFromBuffer(&grey, 1, IMAGE_FORMAT_I8, FBM_GAMMA_SRGB);
	EXPECT_NEAR(fbm.Pixel(0, 0, 0, 1), std::pow((128 / 255.0 + 0.055) / 1.055, 2.4), 1e-6);
	// A constant Alpha stays 1 whatever the buffer holds; R32F changes Red only.
	FloatBitMap_t rgbOnly(1, 1, 1, FBM_ATTR_RGB_MASK);
	const uint8 rgba[4] = {0, 0, 0, 17};
	rgbOnly.LoadFromBuffer(rgba, 4, IMAGE_FORMAT_RGBA8888, FBM_GAMMA_LINEAR);
	EXPECT_EQ(rgbOnly.Pixel(0, 0, 0, 3), 1.0f);
	fbm.Clear(0.1f, 0.2f, 0.3f, 0.4f);
	const float f = 7.5f;
	// R32F is taken as it is: 7.5 stays 7.5 although sRGB decoding is asked for.
	fbm.LoadFromBuffer(&f, 4, IMAGE_FORMAT_R32F, FBM_GAMMA_SRGB);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), 7.5f);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 1), 0.2f);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 3), 0.4f);
}

TEST(PixelBufferRead, RefusedBuffers)
{
	FloatBitMap_t fbm(2, 2, 1, FBM_ATTR_RGBA_MASK);
	fbm.Clear(0.5f, 0.5f, 0.5f, 0.5f);
	// A 2x2 RGBA8888 image needs 16 bytes, so this is one short.
	std::vector<uint8> bytes(15, 0);
	CCapturedLog log;
	fbm.LoadFromBuffer(bytes.data(), bytes.size(), IMAGE_FORMAT_RGBA8888, 1);
	EXPECT_TRUE(log.Contains("FloatBitMap_t::LoadFromBuffer: Received improper buffer size, skipping!\n"));
	fbm.LoadFromBuffer(nullptr, 16, IMAGE_FORMAT_RGBA8888, 1);
	bytes.resize(8);
	// 8 bytes is the right size for 2x2 texels of two bytes, so the format is what gets refused,
	// not the size.
	fbm.LoadFromBuffer(bytes.data(), 8, IMAGE_FORMAT_BGR565, 1);
	EXPECT_TRUE(log.Contains("FloatBitMap_t::LoadFromBuffer: Unsupported color format, skipping!\n"));
	// The last texel still holds the cleared value after all three refused loads.
	EXPECT_EQ(fbm.Pixel(1, 1, 0, 0), 0.5f);
}

// The readers' own list (asked by callers before they load) agrees with what LoadFromBuffer reads.
TEST(PixelBufferRead, LoadableFormatsAreTheReadersFormats)
{
	int nLoadable = 0;
	for (int f = 0; f < NUM_IMAGE_FORMATS; ++f)
	{
		const ImageFormat fmt = ImageFormat(f);
		// 4x4 is one whole block for the block-compressed formats, and the buffer gets exactly the
		// computed size, so a refusal can be put down to the format.
		const int64 nBytes = ImageLoader::GetMemRequired64(4, 4, 1, 1, fmt);
		if (nBytes <= 0)
			continue;
		FloatBitMap_t fbm(4, 4, 1, FBM_ATTR_RGBA_MASK);
		std::vector<uint8> bytes(std::size_t(nBytes), 0);
		// Declared inside the loop so that a message about an earlier format is not counted
		// against this one.
		CCapturedLog log;
		fbm.LoadFromBuffer(bytes.data(), bytes.size(), fmt, FBM_GAMMA_LINEAR);
		const bool bRead = !log.Contains("Unsupported color format");
		EXPECT_EQ(FloatBitMap_t::CanLoadFromBuffer(fmt), bRead) << ImageLoader::GetImageFormatName(fmt);
		nLoadable += bRead;
	}
	// A format added to or removed from the reader changes this count, which then has to be
	// updated here.
	EXPECT_EQ(nLoadable, 19); // the rows of the read table
	EXPECT_FALSE(FloatBitMap_t::CanLoadFromBuffer(IMAGE_FORMAT_UNKNOWN));
}

TEST(PixelBufferRead, BC6HVolumeDecodesEachSlice)
{
	// Two slices of one mode-0x03 block each (10-bit endpoints, untransformed), constant colours.
	auto block = [](int r) {
		// Bytes 8 to 15 stay zero. With both endpoints equal, the interpolation indices make no
		// difference and the whole block has one colour.
		std::vector<uint8> b(16, 0);
		uint64 lo = 0x03;
		lo |= uint64(r) << 5;		  // r0
		lo |= uint64(r) << 35;		  // r1
		std::memcpy(b.data(), &lo, 8);
		return b;
	};
	std::vector<uint8> data = block(1023);
	std::vector<uint8> second = block(0);
	data.insert(data.end(), second.begin(), second.end());
	FloatBitMap_t fbm(4, 4, 2, FBM_ATTR_RGBA_MASK);
	fbm.LoadFromBuffer(data.data(), data.size(), IMAGE_FORMAT_BC6H, FBM_GAMMA_SRGB);
	// The largest 10-bit endpoint expands to 65535, and 65535 * 31 / 64 is 31743, or 0x7BFF, the
	// largest finite half float: 65504. The sRGB argument does not alter it.
	EXPECT_EQ(fbm.Pixel(3, 3, 0, 0), 65504.0f);
	// Zero here shows that slice 1 was read from the second block, 16 bytes in, and not from the
	// first again.
	EXPECT_EQ(fbm.Pixel(3, 3, 1, 0), 0.0f);
	EXPECT_EQ(fbm.Pixel(0, 0, 1, 3), 1.0f);
}

TEST(PixelBufferWrite, FormatTable)
{
	FloatBitMap_t fbm(1, 1, 1, FBM_ATTR_RGBA_MASK);
	// Each channel has its own value, so the expected bytes also prove the channel order.
	fbm.Clear(1.0f, 0.5f, 0.0f, 0.25f);
	struct Case
	{
		ImageFormat fmt;
		std::vector<uint8> bytes;
	};
	// q(0.5) = 128, q(0.25) = 64; luminance (0.299 + 0.2935) x 1023 + 0.5 = 606 -> 151; alpha 256 -> 64.
	const Case cases[] = {
		{IMAGE_FORMAT_RGBA8888, {255, 128, 0, 64}},
		{IMAGE_FORMAT_ABGR8888, {64, 0, 128, 255}},
		{IMAGE_FORMAT_ARGB8888, {64, 255, 128, 0}},
		{IMAGE_FORMAT_BGRA8888, {0, 128, 255, 64}},
		{IMAGE_FORMAT_RGB888, {255, 128, 0}},
		{IMAGE_FORMAT_BGR888, {0, 128, 255}},
		{IMAGE_FORMAT_I8, {151}},
		{IMAGE_FORMAT_IA88, {151, 64}},
		{IMAGE_FORMAT_UV88, {127, 63}}, // s(1) = 127, s(0.5) = 191 - 128
		{IMAGE_FORMAT_UVWQ8888, {127, 63, 0xFF, 31}},
		{IMAGE_FORMAT_RGBA16161616, {0xFF, 0xFF, 0x00, 0x80, 0, 0, 0x00, 0x40}},
		{IMAGE_FORMAT_RGBA16161616F, {0x00, 0x3C, 0x00, 0x38, 0, 0, 0x00, 0x34}},
		{IMAGE_FORMAT_RGBX8888, {255, 128, 0, 0}},
		{IMAGE_FORMAT_R16F, {0x00, 0x3C}},
		{IMAGE_FORMAT_RG1616, {0xFF, 0xFF, 0x00, 0x80}},
		{IMAGE_FORMAT_R16, {0xFF, 0xFF}},
	};
	FloatBitmapEncodeSettings_t settings;
	for (const Case& c : cases)
	{
		// None of the expected bytes is 0xEE, so a byte that the writer leaves out is noticed.
		std::vector<uint8> out(c.bytes.size(), 0xEE);
		ASSERT_TRUE(fbm.WriteToBuffer(out.data(), out.size(), c.fmt, settings)) << ImageLoader::GetImageFormatName(c.fmt);
		EXPECT_EQ(out, c.bytes) << ImageLoader::GetImageFormatName(c.fmt);
	}
	// The X byte of BGRX8888 is left as the caller had it, here 9, whereas RGBX8888 in the table
	// above writes 0 there.
	std::vector<uint8> bgrx = {9, 9, 9, 9};
	ASSERT_TRUE(fbm.WriteToBuffer(bgrx.data(), 4, IMAGE_FORMAT_BGRX8888, settings));
	EXPECT_EQ(bgrx, (std::vector<uint8>{0, 128, 255, 9}));
	float rgbf[3];
	ASSERT_TRUE(fbm.WriteToBuffer(rgbf, 12, IMAGE_FORMAT_RGB323232F, settings));
	EXPECT_EQ(rgbf[1], 0.5f);
}

TEST(PixelBufferWrite, RoundingPathsAndRefusals)
{
	// Width 4 with all channels stored takes the four-at-a-time path: halves round to even there.
	FloatBitMap_t fbm(4, 1, 1, FBM_ATTR_RGBA_MASK);
	// Scaled by 255 the first two channels are 0.5 and 1.5, which round to the even neighbours 0
	// and 2. The other two lie outside 0 to 1 and clamp to 255 and 0.
	fbm.Clear(0.5f / 255.0f, 1.5f / 255.0f, 2.0f, -1.0f);
	uint8 out[16];
	FloatBitmapEncodeSettings_t settings;
	ASSERT_TRUE(fbm.WriteToBuffer(out, 16, IMAGE_FORMAT_RGBA8888, settings));
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(out[1], 2);
	EXPECT_EQ(out[2], 255);
	EXPECT_EQ(out[3], 0);
	// Width 3 has no group of four, so the texels are converted one by one and the same 0.5
	// becomes 1 instead of 0.
	FloatBitMap_t odd(3, 5, 1, FBM_ATTR_RGBA_MASK);
	odd.Clear(0.5f / 255.0f, 0, 0, 0);
	std::vector<uint8> rgba(60);
	ASSERT_TRUE(odd.WriteToBuffer(rgba.data(), 60, IMAGE_FORMAT_RGBA8888, settings));
	EXPECT_EQ(rgba[0], 1); // q(x) rounds halves up

	CCapturedLog log;
	std::vector<uint8> big(61);
	// The size has to match exactly: one byte too many is refused just as too few would be.
	EXPECT_FALSE(odd.WriteToBuffer(big.data(), 61, IMAGE_FORMAT_RGBA8888, settings));
	EXPECT_TRUE(log.Contains("Received improper buffer size 61 (expecting 60), skipping!"));
	std::vector<uint8> dxt(16);
	EXPECT_TRUE(odd.WriteToBuffer(dxt.data(), 16, IMAGE_FORMAT_DXT1, settings)); // 3 x 5: one block column, two rows
	// 15 texels of two bytes make 30, so the size is right and the refusal is about RGB565 itself.
	EXPECT_FALSE(odd.WriteToBuffer(big.data(), 30, IMAGE_FORMAT_RGB565, settings));
	EXPECT_TRUE(log.Contains("Unsupported color format \"RGB565\", skipping!"));
	EXPECT_FALSE(odd.WriteToBuffer(big.data(), 30, IMAGE_FORMAT_UNKNOWN, settings));
	EXPECT_TRUE(log.Contains("Unsupported color format \"UNKNOWN\""));
	EXPECT_FALSE(odd.WriteToBuffer(nullptr, 60, IMAGE_FORMAT_RGBA8888, settings));
}

// Zero does not survive signed bytes. It maps to 127.5, is cut to 127 and stored as 127 - 128 =
// -1, or 0xFF. Reading gives 2 * 127 / 255 - 1 = -1/255.
TEST(PixelBufferWrite, SignedByteRoundTrip)
{
	FloatBitMap_t fbm(1, 1, 1, FBM_ATTR_RGBA_MASK);
	fbm.Clear(0, 0, 0, 0);
	uint8 uv[2];
	FloatBitmapEncodeSettings_t settings;
	ASSERT_TRUE(fbm.WriteToBuffer(uv, 2, IMAGE_FORMAT_UV88, settings));
	EXPECT_EQ(uv[0], 0xFF);
	fbm.LoadFromBuffer(uv, 2, IMAGE_FORMAT_UV88, FBM_GAMMA_LINEAR);
	EXPECT_NEAR(fbm.Pixel(0, 0, 0, 0), -1.0f / 255.0f, 1e-6);
}

TEST(PFMFiles, RoundTripAndChannelCount)
{
	CScratchDir dir;
	FloatBitMap_t grey(3, 2, 1, FBM_ATTR_RED_MASK);
	// Fractions with no short decimal form, so the exact comparison after loading shows that no
	// bits were lost on the way.
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 3; ++x)
			grey.Pixel(x, y, 0, 0) = float(x) - 0.1f * y + 1e-7f;
	ASSERT_TRUE(grey.WritePFM(dir.File("g.pfm").c_str()));
	std::vector<unsigned char> bytes = dir.Read("g.pfm");
	// Pf marks one channel, PF three, and a negative scale means little-endian floats. Six texels
	// of four bytes follow, hence the 24 below.
	const char header[] = "Pf\n3 2\n-1.000000\n";
	ASSERT_GE(bytes.size(), sizeof(header) - 1 + 24);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + sizeof(header) - 1), header);
	FloatBitMap_t back;
	ASSERT_TRUE(back.LoadFromPFM(dir.File("g.pfm").c_str()));
	EXPECT_EQ(back.GetChannelMask(), 1);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 3; ++x)
			EXPECT_EQ(back.Pixel(x, y, 0, 0), grey.Pixel(x, y, 0, 0));

	// PFM has no layout for red with alpha, so this bitmap is written as three channels: alpha is
	// dropped and the unstored green comes back as 0.
	FloatBitMap_t ra(2, 1, 2, FBM_ATTR_RED_MASK | FBM_ATTR_ALPHA_MASK);
	ra.Clear(0.5f, 0, 0, 0.25f);
	ASSERT_TRUE(ra.WritePFM(dir.File("c.pfm").c_str()));
	bytes = dir.Read("c.pfm");
	EXPECT_EQ(bytes[1], 'F');
	EXPECT_EQ(bytes.size(), std::string("PF\n2 1\n-1.000000\n").size() + 2 * 12); // only slice 0
	ASSERT_TRUE(back.LoadFromPFM(dir.File("c.pfm").c_str()));
	// 7 is the red, green and blue bits together.
	EXPECT_EQ(back.GetChannelMask(), 7);
	EXPECT_EQ(back.Pixel(1, 0, 0, 1), 0.0f);
}

TEST(PFMFiles, HeaderVariantsAndTruncation)
{
	// Appends the floats 0, 1, 2 and so on to the header, so a texel's value tells its position in
	// the data.
	auto make = [](const std::string& header, int nFloats) {
		std::vector<unsigned char> b(header.begin(), header.end());
		for (int i = 0; i < nFloats; ++i)
		{
			float f = float(i);
			unsigned char raw[4];
			std::memcpy(raw, &f, 4);
			b.insert(b.end(), raw, raw + 4);
		}
		return b;
	};
	FloatBitMap_t fbm;
	// The line ends are mixed and the scale is positive, yet floats in the machine's own byte
	// order must read back unchanged. Blue of texel 1 is float 1 * 3 + 2 = 5.
	std::vector<unsigned char> crlf = make("PF\r\n2 1\n1.0\n", 6);
	ASSERT_TRUE(LoadPFMFromMemory(&fbm, crlf.data(), int64(crlf.size())));
	EXPECT_EQ(fbm.Pixel(1, 0, 0, 2), 5.0f);
	// Width and height may stand on separate lines; 4 x 3 texels of three channels take 36 floats.
	std::vector<unsigned char> lines = make("PF\n4\n3\n-1\n", 36);
	ASSERT_TRUE(LoadPFMFromMemory(&fbm, lines.data(), int64(lines.size())));
	EXPECT_EQ(fbm.Width(), 4);
	EXPECT_EQ(fbm.Height(), 3);
	std::vector<unsigned char> bad = make("PX\n1 1\n-1\n", 1);
	EXPECT_FALSE(LoadPFMFromMemory(&fbm, bad.data(), int64(bad.size())));
	// A 4x4 grey image needs 16 floats and gets 15.
	std::vector<unsigned char> shortFile = make("Pf\n4 4\n-1\n", 15);
	EXPECT_FALSE(LoadPFMFromMemory(&fbm, shortFile.data(), int64(shortFile.size())));
	// The width does not fit in 64 bits, so it must be refused rather than wrapped to a small
	// number.
	std::vector<unsigned char> huge = make("Pf\n99999999999999999999 1\n-1\n", 4);
	EXPECT_FALSE(LoadPFMFromMemory(&fbm, huge.data(), int64(huge.size())));
	EXPECT_FALSE(fbm.LoadFromPFM("/nonexistent/file.pfm"));
}

TEST(PFMFiles, DamagedFilesAreNamed)
{
	CScratchDir dir;
	auto text = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
	std::vector<unsigned char> cut = text("PF\n2 2\n-1\n");
	// A 2x2 colour image takes 48 bytes; this leaves it a single byte short.
	cut.resize(cut.size() + 2 * 2 * 12 - 1, 0);
	struct Case
	{
		const char* name;
		std::vector<unsigned char> file;
		const char* reason; // null: refused without a damage message
	};
	// Files that end too early must be named as damaged. Files with wrong content, such as another
	// magic or a zero size, are refused without that message.
	const Case cases[] = {
		{"magic line cut", text("Pf"), "the file ends inside its header"},
		{"size cut", text("PF\n2 "), "the file ends inside its header"},
		{"scale line cut", text("PF\n2 2\n-1.0"), "the file ends inside its header"},
		{"pixels cut", cut, "the pixel data ends before the image does"},
		{"not a PFM", text("PX\n1 1\n-1\n"), nullptr},
		{"magic line without its line feed", text("Pf 1 1\n-1\n"), nullptr},
		{"no size", text("Pf\n0 0\n-1\n"), nullptr},
	};
	for (const Case& c : cases)
	{
		const std::string path = dir.Write("damaged.pfm", c.file);
		CCapturedLog log;
		FloatBitMap_t fbm;
		EXPECT_FALSE(fbm.LoadFromPFM(path.c_str())) << c.name;
		if (c.reason)
			EXPECT_TRUE(log.Contains("PFM file " + path + " is damaged: " + c.reason + "\n")) << c.name << ": " << log.m_Text;
		else
			EXPECT_FALSE(log.Contains(" is damaged: ")) << c.name << ": " << log.m_Text;
	}
}

TEST(PFMFiles, SizesBeyondTheLimitsAreNamed)
{
	CScratchDir dir;
	struct Case
	{
		const char* header;
		const char* shown; // null: refused without the size message
	};
	// No header here is followed by pixels. The size message for the first four therefore shows
	// that the size is judged before the missing data is noticed.
	const Case cases[] = {
		{"Pf\n70000 1\n-1\n", "70000x1"},
		{"PF\n20000 20000\n-1\n", "20000x20000"},
		// Sides too long to hold are shown at the largest value the reader keeps.
		{"Pf\n99999999999999999999 1\n-1\n", "999999999999x1"},
		{"Pf\n0 5\n-1\n", "0x5"},
		{"Pf\n4 4\n-1\n", nullptr}, // within the limits: its pixels are missing instead
	};
	for (const Case& c : cases)
	{
		const std::string text = c.header;
		const std::string path = dir.Write("huge.pfm", std::vector<unsigned char>(text.begin(), text.end()));
		CCapturedLog log;
		FloatBitMap_t fbm;
		EXPECT_FALSE(fbm.LoadFromPFM(path.c_str())) << c.header;
		if (c.shown)
			EXPECT_TRUE(log.Contains("PFM file " + path + " claims an image of " + c.shown +
									 " texels, outside the image size limits\n"))
				<< c.header << ": " << log.m_Text;
		else
			EXPECT_FALSE(log.Contains("image size limits")) << c.header << ": " << log.m_Text;
	}
}
