// The description operations: inflows, outflows, parameter entries, custom attributes and the class-level keys a
// cell or library writes into its game-data class's metadata table.
#include <pulse_gamedata/pulsegamedatadesc.h>

#include <gamedata/gamedataclass.h>
#include <gamedata/schemaenumtext.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <schemasystem/schemabinding.h>

#include <strings.h>

#include <cstring>

namespace
{
// Turns binding records and their metadata lists into members of a game-data class's KeyValues3
// metadata table. Functions become inflow entries plus parameter tables; outflows and custom
// attributes become array elements found by name. Parameter lists are first written to a scratch
// table through a save context, then copied into the class's tables and tagged with the inflow or
// outflow they belong to. Some operations read back what earlier ones stored, so the node category
// has to be set before inflows or requirement data are added.
constexpr int32 kRequirementCategory = 7;

// Reads the category back from the metadata, so it answers false until SetGenericNodeCategory has
// stored one. A missing or null member also gives false.
bool IsCategory(const CGameDataClass* c, int32 category)
{
	const KeyValues3* value = const_cast<KeyValues3&>(c->GetMetaData()).FindMemberNoHint("generic_node_category");
	return value && !value->IsNull() && value->GetInt32(-1) == category;
}

// The first entry with the key wins. A null return is ambiguous, as the key may be missing or
// present without a value; pass `present` to tell the two apart, as flag-like entries need.
const char* FindMetadata(const PulseBindingMetadata_t* list, int32 count, const char* key, bool* present = nullptr)
{
	for (int32 i = 0; i < count; ++i)
		if (std::strcmp(list[i].m_pszKey, key) == 0)
		{
			if (present)
				*present = true;
			return list[i].m_pszValue;
		}
	if (present)
		*present = false;
	return nullptr;
}

bool HasMetadata(const PulseBindingFunction_t* f, const char* key)
{
	bool present = false;
	FindMetadata(f->m_pMetadata, f->m_nMetadataCount, key, &present);
	return present;
}

KeyValues3* FindOrCreateTable(KeyValues3& parent, const char* name)
{
	// An existing member of another type is replaced by an empty table, which drops its old value;
	// an existing table keeps its members.
	KeyValues3* member = parent.FindOrCreateMember(name);
	if (!member->IsTable())
		member->SetToEmptyTable();
	return member;
}

KeyValues3* FindOrCreateArray(KeyValues3& parent, const char* name)
{
	KeyValues3* member = parent.FindOrCreateMember(name);
	if (!member->IsArray())
		member->SetToEmptyArray();
	return member;
}

// Copies every member of the scratch table into the parent's table `key` (made on the first copy) under its own
// name; hands each copy to the caller.
template <class Fn>
void CopyMembersInto(const KeyValues3& scratch, KeyValues3& parent, const char* key, Fn&& onCopy)
{
	// The destination table is made inside the loop, so an empty scratch table leaves no empty
	// `key` behind in the parent. Members are matched by name alone: a same-named entry from an
	// earlier call is overwritten, including the association the callback gave it.
	for (int i = 0; i < scratch.GetMemberCount(); ++i)
	{
		const char* name = scratch.GetMemberNameText(i);
		KeyValues3* copy = FindOrCreateTable(parent, key)->FindOrCreateMember(name);
		copy->CopyFrom(*scratch.GetMember(i));
		onCopy(name, copy);
	}
}

// A parameter list described inside a save context with the no-op save interfaces, so values of game-time,
// entity-handle and world-space types are written without a running game.
void DescribeParamList(const PulseBindingParam_t* params, int32 count, KeyValues3& target)
{
	// The target ends up as a table even when the list is null or empty, so callers can enumerate
	// it without a type check.
	if (!target.IsTable())
		target.SetToEmptyTable();
	CKV3TransferSaveContext context;
	CPulseInterfaceHelpers_Save_NoOp helpers(&context);
	// CreateMember adds to the value on top of the context's stack, so the target is pushed once
	// for the whole list and each new member is pushed while it is being described.
	context.PushValue(&target);
	for (int32 i = 0; i < count && params; ++i)
	{
		KeyValues3* member = context.CreateMember(params[i].m_pszName);
		if (!member)
			continue;
		context.PushValue(member);
		// The depth check comes after the push, and the pop below runs whether or not it passes,
		// which keeps the stack balanced for the next parameter.
		if (context.CheckDepth())
			DescribePulseParameter(params[i], context);
		context.PopValue();
	}
	context.PopValue();
}

void SetMetaFromEntry(KeyValues3& meta, const PulseBindingParam_t& p, const char* entry, const char* key)
{
	// An entry that is absent or has no value writes nothing, so a value already under the key
	// stays.
	if (const char* value = FindMetadata(p.m_pMetadata, p.m_nMetadataCount, entry))
		meta.SetMemberString(key, value);
}

// An edit-context override's value is "key=value" (see PulseBindingMetadata_t).
void AddEditContextOverride(KeyValues3& meta, const char* text, bool valueIsKeyName)
{
	// Splits at the first equals sign: "mode=a=b" gives key "mode" and value "a=b", while "mode"
	// alone gives key "mode" and an empty value. A later override with the same key replaces the
	// value.
	const char* equals = std::strchr(text, '=');
	CUtlString key;
	key.Set(text, equals ? int(equals - text) : int(std::strlen(text)));
	KeyValues3* entry = FindOrCreateTable(*FindOrCreateTable(meta, "edit_context_override"), key.Get());
	entry->SetMemberString("value", equals ? equals + 1 : "");
	if (valueIsKeyName)
		entry->SetMemberBool("value_is_key_name", true);
}
// KeyValues3 text without header, its closing line end dropped (the message supplies its own).
CUtlString TextWithoutLineEnd(const KeyValues3& value)
{
	CUtlString text;
	SaveKV3Text_NoHeader(&value, nullptr, &text);
	int length = text.Length();
	// Drops every trailing newline, not just one, and stops at zero for text made only of
	// newlines.
	while (length > 0 && text.Get()[length - 1] == '\n')
		--length;
	CUtlString trimmed;
	trimmed.Set(text.Get(), length);
	return trimmed;
}
} // namespace

