// Text reader on arbitrary bytes, standalone and into a context; what it accepts must write and read back the same.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 20))
		return 0;
	const char* text = reinterpret_cast<const char*>(data);
	KeyValues3 value;
	CUtlString error;
	const bool ok = LoadKV3(&value, &error, text, int(size), "fuzz");
	CKeyValues3Context context;
	if (LoadKV3Text_NoHeader(context.Root(), &error, text, int(size), "fuzz"))
	{
		CUtlString written, again;
		SaveKV3Text_NoHeader(context.Root(), nullptr, &written);
		KeyValues3 back;
		if (!LoadKV3Text_NoHeader(&back, &error, written.Get()))
			std::abort();
		SaveKV3Text_NoHeader(&back, nullptr, &again);
		if (std::strcmp(written.Get(), again.Get()) != 0)
			std::abort();
	}
	(void)ok;
	return 0;
}
