// CMapDoc: one open map with its world, its file root, its undo histories, its edit scopes and the bookkeeping that
// keeps every node of the world registered, visible and up to date. Nodes only queue work (notify list, state refresh
// queue, dirty procedural sets, frame-update set); the document does it in FrameUpdate, or at once where the importer
// has no frames (load, bake).
#pragma once

#include <mapdoclib/document/cordonmgr.h>
#include <mapdoclib/document/editscopestack.h>
#include <mapdoclib/document/externalmaplist.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/mapnodequeue.h>
#include <mathlib/boundingbox.h>
#include <plinth0/platform.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolutils2/tooleventdispatcher.h>
#include <toolutils2/undoable.h>

class CDmElement;
class CHistory;
class CMapEntityIONode;
class CMapInstance;
class CMapInstancePath;
class CMapNode;
class CMapDocPhysicsWorld;
class CMapPrefab;
class CMapRootElement;
class CMapWorld;
class CNodeInstanceDataStore;
class AutoVisGroupManager;
class CBoundingBoxChangeRenderable;
class CDetailPropObjectManager;
class COverlayRenderable;
class CToolRenderableWorld;
class CSelection;
class CTileSetMapManager;
class CParticleMgr;
class IPhysicsWorld;
struct PhysicsWorldObject_t;
// Original node to its clone (also declared with the node core).
using MapNodeCloneMap_t = CUtlHashMap<CMapNode*, CMapNode*>;

// A world of the scene system that an editor attaches to a document (the importer attaches none): advanced once per
// frame and destroyed with the document.
class IDocumentSceneWorld
{
public:
	// delta: the frame's time step; the second value is the scene system's (the document passes -1).
	virtual void AdvanceFrame(float delta, float extra) = 0;
	// Gives the world back to the scene system.
	virtual void Destroy() = 0;

protected:
	~IDocumentSceneWorld() = default;
};
class CUtlBuffer;
class IProceduralUpdateJob;

// The optional host of a document (an editor window); the importer has none.
class IMapDocumentHost
{
public:
	virtual void RequestUpdate(int reason) = 0;
	virtual void SetHostOption(int option) = 0;
	virtual int QueryHost(int query) = 0;

protected:
	~IMapDocumentHost() = default;
};

class IMapDocumentLoadListener
{
public:
	virtual void OnDocumentUnloaded(CMapDoc* doc) = 0;
	virtual void OnDocumentLoaded(CMapDoc* doc) = 0;

protected:
	~IMapDocumentLoadListener() = default;
};

// Told about regions whose contents changed bounds.
struct MapBoundsRegion_t
{
	uint8 m_Data[32];
};
// A watched region with its place in the listener's list of watched regions.
struct MapBoundsRegionAt_t
{
	int64 m_nPlace;
	MapBoundsRegion_t m_Region;
};
class IMapBoundsListener
{
public:
	virtual void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) = 0;
	// The region's layout is the listener's own: it says whether a box touches it.
	virtual bool RegionIntersects(const MapBoundsRegion_t& region, const BoundingBox_t& box) = 0;
	virtual void OnRegionChanged(const MapBoundsRegion_t& region, const BoundingBox_t& box) = 0;
	// A box that every box the region intersects overlaps on x and y (edges included), so that the dispatch can pass
	// over changed boxes far from the region. Without one (false) the region is tested against every changed box.
	virtual bool GetRegionBounds(const MapBoundsRegion_t& /*region*/, BoundingBox_t* /*out*/) { return false; }
	// Adds the watched regions that may intersect any of the boxes (every one that does, perhaps more, in any order and
	// perhaps more than once), each as GetWatchedRegions lists it and with its place in that list, so that a change near
	// a few of many regions does not list them all. Without it (false) the dispatch lists every region.
	virtual bool GetWatchedRegionsNear(
		const BoundingBox_t* /*boxes*/, int /*count*/, CUtlVector<MapBoundsRegionAt_t>* /*out*/)
	{
		return false;
	}

protected:
	~IMapBoundsListener() = default;
};

// A unit of a procedural update: prepare and finish run on the document's thread, execute possibly on pool threads.
class IProceduralUpdateJob
{
public:
	virtual ~IProceduralUpdateJob() = default;
	virtual void Prepare() = 0;
	virtual void Execute() = 0;
	virtual void Finish() = 0;
};

