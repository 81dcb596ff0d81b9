/*
 * Owns a heap copy of a null-terminated text in m_pString, where a null pointer is a valid state
 * distinct from empty text. Set, FormatV and SetLength build the new block before Purge frees the
 * old one, so their input may come from the string itself. The length is not stored but found with
 * strlen, so bytes past an embedded 0 do not count. Slice and most path methods return new
 * strings, with pathtext locating components, roots and extension dots.
 */
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <plinth0/memalloc.h>
#include <plinth0/strtools_text.h>

#include "pathtext.h"

namespace
{
// length excludes the terminator, which is written here; the caller fills the rest.
char* AllocText(std::size_t length)
{
	char* p = static_cast<char*>(g_pMemAlloc->Alloc(length + 1));
	p[length] = 0;
	return p;
}
} // namespace

CUtlString& CUtlString::operator=(const CUtlString& other)
{
	if (this != &other)
		Set(other.m_pString);
	return *this;
}

CUtlString& CUtlString::operator=(CUtlString&& other) noexcept
{
	// Without this test, self-assignment would free the text it is about to take over.
	if (this != &other)
	{
		Purge();
		m_pString = other.m_pString;
		other.m_pString = nullptr;
	}
	return *this;
}

void CUtlString::Set(const char* text)
{
	if (!text)
	{
		Purge();
		return;
	}
	Set(text, int(std::strlen(text)));
}

// Copies exactly length bytes, so text needs no terminator but must have that many readable. A
// negative length gives empty text, not null.
void CUtlString::Set(const char* text, int length)
{
	if (!text)
	{
		Purge();
		return;
	}
	if (length < 0)
		length = 0;
	// text may point into our own storage: copy before freeing.
	char* p = AllocText(std::size_t(length));
	std::memcpy(p, text, std::size_t(length));
	Purge();
	m_pString = p;
}

void CUtlString::Append(const char* text)
{
	if (text)
		Append(text, int(std::strlen(text)));
}

void CUtlString::Append(const char* text, int length)
{
	if (!text || length < 0)
		return;
	const std::size_t old = m_pString ? std::strlen(m_pString) : 0;
	const std::size_t need = old + std::size_t(length) + 1;
	// text may lie inside our own block, which growing can move: keep where it starts.
	const bool inside = m_pString && text >= m_pString && text <= m_pString + old;
	const std::size_t offset = inside ? std::size_t(text - m_pString) : 0;
	if (!m_pString)
		m_pString = AllocText(std::size_t(length));
	else
	{
		// The block's real size serves as its capacity; a text built by appending grows it by half as much again
		// each time, so it moves a logarithmic number of times.
		const std::size_t capacity = g_pMemAlloc->GetSize(m_pString);
		// A 16-byte block that needs 17 grows to 24; one that needs 40 goes straight to 40.
		if (capacity < need)
			m_pString = static_cast<char*>(g_pMemAlloc->Realloc(m_pString, std::max(need, capacity + capacity / 2)));
	}
	// The source is recomputed from the offset because Realloc may have moved the block. The old
	// terminator is overwritten here, so a new one follows.
	std::memmove(m_pString + old, inside ? m_pString + offset : text, std::size_t(length));
	m_pString[old + std::size_t(length)] = 0;
}

int CUtlString::Format(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int n = FormatV(fmt, args);
	va_end(args);
	return n;
}

// Formats twice: once to measure, once to write. Arguments may point into this string, since it is
// purged only after the second pass. A formatting error leaves empty text and returns -1.
int CUtlString::FormatV(const char* fmt, va_list args)
{
	if (!fmt)
		fmt = "";
	va_list copy;
	// The measuring pass uses up its va_list, so it runs on a copy and args stays fresh for the
	// second.
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	if (n < 0)
	{
		Set("");
		return -1;
	}
	char* p = AllocText(std::size_t(n));
	std::vsnprintf(p, std::size_t(n) + 1, fmt, args);
	Purge();
	m_pString = p;
	return n;
}

int CUtlString::Length() const
{
	return m_pString ? int(std::strlen(m_pString)) : 0;
}

// Cuts or pads with spaces: "abc" becomes "ab" at 2 and "abc" plus two spaces at 5. A null string
// becomes non-null, even at length 0.
void CUtlString::SetLength(int length)
{
	if (length < 0)
		length = 0;
	const int old = Length();
	char* p = AllocText(std::size_t(length));
	const int keep = old < length ? old : length;
	if (keep)
		std::memcpy(p, m_pString, std::size_t(keep));
	if (length > keep)
		std::memset(p + keep, ' ', std::size_t(length - keep));
	Purge();
	m_pString = p;
}

