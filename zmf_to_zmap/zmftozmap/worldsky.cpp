// The old world's sky name becomes an env_sky entity block, appended to the map text so that the node walk builds
// it after every other block.
#include <zmftozmap/zmftozmap.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>

namespace
{
struct ZmfSkyCandidate_t
{
	const char* m_pOldEnding;
	const char* m_pNewEnding;
};

// Tried in order; the first old material that loads names the new one.
const ZmfSkyCandidate_t kZmfSkyCandidates[] = {
	{"_hdrrt.zmt", "_hdr.zmat"},
	{"rt.zmt", ".zmat"},
};

std::string LowerCaseText(std::string text)
{
	for (char& c : text)
		c = Z_ToLowerAscii(c);
	return text;
}

bool OldMaterialLoads(const std::string& path)
{
	KeyValues* material = new KeyValues("material");
	const bool loaded = g_pFullFileSystem && material->LoadFromFile(g_pFullFileSystem, path.c_str(), "IMPORT_GAME");
	material->deleteThis();
	return loaded;
}
} // namespace

void CZMFtoZMAP::ConvertWorld(KeyValues* world, bool isReferencedMap, bool isSkyboxMap)
{
	// Only the top map and 3D skybox maps carry the sky.
	if (!world || (isReferencedMap && !isSkyboxMap))
		return;
	KeyValues* skyName = world->FindKey("skyname");
	if (!skyName)
		return;
	const std::string sky = skyName->GetString(nullptr, "");

	std::string oldPaths[2];
	std::string newName;
	for (int i = 0; i < 2; ++i)
	{
		const ZmfSkyCandidate_t& candidate = kZmfSkyCandidates[i];
		oldPaths[i] = LowerCaseText("materials/skybox/" + sky + candidate.m_pOldEnding);
		if (newName.empty() && OldMaterialLoads(oldPaths[i]))
		{
			m_ReferencedMaterialIndex.AddUnique(m_ReferencedMaterials, oldPaths[i].c_str());
			newName = oldPaths[i].substr(0, oldPaths[i].size() - std::strlen(candidate.m_pOldEnding)) +
				candidate.m_pNewEnding;
		}
	}
	if (newName.empty())
	{
		CBufferString searchPath;
		if (g_pFullFileSystem)
			g_pFullFileSystem->GetSearchPath("IMPORT_GAME", false, &searchPath, -1);
		Log_Warning(LOG_ZMFTOZMAP,
			"CZMFtoZMAP::ConvertWorld: can't find \"%s\" or \"%s\" in path \"%s\", NEED TO MANUALLY FIX UP ENV_SKY "
			"MATERIAL REFERENCE\n",
			oldPaths[0].c_str(), oldPaths[1].c_str(), searchPath.Get());
	}

	KeyValues* entity = new KeyValues("entity");
	entity->SetString("classname", "env_sky");
	entity->SetString("targetname", "default_sky");
	entity->SetString("skyname", newName.c_str());
	if (m_pMapTree)
		m_pMapTree->AddSubKey(entity);
	else
		entity->deleteThis();
}
