// Grass tiles of a terrain: their layout over the terrain, dirty marking by changed regions, and the draw that
// samples each grass group of the terrain for the tile and hands it to the world renderer.
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassrender.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/startupregistrations.h>

#include <appframework/interfaces.h>
#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
IGrassTileWorldRenderer* s_pGrassTileWorldRenderer = nullptr;

// The containers each tool render context was given (the context itself keeps bare pointers).
struct GrassContextContainers_t
{
	const CToolRenderContext* m_pContext = nullptr;
	CUtlVector<CGrassTileSceneObjectContainer*> m_Containers;
};

std::mutex& GrassContainerMutex()
{
	static std::mutex s_Mutex;
	return s_Mutex;
}

CUtlVector<GrassContextContainers_t*>& GrassContainerLists()
{
	static CUtlVector<GrassContextContainers_t*> s_Lists;
	return s_Lists;
}

GrassContextContainers_t* FindGrassContainers(const CToolRenderContext* context, bool create)
{
	for (GrassContextContainers_t* entry : GrassContainerLists())
		if (entry->m_pContext == context)
			return entry;
	if (!create)
		return nullptr;
	auto* entry = new GrassContextContainers_t;
	entry->m_pContext = context;
	GrassContainerLists().AddToTail(entry);
	return entry;
}

// The tile column (or row) of a terrain-local coordinate: truncated toward zero, clamped onto the tiles; a NaN
// lands on the first.
int32 GrassTileOfCoordinate(float value, float extent, int32 count)
{
	const float at = std::trunc((value + extent * 0.5f) / kTerrainGrassTileSize);
	if (!(at > 0.0f))
		return 0;
	return at >= float(count - 1) ? count - 1 : int32(at);
}

IRenderDevice* GrassConnectedRenderDevice()
{
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	return slot ? static_cast<IRenderDevice*>(*slot) : nullptr;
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

void SetGrassTileWorldRenderer(IGrassTileWorldRenderer* renderer)
{
	s_pGrassTileWorldRenderer = renderer;
}

// Containers ---------------------------------------------------------------------------------------------------------

CGrassTileSceneObjectContainer::CGrassTileSceneObjectContainer(IGrassTileSceneObject* object,
	const matrix3x4_t& transform, int32 value)
	: m_pObject(object), m_Transform(transform), m_nValue(value)
{
}

CGrassTileSceneObjectContainer::~CGrassTileSceneObjectContainer()
{
	if (m_pObject)
		m_pObject->Release();
}

const CUtlVector<CGrassTileSceneObjectContainer*>* GetGrassTileSceneObjects(const CToolRenderContext* context)
{
	std::lock_guard<std::mutex> lock(GrassContainerMutex());
	GrassContextContainers_t* entry = FindGrassContainers(context, false);
	return entry ? &entry->m_Containers : nullptr;
}

void ClearGrassTileSceneObjects(const CToolRenderContext* context)
{
	GrassContextContainers_t* found = nullptr;
	{
		std::lock_guard<std::mutex> lock(GrassContainerMutex());
		CUtlVector<GrassContextContainers_t*>& lists = GrassContainerLists();
		for (int i = 0; i < lists.Count(); ++i)
		{
			if (lists[i]->m_pContext == context)
			{
				found = lists[i];
				lists.Remove(i);
				break;
			}
		}
	}
	if (!found)
		return;
	for (CGrassTileSceneObjectContainer* container : found->m_Containers)
		delete container;
	delete found;
}

// Tile set -----------------------------------------------------------------------------------------------------------

CTerrainGrassTileSet::CTerrainGrassTileSet(CMapTerrain* terrain, CToolRenderContext* bindingContext)
	: m_pTerrain(terrain), m_pBindingContext(bindingContext)
{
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
		m_Tiles[i]->GetBinding().Unbind();
		delete m_Tiles[i];
	}
	m_Tiles.RemoveAll();
	m_nCountX = m_nCountY = 0;
}

void CTerrainGrassTileSet::RefreshGroups()
{
	BuildGrassGroups(m_pTerrain, &m_Groups);
	for (CTerrainGrassTileRenderable* tile : m_Tiles)
		tile->GetBinding().MarkDirty(1);
}

void CTerrainGrassTileSet::RebuildTiles()
{
	DestroyTiles();
	if (!m_pTerrain)
		return;
	const Vec2D<float> size = GrassTerrainSize(m_pTerrain);
	CUtlVector<Vec2D<float>> centres;
	ComputeGrassTileCenters(size, &centres);
	ComputeGrassTileCounts(size, &m_nCountX, &m_nCountY);
	m_Tiles.EnsureCapacity(centres.Count());
	for (const Vec2D<float>& centre : centres)
	{
		auto* tile = new CTerrainGrassTileRenderable(this, centre);
		m_Tiles.AddToTail(tile);
		tile->GetBinding().Bind(tile, m_pBindingContext);
	}
}

