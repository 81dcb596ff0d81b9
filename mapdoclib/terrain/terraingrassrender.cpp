// Grass tiles of a terrain: their layout over the terrain, dirty marking by changed regions, and the draw that
// samples each grass group of the terrain for the tile and hands it to the world renderer.
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassrender.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/startupregistrations.h>

#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

namespace
{
// Keeps a terrain's grass tiles laid out in the editor and draws them through an installed world
// renderer. CTerrainGrassTileSet owns one renderable per tile plus the shared list of groups; the
// tiles read both the groups and the terrain through the set, so they must not outlive it. Changes
// take one of three paths: a new layout through RebuildTiles, new groups through RefreshGroups, or
// a redraw of the tiles under changed regions. Each draw samples the groups afresh for its tile,
// so marking a tile dirty is enough to bring in new data.
IGrassTileWorldRenderer* s_pGrassTileWorldRenderer = nullptr;

// The tile column (or row) of a terrain-local coordinate: truncated toward zero, clamped onto the tiles; a NaN
// lands on the first.
int32 GrassTileOfCoordinate(float value, float extent, int32 count)
{
	// Moves the origin from the terrain's centre to its low edge before dividing. With 256-unit
	// tiles, an extent of 512 and two tiles, -100 gives 156 / 256 and so tile 0, while 300 gives
	// 2.17 and is clamped to tile 1.
	const float at = std::trunc((value + extent * 0.5f) / kTerrainGrassTileSize);
	if (!(at > 0.0f))
		return 0;
	return at >= float(count - 1) ? count - 1 : int32(at);
}

Vec2D<float> GrassTerrainSize(const CMapTerrain* terrain)
{
	const Vector scales = terrain->GetScales();
	return Vec2D<float>(scales.x, scales.y);
}
} // namespace

IGrassTileWorldRenderer* GetGrassTileWorldRenderer()
{
	return s_pGrassTileWorldRenderer;
}

// Stores the pointer without taking ownership. While it is null, tiles still sample their groups
// but create no scene objects.
void SetGrassTileWorldRenderer(IGrassTileWorldRenderer* renderer)
{
	s_pGrassTileWorldRenderer = renderer;
}

// Containers ---------------------------------------------------------------------------------------------------------

CTerrainGrassTileSceneObjectContainer::CTerrainGrassTileSceneObjectContainer(IGrassTileSceneObject* object,
	const matrix3x4_t& transform, int32 value)
	: m_pObject(object), m_Transform(transform), m_nValue(value)
{
}

// The container holds the reference that came from CreateGrassTileSceneObject and gives it back
// here.
CTerrainGrassTileSceneObjectContainer::~CTerrainGrassTileSceneObjectContainer()
{
	if (m_pObject)
		m_pObject->Release();
}

// Tile set -----------------------------------------------------------------------------------------------------------

CTerrainGrassTileSet::CTerrainGrassTileSet(CMapTerrain* terrain, CToolRenderableWorld* world)
	: m_pTerrain(terrain), m_pWorld(world)
{
	// The groups are built before the tiles, so a tile finds them ready when it draws.
	BuildGrassGroups(m_pTerrain, &m_Groups);
	RebuildTiles();
}

CTerrainGrassTileSet::~CTerrainGrassTileSet()
{
	DestroyTiles();
	m_Groups.Purge();
}

void CTerrainGrassTileSet::DestroyTiles()
{
	// Last to first; each tile's binding unbinds as it goes.
	for (int i = m_Tiles.Count() - 1; i >= 0; --i)
	{
		// The tile is unbound while it is still whole, and deleted after that.
		m_Tiles[i]->GetToolRenderable().Unbind();
		delete m_Tiles[i];
	}
	m_Tiles.RemoveAll();
	// Zero counts make MarkTilesInRegionsDirty return early while there are no tiles to index.
	m_nCountX = m_nCountY = 0;
}

