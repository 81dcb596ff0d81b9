// The world's ray-trace environment: owner records, the dirty set, the update serial and the trace queries.
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/instances/mapinstancecontentmarks.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/colorconversion.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
// Bits of an environment's flag word that configure its own storage; an owner's flags never replace them.
constexpr uint32 kEnvironmentOptionBits =
	RTE_FLAG_LARGE_LEAVES | RTE_FLAG_NO_COLORS | RTE_FLAG_NO_USER_DATA | RTE_FLAG_STORE_TEXCOORDS |
	RTE_FLAG_STORE_VERTEX_POSITIONS;

// Queries reach a world from the worker threads of procedural updates, and each first brings the environment up to
// date: that update (records, acceleration structures, the state's first creation) runs under this lock, one at a
// time for every world, while the traces themselves only read. Recursive: an update runs the nested worlds' updates,
// and a listener of its event may trace.
std::recursive_mutex& RayTraceUpdateMutex()
{
	static std::recursive_mutex s_Mutex;
	return s_Mutex;
}

Vector Normalised(const Vector& v)
{
	const float length = std::sqrt(v.LengthSqr());
	return length > 0.0f ? v * (1.0f / length) : v;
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
	// The world refuses an instance of geometry that holds the world itself (it would close a loop): the owner is
	// then left out of the traces rather than kept half placed.
	while (m_Instances.Count() < paths.Count())
	{
		RayTracingInstance_t* added = m_pWorldEnvironment->AddInstance(geometry, identity, 0);
		if (!added)
		{
			Clear();
			return;
		}
		m_Instances.AddToTail(added);
	}
	while (m_Instances.Count() > paths.Count())
	{
		m_pWorldEnvironment->RemoveInstance(m_Instances.Tail());
		m_Instances.RemoveMultipleFromTail(1);
	}

	const bool usesTransform = m_pOwner->UsesRaytraceTransform(1.0f / 128.0f);
	matrix3x4_t ownerTransform = identity;
	if (usesTransform)
		m_pOwner->GetRaytraceTransform(ownerTransform);

	Color srgb;
	m_pOwner->GetRaytraceColor(srgb);
	Vector colour;
	SRGBBytesToLinearColor(colour, srgb);

	for (int i = 0; i < m_Instances.Count(); ++i)
	{
		RayTracingInstance_t* instance = m_Instances[i];
		if (instance->m_pInstancedEnvironment != geometry)
		{
			// The owner swapped its environment: hold the new one instead.
			m_pWorldEnvironment->RemoveInstance(instance);
			instance = m_pWorldEnvironment->AddInstance(geometry, identity, 0);
			m_Instances[i] = instance;
			if (!instance)
			{
				m_Instances.Remove(i);
				Clear();
				return;
			}
		}
		instance->m_MaterialReplacements.RemoveAll();
		m_pOwner->BuildRaytraceData(paths[i], instance->m_MaterialReplacements);
		// An owner without a transform of its own (a nested world) is still placed by its instance path.
		matrix3x4_t transform;
		paths[i].GetTransform(transform);
		if (usesTransform)
			ConcatMatrices3x4(transform, ownerTransform, transform);
		m_pWorldEnvironment->SetInstanceTransform(instance, transform);
		instance->m_vColor = colour;
	}
	// Geometry the owner itself instances shows in the owner's colour too.
	for (int i = 0; i < geometry->GetInstanceCount(); ++i)
		geometry->GetInstance(i)->m_vColor = colour;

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
	explicit RayTraceState_t(CMapWorld* world) : m_pWorld(world) {}
	~RayTraceState_t()
	{
		// Holders first drop their instances of this environment, while it still exists (silently: a world being
		// destroyed may belong to a document being destroyed); then this world's records let go of the environments
		// it instances, and nested worlds forget it as a holder.
		for (CMapWorld* holder : m_Holders)
		{
			if (RayTraceState_t* state = holder->m_pRayTrace.get())
			{
				state->DropOwner(m_pWorld);
				auto& owners = state->m_OwnerWorlds;
				owners.erase(std::remove(owners.begin(), owners.end(), m_pWorld), owners.end());
			}
			// A nested world destroyed without leaving first must not stay listed where updates would reach it.
			holder->m_ChildWorlds.FindAndRemove(m_pWorld);
		}
		m_Holders.clear();
		for (auto& entry : m_Owners)
			entry.second.m_pRecord->Clear();
		for (CMapWorld* owner : m_OwnerWorlds)
		{
			if (owner->m_pRayTrace)
				owner->m_pRayTrace->ForgetHolder(m_pWorld);
		}
	}
	void ForgetHolder(CMapWorld* holder)
	{
		m_Holders.erase(std::remove(m_Holders.begin(), m_Holders.end(), holder), m_Holders.end());
	}
	// Destroys the owner's record; false when it had none.
	bool DropOwner(IRaytraceEnvironmentOwner* owner)
	{
		auto it = m_Owners.find(owner);
		if (it == m_Owners.end())
			return false;
		OwnerEntry_t* entry = &it->second;
		if (entry->m_bDirty)
			m_Dirty.erase(std::remove(m_Dirty.begin(), m_Dirty.end(), entry), m_Dirty.end());
		entry->m_pRecord->Clear();
		m_Owners.erase(it);
		return true;
	}

	CMapWorld* m_pWorld;
	RayTracingEnvironment m_Environment;
	// An owner's record, and whether it waits in the dirty list: a pass marks every smart-prop instance it evaluated, so
	// marking asks the flag instead of searching the list.
	struct OwnerEntry_t
	{
		std::unique_ptr<RaytraceOwnerRecord_t> m_pRecord;
		bool m_bDirty = false;
	};
	// Node-based: the entries stay where they are while others come and go.
	std::unordered_map<IRaytraceEnvironmentOwner*, OwnerEntry_t> m_Owners;
	// Records to rebuild at the next update, each once, in the order they were marked.
	std::vector<OwnerEntry_t*> m_Dirty;
	// Nested worlds registered here as owners, and the worlds that registered this one: either side's destruction
	// takes the instances of this world's environment out of its holders before the environment goes.
	std::vector<CMapWorld*> m_OwnerWorlds;
	std::vector<CMapWorld*> m_Holders;
};

