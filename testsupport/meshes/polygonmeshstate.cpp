/*
 * Offers two ways to compare polygon meshes: a flat byte string of the state, and gtest checks
 * that name the place of a difference. The byte string is built by appending topology, component
 * data, materials and smoothing in a fixed order, with counts ahead of most lists. The checks walk
 * two component data sets side by side and compare raw memory where values are floats or vectors.
 * Both look past addresses, which differ between equal meshes.
 */
#include "meshtestsupport/polygonmeshstate.h"

#include <meshutils/polygonmesh.h>

#include <gtest/gtest.h>

#include <cstring>

namespace MeshTestSupport
{
namespace
{
// Appends to a vector it does not own, so the vector must outlive it.
struct StateBytes_t
{
	std::vector<unsigned char>& m_Bytes;
	// T must be trivially copyable and free of padding, or meaningless bytes would enter the
	// state.
	template <class T> void Add(const T& value)
	{
		const size_t n = m_Bytes.size();
		m_Bytes.resize(n + sizeof(T));
		// memcpy is needed because the offset may not suit T: an int added after 3 bytes starts at
		// offset 3.
		std::memcpy(m_Bytes.data() + n, &value, sizeof(T));
	}
	void AddString(const char* psz)
	{
		// A null string is written like an empty one.
		for (const char* p = psz ? psz : ""; *p; ++p)
			Add(*p);
		// The end mark keeps neighbours apart: "ab", "c" and "a", "bc" would otherwise give the
		// same bytes.
		Add('\0');
	}
};

// Writes one list of the topology; the caller's fields function adds the members special to the
// record type, and the slot number follows here.
template <class T, class Fields> void AddComponentList(StateBytes_t& out, const CHalfEdgeComponentList<T>& list, Fields&& fields)
{
	// The free list's ends go in too, so two lists with the same records but a different history
	// of removals can differ.
	out.Add(list.Count()), out.Add(list.SlotCount()), out.Add(list.m_nFreeHead), out.Add(list.m_nFreeTail);
	for (const T& record : list.m_Records)
	{
		fields(record);
		out.Add(record.m_nSlot);
	}
	// Free slots are written along with used ones, since the whole slot table is walked.
	for (const ComponentSlot_t& slot : list.m_Slots)
		out.Add(slot.m_nRecordIndex), out.Add(slot.m_nHandle);
}

// The streams of one value type, over all slots whether used or not, so a stale flag or default
// also shows.
template <class T> void AddTypedStreams(StateBytes_t& out, const PolygonMeshTypedStreams_t<T>& block)
{
	out.Add(block.m_nCount);
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		out.Add(block.m_bUsed[s]), out.Add(block.m_bChanged[s]), out.Add(block.m_Default[s]);
		// The count goes ahead of the values, so that streams of different lengths cannot run
		// together into equal bytes.
		out.Add(block.m_Values[s].Count());
		for (const T& value : block.m_Values[s])
			out.Add(value);
	}
}

// Field by field: the descriptor has padding, whose bytes mean nothing.
void AddStreamTable(StateBytes_t& out, const PolygonMeshStreamTable_t& table)
{
	out.Add(table.m_nInterleavedSize), out.Add(table.m_nRevision);
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		const PolygonMeshStreamInfo_t& info = table.m_Info[i];
		out.AddString(table.m_Names[i].Get());
		out.Add(info.m_nSubdivisionBindingKind), out.Add(info.m_nBindingTargetDataType), out.Add(info.m_nBindingTargetSlot);
		out.Add(info.m_nVertexBufferLocation), out.Add(info.m_nDataStateFlags), out.Add(info.m_bInUse);
		// Add takes a reference, so T stays an array type and the whole default value is copied,
		// not a pointer to it.
		out.Add(info.m_nInterleavedOffset), out.Add(info.m_nSemanticIndex), out.Add(info.m_DefaultValue);
	}
	for (const PolygonMeshStreamId_t id : table.m_StandardIds)
		out.Add(id);
}

