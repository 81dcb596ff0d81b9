// The KeyValues text reader: one pass over the bytes with an explicit stack of open blocks, so no input can
// exhaust the call stack; tokens point into the text unless escapes had to be decoded.
#include <plinth0/keyvalues.h>

#include "keyvalues_text.h"

#include <plinth0/logging.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Character classes of the tokenizer, one table look-up per byte.
enum : uint8
{
	CHAR_BLANK = 1,     // space, tab, CR, VT, FF, NUL
	CHAR_NEWLINE = 2,   // counts lines
	CHAR_BREAK = 4,     // ends a bare token: quote or brace (a comment is checked apart)
	CHAR_SLASH = 8,     // may start a comment
};

struct CharClasses
{
	uint8 m_Class[256] = {};
	constexpr CharClasses()
	{
		for (unsigned char c : {' ', '\t', '\r', '\v', '\f', '\0'})
			m_Class[c] = CHAR_BLANK;
		m_Class[static_cast<unsigned char>('\n')] = CHAR_NEWLINE;
		for (unsigned char c : {'"', '{', '}'})
			m_Class[c] = CHAR_BREAK;
		m_Class[static_cast<unsigned char>('/')] = CHAR_SLASH;
	}
	uint8 operator[](char c) const { return m_Class[static_cast<unsigned char>(c)]; }
};
constexpr CharClasses s_CharClass;

bool IsBlank(char c)
{
	return s_CharClass[c] == CHAR_BLANK;
}

// Symbols the old content was authored against answer true when the caller gives no callback.
bool DefaultSymbolAnswer(const char* symbol)
{
	static const char* const trueSymbols[] = {"$WINDOWS", "$WIN", "$WIN32", "$PC"};
	for (const char* candidate : trueSymbols)
	{
		if (KeyValuesText::NamesMatch(candidate, symbol, std::strlen(symbol)))
			return true;
	}
	return false;
}
} // namespace

class CKeyValuesReader
{
public:
	CKeyValuesReader(const char* resourceName, const char* text, std::size_t length, GetSymbolProc_t evaluateSymbol,
	                 bool escapes)
	    : m_pszResourceName(resourceName ? resourceName : ""), m_p(text), m_pEnd(text + length),
	      m_pfnEvaluateSymbol(evaluateSymbol), m_bEscapes(escapes)
	{
		if (length >= 3 && static_cast<uint8>(text[0]) == 0xEF && static_cast<uint8>(text[1]) == 0xBB &&
		    static_cast<uint8>(text[2]) == 0xBF)
			m_p += 3;
	}

	bool Read(KeyValues* root);

private:
	enum TokenKind
	{
		TOKEN_END,
		TOKEN_TEXT,
		TOKEN_OPEN,
		TOKEN_CLOSE,
	};

	struct Token
	{
		TokenKind m_Kind = TOKEN_END;
		const char* m_pText = nullptr;
		std::size_t m_nLength = 0;
		int m_nLine = 0;
	};

	struct Frame
	{
		KeyValues* m_pNode;    // the block being filled; null for the top level
		KeyValues* m_pTail;    // its last sub-key, for appending in constant time
		KeyValues* m_pDropped; // set when the block's condition was false: freed when it closes
	};

	// Most calls stand at a token already (between a key and its value, or after a value): they return at once.
	void SkipWhiteSpace()
	{
		if (m_p < m_pEnd && !(s_CharClass[*m_p] & (CHAR_BLANK | CHAR_NEWLINE | CHAR_SLASH)))
			return;
		SkipWhiteSpaceSlow();
	}
	void SkipWhiteSpaceSlow();
	bool ReadToken(int slot, Token& token);
	bool ReadQuoted(int slot, Token& token);
	bool ReadQuotedPlain(Token& token);
	bool ReadBracketValue(Token& token);
	bool StartsCondition() const;
	bool ReadCondition(bool& result);
	bool Fail(int line, const char* fmt, ...) PLINTH0_PRINTF(3, 4);

