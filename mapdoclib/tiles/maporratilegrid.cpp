// The layered tile grid node: identity, construction, the live arrays that follow the cell grid's layout, the object
// slots, and the node slots it takes over from the generic grid.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/orrablend.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/hittestcontext.h>

#include <cstdio>
#include <cstring>

// Keeps several arrays in step with the cell grid: object slots and grid-nav cells at four steps
// per cell side, blend vertices at eight. The layout hooks empty the object slots, then resize and
// reset the arrays. Registration drives the node's state: in state 1 it makes layer 0 the live
// data and moves to state 2, and in state 2 it reloads the active layer. The remaining overrides
// extend the generic grid's geometry, hit tests, selection and visibility to the contents of the
// object slots.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapOrraTileGrid, CMapOrraTileGrid, CMapTileGrid, 0)

namespace
{
// Indexed by slot, in step with m_SkyboxMapPaths.
constexpr const char* s_OrraSkyboxAttributes[CMapTileGrid::kSlotCount] = {
	"skyboxMapPath0", "skyboxMapPath1", "skyboxMapPath2", "skyboxMapPath3"};

// The 256-unit cells of the layered grid, and its four grid-nav cells per cell side.
constexpr float kOrraCellSize = 256.0f;
// OnDimensionsChanged writes the resulting factor of four out by hand (256 / 64), so a change of
// either size has to be made there too.
constexpr float kOrraGridNavCellSize = 64.0f;

// Hit-test flags added while the grid picks its cells.
constexpr int32 kOrraHitTestExtraFlags = 0x2400;
// The document creation flag of documents that load no prefabs.
constexpr int kOrraDocFlagNoPrefabLoads = 0x04;

// One case of an object slot's position inside its cell: the vertices (as offsets from the base vertex) and weights.
struct OrraSlotSampleCase_t
{
	// 1, 2 or 4. Entries past the count are padding with weight 0.
	int m_nCount;
	int m_Offsets[4][2];
	float m_Weights[4];
};

// Indexed by (y mod 4) * 4 + (x mod 4): corners weigh bilinearly by the slot's quarter position.
constexpr OrraSlotSampleCase_t BuildOrraSlotSample(int sx, int sy)
{
	// Example: sx = 1, sy = 2 gives u = 0.25 and v = 0.5, so the four corners get 0.375, 0.125,
	// 0.125 and 0.375, which sum to 1.
	const float u = static_cast<float>(sx) / 4.0f;
	const float v = static_cast<float>(sy) / 4.0f;
	// The cases on a vertex or an edge name only the vertices that count. Slots in the last column
	// or row have sx or sy 0, so they never ask for a vertex beyond the grid.
	if (sx == 0 && sy == 0)
		return {1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1.0f, 0.0f, 0.0f, 0.0f}};
	if (sy == 0)
		return {2, {{0, 0}, {1, 0}, {0, 0}, {0, 0}}, {1.0f - u, u, 0.0f, 0.0f}};
	if (sx == 0)
		return {2, {{0, 0}, {0, 1}, {0, 0}, {0, 0}}, {1.0f - v, v, 0.0f, 0.0f}};
	// The corners run around the cell, not row by row; the weights must keep the same order as the
	// offsets.
	return {4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {(1.0f - u) * (1.0f - v), u * (1.0f - v), u * v, (1.0f - u) * v}};
}

// Rows follow sy and columns sx, matching the index that GetObjectSlotSample computes.
constexpr OrraSlotSampleCase_t s_OrraSlotSamples[16] = {
	BuildOrraSlotSample(0, 0), BuildOrraSlotSample(1, 0), BuildOrraSlotSample(2, 0), BuildOrraSlotSample(3, 0),
	BuildOrraSlotSample(0, 1), BuildOrraSlotSample(1, 1), BuildOrraSlotSample(2, 1), BuildOrraSlotSample(3, 1),
	BuildOrraSlotSample(0, 2), BuildOrraSlotSample(1, 2), BuildOrraSlotSample(2, 2), BuildOrraSlotSample(3, 2),
	BuildOrraSlotSample(0, 3), BuildOrraSlotSample(1, 3), BuildOrraSlotSample(2, 3), BuildOrraSlotSample(3, 3)};

