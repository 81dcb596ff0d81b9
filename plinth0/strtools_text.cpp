/*
 * Compares, searches, copies, splits and sorts, with ASCII case folding that does not depend on
 * the locale. The searches and suffix tests build on the bounded case-insensitive comparison, and
 * both wildcard functions share one matcher. The sort borrows a scratch buffer from the global
 * allocator and returns it before leaving.
 */
#include <plinth0/strtools_text.h>

#include <cstring>
#include <plinth0/memalloc.h>

// Null is treated as an empty string, so null and "" compare equal.
int Z_stricmp_fast(const char* a, const char* b)
{
	if (!a)
		a = "";
	if (!b)
		b = "";
	for (;; ++a, ++b)
	{
		const unsigned char ca = static_cast<unsigned char>(Z_ToLowerAscii(*a));
		const unsigned char cb = static_cast<unsigned char>(Z_ToLowerAscii(*b));
		// The characters are compared as unsigned, so bytes above 127 sort after ASCII. The second
		// test ends the loop at a shared terminator.
		if (ca != cb || !ca)
			return int(ca) - int(cb);
	}
}

int Z_strnicmp_fast(const char* a, const char* b, int n)
{
	if (!a)
		a = "";
	if (!b)
		b = "";
	for (int i = 0; i < n; ++i)
	{
		const unsigned char ca = static_cast<unsigned char>(Z_ToLowerAscii(a[i]));
		const unsigned char cb = static_cast<unsigned char>(Z_ToLowerAscii(b[i]));
		// Stopping at the terminator keeps a large n from reading beyond the shorter string. With
		// n at 0 or below the result is 0.
		if (ca != cb || !ca)
			return int(ca) - int(cb);
	}
	return 0;
}

const char* Z_stristr_fast(const char* text, const char* find)
{
	if (!text || !find)
		return nullptr;
	const std::size_t n = std::strlen(find);
	// The end position is tested as well before the loop gives up; an empty find matches at the
	// start.
	for (const char* p = text;; ++p)
	{
		if (Z_strnicmp_fast(p, find, int(n)) == 0)
			return p;
		if (!*p)
			return nullptr;
	}
}

bool _Z_strEndsWith(const char* text, const char* suffix, bool caseSensitive)
{
	if (!text || !suffix)
		return false;
	const std::size_t lt = std::strlen(text), ls = std::strlen(suffix);
	if (ls > lt)
		return false;
	const char* tail = text + (lt - ls);
	return caseSensitive ? std::memcmp(tail, suffix, ls) == 0 : Z_strnicmp_fast(tail, suffix, int(ls)) == 0;
}

int Z_strnlen(const char* text, int max)
{
	if (!text || max <= 0)
		return 0;
	// The search is limited to max bytes, so text need not be terminated within them.
	const void* end = std::memchr(text, 0, std::size_t(max));
	return end ? int(static_cast<const char*>(end) - text) : max;
}

bool _Z_strncpy(char* dst, const char* src, int size)
{
	if (!dst || size <= 0)
		return false;
	if (!src)
		src = "";
	const int n = Z_strnlen(src, size);
	// A length equal to size means there is no room for the terminator. With size 4, "abcd" is
	// copied as "abc" and the result is false.
	const bool fits = n < size;
	const int copy = fits ? n : size - 1;
	// memmove allows source and destination to overlap.
	std::memmove(dst, src, std::size_t(copy));
	dst[copy] = 0;
	return fits;
}

// Cuts tokens inside the caller's buffer by overwriting the delimiter after them. The position is
// kept in *context, so later calls pass null text with the same context; without a context there
// is nothing to resume from.
char* Z_strtok(char* text, const char* delimiters, char** context)
{
	char* p = text ? text : (context ? *context : nullptr);
	if (!p || !delimiters)
		return nullptr;
	p += std::strspn(p, delimiters);
	if (!*p)
	{
		if (context)
			*context = p;
		return nullptr;
	}
	char* end = p + std::strcspn(p, delimiters);
	if (*end)
		*end++ = 0;
	if (context)
		*context = end;
	return p;
}

namespace
{
// Greedy match with one backtrack point: the last '*' seen. '?' matches one character when the caller allows it.
bool MatchWildcards(const char* p, const char* n, bool caseSensitive, bool questionMark)
{
	auto same = [caseSensitive](char a, char b) {
		return caseSensitive ? a == b : Z_ToLowerAscii(a) == Z_ToLowerAscii(b);
	};
	// These hold the pattern position after the last star and the name position where that star's
	// match currently ends.
	const char* starP = nullptr;
	const char* starN = nullptr;
	while (*n)
	{
		if (*p == '*')
		{
			starP = ++p;
			starN = n;
			if (!*p)
				return true; // a closing '*' takes whatever is left
		}
		else if ((questionMark && *p == '?') || (*p && same(*p, *n)))
		{
			++p;
			++n;
		}
		else if (starP)
		{
			// After a mismatch the star takes one more character and matching resumes behind it.
			// "*ab" on "aab" fails at the second a, moves on by one and then matches.
			p = starP;
			n = ++starN;
		}
		else
			return false;
	}
	// Stars left over once the name is used up match an empty text.
	while (*p == '*')
		++p;
	return *p == 0;
}
} // namespace

// Returns 0 for a match, like a comparison function; '?' is an ordinary character here.
int Z_CompareNameWithWildcards(const char* pattern, const char* name, bool caseSensitive)
{
	if (!pattern || !name)
		return 1;
	return MatchWildcards(pattern, name, caseSensitive, false) ? 0 : 1;
}

bool Z_MatchFindPattern(const char* pattern, const char* name)
{
	return pattern && name && MatchWildcards(pattern, name, false, true);
}

void Z_qsort_s(void* base, std::size_t count, std::size_t size, ZSortCompareFunc_t compare, void* context)
{
	if (!base || count < 2 || size == 0 || !compare)
		return;
	unsigned char* a = static_cast<unsigned char*>(base);
	unsigned char* tmp = static_cast<unsigned char*>(g_pMemAlloc->Alloc(count * size));
	// Bottom-up merge sort; taking from the left run on ties keeps it stable.
	unsigned char* src = a;
	unsigned char* dst = tmp;
	// Merges runs of 1, 2, 4 and so on from src into dst, swapping the two after every pass. The
	// last run of a pass may be short or have no partner, hence the clamping to count.
	for (std::size_t width = 1; width < count; width *= 2)
	{
		for (std::size_t lo = 0; lo < count; lo += 2 * width)
		{
			const std::size_t mid = lo + width < count ? lo + width : count;
			const std::size_t hi = lo + 2 * width < count ? lo + 2 * width : count;
			std::size_t i = lo, j = mid, k = lo;
			while (i < mid && j < hi)
			{
				if (compare(context, src + j * size, src + i * size) < 0)
					std::memcpy(dst + (k++) * size, src + (j++) * size, size);
				else
					std::memcpy(dst + (k++) * size, src + (i++) * size, size);
			}
			if (i < mid)
				std::memcpy(dst + k * size, src + i * size, (mid - i) * size), k += mid - i;
			if (j < hi)
				std::memcpy(dst + k * size, src + j * size, (hi - j) * size);
		}
		unsigned char* t = src;
		src = dst;
		dst = t;
	}
	// After an odd number of passes the sorted data sits in the scratch buffer. Two elements need
	// one pass and this copy; three need two passes and no copy.
	if (src != a)
		std::memcpy(a, src, count * size);
	g_pMemAlloc->Free(tmp);
}
