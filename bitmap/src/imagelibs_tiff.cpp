#include <bitmap/imagelibs.h>

#include <bitmap/bytebitmap.h>

#include <bitmap/imagelimits.h>

#include <plinth0/memalloc.h>
#include <plinth0/utlbuffer.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
tsize_t TIFFBufferRead(thandle_t h, tdata_t data, tsize_t n)
{
	CUtlBuffer* buf = static_cast<CUtlBuffer*>(h);
	const int before = buf->TellGet();
	const int avail = buf->GetBytesRemaining();
	const int take = int(std::min<tsize_t>(n, avail > 0 ? avail : 0));
	if (take > 0)
		buf->Get(data, take);
	return buf->TellGet() - before;
}

tsize_t TIFFBufferWrite(thandle_t h, tdata_t data, tsize_t n)
{
	CUtlBuffer* buf = static_cast<CUtlBuffer*>(h);
	const int before = buf->TellPut();
	buf->Put(data, int(n));
	return buf->TellPut() - before;
}

toff_t TIFFBufferSeek(thandle_t h, toff_t offset, int whence)
{
	CUtlBuffer* buf = static_cast<CUtlBuffer*>(h);
	const std::int64_t off = std::int64_t(offset);
	std::int64_t target;
	switch (whence)
	{
	case 0: target = off; break;
	case 1: target = buf->TellGet() + off; break;
	case 2: target = buf->TellMaxPut() + off; break;
	default: return toff_t(buf->TellGet());
	}
	// Positions outside the data read nothing: clamp them to its end.
	if (target < 0 || target > buf->TellMaxPut())
		target = buf->TellMaxPut();
	buf->SeekGet(CUtlBuffer::SEEK_HEAD, int(target));
	return toff_t(buf->TellGet());
}

int TIFFBufferClose(thandle_t)
{
	return 0;
}

toff_t TIFFBufferSize(thandle_t h)
{
	return toff_t(static_cast<CUtlBuffer*>(h)->TellMaxPut());
}

int TIFFBufferMap(thandle_t, tdata_t*, toff_t*)
{
	return 0;
}

void TIFFBufferUnmap(thandle_t, tdata_t, toff_t) {}

ImageFormat ChooseFormat(int sampleFormat, int bits, int spp)
{
	if ((sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_INT) && bits == 8)
	{
		static const ImageFormat f[] = {IMAGE_FORMAT_I8, IMAGE_FORMAT_IA88, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGBA8888};
		return spp >= 1 && spp <= 4 ? f[spp - 1] : IMAGE_FORMAT_UNKNOWN;
	}
	if ((sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_INT) && bits == 16)
	{
		static const ImageFormat f[] = {IMAGE_FORMAT_R16, IMAGE_FORMAT_RG1616, IMAGE_FORMAT_RGBA16161616, IMAGE_FORMAT_RGBA16161616};
		return spp >= 1 && spp <= 4 ? f[spp - 1] : IMAGE_FORMAT_UNKNOWN;
	}
	if (sampleFormat == SAMPLEFORMAT_IEEEFP && bits == 32)
	{
		static const ImageFormat f[] = {IMAGE_FORMAT_R32F, IMAGE_FORMAT_RG3232F, IMAGE_FORMAT_RGB323232F, IMAGE_FORMAT_RGBA32323232F};
		return spp >= 1 && spp <= 4 ? f[spp - 1] : IMAGE_FORMAT_UNKNOWN;
	}
	return IMAGE_FORMAT_UNKNOWN;
}

void SilentHandler(const char*, const char*, va_list) {}

// The most bytes one stored byte can give back under a codec with a known bound (a run of PackBits, a code of LZW,
// a deflate match, a Zstandard block of 128 KiB from at least four bytes); 0 for the codecs without one.
std::uint64_t MostExpansion(std::uint16_t compression)
{
	switch (compression)
	{
	case COMPRESSION_NONE: return 1;
	case COMPRESSION_PACKBITS: return 64;
	case COMPRESSION_LZW: return 4096;
	case COMPRESSION_ADOBE_DEFLATE:
	case COMPRESSION_DEFLATE: return 1032;
	case COMPRESSION_ZSTD: return (128 << 10) / 4;
	default: return 0;
	}
}

// Whether the stored strips can hold the rows the header names. A few bytes of header can claim an image of
// gigabytes whose reads fail at the first strip: the pixels are sized only for data that can fill them.
bool StripsCanHoldImage(TIFF* tif, std::uint64_t nFileSize, std::uint32_t height, std::uint16_t nPlanes)
{
	if (TIFFIsTiled(tif))
		return false; // rows are read as scanlines, which tiles do not give
	std::uint16_t compression = COMPRESSION_NONE;
	TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
	if (!TIFFIsCODECConfigured(compression))
		return false; // no row of a codec the library lacks can be read
	const std::uint64_t nExpansion = MostExpansion(compression);
	if (nExpansion == 0)
		return true;
	std::uint64_t* pCounts = nullptr;
	if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &pCounts) || !pCounts)
		return false;
	std::uint64_t nStored = 0;
	for (std::uint32_t s = 0, n = TIFFNumberOfStrips(tif); s < n && nStored < nFileSize; ++s)
		nStored += std::min<std::uint64_t>(pCounts[s], nFileSize);
	nStored = std::min(nStored, nFileSize);
	const tmsize_t scanline = TIFFScanlineSize(tif);
	if (scanline <= 0)
		return false;
	const std::uint64_t nRaw = std::uint64_t(scanline) * height * nPlanes;
	return nRaw / nExpansion <= nStored;
}
} // namespace

