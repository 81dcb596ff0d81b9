/*
 * Checks the pooled compaction and permutation of a file list against results computed serially
 * with plain std::string vectors. Each case builds its paths and expected outcome once, then for
 * each worker count converts the paths into a fresh list, runs the operation in place and converts
 * the list back for comparison. The outcome must not depend on how many workers the pool has.
 */
#include "importtestenv.h"
#include "pooledlistmoves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Several jobs' worth of paths, with an empty one and a few that repeat, so a path moved twice or lost shows.
std::vector<std::string> MakePaths(int count)
{
	std::vector<std::string> paths;
	for (int i = 0; i < count; ++i)
		paths.push_back(i == 5 ? std::string() : "c:\\mod\\set" + std::to_string(i / 700) + "\\file_" + std::to_string(i % 997) + ".txt");
	return paths;
}

CUtlVector<CUtlString> ToList(const std::vector<std::string>& paths)
{
	CUtlVector<CUtlString> list;
	for (const std::string& path : paths)
		list.AddToTail(CUtlString(path.c_str()));
	return list;
}

std::vector<std::string> ToPaths(const CUtlVector<CUtlString>& list)
{
	std::vector<std::string> paths;
	for (int i = 0; i < list.Count(); ++i)
		paths.emplace_back(list[i].Get());
	return paths;
}

constexpr int kWorkerCounts[] = {0, 1, 6}; // one, two and seven threads at work
// Three full chunks and a partial fourth, so the end of the list does not fall on a chunk
// boundary.
constexpr int kListLength = 3 * kPooledMoveChunk + 123;

TEST(PooledListMoves, CompactKeepsTheSurvivorsInOrderForEveryWorkerCount)
{
	const std::vector<std::string> paths = MakePaths(kListLength);
	struct Case_t
	{
		const char* m_pName;
		uint8_t (*m_pfnRemoved)(int index);
	};
	const Case_t cases[] = {
	    {"none", [](int) -> uint8_t { return 0; }},
	    {"all", [](int) -> uint8_t { return 1; }},
	    {"every third", [](int i) -> uint8_t { return i % 3 == 0; }},
	    {"a whole job's block and the tail", [](int i) -> uint8_t { return (i >= kPooledMoveChunk && i < 2 * kPooledMoveChunk) || i > kListLength - 50; }},
	    {"first and last only", [](int i) -> uint8_t { return i == 0 || i == kListLength - 1; }},
	};
	for (const Case_t& test : cases)
	{
		std::vector<uint8_t> removed;
		std::vector<std::string> expected;
		for (int i = 0; i < kListLength; ++i)
		{
			// One flag for each list index, where nonzero means removed; survivors go to expected
			// in their original order.
			removed.push_back(test.m_pfnRemoved(i));
			if (!removed.back())
				expected.push_back(paths[size_t(i)]);
		}
		for (const int workers : kWorkerCounts)
		{
			importtest::CPoolOfWorkers pool(workers);
			// Compaction shortens the list in place, so each worker count needs a new copy.
			CUtlVector<CUtlString> list = ToList(paths);
			EXPECT_EQ(CompactFileListOnPool(list, removed.data()), int(expected.size())) << test.m_pName << ", workers " << workers;
			EXPECT_EQ(ToPaths(list), expected) << test.m_pName << ", workers " << workers;
		}
	}
}

TEST(PooledListMoves, CompactOfAnEmptyListKeepsNothing)
{
	CUtlVector<CUtlString> list;
	// With no entries there are no flags to read, so a null flag pointer must be accepted.
	EXPECT_EQ(CompactFileListOnPool(list, nullptr), 0);
	EXPECT_EQ(list.Count(), 0);
}

TEST(PooledListMoves, PermuteMovesEachEntryWhereTheOrderSaysFromTheFirstOnForEveryWorkerCount)
{
	const std::vector<std::string> paths = MakePaths(kListLength);
	// The last two starts leave one entry and none to permute, so the list must come back
	// unchanged.
	for (const int first : {0, 1, kPooledMoveChunk + 7, kListLength - 1, kListLength})
	{
		// A mix of reversal and stride over [first, count), which keeps the entries before first where they are.
		std::vector<uint32_t> order(static_cast<size_t>(kListLength), 0);
		for (int i = 0; i < kListLength; ++i)
			order[size_t(i)] = uint32_t(i);
		const int span = kListLength - first;
		// Even steps take from the front of the span and odd steps from its back, so each index is
		// used exactly once: a span of 5 gives offsets 0, 4, 1, 3, 2.
		for (int i = 0; i < span; ++i)
			order[size_t(first + i)] = uint32_t(first + ((i % 2) ? span - 1 - i / 2 : (i / 2)));
		std::vector<std::string> expected = paths;
		for (int i = first; i < kListLength; ++i)
			expected[size_t(i)] = paths[order[size_t(i)]];
		for (const int workers : kWorkerCounts)
		{
			importtest::CPoolOfWorkers pool(workers);
			CUtlVector<CUtlString> list = ToList(paths);
			PermuteFileListOnPool(list, order.data(), first);
			EXPECT_EQ(ToPaths(list), expected) << "first " << first << ", workers " << workers;
		}
	}
}
} // namespace
