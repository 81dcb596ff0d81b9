// The ray-tracing environment of the editor mesh: switched on and off, rebuilt when the mesh changed, handed out to
// the world's traces, and the hit test of the mesh node's picking.
#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <mapdoclib/meshes/dravikmeshowner.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/polymeshraytracedata.h>

#include <unordered_map>

namespace
{
CPolyMeshRayTraceData& EnsureRayTraceData(CPolyMeshRayTraceData*& pData)
{
	if (!pData)
		pData = new CPolyMeshRayTraceData;
	return *pData;
}

// The trace's cull mode from the hit-test flags: both sides, back sides only, or (by default) front sides only.
int CullModeOfFlags(uint32 nFlags)
{
	if (nFlags & DRAVIK_HITTEST_BOTH_SIDES)
		return 0;
	return (nFlags & DRAVIK_HITTEST_BACK_SIDES) ? 1 : 2;
}

// Hit-test flag bits 9-10 and 13-14 become trace option bits 0-1 and 2-3.
uint32 TraceOptionsOfFlags(uint32 nFlags)
{
	return (((nFlags >> 13) << 2) & 0xF) | ((nFlags >> 9) & 3);
}
} // namespace

// The build every operation shares: the owner's deformer (unless left out) and local matrix, and the materials'
// values and build flags.
static bool BuildRayTraceData(CDravikPolyMesh& mesh, bool bDeformer = true)
{
	const IDravikMeshOwner* pOwner = mesh.GetOwnerNode();
	const CLatticeDeformer* pDeformer = pOwner && bDeformer ? pOwner->GetMeshActiveDeformer() : nullptr;
	matrix3x4_t matrix;
	SetIdentityMatrix3x4(matrix);
	if (pOwner)
		pOwner->GetMeshLocalMatrix(matrix);
	// The environment keeps 16 bits of flags per triangle; the build flags fit in them. One list per thread keeps its
	// storage from build to build.
	static thread_local CUtlVector<uint16> traceFlags;
	traceFlags.SetCount(mesh.m_MaterialBuildFlags.Count());
	for (int i = 0; i < traceFlags.Count(); ++i)
		traceFlags[i] = static_cast<uint16>(mesh.m_MaterialBuildFlags[i]);
	return EnsureRayTraceData(mesh.m_pRayTraceData)
	    .Update(&mesh, pDeformer, matrix, mesh.m_MaterialValues, traceFlags, false);
}

bool CDravikPolyMesh::EnableRayTraceData()
{
	if (m_bRayTraceDataEnabled)
		return false;
	m_bRayTraceDataEnabled = true;
	// A postponed build of an unchanged mesh is the build this update would find current; after a change (within an
	// edit that kept it) the update builds anew, as it would over the postponed one.
	if (IsProductDeferred(DEFERRED_RAYTRACE))
	{
		if (CPolyMeshRayTraceData::ComputeChangeStamp(*this) == m_nDeferredRayTraceStamp)
			return false;
		MarkProductRebuilt(DEFERRED_RAYTRACE);
	}
	return BuildRayTraceData(*this);
}

void CDravikPolyMesh::DisableRayTraceData()
{
	// A postponed build stays postponed: it was made while enabled and is built whenever it is run.
	m_bRayTraceDataEnabled = false;
}

bool CDravikPolyMesh::UpdateRayTraceData()
{
	// Within an edit that keeps the postponed refresh this build from the current state replaces the postponed one.
	if (MustRunDeferredRefresh())
		OnRunDeferredRefresh();
	if (!m_bRayTraceDataEnabled)
		return false;
	MarkProductRebuilt(DEFERRED_RAYTRACE);
	return BuildRayTraceData(*this);
}

void CDravikPolyMesh::BuildDeferredRayTraceData()
{
	BuildRayTraceData(*this, false);
}

RayTracingEnvironment* CDravikPolyMesh::GetRayTraceEnvironment(bool bUpdate)
{
	RunDeferredRefresh();
	if (bUpdate && m_bRayTraceDataEnabled)
		BuildRayTraceData(*this);
	return m_pRayTraceData ? m_pRayTraceData->GetEnvironment() : nullptr;
}

int CDravikPolyMesh::GetRayTraceFlags() const
{
	RunDeferredRefresh();
	return m_pRayTraceData ? m_pRayTraceData->GetOptions() : 0;
}

void CDravikPolyMesh::InvalidateRayTraceData()
{
	RunDeferredRefresh();
	if (m_pRayTraceData)
		m_pRayTraceData->Invalidate();
}

void CDravikPolyMesh::SetRayTraceOwner(void* pNode)
{
	EnsureRayTraceData(m_pRayTraceData).SetOwner(pNode);
}

bool CDravikPolyMesh::HitTestRays(DravikMeshHitTestQuery_t& query, void* pHitOwner)
{
	RunDeferredRefresh();
	if (GetFaceCount() == 0)
		return false;
	if (m_bRayTraceDataEnabled)
		BuildRayTraceData(*this);
	const int nRays = query.m_Rays.Count();
	if (!m_pRayTraceData || nRays == 0)
		return false;

	CUtlVector<CUtlVector<PolyMeshTraceHit_t>> hitLists;
	hitLists.SetCount(nRays);
	m_pRayTraceData->TraceRays(query.m_Rays.Base(), nRays, CullModeOfFlags(query.m_nFlags),
	                           TraceOptionsOfFlags(query.m_nFlags), hitLists.Base());
	auto faceOf = [this](const PolyMeshTraceHit_t& hit) {
		return FaceHandle_t{static_cast<uint32>(hit.m_nFace), &m_Topology.m_Faces};
	};

	if (nRays == 1)
	{
		bool bReported = false;
		for (const PolyMeshTraceHit_t& hit : hitLists[0])
		{
			const FaceHandle_t hFace = faceOf(hit);
			if (!m_Topology.IsFaceHandleValid(hFace))
				continue;
			query.ReportHit(hit.m_flFraction, pHitOwner, hFace, hit.m_vPosition, hit.m_vNormal);
			bReported = true;
		}
		return bReported;
	}

	// Several rays: the nearest hit of each face over all of them (an equal hit of a later ray does not replace it).
	CUtlVector<PolyMeshTraceHit_t> kept;
	std::unordered_map<uint32, int> keptIndexOfFace;
	for (int nRay = 0; nRay < nRays; ++nRay)
	{
		bool bKeptAny = false;
		for (const PolyMeshTraceHit_t& hit : hitLists[nRay])
		{
			if (!m_Topology.IsFaceHandleValid(faceOf(hit)))
				continue;
			const auto found = keptIndexOfFace.find(static_cast<uint32>(hit.m_nFace));
			if (found == keptIndexOfFace.end())
			{
				keptIndexOfFace.emplace(static_cast<uint32>(hit.m_nFace), kept.AddToTail(hit));
				bKeptAny = true;
			}
			else if (hit.m_flFraction < kept[found->second].m_flFraction)
			{
				kept[found->second] = hit;
				bKeptAny = true;
			}
		}
		if (bKeptAny && (query.m_nFlags & DRAVIK_HITTEST_FIRST_HIT_RAY))
			break;
	}
	for (const PolyMeshTraceHit_t& hit : kept)
		query.m_Hits.AddToTail(DravikMeshHitRecord_t{pHitOwner, hit.m_flFraction, faceOf(hit), hit.m_vPosition,
		                                             NormalizedVector(hit.m_vNormal)});
	return kept.Count() > 0;
}
