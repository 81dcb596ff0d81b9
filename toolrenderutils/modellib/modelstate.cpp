// Model states and body-group choices: parsing from KeyValues3 text, assignment with change bits.
#include <toolrenderutils/modellib/modelstate.h>

#include <keyvalues3/kv3file.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/strtools_parse.h>

#include <cmath>
#include <limits>

namespace
{
// The format the model-state texts are read with.
constexpr char kModelStateFormat[] = "generic";

const KeyValues3* FindMember(const KeyValues3& table, const char* name)
{
	if (!table.IsTable())
		return nullptr;
	return const_cast<KeyValues3&>(table).FindMemberNoHint(KV3MemberName_t(name));
}
} // namespace

// --- Body-group choices --------------------------------------------------------------------------------------------

bool CBodyGroupChoices::Set(CGlobalSymbol name, int32 choice)
{
	for (BodyGroupChoice_t& entry : *this)
	{
		if (entry.m_Name == name)
		{
			if (entry.m_nChoice == choice)
				return false;
			entry.m_nChoice = choice;
			return true;
		}
	}
	BodyGroupChoice_t& entry = Element(AddToTail());
	entry.m_Name = name;
	entry.m_nChoice = choice;
	return true;
}

namespace
{
// The choice the list gives for a symbol: its first entry's, 0 when it has none.
int32 ChoiceIn(const CUtlVector<BodyGroupChoice_t>& list, CGlobalSymbol name)
{
	for (const BodyGroupChoice_t& entry : list)
	{
		if (entry.m_Name == name)
			return entry.m_nChoice;
	}
	return 0;
}

// Whether every entry of list has the choice by gives for its symbol.
bool EveryChoiceGivenBy(const CUtlVector<BodyGroupChoice_t>& list, const CUtlVector<BodyGroupChoice_t>& by)
{
	for (const BodyGroupChoice_t& entry : list)
	{
		if (ChoiceIn(by, entry.m_Name) != entry.m_nChoice)
			return false;
	}
	return true;
}
} // namespace

int32 CBodyGroupChoices::GetChoice(CGlobalSymbol name) const
{
	return ChoiceIn(*this, name);
}

// The lists are the same when each gives every symbol of the other the choice the other gives it (0 for a symbol
// one lacks). Checking this list's entries alone would keep it when the other holds a symbol this one lacks with a
// choice of its own: that choice would be lost, and the assignment would report no change.
bool CBodyGroupChoices::Assign(const CUtlVector<BodyGroupChoice_t>& other)
{
	if (Count() == other.Count() && EveryChoiceGivenBy(*this, other) && EveryChoiceGivenBy(other, *this))
		return false;
	CUtlVector<BodyGroupChoice_t>::operator=(other);
	return true;
}

int32 CBodyGroupChoices::ChoiceFromValue(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
		return int32(value.GetInt());
	case KV3_TYPE_UINT:
		return value.GetSubType() == KV3_SUBTYPE_POINTER ? 0 : int32(uint32(value.GetUInt64()));
	case KV3_TYPE_DOUBLE:
	{
		// Outside data: a double beyond the int32 range, or NaN, has no defined conversion.
		const double number = value.GetDouble();
		if (std::isnan(number))
			return 0;
		constexpr double lowest = double(std::numeric_limits<int32>::min());
		constexpr double highest = double(std::numeric_limits<int32>::max());
		return int32(number < lowest ? lowest : number > highest ? highest : number);
	}
	case KV3_TYPE_STRING:
		return Z_StringToInt32(value.GetString(), 0);
	default:
		return 0;
	}
}

void CBodyGroupChoices::FromKeyValues3(const KeyValues3& table)
{
	RemoveAll();
	if (!table.IsTable())
		return;
	for (int i = 0; i < table.GetMemberCount(); ++i)
	{
		const KeyValues3* member = table.GetMember(i);
		BodyGroupChoice_t& entry = Element(AddToTail());
		entry.m_Name = MakeGlobalSymbol(table.GetMemberNameText(i));
		entry.m_nChoice = member ? ChoiceFromValue(*member) : 0;
	}
}

