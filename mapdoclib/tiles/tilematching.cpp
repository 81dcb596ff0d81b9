// Tile matching: which stored component answers a configuration component at a rotation (a table), the agreement
// of a stored value with an asked one, the property and configuration tests of tiles, and the choosers that take one
// candidate by weight, keep the current one or step through the list.
#include <mapdoclib/tiles/tilematching.h>

#include <mapdoclib/tiles/maptile.h>
#include <plinth0/strtools_text.h>
#include <plinth0/uniformrandomstream.h>

#include <cmath>
#include <vector>

namespace
{
// s_RotatedComponents[component][mirrored][rotation]: the tile component compared with the configuration's.
// Unmirrored, corner k shows the tile's corner (k - r) mod 4 and edge k its edge (k - r) mod 4; mirrored, corner k
// shows corner (1 - k + r) mod 4 and edge k edge (r - k) mod 4.
// clang-format off
const int8 s_RotatedComponents[TILE_COMPONENT_COUNT][2][4] = {
	{{0, 0, 0, 0}, {0, 0, 0, 0}}, // tile
	{{1, 4, 3, 2}, {2, 3, 4, 1}}, // corner0
	{{2, 1, 4, 3}, {1, 2, 3, 4}}, // corner1
	{{3, 2, 1, 4}, {4, 1, 2, 3}}, // corner2
	{{4, 3, 2, 1}, {3, 4, 1, 2}}, // corner3
	{{5, 8, 7, 6}, {5, 6, 7, 8}}, // edge0
	{{6, 5, 8, 7}, {8, 5, 6, 7}}, // edge1
	{{7, 6, 5, 8}, {7, 8, 5, 6}}, // edge2
	{{8, 7, 6, 5}, {6, 7, 8, 5}}, // edge3
};
// clang-format on

// A weight as the draw counts it. Weights come from stored "probability" values; one that is not a number, infinite
// or negative (the panel stores negatives as 0) weighs nothing, where it made the total useless and the draw reach
// no entry, so that every choice among its candidates came out empty.
float UsableTileWeight(float weight)
{
	return std::isfinite(weight) && weight > 0.0f ? weight : 0.0f;
}

// The shared part of both choosers once the current entry is known (-1 for none).
int32 ChooseIndex(const float* weights, int32 count, int32 pickMode, float chance, int32 current)
{
	if (count <= 0)
		return -1;
	switch (pickMode)
	{
	case TILE_PICK_KEEP_CURRENT:
		if (current != -1)
			return current;
		break;
	case TILE_PICK_RANDOM_OTHER:
		break;
	case TILE_PICK_NEXT:
		return current != -1 ? (current + 1) % count : 0;
	case TILE_PICK_PREVIOUS:
		return current != -1 ? (current + count - 1) % count : 0;
	default:
		return 0;
	}

	const int32 fallback = -1;
	const float roll = RandomFloat(0.0f, 1.0f);
	if (chance < roll)
		return fallback;
	if (count == 1)
		return 0;
	if (!weights)
	{
		if (current == -1)
			return RandomInt(0, count - 1);
		// Every other entry equally likely: a draw that lands on the current one stands for entry 0.
		const int32 drawn = RandomInt(1, count - 1);
		return drawn == current ? 0 : drawn;
	}
	float total = 0.0f;
	for (int32 i = 0; i < count; ++i)
	{
		if (i != current)
			total += UsableTileWeight(weights[i]);
	}
	const float target = RandomFloat(0.0f, total);
	float running = 0.0f;
	for (int32 i = 0; i < count; ++i)
	{
		if (i == current)
			continue;
		running += UsableTileWeight(weights[i]);
		if (running >= target)
			return i;
	}
	return fallback;
}

bool SameCandidateAsCurrent(const TileCandidate_t& candidate, const TileCandidate_t& current)
{
	return candidate.m_pTile == current.m_pTile && candidate.m_bMirrored == current.m_bMirrored &&
		(candidate.m_nRotation == kTileRotationAny || candidate.m_nRotation == current.m_nRotation);
}

// Up to 32 weights live on the stack; longer lists allocate.
class CCandidateWeights
{
public:
	CCandidateWeights(const TileCandidate_t* candidates, int32 count)
	{
		float* out = m_Scratch;
		if (count > kScratch)
		{
			m_Heap.resize(count);
			out = m_Heap.data();
		}
		for (int32 i = 0; i < count; ++i)
			out[i] = candidates[i].m_pTile ? candidates[i].m_pTile->GetProbability() : 0.0f;
		m_pWeights = out;
	}
	const float* Get() const { return m_pWeights; }

private:
	static constexpr int32 kScratch = 32;
	float m_Scratch[kScratch];
	std::vector<float> m_Heap;
	const float* m_pWeights = nullptr;
};
} // namespace

