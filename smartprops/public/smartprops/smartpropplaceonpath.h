// The place-on-path element: copies of its children along a named input path (or a default path of its own), at a
// fixed spacing and at the path's control points; and the criterion that picks a child's positions.
#pragma once

#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropenumattributes.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppathsampling.h>

enum SmartPropPlacePass_t : int32
{
	PLACE_PASS_SAMPLED = 0,
	PLACE_PASS_CONTROL_POINTS = 1,
};

// One placement per control point of the path: at the point through `frame`, facing along the path (the last point
// along its incoming tangent), up from `up` (kept exactly when fixed); the path parameter is the point's.
void BuildPathControlPointPlacements(const CTransform& frame, const Vector& up, bool fixedUp, const CPathCurve& path,
	CUtlVector<SmartPropPathPlacement_t>& out);
// Whether a child with these path-position settings is placed at position `index` of `count` in the pass.
bool PathPositionAccepts(int32 pass, int32 mode, int32 nth, int32 nthOffset, bool allowAtStart, bool allowAtEnd,
	int32 index, int32 count);

class CSmartPropSelectionCriteria_PathPosition : public CSmartPropSelectionCriteria
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropSelectionCriteria_PathPosition);

	~CSmartPropSelectionCriteria_PathPosition() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropSelectionCriteria_PathPosition"; }
	const char* GetKindName() const override { return "CSmartPropSelectionCriteria_PathPosition"; }
	void ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell) const override;

	CSmartPropAttributePathPositions m_PlaceAtPositions{SMARTPROP_PATH_ALL};
	CSmartPropAttributeInt m_nPlaceEveryNthPosition{2};
	CSmartPropAttributeInt m_nNthPositionIndexOffset{0};
	CSmartPropAttributeBool m_bAllowAtStart{true};
	CSmartPropAttributeBool m_bAllowAtEnd{true};
};

class CSmartPropElement_PlaceOnPath : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_PlaceOnPath);

	~CSmartPropElement_PlaceOnPath() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_PlaceOnPath"; }
	void CollectPathNames(CUtlVector<SmartPropPathName_t>& names) const override;
	void Evaluate(CSmartPropEvaluationContext& context) override;
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	void PlaceChildren(CSmartPropEvaluationContext& context, int32 pass, const CUtlVector<SmartPropPathPlacement_t>& placements);

	CUtlString m_PathName;
	CSmartPropAttributeFloat m_flSpacing{1.0f};
	CSmartPropAttributeFloat m_flOffsetAlongPath{0.0f};
	CSmartPropAttributeVector2D m_vPathOffset{Vector2D{0.0f, 0.0f}};
	CSmartPropAttributeCoordinateSpace m_PathSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeBool m_bUseFixedUpDirection{false};
	CSmartPropAttributeBool m_bUseProjectedDistance{false};
	CSmartPropAttributeVector m_vUpDirection{Vector{0.0f, 0.0f, 1.0f}};
	CSmartPropAttributeCoordinateSpace m_UpDirectionSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeBool m_DefaultPathInWorldSpace{false};
	CUtlVector<CSmartPropAttributeVector> m_DefaultPath;
};
