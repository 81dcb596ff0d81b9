// The navigation mesh: its areas in a uniform grid with an id lookup, ladders, the shared polygon geometry, the
// movable meshes, the place directory and the generation parameters. It is emptied and refilled as a whole, from a
// navigation file (LoadNavMesh) or from a generator's output (BuildFromGeneratedData).
#pragma once

#include <navlib/navarea.h>
#include <navlib/navgenerated.h>
#include <navlib/navgenparams.h>
#include <navlib/navgeometry.h>
#include <navlib/navmovablemeshes.h>
#include <navlib/navplaces.h>

#include <plinth0/logging.h>
#include <plinth0/utlatomicaddvector.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CNavLadder;
class KeyValues3;

// The channel the library's own messages belong to.
LoggingChannelID_t GetNavMeshChannel();

// An optional extension of a mesh. The mesh calls the operations of the slot it is installed in; every one has a
// neutral default, so an extension answers only what it cares about.
class INavMeshExtension
{
public:
	virtual void Release() {}
	virtual void OnReset(CNavMesh* /*pMesh*/) {}
	virtual void OnDestroyingAll(CNavMesh* /*pMesh*/) {}
	virtual void OnUpdate(CNavMesh* /*pMesh*/) {}
	virtual void OnActivate(CNavMesh* /*pMesh*/) {}
	virtual void OnDeactivate(CNavMesh* /*pMesh*/) {}
	virtual int OnAreaAdded(CNavMesh* /*pMesh*/, CNavArea* /*pArea*/) { return 0; }
	virtual void OnAreasRemoved(CNavMesh* /*pMesh*/, int /*count*/, CNavArea* const* /*areas*/) {}
	// Areas no longer in the mesh, after a change.
	virtual void OnAreasChanged(CNavMesh* /*pMesh*/, int /*count*/, CNavArea* const* /*areas*/) {}
	virtual void Forward(void* /*a*/, void* /*b*/, void* /*c*/) {}
	virtual ~INavMeshExtension() = default;
};

// A ray trace against the world, used by ladders.
struct NavTraceResult_t
{
	float m_flFraction = 1.0f;
	bool m_bStartSolid = false;
	uint32 m_nHitFlags = 0;
	Vector m_vPlaneNormal;
};

class INavWorldTrace
{
public:
	static constexpr uint32 CONTENTS_LADDER_MASK = 0x3021;
	static constexpr uint32 HIT_FLAG_LADDER_SURFACE = 0x100;

	virtual void TraceRay(const Vector& start, const Vector& end, uint32 contentsMask, NavTraceResult_t& out) = 0;
	virtual void ReleaseTraceHandle(uint64 handle) = 0;
	virtual ~INavWorldTrace() = default;
};

struct NavAreaGrid_t
{
	using Cell_t = CUtlVector<CNavArea*>;
	using Layer_t = CUtlVector<Cell_t>;

	// The most cells all layers together may hold; a larger grid is refused.
	static constexpr int64 MAX_CELLS = int64(1) << 24;
	// What a loaded file may ask of the grid: its cells over all layers, and the cells its areas' boxes cover
	// together (each is visited when the area is put in), at most LOAD_BASE_CELLS plus LOAD_CELLS_PER_AREA per area
	// and never more than MAX_CELLS. Placing areas costs what they cover, so a few bytes of one huge area must not
	// buy millions of cells; the meshes of real levels stay far below the limit.
	static constexpr int64 LOAD_BASE_CELLS = int64(1) << 18;
	static constexpr int64 LOAD_CELLS_PER_AREA = 64;
	static int64 LoadCellLimit(int64 areas)
	{
		const int64 limit = LOAD_BASE_CELLS + LOAD_CELLS_PER_AREA * (areas < 0 ? 0 : areas);
		return limit < MAX_CELLS ? limit : MAX_CELLS;
	}

	CUtlVector<Layer_t> m_Layers; // one per hull index: m_nSizeX * m_nSizeY cells, row-major (row along y)
	float m_flGridCellSize = 300.0f;
	int32 m_nSizeX = 0;
	int32 m_nSizeY = 0;
	float m_flMinX = 3.4028235e38f; // FLT_MAX: no extents defined
	float m_flMinY = 3.4028235e38f;

	bool HasExtents() const { return !(m_flMinX == 3.4028235e38f && m_flMinY == 3.4028235e38f); }
	int CellIndex(int column, int row) const { return row * m_nSizeX + column; }
};

// A pending grid insertion, gathered by several threads at once.
struct NavPendingGridEntry_t
{
	CNavArea* m_pArea;
	int32 m_nCell;
};

