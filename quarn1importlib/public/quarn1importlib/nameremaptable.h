// Name remap tables: old particle-system names (and renamed files) mapped to the new files that hold them.
#pragma once

#include <plinth0/platform.h>

class KeyValues;

#define QUARN1IMPORT_NAME_REMAP_TABLE_FILE "quarn1import_name_remap_table.txt"
#define QUARN1IMPORT_ECONITEMS_REMAP_TABLE_FILE "quarn1import_econitems_name_remap_table.txt"

KeyValues* CreateEmptyNameRemapTable();
KeyValues* CreateEmptyEconItemsRemapTable();
bool LoadNameRemapTables(const char* pathID);
bool LoadBaseModNameRemapTable(const char* pathID);
void AddRemapEntry(const char* type, const char* oldName, const char* newPath, bool writeNow);
void ReplaceRemapEntry(const char* type, const char* oldName, const char* newPathOfEntry, const char* replacement,
                       bool writeNow);
bool LookupEconItemsRemap(const char* pathOrFolder, const char* type, const char* oldName, char* out, uint32 outSize);
int NameRemapTable_LookupGeneral(const char* type, const char* oldName, char* out, uint32 outSize, bool verbose);
bool NameRemapTable_LookupParticleSystem(const char* pathOrFolder, const char* type, const char* oldName, char* out,
                                         uint32 outSize);
void WriteNameRemapTables();
void FreeNameRemapTables();

// The tables as they stand (null when absent), for the rebuild of the particle tables and for tests.
KeyValues* GetModNameRemapTable();
KeyValues* GetBaseModNameRemapTable();
KeyValues* GetEconItemsNameRemapTable();
bool AreNameRemapTablesDirty();
