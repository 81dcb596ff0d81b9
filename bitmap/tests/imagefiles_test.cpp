// Image-library formats and file loading: fixtures are encoded here by the libraries themselves from known pixels.
#include <bitmap/bytebitmap.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>
#include <bitmap/imagelibs.h>
#include <bitmap/tga.h>

#include "bitmaptest.h"
#include "exrtestfile.h"
#include "jpegtestfile.h"

#include <plinth0/memalloc.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spng.h>
// The image library's old integer names carry a deprecation mark that would land on ours in the test files compiled
// in one batch with this one.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include <cstdint>
#include <webp/encode.h>

namespace
{
std::vector<std::uint8_t> Pattern(int w, int h)
{
	std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
		{
			std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
			p[0] = std::uint8_t(x * 40), p[1] = std::uint8_t(y * 50), p[2] = std::uint8_t(x * y * 9), p[3] = std::uint8_t(255 - x * 10);
		}
	return rgba;
}

std::vector<std::uint8_t> EncodePNG(const std::vector<std::uint8_t>& rgba, int w, int h, int colorType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
{
	spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
	spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
	spng_ihdr ihdr = {};
	ihdr.width = uint32_t(w), ihdr.height = uint32_t(h), ihdr.bit_depth = 8, ihdr.color_type = uint8_t(colorType);
	spng_set_ihdr(ctx, &ihdr);
	std::vector<std::uint8_t> out;
	if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0)
	{
		size_t len = 0;
		int err = 0;
		void* p = spng_get_png_buffer(ctx, &len, &err);
		out.assign(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + len);
		free(p);
	}
	spng_ctx_free(ctx);
	return out;
}
} // namespace

TEST(ImageLibraries, PNGDecodesExactly)
{
	const std::vector<std::uint8_t> rgba = Pattern(5, 3);
	std::vector<std::uint8_t> png = EncodePNG(rgba, 5, 3);
	ASSERT_FALSE(png.empty());
	CUtlBuffer file(png.data(), int(png.size()), CUtlBuffer::READ_ONLY);
	EXPECT_TRUE(IsPNGBuffer(file));
	EXPECT_EQ(file.TellGet(), 0);
	CUtlBuffer out;
	int w = 0, h = 0;
	ASSERT_TRUE(PNGDecodeToRGBA8888(png.data(), png.size(), out, w, h));
	EXPECT_EQ(w, 5);
	EXPECT_EQ(out.TellPut(), 60);
	EXPECT_EQ(0, std::memcmp(out.Base(), rgba.data(), 60));
	// Grey PNG: equal colour channels, alpha 255.
	std::vector<std::uint8_t> grey = {10, 20, 30, 40};
	std::vector<std::uint8_t> gpng = EncodePNG(grey, 2, 2, SPNG_COLOR_TYPE_GRAYSCALE);
	ASSERT_TRUE(PNGDecodeToRGBA8888(gpng.data(), gpng.size(), out, w, h));
	const std::uint8_t* p = static_cast<const std::uint8_t*>(out.Base());
	EXPECT_EQ(std::vector<std::uint8_t>(p + 12, p + 16), (std::vector<std::uint8_t>{40, 40, 40, 255}));
	png.resize(png.size() / 2);
	EXPECT_FALSE(PNGDecodeToRGBA8888(png.data(), png.size(), out, w, h));
}

TEST(ImageLibraries, JPEGDecodesCloseToTheSource)
{
	const int w = 16, h = 8;
	std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
	for (std::size_t i = 0; i < rgb.size(); i += 3)
		rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
	std::vector<std::uint8_t> jpg = EncodeJPEG(rgb, w, h, 3, 95);
	CUtlBuffer file(jpg.data(), int(jpg.size()), CUtlBuffer::READ_ONLY);
	EXPECT_TRUE(IsJPEGBuffer(file));
	CUtlBuffer out;
	int ow = 0, oh = 0;
	std::uint64_t used = 0;
	ASSERT_TRUE(JPEGDecodeToRGBA8888(jpg.data(), jpg.size(), out, ow, oh, &used));
	EXPECT_EQ(ow, w);
	EXPECT_EQ(oh, h);
	EXPECT_GT(used, 0u);
	const std::uint8_t* p = static_cast<const std::uint8_t*>(out.Base());
	for (int i = 0; i < w * h; ++i)
	{
		EXPECT_NEAR(p[i * 4], 200, 3);
		EXPECT_NEAR(p[i * 4 + 1], 100, 3);
		EXPECT_NEAR(p[i * 4 + 2], 50, 3);
		ASSERT_EQ(p[i * 4 + 3], 255);
	}
	std::vector<std::uint8_t> cut(jpg.begin(), jpg.begin() + long(jpg.size() / 2));
	EXPECT_FALSE(JPEGDecodeToRGBA8888(cut.data(), cut.size(), out, ow, oh));
	// One pixel wide with the alpha switch: 4 bytes a row ending in 255.
	std::vector<std::uint8_t> thin = EncodeJPEG(std::vector<std::uint8_t>(3 * 5, 128), 1, 5, 3, 95);
	ASSERT_TRUE(JPEGDecode(thin.data(), thin.size(), out, ow, oh, nullptr, true));
	EXPECT_EQ(out.TellPut(), 20);
	EXPECT_EQ(static_cast<const std::uint8_t*>(out.Base())[3], 255);
}

