#include <bitmap/imagelibs.h>

#include <bitmap/imagelimits.h>

#include "jpegrows.h"

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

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

void JPEGEmitMessage(j_common_ptr cinfo, int msgLevel)
{
	// The coded data ended at a marker before the image was complete. The library would go on with zeros and turn
	// a few hundred bytes into a blank image of any size the header names: a file shorter than its header promises.
	if (msgLevel < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
		JPEGErrorExit(cinfo);
	if (msgLevel < 0)
		++cinfo->err->num_warnings;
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

bool JPEGDecodeRows(const void* pData, uint64 nSize, bool bAlpha, IJPEGRowSink& sink, uint64* pBytesUsed)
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
	err.m_Base.emit_message = JPEGEmitMessage;
	jpeg_source_mgr src;
	// The library version is the one of the installed header.
	jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
	// Nothing with a destructor lives in this frame: the error exit jumps back here.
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
	// With the alpha switch the library writes the fourth byte (255) itself, saving a widening pass per row.
#ifdef JCS_EXTENSIONS
	cinfo.out_color_space = bAlpha ? JCS_EXT_RGBA : JCS_RGB;
	const bool bWiden = false;
#else
	cinfo.out_color_space = JCS_RGB;
	const bool bWiden = bAlpha;
#endif
	jpeg_calc_output_dimensions(&cinfo);
	if (!IsImageSizeAllowed(cinfo.output_width, cinfo.output_height))
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	// A few bytes of header can claim any size, and the library decodes missing data as flat blocks: the output the
	// header asks for is checked against the decode limit before anything is made for it.
	const int64 nBytes = int64(cinfo.output_width) * cinfo.output_height * (bAlpha ? 4 : 3);
	if (nBytes > MAX_DECODED_IMAGE_BYTES)
	{
		Warning("JPEG image of %ux%u would need %lld bytes to decode, more than the limit of %lld\n",
			unsigned(cinfo.output_width), unsigned(cinfo.output_height), static_cast<long long>(nBytes),
			static_cast<long long>(MAX_DECODED_IMAGE_BYTES));
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	if (!jpeg_start_decompress(&cinfo))
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	const int w = int(cinfo.output_width), h = int(cinfo.output_height);
	if (!sink.Begin(w, h))
	{
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	constexpr int MAX_BAND = 16;
	const int nBand = std::clamp(sink.BandRows(), 1, MAX_BAND);
	JSAMPROW rows[MAX_BAND];
	for (int y = 0; y < h;)
	{
		const int nWant = std::min(nBand, h - y);
		for (int i = 0; i < nWant; ++i)
			rows[i] = sink.RowBuffer(y + i);
		// The library may give fewer rows than asked (no more than it has upsampled: two for 4:2:0 colour); none at
		// all means the data ran out.
		const int nGot = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(nWant)));
		if (nGot <= 0)
		{
			jpeg_destroy_decompress(&cinfo);
			return false;
		}
		for (int i = 0; i < nGot; ++i, ++y)
		{
			JSAMPROW row = rows[i];
			if (bWiden)
				for (int x = w - 1; x >= 0; --x)
				{
					row[x * 4 + 3] = 255;
					row[x * 4 + 2] = row[x * 3 + 2];
					row[x * 4 + 1] = row[x * 3 + 1];
					row[x * 4 + 0] = row[x * 3 + 0];
				}
			sink.RowDone(y);
		}
	}
	if (pBytesUsed)
		*pBytesUsed = uint64(src.next_input_byte - static_cast<const JOCTET*>(pData));
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	return true;
}

namespace
{
// Rows appended to a CUtlBuffer one by one: memory is reserved up front but only touched as rows arrive, so data
// that ends early costs no pass over an image the header merely claims.
class CBufferRowSink final : public IJPEGRowSink
{
public:
	CBufferRowSink(CUtlBuffer& output, int nBytesPerPixel) : m_Output(output), m_nBytesPerPixel(nBytesPerPixel) {}
	bool Begin(int nWidth, int nHeight) override
	{
		m_nRowBytes = nWidth * m_nBytesPerPixel;
		m_Output.Clear();
		m_Output.EnsureCapacity(int(int64(m_nRowBytes) * nHeight));
		m_Row.resize(std::size_t(m_nRowBytes));
		m_nWidth = nWidth, m_nHeight = nHeight;
		return m_Output.IsValid();
	}
	uint8* RowBuffer(int) override { return m_Row.data(); }
	void RowDone(int) override { m_Output.Put(m_Row.data(), m_nRowBytes); }
	bool Complete() const { return m_Output.IsValid() && int64(m_Output.TellPut()) == int64(m_nRowBytes) * m_nHeight; }

	int m_nWidth = 0;
	int m_nHeight = 0;

private:
	CUtlBuffer& m_Output;
	const int m_nBytesPerPixel;
	int m_nRowBytes = 0;
	std::vector<uint8> m_Row;
};
} // namespace

bool JPEGDecode(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight,
	uint64* pBytesUsed, bool bAlpha)
{
	CBufferRowSink sink(output, bAlpha ? 4 : 3);
	if (!JPEGDecodeRows(pData, nSize, bAlpha, sink, pBytesUsed) || !sink.Complete())
		return false;
	outWidth = sink.m_nWidth;
	outHeight = sink.m_nHeight;
	return true;
}

bool JPEGDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight,
	uint64* pBytesUsed)
{
	return JPEGDecode(pData, nSize, output, outWidth, outHeight, pBytesUsed, true);
}
