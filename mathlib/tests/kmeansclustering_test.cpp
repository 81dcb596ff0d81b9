/*
 * Runs k-means over small float tables whose answers can be worked out by hand, then checks
 * members, centres and cluster counts. Input reaches the clusterer as strided views that borrow
 * the caller's floats, so the data has to outlive the call. Where cluster order is not part of the
 * expectation, results are compared as a set of index sets. Ties between equal vectors, empty
 * clusters, parallel jobs and refused cluster counts have their own cases.
 */
#include <gtest/gtest.h>

#include <mathlib/kmeansclustering.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
// Cuts a flat array into consecutive vectors of dimension floats with stride 1. The views point
// into data, so it must stay alive and unresized, and its size must be a multiple of dimension or
// the last view would run past the end.
CUtlVector<StridedVectorView> Views(const std::vector<float>& data, int dimension)
{
	CUtlVector<StridedVectorView> views;
	for (size_t i = 0; i * dimension < data.size(); ++i)
		views.AddToTail(StridedVectorView{&data[i * dimension], dimension, 1});
	return views;
}

// Drops the order of clusters and members so that results compare by grouping alone. Several empty
// clusters collapse into one empty set, which is why callers check the cluster count separately.
std::set<std::set<int>> Partition(const CKMeansClustering& km)
{
	std::set<std::set<int>> out;
	for (const KMeansCluster& c : km.m_Clusters)
		out.insert(std::set<int>(c.m_Members.begin(), c.m_Members.end()));
	return out;
}
} // namespace

TEST(KMeans, EveryVectorItsOwnClusterReadThroughStride)
{
	// Three 2-component vectors stored as the columns of a 2 x 3 row-major table (stride 3).
	const float table[6] = {1, 2, 3, 10, 20, 30};
	CUtlVector<StridedVectorView> views;
	for (int i = 0; i < 3; ++i)
		views.AddToTail(StridedVectorView{&table[i], 2, 3});
	CKMeansClustering km;
	km.AssignVectorsToClusters(3, views);
	ASSERT_EQ(km.m_Clusters.Count(), 3);
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_EQ(km.m_Clusters[i].m_Members.Count(), 1);
		EXPECT_EQ(km.m_Clusters[i].m_Members[0], i);
		ASSERT_EQ(km.m_Clusters[i].m_Center.Count(), 2);
		EXPECT_EQ(km.m_Clusters[i].m_Center[0], table[i]);
		EXPECT_EQ(km.m_Clusters[i].m_Center[1], table[3 + i]);
	}
}

TEST(KMeans, SeparatedGroupsAndTheirMeans)
{
	const std::vector<float> data = {0, 0, 0, 1, 1, 0, 10, 10, 10, 11, 11, 10, 0.5f, 0.5f};
	const CUtlVector<StridedVectorView> views = Views(data, 2);
	CKMeansClustering km;
	km.AssignVectorsToClusters(2, views);
	ASSERT_EQ(km.m_Clusters.Count(), 2);
	const std::set<std::set<int>> expect = {{0, 1, 2, 6}, {3, 4, 5}};
	EXPECT_EQ(Partition(km), expect);
	for (const KMeansCluster& c : km.m_Clusters)
	{
		// Cluster order is left open, so the member count tells the groups apart: the low one
		// averages (0 + 0 + 1 + 0.5) / 4 = 0.375, the high one (10 + 10 + 11) / 3 = 31 / 3.
		const bool low = c.m_Members.Count() == 4;
		EXPECT_FLOAT_EQ(c.m_Center[0], low ? 0.375f : 31.0f / 3);
		EXPECT_FLOAT_EQ(c.m_Center[1], low ? 0.375f : 31.0f / 3);
		// One job keeps members ascending.
		EXPECT_TRUE(std::is_sorted(c.m_Members.begin(), c.m_Members.end()));
	}
}

