#include "soundemitter.h"

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <string>

namespace
{
const char* const kParameterKeys[SOUND_PARAM_COUNT] = {"volume", "pitch", "soundlevel", "attenuation"};

// A script holds a list of top-level blocks; read inside a block of our own, each becomes one sub-key.
constexpr const char* kScriptRoot = "quarn1soundscript";
} // namespace

const char* GetSoundParameterKeyName(SoundParameterKey_t key)
{
	return key >= 0 && key < SOUND_PARAM_COUNT ? kParameterKeys[key] : "";
}

std::string CSoundEmitterSystemBase::Key(const char* text)
{
	std::string key(text ? text : "");
	for (char& c : key)
		c = Z_ToLowerAscii(c);
	return key;
}

bool CSoundEmitterSystemBase::AddSoundsFromScript(const char* scriptName, const char* text)
{
	std::string body(text ? text : "");
	// The reader skips a byte-order mark only where a file starts; inside our block it would be read as a key.
	if (body.compare(0, 3, "\xEF\xBB\xBF") == 0)
		body.erase(0, 3);
	KeyValues* check = new KeyValues(kScriptRoot);
	// The script on its own must read: a stray brace would otherwise close our block and lose what follows.
	const bool readable = check->LoadFromText(scriptName, body.c_str(), int(body.size()));
	check->deleteThis();
	if (!readable)
		return false;
	const std::string wrapped = std::string("\"") + kScriptRoot + "\"\n{\n" + body + "\n}\n";
	KeyValues* script = new KeyValues(kScriptRoot);
	if (!script->LoadFromText(scriptName, wrapped.c_str(), int(wrapped.size())))
	{
		script->deleteThis();
		return false;
	}
	for (KeyValues* block = script->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		Sound_t sound;
		sound.m_Name = block->GetName();
		for (int key = 0; key < SOUND_PARAM_COUNT; ++key)
		{
			KeyValues* value = block->FindKey(kParameterKeys[key]);
			if (!value || value->GetFirstSubKey())
				continue;
			sound.m_bGiven[key] = true;
			sound.m_Texts[key] = value->GetString();
		}
		const auto [at, added] = m_ByName.try_emplace(Key(sound.m_Name.c_str()), m_Sounds.size());
		if (added)
			m_Sounds.push_back(std::move(sound));
		else
			m_Sounds[at->second] = std::move(sound);
	}
	script->deleteThis();
	return true;
}

void CSoundEmitterSystemBase::AddNamedConstant(SoundParameterKey_t key, const char* name, float value)
{
	if (key >= 0 && key < SOUND_PARAM_COUNT && name && name[0])
		m_Constants[key][Key(name)] = value;
}

bool CSoundEmitterSystemBase::IsValidSound(const char* soundName) const
{
	return m_ByName.count(Key(soundName)) != 0;
}

bool CSoundEmitterSystemBase::GetParametersForSound(const char* soundName, CSoundParameters& out) const
{
	out = CSoundParameters();
	const auto found = m_ByName.find(Key(soundName));
	if (found == m_ByName.end())
		return false;
	const Sound_t& sound = m_Sounds[found->second];
	for (int key = 0; key < SOUND_PARAM_COUNT; ++key)
	{
		if (!sound.m_bGiven[key])
			continue;
		CSoundParameters::Value_t& value = out.m_Values[key];
		value.m_bGiven = true;
		const auto constant = m_Constants[key].find(Key(sound.m_Texts[key].c_str()));
		value.m_Range = constant != m_Constants[key].end() ? SoundValueRange_t{constant->second, 0.0f}
		                                                   : ParseSoundValueRange(sound.m_Texts[key].c_str());
	}
	return true;
}
