/*
 * Holds an attribute's names, help id, icon and metadata, with fallbacks for attributes that keep
 * no metadata of their own. SetNames builds the help id that GetHelpInfo later hands out, so it
 * has to run first. The AppendMetadataValue overloads all write through MetadataTarget, which
 * picks the root table or a nested one.
 */
#include <toolattributes/basetoolattr.h>

#include <keyvalues3/kv3array.h>
#include <plinth0/strtools_format.h>

const KeyValues3* IBaseToolAttr::GetMetadata() const
{
	// One value shared by all callers that reach this fallback, so it must stay unmodified.
	static const KeyValues3 s_Empty;
	return &s_Empty;
}

const char* IBaseToolAttr::GetEditorWidget() const
{
	const KeyValues3* metadata = GetMetadata();
	if (!metadata)
		return "";
	return const_cast<KeyValues3*>(metadata)->GetMemberString("editor", "");
}

CBaseToolAttr::CBaseToolAttr() : m_Metadata(KV3_TYPE_TABLE) {}

CBaseToolAttr::~CBaseToolAttr() = default;

bool CBaseToolAttr::GetHelpInfo(CUtlString* context, CUtlString* id) const
{
	*context = m_HelpContextName;
	*id = m_HelpId;
	// Both outputs are overwritten even when the answer is false.
	return !m_HelpId.IsEmpty();
}

bool CBaseToolAttr::GetIcon(CUtlString* out) const
{
	if (m_IconName.IsEmpty())
		return false;
	*out = m_IconName;
	return true;
}

const char* CBaseToolAttr::GetEditorWidget() const
{
	return const_cast<KeyValues3&>(m_Metadata).GetMemberString("editor", "");
}

void CBaseToolAttr::AddChoice(const char*, int32, const char*) {}

void CBaseToolAttr::SetNames(const char* name, const char* ownerClassName, const char* helpContextName)
{
	m_Name = name ? name : "";
	m_OwnerClassName = ownerClassName ? ownerClassName : "";
	m_HelpContextName = helpContextName ? helpContextName : "";
	// The help context only switches the id on and is not part of it: owner "CFoo" and name
	// "speed" give "EmbeddedProperty.CFoo.speed".
	if (m_HelpContextName.IsEmpty())
		m_HelpId = "";
	else
	{
		char help[512];
		Z_snprintf(help, sizeof(help), "%s.%s.%s", "EmbeddedProperty", m_OwnerClassName.Get(), m_Name.Get());
		m_HelpId = help;
	}
}

KeyValues3* CBaseToolAttr::MetadataTarget()
{
	KeyValues3* stack = m_Metadata.FindMemberNoHint("__current_metadata_table_stack");
	if (!stack || stack->GetType() != KV3_TYPE_ARRAY)
		return &m_Metadata;
	const int count = stack->GetArrayElementCount();
	if (count < 1)
		return &m_Metadata;
	// One element that is not a pointer rejects the whole stack, and writes go to the root table.
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* element = stack->GetArrayElement(i);
		if (!element || element->GetType() != KV3_TYPE_UINT || element->GetSubType() != KV3_SUBTYPE_POINTER)
			return &m_Metadata;
	}
	// The last element is the innermost open table; the stack only points to it, so it must
	// outlive its entry.
	KeyValues3* target = static_cast<KeyValues3*>(stack->GetArrayElement(count - 1)->GetPointer());
	if (!target || target->GetType() != KV3_TYPE_TABLE)
		return &m_Metadata;
	return target;
}

void CBaseToolAttr::AppendMetadataValue(const KV3MemberName_t& name, bool value)
{
	MetadataTarget()->SetMemberBool(name, value);
}

void CBaseToolAttr::AppendMetadataValue(const KV3MemberName_t& name, int32 value)
{
	MetadataTarget()->SetMemberInt(name, value, KV3_SUBTYPE_INT32);
}

void CBaseToolAttr::AppendMetadataValue(const KV3MemberName_t& name, const char* value)
{
	MetadataTarget()->SetMemberString(name, value ? value : "", KV3_SUBTYPE_STRING);
}