void CUtlString::Purge()
{
	if (m_pString)
	{
		g_pMemAlloc->Free(m_pString);
		m_pString = nullptr;
	}
}

void CUtlString::ToLower()
{
	for (char* p = m_pString; p && *p; ++p)
		*p = Z_ToLowerAscii(*p);
}

void CUtlString::ToUpper()
{
	for (char* p = m_pString; p && *p; ++p)
		*p = Z_ToUpperAscii(*p);
}

bool CUtlString::operator==(const CUtlString& other) const
{
	// Null and empty are different values.
	if (!m_pString || !other.m_pString)
		return m_pString == other.m_pString;
	return std::strcmp(m_pString, other.m_pString) == 0;
}

bool CUtlString::operator==(const char* text) const
{
	// With one side null, only null equals null; strcmp needs two real strings.
	if (!m_pString || !text)
		return m_pString == text;
	return std::strcmp(m_pString, text) == 0;
}

bool CUtlString::operator<(const CUtlString& other) const
{
	return std::strcmp(Get(), other.Get()) < 0;
}

// Null text counts as empty here, unlike in operator==.
bool CUtlString::IsEqual_FastCaseInsensitive(const char* text) const
{
	return Z_stricmp_fast(Get(), text ? text : "") == 0;
}

// Negative positions count from the end, then both are clamped to the text. On "hello", (1, -1)
// gives "ell" and (-3, 99) gives "llo"; an empty or reversed range gives "".
CUtlString CUtlString::Slice(int start, int end) const
{
	if (!m_pString)
		return CUtlString();
	const int length = Length();
	if (start < 0)
		start += length;
	if (end < 0)
		end += length;
	start = start < 0 ? 0 : (start > length ? length : start);
	end = end < 0 ? 0 : (end > length ? length : end);
	if (end <= start)
		return CUtlString("");
	return CUtlString(m_pString + start, end - start);
}

CUtlString CUtlString::GetBaseFilename() const
{
	const char* text = Get();
	const std::size_t start = pathtext::LastComponent(text);
	const std::size_t dot = pathtext::ExtensionDot(text);
	// Without an extension dot the name runs to the end of the text.
	const std::size_t end = dot == std::string::npos ? std::strlen(text) : dot;
	return CUtlString(text + start, int(end - start));
}

CUtlString CUtlString::StripExtension() const
{
	if (!m_pString)
		return CUtlString();
	const std::size_t dot = pathtext::ExtensionDot(m_pString);
	return dot == std::string::npos ? *this : CUtlString(m_pString, int(dot));
}

CUtlString CUtlString::StripFilename() const
{
	if (!m_pString)
		return CUtlString();
	std::size_t cut = pathtext::LastComponent(m_pString);
	const std::size_t root = pathtext::RootLength(m_pString);
	// Drops the separators before the last component but stops at the root. If that component
	// starts at 3 in "a//b" and the root length is 0, cut falls to 1 and leaves "a".
	while (cut > root && pathtext::IsSep(m_pString[cut - 1]))
		--cut;
	if (cut < root)
		cut = root;
	return CUtlString(m_pString, int(cut));
}

CUtlString CUtlString::UnqualifiedFilename() const
{
	const char* text = Get();
	return CUtlString(text + pathtext::LastComponent(text));
}

CUtlString CUtlString::GetExtension() const
{
	const char* text = Get();
	const std::size_t dot = pathtext::ExtensionDot(text);
	// The dot itself is left out; no extension gives empty text, not null.
	return CUtlString(dot == std::string::npos ? "" : text + dot + 1);
}

void CUtlString::FixSlashes(char sep)
{
	for (char* p = m_pString; p && *p; ++p)
		if (pathtext::IsSep(*p))
			*p = sep;
}

// Puts one separator between the parts: "a/" and "/b" with sep '/' give "a/b". An empty or null a
// returns b unchanged, leading separators included, while a null b leaves a with a trailing
// separator.
CUtlString CUtlString::PathJoin(const char* a, const char* b, char sep)
{
	if (!a || !*a)
		return CUtlString(b ? b : "");
	std::string text = a ? a : "";
	while (!text.empty() && pathtext::IsSep(text.back()))
		text.pop_back();
	const char* rest = b ? b : "";
	while (pathtext::IsSep(*rest))
		++rest;
	if (pathtext::RootLength(a) == std::strlen(a) && pathtext::IsSep(a[0]))
		text = std::string(1, sep); // joining under the root "/"
	else
		text += sep;
	text += rest;
	return CUtlString(text.c_str(), int(text.size()));
}
