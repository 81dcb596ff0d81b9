// What the game-data node's source files share among themselves.
#pragma once

#include <plinth0/utlstring.h>

class CGameDataClass;
class CMapGameDataNode;

// The class of the name in the active game configuration; null for an empty or unknown name.
CGameDataClass* FindGameDataClass(const char* name);
// "<node id> (<class> "<target name>")": how messages name an entity.
CUtlString DescribeEntity(const CMapGameDataNode* node);
// Whether an asset name from a key stays inside the game's trees (no "..", no absolute path, no drive); a refusal is
// logged naming the entity.
bool IsSafeAssetPath(const char* path, const CMapGameDataNode* node);
// The installed setter of editable-mesh override materials, or null.
using EditableMeshMaterialFn_t = void (*)(class CMapNode* editableMesh, const char* material);
EditableMeshMaterialFn_t GetEditableMeshMaterialFunction();
