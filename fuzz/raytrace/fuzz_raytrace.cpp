// An environment filled with arbitrary triangles (any float bits: not-a-number, infinities, huge, degenerate) and
// instances of it, built, then traced for the nearest hit, for every hit and in segment batches. Hits must name
// triangles that survived the build and carry finite distances; every-hit lists must be sorted and name each
// (instance, triangle) once.
#include <raytrace/raytrace.h>

#include <plinth0/threadpool.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace
{
struct Reader
{
	const uint8_t* p;
	size_t n;

	bool Has(size_t k) const { return n >= k; }
	uint8_t Byte()
	{
		if (!n)
			return 0;
		--n;
		return *p++;
	}
	float Float()
	{
		float f = 0.0f;
		if (n >= 4)
		{
			std::memcpy(&f, p, 4);
			p += 4;
			n -= 4;
		}
		return f;
	}
	// Mostly small coordinates so that rays meet triangles; sometimes raw bits.
	float Coord()
	{
		const uint8_t kind = Byte();
		if (kind < 200)
			return static_cast<float>(static_cast<int>(kind % 21) - 10) + static_cast<float>(Byte()) / 256.0f;
		return Float();
	}
	Vector Vec() { return Vector(Coord(), Coord(), Coord()); }
};

void Check(bool ok)
{
	if (!ok)
		std::abort();
}

// Direct hits lie strictly ahead; an instance hit is measured back in world space, where a flattening transform may
// bring it to the origin (distance 0) but never makes it negative or not a number.
void CheckHit(const RayTracingEnvironment* env, int index, float distance, bool throughInstance)
{
	Check(env != nullptr);
	Check(index >= 0 && index < env->GetTriangleCount());
	Check(!std::isnan(distance) && (throughInstance ? distance >= 0.0f : distance > 0.0f));
	const Vector n = env->GetTriangle(index).m_Data.m_Intersect.m_vNormal;
	Check(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
}

void CheckResult(const RayTraceResult4& r)
{
	for (int l = 0; l < 4; ++l)
	{
		if (r.m_nHitIndex[l] != -1)
			CheckHit(r.m_pEnvironment[l], r.m_nHitIndex[l], reinterpret_cast<const float*>(&r.m_vHitDistance)[l],
					 r.m_pInstance[l] != nullptr);
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static IThreadPool* pool = CreateThreadPool(2);
	Reader in{data, size};
	const uint8_t options = in.Byte();
	SetRayTraceLanes((options & 1) ? RAYTRACE_LANES_SCALAR : RAYTRACE_LANES_SSE2);

	RayTracingEnvironment mesh;
	mesh.SetBuildThreadPool(pool);
	if (options & 2)
		mesh.m_nFlags |= RTE_FLAG_LARGE_LEAVES;
	if (options & 4)
		mesh.m_nFlags |= RTE_FLAG_STORE_VERTEX_POSITIONS;
	const int triangles = in.Byte() % 64 + ((options & 8) ? 200 : 0);
	for (int i = 0; i < triangles && in.Has(9); ++i)
		mesh.AddTriangle(i, in.Vec(), in.Vec(), in.Vec(), Vector(), static_cast<uint16>(in.Byte() & 0x2), i);
	mesh.SetupAccelerationStructure();
	for (int i = 0; i < mesh.GetTriangleCount(); ++i)
	{
		const TriangleIntersectData_t& t = mesh.GetTriangle(i).m_Data.m_Intersect;
		for (float e : t.m_ProjectedEdgeEquations)
			Check(!std::isnan(e));
	}

	RayTracingEnvironment world;
	world.SetBuildThreadPool(pool);
	const int instances = in.Byte() % 4;
	for (int i = 0; i < instances; ++i)
	{
		matrix3x4_t m;
		SetIdentityMatrix3x4(m);
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
			{
				// Transforms stay finite and moderate; the triangles carry the arbitrary values.
				const float f = in.Coord();
				if ((in.Byte() & 1) && std::isfinite(f) && std::fabs(f) < 1e6f)
					m[r][c] = f;
			}
		}
		world.AddInstance(&mesh, m, static_cast<uint64>(i));
	}
	const bool useWorld = instances > 0;
	if (useWorld)
	{
		// Placing the world in itself or in the mesh it holds would close a loop: refused, nothing changes.
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		Check(world.AddInstance(&world, identity) == nullptr);
		Check(mesh.AddInstance(&world, identity) == nullptr);
		Check(world.GetInstanceCount() == instances && mesh.GetInstanceCount() == 0);
		world.UpdateAccelerationStructures();
	}
	const RayTracingEnvironment& target = useWorld ? world : mesh;

	const fltx4 tmin = _mm_set1_ps(0.0f), tmax = _mm_set1_ps((options & 16) ? 1e6f : 25.0f);
	RayTraceHitCollector collector;
	RayTraceSegmentBatch batch;
	batch.m_nCullMode = (options >> 5) & 3;
	RayTraceHit segmentHits[16];
	int segments = 0;
	while (in.Has(24))
	{
		RayPacket4 packet;
		for (int l = 0; l < 4; ++l)
		{
			const Vector o = in.Vec();
			Vector d = in.Vec();
			const float len = std::sqrt(d.LengthSqr());
			if (len > 0.0f && std::isfinite(len))
				d *= 1.0f / len;
			for (int a = 0; a < 3; ++a)
			{
				reinterpret_cast<float*>(&packet.m_vOrigin[a])[l] = o[a];
				reinterpret_cast<float*>(&packet.m_vDirection[a])[l] = d[a];
			}
			if (segments < 16)
				target.AddSegment(batch, o, o + d * 20.0f, &segmentHits[segments++]);
		}
		const int cull = in.Byte() % 4;
		RayTraceResult4 result;
		target.TraceRayPacket(packet, &tmin, &tmax, result, nullptr, cull);
		CheckResult(result);

		collector.ResetCounts();
		target.TraceRayPacketAllHits(packet, &tmin, &tmax, collector, nullptr, cull);
		collector.BuildLaneHitLists();
		for (int l = 0; l < 4; ++l)
		{
			std::set<std::pair<const void*, int>> seen;
			float last = -1.0f;
			for (const RayTraceHit& h : collector.m_LaneHits[l])
			{
				CheckHit(h.m_pEnvironment, h.m_nHitIndex, h.m_flHitDistance, h.m_pInstance != nullptr);
				Check(h.m_flHitDistance >= last);
				last = h.m_flHitDistance;
				Check(seen.insert({h.m_pInstance, h.m_nHitIndex}).second);
			}
		}
	}
	target.Flush(batch);
	for (int i = 0; i < segments; ++i)
	{
		if (segmentHits[i].m_nHitIndex != -1)
			CheckHit(segmentHits[i].m_pEnvironment, segmentHits[i].m_nHitIndex, segmentHits[i].m_flHitDistance,
					 segmentHits[i].m_pInstance != nullptr);
	}
	return 0;
}
