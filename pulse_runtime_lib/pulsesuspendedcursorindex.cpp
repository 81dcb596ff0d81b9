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
	Key_t key{name.m_CaseInsensitive.Get(), value.GetType().GetType(), 0};
	if (key.m_nType == PVAL_INT && value.GetData())
		std::memcpy(&key.m_nValue, value.GetData(), sizeof(key.m_nValue));
	return key;
}

void CPulseSuspendedCursorIndex::Add(CPulseExecCursor* cursor)
{
	m_ById[cursor->GetCursorID().m_Value].push_back(cursor);
	AddTags(cursor);
}

void CPulseSuspendedCursorIndex::Remove(CPulseExecCursor* cursor)
{
	RemoveTags(cursor);
	auto found = m_ById.find(cursor->GetCursorID().m_Value);
	if (found == m_ById.end())
		return;
	std::vector<CPulseExecCursor*>& same = found->second;
	same.erase(std::remove(same.begin(), same.end(), cursor), same.end());
	if (same.empty())
		m_ById.erase(found);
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
}

void CPulseSuspendedCursorIndex::AddTags(CPulseExecCursor* cursor)
{
	const PulseCursorControlStorage* storage = cursor->GetControlStorage();
	if (!storage || storage->m_Tags.Count() == 0)
		return;
	std::vector<Entry_t>& entries = m_EntriesOf[cursor];
	for (const PulseCursorTag& tag : storage->m_Tags)
	{
		const Key_t key = KeyOf(tag.m_Name, tag.m_Value);
		// One place per bucket, however many of the cursor's tags fall into it.
		if (std::any_of(entries.begin(), entries.end(), [&](const Entry_t& e) { return e.m_Key == key; }))
			continue;
		std::vector<CPulseExecCursor*>& bucket = m_ByTag[key];
		entries.push_back(Entry_t{key, bucket.size()});
		bucket.push_back(cursor);
	}
}

void CPulseSuspendedCursorIndex::RemoveTags(CPulseExecCursor* cursor)
{
	auto found = m_EntriesOf.find(cursor);
	if (found == m_EntriesOf.end())
		return;
	for (const Entry_t& entry : found->second)
	{
		auto bucketAt = m_ByTag.find(entry.m_Key);
		std::vector<CPulseExecCursor*>& bucket = bucketAt->second;
		CPulseExecCursor* last = bucket.back();
		const size_t lastPosition = bucket.size() - 1;
		if (entry.m_nPosition != lastPosition)
		{
			// The bucket's last cursor takes the freed place; its own record follows it.
			bucket[entry.m_nPosition] = last;
			for (Entry_t& moved : m_EntriesOf[last])
				if (moved.m_Key == entry.m_Key)
				{
					moved.m_nPosition = entry.m_nPosition;
					break;
				}
		}
		bucket.pop_back();
		if (bucket.empty())
			m_ByTag.erase(bucketAt);
	}
	m_EntriesOf.erase(found);
}

const std::vector<CPulseExecCursor*>* CPulseSuspendedCursorIndex::FindTagCandidates(const PulseSymbol_t& name,
	const CPulseVariant& value) const
{
	auto found = m_ByTag.find(KeyOf(name, value));
	return found == m_ByTag.end() ? nullptr : &found->second;
}

const std::vector<CPulseExecCursor*>* CPulseSuspendedCursorIndex::FindById(PulseCursorID_t id) const
{
	auto found = m_ById.find(id.m_Value);
	return found == m_ById.end() ? nullptr : &found->second;
}