int32 GetRotatedTileComponent(int32 component, int32 rotation, bool mirrored)
{
	if (component < 0 || component >= TILE_COMPONENT_COUNT || static_cast<uint32>(rotation) > 3u)
		return -1;
	return s_RotatedComponents[component][mirrored ? 1 : 0][rotation];
}

bool TileValueAgrees(const char* tileValue, const char* configurationValue)
{
	const char* v = configurationValue ? configurationValue : "";
	if (!tileValue || !tileValue[0] || tileValue[0] == '*' || v[0] == '*')
		return true;
	if (tileValue[0] == '~')
		return Z_stricmp_fast(tileValue + 1, v) != 0;
	return Z_stricmp_fast(tileValue, v) == 0;
}

bool CTilePropertySet::MatchesProperty(int32 rotation, bool mirrored, const char* property, int32 componentMask,
	const char* const values[TILE_COMPONENT_COUNT]) const
{
	if (static_cast<uint32>(rotation) > 3u)
		return false;
	const char* stored[TILE_COMPONENT_COUNT];
	if (!GetValues(property, stored))
		return false;
	for (int32 i = 0; i < TILE_COMPONENT_COUNT; ++i)
	{
		if (!(componentMask & GetTileComponentInfo(i)->m_nKindBit))
			continue;
		if (!TileValueAgrees(stored[GetRotatedTileComponent(i, rotation, mirrored)], values[i]))
			return false;
	}
	return true;
}

// Tiles ------------------------------------------------------------------------------------------------------------------

bool CMapTile::MatchesProperty(int32 rotation, bool mirrored, const char* property, int32 componentMask,
	const char* const values[TILE_COMPONENT_COUNT]) const
{
	return m_PropertySet.MatchesProperty(rotation, mirrored, property, componentMask, values);
}

bool CMapTile::MatchesConfiguration(const TileFaceConfiguration_t& configuration) const
{
	for (const TilePropertyQuery_t& query : configuration.m_Queries)
	{
		if (!(query.m_nTargetTypeFlags & TILE_PROPERTY_TARGET_TILE))
			continue;
		if (!MatchesProperty(configuration.m_nRotation, configuration.m_bMirrored, query.m_pszName,
				query.m_nComponentTypeFlags, query.m_pszValues))
			return false;
	}
	return true;
}

bool CMapTile::MatchesTileValues(const CUtlVector<TilePropertyPair_t>& pairs) const
{
	for (const TilePropertyPair_t& pair : pairs)
	{
		const char* value = m_PropertySet.GetValue(pair.m_Property.Get(), TILE_COMPONENT_TILE);
		if (!value)
			return false;
		if (value[0] != '*' && Z_stricmp_fast(value, pair.m_Value.Get()) != 0)
			return false;
	}
	return true;
}

// Choosers ------------------------------------------------------------------------------------------------------------------

int32 ChooseTileCandidate(const TileCandidate_t* candidates, const float* weights, int32 count, int32 pickMode,
	float chance, const TileCandidate_t& current)
{
	if (count <= 0 || !candidates)
		return -1;
	int32 found = -1;
	for (int32 i = 0; i < count; ++i)
	{
		if (SameCandidateAsCurrent(candidates[i], current))
		{
			found = i;
			break;
		}
	}
	return ChooseIndex(weights, count, pickMode, chance, found);
}

int32 PickIdIndex(const int32* ids, const float* weights, int32 count, int32 pickMode, float chance, int32 currentId)
{
	if (count <= 0 || !ids)
		return -1;
	int32 current = -1;
	for (int32 i = 0; i < count; ++i)
	{
		if (ids[i] == currentId)
		{
			current = i;
			break;
		}
	}
	return ChooseIndex(weights, count, pickMode, chance, current);
}

TileCandidate_t ChooseTileByProbability(const TileCandidate_t* candidates, int32 count, int32 pickMode,
	const TileCandidate_t& current)
{
	if (count <= 0 || !candidates)
		return TileCandidate_t{};
	const CCandidateWeights weights(candidates, count);
	const int32 chosen = ChooseTileCandidate(candidates, weights.Get(), count, pickMode, 1.0f, current);
	return chosen >= 0 ? candidates[chosen] : TileCandidate_t{};
}

TileCandidate_t ChooseTileByProbabilityAndId(const TileCandidate_t* candidates, int32 count, int32 pickMode,
	int32 currentNodeId)
{
	if (count <= 0 || !candidates)
		return TileCandidate_t{};
	const CCandidateWeights weights(candidates, count);
	std::vector<int32> ids(count);
	for (int32 i = 0; i < count; ++i)
		ids[i] = candidates[i].m_pTile ? candidates[i].m_pTile->GetNodeID() : 0;
	const int32 chosen = PickIdIndex(ids.data(), weights.Get(), count, pickMode, 1.0f, currentNodeId);
	return chosen >= 0 ? candidates[chosen] : TileCandidate_t{};
}
