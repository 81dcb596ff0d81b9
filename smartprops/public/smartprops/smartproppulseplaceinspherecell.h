// The Place In Radius cell of smart-prop graphs: its stored outflow and the bound method that scatters instances of
// it around the current placement.
#pragma once

#include <pulse_runtime_lib/pulsecell.h>

class IPulseHost_Cursor;
struct SmartPropPlaceInRadiusArgs_t;

class CSmartPropPulse_PlaceInSphere : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_PlaceInSphere);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_PlaceInSphere"; }

	// Draws the count, places the instances and, after at least one, ends the calling cursor as canceled. Answers the
	// number of instances placed.
	int32 Run(IPulseHost_Cursor& cursor, const SmartPropPlaceInRadiusArgs_t& args) const;

	CPulse_OutflowConnection m_Place;
};

// Registers the cell's schema class and its "CSmartPropPulse_PlaceInSphere::Run" binding (idempotent).
void LinkSmartPropPlaceInSphereCell();
