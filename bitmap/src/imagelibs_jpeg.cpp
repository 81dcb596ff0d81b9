#include <bitmap/imagelibs.h>

#include "imagelimits.h"

#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace
{
struct JPEGErrorManager_t
{
	jpeg_error_mgr m_Base;
	jmp_buf m_Return;
};

void JPEGErrorExit(j_common_ptr cinfo)
{
	JPEGErrorManager_t* err = reinterpret_cast<JPEGErrorManager_t*>(cinfo->err);
	longjmp(err->m_Return, 1);
}

void JPEGOutputMessage(j_common_ptr)
{
	// Decoding failures are reported by the callers.
}

void JPEGInitSource(j_decompress_ptr) {}
void JPEGTermSource(j_decompress_ptr) {}

boolean JPEGFillInputBuffer(j_decompress_ptr)
{
	// All the data was given at once: there is no more.
	return FALSE;
}

void JPEGSkipInputData(j_decompress_ptr cinfo, long n)
{
	if (n <= 0)
		return;
	jpeg_source_mgr* src = cinfo->src;
	// Never move past the data: a longer skip ends it.
	const std::size_t skip = std::min<std::size_t>(std::size_t(n), src->bytes_in_buffer);
	src->next_input_byte += skip;
	src->bytes_in_buffer -= skip;
}

boolean JPEGResyncToRestart(j_decompress_ptr cinfo, int desired)
{
	return jpeg_resync_to_restart(cinfo, desired);
}
} // namespace

bool IsJPEGBuffer(CUtlBuffer& buf)
{
	const uint8* p = static_cast<const uint8*>(buf.PeekGet(0, 2));
	return buf.IsValid() && p && p[0] == 0xFF && p[1] == 0xD8;
}

bool JPEGDecode(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight,
	uint64* pBytesUsed, bool bAlpha)
{
	if (pBytesUsed)
		*pBytesUsed = 0;
	if (!pData || nSize == 0)
		return false;
	jpeg_decompress_struct cinfo;
	JPEGErrorManager_t err;
	cinfo.err = jpeg_std_error(&err.m_Base);
	err.m_Base.error_exit = JPEGErrorExit;
	err.m_Base.output_message = JPEGOutputMessage;
	jpeg_source_mgr src;
	// The library version is the one of the installed header.
	jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
	if (setjmp(err.m_Return))
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	src.next_input_byte = static_cast<const JOCTET*>(pData);
	src.bytes_in_buffer = std::size_t(nSize);
	src.init_source = JPEGInitSource;
	src.fill_input_buffer = JPEGFillInputBuffer;
	src.skip_input_data = JPEGSkipInputData;
	src.resync_to_restart = JPEGResyncToRestart;
	src.term_source = JPEGTermSource;
	cinfo.src = &src;

	if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	cinfo.out_color_space = JCS_RGB;
	jpeg_calc_output_dimensions(&cinfo);
	if (!IsImageSizeAllowed(cinfo.output_width, cinfo.output_height) || !jpeg_start_decompress(&cinfo))
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	const int w = int(cinfo.output_width), h = int(cinfo.output_height);
	const int rowBytes = w * (bAlpha ? 4 : 3);
	const int64 nBytes = int64(rowBytes) * h;
	if (nBytes > 0x7FFFFFFF)
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	output.Clear();
	output.EnsureCapacity(int(nBytes));
	// Seeking past the end zero-fills the gap, so the put position moves before the rows are written.
	output.SeekPut(CUtlBuffer::SEEK_HEAD, int(nBytes));
	uint8* pBase = static_cast<uint8*>(output.Base());
	for (int y = 0; y < h; ++y)
	{
		JSAMPROW row = pBase + int64(y) * rowBytes;
		if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
		{
			jpeg_destroy_decompress(&cinfo);
			return false;
		}
		if (bAlpha)
			for (int x = w - 1; x >= 0; --x)
			{
				row[x * 4 + 3] = 255;
				row[x * 4 + 2] = row[x * 3 + 2];
				row[x * 4 + 1] = row[x * 3 + 1];
				row[x * 4 + 0] = row[x * 3 + 0];
			}
	}
	outWidth = w;
	outHeight = h;
	if (pBytesUsed)
		*pBytesUsed = uint64(src.next_input_byte - static_cast<const JOCTET*>(pData));
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	return true;
}

bool JPEGDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight,
	uint64* pBytesUsed)
{
	return JPEGDecode(pData, nSize, output, outWidth, outHeight, pBytesUsed, true);
}
