#include "references.h"

#include <mathlib/colorconversion.h>
#include <plinth0/bufferstring.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/nameremaptable.h>
#include <zmftozmap/zmftozmap.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// Path buffers of the conversion hold this many characters.
constexpr int REFERENCE_PATH_CHARS = 259;
// Longest flag prefix kept in front of a rewritten sound path.
constexpr int SOUND_FLAG_PREFIX_CHARS = 9;

bool IsSoundFlagChar(char c)
{
	return c && std::strchr("!#$()*<>?@^}", c) != nullptr;
}

// The value of a key that holds text; null for an absent key or a block.
const char* GetTextValue(KeyValues* block, const char* key)
{
	KeyValues* value = block ? block->FindKey(key) : nullptr;
	if (!value || value->GetFirstSubKey() || value->GetDataType() != KeyValues::TYPE_STRING)
		return nullptr;
	return value->GetString();
}

// The path with "/" separators and the extension of its last component set to extension, in lower case, cut to the
// path buffer.
void SetLowerPathExtension(CBufferString& out, const char* path, const char* extension)
{
	out.Set(path);
	out.FixSlashes('/');
	out.SetExtension(extension);
	out.ToLowerFast();
	out.Truncate(REFERENCE_PATH_CHARS);
}

void AddUniqueReference(CUtlVector<CUtlString>& list, const char* text, CReferencedFileIndex* index)
{
	if (index)
	{
		index->AddUnique(list, text);
		return;
	}
	for (int i = 0; i < list.Count(); ++i)
	{
		if (std::strcmp(list[i].Get(), text) == 0)
			return;
	}
	list.AddToTail(CUtlString(text));
}

// A value that is a whole number (material keys may hold an index instead of a name).
bool IsWholeNumberText(const char* text)
{
	while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
		++text;
	if (!*text)
		return false;
	if (*text == '-')
		++text;
	while (*text >= '0' && *text <= '9')
		++text;
	while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
		++text;
	return !*text;
}

// Up to count blank-separated whole numbers from the start of text, as "%d %d ..." scans them, but a number beyond an
// int's range keeps the end of the range: the C scan is undefined there and wraps "4294967296" to 0, which a colour
// would then take as black. Returns how many numbers were read.
int ScanSaturatedInts(const char* text, int* out, int count)
{
	const char* p = text ? text : "";
	int read = 0;
	for (; read < count; ++read)
	{
		// strtol reads what %d reads and keeps the end of its range past it.
		char* end = nullptr;
		const long value = std::strtol(p, &end, 10);
		if (end == p)
			break;
		out[read] = int(std::clamp(value, long(INT_MIN), long(INT_MAX)));
		p = end;
	}
	return read;
}

void ConvertSoundReferencesOf(KeyValues* block, KeyValues* entity, bool inConnections);

// Only the parameter field of a connection may name a sound; the other fields keep their text and separators.
void ConvertConnectionSoundParameter(KeyValues* value, KeyValues* entity)
{
	const char* text = value->GetString();
	const char separator = std::strchr(text, 27) ? char(27) : ',';
	const char* fieldStart[3] = {};
	const char* cursor = text;
	for (int field = 0; field < 3; ++field)
	{
		fieldStart[field] = cursor;
		const char* end = std::strchr(cursor, separator);
		if (!end && field < 2)
			return; // no parameter field
		cursor = end ? end + 1 : cursor + std::strlen(cursor);
	}
	const char* parameterEnd = std::strchr(fieldStart[2], separator);
	const size_t parameterLength = parameterEnd ? size_t(parameterEnd - fieldStart[2]) : std::strlen(fieldStart[2]);
	if (parameterLength > size_t(REFERENCE_PATH_CHARS))
		return;
	char parameter[REFERENCE_PATH_CHARS + 1];
	std::memcpy(parameter, fieldStart[2], parameterLength);
	parameter[parameterLength] = '\0';

	char converted[REFERENCE_PATH_CHARS + 1];
	if (!ConvertSoundPath(parameter, converted, sizeof(converted)))
	{
		if (parameter[0] && (Z_stristr_fast(parameter, ".wav") || Z_stristr_fast(parameter, ".mp3")) &&
			IsRefusedMapDataPath(parameter))
			WarnRefusedMapDataPath(entity, value->GetName(), parameter);
		return;
	}
	CBufferString rewritten;
	rewritten.Set(text, int(fieldStart[2] - text));
	rewritten.Append(converted);
	if (parameterEnd)
		rewritten.Append(parameterEnd);
	value->SetString(nullptr, rewritten.Get());
}

