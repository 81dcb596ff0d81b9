#include <dmxloader/dmxloadresult.h>
#include <dmxloader/dmxserializer.h>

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
	// First byte: encoding version (0 to 11) and the prefix-only switch; the rest is the body after the header.
	static CDmxLoadResult s_Result;
	CUtlBuffer buf(data + 1, static_cast<int>(size - 1), CUtlBuffer::READ_ONLY);
	CDmxSerializer::Unserialize(buf, (data[0] >> 1) % 12, s_Result, (data[0] & 1) != 0);
	s_Result.Clear();
	return 0;
}