TEST(ImageLibraries, WebPLosslessDecodesExactly)
{
	const std::vector<std::uint8_t> rgba = Pattern(4, 4);
	uint8_t* enc = nullptr;
	const size_t n = WebPEncodeLosslessRGBA(rgba.data(), 4, 4, 16, &enc);
	ASSERT_GT(n, 0u);
	std::vector<std::uint8_t> webp(enc, enc + n);
	WebPFree(enc);
	CUtlBuffer file(webp.data(), int(webp.size()), CUtlBuffer::READ_ONLY);
	EXPECT_TRUE(IsWebPBuffer(file));
	CUtlBuffer out;
	int w, h;
	ASSERT_TRUE(WebPDecodeToRGBA8888(webp.data(), webp.size(), out, w, h));
	EXPECT_EQ(0, std::memcmp(out.Base(), rgba.data(), rgba.size()));
	std::vector<std::uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
	CUtlBuffer other(riff.data(), int(riff.size()), CUtlBuffer::READ_ONLY);
	EXPECT_FALSE(IsWebPBuffer(other));
}

// A lossless WebP of one colour, written bit by bit: no transforms, no colour cache, and five prefix codes of one
// symbol each, so that every pixel costs no bits at all and 32 bytes describe an image of any size.
namespace
{
std::vector<std::uint8_t> UniformLosslessWebP(int w, int h, const std::uint8_t rgba[4])
{
	std::vector<std::uint8_t> bits;
	int nBit = 0;
	auto put = [&](std::uint32_t value, int count) {
		for (int i = 0; i < count; ++i, ++nBit)
		{
			if (nBit % 8 == 0)
				bits.push_back(0);
			bits.back() = std::uint8_t(bits.back() | (((value >> i) & 1) << (nBit % 8)));
		}
	};
	// Signature, sides less one, alpha used, version 0; no transform, no colour cache, no meta prefix codes.
	put(0x2F, 8);
	put(std::uint32_t(w - 1), 14);
	put(std::uint32_t(h - 1), 14);
	put(1, 1);
	put(0, 3);
	put(0, 1);
	put(0, 1);
	put(0, 1);
	// Green, red, blue and alpha.
	for (std::uint8_t symbol : {rgba[1], rgba[0], rgba[2], rgba[3]})
	{
		put(1, 1); // simple code
		put(0, 1); // one symbol
		put(1, 1); // of eight bits
		put(symbol, 8);
	}
	put(1, 1), put(0, 1), put(0, 1), put(0, 1); // distance: the one symbol 0, of one bit
	if (bits.size() % 2)
		bits.push_back(0);
	std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'};
	const std::uint32_t nChunk = std::uint32_t(bits.size());
	for (int i = 0; i < 4; ++i)
		file.push_back(std::uint8_t(nChunk >> (8 * i)));
	file.insert(file.end(), bits.begin(), bits.end());
	const std::uint32_t nRiff = std::uint32_t(file.size() - 8);
	for (int i = 0; i < 4; ++i)
		file[4 + i] = std::uint8_t(nRiff >> (8 * i));
	return file;
}
} // namespace

TEST(ImageLibraries, WebPOfOneColourCostsNoBitsAPixel)
{
	const std::uint8_t colour[4] = {200, 100, 50, 180};
	const std::vector<std::uint8_t> webp = UniformLosslessWebP(64, 32, colour);
	EXPECT_EQ(webp.size(), 32u);
	CUtlBuffer out;
	int w = 0, h = 0;
	ASSERT_TRUE(WebPDecodeToRGBA8888(webp.data(), webp.size(), out, w, h));
	ASSERT_EQ(w, 64);
	ASSERT_EQ(h, 32);
	ASSERT_EQ(out.TellPut(), 64 * 32 * 4);
	const std::uint8_t* p = static_cast<const std::uint8_t*>(out.Base());
	for (int i = 0; i < 64 * 32; ++i)
		ASSERT_EQ(0, std::memcmp(p + 4 * i, colour, 4)) << i;
}

// Mend: what the decode would allocate is checked from the header before decoding; an image whose decode passes
// the limit is refused with a message saying so, however few bytes describe it (here 32, all valid).
TEST(ImageLibraries, WebPWhoseDecodeWouldPassTheLimitIsRefusedBeforeDecoding)
{
	const std::uint8_t colour[4] = {1, 2, 3, 4};
	const struct
	{
		int w, h;
	} cases[] = {
		{8192, 8193},   // one row more than the limit of the RGBA output and of the decoder's copy
		{16384, 8320},  // within the side and texel limits: 545 MB of output and as much again inside the decoder
		{16384, 16384}, // the largest lossless header there is
	};
	for (const auto& c : cases)
	{
		const std::vector<std::uint8_t> webp = UniformLosslessWebP(c.w, c.h, colour);
		CCapturedLog log;
		CUtlBuffer out;
		int w = 0, h = 0;
		EXPECT_FALSE(WebPDecodeToRGBA8888(webp.data(), webp.size(), out, w, h)) << c.w << "x" << c.h;
		EXPECT_EQ(out.TellPut(), 0) << c.w << "x" << c.h;
		EXPECT_TRUE(log.Contains("would need")) << c.w << "x" << c.h << ": " << log.m_Text;
	}
}

