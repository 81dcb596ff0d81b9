// CBaseHelper: the base of the editor helpers an entity shows (model preview, light shape, wire box, particle preview,
// sequence list). A helper holds its owning node by element handle, so a deleted owner reads as "no owner", carries a
// renderable bound to its document's renderable world, and answers the operations through which the node drives it.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <mathlib/boundingbox.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>
#include <toolattributes/basetoolattr.h>
#include <toolattributes/toolattrtypes.h>
#include <toolrenderutils/hittestable.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolutils2/tooleventdispatcher.h>

class CMapDoc;
class CMapNode;
class CMapWorld;
class CMapInstancePath;
class CToolView;
class KeyValues;
class VMatrix;
struct CGameDataHelper;
struct MapAssetReferenceList_t;
struct MapGeometryQuery_t;
struct MapNodeAuxiliaryFile_t;

// Tool event: a helper leaves its document (payload: the helper).
struct EventHelperRemovedFromDocument_t
{
	DECLARE_TOOL_EVENT(EventHelperRemovedFromDocument_t)
	class CBaseHelper* m_pHelper = nullptr;
};

// Bits of GetRebuildFlags.
enum : int32
{
	HELPER_REBUILD_KEEP = 0x1,
};

// What a manipulator in the viewport may drive; helpers offer nothing to drive.
class IManipulatorTarget
{
public:
	virtual void* GetManipulatorTarget() = 0;

protected:
	~IManipulatorTarget() = default;
};

