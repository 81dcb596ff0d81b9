// CMapDeformerSimple: a deformer that bends its contents around one local axis by an angle. Its lattice is never
// edited or saved: every change of the four settings, of the size, the scales or the placement rebuilds it as a bend.
#pragma once

#include <mapdoclib/transform/mapdeformer.h>
#include <toolattributes/toolattrvalues.h>

class CMapDeformerSimple : public CMapDeformer
{
	DECLARE_MAP_CLASS(CMapDeformerSimple, CMapDeformer)

	static constexpr float kMaxBendAngle = 360.0f;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapDeformerSimple"; }
	static CMapDeformerSimple* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void PostUpdate(int32 notifyType) override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapDeformerSimple(CUtlVector<IBaseToolAttr*>* out);
	// Flags 2 or 4 copy the settings without rebuilding the bend.
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override { return "Simple Deformer"; }

	// Transform node and deformer operations ------------------------------------------------------------------------
	// Children follow rigidly while the deformation is on, and are left alone otherwise.
	int32 GetChildTransformMode(const CMapNode* node) const override;
	bool ShouldSaveDeformerData() const override { return false; }
	void OnDeformerSizeChanged() override { RebuildBend(); }

	// Settings ------------------------------------------------------------------------------------------------------
	CLatticeDeformer::BendAxis_t GetBendAxis() const { return m_BendAxis; }
	float GetBendAngle() const { return m_flBendAngle; }
	float GetBendPoint() const { return m_flBendPoint; }
	float GetBendRadius() const { return m_flBendRadius; }
	// Stored without a range check.
	void SetBendAxis(CLatticeDeformer::BendAxis_t axis);
	// Clamped to -360 .. 360; a NaN is refused (as by the two setters below).
	void SetBendAngle(float degrees);
	// Clamped to 0 .. 1.
	void SetBendPoint(float point);
	// Below 0 becomes 0 (0: the radius that keeps the volume's length); an infinite radius is refused.
	void SetBendRadius(float radius);
	// Rebuilds the lattice from the settings, the size and the scales.
	void RebuildBend();

private:
	CLatticeDeformer::BendAxis_t m_BendAxis = CLatticeDeformer::BEND_AXIS_Z;
	float m_flBendAngle = 0.0f;
	float m_flBendPoint = 0.0f;
	float m_flBendRadius = 0.0f;
};

template <>
struct ToolAttrEnumDesc<CLatticeDeformer::BendAxis_t>
{
	static const ToolAttrEnumRow_t* Rows(int* count);
};
// The axis named by the text ("Y" or "Z", any case); a text that names neither selects Z.
void ToolAttrParseValue(const char* text, CLatticeDeformer::BendAxis_t* out);
