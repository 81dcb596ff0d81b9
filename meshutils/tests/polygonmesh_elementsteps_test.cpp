// Data-set element steps (append, remove, copy, reset, copy from another set) against a plain per-slot model, over
// slot patterns that use no slot, one slot, the upper slots alone, every slot, and flags other than 1; and the
// subdivision pools of the face-vertex set, which follow the element count also while they hold no stream.
#include <meshutils/polygonmeshstreams.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace elementstepstest
{
struct SlotPattern_t
{
	const char* m_pszName;
	uint8 m_Flags[POLYGONMESH_STREAM_SLOTS]; // 0: slot not used; else the used flag the slot is left with
	uint8 m_Changed[POLYGONMESH_STREAM_SLOTS] = {}; // changed flags, which say nothing of a slot's use
};

const SlotPattern_t s_Patterns[] = {
	{"none", {0, 0, 0, 0, 0, 0}},
	{"first", {1, 0, 0, 0, 0, 0}},
	{"last", {0, 0, 0, 0, 0, 1}},
	{"upper pair", {0, 0, 0, 0, 1, 1}},
	{"gaps", {1, 0, 1, 0, 0, 1}},
	{"all", {1, 1, 1, 1, 1, 1}},
	// A used flag is any non-zero byte; one with its top bit set, or 2, counts the same.
	{"odd flags", {0x80, 0, 2, 0, 0xFF, 0}},
	// Changed flags sit beside the used ones and must not read as used slots.
	{"changed flags only", {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},
	{"changed beside the last", {0, 0, 0, 0, 0, 1}, {0xFF, 0x80, 0, 0, 0, 2}},
};

template <class T>
T MakeValue(int n)
{
	T v;
	float* p = reinterpret_cast<float*>(&v);
	for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
		p[i] = float(n) + 0.25f * float(i);
	return v;
}
template <>
int MakeValue<int>(int n)
{
	return n;
}

template <class T>
bool SameBits(const T& a, const T& b)
{
	return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
PolygonMeshTypedStreams_t<T>& BlockOf(CPolygonMeshComponentData& data);
template <>
PolygonMeshTypedStreams_t<float>& BlockOf(CPolygonMeshComponentData& data) { return data.m_Floats; }
template <>
PolygonMeshTypedStreams_t<Vector>& BlockOf(CPolygonMeshComponentData& data) { return data.m_Vec3; }
template <>
PolygonMeshTypedStreams_t<Vector4D>& BlockOf(CPolygonMeshComponentData& data) { return data.m_Vec4; }
template <>
PolygonMeshTypedStreams_t<int>& BlockOf(CPolygonMeshComponentData& data) { return data.m_Ints; }

// Declares six streams of the type, uses the pattern's slots with a default of -1 - slot, and leaves their flags
// as the pattern says.
template <class T>
void ApplyPattern(CPolygonMeshComponentData& data, int nType, const SlotPattern_t& pattern)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		const T def = MakeValue<T>(-1 - nSlot);
		const std::string name = "s" + std::to_string(nSlot);
		const PolygonMeshStreamId_t id = data.AddStream(nType, name.c_str(), 0, 0, 3, &def, -1);
		ASSERT_EQ(id, MakePolygonMeshStreamId(nType, nSlot));
		if (pattern.m_Flags[nSlot])
		{
			ASSERT_TRUE(data.SetStreamUsed(id, true));
			BlockOf<T>(data).m_bUsed[nSlot] = pattern.m_Flags[nSlot];
		}
		BlockOf<T>(data).m_bChanged[nSlot] = pattern.m_Changed[nSlot];
	}
}

// What the set should hold: per used slot the values in element order.
template <class T>
struct Model_t
{
	std::vector<T> m_Values[POLYGONMESH_STREAM_SLOTS];
};

template <class T>
void ExpectMatches(CPolygonMeshComponentData& data, const SlotPattern_t& pattern, const Model_t<T>& model,
	int nElements, const char* pszStep)
{
	SCOPED_TRACE(std::string(pattern.m_pszName) + " after " + pszStep);
	const PolygonMeshTypedStreams_t<T>& block = BlockOf<T>(data);
	ASSERT_EQ(data.GetElementCount(), nElements);
	ASSERT_EQ(block.m_nCount, nElements);
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!pattern.m_Flags[nSlot])
		{
			EXPECT_EQ(block.m_Values[nSlot].Count(), 0) << "slot " << nSlot;
			continue;
		}
		ASSERT_EQ(block.m_Values[nSlot].Count(), nElements) << "slot " << nSlot;
		for (int i = 0; i < nElements; ++i)
			EXPECT_TRUE(SameBits(block.m_Values[nSlot][i], model.m_Values[nSlot][size_t(i)])) << "slot " << nSlot << " element " << i;
	}
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		if (const CPolygonMeshDataPoolSet* pSet = data.GetPoolSet(nType))
		{
			EXPECT_EQ(pSet->m_nCount, nElements) << "pool set " << nType;
		}
	}
}

