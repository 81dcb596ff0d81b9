/*
 * Checks typed streams of packed 32-bit words, the sets that keep such streams at one common
 * element count, the pools that give out handles to elements, and the container that saves strings
 * and stream data. The tests climb through these layers: a pool owns a set, a set owns streams,
 * and the container's save goes through the set of pool 0. Element data is written and compared as
 * raw words, so float checks are exact to the bit. Saving and loading pass through KeyValues3
 * tables, both in memory and as text. The last two tests cover small lookup tables and the
 * matching of input layout slots.
 */
#include <gtest/gtest.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mathlib/nameddatastream.h>
#include <mathlib/streamelementpool.h>
#include <mathlib/vertexstreamlookups.h>

#include <cstring>

namespace
{
// Gives the bit pattern of a float as the word a stream stores for it. memcpy copies the bytes
// without the undefined behaviour of reading a float through a uint32 pointer.
uint32 Bits(float f)
{
	uint32 b;
	std::memcpy(&b, &f, 4);
	return b;
}

// A failed parse is recorded with EXPECT_TRUE, which does not stop the test, so the caller still
// gets a root value and runs on with whatever it holds.
KeyValues3 ParseKV3(const char* text)
{
	KeyValues3 root;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&root, &error, text)) << error.Get();
	return root;
}
} // namespace

// Takes one type for each kind from 0 to 8 and checks the chain from type to kind to word count,
// plus the name lookup in both directions.
TEST(NamedDataStream, TypeTableNamesKindsAndWords)
{
	struct Case
	{
		int32 type;
		const char* name;
		int kind;
		int words;
	};
	const Case cases[] = {
	    {0, "invalid", 0, 0},
	    {2, "color_int", 1, 1},
	    {5, "user_animation_float", 2, 1},
	    {7, "bone_index_and_weight", 3, 2},
	    {10, "texcoord_2d", 4, 2},
	    {12, "position_3d", 5, 3},
	    {18, "tangent_and_flip", 6, 4},
	    {19, "generic_quaternion", 7, 4},
	    {22, "transform", 8, 8},
	};
	for (const Case& c : cases)
	{
		EXPECT_STREQ(NamedDataStreamTypeToString(c.type), c.name);
		EXPECT_EQ(NamedDataStreamTypeFromString(c.name), c.type);
		EXPECT_EQ(NamedDataStreamTypeKind(c.type), c.kind);
		EXPECT_EQ(NamedDataStreamKindWordCount(c.kind), c.words);
	}
	// The number after "transform" (22) has no name and gives null, not the text "invalid". The
	// lookup from name to type is case-sensitive, unlike the lookup of streams by name in a set.
	EXPECT_EQ(NamedDataStreamTypeToString(23), nullptr);
	EXPECT_EQ(NamedDataStreamTypeFromString("Position_3D"), NAMED_DATA_STREAM_INVALID);
}

TEST(NamedDataStream, ResizeSetGatherUseDefaults)
{
	// Default values are passed as words too, one for each word of the element.
	const uint32 def[3] = {Bits(1), Bits(2), Bits(3)};
	CNamedDataStream s("position", NAMED_DATA_STREAM_POSITION_3D, 0, def);
	EXPECT_EQ(s.m_nWordsPerElement, 3);
	s.Resize(3);
	ASSERT_EQ(s.GetElementCount(), 3);
	// The data is one flat array: 3 elements of 3 words make 9.
	EXPECT_EQ(s.m_Data.Count(), 9);
	EXPECT_EQ(s.GetElement(2)[1], Bits(2));
	const uint32 e1[3] = {10, 11, 12};
	s.SetElement(1, e1);
	s.SetElement(3, e1); // out of range: ignored
	EXPECT_EQ(s.GetElementCount(), 3);

	const int idx[3] = {1, 0, 7};
	uint32 out[9];
	// The output is filled with ones first, so the zeros expected for the missing index must have
	// been written by GatherElements and not merely left there.
	std::memset(out, 0xff, sizeof(out));
	s.GatherElements(3, idx, out);
	EXPECT_EQ(out[0], 10u);
	EXPECT_EQ(out[2], 12u);
	EXPECT_EQ(out[3], Bits(1));
	EXPECT_EQ(out[6], 0u); // index 7 does not exist
	EXPECT_EQ(out[8], 0u);

	// Shrinking to one element drops element 1, which held 10, 11, 12. Appending two brings the
	// count back to 3, and element 1 must then read as the default.
	s.Resize(1);
	EXPECT_EQ(s.m_Data.Count(), 3);
	s.AppendDefault(2);
	EXPECT_EQ(s.GetElement(2)[2], Bits(3));
	EXPECT_EQ(s.GetElement(1)[0], Bits(1)); // regrown elements take the default, not the old data
}

