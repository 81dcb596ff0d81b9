/*
 * Turns names into declared values and back into stored records. A reference holds a name and its
 * token, and the table resolves it to an index, adding a fallback declaration when the name is
 * unknown. Control point uses are collected with a default by kind, and the record types at the
 * end load from and save to KV3 tables under the same member names.
 */
#include <particleslib/particlenamedvalues.h>

#include "particlekv3.h"

#include <plinth0/bufferstring.h>
#include <plinth0/murmurhash.h>

LoggingChannelID_t ParticlesLibChannel()
{
	// A local static registers the channel on first use, so a caller that runs during another
	// file's static initialisation still gets a valid channel.
	static const LoggingChannelID_t s_Channel = LoggingSystem_RegisterLoggingChannel("ParticlesLib", nullptr, 0, 2);
	return s_Channel;
}

namespace
{
// Registered at start-up like the rest of the library's channels.
const LoggingChannelID_t s_RegisterChannel = ParticlesLibChannel();
} // namespace

// Names that differ only in case share a token, and 0 stands for no name. The seed is part of
// every token, so changing it changes them all.
uint32 ParticleNameToken(const char* name)
{
	if (!name || !*name)
		return 0;
	return MurmurHash2LowerCaseSz(name, 0x31415926);
}

void CParticleNamedValueRef::SetName(const char* name)
{
	m_Name.Set(name ? name : "");
	// Hashed from the stored copy, so null becomes an empty name with token 0. The index is left
	// alone; ResolveReference has to set it.
	m_nToken = ParticleNameToken(m_Name.Get());
}

void CParticleNamedValueTable::ResolveReference(CParticleNamedValueRef& reference, const CPulseValueFullType& type)
{
	const char* name = reference.GetName();
	if (auto found = m_Index.find(name); found != m_Index.end())
	{
		// The requested type is not compared with the declared one: the first declaration of a
		// name decides.
		reference.m_nIndex = found->second;
		return;
	}
	// The silent flag and the channel level affect only the message; the fallback is added
	// regardless.
	if (!m_bSilent && LoggingSystem_IsChannelEnabled(ParticlesLibChannel(), LS_WARNING))
		Log_Warning(ParticlesLibChannel(),
			"Variable '%s' is referenced but not declared in this system (%s). Adding a fallback now.\n", name,
			m_SystemName.c_str());
	reference.m_nIndex = FindOrAddDeclaration(name, type);
}

// Indices are positions in m_Declarations: with three entries the next name gets 3. A known name
// returns its index and ignores the type passed in.
int32 CParticleNamedValueTable::FindOrAddDeclaration(const char* name, const CPulseValueFullType& type)
{
	const std::string key = name ? name : "";
	if (auto found = m_Index.find(key); found != m_Index.end())
		return found->second;
	// Each entry has its own allocation, so pointers to it stay good when the vector grows.
	auto entry = std::make_unique<ParticleNamedValueEntry_t>();
	entry->m_nToken = ParticleNameToken(key.c_str());
	entry->m_nUnused = -1;
	entry->m_Name.Set(key.c_str());
	entry->m_Type = type;
	const int32 index = int32(m_Declarations.size());
	m_Declarations.push_back(std::move(entry));
	m_Index.emplace(key, index);
	// The name was not declared, so the pair is new: no search of the pairs made so far is needed.
	m_Fallbacks.emplace_back(key, type);
	return index;
}

// Repeated uses are all kept, and negative numbers are dropped. The default starts at zero: kind 5
// makes it (0, 0, 1), kind 6 sets all three to 255, and kinds 7 and 8 set all three to 1.
void CParticleControlPointUseList::AddControlPointUse(int32 controlPoint, int32 kind, bool flag)
{
	if (controlPoint < 0)
		return;
	ParticleControlPointUse_t use{controlPoint, -1, kind, flag, {0.0f, 0.0f, 0.0f}};
	switch (kind)
	{
	case 5:
		use.m_vDefault[2] = 1.0f;
		break;
	case 6:
		use.m_vDefault[0] = use.m_vDefault[1] = use.m_vDefault[2] = 255.0f;
		break;
	case 7:
	case 8:
		use.m_vDefault[0] = use.m_vDefault[1] = use.m_vDefault[2] = 1.0f;
		break;
	default:
		break;
	}
	m_Uses.push_back(use);
}

