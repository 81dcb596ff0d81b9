// Loading image files into float bitmaps: single images by extension, slice series ("_z0") and volume atlases.
#include <bitmap/floatbitmap.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/imagelimits.h>
#include <bitmap/imagelibs.h>
#include <bitmap/psd.h>
#include <bitmap/tga.h>

#include "bitmapfile.h"
#include "shownpath.h"

#include <plinth0/logging.h>
#include <plinth0/splitstring.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <tinyexr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace
{
int LeadingInt(const char* s)
{
	int v = 0;
	while (*s >= '0' && *s <= '9')
	{
		v = v * 10 + (*s - '0');
		if (v > 100000000)
			break;
		++s;
	}
	return v;
}

// Copies every stored channel of a 2D image into slice z of the bitmap, with an offset into the source.
void CopySlice(FloatBitMap_t* pDst, const FloatBitMap_t& src, int z, int x0, int y0)
{
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
	{
		if (!pDst->HasChannel(c))
			continue;
		for (int y = 0; y < pDst->Height(); ++y)
			for (int x = 0; x < pDst->Width(); ++x)
				pDst->Pixel(x, y, z, c) = src.Pixel(x + x0, y + y0, 0, c);
	}
}

bool LoadByteBitmap(FloatBitMap_t* pBitmap, const ByteBitmap_t& image, bool bAlpha, int nGammaMode)
{
	pBitmap->Init(image.m_nWidth, image.m_nHeight, 1, bAlpha ? FBM_ATTR_RGBA_MASK : FBM_ATTR_RGB_MASK);
	// One float a texel is read into red alone and leaves green and blue as they are, which in a freshly sized
	// bitmap is whatever its memory last held: they start as 0.
	if (image.m_ImageFormat == IMAGE_FORMAT_R32F)
		pBitmap->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	const int nBytes = ImageLoader::GetMemRequired(image.m_nWidth, image.m_nHeight, 1, 1, image.m_ImageFormat);
	pBitmap->LoadFromBuffer(image.m_pBuffer, uint64(nBytes), image.m_ImageFormat, nGammaMode);
	return true;
}

using DecodeFn = bool (*)(const void*, uint64, CUtlBuffer&, int&, int&);

bool LoadWithLibrary(FloatBitMap_t* pBitmap, const char* pFileName, int nGammaMode, bool (*isKind)(CUtlBuffer&),
	DecodeFn decode, const char* pFailure)
{
	CUtlBuffer file;
	if (!BitmapReadFile(pFileName, file))
	{
		Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
		return false;
	}
	CUtlBuffer pixels;
	int w = 0, h = 0;
	if (!isKind(file) || !decode(file.Base(), uint64(file.TellMaxPut()), pixels, w, h))
	{
		Warning(pFailure, CShownPath(pFileName).Get());
		return false;
	}
	pBitmap->Init(w, h, 1, FBM_ATTR_RGBA_MASK);
	pBitmap->LoadFromBuffer(pixels.Base(), uint64(ImageLoader::GetMemRequired(w, h, 1, 1, IMAGE_FORMAT_RGBA8888)),
		IMAGE_FORMAT_RGBA8888, nGammaMode);
	return true;
}

} // namespace

bool FloatBitMap_t::LoadFromPNG(const char* pFileName, int nGammaMode)
{
	return LoadWithLibrary(this, pFileName, nGammaMode, IsPNGBuffer, PNGDecodeToRGBA8888, "ERROR! LoadFromPNG( %s ) failed!\n");
}

bool FloatBitMap_t::LoadFromJPG(const char* pFileName, int nGammaMode)
{
	CUtlBuffer file;
	if (!BitmapReadFile(pFileName, file))
	{
		Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
		return false;
	}
	// Decoded row by row into the channels: the same values as the RGBA8888 decode read by LoadFromBuffer.
	if (!IsJPEGBuffer(file) || !LoadFromInMemoryJPG(file.Base(), uint64(file.TellMaxPut()), nGammaMode))
	{
		Warning("ERROR! LoadFromJPG( %s ) failed!\n", CShownPath(pFileName).Get());
		return false;
	}
	return true;
}

