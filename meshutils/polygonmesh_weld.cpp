// Welding every group of listed vertices that lie within a distance of a seed vertex. Groups come from a k-d
// tree box query around each seed; the welds go one by one through MergeVertices, which may refuse a pair, so
// refused members are retried in passes and what is still left is re-grouped in further sweeps. A weld whose groups
// and records are those of a weld recorded before repeats that one's steps (meshweldreplay.h).
#include "meshweldfan.h"
#include "meshweldreplay.h"
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>
#include <plinth0/vertexkdtree.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

using namespace PolygonMeshInternal;

namespace
{
constexpr int MAX_SWEEPS = 10;
// Candidate counts up to this are grouped by a direct search instead of a k-d tree.
constexpr int MAX_DIRECT_SEARCH = 64;

bool HasNaNPosition(const Vector* pPositions, int nCount)
{
	for (const Vector& p : std::span(pPositions, size_t(nCount)))
	{
		if (p.x != p.x || p.y != p.y || p.z != p.z)
			return true;
	}
	return false;
}

struct Cluster_t
{
	int m_nFirst;
	int m_nSize;
	VertexHandle_t m_hRepresentative;
	Vector m_vSum;
	int m_nMerged;
	bool m_bFinished;
};

// Whether the position is the only value a vertex holds, and its stream can be opened for writing: then an averaging
// weld writes the whole of every welded vertex's record itself at the end of the sweep.
bool PositionIsTheOnlyVertexValue(CPolygonMeshComponentData& data, PolygonMeshStreamId_t positionId)
{
	if (positionId == POLYGONMESH_INVALID_STREAM || GetStreamDataType(positionId) != POLYGONMESH_DATA_VEC3)
		return false;
	const int nSlot = GetStreamSlot(positionId);
	const uint8* pWriting = GetSlotWriteFlag(data, POLYGONMESH_DATA_VEC3, nSlot);
	if (!pWriting || *pWriting || !IsSlotUsed(data, POLYGONMESH_DATA_VEC3, nSlot))
		return false;
	int nUsed = 0;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			nUsed += IsSlotUsed(data, nType, s) ? 1 : 0;
	}
	return nUsed == 1;
}

// Each candidate's position (the origin for one without), read from the stream as it is at the sweep's start.
template <class List>
void ReadPositions(const CPolygonMesh& mesh, const List& candidates, Vector* pOut)
{
	int nPositions;
	const Vector* pPositions = GetPositions(mesh, &nPositions);
	for (int i = 0; i < candidates.Count(); ++i)
	{
		const Vector* p = pPositions ? GetVertexPositionPtr(mesh, pPositions, nPositions, candidates[i]) : nullptr;
		pOut[i] = p ? *p : Vector(0, 0, 0);
	}
}
} // namespace