void ConvertSoundReferencesOf(KeyValues* block, KeyValues* entity, bool inConnections)
{
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (key->GetFirstSubKey())
		{
			ConvertSoundReferencesOf(key, entity, Z_stricmp_fast(key->GetName(), "connections") == 0);
			continue;
		}
		if (key->GetDataType() != KeyValues::TYPE_STRING)
			continue;
		if (inConnections)
		{
			ConvertConnectionSoundParameter(key, entity);
			continue;
		}
		char converted[REFERENCE_PATH_CHARS + 1];
		const char* text = key->GetString();
		if (ConvertSoundPath(text, converted, sizeof(converted)))
			key->SetString(nullptr, converted);
		else if (IsRefusedMapDataPath(text) && (Z_stristr_fast(text, ".wav") || Z_stristr_fast(text, ".mp3")))
			WarnRefusedMapDataPath(entity, key->GetName(), text);
	}
}
} // namespace

bool IsRefusedMapDataPath(const char* path)
{
	if (!path)
		return false;
	// "C:name" is relative to a drive's current folder: still outside the content tree.
	const bool drive = ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':';
	return drive || IsEscapingRelativePath(path);
}

void WarnRefusedMapDataPath(KeyValues* entity, const char* key, const char* path)
{
	const char* className = entity ? entity->GetString("classname") : "";
	const char* targetName = entity ? entity->GetString("targetname") : "";
	const char* id = entity ? entity->GetString("id") : "";
	Log_Warning(LOG_ZMFTOZMAP,
		"Refused the path \"%s\" of key \"%s\" on entity \"%s\" (class \"%s\", id %s): paths must stay inside the "
		"content tree.\n",
		path ? path : "", key ? key : "", targetName, className, id[0] ? id : "none");
}

void ConvertModelReference(KeyValues* block, const char* key, CUtlVector<CUtlString>& referencedModels,
	CReferencedFileIndex* index)
{
	const char* oldValue = GetTextValue(block, key);
	// An empty value names no model: rewriting it would make the name ".zmdl" and queue an empty file.
	if (!oldValue || !oldValue[0])
		return;
	if (IsRefusedMapDataPath(oldValue))
	{
		WarnRefusedMapDataPath(block, key, oldValue);
		return;
	}
	const CUtlString old(oldValue);
	CBufferStringN<REFERENCE_PATH_CHARS + 1> newValue;
	SetLowerPathExtension(newValue, old.Get(), "zmdl");
	if (Z_stricmp_fast(Z_GetFileExtensionSafe(old.Get()), "zmdl") != 0)
		AddUniqueReference(referencedModels, old.Get(), index);
	block->SetString(key, newValue.Get());
}

void ConvertResourceKey(KeyValues* block, const char* key, const char* newExtension,
	CUtlVector<CUtlString>& referencedMaterials, CReferencedFileIndex* index)
{
	const char* oldValue = GetTextValue(block, key);
	if (!oldValue || IsWholeNumberText(oldValue))
		return;
	if (Z_stricmp_fast(Z_GetFileExtensionSafe(oldValue), newExtension) == 0)
		return;
	if (IsRefusedMapDataPath(oldValue))
	{
		WarnRefusedMapDataPath(block, key, oldValue);
		return;
	}
	const CUtlString old(oldValue);
	CBufferStringN<REFERENCE_PATH_CHARS + 1> oldFile;
	oldFile.Format("materials/%s", old.Get());
	if (!Z_GetFileExtension(old.Get()))
		oldFile.SetExtension("zmt");
	AddUniqueReference(referencedMaterials, oldFile.Get(), index);

	CBufferStringN<REFERENCE_PATH_CHARS + 1> newValue;
	newValue.Format("materials/%s", old.Get());
	newValue.FixSlashes('/');
	newValue.SetExtension(newExtension);
	newValue.ToLowerFast();
	newValue.Truncate(REFERENCE_PATH_CHARS);
	block->SetString(key, newValue.Get());
}

