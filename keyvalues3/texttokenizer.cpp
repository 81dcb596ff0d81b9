// The text tokenizer: scanning on demand into a look-ahead queue of token ranges.
#include <keyvalues3/texttokenizer.h>

#include <plinth0/plat_system.h>
#include <plinth0/strtools_text.h>

#include <cstdint>
#include <cstring>

// ScanToken breaks into the debugger when its token counter equals this value and a debug session
// is active.
int32 g_nTextTokenizerBreakOnToken = -1;

namespace
{
constexpr const char* DEFAULT_BREAKS = " \t\n\r";

bool IsHexDigit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Control characters, space and every byte from 0x80 up.
bool IsLowOrHigh(char c)
{
	// The signed cast makes bytes from 0x80 up negative, so one comparison covers both groups; '!'
	// (0x21) is the first character outside.
	return static_cast<signed char>(c) < 0x21;
}

bool IsBlank(char c)
{
	// Narrower than IsLowOrHigh: a byte such as 0x01 is not skipped as whitespace and can become a
	// token.
	return (c >= 9 && c <= 13) || c == ' ';
}

// Dots and colons count as letters, so a.b::c is one identifier; digits may not come first.
bool IsIdentifierChar(char c, bool first)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == ':')
		return true;
	return !first && c >= '0' && c <= '9';
}
} // namespace

CTextTokenizer::CTextTokenizer()
{
	SetText(nullptr, 0, nullptr);
}

CTextTokenizer::CTextTokenizer(const char* text, const char* sourceName)
{
	SetText(text, sourceName);
}

CTextTokenizer::CTextTokenizer(const char* text, int maxLength, const char* sourceName)
{
	// The bounded length lets the text lack a terminator within maxLength; a limit of zero or less
	// gives an empty text.
	SetText(text, text && maxLength > 0 ? Z_strnlen(text, maxLength) : 0, sourceName);
}

void CTextTokenizer::SetText(const char* text, const char* sourceName)
{
	SetText(text, text ? int(std::strlen(text)) : 0, sourceName);
}

// The text is not copied, so it must outlive the scanning and the tokens that point into it.
// Options return to their defaults, so callers set them after this call. Collected errors and the
// token counter carry on.
void CTextTokenizer::SetText(const char* text, int length, const char* sourceName)
{
	ResetOptions();
	// Tokens of the previous text must not survive it: the caller may free that text right after.
	ClearQueue();
	m_LastToken.Clear();
	// A null text becomes an empty string, so the position pointers are usable even after default
	// construction.
	m_pTextStart = text ? text : "";
	m_pRead = m_pTextStart;
	m_pTextEnd = m_pTextStart + (text && length > 0 ? length : 0);
	m_SourceName.Set(sourceName);
	m_pLinePos = m_pTextStart;
	m_nLinePosLine = 1;
	m_pLinePosLineStart = m_pTextStart;
}

void CTextTokenizer::ResetOptions()
{
	CharacterSetBuild(&m_BreakSet, DEFAULT_BREAKS);
	m_bQuotedStrings = true;
	m_bRawStrings = false;
	m_bComments = true;
	m_bSkipWhitespace = true;
	m_bControlCharsAreTokens = true;
	m_bEscapes = true;
	m_bApostropheSeparators = false;
}

void CTextTokenizer::ClearQueue()
{
	m_Queue.RemoveAll();
	m_nQueueHead = 0;
}

// Consumed tokens stay as emptied slots before m_nQueueHead, which avoids shifting the vector on
// each call.
void CTextTokenizer::PopQueueFront()
{
	if (m_nQueueHead + 1 == m_Queue.Count())
	{
		ClearQueue();
		return;
	}
	// The consumed token gives up its copy now; its slot goes with the next batch.
	QueueAt(0).SetRange(nullptr, nullptr, nullptr, -1);
	++m_nQueueHead;
	// Slots are removed once at least eight are used up and they make up half of the vector: with
	// 8 of 16 the rest moves, with 8 of 20 it waits until 10. No more live tokens are moved than
	// used ones removed.
	if (m_nQueueHead >= 8 && m_nQueueHead * 2 >= m_Queue.Count())
	{
		m_Queue.RemoveMultiple(0, m_nQueueHead);
		m_nQueueHead = 0;
	}
}

