// The text rules of a prefab's target map path: the stored form, the check before a load, the compile key that names
// the map, and the entity-name prefix of a collapse.
#pragma once

#include <plinth0/utlstring.h>

// Forward slashes, no leading slashes, no space, tab, CR or LF at either end.
CUtlString NormalizePrefabMapPath(const char* path);
// The path relative to the "CONTENT" search path when the file system can express it so (the input otherwise), with
// forward slashes. Nothing else is trimmed: an absolute path that lies outside the content tree stays absolute.
CUtlString MakePrefabMapPathContentRelative(const char* path);
// The form a prefab stores: the content-relative path, then normalised.
CUtlString MakeStoredPrefabMapPath(const char* path);
// A content-relative path that a prefab may hand to the map file manager: not empty, not absolute (leading slash),
// no drive prefix ("c:"), no ".." component. Map files come from outside: anything else could read outside the tree.
bool IsLoadablePrefabMapPath(const char* relativePath);
// The file-name part of a path (after the last slash of either kind).
const char* GetPrefabMapFileName(const char* path);
// The "targetMapName" compile key: forward slashes, a leading "maps/" (or else "/maps/") skipped, the extension of
// the last component dropped.
CUtlString MakePrefabTargetMapName(const char* path);
// The entity-name prefix of a collapse. handedDown comes from an enclosing prefab's collapse; with name fix-up on, a
// target-name prefix replaces it, otherwise the prefab's own unique id (the last of its id path) is appended to it.
// An empty id path leaves the handed-down prefix as it is.
CUtlString MakePrefabFixupPrefix(const char* handedDown, bool fixupEntityNames, bool useTargetNameAsPrefix,
	const char* targetName, const int* idPath, int idCount);
