// A generated workshop item: a wearable (class "hero", item "axe") packed as a stored zip archive, with a few files
// the import converts and, for the rest, the item's own compiled parts in folders of 256 and icons that pass through
// unchanged, all in one folder, so that both the number of folders and the size of one folder grow with the item.
#pragma once

#include <string>

struct WorkshopItem_t
{
	std::string m_Bytes;       // the archive
	int m_nEntries = 0;        // entries in it, the manifest included
	int m_nConverted = 0;      // entries a converter turns into a new file
	int m_nPassThrough = 0;    // entries copied into the new archive as they are (the manifest included)
};

// entries: at least 16 and at most 65,535 (the archive format's limit).
WorkshopItem_t MakeWorkshopItem(int entries);

// The converters a workshop import of such an item needs: compiled models and materials become a new file of the
// same relative name in the first EXPORT_CONTENT folder. Installed as the import driver's lookup.
void UseWorkshopItemConverters();
void DropWorkshopItemConverters();