// Tokens scanned ahead were cut under the old options. Dropping them and going back to the end of
// the last consumed token makes a new option apply from the next token on.
void CTextTokenizer::Rewind()
{
	ClearQueue();
	m_pRead = m_LastToken.m_pEnd ? m_LastToken.m_pEnd : m_pTextStart;
}

void CTextTokenizer::SetBreakChar(char c, bool isBreak)
{
	Rewind();
	// The unsigned cast keeps bytes from 0x80 up from becoming a negative index.
	m_BreakSet.m_Set[static_cast<unsigned char>(c)] = isBreak ? 1 : 0;
}

void CTextTokenizer::SetBreakSet(const char* characters)
{
	Rewind();
	CharacterSetBuild(&m_BreakSet, characters);
}

void CTextTokenizer::SetSkipWhitespace(bool skip)
{
	Rewind();
	m_bSkipWhitespace = skip;
}

void CTextTokenizer::SetControlCharsAreTokens(bool areTokens)
{
	Rewind();
	m_bControlCharsAreTokens = areTokens;
}

void CTextTokenizer::AddError(const char* message, const char* position)
{
	TextTokenizerError_t& error = m_Errors[m_Errors.AddToTail()];
	error.m_Message.Set(message);
	error.m_pPosition = position;
}

// p is at "/*" with at least four characters left; returns the position after the comment.
const char* CTextTokenizer::SkipBlockComment(const char* p)
{
	// Starts past the opening pair so that its star cannot also serve as the star of the closing
	// pair.
	for (const char* q = p + 2; q + 1 < m_pTextEnd; ++q)
	{
		if (q[0] == '*' && q[1] == '/')
			return q + 2;
	}
	// An unclosed comment swallows the rest of the text, so no further token follows the error.
	AddError("No closing */ before end of file", m_pTextEnd);
	return m_pTextEnd;
}

// p is at "//"; a backslash before the LF (or before CR LF) continues the comment.
const char* CTextTokenizer::SkipLineComment(const char* p) const
{
	for (const char* q = p + 2; q < m_pTextEnd; ++q)
	{
		if (*q != '\n')
			continue;
		const bool continued = (q[-1] == '\\') || (q - 2 >= p && q[-1] == '\r' && q[-2] == '\\');
		if (!continued)
			return q + 1;
	}
	return m_pTextEnd;
}

// start is at the opening quote; returns the token end.
const char* CTextTokenizer::ScanQuoted(const char* start, char quote)
{
	// One error per string is enough: scanning goes on through later line breaks until the closing
	// quote.
	bool reported = false;
	const char* p = start + 1;
	while (p < m_pTextEnd)
	{
		const char c = *p++;
		// A zero byte ends the string too and becomes the last character of the token.
		if (c == quote || c == 0)
			return p;
		if (m_bEscapes && c == '\\')
		{
			if (p < m_pTextEnd)
				++p;
			continue;
		}
		if ((c == '\n' || c == '\r') && !reported)
		{
			// p is one past c; a backslash before it (or before the CR of a CR LF) continues the line.
			const char* nl = p - 1;
			// With escapes on, a backslash before LF was already stepped over above. Before CR LF
			// that step took only the CR, so the LF arrives here and needs the look two characters
			// back.
			const bool continued =
				(nl - 1 > start && nl[-1] == '\\') || (c == '\n' && nl - 2 > start && nl[-1] == '\r' && nl[-2] == '\\');
			if (!continued)
			{
				AddError("Newline in string literal", p);
				reported = true;
			}
		}
	}
	return m_pTextEnd;
}

