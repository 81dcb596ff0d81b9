// Variable declarations of game-data text: name, type, metadata, texts, default and choice lists.
#include <gamedata/gamedata.h>

#include "gamedatakv3util.h"
#include "gamedataparse.h"
#include "gamedatavariablenames.h"

#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <string>
#include <unordered_set>

using namespace gamedataparse;

namespace
{
// META_BOOL keys are switched on by being named, META_STRING keys keep the text after '='.
enum MetaKeyKind_t
{
	META_BOOL,
	META_STRING,
};

struct MetaKey_t
{
	const char* m_pName;
	MetaKeyKind_t m_eKind;
};

// The spelling in this table is the one stored in the metadata, whatever case the text used, so
// the getters find the members under fixed names.
constexpr MetaKey_t s_MetaKeys[] = {
	{"group", META_STRING},		   {"important", META_BOOL},	 {"randomizable", META_BOOL},
	{"scale_world", META_BOOL},	   {"scale_bone_relative", META_BOOL}, {"readonly", META_BOOL},
	{"report", META_BOOL},		   {"min", META_STRING},		 {"max", META_STRING},
	{"hidden", META_BOOL},		   {"associated_key", META_STRING},
};

// The word used in the message about a missing list. Null means the list may be left out, which is
// why TAG_LIST_DYNAMIC is absent here although AcceptsList includes it.
const char* ListWord(int32 type)
{
	switch (type)
	{
	case GDVT_CHOICES:
	case GDVT_SUGGESTIONS:
		return "choices";
	case GDVT_FLAGS:
		return "flags";
	case GDVT_TAG_LIST:
		return "tags";
	case GDVT_FLAGCHOICES:
		return "flagchoices";
	default:
		return nullptr;
	}
}

bool AcceptsList(int32 type)
{
	return type == GDVT_CHOICES || type == GDVT_FLAGS || type == GDVT_TAG_LIST || type == GDVT_TAG_LIST_DYNAMIC ||
		   type == GDVT_SUGGESTIONS || type == GDVT_FLAGCHOICES;
}

// Looks without consuming, so the token that ends a list is still there for the caller to check.
bool PeekIsEntryStart(CTextTokenizer& tokenizer)
{
	TextToken token;
	return tokenizer.PeekToken(0, &token) && (token.IsQuoted() || token.IsInteger());
}
} // namespace

// Reads "[key, key=text]" with the '[' still unread: [group="Light", hidden] stores the string
// "Light" and the bool true. It returns false after reporting an error, and keys read before that
// point stay in the metadata.
bool CGameDataVariable::ParseMetadata(CTextTokenizer& tokenizer, GameData* gameData)
{
	tokenizer.NextToken(nullptr); // '['
	TextToken token;
	CUtlString key;
	CUtlString value;
	for (;;)
	{
		key.Set("");
		// When no identifier follows, as in "[]" or after a trailing comma, the key stays empty.
		// No table row matches it, so the check below ends the parse.
		if (tokenizer.NextIdentifier(&token))
			key.Set(token.m_pStart, token.Length());
		else
			gameData->ReportParseError(tokenizer, "Expecting <metadata keyname>");
		value.Set("");
		if (tokenizer.ConsumeToken("=", true))
			ParseConcatenatedText(tokenizer, value);

		const MetaKey_t* known = nullptr;
		for (const MetaKey_t& entry : s_MetaKeys)
			if (key.IsEqual_FastCaseInsensitive(entry.m_pName))
			{
				known = &entry;
				break;
			}
		if (!known)
		{
			gameData->ReportParseError(tokenizer, "Unrecognized meta key: %s", key.Get());
			return false;
		}
		// Text given to a bool key is read and dropped; the key is set to true regardless. A
		// string key without '=' is stored as "".
		if (known->m_eKind == META_BOOL)
			m_KV3Metadata.SetMemberBool(KV3MemberName_t(known->m_pName), true);
		else
			m_KV3Metadata.SetMemberString(KV3MemberName_t(known->m_pName), value.Get());

		if (tokenizer.ConsumeToken("]", true))
			return true;
		if (!tokenizer.ConsumeToken(",", true))
		{
			gameData->ReportParseError(tokenizer, "Expecting ',' or ']' after metadata");
			return false;
		}
	}
}

