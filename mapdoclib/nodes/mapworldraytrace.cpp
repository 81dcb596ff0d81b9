// The world's ray-trace environment: owner records, the dirty set, the update serial and the trace queries.
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>

#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/colorconversion.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
// Bits of an environment's flag word that configure its own storage; an owner's flags never replace them.
constexpr uint32 kEnvironmentOptionBits =
	RTE_FLAG_LARGE_LEAVES | RTE_FLAG_NO_COLORS | RTE_FLAG_NO_USER_DATA | RTE_FLAG_STORE_TEXCOORDS |
	RTE_FLAG_STORE_VERTEX_POSITIONS;

Vector Normalised(const Vector& v)
{
	const float length = std::sqrt(v.LengthSqr());
	return length > 0.0f ? v * (1.0f / length) : v;
}

// The placement of an instance path: the entries' scaled local matrices, outermost first.
void InstancePathTransform(const CMapInstancePath& path, matrix3x4_t& out)
{
	SetIdentityMatrix3x4(out);
	for (int i = 0; i < path.Count(); ++i)
	{
		if (const CMapNode* node = path[i])
		{
			matrix3x4_t local;
			node->GetLocalMatrixScaled(local);
			ConcatMatrices3x4(out, local, out);
		}
	}
}
} // namespace

// --- Owner records -------------------------------------------------------------------------------------------------

void RaytraceOwnerRecord_t::Init(RayTracingEnvironment* worldEnvironment, IRaytraceEnvironmentOwner* owner)
{
	m_pWorldEnvironment = worldEnvironment;
	m_pOwner = owner;
	m_Instances.RemoveAll();
}

void RaytraceOwnerRecord_t::Clear()
{
	for (RayTracingInstance_t* instance : m_Instances)
		m_pWorldEnvironment->RemoveInstance(instance);
	m_Instances.Purge();
}

void RaytraceOwnerRecord_t::Rebuild()
{
	RayTracingEnvironment* geometry = m_pOwner->GetRaytraceGeometry();
	if (!geometry)
	{
		Clear();
		return;
	}

	CUtlVector<CMapInstancePath> paths;
	m_pOwner->GetRaytraceInstancePaths(paths);

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	while (m_Instances.Count() < paths.Count())
		m_Instances.AddToTail(m_pWorldEnvironment->AddInstance(geometry, identity, 0));
	while (m_Instances.Count() > paths.Count())
	{
		m_pWorldEnvironment->RemoveInstance(m_Instances.Tail());
		m_Instances.RemoveMultipleFromTail(1);
	}

	const bool usesTransform = m_pOwner->UsesRaytraceTransform(1.0f / 128.0f);
	matrix3x4_t ownerTransform = identity;
	if (usesTransform)
		m_pOwner->GetRaytraceTransform(ownerTransform);

	for (int i = 0; i < m_Instances.Count(); ++i)
	{
		RayTracingInstance_t* instance = m_Instances[i];
		if (instance->m_pInstancedEnvironment != geometry)
		{
			// The owner swapped its environment: hold the new one instead.
			m_pWorldEnvironment->RemoveInstance(instance);
			instance = m_pWorldEnvironment->AddInstance(geometry, identity, 0);
			m_Instances[i] = instance;
		}
		matrix3x4_t transform = identity;
		if (usesTransform)
		{
			InstancePathTransform(paths[i], transform);
			ConcatMatrices3x4(transform, ownerTransform, transform);
		}
		m_pWorldEnvironment->SetInstanceTransform(instance, transform);
	}

	geometry->m_nFlags = (geometry->m_nFlags & kEnvironmentOptionBits) |
						 (m_pOwner->GetRaytraceEnvironmentFlags() & ~kEnvironmentOptionBits);
}

// --- Hit lists -----------------------------------------------------------------------------------------------------

void CWorldTraceHitLists::Reset(int count)
{
	m_nCurrentPoint = -1;
	m_HitCounts.SetCount(count);
	m_FirstHit.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		m_HitCounts[i] = 0;
		m_FirstHit[i] = -1;
	}
	m_Hits.RemoveAll();
	m_Hits.EnsureCapacity(8 * count);
}

int CWorldTraceHitLists::GetHitCount(int point) const
{
	return point >= 0 && point < m_HitCounts.Count() ? m_HitCounts[point] : 0;
}

void CWorldTraceHitLists::AddHit(const RayTraceHit& hit)
{
	const int point = m_nCurrentPoint;
	if (point < 0 || point >= m_HitCounts.Count())
		return;
	const int index = m_Hits.AddToTail(hit);
	if (m_FirstHit[point] == -1)
		m_FirstHit[point] = index;
	++m_HitCounts[point];
}

// --- The world's side ----------------------------------------------------------------------------------------------

struct CMapWorld::RayTraceState_t
{
	RayTracingEnvironment m_Environment;
	std::unordered_map<IRaytraceEnvironmentOwner*, std::unique_ptr<RaytraceOwnerRecord_t>> m_Owners;
	// Records to rebuild at the next update, each once, in the order they were marked.
	std::vector<RaytraceOwnerRecord_t*> m_Dirty;

