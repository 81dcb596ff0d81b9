// The fit-on-line element: lays its children end to end on a straight line between two points.
#pragma once

#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropenumattributes.h>

// Extends the group element with a line, an up direction and the modes for picking and scaling
// children. Evaluate performs the layout against the evaluation context, while ConvertSelfToPulse
// describes the element as a graph cell, so a changed setting concerns both as well as Save and
// Load.
class CSmartPropElement_FitOnLine : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_FitOnLine);

	CSmartPropElement_FitOnLine();
	~CSmartPropElement_FitOnLine() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_FitOnLine"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	// Both ends default to the origin, so the line has zero length until one is set.
	CSmartPropAttributeVector m_vStart{Vector{0.0f, 0.0f, 0.0f}};
	CSmartPropAttributeVector m_vEnd{Vector{0.0f, 0.0f, 0.0f}};
	// Applies to both end points; the up direction has a space of its own.
	CSmartPropAttributeCoordinateSpace m_PointSpace{SMARTPROP_SPACE_ELEMENT};
	CSmartPropAttributeBool m_bOrientAlongLine{false};
	CSmartPropAttributeVector m_vUpDirection{Vector{0.0f, 0.0f, 1.0f}};
	CSmartPropAttributeCoordinateSpace m_UpDirectionSpace{SMARTPROP_SPACE_ELEMENT};
	CSmartPropAttributeBool m_bPrioritizeUp{false};
	CSmartPropAttributeScaleMode m_nScaleMode{SCALE_MODE_NONE};
	CSmartPropAttributePickMode m_nPickMode{PICK_MODE_LARGEST_FIRST};
};
