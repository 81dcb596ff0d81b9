#pragma once
// Tests of eight bytes of a name at a time, for the listing's scans of names and paths.
#include <plinth0/platform.h>

#include <cstring>

namespace bytewords
{
constexpr uint64 kEveryByte = 0x0101010101010101ull;
constexpr uint64 kHighBits = 0x8080808080808080ull;

// Non-zero when some byte of word is below limit (at most 0x80): the lowest such byte takes no borrow from below, so
// its high bit comes out set, and a byte of 0x80 or more never sets it.
inline uint64 AnyByteBelow(uint64 word, uint64 limit) { return (word - kEveryByte * limit) & ~word & kHighBits; }
inline uint64 AnyByteIs(uint64 word, uint64 value) { return AnyByteBelow(word ^ (kEveryByte * value), 1); }

// Each byte of word equal to value marked by its high bit, every other byte clear: exact for every byte, as no sum
// carries across bytes.
inline uint64 BytesEqual(uint64 word, uint64 value)
{
	const uint64 x = word ^ (kEveryByte * value);
	return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// Hands scan every byte of name[0, length) in words, for tests that ask only whether some byte is one they look for:
// whole words, then the last eight bytes for what is left (a byte looked at twice does not change the answer); a
// name shorter than a word is padded with 'a', which no such test looks for.
template <typename Scan>
inline void ScanWordsOf(const char* name, size_t length, Scan&& scan)
{
	uint64 word;
	if (length < sizeof(uint64))
	{
		word = kEveryByte * 'a';
		memcpy(&word, name, length);
		scan(word);
		return;
	}
	size_t i = 0;
	for (; i + sizeof(uint64) <= length; i += sizeof(uint64))
	{
		memcpy(&word, name + i, sizeof(word));
		scan(word);
	}
	if (i < length)
	{
		memcpy(&word, name + length - sizeof(uint64), sizeof(word));
		scan(word);
	}
}

// to[0, n) = from[0, n) for the few bytes of a name or a line's head, in words in line rather than by a call: the last
// word of each stretch overlaps the one before it, so no byte outside either range is read or written.
inline void CopyShortBytes(char* to, const char* from, size_t n)
{
	if (n >= 16)
	{
		size_t k = 0;
		for (; k + 16 <= n; k += 16)
			memcpy(to + k, from + k, 16);
		if (k < n)
			memcpy(to + n - 16, from + n - 16, 16);
	}
	else if (n >= 8)
	{
		memcpy(to, from, 8);
		memcpy(to + n - 8, from + n - 8, 8);
	}
	else if (n >= 4)
	{
		memcpy(to, from, 4);
		memcpy(to + n - 4, from + n - 4, 4);
	}
	else
	{
		for (size_t k = 0; k < n; ++k)
			to[k] = from[k];
	}
}

// Non-zero when a byte of word may start a display control (below 0x20, 0x7F, or the lead byte 0xC2); the full
// check decides.
inline uint64 MayStartControl(uint64 word)
{
	return AnyByteBelow(word, 0x20) | AnyByteIs(word, 0x7F) | AnyByteIs(word, 0xC2);
}
} // namespace bytewords

// What a listing asks of a file name, found in one pass eight bytes at a time: whether it holds a separator ('\\' or
// '/'), and whether it holds a byte a display control could start with (when not, NeedsDisplayEscapes is false).
// Inline: a listing asks it of every line's name, and a name is a word or two.
struct ShownNameScan_t
{
	bool m_bSeparator;
	bool m_bMayNeedEscapes;
};

inline ShownNameScan_t ScanShownName(const char* name, size_t length)
{
	uint64 separators = 0;
	uint64 controlStart = 0;
	bytewords::ScanWordsOf(name, length, [&](uint64 word) {
		// Whether any byte is one, not which: the cheaper test serves.
		separators |= bytewords::AnyByteIs(word, '\\') | bytewords::AnyByteIs(word, '/');
		controlStart |= bytewords::MayStartControl(word);
	});
	return {separators != 0, controlStart != 0};
}

// The same where the name is known to hold no separator: only whether a display control could start in it.
inline bool MayNeedShownEscapes(const char* name, size_t length)
{
	uint64 controlStart = 0;
	bytewords::ScanWordsOf(name, length, [&](uint64 word) { controlStart |= bytewords::MayStartControl(word); });
	return controlStart != 0;
}
