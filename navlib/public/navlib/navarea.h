// A navigation area: one walkable polygon of a mesh's shared geometry (CNavPoly) with its identity, connections to
// neighbouring areas, ladders and attribute bits (CNavArea).
#pragma once

#include <navlib/navareaarena.h>
#include <navlib/navgeometry.h>
#include <plinth0/memalloc.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

class CNavArea;
class CNavFileReader;
class CNavLadder;
class CNavMesh;
class CUtlBuffer;
struct NavPlaceDirectory_t;

// One connection: the other area (its id until the owner's post-load step) and the other area's edge.
struct NavConnection_t
{
	union
	{
		CNavArea* m_pArea;
		uintptr_t m_nAreaID;
	};
	uint8 m_nEdge;
};

// A heap block {int32 count; entries}; no block when empty. Grows one entry at a time. A loaded list may instead
// borrow its block from an area arena: such a block is never freed or grown in place, and the first growth moves
// the entries into a heap block of their own.
template <class T>
class CNavCountedList
{
public:
	CNavCountedList() = default;
	CNavCountedList(const CNavCountedList&) = delete;
	CNavCountedList& operator=(const CNavCountedList&) = delete;
	~CNavCountedList() { Free(); }

	int Count() const { return m_pBlock ? m_pBlock->m_nCount : 0; }
	bool IsEmpty() const { return Count() == 0; }
	T& operator[](int i) { return m_pBlock->m_Entries[i]; }
	const T& operator[](int i) const { return m_pBlock->m_Entries[i]; }
	T* Base() { return m_pBlock ? m_pBlock->m_Entries : nullptr; }
	const T* Base() const { return m_pBlock ? m_pBlock->m_Entries : nullptr; }
	// The block itself (null when empty), as drawing code reads it.
	const void* Block() const { return m_pBlock; }

	void AddToTail(const T& entry);
	// Room for exactly count entries, all to be written by the caller; the list then holds count entries.
	T* SetCountUninitialized(int count);
	// The same in a block borrowed from arena, which must outlive the list.
	T* SetCountUninitialized(int count, CNavAreaArena& arena);
	bool IsBorrowed() const { return m_pBlock && m_pBlock->m_bBorrowed; }
	// The last entry moves into the removed entry's place.
	void FastRemove(int i);
	// Later entries shift down.
	void Remove(int i);
	// Drops the tail beyond count (a list left empty is freed).
	void Truncate(int count);
	void Free();

private:
	struct Block_t
	{
		int32 m_nCount;
		uint32 m_bBorrowed; // in the padding before the entries: a reader of {count; entries} sees no change
		T m_Entries[1];
	};
	static_assert(alignof(T) >= 8, "the borrowed mark must sit in padding");
	static size_t BlockBytes(int count) { return sizeof(Block_t) + sizeof(T) * size_t(count > 1 ? count - 1 : 0); }
	Block_t* m_pBlock = nullptr;
};

// A ladder entry: the ladder (its id until the owner's post-load step).
union NavLadderRef_t
{
	CNavLadder* m_pLadder;
	uintptr_t m_nLadderID;
};

// The four corners of an area as an old file stores them (versions before 31).
struct NavAreaCornerInfo_t
{
	int32 m_nCount = 0;
	Vector m_Corners[4];
};

class CNavPoly
{
public:
	static constexpr int MAX_EDGES = NavPolygon_t::MAX_VERTICES;

	explicit CNavPoly(CNavMesh* pMesh);
	virtual void SetPolygon(int polygon);
	virtual void UpdateGeometry();

