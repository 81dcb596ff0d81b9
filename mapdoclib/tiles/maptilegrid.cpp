// The generic tile grid node: identity, construction, the per-cell data that follows the cell grid's layout, the
// container world, the tile objects of the four slots, transforms and copies.
#include <mapdoclib/tiles/maptilegrid.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_text.h>

#include <cstdio>

// Keeps one instance set and one cell record for each cell of a grid, and puts the instances into
// a container world of its own outside the document. The cell grid reports layout changes to this
// node as its listener; a new cell count empties the sets, replaces the container and binds the
// sets to it. Four slots each pair a stored map path with a tile object child that loads the map.
// Moves and copies of the grid are passed on to the container so that the instances stay with it.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileGrid, CMapTileGrid, CMapNode, 0)

namespace
{
// The stored attribute of each slot.
constexpr const char* s_TileGridSlotAttributes[CMapTileGrid::kSlotCount] = {
	"targetMapPath", "targetMapPath1", "targetMapPath2", "targetMapPath3"};
} // namespace

const CMapClassInfo& CMapTileGrid::GetClassInfo()
{
	// No display name of its own: the class registry lists the layered grid as "Tile Grid".
	static CMapClassInfo s_Info("CMapTileGrid", "CMapNode", &CreateMapNodeOfType<CMapTileGrid>);
	return s_Info;
}

static CMapClassRegistration s_MapTileGridRegistration(&CMapTileGrid::GetClassInfo);

bool CMapTileGrid::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapTileGrid") == 0;
}

