/*
 * Judges archive entry names by their text alone, without touching a file. The workshop import
 * runs the name check over every entry and stops at the first reason returned, before it asks
 * where an entry goes or whether it is text. The functions share no state.
 */
#include "workshopentries.h"

#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstring>

namespace
{
bool HasExtension(const char* name, const char* const* extensions)
{
	const char* extension = Z_GetFileExtension(name);
	if (!extension)
		return false;
	for (const char* const* e = extensions; *e; ++e)
	{
		if (Z_stricmp_fast(extension, *e) == 0)
			return true;
	}
	return false;
}

// Copies the path segment starting at text up to the next separator; false when there is none or it does not fit.
bool CopySegment(const char* text, char* out, int size)
{
	const char* end = text;
	while (*end && *end != '/' && *end != '\\')
		++end;
	const int length = static_cast<int>(end - text);
	// The terminating zero needs a place too: a size of 4 takes at most 3 characters.
	if (length == 0 || length >= size)
		return false;
	std::memcpy(out, text, static_cast<size_t>(length));
	out[length] = 0;
	return true;
}
} // namespace

const char* UnsafeWorkshopEntryReason(const char* name, int nameLength)
{
	if (!name || nameLength <= 0 || !name[0])
		return "has an empty name";
	for (int i = 0; i < nameLength; ++i)
	{
		// Where char is signed, bytes from 0x80 up would be negative and count as control
		// characters.
		const unsigned char c = static_cast<unsigned char>(name[i]);
		// The loops below stop at the first zero, so text behind one would go unchecked.
		if (c == 0)
			return "holds a zero byte";
		if (c < 0x20 || c == 0x7F)
			return "holds a control character";
	}
	if (name[0] == '/' || name[0] == '\\')
		return "is an absolute path";
	if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':')
		return "names a drive";
	// A ".." component, with either separator.
	for (const char* at = name; *at;)
	{
		const char* end = at;
		while (*end && *end != '/' && *end != '\\')
			++end;
		// "a/../b" is refused, while "a..b" and "..." pass.
		if (end - at == 2 && at[0] == '.' && at[1] == '.')
			return "climbs out of its folder with \"..\"";
		at = *end ? end + 1 : end;
	}
	return nullptr;
}

WorkshopPlacement_t PlaceWorkshopEntry(const char* name)
{
	static const char* const kGameExtensions[] = {"mdl", "zvd", "vtx", "cloth", "pcf", nullptr};
	// Tested before the folder rule, so "x.mdl" without a folder still goes to the game tree.
	if (std::strstr(name, "materials\\") || std::strstr(name, "materials/") || HasExtension(name, kGameExtensions))
		return WORKSHOP_PLACE_GAME;
	if (std::strchr(name, '/') || std::strchr(name, '\\'))
		return WORKSHOP_PLACE_CONTENT;
	return WORKSHOP_PLACE_ROOT;
}

bool IsWorkshopTextEntry(const char* name)
{
	static const char* const kTextExtensions[] = {"zmt", "txt", "cloth", "qc", nullptr};
	return HasExtension(name, kTextExtensions);
}

bool ItemFromModelPath(const char* path, char* classOut, int classSize, char* nameOut, int nameSize)
{
	const char* at = Z_stristr_fast(path, "models/items/");
	if (!at)
		return false;
	at += std::strlen("models/items/");
	if (!CopySegment(at, classOut, classSize))
		return false;
	// "models/items/axe/blade/x.mdl" gives "axe", then "blade"; classOut stays filled even when
	// the name fails.
	at += std::strlen(classOut);
	if (*at != '/' && *at != '\\')
		return false;
	return CopySegment(at + 1, nameOut, nameSize);
}
