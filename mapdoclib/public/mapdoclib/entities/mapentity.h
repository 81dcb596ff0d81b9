// CMapEntity: the node of every ordinary entity of a map document, a point or brush entity bound to a game-data
// class, with keys, connections, editor helpers and a place in the scene. What it adds to the game-data node: the
// class-type answers to the node's queries, the reaction to key changes, placement, the reading of placement keys
// after a load, the KeyValues export, name links and node ids, the helper set, and its build records.
#pragma once

#include <mapdoclib/entities/mapgamedatanode.h>

class CGameDataClass;
class CModelHelper;
class KeyValues3;
struct CMapEntityBuildRecord;
struct CMapModelInstanceBuildItem;

class CMapEntity : public CMapGameDataNode
{
	DECLARE_MAP_CLASS(CMapEntity, CMapGameDataNode)

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	void OnConstruction() override;
	// The entity's own attributes ("hitNormal", "isProceduralEntity") after the bases' (derived classes call it).
	void DeclareEntityAttributes();

	// Creates an element of type CMapEntity in the data-model file; null when that fails.
	static CMapEntity* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine);

	// Small queries of other subsystems.
	static bool IsPropStatic(const CMapNode* entity);
	static bool IsFuncNavMarkup(const CMapNode* entity);
	bool IsProceduralEntity() const { return m_bIsProceduralEntity; }
	void SetProceduralEntity(bool procedural) { m_bIsProceduralEntity = procedural; }
	const Vector& GetHitNormal() const { return m_vHitNormal; }
	void SetHitNormal(const Vector& normal) { m_vHitNormal = normal; }
	bool IsFallbackBoxShown() const { return m_bFallbackBoxShown; }
	bool HasColorBlendNoise() const { return m_bColorBlendNoise; }
	// The "classname" member of the properties element ("" without one).
	const char* GetClassNameText() const;
	// The animation the entity's model previews: the non-empty key of the class's preview-animation variables with the
	// highest priority; "" when none.
	CUtlString GetPreviewAnimation();
	// The key "nodeId", -1 when absent.
	int32 GetNodeIdKey() const;
	// Whether the class type (pointclass, solidclass, ...) of the bound class is type; false without a class.
	bool IsClassType(int32 type) const;

	// Class binding with the entity's guards (unless forced), helper rebuild and description event.
	void SetEntityClassName(const char* name, bool skipHelpers, bool force);
	void SetClassName(const char* name, bool skipHelpers) override { SetEntityClassName(name, skipHelpers, false); }
	// Key changes: class binding, helper rebuilds for model-like keys, render colour, document effects, then the
	// game-data node's.
	void ApplyKeyValueEffects(const char* key, const char* value) override;
	void RefreshPulsePlugs() override;

	// Overrides of the node ------------------------------------------------------------------------------------------
	const char* GetEntityClassName() const override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	bool IsLassoSelectable() const override;
	// Navigation markup is hidden while the document's switch for it is off (filter bit 0x80), unless the filter
	// runs without layer display (4).
	bool PassesVisibilityFilter(uint32 flags) const override;
	bool HasModel(bool highlighted, bool shown, bool visible) const override;
	bool HasAlwaysVisibleClass() const override;
	void SetVisPreviewExcluded(bool excluded) override;
	bool IsShownInVisPreview() const override;
	bool HasRenderableHelper() const override;
	bool HasPivotHelper() const override;
	void ApplyHelperOrigin(Vector& origin) override;
	bool CanCollapseToChild() const override;
	void BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales) override;
	bool CanMergeWith(CMapNode* other) const override;
	bool IntersectsOrientedBox(const matrix3x4_t& boxToWorld, const Vector& mins, const Vector& maxs) override;
	CMapEntity* FindEntityByKeyValue(const char* key, const char* value) override;
	// Points every reference of this entity and of the entities below it that the old name matches (a key's or a
	// connection's wildcards too) at the new name, keeping each reference's wildcard where it was. Not the rename
	// hook of a changed name: that one follows exact targets and entity-name keys only, so that a wildcard target
	// keeps reaching the other entities it matched.
	void ApplyToEntityText(const char* oldName, const char* newName);
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap) override;
	void PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap) override;
	void OnPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap) override;
	void PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	const char* GetDescription() const override;
	// The class lines, then, while a selected entity is drawn in the selection pass, its facing as a short line.
	void Render(CToolRenderContext* context) override;
	void GetRenderColor(Color* out) const override;
	void SetRenderColor(const Color& color) override;
	void GetEditorColor(Color* out) const override;
	void SetAuxiliaryDataFileKeys(const CUtlVector<MapNodeAuxiliaryFile_t>& files) override;
	const Vector& GetLightingOriginPosition(Vector* out, bool localSpace) const override;
	const char* GetLightingOriginName() const override;
	bool WriteKeyValues(KeyValues* block) override;
	int32 GetEntityBuildMode() const override;
	// list: a CUtlVector<CMapEntityBuildRecord*> owned by the caller.
	void CollectModelKeyValues(void* list) override;
	CMapEntity* AsMapEntity() override { return this; }
	void RebuildHelpers(bool flags) override;
	void AddHelpers(CBaseHelper** helpers, int32 count, CMapDoc* doc) override;

	// The one slot the entity introduces: whether the fallback box shows when no helper does.
	virtual bool WantsFallbackBox() const { return true; }

	// Helper set ------------------------------------------------------------------------------------------------------
	void RebuildHelpersForClass(CGameDataClass* gameDataClass, int32 flags);
	void AddBoundingBoxHelper(CGameDataClass* gameDataClass, CMapDoc* doc);
	// The entity's first model helper, or null.
	CModelHelper* FindModelHelper() const;
	// Named key conditions of the property editor.
	bool EvaluateKeyCondition(const char* condition, const KeyValues3* parameters) override;
	bool KeyConditionUsesKey(const char* condition, const char* key) const override;
	static bool DoesParentHaveMetadata(CMapEntity* entity, const KeyValues3* argument);

	// Node ids --------------------------------------------------------------------------------------------------------
	static bool IsNavigationNodeClassName(const char* className);
	static void RemapNodeDestKeys(const CUtlVector<CMapNode*>& nodes, int32 oldId, int32 newId);
	static void RemapNodeDestKeysInNode(CMapNode* node, int32 oldId, int32 newId);
	// The remaps given as (old id, new id) pairs, flattened, over the nodes in one walk, with the result of running
	// RemapNodeDestKeys for each pair in turn: a key moved by one pair is moved on by a later pair of its new id.
	static void RemapNodeDestKeysInOrder(const CUtlVector<CMapNode*>& nodes, const CUtlVector<int32>& pairs);

	// While one is open over a copy list, the node-id remaps that copied navigation nodes ask for over that list are
	// kept and run in one walk when it closes (RemapNodeDestKeysInOrder), instead of one walk of the list per node.
	class CNodeDestRemapBatch
	{
	public:
		explicit CNodeDestRemapBatch(const CUtlVector<CMapNode*>* list);
		~CNodeDestRemapBatch();
		CNodeDestRemapBatch(const CNodeDestRemapBatch&) = delete;
		CNodeDestRemapBatch& operator=(const CNodeDestRemapBatch&) = delete;
		// Runs the kept remaps and stops keeping; the destructor closes a batch still open.
		void Close();
		// Keeps the remap when a batch is open over this list; false when it must run now.
		static bool Defer(const CUtlVector<CMapNode*>* list, int32 oldId, int32 newId);

	private:
		const CUtlVector<CMapNode*>* m_pList;
		CNodeDestRemapBatch* m_pOuter;
		CUtlVector<int32> m_Pairs;
		bool m_bOpen = true;
	};

	// Build data --------------------------------------------------------------------------------------------------
	static void RegisterProceduralPlacement(CMapEntity* entity, const char* key, const char* assetType);

private:
	// The path class's link key, or null when the entity's class is no path class.
	const char* GetPathLinkKey() const;
	void InvalidateRenderState(bool refreshAttributes);

	bool m_bFallbackBoxShown = false;
	Color m_RenderColor{255, 255, 255, 255};
	bool m_bColorBlendNoise = false;
	Vector m_vHitNormal{0.0f, 0.0f, 1.0f};
	bool m_bIsProceduralEntity = false;
	mutable CUtlString m_Description;
};

// The first node from node up the parent chain that is a CMapEntity; null when a world comes first.
CMapEntity* FindOwningEntityBelowWorld(CMapNode* node);
