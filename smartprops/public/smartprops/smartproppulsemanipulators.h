// The manipulator cells of the smart-prop graph domain: Create Locator, Create Rotator and Create Sizer register an
// editable handle with the evaluation and feed the value the user stored for it back into the evaluation.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <smartprops/smartproppulsequeryableflow.h>

class IPulseHost_Cursor;

class CSmartPropPulse_CreateLocator : public CSmartPropPulse_BaseQueryableFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_CreateLocator);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_CreateLocator"; }
	void CollectLocatorNames(CUtlVector<CUtlString>& out) const override { out.AddToTail(m_LocatorName); }

	// Registers the locator at the current transform (moved by the offset); a configurable locator's stored edit,
	// masked by what it allows, moves the current transform.
	void Run(IPulseHost_Cursor* cursor, const Vector& vOffset, float flDisplayScale, bool bConfigurable,
		bool bAllowTranslation, bool bAllowRotation, bool bAllowScale);

	CUtlString m_LocatorName;
};

struct SmartPropRotatorArgs_t
{
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	Vector m_vRotationAxis{0.0f, 0.0f, 1.0f};
	int32 m_nCoordinateSpace = 2; // SmartPropSpace_t ELEMENT
	float m_flDisplayRadius = 16.0f;
	Color m_DisplayColor{170, 170, 110, 255};
	bool m_bApplyToCurrentTransform = true;
	float m_flSnappingIncrement = 0.0f;
	float m_flInitialAngle = 0.0f;
	bool m_bEnforceLimits = false;
	float m_flMinAngle = 0.0f;
	float m_flMaxAngle = 0.0f;
};

class CSmartPropPulse_CreateRotator : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_CreateRotator);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_CreateRotator"; }

	// Answers the angle in degrees (0 when a rotator of this name is already registered at this element path).
	float Run(IPulseHost_Cursor* cursor, const SmartPropRotatorArgs_t& args);

	CUtlString m_Name;
};

struct SmartPropSizerArgs_t
{
	bool m_bDisplayModel = false;
	Vector m_vInitialMin{0.0f, 0.0f, 0.0f};
	Vector m_vInitialMax{0.0f, 0.0f, 0.0f};
	Vector m_vConstraintMin{0.0f, 0.0f, 0.0f};
	Vector m_vConstraintMax{0.0f, 0.0f, 0.0f};
};

class CSmartPropPulse_CreateSizer : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_CreateSizer);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_CreateSizer"; }

	// The locator flags the provide members ask for (0: the sizer registers nothing).
	uint32 GetResultFlags() const;
	// False when nothing was registered; otherwise the current extents.
	bool Run(IPulseHost_Cursor* cursor, const SmartPropSizerArgs_t& args, Vector* outMin, Vector* outMax);

	CUtlString m_Name;
	bool m_bHACK_ProvideResultMinX = false;
	bool m_bHACK_ProvideResultMaxX = false;
	bool m_bHACK_ProvideResultMinY = false;
	bool m_bHACK_ProvideResultMaxY = false;
	bool m_bHACK_ProvideResultMinZ = false;
	bool m_bHACK_ProvideResultMaxZ = false;
};

// Links the schema classes and binding records of the three cells and their queryable base (idempotent).
void LinkSmartPropPulseManipulatorCells();
