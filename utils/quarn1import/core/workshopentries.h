// How the workshop import judges the entries of a submitted archive: names that may not be unpacked, which tree an
// entry belongs to, and which entries are text.
#pragma once

// Why an entry name must not be unpacked (absolute, a drive letter, a ".." component with either separator, an
// empty name, a zero byte or a control character), or null when it may. nameLength counts every byte of the name.
const char* UnsafeWorkshopEntryReason(const char* name, int nameLength);

enum WorkshopPlacement_t
{
	WORKSHOP_PLACE_GAME,    // IMPORT_GAME: materials and compiled model and particle files
	WORKSHOP_PLACE_CONTENT, // IMPORT_CONTENT: every other entry in a folder
	WORKSHOP_PLACE_ROOT,    // the import root: entries without a folder
};
WorkshopPlacement_t PlaceWorkshopEntry(const char* name);

// Entries read and written with line-end conversion.
bool IsWorkshopTextEntry(const char* name);

// The item's class and name from the first compiled model's path ("models/items/<class>/<name>/..."); false when the
// path has no such segments.
bool ItemFromModelPath(const char* path, char* classOut, int classSize, char* nameOut, int nameSize);
