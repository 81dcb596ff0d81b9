// A pick in the viewport: a world-space ray (start and delta) tested against document objects, and the hits found,
// each naming the object's hit-test face and where along the ray it lies (a fraction of the delta).
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class IHitTestable;

class CToolHitTestContext
{
public:
	struct Hit_t
	{
		IHitTestable* m_pObject = nullptr;
		float m_flFraction = 1.0f;
	};

	CToolHitTestContext(const Vector& start, const Vector& delta) : m_vStart(start), m_vDelta(delta) {}

	const Vector& GetRayStart() const { return m_vStart; }
	const Vector& GetRayDelta() const { return m_vDelta; }
	void AddHit(IHitTestable* object, float fraction) { m_Hits.AddToTail(Hit_t{object, fraction}); }
	const CUtlVector<Hit_t>& GetHits() const { return m_Hits; }

private:
	Vector m_vStart;
	Vector m_vDelta;
	CUtlVector<Hit_t> m_Hits;
};
