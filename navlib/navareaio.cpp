// The area record of a navigation file: read for every version from 0 to 36, written in the form of version 36.
#include <navlib/navarea.h>

#include "navfinite.h"

#include <navlib/nav_mesh.h>
#include <navlib/navfilereader.h>
#include <navlib/navladder.h>

#include <plinth0/utlbuffer.h>

#include <cmath>

namespace
{
// Legacy lists that are read and dropped.
bool SkipCountedRecords(CNavFileReader& in, uint32 count, uint32 recordBytes, const char* what)
{
	// The count is checked against the bytes left before it is multiplied, so the product cannot
	// wrap.
	if (!in.CheckCount(count, recordBytes, what))
		return false;
	return in.Skip(count * recordBytes);
}
} // namespace

// Reads one record strictly in file order; each version branch must consume exactly its own bytes
// or all later fields shift. Connections and ladders are left as ids for PostLoad. Up to version
// 30 the shape comes back through corners, after that it is a polygon of the mesh geometry.
// Versions below 4 end early with LOAD_OLD_VERSION.
int CNavArea::Load(CNavMesh* pMesh, CNavFileReader& in, int version, int subVersion, NavAreaCornerInfo_t& corners,
	int hullCount)
{
	m_nID = in.GetUInt32();
	// The counter is only raised: past the largest id there is no "one more", and wrapping would hand out 0, 1, ...
	// again, the ids of loaded areas.
	if (m_nID >= GetNavNextAreaID())
		SetNavNextAreaID(m_nID < 0xFFFFFFFFu ? m_nID + 1 : m_nID);

	if (version <= 8)
		m_nAttributes = in.GetUInt8();
	else if (version <= 12)
		m_nAttributes = in.GetUInt16();
	else if (version <= 21)
		m_nAttributes = in.GetUInt32() & ATTR_FILE_MASK;
	else
		m_nAttributes = in.GetUInt64() & ATTR_FILE_MASK;

	if (version >= 34)
		m_nHull = in.GetUInt8();
	else if (version >= 28)
	{
		const uint8 stored = in.GetUInt8();
		const uint8 last = uint8(hullCount - 1);
		// Clamped to the last hull: a stored 5 with a hullCount of 3 becomes 2.
		m_nHull = stored < last ? stored : last;
	}
	else
		m_nHull = 0;

	corners.m_nCount = 0;
	if (version <= 19)
	{
		const Vector nw = in.GetVector();
		const Vector se = in.GetVector();
		const float neZ = in.GetFloat();
		const float swZ = in.GetFloat();
		// Two opposite corners and two heights make four corners. From (0,0,1), (10,20,2) and
		// heights 3 and 4 come (0,0,1), (10,0,3), (10,20,2) and (0,20,4).
		corners.m_nCount = 4;
		corners.m_Corners[0] = nw;
		corners.m_Corners[1] = Vector(se.x, nw.y, neZ);
		corners.m_Corners[2] = se;
		corners.m_Corners[3] = Vector(nw.x, se.y, swZ);
	}
	else if (version <= 30)
	{
		const int32 count = in.GetInt32();
		// Must be tested before the loop below fills the fixed array. A negative count is taken as
		// 0.
		if (count > MAX_EDGES)
		{
			in.Fail("%d corners (at most %d)", count, MAX_EDGES);
			return LOAD_CORRUPT;
		}
		corners.m_nCount = count > 0 ? count : 0;
		for (int i = 0; i < corners.m_nCount; ++i)
			corners.m_Corners[i] = in.GetVector();
		if (version >= 24)
			in.GetFloat();
	}
	else
	{
		const int32 polygon = in.GetInt32();
		in.GetFloat();
		if (!in.IsValid())
			return LOAD_CORRUPT;
		// -1 is accepted as "no polygon"; another index has to exist in the geometry before
		// SetPolygon uses it.
		if (polygon != -1 && !(pMesh && pMesh->GetGeometry().IsValidPolygon(polygon)))
		{
			in.Fail("polygon %d is not in the geometry", polygon);
			return LOAD_CORRUPT;
		}
		SetPolygon(polygon);
	}
	for (int i = 0; i < corners.m_nCount; ++i)
	{
		if (!IsFinite(corners.m_Corners[i]))
		{
			in.Fail("a corner coordinate is not a finite number");
			return LOAD_CORRUPT;
		}
	}

	// Without corners the number of lists follows from the polygon, so SetPolygon has to come
	// before this line.
	const int lists = corners.m_nCount > 0 ? corners.m_nCount : GetEdgeCount();
	const uint32 entryBytes = version >= 21 ? 8 : 4;
	for (int e = 0; e < lists; ++e)
	{
		const uint32 count = in.GetUInt32();
		// Checked before the list is sized, so a corrupt count cannot cause a huge allocation.
		if (!in.CheckCount(count, entryBytes, "connection"))
			return LOAD_CORRUPT;
		NavConnection_t* entries = m_pArena ? m_Outgoing[e].SetCountUninitialized(int(count), *m_pArena)
											: m_Outgoing[e].SetCountUninitialized(int(count));
		const uint8* record = in.TakeCounted(count * entryBytes);
		int kept = 0;
		for (uint32 i = 0; i < count; ++i, record += entryBytes)
		{
			const uint32 target = CNavFileReader::LoadUInt32(record);
			// The file keeps the edge in 32 bits, of which the low byte is used. Older records
			// have no edge and get 255, which PostLoad replaces.
			const uint8 edge = version >= 21 ? uint8(CNavFileReader::LoadUInt32(record + 4)) : uint8(255);
			// Connections to the area itself are dropped and later ones close up. Of three records
			// with the second one dropped, two are kept, and Truncate cuts off the slot that was
			// never written.
			if (target == m_nID)
				continue;
			entries[kept].m_nAreaID = target;
			entries[kept].m_nEdge = edge;
			++kept;
		}
		m_Outgoing[e].Truncate(kept);
	}

	if (version < 2)
		return in.IsValid() ? LOAD_OLD_VERSION : LOAD_CORRUPT;
	{
		const uint8 count = in.GetUInt8();
		// The result can be ignored because a failure stays in the reader and the IsValid checks
		// further down report it.
		SkipCountedRecords(in, count, 4 + 4 + 4 + 4 + 1, "legacy list");
	}
	if (version <= 14)
	{
		const uint8 count = in.GetUInt8();
		SkipCountedRecords(in, count, 4 + 4 + 1 + 4 + 1, "legacy list");
	}
	if (version < 4)
		return in.IsValid() ? LOAD_OLD_VERSION : LOAD_CORRUPT;

	{
		const uint32 count = in.GetUInt32();
		// 11 bytes is the least a record takes, since each ends with the count of a nested list.
		// The loop also stops as soon as a nested list fails.
		if (!in.CheckCount(count, 4 + 1 + 4 + 1 + 1, "legacy list"))
			return LOAD_CORRUPT;
		for (uint32 i = 0; i < count && in.IsValid(); ++i)
		{
			in.Skip(4 + 1 + 4 + 1);
			const uint8 n = in.GetUInt8();
			SkipCountedRecords(in, n, 4 + 1, "legacy list");
		}
	}
	if (version >= 5 && version <= 22)
	{
		const uint16 entry = in.GetUInt16();
		const NavPlaceDirectory_t* directory = pMesh ? pMesh->GetPlaceDirectory() : nullptr;
		SetPlace(directory ? EntryToPlace(*directory, entry) : 0);
	}
	if (version >= 7)
	{
		for (int direction = LADDER_UP; direction <= LADDER_DOWN; ++direction)
		{
			const uint32 count = in.GetUInt32();
			if (!in.CheckCount(count, 4, "ladder"))
				return LOAD_CORRUPT;
			// Leaving here keeps an area without ladders from getting a record in the side table.
			if (count == 0)
				continue;
			NavLadderRef_t* refs = LadderList(direction, true)->SetCountUninitialized(int(count));
			const uint8* ids = in.TakeCounted(count * 4);
			for (uint32 i = 0; i < count; ++i)
				refs[i].m_nLadderID = CNavFileReader::LoadUInt32(ids + 4 * i);
		}
	}
	if (version >= 8 && version <= 17)
		in.Skip(2 * 4);
	if (version == 16)
	{
		in.Skip(4 * 4);
		const uint32 count = in.GetUInt32();
		SkipCountedRecords(in, count, 4 + 1, "legacy list");
		in.GetUInt32();
		if (subVersion == 1)
		{
			const uint8 again = in.GetUInt8();
			SkipCountedRecords(in, again, 4 + 4 + 1 + 4 + 1, "legacy list");
		}
	}
	if (version >= 19 && version <= 22)
		in.Skip(3 * 4);
	return in.IsValid() ? LOAD_OK : LOAD_CORRUPT;
}

