// CMapNode: the base of every object of the level-editor document. A node is an element of the data model (type
// "MapNode") and a placed point that sits in a parent/children tree inside a world of a document; it has ids, bounds,
// display state, tool attributes, persistence hooks and the primary table of operations that node classes override.
#pragma once

#include <mapdoclib/nodes/mapatom.h>
#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <mathlib/boundingbox.h>
#include <plinth0/utlblockvector.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlreference.h>
#include <plinth0/utlstring.h>
#include <toolattributes/toolattrtypes.h>
#include <toolrenderutils/hittestable.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolutils2/tooleventdispatcher.h>
#include <toolutils2/undoable.h>

class CMapNode;
class CMapWorld;
class CMapDoc;
class CMapClassInfo;
class CBaseHelper;
class CMapNodeReference;
struct PointerSlotIndex_t;
class CMapInstancePath;
class IMapInstancePlaces;
class CMapNodeIdPath;
class CMapEntity;
class CToolRenderableWorld;
class CToolView;
struct ToolRenderOverride_t;
class IMapEditScope;
class IProceduralUpdateJob;
struct MapNodeNotifyRecord_t;
class KeyValues;
class KeyValues3;
class CKV3TransferSaveContext;
class CKV3TransferLoadContext;
struct CGameDataHelper;
class CBonePose;
struct BoneTransform_t;
class CVisibilityFilter;
class IMapResourceRegistrationTable;
class CSmartPropEvaluationContext;

// The change kind passed to PostUpdate.
enum MapNodeNotify_t : int32
{
	MAPNODE_NOTIFY_CHANGED = 0,
	MAPNODE_NOTIFY_INTERNAL = 1,
	MAPNODE_NOTIFY_STRUCTURE = 2,
	MAPNODE_NOTIFY_TRANSFORMED = 3,
	MAPNODE_NOTIFY_VISIBILITY = 4,
};

// The bits by which walks over document nodes leave nodes (with their subtrees) out.
enum MapNodeFilterFlags : int32
{
	MAPNODE_FILTER_NONE = 0,
	MAPNODE_FILTER_SKIP_WORLDS = 0x01,
	MAPNODE_FILTER_SKIP_MANAGED_WORLDS = 0x02,
	MAPNODE_FILTER_SKIP_INSTANCED = 0x04,
	MAPNODE_FILTER_KIND_OF_CLASS = 0x08,
	MAPNODE_FILTER_SKIP_PROXIES = 0x10,
	MAPNODE_FILTER_SKIP_HIDDEN = 0x20,
};

// Walk order: a node after its children (0) or before them (1).
enum MapNodeWalkOrder_t : int32
{
	MAPNODE_ORDER_CHILDREN_FIRST = 0,
	MAPNODE_ORDER_PARENT_FIRST = 1,
};

enum MapNodeTransformCapabilities : int32
{
	MAPNODE_TRANSFORM_ALL = 15,
};

// 0 not deformed (stops deformation), 1 passes deformation on, 3 deformed and passes it on.
enum MapNodeDeformationMode_t : int32
{
	MAPNODE_DEFORM_DISABLED = 0,
	MAPNODE_DEFORM_CHILDREN = 1,
	MAPNODE_DEFORM_SELF = 3,
};

// Bounds state.
enum : int32
{
	MAPNODE_BOUNDS_CLEAN = 0,
	MAPNODE_BOUNDS_DIRTY = 1,
	MAPNODE_BOUNDS_CHILDREN_DIRTY = 2,
};

// Document-state flags.
enum : int32
{
	MAPNODE_DOCSTATE_FILTERED = 0x1,
	MAPNODE_DOCSTATE_OUTSIDE_SCOPE = 0x2,
};

// Render flags selected by ComputeRenderFlags (their meaning lies with the renderer).
enum : uint64
{
	MAPNODE_RENDER_SECONDARY = 0x80000,
	MAPNODE_RENDER_HIGHLIGHT = 0x100000,
	MAPNODE_RENDER_SHOWN = 0x200000,
	MAPNODE_RENDER_MODEL = 0x1000000000ull,
};

using MapNodeUniqueIdPath_t = CUtlIntString<int32, 6>;
using MapNodeIdList_t = CUtlIntString<int32, 22>;
using MapNodeIdMap_t = CUtlHashMap<int32, CMapNode*>;
using MapNodeReferenceIdMap_t = CUtlHashMap<uint64, CMapNode*>;
using MapNodeCloneMap_t = CUtlHashMap<CMapNode*, CMapNode*>;

// A ray for node picking: start and delta (end = start + delta).
struct MapNodeRay_t
{
	Vector m_vStart{};
	Vector m_vDelta{};
};

struct MapNodeRayHit_t
{
	float m_flFraction = 1.0f;
	CMapNode* m_pNode = nullptr;
};

// A plane n . p = d with a unit normal.
struct MapMirrorPlane_t
{
	Vector m_vNormal{};
	float m_flDist = 0.0f;
};

// The attribute description record (its first three fields form the attribute information record).
struct MapNodeAttributeDescription_t
{
	int32 m_nVariableType = -1;
	CUtlVector<int32> m_ValueList;
	CUtlString m_EditorParam;
	CUtlString m_DisplayName;
	CUtlString m_Group;
	CUtlString m_ConnectedVariable;
	CUtlString m_DefaultText;
	CUtlString m_HelpContextName;
	CUtlString m_HelpId;
	int32 m_nEditorKind = 0;
	int32 m_nRangeMin = 0;
	int32 m_nRangeMax = 0;
	bool m_bRangeFlag = false;
	bool m_bAllowLinking = false;
	bool m_bAffectsChildren = false;
	bool m_bIsDefault = false;
	bool m_bIsDefault2 = false;
	bool m_bImportant = false;
	bool m_bReadOnly = false;
	// Game-data keys: a key no class variable declares, a key whose file value is typed, hidden in the editor, a
	// command entry rather than a value; the variable's sort priority and number of choices.
	bool m_bIsCustom = false;
	bool m_bIsTyped = false;
	bool m_bHidden = false;
	bool m_bIsCommand = false;
	int32 m_nSortPriority = 0;
	int32 m_nChoiceCount = 0;
};

// One choice of an attribute: value and label texts of 32 characters each.
struct MapNodeAttributeChoice_t
{
	char m_szValue[32] = {};
	char m_szLabel[32] = {};
};

// A property of a class's extra attribute list, implemented by a getter and a setter of the class.
struct MapNodePropertyDescriptor_t
{
	const char* m_pszName = nullptr;
	MapNodeAttributeDescription_t m_EditorInfo;
	const char* m_pszDefault = "";
	// Getter: writes the value (text types write a CUtlString, others the value record) and answers whether it could.
	bool (*m_pfnGet)(CMapNode* node, void* out) = nullptr;
	bool (*m_pfnSet)(CMapNode* node, const void* value) = nullptr;
	bool (*m_pfnGetChoices)(CMapNode* node, CUtlVector<MapNodeAttributeChoice_t>* out) = nullptr;
	MapNodeAttributeChoice_t m_FixedChoices[8] = {};
};

// A chain of extra attribute lists.
struct MapNodeExtraAttributeList_t
{
	const MapNodePropertyDescriptor_t* m_pDescriptors = nullptr;
	int32 m_nCount = 0;
	const MapNodeExtraAttributeList_t* m_pNext = nullptr;
};

