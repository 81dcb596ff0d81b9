// The import blacklist ("quarn1import_blacklist.txt") and the fixed rules that drop files the importer must never
// take.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <vector>

class KeyValues;
class CListedPath;
struct LoweredFileList_t;

// Loads the blacklist file from GAME into a new current tree and filters list (full paths) in place: the listed
// asset types, the automatic rules, and files without an extension. False when the file cannot be loaded.
// companion: one byte per file of list, kept in step with it (dropped with its file); a companion of another size is
// emptied instead. It holds the scan's marks of stored case: where a scan's listings show the paths, a file marked
// (not 0) is named as spelt as stored without asking them. lowered: given, it is handed the filtered list's paths lower-cased, entry for entry; when it comes
// in step with list (as the scan makes it), the filter starts from it instead of lowering the list itself.
// marks: given, the list is not closed up (for a step that closes ranks with a move of its own): marks gets one byte
// per entry, 1 for each file dropped, and companion and lowered stay in step with the list as it is.
bool LoadBlackList(CUtlVector<CUtlString>& list, std::vector<uint8>* companion = nullptr,
                   LoweredFileList_t* lowered = nullptr, std::vector<uint8>* marks = nullptr);
bool LoadBlackList(CUtlVector<CListedPath>& list, std::vector<uint8>* companion = nullptr,
                   LoweredFileList_t* lowered = nullptr, std::vector<uint8>* marks = nullptr);

// Makes tree (root "blacklist") the current tree; the previous one is freed. Null frees it.
void SetCurrentBlackList(KeyValues* tree);
KeyValues* GetCurrentBlackList();
void FreeBlackList();

// Filtering with the current tree, as LoadBlackList applies it after loading.
void ApplyBlackList(CUtlVector<CUtlString>& list, std::vector<uint8>* companion = nullptr,
                    LoweredFileList_t* lowered = nullptr, std::vector<uint8>* marks = nullptr);
void ApplyBlackList(CUtlVector<CListedPath>& list, std::vector<uint8>* companion = nullptr,
                    LoweredFileList_t* lowered = nullptr, std::vector<uint8>* marks = nullptr);
int BlacklistFilesOfAssetType(const char* assetType, CUtlVector<CUtlString>& list);
int AutoBlackListFiles(CUtlVector<CUtlString>& list);
int AutoBlackListMaterials(CUtlVector<CUtlString>& list, std::vector<uint8>* companion = nullptr);
bool IsFileBlacklisted(const char* path);