// The order and widths must match what Load reads for version 36. Zeros are written for the fields
// that Load reads and drops.
void CNavArea::Save(CUtlBuffer& out) const
{
	// Lists a load left unresolved hold the ids themselves, which are what the record stores.
	const bool bIDs = m_pMesh && m_pMesh->HoldsUnresolvedIDs();
	out.PutUnsignedInt(m_nID);
	out.PutUint64(m_nAttributes & ATTR_FILE_MASK);
	out.PutUnsignedChar(m_nHull);
	out.PutInt(m_nPolygon);
	out.PutFloat(0.0f);
	// Load derives the same number of lists from the stored polygon, so no edge count is written.
	const int edges = GetEdgeCount();
	for (int e = 0; e < edges; ++e)
	{
		const CNavCountedList<NavConnection_t>& list = m_Outgoing[e];
		out.PutUnsignedInt(uint32(list.Count()));
		for (int i = 0; i < list.Count(); ++i)
		{
			if (bIDs)
				out.PutUnsignedInt(uint32(list[i].m_nAreaID));
			else
				out.PutUnsignedInt(list[i].m_pArea ? list[i].m_pArea->GetID() : 0);
			// Sign extension turns 255 into 0xFFFFFFFF; Load takes the low byte and gets 255 back.
			out.PutUnsignedInt(uint32(int32(int8(list[i].m_nEdge))));
		}
	}
	// Empty counts for the two legacy lists that Load still expects, one of 8 bits and one of 32.
	out.PutUnsignedChar(0);
	out.PutUnsignedInt(0);
	for (int direction = LADDER_UP; direction <= LADDER_DOWN; ++direction)
	{
		const CNavCountedList<NavLadderRef_t>* list = GetLadders(direction);
		const int count = list ? list->Count() : 0;
		out.PutUnsignedInt(uint32(count));
		for (int i = 0; i < count; ++i)
		{
			if (bIDs)
				out.PutUnsignedInt(uint32((*list)[i].m_nLadderID));
			else
				out.PutUnsignedInt((*list)[i].m_pLadder ? uint32((*list)[i].m_pLadder->m_nID) : 0);
		}
	}
}
