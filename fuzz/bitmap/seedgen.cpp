// Writes the seed corpora of the image fuzz targets: small images encoded by the image libraries (and by our own
// writers) at build time, one folder per target. Usage: fuzz_bitmap_seedgen <output folder>.
#include <bitmap/floatbitmap.h>
#include <bitmap/imageformat.h>
#include <bitmap/tga.h>

#include <plinth0/utlbuffer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>
#include <tinyexr.h>
#include <webp/encode.h>

#include "fuzz_blocks_input.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// Set by main before the first seed function runs; Save and the temporary files build their paths
// from it.
fs::path g_Root;
// Once set it stays set. A failed seed does not stop the others, and main turns the flag into the
// exit code at the end.
bool g_bFailed = false;

// The place where encoder failures surface: encoders hand over an empty vector when they produce
// nothing. Writing zero bytes would count as a full write, hence the separate test for empty,
// which reports the seed and marks the run as failed.
void Save(const char* target, const std::string& name, const Bytes& bytes)
{
	const fs::path dir = g_Root / target;
	fs::create_directories(dir);
	FILE* fp = std::fopen((dir / name).c_str(), "wb");
	if (!fp || std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size() || bytes.empty())
	{
		std::fprintf(stderr, "seedgen: cannot write %s/%s\n", target, name.c_str());
		g_bFailed = true;
	}
	if (fp)
		std::fclose(fp);
}

Bytes ReadFile(const fs::path& path)
{
	// A file that cannot be opened gives an empty vector, which Save then reports as a failure.
	Bytes bytes;
	FILE* fp = std::fopen(path.c_str(), "rb");
	if (!fp)
		return bytes;
	std::uint8_t chunk[4096];
	std::size_t n;
	while ((n = std::fread(chunk, 1, sizeof(chunk), fp)) > 0)
		bytes.insert(bytes.end(), chunk, chunk + n);
	std::fclose(fp);
	return bytes;
}

// A smooth pattern with an edge, so every encoder has both flat and busy areas to code.
std::uint8_t PatternValue(int x, int y, int c)
{
	// The edge adds 60 on three of every seven diagonal steps, and the sum wraps at 256. At x = 7,
	// y = 0, c = 0 the sum is 259 + 60 = 319, stored as 63; at x = 3 the edge is off and the value
	// is 111.
	const int edge = (x + 2 * y) % 7 < 3 ? 60 : 0;
	return std::uint8_t((x * 37 + y * 23 + c * 71 + edge) & 255);
}

// Samples are interleaved, with no padding between rows. Callers that need raw bytes rather than
// pixels pass the row's byte count as the width and one channel.
Bytes Pattern(int w, int h, int channels)
{
	Bytes px(std::size_t(w) * h * channels);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			for (int c = 0; c < channels; ++c)
				px[(std::size_t(y) * w + x) * channels + c] = PatternValue(x, y, c);
	return px;
}

