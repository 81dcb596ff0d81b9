#include <plinth0/crc32.h>

#include <zlib.h>

void CRC32_ProcessBuffer(CRC32_t* reg, const void* data, int len)
{
	if (len <= 0)
		return;
	// zlib inverts on entry and exit; undo both so the register runs uninverted.
	*reg = ~static_cast<CRC32_t>(crc32(~*reg, static_cast<const Bytef*>(data), static_cast<uInt>(len)));
}