CMapTileGrid* CreateMapTileGrid(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// A failed creation or an element of another type comes out as null.
	return dynamic_cast<CMapTileGrid*>(
		CreateMapNodeElement(CMapTileGrid::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

// Construction ---------------------------------------------------------------------------------------------------------

void CMapTileGrid::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	// From here on the cell grid calls this node back when its layout, cell count or data change.
	m_GridData.SetListener(this);
	for (CMapTileObject*& tileObject : m_pTileObjects)
		tileObject = nullptr;
	for (int slot = 0; slot < kSlotCount; ++slot)
		AddExternalAttribute(s_TileGridSlotAttributes[slot], AT_STRING, &m_TargetMapPaths[slot]);
}

void CMapTileGrid::OnDestruction()
{
	// The sets are only emptied here; the destructor deletes them.
	ClearAllInstanceSets();
	DestructNodeAttributes();
}

CMapTileGrid::~CMapTileGrid()
{
	// The sets are bound to the container, so they are deleted before it is destroyed.
	for (CTileInstanceSet* set : m_InstanceSets)
		delete set;
	m_InstanceSets.Purge();
	m_Cells.Purge();
	DestroyContainer();
}

// Per-cell data --------------------------------------------------------------------------------------------------------

CMapWorld* CMapTileGrid::GetContainer() const
{
	// Looked up through the handle at each call, so a container that the data model has already
	// destroyed comes back as null instead of a dangling pointer.
	return m_hContainer != DMELEMENT_HANDLE_INVALID && g_pDataModel ? g_pDataModel->GetElement<CMapWorld>(m_hContainer)
																	   : nullptr;
}

void CMapTileGrid::DestroyContainer()
{
	// The element is looked up first so that one already gone is not destroyed again. The handle
	// is reset in either case, which makes a second call harmless.
	if (m_hContainer != DMELEMENT_HANDLE_INVALID && g_pDataModel && g_pDataModel->GetElement(m_hContainer))
		g_pDataModel->DestroyElement(m_hContainer);
	m_hContainer = DMELEMENT_HANDLE_INVALID;
}

void CMapTileGrid::ClearAllInstanceSets()
{
	for (CTileInstanceSet* set : m_InstanceSets)
	{
		if (set)
			set->Clear();
	}
}

void CMapTileGrid::OnGridLayoutChanging()
{
	// Instances belong to cells by index, so they are dropped before the layout gives the indices
	// a new meaning.
	ClearAllInstanceSets();
}

// Keeps the sets and the cell records at the same length, so one index serves both. Going from 12
// cells to 8 deletes sets 8 to 11 and cuts four entries from the tail; going back to 12 adds four
// new sets. A negative count is treated as 0.
void CMapTileGrid::ResizeCells(int count)
{
	if (count < 0)
		count = 0;
	for (int i = count; i < m_InstanceSets.Count(); ++i)
	{
		// The pointers are deleted before the entries are removed, because the array does not own
		// what they point to.
		m_InstanceSets[i]->Clear();
		delete m_InstanceSets[i];
	}
	const int old = m_InstanceSets.Count();
	if (count < old)
		m_InstanceSets.RemoveMultipleFromTail(old - count);
	for (int i = old; i < count; ++i)
		m_InstanceSets.AddToTail(new CTileInstanceSet);
	m_Cells.SetCount(count);
}

void CMapTileGrid::OnCellCountChanged(int cellCount)
{
	// Without a document there is nothing to bind the sets to, so the call leaves everything as it
	// is. OnAddedToWorld makes up for it by having the dimensions sent again when no container
	// exists.
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	// The instances go with the old container: every set is emptied first so none points into it.
	ClearAllInstanceSets();
	DestroyContainer();
	ResizeCells(cellCount);
	// An empty grid stops here, with no sets, no records and no container.
	if (cellCount < 1)
		return;
	const DmElementHandle_t created = g_pDataModel->CreateElement("CMapWorld", "", GetFileId());
	CMapWorld* container = g_pDataModel->GetElement<CMapWorld>(created);
	// The handle may name an element that is not a CMapWorld; that one is destroyed so it does not
	// stay behind in the data model.
	if (!container)
	{
		if (created != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(created))
			g_pDataModel->DestroyElement(created);
		return;
	}
	container->SetCreationSite(__FILE__, __LINE__);
	CMapNode::InitWorldIdentity(container, nullptr);
	container->SetDetachedFromDocument(true);
	// The new container takes over the grid's placement, because SetOrigin and SetAngles only
	// forward later changes.
	container->CMapNode::SetOrigin(GetOriginValue());
	container->CMapNode::SetAngles(GetAnglesValue());
	m_hContainer = created;
	for (int i = 0; i < cellCount; ++i)
	{
		// The records start from their defaults and the set's id equals its cell index, so no
		// content of the old layout survives a resize.
		m_Cells[i] = TileGridCell_t();
		m_InstanceSets[i]->SetContext(doc, container, this);
		m_InstanceSets[i]->SetId(i);
	}
}

void CMapTileGrid::OnGridDataCopied(IGridData* copiedFrom, bool /*dimensionsChanged*/)
{
	auto* other = dynamic_cast<CMapTileGrid*>(copiedFrom);
	if (!other)
		return;
	// A grid that has a parent applies the other's records to its cells. One outside the tree only
	// copies them, and skips that when the source is itself.
	if (GetParent())
		ApplyCellRecords(*other, nullptr);
	else if (other != this)
		CopyCellRecords(*other);
}

// Slots and tile objects -----------------------------------------------------------------------------------------------

const char* CMapTileGrid::GetTileSetMapPath(int index) const
{
	return index >= 0 && index < kSlotCount ? m_TargetMapPaths[index].String() : "";
}

CMapTileObject* CMapTileGrid::GetTileObject(int slot) const
{
	// Out-of-range slots give null, as do slots for which no tile object has been made yet.
	return slot >= 0 && slot < kSlotCount ? m_pTileObjects[slot] : nullptr;
}

CMapTileSet* CMapTileGrid::GetTileSet(int slot, const char* name) const
{
	CMapTileObject* tileObject = GetTileObject(slot);
	return tileObject ? tileObject->FindTileSetByName(name) : nullptr;
}

void CMapTileGrid::SetSlotAttribute(int slot, const char* value)
{
	// The index is not checked here, so callers must pass one from 0 to kSlotCount - 1. Null is
	// stored as an empty path.
	SetValue(s_TileGridSlotAttributes[slot], value ? value : "");
}

void CMapTileGrid::SetTileSetMapPath(int index, const char* path)
{
	// A grid without a parent ignores the call and does not even store the path, which is why
	// CopyFrom writes the attribute itself beforehand.
	if (index < 0 || index >= kSlotCount || !GetParent())
		return;
	if (!path)
		path = "";
	bool changed = false;
	CUtlString stored;
	// A path needs a tile object, which is made on first use and kept afterwards. An empty path
	// keeps an existing object and only clears its map.
	if (path[0])
	{
		CMapTileObject* tileObject = m_pTileObjects[index];
		if (!tileObject)
		{
			tileObject = CreateMapTileObject(GetFileId(), nullptr, __FILE__, __LINE__);
			if (tileObject)
			{
				tileObject->SetTileSetMapIndex(index);
				m_pTileObjects[index] = tileObject;
				// In the world before its path is set: a tile object loads its map only there.
				if (CMapDoc* doc = GetMapDoc())
					doc->AddObject(tileObject, this);
				else
					AddChild(tileObject);
			}
		}
		if (tileObject)
		{
			// The comparison ignores case, so giving the current path in other letters neither
			// reloads the map nor posts the event.
			if (Z_stricmp_fast(tileObject->GetTargetMapPath(), path) != 0)
			{
				tileObject->SetTargetMapPathAndReload(path);
				changed = true;
			}
			// The path is read back from the tile object, so the attribute holds what the object
			// reports. If the object could not be created, stored remains empty and the attribute
			// is cleared.
			stored = tileObject->GetTargetMapPath();
		}
	}
	else if (CMapTileObject* tileObject = m_pTileObjects[index]; tileObject && tileObject->GetTargetMapPath()[0])
	{
		tileObject->SetTargetMapPathAndReload("");
		changed = true;
	}
	SetSlotAttribute(index, stored.Get() ? stored.Get() : "");
	if (changed)
	{
		// Posted after the object and the attribute have been updated, so listeners find the new
		// state in both.
		if (CMapDoc* doc = GetMapDoc())
		{
			EventTileGridTileSetMapChanged_t event;
			event.m_pGrid = this;
			event.m_nIndex = index;
			doc->PostEvent(event);
		}
	}
}

void CMapTileGrid::OnAddedToWorld(CMapWorld* world)
{
	CMapNode::OnAddedToWorld(world);
	// An existing container is brought into step with the grid's file; without one, the cell grid
	// is asked to announce its dimensions again.
	if (CMapWorld* container = GetContainer())
	{
		// Moving the element (not only listing it in the file) keeps its file id and both file records in step.
		if (container->GetFileId() != GetFileId())
			container->SetFileId(GetFileId());
		// A loaded grid may have been read into another file than its instances were made in.
		for (CTileInstanceSet* set : m_InstanceSets)
			set->SyncFileHandles();
	}
	else
	{
		m_GridData.BroadcastDimensions();
	}
	for (int slot = 0; slot < kSlotCount; ++slot)
	{
		// Adopts a tile object that is already a child, such as a loaded one, before the path is
		// set. Otherwise SetTileSetMapPath would find the slot empty and create a second object.
		// The first child with the slot's index is taken.
		for (int i = 0; i < GetChildCount(); ++i)
		{
			CMapNode* child = GetChild(i);
			if (child && child->IsKindOfMapClass("CMapTileObject") &&
				static_cast<CMapTileObject*>(child)->GetTileSetMapIndex() == slot)
			{
				m_pTileObjects[slot] = static_cast<CMapTileObject*>(child);
				// The tile object belongs to the grid: a hidden state the map stored for it is not kept.
				if (CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(world))
					visibility->RemoveNode(child);
				break;
			}
		}
		// A copy, because SetTileSetMapPath writes to the same attribute the text comes from.
		const CUtlString path = m_TargetMapPaths[slot].String();
		SetTileSetMapPath(slot, path.Get());
	}
}

void CMapTileGrid::UnregisterRenderables(CMapDoc* doc)
{
	CMapNode::UnregisterRenderables(doc);
	OnGridLayoutChanging();
}

// Transforms -----------------------------------------------------------------------------------------------------------

void CMapTileGrid::SetOrigin(const Vector& origin)
{
	CMapNode::SetOrigin(origin);
	// The instances live in the container, so it has to move along. The qualified call uses the
	// plain node version and bypasses any override.
	if (CMapWorld* container = GetContainer())
		container->CMapNode::SetOrigin(origin);
}

void CMapTileGrid::SetAngles(const QAngle& angles)
{
	CMapNode::SetAngles(angles);
	if (CMapWorld* container = GetContainer())
		container->CMapNode::SetAngles(angles);
}

void CMapTileGrid::DoTransform(const VMatrix& m, int32 flags)
{
	// The matrix is applied to the origin as a point, translation included. A quarter turn about
	// the world's z axis takes (100, 0, 0) to (0, 100, 0); without flag 0x40 the grid moves there
	// but keeps its angles.
	const Vector origin = GetOriginValue();
	const Vector moved(m[0][0] * origin.x + m[0][1] * origin.y + m[0][2] * origin.z + m[0][3],
		m[1][0] * origin.x + m[1][1] * origin.y + m[1][2] * origin.z + m[1][3],
		m[2][0] * origin.x + m[2][1] * origin.y + m[2][2] * origin.z + m[2][3]);
	if (flags & 0x40)
	{
		matrix3x4_t rotation;
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				rotation[r][c] = m[r][c];
		}
		QAngle angles;
		ComputeTransformedAngles(angles, rotation, (flags & 0x8) != 0);
		// Both values go through the grid's own setters, so the container follows.
		SetOrigin(moved);
		SetAngles(angles);
		return;
	}
	SetOrigin(moved);
}

ITransformationBaseline* CMapTileGrid::CreateTransformationBaseline()
{
	// Saves just the origin and angles, the two values DoTransform changes.
	auto* baseline = new CTileGridTransformationBaseLine;
	baseline->m_vOrigin = GetOriginValue();
	baseline->m_Angles = GetAnglesValue();
	return baseline;
}

void CMapTileGrid::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	// A null baseline or one of another type is ignored.
	auto* saved = dynamic_cast<CTileGridTransformationBaseLine*>(baseline);
	if (!saved)
		return;
	SetOrigin(saved->m_vOrigin);
	SetAngles(saved->m_Angles);
}

