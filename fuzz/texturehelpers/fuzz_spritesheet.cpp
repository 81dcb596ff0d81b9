#include <quarn1importlib/spritesheet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Compiled sheets of any shape: reading stays within the bytes and the slot limit, and a sheet that reads always
// composes its make-sheet text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	std::vector<SheetSequence_t> slots;
	const SheetReadResult_t result = ReadSheetData(data, static_cast<int>(size), slots);
	if (slots.size() > static_cast<std::size_t>(SHEET_MAX_SLOTS))
		__builtin_trap();
	if (result == SHEET_READ_OK)
	{
		std::string text;
		ComposeMakeSheetText(slots, "sheet.tga", 256, 128, text);
		if (text.compare(0, 9, "packmode ") != 0)
			__builtin_trap();
	}
	return 0;
}