// Of the subdivision state only the levels, the element count and the change counters go in here;
// the patch values are compared by ExpectPoolsEqual.
void AddComponentData(StateBytes_t& out, const CPolygonMeshComponentData& data)
{
	AddStreamTable(out, data.m_Table);
	out.Add(data.GetElementCount());
	// The list pointer is an address that differs from mesh to mesh, so what is written is whether
	// it is the list this data belongs to.
	for (const ComponentHandleWithListPointer_t& h : data.m_Owners)
		out.Add(h.m_nHandle), out.Add(h.m_pList == data.m_hKind.m_pList);
	AddTypedStreams(out, data.m_Floats);
	AddTypedStreams(out, data.m_Vec2);
	AddTypedStreams(out, data.m_Vec3);
	AddTypedStreams(out, data.m_Vec4);
	AddTypedStreams(out, data.m_Ints);
	out.Add(data.m_SubdivisionLevels.Count());
	for (const uint8 nLevel : data.m_SubdivisionLevels)
		out.Add(nLevel);
	out.Add(data.GetSubdividedElementCount());
	for (int i = 0; i < 4; ++i)
		out.Add(data.GetChangeCounter(i));
}

// Reports each differing field with its entry number and carries on, so one run shows all the
// differences in a table.
void ExpectTablesEqual(const PolygonMeshStreamTable_t& a, const PolygonMeshStreamTable_t& b)
{
	for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
	{
		EXPECT_STREQ(a.m_Names[e].Get(), b.m_Names[e].Get()) << "entry " << e;
		const PolygonMeshStreamInfo_t& x = a.m_Info[e];
		const PolygonMeshStreamInfo_t& y = b.m_Info[e];
		EXPECT_EQ(x.m_bInUse, y.m_bInUse) << "entry " << e;
		EXPECT_EQ(x.m_nSubdivisionBindingKind, y.m_nSubdivisionBindingKind) << "entry " << e;
		EXPECT_EQ(x.m_nBindingTargetDataType, y.m_nBindingTargetDataType) << "entry " << e;
		EXPECT_EQ(x.m_nBindingTargetSlot, y.m_nBindingTargetSlot) << "entry " << e;
		EXPECT_EQ(x.m_nVertexBufferLocation, y.m_nVertexBufferLocation) << "entry " << e;
		EXPECT_EQ(x.m_nDataStateFlags, y.m_nDataStateFlags) << "entry " << e;
		EXPECT_EQ(x.m_nInterleavedOffset, y.m_nInterleavedOffset) << "entry " << e;
		EXPECT_EQ(x.m_nSemanticIndex, y.m_nSemanticIndex) << "entry " << e;
		// Compares bits: a NaN equals itself here, while 0.0 and -0.0 differ, unlike with ==.
		EXPECT_EQ(0, std::memcmp(x.m_DefaultValue, y.m_DefaultValue, sizeof(x.m_DefaultValue))) << "entry " << e;
	}
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		EXPECT_EQ(a.m_StandardIds[k], b.m_StandardIds[k]) << "standard " << k;
	EXPECT_EQ(a.m_nRevision, b.m_nRevision);
	EXPECT_EQ(a.m_nInterleavedSize, b.m_nInterleavedSize);
}

