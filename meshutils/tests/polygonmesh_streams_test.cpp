// Data sets: stream declaration and lookup, interleaved layouts, change counters, element copies and resets,
// subdivision blocks in their pools, and storage reservation.
#include "polygonmeshtestutil.h"

#include <plinth0/utlmemorypool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
// A failed lookup still writes both outputs: the pointer becomes null and the component count
// comes from the type half of the id alone, whether or not the slot exists.
TEST(PolygonMeshStreams, StreamDataOfBadIds)
{
	CPolygonMeshComponentData data;
	data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	// Both outputs start at values no failure should leave behind, so a null pointer and a count
	// of 0 prove that the call wrote them.
	void* pData = &data;
	int nComponents = -1;
	// Data types run from 0 to 4, so 5 has no component count and gives 0.
	EXPECT_FALSE(data.GetStreamData(&pData, &nComponents, MakePolygonMeshStreamId(5, 0)));
	EXPECT_EQ(pData, nullptr);
	EXPECT_EQ(nComponents, 0);
	// Here the type is good and the slot is not: the lookup fails, yet a vec3 still reports 3
	// components.
	EXPECT_FALSE(data.GetStreamData(&pData, &nComponents, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 0xFF)));
	EXPECT_EQ(nComponents, 3);
	// Vec2 slot 0 is inside the table but was never declared. It fails in the same way, with the 2
	// components of its type.
	EXPECT_FALSE(data.GetStreamData(&pData, &nComponents, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC2, 0)));
	EXPECT_EQ(nComponents, 2);
	// The stream needs an element before its values can have an address to check.
	data.AppendElement(ComponentHandleWithListPointer_t{});
	EXPECT_TRUE(data.GetStreamData(&pData, &nComponents, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 0)));
	EXPECT_NE(pData, nullptr);

	// A slot that is not in use yields one shared descriptor. The address comparison below pins
	// that down, so callers get a valid reference even for an undeclared id.
	const PolygonMeshStreamInfo_t& unused = data.GetStreamInfo(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 2));
	EXPECT_EQ(unused.m_nSubdivisionBindingKind, 0);
	EXPECT_EQ(unused.m_nBindingTargetDataType, 0xFF);
	EXPECT_EQ(unused.m_nBindingTargetSlot, 0xFF);
	EXPECT_EQ(&unused, &GetInvalidPolygonMeshStreamInfo());
}

// A stream is identified by its name without regard to case plus its semantic index. The data type
// is not part of that identity, and a refused declaration must leave the revision alone.
TEST(PolygonMeshStreams, AddStreamRefusesNamesMatchingIgnoringCase)
{
	PolygonMeshStreamTable_t table;
	// Revisions are compared with this starting value, so the test does not depend on what a new
	// table begins with.
	const uint64 nRevision = table.m_nRevision;
	const PolygonMeshStreamId_t id = table.AddStream(POLYGONMESH_DATA_VEC2, "Texcoord", 0, 0, 1, nullptr, -1);
	EXPECT_EQ(id, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC2, 0));
	EXPECT_EQ(table.m_nRevision, nRevision + 1);
	// The clash is found across types: a float stream cannot take the name and index that a vec2
	// stream already holds.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_FLOAT, "TEXCOORD", 0, 0, 1, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(table.m_nRevision, nRevision + 1);
	// The same name with semantic index 1 is a different stream, and it takes the next vec2 slot.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 1, 0, 1, nullptr, -1), MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC2, 1));
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_VEC2, nullptr, 0, 0, 1, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_VEC2, "x", -1, 0, 1, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(table.FindStream("TexCoord", 1), MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC2, 1));
	// A type has six slots.
	for (int i = 0; i < 6; ++i)
		table.AddStream(POLYGONMESH_DATA_INT, "i", i, 0, 0, nullptr, -1);
	// Index 6 has not been declared for this name, so the refusal comes from the int type having
	// no slot left, not from a clash of names.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_INT, "i", 6, 0, 0, nullptr, -1), POLYGONMESH_INVALID_STREAM);
}

TEST(PolygonMeshStreams, StreamsAreFoundByNameIgnoringCaseAndBySemanticIndex)
{
	// Streams in a type's last slot, after a freed slot, and names that share their first letters.
	PolygonMeshStreamTable_t table;
	// Semantic indices follow the slots here, so "Tangent" with index 5 lands in vec4 slot 5, the
	// last one a search has to reach.
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		ASSERT_NE(table.AddStream(POLYGONMESH_DATA_VEC4, nSlot == 5 ? "Tangent" : "pad", nSlot, 0, 0, nullptr, -1),
		    POLYGONMESH_INVALID_STREAM);
	ASSERT_NE(table.AddStream(POLYGONMESH_DATA_INT, "flags", 0, 0, 0, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	ASSERT_NE(table.AddStream(POLYGONMESH_DATA_INT, "flagsB", 0, 0, 0, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	// Clearing the in-use byte directly frees int slot 0 without touching slot 1. A search must
	// step over the gap to reach "flagsB" and must not match the freed entry.
	table.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, 0)].m_bInUse = 0;
	// An empty name is a name: only a null one is refused by the declaration, and finds nothing.
	ASSERT_NE(table.AddStream(POLYGONMESH_DATA_FLOAT, "", 2, 0, 0, nullptr, -1), POLYGONMESH_INVALID_STREAM);

	struct Case_t
	{
		const char* m_pszName;
		int m_nSemanticIndex;
		PolygonMeshStreamId_t m_Expected;
	};
	// An id is made from type and slot alone, so the expected ids can be written down without
	// keeping the results of the declarations.
	const PolygonMeshStreamId_t tangent = MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC4, 5);
	const PolygonMeshStreamId_t flagsB = MakePolygonMeshStreamId(POLYGONMESH_DATA_INT, 1);
	// The near misses each differ in one respect: a letter too few, a letter too many, or the
	// wrong index. The indices 256 and -256 would both become 0 if they were cut down to a byte
	// before the comparison.
	const Case_t cases[] = {
	    {"TANGENT", 5, tangent},
	    {"tangent", 5, tangent},
	    {"tangent", 0, POLYGONMESH_INVALID_STREAM},
	    {"tangen", 5, POLYGONMESH_INVALID_STREAM},
	    {"tangents", 5, POLYGONMESH_INVALID_STREAM},
	    {"Pad", 3, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC4, 3)},
	    {"FLAGSb", 0, flagsB},
	    {"flags", 0, POLYGONMESH_INVALID_STREAM}, // its entry is no longer in use
	    {"flagsB", 256, POLYGONMESH_INVALID_STREAM}, // no semantic index past a byte matches index 0
	    {"flagsB", -256, POLYGONMESH_INVALID_STREAM},
	    {"", 0, POLYGONMESH_INVALID_STREAM},
	    {nullptr, 0, POLYGONMESH_INVALID_STREAM},
	    {"", 2, MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 0)},
	    {nullptr, 2, POLYGONMESH_INVALID_STREAM},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName ? c.m_pszName : "(null)");
		SCOPED_TRACE(c.m_nSemanticIndex);
		EXPECT_EQ(table.FindStream(c.m_pszName, c.m_nSemanticIndex), c.m_Expected);
	}
	// A declaration is refused exactly where a stream is found.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_FLOAT, "TANGENT", 5, 0, 0, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	// Case differs and so does the type, but "flagsB" with index 0 is still in use, so this is
	// refused.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_FLOAT, "flagsb", 0, 0, 0, nullptr, -1), POLYGONMESH_INVALID_STREAM);
	// One extra letter makes a new name. It gets float slot 1 because the stream with the empty
	// name holds slot 0.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_FLOAT, "tangents", 5, 0, 0, nullptr, -1),
	    MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 1));
	// The entry that held "flags" was freed above, so the name can be declared again, this time as
	// a float in slot 2.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_FLOAT, "flags", 0, 0, 0, nullptr, -1),
	    MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 2));
}

