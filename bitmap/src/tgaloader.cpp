// TGA reading: header, image id, colour map, then rows (run-length or plain) through a row reader per kind.
#include <bitmap/tga.h>

#include <bitmap/imagelimits.h>
#include <bitmap/resample.h>

#include "bitmapfile.h"

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <vector>

namespace
{
// Filled byte by byte from the 18-byte file header, not copied over it: the file packs its fields,
// with a 16-bit one at odd offset 3, where a compiler would normally insert padding.
struct TGAHeader_t
{
	uint8 m_nIdLength;
	uint8 m_nColorMapType;
	uint8 m_nImageType;
	uint16 m_nColorMapFirst;
	uint16 m_nColorMapLength;
	uint8 m_nColorMapEntrySize;
	uint16 m_nXOrigin, m_nYOrigin;
	uint16 m_nWidth, m_nHeight;
	uint8 m_nPixelDepth;
	uint8 m_nDescriptor;
};

bool ParseHeader(const uint8* p, TGAHeader_t& h)
{
	// 16-bit fields are stored low byte first, so bytes 0x40, 0x01 read as 320 on a host of either
	// byte order.
	auto u16 = [p](int o) { return uint16(p[o] | (p[o + 1] << 8)); };
	h.m_nIdLength = p[0];
	h.m_nColorMapType = p[1];
	h.m_nImageType = p[2];
	h.m_nColorMapFirst = u16(3);
	h.m_nColorMapLength = u16(5);
	h.m_nColorMapEntrySize = p[7];
	h.m_nXOrigin = u16(8);
	h.m_nYOrigin = u16(10);
	h.m_nWidth = u16(12);
	h.m_nHeight = u16(14);
	h.m_nPixelDepth = p[16];
	h.m_nDescriptor = p[17];
	return true;
}

// Bytes a pixel of the grey and colour-mapped types: one for any depth up to 8 (some writers store 0 or a bit
// count below 8 there), two for grey with alpha. 0 for a depth these types cannot mean.
int OneChannelPixelBytes(const TGAHeader_t& h)
{
	if (h.m_nPixelDepth <= 8)
		return 1;
	const bool bGrey = h.m_nImageType == 3 || h.m_nImageType == 11;
	// A 16-bit depth counts as grey with alpha only without a colour map; with one, or for types 1
	// and 9, the result is 0 and the callers refuse the image.
	if (h.m_nPixelDepth == 16 && bGrey && h.m_nColorMapLength == 0)
		return 2;
	return 0;
}

bool IsOneChannelType(int type)
{
	return type == 1 || type == 3 || type == 9 || type == 11;
}

// Readers of outside files say why they refuse a depth; the callers add the file name.
bool RefuseDepth(const TGAHeader_t& h)
{
	Warning("TGA image type %d with %d bits a pixel is not supported\n", h.m_nImageType, h.m_nPixelDepth);
	return false;
}

// Judges type and depth alone; image size and data length are checked in DecodeTGA. The outputs
// are written only once a format is settled, so a refusal leaves them untouched, and a null
// pointer skips that output.
bool InfoFromHeader(const TGAHeader_t& h, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma)
{
	ImageFormat fmt;
	if (IsOneChannelType(h.m_nImageType))
	{
		const int nBytes = OneChannelPixelBytes(h);
		if (nBytes == 0)
			return RefuseDepth(h);
		fmt = nBytes == 2 ? IMAGE_FORMAT_IA88 : IMAGE_FORMAT_I8;
	}
	else if (h.m_nImageType == 2 || h.m_nImageType == 10)
	{
		if (h.m_nPixelDepth == 32)
			fmt = IMAGE_FORMAT_ABGR8888;
		else if (h.m_nPixelDepth == 24)
			fmt = IMAGE_FORMAT_BGR888;
		else
			return false;
	}
	else
		return false;
	if (pWidth)
		*pWidth = h.m_nWidth;
	if (pHeight)
		*pHeight = h.m_nHeight;
	if (pFormat)
		*pFormat = fmt;
	if (pGamma)
		*pGamma = 2.2f;
	return true;
}

// How the bytes of one unpacked row become RGBA. Run-length packing is tracked apart in bRLE, so
// both storage forms share these kinds.
enum RowKind_t
{
	ROW_GREY,
	ROW_GREY_ALPHA,
	ROW_TRUE24,
	ROW_TRUE32,
	ROW_PALETTE,
};

// Decodes the TGA at the buffer's read position into RGBA8888 rows (top row first).
bool DecodeTGA(CUtlBuffer& buf, std::vector<uint8>& out, int& outWidth, int& outHeight)
{
	uint8 raw[18];
	if (buf.GetBytesRemaining() < 18 || !buf.Get(raw, 18))
		return false;
	TGAHeader_t h;
	ParseHeader(raw, h);
	if (buf.GetBytesRemaining() < h.m_nIdLength)
		return false;
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, h.m_nIdLength);

