// The pick query and its hit records: copies with enclosing-object paths, removal, box pre-tests, environment traces
// and moving the query between spaces.
#include <toolrenderutils/hittestcontext.h>

#include <mathlib/intersection.h>
#include <raytrace/raytrace.h>
#include <toolrenderutils/hittestable.h>

#include <cmath>

namespace
{
SweptRay LineRay(const Vector& start, const Vector& delta)
{
	SweptRay ray;
	ray.Init(start, start + delta);
	// The given delta is stored exactly, because start + delta rounds: near 100,000,000
	// neighbouring floats are 8 apart, so a delta of 1 would vanish in the sum.
	ray.m_Delta = delta;
	return ray;
}

int32 PartOf(IHitTestable* object)
{
	return object ? object->GetHitTestPart() : 0;
}
} // namespace

CHitTestContext::CHitTestContext(IHitTestView* view, const SweptRay& ray, const uint64* queryPoint, uint32 flags)
	: m_pView(view), m_nQueryPoint(queryPoint ? *queryPoint : 0), m_bScreenQuery(1), m_nFlags(flags)
{
	m_Rays.AddToTail(ray);
}

CHitTestContext::CHitTestContext(IHitTestView* view, const SweptRay& ray, uint32 flags)
	: m_pView(view), m_nFlags(flags)
{
	m_Rays.AddToTail(ray);
}

// The query counts as a screen query even when queryPoint is null; the point is then 0. Null rays
// give a query without rays, which hits nothing.
CHitTestContext::CHitTestContext(IHitTestView* view, int rayCount, const SweptRay* rays, const uint64* queryPoint,
	uint32 flags)
	: m_pView(view), m_nQueryPoint(queryPoint ? *queryPoint : 0), m_bScreenQuery(1), m_nFlags(flags)
{
	for (int i = 0; rays && i < rayCount; ++i)
		m_Rays.AddToTail(rays[i]);
}

CHitTestContext::CHitTestContext(const Vector& start, const Vector& delta, uint32 flags)
	: CHitTestContext(nullptr, LineRay(start, delta), flags)
{
}

// Takes over the query but not the hits, and drops this context's own hits. The other context must
// not be this one, since the rays are emptied before they are copied.
void CHitTestContext::CopyQueryFrom(const CHitTestContext& other)
{
	m_pView = other.m_pView;
	m_nQueryPoint = other.m_nQueryPoint;
	m_bScreenQuery = other.m_bScreenQuery;
	m_nFlags = other.m_nFlags;
	m_Rays.RemoveAll();
	m_Rays.AddVectorToTail(other.m_Rays);
	m_Hits.RemoveAll();
}

const CViewCamera* CHitTestContext::GetCamera() const
{
	return m_pView ? m_pView->GetHitTestCamera() : nullptr;
}

void CHitTestContext::AddRay(const Vector& start, const Vector& delta)
{
	m_Rays.AddToTail(LineRay(start, delta));
}

// Stores the direction normalised and returns the length it had before. A zero direction is stored
// unchanged, which avoids a division by zero.
float CHitTestContext::AddHit(float distance, IHitTestable* object, uint64 subId, const Vector& position,
	const Vector& direction, int32 part, void* extra, uint64 extraValue)
{
	HitTestRecord_t& record = m_Hits[m_Hits.AddToTail()];
	record = HitTestRecord_t();
	record.m_pObject = object;
	record.m_nSubId = subId;
	record.m_nPart = part;
	record.m_flDistance = distance;
	record.m_vPosition = position;
	const float length = direction.Length();
	record.m_vDirection = length > 0.0f ? direction * (1.0f / length) : direction;
	record.m_pExtra = extra;
	record.m_nExtraValue = extraValue;
	return length;
}

int CHitTestContext::AddHitRecord(const HitTestRecord_t& record)
{
	return m_Hits.AddToTail(record);
}

void CHitTestContext::AddHitRecordWithPath(const HitTestRecord_t& record, IHitTestable* outer)
{
	HitTestRecord_t copy = record;
	int length = 0;
	// The outer object goes in front, so a path of A, B becomes outer, A, B. Reading from record
	// rather than copy matters, as the shift would overwrite entries not yet moved. When the path
	// is full, the last entry is dropped.
	if (outer)
		copy.m_Path[length++] = outer;
	const int given = record.m_nPathLength < HitTestRecord_t::kMaxPath ? record.m_nPathLength : HitTestRecord_t::kMaxPath;
	for (int i = 0; i < given && length < HitTestRecord_t::kMaxPath; ++i)
		copy.m_Path[length++] = record.m_Path[i];
	copy.m_nPathLength = length;
	m_Hits.AddToTail(copy);
}

void CHitTestContext::RemoveHit(int index)
{
	// An index out of range is ignored. Later hits move down by one, so a loop that removes hits
	// should run from the end.
	if (index >= 0 && index < m_Hits.Count())
		m_Hits.Remove(index);
}

bool CHitTestContext::AnyRayIntersectsBox(const Vector& mins, const Vector& maxs) const
{
	for (const SweptRay& ray : m_Rays)
	{
		BoxTraceResult trace;
		if (IntersectRayWithAABB(ray.m_Start, ray.m_Delta, mins, maxs, 0.0f, trace))
			return true;
	}
	return false;
}

