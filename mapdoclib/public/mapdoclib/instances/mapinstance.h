// The instance node: shows another node of the document (its target) at its own place without owning or copying it.
// Bounds, hit tests, geometry and node walks are carried through the instance's transform into the target; the
// instance is also the edit scope in which its contents are edited in place, and it can collapse its contents into
// ordinary nodes of the document.
#pragma once

#include <mapdoclib/document/editscopestack.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>

class CDmAttribute;
class CMapDoc;
class CMapWorld;
class CMapNodeIdPath;
class CMapInstancePath;
class CHitTestContext;
class CMapInstance;

// Posted when an instance becomes, or stops being, the active edit scope of its contents.
struct EventInstanceActivationChange_t
{
	DECLARE_TOOL_EVENT(EventInstanceActivationChange_t)
	CMapInstance* m_pInstance = nullptr;
	bool m_bActivated = false;
};

// Instance kinds: only ordinary instances keep a shared target alive and can be edit scopes.
enum MapInstanceKind_t : int32
{
	MAPINSTANCE_KIND_ORDINARY = 0,
	MAPINSTANCE_KIND_PROXY = 1,
};

class CMapInstance : public CMapEntityIONode, public IMapEditScope
{
	DECLARE_MAP_CLASS(CMapInstance, CMapEntityIONode)
	static const CMapClassInfo& GetClassInfo();
	// The create function of the class info: an element of type "CMapInstance", kept only when it is one.
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int creatingLine);

	~CMapInstance() override;

	// Element life cycle ----------------------------------------------------------------------------------------------
	void Resolve() override;
	void OnConstruction() override;
	void OnDestruction() override;
	// The instance's part of construction, shared by derived classes: the "target" attribute and the defaults.
	void ConstructInstanceAttributes();

	// Target ----------------------------------------------------------------------------------------------------------
	// The linked target; with mode 1 and no link, the kept target reference resolved without linking it.
	CMapNode* GetTargetNode(int32 mode = 0) const;
	// The element named by the "target" attribute: what the contents marks reach, linked or not.
	CMapNode* GetTargetElement() const;
	// Points the instance at a node (null clears it), bringing the node into the instance's document and world when
	// needed, and links it. Without a world only the reference is kept unless force is set.
	void SetTarget(CMapNode* node, bool force = false);
	// Sets the linked target and the "target" attribute and moves the contents' instance-path registration.
	void LinkTargetNode(CMapNode* node);
	// The target is being destroyed.
	void ClearTarget();
	// A node GetParent reports instead of the real parent (the tile grid's placement).
	void SetParentOverride(CMapNode* node);
	CMapNode* GetParentOverride() const;

	// Display state ---------------------------------------------------------------------------------------------------
	bool IsShowingContents() const;
	bool GetShowContents() const { return m_bShowContents; }
	void SetShowContents(bool show);
	bool GetDisplaySwitch2() const { return m_bDisplaySwitch2; }
	void SetDisplaySwitch2(bool value);
	bool GetDisplaySwitch3() const { return m_bDisplaySwitch3; }
	void SetDisplaySwitch3(bool value);
	bool GetVisExclude() const { return m_bVisExclude; }
	// The secondary selection mark (off by default); instance views report whether any instance of a path has it.
	bool GetSecondaryMark() const { return m_bSecondaryMark; }
	void SetSecondaryMark(bool marked) { m_bSecondaryMark = marked; }
	// The layers the instance belongs to, one bit each (none by default); a layer filter matches when they share one.
	uint64 GetLayerSet() const { return m_nLayerSet; }
	void SetLayerSet(uint64 layers) { m_nLayerSet = layers; }
	bool MatchesLayerFilter(uint64 filter) const { return (m_nLayerSet & filter) != 0; }
	// Stores the switch without any notification (state copies).
	void SetVisExcludeRaw(bool value) { m_bVisExclude = value; }
	const Color& GetTint() const { return m_Tint; }
	// Tells the target and every node below it that the instance moved.
	void NotifyContentsOfTransform();

	// Activation and collapse -----------------------------------------------------------------------------------------
	bool IsActivated() const { return m_bActivated; }
	void SetActivated(bool on);
	// Places the target (nothing without one); procedural updates of the document are held meanwhile.
	void SetTargetTransform(const Vector& origin, const QAngle& angles);
	void MoveTargetToInstance();
	// The scope's name: "Instance %i" with the node id, else "Instance".
	virtual void GetScopeDisplayName(bool withId, CUtlString* out) const;

	// Operations added by instances -----------------------------------------------------------------------------------
	virtual int32 GetInstanceKind() const { return MAPINSTANCE_KIND_ORDINARY; }
	// Copies the contents into the document (null: the instance's own) and answers the node that stands for them.
	virtual CMapNode* CollapseIntoDocument(CMapDoc* doc);
	// When false the document removes the instance after collapsing it.
	virtual bool KeepsNodeAfterCollapse() const { return false; }
	// Instances the document's bake may skip because they are kept at run time (a prefab loaded at run time).
	virtual bool IsReferencedAsTemplate() const { return false; }
	virtual bool IsPrefabSubInstance() const { return false; }
	// Whether the document's search for the outermost instance scope stops at the contents of this instance.
	virtual bool StopsScopeSearch() const { return false; }
	virtual bool SavesTargetReference() const { return true; }
	virtual bool AllowsTargetOutsideWorld() const { return false; }
	virtual void AppendNodeIdPath(CMapNodeIdPath* path) const;
	virtual CMapDoc* GetMapDocForScope() const { return GetMapDoc(false); }
	// The world a derived class loads its target into; an instance shows a node of its own world.
	virtual CMapWorld* GetTargetWorld() const { return nullptr; }
	bool IsProxyInstance() const { return GetInstanceKind() == MAPINSTANCE_KIND_PROXY; }

	// Content queries -------------------------------------------------------------------------------------------------
	// Hit-tests the contents (or the stand-in cube without a target) against the query, adding to the results.
	void HitTestWithIdPath(CHitTestContext* results, CHitTestContext* query, const CMapNodeIdPath& idPath);
	// Whether the instance lies inside the contents it shows (directly or through further instances).
	bool ShowsItself() const;

	// Node operations -------------------------------------------------------------------------------------------------
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	void DoTransformOperation(const MapTransformRequest_t& request) override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapInstance(CUtlVector<IBaseToolAttr*>* out);
	bool IsInstance() const override { return true; }
	bool IsValid() const override;
	bool AddChild(CMapNode* child) override;
	bool AcceptsChild(const CMapNode*) const override { return true; }
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	void SetVisPreviewExcluded(bool exclude) override;
	bool IsShownInVisPreview() const override { return !m_bVisExclude; }
	bool HasRenderableHelper() const override { return true; }
	void ApplyHelperOrigin(Vector& origin) override;
	int32 GetTransformCapabilities(bool severalNodes) const override;
	bool CanMergeWith(CMapNode* other) const override;
	void CollectDescendantsWithInstancePaths(CUtlVector<CMapNode*>* nodes, CUtlVector<CMapInstancePath>* paths,
		const CMapInstancePath& current, bool skipProxies) override;
	void CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
		CUtlVector<CMapNode*>* nodes) override;
	CMapNode* FindChildByIdPath(MapNodeIdList_t& idPath, void* instancePath) override;
	void RefreshFromTarget() override;
	const char* GetDescription() const override;
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	void ComputeOwnTotalBounds(BoundingBox_t& total) override;
	void CollectPreviewNodes(CUtlVector<CMapNode*>* out) override;
	CMapNode* GetParent() const override;
	void SetVisible(bool visible) override;
	void OnInstanceVisibilityChanged(CMapNode* instance) override;
	void GetRenderColor(Color* out) const override { *out = m_Tint; }
	void SetRenderColor(const Color& color) override;
	void GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
		const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d) override;
	IMapEditScope* GetEditScope() override { return this; }
	void InvalidateRayTraceEnvironment() override;
	void MarkRenderDirty(uint32 flags) override;
	void NotifyDocumentChanged(int32 kind) override;

	// Interfaces ------------------------------------------------------------------------------------------------------
	// The instance draws nothing of its own; its contents are drawn per instance path.
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& /*items*/, CToolSceneView* /*view*/, int /*updateKind*/) override {}
	void EndTransform() override;

	// IMapEditScope ---------------------------------------------------------------------------------------------------
	CMapNode* GetScopeNode() override { return this; }
	CMapNode* GetEditScopeRootNode() override { return m_pCachedTarget; }
	CMapRootElement* GetScopeMapRootElement() override { return nullptr; }
	bool AllowsActivation() override { return GetInstanceKind() != MAPINSTANCE_KIND_PROXY; }
	bool IsScopeActive() const override { return m_bActivated; }
	void ActivateScope() override { SetActivated(true); }
	void DeactivateScope() override { SetActivated(false); }
	// Lets the contents drop their cached data.
	void OnScopeStackChanged() override;
	const char* GetScopeDisplayName() const override;
	const char* GetScopeIconPath() const override;
	bool Contains(CMapNode* node, int mode) override;