// Regroups the features but keeps the tile layout, which depends on the terrain's size alone.
// Every tile is marked because a group can cover any of them.
void CTerrainGrassTileSet::RefreshGroups()
{
	BuildGrassGroups(m_pTerrain, &m_Groups);
	for (CTerrainGrassTileRenderable* tile : m_Tiles)
		tile->GetToolRenderable().MarkDirty(1);
}

// Lays the tiles out anew from the terrain's current size and leaves m_Groups as it is; a change
// of features needs RefreshGroups as well.
void CTerrainGrassTileSet::RebuildTiles()
{
	DestroyTiles();
	if (!m_pTerrain)
		return;
	const Vec2D<float> size = GrassTerrainSize(m_pTerrain);
	CUtlVector<Vec2D<float>> centres;
	ComputeGrassTileCenters(size, &centres);
	// Uses the same size as the centres above, so the counts describe exactly the tiles added
	// below and column + m_nCountX * row finds the right one.
	ComputeGrassTileCounts(size, &m_nCountX, &m_nCountY);
	m_Tiles.EnsureCapacity(centres.Count());
	for (const Vec2D<float>& centre : centres)
	{
		auto* tile = new CTerrainGrassTileRenderable(this, centre);
		m_Tiles.AddToTail(tile);
		tile->GetToolRenderable().Bind(tile, m_pWorld);
	}
}

void CTerrainGrassTileSet::MarkTilesInRegionsDirty(const CUtlVector<TerrainRegion_t>* regions)
{
	if (!regions || !m_pTerrain || m_nCountX <= 0 || m_nCountY <= 0)
		return;
	const Vec2D<float> size = GrassTerrainSize(m_pTerrain);
	for (const TerrainRegion_t& region : *regions)
	{
		// Both ends are clamped and inclusive, so a region that lies within one tile marks that
		// tile, and one beyond the terrain's edge marks the nearest border tiles.
		const int32 firstColumn = GrassTileOfCoordinate(region.m_vMins.x, size.x, m_nCountX);
		const int32 lastColumn = GrassTileOfCoordinate(region.m_vMaxs.x, size.x, m_nCountX);
		const int32 firstRow = GrassTileOfCoordinate(region.m_vMins.y, size.y, m_nCountY);
		const int32 lastRow = GrassTileOfCoordinate(region.m_vMaxs.y, size.y, m_nCountY);
		for (int32 row = firstRow; row <= lastRow; ++row)
			for (int32 column = firstColumn; column <= lastColumn; ++column)
			{
				const int32 index = column + m_nCountX * row;
				if (index < m_Tiles.Count())
					m_Tiles[index]->GetToolRenderable().MarkDirty(1);
			}
	}
}

// Tiles --------------------------------------------------------------------------------------------------------------

void CTerrainGrassTileRenderable::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind)
{
	// The tile adds no item of its own but passes the request on to the terrain.
	if (m_pSet && m_pSet->GetTerrain())
		m_pSet->GetTerrain()->GatherRenderItems(items, view, updateKind);
}

