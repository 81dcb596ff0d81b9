// What a document answers the particle library about its world: traces against the document's ray-trace world, the
// current time, and the placement of control points bound to entities seen through instance paths. The editor preview
// has no game world, so every other question gets a neutral answer.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <particleslib/particleenums.h>
#include <plinth0/platform.h>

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

private:
	CMapDoc* m_pDoc;
};

class CParticlesLibHost_MapDocLib
{
public:
	explicit CParticlesLibHost_MapDocLib(CMapDoc* doc) : m_pDoc(doc) {}

	float GetTime() const { return m_flTime; }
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

private:
	CMapDoc* m_pDoc;
	float m_flTime = 0.0f;
	int32 m_nCounter = 0;
};