// Compares one value type's streams slot by slot; T must have no padding, as its raw bytes are
// compared.
template <class T> void ExpectTypedEqual(const PolygonMeshTypedStreams_t<T>& a, const PolygonMeshTypedStreams_t<T>& b)
{
	EXPECT_EQ(a.m_nCount, b.m_nCount);
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		EXPECT_EQ(a.m_bUsed[s], b.m_bUsed[s]) << "slot " << s;
		EXPECT_EQ(a.m_bChanged[s], b.m_bChanged[s]) << "slot " << s;
		EXPECT_EQ(0, std::memcmp(&a.m_Default[s], &b.m_Default[s], sizeof(T))) << "slot " << s;
		// The comparison below reads a's count from both arrays, so unequal counts must stop here.
		// ASSERT leaves this helper only; the caller goes on with the next type.
		ASSERT_EQ(a.m_Values[s].Count(), b.m_Values[s].Count()) << "slot " << s;
		// An empty array may have no storage, and memcmp must not be given a null pointer even for
		// zero bytes.
		if (a.m_Values[s].Count() > 0)
		{
			EXPECT_EQ(0, std::memcmp(a.m_Values[s].Base(), b.m_Values[s].Base(), sizeof(T) * size_t(a.m_Values[s].Count())))
				<< "slot " << s;
		}
	}
}

// Compares the subdivision patches by type, slot and corner. The assertions guard the steps that
// follow them: a pool set, block list or block found on one side alone ends the check before it is
// read.
void ExpectPoolsEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b)
{
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		ASSERT_EQ(a.GetPoolSet(t) != nullptr, b.GetPoolSet(t) != nullptr) << "type " << t;
		// Both sides lack this type when a does, as the assertion above has made sure.
		if (!a.GetPoolSet(t))
			continue;
		const CPolygonMeshDataPoolSet& x = *a.GetPoolSet(t);
		const CPolygonMeshDataPoolSet& y = *b.GetPoolSet(t);
		EXPECT_EQ(x.m_nCount, y.m_nCount) << "type " << t;
		// Levels count from 1, so the loop includes the last one.
		for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
			EXPECT_EQ(x.GetAllocatedBlockCount(nLevel), y.GetAllocatedBlockCount(nLevel)) << "type " << t << " level " << nLevel;
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			ASSERT_EQ(x.m_bUsed[s], y.m_bUsed[s]) << "type " << t << " slot " << s;
			EXPECT_EQ(x.m_bChanged[s], y.m_bChanged[s]) << "type " << t << " slot " << s;
			ASSERT_EQ(x.m_Blocks[s].Count(), y.m_Blocks[s].Count()) << "type " << t << " slot " << s;
			for (int e = 0; e < x.m_Blocks[s].Count(); ++e)
			{
				const void* pX = x.m_Blocks[s][e];
				const void* pY = y.m_Blocks[s][e];
				// The block addresses themselves always differ between meshes; what must agree is
				// whether the corner has a block.
				ASSERT_EQ(pX != nullptr, pY != nullptr) << "type " << t << " slot " << s << " corner " << e;
				if (!pX)
					continue;
				const int nLevel = CPolygonMeshDataPoolSet::GetBlockLevel(pX);
				// The level sets the block's size, so it must match before the bytes are compared.
				ASSERT_EQ(nLevel, CPolygonMeshDataPoolSet::GetBlockLevel(pY)) << "corner " << e;
				// The length is values times value size: 9 values of 12 bytes would compare 108
				// bytes.
				EXPECT_EQ(0, std::memcmp(pX, pY, size_t(GetSubdivisionBlockValueCount(nLevel)) * size_t(x.GetValueSize())))
					<< "patch of type " << t << " slot " << s << " corner " << e;
			}
		}
	}
}
} // namespace

