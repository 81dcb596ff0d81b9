// Entity-lump tokenizer: tokens, comments, variables, and the entity and pair parsing on top of them.
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1_bsplib/entitylumptokenizer.h>

#include <plinth0/color.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importlogging.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr Color kEntityErrorColor(255, 0, 0);

// Every byte that reads as a signed value of 32 or less is blank: control characters and bytes 0x80-0xFF too.
inline bool IsScriptBlank(char c)
{
	return static_cast<signed char>(c) <= 32;
}

void ReportEntityError(const char* text)
{
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kEntityErrorColor, "%s\n", text);
}

// A variable definition whose name or value is still to be read.
struct OpenDefinition_t
{
	std::string m_Name;
	bool m_bNamed = false;
};

// Variables are looked up by name in any letter case.
std::string LowerVariableName(const char* name, size_t length)
{
	std::string lower(name, length);
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}

void TrimTrailingBlanks(char* text)
{
	size_t length = std::strlen(text);
	while (length > 0 && IsScriptBlank(text[length - 1]))
		text[--length] = '\0';
}
} // namespace

CEntityLumpTokenizer::CEntityLumpTokenizer(const char* text, int64 length, const char* name)
    : m_pPos(text), m_pEnd(text + (length > 0 ? length : 0)), m_Name(name ? name : "")
{
}

void CEntityLumpTokenizer::Fail(const char* fmt, ...)
{
	if (m_bFailed)
		return;
	char buffer[1400];
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(buffer, sizeof(buffer), fmt, args);
	va_end(args);
	m_bFailed = true;
	m_Failure = buffer;
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kEntityErrorColor, "%s", buffer);
	m_Token[0] = '\0';
}

bool CEntityLumpTokenizer::FinishInput(bool crossLines)
{
	if (!crossLines)
	{
		Fail("Line %i is incomplete\n", m_nLine);
		return false;
	}
	m_bEndOfInput = true;
	return false;
}

const std::string* CEntityLumpTokenizer::FindVariable(const char* name, int length) const
{
	// Whole names only: a reference that is a prefix of a variable's name is not that variable.
	const auto found = m_Variables.find(LowerVariableName(name, static_cast<size_t>(length)));
	return found != m_Variables.end() ? &found->second : nullptr;
}

bool CEntityLumpTokenizer::ReadPlainToken(int& length)
{
	length = 0;
	while (m_pPos < m_pEnd && !IsScriptBlank(*m_pPos) && *m_pPos != ';')
	{
		if (*m_pPos == '$')
		{
			const char* close = m_pPos + 1;
			while (close < m_pEnd && !IsScriptBlank(*close) && *close != '$')
				++close;
			if (close < m_pEnd && *close == '$' && close > m_pPos + 1)
			{
				const int nameLength = static_cast<int>(close - m_pPos - 1);
				const std::string* value = FindVariable(m_pPos + 1, nameLength);
				if (!value)
				{
					Fail("unknown variable token \"%.*s\" in %s\n", nameLength, m_pPos + 1, m_Name.c_str());
					return false;
				}
				m_pPos = close + 1;
				if (m_pPos >= m_pEnd)
				{
					Fail("Macro expand overflow\n");
					return false;
				}
				if (length + static_cast<int>(value->size()) > MAX_SCRIPT_TOKEN - 1)
				{
					Fail("Token too large on line %i\n", m_nLine);
					return false;
				}
				std::memcpy(m_Token + length, value->data(), value->size());
				length += static_cast<int>(value->size());
				continue;
			}
		}
		if (length == MAX_SCRIPT_TOKEN - 1)
		{
			Fail("Token too large on line %i\n", m_nLine);
			return false;
		}
		m_Token[length++] = *m_pPos++;
	}
	return true;
}