// Reads name(type), then optional metadata, then up to three parts led by ':' (long name, default,
// description), then an optional "= [ ... ]" list. It returns 2 on success and 0 after a reported
// error, in which case the variable keeps what was read so far. Without any ':' part the
// description is the variable's name.
int CGameDataVariable::Parse(CTextTokenizer& tokenizer, GameData* gameData)
{
	TextToken token;
	if (!tokenizer.NextIdentifier(&token))
	{
		gameData->ReportParseError(tokenizer, "Expecting identifier (variable name)");
		return 0;
	}
	m_Name.Set(token.m_pStart, token.Length());
	if (!tokenizer.ConsumeToken("(", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting '('");
		return 0;
	}
	if (tokenizer.ConsumeToken("*", true))
		m_KV3Metadata.SetMemberBool("report", true);

	// The type text runs up to the next ')' token, read again by the type parser.
	const char* typeStart = tokenizer.GetNextTokenStart();
	const char* typeEnd = nullptr;
	// Tokens are passed over just to find the end. The ')' is consumed but stays out of the type
	// text, since typeEnd points at its start.
	while (tokenizer.NextToken(&token))
	{
		if (token.Equals(")", true))
		{
			typeEnd = token.m_pStart;
			break;
		}
	}
	if (!typeEnd)
	{
		gameData->ReportParseError(tokenizer, "Expecting ')' after type identifier");
		return 0;
	}
	const CUtlString typeText(typeStart, int(typeEnd - typeStart));
	if (!m_FullType.Parse(typeText.Get()))
	{
		gameData->ReportParseError(tokenizer, "'%s' is not a valid variable type", typeText.Get());
		return 0;
	}

	const int32 innermost = GetType();
	// These two types get their items from the game data instead of the text; AcceptsList refuses
	// a written list for them.
	if (innermost == GDVT_GAMEUNITCLASS || innermost == GDVT_GAMEITEMCLASS)
	{
		CGameDataItemSet* set = new CGameDataItemSet(innermost);
		if (innermost == GDVT_GAMEUNITCLASS)
			set->FillFromUnits(gameData);
		else
			set->FillFromItems(gameData);
		SetItemSet(set);
	}

	if (PeekEquals(tokenizer, "["))
	{
		if (!ParseMetadata(tokenizer, gameData))
			return 0;
	}
	else if (PeekEquals(tokenizer, "{"))
	{
		KeyValues3 table;
		if (!ParseKV3Block(tokenizer, gameData, table))
			return 0;
		// The block is read into the table the '*' marker may have started: its members win, the marker's
		// "report" stays unless the block sets it.
		gamedatakv3::MergeMissingMembers(table, m_KV3Metadata);
		m_KV3Metadata.MoveFrom(table);
	}

	if (tokenizer.ConsumeToken(":", true))
	{
		if (innermost == GDVT_FLAGS)
		{
			gameData->ReportParseError(tokenizer, "Flag sets do not have long names");
			return 0;
		}
		ParseConcatenatedText(tokenizer, m_LongName);
		if (tokenizer.ConsumeToken(":", true))
		{
			// A second ':' right here means the default was left out, as in : "Name" : : "Help".
			if (!tokenizer.PeekTokenEquals(0, ":", true))
			{
				if (!tokenizer.PeekToken(0, &token))
				{
					gameData->ReportParseError(tokenizer, "Expected a default value");
					return 0;
				}
				if (!token.IsQuoted() && !token.IsInteger())
				{
					gameData->ReportParseError(tokenizer, "Expected a string or integer as default value");
					return 0;
				}
				tokenizer.NextToken(&token);
				CUtlString value;
				// Quotes are dropped first, so 5 and "5" give the same default.
				TokenValue(token, value);
				switch (GetStorageKind())
				{
				case GAMEDATA_STORAGE_TEXT:
					m_LegacyDefaultStr = value;
					m_bUsingLegacyDefault = true;
					break;
				case GAMEDATA_STORAGE_INTEGER:
					m_nLegacyDefaultInt = Z_atoi(value.Get());
					m_bUsingLegacyDefault = true;
					break;
				// The token is read but not kept, because a container has no legacy default.
				case GAMEDATA_STORAGE_CONTAINER:
					break;
				}
			}
			if (tokenizer.ConsumeToken(":", true))
				ParseConcatenatedText(tokenizer, m_Description);
		}
	}
	else
		m_Description = m_Name;

	if (!tokenizer.ConsumeToken("=", true))
	{
		// Types that need a list fail here; for the others the declaration ends without one, and
		// ValidateDefault is not run.
		if (const char* word = ListWord(innermost))
		{
			gameData->ReportParseError(tokenizer, "No %s specified. Expected '=' '[' <%s> ']'", word, word);
			return 0;
		}
		return 2;
	}
	if (!AcceptsList(innermost))
	{
		gameData->ReportParseError(tokenizer, "Didn't expect '=' for non-flags non-choices variable %s", m_Name.Get());
		return 0;
	}
	if (!tokenizer.ConsumeToken("[", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting '['");
		return 0;
	}

	CGameDataItemSet* set = new CGameDataItemSet(innermost);
	// Handing the set over before filling it means the error returns below leak nothing; set stays
	// usable because the variable keeps it.
	SetItemSet(set);
	// Entries of these types have a third part, the on/off default: 1 : "Start on" : 1. The other
	// types have just value and text.
	const bool withDefaultFlag =
		innermost == GDVT_FLAGS || innermost == GDVT_TAG_LIST || innermost == GDVT_TAG_LIST_DYNAMIC;
	CUtlString value;
	CUtlString text;
	// A tag list drops values it holds already (ignoring case); long lists find them by hash.
	std::unordered_set<std::string> tagValues;
	for (;;)
	{
		// Tells text that ended early from a token that cannot start an entry; the latter leaves
		// the loop and must be the closing ']'.
		if (!tokenizer.HasMoreTokens())
		{
			gameData->ReportParseError(tokenizer, "Unexpected end of input");
			return 0;
		}
		if (!PeekIsEntryStart(tokenizer))
			break;
		tokenizer.NextToken(&token);
		TokenValue(token, value);
		if (!tokenizer.ConsumeToken(":", true))
		{
			gameData->ReportParseError(tokenizer, "Expecting ':'");
			return 0;
		}
		ParseConcatenatedText(tokenizer, text);
		bool isDefault = false;
		if (withDefaultFlag)
		{
			if (!tokenizer.ConsumeToken(":", true))
			{
				gameData->ReportParseError(tokenizer, "Expecting ':'");
				return 0;
			}
			if (!PeekIsInteger(tokenizer))
			{
				gameData->ReportParseError(tokenizer, "Expected an integer default value after <description> ':'");
				return 0;
			}
			tokenizer.NextToken(&token);
			// The token is a range in the source text, so it is copied to get a terminated string
			// for Z_atoi. A nonzero number means on.
			isDefault = Z_atoi(CUtlString(token.m_pStart, token.Length()).Get()) != 0;
		}
		if (innermost == GDVT_FLAGS)
		{
			CGameDataItem& item = set->m_Items[set->m_Items.AddToTail()];
			item.m_iValue = Z_atoi(value.Get());
			// The text is rebuilt from the number, so value and number agree: "01" is stored as
			// "1".
			item.m_Value.Format("%d", item.m_iValue);
			item.m_FriendlyName = text;
			item.m_bDefault = isDefault;
		}
		else if (innermost == GDVT_TAG_LIST || innermost == GDVT_TAG_LIST_DYNAMIC)
		{
			// The empty test comes first so that an empty value is not recorded. A repeated tag is
			// still parsed to its end but not stored, so the first entry's text and default hold.
			if (!value.IsEmpty() && tagValues.insert(FoldGameDataName(value.Get())).second)
			{
				CGameDataItem& item = set->m_Items[set->m_Items.AddToTail()];
				item.m_Value = value;
				item.m_FriendlyName = text;
				item.m_bDefault = isDefault;
			}
		}
		else
		{
			CGameDataItem& item = set->m_Items[set->m_Items.AddToTail()];
			item.m_Value = value;
			item.m_FriendlyName = text;
		}
	}
	// The entries decide the default here and replace one given after ':'. Flags 1 (on), 2 (off)
	// and 4 (on) give "1|4"; the integer is cleared because GetDefaultValueString computes flag
	// bits from the items themselves.
	if (withDefaultFlag)
	{
		m_nLegacyDefaultInt = 0;
		set->GetDefaultText(m_LegacyDefaultStr);
		m_bUsingLegacyDefault = true;
	}
	if (!tokenizer.ConsumeToken("]", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting ']'");
		return 0;
	}
	// Has to come after the whole list is read, since the default is compared with its items.
	ValidateDefault(tokenizer, gameData);
	return 2;
}
