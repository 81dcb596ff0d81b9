/*
 * Converts between the colon-separated text of a variable type and its parts: an outer type, a
 * list of nested types and a data string. Parse cuts the text into words with TokenizeTypeText,
 * tries the one-word shorthands, then reads type names, asking after each whether another type,
 * data or nothing must follow. The result is built aside and copied in at the end, so after a
 * failure the object is as Reset left it. ToString joins the same parts with ':' again, and Equals
 * compares them.
 */
#include <gamedata/gamedatatypes.h>

#include "gamedataparse.h"

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

namespace
{
// A word that stands alone for a type and its data: "studio" means GDVT_RESOURCE with "zmdl".
// Several words share one meaning, so ToString does not give the word back.
struct Shorthand_t
{
	const char* m_pName;
	int32 m_nType;
	const char* m_pData;
};

constexpr Shorthand_t s_Shorthands[] = {
	{"decal", GDVT_RESOURCE, "zmat"},	  {"sprite", GDVT_RESOURCE, "zmat"},
	{"material", GDVT_RESOURCE, "zmat"},   {"studio", GDVT_RESOURCE, "zmdl"},
	{"particlesystem", GDVT_RESOURCE, "zpcf"}, {"ehandle", GDVT_TARGET_DESTINATION, ""},
};

struct ResourceAlias_t
{
	const char* m_pName;
	const char* m_pExtension;
};

constexpr ResourceAlias_t s_ResourceAliases[] = {
	{"texture", "ztex"}, {"material", "zmat"}, {"mesh", "zmesh"},		   {"particle", "zpcf"},
	{"model", "zmdl"},	 {"collisionmesh", "zphzc"}, {"sky", "zsky"}, {"map", "zmap"},
	{"postprocessing", "zpost"}, {"snapshot", "zsnap"},
};
} // namespace

void GameDataFullType::Reset()
{
	m_eType = -1;
	m_NestedTypes.RemoveAll();
	m_Data.Set("");
}

void GameDataFullType::CopyFrom(const GameDataFullType& other)
{
	if (this == &other)
		return;
	m_eType = other.m_eType;
	m_NestedTypes = other.m_NestedTypes;
	m_Data = other.m_Data;
}

// Nested types must match in order, while the data is compared without regard to case.
bool GameDataFullType::Equals(const GameDataFullType& other) const
{
	if (m_eType != other.m_eType || m_NestedTypes.Count() != other.m_NestedTypes.Count())
		return false;
	for (int i = 0; i < m_NestedTypes.Count(); ++i)
		if (m_NestedTypes[i] != other.m_NestedTypes[i])
			return false;
	return m_Data.IsEqual_FastCaseInsensitive(other.m_Data);
}

// Appends to out without clearing it, so pass an empty buffer to get the type alone. The result
// points into out.
const char* GameDataFullType::ToString(CBufferString& out) const
{
	const char* name = GameDataVariableTypeName(m_eType);
	out.Append(name ? name : "");
	for (int i = 0; i < m_NestedTypes.Count(); ++i)
	{
		const char* nested = GameDataVariableTypeName(m_NestedTypes[i]);
		out.AppendChar(':');
		out.Append(nested ? nested : "");
	}
	if (!m_Data.IsEmpty())
	{
		out.AppendChar(':');
		out.Append(m_Data.Get());
	}
	return out.Get();
}