const char* StripClassQualifier(const char* text)
{
	// Cuts after the first "::" only: "CFoo::Run" becomes "Run", and "A::B::Run" becomes "B::Run".
	// Text without a qualifier comes back as the same pointer, and null becomes an empty string.
	if (!text)
		return "";
	const char* colons = std::strstr(text, "::");
	return colons ? colons + 2 : text;
}

void AddPulseMethodGroup(CGameDataClass* c, const PulseBindingClass_t* library)
{
	if (!c || !library)
		return;
	// A zero tag writes no key at all.
	if (library->m_nFeatureTag != 0)
		c->GetMetaData().SetMemberUInt("pulse_feature_tag", library->m_nFeatureTag);
	for (int32 i = 0; i < library->m_nFunctionCount; ++i)
	{
		// Parameters are tagged with the stripped function name, the same text AddPulseInflow
		// stores as the inflow's name; that shared name is what ties the two together.
		DescribeFunctionSignature(c->GetMetaData(), &library->m_pFunctions[i], PULSE_SIGNATURE_INFLOW);
		AddPulseInflow(c, &library->m_pFunctions[i]);
	}
}

void AddPulseInflow(CGameDataClass* c, const PulseBindingFunction_t* f)
{
	if (!c || !f)
		return;
	KeyValues3& meta = c->GetMetaData();
	// Inflows are appended without looking for an existing one of the same name, so describing a
	// function twice yields two elements. AddPulseOutflow, by contrast, replaces.
	KeyValues3* inflow = FindOrCreateArray(meta, "pulse_inflows")->ArrayAddToTail();
	inflow->SetToEmptyTable();
	inflow->SetMemberString("name", StripClassQualifier(f->m_pszQualifiedName));
	inflow->SetMemberString("friendly_name", f->m_pszDisplayName ? f->m_pszDisplayName : "");
	inflow->SetMemberString("description", f->m_pszDescription ? f->m_pszDescription : "");
	// Tests one bit of the host mask: 12 (8 + 4) yields, 7 (4 + 2 + 1) does not.
	inflow->SetMemberBool("yields", (f->m_nRequiredHostMask & 8) != 0);
	// These flags depend on the key being present; its value is ignored and may be null.
	inflow->SetMemberBool("terminates", HasMetadata(f, "MPulseCursorTerminates"));
	inflow->SetMemberBool("is_default_inflow", HasMetadata(f, "MPulseCellInflow_IsDefault"));
	// The two requirement flags are written only when the category is already in the metadata, so
	// the category must be set before the inflow is added.
	if (IsCategory(c, kRequirementCategory))
	{
		inflow->SetMemberBool("requirement_check", HasMetadata(f, "MPulseRequirementCheck"));
		inflow->SetMemberBool("requirement_commit", HasMetadata(f, "MPulseRequirementCommit"));
	}
	const char* scope = GetDomainScopeName(GetCurrentDomainScope());
	CUtlString dependency;
	// For a scope named "X" and a class "CFoo" this gives "@lib:X!CFoo", stored below under the
	// member "X".
	dependency.Format("%s%s%s!%s", "@", "lib:", scope, c->GetName() ? c->GetName() : "");
	inflow->SetMemberEmptyTable("scope_to_dependency_name")->SetMemberString(scope, dependency.Get());
}