bool FloatBitMap_t::LoadFromWebP(const char* pFileName, int nGammaMode)
{
	return LoadWithLibrary(this, pFileName, nGammaMode, IsWebPBuffer, WebPDecodeToRGBA8888, "ERROR! LoadFromWebP( %s ) failed!\n");
}

bool FloatBitMap_t::LoadFromPSD(const char* pFileName, int nGammaMode)
{
	ByteBitmap_t image;
	if (!PSDLoad(pFileName, nullptr, &image))
		return false;
	const ImageFormat f = image.m_ImageFormat;
	const bool bAlpha = f == IMAGE_FORMAT_RGBA8888 || f == IMAGE_FORMAT_ABGR8888 || f == IMAGE_FORMAT_ARGB8888 ||
						f == IMAGE_FORMAT_BGRA8888;
	return LoadByteBitmap(this, image, bAlpha, nGammaMode);
}

bool FloatBitMap_t::LoadFromTGA(const char* pFileName, int nGammaMode)
{
	CUtlVector<uint8> pixels;
	int w = 0, h = 0;
	if (!TGALoader::LoadRGBA8888(pFileName, pixels, w, h))
	{
		Warning("FloatBitMap_t::LoadFromTGA(2227): Error loading %s\n", CShownPath(pFileName).Get());
		return false;
	}
	Init(w, h, 1, FBM_ATTR_RGBA_MASK);
	LoadFromBuffer(pixels.Base(), uint64(pixels.Count()), IMAGE_FORMAT_RGBA8888, nGammaMode);
	return true;
}

