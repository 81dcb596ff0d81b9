// What a document answers the particle library about its world: traces against the document's ray-trace world, the
// current time, and the placement of control points bound to entities seen through instance paths. The editor preview
// has no game world, so every other question gets a neutral answer.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <particleslib/particleenums.h>
#include <particleslib/particlemgr.h>
#include <particleslib/particlesystemquery.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

#include <functional>

class CMapDoc;
class CMapNode;
class CMapInstancePath;

// The entity of a control point: the instance path the owning effect is seen through, and the bound node.
struct ParticleControlPointBinding_t
{
	const CMapInstancePath* m_pPath = nullptr;
	CMapNode* m_pNode = nullptr;
};


// One control-point record of a holder: attachment type, offset and the bound entity.
struct ParticleControlPointRecord_t
{
	int32 m_nAttachType = PATTACH_ABSORIGIN_FOLLOW;
	matrix3x4_t m_Offset{};
	const ParticleControlPointBinding_t* m_pBinding = nullptr;
};

// A placed control point: position and the three axis columns.
struct ParticleControlPointTransform_t
{
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	Vector m_vAxes[3];
};

class CParticleSystemQueryDravikMapDoc final : public IParticleSystemQuery
{
public:
	explicit CParticleSystemQueryDravikMapDoc(CMapDoc* doc) : m_pDoc(doc) {}
	CMapDoc* GetDocument() const { return m_pDoc; }

	// Traces start to end against the document world (geometry flagged 0x20 is skipped); fraction 1 and the end
	// unchanged on a miss or without a document.
	void TraceRay(const Vector& start, const Vector& end, ParticleTraceResult_t* result)
	{
		TraceRay(start, end, 0, 0, nullptr, 0, result);
	}

	// What the document answers for real: traces, the up direction, the time and callbacks.
	void TraceRay(const Vector& start, const Vector& end, uint32 mask, int32 collisionGroup, void* filter, int32 flags,
		ParticleTraceResult_t* result) override;
	void GetUpVector(Vector* out) override { *out = Vector(0.0f, 0.0f, 1.0f); }
	float32 GetPlatformTime() override;
	// An empty callable answers 0 instead of failing across the library boundary.
	int32 RunCallbackNow(int32 a, int32 b, const std::function<int32(int32, int32)>& callback) override;

	// The editor preview has no game world: no game entities, no player, no lighting, no water, no sounds. Every
	// other question gets a neutral answer.
	void GetEntityTransform(ParticleQueryTransform_t* out) override { *out = ParticleQueryTransform_t(); }
	void GetEntityHandle(uint64* out) override { *out = 0; }
	uint32 GetEntityIndex() override { return 0; }
	void GetEntitySerial(int32* out) override { *out = -1; }
	bool IsSurfacePropertyKnown(CUtlString /*name*/) override { return false; }
	int32 GetSurfacePropertyIndex() override { return 0; }
	int32 GetSurfacePropertyCount() override { return 0; }
	void GetRandomPointsOnControllingObject(int32 count, Vector* points, int32* ids) override;
	int32 GetActivityCount() override { return 0; }
	int32 GetActivityNumber() override { return 0; }
	int32 GetControllingObjectHitboxCount() override { return 0; }
	int32 GetControllingObjectModelIndex() override { return 0; }
	int32 GetControllingObjectSkin() override { return 0; }
	void GetControllingObjectBounds(Vector* mins, Vector* maxs) override;
	// Twelve values cleared, the next four kept, the four after them 1.
	void GetLightingAtPoint(ParticleLightingRecord_t* out) override;
	Vector GetLocalPlayerPosition() override { return Vector(0.0f, 0.0f, 0.0f); }
	void GetLocalPlayerTransform(ParticleQueryTransform_t* out) override { *out = ParticleQueryTransform_t(); }
	int32 GetLocalPlayerIndex() override { return 0; }
	bool IsGameRunning() override { return false; }
	bool IsSplitScreen() override { return false; }
	void GetLocalPlayerHandle(uint32* out) override { *out = ~uint32(0); }
	void GetViewEntityHandle(uint32* out) override { *out = ~uint32(0); }
	float32 GetPixelVisibility() override { return 1.0f; }
	float32 GetScreenSpaceScale() override { return 1.0f; }
	void GetOwnerHandle(ParticleObjectHandle_t* out) override { *out = ParticleObjectHandle_t{0, ~uint64(0)}; }
	void GetParentHandle(ParticleObjectHandle_t* out) override { *out = ParticleObjectHandle_t{0, ~uint64(0)}; }
	// The tool service is not connected in this program: its answers are "no".
	bool IsToolRecording() override { return false; }
	bool IsToolPlayingBack() override { return false; }
	bool IsToolPaused() override { return false; }
	bool IsToolScrubbing() override { return false; }
	bool IsToolOwnedEffect() override { return false; }
	bool IsToolPreviewEffect() override { return false; }
	bool IsToolSelectedEffect() override { return false; }
	bool IsToolHiddenEffect() override { return false; }
	int32 GetToolEffectCount() override { return 0; }
	void PreSimulate() override {}
	void PostSimulate() override {}
	void PreRender() override {}
	void PostRender() override {}
	void BeginEffectCreation() override {}
	void EndEffectCreation() override {}
	void BeginEffectDestruction() override {}
	void EndEffectDestruction() override {}
	int32 GetCollisionGroup() override { return -1; }
	Vector GetWindVelocity() override { return Vector(0.0f, 0.0f, 0.0f); }
	ParticleAttachmentRef_t GetAttachment() override { return ParticleAttachmentRef_t{-1, 0}; }
	float32 GetWaterLevel() override { return 0.0f; }
	Vector ProjectPoint(const Vector& /*origin*/, const Vector& /*direction*/, const Vector& point) override
	{
		return point;
	}
	void GetViewSetup(Vector* origin, Vector* forward, ParticleQueryTransform_t* transform) override;
	// No water: the depth written is 0; true for a point below the plane z = 0.
	bool IsPointUnderWater(const Vector& point, float32* depth) override;
	void OnEffectCreated() override {}
	void OnEffectDestroyed() override {}
	void OnEffectStopped() override {}
	void OnEffectRestarted() override {}
	bool IsInCutscene() override { return false; }
	bool IsPaused() override { return false; }
	int32 GetFrameCount() override { return 0; }
	void UpdateVisibility() override {}
	bool IsDedicatedServer() override { return false; }
	uint8 FilterVisibilityByte(uint8 value) override { return value; }
	void BeginOcclusionQueries() override {}
	void EndOcclusionQueries() override {}
	void FlushOcclusionQueries() override {}
	void ResetOcclusionQueries() override {}
	void GetFogColor(Vector4D* out) override { *out = Vector4D(1.0f, 1.0f, 1.0f, 1.0f); }
	bool IsFogEnabled() override { return false; }
	int32 GetMaxLightCount() override { return 32; }
	Vector GetSunDirection() override { return Vector(0.0f, 0.0f, 0.0f); }
	bool HasSunShadows() override { return false; }
	// No ground: every point far below the world, (0, 0, -800); true.
	bool GetGroundPoints(int32 count, ParticleQueryFourPoints_t* records) override;
	void InvalidateWaterCache() override {}
	// The water plane z = 0 at the origin; true.
	bool GetWaterSurfacePoints(int32 count, ParticleQueryFourPoints_t* records) override;
	int32 FindMaterialGroup(CUtlString /*name*/) override { return -1; }
	bool IsMaterialGroupActive() override { return false; }
	int32 CountMaterialsInGroup(CUtlString /*name*/) override { return 0; }
	void AddMaterialGroupReference() override {}
	void ReleaseMaterialGroupReference() override {}
	void ReloadMaterialGroups() override {}
	int32 FindSoundEvent(CUtlString /*name*/) override { return -1; }
	void StartSoundEvent() override {}
	void StopSoundEvent() override {}
	void SetSoundEventParameter() override {}
	void PauseSounds() override {}
	void ResumeSounds() override {}
	bool IsSoundEventPlaying() override { return false; }
	void UpdateSoundListener() override {}
	int32 GetSoundEventCount() override { return 0; }

private:
	CMapDoc* m_pDoc;
};