	int GetPolygonIndex() const { return m_nPolygon; }
	bool HasPolygon() const { return m_nPolygon != -1; }
	// 4 without a polygon, else the polygon's corner count.
	int GetEdgeCount() const
	{
		return HasValidPolygon() ? m_pGeometry->GetPolygon(m_nPolygon).m_nVertexCount : MAX_EDGES;
	}
	// Corner i of the polygon; (0, 0, 0) without a polygon or for a corner it lacks.
	Vector GetCorner(int i) const;
	int GetCorners(Vector corners[MAX_EDGES]) const
	{
		return HasValidPolygon() ? m_pGeometry->GetPolygonCorners(m_nPolygon, corners) : 0;
	}
	// Corners edge and edge + 1 (after the last the first) as GetCorners gives them, or the zero point for both
	// when the polygon has no such edge; returns GetCorners' count.
	int GetEdgeEnds(int edge, Vector& a, Vector& b) const
	{
		a = b = Vector();
		if (!HasValidPolygon())
			return 0;
		const NavPolygon_t& polygon = m_pGeometry->GetPolygon(m_nPolygon);
		const int n = polygon.m_nVertexCount;
		if (edge >= 0 && edge < n)
		{
			a = m_pGeometry->GetVertexPosition(polygon.m_Vertices[edge]);
			b = m_pGeometry->GetVertexPosition(polygon.m_Vertices[edge + 1 < n ? edge + 1 : 0]);
		}
		return n;
	}
	const Vector& GetCenter() const { return m_vCenter; }
	const Vector& GetNormal() const { return m_vNormal; }
	const Vector& GetMins() const { return m_vMins; }
	const Vector& GetMaxs() const { return m_vMaxs; }
	bool IsFlat() const { return m_bFlat; }
	uint64 GetAttributes() const { return m_nAttributes; }
	void SetAttributes(uint64 attributes) { m_nAttributes = attributes; }
	uint32 GetFlags() const { return m_nFlags; }
	bool HasFlags(uint32 mask) const { return (m_nFlags & mask) != 0; }
	void SetFlags(uint32 mask) { m_nFlags |= mask; }
	void ClearFlags(uint32 mask) { m_nFlags &= ~mask; }
	uint8 GetHullIndex() const { return m_nHull; }
	void SetHullIndex(uint8 hull) { m_nHull = hull; }
	NavGeometryManager* GetGeometry() const { return m_pGeometry; }
	bool IsInGrid() const { return m_bInGrid; }
	void SetInGrid(bool bInGrid) { m_bInGrid = bInGrid; }

	// In-plane normal of edge i, pointing into the area for corners counter-clockwise around the normal.
	Vector GetEdgeNormal(int edge) const;
	bool IsDegenerate() const;
	// The polygon overlaps the box in the xy-plane (touching counts).
	bool OverlapsBox2D(float minX, float minY, float maxX, float maxY) const;
	// Closest point of the fan triangles; (0, 0, 0) for fewer than three corners.
	static Vector ClosestPointOnPolygon(const Vector* corners, int count, const Vector& point);

protected:
	// A polygon index the geometry holds.
	bool HasValidPolygon() const { return m_nPolygon != -1 && m_pGeometry && m_pGeometry->IsValidPolygon(m_nPolygon); }

	int32 m_nPolygon = -1;
	Vector m_vCenter;
	Vector m_vNormal;
	Vector m_vMins;
	Vector m_vMaxs;
	uint64 m_nAttributes = 0;
	uint32 m_nFlags = 0;
	NavGeometryManager* m_pGeometry;
	uint8 m_nHull = 0;
	bool m_bFlat = true;
	bool m_bInGrid = false;

	friend class CNavMesh;
};

class CNavArea : public CNavPoly
{
public:
	// Attribute bits.
	static constexpr uint64 ATTR_PLANE_PORTALS = 0x8000;
	static constexpr uint64 ATTR_FILE_MASK = 0x7F002; // what a file keeps from version 13 on
	// State flags.
	static constexpr uint32 FLAG_MOVABLE_SET = 0x4;
	static constexpr uint32 FLAG_HAS_LADDERS = 0x100;
	static constexpr uint32 FLAG_LINK_OTHER_FRAME = 0x200;
	static constexpr uint32 FLAG_LINK_FROM = 0x800;
	static constexpr uint32 FLAG_LINK_TO = 0x1000;
	static constexpr uint32 FLAG_LINKS = 0x1A00;
	static constexpr uint32 FLAG_ON_MOVABLE_MESH = 0x2000;
	static constexpr uint32 FLAG_MOVABLE_CONNECTIONS = 0x4000;

	enum LadderDirection_t
	{
		LADDER_UP = 0,
		LADDER_DOWN = 1,
	};

