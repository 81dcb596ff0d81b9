// Owner of game-data tool attributes: one attribute per class variable, per undeclared member (name and KV3
// type) and per map key, made on first request and kept until the cache goes.
#pragma once

#include <keyvalues3/kv3types.h>
#include <plinth0/utlvector.h>

#include <string>
#include <unordered_map>

class GameData;
class CGameDataClass;
class CGameDataVariable;
class CKV3FGDToolAttr;
class IBaseToolAttr;
class IKV3FGDTargetResolver;
struct HToolAttrTableInstance;

class CKV3FGDToolAttrCache
{
public:
	CKV3FGDToolAttrCache() = default;
	~CKV3FGDToolAttrCache();
	CKV3FGDToolAttrCache(const CKV3FGDToolAttrCache&) = delete;
	CKV3FGDToolAttrCache& operator=(const CKV3FGDToolAttrCache&) = delete;

	// Appends the attributes of one instance: its class's variables, then its undeclared members.
	void GetAttributes(IKV3FGDTargetResolver* resolver, const HToolAttrTableInstance& instance,
		CUtlVector<IBaseToolAttr*>* out);

	CKV3FGDToolAttr* FindOrCreateClassMember(CGameDataClass* gameDataClass, CGameDataVariable* variable,
		CKV3FGDToolAttr* parentTable, IKV3FGDTargetResolver* resolver, uint32 optionFlags);
	CKV3FGDToolAttr* FindOrCreateDynamicMember(GameData* gameData, const char* name, KV3BasicType_t basicType,
		KV3SubType_t subType, CKV3FGDToolAttr* parentTable, IKV3FGDTargetResolver* resolver);
	CKV3FGDToolAttr* FindOrCreateMapValue(const char* key, CKV3FGDToolAttr* map, IKV3FGDTargetResolver* resolver);

	int GetAttributeCount() const { return int(m_ClassMembers.size() + m_DynamicMembers.size() + m_MapValues.size()); }

private:
	struct ClassMemberKey_t
	{
		const CGameDataClass* m_pClass;
		const CGameDataVariable* m_pVariable;
		uint32 m_nOptionFlags;
		bool operator==(const ClassMemberKey_t&) const = default;
	};
	struct ClassMemberHash_t
	{
		size_t operator()(const ClassMemberKey_t& key) const;
	};
	struct DynamicMemberKey_t
	{
		std::string m_Name;
		uint8 m_nBasicType;
		uint8 m_nSubType;
		bool operator==(const DynamicMemberKey_t&) const = default;
	};
	struct DynamicMemberHash_t
	{
		size_t operator()(const DynamicMemberKey_t& key) const;
	};

	std::unordered_map<ClassMemberKey_t, CKV3FGDToolAttr*, ClassMemberHash_t> m_ClassMembers;
	std::unordered_map<DynamicMemberKey_t, CKV3FGDToolAttr*, DynamicMemberHash_t> m_DynamicMembers;
	std::unordered_map<std::string, CKV3FGDToolAttr*> m_MapValues;
};
