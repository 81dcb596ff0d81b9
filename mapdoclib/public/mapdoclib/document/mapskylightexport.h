// The image-based lighting ("ibl") of the light export: the sky of the document's sky-light helper, scaled and
// tinted by the sky entity it names, and its bounce light.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>

class CMapDoc;
class CMapGameDataNode;
class CMapNode;
class KeyValues3;

// The entity helpers that carry the baked sky: answered by the entity helper library; with none installed the
// document has no sky-light helper and "ibl" stays empty.
class IMapBakeSkyHelpers
{
public:
	virtual bool HasSkyLightHelper(const CMapNode* entity) = 0;
	virtual bool HasAmbientOcclusionHelper(const CMapNode* entity) = 0;
	// The skybox helper of a sky entity: its tint, its lighting-only tint and its brightness; false without one.
	virtual bool GetSkyboxTint(const CMapNode* skyEntity, Vector* tint, Vector* lightingOnlyTint, float* brightness) = 0;

protected:
	~IMapBakeSkyHelpers() = default;
};

void SetMapBakeSkyHelpers(IMapBakeSkyHelpers* helpers);
IMapBakeSkyHelpers* GetMapBakeSkyHelpers();

// The first light entity of the document (in the light walk's order) that carries a sky-light helper, or null.
CMapNode* FindSkyLightEntity(const CMapDoc* doc);

// A colour key of an entity: "r g b" or "r g b a", bytes; missing parts keep the default's.
Color ReadEntityColorKey(const CMapGameDataNode* entity, const char* key, Color colour);

// A key of the sky-light helper's entity ("skyintensity", "brightnessscale", "skycolor", ...): its value, or, when the
// entity lacks the key, the setting the helper starts with for it (a sunlight minimum brightness of 32, colours of
// zero, the switches on, the scales 1).
float ReadSkyLightKeyFloat(const CMapGameDataNode* entity, const char* key);
bool ReadSkyLightKeyBool(const CMapGameDataNode* entity, const char* key);
Color ReadSkyLightKeyColor(const CMapGameDataNode* entity, const char* key);

// The sky image a sky-light helper bakes with: the texture it names ("skytexture"), scaled by its brightness and
// texture scale; when an entity of that name is in the helper's world, that sky entity's material ("skyname", or
// with bLightingOnly its "sky_lightingonly_name" when it has one), its tint and brightness, and its placement.
// False when the helper names no sky texture.
struct MapBakeSkyImage_t
{
	CUtlString m_Material;
	matrix3x4_t m_Transform;
	Vector m_vScale;
};
bool ResolveBakeSkyImage(const CMapGameDataNode* helper, float brightness, bool bLightingOnly, MapBakeSkyImage_t* out);

// The helper's uniform sky colour ("skycolor" by "skyintensity" and the brightness), linear.
Vector BakeSkyUniformColor(const CMapGameDataNode* helper, float brightness);

// Fills "ibl" (a table) from the sky-light entity; left empty when there is none.
void WriteImageBasedLighting(const CMapDoc* doc, KeyValues3* ibl);
