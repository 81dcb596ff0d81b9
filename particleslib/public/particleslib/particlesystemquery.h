// What the particle library asks its host about the world the effects live in: entity placement, traces, lighting,
// water, time and the view. A host without a game world answers most of these with neutral values; the operations are
// declared in the order the library calls them through.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

#include <functional>

// A placement as the library reads it: position (x, y, z, 1) and an orientation quaternion (x, y, z, w).
struct ParticleQueryTransform_t
{
	float m_vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	float m_qOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The fields of the library's trace record that a host's trace writes; the rest stay as the initialisation left them.
struct ParticleTraceResult_t
{
	Vector m_vStart{0.0f, 0.0f, 0.0f};
	Vector m_vEnd{0.0f, 0.0f, 0.0f};
	Vector m_vNormal{0.0f, 0.0f, 0.0f};
	float m_flFraction = 1.0f;
};

// Four points stored as four x, four y and four z values.
struct ParticleQueryFourPoints_t
{
	float m_x[4];
	float m_y[4];
	float m_z[4];
};

// A lighting sample of the library: twelve ambient values, four the host leaves alone, four scale factors.
struct ParticleLightingRecord_t
{
	float32 m_flValues[20];
};

// A pair of words naming a game-side object: a value and its serial (-1: none).
struct ParticleObjectHandle_t
{
	uint64 m_nValue;
	uint64 m_nSerial;
};

// A model's attachment reference: attachment index (-1: none) and bone.
struct ParticleAttachmentRef_t
{
	int32 m_nAttachment;
	int32 m_nBone;
};

// The entity-handle half of the query: how the library learns where the entity behind a control point is.
class IParticleEHandleHelper
{
public:
	virtual ~IParticleEHandleHelper() = default;
	virtual void GetEntityTransform(ParticleQueryTransform_t* out) = 0;
	virtual void GetEntityHandle(uint64* out) = 0;
	virtual uint32 GetEntityIndex() = 0;
	virtual void GetEntitySerial(int32* out) = 0;
};

class IParticleSystemQuery : public IParticleEHandleHelper
{
public:
	// Traces from start to end; the four arguments between select collision and are the host's to read or not.
	virtual void TraceRay(const Vector& start, const Vector& end, uint32 mask, int32 collisionGroup, void* filter,
		int32 flags, ParticleTraceResult_t* result) = 0;
	virtual bool IsSurfacePropertyKnown(CUtlString name) = 0;
	virtual int32 GetSurfacePropertyIndex() = 0;
	virtual int32 GetSurfacePropertyCount() = 0;
	// count random points on the controlling object, with the ids of the hitboxes they lie on; both arrays optional.
	virtual void GetRandomPointsOnControllingObject(int32 count, Vector* points, int32* ids) = 0;
	virtual int32 GetActivityCount() = 0;
	virtual int32 GetActivityNumber() = 0;
	virtual int32 GetControllingObjectHitboxCount() = 0;
	virtual int32 GetControllingObjectModelIndex() = 0;
	virtual int32 GetControllingObjectSkin() = 0;
	virtual void GetControllingObjectBounds(Vector* mins, Vector* maxs) = 0;
	virtual void GetLightingAtPoint(ParticleLightingRecord_t* out) = 0;
	virtual Vector GetLocalPlayerPosition() = 0;
	virtual void GetUpVector(Vector* out) = 0;
	virtual void GetLocalPlayerTransform(ParticleQueryTransform_t* out) = 0;
	virtual int32 GetLocalPlayerIndex() = 0;
	virtual bool IsGameRunning() = 0;
	virtual bool IsSplitScreen() = 0;
	virtual void GetLocalPlayerHandle(uint32* out) = 0;
	virtual void GetViewEntityHandle(uint32* out) = 0;
	virtual float32 GetPixelVisibility() = 0;
	virtual float32 GetScreenSpaceScale() = 0;
	virtual void GetOwnerHandle(ParticleObjectHandle_t* out) = 0;
	virtual void GetParentHandle(ParticleObjectHandle_t* out) = 0;
	// The eight questions a host passes on to its tool service.
	virtual bool IsToolRecording() = 0;
	virtual bool IsToolPlayingBack() = 0;
	virtual bool IsToolPaused() = 0;
	virtual bool IsToolScrubbing() = 0;
	virtual bool IsToolOwnedEffect() = 0;
	virtual bool IsToolPreviewEffect() = 0;
	virtual bool IsToolSelectedEffect() = 0;
	virtual bool IsToolHiddenEffect() = 0;
	virtual int32 GetToolEffectCount() = 0;
	virtual void PreSimulate() = 0;
	virtual void PostSimulate() = 0;
	virtual void PreRender() = 0;
	virtual void PostRender() = 0;
	virtual void BeginEffectCreation() = 0;
	virtual void EndEffectCreation() = 0;
	virtual void BeginEffectDestruction() = 0;
	virtual void EndEffectDestruction() = 0;
	virtual int32 GetCollisionGroup() = 0;
	virtual Vector GetWindVelocity() = 0;
	virtual ParticleAttachmentRef_t GetAttachment() = 0;
	virtual float32 GetWaterLevel() = 0;
	virtual float32 GetPlatformTime() = 0;
	virtual Vector ProjectPoint(const Vector& origin, const Vector& direction, const Vector& point) = 0;
	virtual void GetViewSetup(Vector* origin, Vector* forward, ParticleQueryTransform_t* transform) = 0;
	// Whether the point lies under water, with its depth below the surface.
	virtual bool IsPointUnderWater(const Vector& point, float32* depth) = 0;
	virtual void OnEffectCreated() = 0;
	virtual void OnEffectDestroyed() = 0;
	virtual void OnEffectStopped() = 0;
	virtual void OnEffectRestarted() = 0;
	virtual bool IsInCutscene() = 0;
	virtual bool IsPaused() = 0;
	virtual int32 GetFrameCount() = 0;
	virtual void UpdateVisibility() = 0;
	virtual bool IsDedicatedServer() = 0;
	virtual uint8 FilterVisibilityByte(uint8 value) = 0;
	virtual void BeginOcclusionQueries() = 0;
	virtual void EndOcclusionQueries() = 0;
	virtual void FlushOcclusionQueries() = 0;
	virtual void ResetOcclusionQueries() = 0;
	virtual void GetFogColor(Vector4D* out) = 0;
	virtual bool IsFogEnabled() = 0;
	virtual int32 GetMaxLightCount() = 0;
	virtual Vector GetSunDirection() = 0;
	virtual bool HasSunShadows() = 0;
	// count records of four points of the ground below the given points; true when answered.
	virtual bool GetGroundPoints(int32 count, ParticleQueryFourPoints_t* records) = 0;
	virtual void InvalidateWaterCache() = 0;
	// count records of four points of the water surface above the given points; true when answered.
	virtual bool GetWaterSurfacePoints(int32 count, ParticleQueryFourPoints_t* records) = 0;
	virtual int32 FindMaterialGroup(CUtlString name) = 0;
	virtual bool IsMaterialGroupActive() = 0;
	virtual int32 CountMaterialsInGroup(CUtlString name) = 0;
	virtual void AddMaterialGroupReference() = 0;
	virtual void ReleaseMaterialGroupReference() = 0;
	virtual void ReloadMaterialGroups() = 0;
	virtual int32 FindSoundEvent(CUtlString name) = 0;
	virtual void StartSoundEvent() = 0;
	virtual void StopSoundEvent() = 0;
	virtual void SetSoundEventParameter() = 0;
	virtual void PauseSounds() = 0;
	virtual void ResumeSounds() = 0;
	virtual bool IsSoundEventPlaying() = 0;
	virtual void UpdateSoundListener() = 0;
	virtual int32 GetSoundEventCount() = 0;
	// Runs a callback at once on the calling thread with the two values.
	virtual int32 RunCallbackNow(int32 a, int32 b, const std::function<int32(int32, int32)>& callback) = 0;
};
