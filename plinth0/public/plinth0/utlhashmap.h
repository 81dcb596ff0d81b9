// CUtlHashMap<K, V>: a key -> value map on CUtlOpenHashTable (open addressing, power-of-two buckets, minimum 32,
// growth before passing three quarters full). Indices are bucket numbers; iteration runs in bucket order.
#pragma once

#include <plinth0/hashes.h>
#include <plinth0/utlhashtable.h>

#include <cstring>
#include <type_traits>

// Default key hashes: integers and pointers through the usual integer mixes, types with GetHashCode() (tokens)
// by that value.
template <typename K>
struct CUtlHashMapDefaultHash
{
	uint32 operator()(const K& key) const
	{
		if constexpr (requires { key.GetHashCode(); })
			return static_cast<uint32>(key.GetHashCode());
		else if constexpr (std::is_pointer_v<K>)
			return HashIntJenkins32(static_cast<uint32>(reinterpret_cast<uintptr_t>(key)));
		else if constexpr (std::is_enum_v<K>)
			return CUtlHashMapDefaultHash<std::underlying_type_t<K>>()(static_cast<std::underlying_type_t<K>>(key));
		else if constexpr (std::is_integral_v<K> && sizeof(K) <= 4)
			return HashIntJenkins32(static_cast<uint32>(key));
		else if constexpr (std::is_integral_v<K>)
			return static_cast<uint32>(HashIntWang64(static_cast<uint64>(key)));
		else
			static_assert(sizeof(K) == 0, "CUtlHashMap: give a hash functor for this key type");
	}
};

template <typename K>
struct CUtlHashMapDefaultEqual
{
	bool operator()(const K& a, const K& b) const { return a == b; }
};

// Text keys (not owned): case-sensitive MurmurHash2 with the symbol-table seed.
struct CUtlHashMapStringHash
{
	PLINTH0_API uint32 operator()(const char* key) const;
};
struct CUtlHashMapStringEqual
{
	bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

template <typename K, typename V>
struct CUtlHashMapEntry_t
{
	K m_key;
	V m_value;
};

template <typename K, typename V, typename HashFn = CUtlHashMapDefaultHash<K>, typename EqualFn = CUtlHashMapDefaultEqual<K>>
class CUtlHashMap
{
public:
	using KeyType_t = K;
	using ElemType_t = V;
	using Entry_t = CUtlHashMapEntry_t<K, V>;
	using IndexType_t = int;

	explicit CUtlHashMap(int nMinBuckets = 32, HashFn hash = HashFn(), EqualFn equal = EqualFn())
		: m_Table(nMinBuckets), m_Hash(hash), m_Equal(equal)
	{
	}

	static constexpr int InvalidIndex() { return -1; }
	bool IsValidIndex(int i) const { return m_Table.IsUsed(i); }
	int Count() const { return m_Table.Count(); }
	int BucketCount() const { return m_Table.BucketCount(); }
	uint32 HashKey(const K& key) const { return m_Hash(key); }

	int Find(const K& key) const { return Find(key, m_Hash(key)); }
	int Find(const K& key, uint32 hash, int* pPrev = nullptr) const
	{
		return m_Table.Find(hash, [&](const Entry_t& e) { return m_Equal(e.m_key, key); }, pPrev);
	}
	bool HasElement(const K& key) const { return Find(key) >= 0; }

	// The index of key, inserting (key, value) when absent; an existing entry keeps its value.
	int Insert(const K& key, const V& value, bool* pInserted = nullptr) { return Insert(key, m_Hash(key), value, pInserted); }
	int Insert(const K& key, uint32 hash, const V& value, bool* pInserted = nullptr)
	{
		const int found = Find(key, hash);
		if (pInserted)
			*pInserted = found < 0;
		if (found >= 0)
			return found;
		return m_Table.InsertNew(hash, Entry_t{key, value});
	}
	// Inserts key with a default value when absent.
	int Insert(const K& key) { return Insert(key, V()); }
	int InsertOrReplace(const K& key, const V& value)
	{
		bool bInserted;
		const int i = Insert(key, value, &bInserted);
		if (!bInserted)
			m_Table.At(i).m_value = value;
		return i;
	}
	// Adds without looking for an existing key (callers that know it is absent).
	int FastInsert(const K& key, const V& value) { return m_Table.InsertNew(m_Hash(key), Entry_t{key, value}); }

	// Removes the entry of key; returns its former bucket or -1.
	int Remove(const K& key) { return Remove(key, m_Hash(key)); }
	int Remove(const K& key, uint32 hash)
	{
		return m_Table.Remove(hash, [&](const Entry_t& e) { return m_Equal(e.m_key, key); });
	}
	void RemoveAt(int index)
	{
		int prev = -1;
		const K key = m_Table.At(index).m_key;
		const int found = Find(key, m_Table.StoredHash(index), &prev);
		if (found == index)
			m_Table.RemoveAt(index, prev);
	}
	void RemoveAll() { m_Table.RemoveAll(); }
	void Purge() { m_Table.Purge(); }

	const K& Key(int i) const { return m_Table.At(i).m_key; }
	V& Element(int i) { return m_Table.At(i).m_value; }
	const V& Element(int i) const { return m_Table.At(i).m_value; }
	V& operator[](int i) { return Element(i); }
	const V& operator[](int i) const { return Element(i); }
	uint32 StoredHash(int i) const { return m_Table.StoredHash(i); }

	int FirstIndex() const { return m_Table.FirstUsed(); }
	int NextIndex(int i) const { return m_Table.NextUsed(i); }

	void Reserve(int count) { m_Table.EnsureStorage(count); }
	void Rehash(int count) { m_Table.Rehash(count); }
	void SetGrowthLocked(bool bLocked) { m_Table.SetGrowthLocked(bLocked); }

	CUtlOpenHashTable<Entry_t>& Table() { return m_Table; }
	const CUtlOpenHashTable<Entry_t>& Table() const { return m_Table; }

private:
	CUtlOpenHashTable<Entry_t> m_Table;
	HashFn m_Hash;
	EqualFn m_Equal;
};

// The same container under the name some callers use.
template <typename K, typename V, typename HashFn = CUtlHashMapDefaultHash<K>, typename EqualFn = CUtlHashMapDefaultEqual<K>>
using CUtlHashtable = CUtlHashMap<K, V, HashFn, EqualFn>;
