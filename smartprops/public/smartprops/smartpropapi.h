// Library functions graphs of the smart-prop domain call: the filter functions that stop the calling flow, and
// the smart-prop library's model placement and random value. Each reads the evaluation of the cursor's graph instance.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <schemasystem/schemaregistration.h>

class IPulseHost_Cursor;
struct PulseBindingClass_t;
struct SchemaClassBinding;

// The library classes are declared to the schema system by name only: no fields, no metadata.

class CSmartPropFilterAPI
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropFilterAPI);
	// Each completes the cursor as canceled when its condition fails (the same rules as the element filters).
	static void Filter(IPulseHost_Cursor& cursor, bool bContinue);
	static void FilterProbability(IPulseHost_Cursor& cursor, float flProbability);
	static void FilterSurfaceAngle(IPulseHost_Cursor& cursor, float flSurfaceSlopeMin, float flSurfaceSlopeMax);
};

class CSmartPropAPI
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropAPI);
	// Places a model part at the current transform, as the model element does. A detail object is scaled by
	// flUniformScale on every axis, else by vModelScale. A placement or scale that is not finite gives the error model
	// (at the object's transform, with scale 1 for a bad scale). Nothing is placed once the output is full.
	static void AddModel(IPulseHost_Cursor& cursor, const char* pModelResourceName, const Vector& vModelScale,
		const char* pMaterialGroupName, bool bIsDetailObject, float flUniformScale, int32 nLodLevel,
		int32 nDetailObjectFadeLevel);
	// Uniform in [flMin, flMax] from the element path's stream; flMin, without a draw, when flMin >= flMax.
	static float RandomFloat(IPulseHost_Cursor& cursor, float flMin, float flMax);
};

// The arguments of TraceInDirection, with their defaults. Spaces are SmartPropSpace_t, the no-hit answer
// TraceNoHitResult_t.
struct SmartPropTraceInDirectionArgs_t
{
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	int32 m_nOriginSpace = 2; // ELEMENT
	float m_flOriginOffset = 0.0f;
	float m_flSurfaceUpInfluence = 0.0f;
	int32 m_nNoHitResult = 0; // NOTHING
	bool m_bIgnoreToolMaterials = true;
	bool m_bIgnoreSky = true;
	bool m_bIgnoreNoDraw = true;
	bool m_bIgnoreTranslucent = false;
	bool m_bIgnoreModels = false;
	bool m_bIgnoreEntities = true;
	bool m_bIgnoreCables = true;
	Vector m_vTraceDirection{0.0f, 0.0f, -1.0f};
	int32 m_nDirectionSpace = 0; // WORLD
	float m_flTraceLength = 1000.0f;
};

// The operations a graph applies to the evaluation's current transform and tint. Spaces are SmartPropSpace_t, the
// tint mode ApplyColorMode_t. A random component whose minimum is not below its maximum takes the minimum without a
// draw, so the draws after it are not shifted.
class CSmartPropOperationAPI
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropOperationAPI);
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
	// Traces from the origin (pushed along the direction by the offset) for the length less the offset. A hit moves
	// the current transform onto the surface and leaves its normal and object in the evaluation; a miss does what
	// the no-hit answer says (DISCARD stops the calling flow).
	static void TraceInDirection(IPulseHost_Cursor& cursor, const SmartPropTraceInDirectionArgs_t& args);
};

// Material replacements for the models placed after the call.
class CSmartPropOperation_MaterialReplacementAPI
{
public:
	DECLARE_SCHEMA_CLASS(CSmartPropOperation_MaterialReplacementAPI);
	static void ClearMaterialOverrides(IPulseHost_Cursor& cursor);
	static void AddMaterialOverride(IPulseHost_Cursor& cursor, const char* originalMaterial, const char* replacementMaterial);
};

// Links the binding records of the unit's libraries into the runtime's registry (idempotent).
void LinkSmartPropPulseBindings();
// The unit's library records: "CSmartPropFilterAPI", "CSmartPropExprAPI", "CSmartPropAPI", "CSmartPropOperationAPI",
// "CSmartPropOperation_MaterialReplacementAPI"; null for other names.
const PulseBindingClass_t* GetSmartPropLibraryBinding(const char* className);