	// Results of Load and PostLoad.
	static constexpr int LOAD_OK = 0;
	static constexpr int LOAD_CORRUPT = 1; // the record cannot be held (the reader has reported it)
	static constexpr int LOAD_OLD_VERSION = 2;
	static constexpr int POSTLOAD_CORRUPT = 3;

	explicit CNavArea(CNavMesh* pMesh);
	virtual ~CNavArea();
	CNavArea(const CNavArea&) = delete;
	CNavArea& operator=(const CNavArea&) = delete;
	// Any area may be deleted: one a load placed in its mesh's arena is destroyed and its memory left to the arena.
	void operator delete(CNavArea* pArea, std::destroying_delete_t);

	void SetPolygon(int polygon) override;
	void UpdateGeometry() override;
	virtual void RemapIndex(const CUtlVector<int>& table);
	virtual void Refresh(bool bValidate);
	virtual void SetPlace(int place);
	virtual int Hook6() { return 0; }
	virtual void Save(CUtlBuffer& buffer) const;
	// Reads the area record of a navigation file. hullCount is the mesh's hull count before the load (for the
	// hull index of versions 28 to 33); corners receives the corners of files before version 31.
	virtual int Load(CNavMesh* pMesh, CNavFileReader& reader, int version, int subVersion,
		NavAreaCornerInfo_t& corners, int hullCount);
	// Turns the ids the file stored into areas and ladders; 0, or 3 when an id names nothing.
	virtual int PostLoad(CNavMesh* pMesh);
	virtual void Hook10() {}
	virtual void Hook11() {}
	virtual void Hook12() {}
	virtual void PurgeRemovedConnections();
	virtual void MergeAttributes(const CNavArea* a, const CNavArea* b);
	virtual void Hook15() {}

	uint32 GetID() const { return m_nID; }
	void SetID(uint32 id) { m_nID = id; }
	int GetMeshIndex() const { return m_nMeshIndex; }
	void SetMeshIndex(CNavMesh* pMesh, int index);
	CNavMesh* GetMesh() const { return m_pMesh; }
	int GetOpenListPosition() const { return m_nOpenListPosition; }
	void SetOpenListPosition(int position) { m_nOpenListPosition = position; }
	int& OpenListPositionRef() { return m_nOpenListPosition; }

	CNavCountedList<NavConnection_t>& GetOutgoing(int edge) { return m_Outgoing[edge]; }
	const CNavCountedList<NavConnection_t>& GetOutgoing(int edge) const { return m_Outgoing[edge]; }
	CNavCountedList<NavConnection_t>& GetIncoming(int edge) { return m_Incoming[edge]; }
	const CNavCountedList<NavConnection_t>& GetIncoming(int edge) const { return m_Incoming[edge]; }
	// Appends an outgoing connection to a resolved area.
	void AddOutgoingConnection(int edge, CNavArea* pTarget, uint8 targetEdge);
	// True when other is this area (targetEdge -1) or is in the outgoing list of edge.
	bool IsConnected(const CNavArea* pOther, int edge, int* pTargetEdge = nullptr) const;
	void AddIncomingConnection(CNavArea* pFrom, int edge, uint8 fromEdge);
	// Removes this area from every neighbour's lists and frees its own lists and ladder lists.
	void Disconnect();
	// Drops every outgoing and incoming entry of pArea, on any edge.
	void RemoveConnectionsTo(const CNavArea* pArea);
	// Fills connections, attributes and hull from a generator's polygon; areas are the mesh's (polygon i: area i).
	void BuildFromGenerated(CNavMesh* pMesh, const struct NavGeneratedPolygon_t& generated);

	// The shared segment of two connected areas across edge and otherEdge.
	struct Portal_t
	{
		Vector m_vLeft;
		Vector m_vRight;
		float m_flWidth = 0.0f;
	};
	void ComputePortal(const CNavArea* pOther, int edge, int otherEdge, Portal_t& out) const;
	// The same across an edge pair that is neither the link edge nor the alternate one, from the ends of both
	// edges as GetEdgeEnds gives them (a to b here, p to q there); out is fully written.
	void ComputeEdgePortal(const CNavArea& other, const Vector& a, const Vector& b, const Vector& p, const Vector& q,
		Portal_t& out) const;