// A new table is what a reset leaves: every entry unused and unnamed, no standard stream, revision 1.
TEST(PolygonMeshStreams, NewTableStartsAsAResetOne)
{
	PolygonMeshStreamTable_t table;
	EXPECT_EQ(table.m_nRevision, 1u);
	EXPECT_EQ(table.m_nInterleavedSize, 0);
	// Value initialisation gives the reference descriptor, and each entry is then compared with it
	// byte for byte, so a field added later is covered without a change here.
	const PolygonMeshStreamInfo_t reset{};
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_TRUE(table.m_Names[i].IsEmpty());
		EXPECT_EQ(std::memcmp(&table.m_Info[i], &reset, sizeof(reset)), 0);
	}
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		EXPECT_EQ(table.GetStandardStream(k), POLYGONMESH_INVALID_STREAM) << k;
	table.AddStream(POLYGONMESH_DATA_VEC3, "position", 0, 0, 3, nullptr, PMSA_POSITION);
	table.Reset();
	// The count starts at 1, the declaration makes it 2 and the reset makes it 3. A reset moves
	// the revision on and does not return it to 1, so a holder of an old revision can tell that
	// the table changed.
	EXPECT_EQ(table.m_nRevision, 3u);
	EXPECT_EQ(table.GetStandardStream(PMSA_POSITION), POLYGONMESH_INVALID_STREAM);
}

namespace tablecopytest
{
// One declaration to replay on a table. A standard attribute of -1 declares a stream that is not
// registered as a standard one.
struct Declaration_t
{
	int m_nDataType;
	const char* m_pszName;
	int m_nSemanticIndex;
	int m_nStandardAttribute;
};

// Declared in order, the offsets left as they were: a copy has to lay them out itself.
void Declare(PolygonMeshStreamTable_t& table, const std::vector<Declaration_t>& declarations)
{
	// Four distinct words, so a copy that drops or swaps part of a default shows up in the byte
	// comparison of the descriptors.
	const uint32 defaultValue[4] = {0x3F800000u, 2, 3, 4};
	// ASSERT_NE returns from this helper only, so after a failed declaration the calling test
	// carries on with the streams declared so far.
	for (const Declaration_t& d : declarations)
	{
		ASSERT_NE(table.AddStreamKeepingOffsets(d.m_nDataType, d.m_pszName, d.m_nSemanticIndex, 7, 3, defaultValue,
			          d.m_nStandardAttribute),
			POLYGONMESH_INVALID_STREAM)
			<< d.m_pszName;
	}
}

// Slots follow the order within each type: "position" and "normal" are vec3 0 and 1, the two
// texcoords are vec2 0 and 1. The targets below are written against these slots. Laid out, one
// element takes 4 + 2 * 8 + 2 * 12 + 4 = 48 bytes.
const std::vector<Declaration_t> s_Source = {
	{POLYGONMESH_DATA_VEC3, "position", 0, PMSA_POSITION},
	{POLYGONMESH_DATA_VEC3, "normal", 0, PMSA_NORMAL},
	{POLYGONMESH_DATA_VEC2, "texcoord", 0, PMSA_TEXCOORD},
	{POLYGONMESH_DATA_VEC2, "texcoord", 1, -1},
	{POLYGONMESH_DATA_FLOAT, "", 0, -1}, // named, with an empty name
	{POLYGONMESH_DATA_INT, "materialindex", 0, PMSA_MATERIALINDEX},
};
} // namespace tablecopytest

// A table copied onto any other holds the source's names (null and empty apart, case kept), descriptors, standard
// ids and revision, and offsets laid out from its entries, whatever the target held before.
TEST(PolygonMeshStreams, TableCopyTakesTheSourcesStateOverAnyTarget)
{
	using namespace tablecopytest;
	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<Declaration_t> m_Target;
	};
	// Each target stresses another way of reusing a name already stored in an entry: the same
	// text, text differing in case, a longer or shorter text, an empty one, or an entry the source
	// does not use at all.
	const Case_t cases[] = {
		{"a new table", {}},
		{"the same streams", s_Source},
		{"the same names in another case",
			{{POLYGONMESH_DATA_VEC3, "Position", 0, -1}, {POLYGONMESH_DATA_VEC3, "NORMAL", 0, -1},
				{POLYGONMESH_DATA_VEC2, "texCoord", 0, -1}}},
		{"other names in the same entries",
			{{POLYGONMESH_DATA_VEC3, "positions", 0, -1}, {POLYGONMESH_DATA_VEC3, "n", 0, -1},
				{POLYGONMESH_DATA_VEC2, "texcoor", 0, -1}, {POLYGONMESH_DATA_VEC2, "uv", 1, -1},
				{POLYGONMESH_DATA_FLOAT, "weight", 0, -1}, {POLYGONMESH_DATA_INT, "materialindex", 1, -1}}},
		{"more streams than the source",
			{{POLYGONMESH_DATA_VEC3, "position", 0, PMSA_POSITION}, {POLYGONMESH_DATA_VEC3, "normal", 0, -1},
				{POLYGONMESH_DATA_VEC3, "tangent", 0, PMSA_TANGENT}, {POLYGONMESH_DATA_VEC4, "color", 0, PMSA_COLOR},
				{POLYGONMESH_DATA_INT, "flags", 0, PMSA_FLAGS}, {POLYGONMESH_DATA_INT, "blendindex", 0, -1}}},
		{"empty names where the source has none, another name or the same",
			{{POLYGONMESH_DATA_VEC4, "", 2, -1}, {POLYGONMESH_DATA_VEC3, "", 1, -1}, {POLYGONMESH_DATA_FLOAT, "", 0, -1}}},
	};
	// The source never has its offsets laid out, so its interleaved size stays 0. That shows the
	// copy computes the layout itself and does not write it back.
	PolygonMeshStreamTable_t source;
	Declare(source, s_Source);
	// The layout a copy must reach, from a table of the source's streams whose offsets are laid out.
	PolygonMeshStreamTable_t laidOut;
	Declare(laidOut, s_Source);
	laidOut.UpdateInterleavedOffsets();
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		PolygonMeshStreamTable_t target;
		// Declaring, resetting and declaring again gives the copy a target whose entries have
		// already been through a reset, not just a freshly filled one.
		Declare(target, c.m_Target);
		target.Reset();
		Declare(target, c.m_Target);
		target.CopyFrom(source);
		for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
		{
			SCOPED_TRACE(i);
			// Null is checked apart from the text: float slot 0 is in use under an empty name,
			// which must not turn into no name, nor the other way round.
			EXPECT_EQ(target.m_Names[i].IsNull(), source.m_Names[i].IsNull());
			EXPECT_STREQ(target.m_Names[i].Get(), source.m_Names[i].Get());
			// Descriptors are compared with the laid-out table, not with the source, because their
			// offsets are the one part that has to differ from the source.
			EXPECT_EQ(std::memcmp(&target.m_Info[i], &laidOut.m_Info[i], sizeof(PolygonMeshStreamInfo_t)), 0);
		}
		EXPECT_EQ(std::memcmp(target.m_StandardIds, source.m_StandardIds, sizeof(source.m_StandardIds)), 0);
		// The copy adopts the source's revision as it is; it does not count on from the target's
		// own.
		EXPECT_EQ(target.m_nRevision, source.m_nRevision);
		EXPECT_EQ(target.m_nInterleavedSize, laidOut.m_nInterleavedSize);
		EXPECT_EQ(target.FindStream("position", 0), source.FindStream("position", 0));
		// One target declares "tangent" in vec3 slot 2, which the source leaves unused. Finding it
		// here would mean that an old entry outlived the copy.
		EXPECT_EQ(target.FindStream("tangent", 0), POLYGONMESH_INVALID_STREAM);
		// The source is read only.
		EXPECT_EQ(source.m_nInterleavedSize, 0);
		EXPECT_STREQ(source.GetName(MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 0)), "position");
	}
}

