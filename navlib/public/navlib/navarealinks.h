// The process-wide registry of area links: a link joins two areas through two points held in the local frame of an
// area (origin at its centre, z along its normal, x along its edge-0 normal). Portals across a link (connection
// edge 8) are read from here; removed areas are purged. Nothing in the library itself adds links.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CNavArea;

struct NavAreaLinkRecord_t
{
	Vector m_vLocalStart;
	Vector m_vLocalEnd;
};

class CNavAreaLinkRegistry
{
public:
	static CNavAreaLinkRegistry& Get();

	// Adds or replaces the link from -> to. bInTargetFrame: the points are in to's frame (flag 0x200 on from).
	void AddLink(CNavArea* pFrom, CNavArea* pTo, const Vector& localStart, const Vector& localEnd, bool bInTargetFrame);
	const NavAreaLinkRecord_t* FindRecord(const CNavArea* pFrom, const CNavArea* pTo) const;
	int GetRecordCount() const { return m_Records.Count(); }
	// Erases every link of the removed areas (sorted by address); areas left without links lose their link bits.
	// With bFullReset everything is emptied first.
	void RemoveAreas(int count, CNavArea* const* sortedAreas, bool bFullReset);

private:
	struct PairKey_t
	{
		const CNavArea* m_pFrom;
		const CNavArea* m_pTo;
		bool operator==(const PairKey_t&) const = default;
		uint32 GetHashCode() const;
	};
	using AreaList_t = CUtlVector<CNavArea*>;

	CUtlHashMap<PairKey_t, NavAreaLinkRecord_t> m_Records;
	CUtlHashMap<const CNavArea*, AreaList_t> m_Outgoing;
	CUtlHashMap<const CNavArea*, AreaList_t> m_Incoming;
};