	int GetMovableMeshIndex() const;

	// Ladder lists (kept in a process-wide side table, flag 0x100 marks an area with a record).
	void AddLadder(CNavLadder* pLadder, int direction);
	void RemoveLadder(CNavLadder* pLadder);
	// The list of one direction, or null.
	const CNavCountedList<NavLadderRef_t>* GetLadders(int direction) const;
	static void RemoveLadderFromAllAreas(CNavLadder* pLadder);
	// The same for every ladder of an address-sorted array, in one pass over the areas' lists.
	static void RemoveLaddersFromAllAreas(const CNavLadder* const* sortedLadders, int count);

private:
	CNavCountedList<NavLadderRef_t>* LadderList(int direction, bool bCreate);
	void FreeLadderRecord();
	void FreeConnections();

	uint32 m_nID;
	int32 m_nMeshIndex = -1;
	int32 m_nOpenListPosition = -1;
	CNavCountedList<NavConnection_t> m_Outgoing[MAX_EDGES];
	CNavCountedList<NavConnection_t> m_Incoming[MAX_EDGES];
	CNavMesh* m_pMesh;
	// The arena of the mesh that placed this area in it (its loaded lists borrow from it too); null for an area
	// of its own allocation.
	CNavAreaArena* m_pArena = nullptr;

	friend class CNavMesh;
};

// The next-area id a new area takes; the loader raises it past every id it reads, Reset puts it back to 1.
uint32 GetNavNextAreaID();
void SetNavNextAreaID(uint32 id);

template <class T>
void CNavCountedList<T>::AddToTail(const T& entry)
{
	static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");
	const T copy = entry; // entry may live in the block that moves
	const int count = Count();
	if (IsBorrowed())
	{
		Block_t* pOwn = static_cast<Block_t*>(g_pMemAlloc->Alloc(BlockBytes(count + 1)));
		std::memcpy(pOwn->m_Entries, m_pBlock->m_Entries, sizeof(T) * size_t(count));
		m_pBlock = pOwn;
	}
	else
		m_pBlock = static_cast<Block_t*>(g_pMemAlloc->Realloc(m_pBlock, BlockBytes(count + 1)));
	m_pBlock->m_bBorrowed = 0;
	m_pBlock->m_nCount = count + 1;
	m_pBlock->m_Entries[count] = copy;
}

template <class T>
T* CNavCountedList<T>::SetCountUninitialized(int count)
{
	Free();
	if (count <= 0)
		return nullptr;
	m_pBlock = static_cast<Block_t*>(g_pMemAlloc->Alloc(BlockBytes(count)));
	m_pBlock->m_nCount = count;
	m_pBlock->m_bBorrowed = 0;
	return m_pBlock->m_Entries;
}

template <class T>
T* CNavCountedList<T>::SetCountUninitialized(int count, CNavAreaArena& arena)
{
	Free();
	if (count <= 0)
		return nullptr;
	m_pBlock = static_cast<Block_t*>(arena.Alloc(BlockBytes(count)));
	m_pBlock->m_nCount = count;
	m_pBlock->m_bBorrowed = 1;
	return m_pBlock->m_Entries;
}

template <class T>
void CNavCountedList<T>::FastRemove(int i)
{
	const int last = Count() - 1;
	if (i < 0 || i > last)
		return;
	m_pBlock->m_Entries[i] = m_pBlock->m_Entries[last];
	Truncate(last);
}

template <class T>
void CNavCountedList<T>::Remove(int i)
{
	const int count = Count();
	if (i < 0 || i >= count)
		return;
	std::memmove(&m_pBlock->m_Entries[i], &m_pBlock->m_Entries[i + 1], sizeof(T) * size_t(count - i - 1));
	Truncate(count - 1);
}

template <class T>
void CNavCountedList<T>::Truncate(int count)
{
	if (count <= 0)
		Free();
	else if (count < Count())
		m_pBlock->m_nCount = count;
}

template <class T>
void CNavCountedList<T>::Free()
{
	if (m_pBlock && !m_pBlock->m_bBorrowed)
		g_pMemAlloc->Free(m_pBlock);
	m_pBlock = nullptr;
}
