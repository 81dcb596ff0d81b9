// The grass terrain builder over the document's terrain nodes: a CMapTerrain with world-height and paintable layers
// and grass features below it, the features' inputs wired to the layers' outputs.
#pragma once

#include <zmftozmap/grassterrain.h>

#include <datamodel/dmhandles.h>


class CMapNode;
class CMapTerrain;
class CMapTerrainElement;
class CMapTerrainGrass;

class CGrassTerrainNodeBuilder final : public IGrassTerrainBuilder
{
public:
	// A new terrain node added to the document's world; earlier nodes of this builder are left as they are.
	bool CreateTerrain(CMapDoc* doc, const Vector& origin, const Vector& size) override;
	bool AddWorldHeightLayer(const char* name, bool onlyMeshes) override;
	bool AddPaintableLayer(const char* name, int width, int height, int floatsPerSample) override;
	int AddGrass(const char* material) override;
	bool ConnectGrassInput(int grass, const char* input, const char* layer, const char* output) override;
	bool SetLayerValues(const char* layer, const float* values, int count) override;

	// The node made last, or null (also once the document has removed it).
	CMapTerrain* GetTerrain() const;
	// A layer or feature directly below the terrain, by its display name; null when there is none.
	CMapTerrainElement* FindElement(const char* name) const;
	CMapTerrainGrass* GetGrass(int grass) const;

private:
	// Creates an element of a terrain class under the terrain, named name.
	CMapTerrainElement* AddElement(CMapNode* (*create)(DmFileHandle_t, const char*, const char*, int), const char* name);

	CMapDoc* m_pDoc = nullptr;
	// Handles, not pointers: the document may delete the nodes while the builder lives.
	DmElementHandle_t m_hTerrain = DMELEMENT_HANDLE_INVALID;
	CUtlVector<DmElementHandle_t> m_Grass;
};