// A helper is also a tool-attribute sub-table of its owner (of no attributes of its own unless a kind adds some).
class CBaseHelper : public IToolRenderCallbacks,
					public IHitTestable,
					public IManipulatorTarget,
					public IBaseToolAttr,
					public IToolAttr_Table,
					public IRaytraceEnvironmentOwner
{
public:
	CBaseHelper();
	// A helper owned by node from the start.
	explicit CBaseHelper(CMapNode* owner);
	virtual ~CBaseHelper();
	// Helpers alive in the process.
	static int32 GetLiveCount();
	// The helpers whose Tick acts (those that joined the ticks), in the order they joined: a document-wide tick visits
	// their owners rather than every node of its world.
	static bool AnyTickingHelper();
	static void CollectTickingHelpers(CUtlVector<CBaseHelper*>& out);
	CBaseHelper(const CBaseHelper&) = delete;
	CBaseHelper& operator=(const CBaseHelper&) = delete;

	// IToolRenderCallbacks ------------------------------------------------------------------------------------------
	// Forwards to the owner node's own item gathering.
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override;
	// The updater's drawing steps: UpdateRenderData, Render (kinds override them), then PostRender; OnRenderSkipped
	// while the helper is hidden.
	void UpdateRenderData(CToolRenderContext* /*context*/) override {}
	void Render(CToolRenderContext* /*context*/) override {}
	void RenderFinished(CToolRenderContext* context) override { PostRender(context); }
	void RenderHidden(ISceneWorld* /*sceneWorld*/) override { OnRenderSkipped(); }

	// One frame of the render updater for this helper: UpdateRenderData, Render, PostRender while the renderable is
	// bound and visible, else OnRenderSkipped.
	void RenderFrame(CToolRenderContext* context);

	// The helper's own operations, in the order a node drives them ----------------------------------------------
	virtual void PostRender(CToolRenderContext* /*context*/) {}
	virtual void OnRenderSkipped() {}
	virtual void OnAddedToWorld(CMapWorld* /*world*/) {}
	virtual void OnRemovedFromWorld(CMapWorld* /*world*/) {}
	virtual void OnAddedToDocument(CMapDoc* doc);
	virtual void OnRemovedFromDocument(CMapDoc* doc);
	virtual void OnOwnerTransformed(const VMatrix& /*matrix*/, int32 /*flags*/) { MarkRenderDirty(1); }
	virtual void SetOrigin(const Vector& /*origin*/) { MarkRenderDirty(1); }
	virtual void SetAngles(const QAngle& /*angles*/) { MarkRenderDirty(1); }
	virtual void SetScales(const Vector& /*scales*/) {}
	virtual void OnKeyValueChanged(const char* /*key*/, const char* /*value*/) {}
	virtual void OnSelectionStateChanged(int32 state);
	virtual void Refresh() {}
	virtual void OnRenderAttributesChanged() {}
	virtual void OnGeometryInvalidated() {}
	virtual void OnChildrenChanged() {}
	virtual void ReleaseCachedData() {}
	virtual void OnPathUpdated() {}
	virtual void RefreshRenderRegistration() {}
	virtual void Tick() {}
	virtual void OnReferencedNodeChanged(CMapNode* /*node*/, int32 /*change*/) {}
	virtual void OnVisibilityChanged(bool /*visible*/) {}
	virtual void OnOwningInstanceMoved(CMapNode* /*instance*/, bool /*editOverride*/) {}
	virtual void OnOwningInstanceChanged(CMapNode* /*instance*/) {}
	virtual void OnDocumentActivated(const CUtlVector<CMapInstancePath>* /*paths*/, bool /*flag*/) {}
	virtual void OnBonePoseChanged() {}
	// The model instance the helper shows started or stopped playing an animation.
	virtual void OnModelAnimationStarted() {}
	virtual void OnModelAnimationStopped() {}
	virtual void OnChildUpdated(CMapNode* /*child*/, int32 /*notifyType*/) {}
	virtual void OnMaterialReplaced(CMapNode* /*node*/, const void* /*idPath*/) {}
	virtual bool WriteKeyValues(KeyValues* /*kv*/) { return false; }
	virtual bool HasPath() const { return false; }
	virtual bool ExportVertexData(void* /*out*/) { return false; }
	virtual bool HasRenderable() const { return false; }
	virtual bool HasPivot() const { return false; }
	virtual void ApplyOrigin(Vector* /*origin*/) {}
	virtual void SetVisible(bool visible);
	virtual bool ComputeVisible() const;
	// True: the helper stands for the entity's body; an entity none of whose helpers does gets a default box.
	virtual bool ReplacesDefaultBox() const { return true; }
	virtual bool RequiresShowHelpers() const { return false; }
	virtual bool HiddenByGameObjectsOnly() const { return false; }
	virtual bool RequiresOwnerSelected() const { return false; }
	virtual bool IsTilePropertyHelper() const { return false; }
	// Four capability bits; the owner ANDs the answers of its helpers.
	virtual int32 GetTransformCapabilities() const { return 15; }
	virtual void CollectAssetReferences(MapAssetReferenceList_t* /*collector*/) {}
	virtual bool BlocksOwner() const { return false; }
	virtual bool HasLoadedModel() const { return false; }
	// A pick or an instance reaches the owner in a tool view.
	virtual void ResolveViewSlot(CToolView* /*view*/) {}
	virtual int32 GetRebuildFlags() const { return 0; }
	// Whether the helper overlaps an oriented query box.
	virtual bool IntersectsBox(const Vector& /*origin*/, const QAngle& /*angles*/, const Vector& /*mins*/,
		const Vector& /*maxs*/)
	{
		return false;
	}
	// The owner's four boxes: full world extent, world bounds, local bounds, display bounds.
	virtual void AddToBounds(BoundingBox_t& /*fullExtent*/, BoundingBox_t& /*worldBounds*/,
		BoundingBox_t& /*localBounds*/, BoundingBox_t& /*displayBounds*/)
	{
	}
	virtual void GatherGeometry(MapGeometryQuery_t* /*query*/, const matrix3x4_t& /*matrix*/, int32 /*flags*/) {}
	virtual void SetOwner(CMapNode* node);
	virtual void MarkRenderDirty(uint32 flags);
	virtual void SerializeAuxiliaryDataFiles(void* /*context*/, CUtlVector<MapNodeAuxiliaryFile_t>* /*files*/,
		bool /*flag*/)
	{
	}
	// The type name the helper presents as a tool-attribute sub-table.
	virtual const char* GetToolAttrTypeName() const { return "CBaseHelper"; }
	virtual int32 GetToolAttrSortPriority() const { return -10; }
	// The helper's table face (null for a null helper).
	static IToolAttr_Table* GetToolAttrTable(CBaseHelper* helper) { return helper; }
	// The attributes the helper itself contributes: none.
	virtual void GetToolAttributes(CUtlVector<IBaseToolAttr*>* /*out*/) {}

	// IManipulatorTarget ----------------------------------------------------------------------------------------
	void* GetManipulatorTarget() override { return nullptr; }

	// IBaseToolAttr: the helper as a sub-table of its owner ---------------------------------------------------------
	const char* GetName() const override { return GetToolAttrTypeName(); }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_STRUCT; }
	// The parent's root, the helper's type name and its token, the helper, its table face.
	HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance& parent) override;
	int32 GetSortPriority() const override { return GetToolAttrSortPriority(); }

	// IToolAttr_Table -----------------------------------------------------------------------------------------------
	void GetAttributes(const HToolAttrTableInstance& /*instance*/, CUtlVector<IBaseToolAttr*>* out) override
	{
		GetToolAttributes(out);
	}

	// IHitTestable ----------------------------------------------------------------------------------------------
	// What the renderable drew in the main scene view of the context's tool view answers the pick.
	void HitTest(CHitTestContext* context) override { m_Renderable.HitTest(context); }
	bool IsHitTestEnabled() override { return false; }
	bool HitTestQueryB() override { return true; }
	bool IsSelectedForHitTest() override;

	// IRaytraceEnvironmentOwner: the owner's answers, else the identity, no paths, white and no flags ------------
	void GetRaytraceTransform(matrix3x4_t& out) override;
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override;
	void GetRaytraceColor(Color& out) override;
	uint32 GetRaytraceEnvironmentFlags() override;

	// Non-virtual -------------------------------------------------------------------------------------------------
	CMapNode* GetOwnerNode() const;
	DmElementHandle_t GetOwnerHandle() const { return m_hOwner; }
	// The owner's origin, or the zero vector.
	const Vector& GetOwnerOrigin() const;
	void GetOwnerDisplayBounds(Vector* mins, Vector* maxs) const;
	int32 GetOwnerSelectionState() const;
	CMapWorld* GetOwnerWorld() const;
	CMapDoc* GetMapDoc() const;
	CToolRenderable& GetToolRenderable() { return m_Renderable; }
	const CToolRenderable& GetToolRenderable() const { return m_Renderable; }
	bool IsVisible() const { return m_bVisible; }
	bool SuppressesEditorOnly() const { return m_bSuppressEditorOnly; }
	// The scene-view kinds the renderable takes part in, its view mask (0x20 unless a kind adds more).
	uint32 GetPassMask() const { return m_Renderable.GetViewMask(); }
	void SetPassMask(uint32 mask) { m_Renderable.SetViewMask(mask); }
	void AddPassMask(uint32 bits) { m_Renderable.AddViewMask(bits); }
	void UpdateVisibility();

	// The shared box drawing of the helpers, in one pass (unselected, or inside a mode-3 or mode-31 drawing) or two
	// (the current mode with 27 drawn as 11, then mode 3); currentMode is the mode the caller pushed last, or -1 for
	// the context's current mode.
	static void DrawBox(CToolRenderContext* context, const Vector& mins, const Vector& maxs, Color color,
		int32 selectionState, int32 currentMode = -1);

