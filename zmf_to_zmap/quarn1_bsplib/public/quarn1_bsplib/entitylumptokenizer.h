// The tokenizer of a compiled map's entity-lump text: blank-separated or quoted tokens, comments, and variables
// ("$definevariable name value", referenced as $name$). Each parse has its own tokenizer, so nothing one map
// defines reaches the next. Entity text comes from the map file, so it may not pull in other files or define
// macros: "$include" and "$definemacro" are ordinary tokens here.
//
// Where the text cannot be read on (a value missing from its line, a token too long, an unknown variable), the
// tokenizer logs the reason as an error, stops, and reports the failure; the reader then refuses that compiled map.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <unordered_map>

struct CompiledMapEntity;

constexpr int MAX_SCRIPT_TOKEN = 1024; // with its terminating NUL
constexpr int MAX_ENTITY_KEY = 32;

class CEntityLumpTokenizer
{
public:
	// text need not be NUL-terminated; length counts its bytes. The text must outlive the tokenizer.
	CEntityLumpTokenizer(const char* text, int64 length, const char* name = "memory buffer");

	// Reads the next token; false at the end of the input or after a failure. With crossLines false the token must
	// stand on the current line.
	bool ReadScriptToken(bool crossLines);
	const char* Token() const { return m_Token; }
	int Line() const { return m_nLine; }

	// Reads one entity into table[*count] and counts it; false at the end of the input or after a failure. Once
	// the table holds capacity entities, further entities are read and dropped.
	bool ParseEntity(CompiledMapEntity* table, int* count, int capacity);
	// The current token is the key; reads its value from the same line and adds the pair to entity.
	void ParseEpair(CompiledMapEntity& entity);

	bool HasFailed() const { return m_bFailed; }
	const std::string& GetFailure() const { return m_Failure; }

private:
	bool FinishInput(bool crossLines);
	void Fail(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	// One token into m_Token, with no directive applied.
	bool ReadRawToken(bool crossLines);
	bool ReadPlainToken(int& length);
	const std::string* FindVariable(const char* name, int length) const;

	const char* m_pPos;
	const char* m_pEnd;
	std::string m_Name;
	int m_nLine = 1;
	bool m_bEndOfInput = false;
	bool m_bFailed = false;
	bool m_bTableFullReported = false;
	std::string m_Failure;
	// Value by name in lower case; a name defined again keeps its first value.
	std::unordered_map<std::string, std::string> m_Variables;
	char m_Token[MAX_SCRIPT_TOKEN] = {};
};
