/*
 * Reads the input after its first byte as text DMX; that byte's low bit becomes the reader's last
 * argument.
 */
#include <dmxloader/dmxloadresult.h>
#include <dmxloader/dmxtextreader.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	if (size < 1 || size > (1 << 20))
		return 0;
	// Shared by every input, so it is cleared after each read, failed ones included.
	static CDmxLoadResult s_Result;
	CUtlBuffer buf(data + 1, static_cast<int>(size - 1), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	UnserializeTextDMX("fuzz", buf, s_Result, (data[0] & 1) != 0);
	s_Result.Clear();
	return 0;
}
