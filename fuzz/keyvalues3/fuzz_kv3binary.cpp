// Binary reader on arbitrary bytes; what it accepts must write back byte for byte.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 20))
		return 0;
	// Bytes after the magic are fuzzed; the magic itself is fixed so the binary reader is always the one tested.
	static const char magic[4] = {'k', 'v', '3', 'b'};
	char* bytes = static_cast<char*>(std::malloc(size + 4));
	std::memcpy(bytes, magic, 4);
	std::memcpy(bytes + 4, data, size);
	CKeyValues3Context context;
	CUtlString error;
	if (LoadKV3(context.Root(), &error, bytes, int(size + 4), "fuzz"))
	{
		CUtlBuffer once, twice;
		SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, context.Root(), nullptr, &once);
		KeyValues3 back;
		if (!LoadKV3(&back, &error, once.Base(), once.TellPut(), "again"))
			std::abort();
		SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &back, nullptr, &twice);
		if (once.TellPut() != twice.TellPut() || std::memcmp(once.Base(), twice.Base(), size_t(once.TellPut())) != 0)
			std::abort();
	}
	KeyValues3 standalone;
	LoadKV3(&standalone, &error, bytes, int(size + 4), "fuzz");
	std::free(bytes);
	return 0;
}