// An auxiliary data file a node hands out to be written beside the document, at its relative path.
struct MapNodeAuxiliaryFile_t
{
	// The entity key that receives the path once the file is written; empty when no key names it.
	CUtlString m_Name;
	CUtlString m_Path;
	// A byte buffer, so binary contents (zero bytes included) pass unchanged; a text-mode buffer tells the writer it
	// may translate line endings.
	CUtlBuffer m_Content;
	int32 m_nFlag = 0;
	// Set once the entry is complete and should be written.
	bool m_bWritten = false;
};

// The name of a node's snapshot file must stay inside the document's tree.
bool IsSafeAuxiliaryFileName(const char* fileName);

// Depth-first iterator state: a growable stack of frames {node, next child index or -1 when done}.
struct CMapNodeIterator
{
	struct Frame_t
	{
		CMapNode* m_pNode = nullptr;
		int32 m_nNextChild = -1;
	};
	CUtlVector<Frame_t> m_Stack;
	int32 m_nOrder = MAPNODE_ORDER_PARENT_FIRST;
	int32 m_nFilterFlags = 0;
};

// Opaque records of other subsystems that node operations pass through.
struct MapGeometryQuery_t;
struct MapSnapPointList_t;
struct HitTestRecord_t;
struct MapAssetReferenceList_t;
struct MapAssetReplacement_t;
struct MapParticleSnapshot_t;
struct MapBuildContext_t;
struct MapBuildRecord_t;
struct MapNodeRenderItem_t;
struct ToolRenderOverride_t;
class CSmartPropAttributeTable;
class CSmartPropEvaluationContext;

