// Text tokenizer over arbitrary bytes: every option mix from the first byte, then every token read, unquoted and located.
#include <keyvalues3/texttokenizer.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	// Each bit is one switch, so 0x05 turns on quoted strings and comments and turns off raw
	// strings, escapes and digit separators.
	const uint8_t options = data[0];
	const char* text = reinterpret_cast<const char*>(data + 1);
	CTextTokenizer tokenizer;
	tokenizer.SetText(text, int(size - 1), "fuzz");
	tokenizer.SetQuotedStrings(options & 1);
	tokenizer.SetRawStrings(options & 2);
	tokenizer.SetComments(options & 4);
	tokenizer.SetBackslashEscapes(options & 8);
	tokenizer.SetApostropheDigitSeparators(options & 16);
	// From here a clear bit makes no call and leaves the tokenizer's default in place.
	if (options & 32)
		tokenizer.SetSkipWhitespace(false);
	if (options & 64)
		tokenizer.SetControlCharsAreTokens(false);
	if (options & 128)
		tokenizer.SetBreakSet(" \t\n\r{}[]=,;:");
	TextToken token;
	CBufferString unquoted;
	int steps = 0;
	// The peek argument cycles 0, 1, 2; when a farther peek finds nothing near the end,
	// HasMoreTokens keeps the remaining tokens coming.
	while (tokenizer.PeekToken(steps % 3, nullptr) || tokenizer.HasMoreTokens())
	{
		if (!tokenizer.NextToken(&token))
			break;
		token.GetUnquotedText(unquoted);
		(void)token.GetText();
		float64 value;
		ParseNanInf(token.m_pStart, token.m_pEnd, &value);
		tokenizer.GetLineColumn(token.m_pStart);
		// Happens at most once, after the seventh token, so shorter inputs never reach it.
		if (++steps == 7 && (options & 64) == 0)
			tokenizer.SetBreakChar('=', true); // rescans the look-ahead mid-stream
	}
	for (int i = 0; i < tokenizer.GetErrorCount(); ++i)
		tokenizer.GetLineColumn(tokenizer.GetError(i).m_pPosition);
	return 0;
}