	const char* m_pszResourceName;
	const char* m_p;
	const char* m_pEnd;
	int m_nLine = 1;
	GetSymbolProc_t m_pfnEvaluateSymbol;
	bool m_bEscapes;
	std::string m_Decoded[2]; // decoded text of the key (0) and value (1) tokens when escapes were present
	std::string m_Symbol;
};

bool CKeyValuesReader::Fail(int line, const char* fmt, ...)
{
	char reason[256];
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(reason, sizeof(reason), fmt, args);
	va_end(args);
	// The resource is usually a file; its name is shown as a path a user can paste, with '/' separators.
	std::string shownName(m_pszResourceName ? m_pszResourceName : "");
	std::replace(shownName.begin(), shownName.end(), '\\', '/');
	Warning("%s(%d): %s\n", shownName.c_str(), line, reason);
	return false;
}

void CKeyValuesReader::SkipWhiteSpaceSlow()
{
	const char* p = m_p;
	int line = m_nLine;
	while (p < m_pEnd)
	{
		// Indentation and the blanks between key and value: one branch per byte, lines counted without one.
		uint8 cls = s_CharClass[*p];
		while (cls & (CHAR_BLANK | CHAR_NEWLINE))
		{
			line += cls >> 1;
			if (++p == m_pEnd)
				break;
			cls = s_CharClass[*p];
		}
		if (p == m_pEnd)
			break;
		if (cls == CHAR_SLASH && p + 1 < m_pEnd && p[1] == '/')
		{
			const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(m_pEnd - p));
			p = newline ? static_cast<const char*>(newline) : m_pEnd;
		}
		else
		{
			break;
		}
	}
	m_nLine = line;
	m_p = p;
}

// Bytes of a word equal to the byte repeated in pattern: the lowest flagged byte is exact (higher flags may be
// false after a match, which the callers never look at).
static uint64 MatchingBytes(uint64 word, uint64 pattern)
{
	constexpr uint64 ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
	const uint64 x = word ^ pattern;
	return (x - ONES) & ~x & HIGHS;
}

// Without escapes a quoted text ends at the next quote. One pass finds it and counts the lines on the way, eight
// bytes at a time (the words are read as little-endian, so the lowest flag is the first byte).
bool CKeyValuesReader::ReadQuotedPlain(Token& token)
{
	static_assert(std::endian::native == std::endian::little, "word scan reads bytes in little-endian order");
	constexpr uint64 QUOTES = 0x0101010101010101ull * '"', NEWLINES = 0x0101010101010101ull * '\n';
	const int startLine = m_nLine;
	const char* start = ++m_p;
	const char* p = start;
	int line = m_nLine;
	for (;;)
	{
		bool quote = false, found = false;
		while (m_pEnd - p >= 8)
		{
			uint64 word;
			std::memcpy(&word, p, 8);
			const uint64 quotes = MatchingBytes(word, QUOTES);
			const uint64 flags = quotes | MatchingBytes(word, NEWLINES);
			if (flags)
			{
				// The first flagged byte and whether it is the quote, without reading the byte again.
				p += std::countr_zero(flags) >> 3;
				quote = (quotes & (flags & (~flags + 1))) != 0;
				found = true;
				break;
			}
			p += 8;
		}
		if (!found)
		{
			while (p < m_pEnd && *p != '"' && *p != '\n')
				++p;
			if (p == m_pEnd)
				return Fail(startLine, "end of text inside a quoted string");
			quote = *p == '"';
		}
		if (quote)
			break;
		++line;
		++p;
	}
	m_nLine = line;
	token.m_pText = start;
	token.m_nLength = static_cast<std::size_t>(p - start);
	m_p = p + 1;
	return true;
}