// A set made from a layout holds the layout's streams in use, each with its default, and no slot it used before.
TEST(PolygonMeshStreams, SetFromALayoutUsesOnlyTheLayoutsStreams)
{
	using namespace tablecopytest;
	PolygonMeshStreamTable_t layout;
	Declare(layout, s_Source);
	layout.UpdateInterleavedOffsets();
	CPolygonMeshComponentData data;
	// A slot the layout lacks (vec4 0) and one it declares again (int 0), both holding values.
	const PolygonMeshStreamId_t idTangent = data.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TANGENT);
	// This id stands for int slot 0, which the layout gives to "materialindex". It is used again
	// below to look at the new stream.
	const PolygonMeshStreamId_t idFlags = data.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	// Three elements give both old streams real storage, so the checks below can see whether it
	// was released.
	data.SetRecordCount(3);
	ASSERT_EQ(data.m_Vec4.m_Values[GetStreamSlot(idTangent)].Count(), 3);
	// The elements go as well as the streams: the set is empty after this and takes its record
	// count anew.
	data.InitFromLayout(layout);
	EXPECT_EQ(data.GetElementCount(), 0);
	// The capacity is checked, not the count, since a vector that was merely emptied would also
	// have a count of 0.
	EXPECT_EQ(data.m_Vec4.m_Values[GetStreamSlot(idTangent)].NumAllocated(), 0) << "the values of a dropped slot go";
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nType, nSlot);
			const int nEntry = PolygonMeshStreamTable_t::EntryIndex(nType, nSlot);
			// Checking all slots of all types, not just the declared ones, catches a stream left
			// in use outside the layout.
			EXPECT_EQ(data.IsStreamUsed(id), layout.m_Info[nEntry].m_bInUse != 0) << nType << "/" << nSlot;
			EXPECT_STREQ(data.GetStreamTable().m_Names[nEntry].Get(), layout.m_Names[nEntry].Get());
		}
	}
	// Int slot 0 is in use again, but under another standard attribute, so the old attribute must
	// not still point at it.
	EXPECT_EQ(data.GetStreamTable().GetStandardStream(PMSA_FLAGS), POLYGONMESH_INVALID_STREAM);
	data.SetRecordCount(2);
	// The old id still works because it holds only type and slot; it now reads the "materialindex"
	// values.
	const int* pMaterials = data.GetStreamValues<int>(idFlags);
	ASSERT_NE(pMaterials, nullptr);
	// Defaults are kept as raw 32-bit words, so the int value is cast to uint32 and compared with
	// the first word.
	const uint32 nDefault = layout.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, 0)].m_DefaultValue[0];
	EXPECT_EQ(static_cast<uint32>(pMaterials[1]), nDefault) << "the layout's default, not the old stream's";
}

// A slot put in use with its values holds them, keeps its default for later elements and bumps the counters as a
// plain use; one already in use, or a stream never declared, is refused and left alone.
TEST(PolygonMeshStreams, StreamUsedWithValuesTakesThemInOnePass)
{
	// The elements exist before the stream does, so putting the stream in use has to supply
	// exactly two values.
	CPolygonMeshComponentData data;
	data.AppendElement(ComponentHandleWithListPointer_t{});
	data.AppendElement(ComponentHandleWithListPointer_t{});
	// This default differs from both supplied values and from zero, so the third element shows
	// where its value came from.
	const float defaultValue[2] = {7.0f, 8.0f};
	const PolygonMeshStreamId_t id = data.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, defaultValue, -1);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	const uint64 nCounter = data.GetChangeCounter(0);
	const Vector2D values[2] = {Vector2D(1, 2), Vector2D(3, 4)};
	EXPECT_TRUE(data.SetStreamUsedWithValues(id, values));
	// Taking the stream into use and filling it counts as one change, not two.
	EXPECT_EQ(data.GetChangeCounter(0), nCounter + 1);
	ASSERT_NE(data.GetStreamValues<Vector2D>(id), nullptr);
	EXPECT_EQ(data.GetStreamValues<Vector2D>(id)[0], values[0]);
	EXPECT_EQ(data.GetStreamValues<Vector2D>(id)[1], values[1]);
	data.AppendElement(ComponentHandleWithListPointer_t{});
	// The supplied array covers the two elements present at the time. An element appended later
	// falls back to the declared default.
	EXPECT_EQ(data.GetStreamValues<Vector2D>(id)[2], Vector2D(7, 8));

	EXPECT_FALSE(data.SetStreamUsedWithValues(id, values)) << "already in use";
	// The second step comes from the element appended in between; the refused call adds nothing.
	EXPECT_EQ(data.GetChangeCounter(0), nCounter + 2);
	EXPECT_FALSE(data.SetStreamUsedWithValues(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 0), values));
	EXPECT_FALSE(data.IsStreamUsed(MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 0)));
}

