// The image-based lighting ("ibl") of the light export: the sky of the document's sky-light helper, scaled and
// tinted by the sky entity it names, and its bounce light.
#pragma once

#include <mathlib/vector.h>

class CMapDoc;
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

// Fills "ibl" (a table) from the sky-light entity; left empty when there is none.
void WriteImageBasedLighting(const CMapDoc* doc, KeyValues3* ibl);
