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
	output.Clear();
	output.EnsureCapacity(int(nBytes));
	output.SeekPut(CUtlBuffer::SEEK_HEAD, int(nBytes));
	if (!output.IsValid())
		return false;
	uint8_t* pOut = WebPDecodeRGBAInto(static_cast<const uint8_t*>(pData), std::size_t(nSize),
		static_cast<uint8_t*>(output.Base()), std::size_t(nBytes), w * 4);
	if (pOut != output.Base())
		return false;
	outWidth = w;
	outHeight = h;
	return true;
}