	// Holds 256 entries of 4 bytes. An 8-bit index reaches at most byte 255 * 4 + 3 = 1023, and
	// entries the file does not supply read as zero.
	uint8 palette[1024] = {};
	const int nPaletteBytes = h.m_nColorMapLength * h.m_nColorMapEntrySize / 8;
	// The map's length decides whether there is one; m_nColorMapType is not consulted.
	const bool bColorMap = h.m_nColorMapLength != 0;
	if (bColorMap)
	{
		if (nPaletteBytes > int(sizeof(palette)) || buf.GetBytesRemaining() < nPaletteBytes)
			return false;
		buf.Get(palette, nPaletteBytes);
	}

	RowKind_t kind;
	bool bRLE = false;
	switch (h.m_nImageType)
	{
	case 1:
	case 3: kind = bColorMap ? ROW_PALETTE : ROW_GREY; break;
	case 2:
		if (h.m_nPixelDepth != 24 && h.m_nPixelDepth != 32)
			return false;
		kind = h.m_nPixelDepth == 24 ? ROW_TRUE24 : ROW_TRUE32;
		break;
	case 9:
		kind = bColorMap ? ROW_PALETTE : ROW_GREY;
		bRLE = true;
		break;
	case 10:
		if (bColorMap || (h.m_nPixelDepth != 24 && h.m_nPixelDepth != 32))
			return false;
		kind = h.m_nPixelDepth == 24 ? ROW_TRUE24 : ROW_TRUE32;
		bRLE = true;
		break;
	case 11:
		if (bColorMap)
			return false;
		kind = ROW_GREY;
		bRLE = true;
		break;
	default: return false;
	}
	int nPixelBytes = h.m_nPixelDepth / 8;
	if (IsOneChannelType(h.m_nImageType))
	{
		// Replaces the division by 8 above, which would give 0 bytes for depths below 8.
		nPixelBytes = OneChannelPixelBytes(h);
		if (nPixelBytes == 0)
			return RefuseDepth(h);
		// Two bytes come back only when the colour map is empty, so this never replaces
		// ROW_PALETTE.
		if (nPixelBytes == 2)
			kind = ROW_GREY_ALPHA;
	}

	const int w = h.m_nWidth, ht = h.m_nHeight;
	if (!IsImageSizeAllowed(w, ht))
		return false;
	// 64-bit because the products with the height below can pass the int range: 65535 x 65535
	// pixels of 4 bytes are about 17 billion bytes.
	const int64 nRowBytes = int64(w) * nPixelBytes;
	const int64 nRemaining = buf.GetBytesRemaining();
	// A file shorter than its header promises is refused before anything is sized from it; a run-length packet
	// of at least two bytes gives at most 128 pixels.
	if (!bRLE && nRemaining < nRowBytes * ht)
		return false;
	if (bRLE && int64(w) * ht > nRemaining * 128)
		return false;

	out.assign(std::size_t(w) * ht * 4, 0);
	std::vector<uint8> row(static_cast<std::size_t>(nRowBytes));
	// The pixel bytes are read through this pointer and pos; the buffer's own read position moves
	// only at the end, by pos.
	const uint8* pIn = static_cast<const uint8*>(buf.PeekGet(0, int(nRemaining)));
	int64 pos = 0;
	// Packet state lives outside the row loop because a packet may run past the end of a row: with
	// w = 100, a packet of 128 fills row 0 and leaves 28 pixels for row 1.
	int nPacketLeft = 0;
	bool bRun = false;
	uint8 runValue[4] = {};