// Mend: a JPEG header may claim a size its few bytes never hold; what the decode would make for it is checked before
// the decode starts, as for WebP.
TEST(ImageLibraries, JPEGWhoseDecodeWouldPassTheLimitIsRefusedBeforeDecoding)
{
	std::vector<std::uint8_t> jpeg = EncodeJPEG(std::vector<std::uint8_t>(16 * 16 * 3, 128), 16, 16, 3, 75);
	std::size_t sof = 0;
	while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
		++sof;
	ASSERT_LT(sof + 9, jpeg.size());
	const auto claim = [&](int w, int h)
	{
		jpeg[sof + 5] = std::uint8_t(h >> 8), jpeg[sof + 6] = std::uint8_t(h);
		jpeg[sof + 7] = std::uint8_t(w >> 8), jpeg[sof + 8] = std::uint8_t(w);
	};
	claim(8192, 8193); // one row more than the limit of the RGBA output
	{
		CCapturedLog log;
		CUtlBuffer out;
		int w = 0, h = 0;
		EXPECT_FALSE(JPEGDecodeToRGBA8888(jpeg.data(), jpeg.size(), out, w, h));
		EXPECT_EQ(out.TellPut(), 0);
		EXPECT_TRUE(log.Contains("JPEG image of 8192x8193 would need 268468224 bytes to decode")) << log.m_Text;
	}
	claim(20000, 10000); // within the side and texel limits, 800 MB as RGBA: the float load is refused as well
	{
		CCapturedLog log;
		FloatBitMap_t fbm;
		EXPECT_FALSE(fbm.LoadFromInMemoryJPG(jpeg.data(), jpeg.size(), FBM_GAMMA_SRGB));
		EXPECT_TRUE(fbm.IsEmpty());
		EXPECT_TRUE(log.Contains("would need")) << log.m_Text;
	}
	claim(16, 16); // the file as written still decodes
	CUtlBuffer out;
	int w = 0, h = 0;
	EXPECT_TRUE(JPEGDecodeToRGBA8888(jpeg.data(), jpeg.size(), out, w, h));
	EXPECT_EQ(w, 16);
}

TEST(LoadFromFile, AWebPWhoseDecodeWouldPassTheLimitIsNamed)
{
	CScratchDir dir;
	const std::uint8_t colour[4] = {1, 2, 3, 4};
	dir.Write("huge.webp", UniformLosslessWebP(16384, 8320, colour));
	CCapturedLog log;
	FloatBitMap_t fbm;
	EXPECT_FALSE(fbm.LoadFromFile(dir.File("huge.webp").c_str(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(fbm.IsEmpty());
	EXPECT_TRUE(log.Contains("WebP image of 16384x8320 would need 1090519040 bytes to decode")) << log.m_Text;
	EXPECT_TRUE(log.Contains("ERROR! LoadFromWebP( ")) << log.m_Text;
	EXPECT_TRUE(log.Contains("huge.webp ) failed!")) << log.m_Text;
}

TEST(ImageLibraries, TIFFFormatsAndPlanes)
{
	CScratchDir dir;
	auto write = [&](const char* name, int bits, int spp, int planar, int sampleFormat) {
		TIFF* t = TIFFOpen(dir.File(name).c_str(), "w");
		TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
		TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
		TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
		TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
		TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
		TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
		TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
		if (planar == PLANARCONFIG_SEPARATE)
			for (int s = 0; s < spp; ++s)
			{
				std::uint8_t row[2] = {std::uint8_t(10 * s + 1), std::uint8_t(10 * s + 2)};
				TIFFWriteScanline(t, row, 0, uint16_t(s));
			}
		else
		{
			std::vector<std::uint8_t> row(std::max<std::size_t>(1, std::size_t(2) * spp * bits / 8));
			for (std::size_t i = 0; i < row.size(); ++i)
				row[i] = std::uint8_t(i + 1);
			TIFFWriteScanline(t, row.data(), 0, 0);
		}
		TIFFClose(t);
		CUtlBuffer buf;
		std::vector<unsigned char> bytes = dir.Read(name);
		buf.Put(bytes.data(), int(bytes.size()));
		return buf;
	};
	ByteBitmap_t bm;
	CUtlBuffer rgb16 = write("a.tif", 16, 3, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT);
	ASSERT_TRUE(TiffReadFile(rgb16, &bm));
	EXPECT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGBA16161616);
	EXPECT_EQ(std::vector<std::uint8_t>(bm.m_pBuffer, bm.m_pBuffer + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 255, 255}));
	CUtlBuffer planes = write("b.tif", 8, 3, PLANARCONFIG_SEPARATE, SAMPLEFORMAT_UINT);
	ASSERT_TRUE(TiffReadFile(planes, &bm));
	EXPECT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGB888);
	EXPECT_EQ(std::vector<std::uint8_t>(bm.m_pBuffer, bm.m_pBuffer + 6), (std::vector<std::uint8_t>{1, 11, 21, 2, 12, 22}));
	CUtlBuffer cmyk = write("c.tif", 8, 4, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT);
	ASSERT_TRUE(TiffReadFile(cmyk, &bm));
	EXPECT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGBA8888);
	CUtlBuffer bits1 = write("d.tif", 1, 1, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT);
	int spp = 0;
	EXPECT_FALSE(TiffReadFile(bits1, &bm, false, &spp));
	bits1.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
	EXPECT_TRUE(TiffReadFile(bits1, &bm, true, &spp));
	EXPECT_EQ(spp, 1);
	EXPECT_EQ(bm.m_nWidth, 2);
}

namespace tiffrowsfixture
{
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
	b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b.push_back(std::uint8_t(v >> (8 * i)));
}

