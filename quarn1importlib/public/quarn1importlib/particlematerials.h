// The old material, sprite sheet and model behind a particle renderer: renderer members from the old material's
// parameters, the texture (and its sheet) carried into the new content tree with a texture descriptor, and whether
// an old model's materials let a renderer tint it.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <vector>

class CDmElement;
class KeyValues;
class KeyValues3;

// ---- Warnings and settings of the particle conversion ----

// Logs text as a warning on ParticleImport and collects it with the other particle conversion warnings.
void ReportParticleImportWarning(const char* text);
// printf-style front of ReportParticleImportWarning (texts up to 2047 characters).
void ReportParticleImportWarningF(const char* format, ...) PLINTH0_PRINTF(1, 2);
const std::vector<std::string>& GetParticleImportWarnings();
void ClearParticleImportWarnings();

// Absolute folder under which every sheet, image and descriptor is written (at most 260 characters). The particle
// file conversion sets it for each old file; the material converter sets it to the first folder of EXPORT_CONTENT.
void SetParticleExportRoot(const char* exportRoot);
const char* GetParticleExportRoot();

// ---- Render-operator materials ----

// The parameters of one old particle material as the renderers need them. A member is written only when its
// presence flag is set. Start from RenderOpMaterialParams_t{} (all absent, the two default flags true).
struct RenderOpMaterialParams_t
{
	float m_flSelfIllumAmount = 0.0f;
	bool m_bSelfIllumAmountPresent = false;
	bool m_bAdditive = false;
	bool m_bAdditivePresent = false;
	int m_nSequenceCombineMode = 0;
	bool m_bSequenceCombineModePresent = false;
	bool m_bMod2x = false;
	bool m_bMod2xPresent = false;
	float m_flMinSize = 0.0f;
	bool m_bMinSizePresent = false;
	float m_flMaxSize = 0.0f;
	bool m_bMaxSizePresent = false;
	float m_flZoomAmount = 0.0f;
	bool m_bZoomAmountPresent = false;
	float m_flRadiusTaper = 0.0f;
	bool m_bRadiusTaperPresent = false;
	int m_nOrientation = 0;
	bool m_bOrientationPresent = false;
	int m_nSplineType = 0;
	bool m_bSplineTypePresent = false;
	bool m_bMaxLuminanceBlendingSequence0 = false;
	bool m_bMaxLuminanceBlendingSequence0Present = false;
	bool m_bMaxLuminanceBlendingSequence1 = false;
	bool m_bMaxLuminanceBlendingSequence1Present = false;
	float m_flStartFadeSize = 0.0f;
	bool m_bStartFadeSizePresent = false;
	float m_flEndFadeSize = 0.0f;
	bool m_bEndFadeSizePresent = false;
	bool m_bDrawAsOpaque = false;
	bool m_bDrawAsOpaquePresent = false;
	float m_flTrailEndAlpha = 0.0f;
	bool m_bTrailEndAlphaPresent = false;
	bool m_bDisableZBuffering = false;
	bool m_bDisableZBufferingPresent = false;
	bool m_bRefract = false;
	float m_flRefractAmount = 0.0f;
	bool m_bRefractAmountPresent = false;
	int m_nRefractBlurRadius = 0;
	bool m_bRefractBlurRadiusPresent = false;
	float m_flOverbrightFactor = 0.0f;
	bool m_bOverbrightFactorPresent = false;
	float m_flAddSelfAmount = 0.0f;
	bool m_bAddSelfAmountPresent = false;
	bool m_bBlendFramesSeq0 = false;
	bool m_bBlendFramesSeq0Present = false;
	bool m_bDepthBlend = false;
	bool m_bDepthBlendPresent = false;
	bool m_bGammaCorrectVertexColors = true;
	bool m_bSaturateColorPreAlphaBlend = true;
};