class CMapNode : public CMapPoint,
				 public IUndoable,
				 public IToolRenderCallbacks,
				 public IHitTestable,
				 public ITransformable,
				 public IMapNodeToolAttrRoot,
				 public IToolAttrNotifyRoot,
				 public IRaytraceEnvironmentOwner
{
	DECLARE_MAP_ELEMENT_CLASS(CMapNode, CMapPoint)

	~CMapNode() override;

	// The tool-attribute owner name of every node class.
	static const char* ToolAttrTypeName() { return "CMapNode"; }
	static const char* StaticMapClassName() { return "CMapNode"; }
	virtual const char* GetMapClassName() const { return "CMapNode"; }

	// Element operations ------------------------------------------------------------------------------------------
	void Resolve() override;
	void OnConstruction() override;
	void OnDestruction() override;
	// Writes to the child list and to the node id leave the child id index of the lookups by id path stale.
	void OnAttributeChanged(CDmAttribute* attribute) override;
	void OnAttributeArrayElementAdded(CDmAttribute* attribute, int first, int last) override;
	void OnAttributeArrayElementRemoved(CDmAttribute* attribute, int first, int last) override;

	// Construction and destruction parts, called by every node class.
	void ConstructNodeAttributes();
	void DestructNodeAttributes();
	void SetCreationSite(const char* file, int32 line)
	{
		m_pszCreationFile = file;
		m_nCreationLine = line;
	}
	const char* GetCreationFile() const { return m_pszCreationFile; }
	int32 GetCreationLine() const { return m_nCreationLine; }

	// Atom and point operations ------------------------------------------------------------------------------------
	void PostUpdate(int32 notifyType) override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	void DoTransformOperation(const MapTransformRequest_t& request) override;

	// The primary table of node operations, in declaration order --------------------------------------------------
	virtual IToolAttr_Table* GetClassToolAttrTable();
	virtual void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out);
	virtual int32 GetNodeObjectSize() const { return GetObjectSize(); }
	virtual void SetName(const char* name);
	virtual bool IsWorld() const { return false; }
	// A control point of a lattice deformer: selecting it replaces its lattice in the selection.
	virtual bool IsLatticeControlPoint() const { return false; }
	// Nodes the selection can grow into (vis clusters name their neighbours); none by default.
	virtual void GetNeighborNodes(CUtlVector<CMapNode*>* /*out*/) {}
	// False for helper and generated nodes (locators): their hidden states are not saved.
	virtual bool IsSelectableInViewport() const { return true; }
	virtual bool IsPrefab() const { return false; }
	virtual bool IsInstance() const { return false; }
	virtual bool IsGroup() const { return false; }
	virtual bool IsPath() const { return false; }
	virtual bool IsPathNode() const { return false; }
	virtual CMapNode* AsMapMesh() { return nullptr; }
	virtual CMapNode* AsEditableMesh() { return nullptr; }
	virtual bool GetEntityLumpName(CUtlString* out);
	virtual bool GetWorldLayerName(CUtlString* out);
	virtual bool IsSuppressedByLayer() const { return false; }
	virtual bool IsValid() const { return true; }
	virtual bool IsLassoSelectable() const { return true; }
	virtual bool AllowsPickThrough() const { return true; }
	virtual bool CanBeCopied() const { return true; }
	virtual bool CanBeDeleted() const { return true; }
	virtual bool IsProxyLike() const { return false; }
	virtual bool AllowsMultiEdit() const { return true; }
	virtual bool ShouldSaveToFile() const { return true; }
	virtual bool IsEditable() const { return true; }
	virtual bool CanRecordTransformBaseline() const { return true; }
	virtual void GetSelectableChildren(CUtlVector<CMapNode*>* /*out*/) {}
	virtual bool HasNoSelectableChildren() const { return false; }
	virtual bool IsProceduralUpdatePending() const { return false; }
	virtual bool AddChild(CMapNode* child);
	virtual void RemoveChild(CMapNode* child, bool notify);
	virtual bool AcceptsChild(const CMapNode* /*child*/) const { return false; }
	virtual bool CanAddChild(CMapNode* child);
	virtual int32 GetChildInsertIndex(CMapNode* /*child*/) { return -1; }
	virtual void SetParent(CMapNode* newParent);
	virtual void NodeHookUnusedA() {}
	virtual void ReplaceEntityNamesMatching(const char* pattern, const char* replacement);
	virtual void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
		const MapNodeReferenceIdMap_t* referenceMap);
	virtual bool IsTile() const { return false; }
	virtual void SetTileFlag(bool) {}
	virtual void OnAddedToWorld(CMapWorld* world);
	virtual void OnRemovedFromWorld(CMapWorld* world);
	virtual void RegisterRenderables(CMapDoc* doc);
	virtual void UnregisterRenderables(CMapDoc* doc);
	virtual int32 GetProceduralPass() const { return -1; }
	// The node's shape changed (a deformation reaching it, a rebuilt mesh): everything kept from the old shape goes stale.
	virtual void InvalidateGeometry();
	// The children changed: the node's helpers hear of it (one notice serves both directions).
	virtual void OnChildAdded(CMapNode* child);
	virtual void OnChildRemoved(CMapNode* child);
	// A child changed: the node's helpers hear of it too (a helper that draws the node with its children redraws).
	virtual void OnChildUpdated(CMapNode* child, int32 notifyType);
	// This node, a copy, takes over the place at which an instance showed the given node (the id path of that
	// place): each of its helpers takes what the node's helpers keep for that place.
	void OnMaterialReplaced(CMapNode* node, const CMapNodeIdPath& idPath);
	virtual void OnParentChanged() {}
	virtual bool ClaimsDescendantSelection(CMapNode* /*descendant*/, int32 /*mode*/) { return false; }
	virtual CMapNode* GetSelectionOwner(int32 mode);
	// A node this one depends on changed: the helpers that follow it hear of it.
	virtual void OnDependencyChanged(CMapNode* node, int32 kind);
	// An instance that shows this node moved, or ended an interactive transform (interactive: one is still under
	// way): the helpers are told, and the document's detail props of the node are placed again.
	virtual void OnInstanceTransformChanged(CMapNode* instance, bool interactive);
	// An instance that shows this node was hidden or shown: the helpers and the document's detail props follow.
	virtual void OnInstanceVisibilityChanged(CMapNode* instance);
	virtual bool HidesBaseNodeAttributes() const { return false; }
	virtual bool HidesOrigin() const { return false; }
	virtual bool HidesAngles() const { return false; }
	virtual bool HidesScales() const { return false; }
	// True unless the class allows only uniform scaling.
	virtual bool HidesUniformScale() const { return true; }
	virtual bool HasModel(bool /*highlighted*/, bool /*shown*/, bool /*visible*/) const { return false; }
	virtual bool ContributesToParentBounds() const { return true; }
	virtual bool IsInBoundsIndex() const { return true; }
	virtual bool GetBoundsInSpace(const matrix3x4_t& m, Vector& mins, Vector& maxs);
	virtual bool IsMapClass(const char* className) const;
	virtual bool IsKindOfMapClass(const char* className) const;
	virtual bool IsKindOfMapClassByName(const char* className) const { return IsKindOfMapClass(className); }
	virtual const CMapClassInfo* GetMapClassInfo() const;
	virtual const CMapClassInfo* GetMapClassInfoForDisplay() const { return GetMapClassInfo(); }
	virtual void CopyFrom(CMapNode* other, int32 flags);
	virtual void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap);
	virtual void PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap);
	virtual void OnPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap);
	virtual void PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap);
	virtual bool IsEligibleForSelectionAction() const { return true; }
	virtual void PreSaveToFile();
	virtual void PostSaveToFile();
	virtual void PostLoadFromFile();
	virtual bool IsNotProxy() const { return true; }
	virtual bool IsHiddenByHelper() const { return false; }
	virtual bool IsCulledByCordons() const { return true; }
	virtual bool IntersectRay(const MapNodeRay_t& ray, MapNodeRayHit_t* hit);
	virtual bool IntersectsOrientedBox(const matrix3x4_t& boxToWorld, const Vector& mins, const Vector& maxs);
	virtual bool HasAlwaysVisibleClass() const { return false; }
	virtual void SetVisPreviewExcluded(bool) {}
	virtual bool IsShownInVisPreview() const { return true; }
	virtual bool IsAlwaysEditorOnly() const { return false; }
	virtual bool HelpersAllowQuery() const { return true; }
	// Whether any helper has a renderable part / a pivot.
	virtual bool HasRenderableHelper() const;
	virtual bool HasPivotHelper() const;
	// Every helper with both a renderable part and a pivot moves the origin to its pivot.
	virtual void ApplyHelperOrigin(Vector& origin);
	virtual bool CanCollapseToChild() const { return false; }
	virtual void BakeTransform(const Vector&, const QAngle&, const Vector&) {}
	virtual int32 GetTransformCapabilities(bool severalNodes) const;
	virtual int32 GetScaleMode() const { return 2; }
	virtual int32 GetDeformationMode() const { return MAPNODE_DEFORM_DISABLED; }
	virtual bool CanMergeWith(CMapNode*) const { return false; }
	virtual bool IsVisible() const { return m_bVisible; }
	virtual void CollectSnapPoints(MapSnapPointList_t*) {}
	virtual const char* GetMaterialAt(CUtlString* out, const HitTestRecord_t* hit);
	virtual void ApplyMaterial(const char*, const HitTestRecord_t*) {}
	virtual void SetSelectedComponent(bool, const HitTestRecord_t*) {}
	virtual void SetEditMode(int32) {}
	virtual CMapEntity* FindEntityByKeyValue(const char* key, const char* value);
	virtual void FixupEntityNames(const char* prefix, void* list);
	virtual void RenameEntityReferences(const char* oldName, const char* newName);
	virtual CMapDoc* GetMapDoc(bool evenIfDetached = false) const;
	virtual CDmElement* GetMapRootElement() const;
	virtual void GetNodeIDPath(const CMapInstancePath& instancePath, CMapNodeIdPath* out) const;
	virtual void OnNodeIDChanged(int32 /*oldId*/, int32 /*newId*/) {}
	virtual void OnMaterialReplaced(const char*, const char*) {}
	virtual void CollectSmartPropParts(void*, void*) {}
	// Walks the subtree, and the targets of the instances in it, telling every node it reaches that it is now seen
	// (present) or no longer seen at its places there: the given paths, each extended by the instances on the way.
	// Each node takes its step, OnInstancePathPresence, once per set of places; a class extends the step, not the walk.
	void UpdateInstancePathPresence(CMapDoc* doc, const CUtlVector<CMapInstancePath>& paths, bool present);
	// One node's step of the presence walk: every helper is told of the innermost instance of the places (null when
	// there is none) and, when present and the document keeps per-place records, the document records the node at
	// its places.
	virtual void OnInstancePathPresence(CMapDoc* doc, CMapNode* innermostInstance, IMapInstancePlaces& places,
		bool present);
	virtual void ReleaseCachedData() {}
	// What the node uses, offered for the saved asset list: its helpers' assets first, then what a class adds.
	virtual void CollectAssetReferences(MapAssetReferenceList_t* references);
	virtual void CollectSurfacePropertyOverrides(void*) {}
	virtual bool ReplaceAssetReference(const MapAssetReplacement_t*, const char*, const char*) { return false; }
	virtual bool GetDrawColorOverride(Color* /*out*/) const { return false; }
	virtual void CollectDescendantsWithInstancePaths(CUtlVector<CMapNode*>* nodes,
		CUtlVector<CMapInstancePath>* paths, const CMapInstancePath& current, bool skipProxies);
	virtual void CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
		CUtlVector<CMapNode*>* nodes);
	virtual CMapNode* FindChildByIdPath(MapNodeIdList_t& idPath, void* context);
	virtual void MirrorAcrossPlane(const MapMirrorPlane_t& plane);
	virtual void CollectVisClusterData(CUtlVector<void*>*, void*) {}
	virtual bool CanExportParticleSnapshot() const { return false; }
	virtual bool FillParticleSnapshot(MapParticleSnapshot_t*) { return false; }
	virtual void RefreshFromTarget();
	virtual int32 GetSmartPropFlags() const { return 0; }
	virtual void SetSmartPropState(int32, void*) {}
	virtual void OnSelectionStateChanged(int32) {}
	virtual void OnDescendantSelectionChanged() {}
	virtual bool GetUpdateStatusMessage(CUtlString*, int32*) { return false; }
	virtual bool GetManipulatorFrame(int32 /*filter*/, matrix3x4_t* /*out*/) { return false; }
	virtual bool HasSmartPropOutput() const { return false; }
	virtual CMapNode* GetSmartPropRootNode() { return nullptr; }
	// The class record's display name, else its class name.
	virtual const char* GetDescription() const;
	virtual void ComputeOwnBounds(BoundingBox_t& /*world*/, BoundingBox_t& /*local*/) {}
	virtual void ComputeOwnTotalBounds(BoundingBox_t& /*total*/) {}
	virtual void CollectPreviewNodes(CUtlVector<CMapNode*>* /*out*/) {}
	virtual void GatherGeometry(MapGeometryQuery_t*, int32, const matrix3x4_t&, const void*, void*, void*, void*,
		void*)
	{
	}
	// False for a class whose GatherGeometry never adds anything: the walk then skips its placement matrix, and skips
	// it altogether when it has no children.
	virtual bool GathersOwnGeometry() const { return true; }
	virtual CMapNode* GetParent() const { return m_pParent; }
	virtual void SetVisible(bool visible);
	virtual bool ShouldRegisterRenderables() const { return true; }
	virtual void GetRenderColor(Color* out) const;
	// The lightmap resolution the node asks for where instances show it; false: it asks for none.
	virtual bool GetLightmapResolution(int32* /*out*/) const { return false; }
	virtual void SetRenderColor(const Color&) {}
	virtual void GetEditorColor(Color* out) const;
	virtual void RefreshHelpers();
	virtual void SetDetailLevel(int32 level);
	virtual bool ConvertMeshForBuilder(uint32, int32, void*) { return false; }
	virtual bool GetOverlayBuildData(void*) { return false; }
	virtual bool BuildGrassData(void*) { return false; }
	virtual bool BuildGlobalTileGridMaps(void*) { return false; }
	virtual void SerializeAuxiliaryDataFiles(void* context, CUtlVector<MapNodeAuxiliaryFile_t>* files, bool flag);
	virtual void SetAuxiliaryDataFileKeys(const CUtlVector<MapNodeAuxiliaryFile_t>&) {}
	virtual const Vector& GetLightingOriginPosition(Vector* out, bool) const;
	virtual const char* GetLightingOriginName() const { return ""; }
	// The origin of the entity of the node's world that the lighting-origin name names, in node space when asked, or
	// the largest float on every axis without one: the answer of nodes whose lighting origin is such an entity.
	const Vector& NamedEntityLightingOrigin(Vector* out, bool nodeSpace) const;
	virtual int32 GetPhysicsType() const { return 0; }
	virtual const char* GetPhysicsCollisionProperty() const { return ""; }
	virtual const char* GetPhysicsGroup() const { return ""; }
	virtual const char* GetPhysicsInteractsAs() const { return ""; }
	virtual const char* GetPhysicsInteractsWith() const { return ""; }
	virtual const char* GetPhysicsInteractsExclude() const { return ""; }
	virtual float GetPhysicsSimplificationError() const { return 0.0f; }
	virtual float GetPhysicsSimplificationErrorSquared() const { return 0.0f; }
	virtual bool WriteKeyValues(KeyValues* block);
	virtual void SmartPropHookB(void*) {}
	virtual int32 GetEntityBuildMode() const { return 0; }
	virtual void GetBuildMaterials(CUtlVector<CUtlString>* out) { out->RemoveAll(); }
	virtual void CollectModelKeyValues(void*) {}
	virtual void CollectWorldBuildData(MapBuildContext_t*, MapBuildRecord_t*) {}
	virtual void CollectChildBuildData(MapBuildContext_t*, MapBuildRecord_t*) {}
	// A pick or an instance reaching the node in a tool view: the helpers resolve their drawings there.
	virtual void UpdateRenderBinding(CToolView* view, void*, void* sceneList);
	virtual float GetDefaultDisplaySize() const { return 16.0f; }
	virtual void GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
		const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d);
	virtual bool ContributesToRayTraceEnvironment() const;
	virtual CMapEntity* AsMapEntity() { return nullptr; }
	virtual IMapEditScope* GetEditScope() { return nullptr; }
	virtual bool AllowsEditScope(CBaseHelper*) const { return true; }
	virtual void OnNodeReferenceTargetChanged(CMapNodeReference*) {}
	virtual void TickHelpers();
	virtual void InvalidateRayTraceEnvironment();
	virtual void MarkRenderDirty(uint32 flags);
	virtual void NotifyDocumentChanged(int32 kind);
	virtual bool IsLocator() const { return false; }
	virtual void OnKeyValueChanged(const char*, const char*) {}
	virtual bool HasAttribute(const char* name);
	virtual void GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc);
	virtual bool SetAttributeValueFromString(const char* name, const char* text);
	virtual bool ResetAttributeToDefault(const char* name);
	virtual bool GetAttributeValueAsString(const char* name, CUtlString* out);
	virtual bool GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out);
	virtual bool GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out);
	virtual bool GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out);
	virtual bool IsAssetSpecificKey(const char*) const { return false; }
	virtual void SaveNodeDataKV3(CKV3TransferSaveContext* context);
	virtual void LoadNodeDataKV3(CKV3TransferLoadContext* context);
	virtual void GetDynamicAttributes(CUtlVector<IBaseToolAttr*>*) {}
	virtual IBaseToolAttr* FindDynamicAttribute(const char*) { return nullptr; }
	virtual const CUtlHashMap<uint32, IBaseToolAttr*>* GetAttributeNameIndex();
	virtual const MapNodeExtraAttributeList_t* GetExtraAttributeList() const { return nullptr; }
	virtual void RebuildHelpers(bool) {}
	virtual void AddHelpers(CBaseHelper** helpers, int32 count, CMapDoc* doc);

	// IUndoable ---------------------------------------------------------------------------------------------------
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	void DestroyUndoable(bool removedObject) override;
	void AddUndoRef() override;
	void ReleaseUndoRef() override;
	void SetHeldByHistory(bool held) override { SetRenderSuspended(held); }
	void OnUndoRestored() override;
	bool CanRecordUndo() override { return !m_bExcludedFromHistory; }
	IUndoable* GetUndoParent() override { return m_pParent; }
	void AttachToUndoParent(IUndoable* parent) override;
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override;
	void SetRenderSuspended(bool suspended);
	bool IsRenderSuspended() const { return m_bRenderSuspended; }
	int32 GetUndoRefCount() const { return m_nHistoryPinCount; }
	bool IsHeldByUndoRef() const { return m_hHistoryPin != DMELEMENT_HANDLE_INVALID; }

	// IToolRenderCallbacks ----------------------------------------------------------------------------------------
	// One item per instance path through which the node is seen in its document (none outside a document): the
	// path's ids then the node's, the path's transform, the node's active lattice deformer; redrawn on partial
	// updates only when seen directly.
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override;
	void Render(CToolRenderContext* context) override;
	// The pass Render draws bounds in.
	void RenderPass(int pass, CToolRenderContext* context);

	// IHitTestable ------------------------------------------------------------------------------------------------
	void HitTest(CHitTestContext* context) override;
	bool IsSelectedForHitTest() override { return m_nSelectionState != 0; }

	// ITransformable ----------------------------------------------------------------------------------------------
	void BeginTransform(int32 mode, uint32 flags) override;
	void EndTransform() override;
	ITransformationBaseline* CreateTransformationBaseline() override;
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;

	// IMapNodeToolAttrRoot and IToolAttr_Table ------------------------------------------------------------------------
	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override
	{
		GetToolAttributes(instance, out);
	}
	void GetToolAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override;
	void GetEmbeddedPropertyKeys(const HToolAttrTableInstance& instance, CUtlString* helpContext,
		CUtlString* helpId) override;
	IBaseToolAttr* FindRootAttribute(const HToolAttrTableInstance& instance, const char* name) override
	{
		return IToolAttr_Table::FindAttribute(instance, name);
	}
	void* GetRootObject() override { return this; }
	// The handle the node hands out for itself: notify root, "CMapNode", its token, the node, the table.
	HToolAttrTableInstance GetToolAttrTableInstance();

	// IToolAttrNotifyRoot -----------------------------------------------------------------------------------------
	void OnToolAttrValueChanging(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute) override;
	void OnToolAttrValueChanged(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute) override;

	// IRaytraceEnvironmentOwner -----------------------------------------------------------------------------------
	void GetRaytraceTransform(matrix3x4_t& out) override { GetLocalMatrixScaled(out); }
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override;
	void GetRaytraceColor(Color& out) override { GetRenderColor(&out); }
	uint32 GetRaytraceEnvironmentFlags() override;

	// Change notification ------------------------------------------------------------------------------------------
	void MarkBoundsDirty(bool childrenOnly = false);
	void TransformAndPostUpdate(const VMatrix& m, int32 flags);
	void TransformOperationAndPostUpdate(const MapTransformRequest_t& request);
	void QueueDependentsUpdate(int32 kind);

	// Tree ---------------------------------------------------------------------------------------------------------
	CMapWorld* GetWorld() const;
	CMapWorld* GetWorldIncludingSelf() const;
	bool IsDescendantOf(const CMapNode* candidate) const;
	CMapNode* GetOwningEntity();
	bool IsInManagedWorld() const;
	bool AnyChildSelected() const;
	// Child handles that do not resolve to a map node give null entries.
	void GetChildren(CUtlVector<CMapNode*>* out) const;
	int32 GetChildCount() const { return m_Children.Count(); }
	const CUtlVector<DmElementHandle_t>& GetChildHandles() const { return m_Children; }
	CMapNode* GetChild(int32 index) const;
	// Bumped by every change of the child list (add, remove, reorder, a file read filling it in place): a cache over
	// the children holds while this is what it was when the cache was made.
	uint32 GetChildListStamp() const { return m_nChildListStamp; }
	void CollectDescendants(CUtlVector<CMapNode*>* out, const char* className, int32 filterFlags,
		int32 order) const;
	bool EnumChildren(int (*callback)(CMapNode* node, void* user), void* user, const char* className,
		int32 filterFlags) const;
	CMapNode* FirstDescendant(CMapNodeIterator& it);
	static CMapNode* NextDescendant(CMapNodeIterator& it);
	void MarkRenderDirtyInSubtree(const char* className);
	void SetContributesToRayTracingInSubtree(bool value);
	void RemapNodeReferencesInSubtree(int32 mode, const MapNodeIdMap_t* nodeIdMap,
		const MapNodeReferenceIdMap_t* referenceMap);
	// Whether the node passes a walk's filter (before the class-name test).
	bool PassesWalkFilter(int32 filterFlags) const;
	void RebuildChildLinks();

	// Identity ------------------------------------------------------------------------------------------------------
	int32 GetNodeID() const { return m_nNodeID; }
	uint64 GetReferenceID() const { return m_nReferenceID; }
	void SetReferenceID(uint64 id);
	static void InitWorldIdentity(CMapNode* world, CMapNode* parentWorld);
	static void AssignIdsInWorld(CMapNode* node, CMapWorld* world);
	static uint64 NewReferenceID();
	// Replaces the random source of fresh reference ids (null restores it): reproducible maps in tests and tools.
	using ReferenceIDSource_t = uint64 (*)(void* context);
	static void SetReferenceIDSource(ReferenceIDSource_t source, void* context);
	// The hash behind NewReferenceID, over a given 16-byte unique id.
	static uint64 ReferenceIDFromUniqueId(const uint8 bytes[16]);
	void ResetNodeID();
	void SetNodeIDUnlessInWorld(int32 id);
	// Sets the node id directly (worlds and loaders).
	void SetNodeIDDirect(int32 id);
	int32 GetCopiedFromNodeID() const { return m_nCopiedFromNodeID >= 0 ? m_nCopiedFromNodeID : m_nNodeID; }
	void SetCopiedFromNodeID(int32 id) { m_nCopiedFromNodeID = id; }
	int32 GetCollapsedInstanceNodeID() const { return m_nCollapsedInstanceNodeID; }
	void SetCollapsedInstanceNodeID(int32 id) { m_nCollapsedInstanceNodeID = id; }
	const MapNodeUniqueIdPath_t& GetUniqueIdPath() const { return m_UniqueIdPath; }
	static CMapNode* CreateNodeOfSameClass(CMapNode* node, int32 copyFlags);
	static CMapNode* CloneRecursive(CMapNode* node, int32 flags, MapNodeIdMap_t* idMap,
		MapNodeReferenceIdMap_t* referenceMap, MapNodeCloneMap_t* nodeMap);
	void SetElementName(const char* name) { CDmElement::SetName(name); }
	static bool FormatUniqueIdPath(const MapNodeUniqueIdPath_t& path, char* out, int32 size, char separator);
	bool IsExcludedFromHistory() const { return m_bExcludedFromHistory; }
	void SetExcludedFromHistory(bool excluded) { m_bExcludedFromHistory = excluded; }

	// Instance targets and paths ------------------------------------------------------------------------------------
	static int32 GetTargetCount(const CMapNode* node, int32 kind);
	static bool HasTargetReferences(const CMapNode* node, int32 kind) { return GetTargetCount(node, kind) > 0; }
	static bool GetTargetingNodes(const CMapNode* node, CUtlVector<CMapNode*>* out);
	// Instance nodes record themselves on the node they show (and drop the record when they stop showing it).
	static void AddTargetingInstance(CMapNode* target, CMapNode* instance, bool proxy);
	static void RemoveTargetingInstance(CMapNode* target, CMapNode* instance);
	// A node standing in for another of the same map (the copy or group a collapse makes): it joins every stored
	// selection set that holds the other and takes its hidden state. Nothing for nodes of different maps.
	static void CopySelectionSetsAndVisibility(CMapNode* from, CMapNode* to);
	void InvalidateTargetCounts()
	{
		m_nTargetCountOrdinary = -1;
		m_nTargetCountProxy = -1;
	}
	static bool IsInShownMap(const CMapNode* node, int32 kind);
	static void GetInstancePaths(const CMapNode* node, CUtlVector<CMapInstancePath>* out, int32 mode);
	static bool BuildIdPathThroughInstances(const CMapNode* node, const CMapInstancePath* path, MapNodeIdList_t* out);
	static bool AppendIdPath(CMapNode* node, const CMapInstancePath& path, CUtlVector<MapNodeIdList_t>* out,
		CUtlVector<CMapNode*>* nodes);
	static void CollectChildrenWithInstancePaths(CMapNode* node, CUtlVector<CMapNode*>* nodes,
		CUtlVector<CMapInstancePath>* paths, bool skipProxies);
	// Whether the node lies in the map the instance shows: on the way up it meets the instance's target before a
	// world or another node that instances show. nested: such a node is followed through each instance showing it.
	static bool IsInInstanceTarget(const CMapNode* node, const CMapNode* instance, bool nested);
	// One render item per instance path of the node (mode 0), filled from its path; items beyond are released.
	// Without a document the list is emptied.
	static void GatherInstanceRenderItems(CMapNode* node, CMapDoc* doc, CUtlVector<ToolRenderItem_t>* out,
		const ToolRenderOverride_t* settings, int32 updateKind);
	// The markup attributes a smart-prop evaluation of the node reads: the node's own first, with mode 1 those of
	// its ancestors from the parent up (inherited: only names still missing), then those of the path's instances
	// in order (each setting its names).
	static void CollectAttributeScopes(const CMapNode* node, int32 mode, const CMapInstancePath* path,
		CSmartPropEvaluationContext* out);

	// Bounds ----------------------------------------------------------------------------------------------------------
	// notifyMode: 0 silent, 1 tells the document, 2 tells it with force.
	void UpdateBounds(int32 notifyMode);
	void EnsureBoundsUpToDate(int32 notifyMode) { UpdateBounds(notifyMode); }
	int32 GetBoundsState() const { return m_nBoundsState; }
	const BoundingBox_t& GetTotalBounds() const { return m_TotalBounds; }
	const BoundingBox_t& GetWorldBounds() const { return m_WorldBounds; }
	const BoundingBox_t& GetLocalBounds() const { return m_LocalBounds; }
	const BoundingBox_t& GetDisplayBounds() const { return m_DisplayBounds; }
	void GetTotalBoundsMinsMaxs(Vector& mins, Vector& maxs) const;
	void GetWorldBoundsMinsMaxs(Vector& mins, Vector& maxs) const;
	void GetLocalBoundsMinsMaxs(Vector& mins, Vector& maxs) const;
	void GetDisplayBoundsMinsMaxs(Vector& mins, Vector& maxs) const;

	// Display state ---------------------------------------------------------------------------------------------------
	// Node kinds with display rules of their own add to it; the document and the selection sets ask through here.
	virtual bool PassesVisibilityFilter(uint32 flags) const;
	int32 GetSelectionState() const { return m_nSelectionState; }
	bool IsSelected() const { return m_nSelectionState != 0; }
	void SetSelected(int32 state);
	bool GetEffectiveVisibility() const { return m_bEffectiveVisibility; }
	bool IsEffectivelyHidden() const { return !m_bEffectiveVisibility; }
	void SetEffectiveVisibility(bool visible);
	// The shown state a map conversion gives the nodes of hidden blocks: stored, render data dirty on a change.
	void SetShownState(bool shown);
	bool GetHighlight() const { return m_bHighlight; }
	void SetHighlight(bool highlight);
	bool GetSecondHighlight() const { return m_bSecondHighlight; }
	void SetSecondHighlight(bool highlight) { m_bSecondHighlight = highlight; }
	int32 GetDetailLevel() const { return m_nDetailLevel; }
	bool IsDetailLevelBitSet() const { return (m_nDetailLevel & 0x1) != 0; }
	int32 GetLoadPhase() const { return m_nLoadPhase; }
	int32 GetTransformMode() const { return m_nTransformMode; }
	// A state word of the node's editing (0 from construction); mesh nodes branch on 0, 1 and 2.
	int32 GetEditOverrideFlag() const { return m_nEditOverrideFlag; }
	void SetEditOverrideFlag(int32 flag) { m_nEditOverrideFlag = flag; }
	bool IsAttributeChanging() const { return m_bAttributeChanging; }
	int32 GetDocumentStateFlags() const { return m_nDocumentStateFlags; }
	void SetDocumentStateFlags(int32 flags) { m_nDocumentStateFlags = flags; }
	uint64 ComputeRenderFlags(const CToolRenderContext* context, bool ignoreSelection) const;
	static Color GetDrawColor(const CMapNode* node, Color* out, const ToolRenderOverride_t* renderOverride);
	void GetModulatedRenderColor(Color* out, const ToolRenderOverride_t* renderOverride) const;
	void RefreshDocumentStateFlags(CVisibilityFilter* filter);
	// Binds the node's renderable to the world when the node should register renderables.
	void RegisterRenderCallbacks(CToolRenderableWorld* world);
	void UnbindRenderable() { m_Renderable.Unbind(); }
	CToolRenderable& GetToolRenderable() { return m_Renderable; }
	bool QueueProceduralUpdate();
	void SetProceduralUpdateQueued(bool queued) { m_nProceduralUpdateQueued = queued ? 1 : 0; }
	void MarkRandomContentDirty();
	void RegisterResources(IMapResourceRegistrationTable* table);

	// Document state --------------------------------------------------------------------------------------------------
	// 0 idle, 1 queued for a procedural update, 2 being updated.
	int32 GetProceduralState() const { return m_nProceduralUpdateQueued; }
	void SetProceduralState(int32 state) { m_nProceduralUpdateQueued = state; }
	int32 GetProceduralUpdatePass() const { return GetProceduralPass(); }
	// Appends the jobs of the node's procedural update (the caller deletes them).
	virtual void CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* /*jobs*/) {}
	// The per-frame call of a frame-update node: bit 0x02 asks for a redraw, bit 0x01 says the node is done.
	virtual int32 FrameUpdateNode() { return 0x01; }
	// The post-load step that waits until the world's load ends.
	virtual void PostLoadInDocument() {}
	// Whether cloning takes the node: apart from copying (a locator cannot be copied to the clipboard, but is cloned).
	virtual bool SupportsCloning() const { return true; }
	bool IsNotGroup() const { return !IsGroup(); }
	// The node's handling of one queued notification.
	virtual void HandleNotify(int32 type);
	// A node is listened to by its parent (child updates) and by the nodes that depend on it.
	bool HasNotifyListeners() const;
	// Per-placement data of the node seen through an instance path (the record's layout belongs to the instance data
	// store); the base keeps none.
	virtual void ApplyNodeInstanceData(const CMapInstancePath& /*path*/, const void* /*record*/) {}
	// Marks the node and its subtree deleted (or not).
	virtual void SetDeleted(bool deleted);
	bool IsDeleted() const { return m_bDeleted; }
	bool IsOnClipboard() const { return m_bOnClipboard; }
	void SetOnClipboard(bool onClipboard) { m_bOnClipboard = onClipboard; }
	// Documents ignore change notifications from a detached node (the clipboard's world).
	bool IsDetachedFromDocument() const { return m_bDetached; }
	void SetDetachedFromDocument(bool detached) { m_bDetached = detached; }
	bool IsInScope() const { return m_bInScope; }
	// Marks the node render-dirty when the flag changes.
	void SetInScope(bool inScope);
	// Bit 1: the active scope refuses editing; bit 2: an ancestor's edit scope is inactive.
	int32 GetEditScopeFlags() const { return m_nEditScopeFlags; }
	void SetEditScopeFlags(int32 flags) { m_nEditScopeFlags = flags; }
	bool GetRenderSwitchA() const { return m_bRenderSwitchA; }
	bool GetRenderSwitchB() const { return m_bRenderSwitchB; }
	void SetRenderSwitchA(bool value) { m_bRenderSwitchA = value; }
	void SetRenderSwitchB(bool value) { m_bRenderSwitchB = value; }
	// The head of the node's list of queued notify records (the document owns the records).
	MapNodeNotifyRecord_t* GetNotifyRecords() const { return m_pNotifyRecords; }
	void LinkNotifyRecord(MapNodeNotifyRecord_t* record);
	void UnlinkNotifyRecord(MapNodeNotifyRecord_t* record);
	// Whether the node or an ancestor is the target of an instance (kind 0: ordinary instances).
	static bool IsInsideInstanceTarget(const CMapNode* node, int32 kind);

	// Helpers ---------------------------------------------------------------------------------------------------------
	const CUtlVector<CBaseHelper*>& GetHelpers() const { return m_Helpers; }
	CBaseHelper* CreateHelperByName(const CGameDataHelper* helper, int32 flags);
	void ReattachHelpers(int32 mode);
	void RemoveAllHelpers(CMapDoc* doc) { RemoveHelpersFromDocument(this, doc, false); }
	static void RemoveHelpersFromDocument(CMapNode* node, CMapDoc* doc, bool keepPersistent);

	// Placement attributes --------------------------------------------------------------------------------------------
	static void GetAttributeTable_CMapNode(CUtlVector<IBaseToolAttr*>* out);
	Vector GetOriginValue() const { return m_vOrigin; }
	void SetOriginValue(const Vector& v);
	QAngle GetAnglesValue() const { return m_Angles; }
	void SetAnglesValue(const QAngle& a);
	Vector GetScalesValue() const { return m_vScales; }
	void SetScalesValue(const Vector& v);
	float GetUniformScale() const { return m_vScales.x; }
	void SetUniformScale(float v);
	bool IsTransformLocked() const { return m_bTransformLocked; }
	void SetTransformLocked(bool locked);
	bool IsForceHidden() const { return m_bForceHidden; }
	void SetForceHidden(bool hidden);
	// Whether the node shows its overlay (the outline the selection pass adds in pass 6); a change redraws it.
	bool IsOverlayDisplayed() const { return m_bOverlayDisplayed; }
	void SetOverlayDisplayed(bool displayed)
	{
		if (m_bOverlayDisplayed == displayed)
			return;
		m_bOverlayDisplayed = displayed;
		MarkRenderDirty(1);
	}
	bool IsEditorOnly() const { return IsAlwaysEditorOnly() || m_bEditorOnly; }
	void SetEditorOnly(bool editorOnly);
	const char* GetCustomVisGroupName() const { return m_CustomVisGroupName.Get() ? m_CustomVisGroupName.Get() : ""; }
	void SetCustomVisGroupName(const char* name);
	int32 GetRandomSeed() const { return m_nRandomSeed; }
	void SetRandomSeed(int32 seed);
	bool IsTransformEditable() const { return !m_bTransformLocked; }
	bool IsOriginAttributeSuppressed() const { return HidesBaseNodeAttributes() || HidesOrigin(); }
	bool IsAnglesAttributeSuppressed() const { return HidesBaseNodeAttributes() || HidesAngles(); }
	bool IsScalesAttributeSuppressed() const { return HidesBaseNodeAttributes() || HidesScales(); }
	bool IsUniformScaleAttributeSuppressed() const { return HidesBaseNodeAttributes() || HidesUniformScale(); }
	bool IsEditorOnlyAttributeSuppressed() const { return HidesBaseNodeAttributes() || IsAlwaysEditorOnly(); }

	// Save and load support -------------------------------------------------------------------------------------------
	// mode 0 writes tool attributes into element attributes, 1 reads them back and removes them, 2 removes them.
	static void TransferToolAttributesToElement(int32 mode, CDmElement* element, bool useValueName,
		const HToolAttrTableInstance& instance, IBaseToolAttr* const* attributes, int32 count);
	static void CopyToolAttributeToElementAttribute(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute,
		CDmAttribute* elementAttribute);
	static void CopyElementAttributeToToolAttribute(CDmAttribute* elementAttribute,
		const HToolAttrTableInstance& instance, IBaseToolAttr* attribute);
	void SaveNodeDataToElement();
	void SaveBonePoseToElement();
	void LoadBonePoseFromElement();
	void RemoveElementValuedAttribute(const char* name);
	void SetBonePose(const CBonePose& pose);
	void SetBones(const char* const* names, const BoneTransform_t* transforms, int32 count);
	void OnBonePoseChanged();
	const CBonePose* GetBonePose() const { return m_pBonePose; }
	int32 GetBonePoseVersion() const { return m_nBonePoseVersion; }
	// The markup attributes record: named values saved as "markupAttributes" of the node data.
	KeyValues3* GetMarkupAttributes() { return m_pMarkupAttributes; }
	// The record read as an attribute table (it holds the table's stored form); empty without a record.
	void GetMarkupAttributeTable(CSmartPropAttributeTable* out) const;
	// Stores the table as the record (no record for an empty table).
	void SetMarkupAttributeTable(const CSmartPropAttributeTable& table);
	const char* GetParticleSnapshotFile() const { return m_ParticleSnapshotFile.Get() ? m_ParticleSnapshotFile.Get() : ""; }
	void SetParticleSnapshotFile(const char* name) { m_ParticleSnapshotFile = name ? name : ""; }

	// Dependents and references ---------------------------------------------------------------------------------------
	static void AddDependent(CMapNode* node, CMapNode* dependent);
	static void RemoveDependent(CMapNode* node, CMapNode* dependent);
	static void NotifyDependents(CMapNode* node, int32 kind);
	int32 GetDependentCount() const { return m_Dependents.Count(); }
	CMapNode* GetDependent(int32 i) const { return m_Dependents[i].Get(); }
	void AddReferencer(CMapNodeReference* reference);
	void RemoveReferencer(CMapNodeReference* reference);
	const CUtlVector<CMapNodeReference*>& GetReferencers() const { return m_Referencers; }
	void RegisterOwnedNodeReference(CMapNodeReference* reference);
	void UnregisterOwnedNodeReference(CMapNodeReference* reference);
	const CUtlVector<CMapNodeReference*>& GetOwnedNodeReferences() const { return m_NodeReferences; }
	CUtlReferenceList<CMapNode>* GetReferenceList() { return &m_WeakReferences; }

	// Map variable connections and attribute access ------------------------------------------------------------------
	bool ConnectAttributeToVariable(const char* key, const char* variableName);
	const char* GetVariableNameForKey(const char* key) const;
	const char* GetKeyForVariable(const char* variableName) const;
	bool IsVariableConnected(const char* variableName) const;
	int32 GetVariableConnectionCount() const { return m_VariableTargetKeys.Count(); }
	void ClearVariableConnections();
	void RemoveConnectionsToVariable(const char* variableName);
	IBaseToolAttr* FindClassAttribute(const char* name);
	// Also looks among the dynamic attributes (named apart from the data model's element-attribute lookup).
	IBaseToolAttr* FindToolAttribute(const char* name);
	void CollectAttributeNames(CUtlVector<CUtlString>* out);
	static void FillAttributeDescription(CMapNode* node, IBaseToolAttr* attribute, MapNodeAttributeDescription_t* out);
	static bool GetAttributeVariableType(IBaseToolAttr* attribute, MapNodeAttributeDescription_t* out);
	static void NotifyAttributeValueChanged(CMapNode* node, const char* name);
	static bool FormatKeyValue(CMapNode* node, const MapNodePropertyDescriptor_t& descriptor, CUtlString* out);
	static bool SetKeyValueFromString(CMapNode* node, const MapNodePropertyDescriptor_t& descriptor, const char* text);

	// Sends an event through the node event gate: the node's document must exist, have a parent dispatcher and no
	// suppression; then the document's own dispatcher gets it first and the parent (the application's) second.
	template <typename T>
	void DispatchNodeEvent(const T& payload) const
	{
		CToolEventDispatcher* parent = nullptr;
		if (CToolEventDispatcher* dispatcher = GetEventGateDispatcher(&parent))
		{
			dispatcher->DispatchEvent(&payload);
			if (parent)
				parent->DispatchEvent(&payload);
		}
	}
	// The document's dispatcher while the gate is open, else null; parent, when given, receives the document's parent
	// dispatcher (null while the gate is shut).
	CToolEventDispatcher* GetEventGateDispatcher(CToolEventDispatcher** parent = nullptr) const;

