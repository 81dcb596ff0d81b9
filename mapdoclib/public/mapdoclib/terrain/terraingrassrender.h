// Grass of a terrain in the editor, drawn tile by tile: one render binding per 256 x 256 tile, so that a layer edit
// redraws only the tiles it touches. Each draw samples the terrain's grass groups for the tile and hands every
// non-empty group to the world renderer as one grass scene object.
#pragma once

#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

class CMapTerrain;
class CToolRenderableWorld;
class IRenderContext;
class ISceneWorld;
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

// The world renderer's face for grass tiles.
class IGrassTileWorldRenderer
{
public:
	// Null when the renderer makes none. materials holds four slots, empty ones null; the scene world is the one of
	// the scene view being drawn.
	virtual IGrassTileSceneObject* CreateGrassTileSceneObject(const ResourceHandle_t* materials,
		const matrix3x4_t& transform, ISceneWorld* scene, int32 flags, bool dynamic) = 0;

protected:
	~IGrassTileWorldRenderer() = default;
};

// The installed world renderer; null (the default) draws no grass.
IGrassTileWorldRenderer* GetGrassTileWorldRenderer();
void SetGrassTileWorldRenderer(IGrassTileWorldRenderer* renderer);

// The tool render layer picked grass is drawn in.
constexpr int32 kGrassPickingRenderLayer = 5;

// One scene object handed to a tool render context's binding, which owns it; it releases the object when released.
class CTerrainGrassTileSceneObjectContainer : public IToolSceneObjectContainer
{
public:
	CTerrainGrassTileSceneObjectContainer(IGrassTileSceneObject* object, const matrix3x4_t& transform, int32 value);
	virtual ~CTerrainGrassTileSceneObjectContainer();
	CTerrainGrassTileSceneObjectContainer(const CTerrainGrassTileSceneObjectContainer&) = delete;
	CTerrainGrassTileSceneObjectContainer& operator=(const CTerrainGrassTileSceneObjectContainer&) = delete;

	// Grass is not picked through its container, and it is placed once when drawn.
	void HitTest(CHitTestContext* /*context*/, bool /*cullBackFaces*/) override {}
	void UpdateTransform(const matrix3x4_t& /*transform*/) override {}
	void Release() override { delete this; }

	IGrassTileSceneObject* GetSceneObject() const { return m_pObject; }
	const matrix3x4_t& GetTransform() const { return m_Transform; }
	int32 GetValue() const { return m_nValue; }

private:
	IGrassTileSceneObject* m_pObject;
	matrix3x4_t m_Transform;
	int32 m_nValue;
};

class CTerrainGrassTileSet;

class CTerrainGrassTileRenderable final : public IToolRenderCallbacks
{
public:
	CTerrainGrassTileRenderable(CTerrainGrassTileSet* set, const Vec2D<float>& centre) : m_pSet(set), m_vCentre(centre)
	{
	}

	// Asks the terrain for its items: a grass tile collects what the terrain node collects.
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override;
	void Render(CToolRenderContext* context) override;

	const Vec2D<float>& GetCentre() const { return m_vCentre; }
	CToolRenderable& GetToolRenderable() { return m_Renderable; }

private:
	CTerrainGrassTileSet* m_pSet;
	Vec2D<float> m_vCentre;
	CToolRenderable m_Renderable;
};

// Owned by the terrain node while it is registered with a document. world is what the tiles' renderables bind to
// (may be null: the tiles then stay unbound).
class CTerrainGrassTileSet
{
public:
	CTerrainGrassTileSet(CMapTerrain* terrain, CToolRenderableWorld* world);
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
	CToolRenderableWorld* m_pWorld;
	CUtlVector<TerrainGrassGroup_t> m_Groups;
	// Held by pointer: each tile's binding cannot move.
	CUtlVector<CTerrainGrassTileRenderable*> m_Tiles;
	int32 m_nCountX = 0;
	int32 m_nCountY = 0;
};