void CMapWorld::RayTraceStateDeleter::operator()(RayTraceState_t* state) const
{
	delete state;
}

CMapWorld::RayTraceState_t& CMapWorld::RayTrace()
{
	if (!m_pRayTrace)
		m_pRayTrace.reset(new RayTraceState_t(this));
	return *m_pRayTrace;
}

RayTracingEnvironment* CMapWorld::GetRayTracingEnvironment()
{
	return &RayTrace().m_Environment;
}

RayTracingEnvironment* CMapWorld::GetRaytraceGeometry()
{
	return GetRayTracingEnvironment();
}

void CMapWorld::PostRayTracingEnvironmentUpdated()
{
	if (CMapDoc* doc = GetMapDoc())
	{
		EventRayTracingEnvironmentUpdated_t event;
		event.m_pWorld = this;
		doc->PostEvent(event);
	}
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
	state.m_Owners.emplace(owner, RayTraceState_t::OwnerEntry_t{std::move(record), false});
	if (!IsLoading())
		PostRayTracingEnvironmentUpdated();
}

void CMapWorld::RemoveRaytraceEnvironmentOwner(IRaytraceEnvironmentOwner* owner)
{
	if (m_pRayTrace && m_pRayTrace->DropOwner(owner) && !IsLoading())
		PostRayTracingEnvironmentUpdated();
}

void CMapWorld::AddChildWorldRaytraceOwner(CMapWorld* child)
{
	// The two worlds know each other whether or not the nested one contributes, so either may be destroyed first.
	auto& owners = RayTrace().m_OwnerWorlds;
	if (std::find(owners.begin(), owners.end(), child) == owners.end())
		owners.push_back(child);
	auto& holders = child->RayTrace().m_Holders;
	if (std::find(holders.begin(), holders.end(), this) == holders.end())
		holders.push_back(this);
	AddRaytraceEnvironmentOwner(child);
}

