// The terrain node: places its elements, registers for frame updates and keeps its grid of line blocks.
#include <mapdoclib/terrain/mapterrain.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"
#include "terrainevents.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/terrain/terraininput.h>
#include <mapdoclib/terrain/terrainlayer.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstring>

// Implements the terrain node, which passes its origin, angles and size on to its elements and
// asks its document for a call each frame. In that call it updates the elements, finds the layer
// that forms the surface, marks the grid blocks its changes touched and sends the records out as
// an event. A size change pushes the transform and rebuilds grid and grass, unless updates are
// suspended. The document the node registered with is remembered, so leaving it can be repeated
// without effect.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrain, CMapTerrain, CMapBox, 0)

IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrain, "CMapBox")

bool CMapTerrain::IsKindOfMapClassByName(const char* className) const
{
	return className && (Z_stricmp_fast(className, "CMapTerrain") == 0 || Z_stricmp_fast(className, "CMapBox") == 0);
}

void CMapTerrain::OnConstruction()
{
	CMapBox::OnConstruction();
	m_bUpdatesSuspended = false;
	m_pGrassTileSet = nullptr;
	m_pFrameUpdateDoc = nullptr;
	// A new terrain starts as a cube of 1024 units, one grid block wide and deep.
	StorePointScales(Vector(1024.0f, 1024.0f, 1024.0f));
}

void CMapTerrain::OnDestruction()
{
	// The document is left first, so it no longer holds this node while the grid and grass are
	// torn down. The base class goes last because the steps above still use the node.
	LeaveFrameUpdates();
	m_Grid.SetSize(0, 0);
	DestroyGrassTileSet();
	CMapBox::OnDestruction();
}

// Clears the pointer after unregistering, so destruction, unregistering and removal from the world
// can each call this in any order.
void CMapTerrain::LeaveFrameUpdates()
{
	if (m_pFrameUpdateDoc)
		m_pFrameUpdateDoc->UnregisterFrameUpdateNode(this);
	m_pFrameUpdateDoc = nullptr;
}

// Placement ------------------------------------------------------------------------------------------------------------

void CMapTerrain::SetOrigin(const Vector& origin)
{
	CMapBox::SetOrigin(origin);
	// Runs after the base call because it reads the stored placement back through the getters.
	PushTransformToElements();
}

void CMapTerrain::SetAngles(const QAngle& angles)
{
	CMapBox::SetAngles(angles);
	PushTransformToElements();
}

void CMapTerrain::SetScales(const Vector& scales)
{
	// Has to be a copy: GetScales returns a reference, which would show the new size after the
	// base call and hide the change.
	const Vector before = GetScales();
	CMapBox::SetScales(scales);
	const Vector& after = GetScales();
	// Compares what the base class stored, not the argument. A NaN side differs from itself, so
	// such a size counts as changed on each call.
	if (before.x != after.x || before.y != after.y || before.z != after.z)
	{
		ReportSizeThatIsNoNumber();
		OnSizeChanged();
	}
}

void CMapTerrain::PostLoadFromFile()
{
	CMapBox::PostLoadFromFile();
	ReportSizeThatIsNoNumber();
}

// A height of 512 gives 256, and one that is not finite gives 0, so no NaN reaches the callers.
float CMapTerrain::GetHalfHeight() const
{
	const float z = GetScales().z;
	return std::isfinite(z) ? z * 0.5f : 0.0f;
}

void CMapTerrain::ReportSizeThatIsNoNumber()
{
	const Vector& size = GetScales();
	// A side that is no number lays out no grid, grass tiles or ground quads (their counts come out empty or
	// beyond their bounds); a height that is none lifts nothing.
	if (!std::isfinite(size.x) || !std::isfinite(size.y))
		Log_Warning(GetMapDocLogChannel(), "Terrain %d: size %g x %g x %g is no finite number; the terrain lays out nothing\n",
			GetNodeID(), double(size.x), double(size.y), double(size.z));
	else if (!std::isfinite(size.z))
		Log_Warning(GetMapDocLogChannel(), "Terrain %d: size %g x %g x %g is no finite number; the terrain is flat\n",
			GetNodeID(), double(size.x), double(size.y), double(size.z));
}

