/*
 * Fills the material processing settings from a text file, at most once until the parsed tree is
 * freed. The tree pointer doubles as the "already tried" flag, so later calls return at once, even
 * when handed a different settings object. Freeing the tree permits another read but leaves the
 * settings values as they are.
 */
#include <quarn1importlib/materialsettings.h>

#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

namespace
{
constexpr const char* kSettingsFile = "quarn1import_materialsettings.txt";
KeyValues* s_pSettingsTree = nullptr;
} // namespace

MaterialProcessingSettings_t& GetMaterialProcessingSettings()
{
	static MaterialProcessingSettings_t s_Settings;
	return s_Settings;
}

void ResetMaterialProcessingSettings(MaterialProcessingSettings_t& settings)
{
	settings = MaterialProcessingSettings_t();
}

void FreeMaterialProcessingSettingsFile()
{
	if (s_pSettingsTree)
		s_pSettingsTree->deleteThis();
	s_pSettingsTree = nullptr;
}

void ProcessTextureBRIXKV(MaterialProcessingSettings_t& settings)
{
	// The tree stays set after a failed load too, so a missing file is warned about once, not on
	// every call.
	if (!IsImportModBrix() || s_pSettingsTree)
		return;
	s_pSettingsTree = new KeyValues("ProcessTextureBRIXKV");
	if (!g_pFullFileSystem || !s_pSettingsTree->LoadFromFile(g_pFullFileSystem, kSettingsFile, "GAME"))
	{
		CBufferString searchPath;
		if (g_pFullFileSystem)
			g_pFullFileSystem->GetSearchPath("GAME", false, &searchPath, -1);
		Log_Warning(LOG_ZMTTOZMAT, "Quarn1Import Material Processing Setting: can't open \"%s\" in path \"%s\"\n",
		            kSettingsFile, searchPath.Get());
		// A failed load also discards values the caller had set beforehand.
		ResetMaterialProcessingSettings(settings);
		return;
	}
	KeyValues* tree = s_pSettingsTree;
	// Each float passes its current value as the default, so a key absent from the file changes
	// nothing.
	settings.m_flRoughnessMin = tree->GetFloat("RoughnessMin", settings.m_flRoughnessMin);
	settings.m_flRoughnessMax = tree->GetFloat("RoughnessMax", settings.m_flRoughnessMax);
	settings.m_flExponentMax = tree->GetFloat("ExponentMax", settings.m_flExponentMax);
	settings.m_flExponentRebasedMin = tree->GetFloat("ExponentRebasedMin", settings.m_flExponentRebasedMin);
	settings.m_flTextureMaskScale = tree->GetFloat("TextureMaskScale", settings.m_flTextureMaskScale);
	settings.m_flTextureMaskBias = tree->GetFloat("TextureMaskBias", settings.m_flTextureMaskBias);
	// Unlike the floats, an absent key gives true whatever the setting held; 0 or a negative
	// number gives false.
	settings.m_bSquareRoughness = tree->GetInt("SquareRoughness", 1) > 0;
	settings.m_flMetalnessMin = tree->GetFloat("MetalnessMin", settings.m_flMetalnessMin);
	settings.m_flMetalnessMax = tree->GetFloat("MetalnessMax", settings.m_flMetalnessMax);
	settings.m_flMetalnessWeaponScale = tree->GetFloat("MetalnessWeaponScale", settings.m_flMetalnessWeaponScale);
	settings.m_flMetalnessWeaponBias = tree->GetFloat("MetalnessWeaponBias", settings.m_flMetalnessWeaponBias);
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		// The key may repeat, and each occurrence appends in file order to what the list already
		// holds. One that is a block adds an empty string.
		if (Z_stricmp_fast(key->GetName(), "MetalWeaponAdd") == 0)
			settings.m_MetalWeaponAdd.emplace_back(key->GetFirstSubKey() ? "" : key->GetString());
	}
}