// Frees every layer and sets the corner and the size: int((max - min) / cell size) + 1 along each axis. False
// (the grid left without layers and extents) when the grid would exceed maxCells cells over maxLayers layers or
// the extents are not finite.
bool SetGridExtents(NavAreaGrid_t& grid, const Vector2D& min, const Vector2D& max, int maxLayers = 1,
	int64 maxCells = NavAreaGrid_t::MAX_CELLS);
// The cells AddNavArea visits for an area: those of its box's column and row range (0 for an empty box).
int64 CountAreaGridCells(const NavAreaGrid_t& grid, const CNavArea* pArea);
// Grows the grid to at least count layers of m_nSizeX * m_nSizeY cells; nothing is shrunk.
void EnsureGridLayers(NavAreaGrid_t& grid, int count);
// Puts an area into every cell its polygon overlaps, or, with pending, records the pairs for FlushPendingNavAreas.
void AddNavArea(NavAreaGrid_t& grid, CNavArea* pArea, CUtlAtomicAddVector<NavPendingGridEntry_t>* pending);
void FlushPendingNavAreas(NavAreaGrid_t& grid, CUtlAtomicAddVector<NavPendingGridEntry_t>& pending);
void RemoveNavArea(NavAreaGrid_t& grid, CNavArea* pArea);

class CNavMesh
{
public:
	// CNavMarkerData::MAX_ELEMENTS.
	static constexpr int MAX_AREAS = 0x100000;
	static constexpr uint32 DEFAULT_MESH_FLAGS = 0x00080042;
	static constexpr int MAX_FILE_VERSION = 36;
	static constexpr uint32 FILE_MAGIC = 0xFEEDFACE;

	enum LoadResult_t
	{
		LOAD_OK = 0,
		LOAD_FAILED = 1,
		LOAD_UNKNOWN_VERSION = 2,
	};

	CNavMesh();
	virtual ~CNavMesh();
	CNavMesh(const CNavMesh&) = delete;
	CNavMesh& operator=(const CNavMesh&) = delete;

	virtual void PreAllocateAreas(int /*count*/) {}
	virtual void Slot2() {}
	virtual CNavArea* CreateArea(int polygon, CNavArea* pArea);
	virtual void DestroyArea(CNavArea* pArea);
	virtual void DestroyLadder(CNavLadder* pLadder);
	virtual void RefreshAreas();
	virtual void Reset();
	virtual void Activate();
	virtual void Deactivate();
	virtual void Update();
	virtual int LoadNavMesh(const void* data, uint32 size);
	virtual int PostLoad(int version);
	virtual void Slot13() {}
	virtual int GetSupportedSubVersion() const { return 0; }
	virtual void Slot15() {}
	virtual void LoadCustomDataPostAreas(CUtlBuffer& /*buffer*/) {}
	virtual void Slot17() {}
	virtual void LoadCustomData(CUtlBuffer& /*buffer*/) {}
	virtual void BuildFromGeneratedData(const NavGeneratedMesh_t& generated, INavMeshGenerator& generator);
	virtual void NotifyAreasUpdated();
	virtual void ForwardToAreaSystem(void* a, void* b, void* c);
	virtual int AddArea(CNavArea* pArea, bool bNotify) { return AddArea(pArea, -1, bNotify); }
	virtual int AddArea(CNavArea* pArea, int movableMeshIndex, bool bNotify);
	virtual void RemoveAreas(int count, CNavArea** areas);
	virtual void NotifyAreasChanged();
	virtual CNavArea* SetAreaIndex(CNavArea* pArea, int index);
	virtual void Slot27() {}
	virtual void LoadPreGeometryKV3(KeyValues3* /*root*/) {}
	virtual void Slot29() {}
	virtual void LoadPreAreaKV3(KeyValues3* /*root*/) {}
	virtual void Slot31() {}
	virtual void LoadPostAreaKV3(KeyValues3* /*root*/) {}
	virtual void OnGeneratedAreasBuilt(INavMeshGenerator& generator) { generator.OnAreasBuilt(this); }

