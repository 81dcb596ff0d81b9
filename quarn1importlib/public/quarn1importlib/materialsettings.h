// The run-wide tuning of roughness and metalness for the brix mod, read once from
// "quarn1import_materialsettings.txt" on the GAME path.
#pragma once

#include <string>
#include <vector>

struct MaterialProcessingSettings_t
{
	float m_flRoughnessMin = 0.0f;
	float m_flRoughnessMax = 1.0f;
	float m_flExponentMax = 96.0f;
	float m_flExponentRebasedMin = 0.25f;
	float m_flTextureMaskScale = 1.0f;
	float m_flTextureMaskBias = 0.0f;
	bool m_bSquareRoughness = true;
	float m_flGlossExponent = 0.2f; // no key
	float m_flMetalnessMin = 0.0f;
	float m_flMetalnessMax = 1.0f;
	float m_flMetalnessWeaponScale = 1.0f;
	float m_flMetalnessWeaponBias = 0.0f;
	std::vector<std::string> m_MetalWeaponAdd; // texture-name fragments
};

// The record of this run.
MaterialProcessingSettings_t& GetMaterialProcessingSettings();
// Brix mod only, once per run: fills settings from the file (a failed read resets them and is not retried).
void ProcessTextureBRIXKV(MaterialProcessingSettings_t& settings);
void ResetMaterialProcessingSettings(MaterialProcessingSettings_t& settings);
// Forgets the loaded file so the next call reads it again (tests, a second run in one process).
void FreeMaterialProcessingSettingsFile();
