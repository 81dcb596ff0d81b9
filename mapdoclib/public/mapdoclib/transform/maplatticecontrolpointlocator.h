// CMapLatticeControlPointLocator: the child through which the user moves one control point of a lattice deformer.
// A locator without a helper model; it knows only its control-point index and asks its parent lattice for the rest.
#pragma once

#include <mapdoclib/transform/maplocator.h>

class CMapDeformerLattice;
class CMapLatticeControlPointLocator;

// Chooses which neighbouring control points may give the axes of a point's manipulator frame.
class IControlPointFilter
{
public:
	virtual bool AcceptsControlPoint(const CMapLatticeControlPointLocator* neighbour) const = 0;

protected:
	~IControlPointFilter() = default;
};

class CMapLatticeControlPointLocator : public CMapLocator
{
	DECLARE_MAP_CLASS(CMapLatticeControlPointLocator, CMapLocator)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);

	// -1 until the lattice assigns one; not stored in map files.
	int32 GetControlPointIndex() const { return m_nControlPointIndex; }
	void SetControlPointIndex(int32 index) { m_nControlPointIndex = index; }
	int32 GetEditMode() const { return m_nEditMode; }
	// The parent when it is a lattice deformer, else null.
	CMapDeformerLattice* GetLattice() const;

	// Visible, and its lattice selected, its lattice's edit scope active or one of the lattice's points selected
	// (the flags are not consulted).
	bool PassesVisibilityFilter(uint32 flags) const override;
	// Axes towards the neighbouring points the filter accepts (any existing one without a filter), as a frame at the
	// point's world position; false when the parent is not a lattice.
	bool GetManipulatorFrame(const IControlPointFilter* filter, matrix3x4_t* out) const;

	// Overrides -----------------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* name) const override;
	bool IsLatticeControlPoint() const override { return true; }
	// The node's copy, then the index when the source is a control-point locator too.
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool IsHiddenByHelper() const override { return true; }
	int32 GetScaleMode() const override { return 0; }
	// Visible exactly while the parent is a lattice whose deformation is on.
	bool IsVisible() const override;
	void SetEditMode(int32 mode) override;
	// Without a filter object: any existing neighbour gives an axis.
	bool GetManipulatorFrame(int32 filter, matrix3x4_t* out) override;
	// The lattice redraws with its points.
	void MarkRenderDirty(uint32 flags) override;
	bool GetHelperModel(CResourceNameTyped* out) const override;

private:
	int32 m_nControlPointIndex = -1;
	int32 m_nEditMode = 0;
};