void CMapWorld::RemoveChildWorldRaytraceOwner(CMapWorld* child)
{
	if (!m_pRayTrace)
		return;
	auto& owners = m_pRayTrace->m_OwnerWorlds;
	owners.erase(std::remove(owners.begin(), owners.end(), child), owners.end());
	if (child->m_pRayTrace)
		child->m_pRayTrace->ForgetHolder(this);
	RemoveRaytraceEnvironmentOwner(child);
}

void CMapWorld::MarkRaytraceEnvironmentOwnerDirty(IRaytraceEnvironmentOwner* owner)
{
	if (!m_pRayTrace)
		return;
	auto it = m_pRayTrace->m_Owners.find(owner);
	if (it == m_pRayTrace->m_Owners.end() || it->second.m_bDirty)
		return;
	it->second.m_bDirty = true;
	m_pRayTrace->m_Dirty.push_back(&it->second);
}

bool CMapWorld::IsRaytraceEnvironmentOwnerRegistered(IRaytraceEnvironmentOwner* owner) const
{
	return m_pRayTrace && m_pRayTrace->m_Owners.count(owner) != 0;
}

int CMapWorld::GetRaytraceEnvironmentOwnerCount() const
{
	return m_pRayTrace ? static_cast<int>(m_pRayTrace->m_Owners.size()) : 0;
}

IRaytraceEnvironmentOwner* CMapWorld::FindRaytraceOwnerOfInstance(const RayTracingInstance_t* instance) const
{
	if (!m_pRayTrace || !instance)
		return nullptr;
	for (const auto& entry : m_pRayTrace->m_Owners)
	{
		for (const RayTracingInstance_t* own : entry.second.m_pRecord->m_Instances)
		{
			if (own == instance)
				return entry.first;
		}
	}
	for (const CMapWorld* nested : m_pRayTrace->m_OwnerWorlds)
	{
		if (IRaytraceEnvironmentOwner* owner = nested->FindRaytraceOwnerOfInstance(instance))
			return owner;
	}
	return nullptr;
}

void CMapWorld::UpdateRayTracingEnvironment()
{
	if (!m_bRayTracingEnabled)
		return;
	std::lock_guard<std::recursive_mutex> lock(RayTraceUpdateMutex());
	// The links of instances mark their contents late (see QueueInstanceContentMarks).
	FlushInstanceContentMarks();
	RayTraceState_t& state = RayTrace();
	// Taken out first: an owner marked again while its record rebuilds waits for the next update.
	std::vector<RayTraceState_t::OwnerEntry_t*> dirty;
	dirty.swap(state.m_Dirty);
	for (RayTraceState_t::OwnerEntry_t* entry : dirty)
	{
		entry->m_bDirty = false;
		entry->m_pRecord->Rebuild();
	}
	// The list's storage serves the next pass.
	if (state.m_Dirty.empty())
	{
		dirty.clear();
		state.m_Dirty.swap(dirty);
	}
	for (CMapWorld* child : m_ChildWorlds)
		child->UpdateRayTracingEnvironment();
	if (state.m_Environment.UpdateAccelerationStructures())
	{
		++m_nRayTracingUpdateSerial;
		// Also while loading: a build is news to whoever traces.
		PostRayTracingEnvironmentUpdated();
	}
}

void CMapWorld::TraceRays(const WorldRay_t* rays, int count, const WorldTraceOptions_t& options, float* fractions,
						  Vector* normals, uint64* values)
{
	const RayTracingEnvironment* updated;
	{
		std::lock_guard<std::recursive_mutex> lock(RayTraceUpdateMutex());
		UpdateRayTracingEnvironment();
		updated = &RayTrace().m_Environment;
	}
	const RayTracingEnvironment& environment = *updated;
	if (count <= 0)
		return;

	// The world reports only surfaces that face the ray.
	RayTraceQuerySegmentBatch batch;
	batch.m_nCullMode = RAYTRACE_CULL_BACK_FACING;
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
	const RayTracingEnvironment* updated;
	{
		std::lock_guard<std::recursive_mutex> lock(RayTraceUpdateMutex());
		UpdateRayTracingEnvironment();
		updated = &RayTrace().m_Environment;
	}
	const RayTracingEnvironment& environment = *updated;
	const Vector dir = Normalised(direction);
	hitLists.Reset(count);
	if (count <= 0)
		return;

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
