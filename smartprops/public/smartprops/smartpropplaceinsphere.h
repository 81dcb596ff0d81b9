// The place-in-sphere element and the position layouts it shares with the Pulse form of smart props: random or
// regular positions in a spherical shell or a flat ring, with optional alignment to the centre.
#pragma once

#include <mathlib/transform.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropenumattributes.h>

class CSmartPropRandomizer;

// Fills counts[0..n) with at least 1 each and total in all, in proportion to the weights; nothing for total < 1 or
// n < 1. An entry whose share is not a number (all weights 0) takes the whole remaining budget.
void DistributeCountByWeight(int total, int n, const float* weights, int* counts);
// Rings between the radii, turned by the frame's rotation; false unless exactly n positions are made.
bool ComputeRegularCirclePositions(float radiusA, float radiusB, CSmartPropRandomizer& random, float randomness,
	const CTransform& frame, int n, CUtlVector<Vector>& out);
// Shells between the radii, each with latitude rings; false unless exactly n positions are made.
bool ComputeRegularSpherePositions(float radiusA, float radiusB, CSmartPropRandomizer& random, float randomness, int n,
	CUtlVector<Vector>& out);
// The rotation taking the unit direction d onto +X (a half turn about +Z for d = -X).
Quaternion ComputeAlignToForwardRotation(const Vector& direction);

class CSmartPropElement_PlaceInSphere : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_PlaceInSphere);

	~CSmartPropElement_PlaceInSphere() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_PlaceInSphere"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;
	SmartPropPulseCell_t* ConvertSelfToPulse(ISmartPropPulseConverter& converter) const override;

	bool ComputePositions(CSmartPropEvaluationContext& context, CSmartPropRandomizer& random, const Vector& planeUp,
		int count, CUtlVector<Vector>& out) const;

	CSmartPropAttributeRadiusPlacementMode m_PlacementMode{SMARTPROP_RADIUS_SPHERE};
	CSmartPropAttributeDistributionMode m_DistributionMode{SMARTPROP_DISTRIBUTION_RANDOM};
	CSmartPropAttributeFloat m_flRandomness{0.0f};
	CSmartPropAttributeVector m_vPlaneUpDirection{Vector{0.0f, 0.0f, 1.0f}};
	CSmartPropAttributeInt m_nCountMin{1};
	CSmartPropAttributeInt m_nCountMax{1};
	CSmartPropAttributeFloat m_flPositionRadiusInner{0.0f};
	CSmartPropAttributeFloat m_flPositionRadiusOuter{0.0f};
	CSmartPropAttributeBool m_bAlignOrientation{false};
	CSmartPropAttributeVector m_vAlignDirection{Vector{0.0f, 0.0f, 1.0f}};
};

// Evaluates its children a given number of times at the unchanged transform, until a stop expression holds.
class CSmartPropElement_PlaceMultiple : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropElement_PlaceMultiple);

	~CSmartPropElement_PlaceMultiple() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropElement_PlaceMultiple"; }
	void Evaluate(CSmartPropEvaluationContext& context) override;

	CSmartPropAttributeInt m_nCount{1};
	CUtlString m_Expression;
};