// start is at 'R' followed by '"': R"delim(content)delim".
const char* CTextTokenizer::ScanRaw(const char* start) const
{
	const char* delim = start + 2;
	const char* open = delim;
	// The delimiter is whatever stands between the quote and the first parenthesis, and it may be
	// empty. Without a parenthesis the token takes the rest of the text.
	while (open < m_pTextEnd && *open != '(')
		++open;
	if (open >= m_pTextEnd)
		return m_pTextEnd;
	const size_t delimLength = size_t(open - delim);
	for (const char* p = open + 1; p < m_pTextEnd; ++p)
	{
		// The closing part needs a parenthesis, the delimiter and a quote. For the delimiter ab
		// that is four characters, and the check keeps the comparison inside the text.
		if (size_t(m_pTextEnd - p) < delimLength + 2)
			break;
		if (*p == ')' && std::memcmp(p + 1, delim, delimLength) == 0 && p[1 + delimLength] == '"')
			return p + 2 + delimLength;
	}
	return m_pTextEnd;
}

// body is just after the opening quotes and their newline.
const char* CTextTokenizer::ScanTripleQuoted(const char* body) const
{
	// The closing quotes may follow at once, which is the empty string; the loop would miss it
	// because it looks for a newline first.
	if (m_pTextEnd - body >= 3 && std::memcmp(body, "\"\"\"", 3) == 0)
		return body + 3;
	for (const char* p = body; p < m_pTextEnd; ++p)
	{
		// Quotes close the string only at the start of a line, so three quotes in the middle of a
		// line are content.
		if (*p != '\n' || m_pTextEnd - p < 4 || std::memcmp(p + 1, "\"\"\"", 3) != 0)
			continue;
		const char* newline = (p > body && p[-1] == '\r') ? p - 1 : p;
		// A backslash before the line break keeps the string open. The read stays in bounds even
		// at the start of the body, because the opening newline stands before it.
		if (newline[-1] != '\\')
			return p + 4;
	}
	return m_pTextEnd;
}

// Decides whether c ends an unquoted token, given the character before it. A backslash keeps a
// quote inside the token, and with apostrophe separators on 1'000 stays whole because 1 is a hex
// digit.
bool CTextTokenizer::IsDelimiter(char previous, char c) const
{
	if (IN_CHARACTERSET(m_BreakSet, c))
		return true;
	if (c == '"')
		return previous != '\\';
	if (c == '\'')
	{
		if (previous == '\\')
			return false;
		return !(m_bApostropheSeparators && IsHexDigit(previous));
	}
	return m_bControlCharsAreTokens && IsLowOrHigh(c);
}

// Skips whitespace and comments, then cuts one token and advances the read position and counter.
// At the end of the text, or at a zero byte, it returns false and leaves the output alone.
bool CTextTokenizer::ScanToken(TextToken* out)
{
	const char* p = m_pRead;
	if (p >= m_pTextEnd)
		return false;
	const char* leading = p;
	// Comments and whitespace may alternate, so each skipped comment starts the round again.
	for (;;)
	{
		if (m_bSkipWhitespace)
		{
			while (p < m_pTextEnd && IsBlank(*p))
				++p;
		}
		// Four characters are the shortest complete comment; a shorter rest is read as ordinary
		// text.
		if (m_bComments && m_pTextEnd - p >= 4 && p[0] == '/' && p[1] == '*')
		{
			p = SkipBlockComment(p);
			continue;
		}
		if (m_bComments && m_pTextEnd - p >= 2 && p[0] == '/' && p[1] == '/')
		{
			p = SkipLineComment(p);
			continue;
		}
		break;
	}
	m_pRead = p;
	if (p >= m_pTextEnd || *p == 0)
		return false;

	if (m_nTokenCounter == g_nTextTokenizerBreakOnToken && Plat_IsInDebugSession())
		Plat_DebugBreak();

	const char* start = p;
	const char c = *p++;
	const char* end = nullptr;
	// The longer forms are tried before the plain quote. Three quotes open a block only with a
	// line break after them; on a single line, """abc""" gives three tokens: "", "abc" and "".
	if (m_bQuotedStrings)
	{
		if (m_bRawStrings && c == 'R' && p < m_pTextEnd && *p == '"')
			end = ScanRaw(start);
		else if (c == '"' && m_pTextEnd - p >= 3 && p[0] == '"' && p[1] == '"' &&
				 (p[2] == '\n' || (p[2] == '\r' && m_pTextEnd - p >= 4 && p[3] == '\n')))
			end = ScanTripleQuoted(p + (p[2] == '\n' ? 3 : 4));
		else if (c == '"' || c == '\'')
			end = ScanQuoted(start, c);
	}
	if (!end)
	{
		// These characters stand alone as tokens of one character. Quotes get here only when
		// quoted strings are off, and spaces only when whitespace is not skipped.
		if (IN_CHARACTERSET(m_BreakSet, c) || c == '"' || c == '\'' || (m_bControlCharsAreTokens && IsLowOrHigh(c)))
		{
			end = p;
		}
		else
		{
			// At least one character has been taken, so looking at the previous one stays inside
			// the token.
			while (p < m_pTextEnd && !IsDelimiter(p[-1], *p))
				++p;
			end = p;
		}
	}
	m_pRead = end;
	out->SetRange(leading, start, end, m_nTokenCounter++);
	return true;
}

