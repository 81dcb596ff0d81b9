// The document's answers to the particle library.
#include <mapdoclib/entities/particleshost.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/plat_time.h>

#include <algorithm>
#include <cmath>

// Answers a particle library's questions about a map document: ray hits, time, control point
// placement, and the scene world and view group that belong to a node. The query class traces rays
// against the world of its own document, while its answers about bounds, lighting, view, ground
// and water are fixed values that ignore the document. The host class holds no document; it goes
// from a control point binding to the binding's node and from there to that node's document, so
// one host can serve several documents.
void CParticleSystemQueryDravikMapDoc::TraceRay(const Vector& start, const Vector& end, uint32 /*mask*/,
	int32 /*collisionGroup*/, void* /*filter*/, int32 /*flags*/, ParticleTraceResult_t* result)
{
	*result = ParticleTraceResult_t();
	// The answer for a miss is written first, so both early returns below leave a complete result:
	// the ray's own end and fraction 1.
	result->m_vStart = start;
	result->m_vEnd = end;
	result->m_flFraction = 1.0f;
	CMapWorld* world = m_pDoc ? m_pDoc->GetWorld() : nullptr;
	if (!world)
		return;
	const Vector delta = end - start;
	const float length = std::sqrt(delta.LengthSqr());
	// A zero-length ray keeps a safe divisor.
	const float divisor = length > 0.0f ? length : 1.0f;
	const Vector direction = delta * (1.0f / divisor);
	WorldTraceOptions_t options;
	options.m_nExcludeMask = 0x20;
	Vector hit, normal;
	uint64 value = 0;
	if (!world->TraceLine(start, direction, length, options, hit, normal, value))
		return;
	// The fraction is measured back from the hit point: a ray from (0,0,0) to (100,0,0) that hits
	// at (25,0,0) gives 25 / 100 = 0.25. The minimum keeps rounding from pushing a hit at the very
	// end above 1.
	const float t = std::min(1.0f, std::sqrt((hit - start).LengthSqr()) / divisor);
	// Rebuilt from the clamped fraction rather than copied from the hit, so the end point and
	// m_flFraction agree.
	result->m_vEnd = start + delta * t;
	result->m_vNormal = normal;
	result->m_flFraction = t;
}

float32 CParticleSystemQueryDravikMapDoc::GetPlatformTime()
{
	return float(Plat_FloatTime());
}

int32 CParticleSystemQueryDravikMapDoc::RunCallbackNow(int32 a, int32 b,
	const std::function<int32(int32, int32)>& callback)
{
	// The callback runs on the calling thread and is finished on return, so it may capture the
	// caller's locals. Invoking an empty std::function would throw, hence the 0.
	return callback ? callback(a, b) : 0;
}

// Places a control point from the world transform of the bound node, reached along the binding's
// path. On false, *out is left untouched.
bool CParticlesLibHost_MapDocLib::GetControlPointTransform(const ParticleControlPointRecord_t& record,
	ParticleControlPointTransform_t* out) const
{
	switch (record.m_nAttachType)
	{
	case PATTACH_CUSTOMORIGIN_FOLLOW:
	case PATTACH_EYES_FOLLOW:
	case PATTACH_MAIN_VIEW:
	case PATTACH_WATERWAKE:
		return false;
	default:
		break;
	}
	const ParticleControlPointBinding_t* binding = record.m_pBinding;
	if (!binding || !binding->m_pPath || !binding->m_pNode)
		return false;
	// The render context keeps no root transform of its own: the identity.
	matrix3x4_t m;
	ComputeNodeWorldTransform(binding->m_pNode, *binding->m_pPath, m);
	// For these two types only the offset's translation counts, added along world axes. A node at
	// (10,0,0) with yaw 90 and offset (5,0,0) gives (15,0,0); the branch below would give
	// (10,5,0).
	if (record.m_nAttachType == PATTACH_POINT || record.m_nAttachType == PATTACH_POINT_FOLLOW)
	{
		// The offset's translation, not turned with the entity.
		out->m_vPosition = m.GetOrigin() + record.m_Offset.GetOrigin();
	}
	else
	{
		// The offset is applied in the node's space, so the axes read from m below include its
		// rotation as well.
		ConcatMatrices3x4(m, record.m_Offset, m);
		out->m_vPosition = m.GetOrigin();
	}
	out->m_vAxes[0] = m.GetColumn(0);
	out->m_vAxes[1] = m.GetColumn(1);
	out->m_vAxes[2] = m.GetColumn(2);
	return true;
}

