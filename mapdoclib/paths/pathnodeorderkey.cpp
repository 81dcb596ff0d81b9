// Ordering keys of path nodes and the key made between two neighbours.
#include <mapdoclib/paths/pathnodeorderkey.h>

#include <mapdoclib/paths/mappath.h>

#include <climits>

CPathNodeOrderKey::CPathNodeOrderKey(std::initializer_list<int32> elements)
{
	for (int32 value : elements)
		AddToTail(value);
}

CPathNodeOrderKey& CPathNodeOrderKey::operator=(const CPathNodeOrderKey& other)
{
	if (this != &other)
	{
		m_nInlineCount = other.m_nInlineCount;
		for (int i = 0; i < kInlineCount; ++i)
			m_Inline[i] = other.m_Inline[i];
		m_Overflow = other.m_Overflow;
	}
	return *this;
}

void CPathNodeOrderKey::SetElement(int i, int32 value)
{
	if (i < kInlineCount)
		m_Inline[i] = value;
	else
		m_Overflow[i - kInlineCount] = value;
}

void CPathNodeOrderKey::AddToTail(int32 value)
{
	if (m_nInlineCount < kInlineCount)
		m_Inline[m_nInlineCount++] = value;
	else
		m_Overflow.AddToTail(value);
}

void CPathNodeOrderKey::Clear()
{
	m_nInlineCount = 0;
	m_Overflow.Purge();
}

bool CPathNodeOrderKey::IsLessThan(const CPathNodeOrderKey& other) const
{
	const int count = Count();
	const int otherCount = other.Count();
	const int shared = count < otherCount ? count : otherCount;
	for (int i = 0; i < shared; ++i)
	{
		const int32 a = Element(i);
		const int32 b = other.Element(i);
		if (a != b)
			return a < b;
	}
	return count < otherCount;
}

bool CPathNodeOrderKey::operator==(const CPathNodeOrderKey& other) const
{
	if (Count() != other.Count())
		return false;
	for (int i = 0; i < Count(); ++i)
	{
		if (Element(i) != other.Element(i))
			return false;
	}
	return true;
}

namespace
{
// key with its last element raised by one; at INT_MAX the key gets a 0 appended instead, which is also just
// above it and stays below every key the raised one would have stayed below.
CPathNodeOrderKey PathKeyRaisedLast(const CPathNodeOrderKey& key)
{
	CPathNodeOrderKey result = key;
	const int last = key.Count() - 1;
	if (key.Element(last) == INT_MAX)
		result.AddToTail(0);
	else
		result.SetElement(last, key.Element(last) + 1);
	return result;
}

// key with its last element lowered by one; at INT_MIN nothing fits below it, so no key (appended at the end).
CPathNodeOrderKey PathKeyLoweredLast(const CPathNodeOrderKey& key)
{
	const int last = key.Count() - 1;
	if (key.Element(last) == INT_MIN)
		return {};
	CPathNodeOrderKey result = key;
	result.SetElement(last, key.Element(last) - 1);
	return result;
}
} // namespace

CPathNodeOrderKey CPathNodeOrderKey::MakeKeyBetween(const CPathNodeOrderKey& a, const CPathNodeOrderKey& b)
{
	const int countA = a.Count();
	const int countB = b.Count();
	if (countA == 0 && countB == 0)
		return {};
	if (countA == 0)
	{
		CPathNodeOrderKey first;
		first.AddToTail(b.Element(0));
		return PathKeyLoweredLast(first);
	}
	if (countB == 0)
	{
		CPathNodeOrderKey first;
		first.AddToTail(a.Element(0));
		return PathKeyRaisedLast(first);
	}

	const int shared = countA < countB ? countA : countB;
	for (int i = 0; i < shared; ++i)
	{
		const int32 ea = a.Element(i);
		const int32 eb = b.Element(i);
		if (ea > eb)
			return {};
		if (ea == eb)
			continue;
		if (countA > countB)
			return PathKeyRaisedLast(a);
		if (countB > countA)
			return PathKeyLoweredLast(b);
		// Equal lengths: when the last elements are adjacent there is no integer between them, so go one deeper.
		if (int64(a.Element(countA - 1)) + 1 == int64(b.Element(countB - 1)))
		{
			CPathNodeOrderKey result = a;
			result.AddToTail(0);
			return result;
		}
		return PathKeyRaisedLast(a);
	}
	if (countB > countA)
		return PathKeyLoweredLast(b);
	return {};
}

int ComparePathNodeOrder(const CMapPathNode* a, const CMapPathNode* b)
{
	if (a->GetOrderKey().IsLessThan(b->GetOrderKey()))
		return -1;
	if (b->GetOrderKey().IsLessThan(a->GetOrderKey()))
		return 1;
	return 0;
}
