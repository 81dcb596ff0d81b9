#include <datamodel/dmhandletable.h>

#include <plinth0/logging.h>

namespace
{
// Out of line and called last, so that the check costs the store no saved registers.
[[gnu::noinline, gnu::cold]] void ReportUnfitAddress(const char* pName, const void* p)
{
	Warning("%s: address %p does not fit a handle entry's 48 bits\n", pName, p);
	Assert(false);
}
} // namespace

// The entry words are worked on in place (every element made or destroyed passes through here), not through the
// 32-bit state form.

uint32 CDmHandleTable::Allocate()
{
	if (m_nQueueCount > 0)
	{
		const uint32 index = QueuePop();
		Entry_t& e = m_Entries[static_cast<int>(index)];
		e.m_nBits &= Entry_t::SERIAL_BITS; // live, no pointer yet
		++m_nLive;
		return (static_cast<uint32>(e.m_nBits >> Entry_t::STATE_SHIFT) << m_nIndexBits) | index;
	}
	const uint32 index = static_cast<uint32>(m_Entries.Count());
	if (index > IndexMask() || (index == IndexMask() && MaxSerial() == 0))
	{
		Warning("%s: handle table full (%u entries), refusing a new handle\n", m_pName, MaxEntries());
		return INVALID;
	}
	const uint32 handle = index; // serial 0
	if (handle == INVALID)
	{
		Warning("%s: handle table full (%u entries), refusing a new handle\n", m_pName, MaxEntries());
		return INVALID;
	}
	m_Entries.AddToTail(Entry_t{0});
	++m_nLive;
	return handle;
}

void CDmHandleTable::Free(uint32 handle)
{
	if (!SerialMatches(handle))
		return;
	const uint32 index = static_cast<uint32>(IndexOf(handle));
	Entry_t& e = m_Entries[static_cast<int>(index)];
	const uint32 serial = static_cast<uint32>((e.m_nBits & Entry_t::SERIAL_BITS) >> Entry_t::STATE_SHIFT) + 1;
	if ((e.m_nBits & Entry_t::NOT_LIVE) == 0)
		--m_nLive;
	// The serial stays within 15 bits: it stops at the smaller of the reuse limit and the handle's serial range.
	e.m_nBits = Entry_t::NOT_LIVE | (static_cast<uint64>(serial) << Entry_t::STATE_SHIFT);
	// A slot whose next handle would collide with the invalid value, or that reached the limit, is retired.
	const uint32 next = (serial << m_nIndexBits) | index;
	if (serial < m_nReuseLimit && serial <= MaxSerial() && next != INVALID)
		QueuePush(index);
}

void CDmHandleTable::SetPointer(uint32 handle, void* p)
{
	if (!SerialMatches(handle))
		return;
	Entry_t& e = m_Entries[IndexOf(handle)];
	if (e.m_nBits & Entry_t::NOT_LIVE)
		++m_nLive;
	const uint64 address = static_cast<uint64>(reinterpret_cast<uintptr_t>(p));
	e.m_nBits = (e.m_nBits & Entry_t::SERIAL_BITS) | (address & Entry_t::OBJECT_MASK);
	if (address & ~Entry_t::OBJECT_MASK) [[unlikely]]
		ReportUnfitAddress(m_pName, p);
}

bool CDmHandleTable::IsHidden(uint32 handle) const
{
	if (!SerialMatches(handle))
		return false;
	const Entry_t& e = m_Entries[IndexOf(handle)];
	return (e.State() & NOT_LIVE_BIT) != 0 && e.Object() != nullptr;
}

bool CDmHandleTable::MarkInvalid(uint32 handle)
{
	if (!IsValid(handle))
		return false;
	m_Entries[IndexOf(handle)].m_nBits |= Entry_t::NOT_LIVE;
	--m_nLive;
	return true;
}

bool CDmHandleTable::MarkValid(uint32 handle)
{
	if (!SerialMatches(handle))
		return false;
	Entry_t& e = m_Entries[IndexOf(handle)];
	if ((e.m_nBits & Entry_t::NOT_LIVE) == 0)
		return false;
	e.m_nBits &= ~Entry_t::NOT_LIVE;
	++m_nLive;
	return true;
}

uint32 CDmHandleTable::HandleAt(int index) const
{
	if (index < 0 || index >= m_Entries.Count())
		return INVALID;
	return ((m_Entries[index].State() & SERIAL_MASK) << m_nIndexBits) | static_cast<uint32>(index);
}

namespace
{
// A full ring of free slot indices, unrolled so that the order is kept, then grown. Out of line: the push that
// needs it is made in line in every free.
[[gnu::noinline]] void GrowFreeRing(CUtlVector<uint32>& ring, int& head, int count)
{
	CUtlVector<uint32> ordered;
	ordered.EnsureCapacity(count * 2 + 4);
	for (int i = 0; i < count; ++i)
		ordered.AddToTail(ring[(head + i) % ring.Count()]);
	const int newSize = count * 2 + 4;
	while (ordered.Count() < newSize)
		ordered.AddToTail(0);
	ring = std::move(ordered);
	head = 0;
}
} // namespace

void CDmHandleTable::QueuePush(uint32 index)
{
	if (m_nQueueCount == m_FreeQueue.Count()) [[unlikely]]
		GrowFreeRing(m_FreeQueue, m_nQueueHead, m_nQueueCount);
	// Head and count are both below the ring size, so one subtraction wraps the tail: no division per handle.
	int tail = m_nQueueHead + m_nQueueCount;
	if (tail >= m_FreeQueue.Count())
		tail -= m_FreeQueue.Count();
	m_FreeQueue[tail] = index;
	++m_nQueueCount;
}

uint32 CDmHandleTable::QueuePop()
{
	const uint32 index = m_FreeQueue[m_nQueueHead];
	if (++m_nQueueHead == m_FreeQueue.Count())
		m_nQueueHead = 0;
	--m_nQueueCount;
	return index;
}

void CDmHandleTable::Purge()
{
	m_Entries.Purge();
	m_FreeQueue.Purge();
	m_nQueueHead = m_nQueueCount = 0;
	m_nLive = 0;
}
