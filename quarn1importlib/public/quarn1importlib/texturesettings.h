// Texture settings of the new tree from the compile settings of old source images: the text file beside a TGA or
// the caption stored in a PSD, translated key by key into a "settings" KeyValues file beside the new image.
#pragma once

class CUtlString;
class KeyValues;

// Reads the settings of sourceImage and writes newImage's ".txt" settings when there is anything to say (or one is
// already there). True when nothing failed; an image without settings is not a failure.
bool CreateTextureSettingsFromLegacySourceTexture(const CUtlString& sourceImage, const CUtlString& newImage);
// Translates the old keys into new ones; unknown keys are listed for the end-of-run report.
bool ConvertQuarn1SettingsToQuarn2Settings(const CUtlString& sourceImage, const CUtlString& newImage,
                                           KeyValues* oldSettings, KeyValues* newSettings);
// The larger of the image's width and height, 0 when it cannot be measured.
int GetMaxTextureDimension(const CUtlString& imagePath);
void ReportUnknownTextureSettingsKeys();

// Parses old settings text (key and value a line, quoted or blank-delimited, "#" and "//" comments) into tree as
// string keys. A line without a value ends the parse.
void ParseLegacyTextureSettings(const char* text, int length, KeyValues* tree);

// The unknown keys met so far, in the order first met.
int GetUnknownTextureSettingsKeyCount();
const char* GetUnknownTextureSettingsKey(int index);
// Forgets the unknown keys and both one-entry caches.
void ResetTextureSettingsState();