protected:
	// Forwards a call to the element named by the target handle and every descendant of it. False when nothing was
	// reached: no target, or the instance is already on the walk (it shows itself).
	template <typename Fn>
	bool ForEachTargetNode(Fn fn) const;
	// Every map-node child element of the instance itself (its "children").
	void GetOwnChildren(CUtlVector<CMapNode*>* out) const;
	// Enters a recursive walk through the contents; false (with one warning) when the instance is already on it.
	bool EnterContentWalk() const;
	void LeaveContentWalk() const;

private:
	void SetTargetReference(CMapNode* node);
	void SetTargetAttribute(DmElementHandle_t handle);
	void WarnShowsItself() const;

	DmElementHandle_t m_hParentOverride = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hTarget = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pTargetAttribute = nullptr;
	CMapNode* m_pCachedTarget = nullptr;
	DmElementHandle_t m_hTargetReference = DMELEMENT_HANDLE_INVALID;
	bool m_bShowContents = true;
	bool m_bDisplaySwitch2 = true;
	bool m_bDisplaySwitch3 = true;
	bool m_bActivated = false;
	bool m_bVisExclude = false;
	bool m_bSecondaryMark = false;
	uint64 m_nLayerSet = 0;
	Color m_Tint{255, 255, 255, 255};
	mutable bool m_bWarnedShowsItself = false;
	// The render mark epoch at which every node of the contents was last marked for drawing, and the target they
	// were the contents of.
	uint64 m_nContentsMarkEpoch = 0;
	DmElementHandle_t m_hContentsMarkTarget = DMELEMENT_HANDLE_INVALID;
	mutable CUtlString m_ScopeDisplayName;
	mutable CUtlString m_Description;
};

// Copies an instance's contents into the document as ordinary nodes under a group placed where the instance is;
// answers that group (or the copied group), null when there is nothing to copy.
CMapNode* CollapseInstanceIntoDocument(CMapInstance* instance, CMapDoc* doc);
// Multiplies the render colour of the node's descendants by the tint (c * t / 255, rounded, per channel).
void TintNodeDescendants(CMapNode* node, Color tint);
// Appends every proxy node below the node (kind of "CMapProxy") to out.
void CollectProxyNodes(CMapNode* node, CUtlVector<CMapNode*>* out, int32 flags);
// Whether the node lies under the instance's target; throughNested also follows nested instances' targets.
bool IsNodeUnderInstanceTarget(const CMapNode* node, const CMapInstance* instance, bool throughNested);
