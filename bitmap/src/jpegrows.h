// Row-by-row JPEG decoding, so a caller can take each row straight into its own storage.
#pragma once

#include <plinth0/platform.h>

class IJPEGRowSink
{
public:
	// Called once the output size is known; false ends the decode as a failure.
	virtual bool Begin(int nWidth, int nHeight) = 0;
	// Where row y is decoded: width x 3 bytes (RGB888), or width x 4 (RGBA8888, alpha 255) with the alpha switch.
	// The rows of one band (see BandRows) need buffers of their own.
	virtual uint8* RowBuffer(int y) = 0;
	// How many rows the decoder may deliver in one go before their RowDone calls: a band lets the library write
	// several rows per call, while they are still in the cache for the sink.
	virtual int BandRows() const { return 1; }
	// Row y is complete in the buffer RowBuffer gave.
	virtual void RowDone(int y) = 0;

protected:
	~IJPEGRowSink() = default;
};

// False on any library error or on data that ends early; the sink may then have seen some rows.
bool JPEGDecodeRows(const void* pData, uint64 nSize, bool bAlpha, IJPEGRowSink& sink, uint64* pBytesUsed);