// The process-wide dispatcher object: every document posts a copy of its events on it.
class CGlobalToolEventDispatcher
{
public:
	CToolEventDispatcher m_Dispatcher;
	int m_nSuppression = 0;
};
CGlobalToolEventDispatcher* GetGlobalToolEventDispatcher();

// Construction flags of a document.
enum MapDocFlags_t : int32
{
	MAPDOC_FLAG_NO_LAYER_DISPLAY = 0x01,
	MAPDOC_FLAG_FILTER_BIT1 = 0x08,
	MAPDOC_FLAG_NO_EXTERNAL_MAPS = 0x10,
	MAPDOC_FLAG_NO_MODEL_STATE_CONVERSION = 0x20,
};

// The edit-scope flags a node state refresh gives a node.
enum MapNodeEditScopeFlags_t : int32
{
	// The active scope refuses to edit the node.
	MAPNODE_EDIT_SCOPE_REFUSED = 0x01,
	// An ancestor offers an edit scope that is not entered.
	MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR = 0x02,
};

// RemoveObject flags.
enum MapDocRemoveFlags_t : int32
{
	MAPDOC_REMOVE_RECORD_UNDO = 0x01,
	MAPDOC_REMOVE_EMPTY_PARENT = 0x02,
	MAPDOC_REMOVE_KEEP_ATTACHED = 0x04,
	MAPDOC_REMOVE_NO_EVENTS = 0x08,
	MAPDOC_REMOVE_KEEP_ELEMENT = 0x10,
	MAPDOC_REMOVE_DEFAULT = 0x03,
};

// CloneObjects flags.
enum MapDocCloneFlags_t : int32
{
	MAPDOC_CLONE_SELECT = 0x01,
	MAPDOC_CLONE_HIDDEN = 0x02,
	MAPDOC_CLONE_SELECTION_SETS = 0x04,
	// The copy is the user's copy of the selected objects: only such a copy renames copied path nodes and links
	// them into their chains (the clone hooks see it as clone mode 1). Every other copy (an instance's contents,
	// a prefab, a tile) keeps the copied names and links and leaves the copied-from nodes alone.
	MAPDOC_CLONE_COPY_OF_SELECTION = 0x08,
};

// A queued notification of a node: linked into the node's own list so that a destroyed node clears its records.
struct MapNodeNotifyRecord_t
{
	CMapNode* m_pNode = nullptr;
	int32 m_nType = 0;
	MapNodeNotifyRecord_t* m_pPrevOfNode = nullptr;
	MapNodeNotifyRecord_t* m_pNextOfNode = nullptr;
	// Position in the document's notify list, so a removed node takes out its own records without a scan.
	int32 m_nListIndex = -1;
};

// One change of bounds: the node seen through one instance path, before and after (world space).
struct MapBoundsChange_t
{
	BoundingBox_t m_Old;
	BoundingBox_t m_New;
};

class CMapDoc : public IMapFileReference, public IUndoDoc, public IUndoListener
{
public:
	CMapDoc(IMapDocumentHost* host = nullptr, int flags = 3, int value = 0);
	~CMapDoc() override;
	CMapDoc(const CMapDoc&) = delete;
	CMapDoc& operator=(const CMapDoc&) = delete;

	// IMapFileReference ------------------------------------------------------------------------------------------
	void PreSaveMapFile(bool flag) override;
	void PostSaveMapFile() override;
	void SetMapFileName(const char* name) override;
	bool QueryHost() override;
	bool IsReferencedBy(const void* /*object*/) override { return false; }
	bool IsMapFileActive() override { return true; }
	void OnMapFileLoaded(CMapRootElement* root, int reason) override;

	// IUndoDoc ------------------------------------------------------------------------------------------------------
	void OnUndoableRemoved(IUndoable* object) override;
	void OnUndoableRestored(IUndoable* object, IUndoable* parent) override;
	void BindHistory(CUndoHistory* history) override;

	// IUndoListener -------------------------------------------------------------------------------------------------
	void OnUndoEvent(int phase) override;