// An uncompressed 8-bit RGB TIFF of w x h, its directory right after the header and its pixels at the end: one
// strip for contiguous samples, one strip a plane for separate planes. Sample s of texel i is 10 s + i.
std::vector<std::uint8_t> RGBTiff(int w, int h, bool bSeparate)
{
	const std::uint32_t nStrips = bSeparate ? 3 : 1, nEntries = 10;
	const std::uint32_t bpsAt = 8 + 2 + 12 * nEntries + 4, offsetsAt = bpsAt + 6, countsAt = offsetsAt + 4 * nStrips;
	const std::uint32_t dataAt = countsAt + 4 * nStrips, stripBytes = std::uint32_t(w * h) * (bSeparate ? 1 : 3);
	std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
	Put32(b, 8);
	Put16(b, nEntries);
	auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
		Put16(b, tag), Put16(b, type), Put32(b, count), Put32(b, value);
	};
	const std::uint32_t SHORT = 3, LONG = 4;
	entry(256, SHORT, 1, std::uint32_t(w));
	entry(257, SHORT, 1, std::uint32_t(h));
	entry(258, SHORT, 3, bpsAt);
	entry(259, SHORT, 1, 1); // no compression
	entry(262, SHORT, 1, 2); // RGB
	entry(273, LONG, nStrips, nStrips == 1 ? dataAt : offsetsAt);
	entry(277, SHORT, 1, 3);
	entry(278, SHORT, 1, std::uint32_t(h));
	entry(279, LONG, nStrips, nStrips == 1 ? stripBytes : countsAt);
	entry(284, SHORT, 1, bSeparate ? 2 : 1);
	Put32(b, 0);
	Put16(b, 8), Put16(b, 8), Put16(b, 8);
	for (std::uint32_t s = 0; s < nStrips; ++s)
		Put32(b, dataAt + s * stripBytes);
	for (std::uint32_t s = 0; s < nStrips; ++s)
		Put32(b, stripBytes);
	for (int i = 0; i < w * h * 3; ++i)
		b.push_back(bSeparate ? std::uint8_t(10 * (i / (w * h)) + i % (w * h)) : std::uint8_t(10 * (i % 3) + i / 3));
	return b;
}
} // namespace tiffrowsfixture

// Pixels that end before the image does fail the read in either sample layout, and the load names the file.
TEST(ImageLibraries, TIFFWhosePixelsRunPastTheDataIsRefused)
{
	CScratchDir dir;
	for (bool bSeparate : {false, true})
	{
		const char* layout = bSeparate ? "separate planes" : "contiguous samples";
		std::vector<std::uint8_t> file = tiffrowsfixture::RGBTiff(4, 4, bSeparate);
		CUtlBuffer whole;
		whole.Put(file.data(), int(file.size()));
		ByteBitmap_t bm;
		ASSERT_TRUE(TiffReadFile(whole, &bm)) << layout;
		ASSERT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGB888) << layout;
		for (int i = 0; i < 16; ++i)
			ASSERT_EQ(std::vector<std::uint8_t>(bm.m_pBuffer + 3 * i, bm.m_pBuffer + 3 * i + 3),
				(std::vector<std::uint8_t>{std::uint8_t(i), std::uint8_t(10 + i), std::uint8_t(20 + i)}))
				<< layout << " texel " << i;

		// The last few bytes of blue are missing.
		file.resize(file.size() - 5);
		CUtlBuffer cut;
		cut.Put(file.data(), int(file.size()));
		ByteBitmap_t cutBitmap;
		EXPECT_FALSE(TiffReadFile(cut, &cutBitmap)) << layout;
		const std::string path = dir.Write(bSeparate ? "cut_planes.tif" : "cut.tif", file);
		CCapturedLog log;
		FloatBitMap_t fbm;
		EXPECT_FALSE(fbm.LoadFromFile(path.c_str(), FBM_GAMMA_LINEAR)) << layout;
		EXPECT_TRUE(log.Contains("ERROR! TiffReadFile( " + path + " ) failed!\n")) << layout << ": " << log.m_Text;
	}
}

namespace tiffclaimfixture
{
// Remembers the largest block asked of the process allocator while installed.
class CLargestBlockAllocator final : public IProcessAllocator
{
public:
	explicit CLargestBlockAllocator(IProcessAllocator* inner) : m_pInner(inner) {}
	void* Alloc(std::size_t size) override
	{
		m_nLargest = std::max(m_nLargest, size);
		return m_pInner->Alloc(size);
	}
	void* Realloc(void* block, std::size_t size) override
	{
		m_nLargest = std::max(m_nLargest, size);
		return m_pInner->Realloc(block, size);
	}
	void Free(void* block) override { m_pInner->Free(block); }
	std::size_t GetSize(void* block) override { return m_pInner->GetSize(block); }
	std::size_t m_nLargest = 0;

private:
	IProcessAllocator* m_pInner;
};

struct LargestBlockScope_t
{
	IProcessAllocator* m_pPrevious = g_pMemAlloc;
	CLargestBlockAllocator m_Counter{g_pMemAlloc};
	LargestBlockScope_t() { g_pMemAlloc = &m_Counter; }
	~LargestBlockScope_t() { g_pMemAlloc = m_pPrevious; }
};

// Sets the value of the first directory entry of the given tag (a SHORT or LONG held in the entry itself).
void SetEntryValue(std::vector<std::uint8_t>& file, std::uint16_t tag, std::uint32_t value)
{
	const std::size_t n = file[8] | (file[9] << 8);
	for (std::size_t i = 0; i < n; ++i)
	{
		std::uint8_t* e = &file[10 + 12 * i];
		if ((e[0] | (e[1] << 8)) == tag)
		{
			for (int k = 0; k < 4; ++k)
				e[8 + k] = std::uint8_t(value >> (8 * k));
			return;
		}
	}
	FAIL() << "no entry of tag " << tag;
}
} // namespace tiffclaimfixture