void CTerrainGrassTileRenderable::Render(CToolRenderContext* context)
{
	if (!context || context->IsOrthographicView() || !GetEditorOptions().GetShowGrass())
		return;
	CMapTerrain* terrain = m_pSet ? m_pSet->GetTerrain() : nullptr;
	if (!terrain)
		return;

	Vec2D<float> points[kTerrainGrassTileSamples];
	// The points are in the terrain's own space and serve every group below, so the density, tint
	// and height samples of a tile line up.
	ComputeGrassTileSamplePoints(m_vCentre, points, kTerrainGrassTileSamples);
	matrix3x4_t local;
	terrain->GetLocalMatrix(local);
	CRenderContextPtr renderContext(0, GetConnectedRenderDevice(), nullptr, "CTerrainGrassTileRenderable::Render(538): ");
	IGrassTileWorldRenderer* renderer = GetGrassTileWorldRenderer();

	for (const TerrainGrassGroup_t& group : m_pSet->GetGroups())
	{
		const int features = std::clamp(group.m_nCount, 0, kTerrainGrassGroupMaxFeatures);
		// One reference per slot for the length of the draw.
		CMaterialHandle slots[kTerrainGrassGroupMaxFeatures];
		for (int k = 0; k < features; ++k)
			slots[k].Set(GetTerrainGrassMaterial(group.m_pFeatures[k]));

		uint8 density[4 * kTerrainGrassTileSamples];
		// Density comes first because a group without any on this tile needs no tint, heights or
		// scene object.
		if (!group.SampleDensity(points, kTerrainGrassTileSamples, density, sizeof(density)))
			continue;
		uint8 tint[4 * kTerrainGrassTileSamples];
		// The draw takes four bytes per sample, with the fourth set to 255, whereas the export
		// asks for three.
		group.SampleTint(points, kTerrainGrassTileSamples, 4, tint, sizeof(tint));
		uint16 heights[kTerrainGrassTileSamples];
		const float base = group.SampleHeights(points, kTerrainGrassTileSamples, heights, kTerrainGrassTileSamples);

		// The tile sits at its centre on the first sample's height; the draw does not shift groups apart.
		matrix3x4_t tile = local;
		tile.SetColumn(3, Matrix3x4TransformPoint(local, Vector(m_vCentre.x, m_vCentre.y, base)));
		matrix3x4_t drawing = tile;
		// The view's top transform is applied on the left, after the terrain's own, so the grass
		// follows any transform the context has stacked up.
		if (const matrix3x4_t* top = &context->GetTopTransform())
			ConcatMatrices3x4(*top, tile, drawing);

		if (!renderer)
			continue;
		const ResourceHandle_t materials[kTerrainGrassGroupMaxFeatures] = {slots[0].Get(), slots[1].Get(),
			slots[2].Get(), slots[3].Get()};
		IGrassTileSceneObject* object =
			renderer->CreateGrassTileSceneObject(materials, drawing, context->GetSceneWorld(), 0, true);
		if (!object)
			continue;
		// From here on the container answers for releasing the object, so it must not be released
		// again in this method.
		context->AddSceneObjectContainer(new CTerrainGrassTileSceneObjectContainer(object, drawing, 1));

		// Without a render context the arrays cannot be written; the object stays empty.
		if (IRenderContext* upload = renderContext.Get())
		{
			object->SetDensity(upload, kTerrainGrassTileSamples, density);
			object->SetHeights(upload, kTerrainGrassTileSamples, heights);
			// The normals come from a shared table rather than from sampling; they are the same
			// for every tile and group.
			object->SetNormals(upload, kTerrainGrassTileSamples, GetGrassInstanceStreamTable());
			object->SetTint(upload, kTerrainGrassTileSamples, tint);
		}
		if (context->IsPickingEnabled())
			object->SetRenderLayer(kGrassPickingRenderLayer);
	}

	// Submits once for the whole tile, after the uploads of all its groups have been recorded.
	if (renderContext.Get())
		renderContext->Submit();
}

// The terrain's tile set ---------------------------------------------------------------------------------------------

void CMapTerrain::CreateGrassTileSet()
{
	// Does nothing when a set exists. The set keeps the world found here for later rebuilds, so
	// moving to another world takes DestroyGrassTileSet first and then this call.
	if (!m_pGrassTileSet)
		m_pGrassTileSet = new CTerrainGrassTileSet(this, GetToolRenderable().GetWorld());
}

void CMapTerrain::DestroyGrassTileSet()
{
	delete m_pGrassTileSet;
	m_pGrassTileSet = nullptr;
}

void CMapTerrain::RebuildGrassTiles()
{
	if (m_pGrassTileSet)
		m_pGrassTileSet->RebuildTiles();
}

void CMapTerrain::RefreshGrassGroups()
{
	if (m_pGrassTileSet)
		m_pGrassTileSet->RefreshGroups();
}
