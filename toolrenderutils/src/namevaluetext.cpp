// Integer lists as text, number lists from text, qualified-name splitting and unique names.
#include <toolrenderutils/namevaluetext.h>

#include <keyvalues3/texttokenizer.h>
#include <plinth0/hashes.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlhashmap.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The tokenizer's name for a text that has none, in its messages.
constexpr const char* kTextName = "(None)";

bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

char LowerAscii(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

struct CaseBlindHash_t
{
	// Must give equal hashes to names that CaseBlindEqual_t calls equal, or the table would miss
	// names differing only in case.
	uint32 operator()(const char* name) const { return HashFnv1a32(name, int(std::strlen(name)), true); }
};
struct CaseBlindEqual_t
{
	bool operator()(const char* a, const char* b) const
	{
		for (; *a && LowerAscii(*a) == LowerAscii(*b); ++a, ++b)
		{
		}
		// The loop stops at the first difference or at the end of a, so this is true only if both
		// ended together: "Rock" and "rock1" stop at the terminator against '1'.
		return LowerAscii(*a) == LowerAscii(*b);
	}
};

// The decimal text one above digits (which hold no leading zeros).
void IncrementDecimalText(std::string& digits)
{
	// Working on text avoids any integer limit: "199" turns its nines to zeros and raises the 1,
	// giving "200", while "99" runs out of digits and gets a leading 1, giving "100".
	int i = int(digits.size()) - 1;
	while (i >= 0 && digits[size_t(i)] == '9')
		digits[size_t(i--)] = '0';
	if (i < 0)
		digits.insert(digits.begin(), '1');
	else
		++digits[size_t(i)];
}
} // namespace

void AppendIntListText(const CUtlVector<int>& values, CUtlString& text)
{
	for (int i = 0; i < values.Count(); ++i)
	{
		// Enough for the longest case, a space, a minus sign, ten digits and the terminator.
		char number[16];
		std::snprintf(number, sizeof(number), i == 0 ? "%i" : " %i", values[i]);
		text.Append(number);
	}
}

void ParseFloatList(const char* text, float* values, int maxCount)
{
	if (!text || !values)
		return;
	CTextTokenizer tokenizer(text, kTextName);
	TextToken token;
	for (int i = 0; i < maxCount && tokenizer.NextToken(&token); ++i)
	{
		bool ok = false;
		const char* tokenText = token.GetText();
		const float value = Z_StringToFloat32(tokenText ? tokenText : "", 0.0f, &ok);
		// A token that is not a number still uses up its position but leaves the caller's value
		// there, so defaults can be filled in beforehand. Positions past the last token are also
		// left alone.
		if (ok)
			values[i] = value;
	}
}

void ParseIntList(const char* text, CUtlVector<int>& out)
{
	if (!text)
		return;
	CTextTokenizer tokenizer(text, kTextName);
	TextToken token;
	while (tokenizer.NextToken(&token))
	{
		const char* tokenText = token.GetText();
		// Values are added after what out already holds, with 0 as the fallback for text that does
		// not parse.
		out.AddToTail(Z_StringToInt32(tokenText ? tokenText : "", 0));
	}
}

bool SplitAtFirst(const char* text, const char* separator, CUtlString& left, CUtlString& right)
{
	if (!text || !separator || !*separator)
		return false;
	const char* found = std::strstr(text, separator);
	if (!found)
		return false;
	left.Set(text, int(found - text));
	right.Set(found + 1);
	return true;
}

// Returns base if no existing name equals it, ignoring case; otherwise replaces or adds a trailing
// number until the name is free. "rock" leads to "rock1" and "rock7" to "rock8". out becomes empty
// if every try is taken.
void MakeUniqueName(const char* base, const CUtlVector<const char*>& existing, CUtlString& out, int maxLength)
{
	const char* name = base ? base : "";
	if (existing.Count() == 0)
	{
		out.Set(name);
		return;
	}
	CUtlHashMap<const char*, int, CaseBlindHash_t, CaseBlindEqual_t> taken(existing.Count() * 2);
	for (const char* existingName : existing)
		taken.Insert(existingName ? existingName : "", 0);
	if (!taken.HasElement(name))
	{
		out.Set(name);
		return;
	}

	std::string stem(name);
	std::string number("1");
	if (std::strcmp(name, "0") != 0)
	{
		size_t digits = stem.size();
		while (digits > 0 && IsDigit(stem[digits - 1]))
			--digits;
		// Leading zeros stay in the stem, so that the number has none: "rock09" splits into
		// "rock0" and 9, and the first try is "rock010".
		while (digits < stem.size() && stem[digits] == '0')
			++digits;
		if (digits < stem.size())
		{
			number = stem.substr(digits);
			IncrementDecimalText(number);
			stem.resize(digits);
		}
	}
	else
	{
		stem.clear();
	}

	for (int i = 0; i <= existing.Count(); ++i, IncrementDecimalText(number))
	{
		std::string candidate = stem;
		if (maxLength >= 1)
		{
			// maxLength includes the terminator, and the stem is shortened rather than the number:
			// with 8 and "12", five stem characters remain.
			const long room = long(maxLength) - long(number.size()) - 1;
			candidate.resize(room > 0 ? std::min(candidate.size(), size_t(room)) : 0);
		}
		candidate += number;
		if (!taken.HasElement(candidate.c_str()))
		{
			out.Set(candidate.c_str());
			return;
		}
	}
	out.Set("");
}
