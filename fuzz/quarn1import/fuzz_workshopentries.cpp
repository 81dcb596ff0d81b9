// Entry names of a workshop submission as the import judges them before unpacking: a name it lets through, with
// either separator, stays inside the folder it is unpacked into; an entry placed at the import root has no folder;
// the item's class and name taken from a model path are single non-empty segments that fit their buffers.
#include "workshopentries.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	const std::string name(reinterpret_cast<const char*>(data), size);
	const char* reason = UnsafeWorkshopEntryReason(name.c_str(), int(name.size()));
	if (reason)
		return 0;
	if (std::memchr(name.data(), 0, name.size()))
		std::abort();
	std::string slashed = name;
	for (char& c : slashed)
		c = c == '\\' ? '/' : c;
	const std::filesystem::path joined = (std::filesystem::path("/import/root") / slashed).lexically_normal();
	if (joined.string().rfind("/import/root/", 0) != 0)
		std::abort();
	if (PlaceWorkshopEntry(name.c_str()) == WORKSHOP_PLACE_ROOT && slashed.find('/') != std::string::npos)
		std::abort();
	(void)IsWorkshopTextEntry(name.c_str());
	char itemClass[8];
	char itemName[8];
	std::memset(itemClass, 'x', sizeof(itemClass));
	std::memset(itemName, 'x', sizeof(itemName));
	if (ItemFromModelPath(slashed.c_str(), itemClass, int(sizeof(itemClass)), itemName, int(sizeof(itemName))))
	{
		if (!std::memchr(itemClass, 0, sizeof(itemClass)) || !std::memchr(itemName, 0, sizeof(itemName)))
			std::abort();
		if (!itemClass[0] || !itemName[0] || std::strpbrk(itemClass, "/\\") || std::strpbrk(itemName, "/\\"))
			std::abort();
	}
	return 0;
}
