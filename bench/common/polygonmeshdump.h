// Writes the whole state of a polygon mesh (topology records, slots and free lists, every data set's owners and
// stream values, material names), so the meshes two builds of the code make can be compared byte for byte.
#pragma once

#include <meshutils/polygonmesh.h>

#include <cstdio>

namespace benchmeshdump
{
// The count and the used flags come before the values, so a difference in which streams exist
// shows ahead of their data. Values go out as raw memory, so T must hold plain numbers without
// padding or pointers.
template <class T>
inline void DumpValues(FILE* f, const PolygonMeshTypedStreams_t<T>& block)
{
	std::fwrite(&block.m_nCount, sizeof(block.m_nCount), 1, f);
	std::fwrite(block.m_bUsed, sizeof(block.m_bUsed), 1, f);
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		if (block.m_bUsed[s])
			std::fwrite(block.m_Values[s].Base(), sizeof(T), size_t(block.m_Values[s].Count()), f);
	}
}

inline void DumpData(FILE* f, const CPolygonMeshComponentData& data)
{
	const int nCount = data.GetElementCount();
	std::fwrite(&nCount, sizeof(nCount), 1, f);
	// Just the handle number is written, not the whole struct, so an address that changes between
	// runs cannot make equal meshes differ.
	for (const ComponentHandleWithListPointer_t& h : data.m_Owners)
		std::fwrite(&h.m_nHandle, sizeof(h.m_nHandle), 1, f);
	DumpValues(f, data.m_Floats);
	DumpValues(f, data.m_Vec2);
	DumpValues(f, data.m_Vec3);
	DumpValues(f, data.m_Vec4);
	DumpValues(f, data.m_Ints);
	std::fwrite(data.m_SubdivisionLevels.Base(), 1, size_t(data.m_SubdivisionLevels.Count()), f);
}

// The caller's fields writes the members particular to T; the slot number shared by the record
// types follows it here.
template <class T, class Fields>
inline void DumpList(FILE* f, const CHalfEdgeComponentList<T>& list, Fields&& fields)
{
	// With the free list's ends included, two lists with equal records still differ if their slots
	// were freed in another order.
	const int nCounts[4] = {list.Count(), list.SlotCount(), list.m_nFreeHead, list.m_nFreeTail};
	std::fwrite(nCounts, sizeof(nCounts), 1, f);
	for (const T& record : list.m_Records)
	{
		// Writing member by member keeps padding bytes, whose content is not fixed, out of the
		// file.
		fields(record);
		std::fwrite(&record.m_nSlot, sizeof(record.m_nSlot), 1, f);
	}
	for (const ComponentSlot_t& slot : list.m_Slots)
	{
		std::fwrite(&slot.m_nRecordIndex, sizeof(slot.m_nRecordIndex), 1, f);
		std::fwrite(&slot.m_nHandle, sizeof(slot.m_nHandle), 1, f);
	}
}

inline void DumpMesh(FILE* f, const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	auto handle = [f](const ComponentHandleWithListPointer_t& h) { std::fwrite(&h.m_nHandle, sizeof(h.m_nHandle), 1, f); };
	auto integer = [f](int32 n) { std::fwrite(&n, sizeof(n), 1, f); };
	// The comma operator runs its operands left to right, so the byte order is fixed.
	DumpList(f, topology.m_Vertices, [&](const Vertex_t& v) { handle(v.m_hHalfEdge), integer(v.m_nData); });
	DumpList(f, topology.m_HalfEdges, [&](const HalfEdge_t& e) {
		handle(e.m_hVertex), handle(e.m_hOpposite), handle(e.m_hNext), handle(e.m_hFace);
		integer(e.m_Data.m_nEdgeDataIndex), integer(e.m_Data.m_nFaceVertexDataIndex);
	});
	DumpList(f, topology.m_Faces, [&](const Face_t& face) { handle(face.m_hHalfEdge), integer(face.m_nData); });
	std::fwrite(&topology.m_nTopologyVersion, sizeof(topology.m_nTopologyVersion), 1, f);
	DumpData(f, mesh.GetVertexData());
	DumpData(f, mesh.GetFaceVertexData());
	DumpData(f, mesh.GetEdgeData());
	DumpData(f, mesh.GetFaceData());
	for (int i = 0; i < mesh.GetMaterialCount(); ++i)
	{
		const char* pszName = mesh.GetMaterialName(i);
		std::fputs(pszName ? pszName : "", f);
		// The zero byte keeps names apart: "ab", "c" and "a", "bc" would otherwise both give
		// "abc". A null name writes the same lone zero as an empty one.
		std::fputc(0, f);
	}
}
} // namespace benchmeshdump
