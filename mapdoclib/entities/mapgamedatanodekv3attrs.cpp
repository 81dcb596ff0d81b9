// CMapGameDataNode: the nested keys as tool attributes. Each asset-key record's destination member is described by
// the asset's game-data class; every other member of the nested keys by its own value. The resolvers hold an index
// or a name, never a node, so one resolver serves every node and lives as long as the process.
#include <mapdoclib/entities/mapgamedatanode.h>

#include "gamedatanodeinternal.h"

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/kv3fgdtoolattr.h>
#include <mapdoclib/entities/kv3fgdtoolattrcache.h>
#include <plinth0/strtools.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
// Only an instance whose type token is that of CMapNode is cast at all, because the object pointer
// itself carries no type to test. It is cast first to CMapNode, the type the token stands for, and
// dynamic_cast then yields null for a node that is not a CMapGameDataNode.
CMapGameDataNode* NodeOf(const HToolAttrTableInstance& instance)
{
	if (instance.m_nTypeToken != ToolAttrTypeToken("CMapNode") || !instance.m_pObject)
		return nullptr;
	return dynamic_cast<CMapGameDataNode*>(static_cast<CMapNode*>(instance.m_pObject));
}

// The member of the nested keys, or null.
KeyValues3* FindNestedMember(CMapGameDataNode* node, const char* name)
{
	KeyValues3* root = node ? node->GetNestedKeys() : nullptr;
	return root && root->IsTable() ? root->FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
}

// The writing counterpart of FindNestedMember: where that one returns null for a missing member,
// this one adds it. Null is left for a null node or one without nested keys.
KeyValues3* FindOrCreateMember(CMapGameDataNode* node, const char* name)
{
	KeyValues3* root = node ? node->GetNestedKeys() : nullptr;
	if (!root)
		return nullptr;
	// A root that is not a table cannot hold members, so it is turned into an empty table first,
	// and whatever value it held is lost.
	if (!root->IsTable())
		root->SetToEmptyTable();
	return root->FindOrCreateMember(KV3MemberName_t(name));
}

// Describes the destination member of one asset-key record. The record is looked up again from the
// instance on each call, so the resolver keeps working when a node's records are deleted and
// rebuilt.
class CAssetKeyResolver final : public IKV3FGDTargetResolver
{
public:
	explicit CAssetKeyResolver(int index) : m_nIndex(index) {}

	GameData* GetGameData(const HToolAttrTableInstance&) override { return GetActiveGameConfig(); }
	CGameDataClass* GetGameDataClass(const HToolAttrTableInstance& instance) override
	{
		const CMapGameDataNodeAssetKey* record = Record(instance);
		return record ? record->GetGameDataClass() : nullptr;
	}
	KeyValues3* GetRootTableForModify(const HToolAttrTableInstance& instance, CKV3FGDToolAttr*) override
	{
		const CMapGameDataNodeAssetKey* record = Record(instance);
		return record ? FindOrCreateMember(NodeOf(instance), record->GetDestination().Get()) : nullptr;
	}
	// Reading does not create the destination member. A record whose member has not been written
	// yet gives null here, and only GetRootTableForModify adds it.
	const KeyValues3* GetRootTable(const HToolAttrTableInstance& instance, KV3FGDClassInfo_t*) override
	{
		const CMapGameDataNodeAssetKey* record = Record(instance);
		return record ? FindNestedMember(NodeOf(instance), record->GetDestination().Get()) : nullptr;
	}
	IKV3FGDValueHandler* GetValueHandler(const HToolAttrTableInstance&, CKV3FGDToolAttr*) override { return nullptr; }

private:
	const CMapGameDataNodeAssetKey* Record(const HToolAttrTableInstance& instance) const
	{
		const CMapGameDataNode* node = NodeOf(instance);
		// Resolvers are shared by nodes with different numbers of records. With index 2 and a node
		// that has two records, 2 < 2 fails and the result is null, which the callers pass on as
		// no class and no table.
		return node && m_nIndex < node->GetAssetKeys().Count() ? node->GetAssetKeys()[m_nIndex] : nullptr;
	}
	int m_nIndex;
};

class CUnknownKeyResolver final : public IKV3FGDTargetResolver
{
public:
	explicit CUnknownKeyResolver(const char* name) : m_Name(name) {}