namespace
{
bool IsPlainTypeChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
		   c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits a type text made only of name characters, ':' and blanks the way the tokenizer would: words between
// blanks and ':' tokens. False when the text holds anything else (quotes, comments, escapes), which the tokenizer
// must then read.
struct TypeToken_t;
using TypeTokens_t = CUtlVectorFixedGrowable<TypeToken_t, 8>;

struct TypeToken_t
{
	const char* m_pStart = nullptr; // the value: into the text, or into owned storage for tokenized texts
	int m_nLength = 0;
	bool m_bColon = false; // the ':' token itself, not a quoted ':'
};

bool SplitPlainTypeText(const char* text, TypeTokens_t& tokens)
{
	// The whole text is checked before a token is added, so a false result leaves tokens
	// untouched.
	for (const char* p = text; *p; ++p)
		if (!IsPlainTypeChar(*p))
			return false;
	for (const char* p = text; *p;)
	{
		if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
		{
			++p;
			continue;
		}
		const char* start = p;
		if (*p == ':')
			++p;
		else
			while (*p && *p != ':' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
				++p;
		TypeToken_t& token = tokens[tokens.AddToTail()];
		token.m_pStart = start;
		token.m_nLength = int(p - start);
		token.m_bColon = *start == ':';
	}
	return true;
}

// storage keeps the values of a text that needed the tokenizer.
void TokenizeTypeText(const char* text, TypeTokens_t& tokens, CUtlVector<CUtlString>& storage)
{
	if (SplitPlainTypeText(text, tokens))
		return;
	tokens.RemoveAll();
	CTextTokenizer tokenizer;
	tokenizer.SetText(text, "");
	tokenizer.SetBreakSet(" \t\n\r\v\f:");
	TextToken token;
	// Noted from the raw token, because a quoted ':' and the separator have the same text once
	// TokenValue has run.
	CUtlVector<bool> colons;
	while (tokenizer.NextToken(&token))
	{
		gamedataparse::TokenValue(token, storage[storage.AddToTail()]);
		colons.AddToTail(token.Equals(":", true));
	}
	// The values are in place now: the ranges point at them.
	for (int i = 0; i < storage.Count(); ++i)
	{
		TypeToken_t& added = tokens[tokens.AddToTail()];
		added.m_pStart = storage[i].Get();
		added.m_nLength = storage[i].Length();
		added.m_bColon = colons[i];
	}
}
} // namespace

bool GameDataFullType::Parse(const char* text)
{
	Reset();
	TypeTokens_t tokens;
	CUtlVector<CUtlString> storage;
	TokenizeTypeText(text ? text : "", tokens, storage);
	int next = 0;
	auto nextToken = [&](TypeToken_t& out) {
		if (next >= tokens.Count())
			return false;
		out = tokens[next++];
		return true;
	};
	auto nextIsColon = [&] { return next < tokens.Count() && tokens[next++].m_bColon; };
	auto hasMore = [&] { return next < tokens.Count(); };

	TypeToken_t value;
	if (!nextToken(value))
		return false;

	for (const Shorthand_t& shorthand : s_Shorthands)
	{
		// The compare covers just the length of the word, so "dec" passes it against "decal"; the
		// test for the end of the name then rejects it, as the fourth letter is 'a'.
		if (Z_strnicmp_fast(shorthand.m_pName, value.m_pStart, value.m_nLength) != 0 ||
			shorthand.m_pName[value.m_nLength] != 0)
			continue;
		if (hasMore())
			return false;
		m_eType = shorthand.m_nType;
		m_Data.Set(shorthand.m_pData);
		return true;
	}

	int32 type = GameDataVariableTypeFromName(value.m_pStart, value.m_nLength);
	if (type < 0)
		return false;
	GameDataFullType parsed;
	parsed.m_eType = type;
	// The continuation is asked of the last type read. For outer:inner:data the outer type asks
	// for a type, inner goes to m_NestedTypes, and inner asks for data, which ends the loop.
	for (;;)
	{
		const GameDataContinuationKind_t continuation = GameDataVariableContinuation(type);
		if (continuation == GAMEDATA_CONTINUATION_NONE)
			break;
		if (!nextIsColon() || !nextToken(value))
			return false;
		if (continuation == GAMEDATA_CONTINUATION_DATA)
		{
			parsed.m_Data.Set(value.m_pStart, value.m_nLength);
			break;
		}
		type = GameDataVariableTypeFromName(value.m_pStart, value.m_nLength);
		if (type < 0)
			return false;
		parsed.m_NestedTypes.AddToTail(type);
	}
	if (hasMore())
		return false;

	// The aliases apply when the innermost type is one of the two resource types: data "model"
	// becomes "zmdl", while a word not in the table stays as written.
	const int32 innermost = parsed.GetInnermostType();
	if (innermost == GDVT_RESOURCE || innermost == GDVT_RESOURCE_NAME)
	{
		for (const ResourceAlias_t& alias : s_ResourceAliases)
		{
			if (Z_stricmp_fast(alias.m_pName, parsed.m_Data.Get()) == 0)
			{
				parsed.m_Data.Set(alias.m_pExtension);
				break;
			}
		}
	}
	CopyFrom(parsed);
	return true;
}
