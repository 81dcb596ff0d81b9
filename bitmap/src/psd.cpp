// PSD reading: header, colour-mode data, image resources (alpha channel names), then the merged image, raw or
// PackBits-coded, channel by channel.
#include <bitmap/psd.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/imagelimits.h>

#include "bitmapfile.h"
#include "shownpath.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <vector>

namespace
{
// A big-endian reader over memory that never reads past the end: running out sets the failure flag.
struct BEReader
{
	const uint8* m_p;
	int64 m_nSize;
	int64 m_nPos = 0;
	// Sticky: nothing here clears it, so a caller can read several fields in a row and test it
	// once at the end.
	bool m_bFailed = false;

	// Compares against what is left instead of adding n to the position, so a huge length taken
	// from the file cannot overflow the sum. A negative n is refused.
	bool Has(int64 n) const { return n >= 0 && m_nSize - m_nPos >= n; }
	uint32 Read(int nBytes)
	{
		if (!Has(nBytes))
		{
			m_bFailed = true;
			// Moving to the end makes later reads of one byte or more fail too, so no field is
			// picked up from a wrong offset after a failure.
			m_nPos = m_nSize;
			return 0;
		}
		uint32 v = 0;
		for (int i = 0; i < nBytes; ++i)
			v = (v << 8) | m_p[m_nPos++];
		return v;
	}
	bool Skip(int64 n)
	{
		if (!Has(n))
		{
			m_bFailed = true;
			m_nPos = m_nSize;
			return false;
		}
		m_nPos += n;
		return true;
	}
};

struct PSDHeader_t
{
	uint32 m_nSignature;
	uint16 m_nVersion;
	uint16 m_nChannels;
	uint32 m_nHeight;
	uint32 m_nWidth;
	uint16 m_nDepth;
	uint16 m_nMode;
};

// Consumes exactly 26 bytes (4+2+6+2+4+4+2+2), the amount the callers that look only at the head
// of a file fetch. The fields must be read in this order, as each read moves the position.
bool ReadHeader(BEReader& r, PSDHeader_t& h)
{
	h.m_nSignature = r.Read(4);
	h.m_nVersion = uint16(r.Read(2));
	r.Skip(6);
	h.m_nChannels = uint16(r.Read(2));
	h.m_nHeight = r.Read(4);
	h.m_nWidth = r.Read(4);
	h.m_nDepth = uint16(r.Read(2));
	h.m_nMode = uint16(r.Read(2));
	return !r.m_bFailed;
}

constexpr uint32 PSD_SIGNATURE = 0x38425053; // "8BPS"

// Mode, channel count and size limits are left to DecodePSD, so a header accepted here can still
// belong to an image that is refused there.
bool IsAcceptedHeader(const PSDHeader_t& h)
{
	return h.m_nSignature == PSD_SIGNATURE && h.m_nVersion == 1 && h.m_nDepth == 8;
}

// Indexed by colour mode, then by channel: the byte of the RGBA pixel that receives the channel,
// or -1 for a channel that is decoded and dropped. In row 1 the second channel goes to byte 3, the
// alpha. Row 10 is not reached through a mode: DecodePSD uses its first entry to place the fifth
// channel of a CMYK image.
const int s_Placement[11][4] = {
	{-1, -1, -1, -1}, {0, 3, -1, -1}, {0, 3, -1, -1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {-1, -1, -1, -1},
	{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {3, -1, -1, -1},
};

// One channel of width x height bytes into pOut with the given byte stride. False when the data runs out.
bool DecodeChannel(BEReader& r, bool bRLE, int w, int h, uint8* pOut, int stride)
{
	for (int y = 0; y < h; ++y)
	{
		// A stride of 4 with pOut moved by 0 to 3 writes one component of interleaved pixels; a
		// stride of 1 fills a plain plane.
		uint8* o = pOut + int64(y) * w * stride;
		if (!bRLE)
		{
			if (!r.Has(w))
				return false;
			for (int x = 0; x < w; ++x)
				o[int64(x) * stride] = r.m_p[r.m_nPos + x];
			r.m_nPos += w;
			continue;
		}
		int x = 0;
		while (x < w)
		{
			if (!r.Has(1))
				return false;
			// The control byte is signed: 2 means three literal bytes follow, -3 means the next
			// byte is repeated four times, and -128 does nothing.
			const int8 n = int8(r.m_p[r.m_nPos++]);
			if (n >= 0)
			{
				const int count = n + 1;
				if (!r.Has(count))
					return false;
				// Bytes past the row end are consumed and dropped.
				for (int i = 0; i < count; ++i, ++x)
					if (x < w)
						o[int64(x) * stride] = r.m_p[r.m_nPos + i];
				r.m_nPos += count;
			}
			else if (n != -128)
			{
				// x may run past w here, which ends the row; the surplus is dropped and the next
				// row starts with a new control byte.
				const int count = 1 - n;
				if (!r.Has(1))
					return false;
				const uint8 v = r.m_p[r.m_nPos++];
				for (int i = 0; i < count; ++i, ++x)
					if (x < w)
						o[int64(x) * stride] = v;
			}
		}
	}
	return true;
}

// Undoes a composition over white with transparency t (one byte a texel, stride 1) in RGBA8888 pixels.
void UndoWhiteMatte(uint8* pPixels, const uint8* pTransparency, int64 nTexels, int nTransStride)
{
	for (int64 i = 0; i < nTexels; ++i)
	{
		// Solves c = 1 - t + t * original for the original. With transparency 128 a stored 191
		// becomes about 127, while a stored 100 would come out negative and is clamped to 0. Full
		// transparency values of 255 leave the pixel as it is.
		const float t = pTransparency[i * nTransStride] / 255.0f;
		if (t >= 1.0f)
			continue;
		uint8* p = pPixels + i * 4;
		for (int c = 0; c < 3; ++c)
		{
			// Nothing of the original colour survives at t = 0, and the formula below would divide
			// by zero, so the texel becomes black.
			if (t == 0.0f)
			{
				p[c] = 0;
				continue;
			}
			float v = ((p[c] / 255.0f - 1.0f) / t + 1.0f) * 255.0f;
			v = v < 0 ? 0 : (v > 255.0f ? 255.0f : v);
			p[c] = uint8(v);
		}
	}
}

// The names are length-prefixed without a terminator, so the text is copied and terminated before
// the search. A length byte of up to 255 still fits beside the terminator.
bool ContainsNoCase(const char* text, int len, const char* word)
{
	char buf[256];
	len = std::min(len, int(sizeof(buf)) - 1);
	std::memcpy(buf, text, std::size_t(len));
	buf[len] = 0;
	return Z_stristr_fast(buf, word) != nullptr;
}

constexpr const char* s_pShortImage = "the image data ends before the image does";
} // namespace

bool IsPSDFile(const char* pFileName, const char*)
{
	uint8 head[26];
	const int n = BitmapReadFileHead(pFileName, head, 26);
	if (n < 0)
	{
		Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
		return false;
	}
	// A file shorter than 26 bytes gives a smaller n, so ReadHeader fails and the answer is false
	// without a warning.
	BEReader r{head, n};
	PSDHeader_t h;
	return ReadHeader(r, h) && IsAcceptedHeader(h);
}

// Works from the header alone: the outputs are written only on success, and neither the size
// limits nor the colour mode are checked. The reported format describes the file, whereas
// DecodePSD produces RGBA8888 even for three channels.
bool PSDGetInfo(const char* pFileName, const char*, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma)
{
	uint8 head[26];
	const int n = BitmapReadFileHead(pFileName, head, 26);
	if (n < 0)
	{
		Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
		return false;
	}
	BEReader r{head, n};
	PSDHeader_t h;
	if (!ReadHeader(r, h) || !IsAcceptedHeader(h))
		return false;
	*pWidth = int(h.m_nWidth);
	*pHeight = int(h.m_nHeight);
	*pFormat = h.m_nChannels == 3 ? IMAGE_FORMAT_RGB888 : IMAGE_FORMAT_RGBA8888;
	*pGamma = 2.2f;
	return true;
}

namespace
{
// Why a file was refused, for a reader that knows the file's name: what ran out when the data ends before its own
// lengths and counts do, or the size when the header claims one beyond the limits. Other refusals leave it empty.
struct PSDRefusal_t
{
	// Only the pointer is kept, so it must name text that outlives the refusal; the callers pass
	// string literals.
	const char* m_pDamage = nullptr;
	bool m_bTooLarge = false;
	uint32 m_nWidth = 0, m_nHeight = 0;
};

// Decodes the merged image.
bool DecodePSD(CUtlBuffer& buf, ByteBitmap_t* pBitmap, bool bSizeOnly, PSDRefusal_t* pRefusal)
{
	*pRefusal = PSDRefusal_t();
	// Returns false so that a refusal can be recorded and returned in one statement.
	auto damaged = [pRefusal](const char* pWhat) {
		pRefusal->m_pDamage = pWhat;
		return false;
	};
	const int64 nAvail = buf.GetBytesRemaining();
	const uint8* pData = static_cast<const uint8*>(buf.PeekGet(0, int(nAvail)));
	if (!pData)
		return false;
	BEReader r{pData, nAvail};
	PSDHeader_t h;
	if (!ReadHeader(r, h) || !IsAcceptedHeader(h))
		return false;
	const int mode = h.m_nMode, nChannels = h.m_nChannels;
	if (mode == 7 || mode == 9)
		return false;
	// Each mode needs its colour channels present, because the placement table and the colour
	// conversion below rely on them: one for greyscale or indexed, three for RGB, four for CMYK.
	if (mode == 1 || mode == 2)
	{
		if (nChannels < 1 || nChannels > 2)
			return false;
	}
	else if (mode == 3)
	{
		if (nChannels < 3)
			return false;
	}
	else if (mode == 4)
	{
		if (nChannels < 4)
			return false;
	}
	else
	{
		Warning("Unsupported PSD color mode!\n");
		return false;
	}
	// Comes before the conversion to int, the size-only exit and every allocation, so all of them
	// work with a size that passed the limits.
	if (!IsImageSizeAllowed(h.m_nWidth, h.m_nHeight))
	{
		pRefusal->m_bTooLarge = true;
		pRefusal->m_nWidth = h.m_nWidth, pRefusal->m_nHeight = h.m_nHeight;
		return false;
	}
	const int w = int(h.m_nWidth), ht = int(h.m_nHeight);
	// Only the header has been examined by now, so a size-only request succeeds even when the
	// image data is cut short.
	if (bSizeOnly)
	{
		pBitmap->SetBuffer(w, ht, IMAGE_FORMAT_RGBA8888, nullptr, false);
		return true;
	}

	// Colour-mode data: the palettes of indexed images, as three thirds.
	const uint32 nColorData = r.Read(4);
	if (r.m_bFailed || !r.Has(nColorData))
		return damaged("the colour-mode data runs past the end of the file");
	const uint8* pColorData = r.m_p + r.m_nPos;
	// A palette of 768 bytes gives 256 entries per component: reds first, then greens, then blues.
	// A shorter palette gives a smaller third, which the lookup below checks each index against.
	const uint32 nThird = nColorData / 3;
	r.Skip(nColorData);

	// Image resources: names of the extra channels of RGB images.
	int nAlphaChannel = 3, nTransparencyChannel = -1;
	const uint32 nResources = r.Read(4);
	if (r.m_bFailed || !r.Has(nResources))
		return damaged("the image resources run past the end of the file");
	const int64 nResourcesEnd = r.m_nPos + nResources;
	if (mode == 3 && nChannels > 3)
	{
		// Shares the file's offsets but ends at the end of the resources, so a bad length inside
		// an entry cannot lead the walk into the layer data.
		BEReader rr{r.m_p, nResourcesEnd, r.m_nPos};
		bool bAlphaFound = false, bTransFound = false;
		// Twelve bytes is the smallest entry: signature 4, id 2, an empty name padded to 2, size
		// 4.
		while (rr.Has(12) && !rr.m_bFailed)
		{
			const uint32 sig = rr.Read(4);
			const uint16 id = uint16(rr.Read(2));
			const uint8 nameLen = uint8(rr.Read(1));
			// The length byte and the name together take an even number of bytes: length 0 skips
			// one pad byte, length 3 skips just the three characters.
			rr.Skip(nameLen + ((nameLen + 1) & 1 ? 1 : 0));
			const uint32 size = rr.Read(4);
			if (rr.m_bFailed || !rr.Has(size))
				break;
			const int64 dataEnd = rr.m_nPos + size + (size & 1);
			if (id == 1006 && sig != 0x4D655361 /* "MeSa" */)
			{
				int64 p = rr.m_nPos;
				const int64 end = rr.m_nPos + size;
				// The names belong to the channels after red, green and blue, so counting starts
				// at 3. For each word the first matching name wins.
				for (int channel = 3; p < end; ++channel)
				{
					const int len = rr.m_p[p++];
					if (end - p < len)
						break;
					const char* name = reinterpret_cast<const char*>(rr.m_p + p);
					if (!bAlphaFound && ContainsNoCase(name, len, "alpha"))
						nAlphaChannel = channel, bAlphaFound = true;
					if (!bTransFound && ContainsNoCase(name, len, "transparency"))
						nTransparencyChannel = channel, bTransFound = true;
					p += len;
				}
			}
			// The pad byte of an odd-sized last entry may be absent; the walk then ends, with the
			// names of that entry already taken.
			if (!rr.Has(dataEnd - rr.m_nPos))
				break;
			rr.m_nPos = dataEnd;
		}
	}
	r.Skip(nResources);
	const uint32 nLayers = r.Read(4);
	if (r.m_bFailed || !r.Skip(nLayers))
		return damaged("the layer and mask information runs past the end of the file");
	const uint16 compression = uint16(r.Read(2));
	if (r.m_bFailed)
		return damaged("the file ends before its image data");
	const bool bRLE = compression != 0;

	// Compressed RGB files go through all their channels, since the named alpha or transparency
	// channel may lie beyond the fourth. Uncompressed ones decode at most four.
	const int nRead = mode == 3 ? nChannels : std::min(nChannels, 4);
	const int nReadRaw = std::min(nChannels, 4);
	const int64 nTexels = int64(w) * ht;
	// Refuse data that cannot hold what the header promises before sizing anything from it.
	if (bRLE)
	{
		// One 16-bit count per row for each channel in the file, including those not decoded. The
		// counts are stepped over unused, because DecodeChannel finds the row ends from the
		// packets themselves.
		if (!r.Skip(int64(nChannels) * ht * 2))
			return damaged("its row byte counts run past the end of the file");
		// Two coded bytes yield at most 128 texels, or 64 per byte. A 1000 x 1000 RGB image
		// therefore needs at least 46875 bytes. This is only a lower bound: data that passes can
		// still run out in DecodeChannel.
		if (nTexels * std::min(nRead, 5) > (r.m_nSize - r.m_nPos) * 64)
			return damaged(s_pShortImage);
	}
	else if (!r.Has(nTexels * nReadRaw))
		return damaged(s_pShortImage);

	if (!pBitmap->Init(w, ht, IMAGE_FORMAT_RGBA8888))
		return false;
	uint8* pPixels = pBitmap->m_pBuffer;
	std::memset(pPixels, 0, std::size_t(nTexels) * 4);
	std::vector<uint8> scratch;

	const int nChannelsDecoded = bRLE ? nRead : nReadRaw;
	for (int j = 0; j < nChannelsDecoded; ++j)
	{
		// Channels go in file order, so the three colours are complete before a transparency
		// channel is applied to them.
		if (mode == 3 && j >= 3 && bRLE)
		{
			const bool bTrans = j == nTransparencyChannel, bAlpha = j == nAlphaChannel;
			if (bTrans)
			{
				// One channel serves as both: it is stored as alpha, then read back from there
				// with stride 4. UndoWhiteMatte changes only the colour bytes, so the alpha stays
				// intact.
				if (bAlpha)
				{
					if (!DecodeChannel(r, true, w, ht, pPixels + 3, 4))
						return damaged(s_pShortImage);
					UndoWhiteMatte(pPixels, pPixels + 3, nTexels, 4);
				}
				else
				{
					scratch.assign(std::size_t(nTexels), 0);
					if (!DecodeChannel(r, true, w, ht, scratch.data(), 1))
						return damaged(s_pShortImage);
					UndoWhiteMatte(pPixels, scratch.data(), nTexels, 1);
				}
			}
			else if (bAlpha)
			{
				if (!DecodeChannel(r, true, w, ht, pPixels + 3, 4))
					return damaged(s_pShortImage);
			}
			else
			{
				// An unused channel still has to be decoded, since that is how the reader reaches
				// the start of the next one.
				scratch.assign(std::size_t(nTexels), 0);
				if (!DecodeChannel(r, true, w, ht, scratch.data(), 1))
					return damaged(s_pShortImage);
			}
			continue;
		}
		const int place = s_Placement[mode][std::min(j, 3)];
		if (place < 0)
		{
			scratch.assign(std::size_t(nTexels), 0);
			if (!DecodeChannel(r, bRLE, w, ht, scratch.data(), 1))
				return damaged(s_pShortImage);
			continue;
		}
		if (!DecodeChannel(r, bRLE, w, ht, pPixels + place, 4))
			return damaged(s_pShortImage);
	}
	// The uncompressed path has already put the fourth channel into alpha, so the matte is undone
	// here, once all channels are in.
	if (!bRLE && mode == 3 && nTransparencyChannel == 3 && nChannels > 3)
		UndoWhiteMatte(pPixels, pPixels + 3, nTexels, 4);

	// A CMYK image with a fifth channel: one more pass reads it as alpha, which it sets after the colour
	// conversion (the black channel shares the alpha bytes until then).
	std::vector<uint8> extraAlpha;
	if (mode == 4 && nChannels > 4)
	{
		extraAlpha.assign(std::size_t(nTexels), 0);
		// A missing or short fifth channel does not fail the load: the plane is emptied and the
		// image stays opaque.
		if (!DecodeChannel(r, bRLE, w, ht, extraAlpha.data(), 1))
			extraAlpha.clear();
	}

	for (int64 i = 0; i < nTexels; ++i)
	{
		uint8* p = pPixels + i * 4;
		switch (mode)
		{
		case 1:
			p[1] = p[2] = p[0];
			if (nChannels == 1)
				p[3] = 255;
			break;
		case 2:
		{
			// Copied first because the next line overwrites the byte that holds the index.
			const uint8 idx = p[0];
			p[0] = idx < nThird ? pColorData[idx] : 0;
			p[1] = idx < nThird ? pColorData[nThird + idx] : 0;
			p[2] = idx < nThird ? pColorData[2 * nThird + idx] : 0;
			if (nChannels == 1)
				p[3] = 255;
			break;
		}
		case 3:
			if (nChannels == 3)
				p[3] = 255;
			break;
		case 4:
		{
			const int k = p[3];
			for (int c = 0; c < 3; ++c)
			{
				const int v = p[c];
				// Ink is stored inverted, 255 meaning none, so the result is 255 minus both ink
				// amounts, floored at 0. Colour 200 with black 100 gives 45; colour 100 with black
				// 100 gives 0.
				p[c] = uint8(((255 - v) + (255 - k)) < 255 ? v + k - 255 : 0);
			}
			p[3] = 255;
			break;
		}
		}
	}
	if (!extraAlpha.empty())
		for (int64 i = 0; i < nTexels; ++i)
			pPixels[i * 4 + s_Placement[10][0]] = extraAlpha[std::size_t(i)];
	// The reader's position counts from where the buffer's get position stood, hence the relative
	// seek. Refusals and size-only requests return before it.
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, int(r.m_nPos));
	return true;
}
} // namespace

bool PSDLoadFromBuffer(CUtlBuffer& buf, ByteBitmap_t* pBitmap, bool bSizeOnly)
{
	// There is no file name to report here, so the reason for a refusal is discarded.
	PSDRefusal_t refusal;
	return DecodePSD(buf, pBitmap, bSizeOnly, &refusal);
}

bool PSDLoad(const char* pFileName, const char*, ByteBitmap_t* pBitmap)
{
	CUtlBuffer buf;
	if (!BitmapReadFile(pFileName, buf))
	{
		Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
		return false;
	}
	PSDRefusal_t refusal;
	if (DecodePSD(buf, pBitmap, false, &refusal))
		return true;
	// A refusal with neither reason set gets no message from here.
	if (refusal.m_pDamage)
		Warning("PSD file %s is damaged: %s\n", CShownPath(pFileName).Get(), refusal.m_pDamage);
	else if (refusal.m_bTooLarge)
		Warning("PSD file %s claims an image of %ux%u pixels, outside the image size limits\n",
			CShownPath(pFileName).Get(), unsigned(refusal.m_nWidth), unsigned(refusal.m_nHeight));
	return false;
}

// On success pOut points into storage, so storage must outlive it and stay unchanged. On failure
// pOut is left empty, and what storage held before is gone either way.
void PSDReadImageResources(PSDImageResources_t* pOut, const char* pFileName, const char*, CUtlBuffer& storage)
{
	pOut->m_nSize = 0;
	pOut->m_pData = nullptr;
	storage.Purge();
	CUtlBuffer file;
	if (!BitmapReadFile(pFileName, file))
	{
		Warning("Unable to read file %s\n", CShownPath(pFileName).Get());
		return;
	}
	BEReader r{static_cast<const uint8*>(file.Base()), file.TellMaxPut()};
	r.Skip(26);
	const uint32 nColor = r.Read(4);
	r.Skip(nColor);
	const uint32 nResources = r.Read(4);
	// One test covers the skips and reads above, because the failure flag sticks.
	if (r.m_bFailed || !r.Has(nResources))
		return;
	storage.Put(r.m_p + r.m_nPos, int(nResources));
	pOut->m_nSize = int(nResources);
	// Fetched after the Put, since growing the buffer can move its memory.
	pOut->m_pData = static_cast<const uint8*>(storage.Base());
}

// Returns the first entry with the id; its data points into the block and is not copied. An entry
// that does not fit in the block ends the search with the default result.
PSDResourceEntry_t PSDFindImageResource(const PSDImageResources_t& block, uint16 nId)
{
	PSDResourceEntry_t result;
	int64 pos = 0;
	while (block.m_pData && pos + 12 <= block.m_nSize)
	{
		const uint8* p = block.m_pData + pos;
		if (std::memcmp(p, "8BIM", 4) != 0)
			break;
		const uint16 id = uint16((p[4] << 8) | p[5]);
		// The name is a length byte and its characters padded to an even total, the size a full 32-bit value: an entry
		// read as if it had no name or a 16-bit size (a colour profile of 64 KB or more) would lose the walk its place
		// and hide the caption after it.
		const int64 header = 6 + ((p[6] + 2) & ~1) + 4;
		// An empty name gives a header of 12 bytes, a five-character name one of 16. The size
		// field is the last four of them, so it may be read only after this check.
		if (pos + header > block.m_nSize)
			break;
		const uint8* sizeBytes = p + header - 4;
		// Widening each byte to unsigned first keeps a top byte of 0x80 or more from turning the
		// size negative.
		const int64 size = int64(uint32(sizeBytes[0]) << 24 | uint32(sizeBytes[1]) << 16 | uint32(sizeBytes[2]) << 8 |
			uint32(sizeBytes[3]));
		if (pos + header + size > block.m_nSize)
			break;
		if (id == nId)
		{
			result.m_nId = id;
			result.m_nSize = int(size);
			result.m_pData = p + header;
			return result;
		}
		// Data of odd size is followed by a pad byte: size 7 advances by 8 past the header.
		pos += header + size + (size & 1);
	}
	return result;
}

// Walks datasets of a five-byte header (marker, record, dataset number, big-endian 16-bit size)
// plus data, and returns the first match in record 2. The result points into the resource's
// memory.
PSDIPTCDataset_t PSDFindIPTCDataset(const PSDResourceEntry_t& resource, uint8 nDataset)
{
	PSDIPTCDataset_t result;
	int pos = 0;
	while (resource.m_pData && pos + 5 <= resource.m_nSize)
	{
		const uint8* p = resource.m_pData + pos;
		if (p[0] != 0x1C)
			break;
		const int size = (p[3] << 8) | p[4];
		if (pos + 5 + size > resource.m_nSize)
			break;
		if (p[1] == 2 && p[2] == nDataset)
		{
			result.m_nDataset = nDataset;
			result.m_nSize = size;
			result.m_pData = p + 5;
			return result;
		}
		// Unlike image resources, datasets are not padded: size bytes 1 and 44 mean 300, so the
		// next one starts 305 bytes on.
		pos += 5 + size;
	}
	return result;
}
