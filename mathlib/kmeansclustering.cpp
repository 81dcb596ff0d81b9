/*
 * Groups strided float vectors into k clusters by alternating two steps: a vector joins the
 * cluster with the nearest centre, and a centre becomes the mean of its members.
 * AssignVectorsToClusters drives this and leaves its result in m_Clusters; the helpers read the
 * input through m_pVectors, m_nVectorCount and m_nDimension, so those are set first. Only the
 * assignment step is spread over jobs; picking, repairing and averaging centres run on the calling
 * thread.
 */
#include <mathlib/kmeansclustering.h>

#include <plinth0/parallelprocessor.h>
#include <plinth0/uniformrandomstream.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Fixed, so equal input starts from the same centres on each run.
constexpr int kInitialCentreSeed = static_cast<int>(0x8A4D0191u);

// Items are identical: a job owns no range of vectors but draws indices from the shared counter
// until they run out.
struct KMeansJob_t
{
	CKMeansClustering* m_pOwner;
	std::atomic<int>* m_pNext;
	void (*m_pfnRun)(CKMeansClustering*, std::atomic<int>&);
};

void RunKMeansJob(KMeansJob_t& job)
{
	job.m_pfnRun(job.m_pOwner, *job.m_pNext);
}
} // namespace

void CKMeansClustering::SetClusterCount(int n)
{
	if (n < 0)
		n = 0;
	m_Clusters.SetCount(n);
}

void CKMeansClustering::PurgeClusters()
{
	for (int i = m_Clusters.Count() - 1; i >= 0; --i)
		m_Clusters.Remove(i);
	m_Clusters.Purge();
}

// Gathers a strided vector into a dense one. The stride counts floats, not bytes: with dimension 3
// and stride 4 the elements read are 0, 4 and 8.
void CKMeansClustering::CopyVector(int index, CUtlVector<float>& out) const
{
	const StridedVectorView& view = m_pVectors[index];
	out.SetCount(m_nDimension);
	for (int j = 0; j < m_nDimension; ++j)
		out[j] = view.m_pData[j * view.m_nStride];
}

void CKMeansClustering::ClearMembers()
{
	for (KMeansCluster& cluster : m_Clusters)
		cluster.m_Members.RemoveAll();
}

void CKMeansClustering::AssignVectorsToClusters(int k, const CUtlVector<StridedVectorView>& vectors)
{
	m_pVectors = vectors.Base();
	m_nVectorCount = vectors.Count();
	if (k < 1 || k > m_nVectorCount)
	{
		// The initial pick needs k distinct vectors; refuse instead of looping forever.
		PurgeClusters();
		return;
	}
	// The first vector sets the dimension for the whole run, so the others must be at least as
	// long.
	m_nDimension = m_pVectors[0].m_nDimension;
	m_Scratch.SetCount(m_nDimension);

	if (k == m_nVectorCount)
	{
		PurgeClusters();
		SetClusterCount(k);
		for (int i = 0; i < k; ++i)
		{
			CopyVector(i, m_Clusters[i].m_Center);
			m_Clusters[i].m_Members.AddToTail(i);
		}
		return;
	}

	PickInitialCenters(k);
	ClearMembers();
	AssignInParallel();
	std::vector<std::vector<int32>> before;
	for (int pass = 0;;)
	{
		// Taken before the repair below, so that a repair undone by the reassignment shows up as
		// no progress. Example: an empty cluster 1 takes a vector equal to centre 0, the tie sends
		// it back to cluster 0, and the lists match this snapshot again.
		SnapshotMembers(before);
		const bool fixed = FixEmptyClusters();
		const bool moved = RecomputeCenters();
		ClearMembers();
		AssignInParallel();
		bool empty = false;
		for (const KMeansCluster& cluster : m_Clusters)
			empty = empty || cluster.m_Members.IsEmpty();
		if (!fixed && !moved && !empty)
			break;
		// Equal vectors can make a cluster empty again every pass (ties go to the earlier cluster); a pass that
		// leaves every member list as it found it cannot make progress, so stop rather than cycle forever.
		if (!moved && MembersEqual(before))
			break;
		++pass;
		// Checked after the pass, so a limit of 0 still gives one refinement; -1 sets no limit.
		if (m_nMaxIterations != -1 && pass >= m_nMaxIterations)
			break;
	}
}

void CKMeansClustering::PickInitialCenters(int k)
{
	CUniformRandomStreamImpl stream(kInitialCentreSeed);
	PurgeClusters();
	SetClusterCount(k);
	std::vector<bool> chosen(static_cast<size_t>(m_nVectorCount), false);
	for (KMeansCluster& cluster : m_Clusters)
	{
		int index;
		// Redraws until an unused index comes up, which can end only because k is below the vector
		// count here. The indices are distinct, yet the vectors behind them may be equal.
		do
			index = stream.RandomInt(0, m_nVectorCount - 1);
		while (chosen[static_cast<size_t>(index)]);
		chosen[static_cast<size_t>(index)] = true;
		CopyVector(index, cluster.m_Center);
	}
}

void CKMeansClustering::SnapshotMembers(std::vector<std::vector<int32>>& out) const
{
	out.resize(static_cast<size_t>(m_Clusters.Count()));
	for (int c = 0; c < m_Clusters.Count(); ++c)
		out[static_cast<size_t>(c)].assign(m_Clusters[c].m_Members.begin(), m_Clusters[c].m_Members.end());
}