CParticleSystemQueryDravikMapDoc* CParticlesLibHost_MapDocLib::GetParticleSystemQuery(
	const ParticleControlPointBinding_t* binding)
{
	CMapDoc* doc = binding && binding->m_pNode ? binding->m_pNode->GetMapDoc() : nullptr;
	MapDocEntityServices_t* services = GetMapDocEntityServices(doc);
	return services ? services->m_pParticleQuery : nullptr;
}

void* CParticlesLibHost_MapDocLib::GetParticleViewGroup(const ParticleControlPointBinding_t* binding)
{
	const CMapDoc* doc = binding && binding->m_pNode ? binding->m_pNode->GetMapDoc() : nullptr;
	return GetMapDocParticleViewGroup(doc);
}

void* CParticlesLibHost_MapDocLib::GetSceneWorld(const ParticleControlPointBinding_t* binding)
{
	const CMapDoc* doc = binding && binding->m_pNode ? binding->m_pNode->GetMapDoc() : nullptr;
	return doc ? doc->GetToolSceneWorld() : nullptr;
}

bool CParticlesLibHost_MapDocLib::GetApplicationFlag()
{
	return g_pApplication && g_pApplication->IsInToolsMode();
}

// Neutral answers of the query ------------------------------------------------------------------------------------------

void CParticleSystemQueryDravikMapDoc::GetRandomPointsOnControllingObject(int32 count, Vector* points, int32* ids)
{
	// Either array may be null and is then skipped, and a count of zero or less writes nothing.
	for (int32 i = 0; i < count; ++i)
	{
		if (points)
			points[i] = Vector(0.0f, 0.0f, 0.0f);
		if (ids)
			ids[i] = 0;
	}
}

void CParticleSystemQueryDravikMapDoc::GetControllingObjectBounds(Vector* mins, Vector* maxs)
{
	*mins = Vector(0.0f, 0.0f, 0.0f);
	*maxs = Vector(0.0f, 0.0f, 0.0f);
}

void CParticleSystemQueryDravikMapDoc::GetLightingAtPoint(ParticleLightingRecord_t* out)
{
	// The end of std::fill is exclusive: values 0 to 11 become 0 and 16 to 19 become 1, while 12
	// to 15 keep what the caller had there.
	std::fill(out->m_flValues, out->m_flValues + 12, 0.0f);
	std::fill(out->m_flValues + 16, out->m_flValues + 20, 1.0f);
}

void CParticleSystemQueryDravikMapDoc::GetViewSetup(Vector* origin, Vector* forward, ParticleQueryTransform_t* transform)
{
	// Borrowed only to zero two vectors, so forward is a zero vector and not a unit direction. A
	// change to the bounds answer would change this one too.
	GetControllingObjectBounds(origin, forward);
	*transform = ParticleQueryTransform_t();
}

bool CParticleSystemQueryDravikMapDoc::IsPointUnderWater(const Vector& point, float32* depth)
{
	*depth = 0.0f;
	// The water level is the plane z = 0, matching GetWaterSurfacePoints. A point exactly on the
	// plane is not under water, and the depth is 0 even for points below it.
	return point.z < 0.0f;
}

namespace
{
// Each record holds four points as separate x, y and z arrays; all four are set to (0, 0, z). The
// result is true even for null records or a zero count.
bool FillFourPointRecords(int32 count, ParticleQueryFourPoints_t* records, float z)
{
	for (int32 i = 0; records && i < count; ++i)
	{
		std::fill(records[i].m_x, records[i].m_x + 4, 0.0f);
		std::fill(records[i].m_y, records[i].m_y + 4, 0.0f);
		std::fill(records[i].m_z, records[i].m_z + 4, z);
	}
	return true;
}
} // namespace

bool CParticleSystemQueryDravikMapDoc::GetGroundPoints(int32 count, ParticleQueryFourPoints_t* records)
{
	return FillFourPointRecords(count, records, -800.0f);
}

bool CParticleSystemQueryDravikMapDoc::GetWaterSurfacePoints(int32 count, ParticleQueryFourPoints_t* records)
{
	return FillFourPointRecords(count, records, 0.0f);
}