TEST(PolygonMeshStreams, EnsureStandardStreamDeclaresAndUsesOnce)
{
	CPolygonMeshComponentData data;
	data.AppendElement(ComponentHandleWithListPointer_t{});
	const uint64 nCounter = data.GetChangeCounter(0);
	// One call declares the stream, registers it under its attribute and puts it in use, and
	// counter 0 moves by one for all of it.
	const PolygonMeshStreamId_t id = data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	EXPECT_EQ(id, MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 0));
	EXPECT_EQ(data.GetChangeCounter(0), nCounter + 1);
	// A repeated call does not hand back the existing id. Code that may run twice has to ask the
	// table for the standard stream, as is done two checks below.
	EXPECT_EQ(data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION), POLYGONMESH_INVALID_STREAM);
	EXPECT_TRUE(data.IsStreamUsed(id));
	EXPECT_EQ(data.GetStreamTable().GetStandardStream(PMSA_POSITION), id);
	EXPECT_STREQ(data.GetStreamTable().GetName(id), "position");
	// The flags are a bit mask over the change counters: 3 is bits 0 and 1, so a change to
	// positions moves counters 0 and 1.
	EXPECT_EQ(data.GetStreamInfo(id).m_nDataStateFlags, 3);
	ASSERT_NE(data.GetStreamValues<Vector>(id), nullptr);
	// The element was there first, so it was filled in when the stream came into use. Without a
	// declared default it holds zeros.
	EXPECT_EQ(data.GetStreamValues<Vector>(id)[0], Vector(0, 0, 0));
	EXPECT_EQ(data.GetStreamValues<Vector2D>(id), nullptr) << "wrong type";
}

namespace
{
// Picks the member block for a value type at compile time. A type that is not one of the four
// named ones falls through to the int block.
template <class T>
const PolygonMeshTypedStreams_t<T>& TypedBlockOf(const CPolygonMeshComponentData& data)
{
	if constexpr (std::is_same_v<T, float>)
		return data.m_Floats;
	else if constexpr (std::is_same_v<T, Vector2D>)
		return data.m_Vec2;
	else if constexpr (std::is_same_v<T, Vector>)
		return data.m_Vec3;
	else if constexpr (std::is_same_v<T, Vector4D>)
		return data.m_Vec4;
	else
		return data.m_Ints;
}

// A stream put in use over n elements: n values, each the declared default, with the capacity a resize to n gives.
template <class T>
void ExpectUseFillsWithTheDefault(int nDataType, const T& defaultValue)
{
	// The sizes take in the empty set, a single element and counts on both sides of a multiple of
	// four.
	for (int nElements : {0, 1, 4, 5, 24})
	{
		SCOPED_TRACE(nElements);
		CPolygonMeshComponentData data;
		const PolygonMeshStreamId_t id = data.AddStream(nDataType, "values", 0, 0, 0, &defaultValue, -1);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		data.SetRecordCount(nElements);
		// A plain vector resized to the same count supplies the expected capacity, so the test
		// does not hard-code how the vector grows.
		CUtlVector<T> resized;
		resized.SetCount(nElements);
		// Twice: a slot taken out of use and back starts again from the default.
		for (int nRound = 0; nRound < 2; ++nRound)
		{
			// Round two is the real check: the values were overwritten with 0x5A bytes before the
			// slot went out of use, so any reuse without a refill would show.
			ASSERT_TRUE(data.SetStreamUsed(id, true));
			const T* pValues = data.GetStreamValues<T>(id);
			// With no elements the value pointer may be null, and the loop below then reads
			// nothing.
			ASSERT_TRUE(nElements == 0 || pValues);
			for (int i = 0; i < nElements; ++i)
				EXPECT_EQ(std::memcmp(&pValues[i], &defaultValue, sizeof(T)), 0) << "element " << i;
			void* pData = nullptr;
			// The component count output is optional, and the lookup succeeds for a used stream
			// even when there are no elements.
			ASSERT_TRUE(data.GetStreamData(&pData, nullptr, id));
			if (nElements > 0)
				std::memset(pData, 0x5A, sizeof(T) * size_t(nElements));
			ASSERT_TRUE(data.SetStreamUsed(id, false));
		}
		// The slot is put in use once more because the last round left it out of use; count and
		// capacity are then read from the typed block itself.
		ASSERT_TRUE(data.SetStreamUsed(id, true));
		const CUtlVector<T>& values = TypedBlockOf<T>(data).m_Values[GetStreamSlot(id)];
		EXPECT_EQ(values.Count(), nElements);
		EXPECT_EQ(values.NumAllocated(), resized.NumAllocated());
	}
}
} // namespace

TEST(PolygonMeshStreams, AStreamPutInUseHoldsItsDefaultForEveryElement)
{
	// Each data type is run once with a default that is not zero, so storage that was only zeroed
	// would fail.
	ExpectUseFillsWithTheDefault<float>(POLYGONMESH_DATA_FLOAT, 2.5f);
	ExpectUseFillsWithTheDefault<Vector2D>(POLYGONMESH_DATA_VEC2, Vector2D(1.0f, -2.0f));
	ExpectUseFillsWithTheDefault<Vector>(POLYGONMESH_DATA_VEC3, Vector(3.0f, 4.0f, 5.0f));
	ExpectUseFillsWithTheDefault<Vector4D>(POLYGONMESH_DATA_VEC4, Vector4D(1.0f, 2.0f, 3.0f, 4.0f));
	ExpectUseFillsWithTheDefault<int>(POLYGONMESH_DATA_INT, -7);
}

TEST(PolygonMeshStreams, InterleavedOffsetsFollowTypeThenSlot)
{
	CPolygonMeshComponentData data;
	const PolygonMeshStreamId_t idPosition = data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	const PolygonMeshStreamId_t idNormal = data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	EXPECT_EQ(data.GetStreamInfo(idPosition).m_nInterleavedOffset, 0);
	// A vec3 is three 4-byte floats, so the second one starts at 12 and the element ends at 24.
	EXPECT_EQ(data.GetStreamInfo(idNormal).m_nInterleavedOffset, 12);
	EXPECT_EQ(data.GetStreamTable().m_nInterleavedSize, 24);
	// Floats come before vec3 in the layout, so a later declaration still moves the earlier
	// streams: position goes from 0 to 4 and the size from 24 to 28. The stream is declared but
	// not put in use and takes its room all the same. Offsets must therefore be read again after a
	// declaration.
	const PolygonMeshStreamId_t idFloat = data.AddStream(POLYGONMESH_DATA_FLOAT, "weight", 0, 0, 0, nullptr, -1);
	EXPECT_EQ(data.GetStreamInfo(idFloat).m_nInterleavedOffset, 0);
	EXPECT_EQ(data.GetStreamInfo(idPosition).m_nInterleavedOffset, 4);
	EXPECT_EQ(data.GetStreamTable().m_nInterleavedSize, 28);
}