bool CKMeansClustering::MembersEqual(const std::vector<std::vector<int32>>& snapshot) const
{
	for (int c = 0; c < m_Clusters.Count(); ++c)
	{
		const std::vector<int32>& old = snapshot[static_cast<size_t>(c)];
		const CUtlVector<int32>& now = m_Clusters[c].m_Members;
		if (static_cast<int>(old.size()) != now.Count() || !std::equal(old.begin(), old.end(), now.begin()))
			return false;
	}
	return true;
}

void CKMeansClustering::AssignFrom(std::atomic<int>& next)
{
	const int clusterCount = m_Clusters.Count();
	for (;;)
	{
		// Hands an index to exactly one job. The counter runs past the vector count by one per
		// job, which is what ends that job's loop.
		const int index = next.fetch_add(1);
		if (index >= m_nVectorCount)
			return;
		const StridedVectorView& view = m_pVectors[index];
		const int stride = view.m_nStride;
		int best = 0;
		// Squared distances order the same as true ones, so no root is taken. A distance that
		// never compares below this start, such as NaN, leaves the vector in cluster 0.
		float bestDist = 3.4028235e38f;
		for (int c = 0; c < clusterCount; ++c)
		{
			const float* centre = m_Clusters[c].m_Center.Base();
			// Four components per step, so a column of a bitmap is read in place through its stride.
			float d0 = 0.0f, d1 = 0.0f, d2 = 0.0f, d3 = 0.0f;
			int j = 0;
			for (; j + 4 <= m_nDimension; j += 4)
			{
				const float e0 = centre[j] - view.m_pData[j * stride];
				const float e1 = centre[j + 1] - view.m_pData[(j + 1) * stride];
				const float e2 = centre[j + 2] - view.m_pData[(j + 2) * stride];
				const float e3 = centre[j + 3] - view.m_pData[(j + 3) * stride];
				d0 += e0 * e0;
				d1 += e1 * e1;
				d2 += e2 * e2;
				d3 += e3 * e3;
			}
			for (; j < m_nDimension; ++j)
			{
				const float e = centre[j] - view.m_pData[j * stride];
				d0 += e * e;
			}
			const float dist = (d0 + d1) + (d2 + d3);
			// Strictly smaller: on a tie the earlier cluster keeps the vector.
			if (dist < bestDist)
			{
				bestDist = dist;
				best = c;
			}
		}
		KMeansCluster& target = m_Clusters[best];
		CAutoLock lock(*target.m_pLock);
		target.m_Members.AddToTail(index);
	}
}

void CKMeansClustering::AssignInParallel()
{
	std::atomic<int> next{0};
	const int jobs = m_nJobCount < 1 ? 1 : m_nJobCount;
	std::vector<KMeansJob_t> items(static_cast<size_t>(jobs),
								   KMeansJob_t{this, &next, [](CKMeansClustering* self, std::atomic<int>& counter) {
												   self->AssignFrom(counter);
											   }});
	if (jobs == 1)
	{
		RunKMeansJob(items[0]);
		return;
	}
	// One item per job, at most one job per participant, so m_nJobCount participants share the counter.
	CParallelProcessor<KMeansJob_t, CFuncJobItemProcessor<KMeansJob_t>> processor{
		CFuncJobItemProcessor<KMeansJob_t>(&RunKMeansJob)};
	processor.Run(items.data(), jobs, 1, jobs, nullptr, "KMeansAssign");
	// Member order depends on scheduling; ascending order makes the result (and which member an empty cluster
	// takes) the same as with one job.
	for (KMeansCluster& cluster : m_Clusters)
		std::sort(cluster.m_Members.begin(), cluster.m_Members.end());
}

bool CKMeansClustering::FixEmptyClusters()
{
	bool changed = false;
	for (int i = 0; i < m_Clusters.Count(); ++i)
	{
		if (!m_Clusters[i].m_Members.IsEmpty())
			continue;
		int largest = 0;
		for (int c = 1; c < m_Clusters.Count(); ++c)
			if (m_Clusters[c].m_Members.Count() > m_Clusters[largest].m_Members.Count())
				largest = c;
		// There are more vectors than clusters here, so while one is empty the largest holds at
		// least two: the tail exists and the donor is never emptied.
		CUtlVector<int32>& donor = m_Clusters[largest].m_Members;
		const int32 member = donor.Tail();
		donor.Remove(donor.Count() - 1);
		CopyVector(member, m_Clusters[i].m_Center);
		m_Clusters[i].m_Members.AddToTail(member);
		changed = true;
	}
	return changed;
}

bool CKMeansClustering::RecomputeCenters()
{
	bool moved = false;
	for (KMeansCluster& cluster : m_Clusters)
	{
		const int count = cluster.m_Members.Count();
		if (count == 0)
			continue;
		for (int j = 0; j < m_nDimension; ++j)
			m_Scratch[j] = 0.0f;
		for (int m = 0; m < count; ++m)
		{
			const StridedVectorView& view = m_pVectors[cluster.m_Members[m]];
			for (int j = 0; j < m_nDimension; ++j)
				m_Scratch[j] += view.m_pData[j * view.m_nStride];
		}
		const float inv = 1.0f / float(count);
		for (int j = 0; j < m_nDimension; ++j)
		{
			const float value = m_Scratch[j] * inv;
			// Absolute limit per component: a shift from 2.0 to 2.0005 is stored but does not
			// count as movement.
			if (std::fabs(value - cluster.m_Center[j]) > 0.001f)
				moved = true;
			cluster.m_Center[j] = value;
		}
	}
	return moved;
}
