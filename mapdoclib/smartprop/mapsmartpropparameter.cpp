// The exposed parameters of a smart-prop definition as tool attributes: description, text forms and choices.
#include <mapdoclib/smartprop/mapsmartpropparameter.h>

#include <keyvalues3/resourcename.h>
#include <plinth0/errorlistener.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartproptypes.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

#include <iterator>

namespace
{
// Value kind of each variable data type (string 1 to angles 9); type 0 has no editor form.
constexpr int32 s_ParameterValueKinds[10] = {
	-1,
	TOOLATTR_VALUE_STRING,
	TOOLATTR_VALUE_BOOL,
	TOOLATTR_VALUE_INT,
	TOOLATTR_VALUE_FLOAT,
	TOOLATTR_VALUE_VECTOR2,
	TOOLATTR_VALUE_VECTOR,
	TOOLATTR_VALUE_VECTOR4,
	TOOLATTR_VALUE_COLOR,
	TOOLATTR_VALUE_ANGLES,
};

// Type 0 and numbers outside the table give -1, the mark for a parameter without an editor form.
// For example, 3 gives the int kind and 12 gives -1.
int32 ValueKindForDataType(int32 dataType)
{
	return dataType >= 0 && dataType < int32(std::size(s_ParameterValueKinds)) ? s_ParameterValueKinds[dataType] : -1;
}

// How many numbers the array kinds carry in their text; 0 for the other kinds.
int32 FloatArrayLength(int32 valueKind)
{
	switch (valueKind)
	{
	case TOOLATTR_VALUE_VECTOR:
	case TOOLATTR_VALUE_ANGLES:
		return 3;
	case TOOLATTR_VALUE_VECTOR2:
		return 2;
	case TOOLATTR_VALUE_VECTOR4:
		return 4;
	// Zero tells the formatter and the parser that the kind is no float array, and they then fall
	// back to the integer form. Colour is not listed because both handle it earlier as three
	// integers.
	default:
		return 0;
	}
}

void AddChoice(CUtlVector<ToolAttrGenericChoice_t>* choices, const char* value, const char* label)
{
	// The reference points into the vector and is good until the next element is added, so both
	// texts are set right away.
	ToolAttrGenericChoice_t& choice = (*choices)[choices->AddToTail()];
	choice.m_sValue = value;
	choice.m_sLabel = label;
}

const char* TextOf(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}
} // namespace

void FormatSmartPropParameterValue(int32 valueKind, const KeyValues3& value, CUtlString* out)
{
	// The array formatters work on a value of their own.
	KeyValues3 copy(value);
	// The cases mirror those of ParseSmartPropParameterValue; a kind given a new text form in one
	// needs it in the other, or shown text would not read back.
	switch (valueKind)
	{
	case TOOLATTR_VALUE_BOOL:
		copy.BoolToUtlString(*out);
		return;
	case TOOLATTR_VALUE_FLOAT:
		copy.FloatToUtlString(*out);
		return;
	case TOOLATTR_VALUE_COLOR:
		copy.IntArrayToUtlString(3, *out);
		return;
	// A stored value that is not a string is shown as empty text instead of being converted.
	case TOOLATTR_VALUE_STRING:
		*out = copy.IsString() ? copy.GetString("") : "";
		return;
	default:
		break;
	}
	// A vector2 gives 2 and takes the array form. A count of 0 takes the integer form, which also
	// covers kind -1.
	if (const int32 count = FloatArrayLength(valueKind))
		copy.FloatArrayToUtlString(count, *out);
	else
		copy.IntToUtlString(*out);
}

void ParseSmartPropParameterValue(int32 valueKind, const char* text, KeyValues3* out)
{
	// Null text is parsed as empty text, so the parsers below never receive a null pointer.
	text = text ? text : "";
	switch (valueKind)
	{
	case TOOLATTR_VALUE_BOOL:
		// A bool is shown as "true" or "false", so those words must read back as well as "1" and "0".
		out->SetBoolFromString(text, PARSE_REPORT_ERRORS | PARSE_REPORT_VALUE_LOSS | PARSE_BOOL_WORDS);
		return;
	case TOOLATTR_VALUE_FLOAT:
		out->SetDoubleFromString(text);
		return;
	case TOOLATTR_VALUE_COLOR:
		out->SetIntArrayFromString(3, text);
		return;
	case TOOLATTR_VALUE_STRING:
		out->SetString(text, KV3_SUBTYPE_STRING);
		return;
	default:
		break;
	}
	if (const int32 count = FloatArrayLength(valueKind))
		out->SetFloatArrayFromString(count, text);
	else
		out->SetIntFromString(text);
}