	// Accessors -------------------------------------------------------------------------------------------------------
	DmFileHandle_t GetFileId() const;
	CMapRootElement* GetRootElement() const { return m_pRootElement; }
	CMapWorld* GetWorld() const { return m_pWorld; }
	// A world without a map file (node code run without files); a map file's world comes with OnMapFileLoaded.
	void SetWorld(CMapWorld* world);
	int GetFlags() const { return m_nFlags; }
	int GetConstructionValue() const { return m_nValue; }
	bool HasNoSpecialFlags() const { return (m_nFlags & 0x39) == 0; }
	// True, or with construction flag 0x01 bit 0x40 of the flags.
	bool GetFlagQuery() const { return (m_nFlags & 0x01) ? (m_nFlags & 0x40) != 0 : true; }
	const char* GetFileName() const { return m_FileName.Get() ? m_FileName.Get() : ""; }
	void GetContentRelativeFileName(CUtlString* out) const;
	bool IsModified() const { return m_bModified; }
	void ClearModified() { m_bModified = false; }
	bool IsLoading() const { return m_bLoading; }
	bool IsActive() const { return m_bActive; }
	IMapDocumentHost* GetHost() const { return m_pHost; }
	void* GetChangeSet() const { return m_pChangeSet; }
	CMapDocPhysicsWorld* GetPhysicsWorld() const { return m_pPhysicsWorld; }
	// Takes ownership of a physics world (destroying the one held before); null removes it.
	void SetPhysicsWorld(CMapDocPhysicsWorld* world);
	void* GetToolSceneWorld() const { return nullptr; }
	IDocumentSceneWorld* GetSceneWorld() const { return m_pSceneWorld; }
	// Takes the world (destroying one held before); null detaches it.
	void SetSceneWorld(IDocumentSceneWorld* world);
	CSelection* GetSelection() const { return m_pSelection; }
	// The document's one tile-set map manager, from construction to destruction.
	CTileSetMapManager* GetTileSetMapManager() const { return m_pTileSetMapManager; }
	AutoVisGroupManager* GetAutoVisGroups() const { return m_pAutoVisGroups; }
	// The renderable world every node, helper and overlay of the document binds to, from construction to destruction.
	CToolRenderableWorld* GetRenderableWorld() const { return m_pRenderableWorld; }
	// The document's screen overlay (the screen-space view only).
	COverlayRenderable* GetOverlayRenderable() const { return m_pOverlayRenderable; }
	// The detail props of the document's nodes, from construction to destruction, whatever the helper mode: the world
	// build takes them from here.
	CDetailPropObjectManager* GetDetailPropObjects() const { return m_pDetailPropObjects; }
	// The changed-bounds overlay while "dravik_draw_dirty_bounds" is on; null otherwise.
	CBoundingBoxChangeRenderable* GetBoundsChangeOverlay() const { return m_pBoundsChangeOverlay; }
	CEditScopeStack& GetEditScopeStack() { return m_EditScopes; }
	CCordonMgr& GetCordonMgr() { return m_CordonMgr; }
	ExternalMapList& GetExternalMaps() { return m_ExternalMaps; }
	int GetHiddenStateConversionFlags() const { return m_nHiddenConversionFlags; }
	CToolEventDispatcher* GetToolEventDispatcher() { return &m_Dispatcher; }
	// The application's dispatcher that gets a copy of every event of the document; null without one.
	CToolEventDispatcher* GetParentToolEventDispatcher() const
	{
		return m_pGlobalDispatcher ? &m_pGlobalDispatcher->m_Dispatcher : nullptr;
	}
	void SetShowLayerSuppressed(bool suppressed);
	bool GetDisplaySwitch(int index) const { return m_DisplaySwitches[index]; }
	void SetDisplaySwitch(int index, bool value) { m_DisplaySwitches[index] = value; }
	bool GetFilterSwitch() const { return m_bFilterSwitch; }
	void SetFilterSwitch(bool value) { m_bFilterSwitch = value; }
	void SetProceduralUpdatesEnabled(bool enabled) { m_bProceduralUpdatesEnabled = enabled; }
	bool AreProceduralUpdatesEnabled() const { return m_bProceduralUpdatesEnabled; }
	void SetLoadListener(IMapDocumentLoadListener* listener) { m_pLoadListener = listener; }
	void SetWorldLoadDepth(int depth);
	// Brackets the building of a whole tree node by node (a map conversion): on, the world counts as registering a
	// tree, so added nodes post no added events and hold back their post-load steps; off ends one bracket, and the
	// held-back steps run when the last one ends.
	void SetWorldBulkBuild(bool on);
	void SetHostOption(int option);
	// The world of the physics system in which the document's model instances simulate cloth, made on first use
	// ("MapDoc Cloth World"); null without a physics system.
	PhysicsWorldObject_t* GetOrCreateClothWorld();
	// The same world as model instances make their softbodies in it.
	IPhysicsWorld* GetClothSoftbodyWorld();
	// Destroys the cloth world through the physics system, or leaks it with a warning while it is in use.
	void DestroyClothWorld();
	// The helper mode nodes create their helpers with (0 to 3): the construction value. The importer's documents use 0.
	int GetHelperMode() const { return m_nValue; }
	// Nothing of this document is bulk-updated; kept for the nodes' tests of the flag.
	bool IsBulkUpdating() const { return false; }
	bool IsBoundsIndexSuspended() const { return false; }