	GameData* GetGameData(const HToolAttrTableInstance&) override { return GetActiveGameConfig(); }
	// No class describes such a member, so a null class is the normal answer here and not a
	// failure.
	CGameDataClass* GetGameDataClass(const HToolAttrTableInstance&) override { return nullptr; }
	KeyValues3* GetRootTableForModify(const HToolAttrTableInstance& instance, CKV3FGDToolAttr*) override
	{
		return FindOrCreateMember(NodeOf(instance), m_Name.c_str());
	}
	const KeyValues3* GetRootTable(const HToolAttrTableInstance& instance, KV3FGDClassInfo_t*) override
	{
		return FindNestedMember(NodeOf(instance), m_Name.c_str());
	}
	IKV3FGDValueHandler* GetValueHandler(const HToolAttrTableInstance&, CKV3FGDToolAttr*) override { return nullptr; }

private:
	std::string m_Name;
};

// Orders names without regard to case, so "Skin" and "skin" are one key in the resolver map and in
// the set of destinations.
struct CaseBlindStringLess
{
	bool operator()(const std::string& a, const std::string& b) const { return Z_stricmp_fast(a.c_str(), b.c_str()) < 0; }
};

// The process-wide resolvers and the attribute cache they share.
struct NestedKeyAttributes_t
{
	// Guards the resolver containers and the cache. AssetResolver and UnknownResolver do not lock,
	// so their callers must already hold it. It is not recursive: a function that holds it must
	// not call GetNestedKeyAttributes or GetUnknownNestedKeyResolver.
	std::mutex m_Mutex;
	std::vector<std::unique_ptr<CAssetKeyResolver>> m_AssetResolvers;
	std::map<std::string, std::unique_ptr<CUnknownKeyResolver>, CaseBlindStringLess> m_UnknownResolvers;
	CKV3FGDToolAttrCache m_Cache;

	IKV3FGDTargetResolver* AssetResolver(int index)
	{
		// Fills the list up to the index, so that position and resolver index agree: asking for 2
		// on an empty list creates 0, 1 and 2. Growing the vector moves only the owning pointers,
		// so resolvers handed out earlier stay where they are.
		while (int(m_AssetResolvers.size()) <= index)
			m_AssetResolvers.push_back(std::make_unique<CAssetKeyResolver>(int(m_AssetResolvers.size())));
		return m_AssetResolvers[size_t(index)].get();
	}
	IKV3FGDTargetResolver* UnknownResolver(const char* name)
	{
		// The lookup inserts an empty slot for a new name, which is filled just below. A later
		// request that differs only in case gets the resolver made for the first spelling.
		std::unique_ptr<CUnknownKeyResolver>& slot = m_UnknownResolvers[name];
		if (!slot)
			slot = std::make_unique<CUnknownKeyResolver>(name);
		return slot.get();
	}
};
NestedKeyAttributes_t& NestedKeyAttributes()
{
	static NestedKeyAttributes_t s_Attributes;
	return s_Attributes;
}
} // namespace

void CMapGameDataNode::GetNestedKeyAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out)
{
	NestedKeyAttributes_t& shared = NestedKeyAttributes();
	std::lock_guard<std::mutex> lock(shared.m_Mutex);
	// Destinations already covered by a visible asset key. The second loop skips members with
	// these names, so a member described by an asset's class is not listed again by its own value.
	std::set<std::string, CaseBlindStringLess> destinations;
	for (int i = 0; i < m_AssetKeys.Count(); ++i)
	{
		if (!IsAssetKeyVisible(i))
			continue;
		shared.m_Cache.GetAttributes(shared.AssetResolver(i), instance, out);
		destinations.insert(m_AssetKeys[i]->GetDestination().Get());
	}
	if (!m_pNestedKeys || !m_pNestedKeys->IsTable())
		return;
	for (int i = 0; i < m_pNestedKeys->GetMemberCount(); ++i)
	{
		const char* name = m_pNestedKeys->GetMemberNameText(i);
		if (name && !destinations.count(name))
			shared.m_Cache.GetAttributes(shared.UnknownResolver(name), instance, out);
	}
}

// Builds the node's whole attribute list for each call and takes the first match, so asset-key
// attributes win over those of other members. The lock is taken inside GetNestedKeyAttributes and
// must not be held here.
IBaseToolAttr* CMapGameDataNode::FindNestedKeyAttribute(const char* name)
{
	if (!name)
		return nullptr;
	CUtlVector<IBaseToolAttr*> attributes;
	GetNestedKeyAttributes(GetToolAttrTableInstance(), &attributes);
	for (IBaseToolAttr* attribute : attributes)
	{
		if (attribute->GetName() && Z_stricmp_fast(attribute->GetName(), name) == 0)
			return attribute;
	}
	return nullptr;
}

IKV3FGDTargetResolver* GetUnknownNestedKeyResolver(const char* name)
{
	NestedKeyAttributes_t& shared = NestedKeyAttributes();
	std::lock_guard<std::mutex> lock(shared.m_Mutex);
	return name ? shared.UnknownResolver(name) : nullptr;
}