// Offsets are kept wider than a byte: a layout past 127 bytes packs and unpacks every stream.
TEST(PolygonMeshStreams, LayoutsPast127BytesLoseNoStream)
{
	CPolygonMeshComponentData data;
	std::vector<PolygonMeshStreamId_t> ids;
	const char* names[6] = {"a", "b", "c", "d", "e", "f"};
	for (int type : {POLYGONMESH_DATA_VEC3, POLYGONMESH_DATA_VEC4, POLYGONMESH_DATA_INT})
	{
		// The type doubles as the semantic index. Without that, "a" as a vec4 would clash with "a"
		// as a vec3 and be refused.
		for (int i = 0; i < 6; ++i)
		{
			ids.push_back(data.AddStream(type, names[i], type, 0, 1, nullptr, -1));
			data.SetStreamUsed(ids.back(), true);
		}
	}
	// 72 bytes of vec3, 96 of vec4 and 24 of int make 192.
	EXPECT_EQ(data.GetStreamTable().m_nInterleavedSize, 6 * 12 + 6 * 16 + 6 * 4);
	const PolygonMeshStreamId_t idLast = ids.back();
	// The last int begins at 72 + 96 + 20 = 188, which a signed byte could not hold.
	EXPECT_EQ(data.GetStreamInfo(idLast).m_nInterleavedOffset, 6 * 12 + 6 * 16 + 5 * 4);
	data.AppendElement(ComponentHandleWithListPointer_t{});
	data.AppendElement(ComponentHandleWithListPointer_t{});
	data.GetStreamValues<int>(idLast)[0] = 77;
	// Entries 6 to 11 are the vec4 streams, so this is the last of them, at offset 72 + 80 = 152
	// and also past 127.
	data.GetStreamValues<Vector4D>(ids[11])[0] = Vector4D(1, 2, 3, 4);
	CPolygonMeshPackedValues values;
	data.ReadElement(0, values);
	EXPECT_GT(values.GetSize(), 127);
	// Element 0 is packed and then written over element 1, so the values must survive both
	// directions at the large offsets.
	data.WriteElement(1, values);
	EXPECT_EQ(data.GetStreamValues<int>(idLast)[1], 77);
	EXPECT_EQ(data.GetStreamValues<Vector4D>(ids[11])[1], Vector4D(1, 2, 3, 4));
}

TEST(PolygonMeshStreams, ClearingTheChangedFlagBumpsTheStreamsCounters)
{
	CPolygonMeshComponentData data;
	const PolygonMeshStreamId_t id = data.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	// Putting the stream in use did not raise its changed flag, so there is nothing to clear yet.
	EXPECT_FALSE(data.ClearStreamChangedFlag(id));
	data.m_Vec3.m_bChanged[GetStreamSlot(id)] = 1;
	const uint64 n0 = data.GetChangeCounter(0), n1 = data.GetChangeCounter(1), n2 = data.GetChangeCounter(2);
	// Clearing is what publishes the change: the stream's flags are 3, so counters 0 and 1 move
	// and counter 2 stays. The flag is gone afterwards, so a second call moves nothing.
	EXPECT_TRUE(data.ClearStreamChangedFlag(id));
	EXPECT_EQ(data.GetChangeCounter(0), n0 + 1);
	EXPECT_EQ(data.GetChangeCounter(1), n1 + 1);
	EXPECT_EQ(data.GetChangeCounter(2), n2);
	EXPECT_FALSE(data.ClearStreamChangedFlag(id));
}

TEST(PolygonMeshStreams, ClearingTheChangedFlagOfEachTypeBumpsThatStreamsFlagsOnly)
{
	// One used stream per data type in slot 1, each with its own data-state flags; a flag is cleared once.
	struct Case_t
	{
		int m_nDataType;
		int m_nFlags;
	};
	// Bit i of the flags stands for counter i. The first four cases each move one counter, and 5
	// moves counters 0 and 2 together.
	static constexpr Case_t s_Cases[] = {{POLYGONMESH_DATA_FLOAT, 1},
	                                     {POLYGONMESH_DATA_VEC2, 2},
	                                     {POLYGONMESH_DATA_VEC3, 4},
	                                     {POLYGONMESH_DATA_VEC4, 8},
	                                     {POLYGONMESH_DATA_INT, 5}};
	CPolygonMeshComponentData data;
	for (const Case_t& c : s_Cases)
	{
		// The "first" stream fills slot 0 so that the one under test sits in slot 1. An
		// implementation that looked only at the first slot would fail.
		data.AddStream(c.m_nDataType, "first", c.m_nDataType, 0, 0, nullptr, -1);
		const PolygonMeshStreamId_t id = data.AddStream(c.m_nDataType, "second", c.m_nDataType, 0, c.m_nFlags, nullptr, -1);
		ASSERT_EQ(GetStreamSlot(id), 1);
		ASSERT_TRUE(data.SetStreamUsed(id, true));
	}
	// This array is indexed by data type, so its order has to match the values of the type
	// constants.
	uint8* pChanged[] = {data.m_Floats.m_bChanged, data.m_Vec2.m_bChanged, data.m_Vec3.m_bChanged,
	                     data.m_Vec4.m_bChanged, data.m_Ints.m_bChanged};
	for (const Case_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_nDataType);
		const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(c.m_nDataType, 1);
		// Slot 0 is declared but not used: its flag does not count.
		pChanged[c.m_nDataType][0] = 1;
		EXPECT_FALSE(data.ClearStreamChangedFlag(MakePolygonMeshStreamId(c.m_nDataType, 0)));
		EXPECT_EQ(pChanged[c.m_nDataType][0], 1);
		pChanged[c.m_nDataType][1] = 1;
		uint64 before[4];
		// Taken after the refused call on slot 0, so the comparison covers the one successful
		// clear.
		for (int i = 0; i < 4; ++i)
			before[i] = data.GetChangeCounter(i);
		EXPECT_TRUE(data.ClearStreamChangedFlag(id));
		EXPECT_EQ(pChanged[c.m_nDataType][1], 0);
		// With flags 5 the expected steps for counters 0 to 3 are 1, 0, 1, 0.
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(data.GetChangeCounter(i), before[i] + uint64((c.m_nFlags >> i) & 1)) << "counter " << i;
		EXPECT_FALSE(data.ClearStreamChangedFlag(id));
	}
	// A used slot whose declaration is gone counts as the invalid descriptor: cleared, no counter moves.
	data.m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, 1)].m_bInUse = 0;
	data.m_Ints.m_bChanged[1] = 1;
	uint64 before[4];
	for (int i = 0; i < 4; ++i)
		before[i] = data.GetChangeCounter(i);
	// The result tells that a raised flag was cleared, not that a counter moved: the slot still
	// counts as used, but its descriptor carries no flags.
	EXPECT_TRUE(data.ClearStreamChangedFlag(MakePolygonMeshStreamId(POLYGONMESH_DATA_INT, 1)));
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(data.GetChangeCounter(i), before[i]);
	// Ids outside the table.
	EXPECT_FALSE(data.ClearStreamChangedFlag(POLYGONMESH_INVALID_STREAM));
	// Slots end at POLYGONMESH_STREAM_SLOTS - 1, so this id is the first one past the int type's
	// range.
	EXPECT_FALSE(data.ClearStreamChangedFlag(MakePolygonMeshStreamId(POLYGONMESH_DATA_INT, POLYGONMESH_STREAM_SLOTS)));
}