private:
	friend class CMapWorld;
	void SetSelectionStateRecursive(int32 state);
	// What a node's counted children add to its bounds, gathered by UpdateBounds' walk as it meets them.
	struct ChildBounds_t;
	// One node's step of UpdateBounds: its own bounds joined with those the walk gathered from its counted children.
	void RecomputeOwnBounds(int32 notifyMode, const ChildBounds_t& children);
	void MarkOwnBoundsDirtyInline();
	// The dependent list and its index change only through these two.
	void AppendDependentEntry(CMapNode* dependent);
	void ClearDependentEntries();
	bool ResolveAttributeForName(const char* name, IBaseToolAttr** attribute,
		const MapNodePropertyDescriptor_t** descriptor);

	CDmAttribute* ChildrenAttribute() const { return m_pChildrenAttribute; }

	// The first child (in child order) with an id, through an index of id to lowest child position kept for a long
	// child list; the index is rebuilt once the list or any node id changed since it was made.
	CMapNode* FindFirstChildWithId(int32 id);
	void DropChildIdIndex();
	// Bumped by every write of any node's id: an id of a child is written on the child, not on its parent.
	static uint64 s_nNodeIdStamp;
	CUtlHashMap<int32, int32>* m_pChildIdIndex = nullptr;
	uint64 m_nChildIdIndexIdStamp = 0;
	uint32 m_nChildListStamp = 0;
	uint32 m_nChildIdIndexListStamp = 0;

	// Element attributes bound to members. The id attributes are kept as well: every node entering a world writes both
	// ids through them, and a bound attribute lives as long as its node.
	CDmAttribute* m_pChildrenAttribute = nullptr;
	CDmAttribute* m_pNodeIdAttribute = nullptr;
	CDmAttribute* m_pReferenceIdAttribute = nullptr;
	int32 m_nNodeID = 0;
	uint64 m_nReferenceID = 0;
	CUtlVector<DmElementHandle_t> m_Children;
	CUtlVector<CUtlSymbolLarge> m_VariableTargetKeys;
	CUtlVector<CUtlSymbolLarge> m_VariableNames;

	CUtlReferenceList<CMapNode> m_WeakReferences;
	int32 m_nBoundsState = MAPNODE_BOUNDS_CLEAN;
	BoundingBox_t m_TotalBounds;
	BoundingBox_t m_WorldBounds;
	BoundingBox_t m_LocalBounds;
	BoundingBox_t m_DisplayBounds;
	CUtlVector<CBaseHelper*> m_Helpers;
	CMapNode* m_pParent = nullptr;
	int32 m_nSelectionState = 0;
	CToolRenderable m_Renderable;
	CUtlVector<DmElementHandle_t> m_SavedChildren;
	CUtlBlockVector<CUtlReference<CMapNode>> m_Dependents{64};
	// Where each dependent stands in m_Dependents, once there are many. A dependent destroyed in place leaves a null
	// entry in the list and a stale one here, so a slot found here counts only when the list's entry there is the node.
	PointerSlotIndex_t* m_pDependentSlots = nullptr;
	CUtlVector<CMapNodeReference*> m_NodeReferences;
	// Where each owned reference stands in m_NodeReferences, once there are many.
	PointerSlotIndex_t* m_pNodeReferenceSlots = nullptr;
	CUtlVector<CMapNodeReference*> m_Referencers;
	// Where each referencer stands in m_Referencers, once there are many: letting go of one costs no search.
	PointerSlotIndex_t* m_pReferencerSlots = nullptr;
	MapNodeUniqueIdPath_t m_UniqueIdPath;
	int32 m_nCopiedFromNodeID = -1;
	int32 m_nCollapsedInstanceNodeID = -1;