class CParticlesLibHost_MapDocLib final : public IParticleMgrHost
{
public:
	explicit CParticlesLibHost_MapDocLib(CMapDoc* doc) : m_pDoc(doc) {}

	float GetTime() const { return m_flTime; }
	// The document's notify-list pass stores its time here at its end.
	void SetTime(float time) { m_flTime = time; }
	int32 GetCounter() const { return m_nCounter; }
	void IncrementCounter() { ++m_nCounter; }
	// Places a control point bound to an entity; false for the attachment types that are not placed and for a
	// record without binding, path or node.
	bool GetControlPointTransform(const ParticleControlPointRecord_t& record, ParticleControlPointTransform_t* out) const;
	// The query of the binding's node's document, or null.
	static CParticleSystemQueryDravikMapDoc* GetParticleSystemQuery(const ParticleControlPointBinding_t* binding);
	// The particle view group of the binding's node's document (the handle the library draws previews with), or null.
	static void* GetParticleViewGroup(const ParticleControlPointBinding_t* binding);
	// The scene world of the binding's node's document, or null.
	static void* GetSceneWorld(const ParticleControlPointBinding_t* binding);
	// The application object's tools-mode flag, unchanged; false without an application.
	static bool GetApplicationFlag();
	CMapDoc* GetDocument() const { return m_pDoc; }

	// IParticleMgrHost: the document's manager asks these while it simulates the previews.
	// The manager drops its host through this notice; the document owns the host, so nothing is freed.
	void Release() override {}
	// Every time group runs on the document's particle time.
	float32 GetTimeGroupTime(int32 /*group*/) override { return m_flTime; }
	// Hidden helpers hold no effects, so every effect the manager keeps is visible.
	int32 QueryVisibility(CNewParticleEffect* const* /*effects*/, int32 /*count*/, bool* /*hidden*/) override { return 1; }
	// No game views: nothing is weighed against screen coverage.
	int32 GetViewCount() override { return 0; }
	bool GetView(int32 /*view*/, float32& /*fovDegrees*/, VMatrix& /*worldToScreen*/) override { return false; }
	int32 GetDetailLevel() override { return 0; }
	void OnSimulationStart() override {}
	void OnSimulationEnd() override {}
	void OnUpdateFinished() override {}
	// The previews are few: the manager simulates them on the calling thread.
	IThreadPool* GetThreadPool() override { return nullptr; }

private:
	CMapDoc* m_pDoc;
	float m_flTime = 0.0f;
	int32 m_nCounter = 0;
};