// A scaling transform changes the size that the layers' samples are laid out on. The samples of
// each layer that is a direct child are therefore captured before the base class applies it and
// handed back afterwards. Other transforms go straight to the base class.
void CMapTerrain::DoTransform(const VMatrix& m, int32 flags)
{
	if (!(flags & TRANSFORM_OPERATION_SCALE))
	{
		CMapBox::DoTransform(m, flags);
		return;
	}
	struct CapturedLayer_t
	{
		CMapTerrainLayer* m_pLayer;
		CUtlVector<Vec3D<float>> m_Positions;
		CUtlVector<float> m_Values;
	};
	CUtlVector<CapturedLayer_t*> captured;
	for (int i = 0; i < GetChildCount(); ++i)
	{
		// Children that are not layers have no samples to keep and are passed over.
		auto* layer = dynamic_cast<CMapTerrainLayer*>(GetChild(i));
		if (!layer)
			continue;
		auto* entry = new CapturedLayer_t{layer, {}, {}};
		entry->m_pLayer->CaptureSamplesForTransform(&entry->m_Positions, &entry->m_Values);
		captured.AddToTail(entry);
	}
	CMapBox::DoTransform(m, flags);
	for (CapturedLayer_t* entry : captured)
	{
		// Must follow the base transform, so the layer takes its samples back at its new size. The
		// entry was allocated above and is freed here.
		entry->m_pLayer->RestoreSamplesAfterTransform(&entry->m_Positions, &entry->m_Values);
		delete entry;
	}
}

void CMapTerrain::CopyFrom(CMapNode* other, int32 flags)
{
	const Vector before = GetScales();
	CMapBox::CopyFrom(other, flags);
	const Vector& after = GetScales();
	if (before.x != after.x || before.y != after.y || before.z != after.z)
		OnSizeChanged();
}

void CMapTerrain::OnSizeChanged()
{
	// While suspended, nothing is pushed or rebuilt, and this function does not remember that a
	// change was missed.
	if (m_bUpdatesSuspended)
		return;
	PushTransformToElements();
	RebuildGrid();
	RebuildGrassTiles();
}

void CMapTerrain::PushTransformToElements()
{
	if (m_bUpdatesSuspended)
		return;
	TerrainTransform transform;
	transform.m_vOrigin = GetOrigin();
	transform.m_Angles = GetAngles();
	transform.m_vScales = GetScales();
	CUtlVector<CMapTerrainElement*> elements;
	// Collected afresh on each push, so elements added or removed since the last one need no
	// bookkeeping.
	CollectTerrainElements(this, &elements, true);
	for (CMapTerrainElement* element : elements)
		element->SetTerrainTransform(transform);
}

// Document membership --------------------------------------------------------------------------------------------------

void CMapTerrain::RegisterRenderables(CMapDoc* doc)
{
	CMapBox::RegisterRenderables(doc);
	if (m_bUpdatesSuspended || !doc)
		return;
	// Registers at most once per document. Coming from another document, the node leaves that one
	// first, so two documents never both call it through this path.
	if (m_pFrameUpdateDoc != doc)
	{
		LeaveFrameUpdates();
		doc->RegisterFrameUpdateNode(this);
		m_pFrameUpdateDoc = doc;
	}
	// Runs even when the node was already registered, so a repeated call rebuilds the grid.
	RebuildGrid();
	CreateGrassTileSet();
}

void CMapTerrain::UnregisterRenderables(CMapDoc* doc)
{
	CMapBox::UnregisterRenderables(doc);
	m_Grid.SetSize(0, 0);
	DestroyGrassTileSet();
	// A terrain out of the document is not called again.
	LeaveFrameUpdates();
}

void CMapTerrain::OnRemovedFromWorld(CMapWorld* world)
{
	CMapBox::OnRemovedFromWorld(world);
	LeaveFrameUpdates();
}

void CMapTerrain::OnChildAdded(CMapNode* child)
{
	CMapBox::OnChildAdded(child);
	if (!child)
		return;
	// Terrain children share the terrain's placement and size, so a new child takes all three
	// before consumers are told of it.
	child->SetOrigin(GetOrigin());
	child->SetAngles(GetAngles());
	child->SetScales(GetScales());
	NotifyConsumersOfSource(this, child);
	RefreshGrassGroups();
}

void CMapTerrain::OnChildRemoved(CMapNode* child)
{
	CMapBox::OnChildRemoved(child);
	NotifyConsumersOfSource(this, child);
	RefreshGrassGroups();
}

void CMapTerrain::OnChildUpdated(CMapNode* child, int32 notifyType)
{
	CMapBox::OnChildUpdated(child, notifyType);
	RefreshGrassGroups();
}

void CMapTerrain::MarkRenderDirty(uint32 flags)
{
	CMapBox::MarkRenderDirty(flags);
	// Each grid block has a renderable of its own, which the base class call does not reach from
	// here.
	for (int i = 0; i < m_Grid.GetBlockCount(); ++i)
		m_Grid.GetBlock(i).m_Renderable.MarkDirty(1);
}