// Makes sure the token at this distance from the queue front exists, scanning as many as needed.
// When the text runs out it returns false, but tokens already queued stay.
bool CTextTokenizer::Fill(int32 index)
{
	if (index < 0)
		return false;
	while (QueueCount() <= index)
	{
		TextToken token;
		if (!ScanToken(&token))
			return false;
		m_Queue.AddToTail(std::move(token));
	}
	return true;
}

bool CTextTokenizer::HasMoreTokens()
{
	return Fill(0);
}

bool CTextTokenizer::PeekToken(int32 index, TextToken* out)
{
	if (!Fill(index))
		return false;
	if (out)
		*out = QueueAt(index);
	return true;
}

bool CTextTokenizer::PeekTokenEquals(int32 index, const char* text, bool caseSensitive)
{
	return Fill(index) && QueueAt(index).Equals(text, caseSensitive);
}

bool CTextTokenizer::PeekIsIdentifier(int32 index)
{
	if (!Fill(index))
		return false;
	const TextToken& token = QueueAt(index);
	const int length = token.Length();
	if (length == 0)
		return false;
	for (int i = 0; i < length; ++i)
	{
		if (!IsIdentifierChar(token.m_pStart[i], i == 0))
			return false;
	}
	return true;
}

bool CTextTokenizer::NextToken(TextToken* out)
{
	if (!Fill(0))
		return false;
	if (out)
		*out = QueueAt(0);
	// Must be saved before the pop, which empties the slot. Its end is where Rewind goes back to.
	m_LastToken = QueueAt(0);
	PopQueueFront();
	return true;
}

bool CTextTokenizer::ConsumeToken(const char* text, bool caseSensitive)
{
	// A mismatch stops before NextToken, so the token stays available for another attempt.
	return PeekTokenEquals(0, text, caseSensitive) && NextToken(nullptr);
}

bool CTextTokenizer::NextIdentifier(TextToken* out)
{
	return PeekIsIdentifier(0) && NextToken(out);
}

// Consumes everything up to and including the match. The skipped range stops where the match
// starts: for a b ; c and a semicolon it is a b with the space after it. Without a match all
// tokens are consumed and the range is not set.
bool CTextTokenizer::SkipToToken(const char* text, bool caseSensitive, TextToken* skipped)
{
	if (!Fill(0))
		return false;
	// These positions are taken now because the first token leaves the queue in the loop.
	const char* leading = QueueAt(0).m_pLeadingStart;
	const char* start = QueueAt(0).m_pStart;
	while (Fill(0))
	{
		if (QueueAt(0).Equals(text, caseSensitive))
		{
			if (skipped)
				skipped->SetRange(leading, start, QueueAt(0).m_pStart, -1);
			NextToken(nullptr);
			return true;
		}
		NextToken(nullptr);
	}
	return false;
}