// Life ------------------------------------------------------------------------------------------------------------------

CMapSmartPropParameter::~CMapSmartPropParameter()
{
	ReleaseModel();
}

void CMapSmartPropParameter::ReleaseModel()
{
	// May be called repeatedly: the handle is cleared even when there is no resource system to
	// release it to, and a second call then does nothing.
	if (!m_hModel)
		return;
	if (IToolResourceSystem* resources = GetToolResourceSystem())
		resources->Release(m_hModel);
	m_hModel = nullptr;
}

CMapSmartProp* CMapSmartPropParameter::ResolveNode(const HToolAttrTableInstance& instance)
{
	// The object arrives untyped, and static_cast checks nothing, so the type token has to match
	// before the cast to CMapNode and the map class before the cast to CMapSmartProp. Callers must
	// expect null for other objects.
	if (!instance.m_pObject || instance.m_nTypeToken != ToolAttrTypeToken(CMapNode::ToolAttrTypeName()))
		return nullptr;
	CMapNode* node = static_cast<CMapNode*>(instance.m_pObject);
	return node->IsKindOfMapClass("CMapSmartProp") ? static_cast<CMapSmartProp*>(node) : nullptr;
}

// Description ---------------------------------------------------------------------------------------------------------

void CMapSmartPropParameter::InitializeParameter(const SmartPropParameterDesc_t& desc)
{
	// Everything is reset before the description is read, so a parameter can be initialized again
	// without keeping its old choices, ranges or widget. A kind the switch does not handle leaves
	// the value kind at -1, which QueryUndescribedValue reports.
	m_nValueKind = -1;
	m_nValueFlags = TOOLATTR_EDITOR_DEFAULT;
	m_ResourceType.Purge();
	m_nParameterID = desc.m_nElementID;
	m_Name = desc.m_Name;
	m_DisplayName = desc.m_DisplayName;
	m_DefaultValue.CopyFrom(desc.m_DefaultValue);
	m_IntRange = {};
	m_FloatRange = {};
	m_Choices.Purge();
	// Must precede the switch, which may load another model into the same handle and would
	// otherwise lose the old reference.
	ReleaseModel();
	m_EditorWidget.Purge();

	switch (desc.m_nKind)
	{
	case SMARTPROP_PARAM_VALUE:
		m_nValueKind = ValueKindForDataType(desc.m_nDataType);
		if (m_nValueKind == TOOLATTR_VALUE_INT)
		{
			// The range editor is chosen just when the maximum exceeds the minimum. Limits 0 and
			// 10 select it; 5 and 5, or 0 and 0, leave the default editor.
			m_IntRange = {desc.m_MinValue.GetInt32(), desc.m_MaxValue.GetInt32(), false, desc.m_FourthValue.GetInt32()};
			if (m_IntRange.m_Max > m_IntRange.m_Min)
				m_nValueFlags = TOOLATTR_EDITOR_RANGE;
		}
		else if (m_nValueKind == TOOLATTR_VALUE_FLOAT)
		{
			m_FloatRange = {desc.m_MinValue.GetFloat(), desc.m_MaxValue.GetFloat(), false, desc.m_FourthValue.GetFloat()};
			if (m_FloatRange.m_Max > m_FloatRange.m_Min)
				m_nValueFlags = TOOLATTR_EDITOR_RANGE;
		}
		break;
	case SMARTPROP_PARAM_MATERIAL_GROUP:
	{
		// The choices come from the material groups of the model the description names. The handle
		// stays with the parameter until it is initialized again or destroyed.
		m_nValueKind = TOOLATTR_VALUE_STRING;
		m_nValueFlags = TOOLATTR_EDITOR_CHOICES;
		CResourceNameTyped model;
		if (!desc.m_ModelName.IsEmpty())
			model.SetName(TextOf(desc.m_ModelName));
		IToolResourceSystem* resources = GetToolResourceSystem();
		if (resources && !model.IsEmpty() && model.IsOfType(ResourceTypeCodeFromExtension("zmdl")))
			m_hModel = resources->LoadResourceStrong(model.GetName(), "CMapSmartPropParameter::InitializeParameter()");
		// A set handle implies that resources is not null, because ReleaseModel cleared the handle
		// above and it can only have been filled through that pointer.
		const CModelAccess* data = m_hModel ? static_cast<const CModelAccess*>(resources->GetData(m_hModel)) : nullptr;
		if (data)
		{
			const int32 groups = data->GetMaterialGroupCount();
			m_Choices.EnsureCapacity(groups + 1);
			for (int32 i = 0; i < groups; ++i)
			{
				const char* groupName = data->GetMaterialGroupName(i);
				// For groups after the first, the label is also the stored value. An unnamed group
				// at index 2 is thus both shown and stored as "Unnamed Group 2".
				CUtlString label;
				if (groupName && *groupName)
					label = groupName;
				else if (i == 0)
					label = "default";
				else
					label.Format("Unnamed Group %i", i);
				// Group 0 is the model's own materials: picking it stores the empty text.
				AddChoice(&m_Choices, i > 0 ? TextOf(label) : "", TextOf(label));
			}
		}
		// Reached with no choices when the model is unset, of another type, not loaded or without
		// groups. The list still offers the default entry, which stores empty text.
		if (m_Choices.Count() == 0)
			AddChoice(&m_Choices, "", "default");
		break;
	}
	case SMARTPROP_PARAM_MODEL:
		m_nValueKind = TOOLATTR_VALUE_STRING;
		m_nValueFlags = TOOLATTR_EDITOR_RESOURCE;
		m_ResourceType = "zmdl";
		break;
	case SMARTPROP_PARAM_MATERIAL:
		m_nValueKind = TOOLATTR_VALUE_STRING;
		m_nValueFlags = TOOLATTR_EDITOR_RESOURCE;
		m_ResourceType = "zmat";
		break;
	case SMARTPROP_PARAM_CHOICE:
		m_nValueKind = TOOLATTR_VALUE_STRING;
		m_nValueFlags = TOOLATTR_EDITOR_CHOICES;
		for (int i = 0; i < desc.m_OptionNames.Count(); ++i)
		{
			const char* name = TextOf(desc.m_OptionNames[i]);
			// Display names are optional and may be fewer than the options: with names a and b and
			// the single display name A, the second choice is labelled b.
			const char* label = i < desc.m_OptionDisplayNames.Count() ? TextOf(desc.m_OptionDisplayNames[i]) : "";
			AddChoice(&m_Choices, name, *label ? label : name);
		}
		break;
	case SMARTPROP_PARAM_SURFACE_PROPERTY:
		m_nValueKind = TOOLATTR_VALUE_STRING;
		m_EditorWidget = "SurfacePropPicker()";
		break;
	default:
		break;
	}

	// Starts from an empty table so that expressions of an earlier description do not survive.
	m_Metadata.SetToEmptyTable();
	m_Metadata.SetMemberBool("allow_linking", true);
	if (!desc.m_HideExpression.IsEmpty())
		m_Metadata.SetMemberString("suppress_expr", TextOf(desc.m_HideExpression));
	if (!desc.m_ReadOnlyExpression.IsEmpty())
		m_Metadata.SetMemberString("readonly_expr", TextOf(desc.m_ReadOnlyExpression));
}

