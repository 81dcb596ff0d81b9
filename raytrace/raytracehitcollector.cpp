// The hit collector of the every-hit queries: layers as found, then one distance-sorted list per ray.
#include <raytrace/raytrace.h>

#include <plinth0/strtools_text.h>

namespace
{
// Views the register as four floats in memory order, so lane must be 0 to 3; nothing here checks
// it.
inline float LaneFloat(const fltx4& v, int lane) { return reinterpret_cast<const float*>(&v)[lane]; }

// Orders nearer hits first. Equal distances return 0, which leaves their relative order to the
// sort.
int CompareHitDistance(void*, const void* a, const void* b)
{
	const float da = static_cast<const RayTraceHit*>(a)->m_flHitDistance;
	const float db = static_cast<const RayTraceHit*>(b)->m_flHitDistance;
	if (da == db)
		return 0;
	return da > db ? 1 : -1;
}
} // namespace

RayTraceHitCollector::~RayTraceHitCollector()
{
	for (int lane = 3; lane >= 0; --lane)
		m_LaneHits[lane].Purge();
	m_Layers.Purge();
}

int RayTraceHitCollector::AddLayer()
{
	return m_Layers.AddToTail();
}

int RayTraceHitCollector::AppendLayer(const RayTraceResult4& layer)
{
	return m_Layers.AddToTail(layer);
}

// Makes this lane of the layers read as the other collector's lane does, whatever it held before.
// With two layers here and three there, layers 0 and 1 take the lane and a third is appended; with
// three here and one there, layers 1 and 2 get a no-hit lane, so old hits do not survive.
void RayTraceHitCollector::MergeLane(const RayTraceHitCollector& other, int lane)
{
	const int n = m_Layers.Count(), m = other.m_Layers.Count();
	for (int i = 0; i < n; ++i)
	{
		if (i < m)
			m_Layers[i].CopyLane(lane, other.m_Layers[i], lane);
		else
			m_Layers[i].SetNoHit(lane);
	}
	for (int i = n; i < m; ++i)
	{
		RayTraceResult4& layer = m_Layers[AddLayer()];
		// The other three lanes must read as no hit, or BuildLaneHitLists would list hits those
		// rays never had.
		layer.SetAllNoHit();
		layer.CopyLane(lane, other.m_Layers[i], lane);
	}
}

// Appends to the lane lists without emptying them first, so a second build over the same layers
// needs ResetCounts or ClearLaneHitList before it, or each hit is listed twice.
void RayTraceHitCollector::BuildLaneHitLists()
{
	for (int lane = 0; lane < 4; ++lane)
	{
		CUtlVectorFixedGrowable<RayTraceHit, 8>& hits = m_LaneHits[lane];
		for (const RayTraceResult4& layer : m_Layers)
		{
			if (layer.m_nHitIndex[lane] == -1)
				continue;
			RayTraceHit hit;
			hit.m_vNormal = Vector(LaneFloat(layer.m_vNormalX, lane), LaneFloat(layer.m_vNormalY, lane),
								   LaneFloat(layer.m_vNormalZ, lane));
			hit.m_nHitIndex = layer.m_nHitIndex[lane];
			hit.m_flHitDistance = LaneFloat(layer.m_vHitDistance, lane);
			hit.m_pEnvironment = layer.m_pEnvironment[lane];
			hit.m_pInstance = layer.m_pInstance[lane];
			hit.m_nUserValue = layer.m_nUserValue[lane];
			hit.m_flWeight0 = LaneFloat(layer.m_vWeight0, lane);
			hit.m_flWeight1 = LaneFloat(layer.m_vWeight1, lane);
			hits.AddToTail(hit);
		}
		if (hits.Count() > 1)
			Z_qsort_s(hits.Base(), static_cast<size_t>(hits.Count()), sizeof(RayTraceHit), CompareHitDistance, nullptr);
	}
}

void RayTraceHitCollector::ClearLayers()
{
	m_Layers.Purge();
}

void RayTraceHitCollector::ClearLaneHitList(int lane)
{
	m_LaneHits[lane].Purge();
}

void RayTraceHitCollector::ResetCounts()
{
	// RemoveAll drops the elements but keeps the storage for the next query, where Purge would
	// free it.
	m_Layers.RemoveAll();
	for (auto& hits : m_LaneHits)
		hits.RemoveAll();
}