bool ConvertSoundPath(const char* value, char* out, int outSize)
{
	if (!value || !out || outSize <= 0)
		return false;

	// The flags and the separators after them, twice over: "#^/x.wav", "*\\)x.wav".
	char prefix[SOUND_FLAG_PREFIX_CHARS + 1];
	int prefixLength = 0;
	const char* path = value;
	for (int pass = 0; pass < 2; ++pass)
	{
		for (; IsSoundFlagChar(*path); ++path)
		{
			if (prefixLength < SOUND_FLAG_PREFIX_CHARS)
				prefix[prefixLength++] = *path;
		}
		while (Z_IsPathSeparator(*path))
			++path;
	}
	prefix[prefixLength] = '\0';

	// A sound path ends in its file: text that merely mentions a sound file is something else.
	const char* extension = Z_GetFileExtension(path);
	if (!extension || (Z_stricmp_fast(extension, "wav") != 0 && Z_stricmp_fast(extension, "mp3") != 0) ||
		extension - 1 == path)
		return false;
	if (IsRefusedMapDataPath(path))
		return false;

	CBufferStringN<REFERENCE_PATH_CHARS + 1> oldPath;
	oldPath.Set(path);
	oldPath.Truncate(REFERENCE_PATH_CHARS);
	oldPath.FixSlashes('/');
	oldPath.ToLowerFast();

	CBufferStringN<REFERENCE_PATH_CHARS + 1> newPath;
	if (std::strncmp(oldPath.Get(), "sounds/", 7) == 0)
		newPath.Set(oldPath.Get());
	else if (std::strncmp(oldPath.Get(), "sound/", 6) == 0)
		newPath.Format("sounds/%s", oldPath.Get() + 6);
	else
		newPath.Format("sounds/%s", oldPath.Get());
	newPath.SetExtension("zsnd");
	newPath.ToLowerFast();

	CBufferStringN<REFERENCE_PATH_CHARS + 1> result;
	result.Format("%s%s", prefix, newPath.Get());
	result.Truncate(REFERENCE_PATH_CHARS);
	_Z_strncpy(out, result.Get(), outSize);
	return true;
}

void ConvertSoundReferences(KeyValues* block)
{
	if (block)
		ConvertSoundReferencesOf(block, block, false);
}

void ConvertParticleReference(KeyValues* block, const char* key)
{
	const char* oldValue = GetTextValue(block, key);
	if (!oldValue || Z_stricmp_fast(Z_GetFileExtensionSafe(oldValue), "zpcf") == 0)
		return;
	char newName[REFERENCE_PATH_CHARS + 1];
	if (NameRemapTable_LookupParticleSystem(nullptr, "zpcf", oldValue, newName, sizeof(newName)))
		block->SetString(key, newName);
}

void ConvertParticleSystemKeys(KeyValues* block)
{
	if (!block)
		return;
	ConvertParticleReference(block, "effect_name");
	if (!block->FindKey("start_active"))
		block->SetInt("start_active", 0);
}

void ConvertColorKey(KeyValues* block, const char* key)
{
	KeyValues* value = block ? block->FindKey(key) : nullptr;
	if (!value || value->GetFirstSubKey())
		return;
	const KeyValues::types_t type = value->GetDataType();
	if (type != KeyValues::TYPE_STRING && type != KeyValues::TYPE_COLOR)
		return;

	int channels[4] = {0, 0, 0, 255};
	if (type == KeyValues::TYPE_COLOR)
	{
		const Color color = value->GetColor();
		channels[0] = color.r();
		channels[1] = color.g();
		channels[2] = color.b();
		channels[3] = color.a();
	}
	else if (ScanSaturatedInts(value->GetString(), channels, 4) < 1)
		return; // no colour: the text stays as it is

	for (int& channel : channels)
		channel = std::clamp(channel, 0, 255);
	const Vector linear(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f);
	Color srgb;
	LinearColorToSRGBBytes(srgb, linear);
	if (type == KeyValues::TYPE_COLOR)
	{
		value->SetColor(nullptr, Color(srgb.r(), srgb.g(), srgb.b(), channels[3]));
		return;
	}
	CBufferStringN<64> text;
	text.Format("%d %d %d %d", srgb.r(), srgb.g(), srgb.b(), channels[3]);
	value->SetString(nullptr, text.Get());
}
