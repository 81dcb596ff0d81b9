// The keys a path reads of each of its nodes when it exports (name, tint, radius scale), found in one walk of the
// node's key list instead of one look-up per key: each look-up reads the same few cold attributes again.
#pragma once

#include <plinth0/platform.h>

class CMapPathNode;
class Color;

enum PathNodeKeyMask_t : uint32
{
	PATH_NODE_KEY_NAME = 1u << 0,         // "node_name"
	PATH_NODE_KEY_TINT = 1u << 1,         // "color_tint"
	PATH_NODE_KEY_RADIUS_SCALE = 1u << 2, // "radius_scale"
};

// The raw text of each key asked for (null where the node has no such key), as GetKeyValue answers it.
struct PathNodeKeys_t
{
	const char* m_pName = nullptr;
	const char* m_pTint = nullptr;
	const char* m_pRadiusScale = nullptr;
};

// The export's per-node scratch lists stay on the stack up to this many nodes (most paths have a handful).
constexpr int kPathNodesOnStack = 16;

// The keys in wanted (a PathNodeKeyMask_t set) of the node.
PathNodeKeys_t ReadPathNodeKeys(const CMapPathNode* node, uint32 wanted);
// The same for count nodes into out[0 .. count - 1]; the nodes' lists are walked side by side.
void ReadPathNodeKeysOfNodes(const CMapPathNode* const* nodes, int count, uint32 wanted, PathNodeKeys_t* out);

// Asks for the head of each node's key list ahead of a walk, so that work done in between hides the wait for it.
void PrefetchPathNodeKeyLists(const CMapPathNode* const* nodes, int count);

// The node's render colour from its tint text, as CMapPathNode::GetRenderColor reads it (opaque white without one).
void PathNodeRenderColor(const PathNodeKeys_t& keys, Color* out);

// The radius scale as GetKeyValueFloat reads it, 0 for a node without the key.
float PathNodeRadiusScale(const PathNodeKeys_t& keys);

// The largest radius scale a node gives its tube: no tube is a million times its cable's radius.
inline constexpr float kMaxPathNodeRadiusScale = 1e6f;

// The radius scale that the tube, its samples and the compile keys use: one that is no finite number ("nan", or too
// large for a float) reads as an absent key, and a finite one is held within the bound above, so that the tube's
// sizes and their squares (face normals, welds, bounds) stay numbers at the largest cable radius.
float PathNodeUsableRadiusScale(const PathNodeKeys_t& keys);