// Values --------------------------------------------------------------------------------------------------------------

bool CMapSmartPropParameter::SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags)
{
	CMapSmartProp* node = ResolveNode(instance);
	// False means that the instance is not a smart prop node; once the node is found the result is
	// true, even if the store reports no change.
	if (!node)
		return false;
	// Begin and end must stay paired around the write, so there is no return between them.
	instance.BeginValueChange(this, flags);
	KeyValues3 value;
	// A text that does not parse stores what the parser left, as any other edit would.
	ParseSmartPropParameterValue(m_nValueKind, text, &value);
	// A new evaluation is requested only when the store's setter returns true.
	if (node->GetConfiguration().GetValueStore().SetValueById(m_nParameterID, value))
		node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	instance.EndValueChange(this, flags);
	return true;
}

void CMapSmartPropParameter::GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out)
{
	KeyValues3 value;
	CMapSmartProp* node = ResolveNode(instance);
	// Without a node or a stored value the definition's default is formatted, so the text is
	// always filled from some value.
	if (!node || !node->GetConfiguration().GetValueStore().GetValueById(m_nParameterID, &value))
		value.CopyFrom(m_DefaultValue);
	FormatSmartPropParameterValue(m_nValueKind, value, out);
}

bool CMapSmartPropParameter::GetGenericChoices(void* /*context*/, const HToolAttrTableInstance& /*instance*/,
	CUtlVector<ToolAttrGenericChoice_t>* out)
{
	if (m_nValueFlags != TOOLATTR_EDITOR_CHOICES)
		return false;
	// Skips the assignment when the caller passes this parameter's own list.
	if (out != &m_Choices)
		*out = m_Choices;
	return true;
}