int CPolygonMesh::MergeVerticesWithinDistance(const PolygonMeshHandleList_t& vertices, float flDistance, bool bInsertEdges,
	bool bAverage, PolygonMeshHandleList_t* pOutVertices)
{
	// Inside an open edit (a brush's build) a bracket of its own would open nothing: it is made only for a weld that
	// is an edit of its own.
	std::optional<CPolygonMeshScopedEdit> edit;
	if (!m_pActiveEdit)
		edit.emplace(this, "MergeVerticesWithinDistance");
	// A brush's few dozen candidates keep their list on the stack.
	CUtlVectorFixedGrowable<VertexHandle_t, 64> candidates;
	// Most lists name live vertices only: they are taken whole.
	int nLive = 0;
	while (nLive < vertices.Count() && m_Topology.IsVertexValid(vertices[nLive]))
		++nLive;
	if (nLive == vertices.Count())
	{
		candidates.AddMultipleToTailUninitialized(nLive);
		std::copy_n(vertices.Base(), nLive, candidates.Base());
	}
	else
	{
		candidates.EnsureCapacity(vertices.Count());
		for (const VertexHandle_t& hVertex : vertices)
		{
			if (m_Topology.IsVertexValid(hVertex))
				candidates.AddToTail(hVertex);
		}
	}
	if (candidates.Count() < 2)
		return 0;
	if (pOutVertices)
	{
		pOutVertices->RemoveAll();
		pOutVertices->EnsureCapacity(candidates.Count());
	}

	const float t = bAverage ? 0.5f : 1.0f;
	const float flDistanceSqr = flDistance * flDistance;
	// A distance that is no number holds nothing within it: every candidate stays alone. (Only a negative distance
	// puts all of them into one group; read as one, a tolerance gone wrong would weld the whole list together.)
	const bool bNoDistance = std::isnan(flDistance);
	const bool bGroupByDistance = flDistance >= 0.0f || bNoDistance;
	const PolygonMeshStreamId_t positionId = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	// A brush's few dozen candidates keep their lists on the stack.
	CUtlVectorFixedGrowable<Vector, 64> positions;
	CUtlVectorFixedGrowable<int, 64> groups;
	CUtlVectorFixedGrowable<VertexHandle_t, 64> members;
	// Each member's position as the grouping read it: a vertex keeps its position until it is welded itself.
	CUtlVectorFixedGrowable<Vector, 64> memberPositions;
	CUtlVectorFixedGrowable<Cluster_t, 32> clusters;
	CUtlVector<int> hits;
	CVertexKDTree tree;
	int nResult = 0;

	for (int nSweep = 0; nSweep < MAX_SWEEPS && candidates.Count() >= 2; ++nSweep)
	{
		const int nCandidates = candidates.Count();
		members.RemoveAll();
		memberPositions.RemoveAll();
		clusters.RemoveAll();
		if (bGroupByDistance)
		{
			// Every place of these lists is written below before it is read.
			positions.RemoveAll();
			positions.AddMultipleToTailUninitialized(nCandidates);
			groups.RemoveAll();
			groups.AddMultipleToTailUninitialized(nCandidates);
			ReadPositions(*this, candidates, positions.Base());
			for (int i = 0; i < nCandidates; ++i)
				groups[i] = -1;
			// A few candidates without NaN are searched directly: that finds the points of each box the tree would
			// give, in candidate order, without building the tree. (A NaN point or box follows the tree's rules.)
			const bool bDirect = nCandidates <= MAX_DIRECT_SEARCH && !HasNaNPosition(positions.Base(), positions.Count());
			if (!bDirect && !bNoDistance)
				tree.BuildMidpoint(&positions.Base()->x, nCandidates, 3);
			// Every candidate joins exactly one group, as its seed or as a hit: the member lists end as long as the
			// candidates' and are written in place.
			members.AddMultipleToTailUninitialized(nCandidates);
			memberPositions.AddMultipleToTailUninitialized(nCandidates);
			// No more groups than candidates.
			clusters.AddMultipleToTailUninitialized(nCandidates);
			Cluster_t* pClusters = clusters.Base();
			int nClusters = 0;
			VertexHandle_t* pMembers = members.Base();
			Vector* pMemberPositions = memberPositions.Base();
			int nMembers = 0;
			for (int nSeed = 0; nSeed < nCandidates; ++nSeed)
			{
				if (groups[nSeed] >= 0)
					continue;
				Cluster_t cluster{nMembers, 0, InvalidVertexHandle(), Vector(0, 0, 0), 0, false};
				groups[nSeed] = nClusters;
				pMembers[nMembers] = candidates[nSeed];
				pMemberPositions[nMembers++] = positions[nSeed];
				const Vector& seed = positions[nSeed];
				const float vMin[3] = {seed.x - flDistance, seed.y - flDistance, seed.z - flDistance};
				const float vMax[3] = {seed.x + flDistance, seed.y + flDistance, seed.z + flDistance};
				const int nGroup = nClusters;
				const auto join = [&](int nHit) {
					groups[nHit] = nGroup;
					pMembers[nMembers] = candidates[nHit];
					pMemberPositions[nMembers++] = positions[nHit];
				};
				if (bNoDistance)
				{
					// Alone: no point lies within a distance that is no number.
				}
				else if (bDirect)
				{
					// Every point up to the seed, and any other already in a group, is passed over: none is tested. The
					// points are met in candidate order, so each joins as the tree's sorted answer would have it join.
					// The two lists read here do not grow in the scan.
					const int* pGroups = groups.Base();
					const Vector* pPoints = positions.Base();
					for (int i = nSeed + 1; i < nCandidates; ++i)
					{
						if (pGroups[i] >= 0)
							continue;
						const Vector& p = pPoints[i];
						// Written as the tree's answer is tested: two equal infinite coordinates are at NaN distance.
						if (p.x >= vMin[0] && p.x <= vMax[0] && p.y >= vMin[1] && p.y <= vMax[1] && p.z >= vMin[2] &&
							p.z <= vMax[2] && !((p - seed).LengthSqr() > flDistanceSqr))
							join(i);
					}
				}
				else
				{
					tree.FindVertsInBox(vMin, vMax, hits, 0);
					std::sort(hits.begin(), hits.end());
					for (const int nHit : hits)
					{
						if (groups[nHit] >= 0 || (positions[nHit] - seed).LengthSqr() > flDistanceSqr)
							continue;
						join(nHit);
					}
				}
				cluster.m_nSize = nMembers - cluster.m_nFirst;
				pClusters[nClusters++] = cluster;
			}
			members.SetCount(nMembers);
			memberPositions.SetCount(nMembers);
			clusters.SetCount(nClusters);
		}
		else
		{
			members.CopyArray(candidates.Base(), candidates.Count());
			memberPositions.SetCount(nCandidates);
			ReadPositions(*this, candidates, memberPositions.Base());
			clusters.AddToTail({0, nCandidates, InvalidVertexHandle(), Vector(0, 0, 0), 0, false});
		}

		// A weld of a layout met before (each brush of a map is built fresh, and most have the layout of others)
		// repeats the recorded steps where the recording can vouch for them.
		if (nSweep == 0 && flDistance >= 0.0f && bAverage && !bInsertEdges && !m_bRefreshDeferred && !HasSubdivisionData() &&
			PositionIsTheOnlyVertexValue(m_VertexData, positionId))
		{
			CUtlVectorFixedGrowable<MeshWeldReplay::Group_t, 32> replayGroups;
			replayGroups.SetCount(clusters.Count());
			for (int g = 0; g < clusters.Count(); ++g)
				replayGroups[g] = {clusters[g].m_nFirst, clusters[g].m_nSize};
			int nReplayed = 0;
			if (MeshWeldReplay::WeldFromRecording(*this, candidates.Base(), candidates.Count(), flDistance, members.Base(),
					memberPositions.Base(), replayGroups.Base(), replayGroups.Count(), positionId, &nReplayed,
					pOutVertices))
				return nReplayed;
		}

		for (Cluster_t& cluster : clusters)
		{
			cluster.m_hRepresentative = members[cluster.m_nFirst];
			cluster.m_vSum = memberPositions[cluster.m_nFirst];
			cluster.m_nMerged = 1;
			members[cluster.m_nFirst] = InvalidVertexHandle();
		}

		// With averaging the position of every cluster's representative is set to the mean below, over whatever the
		// welds left in it. When the position is all a vertex holds, the blend each weld makes is overwritten unread
		// (members are read before they are welded, representatives never), so the welds leave it out. Inserted
		// edges and the patch snapshots of subdivided faces read positions between welds: those keep the blend.
		const bool bBlendVertexData = !bAverage || bInsertEdges || HasSubdivisionData() ||
			!PositionIsTheOnlyVertexValue(m_VertexData, positionId);
		// A representative refusing member after member keeps its fan: it is read once, not once per member.
		CWeldFanLookup fans;
		for (int nPass = 0; nPass < nCandidates; ++nPass)
		{
			int nSuccesses = 0, nFailures = 0;
			for (Cluster_t& cluster : clusters)
			{
				if (cluster.m_nSize < 2 || cluster.m_bFinished)
					continue;
				int nClusterFailures = 0;
				for (int m = cluster.m_nFirst + 1; m < cluster.m_nFirst + cluster.m_nSize; ++m)
				{
					const VertexHandle_t hMember = members[m];
					if (!m_Topology.IsVertexValid(hMember))
						continue;
					const Vector vMember = memberPositions[m];
					if (bInsertEdges)
					{
						const FaceHandle_t hShared = m_Topology.FindFaceSharedByVertices(cluster.m_hRepresentative, hMember);
						if (m_Topology.IsFaceHandleValid(hShared))
						{
							AddEdgeToFace(hShared, cluster.m_hRepresentative, hMember, nullptr);
							fans.Forget();
						}
					}
					VertexHandle_t hWelded;
					if (MergeVerticesBlending(cluster.m_hRepresentative, hMember, t, &hWelded, bBlendVertexData, &fans))
					{
						MeshWeldReplay::NoteWelded(nSweep, int(&cluster - clusters.Base()), m);
						cluster.m_vSum += vMember;
						++cluster.m_nMerged;
						cluster.m_hRepresentative = hWelded;
						members[m] = InvalidVertexHandle();
						++nSuccesses;
					}
					else
					{
						++nFailures;
						++nClusterFailures;
					}
				}
				if (nClusterFailures == 0)
					cluster.m_bFinished = true;
			}
			if (nFailures == 0 || nSuccesses == 0)
				break;
		}

		void* pStream = nullptr;
		const bool bOpen = positionId != POLYGONMESH_INVALID_STREAM && GetStreamDataType(positionId) == POLYGONMESH_DATA_VEC3 &&
			BeginStreamWrite(m_VertexData, positionId, &pStream);
		for (Cluster_t& cluster : clusters)
		{
			if (bAverage && bOpen)
			{
				const int d = GetVertexDataIndex(cluster.m_hRepresentative);
				if (d >= 0 && d < m_VertexData.GetElementCount())
					static_cast<Vector*>(pStream)[d] = cluster.m_vSum * (1.0f / static_cast<float>(cluster.m_nMerged));
			}
			if (cluster.m_nMerged > 1)
				nResult += cluster.m_nMerged;
			if (pOutVertices && m_Topology.IsVertexValid(cluster.m_hRepresentative))
				pOutVertices->AddToTail(cluster.m_hRepresentative);
		}
		candidates.RemoveAll();
		for (const VertexHandle_t& hMember : members)
		{
			if (m_Topology.IsVertexValid(hMember))
				candidates.AddToTail(hMember);
		}
		if (bOpen)
			EndStreamWrite(m_VertexData, positionId);
	}
	if (pOutVertices)
		pOutVertices->AddMultipleToTail(candidates.Count(), candidates.Base());
	return nResult;
}

void CPolygonMesh::MergeFaceVerticesWithinDistance(const PolygonMeshHandleList_t& faces, float flDistance)
{
	PolygonMeshHandleList_t vertices;
	ConvertFacesToVertices(faces.Base(), faces.Count(), vertices);
	MergeVerticesWithinDistance(vertices, flDistance, false, true, nullptr);
}
