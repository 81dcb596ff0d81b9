#include <plinth0/logging.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlsymbollarge.h>

#include <vector>

namespace
{
constexpr uint32 kPageSize = 2048;
constexpr uint32 kLargestAllocation = 0x200000;
constexpr int kHashBytes = static_cast<int>(sizeof(uint32));

// Locks only tables created with a mutex.
class CMaybeLock
{
public:
	explicit CMaybeLock(std::mutex* pMutex) : m_pMutex(pMutex)
	{
		if (m_pMutex)
			m_pMutex->lock();
	}
	~CMaybeLock()
	{
		if (m_pMutex)
			m_pMutex->unlock();
	}
	CMaybeLock(const CMaybeLock&) = delete;
	CMaybeLock& operator=(const CMaybeLock&) = delete;

private:
	std::mutex* m_pMutex;
};
} // namespace

CUtlSymbolTableLarge::CUtlSymbolTableLarge(int initialCapacity, const char* pMutexName)
	: m_Pool(kPageSize, kLargestAllocation, false), m_pMutexName(pMutexName)
{
	if (initialCapacity >= 1)
		m_Symbols.EnsureCapacity(initialCapacity);
	if (pMutexName)
		m_pMutex = new std::mutex;
}

CUtlSymbolTableLarge::~CUtlSymbolTableLarge()
{
	delete m_pMutex;
}

uint32 CUtlSymbolTableLarge::HashText(const char* text, int len)
{
	return MurmurHash2(text, len, UTLSYMBOLLARGE_SEED);
}

const char* CUtlSymbolTableLarge::StoredText(int symbolIndex) const
{
	if (symbolIndex < 0 || symbolIndex >= m_Symbols.Count())
		return nullptr;
	const char* p = m_Pool.GetBlock(static_cast<MemoryBlockHandle_t>(m_Symbols[symbolIndex]));
	return p ? p + kHashBytes : nullptr;
}

const char* CUtlSymbolTableLarge::String(int symbolIndex) const
{
	CMaybeLock lock(m_pMutex);
	return StoredText(symbolIndex);
}

namespace
{
// Whether the zero-terminated stored text is exactly the len bytes of text: one pass that stops at the first
// difference or at the stored zero, so a stored text is never read past its end and never measured first.
bool StoredTextIs(const char* stored, const char* text, int len)
{
	for (int i = 0; i < len; ++i)
		if (stored[i] != text[i] || stored[i] == 0)
			return false;
	return stored[len] == 0;
}
} // namespace

int CUtlSymbolTableLarge::FindBucket(uint32 hash, const char* text, int len) const
{
	return m_Index.Find(hash,
		[&](int32 symbolIndex)
		{
			const char* stored = StoredText(symbolIndex);
			return stored && StoredTextIs(stored, text, len);
		});
}

int CUtlSymbolTableLarge::FindBucketForSymbol(uint32 hash, int symbolIndex, int* pPrevBucket) const
{
	const char* wanted = StoredText(symbolIndex);
	return m_Index.Find(hash,
		[&](int32 other)
		{
			if (other == symbolIndex)
				return true;
			const char* stored = StoredText(other);
			return wanted && stored && std::strcmp(stored, wanted) == 0;
		},
		pPrevBucket);
}

CUtlSymbolLarge CUtlSymbolTableLarge::Find(const char* text, int len) const
{
	if (!text || len <= 0 || !text[0])
		return CUtlSymbolLarge();
	CMaybeLock lock(m_pMutex);
	const int bucket = FindBucket(HashText(text, len), text, len);
	return bucket < 0 ? CUtlSymbolLarge() : CUtlSymbolLarge(StoredText(m_Index.At(bucket)));
}

CUtlSymbolLarge CUtlSymbolTableLarge::AddString(const char* text, int len)
{
	if (!text || len <= 0 || !text[0])
		return CUtlSymbolLarge();
	CMaybeLock lock(m_pMutex);
	return AddStringLocked(text, len);
}

CUtlSymbolLarge CUtlSymbolTableLarge::AddStringLocked(const char* text, int len)
{
	return AddHashedLocked(text, len, HashText(text, len));
}