// ---- PNG ------------------------------------------------------------------------------------------------------
void PNGSeeds()
{
	struct Kind
	{
		const char* name;
		// For 16-bit images channels counts bytes per pixel, not samples: rgba16 has 8, four
		// samples of two bytes.
		int colorType, channels, bitDepth, w, h, interlace;
	};
	const Kind kinds[] = {
		{"rgba8.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4, 8, 9, 7, 0},
		{"rgb8.png", SPNG_COLOR_TYPE_TRUECOLOR, 3, 8, 5, 3, 0},
		{"grey8.png", SPNG_COLOR_TYPE_GRAYSCALE, 1, 8, 8, 2, 0},
		{"greyalpha8.png", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2, 8, 3, 3, 0},
		{"rgba16.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 16, 4, 4, 0},
		{"grey4.png", SPNG_COLOR_TYPE_GRAYSCALE, 1, 4, 6, 2, 0},
		{"interlaced.png", SPNG_COLOR_TYPE_TRUECOLOR, 3, 8, 11, 9, 1},
		{"palette.png", SPNG_COLOR_TYPE_INDEXED, 1, 8, 4, 4, 0},
	};
	for (const Kind& k : kinds)
	{
		// Bits per row rounded up to whole bytes. For grey4, 6 pixels of 4 bits are 24 bits, so 3
		// bytes; for rgba16, 4 * 8 * 8 bits are 32 bytes. The encoder is given px.size() as the
		// image size, so this must agree with the header set below.
		const int rowBytes = (k.w * k.channels * (k.bitDepth < 8 ? k.bitDepth : 8) + 7) / 8;
		Bytes px = Pattern(rowBytes, k.h, 1);
		// The palette set below has four entries, so indices are cut to 0-3; a larger one would
		// point past its end.
		if (k.colorType == SPNG_COLOR_TYPE_INDEXED)
			for (auto& v : px)
				v &= 3;
		spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
		spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
		spng_ihdr ihdr = {};
		ihdr.width = std::uint32_t(k.w), ihdr.height = std::uint32_t(k.h);
		ihdr.bit_depth = std::uint8_t(k.bitDepth), ihdr.color_type = std::uint8_t(k.colorType);
		ihdr.interlace_method = std::uint8_t(k.interlace);
		spng_set_ihdr(ctx, &ihdr);
		if (k.colorType == SPNG_COLOR_TYPE_INDEXED)
		{
			spng_plte plte = {};
			plte.n_entries = 4;
			for (int i = 0; i < 4; ++i)
				plte.entries[i] = {std::uint8_t(i * 60), std::uint8_t(255 - i * 50), std::uint8_t(i * 20), 0};
			spng_set_plte(ctx, &plte);
			// Transparency is given for the first two entries alone, 0 and 128. PNG treats palette
			// entries beyond the list as opaque.
			spng_trns trns = {};
			trns.n_type3_entries = 2;
			trns.type3_alpha[0] = 0, trns.type3_alpha[1] = 128;
			spng_set_trns(ctx, &trns);
		}
		// Gives the truecolour seeds without alpha a gamma chunk of about 1 / 2.2, so that chunk
		// appears in some files and not in others.
		if (k.colorType == SPNG_COLOR_TYPE_TRUECOLOR)
			spng_set_gama(ctx, 0.45455);
		Bytes out;
		// SPNG_FMT_PNG means the pixels are already in the layout the header describes. If
		// encoding fails, out stays empty and Save records the failure.
		if (spng_encode_image(ctx, px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0)
		{
			std::size_t len = 0;
			int err = 0;
			void* p = spng_get_png_buffer(ctx, &len, &err);
			if (p)
				out.assign(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + len);
			// The buffer belongs to the caller once fetched, and it has been copied by now. A null
			// pointer is fine for free.
			std::free(p);
		}
		spng_ctx_free(ctx);
		Save("png", k.name, out);
	}
}

// ---- JPEG -----------------------------------------------------------------------------------------------------
Bytes EncodeJPEG(int w, int h, int components, J_COLOR_SPACE space, int quality, bool progressive, int restart,
	int hSamp)
{
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	// The error manager must be in place before the compressor is created, since creation can
	// already report errors. The standard one ends the process on a fatal error, so no return
	// codes are checked here.
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	// With a null buffer, jpeg_mem_dest has the library allocate and grow the output; the caller
	// frees it at the end.
	unsigned char* mem = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&c, &mem, &size);
	c.image_width = JDIMENSION(w), c.image_height = JDIMENSION(h);
	c.input_components = components, c.in_color_space = space;
	// Defaults depend on the input colour space and component count, so those come first. Quality,
	// sampling, progression and restarts follow, because the defaults would overwrite them.
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, quality, TRUE);
	// The two chroma components keep a factor of 1, so 2 on the first component halves chroma in
	// both directions (4:2:0), and 1 keeps it at full size (4:4:4).
	if (components == 3)
		c.comp_info[0].h_samp_factor = hSamp, c.comp_info[0].v_samp_factor = hSamp;
	if (progressive)
		jpeg_simple_progression(&c);
	// Counted in MCUs. In restarts.jpg sampling makes the MCU 16x16, so 24x16 pixels take two
	// MCUs, and an interval of 1 puts a restart marker between them.
	c.restart_interval = restart;
	jpeg_start_compress(&c, TRUE);
	const Bytes px = Pattern(w, h, components);
	for (int y = 0; y < h; ++y)
	{
		JSAMPROW row = const_cast<std::uint8_t*>(&px[std::size_t(y) * w * components]);
		jpeg_write_scanlines(&c, &row, 1);
	}
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	// The pointer and size are final after jpeg_finish_compress, which may have replaced the
	// buffer while flushing.
	Bytes out(mem, mem + size);
	std::free(mem);
	return out;
}

void JPEGSeeds()
{
	// Sizes such as 17x9 and 13x5 are not multiples of the MCU, so the decoder also has to crop
	// partly used blocks at the right and bottom.
	Save("jpeg", "rgb_420.jpg", EncodeJPEG(17, 9, 3, JCS_RGB, 75, false, 0, 2));
	Save("jpeg", "rgb_444.jpg", EncodeJPEG(8, 8, 3, JCS_RGB, 95, false, 0, 1));
	Save("jpeg", "grey.jpg", EncodeJPEG(13, 5, 1, JCS_GRAYSCALE, 60, false, 0, 1));
	Save("jpeg", "progressive.jpg", EncodeJPEG(16, 16, 3, JCS_RGB, 80, true, 0, 2));
	Save("jpeg", "restarts.jpg", EncodeJPEG(24, 16, 3, JCS_RGB, 50, false, 1, 2));
}

// ---- TIFF -----------------------------------------------------------------------------------------------------
void TIFFSeeds()
{
	struct Kind
	{
		const char* name;
		int bits, spp, sampleFormat, planar, compression;
		bool bigEndian, tiled;
	};
	const Kind kinds[] = {
		{"rgb8.tif", 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, false},
		{"rgba8_lzw.tif", 8, 4, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_LZW, false, false},
		{"grey8_packbits.tif", 8, 1, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS, false, false},
		{"greyalpha8.tif", 8, 2, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, true, false},
		{"rgb16_deflate.tif", 16, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, false, false},
		{"rgba16_planes.tif", 16, 4, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, false, false},
		{"rgb32f.tif", 32, 3, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG, COMPRESSION_NONE, true, false},
		{"r32f_lzw.tif", 32, 1, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG, COMPRESSION_LZW, false, false},
		{"rgb8_tiled.tif", 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, COMPRESSION_NONE, false, true},
	};
	const int w = 16, h = 5;
	TIFFSetWarningHandler(nullptr);
	for (const Kind& k : kinds)
	{
		// libtiff writes to a named file here, so each image goes through one temporary file in
		// the output root, is read back for Save and is then removed.
		const fs::path tmp = g_Root / "tiff.tmp";
		// In libtiff's modes the second letter picks the byte order: b for big-endian, l for
		// little-endian.
		TIFF* t = TIFFOpen(tmp.c_str(), k.bigEndian ? "wb" : "wl");
		if (!t)
		{
			g_bFailed = true;
			continue;
		}
		TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
		TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
		TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, k.bits);
		TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, k.spp);
		TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, k.sampleFormat);
		TIFFSetField(t, TIFFTAG_PLANARCONFIG, k.planar);
		TIFFSetField(t, TIFFTAG_COMPRESSION, k.compression);
		TIFFSetField(t, TIFFTAG_PHOTOMETRIC, k.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
		// Grey uses one sample and RGB three, so the second or fourth sample has to be declared as
		// an extra one, here alpha not multiplied into the colour.
		if (k.spp == 2 || k.spp == 4)
		{
			std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
			TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
		}
		const int bytesPerSample = k.bits / 8;
		// Filled as plain bytes, whatever the sample type, so the floating-point seeds contain
		// arbitrary bit patterns. A row of rgb16 is 16 * 2 * 3 = 96 bytes.
		const Bytes px = Pattern(w * bytesPerSample * k.spp, h, 1);
		if (k.tiled)
		{
			TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
			TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
			// TIFF tile sides are multiples of 16, so the 16x5 image needs one whole 16x16 tile.
			// Image and tile have the same width, so rows copy straight across; tile rows 5 to 15
			// remain zero.
			Bytes tile(std::size_t(16) * 16 * k.spp * bytesPerSample, 0);
			for (int y = 0; y < h; ++y)
				std::memcpy(&tile[std::size_t(y) * 16 * k.spp * bytesPerSample], &px[std::size_t(y) * w * k.spp * bytesPerSample],
					std::size_t(w) * k.spp * bytesPerSample);
			TIFFWriteTile(t, tile.data(), 0, 0, 0, 0);
		}
		else
		{
			// Two rows a strip splits the five rows into strips of 2, 2 and 1, so the last strip
			// is a short one.
			TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
			// Separate planes are written one after another, each scanline holding the samples of
			// one plane. For rgba16 that is 32 bytes from the start of a 128-byte row, so the four
			// planes receive the same data.
			if (k.planar == PLANARCONFIG_SEPARATE)
				for (int s = 0; s < k.spp; ++s)
					for (int y = 0; y < h; ++y)
						TIFFWriteScanline(t, const_cast<std::uint8_t*>(&px[std::size_t(y) * w * k.spp * bytesPerSample]),
							std::uint32_t(y), std::uint16_t(s));
			else
				for (int y = 0; y < h; ++y)
					TIFFWriteScanline(t, const_cast<std::uint8_t*>(&px[std::size_t(y) * w * k.spp * bytesPerSample]),
						std::uint32_t(y), 0);
		}
		// Closing flushes the last strip and writes the directory, so the file must not be read
		// back earlier.
		TIFFClose(t);
		Save("tiff", k.name, ReadFile(tmp));
		fs::remove(tmp);
	}
}