TEST(NamedDataStreamSet, AddFindAndPlaceholder)
{
	CNamedDataStreamSet set;
	set.AppendElements(10);
	// A refused stream leaves nothing behind: the same name is accepted on the next call and gets
	// index 0.
	EXPECT_EQ(set.AddStream("radius", NAMED_DATA_STREAM_INVALID, 0), -1);
	ASSERT_EQ(set.AddStream("radius", NAMED_DATA_STREAM_GENERIC_FLOAT, 0), 0);
	// Names are unique without regard to case, and a different type does not make the name free.
	EXPECT_EQ(set.AddStream("RADIUS", NAMED_DATA_STREAM_GENERIC_INT, 0), -1);
	ASSERT_EQ(set.AddStream("color", NAMED_DATA_STREAM_GENERIC_VECTOR_3D, 0), 1);
	// A stream added after the elements is sized to the set at once. Later appends grow each
	// stream together with the set's own count.
	EXPECT_EQ(set.GetStream(0)->GetElementCount(), 10);
	set.AppendElements(5);
	EXPECT_EQ(set.GetElementCount(), 15);
	EXPECT_EQ(set.GetStream(0)->GetElementCount(), 15);
	EXPECT_EQ(set.GetStream(1)->GetElementCount(), 15);

	EXPECT_EQ(set.FindStreamByName("Color"), 1);
	EXPECT_EQ(set.FindStreamByName("normal"), -1);
	EXPECT_EQ(set.FindStreamByType(NAMED_DATA_STREAM_GENERIC_VECTOR_3D), 1);
	EXPECT_EQ(set.FindStreamByType(NAMED_DATA_STREAM_POSITION_3D), -1);

	// Both sides of the valid range, -1 and the stream count 2, give an empty placeholder instead
	// of null, so callers can read the result without a null check.
	for (int32 bad : {-1, 2})
	{
		const CNamedDataStream* p = set.GetStream(bad);
		ASSERT_NE(p, nullptr);
		EXPECT_STREQ(p->m_Name.Get(), "InvalidStream");
		EXPECT_EQ(p->m_nType, NAMED_DATA_STREAM_INVALID);
		EXPECT_EQ(p->GetElementCount(), 0);
	}
	// Compared by address: the placeholder is one shared object, not a new one for each call.
	EXPECT_EQ(set.GetStream(-1), &GetInvalidNamedDataStream());
}

