// Per-instance stream overrides: slot claiming, value-count checks and the change counter.
#include <meshutils/polygonmeshinstancestreams.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr uint16 kVec3Slot0 = 0x0002;
constexpr uint16 kVec2Slot1 = 0x0101;
} // namespace

TEST(PolygonMeshInstanceStreams, ElementCountChangesCountOnce)
{
	CPolygonMeshInstanceStreams streams;
	streams.SetElementCount(10);
	std::vector<float> values(30, 1.0f);
	streams.SetStreamValues(kVec3Slot0, 0, values.data(), 30);
	streams.SetStreamValues(kVec2Slot1, 1, nullptr, 20);
	const int nBefore = streams.GetChangeCounter();
	streams.SetElementCount(10);
	EXPECT_EQ(streams.GetChangeCounter(), nBefore);
	streams.SetElementCount(4);
	EXPECT_EQ(streams.GetChangeCounter(), nBefore + 1);
	// Both used slots follow the new count: 30 floats were accepted for 10 elements, 12 are now needed.
	streams.SetStreamValues(kVec3Slot0, 0, values.data(), 12);
	ASSERT_NE(streams.FindStreamValues(kVec3Slot0, 0), nullptr);
	EXPECT_EQ(streams.GetChangeCounter(), nBefore + 2);
}

TEST(PolygonMeshInstanceStreams, ValueCountMustMatch)
{
	CPolygonMeshInstanceStreams streams;
	streams.SetElementCount(10);
	std::vector<float> values(30);
	for (int i = 0; i < 30; ++i)
		values[size_t(i)] = float(i);
	streams.SetStreamValues(kVec3Slot0, 0, values.data(), 29);
	EXPECT_EQ(streams.GetChangeCounter(), 1); // only the element count changed
	// The slot stays claimed, but without values of its own: it holds zeros for every element, as every used slot
	// holds component count x element count floats for whoever reads it through the pointer alone.
	CUtlVector<uint16> ids;
	CUtlVector<const float*> claimed;
	streams.CollectStreams(0, ids, &claimed);
	ASSERT_EQ(ids.Count(), 1);
	ASSERT_NE(claimed[0], nullptr);
	EXPECT_EQ(std::vector<float>(claimed[0], claimed[0] + 30), std::vector<float>(30, 0.0f));
	EXPECT_EQ(streams.FindStreamValues(kVec3Slot0, 0), claimed[0]);
	streams.SetElementCount(12);
	const float* pGrown = streams.FindStreamValues(kVec3Slot0, 0);
	ASSERT_NE(pGrown, nullptr);
	EXPECT_EQ(std::vector<float>(pGrown, pGrown + 30), std::vector<float>(30, 0.0f));
	streams.SetElementCount(10);
	const int nCounted = streams.GetChangeCounter();

	streams.SetStreamValues(kVec3Slot0, 0, values.data(), 30);
	EXPECT_EQ(streams.GetChangeCounter(), nCounted + 1);
	const float* pValues = streams.FindStreamValues(kVec3Slot0, 0);
	ASSERT_NE(pValues, nullptr);
	EXPECT_EQ(pValues[29], 29.0f);
	// Same id of the other kind is another stream.
	EXPECT_EQ(streams.FindStreamValues(kVec3Slot0, 1), nullptr);
}

TEST(PolygonMeshInstanceStreams, NinthStreamWaitsForAFreeSlot)
{
	CPolygonMeshInstanceStreams streams;
	streams.SetElementCount(1);
	const float value = 2.0f;
	for (int i = 0; i < 8; ++i)
		streams.SetStreamValues(uint16(i << 8), 0, &value, 1);
	const uint16 nNinth = 0x0004;
	streams.SetStreamValues(nNinth, 0, &value, 1);
	EXPECT_EQ(streams.FindStreamValues(nNinth, 0), nullptr);

	streams.RemoveStream(uint16(3 << 8), 0);
	EXPECT_EQ(streams.FindStreamValues(uint16(3 << 8), 0), nullptr);
	streams.SetStreamValues(nNinth, 0, &value, 1);
	ASSERT_NE(streams.FindStreamValues(nNinth, 0), nullptr);

	// The freed slot (slot 3) was taken, so the collection order is slot order, not insertion order.
	CUtlVector<uint16> ids;
	CUtlVector<const float*> values;
	streams.CollectStreams(0, ids, &values);
	ASSERT_EQ(ids.Count(), 8);
	EXPECT_EQ(ids[3], nNinth);
	EXPECT_EQ(values.Count(), 8);
	EXPECT_EQ(*values[3], 2.0f);
}

TEST(PolygonMeshInstanceStreams, RemovingAnAbsentStreamChangesNothing)
{
	CPolygonMeshInstanceStreams streams;
	streams.RemoveStream(kVec3Slot0, 0);
	EXPECT_EQ(streams.GetChangeCounter(), 0);
}

TEST(PolygonMeshInstanceStreams, SizingWithoutValuesKeepsWhatTheSlotHeld)
{
	CPolygonMeshInstanceStreams streams;
	streams.SetElementCount(4);
	std::vector<float> values(8);
	for (int i = 0; i < 8; ++i)
		values[size_t(i)] = float(i) + 0.5f;
	streams.SetStreamValues(kVec2Slot1, 1, values.data(), 8);
	const int nBefore = streams.GetChangeCounter();
	streams.SetStreamValues(kVec2Slot1, 1, nullptr, 8);
	EXPECT_EQ(streams.GetChangeCounter(), nBefore + 1);
	const float* pValues = streams.FindStreamValues(kVec2Slot1, 1);
	ASSERT_NE(pValues, nullptr);
	EXPECT_EQ(std::vector<float>(pValues, pValues + 8), values);

	// A slot's own values given back to it are copied, not read after they are released.
	streams.SetStreamValues(kVec2Slot1, 1, pValues, 8);
	pValues = streams.FindStreamValues(kVec2Slot1, 1);
	ASSERT_NE(pValues, nullptr);
	EXPECT_EQ(std::vector<float>(pValues, pValues + 8), values);
}