// ---- EXR ------------------------------------------------------------------------------------------------------
void EXRSeeds()
{
	struct Kind
	{
		const char* name;
		// Listed in alphabetical order, as EXR stores its channels: ABGR rather than RGBA.
		const char* channels; // one letter each
		int pixelType, compression, w, h;
		bool tiled;
	};
	const Kind kinds[] = {
		{"rgb_float_none.exr", "BGR", TINYEXR_PIXELTYPE_FLOAT, TINYEXR_COMPRESSIONTYPE_NONE, 3, 2, false},
		{"rgba_half_zip.exr", "ABGR", TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_ZIP, 9, 20, false},
		{"rgb_half_zips.exr", "BGR", TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_ZIPS, 5, 4, false},
		{"rgb_float_rle.exr", "BGR", TINYEXR_PIXELTYPE_FLOAT, TINYEXR_COMPRESSIONTYPE_RLE, 6, 3, false},
		{"rgb_half_piz.exr", "BGR", TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_PIZ, 8, 34, false},
		{"rgb_uint.exr", "BGR", TINYEXR_PIXELTYPE_UINT, TINYEXR_COMPRESSIONTYPE_NONE, 2, 2, false},
		{"yz_float.exr", "YZ", TINYEXR_PIXELTYPE_FLOAT, TINYEXR_COMPRESSIONTYPE_NONE, 2, 1, false},
		{"rgb_tiled.exr", "BGR", TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_NONE, 8, 8, true},
	};
	for (const Kind& k : kinds)
	{
		const int n = int(std::strlen(k.channels));
		// Every sample takes 32 bits in memory, holding either the bits of a float or an unsigned
		// integer. Half-float files also start from floats here.
		std::vector<std::vector<std::uint32_t>> planes(std::size_t(n), std::vector<std::uint32_t>(std::size_t(k.w) * k.h));
		std::vector<unsigned char*> ptrs;
		for (int c = 0; c < n; ++c)
		{
			for (int i = 0; i < k.w * k.h; ++i)
			{
				// Dividing by 64 gives values from 0 to about 3.98, so some lie above 1. Integer
				// channels take a hundred times that: a pattern value of 128 becomes 2.0, stored
				// as 200.
				const float f = float(PatternValue(i % k.w, i / k.w, c)) / 64.0f;
				std::uint32_t bits;
				std::memcpy(&bits, &f, 4);
				planes[std::size_t(c)][std::size_t(i)] = k.pixelType == TINYEXR_PIXELTYPE_UINT ? std::uint32_t(f * 100) : bits;
			}
			ptrs.push_back(reinterpret_cast<unsigned char*>(planes[std::size_t(c)].data()));
		}
		EXRImage image;
		InitEXRImage(&image);
		image.num_channels = n;
		image.images = ptrs.data();
		image.width = k.w, image.height = k.h;
		EXRHeader header;
		InitEXRHeader(&header);
		header.num_channels = n;
		header.compression_type = k.compression;
		std::vector<EXRChannelInfo> channels(static_cast<std::size_t>(n));
		// The type in memory and the type in the file are separate. For the half-float seeds the
		// library reads floats and converts them while saving.
		std::vector<int> inTypes(std::size_t(n), k.pixelType == TINYEXR_PIXELTYPE_UINT ? TINYEXR_PIXELTYPE_UINT : TINYEXR_PIXELTYPE_FLOAT);
		std::vector<int> outTypes(std::size_t(n), k.pixelType);
		for (int c = 0; c < n; ++c)
			channels[std::size_t(c)].name[0] = k.channels[c];
		// The header borrows the three vectors, and the image borrows ptrs and planes. They must
		// stay alive until the save returns, and the vectors free them, not the EXR library.
		header.channels = channels.data();
		header.pixel_types = inTypes.data();
		header.requested_pixel_types = outTypes.data();
		// Tiled images are written from tiles of the same planes.
		EXRTile tile = {};
		// The one 8x8 tile covers the whole 8x8 image, and its zero offsets place it at the top
		// left. images is cleared so that the data comes through the tile alone.
		if (k.tiled)
		{
			header.tiled = 1;
			header.tile_size_x = 8, header.tile_size_y = 8;
			header.tile_level_mode = TINYEXR_TILE_ONE_LEVEL;
			tile.width = k.w, tile.height = k.h;
			tile.images = ptrs.data();
			image.tiles = &tile;
			image.num_tiles = 1;
			image.images = nullptr;
		}
		unsigned char* mem = nullptr;
		const char* err = nullptr;
		const std::size_t size = SaveEXRImageToMemory(&image, &header, &mem, &err);
		if (size == 0)
		{
			// A layout this library version does not write is left out, not an error of the build.
			std::fprintf(stderr, "seedgen: %s not written: %s\n", k.name, err ? err : "");
			FreeEXRErrorMessage(err);
			continue;
		}
		Save("exr", k.name, Bytes(mem, mem + size));
		std::free(mem);
	}
}