TEST(PolygonMeshStreams, RemovingAnElementMovesTheLastOne)
{
	CPolygonMeshComponentData data;
	const PolygonMeshStreamId_t id = data.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	ComponentHandleWithListPointer_t owners[3];
	for (int i = 0; i < 3; ++i)
	{
		// Distinct handles 10, 11 and 12 and values 100 to 102 make it plain which element ended
		// up where.
		owners[i].m_nHandle = uint32(10 + i);
		data.AppendElement(owners[i]);
		data.GetStreamValues<int>(id)[i] = 100 + i;
	}
	// The gap at 0 is filled by element 2, and its owner is returned. That tells the caller whose
	// stored data index changed from 2 to 0; ignoring it would leave that record pointing past the
	// end.
	EXPECT_EQ(data.RemoveElement(0), owners[2]);
	EXPECT_EQ(data.GetElementCount(), 2);
	EXPECT_EQ(data.GetStreamValues<int>(id)[0], 102);
	EXPECT_EQ(data.m_Owners[0], owners[2]);
	EXPECT_FALSE(data.RemoveElement(1).HasIndex()) << "the last element moves nothing";
	// An index out of range gives the same empty owner as removing the last element, so the result
	// alone does not tell the two apart.
	EXPECT_FALSE(data.RemoveElement(5).HasIndex());
}

// Element copies check both indices: a bad one copies nothing.
TEST(PolygonMeshStreams, ElementCopiesCheckBothIndices)
{
	// The second constructor argument makes this a face-vertex set, the kind that keeps
	// subdivision levels.
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	const PolygonMeshStreamId_t id = corners.EnsureStandardStream(POLYGONMESH_DATA_FLOAT, PMSA_COLOR);
	corners.AddFaceVertexElement(HalfEdgeHandle_t{});
	corners.AddFaceVertexElement(HalfEdgeHandle_t{});
	corners.GetStreamValues<float>(id)[0] = 1.0f;
	corners.GetStreamValues<float>(id)[1] = 2.0f;
	// Pairs are destination first, then source. Each pair has one good index, so checking only one
	// side would let a case through.
	const int cases[][2] = {{0, 2}, {2, 0}, {-1, 0}, {0, -1}};
	for (const auto& c : cases)
	{
		EXPECT_FALSE(corners.CopyFaceVertexElement(c[0], c[1]));
		// This copy reports no result here, so the unchanged values are the evidence that it did
		// nothing.
		corners.CopyElement(c[0], c[1]);
		EXPECT_EQ(corners.GetStreamValues<float>(id)[0], 1.0f);
		EXPECT_EQ(corners.GetStreamValues<float>(id)[1], 2.0f);
	}
	// The same order with good indices: element 1 receives the 1.0 of element 0.
	EXPECT_TRUE(corners.CopyFaceVertexElement(1, 0));
	EXPECT_EQ(corners.GetStreamValues<float>(id)[1], 1.0f);
}

TEST(PolygonMeshStreams, ResetRestoresDefaultsAndDropsSubdivision)
{
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	const float flDefault = 0.5f;
	const PolygonMeshStreamId_t id = corners.AddStream(POLYGONMESH_DATA_FLOAT, "w", 0, 0, 1, &flDefault, -1);
	corners.SetStreamUsed(id, true);
	// The pool slot has to be in use before an element's level can give it a block in that slot.
	corners.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(0, true);
	corners.AddFaceVertexElement(HalfEdgeHandle_t{});
	EXPECT_EQ(corners.GetStreamValues<float>(id)[0], 0.5f);
	corners.GetStreamValues<float>(id)[0] = 9.0f;
	// The level is held in two places, the corner's own entry and the pool set, and this test
	// raises each by hand. The reset has to undo both.
	corners.SetSubdivisionLevel(0, 2);
	corners.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetElementLevel(0, 2);
	EXPECT_EQ(corners.GetSubdividedElementCount(), 1);
	corners.ResetFaceVertexElement(0);
	EXPECT_EQ(corners.GetStreamValues<float>(id)[0], 0.5f);
	EXPECT_EQ(corners.GetSubdivisionLevel(0), 0);
	EXPECT_EQ(corners.GetSubdividedElementCount(), 0);
	// A null block shows that the pool set was reset along with the level and the count.
	EXPECT_EQ(corners.GetPoolSet(POLYGONMESH_DATA_VEC3)->m_Blocks[0][0], nullptr);
}

TEST(PolygonMeshStreams, SubdivisionBlocksComeFromPoolsOfTheirLevel)
{
	CPolygonMeshDataPoolSet set(POLYGONMESH_DATA_VEC3);
	for (int nLevel = 1; nLevel <= 5; ++nLevel)
	{
		char szName[64];
		std::snprintf(szName, sizeof(szName), "Polygon Mesh Data Pool - level %d", nLevel);
		EXPECT_STREQ(set.GetPool(nLevel).GetName(), szName);
		// A block is a 4-byte header followed by its values, 12 bytes each for a vec3. At level 3
		// that is at least 4 + 12 * 25 = 304 bytes.
		EXPECT_GE(set.GetPool(nLevel).BlockSize(), 4 + 12 * GetSubdivisionBlockValueCount(nLevel));
	}
	// Level n holds a square grid with 2^(n-1) + 1 values per side: level 3 has 5 * 5 = 25 and
	// level 5 has 17 * 17 = 289. Levels 0 and 6 lie outside the range and hold none.
	const int expected[] = {0, 4, 9, 25, 81, 289, 0};
	for (int nLevel = 0; nLevel <= 6; ++nLevel)
		EXPECT_EQ(GetSubdivisionBlockValueCount(nLevel), expected[nLevel]) << nLevel;
}