template <class T>
void RunScript(int nType, bool bFaceVertex)
{
	for (const SlotPattern_t& pattern : s_Patterns)
	{
		CPolygonMeshComponentData data(ComponentHandleWithListPointer_t{}, bFaceVertex);
		ApplyPattern<T>(data, nType, pattern);
		CPolygonMeshComponentData other(ComponentHandleWithListPointer_t{}, bFaceVertex);
		ApplyPattern<T>(other, nType, pattern);
		Model_t<T> model;
		int n = 0;
		auto write = [&](int nElement, int nValue) {
			for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			{
				if (!pattern.m_Flags[nSlot])
					continue;
				const T v = MakeValue<T>(nValue * 10 + nSlot);
				BlockOf<T>(data).m_Values[nSlot][nElement] = v;
				model.m_Values[nSlot][size_t(nElement)] = v;
			}
		};
		auto append = [&](int nValue) {
			const int nElement = data.AppendElement(ComponentHandleWithListPointer_t{});
			EXPECT_EQ(nElement, n);
			for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			{
				if (pattern.m_Flags[nSlot])
					model.m_Values[nSlot].push_back(MakeValue<T>(-1 - nSlot));
			}
			++n;
			if (nValue >= 0)
				write(nElement, nValue);
		};
		auto remove = [&](int nElement) {
			data.RemoveElement(nElement);
			for (std::vector<T>& values : model.m_Values)
			{
				if (values.empty())
					continue;
				values[size_t(nElement)] = values.back();
				values.pop_back();
			}
			--n;
		};

		append(-1);
		ExpectMatches(data, pattern, model, n, "a default append");
		for (int i = 1; i <= 6; ++i)
			append(i);
		ExpectMatches(data, pattern, model, n, "appends");
		remove(2);
		ExpectMatches(data, pattern, model, n, "a removal inside");
		remove(n - 1);
		ExpectMatches(data, pattern, model, n, "a removal of the last");

		data.CopyElement(0, 3);
		for (std::vector<T>& values : model.m_Values)
		{
			if (!values.empty())
				values[0] = values[3];
		}
		ExpectMatches(data, pattern, model, n, "a copy");

		data.ResetElement(1);
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			if (pattern.m_Flags[nSlot])
				model.m_Values[nSlot][1] = MakeValue<T>(-1 - nSlot);
		ExpectMatches(data, pattern, model, n, "a reset");

		other.AppendElement(ComponentHandleWithListPointer_t{});
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			if (pattern.m_Flags[nSlot])
				BlockOf<T>(other).m_Values[nSlot][0] = MakeValue<T>(900 + nSlot);
		if (bFaceVertex)
			data.CopyFaceVertexElementFrom(2, other, 0);
		else
			data.CopyElementFrom(2, other, 0);
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			if (pattern.m_Flags[nSlot])
				model.m_Values[nSlot][2] = MakeValue<T>(900 + nSlot);
		ExpectMatches(data, pattern, model, n, "a copy from another set");

		while (n > 0)
			remove(0);
		ExpectMatches(data, pattern, model, n, "removing everything");
		append(7);
		ExpectMatches(data, pattern, model, n, "an append into the emptied set");
	}
}

TEST(PolygonMeshElementSteps, FollowThePerSlotModelForEveryPattern)
{
	for (const bool bFaceVertex : {false, true})
	{
		SCOPED_TRACE(bFaceVertex ? "face-vertex set" : "plain set");
		RunScript<float>(POLYGONMESH_DATA_FLOAT, bFaceVertex);
		RunScript<Vector>(POLYGONMESH_DATA_VEC3, bFaceVertex);
		RunScript<Vector4D>(POLYGONMESH_DATA_VEC4, bFaceVertex);
		RunScript<int>(POLYGONMESH_DATA_INT, bFaceVertex);
	}
}