// A header that claims far more rows than its strips can hold is refused before the pixels are sized for it: a
// file of a hundred bytes must not make the reader take hundreds of megabytes. Each case keeps its pixels and rows
// per strip and claims 8192 x 8192 texels, which its strips cannot grow to under any of these codecs.
TEST(ImageLibraries, TIFFClaimingMoreRowsThanItsStripsHoldIsRefusedBeforeSizing)
{
	CScratchDir dir;
	struct Case_t
	{
		const char* m_pName;
		std::uint32_t m_nCompression;
		bool m_bSeparate;
	} cases[] = {
		{"plain contiguous", COMPRESSION_NONE, false},
		{"plain separate planes", COMPRESSION_NONE, true},
		// The strip holds plain bytes but names a codec: 48 stored bytes give at most 3072 (PackBits), 196,608 (LZW),
		// 49,536 (deflate) or 1,572,864 (Zstandard).
		{"packbits", COMPRESSION_PACKBITS, false},
		{"lzw", COMPRESSION_LZW, false},
		{"deflate", COMPRESSION_ADOBE_DEFLATE, false},
		{"zstd", COMPRESSION_ZSTD, false},
		// No row of a codec the library does not have can be read at all.
		{"a codec the library lacks", 1280, false},
	};
	for (const Case_t& c : cases)
	{
		if (!TIFFIsCODECConfigured(std::uint16_t(c.m_nCompression)) && c.m_nCompression != 1280)
			continue;
		std::vector<std::uint8_t> file = tiffrowsfixture::RGBTiff(4, 4, c.m_bSeparate);
		tiffclaimfixture::SetEntryValue(file, TIFFTAG_IMAGEWIDTH, 8192);
		tiffclaimfixture::SetEntryValue(file, TIFFTAG_IMAGELENGTH, 8192);
		tiffclaimfixture::SetEntryValue(file, TIFFTAG_ROWSPERSTRIP, 8192);
		tiffclaimfixture::SetEntryValue(file, TIFFTAG_COMPRESSION, c.m_nCompression);
		CUtlBuffer buf;
		buf.Put(file.data(), int(file.size()));
		ByteBitmap_t bm;
		std::size_t nLargest;
		{
			tiffclaimfixture::LargestBlockScope_t scope;
			EXPECT_FALSE(TiffReadFile(buf, &bm)) << c.m_pName;
			nLargest = scope.m_Counter.m_nLargest;
		}
		EXPECT_EQ(bm.m_pBuffer, nullptr) << c.m_pName;
		EXPECT_LT(nLargest, std::size_t(1) << 20) << c.m_pName;

		const std::string path = dir.Write("claims.tif", file);
		CCapturedLog log;
		FloatBitMap_t fbm;
		EXPECT_FALSE(fbm.LoadFromFile(path.c_str(), FBM_GAMMA_LINEAR)) << c.m_pName;
		EXPECT_TRUE(log.Contains("ERROR! TiffReadFile( " + path + " ) failed!\n")) << c.m_pName << ": " << log.m_Text;
	}
}

// Tiles are not read as rows, so a tiled file fails whatever its size; one that claims 8192 x 8192 texels fails before
// they are sized.
TEST(ImageLibraries, TIFFInTilesIsRefusedBeforeSizing)
{
	CScratchDir dir;
	const std::string path = dir.File("tiled.tif");
	TIFF* t = TIFFOpen(path.c_str(), "w");
	ASSERT_NE(t, nullptr);
	TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8192);
	TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8192);
	TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
	TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
	TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
	TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
	TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
	TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
	std::vector<std::uint8_t> tile(256 * 256, 9);
	ASSERT_GT(TIFFWriteTile(t, tile.data(), 0, 0, 0, 0), 0);
	TIFFClose(t);
	const std::vector<unsigned char> bytes = dir.Read("tiled.tif");
	CUtlBuffer buf;
	buf.Put(bytes.data(), int(bytes.size()));
	ByteBitmap_t bm;
	std::size_t nLargest;
	{
		tiffclaimfixture::LargestBlockScope_t scope;
		EXPECT_FALSE(TiffReadFile(buf, &bm));
		nLargest = scope.m_Counter.m_nLargest;
	}
	EXPECT_EQ(bm.m_pBuffer, nullptr);
	EXPECT_LT(nLargest, std::size_t(1) << 20);
}

// The bound on what strips can hold refuses nothing that reads: compressed strips far smaller than their rows still
// load, in every codec with a known bound and one without.
TEST(ImageLibraries, TIFFHighlyCompressedStripsStillLoad)
{
	CScratchDir dir;
	const int w = 512, h = 512;
	for (std::uint16_t compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
			 COMPRESSION_ZSTD})
	{
		if (!TIFFIsCODECConfigured(compression))
			continue;
		const std::string name = "flat" + std::to_string(compression) + ".tif";
		const std::string path = dir.File(name);
		TIFF* t = TIFFOpen(path.c_str(), "w");
		ASSERT_NE(t, nullptr);
		TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
		TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
		TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
		TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
		TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
		TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
		TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
		std::vector<std::uint8_t> row(std::size_t(w), 77);
		for (int y = 0; y < h; ++y)
			ASSERT_EQ(TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0), 1);
		TIFFClose(t);
		const std::vector<unsigned char> bytes = dir.Read(name);
		CUtlBuffer buf;
		buf.Put(bytes.data(), int(bytes.size()));
		ByteBitmap_t bm;
		ASSERT_TRUE(TiffReadFile(buf, &bm)) << compression << ", " << buf.TellMaxPut() << " bytes";
		ASSERT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_I8);
		EXPECT_EQ(bm.m_pBuffer[0], 77);
		EXPECT_EQ(bm.m_pBuffer[std::size_t(w) * h - 1], 77);
	}
}

