// Sizing a data set to a record count: what each kind of per-element state becomes when it grows, shrinks or
// stays.
#include "polygonmeshtestsupport.h"

using namespace PolygonMeshTest;

namespace
{
struct RecordCountCase_t
{
	int m_nBefore;
	int m_nAfter;
};

constexpr RecordCountCase_t kRecordCountCases[] = {{0, 5}, {3, 9}, {9, 4}, {6, 6}, {5, 0}, {1, 40}};
} // namespace

TEST(PolygonMeshRecordCount, ValuesOwnersLevelsAndBlocks)
{
	int nOwnerList = 0; // only its address names the kind
	const ComponentHandleWithListPointer_t hKind{12, &nOwnerList};
	const Vector defaultValue(1.0f, 2.0f, 3.0f);
	const int nDefaultInt = -7;
	for (const RecordCountCase_t& c : kRecordCountCases)
	{
		SCOPED_TRACE(testing::Message() << c.m_nBefore << " -> " << c.m_nAfter);
		CPolygonMeshComponentData data(hKind, true);
		ASSERT_NE(data.GetPoolSet(POLYGONMESH_DATA_VEC3), nullptr);
		const PolygonMeshStreamId_t vecId = data.AddStream(POLYGONMESH_DATA_VEC3, "position", 0, 0, 3, nullptr, PMSA_POSITION);
		const PolygonMeshStreamId_t intId = data.AddStream(POLYGONMESH_DATA_INT, "flags", 0, 0, 3, nullptr, PMSA_FLAGS);
		ASSERT_TRUE(data.m_Vec3.SetStreamUsed(GetStreamSlot(vecId), true, &defaultValue));
		ASSERT_TRUE(data.m_Ints.SetStreamUsed(GetStreamSlot(intId), true, &nDefaultInt));
		CPolygonMeshDataPoolSet& pools = *data.GetPoolSet(POLYGONMESH_DATA_VEC3);
		ASSERT_TRUE(pools.SetSlotUsed(0, true));

		data.SetRecordCount(c.m_nBefore);
		ASSERT_EQ(data.GetElementCount(), c.m_nBefore);
		ASSERT_EQ(pools.m_nCount, c.m_nBefore);
		// Every element's state made different from what a fresh element gets.
		for (int i = 0; i < c.m_nBefore; ++i)
		{
			data.m_Vec3.m_Values[GetStreamSlot(vecId)][i] = Vector(float(i), -1.0f, 0.5f);
			data.m_Ints.m_Values[GetStreamSlot(intId)][i] = 100 + i;
			data.m_Owners[i] = ComponentHandleWithListPointer_t{uint32(i), nullptr};
			data.m_SubdivisionLevels[i] = 2;
			pools.SetElementLevel(i, 2);
		}
		data.m_nSubdividedElements = c.m_nBefore;
		const uint64 nCounterBefore = data.GetChangeCounter(1);

		data.SetRecordCount(c.m_nAfter);
		ASSERT_EQ(data.GetElementCount(), c.m_nAfter);
		const CUtlVector<Vector>& vecs = data.m_Vec3.m_Values[GetStreamSlot(vecId)];
		const CUtlVector<int>& ints = data.m_Ints.m_Values[GetStreamSlot(intId)];
		ASSERT_EQ(vecs.Count(), c.m_nAfter);
		ASSERT_EQ(ints.Count(), c.m_nAfter);
		ASSERT_EQ(data.m_SubdivisionLevels.Count(), c.m_nAfter);
		ASSERT_EQ(pools.m_nCount, c.m_nAfter);
		ASSERT_EQ(pools.m_Blocks[0].Count(), c.m_nAfter);
		for (int i = 0; i < c.m_nAfter; ++i)
		{
			// Elements that were there keep their values; new ones take the slot default.
			const bool bKept = i < c.m_nBefore;
			EXPECT_EQ(vecs[i], bKept ? Vector(float(i), -1.0f, 0.5f) : defaultValue) << i;
			EXPECT_EQ(ints[i], bKept ? 100 + i : nDefaultInt) << i;
			EXPECT_EQ(data.m_Owners[i].m_nHandle, hKind.m_nHandle) << i;
			EXPECT_EQ(data.m_Owners[i].m_pList, hKind.m_pList) << i;
			EXPECT_EQ(data.m_SubdivisionLevels[i], 0) << i;
			EXPECT_EQ(pools.m_Blocks[0][i], nullptr) << i;
		}
		EXPECT_EQ(data.m_nSubdividedElements, 0);
		EXPECT_EQ(pools.GetAllocatedBlockCount(2), 0);
		EXPECT_GT(data.GetChangeCounter(1), nCounterBefore);
	}
}

// A set that is not face-vertex data has no levels to size.
TEST(PolygonMeshRecordCount, OtherSetsKeepNoLevels)
{
	CPolygonMeshComponentData data;
	data.SetRecordCount(4);
	EXPECT_EQ(data.GetElementCount(), 4);
	EXPECT_EQ(data.m_SubdivisionLevels.Count(), 0);
	data.SetRecordCount(-3);
	EXPECT_EQ(data.GetElementCount(), 0);
}