namespace
{
// Owns the header and image that tinyexr fills, so every path (failures and exceptions included) frees them. An
// exception leaves the image as far as the decoder had filled it, which is freed here.
struct EXRData_t
{
	EXRData_t()
	{
		InitEXRHeader(&m_Header);
		InitEXRImage(&m_Image);
	}
	~EXRData_t()
	{
		FreeEXRImage(&m_Image);
		FreeEXRHeader(&m_Header);
	}
	EXRData_t(const EXRData_t&) = delete;
	EXRData_t& operator=(const EXRData_t&) = delete;
	EXRHeader m_Header;
	EXRImage m_Image;
};

bool IsEXRWindowAllowed(const EXRBox2i& window)
{
	const int64 width = int64(window.max_x) - window.min_x + 1;
	const int64 height = int64(window.max_y) - window.min_y + 1;
	if (IsImageSizeAllowed(width, height))
		return true;
	Warning("EXR data window (%d, %d) - (%d, %d) is outside the image-size limit\n", window.min_x, window.min_y,
		window.max_x, window.max_y);
	return false;
}

// The image type the header names (its "type" attribute), empty when none; the first type other than a scan-line
// image when there are several. Walks the attributes as the decoder's header parser does; that parser asserts on
// any type it does not expect, so the type is checked here first.
std::string EXRImageType(const unsigned char* p, std::size_t n)
{
	std::string type;
	std::size_t pos = 8; // magic number and version
	while (pos < n && p[pos] != 0)
	{
		const char* name = reinterpret_cast<const char*>(p + pos);
		const std::size_t nameLen = strnlen(name, n - pos);
		if (nameLen == n - pos)
			break;
		pos += nameLen + 1;
		const std::size_t typeLen = strnlen(reinterpret_cast<const char*>(p + pos), n - pos);
		if (typeLen == n - pos)
			break;
		pos += typeLen + 1;
		if (n - pos < 4)
			break;
		const std::size_t len = std::size_t(p[pos]) | std::size_t(p[pos + 1]) << 8 | std::size_t(p[pos + 2]) << 16 |
								std::size_t(p[pos + 3]) << 24;
		pos += 4;
		if (len > n - pos)
			break;
		const char* value = reinterpret_cast<const char*>(p + pos);
		if (std::strcmp(name, "type") == 0 && len > 0 && value[0] != 0)
		{
			type.assign(value, strnlen(value, len));
			// The decoder keeps the last type it read before it stops, which need not be the last one here: any
			// other type anywhere in the header is answered at once.
			if (type != "scanlineimage")
				return type;
		}
		pos += len;
	}
	return type;
}

uint64 ReadLE(const unsigned char* p, int nBytes)
{
	uint64 v = 0;
	for (int i = nBytes - 1; i >= 0; --i)
		v = (v << 8) | p[i];
	return v;
}

// Whether the chunks that the decoder will find would leave rows of the data window unwritten or write rows past
// it. The decoder sizes the planes for the window, decodes as many chunks as "chunkCount" says (else one a block of
// rows), fills the rows each names and reports success: a count below the rows left the rest as the allocator gave
// them (and a header of a few hundred bytes could have planes of gigabytes sized and copied), a count above them
// sent uncompressed chunks past the planes, and a table that names one compressed chunk twice left another's rows
// unfilled. Uncompressed chunks fill the rows of their place in the table, compressed ones the rows their line
// number names. The table is read as the decoder reads it: when any offset is 0, the chunks are taken one after
// another from its end. A table or chunk that the decoder refuses itself is left to it and its message.
bool EXRChunksMisfitRows(const unsigned char* p, std::size_t n, const EXRHeader& header)
{
	int nBlockRows = 1;
	if (header.compression_type == TINYEXR_COMPRESSIONTYPE_ZIP || header.compression_type == TINYEXR_COMPRESSIONTYPE_ZFP)
		nBlockRows = 16;
	else if (header.compression_type == TINYEXR_COMPRESSIONTYPE_PIZ)
		nBlockRows = 32;
	const int64 height = int64(header.data_window.max_y) - header.data_window.min_y + 1;
	const int64 nNeeded = (height + nBlockRows - 1) / nBlockRows;
	if (header.chunk_count > 0 && header.chunk_count != nNeeded)
		return true;
	const std::size_t table = std::size_t(header.header_len) + 8;
	if (table > n || uint64(nNeeded) > (n - table) / 8)
		return false;
	std::vector<uint64> offsets(static_cast<std::size_t>(nNeeded));
	bool bReconstruct = false;
	for (std::size_t i = 0; i < offsets.size(); ++i)
	{
		offsets[i] = ReadLE(p + table + 8 * i, 8);
		bReconstruct |= offsets[i] == 0;
	}
	if (bReconstruct)
	{
		uint64 at = table + 8 * offsets.size();
		for (uint64& offset : offsets)
		{
			if (at + 8 >= n)
				return false;
			offset = at;
			at += 8 + ReadLE(p + at + 4, 4);
		}
	}
	if (header.compression_type == TINYEXR_COMPRESSIONTYPE_NONE)
		return false; // one row for each place in the table, and the table has one place a row
	std::vector<bool> written(static_cast<std::size_t>(height), false);
	for (uint64 offset : offsets)
	{
		if (offset >= n || n - offset < 8)
			return false;
		const int64 first = int64(int32(uint32(ReadLE(p + offset, 4)))) - header.data_window.min_y;
		const uint64 nData = ReadLE(p + offset + 4, 4);
		if (first < 0 || first >= height || nData == 0 || nData > n - offset - 8)
			return false;
		for (int64 row = first; row < std::min(first + nBlockRows, height); ++row)
			written[std::size_t(row)] = true;
	}
	return std::find(written.begin(), written.end(), false) != written.end();
}

bool DecodeEXR(FloatBitMap_t* pBitmap, const unsigned char* pData, std::size_t nSize)
{
	EXRVersion version;
	if (ParseEXRVersionFromMemory(&version, pData, nSize) != TINYEXR_SUCCESS)
		return false;
	// Only single-part scan-line images have pixels in planes, the one layout read below. The others are refused
	// before the decoder sees them: its tile and part code trusts the header.
	const std::string type = EXRImageType(pData, nSize);
	if (version.tiled || version.multipart || version.non_image || (!type.empty() && type != "scanlineimage"))
	{
		Warning("EXR file is tiled, multi-part or deep (type '%s'): only scan-line images are read\n", type.c_str());
		return false;
	}
	EXRData_t exr;
	EXRHeader& header = exr.m_Header;
	EXRImage& image = exr.m_Image;
	const char* err = nullptr;
	if (ParseEXRHeaderFromMemory(&header, &version, pData, nSize, &err) != TINYEXR_SUCCESS)
	{
		Warning("ParseEXRHeaderFromMemory failed! Error message: %s\n", err ? err : "");
		FreeEXRErrorMessage(err);
		return false;
	}
	if (!IsEXRWindowAllowed(header.data_window))
		return false;
	if (EXRChunksMisfitRows(pData, nSize, header))
	{
		Warning("EXR file's chunks do not fit the rows of its data window (%d to %d)\n", header.data_window.min_y,
			header.data_window.max_y);
		return false;
	}
	for (int i = 0; i < header.num_channels; ++i)
		if (header.pixel_types[i] == TINYEXR_PIXELTYPE_HALF)
			header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
	// A decode that fails frees the planes it allocated only for as many channels as the image records, which the
	// library sets on success alone: give the count beforehand so a broken file leaks nothing.
	image.num_channels = header.num_channels;
	if (LoadEXRImageFromMemory(&image, &header, pData, nSize, &err) != TINYEXR_SUCCESS)
	{
		// A failed decode has freed the image itself but left its pointers: forget them.
		InitEXRImage(&image);
		Warning("LoadEXRImageFromMemory failed! Error message: %s\n", err ? err : "");
		FreeEXRErrorMessage(err);
		return false;
	}
	int idx[4] = {-1, -1, -1, -1};
	for (int i = 0; i < header.num_channels; ++i)
	{
		const char* name = header.channels[i].name;
		if (name[0] && !name[1])
		{
			const char* pos = std::strchr("RGBA", name[0]);
			if (pos)
				idx[pos - "RGBA"] = i;
		}
	}
	static const char* const s_Missing[3] = {"R channel not found!\n", "G channel not found!\n", "B channel not found!\n"};
	for (int c = 0; c < 3; ++c)
		if (idx[c] < 0)
		{
			Warning("%s", s_Missing[c]);
			return false;
		}
	if (!image.images)
		return false;
	pBitmap->Init(image.width, image.height, 1, FBM_ATTR_RGBA_MASK);
	for (int c = 0; c < 4; ++c)
	{
		if (idx[c] < 0)
		{
			pBitmap->FillAttr(c, 1.0f);
			continue;
		}
		const bool bPlaneIsFloat = header.requested_pixel_types[idx[c]] == TINYEXR_PIXELTYPE_FLOAT;
		for (int y = 0; y < image.height; ++y)
			for (int x = 0; x < image.width; ++x)
			{
				const std::size_t i = std::size_t(y) * image.width + x;
				float v;
				if (bPlaneIsFloat)
					v = reinterpret_cast<const float*>(image.images[idx[c]])[i];
				else
					v = float(reinterpret_cast<const unsigned int*>(image.images[idx[c]])[i]);
				pBitmap->Pixel(x, y, 0, c) = v;
			}
	}
	return true;
}
} // namespace

