// Library functions graphs of the smart-prop domain call: the filter functions that stop the calling flow, and
// the smart-prop library's model placement and random value. Each reads the evaluation of the cursor's graph instance.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>

class IPulseHost_Cursor;
struct PulseBindingClass_t;

class CSmartPropFilterAPI
{
public:
	// Each completes the cursor as canceled when its condition fails (the same rules as the element filters).
	static void Filter(IPulseHost_Cursor& cursor, bool bContinue);
	static void FilterProbability(IPulseHost_Cursor& cursor, float flProbability);
	static void FilterSurfaceAngle(IPulseHost_Cursor& cursor, float flSurfaceSlopeMin, float flSurfaceSlopeMax);
};

class CSmartPropAPI
{
public:
	// Places a model part at the current transform, as the model element does. A detail object is scaled by
	// flUniformScale on every axis, else by vModelScale. A placement or scale that is not finite gives the error model
	// (at the object's transform, with scale 1 for a bad scale). Nothing is placed once the output is full.
	static void AddModel(IPulseHost_Cursor& cursor, const char* pModelResourceName, const Vector& vModelScale,
		const char* pMaterialGroupName, bool bIsDetailObject, float flUniformScale, int32 nLodLevel,
		int32 nDetailObjectFadeLevel);
	// Uniform in [flMin, flMax] from the element path's stream; flMin, without a draw, when flMin >= flMax.
	static float RandomFloat(IPulseHost_Cursor& cursor, float flMin, float flMax);
};

// The operations a graph applies to the evaluation's current transform and tint. Spaces are SmartPropSpace_t, the
// tint mode ApplyColorMode_t. A random component whose minimum is not below its maximum takes the minimum without a
// draw, so the draws after it are not shifted.
class CSmartPropOperationAPI
{
public:
	static void ResetScale(IPulseHost_Cursor& cursor, bool bIgnoreObjectScale);
	static void SetPosition(IPulseHost_Cursor& cursor, const Vector& vPosition, int32 nCoordinateSpace);
	static void Translate(IPulseHost_Cursor& cursor, const Vector& vPosition, int32 nCoordinateSpace);
	static void Rotate(IPulseHost_Cursor& cursor, const QAngle& vRotation);
	static void Scale(IPulseHost_Cursor& cursor, float flScale);
	// Draws z, then y, then x.
	static void RandomOffset(IPulseHost_Cursor& cursor, const Vector& vRandomPositionMin, const Vector& vRandomPositionMax);
	// Draws roll, then yaw, then pitch.
	static void RandomRotation(IPulseHost_Cursor& cursor, const QAngle& angRandomRotationMin, const QAngle& angRandomRotationMax);
	static void RandomScale(IPulseHost_Cursor& cursor, float flRandomScaleMin, float flRandomScaleMax);
	static void SetTintColor(IPulseHost_Cursor& cursor, int32 nApplyMode, Color colorValue);
};

// Material replacements for the models placed after the call.
class CSmartPropOperation_MaterialReplacementAPI
{
public:
	static void ClearMaterialOverrides(IPulseHost_Cursor& cursor);
	static void AddMaterialOverride(IPulseHost_Cursor& cursor, const char* originalMaterial, const char* replacementMaterial);
};

// Links the binding records of the unit's libraries into the runtime's registry (idempotent).
void LinkSmartPropPulseBindings();
// The unit's library records: "CSmartPropFilterAPI", "CSmartPropExprAPI", "CSmartPropAPI", "CSmartPropOperationAPI",
// "CSmartPropOperation_MaterialReplacementAPI"; null for other names.
const PulseBindingClass_t* GetSmartPropLibraryBinding(const char* className);
