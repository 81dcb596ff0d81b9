// Feeds arbitrary bytes to the KeyValues reader. The first byte picks the options (escapes, condition answers);
// every tree that loads goes through copy, merge and the writer, and with escapes on the writer's text must read
// back to a tree that writes the very same text.
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool AnswerByLength(const char* symbol)
{
	std::size_t n = 0;
	while (symbol[n])
		++n;
	return (n & 1) != 0;
}

void Append(void* context, const char* data, int length)
{
	static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}

std::string Write(const KeyValues* kv)
{
	std::string text;
	kv->WriteAsText(&Append, &text, 0, true);
	return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// An empty listener set: the reader's warnings are expected and would only slow the run down.
	LoggingSystem_PushLoggingState(false, true);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || size > (1 << 20))
		return 0;
	const uint8_t options = data[0];
	const bool escapes = (options & 1) != 0;
	const GetSymbolProc_t answer = (options & 2) ? &AnswerByLength : nullptr;
	const char* text = reinterpret_cast<const char*>(data + 1);
	const int length = static_cast<int>(size - 1);

	KeyValues* kv = new KeyValues("fuzz");
	kv->UsesEscapeSequences(escapes);
	if (kv->LoadFromText("fuzz.txt", text, length, answer))
	{
		KeyValues* copy = kv->MakeCopy();
		copy->MergeFrom(kv, KeyValues::MERGE_KV_UPDATE);
		if (KeyValues* first = copy->GetFirstSubKey())
			copy->ElideSubKey(first);
		copy->deleteThis();

		if (escapes)
		{
			const std::string written = Write(kv);
			KeyValues* again = new KeyValues("again");
			again->UsesEscapeSequences(true);
			if (!again->LoadFromText("again.txt", written.data(), static_cast<int>(written.size())))
				std::abort();
			if (Write(again) != written)
				std::abort();
			again->deleteThis();
		}
	}
	kv->deleteThis();
	return 0;
}
