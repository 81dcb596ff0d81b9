// Game sounds read from sound scripts and the parameters each gives.
#include "soundemitter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Both sounds mix the forms a value can take. Town.Bell has a constant written in capitals, a
// three-piece list, a falling range and a word that no test registers as a constant. The tests
// share this text, so adding a sound here changes the counts of 2 they expect.
const char* const kScript = "\"Weapon_Hammer.Swing\"\n{\n"
                            "\t\"channel\"\t\"CHAN_WEAPON\"\n"
                            "\t\"volume\"\t\"0.7\"\n"
                            "\t\"pitch\"\t\t\"95,105\"\n"
                            "\t\"wave\"\t\t\"weapons/hammer_swing.wav\"\n"
                            "}\n"
                            "\"Town.Bell\"\n{\n"
                            "\t\"volume\"\t\"LOUD\"\n"
                            "\t\"soundlevel\"\t\"80,90,100\"\n"
                            "\t\"attenuation\"\t\"1,0.5\"\n"
                            "\t\"pitch\"\t\"lowish\"\n"
                            "}\n";

// The stored range is the signed distance from the first value to the second, not the end value:
// "95,105" is start 95 and range 10.
void ExpectRange(const CSoundParameters& parameters, SoundParameterKey_t key, float start, float range)
{
	SCOPED_TRACE(GetSoundParameterKeyName(key));
	EXPECT_TRUE(parameters.Get(key).m_bGiven);
	EXPECT_FLOAT_EQ(parameters.Get(key).m_Range.m_flStart, start);
	EXPECT_FLOAT_EQ(parameters.Get(key).m_Range.m_flRange, range);
}
} // namespace

TEST(SoundEmitter, ParametersAreNumbersRangesOrNamedConstants)
{
	CSoundEmitterSystemBase sounds;
	sounds.AddNamedConstant(SOUND_PARAM_VOLUME, "loud", 1.0f);
	ASSERT_TRUE(sounds.AddSoundsFromScript("scripts/game_sounds_test.txt", kScript));
	EXPECT_EQ(sounds.GetSoundCount(), 2);

	CSoundParameters swing;
	// The script declares Weapon_Hammer.Swing, so this lookup also proves that names match without
	// regard to case.
	ASSERT_TRUE(sounds.GetParametersForSound("weapon_hammer.swing", swing));
	ExpectRange(swing, SOUND_PARAM_VOLUME, 0.7f, 0.0f);
	ExpectRange(swing, SOUND_PARAM_PITCH, 95.0f, 10.0f);
	// A key the script leaves out stays ungiven, which sets it apart from a given zero such as
	// Town.Bell's pitch.
	EXPECT_FALSE(swing.Get(SOUND_PARAM_SOUNDLEVEL).m_bGiven);
	EXPECT_FALSE(swing.Get(SOUND_PARAM_ATTENUATION).m_bGiven);

	CSoundParameters bell;
	ASSERT_TRUE(sounds.GetParametersForSound("Town.Bell", bell));
	// A named constant of its key, case aside; a name that is no constant of the key reads as a number.
	ExpectRange(bell, SOUND_PARAM_VOLUME, 1.0f, 0.0f);
	ExpectRange(bell, SOUND_PARAM_PITCH, 0.0f, 0.0f);
	// A third piece is ignored; the range keeps its sign.
	ExpectRange(bell, SOUND_PARAM_SOUNDLEVEL, 80.0f, 10.0f);
	ExpectRange(bell, SOUND_PARAM_ATTENUATION, 1.0f, -0.5f);
}

TEST(SoundEmitter, LaterScriptsReplaceSoundsAndUnknownSoundsHaveNoParameters)
{
	CSoundEmitterSystemBase sounds;
	ASSERT_TRUE(sounds.AddSoundsFromScript("a.txt", kScript));
	ASSERT_TRUE(sounds.AddSoundsFromScript("b.txt", "\"TOWN.BELL\"\n{\n\t\"volume\"\t\"0.25\"\n}\n"));
	EXPECT_EQ(sounds.GetSoundCount(), 2);
	CSoundParameters bell;
	ASSERT_TRUE(sounds.GetParametersForSound("town.bell", bell));
	ExpectRange(bell, SOUND_PARAM_VOLUME, 0.25f, 0.0f);
	// The first script gave this sound a pitch. Its absence shows that a later script replaces the
	// whole sound and does not merge keys.
	EXPECT_FALSE(bell.Get(SOUND_PARAM_PITCH).m_bGiven);

	CSoundParameters none;
	// The flag is set beforehand so that a failed lookup has to reset the result, not merely leave
	// it alone.
	none.m_Values[SOUND_PARAM_VOLUME].m_bGiven = true;
	EXPECT_FALSE(sounds.GetParametersForSound("Nowhere.Sound", none));
	EXPECT_FALSE(none.Get(SOUND_PARAM_VOLUME).m_bGiven);
	EXPECT_FALSE(sounds.IsValidSound("Nowhere.Sound"));
	EXPECT_TRUE(sounds.IsValidSound("weapon_hammer.SWING"));

	// A stray brace would end the script early: nothing of it is taken.
	EXPECT_FALSE(sounds.AddSoundsFromScript("c.txt", "\"Extra.Sound\"\n{\n}\n}\n\"Lost.Sound\"\n{\n}\n"));
	EXPECT_FALSE(sounds.IsValidSound("Extra.Sound"));
}

TEST(SoundEmitter, AScriptSavedWithAByteOrderMarkGivesItsSounds)
{
	CSoundEmitterSystemBase sounds;
	// The mark sits directly before the first sound's opening quote. Were it read as text, that
	// first name would suffer, so Weapon_Hammer.Swing is looked up by name below.
	ASSERT_TRUE(
	    sounds.AddSoundsFromScript("scripts/game_sounds_marked.txt", (std::string("\xEF\xBB\xBF") + kScript).c_str()));
	EXPECT_EQ(sounds.GetSoundCount(), 2);
	CSoundParameters swing;
	ASSERT_TRUE(sounds.GetParametersForSound("Weapon_Hammer.Swing", swing));
	ExpectRange(swing, SOUND_PARAM_PITCH, 95.0f, 10.0f);
	EXPECT_TRUE(sounds.IsValidSound("Town.Bell"));
}
