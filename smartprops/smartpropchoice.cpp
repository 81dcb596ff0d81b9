// Choices and their options: stored form, parameter description and option selection.
#include <smartprops/smartpropchoice.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartproptransfer.h>

// Loads and saves choices with their options, describes a choice as a parameter and finds its
// current option. CSmartPropChoice::Load and Save pass the elements of m_Options to the option's
// own Load and Save, which do the same for the variable values. GetSelectedText takes its text
// from the value store under m_nElementID or falls back to m_DefaultOption, and FindOption turns
// such a text into an option.
SMARTPROP_BEGIN_CLASS(CSmartPropChoiceOption)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropChoiceOption::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropChoice)
	SCHEMA_BASE(CSmartPropParameter)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Choice"), SCHEMA_META("MZDataAnonymousNode", nullptr),
		SCHEMA_META("MZDataOutlinerNameExpr", "m_Name"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropChoice::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropChoiceOption, false)
SMARTPROP_CLASS_DEFAULTS(CSmartPropChoice, true)

namespace
{
// Loads a vector held by value: resized to the array, each element loaded one value deeper.
template <class T, class LoadFn>
void LoadValueVector(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<T>& out, LoadFn load)
{
	bool pushed;
	const KeyValues3* value = BeginSmartPropMember(context, name, defaults, &pushed);
	// A value that is not an array loads as an empty list.
	const int n = value->IsArray() ? value->GetArrayElementCount() : 0;
	// Clearing before SetCount makes the elements new, so nothing from an earlier load survives.
	out.RemoveAll();
	out.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		context->PushArrayIndex(i);
		context->PushValue(const_cast<KeyValues3*>(value)->GetArrayElement(i));
		// When the depth check refuses an element, it stays default-constructed, yet its value and
		// index are still popped.
		if (context->CheckDepth())
			load(out[i]);
		context->PopValue();
		context->PopMemberName();
	}
	context->EndMember(pushed);
}
} // namespace

void CSmartPropChoiceOption::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadSmartPropString(context, "m_Name", defaults, &m_Name);
	LoadSmartPropString(context, "m_DisplayName", defaults, &m_DisplayName);
	LoadValueVector(context, "m_VariableValues", defaults, m_VariableValues,
		[context](CSmartPropAttributeVariableValue& value) { value.Load(*context); });
}

void CSmartPropChoiceOption::Save(CKV3TransferSaveContext* context) const
{
	context->SaveMemberString(KV3MemberName_t("m_Name"), m_Name.Get());
	context->SaveMemberString(KV3MemberName_t("m_DisplayName"), m_DisplayName.Get());
	SaveSmartPropValueVector(context, "m_VariableValues", m_VariableValues,
		[context](const CSmartPropAttributeVariableValue& value, KeyValues3*) { value.Save(*context); });
}

void CSmartPropChoice::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropChoice>();
	LoadSmartPropInt32(context, "m_nElementID", defaults, &m_nElementID);
	LoadSmartPropString(context, "m_Name", defaults, &m_Name);
	LoadSmartPropString(context, "m_DefaultOption", defaults, &m_DefaultOption);
	// Options fall back on the defaults of their own class, not on those of the choice; the scope
	// is fetched once and shared by all elements.
	const KV3TransferScope* optionDefaults = GetClassDefaults<CSmartPropChoiceOption>();
	LoadValueVector(context, "m_Options", defaults, m_Options,
		[context, optionDefaults](CSmartPropChoiceOption& option) { option.Load(context, optionDefaults); });
}

void CSmartPropChoice::Save(CKV3TransferSaveContext* context) const
{
	context->SaveMemberInt32(KV3MemberName_t("m_nElementID"), m_nElementID);
	context->SaveMemberString(KV3MemberName_t("m_Name"), m_Name.Get());
	context->SaveMemberString(KV3MemberName_t("m_DefaultOption"), m_DefaultOption.Get());
	SaveSmartPropValueVector(context, "m_Options", m_Options, [context](const CSmartPropChoiceOption& option, KeyValues3* element) {
		context->PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
		option.Save(context);
	});
}

void CSmartPropChoice::DescribeParameter(SmartPropParameterDesc_t* desc) const
{
	desc->m_nKind = SMARTPROP_PARAM_CHOICE;
	desc->m_nElementID = m_nElementID;
	desc->m_Name = m_Name.Get();
	// Stored as a string, which is the type ExpectedBasicType demands for any kind other than
	// SMARTPROP_PARAM_VALUE.
	desc->m_DefaultValue.SetString(m_DefaultOption.Get(), KV3_SUBTYPE_STRING);
	for (const CSmartPropChoiceOption& option : m_Options)
	{
		// An unnamed option is left out of both lists, so a position in m_OptionNames refers to
		// the same option in m_OptionDisplayNames.
		if (option.m_Name.IsEmpty())
			continue;
		desc->m_OptionNames.AddToTail(option.m_Name);
		desc->m_OptionDisplayNames.AddToTail(CUtlString(option.m_DisplayName.Get()));
	}
}

// Compares without regard to case and returns the first match. Null text counts as empty and so
// matches an unnamed option. The pointer reaches into m_Options and lasts until that list changes.
const CSmartPropChoiceOption* CSmartPropChoice::FindOption(const char* text) const
{
	for (const CSmartPropChoiceOption& option : m_Options)
	{
		if (Z_stricmp_fast(option.m_Name.Get(), text ? text : "") == 0)
			return &option;
	}
	return nullptr;
}

// The result points into scratch or into m_DefaultOption, so neither may change while it is in
// use. A stored value that is not a string gives empty text, not the default option.
const char* CSmartPropChoice::GetSelectedText(const CSmartPropParameterValueStore& store, CUtlString* scratch) const
{
	KeyValues3 value;
	if (store.GetValueById(m_nElementID, &value))
	{
		*scratch = value.IsString() ? value.GetString("") : "";
		return scratch->Get();
	}
	return m_DefaultOption.Get();
}