// ---- WebP -----------------------------------------------------------------------------------------------------
void WebPSeeds()
{
	struct Kind
	{
		const char* name;
		bool alpha, lossless;
		int w, h;
	};
	const Kind kinds[] = {
		{"lossless_rgba.webp", true, true, 9, 7},
		{"lossless_rgb.webp", false, true, 4, 4},
		{"lossy_rgb.webp", false, false, 16, 11},
		{"lossy_rgba.webp", true, false, 5, 5},
	};
	for (const Kind& k : kinds)
	{
		const int channels = k.alpha ? 4 : 3;
		const Bytes px = Pattern(k.w, k.h, channels);
		// Starting from null and zero means that an encoder that fails without output leads to an
		// empty vector, which Save reports.
		std::uint8_t* enc = nullptr;
		std::size_t n = 0;
		// The stride is in bytes, so it follows the channel count: width * 4 with alpha, width * 3
		// without. The lossy calls use quality 70.
		if (k.lossless)
			n = k.alpha ? WebPEncodeLosslessRGBA(px.data(), k.w, k.h, k.w * 4, &enc) : WebPEncodeLosslessRGB(px.data(), k.w, k.h, k.w * 3, &enc);
		else
			n = k.alpha ? WebPEncodeRGBA(px.data(), k.w, k.h, k.w * 4, 70, &enc) : WebPEncodeRGB(px.data(), k.w, k.h, k.w * 3, 70, &enc);
		Save("webp", k.name, Bytes(enc, enc + n));
		WebPFree(enc);
	}
}

// ---- PFM ------------------------------------------------------------------------------------------------------
void PFMSeeds()
{
	for (int mask : {FBM_ATTR_RED_MASK, FBM_ATTR_RGB_MASK})
	{
		// The mask decides which channels exist, so the loop below asks HasChannel before it
		// touches a pixel. The red-only bitmap becomes the grey file.
		FloatBitMap_t fbm(5, 3, 1, mask);
		for (int y = 0; y < 3; ++y)
			for (int x = 0; x < 5; ++x)
				for (int c = 0; c < 3; ++c)
					if (fbm.HasChannel(c))
						fbm.Pixel(x, y, 0, c) = float(PatternValue(x, y, c)) / 255.0f - 0.25f;
		const fs::path tmp = g_Root / "pfm.tmp";
		if (!fbm.WritePFM(tmp.c_str()))
			g_bFailed = true;
		Save("pfm", mask == FBM_ATTR_RED_MASK ? "grey.pfm" : "colour.pfm", ReadFile(tmp));
		fs::remove(tmp);
	}
}

// ---- PSD ------------------------------------------------------------------------------------------------------
struct BEWriter
{
	Bytes m_Bytes;
	void Put(std::uint32_t v, int n)
	{
		for (int i = n - 1; i >= 0; --i)
			m_Bytes.push_back(std::uint8_t(v >> (8 * i)));
	}
	void PutBytes(const Bytes& b) { m_Bytes.insert(m_Bytes.end(), b.begin(), b.end()); }
};

// One row in PackBits: runs of equal bytes as runs, the rest as literal packets.
Bytes PackBits(const std::uint8_t* p, int n)
{
	Bytes out;
	int i = 0;
	while (i < n)
	{
		// A run packet is 257 - run followed by one byte, a literal packet is length - 1 followed
		// by the bytes. For 5 5 5 9 8 8 the output is 254 5, 0 9, 255 8. The limit of 128 keeps
		// run headers at 129 to 255, away from 128, which PackBits reserves as a no-op.
		int run = 1;
		while (i + run < n && run < 128 && p[i + run] == p[i])
			++run;
		if (run >= 2)
		{
			out.push_back(std::uint8_t(257 - run));
			out.push_back(p[i]);
			i += run;
			continue;
		}
		int lit = 1;
		// A literal stops just before two equal bytes, so the next pass of the outer loop can code
		// them as a run.
		while (i + lit < n && lit < 128 && !(i + lit + 1 < n && p[i + lit] == p[i + lit + 1]))
			++lit;
		out.push_back(std::uint8_t(lit - 1));
		out.insert(out.end(), p + i, p + i + lit);
		i += lit;
	}
	return out;
}

