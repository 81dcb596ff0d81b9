// General-purpose lexer for small text languages: splits a text held in memory (not copied) into tokens on demand,
// with look-ahead of any depth, comments, quoted strings, configurable break characters, positions and errors.
#pragma once

#include <keyvalues3/texttoken.h>

#include <plinth0/characterset.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Debugging aid: when a token with this running number is about to be read under a debugger, break into it.
extern int32 g_nTextTokenizerBreakOnToken;

struct TextTokenizerError_t
{
	CUtlString m_Message;
	const char* m_pPosition = nullptr;
};

struct TextLineColumn_t
{
	int32 m_nLine = 0;
	int32 m_nColumn = 0;
};

class CTextTokenizer
{
public:
	// Text runs to its terminating zero.
	CTextTokenizer(const char* text, const char* sourceName);
	// At most maxLength characters, fewer when a zero comes first.
	CTextTokenizer(const char* text, int maxLength, const char* sourceName);
	CTextTokenizer();
	CTextTokenizer(const CTextTokenizer&) = delete;
	CTextTokenizer& operator=(const CTextTokenizer&) = delete;

	// New text and source name; break set and options back to their defaults. Errors are kept.
	void SetText(const char* text, const char* sourceName);
	void SetText(const char* text, int length, const char* sourceName);

	// These rescan the look-ahead with the new rules.
	void SetBreakChar(char c, bool isBreak);
	void SetBreakSet(const char* characters);
	void SetSkipWhitespace(bool skip);
	void SetControlCharsAreTokens(bool areTokens);

	// Plain options, set before reading.
	void SetQuotedStrings(bool on) { m_bQuotedStrings = on; }
	void SetRawStrings(bool on) { m_bRawStrings = on; }
	void SetComments(bool on) { m_bComments = on; }
	void SetBackslashEscapes(bool on) { m_bEscapes = on; }
	void SetApostropheDigitSeparators(bool on) { m_bApostropheSeparators = on; }

	// Index 0 is the next token. All return false at the end of the text.
	bool HasMoreTokens();
	bool PeekToken(int32 index, TextToken* out);
	bool PeekTokenEquals(int32 index, const char* text, bool caseSensitive);
	bool PeekIsIdentifier(int32 index);
	bool NextToken(TextToken* out);
	bool ConsumeToken(const char* text, bool caseSensitive);
	bool NextIdentifier(TextToken* out);
	// Consumes up to and including the first token equal to text; skipped receives the range before it.
	bool SkipToToken(const char* text, bool caseSensitive, TextToken* skipped);
	// 0: the next token is not open (nothing consumed); 1: balanced, range set; 2: the text ended first.
	int32 SkipBalanced(const char* open, const char* close, TextToken* range);

	const char* GetNextTokenStart();
	const char* GetNextTokenLeadingStart();
	TextLineColumn_t GetNextTokenLineColumn();
	// Line and column from 1; (0, 0) for a position outside the text.
	TextLineColumn_t GetLineColumn(const char* position);
	bool IsBreakOnly(const TextToken& token) const;

	const char* GetSourceName() const { return m_SourceName.Get(); }
	int GetErrorCount() const { return m_Errors.Count(); }
	const TextTokenizerError_t& GetError(int i) const { return m_Errors[i]; }
	const TextToken& GetLastConsumedToken() const { return m_LastToken; }
	int32 GetTokenCount() const { return m_nTokenCounter; }

private:
	void ResetOptions();
	void Rewind();
	bool Fill(int32 index);
	bool ScanToken(TextToken* out);
	bool IsDelimiter(char previous, char c) const;
	const char* SkipBlockComment(const char* p);
	const char* SkipLineComment(const char* p) const;
	const char* ScanQuoted(const char* start, char quote);
	const char* ScanRaw(const char* start) const;
	const char* ScanTripleQuoted(const char* body) const;
	void AddError(const char* message, const char* position);
	// Look-ahead token i (0 is the next); the queue's live tokens start at m_nQueueHead.
	int32 QueueCount() const { return m_Queue.Count() - m_nQueueHead; }
	TextToken& QueueAt(int32 i) { return m_Queue[m_nQueueHead + i]; }
	void ClearQueue();
	void PopQueueFront();

	characterset_t m_BreakSet;
	const char* m_pTextStart = nullptr;
	const char* m_pRead = nullptr;
	const char* m_pTextEnd = nullptr;
	CUtlVectorFixedGrowable<TextToken, 8> m_Queue;
	// Consumed tokens before it are dropped in batches, so a read costs the same however deep the look-ahead.
	int32 m_nQueueHead = 0;
	TextToken m_LastToken;
	CUtlString m_SourceName;
	CUtlVector<TextTokenizerError_t> m_Errors;
	bool m_bQuotedStrings = true;
	bool m_bRawStrings = false;
	bool m_bComments = true;
	bool m_bSkipWhitespace = true;
	bool m_bControlCharsAreTokens = true;
	bool m_bEscapes = true;
	bool m_bApostropheSeparators = false;
	int32 m_nTokenCounter = 0;
	// The last position asked for, its line and the start of that line: the next answer costs the distance from it.
	const char* m_pLinePos = nullptr;
	int32 m_nLinePosLine = 1;
	const char* m_pLinePosLineStart = nullptr;
};
