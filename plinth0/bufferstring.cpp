/*
 * Holds an editable, zero-terminated text that lives in an inline buffer until it outgrows it and
 * on the heap after that. Edits that lengthen the text get their room from Reserve, which may move
 * it, so a pointer to the text is good only until the next such edit. m_nLength leaves out the
 * terminator while m_nCapacity counts it. Several path methods work out their result in a local
 * std::string with the pathtext helpers and store it through Set, which also lets their inputs
 * point into the text being replaced.
 */
#include <plinth0/bufferstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include "pathtext.h"

// Makes room for length characters plus the terminator and keeps the current text. A negative
// length is refused, and the storage is not made smaller here.
bool CBufferString::Reserve(int length, bool growing)
{
	if (length < 0)
		return false;
	// Strictly less, because the terminator needs a byte: 15 characters fit a capacity of 16, but
	// 16 characters lead to a block of 32.
	if (length < m_nCapacity)
		return true;
	if (length > std::numeric_limits<int>::max() - 16)
		Plat_FatalError("CBufferString: text of %d characters is too long\n", length);
	// Heap blocks hold (length AND NOT 15) + 16 bytes: always room for the terminator. A text that grows on the heap
	// takes half as much again as it had, so a text built piece by piece moves a logarithmic number of times.
	int capacity = (length & ~15) + 16;
	if (growing && m_bHeap)
	{
		// Computed in 64 bits so that adding half cannot overflow an int. A heap capacity of 64
		// gives 64 + 32 + 15 = 111, rounded down to 96.
		const int64 more = (int64(m_nCapacity) + m_nCapacity / 2 + 15) & ~int64(15);
		if (more > capacity)
			capacity = int(std::min<int64>(more, std::numeric_limits<int>::max() & ~15));
	}
	char* p;
	if (m_bHeap)
		p = static_cast<char*>(g_pMemAlloc->Realloc(m_pData, std::size_t(capacity)));
	else
	{
		// The inline buffer cannot be reallocated, so the first move to the heap copies the
		// characters by hand; the terminator is written below for both branches.
		p = static_cast<char*>(g_pMemAlloc->Alloc(std::size_t(capacity)));
		if (m_pData)
			std::memcpy(p, m_pData, std::size_t(m_nLength));
	}
	p[m_nLength] = 0;
	m_pData = p;
	m_nCapacity = capacity;
	m_bHeap = true;
	return true;
}

// Takes over the other string's heap block without copying the text, then puts the other back on
// its inline buffer as an empty string.
void CBufferString::MoveFrom(CBufferString& other)
{
	// An inline buffer stays with its owner, so its text has to be copied; here the other string
	// keeps its text.
	if (!other.m_bHeap)
	{
		Set(other.Get(), other.m_nLength);
		return;
	}
	if (m_bHeap)
		g_pMemAlloc->Free(m_pData);
	m_pData = other.m_pData;
	m_nLength = other.m_nLength;
	m_nCapacity = other.m_nCapacity;
	m_bHeap = true;
	// Ownership has passed on, so the flag must be cleared or both strings would free the same
	// block.
	other.m_bHeap = false;
	other.m_pData = other.m_pInline;
	other.m_nCapacity = other.m_nInlineCapacity;
	other.m_nLength = 0;
	if (other.m_pData)
		other.m_pData[0] = 0;
}

// Gives up the heap block and returns to the inline buffer, unlike SetLength(0), which keeps the
// storage for reuse.
void CBufferString::Purge()
{
	if (m_bHeap)
		g_pMemAlloc->Free(m_pData);
	m_bHeap = false;
	m_pData = m_pInline;
	m_nCapacity = m_nInlineCapacity;
	m_nLength = 0;
	if (m_pData)
		m_pData[0] = 0;
}

char* CBufferString::GetForModify(int minCapacity)
{
	// Reserve counts characters without the terminator, hence the minus one. A minCapacity of zero
	// or less asks only for room for the present text.
	Reserve(minCapacity > 0 ? minCapacity - 1 : m_nLength, true);
	return m_pData;
}

const char* CBufferString::Set(const char* text)
{
	return Set(text, text ? int(std::strlen(text)) : 0);
}

const char* CBufferString::Set(const char* text, int length)
{
	if (!text || length <= 0)
	{
		SetLength(0);
		return Get();
	}
	// text may lie inside our own storage, which Reserve can move.
	if (m_pData && text >= m_pData && text < m_pData + m_nCapacity)
	{
		// The copy lies outside our storage, so the nested call takes the normal path and does not
		// recurse again.
		std::string copy(text, std::size_t(length));
		return Set(copy.c_str(), length);
	}
	// Not marked as growing: a whole new text gets a rounded block without the extra half.
	Reserve(length);
	std::memcpy(m_pData, text, std::size_t(length));
	m_nLength = length;
	m_pData[length] = 0;
	return m_pData;
}