	// Tool events -------------------------------------------------------------------------------------------------
	int GetEventSuppressionCount() const { return m_nEventSuppression; }
	void PushEventSuppression() { ++m_nEventSuppression; }
	void PopEventSuppression() { --m_nEventSuppression; }
	bool CanDispatchEvents() const { return m_nEventSuppression <= 0 && m_pGlobalDispatcher; }
	// Posts on the document's dispatcher and then on the global one; nothing while suppressed.
	template <typename T>
	void PostEvent(const T& payload)
	{
		if (!CanDispatchEvents())
			return;
		m_Dispatcher.DispatchEvent(&payload);
		m_pGlobalDispatcher->m_Dispatcher.DispatchEvent(&payload);
	}
	static void NotifyAssetReferencesChanged(CMapDoc* doc);

	// Activation, histories and edit scopes -----------------------------------------------------------------------
	void Activate(int mode);
	void UpdateActiveHistory();
	CHistory* GetActiveHistoryForDocument() const;
	CMapRootElement* GetActiveEditScopeRootElement() const;
	CMapWorld* GetActiveEditWorld() const;
	CMapNode* GetActiveScopeInstancePathTail() const;
	CMapNode* GetDefaultParent() const;
	void OnActiveEditScopeChanged(IMapEditScope* oldScope, IMapEditScope* newScope, CMapNode* oldInstance,
		CMapNode* newInstance);
	void ActivateEditScope(IMapEditScope* scope);
	void DeactivateEditScope();
	void SelectNode(CMapNode* node, int mode, int flags);

	// Modified state ----------------------------------------------------------------------------------------------
	void MarkModified(IMapFileReference* referrer = nullptr);

	// Membership -------------------------------------------------------------------------------------------------------
	void AddObject(CMapNode* node, CMapNode* parent = nullptr);
	void AddObjectDuringLoad(CMapNode* node, CMapNode* parent = nullptr);
	void RemoveObject(CMapNode* node, int flags);
	void RemoveObjectDefault(CMapNode* node) { RemoveObject(node, MAPDOC_REMOVE_DEFAULT); }
	void RemoveObjects(const CUtlVector<CMapNode*>& nodes);
	void RefreshSelectionAfterRemoval();
	void ReparentNodes(const CUtlVector<CMapNode*>& nodes, CMapNode* newParent);
	static void CloneObjects(CMapDoc* doc, const CUtlVector<CMapNode*>& inputs, int flags, CMapNode* parent,
		CMapNode* pathOwner, CUtlVector<CMapNode*>* outCopies, void* reserved = nullptr);
	// The mode of the running CloneObjects whose clone hooks were given cloneMap: 1 for the copy of the selected
	// objects (MAPDOC_CLONE_COPY_OF_SELECTION), else 0; 0 as well outside such a copy (e.g. a paste's own map).
	static int GetCloneMode(const MapNodeCloneMap_t* cloneMap);
	CMapPrefab* CreatePrefab(const char* path);
	CMapPrefab* CreateNewPrefab(const char* path, CMapNode* parent);
	CMapPrefab* CreatePrefabFromNodes(const char* path, const CUtlVector<CMapNode*>& nodes, bool centreOnNodes);
	static void CollectNodesOfClass(const CMapNode* root, const char* className, int filterFlags,
		CUtlVector<CMapNode*>* out);
	// Flag 1 drops nulls, 2 later duplicates, 4 deleted nodes.
	static void CompactNodeList(CUtlVector<CMapNode*>& nodes, int flags);
	CMapNode* FindOutermostInstanceScope(CMapNode* node) const;
	void CollectNamedEntities(CMapNode* node, const char* name, bool visibleOnly, CUtlVector<CMapEntityIONode*>* out);

