// Area links: records between two areas and their purge when areas go.
#include <navlib/navarealinks.h>

#include <navlib/navarea.h>

#include <plinth0/hashes.h>

#include <algorithm>

// Keeps directed links between areas: one record per (from, to) pair, plus two maps listing each
// area's targets and sources. AddLink fills all three and flags both areas, FindRecord looks up
// one direction, and RemoveAreas uses the maps to reach the affected records without a full scan.
// The three containers must change together. They hold plain pointers in one process-wide
// registry, so areas have to be removed from it before they are freed.
uint32 CNavAreaLinkRegistry::PairKey_t::GetHashCode() const
{
	return HashCombine(HashIntJenkins32(uint32(reinterpret_cast<uintptr_t>(m_pFrom))),
		HashIntJenkins32(uint32(reinterpret_cast<uintptr_t>(m_pTo))));
}

CNavAreaLinkRegistry& CNavAreaLinkRegistry::Get()
{
	static CNavAreaLinkRegistry s_Registry;
	return s_Registry;
}

void CNavAreaLinkRegistry::AddLink(CNavArea* pFrom, CNavArea* pTo, const Vector& localStart, const Vector& localEnd,
	bool bInTargetFrame)
{
	if (!pFrom || !pTo)
		return;
	// Linking the same pair again replaces the record, while the Find tests below keep the lists
	// free of duplicates.
	m_Records.InsertOrReplace(PairKey_t{pFrom, pTo}, NavAreaLinkRecord_t{localStart, localEnd});
	AreaList_t& out = m_Outgoing[m_Outgoing.Insert(pFrom)];
	if (out.Find(pTo) < 0)
		out.AddToTail(pTo);
	AreaList_t& in = m_Incoming[m_Incoming.Insert(pTo)];
	if (in.Find(pFrom) < 0)
		in.AddToTail(pFrom);
	pFrom->SetFlags(CNavArea::FLAG_LINK_FROM);
	pTo->SetFlags(CNavArea::FLAG_LINK_TO);
	// The frame flag sits on pFrom and not in the record, so the latest call decides it for all
	// links from pFrom.
	if (bInTargetFrame)
		pFrom->SetFlags(CNavArea::FLAG_LINK_OTHER_FRAME);
	else
		pFrom->ClearFlags(CNavArea::FLAG_LINK_OTHER_FRAME);
}

const NavAreaLinkRecord_t* CNavAreaLinkRegistry::FindRecord(const CNavArea* pFrom, const CNavArea* pTo) const
{
	const int i = m_Records.Find(PairKey_t{pFrom, pTo});
	return i >= 0 ? &m_Records[i] : nullptr;
}

// sorted must be in ascending pointer order, because isRemoved searches it by halving. A full
// reset empties the containers without touching area flags.
void CNavAreaLinkRegistry::RemoveAreas(int count, CNavArea* const* sorted, bool bFullReset)
{
	if (bFullReset)
	{
		m_Records.RemoveAll();
		m_Outgoing.RemoveAll();
		m_Incoming.RemoveAll();
		return;
	}
	if (m_Records.Count() == 0)
		return;
	auto isRemoved = [&](const CNavArea* p) {
		return std::binary_search(sorted, sorted + count, p, [](const CNavArea* a, const CNavArea* b) { return a < b; });
	};
	for (int r = 0; r < count; ++r)
	{
		const CNavArea* pRemoved = sorted[r];
		const int o = m_Outgoing.Find(pRemoved);
		if (o >= 0)
		{
			for (CNavArea* pTo : m_Outgoing[o])
			{
				m_Records.Remove(PairKey_t{pRemoved, pTo});
				const int in = m_Incoming.Find(pTo);
				if (in < 0)
					continue;
				m_Incoming[in].FindAndRemove(const_cast<CNavArea*>(pRemoved));
				if (m_Incoming[in].Count() == 0)
				{
					// Flags are cleared only on areas that stay, once their last link is gone.
					if (!isRemoved(pTo))
						pTo->ClearFlags(CNavArea::FLAG_LINK_TO);
					m_Incoming.RemoveAt(in);
				}
			}
			m_Outgoing.RemoveAt(o);
		}
		// Looked up only now, since the loop above may have removed entries from m_Incoming. Each
		// half walks one map and changes the other.
		const int i = m_Incoming.Find(pRemoved);
		if (i >= 0)
		{
			for (CNavArea* pFrom : m_Incoming[i])
			{
				m_Records.Remove(PairKey_t{pFrom, pRemoved});
				const int out = m_Outgoing.Find(pFrom);
				if (out < 0)
					continue;
				m_Outgoing[out].FindAndRemove(const_cast<CNavArea*>(pRemoved));
				if (m_Outgoing[out].Count() == 0)
				{
					if (!isRemoved(pFrom))
						pFrom->ClearFlags(CNavArea::FLAG_LINK_FROM | CNavArea::FLAG_LINK_OTHER_FRAME);
					m_Outgoing.RemoveAt(out);
				}
			}
			m_Incoming.RemoveAt(i);
		}
	}
}