bool CKeyValuesReader::ReadQuoted(int slot, Token& token)
{
	if (!m_bEscapes)
		return ReadQuotedPlain(token);
	const int startLine = m_nLine;
	const char* start = ++m_p;
	const char* p = start;
	// With escapes, the text is copied out only once an escape that changes it turns up.
	std::string& decoded = m_Decoded[slot];
	bool decoding = false;
	while (p < m_pEnd && *p != '"')
	{
		char c = *p;
		if (c == '\\' && p + 1 < m_pEnd)
		{
			const char next = p[1];
			char replacement = 0;
			switch (next)
			{
			case 'n':
				replacement = '\n';
				break;
			case 't':
				replacement = '\t';
				break;
			case '\\':
				replacement = '\\';
				break;
			case '"':
				replacement = '"';
				break;
			default:
				break;
			}
			if (replacement)
			{
				if (!decoding)
				{
					decoded.assign(start, p);
					decoding = true;
				}
				decoded.push_back(replacement);
				p += 2;
				continue;
			}
		}
		if (c == '\n')
			++m_nLine;
		if (decoding)
			decoded.push_back(c);
		++p;
	}
	if (p >= m_pEnd)
		return Fail(startLine, "end of text inside a quoted string");
	if (decoding)
	{
		token.m_pText = decoded.data();
		token.m_nLength = decoded.size();
	}
	else
	{
		token.m_pText = start;
		token.m_nLength = static_cast<std::size_t>(p - start);
	}
	m_p = p + 1;
	return true;
}

bool CKeyValuesReader::ReadToken(int slot, Token& token)
{
	SkipWhiteSpace();
	token.m_nLine = m_nLine;
	token.m_pText = nullptr;
	token.m_nLength = 0;
	if (m_p >= m_pEnd)
	{
		token.m_Kind = TOKEN_END;
		return true;
	}
	const char c = *m_p;
	if (c == '{' || c == '}')
	{
		token.m_Kind = c == '{' ? TOKEN_OPEN : TOKEN_CLOSE;
		++m_p;
		return true;
	}
	token.m_Kind = TOKEN_TEXT;
	if (c == '"')
		return ReadQuoted(slot, token);

	// A bare token runs to white space, a quote, a brace or a comment.
	const char* start = m_p;
	const char* p = m_p;
	while (p < m_pEnd)
	{
		const uint8 cls = s_CharClass[*p];
		if (cls && (cls != CHAR_SLASH || (p + 1 < m_pEnd && p[1] == '/')))
			break;
		++p;
	}
	token.m_pText = start;
	token.m_nLength = static_cast<std::size_t>(p - start);
	m_p = p;
	return true;
}

// A bare value written in brackets, "[1 0 0]", runs to its closing bracket, which it includes.
bool CKeyValuesReader::ReadBracketValue(Token& token)
{
	const int startLine = m_nLine;
	const char* start = m_p;
	const void* close = std::memchr(start, ']', static_cast<std::size_t>(m_pEnd - start));
	if (!close)
		return Fail(startLine, "end of text inside a '[' value");
	const char* end = static_cast<const char*>(close) + 1;
	// A value is kept as text up to its first NUL: a bracketed one would be cut before its closing ']' and could
	// not be written back as it reads (its quotes with it), so a damaged file says so instead.
	if (std::memchr(start, '\0', static_cast<std::size_t>(end - start)))
		return Fail(startLine, "NUL byte inside a '[' value");
	for (const char* p = start; p < end; ++p)
	{
		if (*p == '\n')
			++m_nLine;
	}
	token.m_Kind = TOKEN_TEXT;
	token.m_pText = start;
	token.m_nLength = static_cast<std::size_t>(end - start);
	token.m_nLine = startLine;
	m_p = end;
	return true;
}

// At a '[': a condition when its first non-blank character is '$' or '!'.
bool CKeyValuesReader::StartsCondition() const
{
	if (m_p >= m_pEnd || *m_p != '[')
		return false;
	const char* p = m_p + 1;
	while (p < m_pEnd && (IsBlank(*p) || *p == '\n'))
		++p;
	return p < m_pEnd && (*p == '$' || *p == '!');
}

