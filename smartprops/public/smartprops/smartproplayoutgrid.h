// The two-dimensional grid layout element: its children once per point of a regular grid.
#pragma once

#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropenumattributes.h>

// At most this many grid cells per evaluation; a larger grid evaluates its children once.
constexpr int SMARTPROP_MAX_GRID_CELLS = 4096;

class CSmartPropElement_Layout2DGrid : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_Layout2DGrid);

	~CSmartPropElement_Layout2DGrid() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_Layout2DGrid"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;

	CSmartPropAttributeFloat m_flWidth{100.0f};
	CSmartPropAttributeFloat m_flLength{100.0f};
	CSmartPropAttributeBool m_bVerticalLength{false};
	CSmartPropAttributeGridPlacementMode m_GridArrangement{SMARTPROP_GRID_SEGMENT};
	CSmartPropAttributeGridOriginMode m_GridOriginMode{SMARTPROP_GRID_ORIGIN_CENTER};
	CSmartPropAttributeInt m_nCountW{5};
	CSmartPropAttributeInt m_nCountL{5};
	CSmartPropAttributeFloat m_flSpacingWidth{20.0f};
	CSmartPropAttributeFloat m_flSpacingLength{20.0f};
	CSmartPropAttributeBool m_bAlternateShift{false};
	CSmartPropAttributeFloat m_flAlternateShiftWidth{0.5f};
	CSmartPropAttributeFloat m_flAlternateShiftLength{0.0f};
};
