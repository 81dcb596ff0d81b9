// CMapGameDataNode: the nested KeyValues3 keys (their map-file form "nestedKeys" and their KeyValues export) and the
// asset-key records of class variables whose asset brings keys of its own.
#include <mapdoclib/entities/mapgamedatanode.h>

#include "gamedatanodeinternal.h"
#include "kv3fgdmetadata.h"

#include <gamedata/gamedata.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools.h>

#include <mutex>
#include <unordered_set>

namespace
{
IAssetGameDataResolver* g_pAssetGameDataResolver = nullptr;

// The documents that show opaque asset keys. Pointers serve only as identities and are not
// dereferenced here; an entry stays until SetDocumentAllowsOpaqueAssetKeys is called with false
// for that document.
struct OpaqueKeyDocuments_t
{
	std::mutex m_Mutex;
	std::unordered_set<const CMapDoc*> m_Documents;
};
OpaqueKeyDocuments_t& OpaqueKeyDocuments()
{
	static OpaqueKeyDocuments_t s_Documents;
	return s_Documents;
}
} // namespace

void SetAssetGameDataResolver(IAssetGameDataResolver* resolver)
{
	g_pAssetGameDataResolver = resolver;
}

IAssetGameDataResolver* GetAssetGameDataResolver()
{
	return g_pAssetGameDataResolver;
}

void SetDocumentAllowsOpaqueAssetKeys(const CMapDoc* doc, bool allows)
{
	OpaqueKeyDocuments_t& documents = OpaqueKeyDocuments();
	std::lock_guard<std::mutex> lock(documents.m_Mutex);
	if (allows)
		documents.m_Documents.insert(doc);
	else
		documents.m_Documents.erase(doc);
}

bool DocumentAllowsOpaqueAssetKeys(const CMapDoc* doc)
{
	OpaqueKeyDocuments_t& documents = OpaqueKeyDocuments();
	std::lock_guard<std::mutex> lock(documents.m_Mutex);
	// A null document counts as not allowing them, so a node without a document has its opaque
	// asset keys hidden.
	return doc && documents.m_Documents.count(doc) != 0;
}

// Records ---------------------------------------------------------------------------------------------------------------

void GameDataNodeMemberName_t::Set(const char* name)
{
	m_Name = name ? name : "";
	// The token is computed once and kept beside the name, so the two must be changed together
	// through Set. A null or empty name gives token 0.
	m_nToken = name && *name ? KV3MemberToken(name) : 0;
}

// The variable must not be null, since its metadata is read at once. The subkey is read only when
// the indirect key is present; a missing subkey becomes an empty name through Set.
CMapGameDataNodeAssetKey::CMapGameDataNodeAssetKey(CMapGameDataNode* node, const CGameDataVariable* variable,
	const char* destination)
	: m_pNode(node), m_pVariable(variable)
{
	m_Destination.Set(destination);
	const KeyValues3& metadata = variable->GetMetadata();
	if (const char* indirect = kv3fgd::GetText(metadata, "asset_keys_indirect_model_gamedata_key"))
	{
		m_IndirectKey.Set(indirect);
		m_IndirectSubkey.Set(kv3fgd::GetText(metadata, "asset_keys_indirect_model_gamedata_subkey"));
	}
	m_bMapCompileOpaque = kv3fgd::GetBool(metadata, "asset_keys_mapcompile_opaque");
}

CGameDataClass* CMapGameDataNodeAssetKey::GetGameDataClass() const
{
	if (!m_pVariable || !m_pNode)
		return nullptr;
	// The asset name is read from the node's key on each call and not stored, so a changed key
	// value takes effect at the next call without rebuilding the record.
	const char* asset = m_pNode->GetKeyValue(m_pVariable->GetName());
	if (!m_IndirectKey.IsEmpty() && !m_IndirectSubkey.IsEmpty())
	{
		// The model's own game-data table names the asset; without a model helper there is no model to ask.
		asset = "";
	}
	if (!asset || !g_pAssetGameDataResolver)
		return nullptr;
	CResourceNameTyped name;
	name.SetName(asset);
	return g_pAssetGameDataResolver->FindClassForAsset(name.GetName());
}

