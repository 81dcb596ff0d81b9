// Tile matching and choice: the configuration a cell or face asks for, the candidates (tile, rotation, mirrored)
// that fit it, and the choosers that take one of them by weight, keep the current one or step through the list.
#pragma once

#include <mapdoclib/tiles/tilepropertyset.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapTile;

// One property of a configuration: its nine component values and the property's component and target flags.
struct TilePropertyQuery_t
{
	const char* m_pszName = nullptr;
	const char* m_pszValues[TILE_COMPONENT_COUNT] = {};
	int32 m_nComponentTypeFlags = 0;
	int32 m_nTargetTypeFlags = 0;
};

// What a cell or face asks for, in its own frame.
struct TileFaceConfiguration_t
{
	int32 m_nRotation = 0;
	bool m_bMirrored = false;
	CUtlVector<TilePropertyQuery_t> m_Queries;
};

// In a candidate, this rotation means the tile fits at every rotation.
constexpr int32 kTileRotationAny = 5;

struct TileCandidate_t
{
	CMapTile* m_pTile = nullptr;
	// 0-3, or kTileRotationAny.
	int32 m_nRotation = -1;
	bool m_bMirrored = false;
};

struct TilePropertyPair_t
{
	TilePropertyPair_t() = default;
	// Either text may be null (left empty).
	TilePropertyPair_t(const char* property, const char* value)
	{
		if (property)
			m_Property = property;
		if (value)
			m_Value = value;
	}
	CUtlString m_Property;
	CUtlString m_Value;
};

// Pick modes of the choosers.
enum TilePickMode_t : int32
{
	TILE_PICK_FIRST = 0,
	TILE_PICK_RANDOM_OTHER = 1,
	TILE_PICK_KEEP_CURRENT = 2,
	TILE_PICK_NEXT = 3,
	TILE_PICK_PREVIOUS = 4,
};

// The tile component compared with configuration component i at rotation 0-3, mirrored or not; -1 outside.
int32 GetRotatedTileComponent(int32 component, int32 rotation, bool mirrored);

// Whether a stored tile value t agrees with a configuration value v: t missing, either beginning with "*", t being
// "~" and a value other than v, or t equal to v (all without regard to case).
bool TileValueAgrees(const char* tileValue, const char* configurationValue);

// The chooser: index of the chosen candidate, or -1.
int32 ChooseTileCandidate(const TileCandidate_t* candidates, const float* weights, int32 count, int32 pickMode,
	float chance, const TileCandidate_t& current);
// Weights from the candidates' tiles' "probability", chance 1; the empty candidate when nothing is chosen.
TileCandidate_t ChooseTileByProbability(const TileCandidate_t* candidates, int32 count, int32 pickMode,
	const TileCandidate_t& current);
// The same over the candidates' tiles' node ids, the current one named by node id.
TileCandidate_t ChooseTileByProbabilityAndId(const TileCandidate_t* candidates, int32 count, int32 pickMode,
	int32 currentNodeId);
// The chooser over ids: the current entry is the first id equal to currentId.
int32 PickIdIndex(const int32* ids, const float* weights, int32 count, int32 pickMode, float chance, int32 currentId);