bool TiffReadFile(CUtlBuffer& buf, ByteBitmap_t* pBitmap, bool bSizeOnly, int* pSamplesPerPixel)
{
	// Library warnings and errors end in the result here; nothing is printed.
	TIFFSetErrorHandler(SilentHandler);
	TIFFSetWarningHandler(SilentHandler);
	TIFF* tif = TIFFClientOpen("dummyfilename.tif", "r", &buf, TIFFBufferRead, TIFFBufferWrite, TIFFBufferSeek,
		TIFFBufferClose, TIFFBufferSize, TIFFBufferMap, TIFFBufferUnmap);
	if (!tif)
		return false;
	std::uint32_t width = 0, height = 0;
	std::uint16_t bits = 0, spp = 0, sampleFormat = 0, planar = PLANARCONFIG_CONTIG, photometric = 0;
	std::uint16_t nExtra = 0;
	std::uint16_t* pExtra = nullptr;
	if (!TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height) ||
		!TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) ||
		!TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat))
	{
		TIFFClose(tif);
		return false;
	}
	TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &nExtra, &pExtra);
	TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
	TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
	const ImageFormat fmt = ChooseFormat(sampleFormat, bits, spp);
	if (pSamplesPerPixel)
		*pSamplesPerPixel = spp;
	if (bSizeOnly || fmt == IMAGE_FORMAT_UNKNOWN)
	{
		pBitmap->SetBuffer(int(width), int(height), fmt, nullptr, false);
		TIFFClose(tif);
		return bSizeOnly;
	}
	const bool bSeparate = planar == PLANARCONFIG_SEPARATE;
	if (!IsImageSizeAllowed(width, height) ||
		!StripsCanHoldImage(tif, std::uint64_t(buf.TellMaxPut()), height, bSeparate ? spp : 1) ||
		!pBitmap->Init(int(width), int(height), fmt))
	{
		TIFFClose(tif);
		return false;
	}
	std::memset(pBitmap->m_pBuffer, 0, std::size_t(pBitmap->m_nStride) * pBitmap->m_nHeight);
	const tmsize_t scanline = TIFFScanlineSize(tif);
	const int bytesPerSample = bits / 8;
	const std::size_t nPixelBytes = std::size_t(bytesPerSample) * spp;
	const std::size_t nRowBytes = std::size_t(width) * nPixelBytes;
	// The scanline buffer holds at least one interleaved row whatever the library reports.
	std::vector<std::uint8_t> line(std::max<std::size_t>(std::size_t(std::max<tmsize_t>(scanline, 0)) * (bSeparate ? spp : 1), nRowBytes));
	const std::size_t nPixelSize = std::size_t(pBitmap->m_nPixelSize);
	bool bOk = true;
	if (bSeparate)
	{
		// Plane after plane, each from its top row down, its samples put in place in the pixels: a compressed strip
		// decodes forwards only, so taking the planes' rows in turn would send the library back to the start of a
		// strip for every row, which it cannot do. A row that cannot be read fails the file.
		for (std::uint16_t s = 0; s < spp && s < 4 && bOk; ++s)
			for (std::uint32_t y = 0; y < height && bOk; ++y)
			{
				bOk = TIFFReadScanline(tif, line.data(), y, s) >= 0;
				std::uint8_t* o = pBitmap->Row(int(y)) + std::size_t(s) * bytesPerSample;
				for (std::uint32_t x = 0; x < width && bOk; ++x)
					std::memcpy(o + x * nPixelSize, &line[std::size_t(x) * bytesPerSample], std::size_t(bytesPerSample));
			}
	}
	else
		for (std::uint32_t y = 0; y < height && bOk; ++y)
		{
			bOk = TIFFReadScanline(tif, line.data(), y, 0) >= 0;
			std::uint8_t* o = pBitmap->Row(int(y));
			for (std::uint32_t x = 0; x < width && bOk; ++x)
				std::memcpy(o + x * nPixelSize, &line[x * nPixelBytes], nPixelBytes);
		}
	// The only wider pixel is 16-bit RGB stored as RGBA16161616: its alpha is opaque, not zero.
	if (bOk && nPixelBytes < nPixelSize)
		for (std::uint32_t y = 0; y < height; ++y)
			for (std::uint32_t x = 0; x < width; ++x)
				std::memset(pBitmap->Row(int(y)) + x * nPixelSize + nPixelBytes, 0xFF, nPixelSize - nPixelBytes);
	TIFFClose(tif);
	return bOk;
}
