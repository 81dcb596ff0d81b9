/*
 * Moves localization text between UTF-16 and the UTF-8 that the converters edit. DetectTextForm
 * judges the form by the first two bytes, DecodeUtf16 builds the UTF-8 text, and EncodeUtf16 takes
 * that same form to restore byte order and mark. Both directions stop at the first malformed
 * character instead of replacing it, and the output string then holds only what was converted
 * before it.
 */
#include "localizationencoding.h"

#include <plinth0/bufferstring.h>

namespace textconv
{
namespace
{
bool IsHighSurrogate(unsigned unit)
{
	return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(unsigned unit)
{
	return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Does not check its input: the caller must pass no surrogate and nothing above 0x10FFFF. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(unsigned codePoint, std::string& out)
{
	if (codePoint < 0x80)
		out.push_back(char(codePoint));
	else if (codePoint < 0x800)
	{
		out.push_back(char(0xC0 | (codePoint >> 6)));
		out.push_back(char(0x80 | (codePoint & 0x3F)));
	}
	else if (codePoint < 0x10000)
	{
		out.push_back(char(0xE0 | (codePoint >> 12)));
		out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
		out.push_back(char(0x80 | (codePoint & 0x3F)));
	}
	else
	{
		out.push_back(char(0xF0 | (codePoint >> 18)));
		out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
		out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
		out.push_back(char(0x80 | (codePoint & 0x3F)));
	}
}

void AppendUnit(unsigned unit, bool bigEndian, std::string& out)
{
	const char high = char((unit >> 8) & 0xFF);
	const char low = char(unit & 0xFF);
	out.push_back(bigEndian ? high : low);
	out.push_back(bigEndian ? low : high);
}

// The code point of the UTF-8 sequence at text[at]; advances at. False for a byte that starts no sequence, a cut or
// overlong sequence, a surrogate or a value beyond U+10FFFF.
bool ReadUtf8(const unsigned char* text, int length, int& at, unsigned& codePoint)
{
	const unsigned lead = text[at];
	int extra = 0;
	// The smallest code point that needs this sequence length; C0 80 decodes to 0, below 0x80, and
	// is refused as overlong.
	unsigned minimum = 0;
	if (lead < 0x80)
	{
		codePoint = lead;
		++at;
		return true;
	}
	if ((lead & 0xE0) == 0xC0)
	{
		extra = 1;
		codePoint = lead & 0x1F;
		minimum = 0x80;
	}
	else if ((lead & 0xF0) == 0xE0)
	{
		extra = 2;
		codePoint = lead & 0x0F;
		minimum = 0x800;
	}
	else if ((lead & 0xF8) == 0xF0)
	{
		extra = 3;
		codePoint = lead & 0x07;
		minimum = 0x10000;
	}
	else
		return false;
	// at + extra is the index of the last byte, so a value equal to length is already outside the
	// text.
	if (at + extra >= length)
		return false;
	for (int i = 1; i <= extra; ++i)
	{
		const unsigned next = text[at + i];
		if ((next & 0xC0) != 0x80)
			return false;
		codePoint = (codePoint << 6) | (next & 0x3F);
	}
	if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
		return false;
	at += extra + 1;
	return true;
}
} // namespace

TextForm_t DetectTextForm(const unsigned char* bytes, int size)
{
	TextForm_t form;
	if (size < 2)
		return form;
	// Without a mark the guess needs a first character with one zero byte: a quote stored as 22 00
	// is little endian, as 00 22 big endian. Two nonzero bytes that are no mark leave the form at
	// Utf8.
	if (bytes[0] == 0xFF && bytes[1] == 0xFE)
		form = {TextEncoding_t::Utf16LittleEndian, true};
	else if (bytes[0] == 0xFE && bytes[1] == 0xFF)
		form = {TextEncoding_t::Utf16BigEndian, true};
	else if (bytes[0] != 0 && bytes[1] == 0)
		form = {TextEncoding_t::Utf16LittleEndian, false};
	else if (bytes[0] == 0 && bytes[1] != 0)
		form = {TextEncoding_t::Utf16BigEndian, false};
	return form;
}

bool DecodeUtf16(const unsigned char* bytes, int size, const TextForm_t& form, std::string& utf8, CBufferString& error)
{
	utf8.clear();
	const int begin = form.m_bByteOrderMark ? 2 : 0;
	// An even count also keeps unitAt, which reads two bytes, inside the buffer.
	if ((size - begin) % 2 != 0)
	{
		error.Format("its %d bytes end inside a character, so the file is cut short", size);
		return false;
	}
	// Every other encoding is read as little endian, Utf8 included, so the caller must rule that
	// out first.
	const bool bigEndian = form.m_eEncoding == TextEncoding_t::Utf16BigEndian;
	const auto unitAt = [&](int at)
	{ return bigEndian ? (unsigned(bytes[at]) << 8) | bytes[at + 1] : (unsigned(bytes[at + 1]) << 8) | bytes[at]; };
	utf8.reserve(size_t(size - begin) / 2);
	for (int at = begin; at < size; at += 2)
	{
		const unsigned unit = unitAt(at);
		if (IsHighSurrogate(unit) && at + 2 < size && IsLowSurrogate(unitAt(at + 2)))
		{
			const unsigned low = unitAt(at + 2);
			// Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
			AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), utf8);
			at += 2;
			continue;
		}
		if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
		{
			error.Format("the character at byte %d is half of a pair without the other half", at);
			return false;
		}
		AppendUtf8(unit, utf8);
	}
	return true;
}

bool EncodeUtf16(const char* utf8, int length, const TextForm_t& form, std::string& bytes, CBufferString& error)
{
	bytes.clear();
	const bool bigEndian = form.m_eEncoding == TextEncoding_t::Utf16BigEndian;
	// Enough for any input, since no UTF-8 byte yields more than two UTF-16 bytes; the extra 2 are
	// for the mark.
	bytes.reserve(size_t(length) * 2 + 2);
	if (form.m_bByteOrderMark)
		AppendUnit(0xFEFF, bigEndian, bytes);
	const auto* text = reinterpret_cast<const unsigned char*>(utf8);
	for (int at = 0; at < length;)
	{
		const int start = at;
		unsigned codePoint = 0;
		if (!ReadUtf8(text, length, at, codePoint))
		{
			error.Format("byte %d of the converted text is not UTF-8", start);
			return false;
		}
		if (codePoint >= 0x10000)
		{
			// Leaves 20 bits to share between the halves: 0x1F600 becomes 0xF600, then D83D and
			// DE00.
			codePoint -= 0x10000;
			AppendUnit(0xD800 + (codePoint >> 10), bigEndian, bytes);
			AppendUnit(0xDC00 + (codePoint & 0x3FF), bigEndian, bytes);
		}
		else
			AppendUnit(codePoint, bigEndian, bytes);
	}
	return true;
}
} // namespace textconv