const char* CBufferString::Append(const char* text)
{
	return Append(text, text ? int(std::strlen(text)) : 0);
}

const char* CBufferString::Append(const char* text, int length)
{
	if (!text || length <= 0)
		return Get();
	if (m_pData && text >= m_pData && text < m_pData + m_nCapacity)
	{
		std::string copy(text, std::size_t(length));
		return Append(copy.c_str(), length);
	}
	// Tested by subtraction before the two lengths are added, since the sum itself could overflow
	// an int.
	if (length > std::numeric_limits<int>::max() - 16 - m_nLength)
		Plat_FatalError("CBufferString: text of %d characters is too long\n", length);
	Reserve(m_nLength + length, true);
	std::memcpy(m_pData + m_nLength, text, std::size_t(length));
	m_nLength += length;
	m_pData[m_nLength] = 0;
	return m_pData;
}

// Formats twice: once without a buffer to learn the length, then into the reserved space.
const char* CBufferString::AppendFormatV(const char* fmt, va_list args)
{
	if (!fmt)
		fmt = "";
	va_list copy;
	// The measuring pass uses up its argument list, so it works on a copy and args stays fresh for
	// the second pass.
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	// Covers a formatting error as well as empty output; both leave the text as it was.
	if (n <= 0)
		return Get();
	const int old = m_nLength;
	Reserve(old + n, true);
	std::vsnprintf(m_pData + old, std::size_t(n) + 1, fmt, args);
	m_nLength = old + n;
	return m_pData;
}

const char* CBufferString::AppendFormat(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	AppendFormatV(fmt, args);
	va_end(args);
	return Get();
}

const char* CBufferString::InitAndFormat(const char* fmt, ...)
{
	SetLength(0);
	va_list args;
	va_start(args, fmt);
	AppendFormatV(fmt, args);
	va_end(args);
	return Get();
}

const char* CBufferString::Format(const char* fmt, ...)
{
	SetLength(0);
	va_list args;
	va_start(args, fmt);
	AppendFormatV(fmt, args);
	va_end(args);
	return Get();
}

// Cuts the text or pads it with spaces up to length. With no storage at all, a length of zero
// returns early because there is no byte to hold a terminator.
void CBufferString::SetLength(int length)
{
	if (length < 0)
		length = 0;
	if (length == 0 && !m_pData)
		return;
	Reserve(length, length > m_nLength);
	if (length > m_nLength)
		std::memset(m_pData + m_nLength, ' ', std::size_t(length - m_nLength));
	m_nLength = length;
	m_pData[length] = 0;
}

void CBufferString::ToLowerFast()
{
	for (int i = 0; i < m_nLength; ++i)
		m_pData[i] = Z_ToLowerAscii(m_pData[i]);
}

void CBufferString::ToUpperFast()
{
	for (int i = 0; i < m_nLength; ++i)
		m_pData[i] = Z_ToUpperAscii(m_pData[i]);
}

// Scans left to right and does not search inserted text again: replacing "aa" by "b" in "aaa"
// gives "ba" and a count of 1. The text is rewritten only after the scan, so find and with may
// point into it.
int CBufferString::Replace(const char* find, const char* with, bool caseBlind)
{
	if (!find || !*find || m_nLength == 0)
		return 0;
	if (!with)
		with = "";
	const std::size_t findLen = std::strlen(find);
	std::string out;
	int count = 0;
	std::size_t i = 0;
	const std::size_t n = std::size_t(m_nLength);
	while (i < n)
	{
		const bool hit = i + findLen <= n &&
			(caseBlind ? Z_strnicmp_fast(m_pData + i, find, int(findLen)) == 0
					   : std::memcmp(m_pData + i, find, findLen) == 0);
		if (hit)
		{
			out += with;
			i += findLen;
			++count;
		}
		else
			out += m_pData[i++];
	}
	if (count)
		Set(out.c_str(), int(out.size()));
	return count;
}

void CBufferString::TrimTail(const char* chars)
{
	if (!chars)
		return;
	int n = m_nLength;
	while (n > 0 && std::strchr(chars, m_pData[n - 1]))
		--n;
	if (n != m_nLength)
		SetLength(n);
}

void CBufferString::TrimHead(const char* chars)
{
	if (!chars)
		return;
	int n = 0;
	while (n < m_nLength && std::strchr(chars, m_pData[n]))
		++n;
	if (n)
	{
		// Source and target overlap, so memmove is needed. SetLength then writes the terminator at
		// the new end.
		std::memmove(m_pData, m_pData + n, std::size_t(m_nLength - n));
		SetLength(m_nLength - n);
	}
}

void CBufferString::FixSlashes(char sep)
{
	for (int i = 0; i < m_nLength; ++i)
		if (pathtext::IsSep(m_pData[i]))
			m_pData[i] = sep;
}

