/*
 * Stores a path of node ids in order, the first kInlineCount in a fixed array and the rest in
 * m_Overflow. Ids enter and leave at the tail, and the overflow is filled only once the array is
 * full and emptied before the array shrinks, so the two parts always read as one sequence.
 */
#include <toolrenderutils/mapnodeidpath.h>

#include <plinth0/murmurhash.h>

namespace
{
constexpr uint32 kPathHashSeed = 0x3501A674;
}

CMapNodeIdPath& CMapNodeIdPath::operator=(const CMapNodeIdPath& other)
{
	if (this == &other)
		return *this;
	m_nInlineCount = other.m_nInlineCount;
	for (int i = 0; i < kInlineCount; ++i)
		m_InlineIds[i] = other.m_InlineIds[i];
	m_Overflow.RemoveAll();
	for (int id : other.m_Overflow)
		m_Overflow.AddToTail(id);
	return *this;
}

bool CMapNodeIdPath::operator==(const CMapNodeIdPath& other) const
{
	if (Count() != other.Count())
		return false;
	for (int i = 0; i < Count(); ++i)
	{
		if ((*this)[i] != other[i])
			return false;
	}
	return true;
}

void CMapNodeIdPath::AddToTail(int id)
{
	if (m_nInlineCount < kInlineCount)
		m_InlineIds[m_nInlineCount++] = id;
	else
		m_Overflow.AddToTail(id);
}

CMapNodeIdPath* CMapNodeIdPath::CopyAndAppend(CMapNodeIdPath* out, const CMapNodeIdPath& path, int id)
{
	// When out is the path itself the copy is skipped and the id is appended in place; otherwise
	// out's old ids are replaced first.
	if (out != &path)
		*out = path;
	out->AddToTail(id);
	return out;
}

void CMapNodeIdPath::RemoveTail()
{
	if (m_Overflow.Count() > 0)
		m_Overflow.RemoveMultipleFromTail(1);
	else if (m_nInlineCount > 0)
		m_InlineIds[--m_nInlineCount] = 0;
}

void CMapNodeIdPath::Clear()
{
	m_nInlineCount = 0;
	m_Overflow.RemoveAll();
}

uint32 CMapNodeIdPath::Hash() const
{
	// Ids hash as 4-byte little-endian words; the inline part fits the fixed room (bindings hash every item's path
	// on every update).
	auto hashIds = [](const int* ids, int count, uint32 seed) {
		CUtlVectorFixedGrowable<uint8, kInlineCount * 4> bytes;
		bytes.SetCount(count * 4);
		for (int i = 0; i < count; ++i)
		{
			const uint32 v = uint32(ids[i]);
			bytes[i * 4 + 0] = uint8(v);
			bytes[i * 4 + 1] = uint8(v >> 8);
			bytes[i * 4 + 2] = uint8(v >> 16);
			bytes[i * 4 + 3] = uint8(v >> 24);
		}
		return MurmurHash2(bytes.Base(), count * 4, seed);
	};
	uint32 seed = kPathHashSeed;
	// The overflow's hash becomes the seed for the inline ids, so both parts affect the result; a
	// path without overflow starts from kPathHashSeed.
	if (m_Overflow.Count() > 0)
		seed = hashIds(m_Overflow.Base(), m_Overflow.Count(), seed);
	return hashIds(m_InlineIds, m_nInlineCount, seed);
}
