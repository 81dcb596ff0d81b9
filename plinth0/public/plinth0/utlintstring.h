// Short sequence of ints (an id path): N ids inline, the rest in an overflow vector.
#pragma once

#include <plinth0/murmurhash.h>
#include <plinth0/utlvector.h>

#include <charconv>
#include <cstring>

template <class T, int N>
class CUtlIntString
{
	static_assert(sizeof(T) == 4 && std::is_integral_v<T>, "ids are 32-bit integers");

public:
	static constexpr uint32 kHashSeed = 0x3501A674u;

	CUtlIntString() = default;
	CUtlIntString(const CUtlIntString& other) { CopyFrom(other); }
	CUtlIntString& operator=(const CUtlIntString& other)
	{
		if (this != &other)
		{
			m_Overflow.Purge();
			CopyFrom(other);
		}
		return *this;
	}

	int Count() const { return m_nInlineCount + m_Overflow.Count(); }
	bool IsEmpty() const { return Count() == 0; }
	T Element(int i) const { return i < N ? m_Inline[i] : m_Overflow[i - N]; }
	T operator[](int i) const { return Element(i); }
	int InlineCount() const { return m_nInlineCount; }
	const CUtlVector<T>& Overflow() const { return m_Overflow; }

	void AddToTail(T id)
	{
		if (m_nInlineCount < N)
			m_Inline[m_nInlineCount++] = id;
		else
			m_Overflow.AddToTail(id);
	}
	// Removes the last id; nothing on an empty string.
	void RemoveFromTail()
	{
		if (m_Overflow.Count() > 0)
			m_Overflow.RemoveMultipleFromTail(1);
		else if (m_nInlineCount > 0)
			m_Inline[--m_nInlineCount] = 0;
	}
	void RemoveAll()
	{
		m_Overflow.RemoveAll();
		m_nInlineCount = 0;
		for (T& id : m_Inline)
			id = 0;
	}

	// Builds this string afresh from src: overflow memory of exactly src's overflow count.
	void CopyFrom(const CUtlIntString& src)
	{
		m_Overflow.RemoveAll();
		m_Overflow.EnsureCapacityExact(src.m_Overflow.Count());
		m_Overflow.AddMultipleToTail(src.m_Overflow.Count(), src.m_Overflow.Base());
		m_nInlineCount = src.m_nInlineCount;
		std::memcpy(m_Inline, src.m_Inline, sizeof(m_Inline));
	}

	// Same length and every id equal; compared from the last id back.
	bool operator==(const CUtlIntString& other) const
	{
		const int n = Count();
		if (n != other.Count())
			return false;
		for (int i = n - 1; i >= 0; --i)
		{
			if (Element(i) != other.Element(i))
				return false;
		}
		return true;
	}

	// MurmurHash2 of the overflow ids (seed 0x3501A674; the seed itself when there are none), then of
	// the inline ids seeded with that.
	uint32 Hash() const
	{
		uint32 h = kHashSeed;
		const int nOverflow = m_Overflow.Count();
		if (nOverflow > 0)
			h = MurmurHash2(m_Overflow.Base(), nOverflow * 4, kHashSeed);
		return MurmurHash2(m_Inline, m_nInlineCount * 4, h);
	}

	// "1.2.3"; false (with a terminated prefix) when it does not fit.
	bool Format(char* pOut, int nOutSize) const
	{
		if (!pOut || nOutSize <= 0)
			return false;
		char* p = pOut;
		char* const pEnd = pOut + nOutSize - 1;
		for (int i = 0; i < Count(); ++i)
		{
			if (i > 0)
			{
				if (p >= pEnd)
				{
					*p = 0;
					return false;
				}
				*p++ = '.';
			}
			const auto r = std::to_chars(p, pEnd, Element(i));
			if (r.ec != std::errc())
			{
				*p = 0;
				return false;
			}
			p = r.ptr;
		}
		*p = 0;
		return true;
	}
	// Reads "1.2.3" (empty text: empty string). On malformed text the string is left empty and false returned.
	bool Parse(const char* pText)
	{
		RemoveAll();
		if (!pText || !*pText)
			return true;
		const char* p = pText;
		const char* const pEnd = pText + std::strlen(pText);
		for (;;)
		{
			T id{};
			const auto r = std::from_chars(p, pEnd, id);
			if (r.ec != std::errc() || r.ptr == p)
			{
				RemoveAll();
				return false;
			}
			AddToTail(id);
			p = r.ptr;
			if (p == pEnd)
				return true;
			if (*p != '.' || p + 1 == pEnd)
			{
				RemoveAll();
				return false;
			}
			++p;
		}
	}

private:
	int32 m_nInlineCount = 0;
	T m_Inline[N] = {};
	CUtlVector<T> m_Overflow;
};
