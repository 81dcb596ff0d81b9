/*
 * Turns type text into an outer type, a list of nested types and a data string, and back into text
 * joined by colons. Parse tries the one-word shorthands first, then follows the types as long as
 * each asks for a continuation, and last maps resource aliases to file extensions. A refused text
 * leaves the object reset, not with its earlier value.
 */
#include <gamedata/gamedatatypes.h>

#include "gamedataparse.h"

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

namespace
{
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

bool GameDataFullType::Equals(const GameDataFullType& other) const
{
	if (m_eType != other.m_eType || m_NestedTypes.Count() != other.m_NestedTypes.Count())
		return false;
	for (int i = 0; i < m_NestedTypes.Count(); ++i)
		if (m_NestedTypes[i] != other.m_NestedTypes[i])
			return false;
	// Data is compared without case, so zmat equals ZMAT.
	return m_Data.IsEqual_FastCaseInsensitive(other.m_Data);
}

// Appends to out without clearing it, so the returned text includes what was there before. A type
// without a name adds nothing, though a nested one still gets its colon.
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

bool GameDataFullType::Parse(const char* text)
{
	Reset();
	CTextTokenizer tokenizer;
	tokenizer.SetText(text ? text : "", "");
	// The colon breaks tokens, so a:b reads as three tokens even without spaces.
	tokenizer.SetBreakSet(" \t\n\r\v\f:");

	TextToken token;
	CUtlString value;
	if (!tokenizer.NextToken(&token))
		return false;
	gamedataparse::TokenValue(token, value);

	for (const Shorthand_t& shorthand : s_Shorthands)
	{
		if (Z_stricmp_fast(shorthand.m_pName, value.Get()) != 0)
			continue;
		// A shorthand must stand alone: studio gives a resource with zmdl, while studio:x is
		// refused.
		if (tokenizer.HasMoreTokens())
			return false;
		m_eType = shorthand.m_nType;
		m_Data.Set(shorthand.m_pData);
		return true;
	}

	int32 type = GameDataVariableTypeFromName(value.Get());
	if (type < 0)
		return false;
	GameDataFullType parsed;
	parsed.m_eType = type;
	for (;;)
	{
		// Here type is the latest one read, so each nested type decides whether another part must
		// follow.
		const GameDataContinuationKind_t continuation = GameDataVariableContinuation(type);
		if (continuation == GAMEDATA_CONTINUATION_NONE)
			break;
		if (!tokenizer.ConsumeToken(":", true) || !tokenizer.NextToken(&token))
			return false;
		gamedataparse::TokenValue(token, value);
		if (continuation == GAMEDATA_CONTINUATION_DATA)
		{
			// Data ends the chain; text left after it is refused below.
			parsed.m_Data = value;
			break;
		}
		type = GameDataVariableTypeFromName(value.Get());
		if (type < 0)
			return false;
		parsed.m_NestedTypes.AddToTail(type);
	}
	if (tokenizer.HasMoreTokens())
		return false;

	const int32 innermost = parsed.GetInnermostType();
	if (innermost == GDVT_RESOURCE || innermost == GDVT_RESOURCE_NAME)
	{
		for (const ResourceAlias_t& alias : s_ResourceAliases)
		{
			if (Z_stricmp_fast(alias.m_pName, parsed.m_Data.Get()) == 0)
			{
				// Data matching no alias stays as written, so an extension can also be given
				// directly.
				parsed.m_Data.Set(alias.m_pExtension);
				break;
			}
		}
	}
	CopyFrom(parsed);
	return true;
}