// A slot a block had no value list for while elements came and went must, once used, hold one value per element.
TEST(PolygonMeshElementSteps, SlotsTakenIntoUseLaterMatchTheElementCount)
{
	CPolygonMeshComponentData data(ComponentHandleWithListPointer_t{}, true);
	const PolygonMeshStreamId_t id = data.AddStream(POLYGONMESH_DATA_VEC2, "late", 0, 0, 3, nullptr, -1);
	for (int i = 0; i < 5; ++i)
		data.AppendElement(ComponentHandleWithListPointer_t{});
	data.RemoveElement(1);
	data.CopyFaceVertexElement(0, 2);
	data.ResetFaceVertexElement(3);
	ASSERT_EQ(data.GetElementCount(), 4);
	ASSERT_TRUE(data.SetStreamUsed(id, true));
	EXPECT_EQ(data.m_Vec2.m_Values[GetStreamSlot(id)].Count(), 4);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		CPolygonMeshDataPoolSet* pSet = data.GetPoolSet(nType);
		ASSERT_NE(pSet, nullptr);
		ASSERT_TRUE(pSet->SetSlotUsed(3, true));
		EXPECT_EQ(pSet->m_Blocks[3].Count(), 4) << "pool set " << nType;
	}
	data.AppendElement(ComponentHandleWithListPointer_t{});
	EXPECT_EQ(data.GetPoolSet(POLYGONMESH_DATA_VEC3)->m_Blocks[3].Count(), 5);
}

// With a subdivision stream in use the pools still free the blocks of removed and reset corners, and copies take
// the source's level.
TEST(PolygonMeshElementSteps, PoolsWithAStreamFreeAndCopyBlocks)
{
	CPolygonMeshComponentData data(ComponentHandleWithListPointer_t{}, true);
	for (int i = 0; i < 4; ++i)
		data.AppendElement(ComponentHandleWithListPointer_t{});
	CPolygonMeshDataPoolSet& set = *data.GetPoolSet(POLYGONMESH_DATA_VEC3);
	ASSERT_TRUE(set.SetSlotUsed(5, true));
	for (int i = 0; i < 4; ++i)
	{
		data.SetSubdivisionLevel(i, 2);
		set.SetElementLevel(i, 2);
	}
	EXPECT_EQ(set.GetAllocatedBlockCount(2), 4);
	data.RemoveElement(0);
	EXPECT_EQ(set.GetAllocatedBlockCount(2), 3);
	data.ResetFaceVertexElement(0);
	EXPECT_EQ(set.GetAllocatedBlockCount(2), 2);
	EXPECT_EQ(set.m_Blocks[5][0], nullptr);
	ASSERT_TRUE(data.CopyFaceVertexElement(0, 1));
	EXPECT_EQ(set.GetAllocatedBlockCount(2), 3);
	ASSERT_NE(set.m_Blocks[5][0], nullptr);
	EXPECT_EQ(CPolygonMeshDataPoolSet::GetBlockLevel(set.m_Blocks[5][0]), 2);
	EXPECT_EQ(data.GetSubdivisionLevel(0), 2);
	// The other types' pools hold no stream and no block.
	EXPECT_EQ(data.GetPoolSet(POLYGONMESH_DATA_VEC2)->GetAllocatedBlockCount(2), 0);
	EXPECT_EQ(data.GetPoolSet(POLYGONMESH_DATA_VEC2)->m_nCount, 3);
}
} // namespace elementstepstest

namespace elementstepstest
{
// A set of seven elements with their own owners and values in a float stream and vec3 streams (slots with gaps), and on a
// face-vertex set subdivision levels on some of them.
void FillSeven(CPolygonMeshComponentData& data, bool bFaceVertex)
{
	ApplyPattern<Vector>(data, POLYGONMESH_DATA_VEC3, s_Patterns[4]);
	const float flDefault = -7.0f;
	ASSERT_TRUE(data.SetStreamUsed(data.AddStream(POLYGONMESH_DATA_FLOAT, "f", 0, 0, 3, &flDefault, -1), true));
	for (int i = 0; i < 7; ++i)
	{
		data.AppendElement(ComponentHandleWithListPointer_t{uint32(100 + i), nullptr});
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			if (data.m_Floats.m_bUsed[nSlot])
				data.m_Floats.m_Values[nSlot][i] = MakeValue<float>(i * 10 + nSlot);
			if (data.m_Vec3.m_bUsed[nSlot])
				data.m_Vec3.m_Values[nSlot][i] = MakeValue<Vector>(i * 10 + nSlot);
		}
		if (bFaceVertex && (i == 1 || i == 5 || i == 6))
			data.SetSubdivisionLevel(i, i == 5 ? 1 : 2);
	}
}