// Returns 0 without consuming anything if the next token is not the opening one, 1 after the
// matching close, and 2 if the text ends first. In ( a ( b ) ) c the depth goes 1, 2, 1, 0.
int32 CTextTokenizer::SkipBalanced(const char* open, const char* close, TextToken* range)
{
	if (!PeekTokenEquals(0, open, false))
		return 0;
	const char* leading = QueueAt(0).m_pLeadingStart;
	const char* start = QueueAt(0).m_pStart;
	int depth = 0;
	while (Fill(0))
	{
		if (QueueAt(0).Equals(open, false))
			++depth;
		if (QueueAt(0).Equals(close, false))
			--depth;
		NextToken(nullptr);
		if (depth == 0)
		{
			// The range reaches to the start of the following token, so it includes the whitespace
			// and comments after the close. Finding that start puts the token into the queue.
			if (range)
				range->SetRange(leading, start, GetNextTokenStart(), -1);
			return 1;
		}
	}
	return 2;
}

const char* CTextTokenizer::GetNextTokenStart()
{
	return Fill(0) ? QueueAt(0).m_pStart : m_pTextEnd;
}

const char* CTextTokenizer::GetNextTokenLeadingStart()
{
	if (Fill(0))
		return QueueAt(0).m_pLeadingStart;
	// With no token left, falls back to the end of the last consumed one, so trailing whitespace
	// and comments still count as unread.
	return m_LastToken.m_pEnd ? m_LastToken.m_pEnd : m_pTextStart;
}

TextLineColumn_t CTextTokenizer::GetNextTokenLineColumn()
{
	return GetLineColumn(GetNextTokenStart());
}

// Counts from the position of the previous query, so nearby queries are cheap. The end of the text
// is a valid position; null or a position outside gives the default result.
TextLineColumn_t CTextTokenizer::GetLineColumn(const char* position)
{
	TextLineColumn_t result;
	// Compared as integers because the position may not belong to this text, and ordering
	// unrelated pointers has no defined result.
	const std::uintptr_t pos = reinterpret_cast<std::uintptr_t>(position);
	if (!position || pos < reinterpret_cast<std::uintptr_t>(m_pTextStart) ||
		pos > reinterpret_cast<std::uintptr_t>(m_pTextEnd))
		return result;
	// Move the cached position, counting the line feeds passed. Forwards, the last one passed starts the line;
	// backwards, the line start stays unless a line feed was passed, and only then is it looked for again.
	if (position > m_pLinePos)
	{
		for (const char* p = m_pLinePos; p < position; ++p)
		{
			if (*p == '\n')
			{
				++m_nLinePosLine;
				m_pLinePosLineStart = p + 1;
			}
		}
	}
	else if (position < m_pLinePos)
	{
		bool crossed = false;
		for (const char* p = position; p < m_pLinePos; ++p)
		{
			if (*p == '\n')
			{
				--m_nLinePosLine;
				crossed = true;
			}
		}
		if (crossed)
		{
			const char* lineStart = position;
			while (lineStart > m_pTextStart && lineStart[-1] != '\n')
				--lineStart;
			m_pLinePosLineStart = lineStart;
		}
	}
	m_pLinePos = position;
	result.m_nLine = m_nLinePosLine;
	result.m_nColumn = int32(position - m_pLinePosLineStart) + 1;
	return result;
}

// An empty token counts as break-only. Control and high bytes count whatever the option for
// control characters says.
bool CTextTokenizer::IsBreakOnly(const TextToken& token) const
{
	const int length = token.Length();
	for (int i = 0; i < length; ++i)
	{
		const char c = token.m_pStart[i];
		if (!IsLowOrHigh(c) && !IN_CHARACTERSET(m_BreakSet, c))
			return false;
	}
	return true;
}