Bytes WritePSD(int mode, int channels, int w, int h, bool rle, const Bytes& colorData, const Bytes& resources)
{
	BEWriter wr;
	wr.PutBytes({'8', 'B', 'P', 'S'});
	wr.Put(1, 2);
	wr.Put(0, 6);
	wr.Put(std::uint32_t(channels), 2);
	// Height precedes width in this header. After the mode come the colour data, resource and
	// layer sections, each led by a four-byte length that is written even when the section is
	// empty.
	wr.Put(std::uint32_t(h), 4);
	wr.Put(std::uint32_t(w), 4);
	wr.Put(8, 2);
	wr.Put(std::uint32_t(mode), 2);
	wr.Put(std::uint32_t(colorData.size()), 4);
	wr.PutBytes(colorData);
	wr.Put(std::uint32_t(resources.size()), 4);
	wr.PutBytes(resources);
	wr.Put(0, 4); // no layers
	wr.Put(rle ? 1 : 0, 2);
	// PSD stores whole channel planes one after another, not interleaved pixels. A pattern h *
	// channels rows high gives the planes stacked in that order.
	const Bytes px = Pattern(w, h * channels, 1);
	if (!rle)
		wr.PutBytes(px);
	else
	{
		// The packed size of every row of every channel stands in a table before the data, so the
		// rows are packed first and written in a second pass. With 5 channels of 3 rows the table
		// has 15 entries, 30 bytes.
		std::vector<Bytes> rows;
		for (int r = 0; r < h * channels; ++r)
			rows.push_back(PackBits(&px[std::size_t(r) * w], w));
		for (const Bytes& row : rows)
			wr.Put(std::uint32_t(row.size()), 2);
		for (const Bytes& row : rows)
			wr.PutBytes(row);
	}
	return wr.m_Bytes;
}

Bytes Resource(int id, const Bytes& data)
{
	BEWriter wr;
	wr.PutBytes({'8', 'B', 'I', 'M'});
	wr.Put(std::uint32_t(id), 2);
	wr.Put(0, 2); // empty name, padded to even
	wr.Put(std::uint32_t(data.size()), 4);
	wr.PutBytes(data);
	// The length field holds the unpadded size, while the data is padded to an even count. The two
	// channel names make 8 + 13 = 21 bytes, so one zero follows them.
	if (data.size() & 1)
		wr.Put(0, 1);
	return wr.m_Bytes;
}

void PSDSeeds()
{
	// Extra channel names, as Pascal strings.
	Bytes names;
	for (const char* name : {"Alpha 1", "Transparency"})
	{
		// Names have a length byte and no terminator. "Alpha 1" is stored as 7 and then seven
		// characters.
		names.push_back(std::uint8_t(std::strlen(name)));
		names.insert(names.end(), name, name + std::strlen(name));
	}
	// An IPTC record: tag marker 0x1C, record 2, dataset 120 (caption), two-byte length.
	const Bytes iptc = {0x1C, 2, 120, 0, 5, 'h', 'e', 'l', 'l', 'o', 0x1C, 2, 25, 0, 3, 'k', 'e', 'y'};
	Bytes resources = Resource(1006, names);
	// Uses the resource id and caption dataset that fuzz_psd.cpp searches for; the second record,
	// dataset 25, gives the search something other than a caption to step over.
	const Bytes r2 = Resource(1028, iptc);
	resources.insert(resources.end(), r2.begin(), r2.end());
	// 256 entries of three bytes. Every index byte of the pattern is therefore within the table.
	Bytes palette(768);
	for (std::size_t i = 0; i < palette.size(); ++i)
		palette[i] = std::uint8_t(i * 7);
	Save("psd", "rgb_raw.psd", WritePSD(3, 3, 6, 4, false, {}, {}));
	// Five channels are the three colours and two extra ones, as many as there are names in the
	// resource.
	Save("psd", "rgba_rle_names.psd", WritePSD(3, 5, 9, 3, true, {}, resources));
	Save("psd", "rgba_raw_names.psd", WritePSD(3, 4, 3, 3, false, {}, resources));
	Save("psd", "grey_rle.psd", WritePSD(1, 2, 7, 2, true, {}, {}));
	Save("psd", "indexed.psd", WritePSD(2, 1, 4, 4, false, palette, {}));
	Save("psd", "cmyk_rle.psd", WritePSD(4, 5, 5, 5, true, {}, r2));
}

// ---- TGA ------------------------------------------------------------------------------------------------------
// The TGA target reads a leading byte (output format and mip switch, see fuzz_tga.cpp) before the file.
Bytes TGAHeader(int type, int w, int h, int depth, int descriptor, int mapLength, int mapBits, int idLength)
{
	// Eighteen bytes, with two-byte fields low byte first. The id length leads, and the zeros are
	// the first colour map entry and the image origin. Image id, colour map and pixels must follow
	// in that order, which the callers see to.
	return {std::uint8_t(idLength), std::uint8_t(mapLength ? 1 : 0), std::uint8_t(type), 0, 0, std::uint8_t(mapLength),
		std::uint8_t(mapLength >> 8), std::uint8_t(mapBits), 0, 0, 0, 0, std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h),
		std::uint8_t(h >> 8), std::uint8_t(depth), std::uint8_t(descriptor)};
}

// Run-length packets over whole pixels: runs of equal pixels become run packets, the rest raw packets.
Bytes RunLength(const Bytes& px, int pixelBytes)
{
	Bytes out;
	// Lengths count pixels, not bytes, and rows are not looked at, so a packet may run on into the
	// next row.
	const int n = int(px.size()) / pixelBytes;
	auto same = [&](int a, int b) { return std::memcmp(&px[std::size_t(a) * pixelBytes], &px[std::size_t(b) * pixelBytes], std::size_t(pixelBytes)) == 0; };
	int i = 0;
	while (i < n)
	{
		int run = 1;
		while (i + run < n && run < 128 && same(i, i + run))
			++run;
		if (run >= 2)
		{
			// The top bit marks a run and the low seven bits hold the count less one. Nine equal
			// pixels become 0x88 and then one pixel; a raw packet of nine starts with 0x08.
			out.push_back(std::uint8_t(0x80 | (run - 1)));
			out.insert(out.end(), px.begin() + std::ptrdiff_t(i) * pixelBytes, px.begin() + std::ptrdiff_t(i + 1) * pixelBytes);
			i += run;
			continue;
		}
		int lit = 1;
		while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1)))
			++lit;
		out.push_back(std::uint8_t(lit - 1));
		out.insert(out.end(), px.begin() + std::ptrdiff_t(i) * pixelBytes, px.begin() + std::ptrdiff_t(i + lit) * pixelBytes);
		i += lit;
	}
	return out;
}

