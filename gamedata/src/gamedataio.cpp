#include <gamedata/gamedataio.h>

#include "gamedatakv3util.h"

#include <keyvalues3/kv3transfercontext.h>

CClassInputOutputBase::CClassInputOutputBase() : m_MetaData(KV3_TYPE_TABLE)
{
}

CClassInputOutputBase* CClassInputOutputBase::CopyFrom(const CClassInputOutputBase& other)
{
	if (this == &other)
		return this;
	m_sName = other.m_sName;
	m_eType = other.m_eType;
	m_PlugType = other.m_PlugType;
	m_nOrigin = other.m_nOrigin;
	m_Description = other.m_Description;
	m_MetaData.CopyFrom(other.m_MetaData);
	return this;
}

bool CClassInputOutputBase::HasName(const char* name) const
{
	return m_sName.IsEqual_FastCaseInsensitive(name ? name : "");
}

void CClassInputOutputBase::LoadFromKV3(CKV3TransferLoadContext& context)
{
	KeyValues3* current = context.GetCurrentValue();
	if (!current || !current->IsTable())
		return;
	m_sName = gamedatakv3::GetString(*current, "m_sName", "");
	if (const char* typeName = gamedatakv3::GetString(*current, "m_eType", nullptr))
		SetIOTypeByName(this, typeName);

	const KeyValues3* plug = gamedatakv3::FindMember(*current, "m_PlugType");
	if (!plug)
		m_PlugType = PLUG_TYPE_UNKNOWN;
	else if (plug->IsString())
		m_PlugType = ClassIOPlugTypeFromEnumeratorName(plug->GetString());
	else
	{
		int32 value = 0;
		context.LoadMemberInt32(KV3MemberName_t("m_PlugType"), &value);
		m_PlugType = value;
	}
	m_Description = gamedatakv3::GetString(*current, "m_Description", "");
}

int32 SetIOTypeByName(CClassInputOutputBase* declaration, const char* typeName)
{
	const int32 type = GameDataIOTypeFromName(typeName);
	if (type >= 0 && declaration)
		declaration->m_eType = type;
	return type;
}