// Separate planes in compressed strips of several rows: each plane decodes from its strips' starts, so every sample
// lands in its place whatever the codec and the strip height.
TEST(ImageLibraries, TIFFSeparatePlanesInCompressedStrips)
{
	CScratchDir dir;
	struct Case_t
	{
		int m_nCompression;
		int m_nRowsPerStrip;
	};
	const Case_t cases[] = {{COMPRESSION_NONE, 8}, {COMPRESSION_LZW, 1}, {COMPRESSION_LZW, 3}, {COMPRESSION_LZW, 8},
		{COMPRESSION_ADOBE_DEFLATE, 3}, {COMPRESSION_ADOBE_DEFLATE, 8}, {COMPRESSION_PACKBITS, 8}};
	auto sample = [](int s, int x, int y) { return std::uint8_t(100 * s + 10 * y + x); };
	for (const Case_t& c : cases)
	{
		const std::string path = dir.File("planes.tif");
		TIFF* t = TIFFOpen(path.c_str(), "w");
		ASSERT_NE(t, nullptr);
		TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
		TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
		TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
		TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
		TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
		TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
		TIFFSetField(t, TIFFTAG_COMPRESSION, c.m_nCompression);
		TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.m_nRowsPerStrip);
		for (int s = 0; s < 3; ++s)
			for (int y = 0; y < 8; ++y)
			{
				std::uint8_t row[8];
				for (int x = 0; x < 8; ++x)
					row[x] = sample(s, x, y);
				ASSERT_EQ(TIFFWriteScanline(t, row, std::uint32_t(y), std::uint16_t(s)), 1);
			}
		TIFFClose(t);
		const std::vector<unsigned char> bytes = dir.Read("planes.tif");
		CUtlBuffer buf;
		buf.Put(bytes.data(), int(bytes.size()));
		ByteBitmap_t bm;
		ASSERT_TRUE(TiffReadFile(buf, &bm)) << c.m_nCompression << " " << c.m_nRowsPerStrip;
		ASSERT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGB888);
		int nWrong = 0;
		for (int y = 0; y < 8; ++y)
			for (int x = 0; x < 8; ++x)
				for (int s = 0; s < 3; ++s)
					nWrong += bm.m_pBuffer[(y * 8 + x) * 3 + s] != sample(s, x, y);
		EXPECT_EQ(nWrong, 0) << "compression " << c.m_nCompression << ", " << c.m_nRowsPerStrip << " rows a strip";
	}
}

// Float TIFFs of one and two samples: the one-sample kind reads red only, so green and blue must come out defined
// (0), also in a bitmap whose memory held another image; the two-sample kind has no float-bitmap reader at all and
// is refused by name instead of loading as whatever memory the bitmap was given.
TEST(LoadFromFile, FloatTIFFsOfOneAndTwoSamples)
{
	CScratchDir dir;
	auto write = [&](const char* name, int spp) {
		const std::string path = dir.File(name);
		TIFF* t = TIFFOpen(path.c_str(), "w");
		EXPECT_NE(t, nullptr);
		TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
		TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
		TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
		TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
		TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
		TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
		TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
		for (int y = 0; y < 8; ++y)
		{
			std::vector<float> row(std::size_t(8) * spp);
			for (int i = 0; i < int(row.size()); ++i)
				row[std::size_t(i)] = 0.25f * float(i % spp + 1) + 0.125f * float(y);
			EXPECT_EQ(TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0), 1);
		}
		TIFFClose(t);
		return path;
	};
	const std::string grey = write("grey32f.tif", 1), two = write("two32f.tif", 2);
	for (int round = 0; round < 2; ++round)
	{
		// The bitmap's last image was bright in every channel: none of it may show through.
		FloatBitMap_t fbm(8, 8, 1, FBM_ATTR_RGB_MASK);
		fbm.Clear(0.75f, 0.75f, 0.75f, 1.0f);
		fbm.Init(8, 8, 1, FBM_ATTR_RGBA_MASK);
		fbm.Clear(0.75f, 0.75f, 0.75f, 0.5f);
		ASSERT_TRUE(fbm.LoadFromFile(grey.c_str(), FBM_GAMMA_LINEAR));
		ASSERT_EQ(fbm.GetChannelMask(), FBM_ATTR_RGB_MASK);
		for (int y = 0; y < 8; ++y)
			for (int x = 0; x < 8; ++x)
			{
				ASSERT_EQ(fbm.Pixel(x, y, 0, 0), 0.25f + 0.125f * float(y)) << x << "," << y;
				ASSERT_EQ(fbm.Pixel(x, y, 0, 1), 0.0f) << x << "," << y;
				ASSERT_EQ(fbm.Pixel(x, y, 0, 2), 0.0f) << x << "," << y;
				ASSERT_EQ(fbm.Pixel(x, y, 0, 3), 1.0f) << x << "," << y;
			}
	}
	CCapturedLog log;
	FloatBitMap_t fbm;
	EXPECT_FALSE(fbm.LoadFromFile(two.c_str(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(log.Contains("TIFF file " + two + " holds pixels of format RG3232F, which float bitmaps do not read\n"))
		<< log.m_Text;
}

// 16-bit RGB has no alpha sample; it is stored with a fourth channel that must read as opaque everywhere.
TEST(ImageLibraries, TIFF16BitRGBIsOpaque)
{
	CScratchDir dir;
	const std::uint16_t pixels[2][6] = {{0x1000, 0x2000, 0x3000, 0xFFFF, 0x8000, 0x0000},
		{0x0000, 0x0000, 0x0000, 0x4000, 0x4000, 0x4000}};
	for (int planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE})
	{
		const std::string path = dir.File(planar == PLANARCONFIG_CONTIG ? "rgb16.tif" : "rgb16planes.tif");
		TIFF* t = TIFFOpen(path.c_str(), "w");
		ASSERT_NE(t, nullptr);
		TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
		TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
		TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
		TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
		TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
		TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
		TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
		if (planar == PLANARCONFIG_CONTIG)
			for (int y = 0; y < 2; ++y)
				ASSERT_EQ(TIFFWriteScanline(t, const_cast<std::uint16_t*>(pixels[y]), std::uint32_t(y), 0), 1);
		else
			// Separate planes are written one whole plane after the other.
			for (int s = 0; s < 3; ++s)
				for (int y = 0; y < 2; ++y)
				{
					std::uint16_t plane[2] = {pixels[y][s], pixels[y][3 + s]};
					ASSERT_EQ(TIFFWriteScanline(t, plane, std::uint32_t(y), std::uint16_t(s)), 1);
				}
		TIFFClose(t);

		// 8-bit path: the reader's pixels converted to RGBA8888.
		std::vector<unsigned char> bytes = dir.Read(path.substr(path.rfind('/') + 1));
		CUtlBuffer buf;
		buf.Put(bytes.data(), int(bytes.size()));
		ByteBitmap_t bm;
		ASSERT_TRUE(TiffReadFile(buf, &bm)) << path;
		ASSERT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGBA16161616);
		std::uint8_t rgba[16];
		ASSERT_TRUE(ImageLoader::ConvertImageFormat(bm.m_pBuffer, bm.m_ImageFormat, rgba, IMAGE_FORMAT_RGBA8888, 2, 2, bm.m_nStride));
		const std::uint8_t expected[16] = {0x10, 0x20, 0x30, 255, 0xFF, 0x80, 0x00, 255, 0, 0, 0, 255, 0x40, 0x40, 0x40, 255};
		EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 16), std::vector<std::uint8_t>(expected, expected + 16)) << path;

		// Float path: four channels, alpha 1.
		FloatBitMap_t fbm;
		ASSERT_TRUE(fbm.LoadFromFile(path.c_str(), FBM_GAMMA_LINEAR)) << path;
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 2; ++x)
				EXPECT_EQ(fbm.Pixel(x, y, 0, 3), 1.0f) << path << " " << x << "," << y;
		EXPECT_NEAR(fbm.Pixel(1, 0, 0, 0), 1.0f, 1e-6f);
	}
}