void SaveTGA(const std::string& name, std::uint8_t options, const Bytes& file)
{
	// The target strips this byte before parsing. For example 0x82 picks output 2, BGR888, with
	// the whole mip chain, and 0x05 picks BGR565 without it.
	Bytes b = {options};
	b.insert(b.end(), file.begin(), file.end());
	Save("tga", name, b);
}

void TGASeeds()
{
	const int w = 6, h = 5;
	const Bytes rgba = Pattern(w, h, 4);
	// Written by our writer in each of its layouts.
	const ImageFormat written[] = {IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_BGR888, IMAGE_FORMAT_I8};
	for (std::size_t i = 0; i < std::size(written); ++i)
	{
		CUtlBuffer buf;
		TGAWriter::WriteToBuffer(rgba.data(), buf, w, h, IMAGE_FORMAT_RGBA8888, written[i]);
		const std::uint8_t* p = static_cast<const std::uint8_t*>(buf.Base());
		// The three files get options 0x80, 0x83 and 0x86, so they are converted to RGBA8888, I8
		// and BGRA4444, each with mips.
		SaveTGA("written" + std::to_string(i) + ".tga", std::uint8_t(i * 3 + 0x80), Bytes(p, p + buf.TellPut()));
	}
	// Run-length forms with runs that cross rows, bottom-up rows, an image id and colour maps.
	Bytes flat(std::size_t(w) * h * 3, 0);
	// The first nine pixels are equal, and a row has six, so the first run ends in the middle of
	// the second row.
	for (std::size_t i = 0; i < flat.size(); ++i)
		flat[i] = std::uint8_t((i / 3) < 9 ? 40 : PatternValue(int(i / 3) % w, 0, int(i % 3)));
	Bytes t10 = TGAHeader(10, w, h, 24, 0x00, 0, 0, 3);
	// The header announced an id of 3 bytes, so exactly three must stand between it and the
	// pixels, or the reader would start at the wrong place.
	t10.insert(t10.end(), {'i', 'd', '!'});
	const Bytes rl24 = RunLength(flat, 3);
	t10.insert(t10.end(), rl24.begin(), rl24.end());
	SaveTGA("rle24.tga", 0x05, t10);

	Bytes grey(std::size_t(w) * h);
	for (std::size_t i = 0; i < grey.size(); ++i)
		grey[i] = std::uint8_t(i < 10 ? 7 : i * 11);
	// Descriptor 0x20 marks the rows as running from the top down; with that bit clear, as in
	// rle24 above, the first row is the bottom one.
	Bytes t11 = TGAHeader(11, w, h, 8, 0x20, 0, 0, 0);
	const Bytes rl8 = RunLength(grey, 1);
	t11.insert(t11.end(), rl8.begin(), rl8.end());
	SaveTGA("rle8.tga", 0x82, t11);

	Bytes t9 = TGAHeader(9, w, h, 8, 0x00, 4, 32, 0);
	// Four entries of four bytes match the 4 and 32 given to the header. The map for the
	// uncompressed seed below has three bytes an entry to match its 24.
	for (int e = 0; e < 4; ++e)
		t9.insert(t9.end(), {std::uint8_t(e * 60), std::uint8_t(200 - e * 40), std::uint8_t(e * 9), std::uint8_t(255 - e * 60)});
	Bytes idx(grey.size());
	// The map has four entries, so the grey values are cut to 0-3. The first ten values of 7 all
	// become 3, which keeps a run across rows.
	for (std::size_t i = 0; i < idx.size(); ++i)
		idx[i] = std::uint8_t(grey[i] & 3);
	const Bytes rlIdx = RunLength(idx, 1);
	t9.insert(t9.end(), rlIdx.begin(), rlIdx.end());
	SaveTGA("rle_palette.tga", 0x07, t9);

	Bytes t1 = TGAHeader(1, w, h, 8, 0x20, 4, 24, 0);
	for (int e = 0; e < 4; ++e)
		t1.insert(t1.end(), {std::uint8_t(e * 60), std::uint8_t(200 - e * 40), std::uint8_t(e * 9)});
	t1.insert(t1.end(), idx.begin(), idx.end());
	SaveTGA("palette.tga", 0x01, t1);

	Bytes ga(std::size_t(w) * h * 2);
	// Even bytes are grey and odd bytes are alpha, falling from 254, two bytes a pixel as the
	// depth of 16 says.
	for (std::size_t i = 0; i < ga.size(); ++i)
		ga[i] = std::uint8_t(i & 1 ? 255 - i : i * 5);
	Bytes t3 = TGAHeader(3, w, h, 16, 0x20, 0, 0, 0);
	t3.insert(t3.end(), ga.begin(), ga.end());
	SaveTGA("greyalpha.tga", 0x84, t3);

	// The low four bits of the descriptor count alpha bits, so 0x08 declares eight of the 32 as
	// alpha; the clear 0x20 bit makes the rows bottom-up.
	Bytes t2 = TGAHeader(2, w, h, 32, 0x08, 0, 0, 0);
	t2.insert(t2.end(), rgba.begin(), rgba.end());
	SaveTGA("true32.tga", 0x86, t2);
}

