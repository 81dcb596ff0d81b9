// Class declarations of game-data text: header properties, name, description and body.
#include <gamedata/gamedata.h>

#include "gamedatakv3util.h"
#include "gamedataparse.h"
#include "gamedatavariablenames.h"

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_parse.h>

#include <optional>

using namespace gamedataparse;

// Reads one declaration in the order header properties, '=', name, optional ':' and description,
// '[' body ']'. On failure the members read so far stay set and GameData::ParseClass deletes the
// object; its message shows "<unnamed>" when the text broke before the name.
bool CGameDataClass::Parse(CTextTokenizer& tokenizer)
{
	GameData* gameData = m_pGameData;
	if (!ParseHeaderProperties(tokenizer))
		return false;
	if (!tokenizer.ConsumeToken("=", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting '='");
		return false;
	}
	TextToken token;
	if (!tokenizer.NextIdentifier(&token))
	{
		gameData->ReportParseError(tokenizer, "Expecting class name");
		return false;
	}
	m_Name.Set(token.m_pStart, token.Length());
	if (tokenizer.ConsumeToken(":", true))
		ParseConcatenatedText(tokenizer, m_Description);
	if (!tokenizer.ConsumeToken("[", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting '['");
		return false;
	}
	if (!ParseBody(tokenizer))
		return false;
	if (!tokenizer.ConsumeToken("]", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting ']'");
		return false;
	}
	return true;
}

// The loop runs while the next token is an identifier, so the '=' that ends the header is left for
// Parse. A property is a bare word, a name with a KV3 block in braces, or a name with arguments in
// parentheses. Those applied before an error stay applied.
bool CGameDataClass::ParseHeaderProperties(CTextTokenizer& tokenizer)
{
	GameData* gameData = m_pGameData;
	TextToken token;
	TextToken name;
	// Made at the first tags list: a header may give thousands of tags.
	std::optional<CGameDataTagNames> tags;
	while (tokenizer.PeekIsIdentifier(0))
	{
		tokenizer.NextToken(&name);
		if (name.Equals("halfgridsnap", false))
		{
			m_bHalfGridSnap = true;
			continue;
		}
		// The brace decides here: any name but metadata becomes a helper, even size or color,
		// which mean something else with parentheses.
		if (PeekEquals(tokenizer, "{"))
		{
			KeyValues3 table;
			if (!ParseKV3Block(tokenizer, gameData, table))
				return false;
			if (name.Equals("metadata", false))
				gamedatakv3::MergeMissingMembers(m_MetaData, table);
			else
			{
				CGameDataHelper* helper = new CGameDataHelper();
				helper->m_Name.Set(name.m_pStart, name.Length());
				helper->m_bKV3Parameters = true;
				helper->m_ParametersKV3.MoveFrom(table);
				m_Helpers.AddToTail(helper);
			}
			continue;
		}
		if (!tokenizer.ConsumeToken("(", true))
		{
			gameData->ReportParseError(tokenizer, "Expecting '('");
			return false;
		}
		if (name.Equals("base", false))
		{
			if (!ParseBaseList(tokenizer))
				return false;
		}
		else if (name.Equals("size", false))
		{
			if (!ParseSize(tokenizer))
				return false;
		}
		else if (name.Equals("color", false))
		{
			int32 rgb[3];
			for (int i = 0; i < 3; ++i)
			{
				if (!PeekIsInteger(tokenizer))
				{
					gameData->ReportParseError(tokenizer, "Expecting integers 'r' 'g' 'b'");
					return false;
				}
				tokenizer.NextToken(&token);
				CBufferStringN<32> number;
				number.Set(token.m_pStart, token.Length());
				rgb[i] = Z_atoi(number.Get());
			}
			// The mask keeps the low byte of each number instead of clamping it: 256 becomes 0 and
			// 300 becomes 44.
			m_rgbColor.SetColor(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF, 255);
			m_bColorSet = true;
			if (!tokenizer.ConsumeToken(")", true))
			{
				gameData->ReportParseError(tokenizer, "Expecting ')'");
				return false;
			}
		}
		else if (name.Equals("tags", false))
		{
			// A name is read before ')' is looked for, so the list needs at least one tag and a
			// comma must be followed by another.
			for (;;)
			{
				if (!tokenizer.NextIdentifier(&token))
				{
					gameData->ReportParseError(tokenizer, "Expecting tag name");
					return false;
				}
				if (!tags)
					tags.emplace(m_Tags);
				tags->Add(CUtlString(token.m_pStart, token.Length()));
				if (tokenizer.ConsumeToken(")", true))
					break;
				if (!tokenizer.ConsumeToken(",", true))
				{
					gameData->ReportParseError(tokenizer, "Expecting ',' or ')'");
					return false;
				}
			}
		}
		else if (!ParseHelper(tokenizer, CUtlString(name.m_pStart, name.Length()).Get()))
			return false;
	}
	return true;
}

// The caller has consumed '(' and this consumes the ')'. Each base is looked up at once, so it
// must be loaded before the classes that name it.
bool CGameDataClass::ParseBaseList(CTextTokenizer& tokenizer)
{
	GameData* gameData = m_pGameData;
	TextToken token;
	for (;;)
	{
		if (!tokenizer.NextIdentifier(&token))
		{
			gameData->ReportParseError(tokenizer, "Expecting base class name");
			return false;
		}
		const CUtlString baseName(token.m_pStart, token.Length());
		if (PeekEquals(tokenizer, "="))
		{
			gameData->ReportParseError(tokenizer, "Using deprecated 'base=prefix' syntax for adding a prefix to a base class");
			return false;
		}
		CGameDataClass* base = gameData->FindClass(baseName.Get());
		if (!base)
		{
			gameData->ReportParseError(tokenizer, "Undefined base class '%s", baseName.Get());
			return false;
		}
		AddBaseClass(base);
		if (tokenizer.ConsumeToken(")", true))
			return true;
		if (!tokenizer.ConsumeToken(",", true))
		{
			gameData->ReportParseError(tokenizer, "Expecting ',' or ')'");
			return false;
		}
	}
}

namespace
{
// Returns false without a report, because the caller knows which corner was being read. By then
// out may be partly written, so use it only after true.
bool ReadThreeNumbers(CTextTokenizer& tokenizer, float out[3])
{
	TextToken token;
	for (int i = 0; i < 3; ++i)
	{
		if (!PeekIsNumber(tokenizer))
			return false;
		tokenizer.NextToken(&token);
		CBufferStringN<64> text;
		text.Set(token.m_pStart, token.Length());
		out[i] = float(Z_atof(text.Get()));
	}
	return true;
}
} // namespace

// Takes either two corners or one full extent. In size(-8 -8 0, 8 8 64) the comma after the third
// number makes the first triple the minimum and the second the maximum.
bool CGameDataClass::ParseSize(CTextTokenizer& tokenizer)
{
	GameData* gameData = m_pGameData;
	float first[3];
	if (!ReadThreeNumbers(tokenizer, first))
	{
		gameData->ReportParseError(tokenizer, "Expecting numbers 'min_x' 'min_y' 'min_z'");
		return false;
	}
	if (tokenizer.ConsumeToken(",", true))
	{
		float second[3];
		if (!ReadThreeNumbers(tokenizer, second))
		{
			gameData->ReportParseError(tokenizer, "Expecting numbers 'max_x' 'max_y' 'max_z'");
			return false;
		}
		m_bmins = Vector(first[0], first[1], first[2]);
		m_bmaxs = Vector(second[0], second[1], second[2]);
	}
	else
	{
		// With one triple the box is centred on the origin: 16 16 72 gives a maximum of 8 8 36 and
		// a minimum of -8 -8 -36.
		m_bmaxs = Vector(first[0] * 0.5f, first[1] * 0.5f, first[2] * 0.5f);
		m_bmins = Vector(-m_bmaxs.x, -m_bmaxs.y, -m_bmaxs.z);
	}
	m_bBoundsSet = true;
	if (!tokenizer.ConsumeToken(")", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting ')'");
		return false;
	}
	return true;
}

// Reads the arguments of a property that has no rule of its own, up to ')'. Commas are skipped, so
// (a, b) and (a b) both give two parameters, and an empty value is dropped, which moves later ones
// up a place. GlobalGroupPass_t::Visit later takes the parameters of "global" helpers as group
// names.
bool CGameDataClass::ParseHelper(CTextTokenizer& tokenizer, const char* helperName)
{
	CGameDataHelper* helper = new CGameDataHelper();
	helper->m_Name = helperName;
	TextToken token;
	CUtlString value;
	for (;;)
	{
		if (!tokenizer.NextToken(&token))
		{
			// The helper joins m_Helpers after the loop, so until then this function must free it.
			delete helper;
			return false;
		}
		if (token.Equals(")", true))
			break;
		if (token.Equals(",", true))
			continue;
		TokenValue(token, value);
		if (!value.IsEmpty())
			helper->m_Parameters.AddToTail(value);
	}
	m_Helpers.AddToTail(helper);
	return true;
}

// Reads entries up to ']' and leaves that token for Parse. Running out of text also ends the loop
// with true; Parse then finds no ']' and reports it.
bool CGameDataClass::ParseBody(CTextTokenizer& tokenizer)
{
	GameData* gameData = m_pGameData;
	// A class of many keys must not search its list for every one of them.
	CGameDataVariableNames names(*this);
	while (tokenizer.HasMoreTokens() && !tokenizer.PeekTokenEquals(0, "]", true))
	{
		const bool isInput = tokenizer.PeekTokenEquals(0, "input", false);
		const bool isOutput = !isInput && tokenizer.PeekTokenEquals(0, "output", false);
		// The words input and output can also name a variable. The second token settles it: "input
		// Fire(" starts an input, while "input(" starts a variable called input.
		if ((isInput || isOutput) && tokenizer.PeekToken(1, nullptr) && !tokenizer.PeekTokenEquals(1, "(", true))
		{
			tokenizer.NextToken(nullptr);
			CClassInputOutputBase* declaration =
				isInput ? static_cast<CClassInputOutputBase*>(new CClassInput()) : new CClassOutput();
			if (!ParseInputOutput(tokenizer, declaration))
			{
				delete declaration;
				return false;
			}
			if (isInput)
				m_Inputs.AddToTail(static_cast<CClassInput*>(declaration));
			else
				m_Outputs.AddToTail(static_cast<CClassOutput*>(declaration));
			continue;
		}

		CGameDataVariable* variable = gameData->NewVariable();
		if (variable->Parse(tokenizer, gameData) == 0)
		{
			gameData->FreeVariable(variable);
			return false;
		}
		// Looked up before the new variable is added, so the result is the earlier variable of
		// that name. A type that differs is reported, but parsing goes on.
		const int existingIndex = names.Find(variable->GetName());
		const CGameDataVariable* existing = existingIndex >= 0 ? m_Variables[existingIndex] : nullptr;
		if (existing && existing->m_FullType.m_eType != variable->m_FullType.m_eType)
			gameData->ReportParseError(tokenizer, "%s: Variable '%s' is multiply defined with different types.",
				m_Name.Get(), variable->GetName());
		if (!AddVariableNoted(*this, variable, names))
			gameData->FreeVariable(variable);
	}
	return true;
}

// Fills a declaration that the caller allocated and frees on failure. After the name and the type
// in parentheses come an optional KV3 block and then an optional ':' with a description, in that
// order.
bool CGameDataClass::ParseInputOutput(CTextTokenizer& tokenizer, CClassInputOutputBase* declaration)
{
	GameData* gameData = m_pGameData;
	TextToken token;
	if (!tokenizer.NextIdentifier(&token))
	{
		gameData->ReportParseError(tokenizer, "Expecting identifier");
		return false;
	}
	declaration->m_sName.Set(token.m_pStart, token.Length());
	declaration->m_nOrigin = 1;
	TextToken typeToken;
	if (!tokenizer.ConsumeToken("(", true) || !tokenizer.PeekIsIdentifier(0) || !tokenizer.PeekTokenEquals(1, ")", true))
	{
		gameData->ReportParseError(tokenizer, "Expecting '(' <type> ')'");
		return false;
	}
	tokenizer.NextToken(&typeToken);
	tokenizer.NextToken(nullptr);
	CBufferStringN<64> typeName;
	typeName.Set(typeToken.m_pStart, typeToken.Length());

	// The word cpp is not passed to SetIOTypeByName: it stores type 0 and returns before the
	// description step.
	if (typeToken.Equals("cpp", false))
	{
		if (PeekEquals(tokenizer, "{") && !ParseKV3Block(tokenizer, gameData, declaration->m_MetaData))
		{
			gameData->ReportParseError(tokenizer, "Bad metadata for %s", declaration->GetName());
			return false;
		}
		declaration->m_eType = 0;
		// Set after the block is read, so that a member of the same name in the file does not
		// replace it.
		declaration->m_MetaData.SetMemberBool("expects_cpp_declaration", true);
		return true;
	}
	if (SetIOTypeByName(declaration, typeName.Get()) < 0)
	{
		gameData->ReportParseError(tokenizer, "Bad input/output type '%s'", typeName.Get());
		return false;
	}
	if (PeekEquals(tokenizer, "{") && !ParseKV3Block(tokenizer, gameData, declaration->m_MetaData))
	{
		gameData->ReportParseError(tokenizer, "Bad metadata for %s", declaration->GetName());
		return false;
	}
	if (tokenizer.ConsumeToken(":", true))
		ParseConcatenatedText(tokenizer, declaration->m_Description);
	return true;
}