TEST(LoadFromFile, EachLibraryFormatMatchesItsReference)
{
	CScratchDir dir;
	const std::vector<std::uint8_t> rgba = Pattern(4, 2);
	std::vector<std::uint8_t> png = EncodePNG(rgba, 4, 2);
	dir.Write("p.png", png);
	uint8_t* enc = nullptr;
	const size_t n = WebPEncodeLosslessRGBA(rgba.data(), 4, 2, 16, &enc);
	dir.Write("p.webp", std::vector<std::uint8_t>(enc, enc + n));
	WebPFree(enc);
	CUtlBuffer tga;
	TGAWriter::WriteToBuffer(rgba.data(), tga, 4, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888);
	dir.Write("p.tga", std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(tga.Base()), static_cast<const std::uint8_t*>(tga.Base()) + tga.TellPut()));
	for (const char* name : {"p.png", "p.webp", "p.tga"})
	{
		FloatBitMap_t fbm;
		ASSERT_TRUE(fbm.LoadFromFile(dir.File(name).c_str(), FBM_GAMMA_LINEAR)) << name;
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 4; ++x)
				for (int c = 0; c < 4; ++c)
					ASSERT_NEAR(fbm.Pixel(x, y, 0, c), rgba[(std::size_t(y) * 4 + x) * 4 + c] / 255.0f, 1e-6) << name;
	}
	CCapturedLog log;
	FloatBitMap_t fbm;
	EXPECT_FALSE(fbm.LoadFromFile(dir.File("photo.jpeg").c_str(), 1));
	EXPECT_TRUE(log.Contains("HelperLoadFbmByFileExtension(3058): Error! Unknown file type for"));
	dir.Write("bad.png", {1, 2, 3, 4, 5, 6, 7, 8, 9});
	EXPECT_FALSE(fbm.LoadFromFile(dir.File("bad.png").c_str(), 1));
	EXPECT_TRUE(log.Contains("ERROR! LoadFromPNG("));
}

TEST(LoadFromFile, OpenEXRChannels)
{
	const int w = 2, h = 1;
	const float r[2] = {1.5f, -2.0f}, g[2] = {0.25f, 0.5f}, b[2] = {8.0f, 0.0f};
	// Channels stored B, G, R (no alpha).
	const float* const planes[3] = {b, g, r};
	const std::vector<unsigned char> exr = SaveFloatEXR(w, h, planes);
	ASSERT_FALSE(exr.empty());
	FloatBitMap_t fbm;
	ASSERT_TRUE(fbm.LoadFromInMemoryEXR(exr.data(), exr.size()));
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), 1.5f);
	EXPECT_EQ(fbm.Pixel(1, 0, 0, 0), -2.0f);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 2), 8.0f);
	EXPECT_EQ(fbm.Pixel(1, 0, 0, 3), 1.0f);
	const char* const renamed[3] = {"Y", "G", "Z"};
	const std::vector<unsigned char> noRed = SaveFloatEXR(w, h, planes, renamed);
	ASSERT_FALSE(noRed.empty());
	CCapturedLog log;
	EXPECT_FALSE(fbm.LoadFromInMemoryEXR(noRed.data(), noRed.size()));
	EXPECT_TRUE(log.Contains("R channel not found!\n"));
}