void AddPulseOutflow(CGameDataClass* c, const char* outflowName, const char* friendlyName, const char* description,
	bool isDefault, bool /*extraFlag*/, const PulseHostBindingRegistration_t* hostBinding)
{
	if (!c || !outflowName)
		return;
	KeyValues3& meta = c->GetMetaData();
	KeyValues3* outflows = FindOrCreateArray(meta, "pulse_outflows");
	KeyValues3* element = nullptr;
	// Looks for an outflow of the same name, ignoring case, and stops at the first match. Elements
	// that are not tables or have no string name are passed over.
	for (int i = 0; i < outflows->GetArrayElementCount() && !element; ++i)
	{
		KeyValues3* candidate = outflows->GetArrayElement(i);
		const KeyValues3* name = candidate->IsTable() ? candidate->FindMemberNoHint("name") : nullptr;
		if (name && name->IsString() && strcasecmp(name->GetString(), outflowName) == 0)
			element = candidate;
	}
	const bool replacing = element != nullptr;
	// The old content is copied before the element is cleared, because the new description is
	// written into the same element. Reusing it also keeps the outflow's position in the array.
	KeyValues3 old;
	if (replacing)
	{
		old.CopyFrom(*element);
		element->SetToNull();
	}
	else
		element = outflows->ArrayAddToTail();
	element->SetToEmptyTable();
	element->SetMemberString("name", outflowName);
	element->SetMemberBool("is_default_outflow", isDefault);
	element->SetMemberBool("backed_by_variable", true);

	// Without a host binding the loop body never runs and the outflow gets no parameters.
	for (int32 i = 0; hostBinding && i < hostBinding->m_nSignatureCount; ++i)
	{
		const PulseBindingFunction_t& signature = hostBinding->m_pSignatures[i];
		// A signature belongs to the outflow its metadata names, compared without case; one
		// without that entry is skipped for a named outflow. The parameters of a matching
		// signature become outparams tagged with this outflow.
		const char* forOutflow = FindMetadata(signature.m_pMetadata, signature.m_nMetadataCount, "MPulseSignatureForOutflow");
		if (strcasecmp(forOutflow ? forOutflow : "", outflowName) != 0)
			continue;
		KeyValues3 scratch(KV3_TYPE_TABLE);
		DescribeFunctionParams(&signature, scratch);
		CopyMembersInto(scratch, meta, "pulse_outparams",
			[&](const char*, KeyValues3* copy) { copy->SetMemberString("associated_outflow_name", outflowName); });
	}

	element->SetMemberString("friendly_name", friendlyName ? friendlyName : "");
	element->SetMemberString("description", description ? description : "");

	// Repeating an identical description stays silent; only a replacement that changes the content
	// is logged, with the old text, the new text and the class's visible scopes.
	if (replacing && !old.IsEqual(*element))
	{
		const KeyValues3* scopes = meta.FindMemberNoHint("visible_scopes");
		const KeyValues3 null;
		const CUtlString oldText = TextWithoutLineEnd(old), newText = TextWithoutLineEnd(*element),
						 scopesText = TextWithoutLineEnd(scopes ? *scopes : null);
		Log_Warning(GetPulseLogChannel(), "Old outflow: %s\n", oldText.Get());
		Log_Warning(GetPulseLogChannel(), "New outflow: %s\n", newText.Get());
		Log_Warning(GetPulseLogChannel(), "Scopes: %s\n", scopesText.Get());
	}
}

