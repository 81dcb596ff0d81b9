/*
 * Reads typed values out of a KeyValues material and supplies the colour, transform, path and
 * file-writing helpers that go with them. FindMaterialKeyString does the lookup behind the
 * getters, the copy functions and the keyed vector parser, so they share one search order and one
 * notion of a missing key. Vector text becomes four floats in ParseVectorFromKeyValueString, after
 * which LinearColorToSRGB and NormalizeColorIntoScale can adjust them. Export paths pass
 * IsEscapingRelativePath before they are joined to the content folder.
 */
#include <quarn1importlib/materialkeys.h>

#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/tga.h>
#include <mathlib/colorconversion.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool IsBlankOrTab(char c)
{
	return c == ' ' || c == '\t';
}

// Newlines are deliberately not skipped, because ParseBracketedElements takes one as the end of an
// unclosed list.
const char* SkipBlanks(const char* text)
{
	while (IsBlankOrTab(*text))
		++text;
	return text;
}

// Reads the bracketed list after its opening bracket into out; returns the count, 0 after a bad element.
int ParseBracketedElements(const char* text, float out[4])
{
	int count = 0;
	while (count < 4)
	{
		text = SkipBlanks(text);
		// Elements read before the missing bracket still count, so "[1 2" warns and returns 2.
		if (*text == '\0' || *text == '\n')
		{
			Log_Warning(LOG_ZMTTOZMAT, "no ']' or '}' found in vector key in ParseVectorFromKeyValueString\n");
			break;
		}
		if (*text == ']' || *text == '}')
			break;
		char* end = nullptr;
		const double value = std::strtod(text, &end);
		if (end == text)
		{
			Log_Warning(LOG_ZMTTOZMAT, "error parsing vector element in ParseVectorFromKeyValueString\n");
			return 0;
		}
		out[count++] = static_cast<float>(value);
		text = end;
	}
	return count;
}
} // namespace

// Searches depth first: a block's own key wins over the same key in a nested block, and the first
// nested match ends the search. A key of TYPE_NONE holds no value and does not stop it. The result
// is borrowed from the material, so don't keep it beyond a change to that key.
const char* FindMaterialKeyString(KeyValues* material, const char* keyName)
{
	if (!material || !keyName)
		return nullptr;
	if (KeyValues* own = material->FindKey(keyName); own && own->GetDataType() != KeyValues::TYPE_NONE)
		return own->GetString();
	for (KeyValues* block = material->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		if (const char* found = FindMaterialKeyString(block, keyName))
			return found;
	}
	return nullptr;
}

// The default replaces only an absent key; a key that is present but empty still wins.
const char* GetMaterialKeyString(KeyValues* material, const char* keyName, const char* defaultValue)
{
	const char* found = FindMaterialKeyString(material, keyName);
	return found ? found : defaultValue;
}

int GetMaterialKeyInt(KeyValues* material, const char* keyName, int defaultValue)
{
	const char* found = FindMaterialKeyString(material, keyName);
	return found ? Z_atoi(found) : defaultValue;
}

bool GetMaterialKeyBool(KeyValues* material, const char* keyName, bool defaultValue)
{
	const char* found = FindMaterialKeyString(material, keyName);
	return found ? Z_atoi(found) != 0 : defaultValue;
}

float GetMaterialKeyFloat(KeyValues* material, const char* keyName, float defaultValue)
{
	const char* found = FindMaterialKeyString(material, keyName);
	return found ? Z_atofloat32(found) : defaultValue;
}

void GetMaterialKeyColor(KeyValues* material, const char* keyName, const float defaultValue[4], float out[4])
{
	// LinearColorToSRGB overwrites its input, hence the local copy. A default goes through the
	// same conversion, so callers must pass it in linear space.
	float parsed[4];
	ParseVectorFromKeyValueString(parsed, material, keyName, defaultValue);
	LinearColorToSRGB(out, parsed);
}

void CopyMaterialKeyAsFloat(const char* oldKey, const char* newKey, KeyValues* oldMaterial, KeyValues* newMaterial)
{
	if (const char* found = FindMaterialKeyString(oldMaterial, oldKey))
		newMaterial->SetFloat(newKey, Z_atofloat32(found));
}

void CopyMaterialKeyAsString(const char* oldKey, const char* newKey, KeyValues* oldMaterial, KeyValues* newMaterial)
{
	if (const char* found = FindMaterialKeyString(oldMaterial, oldKey))
		newMaterial->SetString(newKey, found);
}

// The return value tells the forms apart: a bare "0.5" fills all four components and returns 4,
// while "[1 2 3]" returns 3 and leaves out[3] at 0. Null text returns 0 with all zeros.
int ParseVectorFromKeyValueString(const char* text, float out[4])
{
	out[0] = out[1] = out[2] = out[3] = 0.0f;
	if (!text)
		return 0;
	text = SkipBlanks(text);
	const char open = *text;
	if (open != '[' && open != '{')
	{
		out[0] = out[1] = out[2] = out[3] = Z_atofloat32(text);
		return 4;
	}
	const int count = ParseBracketedElements(text + 1, out);
	// Braces mark components on a 0 to 255 scale: "{255 128 0}" becomes about 1, 0.502, 0. Square
	// brackets are taken as they are.
	if (count > 0 && open == '{')
	{
		for (int i = 0; i < 4; ++i)
			out[i] *= 0.00392156886f;
	}
	return count;
}

