// The element handle set of a file record, driven through index layouts files really get, against a std::set.
#include <datamodel/datamodel.h>
#include <datamodel/dmfilerecord.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace
{
constexpr uint32 INDEX_MASK = (1u << CDataModel::ELEMENT_INDEX_BITS) - 1u;

DmElementHandle_t Handle(uint32 index, uint32 serial)
{
	return static_cast<DmElementHandle_t>(index | (serial << CDataModel::ELEMENT_INDEX_BITS));
}

// Ordered as the set hands its handles out: index first, then serial.
struct IndexOrder_t
{
	bool operator()(DmElementHandle_t a, DmElementHandle_t b) const
	{
		const uint32 ia = static_cast<uint32>(a) & INDEX_MASK;
		const uint32 ib = static_cast<uint32>(b) & INDEX_MASK;
		return ia != ib ? ia < ib : static_cast<uint32>(a) < static_cast<uint32>(b);
	}
};
using Model_t = std::set<DmElementHandle_t, IndexOrder_t>;

struct Step_t
{
	bool insert;
	DmElementHandle_t handle;
};

// The smallest table that holds count handles below three quarters full.
int NeededSlots(int count)
{
	int size = 32;
	while ((count + 1) * 4 > size * 3)
		size *= 2;
	return size;
}

constexpr uint32 N = 700; // more than half of the 1024 slots it needs, so runs of it cover most of the table

std::vector<Step_t> DenseRun()
{
	std::vector<Step_t> steps;
	for (uint32 i = 0; i < N; ++i)
		steps.push_back({true, Handle(i, 0)});
	return steps;
}

struct Pattern_t
{
	const char* what;
	std::vector<Step_t> steps;
};

std::vector<Pattern_t> Patterns()
{
	std::vector<Pattern_t> patterns;
	patterns.push_back({"dense run", DenseRun()});
	{
		// Indices one table size and one large power of two above the run land on its low bits.
		Pattern_t p{"wrapped onto the run", DenseRun()};
		for (uint32 i = 0; i < N; ++i)
			p.steps.push_back({true, Handle((i % 2 ? 1024u : 1u << 22) + i, 0)});
		patterns.push_back(std::move(p));
	}
	{
		// Removed elements whose indices come back under the next serial, and a second pass of removals.
		Pattern_t p{"reused after removal", DenseRun()};
		for (uint32 i = 0; i < N; i += 2)
			p.steps.push_back({false, Handle(i, 0)});
		for (uint32 i = 0; i < N; i += 2)
			p.steps.push_back({true, Handle(i, 1)});
		for (uint32 i = 0; i < N; i += 3)
			p.steps.push_back({false, Handle(i, i % 2 ? 0u : 1u)});
		for (uint32 i = 0; i < N; i += 6)
			p.steps.push_back({true, Handle(i, 2)});
		patterns.push_back(std::move(p));
	}
	{
		// Two files made at the same time share the run: this one holds every other index, the other file's
		// elements come and go between them, and the same index under another serial is a different handle.
		Pattern_t p{"interleaved files", {}};
		for (uint32 i = 0; i < 2 * N; i += 2)
			p.steps.push_back({true, Handle(i, 0)});
		for (uint32 i = 0; i < 2 * N; i += 4)
			p.steps.push_back({false, Handle(i, 0)});
		for (uint32 i = 1; i < 2 * N; i += 4)
			p.steps.push_back({true, Handle(i + 4096, 3)});
		patterns.push_back(std::move(p));
	}
	{
		// A file whose run starts past the table size and crosses a multiple of it.
		Pattern_t p{"run across a table boundary", {}};
		for (uint32 i = 0; i < N; ++i)
			p.steps.push_back({true, Handle(1024 - N / 2 + i, 0)});
		for (uint32 i = 0; i < N; i += 5)
			p.steps.push_back({false, Handle(1024 - N / 2 + i, 0)});
		patterns.push_back(std::move(p));
	}
	return patterns;
}

::testing::AssertionResult SameAsModel(const CDmElementHandleHashSet& set, const Model_t& model)
{
	if (set.Count() != static_cast<int>(model.size()))
		return ::testing::AssertionFailure() << "count " << set.Count() << " against " << model.size();
	CUtlVector<DmElementHandle_t> walked;
	walked.AddToTail(Handle(5, 5)); // CopyTo appends after what the list holds
	set.CopyTo(walked);
	if (walked.Count() != static_cast<int>(model.size()) + 1 || walked[0] != Handle(5, 5))
		return ::testing::AssertionFailure() << "CopyTo gave " << walked.Count() - 1 << " handles";
	int i = 1;
	for (DmElementHandle_t h : model)
	{
		if (walked[i] != h)
			return ::testing::AssertionFailure() << "CopyTo position " << i - 1 << " holds " << walked[i]
												 << ", expected " << h;
		if (!set.Contains(h))
			return ::testing::AssertionFailure() << "lost " << h;
		++i;
	}
	return ::testing::AssertionSuccess();
}
} // namespace

