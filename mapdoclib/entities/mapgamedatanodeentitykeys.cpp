// CMapGameDataNode: the node's placement and keys written into an entity key set of the entity system.
#include <mapdoclib/entities/mapgamedatanode.h>

#include <datamodel/dmattribute.h>
#include <gamedata/entitykeyset.h>
#include <keyvalues3/keyvalues3.h>

namespace
{
// The member of that name the set already holds, in its value or its attribute table; null when it holds none.
KeyValues3* FindDeclaredMember(CEntityKeySet* keys, const char* name)
{
	const KV3MemberName_t member(name);
	for (const KeyValues3* table : {keys->GetValues(), keys->GetAttributes()})
	{
		// The lookup changes nothing; the tables are only handed out read-only.
		if (table && table->IsTable() && const_cast<KeyValues3*>(table)->FindMemberNoHint(member))
			return keys->FindOrCreate(name, table == keys->GetAttributes());
	}
	return nullptr;
}
} // namespace

void CMapGameDataNode::WriteToEntityKeyValues(CEntityKeySet* keys) const
{
	if (!keys)
		return;
	if (KeyValues3* origin = keys->FindOrCreate("origin"))
	{
		const Vector& v = GetOrigin();
		const float values[3] = {v.x, v.y, v.z};
		origin->SetFloatArray(3, values, KV3_SUBTYPE_VECTOR);
	}
	if (KeyValues3* angles = keys->FindOrCreate("angles"))
	{
		const QAngle& a = GetAngles();
		const float values[3] = {a.x, a.y, a.z};
		angles->SetFloatArray(3, values, KV3_SUBTYPE_QANGLE);
	}
	for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
	{
		const char* name = GetKeyName(key);
		if (!*name)
			continue;
		KeyValues3* member = FindDeclaredMember(keys, name);
		if (!member)
			continue;
		// A member declared without a type takes the text as it stands; a typed one parses it.
		if (member->GetType() == KV3_TYPE_NULL)
			member->SetString(GetKeyString(key));
		else
			member->SetFromString(GetKeyString(key));
	}
}
