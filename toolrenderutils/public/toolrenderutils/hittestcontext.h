// A pick: the query rays with their flag word, and the hit records that every hittable object appends while it tests
// itself. A record keeps the path of enclosing objects it was found through (instances, for a hit inside their
// contents), outermost first.
#pragma once

#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CHitTestContext;
class CMapNodeIdPath;
class CToolView;
class CViewCamera;
class IHitTestable;
class RayTracingEnvironment;

// Flag bits of the query read here; the document's instances read further bits.
enum : uint32
{
	HITTEST_NO_BACKFACE_CULLING = 0x1,
	// Culling keeps the other side.
	HITTEST_REVERSED_WINDING = 0x2,
	// Environment traces report one hit only; instances stop after their first box hit.
	HITTEST_FIRST_HIT_ONLY = 0x20,
};

// The view a pick is issued from, as far as picking asks it.
class IHitTestView
{
public:
	// The view's camera (an orthographic one has field of view CViewCamera::kOrthographicFOV); null for none.
	virtual const CViewCamera* GetHitTestCamera() const = 0;
	// The tool view whose drawings a renderable is tested with; the path is that of the instance being tested
	// through (null for a direct test). Null for none.
	virtual CToolView* GetHitTestToolView(CHitTestContext* /*context*/, const CMapNodeIdPath* /*path*/, void* /*extra*/)
	{
		return nullptr;
	}

protected:
	~IHitTestView() = default;
};

struct HitTestRecord_t
{
	static constexpr int kMaxPath = 16;

	IHitTestable* m_pObject = nullptr;
	// Meaning chosen by the object.
	uint64 m_nSubId = 0;
	int32 m_nPart = 0;
	// Fraction of the ray's delta.
	float m_flDistance = 0.0f;
	Vector m_vPosition{};
	// Normalised when the record is made.
	Vector m_vDirection{};
	void* m_pExtra = nullptr;
	uint64 m_nExtraValue = 0;
	uint64 m_nReserved = 0;
	int32 m_nPathLength = 0;
	// Outermost first.
	IHitTestable* m_Path[kMaxPath] = {};
};

// One result of TraceRaysAgainstEnvironment: the nearest hit of one triangle owner.
struct HitTestTraceResult_t
{
	float m_flFraction = 0.0f;
	Vector m_vPosition{};
	Vector m_vNormal{};
	int32 m_nOwnerId = 0;
};

using HitTestRayList_t = CUtlVectorFixedGrowable<SweptRay, 4>;
using HitTestRecordList_t = CUtlVectorFixedGrowable<HitTestRecord_t, 64>;

class CHitTestContext
{
public:
	// One ray with a query point: a screen query.
	CHitTestContext(IHitTestView* view, const SweptRay& ray, const uint64* queryPoint, uint32 flags);
	CHitTestContext(IHitTestView* view, const SweptRay& ray, uint32 flags);
	// Every ray of the list, in order: a screen query.
	CHitTestContext(IHitTestView* view, int rayCount, const SweptRay* rays, const uint64* queryPoint, uint32 flags);
	// A line ray from start to start + delta, no view.
	CHitTestContext(const Vector& start, const Vector& delta, uint32 flags = 0);
	// No rays, no view: a working copy to be filled with CopyQueryFrom.
	CHitTestContext() = default;
	CHitTestContext(const CHitTestContext&) = delete;
	CHitTestContext& operator=(const CHitTestContext&) = delete;

	// A working copy of the query (view, query point, rays, flags) with no hits.
	void CopyQueryFrom(const CHitTestContext& other);

	IHitTestView* GetView() const { return m_pView; }
	// The camera of the view, or null.
	const CViewCamera* GetCamera() const;
	uint64 GetQueryPoint() const { return m_nQueryPoint; }
	bool IsScreenQuery() const { return m_bScreenQuery != 0; }
	uint32 GetFlags() const { return m_nFlags; }
	void SetFlags(uint32 flags) { m_nFlags = flags; }
	bool HasFlag(uint32 flag) const { return (m_nFlags & flag) != 0; }

	const HitTestRayList_t& GetRays() const { return m_Rays; }
	int GetRayCount() const { return m_Rays.Count(); }
	const SweptRay& GetRay(int i) const { return m_Rays[i]; }
	void AddRay(const SweptRay& ray) { m_Rays.AddToTail(ray); }
	// A line ray from start to start + delta.
	void AddRay(const Vector& start, const Vector& delta);

	const HitTestRecordList_t& GetHits() const { return m_Hits; }
	HitTestRecordList_t& GetHits() { return m_Hits; }
	int GetHitCount() const { return m_Hits.Count(); }

	// Appends a zeroed record filled from the arguments, the direction normalised; answers the direction's length
	// before that.
	float AddHit(float distance, IHitTestable* object, uint64 subId, const Vector& position, const Vector& direction,
		int32 part, void* extra, uint64 extraValue);
	// Appends a copy of the whole record; answers its index.
	int AddHitRecord(const HitTestRecord_t& record);
	// Appends a copy whose path is outer (when given) followed by the record's own path, cut at 16 entries.
	void AddHitRecordWithPath(const HitTestRecord_t& record, IHitTestable* outer);
	// Drops the record at index (later records move down); nothing out of range.
	void RemoveHit(int index);
	// True as soon as one ray (start and delta; the start offset is not used) meets the box.
	bool AnyRayIntersectsBox(const Vector& mins, const Vector& maxs) const;
	// Traces the rays against the environment and appends records for object, one per distinct triangle owner. In
	// one-hit mode (flag 0x20, or a single ray) the first ray in order that hits anything decides.
	void AddRayEnvironmentHits(const RayTracingEnvironment* environment, IHitTestable* object);
	// Carries the rays (start as a point, delta and start offset as directions) and the records (position as a point,
	// direction as a direction, not renormalised) through the matrix.
	void TransformQuery(const matrix3x4_t& m);

	// The environment trace's cull mode for these flags: 0 both sides, 1 reversed winding, 2 back faces.
	int GetEnvironmentCullMode() const;

private:
	IHitTestView* m_pView = nullptr;
	uint64 m_nQueryPoint = 0;
	uint8 m_bScreenQuery = 0;
	uint32 m_nFlags = 0;
	HitTestRayList_t m_Rays;
	HitTestRecordList_t m_Hits;
};

// Traces the rays (from start + start offset along delta) and keeps, for each distinct triangle owner in the order
// the rays find them, the smallest fraction; stops once maxResults owners are found. Results may be null (only the
// owners are counted). Answers the number of owners; 0 without an environment or rays.
int TraceRaysAgainstEnvironment(const RayTracingEnvironment* environment, const SweptRay* rays, int rayCount,
	int cullMode, HitTestTraceResult_t* results, int maxResults);
