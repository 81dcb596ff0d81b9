#include <quarn1importlib/materialkeys.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Texture-transform text of any shape: the result is either what the full form read or the defaults; nothing is
// read beyond the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 16))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	TextureTransform_t transform;
	transform.m_flRotation = 123.0f;
	ParseTextureTransform(text.c_str(), transform);
	if (text.find("center") == std::string::npos &&
	    (transform.m_flRotation != 0.0f || transform.m_Scale[0] != 1.0f || transform.m_Center[1] != 0.5f))
		__builtin_trap();
	return 0;
}