void CUtlSymbolTableLarge::AddStrings(const char* const* texts, const int* lens, int count, CUtlSymbolLarge* out)
{
	if (count <= 0)
		return;
	std::vector<uint32> hashes(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		hashes[size_t(i)] = texts[i] && lens[i] > 0 && texts[i][0] ? HashText(texts[i], lens[i]) : 0;
	CMaybeLock lock(m_pMutex);
	m_Symbols.EnsureCapacity(m_Symbols.Count() + count);
	// The texts hash to random buckets, and a hit goes on to the symbol's record: the chain of cache misses of a text
	// a few places ahead is started in stages (bucket, then symbol slot, then record) while this one is looked up.
	constexpr int BUCKET_AHEAD = 12, SLOT_AHEAD = 6, RECORD_AHEAD = 2;
	auto homeOf = [&](int i) { return m_Index.HomeBucket(hashes[size_t(i)]); };
	for (int i = 0; i < count; ++i)
	{
		if (m_Index.BucketCount() > 0)
		{
			if (i + BUCKET_AHEAD < count)
			{
				const int b = homeOf(i + BUCKET_AHEAD);
				const uint32 state = m_Index.State(b); // a load nothing waits on: it only brings the line in
				__asm__ volatile("" : : "r"(state));
				__builtin_prefetch(&m_Index.At(b));
			}
			if (i + SLOT_AHEAD < count)
			{
				const int b = homeOf(i + SLOT_AHEAD);
				if (m_Index.IsUsed(b) && m_Index.At(b) < m_Symbols.Count())
					__builtin_prefetch(&m_Symbols[m_Index.At(b)]);
			}
			if (i + RECORD_AHEAD < count)
			{
				const int b = homeOf(i + RECORD_AHEAD);
				if (m_Index.IsUsed(b) && m_Index.At(b) < m_Symbols.Count())
					__builtin_prefetch(m_Pool.GetBlock(static_cast<MemoryBlockHandle_t>(m_Symbols[m_Index.At(b)])));
			}
		}
		const char* text = texts[i];
		const int len = lens[i];
		out[i] = !text || len <= 0 || !text[0] ? CUtlSymbolLarge() : AddHashedLocked(text, len, hashes[size_t(i)]);
	}
}

CUtlSymbolLarge CUtlSymbolTableLarge::AddHashedLocked(const char* text, int len, uint32 hash)
{
	const int existing = FindBucket(hash, text, len);
	if (existing >= 0)
		return CUtlSymbolLarge(StoredText(m_Index.At(existing)));

	if (static_cast<uint32>(m_Symbols.Count()) >= m_nElementLimit)
	{
		if (m_bFailHard)
			Plat_FatalError("CUtlSymbolTableLarge element limit of %u exceeded\n", m_nElementLimit);
		Warning("ERROR: CUtlSymbolTableLarge element limit of %u exceeded\n", m_nElementLimit);
		return CUtlSymbolLarge();
	}

	const MemoryBlockHandle_t handle = m_Pool.Alloc(static_cast<uint32>(len) + kHashBytes + 1);
	char* record = m_Pool.GetBlock(handle);
	std::memcpy(record, &hash, sizeof(hash));
	std::memcpy(record + kHashBytes, text, size_t(len));
	record[kHashBytes + len] = 0;
	m_nTotalText += len + 1;

	const int symbolIndex = m_Symbols.AddToTail(static_cast<int32>(handle));
	// An equal text already in the chain would have been found above, unless the text holds a zero: the chain
	// compares stored texts up to their zero, so only then can it hold one equal to the new record.
	if (!std::memchr(text, 0, size_t(len)) || FindBucketForSymbol(hash, symbolIndex) < 0)
		m_Index.InsertNew(hash, static_cast<int32>(symbolIndex));
	return CUtlSymbolLarge(record + kHashBytes);
}

void CUtlSymbolTableLarge::Purge()
{
	CMaybeLock lock(m_pMutex);
	m_Index.Purge();
	m_Symbols.Purge();
	m_Pool.Purge();
	m_nTotalText = 0;
}

CUtlSymbolLarge CDmElementTypeSymbolMap::AddString(const char* name)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return m_Table.AddString(name);
}

void CDmElementTypeSymbolMap::AddStrings(const char* const* names, const int* lens, int count, CUtlSymbolLarge* out)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	m_Table.AddStrings(names, lens, count, out);
}

CUtlSymbolLarge CDmElementTypeSymbolMap::Find(const char* name) const
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return m_Table.Find(name);
}

int CDmElementTypeSymbolMap::GetCount() const
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return m_Table.GetNumStrings();
}

int CDmElementTypeSymbolMap::GetBytesUsed() const
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return m_Table.GetTotalTextSize() + m_Table.GetNumStrings() * kHashBytes;
}

CDmElementTypeSymbolMap& GetDmElementTypeSymbolMap()
{
	// Never destroyed: element types may be looked up from other modules' static destructors.
	static CDmElementTypeSymbolMap* s_pMap = new CDmElementTypeSymbolMap;
	return *s_pMap;
}
