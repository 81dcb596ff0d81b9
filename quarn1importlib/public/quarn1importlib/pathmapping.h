// Path mapping between the old and the new trees: the new file's name for an old file, letter case as stored on
// disk, and the record of renamed files.
#pragma once

#include <plinth0/platform.h>

class CBufferString;

// Old path absolute (with both ids) or relative; extension null keeps the old one. True when a name was produced.
bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, CBufferString& out);
// The same into a caller buffer; a result that does not fit is an error naming the path (false, buffer unchanged).
bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, char* out, int outSize);
// Relative old paths only; an absolute path is accepted only when it is out itself (normalised in place).
bool GenerateQuarn2Filename(const char* oldPath, const char* extension, char* out, int outSize);
bool GenerateQuarn2Filename(const char* oldPath, const char* extension, CBufferString& out);
// Absolute old path: the name as above, then its folder is created. False when no name was produced.
bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, char* out, int outSize);
bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, CBufferString& out);
// The naming rules of the new tree, applied in place; always true.
bool NormalizeQuarn2FileName(CBufferString& path, const char* extension);
// The path in the letter case stored on disk; false when it does not exist (on a customer machine: as given).
bool Z_DetermineCorrectFileCase(const char* path, CBufferString& out);
// Records in the name-remap tables an old file whose file name changed on the way to the new tree.
void StoreFileRemapping(const char* newFullPath, const char* oldFullPath);
// relative joined below root with sep; dot segments resolved. A relative path whose ".." parts would leave root
// is refused with a warning naming it (false, out unchanged).
bool JoinPathBelowRoot(const char* root, const char* relative, char sep, CBufferString& out);
