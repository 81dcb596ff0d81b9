// The per-instance stream set: streams keyed by id and table, typed buffers, eight slots, element counts and the
// change counter.
#include <meshutils/nodestreamset.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const PolygonMeshStreamId_t kVec3Slot1 = MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 1);
const PolygonMeshStreamId_t kVec4Slot0 = MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC4, 0);
const PolygonMeshStreamId_t kIntSlot2 = MakePolygonMeshStreamId(POLYGONMESH_DATA_INT, 2);

TEST(NodeStreamSet, StreamsAreFoundByIdAndTable)
{
	CNodeStreamSet set;
	const float positions[] = {1, 2, 3, 4, 5, 6};
	ASSERT_TRUE(set.SetStreamFromFloats(kVec3Slot1, CNodeStreamSet::TABLE_VERTEX, positions, 2, 3));
	IStreamDataBuffer* stream = set.FindStream(int16(kVec3Slot1), 0);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->GetCount(), 2);
	EXPECT_EQ(stream->GetComponentCount(), 3);
	EXPECT_FALSE(stream->IsIntData());
	EXPECT_EQ(static_cast<const Vector*>(stream->GetData())[1], Vector(4, 5, 6));
	EXPECT_EQ(set.FindStream(int16(kVec3Slot1), 1), nullptr) << "the face-vertex table is another key";
	// The same data type under another number is a different key as well.
	EXPECT_EQ(set.FindStream(int16(MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 2)), 0), nullptr);
	EXPECT_EQ(set.FindStream(int16(POLYGONMESH_INVALID_STREAM), 0), nullptr);

	// Replacing keeps one stream of the key.
	ASSERT_TRUE(set.SetStreamFromFloats(kVec3Slot1, CNodeStreamSet::TABLE_VERTEX, positions, 1, 3));
	// The second call passes one element instead of two, so a count of 1 below shows that the new
	// data took the place of the old.
	EXPECT_EQ(set.GetStreamCount(), 1);
	EXPECT_EQ(set.FindStream(int16(kVec3Slot1), 0)->GetCount(), 1);
	set.RemoveStream(kVec3Slot1, CNodeStreamSet::TABLE_VERTEX);
	EXPECT_EQ(set.GetStreamCount(), 0);
}

TEST(NodeStreamSet, IntStreamsStoreIntegersAndEverythingElseFloats)
{
	CNodeStreamSet set;
	// One value for each conversion case: exact, truncated toward zero (-2.7 becomes -2, not -3),
	// NaN to 0, and too large to the highest int32. A plain C++ cast leaves the last two
	// undefined, so the stream set has to settle them itself.
	const float values[] = {3.0f, -2.7f, std::numeric_limits<float>::quiet_NaN(), 1e20f};
	ASSERT_TRUE(set.SetStreamFromFloats(kIntSlot2, CNodeStreamSet::TABLE_FACE_VERTEX, values, 4, 1));
	const IStreamDataBuffer* ints = set.FindStream(int16(kIntSlot2), 1);
	ASSERT_NE(ints, nullptr);
	EXPECT_TRUE(ints->IsIntData());
	// An integer stream offers no float view, so code that reads floats has to check for null.
	EXPECT_EQ(ints->GetFloats(), nullptr);
	const int32* data = static_cast<const int32*>(ints->GetData());
	EXPECT_EQ(data[0], 3);
	EXPECT_EQ(data[1], -2);
	EXPECT_EQ(data[2], 0);
	EXPECT_EQ(data[3], 2147483647);

	const float tint[] = {0.5f, 0.25f, 1, 1};
	ASSERT_TRUE(set.SetStreamFromFloats(kVec4Slot0, CNodeStreamSet::TABLE_FACE_VERTEX, tint, 1, 4));
	EXPECT_EQ(set.FindStream(int16(kVec4Slot0), 1)->GetFloats()[1], 0.25f);
	// Component counts outside 1 to 4 and null data or buffers are refused.
	EXPECT_FALSE(set.SetStreamFromFloats(kVec4Slot0, 1, tint, 1, 5)) << "five components";
	EXPECT_FALSE(set.SetStreamFromFloats(kVec4Slot0, 1, tint, 1, 0));
	EXPECT_FALSE(set.SetStreamFromFloats(kVec4Slot0, 1, nullptr, 1, 4));
	EXPECT_FALSE(set.SetStream(kVec4Slot0, 1, nullptr));

	// Relies on the data types being consecutive values from FLOAT to INT.
	for (int type = POLYGONMESH_DATA_FLOAT; type <= POLYGONMESH_DATA_INT; ++type)
	{
		IStreamDataBuffer* made = CreateStreamDataBufferOfType(type);
		ASSERT_NE(made, nullptr) << type;
		EXPECT_EQ(made->GetComponentCount(), GetPolygonMeshDataTypeComponents(type)) << type;
		EXPECT_EQ(made->IsIntData(), type == POLYGONMESH_DATA_INT) << type;
		EXPECT_EQ(made->GetCount(), 0);
		// The caller owns a buffer from this function until it hands it on.
		delete made;
	}
	EXPECT_EQ(CreateStreamDataBufferOfType(5), nullptr);
	EXPECT_EQ(CreateStreamDataBufferOfType(-1), nullptr);
}