// The node owns its records, so they are deleted before the list is emptied. Pointers obtained
// from the list are dangling afterwards.
void CMapGameDataNode::ClearAssetKeys()
{
	for (CMapGameDataNodeAssetKey* record : m_AssetKeys)
		delete record;
	m_AssetKeys.Purge();
}

bool CMapGameDataNode::AreOpaqueAssetKeysHidden() const
{
	return !DocumentAllowsOpaqueAssetKeys(GetMapDoc());
}

bool CMapGameDataNode::IsAssetKeyVisible(int i) const
{
	// An index outside the list is answered with false. A record that is not opaque is visible in
	// every document; an opaque one depends on the document's setting.
	const CMapGameDataNodeAssetKey* record = i >= 0 && i < m_AssetKeys.Count() ? m_AssetKeys[i] : nullptr;
	return record && (!record->IsMapCompileOpaque() || !AreOpaqueAssetKeysHidden());
}

const CGameDataVariable* CMapGameDataNode::FindAssetKeyVariable(const char* name) const
{
	for (const CMapGameDataNodeAssetKey* record : m_AssetKeys)
	{
		if (const CGameDataClass* assetClass = record ? record->GetGameDataClass() : nullptr)
			return assetClass->FindVariable(name);
	}
	return nullptr;
}

KeyValues3* CMapGameDataNode::FindOrCreateNestedMember(const char* name)
{
	// Does not create the nested keys themselves: a node without them gets null, and the caller
	// has to handle that.
	if (!m_pNestedKeys)
		return nullptr;
	if (!m_pNestedKeys->IsTable())
		m_pNestedKeys->SetToEmptyTable();
	return m_pNestedKeys->FindOrCreateMember(KV3MemberName_t(name));
}

// Storage ---------------------------------------------------------------------------------------------------------------

void CMapGameDataNode::PreSaveToFile()
{
	// The nested keys live outside the element's attributes, so they are copied into a
	// "nestedKeys" attribute just for the save. PostSaveToFile takes it away again, so the two
	// calls belong together.
	BaseClass::PreSaveToFile();
	if (m_pNestedKeys)
		CopyKV3ToDmAttribute(m_pNestedKeys, "nestedKeys", this);
}

void CMapGameDataNode::PostSaveToFile()
{
	BaseClass::PostSaveToFile();
	RemoveElementValuedAttribute("nestedKeys");
}

void CMapGameDataNode::PostLoadFromFile()
{
	BaseClass::PostLoadFromFile();
	if (CDmElement::FindAttribute("nestedKeys"))
	{
		// A node built without nested keys (a concrete entity) still takes the ones its file carries: dropping them
		// here would lose them at the next save.
		if (!m_pNestedKeys)
			m_pNestedKeys = new KeyValues3();
		CopyDmAttributeToKV3(this, "nestedKeys", m_pNestedKeys);
		// The attribute is removed once its content has been copied, which leaves m_pNestedKeys as
		// the single place where the keys are held and edited.
		RemoveElementValuedAttribute("nestedKeys");
	}
	if (Z_stricmp_fast(GetClassName(), "point_pulse") == 0)
		RegisterResourceListener();
}

bool CMapGameDataNode::WriteKeyValues(KeyValues* block)
{
	if (m_pNestedKeys && m_pNestedKeys->IsTable() && block)
	{
		for (int i = 0; i < m_pNestedKeys->GetMemberCount(); ++i)
		{
			CUtlString text;
			CUtlString error;
			// Each member becomes one text value, tables included. If the conversion fails, the
			// key is still written with an empty text and the loop goes on to the next member.
			if (!SaveKV3Text_ToString(g_KV3Format_Generic, m_pNestedKeys->GetMember(i), &error, &text))
				text = "";
			block->SetString(m_pNestedKeys->GetMemberNameText(i), text.Get() ? text.Get() : "");
		}
	}
	// The nested keys go into the block before the base class writes its own. The result is the
	// base class's alone, so a member that failed to convert does not show in it.
	return BaseClass::WriteKeyValues(block);
}