	// Notify list, node state, visibility ------------------------------------------------------------------------
	void AddNodeToNotifyList(CMapNode* node, int type = 0);
	int GetNotifyListCount() const { return m_NotifyList.Count(); }
	const MapNodeNotifyRecord_t* GetNotifyRecord(int index) const { return m_NotifyList[index]; }
	void ProcessNotifyList();
	void QueueNodeStateRefresh(CMapNode* node);
	void RequestFullStateRefresh() { m_bFullRefresh = true; }
	void ProcessStateRefreshQueue();
	int GetStateRefreshQueueCount() const { return m_StateRefreshQueue.Count(); }
	bool IsNodeInActiveEditScope(CMapNode* node) const;
	void RefreshNodeState(CMapNode* node);
	void RefreshNodeStateRecursive(CMapNode* node);
	bool IsNodeVisible(CMapNode* node) const;
	// The mask the node's own visibility filter is asked with: its selection, the document's flags and switches, the
	// editor options and the game's features.
	uint32 GetNodeFilterMask(CMapNode* node) const;
	// A visible node outside the active scope that scope isolation hides (see RefreshNodeState).
	bool IsHiddenByScopeIsolation(CMapNode* node) const;
	// The scope-isolation switch of the world's visibility manager (nothing without one).
	void SetVisibilityManagerOption(CMapWorld* world, bool on);
	// The node passes the document's filters and its world's visibility manager shows it for the mask.
	bool PassesVisibilityFilter(CMapNode* node, uint32 filter) const;
	// Sets (shown false) or clears (shown true) hidden bits of the nodes through their worlds' visibility managers;
	// showing with the ancestors flag shows every ancestor up to the world too.
	void SetNodesHidden(const CUtlVector<CMapNode*>& nodes, int bits, bool shown, bool withAncestors);
	void BeginVisibilityChangeBatch();
	void EndVisibilityChangeBatch();
	void QueueVisibilityChange(CMapNode* node, bool visible);
	void FlushVisibilityChanges();
	void BeginInstanceTargetChangeBatch();
	void EndInstanceTargetChangeBatch();
	void NotifyInstanceTargetChanged();
	void OnEntityTargetNameChanged(CMapEntityIONode* node);
	void TickAllHelpers();
	void UpdateActiveEntities();
	void OnActiveEntityRemoved(CMapNode* node);
	void ClearActiveEntities();
	CMapNode* GetActiveEntity(const char* group) const;

	// Loading and saving -------------------------------------------------------------------------------------------
	bool NewMap(const char* path);
	static bool LoadMap(CMapDoc* doc, const char* path);
	bool LoadMap(const char* path) { return LoadMap(this, path); }
	static void BeginMapLoadScope(CMapDoc* doc, const char* text);
	static void EndMapLoadScope(CMapDoc* doc);
	static void PostMapLoadProgress(int kind, float fraction);
	static CMapDoc* GetLoadProgressDocument();
	void PostLoadProgress(int kind, float fraction) { PostMapLoadProgress(kind, fraction); }
	void CreateHiddenNodeSelectionSets(CMapNode* world);