TEST(NodeStreamSet, EightStreamsAtMost)
{
	CNodeStreamSet set;
	const float value = 1.0f;
	// Fills the set with numbers 0 to 7; the extra key below uses 9, which is not held yet.
	for (int slot = 0; slot < 8; ++slot)
		ASSERT_TRUE(set.SetStreamFromFloats(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, slot), 1, &value, 1, 1));
	const PolygonMeshStreamId_t ninth = MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 9);
	const int64 counter = set.GetChangeCounter();
	EXPECT_FALSE(set.SetStreamFromFloats(ninth, 1, &value, 1, 1));
	EXPECT_FALSE(set.SetStream(ninth, 1, CreateStreamDataBufferOfType(POLYGONMESH_DATA_FLOAT)));
	EXPECT_EQ(set.FindStream(int16(ninth), 1), nullptr);
	// A refused stream is no change, so whoever watches the counter has nothing to refresh.
	EXPECT_EQ(set.GetChangeCounter(), counter);
	// A held key is still replaced.
	EXPECT_TRUE(set.SetStreamFromFloats(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 3), 1, &value, 1, 1));
}

TEST(NodeStreamSet, TheElementCountResizesEveryStreamAndChangesCount)
{
	CNodeStreamSet set;
	EXPECT_EQ(set.GetChangeCounter(), 0);
	const float positions[] = {1, 2, 3, 4, 5, 6};
	set.SetStreamFromFloats(kVec3Slot1, 0, positions, 2, 3);
	set.SetStreamFromFloats(kIntSlot2, 1, positions, 1, 1);
	const int64 afterStreams = set.GetChangeCounter();
	// One step for each stream that was set.
	EXPECT_EQ(afterStreams, 2);

	set.SetElementCount(4);
	EXPECT_EQ(set.GetElementCount(), 4);
	// One step for the whole resize, although two streams grew.
	EXPECT_EQ(set.GetChangeCounter(), afterStreams + 1);
	// This pointer is read again after the count drops to zero, so the resize has to work on the
	// same buffer object and not replace it.
	const IStreamDataBuffer* grown = set.FindStream(int16(kVec3Slot1), 0);
	ASSERT_EQ(grown->GetCount(), 4);
	EXPECT_EQ(static_cast<const Vector*>(grown->GetData())[1], Vector(4, 5, 6)) << "kept values stay";
	EXPECT_EQ(static_cast<const Vector*>(grown->GetData())[3], Vector(0, 0, 0)) << "new elements are zero";
	EXPECT_EQ(set.FindStream(int16(kIntSlot2), 1)->GetCount(), 4);

	set.SetElementCount(4);
	EXPECT_EQ(set.GetChangeCounter(), afterStreams + 1) << "an unchanged count is no change";
	// A negative count is taken as zero. It differs from 4, so it counts as the second change
	// since afterStreams.
	set.SetElementCount(-3);
	EXPECT_EQ(set.GetElementCount(), 0);
	EXPECT_EQ(grown->GetCount(), 0);
	set.MarkChanged();
	// The three steps are the growth to 4, the drop to 0 and the explicit mark.
	EXPECT_EQ(set.GetChangeCounter(), afterStreams + 3);
	set.RemoveAll();
	EXPECT_EQ(set.GetStreamCount(), 0);
	EXPECT_EQ(set.GetChangeCounter(), afterStreams + 4);
	// The set is already empty, so neither this nor the removal of a missing key may move the
	// counter.
	set.RemoveAll();
	set.RemoveStream(kVec3Slot1, 0);
	EXPECT_EQ(set.GetChangeCounter(), afterStreams + 4) << "removing nothing changes nothing";
}
} // namespace
