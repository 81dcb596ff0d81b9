// Handles of the polygon mesh's components: a 22-bit slot index with a 10-bit serial, plus the list that
// issued it. Only the handle word takes part in validity tests and comparisons.
#pragma once

#include <plinth0/platform.h>

// Index bits of a handle word; all of them set is the invalid index.
constexpr uint32 POLYGONMESH_INDEX_MASK = 0x3FFFFFu;
constexpr int POLYGONMESH_INVALID_INDEX = 0x3FFFFF;
// A list never holds more records than the invalid index.
constexpr int POLYGONMESH_MAX_RECORDS = 0x3FFFFF;
constexpr uint32 POLYGONMESH_SERIAL_STEP = 0x400000u;

struct ComponentHandleWithListPointer_t
{
	uint32 m_nHandle = POLYGONMESH_INDEX_MASK;
	const void* m_pList = nullptr;

	constexpr int GetIndex() const { return static_cast<int>(m_nHandle & POLYGONMESH_INDEX_MASK); }
	constexpr int GetSerial() const { return static_cast<int>(m_nHandle >> 22); }
	// True unless the index is the invalid index; says nothing about whether a list still holds it.
	constexpr bool HasIndex() const { return (m_nHandle & POLYGONMESH_INDEX_MASK) != POLYGONMESH_INDEX_MASK; }
	constexpr bool operator==(const ComponentHandleWithListPointer_t& o) const { return m_nHandle == o.m_nHandle; }
	constexpr bool operator!=(const ComponentHandleWithListPointer_t& o) const { return m_nHandle != o.m_nHandle; }
	// Ordered sets order handles by slot index only.
	static bool LessFunc(const ComponentHandleWithListPointer_t& a, const ComponentHandleWithListPointer_t& b)
	{
		return a.GetIndex() < b.GetIndex();
	}
};

// Readability names: every kind shares the one handle type. An edge is named by the lower-indexed
// half-edge of its pair.
using VertexHandle_t = ComponentHandleWithListPointer_t;
using HalfEdgeHandle_t = ComponentHandleWithListPointer_t;
using EdgeHandle_t = ComponentHandleWithListPointer_t;
using FaceHandle_t = ComponentHandleWithListPointer_t;

// The invalid handle of each kind (index 0x3FFFFF, serial 0, no list); all four have the same value.
constexpr ComponentHandleWithListPointer_t POLYGONMESH_INVALID_HANDLE{};
inline const VertexHandle_t& InvalidVertexHandle()
{
	static constexpr VertexHandle_t s_Invalid{};
	return s_Invalid;
}
inline const HalfEdgeHandle_t& InvalidHalfEdgeHandle()
{
	static constexpr HalfEdgeHandle_t s_Invalid{};
	return s_Invalid;
}
inline const EdgeHandle_t& InvalidEdgeHandle()
{
	static constexpr EdgeHandle_t s_Invalid{};
	return s_Invalid;
}
inline const FaceHandle_t& InvalidFaceHandle()
{
	static constexpr FaceHandle_t s_Invalid{};
	return s_Invalid;
}

// Data element indices carried by a half-edge: the edge's element (shared by both half-edges of the pair)
// and the half-edge's own face-vertex (corner) element.
struct EdgeDataPair_t
{
	int32 m_nEdgeDataIndex = -1;
	int32 m_nFaceVertexDataIndex = -1;
};

enum PolygonMeshComponentKind_t
{
	POLYGONMESH_VERTEX = 0,
	POLYGONMESH_HALFEDGE = 1,
	POLYGONMESH_EDGE = 2,
	POLYGONMESH_FACE = 3,
};
