// The world's ray-trace records: one per owner of geometry, holding that owner's instances in the world environment,
// and the per-point hit lists of the world's multi-hit queries.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <raytrace/raytrace.h>

class IRaytraceEnvironmentOwner;

struct RaytraceOwnerRecord_t
{
	IRaytraceEnvironmentOwner* m_pOwner = nullptr;
	RayTracingEnvironment* m_pWorldEnvironment = nullptr;
	// One instance of the owner's environment per instance path of the owner, in path order.
	CUtlVector<RayTracingInstance_t*> m_Instances;

	void Init(RayTracingEnvironment* worldEnvironment, IRaytraceEnvironmentOwner* owner);
	// Brings the instances in line with the owner's geometry, paths, transform and flags.
	void Rebuild();
	// Removes every instance from the world environment.
	void Clear();
};

// The three words a world trace passes to the environment's exclusion test.
struct WorldTraceOptions_t
{
	uint32 m_nExcludeMask = 0;
	int32 m_nCompare = RAYTRACE_COMPARE_NONE;
	int32 m_nValue = 0;
};

// An engine ray: start, delta, start offset and extents (each padded to four floats), plus its kind.
struct WorldRay_t
{
	Vector m_vStart;
	float m_flPad0 = 0.0f;
	Vector m_vDelta;
	float m_flPad1 = 0.0f;
	Vector m_vStartOffset;
	float m_flPad2 = 0.0f;
	Vector m_vExtents;
	float m_flPad3 = 0.0f;
	bool m_bIsRay = true;
	bool m_bIsSwept = false;
};

class CWorldTraceHitLists
{
public:
	// Counts 0 and first indices -1 for count points; room for 8 hits a point.
	void Reset(int count);
	// 0 for a point outside 0..count-1.
	int GetHitCount(int point) const;
	const RayTraceHit& GetHit(int point, int j) const { return m_Hits[m_FirstHit[point] + j]; }
	// Appends to the current point; nothing while no point is current.
	void AddHit(const RayTraceHit& hit);
	void SetCurrentPoint(int point) { m_nCurrentPoint = point; }
	int GetCurrentPoint() const { return m_nCurrentPoint; }
	int GetPointCount() const { return m_HitCounts.Count(); }

private:
	int m_nCurrentPoint = -1;
	CUtlVector<int> m_HitCounts;
	CUtlVector<int> m_FirstHit;
	CUtlVector<RayTraceHit> m_Hits;
};