	CNavArea* FindAreaByID(uint32 id) const
	{
		if (m_bDenseIDsValid)
			return id < uint32(m_AreaByDenseID.Count()) ? m_AreaByDenseID[int(id)] : nullptr;
		return FindAreaByIDInTable(id);
	}
	CNavLadder* FindLadderByID(int id) const;
	// What an area's post-load step asks of the ladders: the ladder FindLadderByID gives for an id, and whether a
	// value is one of the mesh's ladders. While the mesh's PostLoad runs both come from an index built once for the
	// whole pass; otherwise they search the list.
	CNavLadder* FindLadderByIDForPostLoad(int id) const;
	bool IsLadderOfMesh(const CNavLadder* pLadder) const;
	// To be called whenever a ladder's area links change or a ladder joins or leaves the mesh (the ladder functions
	// of this library do): the record of which ladders end on each area, which lets a destroyed area clear only its
	// own ladders' links, is then made again from the ladders at its next use.
	void DropLadderLinkIndex();
	void AddIncomingConnection(CNavArea* pTarget, CNavArea* pOrigin, int targetEdge, int originEdge);
	// Adds a polygon of new vertices to the geometry and returns its index.
	int AddGeometryPolygon(int count, const Vector* positions, const NavGravity_t* gravities);
	void ValidateConnections();
	void ComputePortalsAndPruneOverlaps();

	int GetAreaCount() const { return m_NavAreas.Count(); }
	CNavArea* GetArea(int index) const { return m_NavAreas.IsValidIndex(index) ? m_NavAreas[index] : nullptr; }
	const CUtlVector<CNavArea*>& GetAreas() const { return m_NavAreas; }
	int GetLadderCount() const { return m_Ladders.Count(); }
	CNavLadder* GetLadder(int index) const { return m_Ladders.IsValidIndex(index) ? m_Ladders[index] : nullptr; }
	const CUtlVector<CNavLadder*>& GetLadders() const { return m_Ladders; }
	const NavAreaGrid_t& GetGrid() const { return m_Grid; }
	NavAreaGrid_t& GetGrid() { return m_Grid; }
	NavGeometryManager& GetGeometry() { return m_Geometry; }
	const NavGeometryManager& GetGeometry() const { return m_Geometry; }
	CNavMovableMeshesManager& GetMovableMeshes() { return m_MovableMeshes; }
	const CNavMovableMeshesManager& GetMovableMeshes() const { return m_MovableMeshes; }
	CNavGenParams& GetGenParams() { return m_GenParams; }
	const CNavGenParams& GetGenParams() const { return m_GenParams; }
	const CUtlVector<NavGeneratedLink_t>& GetGeneratedLinks() const { return m_GeneratedLinks; }
	NavPlaceNameTable_t& GetPlaceNames() { return m_PlaceNames; }
	NavPlaceDirectory_t* GetPlaceDirectory() const { return m_pPlaceDirectory; }
	bool IsPostLoaded() const { return m_bPostLoaded; }
	// The areas' connection and ladder lists hold the ids a file or a generator gave, not yet the areas and ladders:
	// from the first area read until the post-load step resolves them (a load that stops before it leaves them so).
	bool HoldsUnresolvedIDs() const { return m_bUnresolvedIDs; }
	bool IsAnalyzed() const { return m_bIsAnalyzed; }
	uint32 GetSubVersion() const { return m_nSubVersion; }
	uint32 GetMeshFlags() const { return m_nMeshFlags; }
	void SetNavFileName(const char* name) { m_sNavFileName.Set(name); }
	const char* GetNavFileName() const { return m_sNavFileName.Get(); }
	int GetAreaByIDCount() const { return m_bAreaIDsDeferred ? m_nDeferredIDCount : m_AreaByID.Count(); }

	// Extensions; the mesh takes them over (released or deleted as each slot says).
	void SetMeshListener(INavMeshExtension* p) { m_pMeshListener = p; }
	void SetAreaSystem(INavMeshExtension* p) { m_pAreaSystem = p; }
	void SetAreaRegistry(INavMeshExtension* p) { m_pAreaRegistry = p; }
	void SetActivationHook(INavMeshExtension* p) { m_pActivationHook = p; }
	void SetRemovalHook(INavMeshExtension* p) { m_pRemovalHook = p; }
	void SetReleasable(INavMeshExtension* p) { m_pReleasable = p; }
	void SetUpdatable(INavMeshExtension* p) { m_pUpdatable = p; }
	void SetWorldTrace(INavWorldTrace* p, uint64 hTrace0 = 0, uint64 hTrace1 = 0)
	{
		m_pWorldTrace = p;
		m_hTrace0 = hTrace0;
		m_hTrace1 = hTrace1;
	}
	INavWorldTrace* GetWorldTrace() const { return m_pWorldTrace; }

protected:
	// The loader's steps (navmeshloader.cpp).
	int LoadNavMeshInternal(const void* data, uint32 size);
	bool ReadKV3Block(class CNavFileReader& reader, int which);
	void DestroyAreaDirectly(CNavArea* pArea);
	void BuildDenseIDLookup();
	CNavArea* FindAreaByIDInTable(uint32 id) const;
	// Ends the table indexed by id as the lookup (the hash table takes over, filled first if it was deferred).
	void DropDenseIDLookup();
	// A load whose ids are at most largest: its areas go into the table indexed by id alone.
	void BeginDeferredAreaIDs(uint32 largest);
	void FillDeferredAreaIDs();
	// Keeps pOwner among the areas DestroyArea also cleans when it names pTarget and pTarget does not name it.
	void NoteEntryOwnerIfUnknown(CNavArea* pOwner, const CNavArea* pTarget);

