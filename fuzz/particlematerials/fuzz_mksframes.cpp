#include <quarn1importlib/particlematerials.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Make-sheet text of any shape: every frame name is non-empty, blank-free and fits in a line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	std::vector<std::string> frames;
	ReadMakeSheetFrames(reinterpret_cast<const char*>(data), static_cast<int>(size), frames);
	for (const std::string& frame : frames)
	{
		if (frame.empty() || frame.size() > 1023)
			__builtin_trap();
		for (char c : frame)
			if (c == ' ' || c == '\t' || c == '\n' || c == '\0')
				__builtin_trap();
	}
	return 0;
}