protected:
	// A kind whose Tick acts calls this from its constructor; the helper leaves the ticks when it is destroyed.
	void JoinTicks();

	CToolRenderable m_Renderable;

private:
	void LeaveTicks();

	DmElementHandle_t m_hOwner = DMELEMENT_HANDLE_INVALID;
	// Links of the process's list of ticking helpers.
	CBaseHelper* m_pPrevTicking = nullptr;
	CBaseHelper* m_pNextTicking = nullptr;
	bool m_bTicking = false;
	bool m_bVisible = true;
	bool m_bSuppressEditorOnly = false;
};

// The pass a render context is drawing for the helpers' callbacks: the kind of its scene view, and whether it is the
// selection pass (an orthographic view).
int GetHelperRenderPass(const CToolRenderContext* context);
bool IsHelperSelectionPass(const CToolRenderContext* context);

// Registration of the editor helper kinds -------------------------------------------------------------------------

// The create function of a helper kind (helper declaration of the class, owning node).
using EntityHelperCreateFn_t = CBaseHelper* (*)(const CGameDataHelper* declaration, CMapNode* owner);

// Registers the eleven helper kinds with the node factory, in their fixed order and levels; runs once (static
// initialisation calls it, later calls do nothing).
void RegisterEntityHelperKinds();
// Installs the create function of a registered kind whose class lives elsewhere ("model", "editormodel", "studio",
// "studioprop", "bakeresource", "particle"); until then the kind creates nothing. False for an unknown kind.
bool SetEntityHelperCreateFunction(const char* kindName, EntityHelperCreateFn_t createFn);