	~RayTraceState_t()
	{
		for (auto& entry : m_Owners)
			entry.second->Clear();
	}
};

void CMapWorld::RayTraceStateDeleter::operator()(RayTraceState_t* state) const
{
	delete state;
}

CMapWorld::RayTraceState_t& CMapWorld::RayTrace()
{
	if (!m_pRayTrace)
		m_pRayTrace.reset(new RayTraceState_t);
	return *m_pRayTrace;
}

RayTracingEnvironment* CMapWorld::GetRayTracingEnvironment()
{
	return &RayTrace().m_Environment;
}

void CMapWorld::AddRaytraceEnvironmentOwner(IRaytraceEnvironmentOwner* owner)
{
	if (!ContributesToRayTraceEnvironment() || !owner || !owner->GetRaytraceGeometry())
		return;
	RayTraceState_t& state = RayTrace();
	if (state.m_Owners.count(owner))
		return;
	auto record = std::make_unique<RaytraceOwnerRecord_t>();
	record->Init(&state.m_Environment, owner);
	record->Rebuild();
	state.m_Owners.emplace(owner, std::move(record));
}

void CMapWorld::RemoveRaytraceEnvironmentOwner(IRaytraceEnvironmentOwner* owner)
{
	if (!m_pRayTrace)
		return;
	auto it = m_pRayTrace->m_Owners.find(owner);
	if (it == m_pRayTrace->m_Owners.end())
		return;
	RaytraceOwnerRecord_t* record = it->second.get();
	auto& dirty = m_pRayTrace->m_Dirty;
	dirty.erase(std::remove(dirty.begin(), dirty.end(), record), dirty.end());
	record->Clear();
	m_pRayTrace->m_Owners.erase(it);
}

void CMapWorld::MarkRaytraceEnvironmentOwnerDirty(IRaytraceEnvironmentOwner* owner)
{
	if (!m_pRayTrace)
		return;
	auto it = m_pRayTrace->m_Owners.find(owner);
	if (it == m_pRayTrace->m_Owners.end())
		return;
	auto& dirty = m_pRayTrace->m_Dirty;
	if (std::find(dirty.begin(), dirty.end(), it->second.get()) == dirty.end())
		dirty.push_back(it->second.get());
}

bool CMapWorld::IsRaytraceEnvironmentOwnerRegistered(IRaytraceEnvironmentOwner* owner) const
{
	return m_pRayTrace && m_pRayTrace->m_Owners.count(owner) != 0;
}

int CMapWorld::GetRaytraceEnvironmentOwnerCount() const
{
	return m_pRayTrace ? static_cast<int>(m_pRayTrace->m_Owners.size()) : 0;
}

void CMapWorld::UpdateRayTracingEnvironment()
{
	if (!m_bRayTracingEnabled)
		return;
	RayTraceState_t& state = RayTrace();
	for (RaytraceOwnerRecord_t* record : state.m_Dirty)
		record->Rebuild();
	std::vector<RaytraceOwnerRecord_t*>().swap(state.m_Dirty);
	for (CMapWorld* child : m_ChildWorlds)
		child->UpdateRayTracingEnvironment();
	if (state.m_Environment.UpdateAccelerationStructures())
		++m_nRayTracingUpdateSerial;
}

void CMapWorld::TraceRays(const WorldRay_t* rays, int count, const WorldTraceOptions_t& options, float* fractions,
						  Vector* normals, uint64* values)
{
	UpdateRayTracingEnvironment();
	if (count <= 0)
		return;
	const RayTracingEnvironment& environment = RayTrace().m_Environment;

	RayTraceQuerySegmentBatch batch;
	batch.m_Query.m_nExcludeMask = options.m_nExcludeMask;
	batch.m_Query.m_nCompare = options.m_nCompare;
	batch.m_Query.m_nValue = options.m_nValue;

	// Up to 128 results in place.
	CUtlVectorFixedGrowable<RayTraceHit, 128> hits;
	hits.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		const Vector start = rays[i].m_vStart + rays[i].m_vStartOffset;
		environment.AddSegment(batch, start, start + rays[i].m_vDelta, &hits[i]);
	}
	environment.Flush(batch);

	for (int i = 0; i < count; ++i)
	{
		const RayTraceHit& hit = hits[i];
		if (fractions)
		{
			const float length = std::sqrt(rays[i].m_vDelta.LengthSqr());
			fractions[i] = hit.m_nHitIndex != -1 ? hit.m_flHitDistance / length : -1.0f;
		}
		if (normals)
			normals[i] = hit.m_vNormal;
		if (values)
			values[i] = hit.m_nUserValue;
	}
}