KeyValues3* AddPulseCustomAttribute(CGameDataClass* c, const char* fieldName)
{
	if (!c || !fieldName)
		return nullptr;
	KeyValues3* list = FindOrCreateArray(c->GetMetaData(), "pulse_node_custom_attributes");
	// The field name is compared without case. A null return means there is nothing to fill in,
	// either because an argument was null or because the field already has an attribute, so the
	// first description of a field stands.
	for (int i = 0; i < list->GetArrayElementCount(); ++i)
	{
		KeyValues3* element = list->GetArrayElement(i);
		const KeyValues3* name = element->IsTable() ? element->FindMemberNoHint("field_name") : nullptr;
		if (name && name->IsString() && strcasecmp(name->GetString(), fieldName) == 0)
			return nullptr;
	}
	KeyValues3* element = list->ArrayAddToTail();
	element->SetToEmptyTable();
	element->SetMemberString("field_name", fieldName);
	return element;
}

void AddObservableBoolExpressionAttribute(CGameDataClass* c, const char* fieldName, const char* friendlyName,
	const char* description)
{
	// The details are written only to a newly added element; for a field that already has an
	// attribute nothing changes.
	if (KeyValues3* element = AddPulseCustomAttribute(c, fieldName))
	{
		element->SetMemberString("attr_factory", "PulseObservableBoolExpression_t");
		element->SetMemberString("friendly_name", friendlyName ? friendlyName : "");
		element->SetMemberString("description", description ? description : "");
	}
}

void AddSelectorOutflowListAttribute(CGameDataClass* c, const char* fieldName, const char* friendlyName,
	const char* description)
{
	if (!c)
		return;
	// Set before the attribute is added, so the class counts as a selector even if the field was
	// already described.
	c->GetMetaData().SetMemberBool("is_selector", true);
	if (KeyValues3* element = AddPulseCustomAttribute(c, fieldName))
	{
		element->SetMemberString("attr_factory", "PulseSelectorOutflowList_t");
		element->SetMemberString("friendly_name", friendlyName ? friendlyName : "");
		element->SetMemberString("description", description ? description : "");
	}
}

void DescribeFunctionParams(const PulseBindingFunction_t* f, KeyValues3& target)
{
	// A null function leaves the target untouched, whereas a function without a parameter getter
	// still makes it an empty table.
	if (f)
		DescribeParamList(f->m_pfnGetParams ? f->m_pfnGetParams() : nullptr, f->m_nParamCount, target);
}

void DescribeFunctionReturns(const PulseBindingFunction_t* f, KeyValues3& target)
{
	if (f)
		DescribeParamList(f->m_pfnGetResults ? f->m_pfnGetResults() : nullptr, f->m_nResultCount, target);
}

void DescribeFunctionSignature(KeyValues3& metadata, const PulseBindingFunction_t* f, int32 mode)
{
	if (!f)
		return;
	// The mode picks the table. Outparams and return-type modes put the function's parameters in
	// pulse_outparams; any other mode puts them in pulse_inparams and goes on to describe the
	// results as well.
	const bool toOutparams = mode == PULSE_SIGNATURE_OUTPARAMS || mode == PULSE_SIGNATURE_RETURN_TYPE;
	// Only inflow mode strips the class: "CFoo::Run" is recorded as "Run" there and in full in the
	// other modes.
	const char* associated = mode == PULSE_SIGNATURE_INFLOW ? StripClassQualifier(f->m_pszQualifiedName)
															: f->m_pszQualifiedName;
	KeyValues3 scratch(KV3_TYPE_TABLE);
	DescribeFunctionParams(f, scratch);
	CopyMembersInto(scratch, metadata, toOutparams ? "pulse_outparams" : "pulse_inparams",
		[&](const char*, KeyValues3* copy) { copy->SetMemberString("associated_inflow_name", associated); });

	if (mode == PULSE_SIGNATURE_RETURN_TYPE)
	{
		// Only the first result counts as the return type. A function without results records the
		// type name of a default-constructed CPulseValueFullType.
		const PulseBindingParam_t* results = f->m_nResultCount > 0 && f->m_pfnGetResults ? f->m_pfnGetResults() : nullptr;
		CBufferString text;
		(results ? results[0].m_Type : CPulseValueFullType()).GetTypeName(text);
		metadata.SetMemberString("expected_return_type", text.Get());
		return;
	}
	if (toOutparams)
		return;
	KeyValues3 returns(KV3_TYPE_TABLE);
	DescribeFunctionReturns(f, returns);
	if (returns.IsNull())
		return;
	const char* polymorphic = FindMetadata(f->m_pMetadata, f->m_nMetadataCount, "MPulsePolymorphicDependentReturn");
	// Results join pulse_outparams tagged with the outflow "OutDefault" and the function they come
	// from. One named "retval", in any case, is shown as "Result", replacing the friendly name
	// DescribePulseParameter derived for it.
	CopyMembersInto(returns, metadata, "pulse_outparams", [&](const char* name, KeyValues3* copy) {
		if (strcasecmp(name, "retval") == 0)
			copy->SetMemberString("friendly_name", "Result");
		copy->SetMemberString("associated_outflow_name", "OutDefault");
		copy->SetMemberString("direct_return_value_for", associated);
		if (polymorphic)
			FindOrCreateTable(*copy, "metadata")->SetMemberString("polymorphic_dependent_arg", polymorphic);
	});
}

