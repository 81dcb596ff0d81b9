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

constexpr int SYMBOLS_PER_CHECKPOINT = 32;
} // namespace

CUtlSymbolTableLarge::CUtlSymbolTableLarge(int initialCapacity, const char* pMutexName)
	: m_Pool(kPageSize, kLargestAllocation, false), m_pMutexName(pMutexName)
{
	if (initialCapacity >= 1)
		m_Checkpoints.EnsureCapacity(initialCapacity / SYMBOLS_PER_CHECKPOINT + 1);
	if (pMutexName)
		m_pMutex = new std::mutex;
}

CUtlSymbolTableLarge::~CUtlSymbolTableLarge()
{
	delete m_pMutex;
}

namespace
{
// The table's hash, kept in this file so that the look-ups inline it.
inline uint32 HashBytes(const char* text, int len)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	// MurmurHash2 with each block read in one load (the generic form assembles it from bytes).
	using namespace MurmurHashDetail;
	if (len < 0)
		len = 0;
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
	uint32 h = UTLSYMBOLLARGE_SEED ^ static_cast<uint32>(len);
	for (; len >= 4; len -= 4, p += 4)
	{
		uint32 k;
		std::memcpy(&k, p, sizeof(k));
		h = MixBlock(h, k);
	}
	switch (len)
	{
	case 3:
		h ^= uint32(p[2]) << 16;
		[[fallthrough]];
	case 2:
		h ^= uint32(p[1]) << 8;
		[[fallthrough]];
	case 1:
		h ^= p[0];
		h *= kMultiplier;
		break;
	default:
		break;
	}
	return Finish(h);
#else
	return MurmurHash2(text, len, UTLSYMBOLLARGE_SEED);
#endif
}
} // namespace

uint32 CUtlSymbolTableLarge::HashText(const char* text, int len)
{
	return HashBytes(text, len);
}

MemoryBlockHandle_t CUtlSymbolTableLarge::RecordOf(int symbolIndex) const
{
	if (symbolIndex < 0 || symbolIndex >= m_nCount)
		return MEMORYBLOCKHANDLE_INVALID;
	int symbol = symbolIndex - symbolIndex % SYMBOLS_PER_CHECKPOINT;
	const MemoryBlockHandle_t checkpoint = m_Checkpoints[symbol / SYMBOLS_PER_CHECKPOINT];
	const uint32 shift = m_Pool.Shift();
	int page = static_cast<int>(checkpoint >> shift);
	uint32 offset = checkpoint & m_Pool.Mask();
	// The first text with a zero inside at or after the checkpoint.
	int zero = 0;
	for (int lo = 0, hi = m_ZeroTexts.Count(); lo < hi;)
	{
		const int mid = (lo + hi) / 2;
		if (m_ZeroTexts[mid].m_nSymbol < symbol)
			lo = zero = mid + 1;
		else
			hi = mid;
	}
	while (symbol < symbolIndex)
	{
		const char* text = m_Pool.GetPage(page) + offset + kHashBytes;
		int len;
		if (zero < m_ZeroTexts.Count() && m_ZeroTexts[zero].m_nSymbol == symbol)
			len = m_ZeroTexts[zero++].m_nLength;
		else
			len = static_cast<int>(std::strlen(text));
		++symbol;
		if (page + 1 < m_PageFirstSymbols.Count() && m_PageFirstSymbols[page + 1] == symbol)
		{
			++page;
			offset = 0;
		}
		else
			offset += static_cast<uint32>(kHashBytes + len + 1);
	}
	return (static_cast<uint32>(page) << shift) | offset;
}

const char* CUtlSymbolTableLarge::String(int symbolIndex) const
{
	CMaybeLock lock(m_pMutex);
	const MemoryBlockHandle_t record = RecordOf(symbolIndex);
	return record == MEMORYBLOCKHANDLE_INVALID ? nullptr : TextAt(record);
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
	return m_Index.Find(hash, [&](uint32 record) { return StoredTextIs(TextAt(record), text, len); });
}

int CUtlSymbolTableLarge::FindBucketForRecord(uint32 hash, MemoryBlockHandle_t record, int* pPrevBucket) const
{
	const char* wanted = record == MEMORYBLOCKHANDLE_INVALID ? nullptr : TextAt(record);
	return m_Index.Find(hash,
		[&](uint32 other) { return other == record || (wanted && std::strcmp(TextAt(other), wanted) == 0); },
		pPrevBucket);
}

int CUtlSymbolTableLarge::FindBucketForSymbol(uint32 hash, int symbolIndex, int* pPrevBucket) const
{
	return FindBucketForRecord(hash, RecordOf(symbolIndex), pPrevBucket);
}

CUtlSymbolLarge CUtlSymbolTableLarge::Find(const char* text, int len) const
{
	if (!text || len <= 0 || !text[0])
		return CUtlSymbolLarge();
	CMaybeLock lock(m_pMutex);
	const int bucket = FindBucket(HashBytes(text, len), text, len);
	return bucket < 0 ? CUtlSymbolLarge() : CUtlSymbolLarge(TextAt(m_Index.At(bucket)));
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
	return AddHashedLocked(text, len, HashBytes(text, len));
}

void CUtlSymbolTableLarge::AddStrings(const char* const* texts, const int* lens, int count, CUtlSymbolLarge* out)
{
	if (count <= 0)
		return;
	std::vector<uint32> hashes(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		hashes[size_t(i)] = texts[i] && lens[i] > 0 && texts[i][0] ? HashBytes(texts[i], lens[i]) : 0;
	CMaybeLock lock(m_pMutex);
	// The texts hash to random buckets, and a hit goes on to the symbol's record: the chain of cache misses of a text
	// a few places ahead is started in stages (bucket, then record) while this one is looked up.
	constexpr int BUCKET_AHEAD = 12, RECORD_AHEAD = 4;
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
			if (i + RECORD_AHEAD < count)
			{
				const int b = homeOf(i + RECORD_AHEAD);
				if (m_Index.IsUsed(b))
					__builtin_prefetch(m_Pool.GetBlock(m_Index.At(b)));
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
		return CUtlSymbolLarge(TextAt(m_Index.At(existing)));

	if (static_cast<uint32>(m_nCount) >= m_nElementLimit)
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

	const int symbolIndex = m_nCount++;
	if (static_cast<int>(handle >> m_Pool.Shift()) == m_PageFirstSymbols.Count())
		m_PageFirstSymbols.AddToTail(symbolIndex);
	if (symbolIndex % SYMBOLS_PER_CHECKPOINT == 0)
		m_Checkpoints.AddToTail(handle);
	// An equal text already in the chain would have been found above, unless the text holds a zero: the chain
	// compares stored texts up to their zero, so only then can it hold one equal to the new record.
	if (!std::memchr(text, 0, size_t(len)))
		m_Index.InsertNew(hash, handle);
	else
	{
		m_ZeroTexts.AddToTail(ZeroText_t{symbolIndex, len});
		if (FindBucketForRecord(hash, handle, nullptr) < 0)
			m_Index.InsertNew(hash, handle);
	}
	return CUtlSymbolLarge(record + kHashBytes);
}

void CUtlSymbolTableLarge::Purge()
{
	CMaybeLock lock(m_pMutex);
	m_Index.Purge();
	m_Checkpoints.Purge();
	m_PageFirstSymbols.Purge();
	m_ZeroTexts.Purge();
	m_Pool.Purge();
	m_nCount = 0;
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