TEST(KMeans, ParallelJobsGiveTheSameClusters)
{
	std::vector<float> data;
	// Five blobs of 40 points in three dimensions.
	for (int blob = 0; blob < 5; ++blob)
		for (int i = 0; i < 40; ++i)
		{
			data.push_back(blob * 50.0f + float(i % 5));
			data.push_back(float(blob % 2) * 80.0f + float(i % 7) * 0.5f);
			data.push_back(float(i % 3));
		}
	const CUtlVector<StridedVectorView> views = Views(data, 3);
	CKMeansClustering one, many;
	one.m_nJobCount = 1;
	many.m_nJobCount = 4;
	one.AssignVectorsToClusters(5, views);
	many.AssignVectorsToClusters(5, views);
	ASSERT_EQ(many.m_Clusters.Count(), 5);
	for (int c = 0; c < 5; ++c)
	{
		// Clusters are compared by position and members in order, so four jobs must reproduce the
		// order of one job, not merely its grouping. The assert on equal counts keeps the loop
		// below within both arrays.
		ASSERT_EQ(one.m_Clusters[c].m_Members.Count(), many.m_Clusters[c].m_Members.Count());
		for (int m = 0; m < one.m_Clusters[c].m_Members.Count(); ++m)
			EXPECT_EQ(one.m_Clusters[c].m_Members[m], many.m_Clusters[c].m_Members[m]);
	}
	// Every vector in exactly one cluster.
	int total = 0;
	for (const KMeansCluster& c : many.m_Clusters)
		total += c.m_Members.Count();
	EXPECT_EQ(total, 200);
}

TEST(KMeans, EqualVectorsEndWithoutAPassLimit)
{
	// Every distance ties, so the earlier cluster takes everything each pass; the loop must still end.
	const std::vector<float> data = {2, 2, 2, 2, 2, 2, 2, 2};
	const CUtlVector<StridedVectorView> views = Views(data, 2);
	CKMeansClustering km;
	km.m_nMaxIterations = -1;
	km.AssignVectorsToClusters(2, views);
	ASSERT_EQ(km.m_Clusters.Count(), 2);
	EXPECT_EQ(km.m_Clusters[0].m_Members.Count(), 4);
	EXPECT_EQ(km.m_Clusters[1].m_Members.Count(), 0);
	// The empty cluster still has its centre at the shared value, so no mean over zero members got
	// into it.
	EXPECT_EQ(km.m_Clusters[1].m_Center[0], 2.0f);
}

TEST(KMeans, EqualVectorsGoToTheEarlierCluster)
{
	struct Case
	{
		std::vector<float> data;
		int k;
		std::set<std::set<int>> partition;
	};
	// Whichever indices the first pick takes, ties send equal vectors to the earlier cluster, so a cluster that
	// only holds a copy of another centre ends empty.
	const Case cases[] = {
		{{5, 5, 9}, 2, {{0, 1}, {2}}},
		{{5, 5, 5, 9, 9}, 3, {{0, 1, 2}, {3, 4}, {}}},
		{{9, 5, 9, 5}, 3, {{0, 2}, {1, 3}, {}}},
	};
	for (const Case& c : cases)
	{
		const CUtlVector<StridedVectorView> views = Views(c.data, 1);
		CKMeansClustering km;
		km.m_nMaxIterations = -1;
		km.AssignVectorsToClusters(c.k, views);
		ASSERT_EQ(km.m_Clusters.Count(), c.k);
		EXPECT_EQ(Partition(km), c.partition) << c.data.size();
		for (const KMeansCluster& cluster : km.m_Clusters)
			for (int m : cluster.m_Members)
				EXPECT_EQ(cluster.m_Center[0], c.data[size_t(m)]);
	}
}

TEST(KMeans, ClusterCountPurgeAndRefusedK)
{
	CKMeansClustering km;
	km.SetClusterCount(3);
	ASSERT_EQ(km.m_Clusters.Count(), 3);
	EXPECT_NE(km.m_Clusters[0].m_pLock, nullptr);
	EXPECT_NE(km.m_Clusters[0].m_pLock, km.m_Clusters[1].m_pLock);
	km.m_Clusters[2].m_Members.AddToTail(5);
	km.SetClusterCount(1);
	EXPECT_EQ(km.m_Clusters.Count(), 1);
	km.PurgeClusters();
	EXPECT_EQ(km.m_Clusters.Count(), 0);

	const std::vector<float> data = {1, 2, 3};
	const CUtlVector<StridedVectorView> views = Views(data, 1);
	km.AssignVectorsToClusters(2, views);
	EXPECT_EQ(km.m_Clusters.Count(), 2);
	// More clusters than vectors (4 for 3) is refused, as is 0 below; the refusal also clears the
	// two clusters of the previous call.
	km.AssignVectorsToClusters(4, views);
	EXPECT_EQ(km.m_Clusters.Count(), 0);
	km.AssignVectorsToClusters(0, views);
	EXPECT_EQ(km.m_Clusters.Count(), 0);
}