TEST(PolygonMeshStreams, CopiedLevel3BlocksLiveInTheCopysOwnPools)
{
	CPolygonMesh source;
	CPolygonMeshComponentData& corners = source.GetFaceVertexData();
	// The stream is declared in the subdivision table, which is separate from the table of
	// ordinary corner streams.
	corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "position", 0, 0, 0, nullptr, PMSA_POSITION);
	corners.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(0, true);
	VertexHandle_t v[3];
	source.AddVertices(3, v);
	source.AddFace(v, 3, nullptr, nullptr);
	// Corner 0 exists once the triangle is added. Its level and the pool set's level are both set
	// to 3, and the latter provides the block of 25 values filled below.
	corners.SetSubdivisionLevel(0, 3);
	CPolygonMeshDataPoolSet& set = *corners.GetPoolSet(POLYGONMESH_DATA_VEC3);
	set.SetElementLevel(0, 3);
	Vector* pBlock = static_cast<Vector*>(set.m_Blocks[0][0]);
	for (int i = 0; i < 25; ++i)
		pBlock[i] = Vector(float(i), 0, 0);

	CPolygonMesh copy;
	copy.CopyFrom(source);
	// The source is emptied before the copy is read, so a copy that shared the source's blocks
	// could not pass by luck.
	source.Clear();
	const CPolygonMeshDataPoolSet& copied = *copy.GetFaceVertexData().GetPoolSet(POLYGONMESH_DATA_VEC3);
	const Vector* pCopied = static_cast<const Vector*>(copied.m_Blocks[0][0]);
	ASSERT_NE(pCopied, nullptr);
	// The old pointer is compared as an address and not read, since the source's block was given
	// up by the clear.
	EXPECT_NE(static_cast<const void*>(pCopied), static_cast<const void*>(pBlock));
	EXPECT_EQ(CPolygonMeshDataPoolSet::GetBlockLevel(pCopied), 3);
	// Pools are stored from level 1, so index 2 is the pool of level 3. The allocation begins one
	// int32 before the values, hence the step back.
	EXPECT_TRUE(copied.m_pPools[2].IsAllocationWithinPool(reinterpret_cast<const int32*>(pCopied) - 1));
	for (int i = 0; i < 25; ++i)
		EXPECT_EQ(pCopied[i].x, float(i));
	EXPECT_EQ(copy.GetFaceVertexData().GetSubdivisionLevel(0), 3);
	EXPECT_TRUE(copy.HasSubdivisionData());
}

TEST(PolygonMeshStreams, LerpFloatArrayEnds)
{
	// Sizes 15, 16 and 17 sit around a multiple of 16 and 1 is the shortest array, so both a block
	// loop and its leftover elements would be exercised.
	for (int n : {1, 15, 16, 17})
	{
		std::vector<float> from(static_cast<size_t>(n)), to(static_cast<size_t>(n)), out(static_cast<size_t>(n));
		for (int i = 0; i < n; ++i)
		{
			from[size_t(i)] = float(i) * 0.1f - 3.0f;
			to[size_t(i)] = float(i) * 7.3f + 1.0f;
		}
		LerpFloatArray(n, 0.0f, from.data(), to.data(), out.data());
		// At 0 the result has to equal the start exactly, with no allowance for rounding.
		EXPECT_EQ(out, from) << n;
		// (to - from) * 1 + from: the end within rounding.
		LerpFloatArray(n, 1.0f, from.data(), to.data(), out.data());
		// Subtracting and adding back can lose the last bits, so the far end is compared with a
		// tolerance.
		for (int i = 0; i < n; ++i)
			EXPECT_FLOAT_EQ(out[size_t(i)], to[size_t(i)]) << n;
	}
}

TEST(PolygonMeshStreams, ReservationIsExactAndNeverShrinks)
{
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	const PolygonMeshStreamId_t id = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	// The reserve has to reach the stream values, the owners and the subdivision levels alike.
	// Each gets exactly 40, with no growth margin.
	corners.ReserveFaceVertexElements(40);
	EXPECT_EQ(corners.m_Vec2.m_Values[GetStreamSlot(id)].NumAllocated(), 40);
	EXPECT_EQ(corners.m_Owners.NumAllocated(), 40);
	EXPECT_EQ(corners.m_SubdivisionLevels.NumAllocated(), 40);
	// The address is taken while the set is still empty. If it is the same after 40 additions, the
	// reserve was really used.
	const Vector2D* pBefore = corners.GetStreamValues<Vector2D>(id);
	for (int i = 0; i < 40; ++i)
		corners.AddFaceVertexElement(HalfEdgeHandle_t{});
	EXPECT_EQ(corners.GetStreamValues<Vector2D>(id), pBefore) << "no reallocation while filling the reserve";
	// Asking for less than is already there leaves the capacity at 40.
	corners.ReserveFaceVertexElements(10);
	EXPECT_EQ(corners.m_Owners.NumAllocated(), 40);

	// Storage marked as someone else's memory is never reallocated.
	CPolygonMeshComponentData data;
	const PolygonMeshStreamId_t idInt = data.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	int external[4] = {};
	// The vector's own storage is released first, then a vector over the stack array is
	// constructed in the same place. Skipping the destructor call would leak whatever the old
	// vector held.
	data.m_Ints.m_Values[GetStreamSlot(idInt)].~CUtlVector();
	new (&data.m_Ints.m_Values[GetStreamSlot(idInt)]) CUtlVector<int>(external, 4);
	data.ReserveElements(100);
	// The reserve passes over the wrapped array but still grows the owners to 100, so one stream
	// that cannot grow does not stop the rest.
	EXPECT_EQ(data.m_Ints.m_Values[GetStreamSlot(idInt)].Base(), external);
	EXPECT_EQ(data.m_Owners.NumAllocated(), 100);
}
} // namespace

