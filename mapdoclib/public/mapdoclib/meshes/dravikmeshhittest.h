// A hit test of rays against one editor mesh (CDravikPolyMesh::HitTestRays): the rays in mesh space, the flags that
// choose the facing and the kind of trace, and the hits found, each naming the face it struck.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <meshutils/polymeshraytracedata.h>
#include <plinth0/utlvector.h>

// Flags of a mesh hit test.
enum DravikMeshHitTestFlags_t : uint32
{
	DRAVIK_HITTEST_BOTH_SIDES = 0x2,     // hits on both sides of a face
	DRAVIK_HITTEST_BACK_SIDES = 0x4,     // (without BOTH_SIDES) only hits from behind a face; else only from in front
	DRAVIK_HITTEST_FIRST_HIT_RAY = 0x20, // several rays: stop after the first ray that hit something
	DRAVIK_HITTEST_SKIP_0x100 = 0x200,   // skip triangles whose material flags hold 0x100
	DRAVIK_HITTEST_SKIP_0x200 = 0x400,   // skip triangles whose material flags hold 0x200
	DRAVIK_HITTEST_ALL_FACES = 0x2000,   // also faces of materials hidden from traces
	DRAVIK_HITTEST_ALL_HITS = 0x4000,    // every hit along a ray, not only the nearest
};

struct DravikMeshHitRecord_t
{
	void* m_pOwner = nullptr;
	float m_flFraction = 0.0f; // where along the ray, as a fraction of its delta
	FaceHandle_t m_hFace;
	Vector m_vPoint;
	Vector m_vNormal;
};

struct DravikMeshHitTestQuery_t
{
	CUtlVector<TraceRay_t> m_Rays;
	uint32 m_nFlags = 0;
	CUtlVector<DravikMeshHitRecord_t> m_Hits;

	void ReportHit(float flFraction, void* pOwner, const FaceHandle_t& hFace, const Vector& point, const Vector& normal)
	{
		m_Hits.AddToTail(DravikMeshHitRecord_t{pOwner, flFraction, hFace, point, normal});
	}
};