void ResetOrraTypeList(CUtlVector<CUtlString>& list)
{
	// The list is never left empty: entry 0 is "none", in line with the object records, where type
	// 0 means no object.
	list.RemoveAll();
	list.AddToTail(CUtlString("none"));
}
} // namespace

const CMapClassInfo& CMapOrraTileGrid::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapOrraTileGrid", "CMapTileGrid", &CreateMapNodeOfType<CMapOrraTileGrid>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Tile Grid"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapOrraTileGridRegistration(&CMapOrraTileGrid::GetClassInfo);

bool CMapOrraTileGrid::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		   (Z_stricmp_fast(className, "CMapOrraTileGrid") == 0 || Z_stricmp_fast(className, "CMapTileGrid") == 0);
}

// Returns null when creation fails or when the element made is of another class.
CMapOrraTileGrid* CreateMapOrraTileGrid(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	return dynamic_cast<CMapOrraTileGrid*>(
		CreateMapNodeElement(CMapOrraTileGrid::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

// Construction ---------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::OnConstruction()
{
	// The base goes first, since the next call replaces its cell size and adds to its attributes.
	CMapTileGrid::OnConstruction();
	ConstructOrraAttributes();
}

void CMapOrraTileGrid::ConstructOrraAttributes()
{
	m_BlendData.SetOwner(this);
	m_Layers.SetOwner(this);
	m_nState = 0;
	m_bHasWater = false;
	m_nRampRule = 0;
	m_nObjectKindMask = 7;
	// -1 stands for no active layer; the bake checks for it before it treats a layer as the live
	// one.
	m_nActiveLayer = -1;
	SetCellSize(Vec2D<float>{kOrraCellSize, kOrraCellSize});
	m_GridNavData.Init(this, kOrraGridNavCellSize);
	for (int slot = 0; slot < kSlotCount; ++slot)
	{
		OrraTileSetSlot_t& entry = m_TileSetSlots[slot];
		ResetOrraTypeList(entry.m_PropTypes);
		ResetOrraTypeList(entry.m_TreeTypes);
		ResetOrraTypeList(entry.m_PlantTypes);
		// These pointers are only cleared here; the type lists above start with their "none" entry
		// even while no tile set is present.
		entry.m_pGroundSet = entry.m_pPropsSet = entry.m_pTreesSet = entry.m_pPlantsSet = nullptr;
		AddExternalAttribute(s_OrraSkyboxAttributes[slot], AT_STRING, &m_SkyboxMapPaths[slot]);
	}
	AddExternalAttribute("baseMapPath", AT_STRING, &m_BaseMapPath);
	m_GrassTileManager.SetOwner(this);
	m_BaseMapReference.SetOwner(&m_BaseMapOwner);
	AddExternalAttribute("compileAsOverride", AT_BOOL, &m_bCompileAsOverride);
	// With this default, the bake passes the base map path to the world whenever one is set, and
	// creates the grid-nav markup node otherwise.
	m_bCompileAsOverride = true;
	m_pBaseGrid = nullptr;
}

void CMapOrraTileGrid::OnDestruction()
{
	// Layers first: a layer removal posts to the document while the node still knows it.
	m_Layers.RemoveAll();
	m_GrassTileManager.Purge();
	SetMapReferencePath(&m_BaseMapReference, "");
	m_pBaseGrid = nullptr;
	// The sets are emptied but not freed: the slot array keeps its pointers until the destructor
	// deletes them.
	for (CTileInstanceSet* set : m_ObjectSlots)
	{
		if (set)
			set->Clear();
	}
	CMapTileGrid::OnDestruction();
}

// The slot array owns its sets as raw pointers, so they are deleted here before the array is
// purged. The grass tiles and layers are dropped again in case anything was added since
// OnDestruction.
CMapOrraTileGrid::~CMapOrraTileGrid()
{
	m_GrassTileManager.Purge();
	m_Layers.RemoveAll();
	for (CTileInstanceSet* set : m_ObjectSlots)
		delete set;
	m_ObjectSlots.Purge();
	m_pBaseGrid = nullptr;
}

template <typename T>
void CMapOrraTileGrid::PostGridEvent(const T& event)
{
	// Without a document the event is dropped; nothing is queued for later.
	if (CMapDoc* doc = GetMapDoc())
		doc->PostEvent(event);
}

// The template's body is in this source file, so other sources can link only the event types
// instantiated here. A new event type posted from elsewhere needs its own line.
template void CMapOrraTileGrid::PostGridEvent(const EventTileGridLayerListChanged_t&);
template void CMapOrraTileGrid::PostGridEvent(const EventTileGridActiveLayerChanged_t&);
template void CMapOrraTileGrid::PostGridEvent(const EventTileGridResized_t&);

const CMapOrraTileGrid::BlendVertex_t& CMapOrraTileGrid::DefaultBlendVertex()
{
	// Layers 1-3 start at the editor's default blend colour (opaque black unless configured); the rest of the record
	// holds the lattice's neutral values, height 128 among them.
	static const BlendVertex_t s_Default = [] {
		// Read once, on the first use: a later change of the configured colour does not reach this
		// record.
		const Color color = GetEditorOptions().GetGameConfig().GetTileGridBlendDefaultColor();
		uint8 bytes[ORRA_BLEND_BYTE_COUNT];
		MakeDefaultOrraBlendRecord(
			static_cast<uint8>(color.r()), static_cast<uint8>(color.g()), static_cast<uint8>(color.b()), bytes);
		BlendVertex_t record;
		// The record is filled as plain bytes and copied over, so the struct's layout must match
		// the ORRA_BLEND byte order and must not be larger than the byte array.
		std::memcpy(&record, bytes, sizeof(record));
		return record;
	}();
	return s_Default;
}

// Cell grid layout -----------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::OnGridLayoutChanging()
{
	CMapTileGrid::OnGridLayoutChanging();
	// What the slots hold was placed for the old layout. The sets themselves stay, because
	// OnDimensionsChanged decides which of them are freed.
	for (CTileInstanceSet* set : m_ObjectSlots)
	{
		if (set)
			set->Clear();
	}
}

// All records are reset, including those whose index survives the resize. A negative count is
// taken as 0.
void CMapOrraTileGrid::OnCellCountChanged(int cellCount)
{
	CMapTileGrid::OnCellCountChanged(cellCount);
	const int count = cellCount > 0 ? cellCount : 0;
	m_CellRecords.SetCount(count);
	m_CellUpdateFlags.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		m_CellRecords[i] = OrraCell_t{};
		m_CellUpdateFlags[i] = 0;
	}
}

void CMapOrraTileGrid::OnVertexCountChanged(int vertexCount)
{
	const int count = vertexCount > 0 ? vertexCount : 0;
	m_Vertices.SetCount(count);
	for (OrraVertex_t& vertex : m_Vertices)
		vertex = OrraVertex_t{};
}

void CMapOrraTileGrid::OnEdgeCountChanged(int edgeCount)
{
	const int count = edgeCount > 0 ? edgeCount : 0;
	m_Edges.SetCount(count);
	for (uint8& edge : m_Edges)
		edge = 0;
}

// Example: 2 x 3 cells give 9 * 13 = 117 object slots, 17 * 25 = 425 blend vertices and 8 x 12
// grid-nav cells. The + 1 is the far border. The empty case is handled apart, as the formulas
// would give 1 and not 0 for a 0 x 0 grid.
void CMapOrraTileGrid::OnDimensionsChanged(int width, int height)
{
	const bool empty = width <= 0 || height <= 0;
	ResizeObjectSlots(empty ? 0 : (4 * width + 1) * (4 * height + 1));
	CUtlVector<BlendVertex_t>& blend = m_BlendData.GetVertices();
	blend.SetCount(empty ? 0 : (8 * width + 1) * (8 * height + 1));
	for (BlendVertex_t& vertex : blend)
		vertex = DefaultBlendVertex();
	m_GridNavData.SetDimensions(empty ? 0 : 4 * width, empty ? 0 : 4 * height);
	m_GrassTileManager.Resize(empty ? 0 : width, empty ? 0 : height);
	RefreshTexturesAndGlobalLights(empty ? 0 : width, empty ? 0 : height);
}

// Object slots ---------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::ResizeObjectSlots(int count)
{
	// The sets need a document as their context, so without one the slots keep their number and
	// contents.
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	if (count < 0)
		count = 0;
	// The array holds raw pointers, so the sets past the new end must be deleted before it is
	// shortened.
	for (int i = count; i < m_ObjectSlots.Count(); ++i)
	{
		m_ObjectSlots[i]->Clear();
		delete m_ObjectSlots[i];
	}
	const int old = m_ObjectSlots.Count();
	if (count < old)
		m_ObjectSlots.RemoveMultipleFromTail(old - count);
	for (int i = old; i < count; ++i)
		m_ObjectSlots.AddToTail(new CTileInstanceSet);
	m_ObjectSlotFlags.SetCount(count);
	m_Objects.SetCount(count);
	m_ObjectInstanceDescs.SetCount(count);
	// Slots that survive the resize are reset too: the row length depends on the width, so the
	// same index can mean another place.
	for (int i = 0; i < count; ++i)
	{
		m_ObjectSlotFlags[i] = 0;
		m_Objects[i] = OrraObject_t{};
	}
	CMapWorld* container = count > 0 ? GetContainer() : nullptr;
	if (!container)
		return;
	for (int i = 0; i < count; ++i)
	{
		// Kept sets get their context and id again along with the new ones. The id is the slot's
		// index.
		m_ObjectSlots[i]->SetContext(doc, container, this);
		m_ObjectSlots[i]->SetId(i);
	}
}

// Finds the grid vertices around a slot and their weights. Example: with width 4 a row has 17
// slots, so slot 40 is x = 6, y = 2. Its base vertex is (1, 0), and table entry 10 gives four
// vertices at 0.25. The slot must be valid; it is not checked here.
int CMapOrraTileGrid::GetObjectSlotSample(int slot, int vertices[4], float weights[4]) const
{
	const int rowLength = 4 * m_GridData.GetWidth() + 1;
	const int x = slot % rowLength;
	const int y = slot / rowLength;
	const int baseX = x / 4;
	const int baseY = y / 4;
	const OrraSlotSampleCase_t& sample = s_OrraSlotSamples[(y % 4) * 4 + (x % 4)];
	const int base = m_GridData.GetVertexIndex(baseX, baseY);
	for (int i = 0; i < 4; ++i)
	{
		if (i < sample.m_nCount)
		{
			vertices[i] = m_GridData.GetVertexIndex(baseX + sample.m_Offsets[i][0], baseY + sample.m_Offsets[i][1]);
			weights[i] = sample.m_Weights[i];
		}
		else
		{
			// Unused entries repeat the base vertex with weight 0, so a caller may sum over all
			// four without looking at the count.
			vertices[i] = base;
			weights[i] = 0.0f;
		}
	}
	return sample.m_nCount;
}

void CMapOrraTileGrid::SetObjectSlotSelected(int slot, int state)
{
	if (IsValidObjectSlot(slot))
		m_ObjectSlots[slot]->SetSelected(state);
}

void CMapOrraTileGrid::ClearObjectSlot(int slot)
{
	if (!IsValidObjectSlot(slot))
		return;
	m_ObjectSlots[slot]->ClearAll();
	// The stored description is taken again from the cleared set; otherwise it would still
	// describe the removed object.
	m_ObjectInstanceDescs[slot] = m_ObjectSlots[slot]->GetDesc();
}

// Writes both lists as runs, one per slot in slot order: a count, then that many values. Two slots
// with values (a, b) and none give 2, a, b, 0. The count is written for empty runs as well, so a
// run's position tells its slot.
void CMapOrraTileGrid::CollectObjectConfiguration(CUtlVector<int32>* nodeLists, CUtlVector<int32>* choiceLists) const
{
	nodeLists->RemoveAll();
	choiceLists->RemoveAll();
	CUtlVector<int32> flat;
	for (const CTileInstanceSet* set : m_ObjectSlots)
	{
		flat.RemoveAll();
		set->GetDesc().WriteNodeList(&flat);
		nodeLists->AddToTail(flat.Count());
		nodeLists->AddMultipleToTail(flat.Count(), flat.Base());
		flat.RemoveAll();
		set->GetDesc().WriteNameChoices(&flat);
		choiceLists->AddToTail(flat.Count());
		choiceLists->AddMultipleToTail(flat.Count(), flat.Base());
	}
}

// Adds to whatever out already holds and skips ids found there, so the result has no new
// duplicates. Entities without the key read as -1 and are left out, like other negative ids.
void CMapOrraTileGrid::CollectFadeGroupIds(CUtlVector<int>* out) const
{
	CUtlVector<CMapNode*> nodes;
	CUtlVector<CMapInstancePath> paths;
	const CMapInstancePath inside;
	for (const CTileInstanceSet* set : m_ObjectSlots)
	{
		for (int32 i = 0; i < set->GetInstanceCount(); ++i)
		{
			nodes.RemoveAll();
			paths.RemoveAll();
			set->GetInstance(i)->CollectDescendantsWithInstancePaths(&nodes, &paths, inside, false);
			for (CMapNode* node : nodes)
			{
				const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(node);
				const int id = entity ? entity->GetKeyValueInt("fade_group_id", -1) : -1;
				if (id >= 0 && out->Find(id) < 0)
					out->AddToTail(id);
			}
		}
	}
}

// Tile grid slots ------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::SetTileSetMapPath(int index, const char* path)
{
	CMapTileGrid::SetTileSetMapPath(index, path);
	// Depends on the ground sets of all slots, so it runs after the base has taken the path, also
	// when the path is empty or the grid has no parent.
	RecomputeHasWater();
	// The slot's map is loaded by now: its sets are taken and its cells and objects checked (a new grid is filled).
	if (GetParent() && path && *path)
		OnTileSetSlotLoaded(index, false);
}

void CMapOrraTileGrid::RecomputeHasWater()
{
	m_bHasWater = false;
	for (int slot = 0; slot < kSlotCount && !m_bHasWater; ++slot)
		m_bHasWater = HasOrraTileWaterProperty(GetTileSet(slot, "Ground"));
}

// Water lowers the ground by its own level. Example: height 3 with water 1 gives (3 - 1) * 128 =
// 256. A vertex outside the array reads as 0.
void CMapOrraTileGrid::GetVertexHeights(const int* vertices, int count, float* heightsOut)
{
	for (int i = 0; i < count; ++i)
	{
		const int vertex = vertices[i];
		if (vertex < 0 || vertex >= m_Vertices.Count())
		{
			heightsOut[i] = 0.0f;
			continue;
		}
		const OrraVertex_t& record = m_Vertices[vertex];
		heightsOut[i] = static_cast<float>(record.m_nHeight - record.m_nWater) * 128.0f;
	}
}

void CMapOrraTileGrid::SetTilesSelected(int state)
{
	CMapTileGrid::SetTilesSelected(state);
	for (CTileInstanceSet* set : m_ObjectSlots)
		set->SetSelected(state);
}

// Node slots -------------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::RegisterRenderables(CMapDoc* doc)
{
	CMapTileGrid::RegisterRenderables(doc);
	// A document made without prefab loads (flag 4) only holds the grid: nothing is placed, loaded or resolved.
	if (doc && (doc->GetFlags() & kOrraDocFlagNoPrefabLoads))
		return;
	if (m_nState == 2)
	{
		// Unregistration took the grass tiles away; the grid is rebuilt from its (current) active layer.
		ReloadActiveLayer();
		return;
	}
	// State 0, as set at construction, needs nothing here: only state 1 asks for the first layer
	// to be made live.
	if (m_nState != 1)
		return;
	// A loaded or cloned grid resolves itself once it is in a document: the first layer becomes the live data.
	ResolveBaseMapReference();
	// State and layer are set before the switch, so that layer 0 is activated with no layer
	// counted as live.
	m_nState = 2;
	m_nActiveLayer = -1;
	SetActiveLayer(0);
	RecomputeHasWater();
}

// The instance path is ignored, so whatever lies inside the grid is addressed by the grid's own
// id, as hit tests report it.
void CMapOrraTileGrid::GetNodeIDPath(const CMapInstancePath& /*instancePath*/, CMapNodeIdPath* out) const
{
	out->Clear();
	out->AddToTail(GetNodeID());
}

void CMapOrraTileGrid::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	CMapTileGrid::CollectAssetReferences(references);
	IMapResourceRegistrationTable* table = references ? references->m_pTable : nullptr;
	if (!table)
		return;
	// The skybox getters are listed by hand, so a change of kSlotCount needs a change here. The
	// getters must not return null, since the loop reads the first character to skip empty paths.
	const char* paths[1 + kSlotCount] = {GetBaseMapPath(), GetSkyboxMapPath(0), GetSkyboxMapPath(1),
		GetSkyboxMapPath(2), GetSkyboxMapPath(3)};
	for (const char* path : paths)
	{
		CResourceNameTyped name;
		if (*path && name.SetName(path))
			table->RegisterResource(2, name);
	}
}

void CMapOrraTileGrid::SetVisible(bool visible)
{
	if (visible == IsVisible())
		return;
	CMapTileGrid::SetVisible(visible);
	matrix3x4_t gridTransform;
	GetLocalMatrix(gridTransform);
	for (int cell = 0; cell < m_CellRecords.Count() && cell < GetCellCount(); ++cell)
	{
		// Bit 0 of m_nHidden hides a single cell; showing the grid must not bring such a cell
		// back.
		SetCellVisible(cell, visible && !(m_CellRecords[cell].m_nHidden & 1));
		UpdateCellTransform(cell, gridTransform);
	}
	UpdateObjectVisibility();
}

void CMapOrraTileGrid::GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
	const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d)
{
	CMapTileGrid::GatherGeometryRecursive(query, flags, hasInstanceTransform, instanceTransform, a, b, c, d);
	for (int slot = 0; slot < m_ObjectSlots.Count() && slot < m_Objects.Count(); ++slot)
	{
		const OrraObject_t& object = m_Objects[slot];
		// Type 0 means none, so a slot whose three types are all 0 contributes nothing.
		if (!object.m_nPropType && !object.m_nPlantType && !object.m_nTreeType)
			continue;
		const CTileInstanceSet* set = m_ObjectSlots[slot];
		for (int32 i = 0; i < set->GetInstanceCount(); ++i)
			set->GetInstance(i)->GatherGeometryRecursive(query, flags, hasInstanceTransform, instanceTransform, a, b,
				c, d);
	}
}

void CMapOrraTileGrid::HitTest(CHitTestContext* context)
{
	if (!context || !IsVisible())
		return;
	// Hits recorded before this call belong to other objects; only those from this index on are
	// handed to the grid below.
	const int before = context->GetHitCount();
	const uint32 flags = context->GetFlags();
	context->SetFlags(flags | kOrraHitTestExtraFlags);
	HitTestCells(context, 0);
	if (CMapWorld* container = GetContainer())
	{
		// Brings the container's bounds up to date before the slots' contents are tested.
		container->EnsureBoundsUpToDate(0);
		for (CTileInstanceSet* set : m_ObjectSlots)
			set->HitTest(context);
	}
	// Restored before the check below, so that it sees the caller's flags without the bits added
	// for the cells.
	context->SetFlags(flags);
	// Unless the query passes through instances, what lies on the grid is the grid.
	if (context->HasFlag(HITTEST_PASS_THROUGH_INSTANCES))
		return;
	HitTestRecordList_t& hits = context->GetHits();
	for (int i = before; i < hits.Count(); ++i)
		hits[i].m_pObject = static_cast<IHitTestable*>(this);
}