bool FloatBitMap_t::LoadFromInMemoryEXR(const void* pData, uint64 nSize)
{
	// The decoder is a C++ library: what it throws (allocation failures, length errors on broken headers) ends
	// here as a failed load, never in the caller.
	try
	{
		return DecodeEXR(this, static_cast<const unsigned char*>(pData), std::size_t(nSize));
	}
	catch (const std::exception& e)
	{
		Warning("LoadEXRImageFromMemory failed! Error message: %s\n", e.what());
	}
	catch (...)
	{
		Warning("LoadEXRImageFromMemory failed! Error message: unknown exception\n");
	}
	return false;
}

bool HelperLoadFbmByFileExtension(const char* pFileName, FloatBitMap_t* pBitmap, int nGammaMode)
{
	if (_Z_strEndsWith(pFileName, ".pfm", false))
		return pBitmap->LoadFromPFM(pFileName);
	if (_Z_strEndsWith(pFileName, ".exr", false))
	{
		CUtlBuffer file;
		if (!BitmapReadFile(pFileName, file))
		{
			Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
			return false;
		}
		if (!pBitmap->LoadFromInMemoryEXR(file.Base(), uint64(file.TellMaxPut())))
		{
			Warning("LoadFromInMemoryEXR( %s ) failed.\n", CShownPath(pFileName).Get());
			return false;
		}
		return true;
	}
	if (_Z_strEndsWith(pFileName, ".tga", false))
		return pBitmap->LoadFromTGA(pFileName, nGammaMode);
	if (_Z_strEndsWith(pFileName, ".psd", false))
		return pBitmap->LoadFromPSD(pFileName, nGammaMode);
	if (_Z_strEndsWith(pFileName, ".tif", false))
	{
		CUtlBuffer file;
		if (!BitmapReadFile(pFileName, file))
		{
			Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
			return false;
		}
		ByteBitmap_t image;
		if (!TiffReadFile(file, &image))
		{
			Warning("ERROR! TiffReadFile( %s ) failed!\n", CShownPath(pFileName).Get());
			return false;
		}
		// A pixel format without a float-bitmap reader would leave the whole image undefined behind a true result.
		if (!FloatBitMap_t::CanLoadFromBuffer(image.m_ImageFormat))
		{
			Warning("TIFF file %s holds pixels of format %s, which float bitmaps do not read\n", CShownPath(pFileName).Get(),
				ImageLoader::GetImageFormatName(image.m_ImageFormat));
			return false;
		}
		const bool bAlpha = ImageLoader::ImageFormatInfo(image.m_ImageFormat)->m_nNumAlphaBits != 0;
		return LoadByteBitmap(pBitmap, image, bAlpha, nGammaMode);
	}
	if (_Z_strEndsWith(pFileName, ".png", false))
		return pBitmap->LoadFromPNG(pFileName, nGammaMode);
	if (_Z_strEndsWith(pFileName, ".jpg", false))
		return pBitmap->LoadFromJPG(pFileName, nGammaMode);
	if (_Z_strEndsWith(pFileName, ".webp", false))
		return pBitmap->LoadFromWebP(pFileName, nGammaMode);
	Warning("HelperLoadFbmByFileExtension(3058): Error! Unknown file type for %s\n", CShownPath(pFileName).Get());
	return false;
}

