// Reading old material keys and writing new material values: the one lookup rule (own keys first, then the nested
// blocks depth-first), typed reads on it, vector and texture-transform texts, colours, and the path helpers the
// texture steps share.
#pragma once

#include <bitmap/imageformat.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/ztfconversion.h>

#include <string>

class KeyValues;
struct ByteBitmap_t;

// The material's own key when it holds a string, else the first hit depth-first through its blocks; null when none.
const char* FindMaterialKeyString(KeyValues* material, const char* keyName);
const char* GetMaterialKeyString(KeyValues* material, const char* keyName, const char* defaultValue);
int GetMaterialKeyInt(KeyValues* material, const char* keyName, int defaultValue);
bool GetMaterialKeyBool(KeyValues* material, const char* keyName, bool defaultValue);
float GetMaterialKeyFloat(KeyValues* material, const char* keyName, float defaultValue);
// The parsed vector (key form), its first three components through LinearColorToSRGB; the default likewise.
void GetMaterialKeyColor(KeyValues* material, const char* keyName, const float defaultValue[4], float out[4]);
void CopyMaterialKeyAsFloat(const char* oldKey, const char* newKey, KeyValues* oldMaterial, KeyValues* newMaterial);
void CopyMaterialKeyAsString(const char* oldKey, const char* newKey, KeyValues* oldMaterial, KeyValues* newMaterial);

// Text form: "0.5" fills all four components (4); "[a b c d]" plain floats, "{r g b a}" 0-255 colours. Returns the
// number of components read, 0 after an element that is no number. Unread components are 0.
int ParseVectorFromKeyValueString(const char* text, float out[4]);
// Key form: an absent or blank key gives the default.
void ParseVectorFromKeyValueString(float out[4], KeyValues* material, const char* keyName, const float defaultValue[4]);

// Components below 1 go through LinearToSRGB, high-range ones are kept, the fourth is copied; inOut is changed too.
void LinearColorToSRGB(float out[4], float inOut[4]);
// When the largest of the three components is above 1, divides them by it and multiplies scale by it.
void NormalizeColorIntoScale(float color[3], float& scale);

struct TextureTransform_t
{
	float m_Center[2] = {0.5f, 0.5f};
	float m_Scale[2] = {1.0f, 1.0f};
	float m_flRotation = 0.0f; // degrees
	float m_Translation[2] = {0.0f, 0.0f};
};
// "center %f %f scale %f %f rotate %f translate %f %f"; anything else leaves the defaults (with a message).
void ParseTextureTransform(const char* text, TextureTransform_t& out);

// "[a b ...]" of the values, each "%f".
std::string FormatVectorString(const float* values, int count);

// The new material's Shader is "ui.zfx".
bool IsUIShader(KeyValues* newMaterial);

// Every separator becomes a backslash and doubled separators collapse, in place: the texture helpers' function.
inline constexpr auto& NormalizeImportPath = FixTexturePathSeparators;
// HasFileExtension and GetZTFPathForTexture: ztfconversion.h.

// True for a texture or file name that must not reach a path: absolute, or with a ".." component (either
// separator).
bool IsEscapingRelativePath(const char* name);
// The full path of relative below the write folder (first folder) of EXPORT_CONTENT, asked of the file system;
// false when there is none or the name would leave it.
bool GetExportContentWritePath(const char* relative, std::string& fullPath);

// Encodes image as a TGA of targetFormat and writes it through revision control into pathID. False when the encoder
// refuses the format or the write fails.
bool WriteTGAFileAndAddToPerforce(const char* path, const char* pathID, const ByteBitmap_t& image,
                                  ImageFormat targetFormat);
