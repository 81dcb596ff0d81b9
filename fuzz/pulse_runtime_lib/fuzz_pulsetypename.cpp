// Arbitrary text parsed as a Pulse full type. A type that parses writes a text that parses to an equal type with
// the same hash; its copy is equal too. Nothing may recurse without bound, whatever the nesting.
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	CPulseValueFullType type;
	if (!type.ParseTypeName(text.c_str()))
	{
		if (type.IsValid())
			std::abort(); // a failed parse leaves the invalid type
		return 0;
	}
	if (type.GetNestingDepth() > PULSE_MAX_TYPE_NESTING)
		std::abort();
	CBufferString written;
	type.GetTypeName(written);
	CPulseValueFullType again;
	if (type.IsValid() && (!again.ParseTypeName(written.Get()) || !(again == type) || again.Hash() != type.Hash()))
		std::abort();
	const CPulseValueFullType copy(type);
	if (!(copy == type))
		std::abort();
	CBufferString friendly;
	type.GetFriendlyName(friendly);
	return 0;
}
