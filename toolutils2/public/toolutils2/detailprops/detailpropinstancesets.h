// The drawing side of the detail props: the instances of all objects merged into sets in world space (one set per
// model, material-group token and fade sizes, rotations packed into 32 bits), each set split into spatial tiles of
// at most 2048 instances with exact bounds, so the renderer can cull the tiles separately and every tile is one
// contiguous run of the set's arrays.
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CModel;
struct ToolResource_t;

inline constexpr int32 kDetailPropTileMaxInstances = 2048;

struct DetailPropModelInstanceSet_t
{
	ToolResource_t* m_hModel = nullptr; // not counted: the object holding the point list keeps it
	const CModel* m_pModel = nullptr;   // the model's data (null when not loaded), read by the tile job
	uint32 m_nMaterialGroupToken = 0;    // 0 for an empty material group
	float m_flStartFadeSize = 0.0f;
	float m_flEndFadeSize = 0.0f;
	// Parallel, world space; in tile order once the tiles are computed.
	CUtlVector<Vector> m_Positions;
	CUtlVector<uint32> m_Rotations;
	CUtlVector<float> m_Scales;
	CUtlVector<uint32> m_Words;
};

// The point-list values that created a set; the first point list's shadow flag applies to the whole set.
struct DetailPropModelInstanceSetKey_t
{
	CUtlString m_ModelName;
	CUtlString m_MaterialGroup;
	float m_flStartFadeSize = 0.0f;
	float m_flEndFadeSize = 0.0f;
	bool m_bCastStaticShadows = false;
};

struct DetailPropTile_t
{
	int32 m_nFirst = 0;
	int32 m_nEnd = 0; // one past the last instance
	Vector m_vMins;
	Vector m_vMaxs;
};

struct DetailPropBounds_t
{
	Vector m_vMins;
	Vector m_vMaxs;
};

// One tile job: one set, its world bounds and its tiles.
struct ComputeModelTilesJob_t
{
	DetailPropModelInstanceSet_t* m_pSet = nullptr;
	DetailPropBounds_t* m_pBounds = nullptr;
	CUtlVector<DetailPropTile_t>* m_pTiles = nullptr;
};

// x in bits 0-10, y in 11-20, z in 21-30 (each mapped from [-1, 1]), bit 31 set when w < 0. A component that is
// not a number packs as 0.
uint32 PackDetailPropRotation(const Quaternion& q);
// w comes back from the length of (x, y, z); a vector of length 1 or more is normalised and w is 0.
Quaternion UnpackDetailPropRotation(uint32 packed);

// Splits the job's set into tiles and reorders its arrays into tile order; a set without instances is left alone.
void ComputeModelTiles(ComputeModelTilesJob_t& job);
