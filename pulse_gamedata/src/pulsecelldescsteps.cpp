// The steps cell descriptions share: inheritance, tool flags, name sets, variables and the common prefix of every
// concrete cell's description.
#include <pulse_gamedata/pulsegamedatadesc.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/schemaenumtext.h>
#include <keyvalues3/kv3file.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulseschema.h>

const char* const g_pszPulseBaseDomainOnly[1] = {"BaseDomain"};

const KeyValues3* FindPulseCellClassDefaults(const char* schemaClassName)
{
	// A null name and an unregistered class both give null, which callers pass on as "no
	// defaults".
	const SchemaClassBinding* binding = schemaClassName ? FindPulseSchemaClass(schemaClassName) : nullptr;
	return binding ? GetPulseCellClassDefaults(binding) : nullptr;
}

CGameDataClass* InheritPulseGameDataClass(CGameDataClass* c, const char* baseClassName, const KeyValues3* classDefaults)
{
	if (!c || !baseClassName || !c->GetGameData())
		return nullptr;
	// Making an absent base runs its own populate operation, which asks for its base in turn.
	// Describing CPulseCell_Wait in empty game data thus leads through
	// CPulseCell_BaseYieldingInflow and CPulseCell_BaseFlow to CPulseCell_Base, and each base is
	// complete before the class below inherits from it.
	CGameDataClass* base = FindOrAddPulseGameDataClass(c->GetGameData(), baseClassName);
	c->InheritFrom(base, classDefaults);
	return base;
}

void BeginPulseCellDescription(CGameDataClass* c, const char* friendlyName, const char* description,
	const char* baseClassName, const KeyValues3* classDefaults)
{
	if (!c)
		return;
	c->SetFriendlyName(friendlyName ? friendlyName : "");
	c->SetDescription(description ? description : "");
	InheritPulseGameDataClass(c, baseClassName, classDefaults);
	// These come after inheritance and write only where the key is absent, so a value already
	// present is kept.
	c->SetMetaDataIntIfAbsent("MZDataNodeType", 0);
	c->SetMetaDataIntIfAbsent("MZDataOverlayType", 0);
	c->MarkPopulatedFromSchemaModule();
}

void SetPulseCellToolFlags(CGameDataClass* c, bool hiddenInTool, bool selectorHasSpecificity)
{
	if (!c)
		return;
	c->GetMetaData().SetMemberBool("hidden_in_tool", hiddenInTool);
	c->GetMetaData().SetMemberBool("selector_has_specificity", selectorHasSpecificity);
}

void SetPulseMetaNameSet(CGameDataClass* c, const char* key, const char* const* names, int32 count)
{
	if (!c || !key)
		return;
	// Starting from an empty table makes the given names replace an earlier set instead of joining
	// it. With a count of 0 the key remains as an empty table and `names` is not read.
	KeyValues3* table = c->GetMetaData().SetMemberEmptyTable(key);
	for (int32 i = 0; i < count; ++i)
		table->SetMemberBool(names[i], true);
}

bool SetPulseMetaKV3Text(CGameDataClass* c, const char* key, const char* text)
{
	if (!c || !key || !text)
		return false;
	// Parsed into a local value first, so text that fails to parse leaves the existing member as
	// it was.
	KeyValues3 parsed;
	if (!LoadKV3Text_NoHeader(&parsed, nullptr, text))
		return false;
	c->GetMetaData().FindOrCreateMember(key)->CopyFrom(parsed);
	return true;
}

CGameDataVariable* AddPulseCellVariable(CGameDataClass* c, const char* fieldName, const char* displayName,
	int32 variableType, const KeyValues3* classDefaults, const char* help)
{
	CGameDataVariable* variable =
		CreateGameDataVariableFromSchemaField(c, fieldName, displayName, help ? help : "", classDefaults);
	// Callers have to expect null here and check it before using the variable.
	if (!variable)
		return nullptr;
	GameDataFullType type;
	type.m_eType = variableType;
	variable->SetFullType(type);
	variable->SetHidden(false);
	return variable;
}

void DescribePulseCell(CGameDataClass* c, const PulseCellDescription_t& d)
{
	if (!c)
		return;
	const char* name = c->GetName();
	BeginPulseCellDescription(c, d.m_pszFriendlyName, d.m_pszDescription, d.m_pszBaseClass,
		FindPulseCellClassDefaults(name));
	// Must follow the inheritance step, since it depends on the class's category, which a concrete
	// cell may get from its base.
	SetRequirementInfo(c, d.m_nRequirementPass, d.m_pszRequirementSummary);
	SetPulseCellToolFlags(c, d.m_bHiddenInTool, d.m_bSelectorHasSpecificity);
	// Without a list this key is not touched, whereas "supported_domains" is written even when
	// empty.
	if (d.m_ppszAllowedRequirements)
		SetPulseMetaNameSet(c, "allowed_requirements", d.m_ppszAllowedRequirements, d.m_nAllowedRequirementCount);
	SetPulseMetaNameSet(c, "supported_domains", d.m_ppszSupportedDomains, d.m_nSupportedDomainCount);
	// Works on the display name, so it comes after the friendly name has been set.
	SetDefaultCellFriendlyName(c);
	c->SetClassType(d.m_nClassType);
	c->SetMetaDataBool("expect_default_outflow", d.m_bExpectDefaultOutflow);
	// The binding is looked up by the same class name; a cell without one gets no inflows from
	// this step.
	if (const PulseBindingClass_t* library = FindPulseBindingClass(name))
		AddPulseMethodGroup(c, library);
}

void SetPulseVariableChoicesFromEnum(CGameDataVariable* variable, const char* enumName)
{
	if (!variable)
		return;
	CUtlVector<CUtlString> names, labels, help;
	// The three lists run in parallel: index i is the same enumerator in each.
	ListEnumerators(FindPulseSchemaEnum(enumName), false, &names, &labels, &help, false);
	CGameDataItemSet* items = new CGameDataItemSet(GDVT_CHOICES);
	for (int i = 0; i < names.Count(); ++i)
	{
		// The reference is filled before the next AddToTail, which may move the items in memory.
		CGameDataItem& item = items->m_Items[items->m_Items.AddToTail()];
		item.m_Value = names[i];
		item.m_FriendlyName = labels[i];
		item.m_Description = help[i];
	}
	// The set is handed to the variable and not deleted here.
	variable->SetItemSet(items);
}
