// The game sounds of old sound scripts and the playback parameters each gives: a script lists sounds by name
// ("Weapon_Hammer.Swing" { "volume" "0.7" "pitch" "95,105" ... }), and a parameter is a number, a range written
// "low,high", or a named constant.
#pragma once

#include "scenehelpers.h"

#include <string>
#include <unordered_map>
#include <vector>

enum SoundParameterKey_t
{
	SOUND_PARAM_VOLUME,      // "volume"
	SOUND_PARAM_PITCH,       // "pitch"
	SOUND_PARAM_SOUNDLEVEL,  // "soundlevel"
	SOUND_PARAM_ATTENUATION, // "attenuation"
	SOUND_PARAM_COUNT
};

// The key a parameter is written under in a script.
const char* GetSoundParameterKeyName(SoundParameterKey_t key);

struct CSoundParameters
{
	struct Value_t
	{
		bool m_bGiven = false; // the sound's script has the key
		SoundValueRange_t m_Range = {0.0f, 0.0f}; // a value is drawn from start to start + range
	};
	Value_t m_Values[SOUND_PARAM_COUNT];

	const Value_t& Get(SoundParameterKey_t key) const { return m_Values[key]; }
};

class CSoundEmitterSystemBase
{
public:
	// Adds the sounds of one script; a sound named again (letter case aside) replaces the earlier one. False, with
	// nothing added, when the text does not read as KeyValues.
	bool AddSoundsFromScript(const char* scriptName, const char* text);
	// A name a script may give instead of a number for the key; it stands for value with no range.
	void AddNamedConstant(SoundParameterKey_t key, const char* name, float value);

	int GetSoundCount() const { return int(m_Sounds.size()); }
	bool IsValidSound(const char* soundName) const;
	// The parameters the script gives the sound: a named constant as its value, anything else through
	// ParseSoundValueRange. False for a sound no script named.
	bool GetParametersForSound(const char* soundName, CSoundParameters& out) const;

private:
	struct Sound_t
	{
		std::string m_Name;
		bool m_bGiven[SOUND_PARAM_COUNT] = {};
		std::string m_Texts[SOUND_PARAM_COUNT];
	};

	static std::string Key(const char* text);

	std::vector<Sound_t> m_Sounds;
	std::unordered_map<std::string, size_t> m_ByName;
	std::unordered_map<std::string, float> m_Constants[SOUND_PARAM_COUNT];
};