void ParseVectorFromKeyValueString(float out[4], KeyValues* material, const char* keyName, const float defaultValue[4])
{
	const char* found = FindMaterialKeyString(material, keyName);
	std::string trimmed(found ? found : "");
	const char* blanks = " \t\r\n";
	trimmed.erase(0, trimmed.find_first_not_of(blanks) == std::string::npos ? trimmed.size()
	                                                                        : trimmed.find_first_not_of(blanks));
	// On an empty string the search gives npos, and npos + 1 wraps to 0, so this erase stays
	// valid.
	trimmed.erase(trimmed.find_last_not_of(blanks) + 1);
	// Defaults cover a missing or blank value only. A malformed list keeps what the parser wrote,
	// and its count is dropped here.
	if (trimmed.empty())
	{
		for (int i = 0; i < 4; ++i)
			out[i] = defaultValue[i];
		return;
	}
	ParseVectorFromKeyValueString(trimmed.c_str(), out);
}

// Changes both arrays: inOut is converted in place and then copied to out. Components of 1 or more
// are left unconverted, and the fourth is copied untouched.
void LinearColorToSRGB(float out[4], float inOut[4])
{
	for (int i = 0; i < 3; ++i)
	{
		if (!(inOut[i] >= 1.0f))
			inOut[i] = LinearToSRGB(inOut[i]);
	}
	for (int i = 0; i < 4; ++i)
		out[i] = inOut[i];
}

// Keeps color times scale constant while bringing the largest component down to 1: (2, 1, 0.5)
// with scale 1 becomes (1, 0.5, 0.25) with scale 2. Colors already within 1 are not changed.
void NormalizeColorIntoScale(float color[3], float& scale)
{
	float largest = color[0];
	if (color[1] > largest)
		largest = color[1];
	if (color[2] > largest)
		largest = color[2];
	if (largest > 1.0f)
	{
		for (int i = 0; i < 3; ++i)
			color[i] /= largest;
		scale *= largest;
	}
}

void ParseTextureTransform(const char* text, TextureTransform_t& out)
{
	out = TextureTransform_t();
	if (!text)
		return;
	const char* start = SkipBlanks(text);
	float matrix[16];
	// The matrix form is recognised only to give its own warning; out keeps its default values.
	if (std::sscanf(start, "[ %f %f %f %f  %f %f %f %f  %f %f %f %f  %f %f %f %f ]", &matrix[0], &matrix[1], &matrix[2],
	                &matrix[3], &matrix[4], &matrix[5], &matrix[6], &matrix[7], &matrix[8], &matrix[9], &matrix[10],
	                &matrix[11], &matrix[12], &matrix[13], &matrix[14], &matrix[15]) == 16)
	{
		Log_Warning(LOG_ZMTTOZMAT, "Full Matrix Texture Transform parsing/const setup not yet supported\n");
		return;
	}
	if (std::sscanf(start, "center %f %f scale %f %f rotate %f translate %f %f", &out.m_Center[0], &out.m_Center[1],
	                &out.m_Scale[0], &out.m_Scale[1], &out.m_flRotation, &out.m_Translation[0],
	                &out.m_Translation[1]) == 7)
		return;
	// A partial sscanf match has already written some fields, so they are reset before returning.
	out = TextureTransform_t();
	Log_Warning(LOG_ZMTTOZMAT, "Texture Transform parsing failed with string: %s\n", text);
}

std::string FormatVectorString(const float* values, int count)
{
	std::string text = "[";
	for (int i = 0; i < count; ++i)
	{
		// The longest float in %f form takes 47 characters, so 64 cannot truncate.
		char number[64];
		std::snprintf(number, sizeof(number), "%f", static_cast<double>(values[i]));
		if (i > 0)
			text += ' ';
		text += number;
	}
	text += ']';
	return text;
}

// Depends on "Shader" being set in the new material beforehand; without it the answer is false.
bool IsUIShader(KeyValues* newMaterial)
{
	return newMaterial && Z_stricmp_fast(newMaterial->GetString("Shader", ""), "ui.zfx") == 0;
}

bool IsEscapingRelativePath(const char* name)
{
	if (!name)
		return false;
	if (Z_IsAbsolutePath(name) || name[0] == '/' || name[0] == '\\')
		return true;
	const char* part = name;
	while (*part)
	{
		const char* end = part;
		while (*end && *end != '/' && *end != '\\')
			++end;
		// Only a whole component counts: "a/../b" is refused, "a..b/c" is not.
		if (end - part == 2 && part[0] == '.' && part[1] == '.')
			return true;
		part = *end ? end + 1 : end;
	}
	return false;
}

// fullPath is written only on success, so a caller's earlier value survives a false return.
bool GetExportContentWritePath(const char* relative, std::string& fullPath)
{
	if (!g_pFullFileSystem || !relative || IsEscapingRelativePath(relative))
		return false;
	CBufferString folder;
	if (!g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folder, 1) || folder.IsEmpty())
		return false;
	CBufferString joined;
	if (!JoinPathBelowRoot(folder.Get(), relative, '/', joined))
		return false;
	fullPath = joined.Get();
	return true;
}

bool WriteTGAFileAndAddToPerforce(const char* path, const char* pathID, const ByteBitmap_t& image,
                                  ImageFormat targetFormat)
{
	// The encoder takes tightly packed rows.
	if (!image.m_pBuffer || image.m_nStride != image.m_nWidth * image.m_nPixelSize)
		return false;
	CUtlBuffer tga;
	// Encoding into memory first means a failed encode never reaches the file write.
	if (!TGAWriter::WriteToBuffer(image.m_pBuffer, tga, image.m_nWidth, image.m_nHeight, image.m_ImageFormat,
	                              targetFormat))
		return false;
	return WriteFileAndEditAddToPerforceSimple(path, pathID, tga, nullptr);
}
