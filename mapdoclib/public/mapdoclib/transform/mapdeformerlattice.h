// CMapDeformerLattice: a deformer whose lattice is a regular grid of control points the user drags. Every control
// point has one CMapLatticeControlPointLocator child; moving a locator moves its point, changing the lattice moves
// the locators. The division counts and the interpolation mode are tool attributes; the points are saved in the
// node data as "controlPoints".
#pragma once

#include <mapdoclib/transform/mapdeformer.h>
#include <plinth0/utlhashmap.h>
#include <toolattributes/toolattrvalues.h>

class CMapLatticeControlPointLocator;

class CMapDeformerLattice : public CMapDeformer
{
	DECLARE_MAP_CLASS(CMapDeformerLattice, CMapDeformer)

	static constexpr int32 kMaxDivisionsX = 12;
	static constexpr int32 kMaxDivisionsYZ = 3;

	~CMapDeformerLattice() override;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapDeformerLattice"; }
	static CMapDeformerLattice* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void PostUpdate(int32 notifyType) override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapDeformerLattice(CUtlVector<IBaseToolAttr*>* out);
	// The children that are not control-point locators.
	void GetSelectableChildren(CUtlVector<CMapNode*>* out) override;
	bool HasNoSelectableChildren() const override;
	// While the document loads, the locator rebuild waits for the end of the load.
	void RegisterRenderables(CMapDoc* doc) override;
	void PostLoadInDocument() override;
	void OnChildUpdated(CMapNode* child, int32 notifyType) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	// The lattice is resized through its size, never scaled.
	int32 GetScaleMode() const override { return 0; }
	void SetEditMode(int32 mode) override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	const char* GetDescription() const override { return "Lattice Deformer"; }
	void SaveNodeDataKV3(CKV3TransferSaveContext* context) override;
	void LoadNodeDataKV3(CKV3TransferLoadContext* context) override;
	void Render(CToolRenderContext* context) override;

	// Transform node and deformer operations ------------------------------------------------------------------------
	// Its own locators take the full operation; other children follow rigidly while the deformation is on.
	int32 GetChildTransformMode(const CMapNode* node) const override;
	bool SupportsTransformMode(CMapNode* node, int32 mode) const override;
	bool ShouldSaveDeformerData() const override { return false; }
	void OnDeformationStateChanged() override { RefreshControlPointLocators(); }
	void OnDeformerSizeChanged() override { UpdateControlPointLocators(); }
	// The lattice draws its own edges.
	bool ShouldDrawDeformedGrid() const override { return false; }

	// IMapEditScope -------------------------------------------------------------------------------------------------
	void ActivateScope() override;
	void DeactivateScope() override;
	const char* GetScopeIconPath() const override;

	// Own operations ------------------------------------------------------------------------------------------------
	bool IsSplineLike() const { return true; }
	int32 GetNumDivisionsX() const { return m_nNumDivisionsX; }
	int32 GetNumDivisionsY() const { return m_nNumDivisionsY; }
	int32 GetNumDivisionsZ() const { return m_nNumDivisionsZ; }
	int32 GetInterpolationMode() const { return m_nInterpolationMode; }
	int32 GetEditMode() const { return m_nEditMode; }
	// Clamped to 1..12, 1..3, 1..3. A change resamples the old shape onto the new grid (linearly), from the shape
	// the lattice had when the current edit began when one is open.
	void SetDivisions(int32 x, int32 y, int32 z);
	// Only Linear (0) and B-Spline (1) are offered; anything else becomes 1.
	void SetInterpolationMode(int32 mode);
	// The edit bracket of the division attributes: the shape at the start of an edit is kept as the baseline.
	void BeginDivisionEdit();
	void EndDivisionEdit();
	const CLatticeDeformer& GetDivisionBaseline() const { return m_Baseline; }

	// Creates the missing locators, removes those whose index left the lattice and places them all.
	void RebuildControlPointLocators();
	// Puts every locator on its point's world position.
	void UpdateControlPointLocators();
	// Queues every locator for an update and marks it render-dirty.
	void RefreshControlPointLocators();
	void GetControlPointLocators(CUtlVector<CMapLatticeControlPointLocator*>* out) const;
	// Control-point index to locator; a later child with the same index is not entered.
	void BuildLocatorMap(CUtlHashMap<int32, CMapLatticeControlPointLocator*>* out) const;
	bool HasSelectedControlPoint() const;
	CMapLatticeControlPointLocator* AsOwnLocator(CMapNode* node) const;
	bool IsOwnLocator(const CMapNode* node) const;

	// World position of a control point, and a world position brought into lattice space.
	Vector ControlPointWorldPosition(int32 index) const;
	Vector WorldToLattice(const Vector& world) const;

	// Picking: an edge is picked as (neighbour << 16) | index. Highlights that edge (or none with on false).
	void SetHighlightedSubObject(bool on, int32 subObjectId, bool hasId);
	int32 GetHighlightedEdgeA() const { return m_nHighlightA; }
	int32 GetHighlightedEdgeB() const { return m_nHighlightB; }
	// The nodes a transform of the picked sub-object moves (mode 0: the edge's two points, mode 1: the row or
	// plane the highlighted edge stands for); the lattice itself without an id. centre, when given and the pick
	// stands for a plane, gets the world position of the mean of the listed points.
	void CollectTransformTargets(bool hasId, int32 subObjectId, int32 mode, CUtlVector<CMapNode*>* out,
		Vector* centre);

private:
	// Sets one control point from a locator's origin.
	void TakePointFromLocator(CMapLatticeControlPointLocator* locator);

	int32 m_nNumDivisionsX = 0;
	int32 m_nNumDivisionsY = 0;
	int32 m_nNumDivisionsZ = 0;
	int32 m_nInterpolationMode = CLatticeDeformer::B_SPLINE;
	CLatticeDeformer m_Baseline;
	int32 m_nEditMode = 0;
	int32 m_nHighlightA = -1;
	int32 m_nHighlightB = -1;
	// Set while the lattice places its locators, whose moves then do not write back into the points.
	bool m_bPlacingLocators = false;
};

template <>
struct ToolAttrEnumDesc<CLatticeDeformer::InterpolationMode_t>
{
	static const ToolAttrEnumRow_t* Rows(int* count);
};
