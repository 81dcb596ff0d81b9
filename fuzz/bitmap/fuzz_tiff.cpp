/*
 * Reads arbitrary bytes as a TIFF file through a read-only buffer, ignoring the result.
 */
#include <bitmap/bytebitmap.h>
#include <bitmap/imagelibs.h>

#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CUtlBuffer buf(data, int(size), CUtlBuffer::READ_ONLY);
	ByteBitmap_t bm;
	TiffReadFile(buf, &bm, false, nullptr);
	return 0;
}
