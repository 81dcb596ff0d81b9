// Library functions graphs of the smart-prop domain call: the filter functions that stop the calling flow, and
// the smart-prop library's model placement and random value. Each reads the evaluation of the cursor's graph instance.
#pragma once

#include <mathlib/vector.h>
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

// Links the binding records of the unit's libraries into the runtime's registry (idempotent).
void LinkSmartPropPulseBindings();
// The unit's library records: "CSmartPropFilterAPI", "CSmartPropExprAPI", "CSmartPropAPI"; null for other names.
const PulseBindingClass_t* GetSmartPropLibraryBinding(const char* className);