TEST(NamedDataStreamSet, SavesEveryKindInItsForm)
{
	CNamedDataStreamSet set;
	set.AppendElements(2);
	set.AddStream("radius", NAMED_DATA_STREAM_GENERIC_FLOAT, 0);
	set.AddStream("bone", NAMED_DATA_STREAM_GENERIC_INT_FLOAT, 0);
	set.AddStream("id", NAMED_DATA_STREAM_GENERIC_INT, 0);
	set.AddStream("rot", NAMED_DATA_STREAM_GENERIC_QUATERNION, 0);
	const uint32 r1[1] = {Bits(2.5f)};
	set.GetStream(0)->SetElement(1, r1);
	const uint32 b0[2] = {7, Bits(0.25f)};
	set.GetStream(1)->SetElement(0, b0);
	// A negative integer is stored as its two's complement word, and the saved value must come
	// back signed, as -4.
	const uint32 id1[1] = {uint32(-4)};
	set.GetStream(2)->SetElement(1, id1);
	const uint32 q0[4] = {Bits(0), Bits(0), Bits(0.5f), Bits(1)};
	set.GetStream(3)->SetElement(0, q0);

	KeyValues3 table;
	set.SaveToKV3(&table);
	EXPECT_EQ(table.GetMemberInt("num_values"), 2);
	KeyValues3* streams = table.FindMemberNoHint("streams");
	ASSERT_TRUE(streams && streams->IsArray());
	ASSERT_EQ(streams->GetArrayElementCount(), 4);

	KeyValues3* radius = streams->GetArrayElement(0);
	EXPECT_STREQ(radius->GetMemberString("name"), "radius");
	EXPECT_STREQ(radius->GetMemberString("type"), "generic_float");
	KeyValues3* rv = radius->FindMemberNoHint("values");
	ASSERT_EQ(rv->GetArrayElementCount(), 2);
	// A one-word float is saved as a plain number. Its subtype keeps the 32-bit width although the
	// value itself is read as a double.
	EXPECT_EQ(rv->GetArrayElement(1)->GetType(), KV3_TYPE_DOUBLE);
	EXPECT_EQ(rv->GetArrayElement(1)->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(rv->GetArrayElement(1)->GetDouble(), 2.5);

	// An element that mixes an integer and a float becomes an ordinary array of two, so each part
	// keeps its own type.
	KeyValues3* bv = streams->GetArrayElement(1)->FindMemberNoHint("values")->GetArrayElement(0);
	ASSERT_TRUE(bv->IsArray());
	ASSERT_EQ(bv->GetArrayElementCount(), 2);
	EXPECT_EQ(bv->GetArrayElement(0)->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(bv->GetArrayElement(0)->GetInt(), 7);
	EXPECT_EQ(bv->GetArrayElement(1)->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(bv->GetArrayElement(1)->GetDouble(), 0.25);

	KeyValues3* iv = streams->GetArrayElement(2)->FindMemberNoHint("values")->GetArrayElement(1);
	EXPECT_EQ(iv->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(iv->GetInt(), -4);

	// A quaternion has four floats and is saved as a typed array whose subtype names it, which
	// GetFloatArray reads in one call.
	KeyValues3* qv = streams->GetArrayElement(3)->FindMemberNoHint("values")->GetArrayElement(0);
	EXPECT_TRUE(qv->IsTypedArray());
	EXPECT_EQ(qv->GetSubType(), KV3_SUBTYPE_QUATERNION);
	float q[4];
	ASSERT_TRUE(qv->GetFloatArray(4, q));
	EXPECT_EQ(q[2], 0.5f);
	EXPECT_EQ(q[3], 1.0f);
}

TEST(NamedDataStreamSet, RoundTripThroughText)
{
	CNamedDataStreamSet set;
	set.AppendElements(3);
	const uint32 white[3] = {Bits(1), Bits(1), Bits(1)};
	set.AddStream("position", NAMED_DATA_STREAM_POSITION_3D, 0);
	// No element of this stream is set later, so the round trip also covers values that came only
	// from the default.
	set.AddStream("color", NAMED_DATA_STREAM_GENERIC_VECTOR_3D, 0, white);
	set.AddStream("xf", NAMED_DATA_STREAM_TRANSFORM, 0);
	set.AddStream("w", NAMED_DATA_STREAM_BONE_INDEX_AND_WEIGHT, 0);
	for (int e = 0; e < 3; ++e)
	{
		// Each number here is a multiple of 1/8 and exact in binary. The minus applies to the
		// integer, so e = 0 gives +0.0 and not -0.0, which would be a different word.
		const uint32 p[3] = {Bits(e * 1.5f), Bits(-e * 0.125f), Bits(100.0f + e)};
		set.GetStream(0)->SetElement(e, p);
		uint32 t[8];
		for (int k = 0; k < 8; ++k)
			t[k] = Bits(float(e * 8 + k) * 0.5f);
		set.GetStream(2)->SetElement(e, t);
		const uint32 w[2] = {uint32(e + 3), Bits(0.75f)};
		set.GetStream(3)->SetElement(e, w);
	}
	KeyValues3 table;
	set.SaveToKV3(&table);
	CUtlString text, error;
	ASSERT_TRUE(SaveKV3Text_NoHeader(&table, &error, &text));
	KeyValues3 parsed = ParseKV3(text.Get());

	CNamedDataStreamSet back;
	ASSERT_TRUE(back.LoadFromKV3(&parsed, &error)) << error.Get();
	ASSERT_EQ(back.GetElementCount(), 3);
	ASSERT_EQ(back.GetStreamCount(), 4);
	for (int s = 0; s < 4; ++s)
	{
		EXPECT_STREQ(back.GetStream(s)->m_Name.Get(), set.GetStream(s)->m_Name.Get());
		EXPECT_EQ(back.GetStream(s)->m_nType, set.GetStream(s)->m_nType);
		ASSERT_EQ(back.GetStream(s)->m_Data.Count(), set.GetStream(s)->m_Data.Count());
		// Comparing words rather than floats means that the text form must bring back each bit,
		// for integer and float parts alike.
		for (int w = 0; w < set.GetStream(s)->m_Data.Count(); ++w)
			EXPECT_EQ(back.GetStream(s)->m_Data[w], set.GetStream(s)->m_Data[w]) << s << " " << w;
	}
}

TEST(NamedDataStreamSet, LoaderChecksCountsAndForms)
{
	struct Case
	{
		const char* text;
		const char* error;
	};
	// Each text breaks one rule, and the message must match exactly. The number of values is
	// checked both ways, too few and too many, and a negative num_values is reported like a
	// missing one. Stream names that differ only in case count as the same name.
	const Case cases[] = {
	    {"{ num_values = 3 streams = [ { name = \"r\" type = \"generic_float\" values = [ 1.0, 2.0 ] } ] }",
	     "Stream 'r' does not hold num_values values"},
	    {"{ num_values = 1 streams = [ { name = \"r\" type = \"generic_float\" values = [ 1.0, 2.0 ] } ] }",
	     "Stream 'r' does not hold num_values values"},
	    {"{ num_values = 1 streams = [ { name = \"r\" type = \"radius\" values = [ 1.0 ] } ] }",
	     "Stream 'r' has an unknown type"},
	    {"{ num_values = 1 streams = [ { name = \"p\" type = \"position_3d\" values = [ [ 1.0, 2.0 ] ] } ] }",
	     "Stream 'p' value 0 does not hold a position_3d element"},
	    {"{ num_values = 1 streams = [ { name = \"p\" type = \"generic_int\" values = [ \"x\" ] } ] }",
	     "Stream 'p' value 0 does not hold a generic_int element"},
	    {"{ num_values = 1 streams = [ { name = \"a\" type = \"generic_int\" values = [ 1 ] }, "
	     "{ name = \"A\" type = \"generic_int\" values = [ 2 ] } ] }",
	     "Stream 'A' is given twice"},
	    {"{ num_values = -2 streams = [ ] }", "Stream data has no valid 'num_values'"},
	    {"{ streams = [ ] }", "Stream data has no valid 'num_values'"},
	    {"[ 1 ]", "Stream data is a 'array', not a table"},
	};
	for (const Case& c : cases)
	{
		KeyValues3 kv = ParseKV3(c.text);
		CNamedDataStreamSet set;
		// The set starts with four elements and a stream, so the zero counts below show that a
		// failed load empties it instead of keeping the old content or a half-read stream.
		set.AppendElements(4);
		set.AddStream("old", NAMED_DATA_STREAM_GENERIC_INT, 0);
		CUtlString error;
		EXPECT_FALSE(set.LoadFromKV3(&kv, &error)) << c.text;
		EXPECT_STREQ(error.Get(), c.error) << c.text;
		EXPECT_EQ(set.GetStreamCount(), 0);
		EXPECT_EQ(set.GetElementCount(), 0);
	}
}

// Follows handles through removal and reuse. An id holds the slot number in its low bits and the
// generation above them, while the element's place in the dense stream data is separate and can
// change.
TEST(StreamElementPool, HandlesGenerationsAndFreeList)
{
	CStreamElementPool pool;
	pool.GetStreams().AddStream("radius", NAMED_DATA_STREAM_GENERIC_FLOAT, 0);
	CUtlVector<StreamElementHandle_t> handles;
	pool.AddElements(3, &handles);
	ASSERT_EQ(handles.Count(), 3);
	EXPECT_EQ(pool.GetStreams().GetStream(0)->GetElementCount(), 3);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(handles[i].m_nId, uint32(i)); // slot i, generation 0
		EXPECT_EQ(handles[i].m_pPool, &pool);
		EXPECT_TRUE(pool.IsValidHandle(handles[i]));
		EXPECT_TRUE(pool.GetPayload(i).IsInvalid());
	}
	// Marks the last element, so that its data can be recognised after the removal moves it.
	const uint32 r2[1] = {Bits(9.0f)};
	pool.GetStreams().GetStream(0)->SetElement(2, r2);

	// Removing slot 0 moves the element of slot 2 from dense place 2 to 0. Its handle stays the
	// same and only GetElementIndex gives a new answer, so a dense index must not be kept across a
	// removal.
	ASSERT_TRUE(pool.RemoveElement(handles[0]));
	EXPECT_FALSE(pool.IsValidHandle(handles[0]));
	// A second removal through the same handle is refused and leaves the count at 2.
	EXPECT_FALSE(pool.RemoveElement(handles[0]));
	EXPECT_EQ(pool.GetElementCount(), 2);
	// The last element moved into the freed dense place, streams with it.
	EXPECT_EQ(pool.GetElementIndex(handles[2]), 0);
	EXPECT_EQ(pool.GetStreams().GetStream(0)->GetElement(0)[0], Bits(9.0f));
	EXPECT_EQ(pool.GetStreams().GetElementCount(), 2);

	// The freed slot is reused with the next generation; the old handle stays invalid.
	const StreamElementHandle_t again = pool.AllocateElement();
	EXPECT_EQ(again.m_nId & kStreamElementIndexMask, 0u);
	// Slot 0 with generation 1 differs from the old id 0, which is how a stale handle is told from
	// the new one in the same slot.
	EXPECT_EQ(again.m_nId >> kStreamElementGenerationShift, 1u);
	EXPECT_TRUE(pool.IsValidHandle(again));
	EXPECT_FALSE(pool.IsValidHandle(handles[0]));
	// With the free list empty, a new slot is appended.
	EXPECT_EQ(pool.AllocateElement().m_nId, 3u);

	// Further refusals: a handle that points to a different pool, one made by the default
	// constructor, and one whose slot number is too high.
	CStreamElementPool other;
	StreamElementHandle_t foreign = handles[1];
	EXPECT_FALSE(other.IsValidHandle(foreign));
	EXPECT_FALSE(pool.IsValidHandle(StreamElementHandle_t()));
	foreign.m_nId = 40; // beyond the slots
	EXPECT_FALSE(pool.IsValidHandle(foreign));
}

// Slots come back in the order they were freed: 2, then 0. Taking the latest freed slot first
// would give 0 before 2. Once both are used, the pool goes on with new slot 4.
TEST(StreamElementPool, FreeListIsFirstInFirstOut)
{
	CStreamElementPool pool;
	StreamElementHandle_t h[4];
	pool.AllocateElements(4, h);
	ASSERT_TRUE(pool.RemoveElement(h[2]));
	ASSERT_TRUE(pool.RemoveElement(h[0]));
	EXPECT_EQ(pool.AllocateElement().m_nId & kStreamElementIndexMask, 2u);
	EXPECT_EQ(pool.AllocateElement().m_nId & kStreamElementIndexMask, 0u);
	EXPECT_EQ(pool.AllocateElement().m_nId & kStreamElementIndexMask, 4u);
	EXPECT_TRUE(pool.IsValidHandle(h[1]));
	EXPECT_TRUE(pool.IsValidHandle(h[3]));
}

TEST(StreamElementContainer, EmptinessAndSave)
{
	CStreamElementContainer c;
	EXPECT_TRUE(c.IsEmpty());
	c.m_FirstArray.AddToTail(1); // not consulted
	EXPECT_TRUE(c.IsEmpty());
	c.m_Data.SetInt(1);
	EXPECT_FALSE(c.IsEmpty());
	// The data value is cleared again so that the pool element alone decides the next result. It
	// sits in pool 3, so the emptiness check looks beyond the pool that gets saved.
	c.m_Data.SetToNull();
	c.m_Pools[3].AllocateElement();
	EXPECT_FALSE(c.IsEmpty());

	CStreamElementContainer d;
	d.m_StringList.AddToTail(CUtlString("a"));
	d.m_StringList.AddToTail(CUtlString());
	EXPECT_FALSE(d.IsEmpty());
	// The view refers to the container's own pool 0 and makes no copy, so a stream added through
	// it is the one that grows with the pool and is saved.
	CNamedDataStreamSet& streams = *CNamedDataStreamSet::GetStreamsView(d).m_pStreams;
	EXPECT_EQ(&streams, &d.m_Pools[0].GetStreams());
	EXPECT_EQ(CNamedDataStreamSet::GetStreamsView(d).m_pContainer, &d);
	streams.AddStream("radius", NAMED_DATA_STREAM_GENERIC_FLOAT, 0);
	d.m_Pools[0].AddElements(2);
	d.m_Pools[1].AddElements(5); // other pools are not written

	KeyValues3 table;
	ASSERT_TRUE(d.SaveToKV3(&table));
	KeyValues3* list = table.FindMemberNoHint("string_list");
	ASSERT_TRUE(list && list->IsArray());
	ASSERT_EQ(list->GetArrayElementCount(), 2);
	EXPECT_STREQ(list->GetArrayElement(1)->GetString("?"), "");
	KeyValues3* data = table.FindMemberNoHint("stream_data");
	ASSERT_TRUE(data && data->IsTable());
	// The count is 2, from pool 0 alone; the five elements of pool 1 do not add to it.
	EXPECT_EQ(data->GetMemberInt("num_values"), 2);

	CStreamElementContainer back;
	CUtlString error;
	ASSERT_TRUE(back.LoadFromKV3(&table, &error)) << error.Get();
	// Loading also restores the pool's element count, not just the stream data.
	EXPECT_EQ(back.m_Pools[0].GetElementCount(), 2);
	EXPECT_EQ(back.m_StringList.Count(), 2);
	EXPECT_STREQ(back.m_StringList[0].Get(), "a");

	KeyValues3 noStrings;
	CStreamElementContainer e;
	e.SaveToKV3(&noStrings);
	// An empty string list is left out of the table, while the stream data is written even when
	// there are no elements.
	EXPECT_EQ(noStrings.FindMemberNoHint("string_list"), nullptr);
	EXPECT_NE(noStrings.FindMemberNoHint("stream_data"), nullptr);
}

TEST(VertexStreamLookups, TablesAndRanges)
{
	// The two tables agree except for type 4, which has one component but no floats.
	const int comp[] = {1, 2, 3, 4, 1};
	const int flt[] = {1, 2, 3, 4, 0};
	for (int k = 0; k < 5; ++k)
	{
		EXPECT_EQ(GetStreamTypeComponentCount(int8(k)), comp[k]);
		EXPECT_EQ(GetStreamTypeFloatCount(int8(k)), flt[k]);
	}
	// Values on either side of the table give 0. 127 is the largest int8, so the cast keeps it
	// positive.
	for (int k : {-1, 5, 127})
	{
		EXPECT_EQ(GetStreamTypeComponentCount(int8(k)), 0);
		EXPECT_EQ(GetStreamTypeFloatCount(int8(k)), 0);
	}
	const int data[] = {0, 3, 3, 4};
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(GetStreamDataTypeComponentCount(k), data[k]);
	EXPECT_EQ(GetStreamDataTypeComponentCount(4), 0);
	EXPECT_EQ(GetStreamDataTypeComponentCount(-1), 0);
}

// In each entry the fourth number is the first slot and the fifth is the count. The numbers before
// them select the entry.
TEST(VertexStreamLookups, MatchInputLayoutSlots)
{
	CUtlVector<InputLayoutSlotEntry_t> available;
	available.AddToTail({1, 0, 100, 4, 2});
	available.AddToTail({1, 1, 100, 10, 3});
	available.AddToTail({1, 1, 100, 20, 1}); // shadowed by the first match
	available.AddToTail({2, 0, 7, 30, 1});

	CUtlVector<InputLayoutSlotEntry_t> requested;
	requested.AddToTail({1, 1, 100, 0, 3});
	requested.AddToTail({2, 0, 7, 0, 2}); // counts differ: no slots, matching goes on
	requested.AddToTail({1, 0, 100, 0, 2});
	CUtlVector<int32> out;
	// The old value 99 must be gone afterwards, because the match clears the output before it
	// appends.
	out.AddToTail(99);
	ASSERT_TRUE(MatchInputLayoutSlots(available, requested, out));
	// Slots follow the order of the requests: the first gives 10, 11, 12 (start 10, count 3), the
	// second nothing, the third 4, 5 (start 4, count 2).
	const int32 expected[] = {10, 11, 12, 4, 5};
	ASSERT_EQ(out.Count(), 5);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(out[i], expected[i]);

	// A request with no entry at all makes the match fail, unlike a count mismatch, which is only
	// skipped.
	requested.AddToTail({3, 0, 100, 0, 1}); // no available entry
	EXPECT_FALSE(MatchInputLayoutSlots(available, requested, out));
	EXPECT_EQ(out.Count(), 5); // what was appended before the failure stays
}