// ---- declaration records ----

namespace
{
using namespace ParticleKV3;

void ReadString(const KeyValues3& value, CUtlString& out)
{
	// Any other type gives an empty string, so loading into a used record leaves no old text
	// behind.
	out.Set(value.GetType() == KV3_TYPE_STRING ? value.GetString() : "");
}

void ReadValueType(const KeyValues3& value, CPulseValueFullType& out)
{
	out.LoadFromKV3(value);
}
} // namespace

void ParticleNamedValueConfiguration_t::LoadFromKV3(const KeyValues3& value)
{
	const KeyValues3* table = &value;
	ReadString(Member(table, nullptr, "m_ConfigName"), m_ConfigName);
	m_ConfigValue.CopyFrom(Member(table, nullptr, "m_ConfigValue"));
	ReadString(Member(table, nullptr, "m_BoundValuePath"), m_BoundValuePath);
	const KeyValues3& attach = Member(table, nullptr, "m_iAttachType");
	// A null value is caught before the enum reader sees it and means an invalid attachment.
	m_iAttachType = attach.GetType() == KV3_TYPE_NULL ? PATTACH_INVALID : ReadEnum(attach, ParticleAttachmentEnum());
	ReadString(Member(table, nullptr, "m_strEntityScope"), m_strEntityScope);
	ReadString(Member(table, nullptr, "m_strAttachmentName"), m_strAttachmentName);
}

void ParticleNamedValueConfiguration_t::SaveToKV3(KeyValues3* table) const
{
	// Emptied first so that members from an earlier use of the table do not survive.
	table->SetToEmptyTable();
	table->SetMemberString("m_ConfigName", m_ConfigName.Get());
	table->SetMemberCopy("m_ConfigValue", m_ConfigValue);
	table->SetMemberString("m_BoundValuePath", m_BoundValuePath.Get());
	WriteEnum(table, "m_iAttachType", ParticleAttachmentEnum(), m_iAttachType);
	table->SetMemberString("m_strEntityScope", m_strEntityScope.Get());
	table->SetMemberString("m_strAttachmentName", m_strAttachmentName.Get());
}

void ParticleNamedValueSource_t::LoadFromKV3(const KeyValues3& value)
{
	ReadString(Member(&value, nullptr, "m_Name"), m_Name);
	const KeyValues3& isPublic = Member(&value, nullptr, "m_IsPublic");
	// Null counts as public; only a stored value can turn this off.
	m_IsPublic = isPublic.GetType() == KV3_TYPE_NULL ? true : ReadBool(isPublic);
	ReadValueType(Member(&value, nullptr, "m_ValueType"), m_ValueType);
	m_DefaultConfig.LoadFromKV3(Member(&value, nullptr, "m_DefaultConfig"));
}

void ParticleNamedValueSource_t::SaveToKV3(KeyValues3* table) const
{
	table->SetToEmptyTable();
	table->SetMemberString("m_Name", m_Name.Get());
	table->SetMemberBool("m_IsPublic", m_IsPublic);
	// The nested records write into a member table created here, which is where LoadFromKV3 looks
	// for them.
	m_ValueType.SaveToKV3(table->FindOrCreateMember("m_ValueType"));
	m_DefaultConfig.SaveToKV3(table->FindOrCreateMember("m_DefaultConfig"));
}

void CParticleVariableRef::LoadFromKV3(const KeyValues3& value)
{
	ReadString(Member(&value, nullptr, "m_variableName"), m_variableName);
	ReadValueType(Member(&value, nullptr, "m_variableType"), m_variableType);
}

void CParticleVariableRef::SaveToKV3(KeyValues3* table) const
{
	table->SetToEmptyTable();
	table->SetMemberString("m_variableName", m_variableName.Get());
	m_variableType.SaveToKV3(table->FindOrCreateMember("m_variableType"));
}
