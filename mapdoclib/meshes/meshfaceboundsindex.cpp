// The face-bounds index of a mesh and the cached build-face sets that let a culling gather skip the walk over every
// face record. Both are rebuilt lazily when the mesh's change stamp moves or the mesh drops them.
#include "meshfaceboundsindex.h"
#include "threadscratchlease.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshfacetriangles.h>
#include <meshutils/polygonmeshtriangulate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int LEAF_FACES = 16;
// Buildable masks kept per mesh: a gather's mask comes from two flag bits, so a handful covers every caller.
constexpr size_t MAX_BUILD_FACE_SETS = 4;
// Relative slack of the candidate test against the rounding of the exact per-point test in single precision.
constexpr double CANDIDATE_MARGIN = 1e-5;

struct FaceBox_t
{
	float m_flMins[3];
	float m_flMaxs[3];
	float m_flCentre[3];
	int32 m_nRecord;
};

void GrowFaceBox(void* pUser, const Vector& p)
{
	// A point with a NaN turns every transformed coordinate into NaN, which the exact test never counts.
	if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
		return;
	FaceBox_t& box = *static_cast<FaceBox_t*>(pUser);
	for (int k = 0; k < 3; ++k)
	{
		box.m_flMins[k] = std::min(box.m_flMins[k], p[k]);
		box.m_flMaxs[k] = std::max(box.m_flMaxs[k], p[k]);
	}
}

// False only when the box, carried by the transform, certainly lies apart from the query box. Computed in double
// so that no centre overflows; a NaN anywhere (infinite bounds) keeps the box.
bool MayMeetQuery(const float* pMins, const float* pMaxs, const double (*T)[4], const double* pQueryMins,
	const double* pQueryMaxs)
{
	double c[3], e[3];
	for (int j = 0; j < 3; ++j)
	{
		c[j] = 0.5 * double(pMins[j]) + 0.5 * double(pMaxs[j]);
		e[j] = 0.5 * double(pMaxs[j]) - 0.5 * double(pMins[j]);
	}
	for (int k = 0; k < 3; ++k)
	{
		double centre = T[k][3], extent = 0.0, magnitude = std::fabs(T[k][3]);
		for (int j = 0; j < 3; ++j)
		{
			centre += T[k][j] * c[j];
			extent += std::fabs(T[k][j]) * e[j];
			magnitude += std::fabs(T[k][j]) * (std::fabs(c[j]) + e[j]);
		}
		const double margin = CANDIDATE_MARGIN * magnitude + 1e-30;
		if (centre - extent > pQueryMaxs[k] + margin || centre + extent < pQueryMins[k] - margin)
			return false;
	}
	return true;
}
// For a transform that scales and moves each axis on its own (bAxisAligned), the own-space interval per axis that a
// box must reach to be kept: the query carried back, widened by the margin MayMeetQuery allows for the largest
// coordinate of the mesh's bounds, so that no box it keeps is dropped. False where that does not hold (then
// MayMeetQuery decides).
bool OwnSpaceQuery(bool bAxisAligned, const double (*T)[4], const float* pMeshMins, const float* pMeshMaxs,
	const double* pQueryMins, const double* pQueryMaxs, double* pLow, double* pHigh)
{
	if (!bAxisAligned)
		return false;
	for (int k = 0; k < 3; ++k)
	{
		if (!std::isfinite(pMeshMins[k]) || !std::isfinite(pMeshMaxs[k]) || std::isnan(pQueryMins[k]) ||
			std::isnan(pQueryMaxs[k]))
			return false;
	}
	for (int k = 0; k < 3; ++k)
	{
		const double s = T[k][k], t = T[k][3];
		const double magnitude =
			std::fabs(t) + std::fabs(s) * std::max(std::fabs(double(pMeshMins[k])), std::fabs(double(pMeshMaxs[k])));
		const double margin = CANDIDATE_MARGIN * magnitude + 1e-30;
		// Bounds on s * x, then on x; the divisions round far inside the margin.
		const double low = pQueryMins[k] - margin - t, high = pQueryMaxs[k] + margin - t;
		if (s > 0.0)
		{
			pLow[k] = low / s;
			pHigh[k] = high / s;
		}
		else if (s < 0.0)
		{
			pLow[k] = high / s;
			pHigh[k] = low / s;
		}
		else
		{
			// Every point lands on t: all boxes or none.
			const bool bAll = low <= 0.0 && 0.0 <= high;
			pLow[k] = bAll ? -HUGE_VAL : HUGE_VAL;
			pHigh[k] = bAll ? HUGE_VAL : -HUGE_VAL;
		}
	}
	return true;
}
} // namespace