TEST(FileHandleSet, EveryPatternMatchesTheModelAfterEveryStep)
{
	for (const Pattern_t& pattern : Patterns())
	{
		SCOPED_TRACE(pattern.what);
		CDmElementHandleHashSet set;
		Model_t model;
		int largest = 0;
		for (size_t k = 0; k < pattern.steps.size(); ++k)
		{
			const Step_t& step = pattern.steps[k];
			const bool expected = step.insert ? model.insert(step.handle).second : model.erase(step.handle) == 1;
			ASSERT_EQ(step.insert ? set.Insert(step.handle) : set.Remove(step.handle), expected) << "step " << k;
			// Repeating the step changes nothing.
			ASSERT_FALSE(step.insert ? set.Insert(step.handle) : set.Remove(step.handle)) << "step " << k;
			ASSERT_EQ(set.Contains(step.handle), step.insert) << "step " << k;
			ASSERT_TRUE(SameAsModel(set, model)) << "step " << k;
			largest = std::max(largest, static_cast<int>(model.size()));
		}
		// Handles never inserted, including the other serials of present indices, are absent.
		for (uint32 i = 0; i < 2 * N; ++i)
			ASSERT_EQ(set.Contains(Handle(i, 7)), false) << i;
		// No probe run grew long enough to make the table grow past what its largest content needs.
		EXPECT_LE(set.SlotCount(), NeededSlots(largest));
		set.Purge();
		EXPECT_EQ(set.Count(), 0);
		EXPECT_FALSE(set.Contains(pattern.steps[0].handle));
	}
}

TEST(FileHandleSet, FilesFoldedOntoEachOtherKeepTheTableAtItsNeededSize)
{
	// Many files' worth of dense runs whose indices differ only above the table size, as a loaded map's elements
	// and the ones its save creates do: the table stays the size its count needs.
	CDmElementHandleHashSet set;
	Model_t model;
	for (uint32 run = 0; run < 8; ++run)
		for (uint32 i = 0; i < 256; ++i)
		{
			const DmElementHandle_t h = Handle((run << 16) + i, run % 3);
			ASSERT_TRUE(set.Insert(h));
			model.insert(h);
		}
	EXPECT_EQ(set.SlotCount(), NeededSlots(8 * 256));
	EXPECT_TRUE(SameAsModel(set, model));
	for (uint32 run = 0; run < 8; run += 2)
		for (uint32 i = 0; i < 256; ++i)
		{
			ASSERT_TRUE(set.Remove(Handle((run << 16) + i, run % 3)));
			model.erase(Handle((run << 16) + i, run % 3));
		}
	EXPECT_TRUE(SameAsModel(set, model));
}

TEST(FileHandleSet, ReservedSetTakesWrappedIndicesWithoutGrowing)
{
	CDmElementHandleHashSet set;
	set.Reserve(2000);
	const int slots = set.SlotCount();
	EXPECT_EQ(slots, NeededSlots(2000));
	for (uint32 i = 0; i < 1000; ++i)
		ASSERT_TRUE(set.Insert(Handle(i, 0)));
	for (uint32 i = 0; i < 1000; ++i)
		ASSERT_TRUE(set.Insert(Handle(static_cast<uint32>(slots) + i, 0)));
	EXPECT_EQ(set.SlotCount(), slots);
	EXPECT_EQ(set.Count(), 2000);
}