// [ term && term || term ... ] where a term is $NAME or !$NAME; && binds tighter than ||. Every symbol is
// evaluated, so the callback sees each one in file order.
bool CKeyValuesReader::ReadCondition(bool& result)
{
	const int startLine = m_nLine;
	++m_p; // '['
	bool anyGroupTrue = false;
	bool groupTrue = true;
	bool expectTerm = true;
	for (;;)
	{
		while (m_p < m_pEnd && (IsBlank(*m_p) || *m_p == '\n'))
		{
			if (*m_p == '\n')
				++m_nLine;
			++m_p;
		}
		if (m_p >= m_pEnd)
			return Fail(startLine, "end of text inside a condition");
		const char c = *m_p;
		if (c == ']')
		{
			if (expectTerm)
				return Fail(m_nLine, "condition ends without a term");
			++m_p;
			break;
		}
		if ((c == '&' || c == '|') && m_p + 1 < m_pEnd && m_p[1] == c)
		{
			if (expectTerm)
				return Fail(m_nLine, "'%c%c' without a term before it", c, c);
			if (c == '|')
			{
				anyGroupTrue = anyGroupTrue || groupTrue;
				groupTrue = true;
			}
			expectTerm = true;
			m_p += 2;
			continue;
		}
		if (!expectTerm)
			return Fail(m_nLine, "expected '&&', '||' or ']' in a condition");
		bool negate = false;
		if (c == '!')
		{
			negate = true;
			++m_p;
			while (m_p < m_pEnd && IsBlank(*m_p))
				++m_p;
		}
		if (m_p >= m_pEnd || *m_p != '$')
			return Fail(m_nLine, "a condition term must be $NAME or !$NAME");
		const char* name = m_p;
		while (m_p < m_pEnd)
		{
			const char b = *m_p;
			if (b == '\n' || IsBlank(b) || b == ']' || b == '&' || b == '|' || b == '!' || b == '[' || b == '"' ||
			    b == '{' || b == '}')
				break;
			++m_p;
		}
		m_Symbol.assign(name, m_p);
		const bool answer =
		    m_pfnEvaluateSymbol ? m_pfnEvaluateSymbol(m_Symbol.c_str()) : DefaultSymbolAnswer(m_Symbol.c_str());
		groupTrue = groupTrue && (negate ? !answer : answer);
		expectTerm = false;
	}
	result = anyGroupTrue || groupTrue;
	return true;
}

