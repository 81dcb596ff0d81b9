// Grass of a terrain in the editor, drawn tile by tile: one render binding per 256 x 256 tile, so that a layer edit
// redraws only the tiles it touches. Each draw samples the terrain's grass groups for the tile and hands every
// non-empty group to the world renderer as one grass scene object.
#pragma once

#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolrender.h>

class CMapTerrain;
class IRenderContext;
struct TerrainRegion_t;

// A grass tile of the world renderer: grass cards from four materials and four per-sample arrays.
class IGrassTileSceneObject
{
public:
	// count samples each: 4 density bytes, one half-float height relative to the tile origin, a 4-byte normal and 4
	// tint bytes per sample. The context is the render context the tile is drawn through.
	virtual void SetDensity(IRenderContext* context, int count, const uint8* density) = 0;
	virtual void SetHeights(IRenderContext* context, int count, const uint16* heights) = 0;
	virtual void SetNormals(IRenderContext* context, int count, const uint32* normals) = 0;
	virtual void SetTint(IRenderContext* context, int count, const uint8* tint) = 0;
	virtual void SetRenderLayer(int32 layer) = 0;
	// The scene object is done with; the world renderer frees it.
	virtual void Release() = 0;

protected:
	~IGrassTileSceneObject() = default;
};

// The world renderer's face for grass tiles. The tool render context has no scene of its own here, so the context
// stands for the scene it draws into.
class IGrassTileWorldRenderer
{
public:
	// Null when the renderer makes none. materials holds four slots, empty ones null.
	virtual IGrassTileSceneObject* CreateGrassTileSceneObject(const ResourceHandle_t* materials,
		const matrix3x4_t& transform, CToolRenderContext* scene, int32 flags, bool dynamic) = 0;

protected:
	~IGrassTileWorldRenderer() = default;
};

// The installed world renderer; null (the default) draws no grass.
IGrassTileWorldRenderer* GetGrassTileWorldRenderer();
void SetGrassTileWorldRenderer(IGrassTileWorldRenderer* renderer);

// The tool render layer picked grass is drawn in.
constexpr int32 kGrassPickingRenderLayer = 5;

// One scene object handed to a tool render context; it releases the object when destroyed.
class CGrassTileSceneObjectContainer
{
public:
	CGrassTileSceneObjectContainer(IGrassTileSceneObject* object, const matrix3x4_t& transform, int32 value);
	~CGrassTileSceneObjectContainer();
	CGrassTileSceneObjectContainer(const CGrassTileSceneObjectContainer&) = delete;
	CGrassTileSceneObjectContainer& operator=(const CGrassTileSceneObjectContainer&) = delete;

	IGrassTileSceneObject* GetSceneObject() const { return m_pObject; }
	const matrix3x4_t& GetTransform() const { return m_Transform; }
	int32 GetValue() const { return m_nValue; }

private:
	IGrassTileSceneObject* m_pObject;
	matrix3x4_t m_Transform;
	int32 m_nValue;
};

// The grass containers a context was given, in order (null when none). Without a GPU renderer the context's
// containers live here; clearing frees them with their scene objects.
const CUtlVector<CGrassTileSceneObjectContainer*>* GetGrassTileSceneObjects(const CToolRenderContext* context);
void ClearGrassTileSceneObjects(const CToolRenderContext* context);

class CTerrainGrassTileSet;

class CTerrainGrassTileRenderable final : public IToolRenderCallbacks
{
public:
	CTerrainGrassTileRenderable(CTerrainGrassTileSet* set, const Vec2D<float>& centre) : m_pSet(set), m_vCentre(centre)
	{
	}

	// Asks the terrain for its items: a grass tile collects what the terrain node collects.
	void GatherRenderItems(void* renderList, const CToolViewContext* view, int pass) override;
	void Render(void* callbackContext, CToolRenderContext* context) override;

	const Vec2D<float>& GetCentre() const { return m_vCentre; }
	CRenderableBinding& GetBinding() { return m_Binding; }

private:
	CTerrainGrassTileSet* m_pSet;
	Vec2D<float> m_vCentre;
	CRenderableBinding m_Binding;
};

// Owned by the terrain node while it is registered with a document. bindingContext is what the tiles' render
// bindings register with (may be null: the tiles then stay unbound).
class CTerrainGrassTileSet
{
public:
	CTerrainGrassTileSet(CMapTerrain* terrain, CToolRenderContext* bindingContext);
	~CTerrainGrassTileSet();
	CTerrainGrassTileSet(const CTerrainGrassTileSet&) = delete;
	CTerrainGrassTileSet& operator=(const CTerrainGrassTileSet&) = delete;

	// Groups built again from the terrain's grass features; every tile marked dirty.
	void RefreshGroups();
	// Tiles made anew for the terrain's current size.
	void RebuildTiles();
	// Marks the tiles the terrain-local regions touch (z ignored; edges clamp onto the tiles).
	void MarkTilesInRegionsDirty(const CUtlVector<TerrainRegion_t>* regions);

	CMapTerrain* GetTerrain() const { return m_pTerrain; }
	// The groups as of the last refresh.
	CUtlVector<TerrainGrassGroup_t>& GetGroups() { return m_Groups; }
	int GetTileCount() const { return m_Tiles.Count(); }
	CTerrainGrassTileRenderable& GetTile(int index) { return *m_Tiles[index]; }

private:
	void DestroyTiles();

	CMapTerrain* m_pTerrain;
	CToolRenderContext* m_pBindingContext;
	CUtlVector<TerrainGrassGroup_t> m_Groups;
	// Held by pointer: each tile's binding cannot move.
	CUtlVector<CTerrainGrassTileRenderable*> m_Tiles;
	int32 m_nCountX = 0;
	int32 m_nCountY = 0;
};
