// The grass tile manager of a tile grid: one grass tile per cell with grass, made, filled and deleted cell by cell.
// Its tiles are ordinary children of the grid's container, but it deletes them without undo, and a tile destroyed
// by any other means clears its own entry.
#include <mapdoclib/tiles/grasstilemgr.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mathlib/angles.h>
#include <plinth0/strtools_math.h>

#include <cmath>

CGrassTileManager::~CGrassTileManager()
{
	Purge();
}

CMapDoc* CGrassTileManager::GetMapDoc() const
{
	return m_pOwner ? m_pOwner->GetMapDoc() : nullptr;
}

CMapGrassTile* CGrassTileManager::GetTile(int index) const
{
	return index >= 0 && index < m_Tiles.Count() ? m_Tiles[index] : nullptr;
}

void CGrassTileManager::DeleteTile(CMapGrassTile* tile)
{
	if (!tile)
		return;
	// The manager is letting go itself: the tile must not call back into an entry being rewritten.
	tile->SetManager(nullptr, -1);
	if (CMapNode* parent = tile->CMapNode::GetParent())
		parent->RemoveChild(tile, true);
	g_pDataModel->DestroyElement(tile->GetHandle());
}

void CGrassTileManager::DeleteAllTiles()
{
	for (int i = 0; i < m_Tiles.Count(); ++i)
	{
		CMapGrassTile* tile = m_Tiles[i];
		m_Tiles[i] = nullptr;
		DeleteTile(tile);
	}
}

void CGrassTileManager::Resize(int width, int height)
{
	if (width == m_nWidth && height == m_nHeight)
		return;
	DeleteAllTiles();
	m_nWidth = width;
	m_nHeight = height;
	// Counted in 64 bits: a product past the int range, or below 1, leaves no entries.
	const int64 count = int64(width) * int64(height);
	m_Tiles.SetCount(count >= 1 && count <= INT32_MAX ? int(count) : 0);
	for (CMapGrassTile*& tile : m_Tiles)
		tile = nullptr;
}

void CGrassTileManager::Clear()
{
	DeleteAllTiles();
	m_Tiles.RemoveAll();
	m_nWidth = 0;
	m_nHeight = 0;
}

void CGrassTileManager::Purge()
{
	Clear();
	m_Tiles.Purge();
}

void CGrassTileManager::RemoveTile(int index)
{
	if (index < 0 || index >= m_Tiles.Count() || !m_Tiles[index])
		return;
	CMapGrassTile* tile = m_Tiles[index];
	m_Tiles[index] = nullptr;
	DeleteTile(tile);
}

void CGrassTileManager::ClearEntry(int index)
{
	if (index >= 0 && index < m_Tiles.Count())
		m_Tiles[index] = nullptr;
}

void CGrassTileManager::UpdateTile(int index, const ResourceHandle_t materials[4], const Vector4D* densities,
	const Vector* tints, const Vector* skews, int count, CMapNode* parent, bool regenerate)
{
	if (index < 0 || index >= m_Tiles.Count())
		return;
	CMaterialHandle held[kGrassTileMaterialCount];
	bool anyMaterial = false;
	for (int i = 0; i < kGrassTileMaterialCount; ++i)
	{
		held[i].Set(materials ? materials[i] : nullptr);
		anyMaterial |= !held[i].IsEmpty();
	}
	bool anyDensity = false;
	for (int i = 0; densities && i < count && !anyDensity; ++i)
	{
		// A NaN component is not zero either.
		const Vector4D& d = densities[i];
		anyDensity = !(d.x == 0.0f) || !(d.y == 0.0f) || !(d.z == 0.0f) || !(d.w == 0.0f);
	}
	if (!anyMaterial || !anyDensity)
	{
		RemoveTile(index);
		return;
	}

	CMapGrassTile* tile = m_Tiles[index];
	if (!tile)
	{
		Vector origin(0.0f, 0.0f, 0.0f);
		QAngle angles(0.0f, 0.0f, 0.0f);
		if (m_pOwner)
		{
			const Vec2D<float> centre = m_pOwner->GetGridData().GetCellCenter(index);
			matrix3x4_t gridToWorld;
			m_pOwner->GetLocalMatrix(gridToWorld);
			origin = Matrix3x4TransformPoint(gridToWorld, Vector(centre.x, centre.y, 0.0f));
			angles = MatrixToAngles(gridToWorld);
		}
		// Made outside any file; the grid moves its tiles into its own file when it joins a world.
		tile = CreateMapGrassTile(DMFILEID_INVALID, "", __FILE__, __LINE__);
		if (!tile)
			return;
		tile->SetOrigin(origin);
		tile->SetAngles(angles);
		if (parent)
			parent->AddChild(tile);
		tile->MarkBoundsDirty();
		tile->SetManager(this, index);
		tile->SetVisible(GetEditorOptions().GetShowGrass());
		if (m_pOwner)
		{
			if (CMapDoc* doc = m_pOwner->GetMapDoc())
				tile->RegisterRenderables(doc);
		}
		else if (CHistory* history = GetActiveHistory())
		{
			history->MarkCreated(tile, 1);
		}
		tile->InitSkewSamples();
		m_Tiles[index] = tile;
		regenerate = true;
	}
	if (regenerate)
	{
		const Vector scales = tile->GetScales();
		tile->SetScales(Vector(scales.x, scales.y, 2.0f * g_flConfigMaxCoord));
		tile->UpdateHeights(m_pOwner, index, true);
	}
	const ResourceHandle_t handles[kGrassTileMaterialCount] = {held[0].Get(), held[1].Get(), held[2].Get(),
		held[3].Get()};
	tile->SetMaterials(handles);
	tile->SetDensities(densities, count);
	tile->SetTints(tints, count);
	tile->SetSkews(skews, count);
}

void CGrassTileManager::MarkAllRenderDirty()
{
	for (CMapGrassTile* tile : m_Tiles)
	{
		if (tile)
			tile->MarkRenderDirty(1);
	}
}

void CGrassTileManager::MoveTilesToOwnerFile()
{
	if (!m_pOwner)
		return;
	const DmFileHandle_t file = m_pOwner->GetFileId();
	for (CMapGrassTile* tile : m_Tiles)
	{
		if (tile && tile->GetFileId() != file)
			tile->SetFileId(file, TD_DEEP);
	}
}

void CGrassTileManager::CopyTileOut(int index, CMapNode* parent)
{
	CMapGrassTile* tile = GetTile(index);
	CMapDoc* doc = parent ? parent->GetMapDoc() : nullptr;
	if (!tile || !doc)
		return;
	CMapGrassTile* copy = CreateMapGrassTile(doc->GetFileId(), tile->GetName(), __FILE__, __LINE__);
	if (!copy)
		return;
	copy->CopyFrom(tile, 0);
	doc->AddObject(copy, parent);
	if (CHistory* history = GetActiveHistory())
		history->MarkCreated(copy, 0);
}