	// Procedural updates, frame update, changed bounds ----------------------------------------------------------
	bool MarkProceduralObjectDirty(CMapNode* node);
	void TakeDirtyProceduralObjects(int pass, CUtlVector<CMapNode*>* out);
	void ClearDirtyProceduralObjects();
	int GetDirtyProceduralCount(int pass) const { return m_DirtyProcedural[pass].Count(); }
	static void UpdateDirtyProceduralObjects(CMapDoc* doc, bool duringLoad);
	void RegisterFrameUpdateNode(CMapNode* node);
	// A node leaving the document or being destroyed must not be called again.
	void UnregisterFrameUpdateNode(CMapNode* node) { m_FrameUpdateNodes.Remove(node); }
	bool IsFrameUpdateNodeRegistered(const CMapNode* node) const;
	bool UpdateFrameUpdateNodes();
	void DeferUntilLoaded(CMapNode* node);
	void RunDeferredPostLoadSteps();
	void AddBoundsListener(IMapBoundsListener* listener);
	void RemoveBoundsListener(IMapBoundsListener* listener);
	void RecordChangedBounds(const BoundingBox_t& box);
	void RecordNodeBoundsChange(CMapNode* node, const BoundingBox_t& oldBox, const BoundingBox_t& newBox,
		bool changed);
	// The nodes' name for RecordNodeBoundsChange.
	void UpdateNodeBounds(CMapNode* node, const BoundingBox_t& oldBox, const BoundingBox_t& newBox, bool changed)
	{
		RecordNodeBoundsChange(node, oldBox, newBox, changed);
	}
	static void DispatchChangedBounds(CMapDoc* doc);
	void GetChangedBounds(CUtlVector<MapBoundsChange_t>* out) const;
	void FrameUpdate(float time, bool simulateParticlesAsync, bool tickThinkers);
	// Simulates the effects of a particle manager for the frame and ends its frame.
	static void SimulateParticles(CParticleMgr* particles, float delta);

	// Bake ----------------------------------------------------------------------------------------------------------------
	void BakeInstances(int type, int flags);
	int BakeTileMeshes(int mode);
	CMapNode* CollapseInstance(CMapNode* node);
	int RemoveBakedTerrainFeatures();
	bool FillPathTraceSceneInfo(class CPathTraceSceneInfoBase* info, const CMapInstancePath* path, bool bakeAll);

	// Services the nodes call (forwarded to managers this document does not hold in the importer) -------------
	void QueueDependentsUpdate(CMapNode* node, int kind);
	void UpdateAutoVisGroupsForNode(CMapNode* node);
	void NotifyNodePhysicsChanged(CMapNode* node, uint32 flags);
	void NotifyDetailPropsOfNode(CMapNode* node);
	void SetNodeInstancePathPresence(CMapNode* node, const CUtlVector<CMapInstancePath>& paths, bool present);
	void UpdateNodePhysics(CMapNode* node);
	void SetNodePhysicsFlag(CMapNode* node, int kind);
	void RemoveNodePhysics(CMapNode* node);

	// Defined with the per-node instance data -----------------------------------------------------------------------
	CNodeInstanceDataStore* GetNodeInstanceDataStore() const { return m_pNodeInstanceData; }
	// Creates the store (bound to this document) and destroys it.
	void CreateNodeInstanceDataStore();
	void DestroyNodeInstanceDataStore();
	// Reads the root element's "nodeInstanceData" into the store (the document then empties the array).
	void LoadNodeInstanceData();
	// Writes the store into "nodeInstanceData" before a save.
	void SaveNodeInstanceData(int flags);
	// Bakes the world's instance data with the bake flags (0x04, 0x08).
	void BakeNodeInstanceData(int flags);

	// Defined with the shared document utilities ---------------------------------------------------------------
	// Replaces face materials of the world's meshes by the pairs of a "materials/trans.txt" file.
	void ReplaceMaterialsFromFile(CUtlBuffer& file);
	// Converts "skin" and "bodygroups" of the entities of the classes named in the game configuration's
	// "Dravik/ModelStateAutoConversionEntities" into "model_state".
	void ConvertModelStateEntities();

	// Run at the end of the pre-save steps, just before the file is written (tools that stamp or check the data).
	using PreSaveHook_t = void (*)(CMapRootElement* root, void* context);
	void SetPreSaveHook(PreSaveHook_t hook, void* context)
	{
		m_pfnPreSaveHook = hook;
		m_pPreSaveHookContext = context;
	}

	// Removals in progress (for nodes asking while a removal runs).
	bool IsRemoving() const { return m_pPendingRemovals != nullptr; }

private:
	struct PendingRemoval_t
	{
		CMapNode* m_pNode;
		int m_nFlags;
	};