void DescribePulseParameter(const PulseBindingParam_t& p, CKV3TransferSaveContext& context)
{
	// Writes into the value on top of the context's stack, so the caller must have pushed the
	// parameter's own member first, as DescribeParamList does.
	KeyValues3* entry = context.GetCurrentValue();
	if (!entry)
		return;
	if (!entry->IsTable())
		entry->SetToEmptyTable();
	const PulseBindingMetadata_t* list = p.m_pMetadata;
	const int32 count = p.m_nMetadataCount;

	// Parameters are always shown by their name made friendly (unlike schema fields, no authored name wins).
	CBufferString friendly;
	const char* name = p.m_pszName ? p.m_pszName : "";
	Z_TryAndMakeFriendlyNameFromCppName(friendly, name, FRIENDLY_NAME_PARAMETER);
	// If no friendly name comes out of the conversion, the raw parameter name is shown instead.
	context.SaveMemberString("friendly_name", friendly.Get()[0] ? friendly.Get() : name);
	const char* description = FindMetadata(list, count, "MPropertyDescription");
	context.SaveMemberString("description", description ? description : "");
	bool advanced = false;
	FindMetadata(list, count, "MPulseAdvanced", &advanced);
	context.SaveMemberBool("advanced_view", advanced);

	KeyValues3* meta = FindOrCreateTable(*entry, "metadata");
	SetMetaFromEntry(*meta, p, "MPropertySuppressExpr", "suppress_expr");
	SetMetaFromEntry(*meta, p, "MPropertyReadonlyExpr", "readonly_expr");
	SetMetaFromEntry(*meta, p, "MPropertyGroupName", "group");
	bool providesContext = false;
	const char* contextText = FindMetadata(list, count, "MPropertyProvidesEditContextString", &providesContext);
	// The key's presence decides, so an entry without text still switches the rebuild flag on and
	// stores an empty string.
	if (providesContext)
	{
		meta->SetMemberBool("rebuild_propertyeditor_on_change", true);
		meta->SetMemberString("MPropertyProvidesEditContextString", contextText ? contextText : "");
	}
	// Walks the whole list instead of using FindMetadata, since a parameter may carry several
	// overrides and FindMetadata would return just the first.
	for (int32 i = 0; i < count; ++i)
	{
		const bool isValue = std::strcmp(list[i].m_pszKey, "MPropertyEditContextOverrideValue") == 0;
		const bool isKey = std::strcmp(list[i].m_pszKey, "MPropertyEditContextOverrideKey") == 0;
		if ((isValue || isKey) && list[i].m_pszValue)
			AddEditContextOverride(*meta, list[i].m_pszValue, isKey);
	}

	if (KeyValues3* type = context.CreateMember("type"))
		p.m_Type.SaveToKV3(type);
	if (KeyValues3* value = context.CreateMember("default_value"))
	{
		context.PushValue(value);
		if (context.CheckDepth())
		{
			// A writer function takes precedence over the stored default value.
			if (p.m_pfnWriteDefault)
				p.m_pfnWriteDefault(&context);
			else
				p.m_DefaultValue.SaveToKV3(&context);
		}
		context.PopValue();
	}
	meta = FindOrCreateTable(*entry, "metadata"); // the entry's members may have moved
	// The callback runs between two groups of entries. It can replace what was written above, such
	// as the group, while the entries below, such as the editor or range, replace what it writes
	// under the same keys.
	if (p.m_pfnDescribe)
		p.m_pfnDescribe(meta);

	// A choice name rules out a suggestion name: the suggestion is looked at only when no choice
	// has a value.
	if (const char* choice = FindMetadata(list, count, "MPropertyAttributeChoiceName"))
		meta->SetMemberString("choice_name", choice);
	else
		SetMetaFromEntry(*meta, p, "MPropertyAttributeSuggestionName", "suggestion_name");
	SetMetaFromEntry(*meta, p, "MPropertyAttributeEditor", "editor");
	SetMetaFromEntry(*meta, p, "MPropertyCustomFGDType", "custom_fgd_type");
	bool rebuild = false;
	FindMetadata(list, count, "MPropertyAutoRebuildOnChange", &rebuild);
	if (rebuild)
		meta->SetMemberBool("rebuild_propertyeditor_on_change", true);
	SetMetaFromEntry(*meta, p, "MPropertyAttributeRange", "attribute_range");
	SetMetaFromEntry(*meta, p, "MPulsePolymorphicDependentArg", "polymorphic_dependent_arg");

	if (const char* custom = FindMetadata(list, count, "MCustomFGDMetadata"))
	{
		KeyValues3 parsed;
		// Text that does not parse, or parses to something other than a table, is ignored and
		// leaves the metadata as it was.
		if (LoadKV3Text_NoHeader(&parsed, nullptr, custom) && parsed.IsTable())
		{
			// The parsed table is the merge target, so the combined result has to be copied back
			// into the entry's metadata.
			parsed.MergeFrom(*meta, 1, 1);
			meta->CopyFrom(parsed);
		}
	}
}