void CMapTileGrid::CenterOnPoint(const Vector& point)
{
	// Takes the origin as the grid's low corner and steps back half the extent: 4 by 2 cells of
	// 256 centred on (0, 0, 0) put the origin at (-512, -256, 0).
	const Vec2D<float>& size = m_GridData.GetCellSize();
	SetOrigin(Vector(point.x - float(m_GridData.GetWidth()) * size.x * 0.5f,
		point.y - float(m_GridData.GetHeight()) * size.y * 0.5f, point.z));
}

// Copies -----------------------------------------------------------------------------------------------------------------

void CMapTileGrid::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// The base copy may have changed the placement without the setters above, so the container is
	// aligned again here.
	if (CMapWorld* container = GetContainer())
	{
		container->CMapNode::SetOrigin(GetOriginValue());
		container->CMapNode::SetAngles(GetAnglesValue());
	}
	if (!other || !other->IsKindOfMapClass("CMapTileGrid"))
		return;
	auto* grid = static_cast<CMapTileGrid*>(other);
	for (int slot = 0; slot < kSlotCount; ++slot)
	{
		const CUtlString path = grid->GetTileSetMapPath(slot);
		// Written directly first so that a grid without a parent keeps the path too;
		// OnAddedToWorld later acts on it.
		SetSlotAttribute(slot, path.Get());
		SetTileSetMapPath(slot, path.Get());
	}
	// Copied after the slots, so that the tile objects are set up before the cell data arrives.
	m_GridData.CopyFrom(grid->m_GridData);
	if (CMapDoc* doc = GetMapDoc())
	{
		EventTileGridDataCopied_t event;
		event.m_pGrid = this;
		doc->PostEvent(event);
	}
}

void CMapTileGrid::CollectPreviewNodes(CUtlVector<CMapNode*>* out)
{
	// Adds the container itself, not its contents, and nothing if there is none; out must not be
	// null.
	if (CMapWorld* container = GetContainer())
		out->AddToTail(container);
}