TEST(LoadFromFile, SliceSeriesAndVolumeAtlas)
{
	CScratchDir dir;
	auto writeTGA = [&](const std::string& name, int w, int h, std::uint8_t value, bool bAlpha) {
		std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, value);
		CUtlBuffer buf;
		TGAWriter::WriteToBuffer(rgba.data(), buf, w, h, IMAGE_FORMAT_RGBA8888, bAlpha ? IMAGE_FORMAT_RGBA8888 : IMAGE_FORMAT_RGB888);
		dir.Write(name, std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(buf.Base()), static_cast<const std::uint8_t*>(buf.Base()) + buf.TellPut()));
	};
	writeTGA("rock_z00.tga", 2, 2, 0, true);
	writeTGA("rock_z01.tga", 2, 2, 51, true);
	writeTGA("rock_z02.tga", 2, 2, 102, true);
	FloatBitMap_t fbm;
	ASSERT_TRUE(fbm.LoadFromFile(dir.File("rock_z00.tga").c_str(), FBM_GAMMA_LINEAR));
	EXPECT_EQ(fbm.Depth(), 3);
	EXPECT_FLOAT_EQ(fbm.Pixel(1, 1, 1, 0), 0.2f);
	writeTGA("one_z0.tga", 2, 2, 51, true);
	ASSERT_TRUE(fbm.LoadFromFile(dir.File("one_z0.tga").c_str(), FBM_GAMMA_LINEAR));
	EXPECT_EQ(fbm.Depth(), 1);

	// An atlas 4 x 2 cells of 2 x 2 texels, cell k filled with 10 k; 6 slices asked for.
	std::vector<std::uint8_t> atlas(8 * 4 * 4, 0);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 8; ++x)
			for (int c = 0; c < 4; ++c)
				atlas[(std::size_t(y) * 8 + x) * 4 + c] = std::uint8_t(10 * ((y / 2) * 4 + x / 2));
	CUtlBuffer buf;
	TGAWriter::WriteToBuffer(atlas.data(), buf, 8, 4, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888);
	dir.Write("fog_volumeatlas_4_2_6.tga", std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(buf.Base()), static_cast<const std::uint8_t*>(buf.Base()) + buf.TellPut()));
	ASSERT_TRUE(fbm.LoadFromFile(dir.File("fog_volumeatlas_4_2_6.tga").c_str(), FBM_GAMMA_LINEAR));
	EXPECT_EQ(fbm.Width(), 2);
	EXPECT_EQ(fbm.Depth(), 6);
	EXPECT_FLOAT_EQ(fbm.Pixel(1, 1, 5, 0), 50 / 255.0f);
	CCapturedLog log;
	dir.Write("fog_volumeatlas_4.tga", dir.Read("fog_volumeatlas_4_2_6.tga"));
	ASSERT_TRUE(fbm.LoadFromFile(dir.File("fog_volumeatlas_4.tga").c_str(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(log.Contains("Unable to parse grid/slice count"));
	EXPECT_EQ(fbm.Depth(), 1);

	// A series whose second slice has another channel set fails with the slice message.
	FloatBitMap_t rgbOnly(2, 2, 1, FBM_ATTR_RGB_MASK);
	rgbOnly.Clear(0.5f, 0.5f, 0.5f, 1);
	ASSERT_TRUE(rgbOnly.WritePFM(dir.File("mix_z0.pfm").c_str()));
	FloatBitMap_t greyOnly(2, 2, 1, FBM_ATTR_RED_MASK);
	greyOnly.Clear(0.5f, 0, 0, 1);
	ASSERT_TRUE(greyOnly.WritePFM(dir.File("mix_z1.pfm").c_str()));
	EXPECT_FALSE(fbm.LoadFromFile(dir.File("mix_z0.pfm").c_str(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(log.Contains("FloatBitMap_t::LoadFromFile(3278): Error! Slice 1 format 2x2x1 Attr(1) != previous slices of 2x2 Attr(7)"));
}

TEST(LoadFromFile, SliceSeriesBeyondTheLimitsIsNamed)
{
	CScratchDir dir;
	// 257 slices of 1024 x 1024 texels pass the 2^28 texels of a volume. Only the first slice is read before the
	// volume is sized, so the others need only exist.
	FloatBitMap_t slice(1024, 1024, 1, FBM_ATTR_RED_MASK);
	slice.Clear(0.25f, 0, 0, 1);
	ASSERT_TRUE(slice.WritePFM(dir.File("vol_z000.pfm").c_str()));
	for (int k = 1; k <= 256; ++k)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "vol_z%03d.pfm", k);
		dir.Write(name, std::vector<std::uint8_t>());
	}
	CCapturedLog log;
	FloatBitMap_t fbm;
	EXPECT_FALSE(fbm.LoadFromFile(dir.File("vol_z000.pfm").c_str(), FBM_GAMMA_LINEAR));
	const std::string first = dir.File("vol_z000.pfm");
	EXPECT_TRUE(log.Contains("FloatBitMap_t::LoadFromFile: 257 slices of 1024x1024 texels from " + first +
							 " make a volume outside the image size limits\n"))
		<< log.m_Text;
	EXPECT_TRUE(fbm.IsEmpty());
}