void SetGenericNodeCategory(CGameDataClass* c, int32 category)
{
	// A category of -1 means none: nothing is written, and any category set earlier stays.
	if (c && category != -1)
		c->GetMetaData().SetMemberInt("generic_node_category", category);
}

void SetDomainScope(CGameDataClass* c, int32 scope)
{
	if (c)
		c->GetMetaData().SetMemberString("domain_scope", GetDomainScopeName(scope));
}

void SetRequirementInfo(CGameDataClass* c, int32 pass, const char* summaryExpr)
{
	// Does nothing unless the requirement category is already stored, so SetGenericNodeCategory
	// has to come first.
	if (!c || !IsCategory(c, kRequirementCategory))
		return;
	c->GetMetaData().SetMemberInt("requirement_pass", pass);
	c->GetMetaData().SetMemberString("requirement_summary_expr", summaryExpr ? summaryExpr : "");
}

void SetAllowedApiFeatures(CGameDataClass* c, int32 features)
{
	if (!c)
		return;
	KeyValues3* member = c->GetMetaData().FindOrCreateMember("allowed_api_features");
	int32 combined = features;
	// Features add up over calls: with 1 stored, a call with 4 stores the combination 5. No call
	// removes a bit set earlier.
	if (!member->IsNull())
	{
		int32 read = 0;
		CKV3TransferLoadContext context;
		KV3ToPulseApiFeature(&context, *member, &read);
		combined |= read;
		member->SetToNull();
	}
	CBufferString text;
	// Names are stored when the flags convert to text. Nonzero flags that convert to empty text
	// are stored as an integer instead, so their bits are not lost; for zero, empty text is
	// accepted.
	if (FlagsToText(GetEnumBinding_PulseApiFeature_t(), combined, text) && (combined == 0 || text.Get()[0]))
		member->SetString(text.Get());
	else
		member->SetInt(combined);
}

void SetDefaultCellFriendlyName(CGameDataClass* c)
{
	if (!c)
		return;
	// "CPulseCell_LimitCount" becomes "LimitCount". A display name without the prefix leaves the
	// friendly name alone.
	const char* rest = _Z_StringAfterPrefix(c->GetDisplayName(), "CPulseCell_");
	if (rest)
	{
		// `rest` points into the display name's own text, so a copy is handed over rather than a
		// pointer into the object being changed.
		const CUtlString copy(rest);
		c->SetFriendlyName(copy.Get());
	}
}
