// Writers of the small binary inputs of the map conversion's prop and detail-grass stages: a compiled map's detail
// lump, an old studio model header, and a tiny layered image for the grass bitmaps.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <vector>

namespace bsptest
{
struct DetailSpriteDesc_t
{
	float m_UpperLeft[2] = {-8.0f, 16.0f};
	float m_LowerRight[2] = {8.0f, 0.0f};
	float m_TexUpperLeft[2] = {0.0f, 0.0f};
	float m_TexLowerRight[2] = {0.25f, 0.25f};
};

struct DetailObjectDesc_t
{
	float m_Origin[3] = {0.0f, 0.0f, 0.0f};
	uint16 m_nSprite = 0;
	uint8 m_nKind = 1;
	float m_flScale = 1.0f;
};

// A sprite of the default card with the given texture rectangle; an object of a kind at a place.
DetailSpriteDesc_t DetailSpriteWithTexture(float u0, float v0, float u1, float v1);
DetailObjectDesc_t DetailObjectAt(float x, float y, float z = 0.0f, uint16 sprite = 0, uint8 kind = 1,
	float scale = 1.0f);

// The detail lump: model count, sprite dictionary, detail objects. Counts are written as given unless overridden.
class CDetailLumpWriter
{
public:
	CDetailLumpWriter& SetModelCount(int32 count);
	// Writes this sprite or object count in place of the real one (for lumps that lie).
	CDetailLumpWriter& OverrideSpriteCount(int32 count);
	CDetailLumpWriter& OverrideObjectCount(int32 count);
	CDetailLumpWriter& AddSprite(const DetailSpriteDesc_t& sprite);
	CDetailLumpWriter& AddObject(const DetailObjectDesc_t& object);
	std::string Build() const;

private:
	int32 m_nModelCount = 0;
	bool m_bOverrideSprites = false;
	int32 m_nSpriteCount = 0;
	bool m_bOverrideObjects = false;
	int32 m_nObjectCount = 0;
	std::vector<DetailSpriteDesc_t> m_Sprites;
	std::vector<DetailObjectDesc_t> m_Objects;
};

// An old studio model header of the given size (at least 404 bytes) with its ident, version, name, hull and the
// offsets of its key-value text and secondary header; text and full name are placed behind the header.
struct OldModelDesc_t
{
	const char* m_pIdent = "IDST";
	int32 m_nVersion = 48;
	std::string m_Name = "props/crate.mdl";
	float m_HullMin[3] = {-5.0f, -5.0f, -5.0f};
	float m_HullMax[3] = {5.0f, 5.0f, 5.0f};
	// Empty: no text (offset and size 0).
	std::string m_KeyValues;
	// Empty: no secondary header.
	std::string m_FullName;
};
std::string BuildOldModel(const OldModelDesc_t& desc);
// Overwrites the 32-bit value at offset of a built model (for headers that lie).
void PatchOldModelInt(std::string& model, int offset, int32 value);

// A layered image of width × height texels, 8-bit RGB, uncompressed; rgb holds width × height × 3 bytes.
std::string BuildTinyLayeredImage(int width, int height, const std::vector<uint8>& rgb);

// Writes bytes to a file (seed writers); false when it cannot.
bool WriteBytesFile(const std::string& path, const std::string& bytes);
} // namespace bsptest
