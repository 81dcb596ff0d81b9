#include "gamedataparse.h"

#include <gamedata/gamedata.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>

#include <string>

namespace gamedataparse
{
void SetupTokenizer(CTextTokenizer& tokenizer, const char* text, int length, const char* sourceName)
{
	tokenizer.SetText(text, length, sourceName);
	tokenizer.SetBreakSet(FGD_BREAKS);
}

namespace
{
// A quoted string without escapes, and not triple-quoted: its value is the text between the quotes.
bool IsPlainQuoted(const TextToken& token)
{
	const int length = token.Length();
	if (length < 2 || token.m_pStart[0] != '"' || token.m_pStart[length - 1] != '"')
		return false;
	if (length >= 6 && token.m_pStart[1] == '"' && token.m_pStart[2] == '"')
		return false;
	for (int i = 1; i < length - 1; ++i)
		if (token.m_pStart[i] == '\\')
			return false;
	return true;
}

void AppendTokenValue(const TextToken& token, CBufferString& out)
{
	if (IsPlainQuoted(token))
	{
		out.Append(token.m_pStart + 1, token.Length() - 2);
		return;
	}
	CBufferStringN<256> value;
	UnquoteTokenText(token.m_pStart, token.m_pEnd, true, value);
	out.Append(value.Get(), value.Length());
}
} // namespace

void TokenValue(const TextToken& token, CUtlString& out)
{
	if (IsPlainQuoted(token))
	{
		out.Set(token.m_pStart + 1, token.Length() - 2);
		return;
	}
	const int length = token.Length();
	if (length == 0)
	{
		out.Set("");
		return;
	}
	const char first = token.m_pStart[0];
	const char last = token.m_pStart[length - 1];
	if (first != '"' && first != '\'' && last != '"' && last != '\'')
	{
		// Plain words are the common case; only a backslash needs the general path.
		bool plain = true;
		for (int i = 0; i < length && plain; ++i)
			plain = token.m_pStart[i] != '\\';
		if (plain)
		{
			out.Set(token.m_pStart, length);
			return;
		}
	}
	CBufferStringN<256> value;
	UnquoteTokenText(token.m_pStart, token.m_pEnd, true, value);
	out.Set(value.Get(), value.Length());
}

bool PeekIsStringLiteral(CTextTokenizer& tokenizer, int index)
{
	TextToken token;
	return tokenizer.PeekToken(index, &token) && token.IsQuoted();
}

bool PeekIsInteger(CTextTokenizer& tokenizer, int index)
{
	TextToken token;
	return tokenizer.PeekToken(index, &token) && token.IsInteger();
}

bool PeekIsNumber(CTextTokenizer& tokenizer, int index)
{
	TextToken token;
	return tokenizer.PeekToken(index, &token) && (token.IsInteger() || token.IsNumber());
}

bool PeekEquals(CTextTokenizer& tokenizer, const char* text, int index)
{
	return tokenizer.PeekTokenEquals(index, text, false);
}

void ParseConcatenatedText(CTextTokenizer& tokenizer, CUtlString& out)
{
	CBufferStringN<256> text;
	TextToken token;
	while (PeekIsStringLiteral(tokenizer))
	{
		tokenizer.NextToken(&token);
		AppendTokenValue(token, text);
		if (!PeekEquals(tokenizer, "+") || !PeekIsStringLiteral(tokenizer, 1))
		{
			// A '+' not followed by a literal is left for the caller, as is anything after the last literal.
			if (PeekEquals(tokenizer, "+"))
				tokenizer.NextToken(nullptr);
			break;
		}
		tokenizer.NextToken(nullptr);
	}
	out.Set(text.Get(), text.Length());
}

bool LoadKV3Range(CTextTokenizer& tokenizer, const char* start, int length, KeyValues3& out, CUtlString& error)
{
	if (LoadKV3Text_NoHeader(&out, &error, start, length, tokenizer.GetSourceName()))
		return true;
	// The reader counts lines and columns from the start of what it is given. Only on failure, read the range again
	// behind line ends and blanks that put it where it stands in the file, so its message names the file's own place.
	const TextLineColumn_t at = tokenizer.GetLineColumn(start);
	if (at.m_nLine < 1 || at.m_nColumn < 1)
		return false;
	std::string padded(size_t(at.m_nLine - 1), '\n');
	padded.append(size_t(at.m_nColumn - 1), ' ');
	padded.append(start, size_t(length));
	KeyValues3 scratch;
	CUtlString located;
	if (!LoadKV3Text_NoHeader(&scratch, &located, padded.data(), int(padded.size()), tokenizer.GetSourceName()))
		error = located;
	return false;
}

bool ParseKV3Block(CTextTokenizer& tokenizer, GameData* gameData, KeyValues3& out)
{
	// The line of the brace is only worked out when an error needs it.
	const char* open = tokenizer.GetNextTokenStart();
	TextToken range;
	const int32 result = tokenizer.SkipBalanced("{", "}", &range);
	if (result != 1 || !tokenizer.HasMoreTokens())
	{
		const int openLine = tokenizer.GetLineColumn(open).m_nLine;
		gameData->ReportParseError(tokenizer, "Expected matching '{' '}' (started on line %d)", openLine);
		return false;
	}
	CUtlString error;
	KeyValues3 table;
	if (!LoadKV3Range(tokenizer, range.m_pStart, range.Length(), table, error))
	{
		gameData->ReportParseError(tokenizer, "KV3 syntax error: %s", error.Get());
		return false;
	}
	if (!table.IsTable())
		table.SetToEmptyTable();
	out.MoveFrom(table);
	return true;
}

bool SkipToNextSection(CTextTokenizer& tokenizer)
{
	while (tokenizer.HasMoreTokens())
	{
		if (tokenizer.PeekTokenEquals(0, "@", true))
			return true;
		tokenizer.NextToken(nullptr);
	}
	return false;
}
} // namespace gamedataparse