// ---- Block-compressed data ------------------------------------------------------------------------------------
// Small encoders of the block formats: endpoints from the block's extremes, indices by nearest palette entry.
// Enough to give the decoders real blocks of every mode they read; the fuzzer varies them from there.
std::uint16_t To565(const std::uint8_t* c)
{
	// Keeps the top 5, 6 and 5 bits, with red highest. For 255, 128, 8 the fields are 31, 32 and
	// 1, which gives 0xFC01.
	return std::uint16_t(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

void EncodeBC1Block(const std::uint8_t texels[16][4], std::uint8_t* out)
{
	int lo = 0, hi = 0;
	auto luma = [&](int i) { return texels[i][0] * 2 + texels[i][1] * 4 + texels[i][2]; };
	for (int i = 1; i < 16; ++i)
	{
		if (luma(i) < luma(lo))
			lo = i;
		if (luma(i) > luma(hi))
			hi = i;
	}
	std::uint16_t c0 = To565(texels[hi]), c1 = To565(texels[lo]);
	// BC1 decoders use the order of the endpoints as a mode switch: c0 above c1 gives four opaque
	// colours, otherwise the palette has three colours and a special fourth entry.
	if (c0 < c1)
		std::swap(c0, c1);
	out[0] = std::uint8_t(c0), out[1] = std::uint8_t(c0 >> 8), out[2] = std::uint8_t(c1), out[3] = std::uint8_t(c1 >> 8);
	const int l0 = luma(hi), l1 = luma(lo);
	std::uint32_t bits = 0;
	for (int i = 0; i < 16; ++i)
	{
		// A block of equal brightness would divide by zero, so it takes t = 0 throughout. s_Index
		// is needed because the palette stores both endpoints first: index 0 is c0, 1 is c1, 2
		// lies nearer c0 and 3 nearer c1.
		const int t = l0 == l1 ? 0 : (luma(i) - l1) * 3 / (l0 - l1); // 0 at c1, 3 at c0
		static const int s_Index[4] = {1, 3, 2, 0};
		bits |= std::uint32_t(s_Index[std::min(t, 3)]) << (2 * i);
	}
	std::memcpy(out + 4, &bits, 4);
}

void EncodeBC4Block(const std::uint8_t values[16], std::uint8_t* out)
{
	std::uint8_t lo = 255, hi = 0;
	for (int i = 0; i < 16; ++i)
		lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
	// The larger value comes first, which selects the palette of eight evenly spaced values. When
	// both are equal the decoder uses its other palette, but index 1, chosen below, still means
	// lo.
	out[0] = hi, out[1] = lo;
	std::uint64_t bits = 0;
	for (int i = 0; i < 16; ++i)
	{
		// With lo = 10 and hi = 80, a value of 45 gives 35 * 7 / 70 = 3 and so index 5, which
		// decodes to 40. Equal extremes skip the division.
		const int t = hi == lo ? 0 : (values[i] - lo) * 7 / (hi - lo); // 0 at lo, 7 at hi
		static const int s_Index[8] = {1, 7, 6, 5, 4, 3, 2, 0};
		bits |= std::uint64_t(s_Index[t]) << (3 * i);
	}
	// Sixteen 3-bit indices fill 48 bits, stored as six bytes with the lowest first.
	for (int b = 0; b < 6; ++b)
		out[2 + b] = std::uint8_t(bits >> (8 * b));
}

void EncodeExplicitAlpha(const std::uint8_t values[16], std::uint8_t* out)
{
	// Keeps the high four bits of each value, the even texel in the low half of the byte. Values
	// 0xA7 and 0x3C are packed as 0x3A.
	for (int i = 0; i < 8; ++i)
		out[i] = std::uint8_t((values[2 * i] >> 4) | (values[2 * i + 1] & 0xF0));
}

// Deterministic bits for the payload of the modes whose encoders are beyond a seed writer.
std::uint64_t Mix(std::uint64_t& state)
{
	// A linear congruential step on 64 bits. The low 11 bits, the least random in such a
	// generator, are dropped, so a result has 53 bits.
	state = state * 6364136223846793005ull + 1442695040888963407ull;
	return state >> 11;
}

Bytes EncodeImage(ImageFormat fmt, int w, int h)
{
	// Partly covered blocks count as whole ones: 5x7 texels take 2 by 2 blocks.
	const int bw = (w + 3) / 4, bh = (h + 3) / 4;
	const int blockBytes = (fmt == IMAGE_FORMAT_DXT1 || fmt == IMAGE_FORMAT_DXT1_ONEBITALPHA || fmt == IMAGE_FORMAT_ATI1N ||
							   fmt == IMAGE_FORMAT_R8G8B8_ETC2 || fmt == IMAGE_FORMAT_R11_EAC)
							   ? 8
							   : 16;
	Bytes out(std::size_t(bw) * bh * blockBytes);
	std::uint64_t state = std::uint64_t(fmt) * 977 + 1;
	for (int by = 0; by < bh; ++by)
		for (int bx = 0; bx < bw; ++bx)
		{
			std::uint8_t texels[16][4];
			std::uint8_t ch[4][16];
			// The pattern carries on past the image's edge, so blocks on a ragged edge are filled
			// too. Each sample is kept twice, by texel for the colour encoder and by channel for
			// the single-channel ones.
			for (int i = 0; i < 16; ++i)
				for (int c = 0; c < 4; ++c)
					ch[c][i] = texels[i][c] = PatternValue(bx * 4 + i % 4, by * 4 + i / 4, c);
			std::uint8_t* b = &out[(std::size_t(by) * bw + bx) * blockBytes];
			const int blockIndex = by * bw + bx;
			switch (fmt)
			{
			case IMAGE_FORMAT_DXT1:
			case IMAGE_FORMAT_DXT1_ONEBITALPHA: EncodeBC1Block(texels, b); break;
			case IMAGE_FORMAT_DXT3:
				// The alpha half comes first in these 16-byte formats, and the colour half starts
				// at byte 8.
				EncodeExplicitAlpha(ch[3], b);
				EncodeBC1Block(texels, b + 8);
				break;
			case IMAGE_FORMAT_DXT5:
			case IMAGE_FORMAT_DXT5_NM:
				EncodeBC4Block(ch[3], b);
				EncodeBC1Block(texels, b + 8);
				break;
			case IMAGE_FORMAT_ATI1N: EncodeBC4Block(ch[0], b); break;
			case IMAGE_FORMAT_ATI2N:
				EncodeBC4Block(ch[0], b);
				EncodeBC4Block(ch[1], b + 8);
				break;
			case IMAGE_FORMAT_BC7:
			{
				// Mode m is m zero bits then a one; one block of each of the eight modes, in turn.
				const int mode = blockIndex % 8;
				// The payload is shifted clear of the mode bits before they are set: for mode 2 it
				// moves up by 3 and the low bits become 100. A single Mix result leaves the top 11
				// bits of a word empty, so hi combines two.
				std::uint64_t lo = Mix(state) << (mode + 1) | (std::uint64_t(1) << mode), hi = Mix(state) ^ (Mix(state) << 21);
				std::memcpy(b, &lo, 8);
				std::memcpy(b + 8, &hi, 8);
				break;
			}
			case IMAGE_FORMAT_BC6H:
			{
				// Two-bit modes 0 and 1, and the five-bit modes (low bits 10 or 11).
				static const int s_Modes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
				const int mode = s_Modes[blockIndex % int(std::size(s_Modes))];
				// Bit 1 tells the two lengths apart: 0x00 and 0x01 have it clear and take two
				// bits, while 0x02 or 0x1E have it set and take five.
				const int modeBits = (mode & 2) ? 5 : 2;
				std::uint64_t lo = (Mix(state) << modeBits) | std::uint64_t(mode), hi = Mix(state) ^ (Mix(state) << 23);
				std::memcpy(b, &lo, 8);
				std::memcpy(b + 8, &hi, 8);
				break;
			}
			case IMAGE_FORMAT_R8G8B8_ETC2:
			case IMAGE_FORMAT_R8G8B8A8_ETC2_EAC:
			case IMAGE_FORMAT_R11_EAC:
			case IMAGE_FORMAT_RG11_EAC:
			{
				// ETC2 colour blocks: individual, then differential with each of the overflowing forms (T, H,
				// planar) picked by the red, green and blue deltas; EAC blocks with every table and multiplier.
				for (int part = 0; part < blockBytes / 8; ++part)
				{
					std::uint8_t* p = b + part * 8;
					std::uint64_t bits = Mix(state);
					for (int k = 0; k < 8; ++k)
						p[k] = std::uint8_t(bits >> (8 * k));
					// With ETC2 alpha the first 8 bytes are the EAC alpha block and the second 8
					// the colour block; the R11 and RG11 formats have EAC blocks alone.
					const bool bColour = fmt == IMAGE_FORMAT_R8G8B8_ETC2 || (fmt == IMAGE_FORMAT_R8G8B8A8_ETC2_EAC && part == 1);
					if (bColour)
					{
						// Differential blocks take a 5-bit base and a signed 3-bit delta a channel; a sum outside
						// 0-31 in red selects T, in green H, in blue planar.
						const int kind = blockIndex % 5;
						// Bit 1 of byte 3 switches between individual (clear) and differential
						// (set); the other bits keep their random values.
						p[3] = std::uint8_t((p[3] & ~2) | (kind == 0 ? 0 : 2));
						// 0xFB is base 31 with delta 3, a sum of 34 and so out of range; 0x08 is
						// base 1 with delta 0, which stays inside. Decoders test red, then green,
						// then blue, so the channels before the overflowing one must be plain.
						const std::uint8_t overflow = 0xF8 | 0x03, plain = 0x08;
						if (kind == 2)
							p[0] = overflow;
						else if (kind == 3)
							p[0] = plain, p[1] = overflow;
						else if (kind == 4)
							p[0] = plain, p[1] = plain, p[2] = overflow;
					}
					else
						p[1] = std::uint8_t(((blockIndex % 16) << 4) | (blockIndex % 16)); // multiplier, table
				}
				break;
			}
			default: break;
			}
		}
	return out;
}

void BlockSeeds()
{
	for (std::size_t f = 0; f < std::size(g_FuzzBlockFormats); ++f)
	{
		const ImageFormat fmt = g_FuzzBlockFormats[f];
		// Sizes: a multiple of 4 and, for the formats that allow it, a ragged edge.
		const int sizes[][2] = {{8, 8}, {12, 4}, {5, 7}};
		for (const auto& size : sizes)
		{
			const int w = size[0], h = size[1];
			const Bytes blocks = EncodeImage(fmt, w, h);
			// There are 13 formats and 11 targets, so the last two formats start again at targets
			// 0 and 1.
			const std::size_t dst = f % std::size(g_FuzzBlockTargets);
			// Stores table indices, not format values, and sides less one: 5x7 is written as 4 and
			// 6, which the target turns back into 5 and 7. The blocks must follow this header
			// directly.
			Bytes seed = MakeFuzzBlocksInput(std::uint8_t(f), std::uint8_t(dst), w, h);
			seed.insert(seed.end(), blocks.begin(), blocks.end());
			Save("blocks", std::string(ImageLoader::GetImageFormatName(fmt)) + "_" + std::to_string(w) + "x" + std::to_string(h), seed);
		}
	}
}
} // namespace

int main(int argc, char** argv)
{
	// Exit code 2 means wrong usage; 1 at the end means that at least one seed could not be made
	// or written.
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
		return 2;
	}
	// Has to be set before the seed functions run, and the folder must exist before TIFFSeeds and
	// PFMSeeds put temporary files straight into it.
	g_Root = argv[1];
	fs::create_directories(g_Root);
	PNGSeeds();
	JPEGSeeds();
	TIFFSeeds();
	EXRSeeds();
	WebPSeeds();
	PFMSeeds();
	PSDSeeds();
	TGASeeds();
	BlockSeeds();
	return g_bFailed ? 1 : 0;
}
