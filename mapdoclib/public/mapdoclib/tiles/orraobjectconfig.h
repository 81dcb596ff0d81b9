// Props, trees and plants of the layered tile grid: what an object slot asks of its tile sets, derived from the
// ground around its sample point.
#pragma once

#include <mapdoclib/tiles/orratilegridrecords.h>
#include <plinth0/utlvector.h>

class CMapOrraTileGrid;
struct TilePropertyPair_t;

// Object kinds, by the first non-zero of prop, tree and plant type.
enum OrraObjectKind_t : int
{
	ORRA_OBJECT_NONE = -1,
	ORRA_OBJECT_PROP = 0,
	ORRA_OBJECT_TREE = 1,
	ORRA_OBJECT_PLANT = 2,
};

// Answers of the object chooser.
enum OrraObjectChoice_t : int
{
	ORRA_OBJECT_CHOICE_NOTHING = 0,
	ORRA_OBJECT_CHOICE_CHOSEN = 1,
	ORRA_OBJECT_CHOICE_HIDE = 2,
	ORRA_OBJECT_CHOICE_NO_CANDIDATE = 3,
};

// Object rotation and pitch come in steps of 1/144 of a full turn and of a quarter turn.
constexpr float kOrraObjectAngleSteps = 144.0f;

struct TileObjectConfiguration_t
{
	int32 m_nPlacedNodeId = -1;
	OrraObject_t m_ObjectRecord;
	bool m_bUneven = false;
	bool m_bOnPath = false;
	bool m_bWater = false;
	bool m_bOpenGround = false;
};

OrraObjectKind_t GetOrraObjectKind(const OrraObject_t& object);
// The pairs an object tile must match: the type name, and the size of a tree or the water of a plant.
void BuildObjectPropertyPairs(const CMapOrraTileGrid* grid, const TileObjectConfiguration_t& configuration, int kind,
	CUtlVector<TilePropertyPair_t>* pairs);
