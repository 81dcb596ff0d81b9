/*
 * Reads pieces of game-data text through a tokenizer that SetupTokenizer must first give its text
 * and break set. The Peek helpers look ahead without consuming, so a caller can pick a branch
 * before NextToken commits to it. String values pass through TokenValue, while a braced KV3 block
 * goes whole to the KV3 loader.
 */
#include "gamedataparse.h"

#include <gamedata/gamedata.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>

namespace gamedataparse
{
void SetupTokenizer(CTextTokenizer& tokenizer, const char* text, int length, const char* sourceName)
{
	tokenizer.SetText(text, length, sourceName);
	tokenizer.SetBreakSet(FGD_BREAKS);
}

void TokenValue(const TextToken& token, CUtlString& out)
{
	const int length = token.Length();
	// Must come before the quote test, which reads the character at length - 1.
	if (length == 0)
	{
		out.Set("");
		return;
	}
	const char first = token.m_pStart[0];
	const char last = token.m_pStart[length - 1];
	// A quote at either end is enough to send the token to UnquoteTokenText.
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
	// Cleared first, so out ends up empty when no literal follows.
	out.Set("");
	CUtlString piece;
	TextToken token;
	while (PeekIsStringLiteral(tokenizer))
	{
		tokenizer.NextToken(&token);
		TokenValue(token, piece);
		out.Append(piece.Get(), piece.Length());
		if (!PeekEquals(tokenizer, "+") || !PeekIsStringLiteral(tokenizer, 1))
		{
			// A '+' not followed by a literal is left for the caller, as is anything after the last literal.
			if (PeekEquals(tokenizer, "+"))
				tokenizer.NextToken(nullptr);
			break;
		}
		// Consumes the '+' so the loop meets the literal already seen at index 1: "a" + "b" gives
		// ab.
		tokenizer.NextToken(nullptr);
	}
}

bool ParseKV3Block(CTextTokenizer& tokenizer, GameData* gameData, KeyValues3& out)
{
	// Taken before SkipBalanced moves the tokenizer, so the error can name the line where the
	// block opened.
	const int openLine = tokenizer.GetNextTokenLineColumn().m_nLine;
	TextToken range;
	const int32 result = tokenizer.SkipBalanced("{", "}", &range);
	if (result != 1 || !tokenizer.HasMoreTokens())
	{
		gameData->ReportParseError(tokenizer, "Expected matching '{' '}' (started on line %d)", openLine);
		return false;
	}
	CUtlString error;
	// Loading into a local leaves out untouched when the text fails to parse.
	KeyValues3 table;
	if (!LoadKV3Text_NoHeader(&table, &error, range.m_pStart, range.Length(), tokenizer.GetSourceName()))
	{
		gameData->ReportParseError(tokenizer, "KV3 syntax error: %s", error.Get());
		return false;
	}
	if (!table.IsTable())
		table.SetToEmptyTable();
	out.MoveFrom(table);
	return true;
}

// Stops in front of the '@' without consuming it; false means the text ran out first.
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