bool AtlasToVolumeTextureConversion(const char* pFileName, FloatBitMap_t* pBitmap, int nGammaMode)
{
	const char* pAtlas = Z_stristr_fast(pFileName, "_volumeatlas_");
	if (!pAtlas)
		return false;
	CUtlString rest(pAtlas + std::strlen("_volumeatlas_"));
	CUtlString base = rest.GetBaseFilename();
	CSplitString pieces(base.Get(), "_");
	if (pieces.Count() != 2 && pieces.Count() != 3)
	{
		Warning("AtlasToVolumeTextureConversion(3086): Error! Unable to parse grid/slice count from volume atlas filename: %s\n", CShownPath(pFileName).Get());
		return false;
	}
	const int cols = LeadingInt(pieces[0]), rows = LeadingInt(pieces[1]);
	int64 slices = int64(cols) * rows;
	if (pieces.Count() == 3)
		slices = std::min<int64>(slices, LeadingInt(pieces[2]));
	if (slices <= 1)
		return false;
	FloatBitMap_t atlas;
	if (!HelperLoadFbmByFileExtension(pFileName, &atlas, nGammaMode))
		return false;
	const int sw = atlas.Width() / cols, sh = atlas.Height() / rows;
	if (sw < 1 || sh < 1)
		return false;
	pBitmap->Init(sw, sh, int(slices), atlas.GetChannelMask());
	for (int s = 0; s < slices; ++s)
		CopySlice(pBitmap, atlas, s, sw * (s % cols), sh * (s / cols));
	return true;
}

