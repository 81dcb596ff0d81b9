/*
 * Hands out attribute objects on demand: each is created and initialised on the first request for
 * its key, and the same pointer is returned for that key afterwards. Three maps hold them, for
 * class variables, for table members without a class variable, and for map values. GetAttributes
 * builds an instance's list from the first two, class variables first and then root-table members
 * whose names are not listed yet. The cache owns the objects and deletes them in its destructor,
 * so a returned pointer must not be used after the cache is gone.
 */
#include <mapdoclib/entities/kv3fgdtoolattrcache.h>

#include <mapdoclib/entities/kv3fgdtoolattr.h>

#include <gamedata/gamedataclass.h>

#include <cstring>
#include <functional>

size_t CKV3FGDToolAttrCache::ClassMemberHash_t::operator()(const ClassMemberKey_t& key) const
{
	const size_t a = std::hash<const void*>()(key.m_pClass);
	const size_t b = std::hash<const void*>()(key.m_pVariable);
	// Scaling one hash before the XOR keeps two equal pointer hashes from cancelling out. The
	// option flags are part of the key, so one variable asked for with different flags gets
	// separate attributes.
	return a ^ (b * 0x9E3779B97F4A7C15ull) ^ key.m_nOptionFlags;
}

size_t CKV3FGDToolAttrCache::DynamicMemberHash_t::operator()(const DynamicMemberKey_t& key) const
{
	// The basic type is shifted clear of the 8-bit subtype: type 3 with subtype 2 gives 770.
	return std::hash<std::string>()(key.m_Name) ^ (size_t(key.m_nBasicType) << 8 | key.m_nSubType);
}

CKV3FGDToolAttrCache::~CKV3FGDToolAttrCache()
{
	for (auto& entry : m_ClassMembers)
		delete entry.second;
	for (auto& entry : m_DynamicMembers)
		delete entry.second;
	for (auto& entry : m_MapValues)
		delete entry.second;
}

CKV3FGDToolAttr* CKV3FGDToolAttrCache::FindOrCreateClassMember(CGameDataClass* gameDataClass,
	CGameDataVariable* variable, CKV3FGDToolAttr* parentTable, IKV3FGDTargetResolver* resolver, uint32 optionFlags)
{
	// The slot is a reference into the map and starts null for a new key, so assigning it below
	// fills the entry. Parent table and resolver are not in the key; they count only on the
	// creating call.
	CKV3FGDToolAttr*& slot = m_ClassMembers[ClassMemberKey_t{gameDataClass, variable, optionFlags}];
	if (!slot)
	{
		slot = new CKV3FGDToolAttr(gameDataClass ? gameDataClass->GetGameData() : nullptr, resolver, optionFlags);
		slot->InitFromVariable(gameDataClass, variable, parentTable);
	}
	return slot;
}

CKV3FGDToolAttr* CKV3FGDToolAttrCache::FindOrCreateDynamicMember(GameData* gameData, const char* name,
	KV3BasicType_t basicType, KV3SubType_t subType, CKV3FGDToolAttr* parentTable, IKV3FGDTargetResolver* resolver)
{
	// The types belong to the key, so a member whose KV3 type changes gets a new attribute instead
	// of one initialised for the old type.
	CKV3FGDToolAttr*& slot = m_DynamicMembers[DynamicMemberKey_t{name ? name : "", uint8(basicType), uint8(subType)}];
	if (!slot)
	{
		slot = new CKV3FGDToolAttr(gameData, resolver, 0);
		slot->InitDynamic(name, basicType, subType, parentTable);
	}
	return slot;
}

CKV3FGDToolAttr* CKV3FGDToolAttrCache::FindOrCreateMapValue(const char* key, CKV3FGDToolAttr* map,
	IKV3FGDTargetResolver* resolver)
{
	CKV3FGDToolAttr*& slot = m_MapValues[key ? key : ""];
	if (!slot)
	{
		slot = new CKV3FGDToolAttr(map->GetGameDataForChildren(), resolver, 0);
		slot->InitMapValue(map, key);
	}
	return slot;
}

void CKV3FGDToolAttrCache::GetAttributes(IKV3FGDTargetResolver* resolver, const HToolAttrTableInstance& instance,
	CUtlVector<IBaseToolAttr*>* out)
{
	GameData* gameData = resolver->GetGameData(instance);
	if (CGameDataClass* gameDataClass = resolver->GetGameDataClass(instance))
		for (int i = 0; i < gameDataClass->GetVariableCount(); ++i)
			out->AddToTail(FindOrCreateClassMember(gameDataClass, gameDataClass->GetVariable(i), nullptr, resolver, 0));

	const KeyValues3* root = resolver->GetRootTable(instance, nullptr);
	if (!root || !root->IsTable())
		return;
	const int memberCount = root->GetMemberCount();
	for (int m = 0; m < memberCount; ++m)
	{
		const char* name = root->GetMemberNameText(m);
		bool listed = false;
		// The scan covers everything in the list, including entries the caller put there and
		// members added earlier in this loop.
		for (const IBaseToolAttr* attribute : *out)
			if (std::strcmp(attribute->GetName(), name) == 0)
			{
				listed = true;
				break;
			}
		if (listed)
			continue;
		const KeyValues3* member = root->GetMember(m);
		out->AddToTail(
			FindOrCreateDynamicMember(gameData, name, member->GetType(), member->GetSubType(), nullptr, resolver));
	}
}
