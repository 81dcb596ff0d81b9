// Segments fed one at a time, sorted by direction octant and traced four to a packet.
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cmath>

// Collects segments into one four-lane packet per direction octant and writes each nearest hit
// through the caller's output pointer. AddSegment fills the next lane, and the fourth segment of
// an octant traces that packet at once. Flush pads and traces what is left, so outputs must stay
// alive until then and may be unwritten before it. The plain and query overloads share the same
// code and differ only in the query pointer they pass.
float RayTraceSegmentLength(const Vector& d)
{
	const float length = std::sqrt(d.LengthSqr());
	if (!std::isinf(length))
		return length;
	// The squared length can overflow though the length fits: 3e19 squares to 9e38, past the float
	// range. Dividing by the largest component first gives a unit of (1, 0, 0) and a length of
	// 3e19. A NaN length has already returned above.
	const float largest = std::max(std::fabs(d.x), std::max(std::fabs(d.y), std::fabs(d.z)));
	if (!std::isfinite(largest))
		return length;
	const Vector unit(d.x / largest, d.y / largest, d.z / largest); // 1 / largest may be denormal
	return largest * std::sqrt(unit.LengthSqr());
}

namespace
{
inline float* LanesOf(fltx4& v) { return reinterpret_cast<float*>(&v); }

// Tests sign bits rather than comparing with zero, so -0.0 counts as negative: (1, -0.0, 0) gives
// octant 2.
int DirectionOctant(const Vector& d)
{
	return (std::signbit(d.x) ? 1 : 0) | (std::signbit(d.y) ? 2 : 0) | (std::signbit(d.z) ? 4 : 0);
}
} // namespace

void RayTracingEnvironment::AddSegmentImpl(RayTraceSegmentBatch& batch, const Vector& start, const Vector& end,
										   RayTraceHit* output, const RayTraceEnvironmentQuery* query) const
{
	const Vector d = end - start;
	const int o = DirectionOctant(d);
	const int lane = batch.m_nCount[o];
	RayPacket4& packet = batch.m_Packets[o];
	for (int a = 0; a < 3; ++a)
	{
		LanesOf(packet.m_vOrigin[a])[lane] = start[a];
		LanesOf(packet.m_vDirection[a])[lane] = d[a];
	}
	batch.m_pOutput[o][lane] = output;
	// The count stays between 0 and 3 between calls; the flush sets it back to 0.
	if (lane == 3)
		FlushOctantImpl(batch, o, query);
	else
		++batch.m_nCount[o];
}

// Traces all four lanes without consulting the count, so each must already hold a ray and an
// output pointer. Cull mode and query are read here, and so apply to segments added earlier too.
void RayTracingEnvironment::FlushOctantImpl(RayTraceSegmentBatch& batch, int o,
											const RayTraceEnvironmentQuery* query) const
{
	RayPacket4& packet = batch.m_Packets[o];
	fltx4 tmin = _mm_setzero_ps(), tmax;
	float length[4];
	for (int l = 0; l < 4; ++l)
	{
		const Vector d(LanesOf(packet.m_vDirection[0])[l], LanesOf(packet.m_vDirection[1])[l],
					   LanesOf(packet.m_vDirection[2])[l]);
		length[l] = RayTraceSegmentLength(d);
		// A zero-length segment keeps its zero direction.
		const float divisor = length[l] == 0.0f ? 1.1920929e-07f : length[l];
		for (int a = 0; a < 3; ++a)
			LanesOf(packet.m_vDirection[a])[l] = d[a] / divisor;
		LanesOf(tmax)[l] = length[l];
	}
	RayTraceResult4 result;
	TraceOctantPacket(packet, tmin, tmax, o, result, batch.m_nCullMode, query);
	TraceInstancePacket(packet, &tmin, &tmax, result, batch.m_nCullMode, query);
	for (int l = 0; l < 4; ++l)
	{
		RayTraceHit& out = *batch.m_pOutput[o][l];
		out.m_vNormal = Vector(LanesOf(result.m_vNormalX)[l], LanesOf(result.m_vNormalY)[l],
							   LanesOf(result.m_vNormalZ)[l]);
		out.m_nHitIndex = result.m_nHitIndex[l];
		out.m_flHitDistance = LanesOf(result.m_vHitDistance)[l];
		out.m_pEnvironment = result.m_pEnvironment[l];
		out.m_pInstance = result.m_pInstance[l];
		out.m_nUserValue = result.m_nUserValue[l];
		out.m_flWeight0 = LanesOf(result.m_vWeight0)[l];
		out.m_flWeight1 = LanesOf(result.m_vWeight1)[l];
		// The kernels report hits in any visited leaf; a segment ends at its length.
		if (out.m_nHitIndex != -1 && length[l] < out.m_flHitDistance)
		{
			// With a length of 3 and a hit at 5, the segment becomes a miss at distance 0. The
			// other fields keep what the trace reported.
			out.m_nHitIndex = -1;
			out.m_flHitDistance = 0.0f;
		}
	}
	batch.m_nCount[o] = 0;
}

void RayTracingEnvironment::AddSegment(RayTraceSegmentBatch& batch, const Vector& start, const Vector& end,
									   RayTraceHit* output) const
{
	AddSegmentImpl(batch, start, end, output, nullptr);
}

void RayTracingEnvironment::AddSegment(RayTraceQuerySegmentBatch& batch, const Vector& start, const Vector& end,
									   RayTraceHit* output) const
{
	AddSegmentImpl(batch, start, end, output, &batch.m_Query);
}

void RayTracingEnvironment::FlushOctant(RayTraceSegmentBatch& batch, int octant) const
{
	FlushOctantImpl(batch, octant, nullptr);
}

void RayTracingEnvironment::FlushOctant(RayTraceQuerySegmentBatch& batch, int octant) const
{
	FlushOctantImpl(batch, octant, &batch.m_Query);
}

namespace
{
template <class Batch, class FlushFn>
void FlushAll(Batch& batch, FlushFn flushOctant)
{
	for (int o = 0; o < 8; ++o)
	{
		const int n = batch.m_nCount[o];
		// An empty octant has no lane 0 to copy from.
		if (n <= 0)
			continue;
		RayPacket4& packet = batch.m_Packets[o];
		for (int l = n; l < 4; ++l)
		{
			for (int a = 0; a < 3; ++a)
			{
				LanesOf(packet.m_vOrigin[a])[l] = LanesOf(packet.m_vOrigin[a])[0];
				LanesOf(packet.m_vDirection[a])[l] = LanesOf(packet.m_vDirection[a])[0];
			}
			// Padding lanes repeat lane 0's ray, so sharing its output just rewrites the same
			// result. With two segments waiting, lanes 2 and 3 are copies.
			batch.m_pOutput[o][l] = batch.m_pOutput[o][0];
		}
		flushOctant(o);
	}
}
} // namespace

void RayTracingEnvironment::Flush(RayTraceSegmentBatch& batch) const
{
	FlushAll(batch, [&](int o) { FlushOctantImpl(batch, o, nullptr); });
}

void RayTracingEnvironment::Flush(RayTraceQuerySegmentBatch& batch) const
{
	FlushAll(batch, [&](int o) { FlushOctantImpl(batch, o, &batch.m_Query); });
}