void CTerrainGrassTileSet::MarkTilesInRegionsDirty(const CUtlVector<TerrainRegion_t>* regions)
{
	if (!regions || !m_pTerrain || m_nCountX <= 0 || m_nCountY <= 0)
		return;
	const Vec2D<float> size = GrassTerrainSize(m_pTerrain);
	for (const TerrainRegion_t& region : *regions)
	{
		const int32 firstColumn = GrassTileOfCoordinate(region.m_vMins.x, size.x, m_nCountX);
		const int32 lastColumn = GrassTileOfCoordinate(region.m_vMaxs.x, size.x, m_nCountX);
		const int32 firstRow = GrassTileOfCoordinate(region.m_vMins.y, size.y, m_nCountY);
		const int32 lastRow = GrassTileOfCoordinate(region.m_vMaxs.y, size.y, m_nCountY);
		for (int32 row = firstRow; row <= lastRow; ++row)
			for (int32 column = firstColumn; column <= lastColumn; ++column)
			{
				const int32 index = column + m_nCountX * row;
				if (index < m_Tiles.Count())
					m_Tiles[index]->GetBinding().MarkDirty(1);
			}
	}
}

// Tiles --------------------------------------------------------------------------------------------------------------

void CTerrainGrassTileRenderable::GatherRenderItems(void* renderList, const CToolViewContext* view, int pass)
{
	if (m_pSet && m_pSet->GetTerrain())
		m_pSet->GetTerrain()->GatherRenderItems(renderList, view, pass);
}

void CTerrainGrassTileRenderable::Render(void* /*callbackContext*/, CToolRenderContext* context)
{
	if (!context || context->IsSelectionPass() || !GetEditorOptions().GetShowGrass())
		return;
	CMapTerrain* terrain = m_pSet ? m_pSet->GetTerrain() : nullptr;
	if (!terrain)
		return;

	Vec2D<float> points[kTerrainGrassTileSamples];
	ComputeGrassTileSamplePoints(m_vCentre, points, kTerrainGrassTileSamples);
	matrix3x4_t local;
	terrain->GetLocalMatrix(local);
	CRenderContextPtr renderContext(0, GrassConnectedRenderDevice(), nullptr, "CTerrainGrassTileRenderable::Render(538): ");
	IGrassTileWorldRenderer* renderer = GetGrassTileWorldRenderer();

	for (const TerrainGrassGroup_t& group : m_pSet->GetGroups())
	{
		const int features = std::clamp(group.m_nCount, 0, kTerrainGrassGroupMaxFeatures);
		// One reference per slot for the length of the draw.
		CMaterialHandle slots[kTerrainGrassGroupMaxFeatures];
		for (int k = 0; k < features; ++k)
			slots[k].Set(GetTerrainGrassMaterial(group.m_pFeatures[k]));

		uint8 density[4 * kTerrainGrassTileSamples];
		if (!group.SampleDensity(points, kTerrainGrassTileSamples, density, sizeof(density)))
			continue;
		uint8 tint[4 * kTerrainGrassTileSamples];
		group.SampleTint(points, kTerrainGrassTileSamples, 4, tint, sizeof(tint));
		uint16 heights[kTerrainGrassTileSamples];
		const float base = group.SampleHeights(points, kTerrainGrassTileSamples, heights, kTerrainGrassTileSamples);

		// The tile sits at its centre on the first sample's height; the draw does not shift groups apart.
		matrix3x4_t tile = local;
		tile.SetColumn(3, Matrix3x4TransformPoint(local, Vector(m_vCentre.x, m_vCentre.y, base)));
		matrix3x4_t drawing = tile;
		if (const matrix3x4_t* top = context->GetTopTransform())
			ConcatMatrices3x4(*top, tile, drawing);

		if (!renderer)
			continue;
		const ResourceHandle_t materials[kTerrainGrassGroupMaxFeatures] = {slots[0].Get(), slots[1].Get(),
			slots[2].Get(), slots[3].Get()};
		IGrassTileSceneObject* object = renderer->CreateGrassTileSceneObject(materials, drawing, context, 0, true);
		if (!object)
			continue;
		auto* container = new CGrassTileSceneObjectContainer(object, drawing, 1);
		{
			std::lock_guard<std::mutex> lock(GrassContainerMutex());
			FindGrassContainers(context, true)->m_Containers.AddToTail(container);
		}
		context->AddSceneObjectContainer(container);

		// Without a render context the arrays cannot be written; the object stays empty.
		if (IRenderContext* upload = renderContext.Get())
		{
			object->SetDensity(upload, kTerrainGrassTileSamples, density);
			object->SetHeights(upload, kTerrainGrassTileSamples, heights);
			object->SetNormals(upload, kTerrainGrassTileSamples, GetGrassInstanceStreamTable());
			object->SetTint(upload, kTerrainGrassTileSamples, tint);
		}
		if (context->IsPickingEnabled())
			object->SetRenderLayer(kGrassPickingRenderLayer);
	}

	if (renderContext.Get())
		renderContext->Submit();
}

// The terrain's tile set ---------------------------------------------------------------------------------------------

void CMapTerrain::CreateGrassTileSet()
{
	if (!m_pGrassTileSet)
		m_pGrassTileSet = new CTerrainGrassTileSet(this, GetRenderBinding().GetContext());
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
