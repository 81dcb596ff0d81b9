// The export of a document's lights as KeyValues3 for the light baker: one table per light with its projective
// description, path-trace flags and baked-shadow slot, and the image-based lighting of the sky.
#pragma once

#include <mathlib/barnlight.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>

class CMapDoc;
class CMapNode;
class CMapInstancePath;
class KeyValues3;

// Path-trace flag bits.
enum MapLightExportFlags_t : uint32
{
	MAP_LIGHT_EXPORT_BAKED = 0x1,
	MAP_LIGHT_EXPORT_DIRECT = 0x2,
	MAP_LIGHT_EXPORT_INDIRECT = 0x4,
	MAP_LIGHT_EXPORT_SHADOWS = 0x8,
};

// What the light description of one light entity tells the export.
struct MapLightExportDesc_t
{
	BarnLight_t m_Barn{};
	// The light type (GetLightType).
	int32 m_nKind = 0;
	bool m_bCastsShadows = false;
	bool m_bBaked = false;
	float m_flIntensityMultiplier = 1.0f;
	int32 m_nBakedShadowIndex = -1;
	bool m_bHasIlluminationVolume = false;
	Quaternion m_qVolumeOrientation{};
	Vector m_vVolumeCenter{};
	Vector m_vVolumeExtent{};
};

// Makes the descriptions of light entities (the entity light helpers); none is installed until they exist.
class IMapLightDescriptionBuilder
{
public:
	// False when the entity seen through path has no light description.
	virtual bool BuildLightDescription(CMapNode* entity, const CMapInstancePath& path, MapLightExportDesc_t* out) = 0;
	// The texture name of a cookie index, "" when the resource has no name.
	virtual const char* GetCookieName(int32 cookie) = 0;

protected:
	~IMapLightDescriptionBuilder() = default;
};

void SetMapLightDescriptionBuilder(IMapLightDescriptionBuilder* builder);
IMapLightDescriptionBuilder* GetMapLightDescriptionBuilder();

// The document's light walk: each light the builder describes, with its path-trace flags. A disabled light of
// kind 1 is skipped, one of kind 3 loses its baked part; a baked light whose intensity multiplier is not 1 comes
// first as a baked copy with the scaled colour. With bakeAll false, direct and indirect bits are set on point and
// spot lights. Nothing without a builder.
using MapLightVisitor_t = void (*)(void* context, const MapLightExportDesc_t& desc, uint32 flags);
void WalkDocumentLights(const CMapDoc* doc, bool bakeAll, MapLightVisitor_t visit, void* context);

// Writes "ibl" and "lights" into table; false without a document or a world in it. With bakeAll false, direct
// and indirect bits are set on point and spot lights.
bool ExportLightsKV3(const CMapDoc* doc, KeyValues3* table, bool bakeAll);
