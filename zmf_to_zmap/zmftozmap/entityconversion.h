// Key renames of old entity blocks: a row renames a key of one class (or of every class) wherever it occurs in the
// entity, its sub-blocks included.
#pragma once

class KeyValues;

struct EntityKeyRename_t
{
	const char* m_pszClassName; // null: every class
	const char* m_pszOldKey;
	const char* m_pszNewKey;
};

// Renames oldKey to newKey in the block and, recursively, its sub-blocks; a block that has both keys keeps both and
// the converter warns.
void RenameEntityKey(KeyValues* block, const char* oldKey, const char* newKey);
// Applies the first count rows whose class is none or the block's "classname" (letter case ignored).
void ApplyKeyRenameTable(KeyValues* block, const EntityKeyRename_t* table, int count);
// The rename rows every converted entity gets.
const EntityKeyRename_t* GetEntityKeyRenameTable(int* count);
