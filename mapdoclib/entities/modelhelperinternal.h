// What the model helper's units share: the owner seen as a game-data node and its class, the resource-name checks
// of names taken from keys, and the resource lookup with a loading scope.
#pragma once

#include <toolrenderutils/toolservices.h>

class CMapNode;
class CMapGameDataNode;
class CGameDataClass;
class CResourceNameTyped;
class ISequenceModelResolver;

// Null unless the node is a game-data node.
CMapGameDataNode* ModelHelperGameDataNode(CMapNode* node);
inline bool ModelHelperIsGameDataOwner(CMapNode* node)
{
	return ModelHelperGameDataNode(node) != nullptr;
}
// A key's text, "" when the entity has no such key.
const char* ModelHelperKeyText(const CMapGameDataNode* entity, const char* key);
// The game-data class of the node's class name in the active game configuration, or null.
const CGameDataClass* ModelHelperGameClass(CMapNode* node);
// True for a name with a ".." component, an absolute path or a drive prefix.
bool IsUnsafeResourcePath(const char* name);
// The typed name of a key's value; false (a warning naming the entity for an unsafe name) when it is not usable.
bool MakeTypedResourceName(CMapNode* owner, const char* name, const char* extension, CResourceNameTyped& out);
// Looks the resource up without loading; when absent, failed or not loaded, again with loading inside a scope of that
// name. Null when it cannot be had.
ToolResourceHandle_t FindLoadedResource(const CResourceNameTyped& name, const char* scope);
// The sequence list's source of models when no other is installed: "zmdl" names through the tool resource system,
// an entity's model through its first model helper.
ISequenceModelResolver& GetModelSequenceResolver();