void ExpectSameSets(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b, bool bFaceVertex)
{
	ASSERT_EQ(a.GetElementCount(), b.GetElementCount());
	for (int i = 0; i < a.GetElementCount(); ++i)
	{
		EXPECT_EQ(a.m_Owners[i].m_nHandle, b.m_Owners[i].m_nHandle) << "owner " << i;
		if (bFaceVertex)
		{
			EXPECT_EQ(a.GetSubdivisionLevel(i), b.GetSubdivisionLevel(i)) << "level " << i;
		}
	}
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		ASSERT_EQ(a.m_Floats.m_Values[nSlot].Count(), b.m_Floats.m_Values[nSlot].Count());
		ASSERT_EQ(a.m_Vec3.m_Values[nSlot].Count(), b.m_Vec3.m_Values[nSlot].Count());
		for (int i = 0; i < a.m_Floats.m_Values[nSlot].Count(); ++i)
			EXPECT_TRUE(SameBits(a.m_Floats.m_Values[nSlot][i], b.m_Floats.m_Values[nSlot][i])) << "float slot " << nSlot;
		for (int i = 0; i < a.m_Vec3.m_Values[nSlot].Count(); ++i)
			EXPECT_TRUE(SameBits(a.m_Vec3.m_Values[nSlot][i], b.m_Vec3.m_Values[nSlot][i])) << "vec3 slot " << nSlot;
	}
	EXPECT_EQ(a.m_Floats.m_nCount, b.m_Floats.m_nCount);
	EXPECT_EQ(a.m_Vec3.m_nCount, b.m_Vec3.m_nCount);
	EXPECT_EQ(a.GetSubdividedElementCount(), b.GetSubdividedElementCount());
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(a.m_nChangeCounters[i], b.m_nChangeCounters[i]) << "counter " << i;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		if (a.GetPoolSet(nType))
		{
			EXPECT_EQ(a.GetPoolSet(nType)->m_nCount, b.GetPoolSet(nType)->m_nCount) << "pool set " << nType;
		}
	}
}
} // namespace elementstepstest

// Two removals made in one pass leave what the two removals one after the other leave, including where the second
// names the place the first filled, the new last element, or a place past the end.
TEST(PolygonMeshElementSteps, RemovingTwoElementsAtOnceEqualsTwoRemovals)
{
	using namespace elementstepstest;
	const int cases[][2] = {{2, 3}, {6, 5}, {6, 2}, {2, 5}, {3, 3}, {0, 0}, {0, 6}, {-1, 2}, {7, 1}};
	for (const bool bFaceVertex : {false, true})
	{
		for (const auto& c : cases)
		{
			SCOPED_TRACE(std::string(bFaceVertex ? "face-vertex " : "plain ") + std::to_string(c[0]) + ", " + std::to_string(c[1]));
			CPolygonMeshComponentData once(ComponentHandleWithListPointer_t{}, bFaceVertex);
			CPolygonMeshComponentData twice(ComponentHandleWithListPointer_t{}, bFaceVertex);
			FillSeven(once, bFaceVertex);
			FillSeven(twice, bFaceVertex);
			ComponentHandleWithListPointer_t hFirst, hSecond;
			once.RemoveTwoElements(c[0], c[1], &hFirst, &hSecond);
			const ComponentHandleWithListPointer_t hExpectedFirst = twice.RemoveElement(c[0]);
			const ComponentHandleWithListPointer_t hExpectedSecond = twice.RemoveElement(c[1]);
			EXPECT_EQ(hFirst.m_nHandle, hExpectedFirst.m_nHandle);
			EXPECT_EQ(hSecond.m_nHandle, hExpectedSecond.m_nHandle);
			ExpectSameSets(once, twice, bFaceVertex);
		}
	}
}
