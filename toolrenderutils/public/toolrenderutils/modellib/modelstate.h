// The model state of a model instance: its material group, its body-group choices, a KeyValues3 configuration state
// and a state word (the tint colour), read from an entity's "model_state" and "bodygroups" texts and compared and
// assigned with change bits.
#pragma once

#include <toolrenderutils/modellib/model.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

// Change bits of the model-state operations.
constexpr uint32 MODEL_STATE_CHANGED_CONFIG = 1;
constexpr uint32 MODEL_STATE_CHANGED_BODY_GROUPS = 2;
constexpr uint32 MODEL_STATE_CHANGED_MATERIAL_GROUP = 4;
constexpr uint32 MODEL_STATE_CHANGED_STATE_WORD = 8;

// Body-group choices: {global symbol of the group's name, choice}, in the order they were given.
class CBodyGroupChoices : public CUtlVector<BodyGroupChoice_t>
{
public:
	// The entry of the symbol takes the choice (false when it had it already); an unknown symbol is appended (true).
	bool Set(CGlobalSymbol name, int32 choice);
	// The choice of the symbol; 0 when absent.
	int32 GetChoice(CGlobalSymbol name) const;
	// Nothing changes (false) when both lists have one count and every entry here has the choice the other gives
	// its symbol; otherwise this list becomes a copy of the other (true).
	bool Assign(const CUtlVector<BodyGroupChoice_t>& other);
	// One entry per member of the table, in order, the value converted by its type (bool 0 or 1; integers their low
	// 32 bits, a pointer 0; a double clamped to the int32 range and truncated, NaN 0; text parsed as int32; anything
	// else 0). A value that is not a table empties the list.
	void FromKeyValues3(const KeyValues3& table);
	// The text as KeyValues3 without a header, converted as above; false (the list empty) when it does not parse.
	bool FromText(const char* text);

	// The conversion of one member value.
	static int32 ChoiceFromValue(const KeyValues3& value);
};

class CModelState
{
public:
	CModelState();

	// Material group from "material_group" ("default" when absent), configuration state from "config_state" (null
	// when absent), body-group choices from "body_groups" (empty when absent). The material-group token is left as
	// it was. False, with the defaults applied, when the text does not parse.
	bool Parse(const char* text);
	uint32 Assign(const CModelState& other);
	uint32 SetMaterialGroup(const char* name);
	uint32 SetStateWord(uint32 value);
	// 2 when setting any entry changed a choice.
	uint32 SetBodyGroupChoices(const CUtlVector<BodyGroupChoice_t>& list);
	// 2 when CBodyGroupChoices::Assign reports a change.
	uint32 AssignBodyGroupChoices(const CUtlVector<BodyGroupChoice_t>& list);
	void GetMaterialGroupToken(CUtlStringToken& out) const { out = m_nMaterialGroupToken; }
	void GetStateWord(uint32& out) const { out = m_TintColor; }
	// The choice of the group named name; 0 when the state has none.
	int32 GetBodyGroupChoice(const char* name) const;

	KeyValues3 m_ConfigValues;
	CBodyGroupChoices m_BodyGroupChoices;
	CUtlString m_sMaterialGroup;
	CUtlStringToken m_nMaterialGroupToken;
	// Bytes red, green, blue, alpha.
	uint32 m_TintColor = 0xFFFFFFFFu;
};
