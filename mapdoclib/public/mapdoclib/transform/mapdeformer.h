// CMapDeformer: a transform node that owns a box-shaped volume and bends the deformable nodes below it (meshes,
// smart props, static overlays, entities with a model). The bend itself is a CLatticeDeformer kept in step with the
// node's placement and size; GetActiveDeformerForNode hands it to whoever draws, traces or exports a deformed node.
// The deformer is also an edit scope: inside it the deformation can be switched off to edit the undeformed shapes.
// The lattice and simple bend deformers derive from it and fill the control points; this base never moves them.
#pragma once

#include <mapdoclib/document/editscopestack.h>
#include <mapdoclib/transform/maptransform.h>
#include <mathlib/latticedeformer.h>
#include <toolutils2/tooleventdispatcher.h>

class CBaseHelper;

// Posted through a node's document when what the selection shows of it changed without a change of the selection
// itself (a deformer switched its deformation on or off).
struct EventSelectionInfoChange_t
{
	DECLARE_TOOL_EVENT(EventSelectionInfoChange_t)
	CMapNode* m_pNode = nullptr;
};

class CMapDeformer : public CMapTransform, public IMapEditScope
{
	DECLARE_MAP_CLASS(CMapDeformer, CMapTransform)

	~CMapDeformer() override;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapDeformer"; }
	static CMapDeformer* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void PostUpdate(int32 notifyType) override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapDeformer(CUtlVector<IBaseToolAttr*>* out);
	void GetSelectableChildren(CUtlVector<CMapNode*>* out) override;
	bool HasNoSelectableChildren() const override { return GetChildCount() == 0; }
	bool AcceptsChild(const CMapNode* /*child*/) const override { return true; }
	// A child that enters or leaves is re-deformed or restored.
	void OnChildAdded(CMapNode* child) override;
	void OnChildRemoved(CMapNode* child) override;
	// The control points through the local matrix and then m; the empty box without points.
	bool GetBoundsInSpace(const matrix3x4_t& m, Vector& mins, Vector& maxs) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	// 15 while the deformation is on, else 3 (no scaling).
	int32 GetTransformCapabilities(bool severalNodes) const override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	// The control points, in local space and through the local matrix.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	IMapEditScope* GetEditScope() override { return this; }
	// The box helper is hidden while the deformation is on.
	bool AllowsEditScope(CBaseHelper* helper) const override;
	void SaveNodeDataKV3(CKV3TransferSaveContext* context) override;
	void LoadNodeDataKV3(CKV3TransferLoadContext* context) override;
	void RebuildHelpers(bool flag) override;
	void Render(CToolRenderContext* context) override;

	// Whether a transform of the node in that mode is taken by the deformer: always, outside its edit scope.
	virtual bool SupportsTransformMode(CMapNode* node, int32 mode) const;

	// Operations the derived deformers answer -----------------------------------------------------------------------
	virtual bool ShouldSaveDeformerData() const { return true; }
	virtual void OnDeformationStateChanged() {}
	virtual void OnDeformerSizeChanged() {}
	virtual bool ShouldDrawDeformedGrid() const { return true; }

	// IMapEditScope -------------------------------------------------------------------------------------------------
	CMapNode* GetScopeNode() override { return this; }
	// Objects created inside the scope go under the deformer.
	CMapNode* GetEditScopeRootNode() override { return this; }
	CMapRootElement* GetScopeMapRootElement() override { return nullptr; }
	bool IsScopeActive() const override { return m_bEditScopeActive; }
	void ActivateScope() override;
	// Leaving the scope always restores the deformation.
	void DeactivateScope() override;
	void OnScopeStackChanged() override {}
	const char* GetScopeDisplayName() const override { return "Deformer"; }
	const char* GetScopeIconPath() const override;
	// Mode 1: below the deformer. Mode 0: below it with no other edit scope in between.
	bool Contains(CMapNode* node, int mode) override;
	// "Deformer %i" with the node id, or "Deformer".
	void FormatScopeDisplayName(bool withId, CUtlString* out) const;
	// Writes whether the deformation was on; inside the scope switches it off. The bounds are brought up to date.
	void SuspendScopeEffect(bool* wasEnabled);
	// Switching off is only allowed inside the scope.
	void SetScopeEffectEnabled(bool enable);

	// Deformation data ----------------------------------------------------------------------------------------------
	bool IsEditScopeActive() const { return m_bEditScopeActive; }
	bool IsDeformationEnabled() const { return m_bDeformationEnabled; }
	const Vector& GetSize() const { return m_vSize; }
	// Rescales the control points with the box; an unchanged size, or one with a component that is not finite,
	// does nothing.
	void SetSize(const Vector& size);
	const CLatticeDeformer& GetDeformer() const { return m_Deformer; }
	CBaseHelper* GetBoxHelper() const { return m_pBoxHelper; }
	// The 3x4 matrix of the lattice's local-to-world (its rotation rows scaled by a uniform scale other than 1).
	void GetLatticeMatrix(matrix3x4_t& out) const;

	// Invalidates the geometry of every node below the node that follows the deformation reaching it.
	static void UpdateDependentDeformers(CMapNode* node);

protected:
	// The switch steps shared by every change of the deformation flag.
	void OnDeformationSwitched();
	// The node's current placement as the lattice's local-to-world.
	void SyncLocalToWorld();
	CLatticeDeformer& GetDeformerForModify() { return m_Deformer; }

	Vector m_vSize{0.0f, 0.0f, 0.0f};
	bool m_bEditScopeActive = false;
	bool m_bDeformationEnabled = true;
	CBaseHelper* m_pBoxHelper = nullptr;
	CLatticeDeformer m_Deformer;
};

// The deformation that reaches the node, or null: the node must be deformed itself (mode 3), lattice deformers must
// be on in the active game configuration, and the walk up to the nearest deformer must pass only nodes that let the
// deformation through. The answer points into the deformer; callers read it and do not keep it.
const CLatticeDeformer* GetActiveDeformerForNode(const CMapNode* node);
// The same search; the data is copied into out on success, else out is reset and false answered.
bool GetActiveDeformerCopyForNode(const CMapNode* node, CLatticeDeformer* out);
