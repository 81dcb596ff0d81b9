// What a document answers the particle library about its world: traces against the document's ray-trace world, the
// current time, and the placement of control points bound to entities seen through instance paths. The editor preview
// has no game world, so every other question gets a neutral answer.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <particleslib/particleenums.h>
#include <particleslib/particlemgr.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

#include <functional>

class CMapDoc;
class CMapNode;
class CMapInstancePath;

// The fields of the particle library's trace record that a document's trace writes.
struct ParticleTraceResult_t
{
	Vector m_vStart{0.0f, 0.0f, 0.0f};
	Vector m_vEnd{0.0f, 0.0f, 0.0f};
	Vector m_vNormal{0.0f, 0.0f, 0.0f};
	float m_flFraction = 1.0f;
};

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

// The identity placement answered where the library asks for a transform: position (0, 0, 0, 1), orientation
// (0, 0, 0, 1).
struct ParticleQueryTransform_t
{
	float m_vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	float m_qOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Four points stored as four x, four y and four z values.
struct ParticleQueryFourPoints_t
{
	float m_x[4];
	float m_y[4];
	float m_z[4];
};

class CParticleSystemQueryDravikMapDoc
{
public:
	explicit CParticleSystemQueryDravikMapDoc(CMapDoc* doc) : m_pDoc(doc) {}

	// Traces start to end against the document world (geometry flagged 0x20 is skipped); fraction 1 and the end
	// unchanged on a miss or without a document.
	void TraceRay(const Vector& start, const Vector& end, ParticleTraceResult_t* result) const;
	void GetUpVector(Vector* out) const { *out = Vector(0.0f, 0.0f, 1.0f); }
	float GetPlatformTime() const;
	// Calls the callable at once; an empty callable answers 0 instead of failing across the library boundary.
	static int32 RunCallbackNow(int32 a, int32 b, const std::function<int32(int32, int32)>& callback);
	CMapDoc* GetDocument() const { return m_pDoc; }

	// The editor preview has no game world: no lighting, no game entities, no water. These are the answers that
	// carry more than a plain zero.
	void GetIdentityTransform(ParticleQueryTransform_t* out) const { *out = ParticleQueryTransform_t(); }
	// count points and their ids, each array optional, cleared.
	void ClearPointsAndIds(int32 count, Vector* points, int32* ids) const;
	// The lighting record: twelve values cleared, the next four kept, the four after them 1.
	void GetLightingRecord(float32 (&out)[20]) const;
	void GetTwoZeroVectors(Vector* a, Vector* b) const;
	void GetEmptyBoundsAndTransform(Vector* mins, Vector* maxs, ParticleQueryTransform_t* transform) const;
	// Answers the point given.
	Vector PassPoint(const Vector&, const Vector&, const Vector& point) const { return point; }
	// No water: the depth written is 0; true for a point below the plane z = 0.
	bool IsBelowZeroPlane(const Vector& point, float* depth) const;
	uint8 PassByte(uint8 value) const { return value; }
	void GetWhiteColor(float32 (&out)[4]) const;
	// Fills count records of four points: far below the world (0, 0, -800), or at the origin; true.
	bool FillFarBelowPoints(int32 count, ParticleQueryFourPoints_t* records) const;
	bool FillOriginPoints(int32 count, ParticleQueryFourPoints_t* records) const;
	// The two 64-bit words of an empty handle record: 0 and all bits set.
	void GetEmptyHandleRecord(uint64 (&out)[2]) const;
	// The eight operations the tool service answers; without the tool service (it is not connected here) false.
	bool AskToolService(int32 operation) const;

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
