#include "localizationtext.h"

#include <plinth0/strtools_text.h>

namespace textconv
{
namespace
{
constexpr int MAX_DEPTH = 512;

// The KeyValues reader's blanks, a zero byte among them, and the line end.
bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

bool IsCommandChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
	       c == '-';
}

enum class Token_t
{
	End,
	String,
	Open,
	Close,
	Condition,
	Error,
};

class CScanner
{
public:
	CScanner(const char* text, int length) : m_pText(text), m_nLength(length) {}

	// The next token; strings and conditions report their span (strings without quotes). What a '[' starts depends
	// on where the reader stands, as for the KeyValues reader: after a key or a value, a condition when its first
	// non-blank character is '$' or '!'; after a key, otherwise a bracketed value up to its ']'; before a key, a
	// word like any other.
	Token_t Next(TextSpan_t& span, bool afterKey, bool afterValue)
	{
		SkipSpaceAndComments();
		if (m_nAt >= m_nLength)
			return Token_t::End;
		const char c = m_pText[m_nAt];
		if (c == '{' || c == '}')
		{
			span = {m_nAt, m_nAt + 1};
			++m_nAt;
			return c == '{' ? Token_t::Open : Token_t::Close;
		}
		if (c == '"')
		{
			const int begin = ++m_nAt;
			while (m_nAt < m_nLength && m_pText[m_nAt] != '"')
			{
				// Escape sequences are on: a backslash always takes the next character with it.
				m_nAt += (m_pText[m_nAt] == '\\' && m_nAt + 1 < m_nLength) ? 2 : 1;
			}
			if (m_nAt >= m_nLength)
			{
				m_nErrorAt = begin - 1;
				return Token_t::Error;
			}
			span = {begin, m_nAt, true};
			++m_nAt;
			return Token_t::String;
		}
		if (c == '[' && (afterKey || afterValue))
		{
			const bool condition = StartsCondition();
			if (condition || afterKey)
			{
				const int begin = m_nAt;
				while (m_nAt < m_nLength && m_pText[m_nAt] != ']')
					++m_nAt;
				if (m_nAt >= m_nLength)
				{
					m_nErrorAt = begin;
					return Token_t::Error;
				}
				++m_nAt;
				span = {begin, m_nAt, false};
				return condition ? Token_t::Condition : Token_t::String;
			}
		}
		// A bare word also ends where a comment starts.
		const int begin = m_nAt;
		while (m_nAt < m_nLength && !IsSpace(m_pText[m_nAt]) && m_pText[m_nAt] != '"' && m_pText[m_nAt] != '{' &&
		       m_pText[m_nAt] != '}' && !(m_pText[m_nAt] == '/' && m_nAt + 1 < m_nLength && m_pText[m_nAt + 1] == '/'))
			++m_nAt;
		span = {begin, m_nAt, false};
		return Token_t::String;
	}

	int LineOf(int offset) const
	{
		int line = 1;
		for (int i = 0; i < offset && i < m_nLength; ++i)
			line += m_pText[i] == '\n';
		return line;
	}
	int ErrorAt() const { return m_nErrorAt; }

private:
	bool StartsCondition() const
	{
		int at = m_nAt + 1;
		while (at < m_nLength && IsSpace(m_pText[at]))
			++at;
		return at < m_nLength && (m_pText[at] == '$' || m_pText[at] == '!');
	}

	void SkipSpaceAndComments()
	{
		while (m_nAt < m_nLength)
		{
			if (IsSpace(m_pText[m_nAt]))
				++m_nAt;
			else if (m_pText[m_nAt] == '/' && m_nAt + 1 < m_nLength && m_pText[m_nAt + 1] == '/')
			{
				while (m_nAt < m_nLength && m_pText[m_nAt] != '\n')
					++m_nAt;
			}
			else
				break;
		}
	}

	const char* m_pText;
	int m_nLength;
	int m_nAt = 0;
	int m_nErrorAt = 0;
};

bool SpanEquals(const char* text, const TextSpan_t& span, const char* word)
{
	const int length = span.m_nEnd - span.m_nBegin;
	return Z_strnlen(word, length + 1) == length && Z_strnicmp_fast(text + span.m_nBegin, word, length) == 0;
}
} // namespace