bool FloatBitMap_t::LoadFromFile(const char* pFileName, int nGammaMode)
{
	char name[MAX_PATH];
	_Z_strncpy(name, pFileName ? pFileName : "", sizeof(name));
	if (AtlasToVolumeTextureConversion(name, this, nGammaMode))
		return true;

	char* pZ = std::strstr(name, "_z0");
	int nDigits = 0;
	if (pZ)
	{
		char* pDigits = pZ + 2;
		while (pDigits[nDigits] == '0')
			++nDigits;
		const char next = pDigits[nDigits];
		if ((next != '.' && next != '_') || nDigits > 6)
			pZ = nullptr;
	}
	int nSlices = 0;
	if (pZ)
	{
		char* pDigits = pZ + 2;
		const char saved = pDigits[nDigits];
		int limit = 1;
		for (int i = 0; i < nDigits; ++i)
			limit *= 10;
		char fmt[8];
		Z_snprintf(fmt, sizeof(fmt), "%%0%dd", nDigits);
		nSlices = 1;
		for (int k = 1; k < limit; ++k)
		{
			char digits[16];
			Z_snprintf(digits, sizeof(digits), fmt, k);
			std::memcpy(pDigits, digits, std::size_t(nDigits));
			if (!BitmapFileExists(name))
				break;
			nSlices = k + 1;
		}
		std::memset(pDigits, '0', std::size_t(nDigits));
		pDigits[nDigits] = saved;
	}
	if (nSlices < 2)
		return HelperLoadFbmByFileExtension(pFileName, this, nGammaMode);

	char* pDigits = pZ + 2;
	char fmt[8];
	Z_snprintf(fmt, sizeof(fmt), "%%0%dd", nDigits);
	for (int k = 0; k < nSlices; ++k)
	{
		char digits[16];
		Z_snprintf(digits, sizeof(digits), fmt, k);
		std::memcpy(pDigits, digits, std::size_t(nDigits));
		FloatBitMap_t slice;
		if (!HelperLoadFbmByFileExtension(name, &slice, nGammaMode))
			return false;
		if (k == 0)
		{
			if (!IsImageSizeAllowed(slice.Width(), slice.Height(), nSlices))
			{
				Warning("FloatBitMap_t::LoadFromFile: %d slices of %dx%d texels from %s make a volume outside "
						"the image size limits\n",
					nSlices, slice.Width(), slice.Height(), CShownPath(pFileName).Get());
				return false;
			}
			Init(slice.Width(), slice.Height(), nSlices, slice.GetChannelMask());
		}
		else if (slice.Width() != Width() || slice.Height() != Height() || slice.Depth() != 1 ||
				 slice.GetChannelMask() != GetChannelMask())
		{
			Warning("FloatBitMap_t::LoadFromFile(3278): Error! Slice %d format %dx%dx%d Attr(%d) != previous slices of %dx%d Attr(%d) for %s\n",
				k, slice.Width(), slice.Height(), slice.Depth(), slice.GetChannelMask(), Width(), Height(), GetChannelMask(), name);
			return false;
		}
		CopySlice(this, slice, k, 0, 0);
	}
	return true;
}
