// The detail sprites of a compiled old map's detail lump (small camera-facing grass and plant cards), read for the
// terrain grass that replaces them, with the two optional bitmaps that steer the grass: a type bitmap (its first
// channel picks between two sets of atlas cells, its second scales the density) and a tint bitmap. Both bitmaps
// cover the world square [-worldSize/2, worldSize/2]².
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <memory>

struct ByteBitmap_t;
struct FloatBitMap_t;

// One sprite of the lump's dictionary: its rectangle in sprite units and its rectangle in the grass atlas.
struct DetailSpriteEntry_t
{
	float m_UpperLeft[2] = {0.0f, 0.0f};
	float m_LowerRight[2] = {0.0f, 0.0f};
	float m_TexUpperLeft[2] = {0.0f, 0.0f};
	float m_TexLowerRight[2] = {0.0f, 0.0f};
	// The atlas cell the texture rectangle's centre lies in.
	int32 m_nAtlasCell = 0;
};

// A placed sprite: where its card's centre stands, its dictionary entry and its scale.
struct DetailSpriteInstance_t
{
	Vector m_Position;
	int32 m_nEntry = 0;
	float m_flScale = 1.0f;
};

// Bytes of one dictionary entry and of one detail object in the lump.
constexpr int kDetailSpriteEntryBytes = 32;
constexpr int kDetailObjectBytes = 52;

// The cell of a texture rectangle with no number for its centre: far outside the atlas, so its sprite is dropped.
constexpr int32 kDetailNoAtlasCell = -2147483647 - 1;
// The atlas cell of a texture rectangle's centre (uc, vc): trunc(uc·4) − 4·trunc(vc·(−2.5)), held to the int32
// range; kDetailNoAtlasCell when a centre is NaN or infinite.
int32 DetailAtlasCell(double uc, double vc);

class CDetailGrassImporter
{
public:
	CDetailGrassImporter(float worldSize, float cellSize);
	~CDetailGrassImporter();
	CDetailGrassImporter(const CDetailGrassImporter&) = delete;
	CDetailGrassImporter& operator=(const CDetailGrassImporter&) = delete;

	// The bitmaps ReadDetailLump loads (an empty path: none).
	void SetBitmapPaths(const char* typePath, const char* tintPath);
	// Reads the dictionary and the sprite objects; true when at least one sprite instance was made. A lump whose
	// counts do not fit its bytes, or that holds detail models (whose entries are not known), is refused with a
	// warning; an object naming a dictionary entry the lump does not have is skipped.
	bool ReadDetailLump(const void* bytes, int length);

	// 2 × the type bitmap's second channel at p (bilinear), or 1 without a type bitmap.
	float CoverageAt(const Vector& p) const;
	// The instance's atlas cell, plus 8 where the type bitmap's first byte is above 25.
	int32 AtlasIndexOf(const DetailSpriteInstance_t& instance) const;
	// The tint bitmap's colour at p (0..1 each), or (1, 1, 1) without a tint bitmap.
	Vector TintAt(const Vector& p) const;

	const CUtlVector<DetailSpriteEntry_t>& GetSprites() const { return m_Sprites; }
	const CUtlVector<DetailSpriteInstance_t>& GetInstances() const { return m_Instances; }
	// All instances' positions: x and y snapped out to the grid of 8 units and whole cells, z widened by a cell.
	const Vector& GetBoundsMin() const { return m_BoundsMin; }
	const Vector& GetBoundsMax() const { return m_BoundsMax; }
	float GetCellSize() const { return m_flCellSize; }
	float GetWorldSize() const { return m_flWorldSize; }
	bool HasTypeBitmap() const { return m_pTypeBitmap != nullptr; }
	bool HasTintBitmap() const { return m_pTintBitmap != nullptr; }

private:
	void LoadBitmaps();
	// The bitmap coordinates (0..1 each) of a world position.
	void BitmapCoords(const Vector& p, float& u, float& v) const;
	float CoverageSample(const Vector& p) const;
	// The bytes of the texel at (u, v) of a loaded bitmap.
	static const uint8* TexelAt(const ByteBitmap_t& bitmap, float u, float v);
	// The placed sprite of one detail object; false when the type bitmap leaves no grass there.
	bool MakeSpriteInstance(const Vector& origin, int32 entry, float scale, DetailSpriteInstance_t& out) const;

	float m_flWorldSize;
	float m_flCellSize;
	CUtlVector<DetailSpriteEntry_t> m_Sprites;
	CUtlVector<DetailSpriteInstance_t> m_Instances;
	Vector m_BoundsMin;
	Vector m_BoundsMax;
	CUtlString m_TypeBitmapPath;
	CUtlString m_TintBitmapPath;
	std::unique_ptr<ByteBitmap_t> m_pTypeBitmap;
	std::unique_ptr<ByteBitmap_t> m_pTintBitmap;
	std::unique_ptr<FloatBitMap_t> m_pTypeSampler;
};