	CUtlVector<CNavArea*> m_NavAreas;
	uint32 m_nMeshFlags = DEFAULT_MESH_FLAGS;
	INavMeshExtension* m_pMeshListener = nullptr;
	INavMeshExtension* m_pAreaSystem = nullptr;
	INavMeshExtension* m_pAreaRegistry = nullptr;
	INavMeshExtension* m_pActivationHook = nullptr;
	void* m_pReserved = nullptr;
	INavMeshExtension* m_pRemovalHook = nullptr;
	INavWorldTrace* m_pWorldTrace = nullptr;
	NavPlaceDirectory_t* m_pPlaceDirectory = nullptr;
	INavMeshExtension* m_pReleasable = nullptr;
	INavMeshExtension* m_pUpdatable = nullptr;
	CUtlString m_sNavFileName;
	CUtlVector<void*> m_ReservedList;
	NavPlaceNameTable_t m_PlaceNames;
	uint64 m_hTrace0 = 0;
	uint64 m_hTrace1 = 0;
	NavAreaGrid_t m_Grid;
	CUtlHashtable<uint32, CNavArea*> m_AreaByID;
	// The same lookup as a table indexed by id, built when a load has added its areas and the ids are dense;
	// dropped as soon as the areas change.
	CUtlVector<CNavArea*> m_AreaByDenseID;
	bool m_bDenseIDsValid = false;
	// A load with dense ids fills only the table indexed by id; the hash table stays empty until the areas change
	// (m_nDeferredIDCount and m_nDeferredLargestID stand for its count and largest key meanwhile).
	bool m_bAreaIDsDeferred = false;
	bool m_bFillingDeferredIDs = false; // the load's AddArea loop
	int m_nDeferredIDCount = 0;
	uint32 m_nDeferredLargestID = 0;
	bool m_bPostLoaded = false;
	bool m_bUnresolvedIDs = false;
	// Areas holding an entry whose target never learns of it (a target edge outside 0-3, an entry back by id that
	// names another area of that id, or one entry of a connection listed twice that the pruning left behind), so an
	// area that is destroyed is also taken out of their lists.
	CUtlVector<CNavArea*> m_UnfollowedEntryOwners;
	// Set only while PostLoad runs: the same areas, looked up at once (a damaged file may give thousands).
	struct EntryOwnerSet_t;
	EntryOwnerSet_t* m_pPostLoadEntryOwners = nullptr;
	bool m_bIsAnalyzed = true;
	bool m_bReservedFlag = false;
	uint32 m_nSubVersion = 0;
	CUtlVector<CNavLadder*> m_Ladders;
	// Set only while PostLoad resolves the areas' ladder ids.
	struct LadderIndex_t;
	const LadderIndex_t* m_pPostLoadLadders = nullptr;
	// Set only while Reset destroys the ladders: DestroyLadder collects them here for one clean-up of the areas.
	CUtlVector<CNavLadder*>* m_pResetLadders = nullptr;
	// The ladders that named each area when the record was made (null: none made). Every entry is checked against
	// the ladder's links at use, so one the links have since left is passed over.
	struct LadderLinkIndex_t;
	LadderLinkIndex_t* m_pLadderLinks = nullptr;
	// Clears every link of the mesh's ladders that names the area.
	void ClearLadderLinksTo(const CNavArea* pArea);
	CUtlVector<NavGeneratedLink_t> m_GeneratedLinks;
	CNavGenParams m_GenParams;
	NavGeometryManager m_Geometry;
	CNavMovableMeshesManager m_MovableMeshes;
	// The areas a load creates through this class's CreateArea, and their loaded lists; freed by Reset once every
	// area is gone.
	CNavAreaArena m_AreaArena;
	bool m_bCreateAreasInArena = false;
};

// Process-wide state of the library.
int32 GetNavNextLadderID();
void SetNavNextLadderID(int32 id);
bool IsNavDestroyingAll();
CNavMesh* GetCurrentNavMesh();
void SetCurrentNavMesh(CNavMesh* pMesh);
