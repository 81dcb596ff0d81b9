// KeyValues text read into KeyValues3 values, by each of the readers that take it: plain, translated, and the
// reader that tells KeyValues3 text from KeyValues text (from text and from a buffer). The first byte picks the
// reader. Whatever loads must write as KeyValues3 text that reads back and writes the very same text again.
#include <keyvalues3/kv3file.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void CheckWritesStably(const KeyValues3& value)
{
	CUtlString written, again, error;
	if (!SaveKV3Text_NoHeader(&value, &error, &written))
		std::abort();
	KeyValues3 back;
	if (!LoadKV3Text_NoHeader(&back, &error, written.Get()))
		std::abort();
	if (!SaveKV3Text_NoHeader(&back, &error, &again))
		std::abort();
	if (std::strcmp(written.Get(), again.Get()) != 0)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// The readers' warnings about bad input are expected; without listeners they cost nothing.
	LoggingSystem_PushLoggingState(false, true);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || size > (1 << 20))
		return 0;
	const uint8_t reader = data[0] & 3;
	// The text readers take zero-terminated text: a zero inside the input simply ends it early.
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	KeyValues3 value;
	CUtlString error;
	bool loaded = false;
	switch (reader)
	{
	case 0: loaded = LoadKV3FromKV1Text(&value, &error, text.c_str(), "fuzz.txt"); break;
	case 1: loaded = LoadKV3FromKV1Text_Translated(&value, &error, text.c_str(), "fuzz.txt"); break;
	case 2: loaded = LoadKV3FromKV3OrKV1(&value, &error, text.c_str(), "fuzz.txt"); break;
	default:
	{
		CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
		buffer.Put(data + 1, int(size - 1));
		loaded = LoadKV3FromKV3OrKV1(&value, &error, &buffer, "fuzz.txt");
		break;
	}
	}
	if (loaded)
		CheckWritesStably(value);
	return 0;
}