public:
	int32 m_nRandomSeed = 0;

private:
	bool m_bExcludedFromHistory = false;

public:
	bool m_bEditorOnly = false;
	bool m_bForceHidden = false;
	bool m_bTransformLocked = false;
	CUtlString m_CustomVisGroupName;

private:
	bool m_bVisible = true;
	bool m_bEffectiveVisibility = true;
	int32 m_nDocumentStateFlags = 0;
	bool m_bContributesToRayTracing = true;
	bool m_bRenderSuspended = false;
	bool m_bOverlayDisplayed = false;
	int32 m_nProceduralUpdateQueued = 0;
	int32 m_nDetailLevel = 0;
	bool m_bHighlight = false;
	bool m_bSecondHighlight = false;
	mutable int32 m_nTargetCountOrdinary = -1;
	mutable int32 m_nTargetCountProxy = -1;
	int32 m_nLoadPhase = 0;
	bool m_bAttributeChanging = false;
	DmElementHandle_t m_hHistoryPin = DMELEMENT_HANDLE_INVALID;
	int32 m_nHistoryPinCount = 0;
	// The world whose indexes hold the node (set and cleared by that world only). A node destroyed while it is set
	// leaves those indexes by itself, without walking its tree: a file's unload destroys nodes in no tree order.
	CMapWorld* m_pIndexWorld = nullptr;
	// Where the node sits in that world's member list, so it leaves the list in constant time.
	int32 m_nIndexSlot = -1;
	int32 m_nTransformMode = 0;
	int32 m_nEditOverrideFlag = 0;
	CBonePose* m_pBonePose = nullptr;
	int32 m_nBonePoseVersion = 0;
	CUtlString m_ParticleSnapshotFile;
	void* m_pParticleSnapshot = nullptr;
	int32 m_nParticleSnapshotUseCount = 0;
	KeyValues3* m_pMarkupAttributes = nullptr;
	const char* m_pszCreationFile = nullptr;
	int32 m_nCreationLine = 0;
	struct TargetingInstance_t
	{
		CMapNode* m_pInstance;
		bool m_bProxy;
	};
	CUtlVector<TargetingInstance_t> m_TargetingInstances;
	// How many entries of m_TargetingInstances are ordinary instances and how many proxies, kept as entries come and
	// go: walks and bounds updates ask every node they pass.
	int32 m_nOrdinaryTargetingCount = 0;
	int32 m_nProxyTargetingCount = 0;
	// The instances of m_TargetingInstances whose bounds are not marked dirty, in no particular order: a bounds mark
	// visits only these, so it costs nothing for the instances a mark already reached. An instance held by one node's
	// list names that node and its place here; one that another node's list also took is walked the long way there.
	CUtlVector<CMapNode*> m_UnmarkedTargeting;
	CMapNode* m_pTargetingHost = nullptr;
	int32 m_nUnmarkedTargetingSlot = -1;
	// Where the instance entered its host's list, and how many entries the host's list had lost by then: entries only
	// move towards the head, one place per loss, which bounds where the instance can be now.
	int32 m_nTargetingEntryAtAdd = 0;
	uint32 m_nTargetingLossesAtAdd = 0;
	uint32 m_nTargetingLosses = 0;
	bool m_bTargetingUntracked = false;
	void SetBoundsState(int32 state);
	void LeaveUnmarkedTargeting();
	void DropTargetingEntry(int index);
	bool m_bDeleted = false;
	bool m_bOnClipboard = false;
	bool m_bDetached = false;
	bool m_bInScope = true;
	int32 m_nEditScopeFlags = 0;
	bool m_bRenderSwitchA = false;
	bool m_bRenderSwitchB = false;
	MapNodeNotifyRecord_t* m_pNotifyRecords = nullptr;
};

// The map-class identity of a node class deriving from baseClass: its name and the name tests (by text).
#define DECLARE_MAP_CLASS(className, baseClass)                                                                        \
	DECLARE_MAP_ELEMENT_CLASS(className, baseClass)                                                                    \
	static const char* StaticMapClassName() { return #className; }                                                    \
	const char* GetMapClassName() const override { return #className; }                                               \
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, #className); }                   \
	bool IsKindOfMapClass(const char* name) const override                                                             \
	{                                                                                                                  \
		return MapClassNameEquals(name, #className) || baseClass::IsKindOfMapClass(name);                              \
	}

bool MapClassNameEquals(const char* a, const char* b);