// Surface --------------------------------------------------------------------------------------------------------------

CMapTerrainElement* CMapTerrain::GetSurfaceLayerElement(CMapTerrainElement** groundOut)
{
	if (groundOut)
		*groundOut = nullptr;
	const int count = GetChildCount();
	// A ground whose displacement input reaches a layer puts the surface on that layer.
	for (int i = 0; i < count; ++i)
	{
		CMapNode* child = GetChild(i);
		if (!child || !child->IsMapClass("CMapTerrainGround"))
			continue;
		CMapTerrainElement* ground = static_cast<CMapTerrainElement*>(child);
		CUtlVector<CTerrainInput*> inputs;
		CollectInputs(ground, &inputs);
		for (CTerrainInput* input : inputs)
		{
			if (std::strcmp(input->GetName(), "displacementInput") != 0)
				continue;
			// Only the first input with this name counts for a ground. If it leads to no layer,
			// the break moves on to the next ground.
			CMapTerrainElement* source = input->GetSourceElement();
			if (source && source->IsKindOfMapClass("CMapTerrainLayer"))
			{
				if (groundOut)
					*groundOut = ground;
				return source;
			}
			break;
		}
	}
	// Without such a ground, the first world-height layer is the surface, and groundOut stays
	// null.
	for (int i = 0; i < count; ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsMapClass("CMapTerrainLayerWorldHeight"))
			return static_cast<CMapTerrainElement*>(child);
	}
	return nullptr;
}

// Frame update ---------------------------------------------------------------------------------------------------------

int32 CMapTerrain::FrameUpdateNode()
{
	CUtlVector<TerrainUpdateRecord> records;
	UpdateTerrainElements(&records);
	CMapTerrainElement* ground = nullptr;
	CMapTerrainElement* surface = GetSurfaceLayerElement(&ground);
	// Holds pointers into records, so nothing may be added to that vector from here on.
	CUtlVector<TerrainUpdateRecord*> surfaceRecords;
	if (TerrainUpdateRecord* record = FindUpdateRecord(surface, &records))
		surfaceRecords.AddToTail(record);
	if (TerrainUpdateRecord* record = FindUpdateRecord(ground, &records))
		surfaceRecords.AddToTail(record);
	if (surfaceRecords.Count() > 0)
	{
		CUtlVector<int32> blocks;
		// The margin of one unit also catches the neighbour across a shared border. On a 1024-unit
		// block, a region ending at 1023.5 reaches 1024.5 and marks the next block, which draws
		// the line between them.
		m_Grid.GetBlocksTouchingRegions(surfaceRecords, 1.0f, &blocks);
		for (int32 index : blocks)
		{
			CGridRenderBlock& block = m_Grid.GetBlock(index);
			block.m_bVerticesDirty = true;
			block.m_Renderable.MarkDirty(1);
		}
	}
	if (records.Count() > 0)
	{
		EventTerrainElementsUpdated_t updated;
		// The event points at a local vector, so a handler must copy what it wants to keep beyond
		// the dispatch.
		updated.m_pRecords = &records;
		DispatchTerrainEvent(this, updated);
	}
	// Stay registered; a redraw is wanted.
	return 0x02;
}

// Records --------------------------------------------------------------------------------------------------------------

TerrainUpdateRecord* FindUpdateRecord(const CMapTerrainElement* element, CUtlVector<TerrainUpdateRecord>* records)
{
	// A null element is answered with null, so the caller can pass a missing surface or ground
	// straight in.
	if (!element || !records)
		return nullptr;
	for (TerrainUpdateRecord& record : *records)
	{
		if (record.m_pElement == element)
			return &record;
	}
	return nullptr;
}

TerrainUpdateRecord* FindSourceRecord(const CMapTerrainElement* element, const CUtlVector<TerrainUpdateRecord*>& records)
{
	if (!element)
		return nullptr;
	for (TerrainUpdateRecord* record : records)
	{
		if (record && record->m_pElement == element)
			return record;
	}
	return nullptr;
}

// Appends to out without emptying it, so the regions of several calls can be gathered in one list.
void CollectChangedRegions(const CUtlVector<TerrainUpdateRecord*>& records, CUtlVector<TerrainRegion_t>* out)
{
	for (const TerrainUpdateRecord* record : records)
	{
		if (record)
			out->AddVectorToTail(record->m_ChangedRegions);
	}
}