int CHitTestContext::GetEnvironmentCullMode() const
{
	// Switching culling off takes precedence over reversed winding, which only swaps the side that
	// is culled.
	if (m_nFlags & HITTEST_NO_BACKFACE_CULLING)
		return RAYTRACE_CULL_NONE;
	if (m_nFlags & HITTEST_REVERSED_WINDING)
		return RAYTRACE_CULL_FRONT_FACING;
	return RAYTRACE_CULL_BACK_FACING;
}

void CHitTestContext::AddRayEnvironmentHits(const RayTracingEnvironment* environment, IHitTestable* object)
{
	const int cull = GetEnvironmentCullMode();
	// With room for one result the trace stops at the first ray, in list order, that hits
	// something; later rays are not compared with it.
	if (HasFlag(HITTEST_FIRST_HIT_ONLY) || m_Rays.Count() == 1)
	{
		HitTestTraceResult_t result;
		if (TraceRaysAgainstEnvironment(environment, m_Rays.Base(), m_Rays.Count(), cull, &result, 1) == 0)
			return;
		AddHit(result.m_flFraction, object, uint64(int64(result.m_nOwnerId)), result.m_vPosition, result.m_vNormal,
			PartOf(object), nullptr, 0);
		return;
	}

	CUtlVectorFixedGrowable<HitTestTraceResult_t, 4> results;
	// Each ray gives at most one hit, so one slot per ray is enough for all owners.
	results.SetCount(m_Rays.Count());
	const int found = TraceRaysAgainstEnvironment(environment, m_Rays.Base(), m_Rays.Count(), cull, results.Base(),
		m_Rays.Count());
	const int32 part = PartOf(object);
	for (int i = 0; i < found; ++i)
	{
		const HitTestTraceResult_t& result = results[i];
		AddHit(result.m_flFraction, object, uint64(int64(result.m_nOwnerId)), result.m_vPosition, result.m_vNormal,
			part, nullptr, 0);
	}
}

void CHitTestContext::TransformQuery(const matrix3x4_t& m)
{
	for (SweptRay& ray : m_Rays)
	{
		// Points take the whole matrix, while deltas, offsets and directions leave out its
		// translation. The record's distance is untouched: a hit halfway along a ray, stored as
		// the fraction 0.5, is still halfway after the transform.
		ray.m_Start = Matrix3x4TransformPoint(m, ray.m_Start);
		ray.m_Delta = Matrix3x4RotateVector(m, ray.m_Delta);
		ray.m_StartOffset = Matrix3x4RotateVector(m, ray.m_StartOffset);
	}
	for (HitTestRecord_t& record : m_Hits)
	{
		record.m_vPosition = Matrix3x4TransformPoint(m, record.m_vPosition);
		record.m_vDirection = Matrix3x4RotateVector(m, record.m_vDirection);
	}
}

// Reports one result per owner id, not per ray: rays that hit the same owner share a slot, which
// keeps the smallest fraction. Returns the number of owners found; with null results it only
// counts them.
int TraceRaysAgainstEnvironment(const RayTracingEnvironment* environment, const SweptRay* rays, int rayCount,
	int cullMode, HitTestTraceResult_t* results, int maxResults)
{
	if (!environment || !rays || rayCount <= 0)
		return 0;

	CUtlVectorFixedGrowable<RayTraceHit, 4> hits;
	// Sized before the loop because the batch is given pointers to the elements, which must not
	// move until Flush has traced the remaining segments.
	hits.SetCount(rayCount);
	RayTraceSegmentBatch batch;
	batch.m_nCullMode = cullMode;
	for (int i = 0; i < rayCount; ++i)
	{
		const Vector start = rays[i].m_Start + rays[i].m_StartOffset;
		environment->AddSegment(batch, start, start + rays[i].m_Delta, &hits[i]);
	}
	environment->Flush(batch);

	CUtlVectorFixedGrowable<int32, 4> owners;
	for (int i = 0; i < rayCount && owners.Count() < maxResults; ++i)
	{
		const RayTraceHit& hit = hits[i];
		// A hit can name an environment of its own, and its triangle index then belongs to that
		// one, so both the range check and the owner lookup go through it.
		const RayTracingEnvironment* hitEnvironment = hit.m_pEnvironment ? hit.m_pEnvironment : environment;
		if (hit.m_nHitIndex < 0 || hit.m_nHitIndex >= hitEnvironment->GetTriangleCount())
			continue;
		const int32 owner = hitEnvironment->GetTriangle(hit.m_nHitIndex).m_Data.m_Intersect.m_nTriangleID;
		int slot = owners.Find(owner);
		const bool isNew = slot < 0;
		if (isNew)
			slot = owners.AddToTail(owner);
		if (!results)
			continue;
		const float length = rays[i].m_Delta.Length();
		// A zero-length ray can only touch at its start.
		const float fraction = length > 0.0f ? hit.m_flHitDistance / length : 0.0f;
		HitTestTraceResult_t& out = results[slot];
		// A new slot holds nothing to compare with, so isNew is tested first. Fractions are
		// relative to each ray's length: 25 units along a ray of 100 (0.25) wins over 20 along one
		// of 40 (0.5).
		if (isNew || fraction < out.m_flFraction)
		{
			const Vector start = rays[i].m_Start + rays[i].m_StartOffset;
			const Vector direction = length > 0.0f ? rays[i].m_Delta * (1.0f / length) : rays[i].m_Delta;
			out.m_flFraction = fraction;
			out.m_vPosition = start + direction * hit.m_flHitDistance;
			out.m_vNormal = hit.m_vNormal;
			out.m_nOwnerId = owner;
		}
	}
	return owners.Count();
}