bool CMapWorld::TraceLine(const Vector& start, const Vector& direction, float length,
						  const WorldTraceOptions_t& options, Vector& hitPosition, Vector& normal, uint64& value)
{
	const Vector end = start + Normalised(direction) * length;
	WorldRay_t ray;
	ray.m_vStart = start;
	ray.m_vDelta = end - start;
	ray.m_vStartOffset = Vector(0.0f, 0.0f, 0.0f);
	ray.m_vExtents = Vector(0.0f, 0.0f, 0.0f);
	ray.m_bIsRay = true;
	ray.m_bIsSwept = ray.m_vDelta.LengthSqr() != 0.0f;

	hitPosition = Vector(0.0f, 0.0f, 0.0f);
	normal = Vector(0.0f, 0.0f, 1.0f);
	value = 0;

	float fraction = -1.0f;
	Vector hitNormal;
	uint64 hitValue = 0;
	TraceRays(&ray, 1, options, &fraction, &hitNormal, &hitValue);
	if (!(fraction >= 0.0f && fraction <= 1.0f))
		return false;
	hitPosition = start + ray.m_vDelta * fraction;
	normal = hitNormal;
	value = hitValue;
	return true;
}

namespace
{
void FillPacket(RayPacket4& packet, int lane, const Vector& origin, const Vector& direction)
{
	for (int a = 0; a < 3; ++a)
	{
		reinterpret_cast<float*>(&packet.m_vOrigin[a])[lane] = origin[a];
		reinterpret_cast<float*>(&packet.m_vDirection[a])[lane] = direction[a];
	}
}
} // namespace

void CMapWorld::TraceHitLists(const Vector& direction, const Vector* points, int count, float sampleRadius,
							  uint32 traceArgA, uint32 traceArgB, CWorldTraceHitLists& hitLists)
{
	UpdateRayTracingEnvironment();
	const Vector dir = Normalised(direction);
	hitLists.Reset(count);
	if (count <= 0)
		return;
	const RayTracingEnvironment& environment = RayTrace().m_Environment;

	const fltx4 tmin = _mm_setzero_ps();
	const fltx4 tmax = _mm_set1_ps(2.0f * g_flConfigMaxCoord);
	RayTraceHitCollector collector;
	RayPacket4 packet;
	const auto trace = [&] {
		collector.ClearLayers();
		for (int lane = 0; lane < 4; ++lane)
			collector.ClearLaneHitList(lane);
		environment.TraceRayPacketAllHits(packet, &tmin, &tmax, collector, traceArgA, nullptr,
										  static_cast<int>(traceArgB));
		collector.BuildLaneHitLists();
	};

	if (ReadMapDocConVarBool(dravik_world_trace_multisample))
	{
		// The axis of the direction's smallest component gives two sideways axes for the four sample rays.
		const float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
		Vector axis(0.0f, 0.0f, 1.0f);
		if (az > std::min(ax, ay))
			axis = ax < ay ? Vector(1.0f, 0.0f, 0.0f) : Vector(0.0f, 1.0f, 0.0f);
		const Vector u = Normalised(CrossProduct(dir, axis));
		const Vector t = Normalised(CrossProduct(dir, u));
		const Vector d1 = Normalised(t + u) * sampleRadius;
		const Vector d2 = Normalised(t - u) * sampleRadius;
		CUtlVectorFixedGrowable<RayTraceHit, 32> merged;
		for (int i = 0; i < count; ++i)
		{
			FillPacket(packet, 0, points[i] + d1, dir);
			FillPacket(packet, 1, points[i] + d2, dir);
			FillPacket(packet, 2, points[i] - d1, dir);
			FillPacket(packet, 3, points[i] - d2, dir);
			trace();
			merged.RemoveAll();
			for (int lane = 0; lane < 4; ++lane)
			{
				for (const RayTraceHit& hit : collector.m_LaneHits[lane])
					merged.AddToTail(hit);
			}
			std::stable_sort(merged.begin(), merged.end(), [](const RayTraceHit& a, const RayTraceHit& b) {
				return a.m_flHitDistance < b.m_flHitDistance;
			});
			hitLists.SetCurrentPoint(i);
			for (const RayTraceHit& hit : merged)
				hitLists.AddHit(hit);
		}
	}
	else if (ReadMapDocConVarBool(dravik_world_trace_pack_rays))
	{
		for (int first = 0; first < count; first += 4)
		{
			for (int lane = 0; lane < 4; ++lane)
				FillPacket(packet, lane, points[(first + lane) % count], dir);
			trace();
			for (int lane = 0; lane < 4 && first + lane < count; ++lane)
			{
				hitLists.SetCurrentPoint(first + lane);
				for (const RayTraceHit& hit : collector.m_LaneHits[lane])
					hitLists.AddHit(hit);
			}
		}
	}
	else
	{
		for (int i = 0; i < count; ++i)
		{
			for (int lane = 0; lane < 4; ++lane)
				FillPacket(packet, lane, points[i], dir);
			trace();
			hitLists.SetCurrentPoint(i);
			for (const RayTraceHit& hit : collector.m_LaneHits[0])
				hitLists.AddHit(hit);
		}
	}
	hitLists.SetCurrentPoint(-1);
}
