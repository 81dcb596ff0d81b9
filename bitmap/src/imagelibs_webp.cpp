#include <bitmap/imagelibs.h>

#include "imagelimits.h"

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
	int w = 0, h = 0;
	if (!WebPGetInfo(static_cast<const uint8_t*>(pData), std::size_t(nSize), &w, &h) || !IsImageSizeAllowed(w, h))
		return false;
	const int64 nBytes = int64(w) * h * 4;
	if (nBytes > 0x7FFFFFFF)
		return false;
	// The library sizes its own output and touches it only as it decodes, so data that ends early costs no pass over
	// an image the header merely claims; the pixels are copied once on success.
	int dw = 0, dh = 0;
	uint8_t* pDecoded = WebPDecodeRGBA(static_cast<const uint8_t*>(pData), std::size_t(nSize), &dw, &dh);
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
