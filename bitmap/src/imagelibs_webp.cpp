#include <bitmap/imagelibs.h>

#include <bitmap/imagelimits.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <webp/decode.h>

#include <cstring>

bool IsWebPBuffer(CUtlBuffer& buf)
{
	const uint8* p = static_cast<const uint8*>(buf.PeekGet(0, 12));
	return p && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0;
}

bool WebPDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight)
{
	const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(pBytes, std::size_t(nSize), &features) != VP8_STATUS_OK)
		return false;
	const int w = features.width, h = features.height;
	if (features.has_animation)
	{
		Warning("WebP image of %dx%d is animated: only still images are read\n", w, h);
		return false;
	}
	if (!IsImageSizeAllowed(w, h))
	{
		Warning("WebP image of %dx%d is beyond the image size limits\n", w, h);
		return false;
	}
	// What the decode allocates follows from the header alone: the RGBA output and, for lossless data, the
	// decoder's own 32-bit copy of every pixel (lossy data keeps a few rows, plus an 8-bit alpha plane; data of no
	// single kind counts as lossless). Both are checked before anything is decoded.
	const int64 nBytes = int64(w) * h * 4;
	const int64 nWorking = features.format != 1 ? nBytes : features.has_alpha ? int64(w) * h : 0;
	if (nBytes > MAX_DECODED_IMAGE_BYTES || nWorking > MAX_DECODED_IMAGE_BYTES)
	{
		Warning("WebP image of %dx%d would need %lld bytes to decode, more than the limit of %lld\n", w, h,
			static_cast<long long>(nBytes + nWorking), static_cast<long long>(MAX_DECODED_IMAGE_BYTES));
		return false;
	}
	// The library sizes its own output and touches it only as it decodes, so data that ends early costs no pass over
	// an image the header merely claims; the pixels are copied once on success.
	int dw = 0, dh = 0;
	uint8_t* pDecoded = WebPDecodeRGBA(pBytes, std::size_t(nSize), &dw, &dh);
	if (!pDecoded)
		return false;
	const bool bOk = dw == w && dh == h;
	if (bOk)
	{
		output.Clear();
		output.EnsureCapacity(int(nBytes));
		output.Put(pDecoded, int(nBytes));
	}
	WebPFree(pDecoded);
	if (!bOk || !output.IsValid() || output.TellPut() != int(nBytes))
		return false;
	outWidth = w;
	outHeight = h;
	return true;
}