// A corner copy carries its donor's subdivision level: the count of subdivided corners follows, an index outside the
// levels reads as level 0, and a stored level past the last one (the levels are public) is not copied.
namespace levelcopytest
{
// Levels before and after copying corner 1, or a donor's corner 1, onto corner 0. The same table
// serves copies within a set and between two sets.
struct LevelCopyCase_t
{
	const char* m_pszName;
	int m_nDestLevel; // stored before the copy (written directly, so it may lie past the last level)
	int m_nFromLevel;
	int m_nExpectedDestLevel;
	int m_nExpectedSubdivided; // of the two corners, counted by the set
};

// Valid levels are 0 to 5. Both 6 and 200 fit the stored byte but are not levels, so in those rows
// the destination keeps what it had.
const LevelCopyCase_t s_Cases[] = {
	{"flat onto flat", 0, 0, 0, 0},
	{"subdivided onto flat", 0, 3, 3, 2},
	{"flat onto subdivided", 2, 0, 0, 0},
	{"subdivided onto subdivided", 2, 5, 5, 2},
	{"past the last level is not copied", 1, 6, 1, 1},
	{"past the last level onto flat", 0, 200, 0, 0},
};

// Two corners, levels written directly and the subdivided count set to match; stream values are not the point.
void MakeCorners(CPolygonMeshComponentData& corners, int nLevel0, int nLevel1)
{
	corners.AddFaceVertexElement(HalfEdgeHandle_t{});
	corners.AddFaceVertexElement(HalfEdgeHandle_t{});
	// Writing the list directly bypasses the set's own count of subdivided corners, so the count
	// is put right by hand below.
	corners.m_SubdivisionLevels[0] = static_cast<uint8>(nLevel0);
	corners.m_SubdivisionLevels[1] = static_cast<uint8>(nLevel1);
	// A level past the last one is stored only by writing the list; the count then is whatever the steps left.
	corners.m_nSubdividedElements = int(nLevel0 > 0 && nLevel0 <= POLYGONMESH_SUBDIVISION_LEVELS) +
		int(nLevel1 > 0 && nLevel1 <= POLYGONMESH_SUBDIVISION_LEVELS);
}

// What one corner adds to the subdivided count: 1 for levels 1 to 5, and 0 for flat corners and
// for stored values past the last level.
int CountOf(int nLevel)
{
	return nLevel > 0 && nLevel <= POLYGONMESH_SUBDIVISION_LEVELS ? 1 : 0;
}

TEST(PolygonMeshLevelCopy, CopyWithinTheSetCarriesTheLevel)
{
	for (const LevelCopyCase_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
		MakeCorners(corners, c.m_nDestLevel, c.m_nFromLevel);
		const int nBefore = corners.GetSubdividedElementCount();
		// Destination 0, source 1. The copy succeeds even when the source's level is past the last
		// one; only the level is left out.
		ASSERT_TRUE(corners.CopyFaceVertexElement(0, 1));
		EXPECT_EQ(corners.GetSubdivisionLevel(0), c.m_nExpectedDestLevel);
		// Reading a level does not clamp it, so a source stored as 6 or 200 still reads as that.
		EXPECT_EQ(corners.GetSubdivisionLevel(1), c.m_nFromLevel);
		// The count moves by the change of the destination's state alone.
		const int nExpected = c.m_nExpectedDestLevel == c.m_nDestLevel
			? nBefore
			: nBefore - CountOf(c.m_nDestLevel) + CountOf(c.m_nExpectedDestLevel);
		// For level 3 onto flat the count goes from 1 to 1 - 0 + 1 = 2. For flat onto level 2 it
		// goes from 1 to 1 - 1 + 0 = 0. For 6 onto level 1 nothing changes and it stays 1.
		EXPECT_EQ(corners.GetSubdividedElementCount(), nExpected);
	}
}

TEST(PolygonMeshLevelCopy, CopyFromAnotherSetCarriesTheLevel)
{
	for (const LevelCopyCase_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
		CPolygonMeshComponentData donors(ComponentHandleWithListPointer_t{}, true);
		MakeCorners(corners, c.m_nDestLevel, 0);
		// The donor's level sits in its own set, so it never enters the destination's count. Level
		// 3 onto flat therefore goes from 0 to 1 here, not from 1 to 2.
		MakeCorners(donors, 0, c.m_nFromLevel);
		const int nBefore = corners.GetSubdividedElementCount();
		ASSERT_TRUE(corners.CopyFaceVertexElementFrom(0, donors, 1));
		EXPECT_EQ(corners.GetSubdivisionLevel(0), c.m_nExpectedDestLevel);
		const int nExpected = c.m_nExpectedDestLevel == c.m_nDestLevel
			? nBefore
			: nBefore - CountOf(c.m_nDestLevel) + CountOf(c.m_nExpectedDestLevel);
		EXPECT_EQ(corners.GetSubdividedElementCount(), nExpected);
		EXPECT_EQ(donors.GetSubdivisionLevel(1), c.m_nFromLevel);
	}
}

TEST(PolygonMeshLevelCopy, DonorWithoutLevelsReadsAsFlat)
{
	// A set that is not a face-vertex set keeps no levels: its elements copy in as level 0.
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	// Built without the face-vertex argument, so it has no list of levels to read from.
	CPolygonMeshComponentData plain;
	MakeCorners(corners, 4, 0);
	plain.AppendElement(ComponentHandleWithListPointer_t{});
	// The copy is accepted and flattens corner 0: its level drops from 4 to 0 and the subdivided
	// count from 1 to 0.
	ASSERT_TRUE(corners.CopyFaceVertexElementFrom(0, plain, 0));
	EXPECT_EQ(corners.GetSubdivisionLevel(0), 0);
	EXPECT_EQ(corners.GetSubdividedElementCount(), 0);
}
} // namespace levelcopytest

namespace
{
// Only the face-vertex set keeps subdivision streams: a plain set takes none from a mesh that has them, and the
// face-vertex tables of two meshes are their own.
TEST(PolygonMeshStreams, OnlyFaceVertexSetsTakeSubdivisionStreams)
{
	CPolygonMesh source;
	CPolygonMeshComponentData& corners = source.GetFaceVertexData();
	const PolygonMeshStreamId_t id =
		corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);

	CPolygonMesh target;
	// The three sets of a mesh that are not face-vertex sets.
	CPolygonMeshComponentData* plainSets[] = {&target.GetVertexData(), &target.GetEdgeData(), &target.GetFaceData()};
	for (CPolygonMeshComponentData* pSet : plainSets)
	{
		// A plain set reports that it added nothing, though the donor has a stream it lacks. The
		// layout reset that follows must leave it without one too.
		EXPECT_FALSE(pSet->AddMissingSubdivisionStreams(corners));
		pSet->ResetSubdivisionLayout();
	}
	// This mesh is never asked to take a stream. It would show one only if tables were shared
	// between meshes.
	CPolygonMesh other;
	for (const CPolygonMesh* pMesh : {&target, &other})
	{
		for (const CPolygonMeshComponentData* pSet : {&pMesh->GetVertexData(), &pMesh->GetEdgeData(), &pMesh->GetFaceData()})
			EXPECT_EQ(pSet->m_SubdivisionTable.FindStream("displacement", 0), POLYGONMESH_INVALID_STREAM);
		EXPECT_EQ(pMesh->GetFaceVertexData().m_SubdivisionTable.FindStream("displacement", 0), POLYGONMESH_INVALID_STREAM);
	}

	EXPECT_TRUE(target.GetFaceVertexData().AddMissingSubdivisionStreams(corners));
	// The ids match because the stream is the first vec3 in both tables and so takes slot 0 in
	// each.
	EXPECT_EQ(target.GetFaceVertexData().m_SubdivisionTable.FindStream("displacement", 0), id);
	EXPECT_EQ(other.GetFaceVertexData().m_SubdivisionTable.FindStream("displacement", 0), POLYGONMESH_INVALID_STREAM);
	// Within the source mesh too, the stream declared for the corners does not appear in the
	// vertex set.
	EXPECT_EQ(source.GetVertexData().m_SubdivisionTable.FindStream("displacement", 0), POLYGONMESH_INVALID_STREAM);
}
} // namespace
