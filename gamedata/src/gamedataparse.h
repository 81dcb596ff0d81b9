// Token helpers shared by the game-data text parsers.
#pragma once

#include <keyvalues3/texttokenizer.h>

class GameData;
class KeyValues3;

namespace gamedataparse
{
// The single-character tokens of game-data text.
constexpr const char* FGD_BREAKS = " \t\n\r\v\f@()[]{}=&,:*|;!";

// Sets the tokenizer up for game-data text.
void SetupTokenizer(CTextTokenizer& tokenizer, const char* text, int length, const char* sourceName);

// The value of a token: quotes dropped and escapes resolved (triple-quoted strings unframed).
void TokenValue(const TextToken& token, CUtlString& out);
// A quoted or triple-quoted string token.
inline bool IsStringLiteral(const TextToken& token)
{
	return token.IsQuoted();
}
bool PeekIsStringLiteral(CTextTokenizer& tokenizer, int index = 0);
bool PeekIsInteger(CTextTokenizer& tokenizer, int index = 0);
bool PeekIsNumber(CTextTokenizer& tokenizer, int index = 0);
bool PeekEquals(CTextTokenizer& tokenizer, const char* text, int index = 0);

// Zero or more string literals joined by '+', concatenated into out (empty when none follows).
void ParseConcatenatedText(CTextTokenizer& tokenizer, CUtlString& out);
// The range [start, start + length) of the tokenizer's text read as KeyValues3 text without a header; a failure's
// message names the place in the tokenizer's text, not in the range.
bool LoadKV3Range(CTextTokenizer& tokenizer, const char* start, int length, KeyValues3& out, CUtlString& error);
// '{' ... '}' read as KeyValues3 text into out; reports its errors through the game data.
bool ParseKV3Block(CTextTokenizer& tokenizer, GameData* gameData, KeyValues3& out);
// Drops tokens up to the next "@" (left unread); false when the text ended first.
bool SkipToNextSection(CTextTokenizer& tokenizer);
} // namespace gamedataparse
