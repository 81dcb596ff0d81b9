// The suspended cursors of a graph instance by tag and by id.
#include "pulsesuspendedcursorindex.h"

#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsevaluetype.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <algorithm>
#include <cstring>
#include <functional>

size_t CPulseSuspendedCursorIndex::KeyHash::operator()(const Key_t& key) const
{
	size_t h = std::hash<const void*>()(key.m_pName);
	h ^= (static_cast<size_t>(static_cast<uint32>(key.m_nType)) << 32 | static_cast<uint32>(key.m_nValue)) +
		0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
	return h;
}

CPulseSuspendedCursorIndex::Key_t CPulseSuspendedCursorIndex::KeyOf(const PulseSymbol_t& name,
	const CPulseVariant& value)
{
	// Tag values match only within one type, and integers only bit for bit, so an integer's value can be part of
	// the key; values of other types match by looser rules (floats within a tolerance, say) and share one bucket.
	Key_t key{name.m_CaseInsensitive.IsValid() ? name.m_CaseInsensitive.Get() : nullptr, value.GetType().GetType(), 0};
	if (key.m_nType == PVAL_INT && value.GetData())
		std::memcpy(&key.m_nValue, value.GetData(), sizeof(key.m_nValue));
	return key;
}

void CPulseSuspendedCursorIndex::Add(CPulseExecCursor* cursor)
{
	m_ById.emplace(cursor->GetCursorID().m_Value, Filed_t{cursor, nullptr, false, 0});
	AddTags(cursor);
	NoteCell(cursor);
}

CPulseSuspendedCursorIndex::Filed_t* CPulseSuspendedCursorIndex::FindFiled(CPulseExecCursor* cursor)
{
	const auto range = m_ById.equal_range(cursor->GetCursorID().m_Value);
	for (auto it = range.first; it != range.second; ++it)
		if (it->second.m_pCursor == cursor)
			return &it->second;
	return nullptr;
}

void CPulseSuspendedCursorIndex::Uncount(Filed_t& filed)
{
	if (!filed.m_bCounted)
		return;
	filed.m_bCounted = false;
	auto listAt = m_WaitingIn.find(filed.m_pCountedIn);
	std::vector<Filed_t*>& list = listAt->second;
	// The cell's last cursor takes the freed place.
	Filed_t* last = list.back();
	list[filed.m_nPlaceInCell] = last;
	last->m_nPlaceInCell = filed.m_nPlaceInCell;
	list.pop_back();
	if (list.empty())
		m_WaitingIn.erase(listAt);
}

void CPulseSuspendedCursorIndex::NoteCell(CPulseExecCursor* cursor)
{
	Filed_t* filed = FindFiled(cursor);
	if (!filed)
		return;
	Uncount(*filed);
	// Only a yielded cursor waits in a cell (perhaps in none, which counts as a cell of its own).
	if (cursor->IsYielded() && cursor->GetYieldState())
	{
		filed->m_pCountedIn = cursor->GetYieldingCell();
		filed->m_bCounted = true;
		std::vector<Filed_t*>& list = m_WaitingIn[filed->m_pCountedIn];
		filed->m_nPlaceInCell = list.size();
		list.push_back(filed);
	}
}

void CPulseSuspendedCursorIndex::Remove(CPulseExecCursor* cursor)
{
	RemoveTags(cursor);
	const auto range = m_ById.equal_range(cursor->GetCursorID().m_Value);
	for (auto it = range.first; it != range.second; ++it)
		if (it->second.m_pCursor == cursor)
		{
			Uncount(it->second);
			m_ById.erase(it);
			return;
		}
}

void CPulseSuspendedCursorIndex::Retag(CPulseExecCursor* cursor)
{
	RemoveTags(cursor);
	AddTags(cursor);
}

void CPulseSuspendedCursorIndex::Clear()
{
	m_ByTag.clear();
	m_EntriesOf.clear();
	m_ById.clear();
	m_WaitingIn.clear();
}

int32 CPulseSuspendedCursorIndex::CountWaitingIn(const CPulseCell_BaseYieldingInflow* cell) const
{
	auto found = m_WaitingIn.find(cell);
	return found == m_WaitingIn.end() ? 0 : int32(found->second.size());
}

void CPulseSuspendedCursorIndex::AddTags(CPulseExecCursor* cursor)
{
	const PulseCursorControlStorage* storage = cursor->GetControlStorage();
	if (!storage || storage->m_Tags.Count() == 0)
		return;
	Entries_t* entries = nullptr;
	for (const PulseCursorTag& tag : storage->m_Tags)
	{
		const Key_t key = KeyOf(tag.m_Name, tag.m_Value);
		// One place per bucket, however many of the cursor's tags fall into it.
		if (entries && (entries->m_First.m_Key == key ||
						   std::any_of(entries->m_More.begin(), entries->m_More.end(),
							   [&](const Entry_t& e) { return e.m_Key == key; })))
			continue;
		std::vector<CPulseExecCursor*>& bucket = m_ByTag[key];
		const Entry_t entry{key, bucket.size()};
		bucket.push_back(cursor);
		if (!entries)
			entries = &m_EntriesOf.emplace(cursor, Entries_t{entry, {}}).first->second;
		else
			entries->m_More.push_back(entry);
	}
}

void CPulseSuspendedCursorIndex::RemoveTags(CPulseExecCursor* cursor)
{
	auto found = m_EntriesOf.find(cursor);
	if (found == m_EntriesOf.end())
		return;
	found->second.ForEach(
		[&](const Entry_t& entry)
		{
			auto bucketAt = m_ByTag.find(entry.m_Key);
			std::vector<CPulseExecCursor*>& bucket = bucketAt->second;
			CPulseExecCursor* last = bucket.back();
			if (entry.m_nPosition != bucket.size() - 1)
			{
				// The bucket's last cursor takes the freed place; its own record follows it.
				bucket[entry.m_nPosition] = last;
				m_EntriesOf.find(last)->second.ForEach(
					[&](Entry_t& moved)
					{
						if (moved.m_Key == entry.m_Key)
							moved.m_nPosition = entry.m_nPosition;
					});
			}
			bucket.pop_back();
			if (bucket.empty())
				m_ByTag.erase(bucketAt);
		});
	m_EntriesOf.erase(found);
}

const std::vector<CPulseExecCursor*>* CPulseSuspendedCursorIndex::FindTagCandidates(const PulseSymbol_t& name,
	const CPulseVariant& value) const
{
	auto found = m_ByTag.find(KeyOf(name, value));
	return found == m_ByTag.end() ? nullptr : &found->second;
}

