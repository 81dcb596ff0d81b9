#include "childslotindex.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
// Shorter lists are searched: a search of a few dozen handles costs less than keeping an index.
constexpr int kChildSlotIndexFrom = 64;

struct ChildSlotIndex_t
{
	// Recorded position of each handle at the build; duplicates make the index unusable (searched instead).
	std::unordered_map<uint32, int32> m_Recorded;
	// Fenwick tree over recorded positions: 1 where the entry has been removed since the build.
	std::vector<int32> m_Removed;
	bool m_bBuilt = false;
	bool m_bUsable = false;
	uint32 m_nStamp = 0;
	// The stamp right after the last removal that had to search; a second removal finding it builds the index.
	bool m_bSearched = false;
	uint32 m_nSearchedStamp = 0;

	int32 RemovedBefore(int32 position) const
	{
		int32 sum = 0;
		for (int32 i = position; i > 0; i -= i & -i)
			sum += m_Removed[size_t(i - 1)];
		return sum;
	}
	void MarkRemoved(int32 position)
	{
		for (int32 i = position + 1; i <= int32(m_Removed.size()); i += i & -i)
			++m_Removed[size_t(i - 1)];
	}
	void Build(const CUtlVector<DmElementHandle_t>& children, uint32 stamp)
	{
		const int count = children.Count();
		m_Recorded.clear();
		m_Recorded.reserve(size_t(count));
		m_Removed.assign(size_t(count), 0);
		m_bUsable = true;
		for (int i = 0; i < count && m_bUsable; ++i)
			m_bUsable = m_Recorded.emplace(uint32(children[i]), i).second;
		m_bBuilt = true;
		m_nStamp = stamp;
		m_bSearched = false;
	}
};

// Kept beside the nodes rather than in them: only parents with long lists that lose children ever get one. Separate
// trees may be edited on separate threads, so the table is locked; one parent's entry is used only by whoever edits
// that parent's list.
struct ChildSlotIndexTable_t
{
	std::mutex m_Lock;
	std::unordered_map<const CMapNode*, std::unique_ptr<ChildSlotIndex_t>> m_Indexes;
};

// How many parents have an entry: while none has, a removal found at the front of its list skips the table.
std::atomic<int> g_nChildSlotIndexCount{0};

ChildSlotIndexTable_t& ChildSlotIndexes()
{
	static ChildSlotIndexTable_t s_Table;
	return s_Table;
}

ChildSlotIndex_t* FindIndex(const CMapNode* parent, bool create)
{
	ChildSlotIndexTable_t& table = ChildSlotIndexes();
	std::lock_guard<std::mutex> lock(table.m_Lock);
	if (!create)
	{
		const auto found = table.m_Indexes.find(parent);
		return found == table.m_Indexes.end() ? nullptr : found->second.get();
	}
	std::unique_ptr<ChildSlotIndex_t>& entry = table.m_Indexes[parent];
	if (!entry)
	{
		entry = std::make_unique<ChildSlotIndex_t>();
		g_nChildSlotIndexCount.fetch_add(1, std::memory_order_relaxed);
	}
	return entry.get();
}

int SearchChildSlot(const CUtlVector<DmElementHandle_t>& children, DmElementHandle_t h)
{
	return children.Find(h);
}
} // namespace

int FindChildSlot(const CMapNode* parent, const CUtlVector<DmElementHandle_t>& children, DmElementHandle_t h,
	uint32 stamp)
{
	if (children.Count() < kChildSlotIndexFrom)
		return SearchChildSlot(children, h);
	// A list emptied from its front finds each child at once without an index.
	if (children[0] == h)
		return 0;
	ChildSlotIndex_t& index = *FindIndex(parent, true);
	if (!index.m_bBuilt || index.m_nStamp != stamp)
	{
		if (!(index.m_bSearched && index.m_nSearchedStamp == stamp))
			return SearchChildSlot(children, h);
		index.Build(children, stamp);
	}
	if (!index.m_bUsable)
		return SearchChildSlot(children, h);
	const auto it = index.m_Recorded.find(uint32(h));
	if (it == index.m_Recorded.end())
		return -1;
	const int position = it->second - index.RemovedBefore(it->second);
	if (position >= 0 && position < children.Count() && children[position] == h)
		return position;
	// The list changed without its stamp (a file read fills it in place): trust only a search.
	index.m_bBuilt = false;
	return SearchChildSlot(children, h);
}

void NoteChildSlotRemoved(const CMapNode* parent, const CUtlVector<DmElementHandle_t>& children, DmElementHandle_t h,
	int index, uint32 stampBefore, uint32 stampAfter)
{
	if (g_nChildSlotIndexCount.load(std::memory_order_relaxed) == 0)
		return;
	ChildSlotIndex_t* slots = FindIndex(parent, false);
	if (!slots)
		return;
	if (children.Count() < kChildSlotIndexFrom)
	{
		DropChildSlotIndex(parent);
		return;
	}
	if (slots->m_bBuilt && slots->m_bUsable && slots->m_nStamp == stampBefore)
	{
		const auto it = slots->m_Recorded.find(uint32(h));
		if (it != slots->m_Recorded.end() && it->second - slots->RemovedBefore(it->second) == index)
		{
			slots->MarkRemoved(it->second);
			slots->m_Recorded.erase(it);
			slots->m_nStamp = stampAfter;
			return;
		}
	}
	slots->m_bBuilt = false;
	slots->m_bSearched = true;
	slots->m_nSearchedStamp = stampAfter;
}

void DropChildSlotIndex(const CMapNode* parent)
{
	ChildSlotIndexTable_t& table = ChildSlotIndexes();
	if (g_nChildSlotIndexCount.load(std::memory_order_relaxed) == 0)
		return;
	std::lock_guard<std::mutex> lock(table.m_Lock);
	if (table.m_Indexes.erase(parent))
		g_nChildSlotIndexCount.fetch_sub(1, std::memory_order_relaxed);
}