bool CKeyValuesReader::Read(KeyValues* root)
{
	std::vector<Frame> frames;
	frames.reserve(16);
	frames.push_back({nullptr, nullptr, nullptr});
	bool rootUsed = false;
	bool anyPair = false;
	bool ok = true;

	auto attach = [&frames](KeyValues* key)
	{
		Frame& frame = frames.back();
		if (frame.m_pTail)
			frame.m_pTail->m_pPeer = key;
		else if (frame.m_pNode)
			frame.m_pNode->m_pSub = key;
		frame.m_pTail = key;
	};
	// The first kept top-level pair is the root itself; later ones become its siblings.
	auto newKey = [&](const Token& name) -> KeyValues*
	{
		KeyValues* key;
		if (frames.size() == 1 && !rootUsed)
		{
			key = root;
			rootUsed = true;
		}
		else
		{
			key = new KeyValues();
			key->m_bHasEscapeSequences = m_bEscapes;
		}
		key->AssignName(name.m_pText, name.m_nLength);
		return key;
	};

	Token key;
	Token value;
	while (ok)
	{
		if (!ReadToken(0, key))
		{
			ok = false;
			break;
		}
		if (key.m_Kind == TOKEN_END)
		{
			if (frames.size() > 1)
				ok = Fail(m_nLine, "end of text inside a block (missing '}')");
			else if (!anyPair)
				ok = Fail(m_nLine, "no key in the text");
			break;
		}
		if (key.m_Kind == TOKEN_CLOSE)
		{
			if (frames.size() == 1)
			{
				ok = Fail(key.m_nLine, "'}' without a matching '{'");
				break;
			}
			delete frames.back().m_pDropped;
			frames.pop_back();
			continue;
		}
		if (key.m_Kind == TOKEN_OPEN)
		{
			ok = Fail(key.m_nLine, "'{' without a key");
			break;
		}
		anyPair = true;

		SkipWhiteSpace();
		bool condition = true;
		bool isBlock = false;
		if (StartsCondition())
		{
			if (!ReadCondition(condition))
			{
				ok = false;
				break;
			}
			SkipWhiteSpace();
			if (m_p >= m_pEnd || *m_p != '{')
			{
				ok = Fail(m_nLine, "expected '{' after the condition of key \"%.64s\"",
				          std::string(key.m_pText, key.m_nLength).c_str());
				break;
			}
			++m_p;
			isBlock = true;
		}
		else if (m_p < m_pEnd && *m_p == '{')
		{
			++m_p;
			isBlock = true;
		}
		else if (m_p < m_pEnd && *m_p == '[')
		{
			if (!ReadBracketValue(value))
			{
				ok = false;
				break;
			}
		}
		else
		{
			if (!ReadToken(1, value))
			{
				ok = false;
				break;
			}
			if (value.m_Kind != TOKEN_TEXT)
			{
				ok = Fail(key.m_nLine, "key \"%.64s\" has no value", std::string(key.m_pText, key.m_nLength).c_str());
				break;
			}
		}

		if (isBlock)
		{
			if (frames.size() > static_cast<std::size_t>(KeyValues::MAX_NESTING_DEPTH))
			{
				ok = Fail(m_nLine, "blocks nested deeper than %d levels", KeyValues::MAX_NESTING_DEPTH);
				break;
			}
			if (condition)
			{
				KeyValues* block = newKey(key);
				attach(block);
				frames.push_back({block, nullptr, nullptr});
			}
			else
			{
				KeyValues* dropped = new KeyValues();
				frames.push_back({dropped, nullptr, dropped});
			}
			continue;
		}

		SkipWhiteSpace();
		if (StartsCondition() && !ReadCondition(condition))
		{
			ok = false;
			break;
		}
		if (!condition)
			continue;
		KeyValues* pair;
		if (frames.size() == 1 && !rootUsed)
		{
			pair = root;
			rootUsed = true;
			pair->AssignNameAndValue(key.m_pText, key.m_nLength, value.m_pText, value.m_nLength);
		}
		else
		{
			pair = new KeyValues();
			pair->m_bHasEscapeSequences = m_bEscapes;
			pair->AssignFreshNameAndValue(key.m_pText, key.m_nLength, value.m_pText, value.m_nLength);
		}
		attach(pair);
	}

	if (!ok)
	{
		for (Frame& frame : frames)
			delete frame.m_pDropped;
		return false;
	}
	return true;
}

bool KeyValues::LoadFromText(const char* resourceName, const char* text, int length, GetSymbolProc_t evaluateSymbol)
{
	const std::string originalName(m_pszName);
	ResetForLoad();
	if (!text || length < 0)
	{
		Warning("%s(%d): %s\n", resourceName ? resourceName : "", 0, "no text to read");
		return false;
	}
	CKeyValuesReader reader(resourceName, text, static_cast<std::size_t>(length), evaluateSymbol,
	                        m_bHasEscapeSequences);
	if (reader.Read(this))
		return true;
	// Nothing half-built is kept.
	ResetForLoad();
	AssignName(originalName.data(), originalName.size());
	return false;
}

bool KeyValues::LoadFromBuffer(const char* resourceName, const char* text, IBaseFileSystem*, const char*,
                               GetSymbolProc_t evaluateSymbol)
{
	const std::size_t length = text ? std::strlen(text) : 0;
	if (length > 0x7FFFFFFF)
	{
		ResetForLoad();
		Warning("%s(%d): %s\n", resourceName ? resourceName : "", 0, "text larger than 2 GiB");
		return false;
	}
	return LoadFromText(resourceName, text, static_cast<int>(length), evaluateSymbol);
}