	for (int r = 0; r < ht; ++r)
	{
		if (bRLE)
		{
			int filled = 0;
			while (filled < w)
			{
				if (nPacketLeft == 0)
				{
					if (pos >= nRemaining)
						return false;
					const uint8 hdr = pIn[pos++];
					// The low seven bits hold the count less one and the top bit marks a run: 0x83
					// repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
					nPacketLeft = (hdr & 0x7F) + 1;
					bRun = (hdr & 0x80) != 0;
					if (bRun)
					{
						if (nRemaining - pos < nPixelBytes)
							return false;
						std::memcpy(runValue, pIn + pos, std::size_t(nPixelBytes));
						pos += nPixelBytes;
					}
				}
				const int take = std::min(nPacketLeft, w - filled);
				if (bRun)
					for (int i = 0; i < take; ++i)
						std::memcpy(&row[std::size_t(filled + i) * nPixelBytes], runValue, std::size_t(nPixelBytes));
				else
				{
					// Only the part of the packet that falls in this row is checked and consumed;
					// the rest is checked when the next row takes it.
					if (nRemaining - pos < int64(take) * nPixelBytes)
						return false;
					std::memcpy(&row[std::size_t(filled) * nPixelBytes], pIn + pos, std::size_t(take) * nPixelBytes);
					pos += int64(take) * nPixelBytes;
				}
				filled += take;
				nPacketLeft -= take;
			}
		}
		else
		{
			// Needs no length check here, since the whole image was measured against the remaining
			// bytes before the loop.
			std::memcpy(row.data(), pIn + pos, std::size_t(nRowBytes));
			pos += nRowBytes;
		}

		// Bit 0x20 means the file starts with the top row. Otherwise file row 0 is the bottom one
		// and goes to output row ht - 1.
		const int outRow = (h.m_nDescriptor & 0x20) ? r : ht - 1 - r;
		uint8* o = &out[std::size_t(outRow) * w * 4];
		const uint8* s = row.data();
		for (int x = 0; x < w; ++x, o += 4)
		{
			switch (kind)
			{
			case ROW_GREY: o[0] = o[1] = o[2] = s[x], o[3] = 255; break;
			case ROW_GREY_ALPHA: o[0] = o[1] = o[2] = s[x * 2], o[3] = s[x * 2 + 1]; break;
			// True-colour pixels are stored blue, green, red, so bytes 2 and 0 trade places.
			case ROW_TRUE24: o[0] = s[x * 3 + 2], o[1] = s[x * 3 + 1], o[2] = s[x * 3], o[3] = 255; break;
			case ROW_TRUE32: o[0] = s[x * 4 + 2], o[1] = s[x * 4 + 1], o[2] = s[x * 4], o[3] = s[x * 4 + 3]; break;
			case ROW_PALETTE:
			{
				const uint8 i = s[x];
				if (h.m_nColorMapEntrySize == 8)
					o[0] = o[1] = o[2] = palette[i], o[3] = 255;
				else if (h.m_nColorMapEntrySize == 24)
					o[0] = palette[i * 3 + 2], o[1] = palette[i * 3 + 1], o[2] = palette[i * 3], o[3] = 255;
				else if (h.m_nColorMapEntrySize == 32)
					o[0] = palette[i * 4 + 2], o[1] = palette[i * 4 + 1], o[2] = palette[i * 4], o[3] = palette[i * 4 + 3];
				break;
			}
			}
		}
	}
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, int(pos));
	outWidth = w;
	outHeight = ht;
	return true;
}
} // namespace

namespace TGALoader
{
bool GetInfo(const char* pFileName, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma)
{
	uint8 raw[18];
	if (BitmapReadFileHead(pFileName, raw, 18) != 18)
		return false;
	TGAHeader_t h;
	ParseHeader(raw, h);
	return InfoFromHeader(h, pWidth, pHeight, pFormat, pGamma);
}

bool GetInfoFromBuffer(CUtlBuffer& buf, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma)
{
	uint8 raw[18];
	// Consumes the header: the read position ends 18 bytes further on, and must be set back before
	// the same buffer goes to Load, which reads the header again.
	if (buf.GetBytesRemaining() < 18 || !buf.Get(raw, 18))
		return false;
	TGAHeader_t h;
	ParseHeader(raw, h);
	return InfoFromHeader(h, pWidth, pHeight, pFormat, pGamma);
}

bool Load(uint8* pDest, CUtlBuffer& buf, int width, int height, ImageFormat fmt, float flTargetGamma, bool bMipmaps)
{
	std::vector<uint8> rgba;
	int w = 0, h = 0;
	if (!DecodeTGA(buf, rgba, w, h))
		return false;
	if (int64(width) * height < int64(w) * h)
		return false;
	// The caller sized the destination by its own width and height: an image of another shape with as few pixels
	// can still need more bytes (its chain has more levels, or block formats round each side up to 4).
	const int nLevels = bMipmaps ? 0 : 1;
	// For example, a 16 x 1 image has the 16 pixels of a 4 x 4 destination, but in DXT1 it needs
	// four blocks, 32 bytes, where the destination has 8.
	if (ImageLoader::GetMemRequired64(w, h, 1, nLevels, fmt) > ImageLoader::GetMemRequired64(width, height, 1, nLevels, fmt))
		return false;
	// The chain is built at the file's own size, not at the caller's width and height, which
	// served only as the limit.
	return ImageLoader::BuildMipChain(rgba.data(), pDest, w, h, 1, fmt, 2.2f, flTargetGamma, bMipmaps ? 0 : 1);
}

bool LoadRGBA8888FromBuffer(CUtlBuffer& buf, CUtlVector<uint8>& outData, int& outWidth, int& outHeight)
{
	std::vector<uint8> rgba;
	int w = 0, h = 0;
	if (!DecodeTGA(buf, rgba, w, h))
		return false;
	outData.SetCount(int(rgba.size()));
	std::memcpy(outData.Base(), rgba.data(), rgba.size());
	outWidth = w;
	outHeight = h;
	return true;
}

bool LoadRGBA8888(const char* pFileName, CUtlVector<uint8>& outData, int& outWidth, int& outHeight)
{
	CUtlBuffer buf;
	if (!BitmapReadFile(pFileName, buf))
		return false;
	return LoadRGBA8888FromBuffer(buf, outData, outWidth, outHeight);
}
} // namespace TGALoader
