// One walk of a path node's key list for every key the export reads of it.
#include "pathnodekeys.h"

#include <datamodel/dmattribute.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/paths/mappath.h>
#include <plinth0/color.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
struct PathNodeKeyName_t
{
	uint32 m_nBit;
	const char* m_pszName;
	const char* PathNodeKeys_t::*m_pValue;
};
const PathNodeKeyName_t s_PathNodeKeyNames[] = {
    {PATH_NODE_KEY_NAME, "node_name", &PathNodeKeys_t::m_pName},
    {PATH_NODE_KEY_TINT, "color_tint", &PathNodeKeys_t::m_pTint},
    {PATH_NODE_KEY_RADIUS_SCALE, "radius_scale", &PathNodeKeys_t::m_pRadiusScale},
};

// The walk stops after this many attributes and asks the node for the keys still missing: from about here on the
// node keeps a look-up table of its keys, which beats passing the rest of a long list.
constexpr int kPathNodeKeyWalkLimit = 12;

// name equals key with letter case ignored, as the node's key look-up compares (Z_stricmp_fast, ASCII letters only);
// key is spelt in lower case. Inline: most names differ in their first letter.
inline bool SameKeyName(const char* name, const char* key)
{
	for (; *key; ++name, ++key)
	{
		if (Z_ToLowerAscii(*name) != *key)
			return false;
	}
	return *name == '\0';
}

// The key row a name can only be, by its first letter (the three names start with different letters); null for none.
inline const PathNodeKeyName_t* KeyRowOfFirstLetter(char first)
{
	switch (Z_ToLowerAscii(first))
	{
	case 'n':
		return &s_PathNodeKeyNames[0];
	case 'c':
		return &s_PathNodeKeyNames[1];
	case 'r':
		return &s_PathNodeKeyNames[2];
	default:
		return nullptr;
	}
}
} // namespace

namespace
{
// One node's walk: where it is in the node's key list and what it still looks for.
struct PathNodeKeyWalk_t
{
	const CMapPathNode* m_pNode;
	const CDmAttribute* m_pAttribute;
	uint32 m_nMissing;
	int m_nPassed;
};

// One step of a walk: the attribute at the cursor, then the cursor moves on. False when the walk is over (nothing
// missing, the list passed, or the rest left to the node's own look-up).
bool StepPathNodeKeyWalk(PathNodeKeyWalk_t& walk, PathNodeKeys_t& keys)
{
	const CDmAttribute* attribute = walk.m_pAttribute;
	if (!attribute || !walk.m_nMissing)
		return false;
	if (++walk.m_nPassed > kPathNodeKeyWalkLimit)
	{
		for (const PathNodeKeyName_t& key : s_PathNodeKeyNames)
		{
			if (walk.m_nMissing & key.m_nBit)
				keys.*key.m_pValue = walk.m_pNode->GetKeyValue(key.m_pszName);
		}
		walk.m_nMissing = 0;
		return false;
	}
	// The first attribute of each name in list order answers, as the node's own look-up gives it.
	const char* name = attribute->GetName();
	const PathNodeKeyName_t* key = name ? KeyRowOfFirstLetter(*name) : nullptr;
	if (key && (walk.m_nMissing & key->m_nBit) && SameKeyName(name, key->m_pszName))
	{
		keys.*key->m_pValue = attribute->GetStringValue();
		walk.m_nMissing &= ~key->m_nBit;
	}
	walk.m_pAttribute = attribute->NextAttribute();
	return walk.m_pAttribute && walk.m_nMissing;
}

// The nodes of one batch walk side by side, one attribute of each per round: the lists lie apart in memory, and the
// reads of one round do not wait on each other, where one list after another waits on every attribute in turn.
constexpr int kPathNodeKeyBatch = 16;
} // namespace

void ReadPathNodeKeysOfNodes(const CMapPathNode* const* nodes, int count, uint32 wanted, PathNodeKeys_t* out)
{
	for (int first = 0; first < count; first += kPathNodeKeyBatch)
	{
		const int n = count - first < kPathNodeKeyBatch ? count - first : kPathNodeKeyBatch;
		PathNodeKeyWalk_t walks[kPathNodeKeyBatch];
		int active = 0;
		int order[kPathNodeKeyBatch];
		for (int i = 0; i < n; ++i)
		{
			out[first + i] = PathNodeKeys_t();
			const CMapPathNode* node = nodes[first + i];
			const CEditGameClassProps* props = node ? node->GetProperties() : nullptr;
			walks[i] = PathNodeKeyWalk_t{node, props ? props->FirstAttribute() : nullptr, wanted, 0};
			if (walks[i].m_pAttribute && wanted)
				order[active++] = i;
		}
		while (active > 0)
		{
			int still = 0;
			for (int a = 0; a < active; ++a)
			{
				const int i = order[a];
				if (StepPathNodeKeyWalk(walks[i], out[first + i]))
					order[still++] = i;
			}
			active = still;
		}
	}
}

void PrefetchPathNodeKeyLists(const CMapPathNode* const* nodes, int count)
{
	for (int i = 0; i < count; ++i)
	{
		const CEditGameClassProps* props = nodes[i] ? nodes[i]->GetProperties() : nullptr;
		if (const CDmAttribute* first = props ? props->FirstAttribute() : nullptr)
		{
			// An element's attributes are mostly taken from the pool one after another, and the list starts with the
			// newest: the older ones lie just below the first in memory. Their lines are asked for as well (a hint
			// only: a list laid out otherwise walks as before).
			const uintptr_t at = reinterpret_cast<uintptr_t>(first);
			__builtin_prefetch(first);
			__builtin_prefetch(reinterpret_cast<const void*>(at - 64));
			__builtin_prefetch(reinterpret_cast<const void*>(at - 128));
		}
	}
}

PathNodeKeys_t ReadPathNodeKeys(const CMapPathNode* node, uint32 wanted)
{
	PathNodeKeys_t keys;
	ReadPathNodeKeysOfNodes(&node, 1, wanted, &keys);
	return keys;
}

void PathNodeRenderColor(const PathNodeKeys_t& keys, Color* out)
{
	// The node's colour reading (GetKeyValueColor of "color_tint", opaque white without the key) on the text found:
	// "%d %d %d", components not read left 0, each taken modulo 256.
	if (!keys.m_pTint)
	{
		*out = Color(255, 255, 255, 255);
		return;
	}
	int rgb[3] = {0, 0, 0};
	Z_sscanf(keys.m_pTint, "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
	*out = Color(uint8(rgb[0] & 0xFF), uint8(rgb[1] & 0xFF), uint8(rgb[2] & 0xFF), 255);
}

float PathNodeRadiusScale(const PathNodeKeys_t& keys)
{
	const char* text = keys.m_pRadiusScale;
	if (!text)
		return 0.0f;
	// Most scales are a plain whole number ("1"): up to seven digits and nothing else is exactly that integer as a
	// float (below 2^24), as the full parse gives it, without its set-up.
	int value = 0;
	int digits = 0;
	for (; digits < 8 && text[digits] >= '0' && text[digits] <= '9'; ++digits)
		value = value * 10 + (text[digits] - '0');
	if (digits > 0 && digits < 8 && text[digits] == '\0')
		return float(value);
	return Z_atofloat32(text);
}

float PathNodeUsableRadiusScale(const PathNodeKeys_t& keys)
{
	const float scale = PathNodeRadiusScale(keys);
	if (!std::isfinite(scale))
		return 0.0f;
	return std::clamp(scale, -kMaxPathNodeRadiusScale, kMaxPathNodeRadiusScale);
}