bool CBodyGroupChoices::FromText(const char* text)
{
	KeyValues3 parsed;
	CUtlString error;
	const bool ok = text && LoadKV3Text_NoHeader(&parsed, &error, text, kModelStateFormat);
	FromKeyValues3(parsed);
	return ok;
}

// --- Model state ---------------------------------------------------------------------------------------------------

CModelState::CModelState() : m_sMaterialGroup("default"), m_nMaterialGroupToken(MakeStringToken("default")) {}

bool CModelState::Parse(const char* text)
{
	KeyValues3 parsed;
	CUtlString error;
	const bool ok = text && LoadKV3Text_NoHeader(&parsed, &error, text, kModelStateFormat);

	const KeyValues3* materialGroup = FindMember(parsed, "material_group");
	m_sMaterialGroup = materialGroup ? materialGroup->GetString("default") : "default";
	const KeyValues3* config = FindMember(parsed, "config_state");
	if (config)
		m_ConfigValues = *config;
	else
		m_ConfigValues.SetToNull();
	const KeyValues3* bodyGroups = FindMember(parsed, "body_groups");
	if (bodyGroups)
		m_BodyGroupChoices.FromKeyValues3(*bodyGroups);
	else
		m_BodyGroupChoices.RemoveAll();
	return ok;
}

uint32 CModelState::Assign(const CModelState& other)
{
	uint32 changes = 0;
	const CUtlStringToken token(other.m_sMaterialGroup.Get());
	if (token != m_nMaterialGroupToken)
	{
		m_sMaterialGroup = other.m_sMaterialGroup;
		m_nMaterialGroupToken = token;
		changes |= MODEL_STATE_CHANGED_MATERIAL_GROUP;
	}
	if (m_BodyGroupChoices.Assign(other.m_BodyGroupChoices))
		changes |= MODEL_STATE_CHANGED_BODY_GROUPS;
	if (!m_ConfigValues.IsEqual(other.m_ConfigValues))
	{
		m_ConfigValues = other.m_ConfigValues;
		changes |= MODEL_STATE_CHANGED_CONFIG;
	}
	if (m_TintColor != other.m_TintColor)
	{
		m_TintColor = other.m_TintColor;
		changes |= MODEL_STATE_CHANGED_STATE_WORD;
	}
	return changes;
}

uint32 CModelState::SetMaterialGroup(const char* name)
{
	const CUtlStringToken token(name);
	if (token == m_nMaterialGroupToken)
		return 0;
	m_sMaterialGroup = name;
	m_nMaterialGroupToken = token;
	return MODEL_STATE_CHANGED_MATERIAL_GROUP;
}

uint32 CModelState::SetStateWord(uint32 value)
{
	if (value == m_TintColor)
		return 0;
	m_TintColor = value;
	return MODEL_STATE_CHANGED_STATE_WORD;
}

uint32 CModelState::SetBodyGroupChoices(const CUtlVector<BodyGroupChoice_t>& list)
{
	bool changed = false;
	for (const BodyGroupChoice_t& entry : list)
		changed |= m_BodyGroupChoices.Set(entry.m_Name, entry.m_nChoice);
	return changed ? MODEL_STATE_CHANGED_BODY_GROUPS : 0;
}

uint32 CModelState::AssignBodyGroupChoices(const CUtlVector<BodyGroupChoice_t>& list)
{
	return m_BodyGroupChoices.Assign(list) ? MODEL_STATE_CHANGED_BODY_GROUPS : 0;
}

int32 CModelState::GetBodyGroupChoice(const char* name) const
{
	const CGlobalSymbol symbol = FindGlobalSymbol(name);
	return symbol.IsValid() ? m_BodyGroupChoices.GetChoice(symbol) : 0;
}
