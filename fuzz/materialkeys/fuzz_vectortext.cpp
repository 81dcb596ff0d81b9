#include <quarn1importlib/materialkeys.h>

#include <plinth0/keyvalues.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Vector text of any shape, as text and as a key: the count stays within 0 to 4, unread components are 0, a single
// number fills all four, and the key form gives the default for blank text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 16))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	float out[4];
	const int count = ParseVectorFromKeyValueString(text.c_str(), out);
	if (count < 0 || count > 4)
		__builtin_trap();
	const char* start = text.c_str();
	while (*start == ' ' || *start == '\t')
		++start;
	if (*start != '[' && *start != '{')
	{
		if (count != 4 || std::memcmp(&out[0], &out[1], sizeof(float)) != 0 ||
		    std::memcmp(&out[0], &out[3], sizeof(float)) != 0)
			__builtin_trap();
	}
	else if (count > 0)
	{
		for (int i = count; i < 4; ++i)
			if (out[i] != 0.0f)
				__builtin_trap();
	}

	KeyValues* material = new KeyValues("material");
	material->SetString("$v", text.c_str());
	const float fallback[4] = {7, 7, 7, 7};
	ParseVectorFromKeyValueString(out, material, "$v", fallback);
	if (text.find_first_not_of(" \t\r\n") == std::string::npos && text.find('\0') == std::string::npos &&
	    (out[0] != 7 || out[3] != 7))
		__builtin_trap();
	float color[4];
	GetMaterialKeyColor(material, "$v", fallback, color);
	material->deleteThis();
	return 0;
}
