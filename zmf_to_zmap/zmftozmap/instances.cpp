// Instances and skybox references: prefab nodes and skybox_reference entities for the node walk, and the entity
// conversion's walk into instance maps, which learns the names inside them without converting them.
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/zmftozmap.h>

#include "instancemapcache.h"
#include "lightconversion.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapprefab.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>

#include <string>

namespace
{
constexpr std::size_t kZmfKeyTextChars = 259;

// Sets the prefab's variable overrides from the block's "replace..." keys ("$name value").
void ApplyReplaceKeys(CMapPrefab* prefab, KeyValues* block)
{
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (Z_strnicmp_fast(key->GetName(), "replace", 7) != 0)
			continue;
		std::string text(key->GetString(nullptr, ""));
		if (text.size() > kZmfKeyTextChars)
			text.resize(kZmfKeyTextChars);
		const std::size_t space = text.find(' ');
		if (text.empty() || text[0] != '$' || space == std::string::npos)
			continue;
		const std::string variable = text.substr(1, space - 1);
		prefab->SetVariableOverride(variable.c_str(), text.c_str() + space + 1);
	}
}

// "maps/" and the file with "/" separators and no doubled separators: the instance map's path on IMPORT_CONTENT.
std::string InstanceMapReadPath(const char* file)
{
	std::string path = std::string("maps/") + file;
	if (path.size() > kZmfKeyTextChars)
		path.resize(kZmfKeyTextChars);
	std::string out;
	for (char c : path)
	{
		if (c == '\\')
			c = '/';
		if (c == '/' && !out.empty() && out.back() == '/')
			continue;
		out += c;
	}
	return out;
}
} // namespace

CMapPrefab* CZMFtoZMAP::ConstructInstance(KeyValues* block, CMapNode* parent)
{
	const char* file = block->GetString("file", "");
	if (!*file || !m_pDoc)
		return nullptr;
	CUtlString oldPath, newPath;
	if (!GetConvertedMapPathForEntity(block, file, &oldPath, &newPath))
		return nullptr;
	if (IsExcludedMap(oldPath.Get()))
		return nullptr;
	CMapPrefab* prefab = CreateMapPrefab(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (!prefab)
		return nullptr;
	m_pDoc->AddObject(prefab, parent);
	prefab->SetTargetMapPath(newPath.Get());
	m_ReferencedMapIndex.AddUnique(m_ReferencedMaps, oldPath.Get());
	ApplyReplaceKeys(prefab, block);
	return prefab;
}

CMapNode* CZMFtoZMAP::ConstructSkyboxReference(KeyValues* block, CMapNode* parent)
{
	if (!m_pDoc)
		return nullptr;
	CUtlString oldPath, newPath;
	// A refused file still leaves the entity; only its map is not converted.
	if (GetConvertedMapPathForEntity(block, block->GetString("file", ""), &oldPath, &newPath))
		m_ReferencedMapIndex.AddUnique(m_ReferencedMaps, oldPath.Get());
	CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (entity)
		m_pDoc->AddObject(entity, parent);
	return entity;
}

void CZMFtoZMAP::ConvertInstance(KeyValues* block, ZmfEntityWalkState_t& state)
{
	const char* file = block->GetString("file", "");
	if (!*file)
		return;
	CUtlString oldPath, newPath;
	if (!GetConvertedMapPathForEntity(block, file, &oldPath, &newPath))
		return;
	if (IsExcludedMap(file))
		return;
	if (Is3DSkyboxMap(file, nullptr))
	{
		block->SetString("classname", "skybox_reference");
		block->SetString("targetMapName", newPath.Get());
		block->FindAndDeleteSubKey("origin");
		block->FindAndDeleteSubKey("angles");
		block->FindAndDeleteSubKey("fixup_style");
		return;
	}

	const std::string readPath = InstanceMapReadPath(file);
	// An instance map that includes itself, directly or through others, is walked once per chain.
	for (const CUtlString& open : m_InstanceWalkStack)
	{
		if (Z_stricmp_fast(open.Get(), readPath.c_str()) == 0)
		{
			Warning("Instance map %s includes itself; the repeated instance is skipped\n", file);
			return;
		}
	}
	if (!m_pInstanceMapCache)
		m_pInstanceMapCache = new CZmfInstanceMapCache();
	KeyValues* parsed = m_pInstanceMapCache->Find(readPath);
	KeyValues* owned = nullptr;
	if (!parsed)
	{
		// A file that cannot be read or parsed is not kept: every reference to it reports it again.
		CUtlBuffer text;
		if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(readPath.c_str(), "IMPORT_CONTENT", text))
		{
			Warning("Unable to find instance map file %s\n", file);
			return;
		}
		text.PutChar('\0');
		owned = new KeyValues(file);
		if (!owned->LoadFromBuffer(file, static_cast<const char*>(text.Base())))
		{
			owned->deleteThis();
			return;
		}
		parsed = owned;
		if (m_pInstanceMapCache->Keep(readPath, std::size_t(text.TellPut()), owned))
			owned = nullptr;
	}

	int32 style = block->GetInt("fixup_style", 0);
	if (style < 0 || style > 2)
		style = 2;
	const char* instanceName = block->FindKey("targetname") ? block->GetString("targetname", "") : nullptr;
	// The name is read before the instance map's walk can change the tree the block lives in.
	const std::string name = instanceName ? instanceName : "";

	m_InstanceWalkStack.AddToTail(CUtlString(readPath.c_str()));
	for (KeyValues* top = parsed; top; top = top->GetNextKey())
		WalkInstanceMap(top, instanceName ? name.c_str() : nullptr, style, state, false);
	m_InstanceWalkStack.RemoveMultipleFromTail(1);
	if (owned)
		owned->deleteThis();
}

void CZMFtoZMAP::ResetInstanceMapCache()
{
	delete m_pInstanceMapCache;
	m_pInstanceMapCache = nullptr;
}

void CZMFtoZMAP::WalkInstanceMap(KeyValues* block, const char* instanceName, int32 fixupStyle,
	ZmfEntityWalkState_t& state, bool hidden)
{
	static const CUtlStringToken s_Entity("entity");
	static const CUtlStringToken s_Hidden("hidden");
	static const CUtlStringToken s_LightEnvironment("light_environment");
	static const CUtlStringToken s_FuncInstance("func_instance");
	const CUtlStringToken blockName(block->GetName());
	bool childHidden = hidden;
	if (blockName == s_Entity)
	{
		if (block->FindKey("targetname"))
			RegisterEntityName(block, instanceName, fixupStyle);
		const CUtlStringToken className(block->GetString("classname", ""));
		// Both stages rewrite the block they are given; the instance map's own block serves the next reference.
		if (className == s_LightEnvironment)
		{
			KeyValues* copy = block->MakeCopy();
			KeyValues* light = ::ConvertEnvironmentLight(copy, state, hidden);
			if (light && !m_pSavedLightEnvironment)
				m_pSavedLightEnvironment = copy;
			else
				copy->deleteThis();
		}
		else if (className == s_FuncInstance)
		{
			KeyValues* copy = block->MakeCopy();
			ConvertInstance(copy, state);
			copy->deleteThis();
		}
	}
	else if (blockName == s_Hidden)
	{
		childHidden = true;
	}
	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
		WalkInstanceMap(sub, instanceName, fixupStyle, state, childHidden);
}
