/*
 * Reads arbitrary bytes as a PSD file, then searches the same bytes as a bare resource block,
 * whatever the reader returned.
 */
#include <bitmap/bytebitmap.h>
#include <bitmap/psd.h>

#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CUtlBuffer buf(data, int(size), CUtlBuffer::READ_ONLY);
	ByteBitmap_t bm;
	PSDLoadFromBuffer(buf, &bm, false);
	PSDImageResources_t res{int(size), data};
	PSDFindIPTCDataset(PSDFindImageResource(res, 1028), 120);
	return 0;
}