// --- Change stamp ------------------------------------------------------------------------------------------------

MeshFaceBoundsStamp_t MeshFaceBoundsStamp_t::Of(const CPolygonMesh& mesh)
{
	MeshFaceBoundsStamp_t stamp;
	int n = 0;
	stamp.m_nValues[n++] = mesh.GetTopologyVersion();
	stamp.m_nValues[n++] = mesh.GetMaterialCounter();
	stamp.m_nValues[n++] = mesh.GetSettingsCounter();
	for (const CPolygonMeshComponentData* pData : {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		stamp.m_nValues[n++] = uint64(pData->GetElementCount());
		stamp.m_nValues[n++] = uint64(pData->GetStreamTable().m_nRevision);
		for (int i = 0; i < 4; ++i)
			stamp.m_nValues[n++] = pData->GetChangeCounter(i);
	}
	return stamp;
}

bool MeshFaceBoundsStamp_t::operator==(const MeshFaceBoundsStamp_t& other) const
{
	return std::memcmp(m_nValues, other.m_nValues, sizeof(m_nValues)) == 0;
}

// --- The index ---------------------------------------------------------------------------------------------------

void CMeshFaceBoundsIndex::Build(const CDravikPolyMesh& mesh)
{
	m_Stamp = MeshFaceBoundsStamp_t::Of(mesh);
	m_Nodes.RemoveAll();
	m_Leaves.RemoveAll();

	const CPolygonMeshComponentData& faceData = mesh.m_FaceData;
	const int nRecords = faceData.GetElementCount();
	CUtlVector<FaceBox_t> boxes;
	boxes.EnsureCapacity(nRecords);
	for (int r = 0; r < nRecords; ++r)
	{
		const FaceHandle_t hFace = faceData.m_Owners[r];
		if (!mesh.m_Topology.IsFaceHandleValid(hFace))
			continue;
		FaceBox_t box{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f},
			{0.0f, 0.0f, 0.0f}, r};
		mesh.VisitFaceBoundsPoints(hFace, GrowFaceBox, &box);
		// A face without a point is never touched.
		if (box.m_flMins[0] > box.m_flMaxs[0])
			continue;
		// Bounds from -inf to +inf have no centre; any value keeps the median split's ordering strict.
		for (int k = 0; k < 3; ++k)
		{
			const float flCentre = 0.5f * box.m_flMins[k] + 0.5f * box.m_flMaxs[k];
			box.m_flCentre[k] = std::isnan(flCentre) ? 0.0f : flCentre;
		}
		boxes.AddToTail(box);
	}
	if (boxes.IsEmpty())
		return;

	// Median splits along the widest spread of the centres; a work list in place of recursion. Nodes are laid out
	// in walk order, each first child right after its parent, so that a search reads down the tree along the memory.
	struct Pending_t
	{
		int m_nRightOf; // the parent whose second child this is, or -1
		int m_nFirst;
		int m_nCount;
	};
	CUtlVector<Pending_t> pending;
	m_Nodes.EnsureCapacity(2 * (boxes.Count() / LEAF_FACES + 1));
	pending.AddToTail(Pending_t{-1, 0, boxes.Count()});
	while (!pending.IsEmpty())
	{
		const Pending_t work = pending.Tail();
		pending.RemoveMultipleFromTail(1);
		const int nNode = m_Nodes.AddToTail();
		if (work.m_nRightOf >= 0)
			m_Nodes[work.m_nRightOf].m_nFirst = nNode;
		float mins[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
		float maxs[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
		float cmins[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
		float cmaxs[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
		for (int i = work.m_nFirst; i < work.m_nFirst + work.m_nCount; ++i)
		{
			const FaceBox_t& box = boxes[i];
			for (int k = 0; k < 3; ++k)
			{
				mins[k] = std::min(mins[k], box.m_flMins[k]);
				maxs[k] = std::max(maxs[k], box.m_flMaxs[k]);
				cmins[k] = std::min(cmins[k], box.m_flCentre[k]);
				cmaxs[k] = std::max(cmaxs[k], box.m_flCentre[k]);
			}
		}
		Node_t& node = m_Nodes[nNode];
		for (int k = 0; k < 3; ++k)
		{
			node.m_flMins[k] = mins[k];
			node.m_flMaxs[k] = maxs[k];
		}
		if (work.m_nCount <= LEAF_FACES)
		{
			node.m_nFirst = m_Leaves.Count();
			node.m_nCount = work.m_nCount;
			for (int i = work.m_nFirst; i < work.m_nFirst + work.m_nCount; ++i)
			{
				const FaceBox_t& box = boxes[i];
				m_Leaves.AddToTail(LeafEntry_t{{box.m_flMins[0], box.m_flMins[1], box.m_flMins[2]},
					{box.m_flMaxs[0], box.m_flMaxs[1], box.m_flMaxs[2]}, box.m_nRecord});
			}
			continue;
		}
		int axis = 0;
		for (int k = 1; k < 3; ++k)
		{
			if (cmaxs[k] - cmins[k] > cmaxs[axis] - cmins[axis])
				axis = k;
		}
		const int nHalf = work.m_nCount / 2;
		FaceBox_t* pFirst = boxes.Base() + work.m_nFirst;
		std::nth_element(pFirst, pFirst + nHalf, pFirst + work.m_nCount,
			[axis](const FaceBox_t& a, const FaceBox_t& b) { return a.m_flCentre[axis] < b.m_flCentre[axis]; });
		node.m_nFirst = -1; // set when the second child is laid out
		node.m_nCount = 0;
		pending.AddToTail(Pending_t{nNode, work.m_nFirst + nHalf, work.m_nCount - nHalf});
		pending.AddToTail(Pending_t{-1, work.m_nFirst, nHalf});
	}
}

FaceBoxJudge_t::FaceBoxJudge_t(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform)
	: m_vMins(mins), m_vMaxs(maxs), m_Transform(transform), m_bAxisAligned(true), m_flScale{}, m_flOffset{}
{
	for (int k = 0; k < 3; ++k)
	{
		for (int j = 0; j < 4; ++j)
			m_bAxisAligned = m_bAxisAligned && std::isfinite(transform[k][j]) && (j == k || j == 3 || transform[k][j] == 0.0f);
		m_flScale[k] = transform[k][k];
		m_flOffset[k] = transform[k][3];
	}
}

namespace
{
// FindFacesInBox's verdict on a face from the own-space bounds of its points.
EFaceBoxVerdict JudgeBounds(const float* pMins, const float* pMaxs, const FaceBoxJudge_t& judge)
{
	if (!judge.m_bAxisAligned)
		return FACEBOX_UNDECIDED;
	for (int k = 0; k < 3; ++k)
	{
		// Only finite points leave every carried coordinate a number, as the exact test sees them.
		if (!std::isfinite(pMins[k]) || !std::isfinite(pMaxs[k]))
			return FACEBOX_UNDECIDED;
	}
	bool bOverlapsInside = true, bAllInside = true, bApart = false;
	for (int k = 0; k < 3; ++k)
	{
		// Under such a transform a carried coordinate is the product and sum with exact zeros for the other two, so
		// its value is the scale times the coordinate, rounded, plus the offset, rounded (the build never contracts
		// the two into one step), and it never turns back as the coordinate grows: the carried bounds are the least
		// and greatest carried coordinate, which the points that made the bounds reach bit for bit.
		const float a = judge.m_flScale[k] * pMins[k] + judge.m_flOffset[k];
		const float b = judge.m_flScale[k] * pMaxs[k] + judge.m_flOffset[k];
		const float flLow = std::min(a, b), flHigh = std::max(a, b);
		// The exact test grows its bounds from the largest finite float and its negative.
		const float flFaceMin = flLow < 3.4028235e38f ? flLow : 3.4028235e38f;
		const float flFaceMax = flHigh > -3.4028235e38f ? flHigh : -3.4028235e38f;
		bOverlapsInside = bOverlapsInside && judge.m_vMins[k] < flFaceMax && flFaceMin < judge.m_vMaxs[k];
		bAllInside = bAllInside && judge.m_vMins[k] <= flLow && flHigh <= judge.m_vMaxs[k];
		bApart = bApart || flHigh < judge.m_vMins[k] || flLow > judge.m_vMaxs[k];
	}
	if (bOverlapsInside || bAllInside)
		return FACEBOX_TOUCHED;
	// No point inside the box and no overlap of the inside: apart. Else a point on the boundary may still touch.
	return bApart ? FACEBOX_APART : FACEBOX_UNDECIDED;
}
} // namespace

void CMeshFaceBoundsIndex::FindRecords(const FaceBoxJudge_t& judge, CUtlVector<JudgedRecord_t>& outRecords) const
{
	outRecords.RemoveAll();
	if (m_Nodes.IsEmpty())
		return;
	double T[3][4];
	for (int k = 0; k < 3; ++k)
	{
		for (int j = 0; j < 4; ++j)
			T[k][j] = double(judge.m_Transform[k][j]);
	}
	// A carried coordinate past the largest float becomes infinite in the exact test, where it meets an infinite
	// side of the box; the doubles here never overflow, so such a side stands at the largest float.
	const auto side = [](float v) { return std::clamp(double(v), -3.4028234663852886e38, 3.4028234663852886e38); };
	const double queryMins[3] = {side(judge.m_vMins.x), side(judge.m_vMins.y), side(judge.m_vMins.z)};
	const double queryMaxs[3] = {side(judge.m_vMaxs.x), side(judge.m_vMaxs.y), side(judge.m_vMaxs.z)};
	double ownLow[3], ownHigh[3];
	const bool bOwnSpace = OwnSpaceQuery(judge.m_bAxisAligned, T, m_Nodes[0].m_flMins, m_Nodes[0].m_flMaxs, queryMins, queryMaxs, ownLow, ownHigh);
	const auto mayMeet = [&](const float* pMins, const float* pMaxs) {
		if (!bOwnSpace)
			return MayMeetQuery(pMins, pMaxs, T, queryMins, queryMaxs);
		for (int k = 0; k < 3; ++k)
		{
			if (double(pMins[k]) > ownHigh[k] || double(pMaxs[k]) < ownLow[k])
				return false;
		}
		return true;
	};

	// Median splits keep the depth near log2 of the face count, far below the stack's size.
	int stack[128];
	int nDepth = 0;
	stack[nDepth++] = 0;
	while (nDepth > 0)
	{
		const Node_t& node = m_Nodes[stack[--nDepth]];
		if (!mayMeet(node.m_flMins, node.m_flMaxs))
			continue;
		if (node.m_nCount > 0)
		{
			for (int i = node.m_nFirst; i < node.m_nFirst + node.m_nCount; ++i)
			{
				const LeafEntry_t& entry = m_Leaves[i];
				// Where the bounds cannot decide, the search drops what it can before the walk over the points.
				const EFaceBoxVerdict verdict = JudgeBounds(entry.m_flMins, entry.m_flMaxs, judge);
				if (verdict == FACEBOX_UNDECIDED && !bOwnSpace && !mayMeet(entry.m_flMins, entry.m_flMaxs))
					continue;
				if (verdict != FACEBOX_APART)
					outRecords.AddToTail(JudgedRecord_t{entry.m_nRecord, verdict});
			}
		}
		else if (nDepth + 2 <= int(sizeof(stack) / sizeof(stack[0])))
		{
			stack[nDepth++] = node.m_nFirst;
			stack[nDepth++] = int(&node - m_Nodes.Base()) + 1;
		}
	}
	std::sort(outRecords.begin(), outRecords.end(),
		[](const JudgedRecord_t& a, const JudgedRecord_t& b) { return a.m_nRecord < b.m_nRecord; });
}

// --- The per-mesh holder -----------------------------------------------------------------------------------------

void CMeshFaceBoundsCache::Invalidate()
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	m_pIndex.reset();
	DropIndexProductsLocked();
}

void CMeshFaceBoundsCache::DropIndexProductsLocked()
{
	m_BuildFaceSets.clear();
	m_pTriangles.reset();
	m_bTrianglesTried = false;
	m_nGathersOfIndex = 0;
}

std::shared_ptr<const CMeshFaceBoundsIndex> CMeshFaceBoundsCache::GetIndexLocked(const CDravikPolyMesh& mesh)
{
	if (m_pIndex && m_pIndex->GetStamp() == MeshFaceBoundsStamp_t::Of(mesh))
		return m_pIndex;
	auto pIndex = std::make_shared<CMeshFaceBoundsIndex>();
	pIndex->Build(mesh);
	++m_nBuildCount;
	m_pIndex = pIndex;
	// The sets and the store belong to the mesh state the old index was made from.
	DropIndexProductsLocked();
	return m_pIndex;
}

std::shared_ptr<const CMeshFaceBoundsIndex> CMeshFaceBoundsCache::GetIndex(const CDravikPolyMesh& mesh)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return GetIndexLocked(mesh);
}

MeshGatherData_t CMeshFaceBoundsCache::GetGatherData(const CDravikPolyMesh& mesh, const uint8* pMaterialMask)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	MeshGatherData_t data;
	data.m_pIndex = GetIndexLocked(mesh); // clears the sets and the store when the mesh moved on
	data.m_pBuildFaceSet = GetBuildFaceSetLocked(mesh, pMaterialMask);
	if (!m_bTrianglesTried && ++m_nGathersOfIndex > MESH_GATHERS_BEFORE_TRIANGLE_STORE)
	{
		m_bTrianglesTried = true;
		auto pTriangles = std::make_shared<CPolygonMeshFaceTriangles>();
		if (pTriangles->Build(mesh))
			m_pTriangles = pTriangles;
	}
	data.m_pTriangles = m_pTriangles;
	return data;
}

std::shared_ptr<const MeshBuildFaceSet_t> CMeshFaceBoundsCache::GetBuildFaceSetLocked(const CDravikPolyMesh& mesh,
	const uint8* pMaterialMask)
{
	const int nMaterials = mesh.GetMaterialCount();
	CUtlVector<uint8> key;
	key.SetCount(5 * nMaterials);
	for (int m = 0; m < nMaterials; ++m)
	{
		const int32 nFlags = mesh.GetMaterialFlags(m);
		key[5 * m] = !pMaterialMask || pMaterialMask[m] != 0;
		std::memcpy(&key[5 * m + 1], &nFlags, sizeof(nFlags));
	}

	for (const std::shared_ptr<const MeshBuildFaceSet_t>& pSet : m_BuildFaceSets)
	{
		if (pSet->m_Key.Count() == key.Count() &&
			(key.IsEmpty() || std::memcmp(pSet->m_Key.Base(), key.Base(), size_t(key.Count())) == 0))
			return pSet;
	}
	auto pSet = std::make_shared<MeshBuildFaceSet_t>();
	CUtlVector<FaceHandle_t> faces;
	CollectBuildFaces(mesh, BUILDFACES_DRAW, pMaterialMask, faces);
	// The build faces are a subsequence of the face records; walk both together.
	const CPolygonMeshComponentData& faceData = mesh.m_FaceData;
	pSet->m_Members.SetCount(faceData.GetElementCount());
	int j = 0;
	for (int r = 0; r < faceData.GetElementCount(); ++r)
	{
		const bool bMember = j < faces.Count() && faces[j] == faceData.m_Owners[r];
		pSet->m_Members[r] = bMember ? 1 : 0;
		j += bMember ? 1 : 0;
	}
	pSet->m_Key.Swap(key);
	if (m_BuildFaceSets.size() >= MAX_BUILD_FACE_SETS)
		m_BuildFaceSets.erase(m_BuildFaceSets.begin());
	m_BuildFaceSets.push_back(pSet);
	return pSet;
}

// --- The gather's use --------------------------------------------------------------------------------------------

namespace
{
struct FaceRecordGatherScratch_t
{
	CUtlVector<CMeshFaceBoundsIndex::JudgedRecord_t> m_Candidates;
	CUtlVector<int> m_Records;

	void Clear()
	{
		EmptyThreadScratchList(m_Candidates);
		EmptyThreadScratchList(m_Records);
	}
};

// The touched build-face records of the box, in record order (CollectBuildFacesInBox).
void CollectTouchedRecords(const CDravikPolyMesh& mesh, const MeshGatherData_t& data, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<CMeshFaceBoundsIndex::JudgedRecord_t>& candidates,
	CUtlVector<int>& outRecords)
{
	data.m_pIndex->FindRecords(FaceBoxJudge_t(mins, maxs, transform), candidates);
	const CPolygonMeshComponentData& faceData = mesh.m_FaceData;
	const CUtlVector<uint8>& members = data.m_pBuildFaceSet->m_Members;
	outRecords.RemoveAll();
	outRecords.EnsureCapacity(candidates.Count());
	for (const CMeshFaceBoundsIndex::JudgedRecord_t& candidate : candidates)
	{
		const int r = candidate.m_nRecord;
		if (r >= members.Count() || !members[r] || r >= faceData.GetElementCount())
			continue;
		if (candidate.m_nVerdict == FACEBOX_TOUCHED || mesh.IsFaceInBox(mins, maxs, transform, faceData.m_Owners[r]))
			outRecords.AddToTail(r);
	}
}
} // namespace

int GatherBuildFacesInBox(const CDravikPolyMesh& mesh, const uint8* pMaterialMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<FaceHandle_t>& outFaces,
	CUtlVector<Vector>* pOutPositions, CUtlVector<Vector>* pOutNormals)
{
	outFaces.RemoveAll();
	CMeshFaceBoundsCache* pCache = mesh.m_pFaceBoundsCache;
	if (!pCache)
	{
		CUtlVector<FaceHandle_t> all;
		CollectBuildFaces(mesh, BUILDFACES_DRAW, pMaterialMask, all);
		mesh.FindFacesInBox(mins, maxs, transform, all, outFaces);
		return -1;
	}
	const MeshGatherData_t data = pCache->GetGatherData(mesh, pMaterialMask);
	const CThreadScratchLease<FaceRecordGatherScratch_t> lease;
	CUtlVector<int>& records = lease.Get().m_Records;
	CollectTouchedRecords(mesh, data, mins, maxs, transform, lease.Get().m_Candidates, records);
	if (pOutPositions && data.m_pTriangles)
		return data.m_pTriangles->Triangulate(mesh, records.Base(), records.Count(), *pOutPositions, pOutNormals);
	outFaces.EnsureCapacity(records.Count());
	for (const int r : records)
		outFaces.AddToTail(mesh.m_FaceData.m_Owners[r]);
	return -1;
}

void CollectBuildFacesInBox(const CDravikPolyMesh& mesh, const uint8* pMaterialMask, const Vector& mins,
	const Vector& maxs, const matrix3x4_t& transform, CUtlVector<FaceHandle_t>& outFaces)
{
	GatherBuildFacesInBox(mesh, pMaterialMask, mins, maxs, transform, outFaces, nullptr, nullptr);
}

// --- The mesh's side ---------------------------------------------------------------------------------------------

void CDravikPolyMesh::InvalidateFaceBoundsIndex()
{
	if (m_pFaceBoundsCache)
		m_pFaceBoundsCache->Invalidate();
}