	void RegisterNodeRecursive(CMapNode* node);
	void RegisterNode(CMapNode* node);
	void UnregisterNodeRecursive(CMapNode* node, int flags);
	void AttachToParent(CMapNode* node, CMapNode* parent);
	void PostAddEvents(CMapNode* node);
	void RunPostLoadPipeline();
	void WriteAssetReferences();
	void DestroyNodeInstanceDataElements();
	void RemoveNotifyRecordsOf(CMapNode* node);
	void ClearNotifyList();
	static void CloneInstanceTargets(CMapDoc* doc, const CUtlVector<CMapNode*>& inputs,
		const CUtlVector<CMapNode*>& copies);

	CGlobalToolEventDispatcher* m_pGlobalDispatcher;
	CToolEventDispatcher m_Dispatcher;
	int m_nEventSuppression = 0;
	IMapDocumentHost* m_pHost;
	CMapRootElement* m_pRootElement = nullptr;
	CMapWorld* m_pWorld = nullptr;
	CEditScopeStack m_EditScopes;
	bool m_bActive = false;
	CSelection* m_pSelection = nullptr;
	CTileSetMapManager* m_pTileSetMapManager = nullptr;
	AutoVisGroupManager* m_pAutoVisGroups = nullptr;
	CBoundingBoxChangeRenderable* m_pBoundsChangeOverlay = nullptr;
	CToolRenderableWorld* m_pRenderableWorld = nullptr;
	COverlayRenderable* m_pOverlayRenderable = nullptr;
	CDetailPropObjectManager* m_pDetailPropObjects = nullptr;
	CUtlVector<CUtlString> m_ActiveEntityGroups;
	CUtlVector<CMapNode*> m_ActiveEntities;
	CUtlVector<MapNodeNotifyRecord_t*> m_NotifyList;
	// Keyed by the hash of the node's id path; entries kept in insertion order.
	CUtlHashMap<uint32, int> m_BoundsChangeIndex;
	CUtlVector<MapBoundsChange_t> m_BoundsChanges;
	CUtlVector<BoundingBox_t> m_ChangedBoxes;
	CUtlVector<IMapBoundsListener*> m_BoundsListeners;
	// Both lists keep repeats; a node leaving the document leaves them at once.
	CMapNodeRepeatQueue m_DeferredPostLoad;
	// Insertion-ordered sets (a node's procedural state tells whether it is queued).
	CMapNodeQueue m_FrameUpdateNodes;
	CMapNodeQueue m_DirtyProcedural[4];
	bool m_bProceduralUpdatesEnabled = true;
	CMapNodeRepeatQueue m_StateRefreshQueue;
	bool m_bFullRefresh = false;
	int m_nFlags;
	int m_nValue;
	int m_nInstanceTargetBatch = 0;
	bool m_bHelpersRefreshPending = false;
	bool m_bInstanceTargetEventPending = false;
	void* m_pChangeSet = nullptr;
	bool m_bLoading = false;
	CUtlString m_FileName;
	bool m_bModified = false;
	int m_nHiddenConversionFlags = 0;
	IMapDocumentLoadListener* m_pLoadListener = nullptr;
	ExternalMapList m_ExternalMaps;
	CCordonMgr m_CordonMgr;
	CNodeInstanceDataStore* m_pNodeInstanceData = nullptr;
	bool m_DisplaySwitches[7] = {true, false, false, true, false, true, false};
	float m_flLastFrameTime = 0.0f;
	bool m_bFilterSwitch = true;
	int m_nVisibilityBatch = 0;
	// Ordered sets with a hash index: a batch of n changes costs O(n), not O(n^2), on a map of many nodes.
	CMapNodeQueue m_ShownSet;
	CMapNodeQueue m_HiddenSet;
	CUtlVector<PendingRemoval_t>* m_pPendingRemovals = nullptr;
	// Above zero while a list of nodes is removed: the selection is refreshed once when the list is done.
	int m_nSelectionRefreshDeferral = 0;
	PreSaveHook_t m_pfnPreSaveHook = nullptr;
	void* m_pPreSaveHookContext = nullptr;
	PhysicsWorldObject_t* m_pClothWorld = nullptr;
	IDocumentSceneWorld* m_pSceneWorld = nullptr;
	CMapDocPhysicsWorld* m_pPhysicsWorld = nullptr;
};

// Marks the document that owns a root element as modified with the root element's owner reference.
void MarkOwningDocumentModified(CDmElement* rootElement);
// The document of a root element's world, or null.
CMapDoc* GetDocumentOfRootElement(const CMapRootElement* root);