const ToolAttrRange_t<int32>* CMapSmartPropParameter::GetIntRange()
{
	// Uses the same test as InitializeParameter, so a range is returned exactly when the int
	// editor shows one. The pointer refers to a member of this parameter and does not outlive it.
	return m_nValueKind == TOOLATTR_VALUE_INT && m_IntRange.m_Max > m_IntRange.m_Min ? &m_IntRange : nullptr;
}

const ToolAttrRange_t<float32>* CMapSmartPropParameter::GetFloatRange()
{
	// A default range has no maximum above its minimum, so a float parameter without limits
	// returns null.
	return m_nValueKind == TOOLATTR_VALUE_FLOAT && m_FloatRange.m_Max > m_FloatRange.m_Min ? &m_FloatRange : nullptr;
}

// Attribute queries ---------------------------------------------------------------------------------------------------

bool CMapSmartPropParameter::IsWritable(const HToolAttrTableInstance& instance)
{
	CMapSmartProp* node = ResolveNode(instance);
	// Editing is allowed only while the node's last reported evaluation status is OK; an instance
	// that is no smart prop node is not writable.
	return node && node->GetEvaluationStatus() == MAPSMARTPROP_STATUS_OK;
}

bool CMapSmartPropParameter::QueryUndescribedValue(const HToolAttrTableInstance& /*instance*/, bool* known)
{
	*known = true;
	// The answer depends on the parameter's kind alone and is therefore the same for every
	// instance.
	return m_nValueKind == -1;
}

bool CMapSmartPropParameter::RemoveOverride(const HToolAttrTableInstance& instance)
{
	CMapSmartProp* node = ResolveNode(instance);
	// Deletes the stored value, after which GetValueAsString falls back to the default.
	// ResetToDefaultValue differs in that it keeps a stored value and sets it to the default.
	if (!node || !node->GetConfiguration().GetValueStore().RemoveValueById(m_nParameterID))
		return false;
	node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	return true;
}

bool CMapSmartPropParameter::IsDefaultValue(const HToolAttrTableInstance& instance, bool* known)
{
	KeyValues3 value;
	if (CMapSmartProp* node = ResolveNode(instance))
		node->GetConfiguration().GetValueStore().GetValueById(m_nParameterID, &value);
	// Callers may pass null when they do not need this answer.
	if (known)
		*known = true;
	return value.IsEqual(m_DefaultValue);
}

bool CMapSmartPropParameter::ResetToDefaultValue(const HToolAttrTableInstance& instance)
{
	CMapSmartProp* node = ResolveNode(instance);
	// The null output makes this a pure test for a stored value. Without one there is nothing to
	// reset, and the function returns false before any change begins.
	if (!node || !node->GetConfiguration().GetValueStore().GetValueById(m_nParameterID, nullptr))
		return false;
	instance.BeginValueChange(this, 0);
	if (node->GetConfiguration().GetValueStore().SetValueById(m_nParameterID, m_DefaultValue))
		node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	instance.EndValueChange(this, 0);
	return true;
}

bool CMapSmartPropParameter::CopyValue(const HToolAttrTableInstance& from, const HToolAttrTableInstance& to)
{
	CMapSmartProp* source = ResolveNode(from);
	CMapSmartProp* target = ResolveNode(to);
	if (!source || !target)
		return false;
	KeyValues3 value;
	// Only a stored value is copied. If the source merely shows its default, the target is left as
	// it is and the result is false.
	if (!source->GetConfiguration().GetValueStore().GetValueById(m_nParameterID, &value))
		return false;
	// The same parameter id is used on both nodes, and only the target is asked to update.
	if (target->GetConfiguration().GetValueStore().SetValueById(m_nParameterID, value))
		target->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	return true;
}
