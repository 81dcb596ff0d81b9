// K-means clustering of float vectors of equal dimension; the assignment step runs on the platform thread pool.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlvector.h>

#include <atomic>
#include <utility>
#include <vector>

// One input vector: component j is at m_pData[j * m_nStride].
struct StridedVectorView
{
	const float* m_pData = nullptr;
	int32 m_nDimension = 0;
	int32 m_nStride = 1;
};

// A centre, its members (indices into the input list) and the lock that guards the members during assignment.
// Every cluster owns its own lock: a copy gets a new one, an assignment keeps the target's.
struct KMeansCluster
{
	KMeansCluster() : m_pLock(new CThreadMutex("KMeansCluster")) {}
	KMeansCluster(const KMeansCluster& other)
		: m_Center(other.m_Center), m_Members(other.m_Members), m_pLock(new CThreadMutex("KMeansCluster"))
	{
	}
	KMeansCluster(KMeansCluster&& other) noexcept
		: m_Center(std::move(other.m_Center)), m_Members(std::move(other.m_Members)), m_pLock(other.m_pLock)
	{
		other.m_pLock = nullptr;
	}
	KMeansCluster& operator=(const KMeansCluster& other)
	{
		m_Center = other.m_Center;
		m_Members = other.m_Members;
		return *this;
	}
	KMeansCluster& operator=(KMeansCluster&& other) noexcept
	{
		m_Center = std::move(other.m_Center);
		m_Members = std::move(other.m_Members);
		return *this;
	}
	~KMeansCluster() { delete m_pLock; }

	CUtlVector<float> m_Center;
	CUtlVector<int32> m_Members;
	CThreadMutex* m_pLock;
};

class CKMeansClustering
{
public:
	CKMeansClustering() = default;
	CKMeansClustering(const CKMeansClustering&) = delete;
	CKMeansClustering& operator=(const CKMeansClustering&) = delete;
	~CKMeansClustering() { PurgeClusters(); }

	// Groups the vectors into k clusters. Requires 1 <= k <= vectors.Count(); the vectors are not copied and must stay
	// valid during the call. Out-of-range k leaves no clusters.
	void AssignVectorsToClusters(int k, const CUtlVector<StridedVectorView>& vectors);
	// Grows with empty clusters (each with a new lock) or shrinks, releasing the removed clusters.
	void SetClusterCount(int n);
	// Releases every cluster, last to first, and leaves none.
	void PurgeClusters();

	CUtlVector<KMeansCluster> m_Clusters;
	CUtlVector<float> m_Scratch;
	const StridedVectorView* m_pVectors = nullptr;
	int m_nVectorCount = 0;
	int m_nDimension = 0;
	// Largest number of refinement passes; -1 means no limit.
	int m_nMaxIterations = -1;
	// Parallel jobs sharing the assignment step.
	int m_nJobCount = 1;

private:
	void PickInitialCenters(int k);
	void ClearMembers();
	void AssignInParallel();
	void AssignFrom(std::atomic<int>& next);
	bool FixEmptyClusters();
	bool RecomputeCenters();
	void CopyVector(int index, CUtlVector<float>& out) const;
	void SnapshotMembers(std::vector<std::vector<int32>>& out) const;
	bool MembersEqual(const std::vector<std::vector<int32>>& snapshot) const;
};
