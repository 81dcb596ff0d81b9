// A reset stream table holds what a new one holds, however full it was: no name, every descriptor as new, no
// standard stream, no layout; only the revision counts on.
#include "polygonmeshtestutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace
{
void ExpectEntryAsNew(const PolygonMeshStreamTable_t& table, int nEntry)
{
	const PolygonMeshStreamTable_t fresh;
	const PolygonMeshStreamInfo_t& info = table.m_Info[nEntry];
	const PolygonMeshStreamInfo_t& expected = fresh.m_Info[nEntry];
	SCOPED_TRACE(nEntry);
	EXPECT_EQ(table.m_Names[nEntry].Get()[0], '\0');
	EXPECT_EQ(info.m_bInUse, expected.m_bInUse);
	EXPECT_EQ(info.m_nSubdivisionBindingKind, expected.m_nSubdivisionBindingKind);
	EXPECT_EQ(info.m_nBindingTargetDataType, expected.m_nBindingTargetDataType);
	EXPECT_EQ(info.m_nBindingTargetSlot, expected.m_nBindingTargetSlot);
	EXPECT_EQ(info.m_nVertexBufferLocation, expected.m_nVertexBufferLocation);
	EXPECT_EQ(info.m_nDataStateFlags, expected.m_nDataStateFlags);
	EXPECT_EQ(info.m_nInterleavedOffset, expected.m_nInterleavedOffset);
	EXPECT_EQ(info.m_nSemanticIndex, expected.m_nSemanticIndex);
	EXPECT_EQ(0, std::memcmp(info.m_DefaultValue, expected.m_DefaultValue, sizeof(info.m_DefaultValue)));
}
} // namespace

TEST(PolygonMeshStreamTableReset, AFullTableEndsAsANewOne)
{
	PolygonMeshStreamTable_t table;
	const float defaultValue[4] = {1.0f, 2.0f, 3.0f, 4.0f};
	// Every slot of every type in use, some with defaults, locations, bindings and standard attributes.
	char name[16];
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			std::snprintf(name, sizeof(name), "stream%d_%d", nType, nSlot);
			const PolygonMeshStreamId_t id = table.AddStream(nType, name, nSlot, nSlot + 1, 3, nSlot % 2 ? defaultValue : nullptr, -1);
			ASSERT_EQ(id, MakePolygonMeshStreamId(nType, nSlot));
			PolygonMeshStreamInfo_t& info = table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)];
			info.m_nSubdivisionBindingKind = 2;
			info.m_nBindingTargetDataType = 1;
			info.m_nBindingTargetSlot = uint8(nSlot);
		}
	}
	table.m_StandardIds[PMSA_POSITION] = MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 0);
	ASSERT_GT(table.m_nInterleavedSize, 0);
	const uint64 nRevision = table.m_nRevision;

	table.Reset();
	for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
		ExpectEntryAsNew(table, e);
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		EXPECT_EQ(table.GetStandardStream(k), POLYGONMESH_INVALID_STREAM) << k;
	EXPECT_EQ(table.m_nInterleavedSize, 0);
	EXPECT_EQ(table.m_nRevision, nRevision + 1);
	// The names are free again.
	EXPECT_EQ(table.AddStream(POLYGONMESH_DATA_FLOAT, "stream0_0", 0, 0, 0, nullptr, -1), MakePolygonMeshStreamId(0, 0));
	EXPECT_STREQ(table.GetName(MakePolygonMeshStreamId(0, 0)), "stream0_0");
}