// Converts the visibility attributes of an old operator into "VisibilityInputs" of the new one. The operator
// conversion registers it; without one, no visibility inputs are written.
using RenderOpVisibilityImporter_t = void (*)(CDmElement* oldDefinition, CDmElement* oldOperator,
                                              KeyValues3* newOperator);
void SetRenderOpVisibilityImporter(RenderOpVisibilityImporter_t importer);

// Writes the renderer members of materialName's old material (and its converted texture as m_hTexture) into
// newOperator. Always true; params holds the material's parameters afterwards (the caller's defaults when the
// material could not be read).
bool ImportRenderOperatorMaterial(CDmElement* oldDefinition, CDmElement* oldOperator, KeyValues3* newOperator,
                                  const char* materialName, RenderOpMaterialParams_t& params);
// The parameters and new texture name ("materials/....ztex") of an old material, read once per run.
bool GetRenderOpMaterialParams(const char* materialName, std::string& textureName, RenderOpMaterialParams_t& params,
                               bool warnOnMissingTexture);
bool ReadSpriteMaterialParams(const char* materialPath, KeyValues* material, RenderOpMaterialParams_t& params,
                              std::string& texturePath, bool warnOnMissingTexture);
bool ReadRefractMaterialParams(const char* materialPath, KeyValues* material, RenderOpMaterialParams_t& params,
                               std::string& texturePath);
// The old compile settings of a new texture ("materials/...") ask to clamp T.
bool GetTextureClampT(const char* textureName);

// The old particle shaders met in this run, with their use counts (-particleshaders prints them).
void RecordParticleShader(const char* shaderName);
void PrintParticleShaders();
const std::vector<std::pair<std::string, int>>& GetParticleShaders();

// ---- Sprite sheets and texture descriptors ----

// textureName: an old texture as a material parameter gives it (relative to materials; an extension is replaced).
// On success, with both material and keyName, the key is set to the new texture source name.
bool ImportSheetTexture(const char* textureName, KeyValues* material, const char* keyName);
// "materialsrc/<name>.mks" or ".sht" exists on IMPORT_CONTENT.
bool HasSheetSource(const char* textureName);
bool ImportLoneImage(const char* kind, const char* sourceFullPath, const char* relativeName, bool copy);
bool ImportMksSheet(const char* mksFullPath, const char* newMksFullPath, const char* mksRelativePath,
                    const char* newMksName);
bool ImportShtSheet(const char* shtFullPath, const char* newMksFullPath, const char* shtRelativePath,
                    const char* newMksName, const char* imageFileName, int width, int height);
bool ConvertShtToMks(const void* bytes, int size, const char* shtFullPath, const char* newMksFullPath,
                     const char* imageFileName, int width, int height);
// 0 unreadable, 1 every frame present, 2 missing frames or blacklisted.
int CheckSheetSourceFiles(const char* mksFullPath, const char* mksRelativePath);
void LoadConvertedSheetsCache();
void SaveConvertedSheetsCache();

// The texture descriptor text ("ztex") naming inputFileName, with the reduce line when reduce is not 0.
std::string ComposeTextureDescriptorText(const char* inputFileName, int reduce);
// The frame image names of make-sheet text, in order (lines "frame <name> <int>").
void ReadMakeSheetFrames(const char* text, int size, std::vector<std::string>& frames);

// ---- Old model materials ----

bool LoadOldModelMaterials(const char* modelPath, int levelOfDetail, std::vector<std::string>& materials);
// Brings a model header of an older version to version 49 in place; true when nothing had to change.
bool UpgradeOldModelHeader(void* header, int size);
// Material paths of an old model from its header and optimized-mesh file bytes; false when either is damaged.
bool AddMaterialsFromModel(std::vector<std::string>& materials, const char* pathID, const void* model, int modelSize,
                           const void* mesh, int meshSize, int levelOfDetail);
bool ModelAllowsTint(const char* modelName);

// The process-wide caches and lists of this conversion back to their start state (tests, a second run).
void ResetParticleMaterialState();