bool ScanLocalizationText(const char* text, int length, LocalizationLayout_t& layout, CBufferString& error)
{
	layout.m_Values.Purge();
	layout.m_TokenNames.Purge();
	layout.m_nTokensClose = -1;

	// A UTF-8 byte-order mark is not part of the first key.
	int start = 0;
	if (length >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
	    static_cast<unsigned char>(text[2]) == 0xBF)
		start = 3;
	CScanner scanner(text + start, length - start);
	const char* body = text + start;

	enum
	{
		EXPECT_KEY,
		EXPECT_VALUE,
		AFTER_VALUE
	} state = EXPECT_KEY;
	int depth = 0;
	int tokensDepth = -1; // depth of the entries of the "Tokens" block while inside it
	bool tokensSeen = false;
	TextSpan_t key;
	TextSpan_t span;
	// The block named by key opens at brace.
	const auto openBlock = [&](const TextSpan_t& brace)
	{
		if (++depth > MAX_DEPTH)
		{
			error.Format("blocks nest deeper than %d (line %d)", MAX_DEPTH, scanner.LineOf(brace.m_nBegin));
			return false;
		}
		if (depth == 2 && !tokensSeen && SpanEquals(body, key, "Tokens"))
		{
			tokensSeen = true;
			tokensDepth = depth;
		}
		state = EXPECT_KEY;
		return true;
	};
	for (;;)
	{
		const Token_t token = scanner.Next(span, state == EXPECT_VALUE, state == AFTER_VALUE);
		switch (token)
		{
		case Token_t::End:
			if (depth != 0 || state == EXPECT_VALUE)
			{
				error.Format("the text ends inside a block or after a key without a value (line %d)",
				             scanner.LineOf(key.m_nBegin));
				return false;
			}
			return true;
		case Token_t::Error:
			error.Format(body[scanner.ErrorAt()] == '"' ? "a quoted string is not closed (line %d)"
			                                            : "a \"[\" is not closed by \"]\" (line %d)",
			             scanner.LineOf(scanner.ErrorAt()));
			return false;
		case Token_t::Open:
			if (state != EXPECT_VALUE)
			{
				error.Format("a block has no name (line %d)", scanner.LineOf(span.m_nBegin));
				return false;
			}
			if (!openBlock(span))
				return false;
			break;
		case Token_t::Close:
			if (state == EXPECT_VALUE || depth == 0)
			{
				error.Format(state == EXPECT_VALUE ? "a key has no value (line %d)"
				                                   : "a \"}\" closes no block (line %d)",
				             scanner.LineOf(span.m_nBegin));
				return false;
			}
			if (depth == tokensDepth)
			{
				layout.m_nTokensClose = start + span.m_nBegin;
				tokensDepth = -1;
			}
			--depth;
			state = EXPECT_KEY;
			break;
		case Token_t::Condition:
			if (state == AFTER_VALUE)
			{
				state = EXPECT_KEY;
				break;
			}
			// After a key, a condition belongs to the block that must follow it.
			if (scanner.Next(span, false, false) != Token_t::Open)
			{
				error.Format("a condition after a key is not followed by \"{\" (line %d)",
				             scanner.LineOf(key.m_nBegin));
				return false;
			}
			if (!openBlock(span))
				return false;
			break;
		case Token_t::String:
			if (state == EXPECT_VALUE)
			{
				layout.m_Values.AddToTail({start + span.m_nBegin, start + span.m_nEnd, span.m_bQuoted});
				if (depth == tokensDepth)
					layout.m_TokenNames.AddToTail({start + key.m_nBegin, start + key.m_nEnd});
				state = AFTER_VALUE;
			}
			else
			{
				key = span;
				state = EXPECT_VALUE;
			}
			break;
		}
	}
}

int RewriteKeyBindingPlaceholders(const char* value, int length, CBufferString& out)
{
	int rewritten = 0;
	int copiedTo = 0;
	for (int i = 0; i < length; ++i)
	{
		if (value[i] != '%')
			continue;
		int end = i + 1;
		while (end < length && IsCommandChar(value[end]))
			++end;
		if (end == i + 1 || end >= length || value[end] != '%')
			continue;
		out.Append(value + copiedTo, i - copiedTo);
		out.Append("{binding:");
		out.Append(value + i + 1, end - i - 1);
		out.Append("}");
		copiedTo = end + 1;
		i = end;
		++rewritten;
	}
	out.Append(value + copiedTo, length - copiedTo);
	return rewritten;
}
} // namespace textconv