void CBufferString::FixupPathName(char sep)
{
	std::string text(Get(), std::size_t(m_nLength));
	pathtext::FixSlashes(text, sep);
	pathtext::RemoveDots(text, sep, true);
	Set(text.c_str(), int(text.size()));
}

// Stores the result only when RemoveDots succeeds; on false this text is unchanged.
bool CBufferString::RemoveDotSlashes(char sep)
{
	std::string text(Get(), std::size_t(m_nLength));
	if (!pathtext::RemoveDots(text, sep, false))
		return false;
	Set(text.c_str(), int(text.size()));
	return true;
}

// Drops the last component without cutting into the root. With a root length of 1, "/a/b/" becomes
// "/a/b", then "/a/", then "/a".
void CBufferString::ShortenPath()
{
	const std::size_t root = pathtext::RootLength(Get());
	int n = m_nLength;
	while (n > int(root) && pathtext::IsSep(m_pData[n - 1]))
		--n;
	while (n > int(root) && !pathtext::IsSep(m_pData[n - 1]))
		--n;
	while (n > int(root) && pathtext::IsSep(m_pData[n - 1]))
		--n;
	SetLength(n);
}

void CBufferString::ExtractFilePath()
{
	SetLength(int(pathtext::LastComponent(Get())));
}

void CBufferString::ExtendPath(const char* component, char sep)
{
	const char* rest = component ? component : "";
	// Leading separators are skipped so that the join has just one: "a//" extended by "/b" gives
	// "a/b".
	while (pathtext::IsSep(*rest))
		++rest;
	if (m_nLength == 0)
	{
		Set(rest);
		return;
	}
	// A separator already ending the text is kept (one of a run); otherwise sep joins the two.
	int n = m_nLength;
	// Stops at one character, so a text made only of separators keeps one, and m_pData[n - 1]
	// below stays in range.
	while (n > 1 && pathtext::IsSep(m_pData[n - 1]) && pathtext::IsSep(m_pData[n - 2]))
		--n;
	SetLength(n);
	if (!pathtext::IsSep(m_pData[n - 1]))
		AppendChar(sep);
	Append(rest);
}

void CBufferString::ComposeFileName(const char* folder, const char* file, char sep)
{
	std::string copy = folder ? folder : ""; // folder may be our own text
	// The file name is copied as well, because Set would overwrite it if it lay in this text.
	std::string f = file ? file : "";
	Set(copy.c_str());
	ExtendPath(f.c_str(), sep);
}

// Replaces the extension, or adds one if there is none. Leading dots in ext are ignored, and a
// null or empty ext only removes the old one.
void CBufferString::SetExtension(const char* ext)
{
	const char* e = ext ? ext : "";
	while (*e == '.')
		++e;
	// Copied before the cut below, since ext may point at our own extension.
	std::string copy = e;
	const std::size_t dot = pathtext::ExtensionDot(Get());
	if (dot != std::string::npos)
		SetLength(int(dot));
	if (!copy.empty())
	{
		AppendChar('.');
		Append(copy.c_str());
	}
}

// Splits off the text before the first separator: "a//b" gives "a" and leaves "b". Without a
// separator it returns false and changes neither string; a leading separator yields an empty first
// part.
bool CBufferString::RemoveFirstDir(CBufferString* first)
{
	int i = 0;
	while (i < m_nLength && !pathtext::IsSep(m_pData[i]))
		++i;
	if (i >= m_nLength)
		return false;
	if (first)
		first->Set(m_pData, i);
	int rest = i;
	while (rest < m_nLength && pathtext::IsSep(m_pData[rest]))
		++rest;
	std::string tail(m_pData + rest, std::size_t(m_nLength - rest));
	Set(tail.c_str(), int(tail.size()));
	return true;
}

bool CBufferString::MakeRelativePath(const char* full, const char* base)
{
	// The result is used as the offset in full where the relative part starts; a negative one
	// means no match, which empties this text.
	const long off = pathtext::MatchRoot(base ? base : "", full ? full : "");
	if (!full || off < 0)
	{
		SetLength(0);
		return false;
	}
	std::string rest = full + off;
	Set(rest.c_str(), int(rest.size()));
	return true;
}

void CBufferString::MakeAbsolutePath(const char* relative, const char* base, char sep)
{
	std::string text;
	if (Z_IsAbsolutePath(relative) || !base || !*base)
		text = relative ? relative : "";
	else
	{
		text = base;
		if (!pathtext::IsSep(text.back()))
			text += sep;
		text += relative ? relative : "";
	}
	// The second attempt, with the flag set, is made only when the first one reports failure.
	if (!pathtext::RemoveDots(text, sep, false))
		pathtext::RemoveDots(text, sep, true);
	Set(text.c_str(), int(text.size()));
}