// Adds behind what the vector already holds, so several meshes can go into one byte string.
void AppendPolygonMeshStateBytes(const CPolygonMesh& mesh, std::vector<unsigned char>& bytes)
{
	StateBytes_t out{bytes};
	const CHalfEdgeMesh& t = mesh.m_Topology;
	// Only the handle numbers of the links are written, as the handles also carry a list pointer.
	AddComponentList(out, t.m_Vertices, [&](const Vertex_t& v) { out.Add(v.m_hHalfEdge.m_nHandle), out.Add(v.m_nData); });
	AddComponentList(out, t.m_HalfEdges,
	                 [&](const HalfEdge_t& e)
	                 {
		                 out.Add(e.m_hVertex.m_nHandle), out.Add(e.m_hOpposite.m_nHandle), out.Add(e.m_hNext.m_nHandle);
		                 out.Add(e.m_hFace.m_nHandle), out.Add(e.m_Data);
	                 });
	AddComponentList(out, t.m_Faces, [&](const Face_t& f) { out.Add(f.m_hHalfEdge.m_nHandle), out.Add(f.m_nData); });
	out.Add(t.GetTopologyVersion());
	AddComponentData(out, mesh.m_VertexData);
	AddComponentData(out, mesh.m_FaceVertexData);
	AddComponentData(out, mesh.m_EdgeData);
	AddComponentData(out, mesh.m_FaceData);
	// AddComponentData writes m_Table alone, so the face vertices' second table, for subdivision,
	// is added here.
	AddStreamTable(out, mesh.m_FaceVertexData.m_SubdivisionTable);
	out.Add(mesh.GetMaterialCount());
	for (int i = 0; i < mesh.GetMaterialCount(); ++i)
		out.AddString(mesh.GetMaterialName(i));
	// Compared as raw float bits, so even a rounding difference in the cosine makes two states
	// unequal.
	out.Add(mesh.GetSmoothingAngleCosine());
}

// Two results can be compared with == to tell whether an operation changed the mesh in any state
// written here.
std::vector<unsigned char> PolygonMeshStateBytes(const CPolygonMesh& mesh)
{
	std::vector<unsigned char> bytes;
	AppendPolygonMeshStateBytes(mesh, bytes);
	return bytes;
}

void ExpectComponentDataEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b)
{
	// The owner loop below indexes both sides by a's count, so a difference must end the check
	// first.
	ASSERT_EQ(a.GetElementCount(), b.GetElementCount());
	ExpectTablesEqual(a.m_Table, b.m_Table);
	ExpectTypedEqual(a.m_Floats, b.m_Floats);
	ExpectTypedEqual(a.m_Vec2, b.m_Vec2);
	ExpectTypedEqual(a.m_Vec3, b.m_Vec3);
	ExpectTypedEqual(a.m_Vec4, b.m_Vec4);
	ExpectTypedEqual(a.m_Ints, b.m_Ints);
	for (int i = 0; i < a.GetElementCount(); ++i)
	{
		EXPECT_EQ(a.m_Owners[i].m_nHandle, b.m_Owners[i].m_nHandle) << "owner " << i;
		EXPECT_EQ(a.m_Owners[i].GetIndex(), b.m_Owners[i].GetIndex()) << "owner " << i;
		// Each side is held against its own list, so data from two separate meshes can still be
		// equal.
		EXPECT_EQ(a.m_Owners[i].m_pList == a.m_hKind.m_pList, b.m_Owners[i].m_pList == b.m_hKind.m_pList) << "owner " << i;
	}
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(a.GetChangeCounter(i), b.GetChangeCounter(i)) << "counter " << i;
	// Subdivision belongs to face vertices, so the kinds must agree, and other kinds are done at
	// this point.
	ASSERT_EQ(a.IsFaceVertexData(), b.IsFaceVertexData());
	if (!a.IsFaceVertexData())
		return;
	ExpectTablesEqual(a.m_SubdivisionTable, b.m_SubdivisionTable);
	EXPECT_EQ(a.GetSubdividedElementCount(), b.GetSubdividedElementCount());
	ASSERT_EQ(a.m_SubdivisionLevels.Count(), b.m_SubdivisionLevels.Count());
	for (int e = 0; e < a.m_SubdivisionLevels.Count(); ++e)
		EXPECT_EQ(a.m_SubdivisionLevels[e], b.m_SubdivisionLevels[e]) << "corner " << e;
	ExpectPoolsEqual(a, b);
	for (int e = 0; e < a.GetElementCount(); ++e)
		EXPECT_EQ(a.GetSubdivisionLevel(e), b.GetSubdivisionLevel(e)) << "corner " << e;
}
} // namespace MeshTestSupport