bool CEntityLumpTokenizer::ReadRawToken(bool crossLines)
{
	if (m_pPos >= m_pEnd)
		return FinishInput(crossLines);

	// Blanks, then comments, any number of times.
	bool skipped = true;
	while (skipped)
	{
		skipped = false;
		while (m_pPos < m_pEnd && IsScriptBlank(*m_pPos))
		{
			if (*m_pPos == '\n')
			{
				if (!crossLines)
				{
					Fail("Line %i is incomplete\n", m_nLine);
					return false;
				}
				++m_nLine;
			}
			++m_pPos;
		}
		if (m_pPos >= m_pEnd)
			return FinishInput(crossLines);

		const bool lineComment =
		    *m_pPos == ';' || *m_pPos == '#' || (*m_pPos == '/' && m_pPos + 1 < m_pEnd && m_pPos[1] == '/');
		if (lineComment)
		{
			if (!crossLines)
			{
				Fail("Line %i is incomplete\n", m_nLine);
				return false;
			}
			while (m_pPos < m_pEnd && *m_pPos != '\n')
				++m_pPos;
			if (m_pPos < m_pEnd)
			{
				++m_pPos;
				++m_nLine;
			}
			skipped = true;
		}
		else if (*m_pPos == '/' && m_pPos + 1 < m_pEnd && m_pPos[1] == '*')
		{
			m_pPos += 2;
			while (m_pPos < m_pEnd && !(*m_pPos == '*' && m_pPos + 1 < m_pEnd && m_pPos[1] == '/'))
			{
				if (*m_pPos == '\n')
					++m_nLine;
				++m_pPos;
			}
			if (m_pPos >= m_pEnd)
				return FinishInput(crossLines);
			m_pPos += 2;
			skipped = true;
		}
	}

	int length = 0;
	if (*m_pPos == '"')
	{
		++m_pPos;
		while (m_pPos < m_pEnd && *m_pPos != '"')
		{
			if (length == MAX_SCRIPT_TOKEN - 1)
			{
				Fail("Token too large on line %i\n", m_nLine);
				return false;
			}
			m_Token[length++] = *m_pPos++;
		}
		if (m_pPos < m_pEnd)
			++m_pPos;
	}
	else if (!ReadPlainToken(length))
	{
		return false;
	}
	m_Token[length] = '\0';
	return true;
}

bool CEntityLumpTokenizer::ReadScriptToken(bool crossLines)
{
	if (m_bFailed)
		return false;
	// "$definevariable name value" reads its name and value as tokens, and either may itself be a definition, to any
	// depth: the definitions still open are kept here rather than on the call stack, which one line of map text could
	// otherwise exhaust. The innermost open definition takes the next ordinary token, as its name first, then as its
	// value, which completes it; every token inside a definition stands on the current line.
	std::vector<OpenDefinition_t> open;
	for (;;)
	{
		if (!ReadRawToken(open.empty() ? crossLines : false))
			return false;
		if (Z_stricmp_fast(m_Token, "$definevariable") == 0)
		{
			open.emplace_back();
			continue;
		}
		if (open.empty())
			return true;
		OpenDefinition_t& innermost = open.back();
		if (!innermost.m_bNamed)
		{
			innermost.m_Name = m_Token;
			innermost.m_bNamed = true;
			continue;
		}
		// The first definition of a name is the one its references find.
		m_Variables.emplace(LowerVariableName(innermost.m_Name.data(), innermost.m_Name.size()), m_Token);
		open.pop_back();
	}
}

bool CEntityLumpTokenizer::ParseEntity(CompiledMapEntity* table, int* count, int capacity)
{
	if (!ReadScriptToken(true))
		return false;
	if (std::strcmp(m_Token, "{") != 0)
		ReportEntityError("ParseEntity: { not found");

	// A full table stops storing: the rest of the text is still read, into an entity that is dropped.
	CompiledMapEntity dropped;
	CompiledMapEntity* entity = &dropped;
	if (*count >= capacity)
	{
		if (!m_bTableFullReported)
			ReportEntityError("num_entities == MAX_MAP_ENTITIES");
		m_bTableFullReported = true;
	}
	else
	{
		entity = &table[(*count)++];
	}

	bool closed = false;
	while (!closed)
	{
		if (!ReadScriptToken(true))
		{
			if (!m_bFailed)
				ReportEntityError("ParseEntity: EOF without closing brace");
			break;
		}
		if (Z_stricmp_fast(m_Token, "}") == 0)
			closed = true;
		else
			ParseEpair(*entity);
		if (m_bFailed)
			break;
	}
	dropped.Free();
	return closed && !m_bFailed;
}

void CEntityLumpTokenizer::ParseEpair(CompiledMapEntity& entity)
{
	if (std::strlen(m_Token) >= MAX_ENTITY_KEY - 1)
		ReportEntityError("ParseEpar: token too long");
	std::string key = m_Token;
	if (!ReadScriptToken(false))
		return;
	if (std::strlen(m_Token) >= MAX_SCRIPT_TOKEN - 1)
		ReportEntityError("ParseEpar: token too long");
	TrimTrailingBlanks(key.data());
	TrimTrailingBlanks(m_Token);
	entity.AddPair(key.c_str(), m_Token);
}
