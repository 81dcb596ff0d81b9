// Session steps 15, 19, 20 and 21.
#include "updatetestfixture.h"

#include "../src/updatehelpers.h"
#include "../src/updatesteps.h"

#include <datamodel/dmetime.h>
#include <mathlib/colorspace.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Runs four session update steps on small DMX texts and compares the element tree that results,
// printed as text, with the text expected. Table cases and single checks go through Stepped, which
// applies one step to one input, and Trimmed, which prepares the expected text. In those texts an
// element is written out where it is first met and by its number alone afterwards, so "[0] #2" is
// a reference to element 2. Two helpers serve the other tests: one reads switch key times out of a
// converted tree, the other samples key lists by a plain definition, so that the step's resampling
// is checked against a second calculation.
TEST_F(DmxUpdateTest, SessionStepFifteenMovesSettings)
{
	// In the first case toneMapScale 2 and width 1920 survive, while a missing member such as
	// height gets its default, 720. StereoFlip, framerate and manipulatorSettings are absent from
	// the expected text, so the step must remove them. MovieSettings and PosterSettings come back
	// with a small first letter, and the poster element gets no defaults. The element is a plain
	// DmElement, so its name is enough to select it; the third case has the same type under
	// another name and stays as it was.
	const StepCase_t cases[] = {
		{"settings found by name; existing values kept, missing ones added",
			R"("DmElement" { "name" "string" "sessionSettings" "manipulatorSettings" "int" "1"
				"renderSettings" "DmElement" { "StereoFlip" "bool" "1" "toneMapScale" "float" "2"
					"MovieSettings" "DmElement" { "name" "string" "movie" "width" "int" "1920" "framerate" "int" "24" }
					"PosterSettings" "DmElement" { "name" "string" "poster" } } })",
			R"(#0 DmElement "sessionSettings"
			renderSettings element #1 DmElement ""
			toneMapScale float 2
			ambientOcclusionMode int 0
			showAmbientOcclusion int 0
			drawGameRenderablesMask int 216
			drawToolRenderablesMask int 15
			movieSettings element #2 DmElement "movie"
			width int 1920
			videoTarget int 2
			audioTarget int 2
			stereoscopic bool 0
			stereoSingleFile bool 0
			clearDecals bool 0
			height int 720
			filename string
			posterSettings element #3 DmElement "poster")"},
		{"without render settings only the manipulator settings go",
			R"("DmeSessionSettings" { "name" "string" "sessionSettings" "manipulatorSettings" "int" "1" "other" "int" "2" })",
			R"(#0 DmeSessionSettings "sessionSettings"
			other int 2)"},
		{"another name is not the session settings",
			R"("DmElement" { "name" "string" "settings" "manipulatorSettings" "int" "1" })",
			R"(#0 DmElement "settings"
			manipulatorSettings int 1)"},
	};
	// EXPECT_EQ lets the loop go on after a mismatch, so the case name in the message tells which
	// row failed.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateSessionV15_SessionSettings, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

// The step reads the simulation log backwards: it looks for the clip time at which the simulation
// reaches a start or end time and puts the switch keys there. The channel is tied to its particle
// system by element id. The time scale comes from the timeFrame of the channels clip that holds
// the channel, and is 1 when there is no such channel.
TEST_F(DmxUpdateTest, SessionStepNineteenTurnsParticleTimesIntoSwitches)
{
	// In the second case the log runs from 0 to 20 over 10 s, so the start at simulation time 5 is
	// reached at 2.5 s. The end at 30 lies past the last value, 20, and takes the last key's time,
	// 10 s. Each switch is a pair of keys one tick apart: off at 2.4999, on at 2.5000, still on at
	// 9.9999, off at 10.0000. The emitting log has the same four keys, although the emission stop
	// of 0.5 lies before the start.
	const StepCase_t cases[] = {
		{"without a simulation-time channel the times go and the emission stop was cut to the end",
			R"("DmeFilmClip" { "scene" "DmElement" { "children" "element_array" [
				"DmeGameParticleSystem" { "startTime" "time" "1" "endTime" "time" "5" "emissionStopTime" "time" "6" } ] } })",
			R"(#0 DmeFilmClip ""
			scene element #1 DmElement ""
			children element_array
			[0] #2 DmeGameParticleSystem ""
			simulating bool 0
			emitting bool 0
			simulationTimeScale float 1)"},
		{"the simulation log remaps the times; the channel becomes two switch channels",
			R"("DmeFilmClip" { "scene" "DmElement" { "children" "element_array" [
				"DmeGameParticleSystem" { "id" "elementid" "00000000-0000-0000-0000-000000000101" "name" "string" "ps"
					"startTime" "time" "5" "endTime" "time" "30" "emissionStopTime" "time" "0.5" } ] }
				"clip" "DmeChannelsClip" { "timeFrame" "DmElement" { "scale" "float" "2" } "channels" "element_array" [
					"DmeChannel" { "toElement" "element" "00000000-0000-0000-0000-000000000101"
						"toAttribute" "string" "simulationTime" "log" "DmElement" { "layers" "element_array" [
							"DmElement" { "times" "time_array" [ "0", "10" ] "values" "float_array" [ "0", "20" ] } ] } } ] } })",
			R"(#0 DmeFilmClip ""
			scene element #1 DmElement ""
			children element_array
			[0] #2 DmeGameParticleSystem "ps"
			simulating bool 0
			emitting bool 0
			simulationTimeScale float 2
			clip element #3 DmeChannelsClip ""
			timeFrame element #4 DmElement ""
			scale float 2
			channels element_array
			[0] #5 DmeChannel "simulating channel"
			log element #6 DmeBoolLog "bool log"
			layers element_array
			[0] #7 DmeBoolLogLayer "bool log"
			times time_array [2.4999, 2.5000, 9.9999, 10.0000]
			values bool_array [0, 1, 1, 0]
			mode int 3
			toElement element #2
			fromElement element #2
			toAttribute string simulating
			fromAttribute string simulating
			[1] #8 DmeChannel "emitting channel"
			log element #9 DmeBoolLog "bool log"
			layers element_array
			[0] #10 DmeBoolLogLayer "bool log"
			times time_array [2.4999, 2.5000, 9.9999, 10.0000]
			values bool_array [0, 1, 1, 0]
			mode int 3
			toElement element #2
			fromElement element #2
			toAttribute string emitting
			fromAttribute string emitting)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateSessionV19_GameParticleSystems, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

// Two film clips whose "scene" is one element: the second clip reaches the particle system the first converted, which
// keeps the time scale of the first clip's channels clip and gets no second pair of switch channels.
TEST_F(DmxUpdateTest, SessionStepNineteenConvertsAParticleSystemOfASharedSceneOnce)
{
	// The emission stop of 20 equals the log's last value and the end of 30 lies past it, so both
	// land on 10 s and the two switch logs have equal keys. The second film clip has no channels
	// clip of its own; it reaches the scene by id alone.
	const char* const input = R"("DmElement" { "clips" "element_array" [
		"DmeFilmClip" { "scene" "DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000121" "children" "element_array" [
			"DmeGameParticleSystem" { "id" "elementid" "00000000-0000-0000-0000-000000000122" "name" "string" "ps"
				"startTime" "time" "5" "endTime" "time" "30" "emissionStopTime" "time" "20" } ] }
			"clip" "DmeChannelsClip" { "timeFrame" "DmElement" { "scale" "float" "2" } "channels" "element_array" [
				"DmeChannel" { "toElement" "element" "00000000-0000-0000-0000-000000000122"
					"toAttribute" "string" "simulationTime" "log" "DmElement" { "layers" "element_array" [
						"DmElement" { "times" "time_array" [ "0", "10" ] "values" "float_array" [ "0", "20" ] } ] } } ] } },
		"DmeFilmClip" { "scene" "element" "00000000-0000-0000-0000-000000000121" } ] })";
	// simulationTimeScale must stay 2: converting the system again for the second clip, which has
	// no simulation-time channel, would give 1. The last line refers to the scene as #2 without
	// printing it again, which shows that both clips still share one element.
	EXPECT_EQ(Stepped(UpdateSessionV19_GameParticleSystems, input), Trimmed(R"(#0 DmElement ""
		clips element_array
		[0] #1 DmeFilmClip ""
		scene element #2 DmElement ""
		children element_array
		[0] #3 DmeGameParticleSystem "ps"
		simulating bool 0
		emitting bool 0
		simulationTimeScale float 2
		clip element #4 DmeChannelsClip ""
		timeFrame element #5 DmElement ""
		scale float 2
		channels element_array
		[0] #6 DmeChannel "simulating channel"
		log element #7 DmeBoolLog "bool log"
		layers element_array
		[0] #8 DmeBoolLogLayer "bool log"
		times time_array [2.4999, 2.5000, 9.9999, 10.0000]
		values bool_array [0, 1, 1, 0]
		mode int 3
		toElement element #3
		fromElement element #3
		toAttribute string simulating
		fromAttribute string simulating
		[1] #9 DmeChannel "emitting channel"
		log element #10 DmeBoolLog "bool log"
		layers element_array
		[0] #11 DmeBoolLogLayer "bool log"
		times time_array [2.4999, 2.5000, 9.9999, 10.0000]
		values bool_array [0, 1, 1, 0]
		mode int 3
		toElement element #3
		fromElement element #3
		toAttribute string emitting
		fromAttribute string emitting
		[1] #12 DmeFilmClip ""
		scene element #2)"));
}

namespace
{
// Used as a scope, not as an object: the tests call its static function directly, and deriving
// from the fixture puts the fixture's names within reach of that function.
struct CSessionSwitchReader : DmxUpdateTest
{
	// Step 19 run on a file of one particle system and its simulation-time channel: the key times of the "simulating"
	// switch channel it makes (empty when it made no such channel).
	static std::vector<DmeTime_t> SimulatingSwitchTimes(const char* file);
};

// Walks from the root's "clip" to its channels, the first channel's log, that log's first layer
// and the layer's times. The input must therefore hold its channels clip under the name "clip" at
// the root.
std::vector<DmeTime_t> CSessionSwitchReader::SimulatingSwitchTimes(const char* file)
{
	CDmElement* pRoot = nullptr;
	// The order matters: the step is applied to the tree that the read has stored in pRoot, and
	// the || skips it when the read fails.
	if (!ReadAndUpdate(file, &pRoot) ||
		!ApplyStepToElementTree(UpdateSessionV19_GameParticleSystems, &pRoot, true))
		return {};
	const CDmElement* pClip = ReadElement(pRoot, "clip");
	const CDmAttribute* pChannels = pClip ? pClip->FindAttribute("channels") : nullptr;
	// The input has one channel and a conversion replaces it by two, so a count other than 2 means
	// that no switch channels were made.
	if (!pChannels || pChannels->ArrayStorage<DmElementHandle_t>().Count() != 2)
		return {};
	// Index 0 is the simulating channel and index 1 the emitting one, the order the expected texts
	// of step 19 also fix.
	const CDmElement* pLog = ReadElement(g_pDataModel->GetElement(pChannels->ArrayStorage<DmElementHandle_t>()[0]), "log");
	const CDmElement* pLayer = g_pDataModel->GetElement(pLog->FindAttribute("layers")->ArrayStorage<DmElementHandle_t>()[0]);
	const CUtlVector<DmeTime_t>& times = pLayer->FindAttribute("times")->ArrayStorage<DmeTime_t>();
	// Copies the times out, so the result does not depend on the layer staying loaded.
	return std::vector<DmeTime_t>(times.Base(), times.Base() + times.Count());
}
} // namespace

// The system has no start or end time of its own, and the log has two times but one value.
TEST_F(DmxUpdateTest, SwitchKeysBeforeTheSmallestTimeSaturate)
{
	// A simulation log whose values and times differ in count maps every time to the smallest time; the key one
	// tick before it stays at the smallest time instead of wrapping to the largest.
	const std::vector<DmeTime_t> times = CSessionSwitchReader::SimulatingSwitchTimes(R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
		"DmeFilmClip" { "scene" "DmeGameParticleSystem" { "id" "elementid" "00000000-0000-0000-0000-000000000102" }
			"clip" "DmeChannelsClip" { "channels" "element_array" [
				"DmeChannel" { "toElement" "element" "00000000-0000-0000-0000-000000000102"
					"toAttribute" "string" "simulationTime" "log" "DmElement" { "layers" "element_array" [
						"DmElement" { "times" "time_array" [ "0", "1" ] "values" "float_array" [ "0" ] } ] } } ] } })");
	// ASSERT stops the test here on a wrong count, because the loop below indexes four entries.
	ASSERT_EQ(times.size(), 4u);
	// All four must be equal. In a sound log the keys of a pair lie one tick apart, such as 2.4999
	// and 2.5000, but here the earlier key cannot go below InvalidTime, the smallest time, so it
	// falls together with its partner.
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(times[i], DmeTime_t::InvalidTime()) << i;
}

// A damaged simulation log with a value that is not a number: a time that falls after it takes the earlier key's
// time, where the blend between the two keys has no meaning, instead of a cast of NaN to ticks.
TEST_F(DmxUpdateTest, SimulationTimesBesideANaNValueTakeTheEarlierKeysTime)
{
	// The start of 5 s falls between the values NaN and 20. A blend would give NaN for the time,
	// so the key at 2 s decides.
	const std::vector<DmeTime_t> times = CSessionSwitchReader::SimulatingSwitchTimes(R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
		"DmeFilmClip" { "scene" "DmeGameParticleSystem" { "id" "elementid" "00000000-0000-0000-0000-000000000103"
				"startTime" "time" "5" "endTime" "time" "30" "emissionStopTime" "time" "30" }
			"clip" "DmeChannelsClip" { "channels" "element_array" [
				"DmeChannel" { "toElement" "element" "00000000-0000-0000-0000-000000000103"
					"toAttribute" "string" "simulationTime" "log" "DmElement" { "layers" "element_array" [
						"DmElement" { "times" "time_array" [ "2", "10" ] "values" "float_array" [ "nan", "20" ] } ] } } ] } })");
	// Four keys are expected: 0 and 2 lie one tick before the switch times, 1 and 3 are the switch
	// times themselves, which the checks below read.
	ASSERT_EQ(times.size(), 4u);
	// Start (5 s) lies beside the NaN key and takes its time, 2 s; the end (30 s) lies past the last value.
	EXPECT_EQ(times[1], DmeTime_t(20000));
	// A tick is 0.1 ms, so 100000 is 10 s, the time of the last key.
	EXPECT_EQ(times[3], DmeTime_t(100000));
}

// The step can change the tree and still report failure, which the dump shows as a first line
// FAILED. That happens here for lights that have a hue or saturation value but no channel driving
// it; a light without a usable value passes unchanged.
TEST_F(DmxUpdateTest, SessionStepTwentyTurnsHueAndSaturationIntoColor)
{
	// Hue runs from 0 to 1 for a full turn, so 0.5 is 180 degrees, which at full saturation gives
	// 0 255 255. A hue of 1.5 loses its whole turn and gives the same. With the hue missing it
	// counts as 0, which is pure red.
	const StepCase_t cases[] = {
		{"saturation alone: the missing hue counts as 0; no channel fails the update",
			R"("DmePointLight" { "saturation" "float" "1" })", R"(FAILED
			#0 DmePointLight ""
			color color 255 0 0 255)"},
		{"hue 0.5 at full saturation is cyan", R"("DmeSpotLight" { "hue" "float" "0.5" "saturation" "float" "1" })",
			R"(FAILED
			#0 DmeSpotLight ""
			color color 0 255 255 255)"},
		{"a hue outside 0 to 1 is wrapped: 1.5 is cyan too, -0.5 as well",
			R"("DmElement" { "a" "DmeLight" { "hue" "float" "1.5" "saturation" "float" "1" } })", R"(FAILED
			#0 DmElement ""
			a element #1 DmeLight ""
			color color 0 255 255 255)"},
		{"a hue that is a string and no saturation: unchanged",
			R"("DmePointLight" { "hue" "string" "red" })", R"(#0 DmePointLight ""
			hue string red)"},
		{"not a light", R"("DmElement" { "hue" "float" "0.5" })", R"(#0 DmElement ""
			hue float 0.5)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateSessionV20_LightHueSaturation, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
	// Saturation 0 makes all three components 1 whatever the hue is, so a negative hue must still
	// end as plain white.
	EXPECT_EQ(Stepped(UpdateSessionV20_LightHueSaturation,
				  R"("DmePointLight" { "hue" "float" "-0.5" "saturation" "float" "0" })"),
		Trimmed(R"(FAILED
		#0 DmePointLight ""
		color color 255 255 255 255)"));
}

// Also covers the rewiring around the light. The hue and saturation controls give way to red,
// green and blue ones in both the animation set and the control group. Each new control feeds a
// channel into the color_pack operator, and one more channel carries the packed color to the
// light.
TEST_F(DmxUpdateTest, SessionStepTwentyBuildsColorControlsAndResamples)
{
	// Hue keys at 0 and 1,000 ticks (0 and 0.5), one saturation key: samples every 200 ticks at hues 0, 36, 72,
	// 108, 144 and 180 degrees; a key within 0.001 of the line from the key before it to the new sample moves.
	const char* input = R"("DmElement" {
		"set" "DmeAnimationSet" { "name" "string" "set"
			"controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000201", "element" "00000000-0000-0000-0000-000000000202" ]
			"operators" "element_array" [ ] }
		"group" "DmeControlGroup" { "name" "string" "group"
			"controls" "element_array" [ "DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000201" "name" "string" "hue" },
				"DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000202" "name" "string" "saturation" } ] }
		"light" "DmeLight" { "id" "elementid" "00000000-0000-0000-0000-000000000203" "name" "string" "lamp"
			"hue" "float" "0" "saturation" "float" "1" }
		"clip" "DmeChannelsClip" { "channels" "element_array" [
			"DmeChannel" { "name" "string" "hc" "fromElement" "element" "00000000-0000-0000-0000-000000000201"
				"toElement" "element" "00000000-0000-0000-0000-000000000203" "toAttribute" "string" "hue"
				"log" "DmElement" { "layers" "element_array" [ "DmElement" { "times" "time_array" [ "0", "0.1" ] "values" "float_array" [ "0", "0.5" ] } ] } },
			"DmeChannel" { "name" "string" "sc" "fromElement" "element" "00000000-0000-0000-0000-000000000202"
				"toElement" "element" "00000000-0000-0000-0000-000000000203" "toAttribute" "string" "saturation"
				"log" "DmElement" { "layers" "element_array" [ "DmElement" { "times" "time_array" [ "0" ] "values" "float_array" [ "1" ] } ] } } ] } })";
	// Green shows how keys are dropped. Its samples are 0, 0.6, 1, 1, 1, 1. At 600 ticks the key
	// at 400 is kept, since the line from 0.6 to 1 gives 0.8 there, not 1. At 800 the key at 600
	// lies on the flat line and moves to 800, then to 1,000, which leaves 0, 0.02, 0.04 and 0.1 s.
	// The control values 1, 0 and 0 come from the light's own hue 0 and saturation 1.
	const std::string expected = R"(#0 DmElement ""
		set element #1 DmeAnimationSet "set"
		controls element_array
		[0] #2 DmElement "color_red"
		value float 1
		defaultValue float 1
		channel element #3 DmeChannel "red channel"
		log element #4 DmeFloatLog "float log"
		layers element_array
		[0] #5 DmeFloatLogLayer "float log"
		times time_array [0.0000, 0.0200, 0.0400, 0.0600, 0.0800, 0.1000]
		values float_array [1, 1, 0.8, 0.2, 0, 0]
		mode int 3
		toElement element #6 DmePackColorOperator "color_pack"
		fromElement element #2
		toAttribute string red
		fromAttribute string value
		[1] #7 DmElement "color_green"
		value float 0
		defaultValue float 1
		channel element #8 DmeChannel "green channel"
		log element #9 DmeFloatLog "float log"
		layers element_array
		[0] #10 DmeFloatLogLayer "float log"
		times time_array [0.0000, 0.0200, 0.0400, 0.1000]
		values float_array [0, 0.6, 1, 1]
		mode int 3
		toElement element #6
		fromElement element #7
		toAttribute string green
		fromAttribute string value
		[2] #11 DmElement "color_blue"
		value float 0
		defaultValue float 1
		channel element #12 DmeChannel "blue channel"
		log element #13 DmeFloatLog "float log"
		layers element_array
		[0] #14 DmeFloatLogLayer "float log"
		times time_array [0.0000, 0.0600, 0.0800, 0.1000]
		values float_array [0, 0, 0.4, 1]
		mode int 3
		toElement element #6
		fromElement element #11
		toAttribute string blue
		fromAttribute string value
		operators element_array
		[0] #6
		group element #15 DmeControlGroup "group"
		controls element_array
		[0] #2
		[1] #7
		[2] #11
		light element #16 DmeLight "lamp"
		color color 255 0 0 255
		clip element #17 DmeChannelsClip ""
		channels element_array
		[0] #3
		[1] #8
		[2] #12
		[3] #18 DmeChannel "color channel"
		log element #19 DmeColorLog "color log"
		layers element_array
		[0] #20 DmeColorLogLayer "color log"
		mode int 1
		toElement element #16
		fromElement element #6
		toAttribute string color
		fromAttribute string color)";
	// The expected text has no FAILED line: with both channels present the step succeeds.
	EXPECT_EQ(Stepped(UpdateSessionV20_LightHueSaturation, input), Trimmed(expected));
}

TEST_F(DmxUpdateTest, SessionStepTwentyOneGivesSnapshotsTheirExtension)
{
	// An extension is replaced and a missing one is added. The dot in "a.b/smoke" belongs to the
	// folder, so nothing is cut there. An empty name stays empty rather than turning into a bare
	// extension, and an element of another type keeps its value.
	EXPECT_EQ(Stepped(UpdateSessionV21_SnapshotExtension, R"("DmElement" { "l" "element_array" [
		"DmeGameParticleSystem" { "snapshotOverride" "string" "particles/smoke.pcf" },
		"DmeGameParticleSystem" { "snapshotOverride" "string" "particles/smoke" },
		"DmeGameParticleSystem" { "snapshotOverride" "string" "a.b/smoke" },
		"DmeGameParticleSystem" { "snapshotOverride" "string" "" },
		"DmElement" { "snapshotOverride" "string" "x.pcf" } ] })"),
		Trimmed(R"(#0 DmElement ""
		l element_array
		[0] #1 DmeGameParticleSystem ""
		snapshotOverride string particles/smoke.zsnap
		[1] #2 DmeGameParticleSystem ""
		snapshotOverride string particles/smoke.zsnap
		[2] #3 DmeGameParticleSystem ""
		snapshotOverride string a.b/smoke.zsnap
		[3] #4 DmeGameParticleSystem ""
		snapshotOverride string
		[4] #5 DmElement ""
		snapshotOverride string x.pcf)"));
}

namespace
{
// Two parallel lists, one value for each time. The times need not ascend, since one test log runs
// backwards on purpose.
struct SessionTintKeys_t
{
	std::vector<int> m_Times; // ticks
	// Holds hue or saturation from 0 to 1 for the input logs, and one color component for the
	// expected logs.
	std::vector<float> m_Values;
};

// A layer sampled as the tint resampling defines it: before the first key its value, after the last key its value,
// else between the keys around the first key at or after the time.
float SampleTintKeysByDefinition(const SessionTintKeys_t& keys, int t, float defaultValue)
{
	const int k = static_cast<int>(keys.m_Times.size());
	if (k == 0)
		return defaultValue;
	// Takes the first value at the first key's time as well as before it, so the search below can
	// begin at index 1 and use e - 1.
	if (!(keys.m_Times[0] < t))
		return keys.m_Values[0];
	// Compares with the last key in the list, not the latest one. In the log 0, 800, 300, 1200,
	// 900 a time of 1,000 is past the last key, 900, and gives 0.5.
	if (!(t < keys.m_Times[k - 1]))
		return keys.m_Values[k - 1];
	// A plain scan from the front, because the result for unordered keys depends on which key is
	// met first. In the same log a time of 400 stops at 800, so it blends between 0 and 800,
	// halfway from 0 to 0.7, which gives 0.35; the key at 300 plays no part.
	for (int e = 1; e < k; ++e)
		if (!(keys.m_Times[e] < t))
		{
			const float u = FractionOfTimeRange(DmeTime_t(t), DmeTime_t(keys.m_Times[e - 1]), DmeTime_t(keys.m_Times[e]), false);
			return (1.0f - u) * keys.m_Values[e - 1] + u * keys.m_Values[e];
		}
	return keys.m_Values[k - 1];
}

// Writes one log layer as keyvalues2 text. The caller puts it inside the braces of a log element,
// so it holds the "layers" attribute and nothing around it.
std::string SessionTintLayerText(const SessionTintKeys_t& keys)
{
	std::string times, values;
	char buf[64];
	for (size_t i = 0; i < keys.m_Times.size(); ++i)
	{
		// Ticks become seconds with four decimals, exactly one tick of resolution: 150 is written
		// as "0.0150" and reads back as 150.
		std::snprintf(buf, sizeof(buf), "%s\"%.4f\"", i ? ", " : "", keys.m_Times[i] * 0.0001);
		times += buf;
		// Nine significant digits are enough for a float to come back unchanged from text, so the
		// step and the expected calculation start from the same values.
		std::snprintf(buf, sizeof(buf), "%s\"%.9g\"", i ? ", " : "", keys.m_Values[i]);
		values += buf;
	}
	return "\"layers\" \"element_array\" [ \"DmElement\" { \"times\" \"time_array\" [ " + times +
	       " ] \"values\" \"float_array\" [ " + values + " ] } ]";
}
} // namespace

// Hue logs whose keys crowd between two samples, skip several samples, or (damaged) run backwards are resampled
// as the plain definition samples them, every 200 ticks over the span of both logs.
TEST_F(DmxUpdateTest, SessionTintResamplingFollowsTheHueAndSaturationKeysWhereverTheyLie)
{
	// In the first log 150, 170 and 190 lie between the samples at 0 and 200, while the gap from
	// 610 to 1,400 spans the samples at 800, 1,000 and 1,200. The second log steps back twice,
	// from 800 to 300 and from 1,200 to 900.
	const SessionTintKeys_t hueLogs[] = {
		{{0, 150, 170, 190, 600, 610, 1400}, {0.1f, 0.3f, 0.2f, 0.6f, 0.4f, 0.9f, 0.05f}},
		{{0, 800, 300, 1200, 900}, {0.0f, 0.7f, 0.2f, 0.95f, 0.5f}},
	};
	// Ends before the first hue log does, so the samples at 1,200 and 1,400 use its last value, 1.
	const SessionTintKeys_t saturation = {{0, 1000}, {0.2f, 1.0f}};
	// Must equal the hue and saturation written for the light in the text below, since the first
	// expected key is calculated from them.
	const float staticHue = 0.25f, staticSaturation = 0.5f;
	for (const SessionTintKeys_t& hue : hueLogs)
	{
		// The header names krt_session 20, so ReadAndUpdate runs the step by itself and no
		// separate call follows.
		const std::string text = std::string("<!-- dmx encoding keyvalues2 4 format krt_session 20 -->\n") + R"("DmElement" {
		"set" "DmeAnimationSet" { "controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000301", "element" "00000000-0000-0000-0000-000000000302" ]
			"operators" "element_array" [ ] }
		"group" "DmeControlGroup" { "controls" "element_array" [ "DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000301" },
			"DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000302" } ] }
		"light" "DmeLight" { "id" "elementid" "00000000-0000-0000-0000-000000000303" "hue" "float" "0.25" "saturation" "float" "0.5" }
		"clip" "DmeChannelsClip" { "channels" "element_array" [
			"DmeChannel" { "fromElement" "element" "00000000-0000-0000-0000-000000000301"
				"toElement" "element" "00000000-0000-0000-0000-000000000303" "toAttribute" "string" "hue"
				"log" "DmElement" { )" + SessionTintLayerText(hue) + R"( } },
			"DmeChannel" { "fromElement" "element" "00000000-0000-0000-0000-000000000302"
				"toElement" "element" "00000000-0000-0000-0000-000000000303" "toAttribute" "string" "saturation"
				"log" "DmElement" { )" + SessionTintLayerText(saturation) + R"( } } ] } })";
		// Ids of their own for each log: the graph of the case before is still loaded.
		std::string ids = text;
		// The match begins at the dash, so offset 10 is the digit 3 of the id's ending: 301
		// becomes 401 for the first log and 501 for the second. Declarations and references change
		// alike, which keeps the links intact. The digit starts at 4, so more than six logs would
		// run past 9.
		for (size_t at = ids.find("-00000000030"); at != std::string::npos; at = ids.find("-00000000030", at + 1))
			ids[at + 10] = static_cast<char>('4' + (&hue - hueLogs));
		CDmElement* pRoot = nullptr;
		ASSERT_TRUE(ReadAndUpdate(ids, &pRoot)) << ids;

		// The components by the definition: the key of the static tint at 0, then every sample, a key that lies
		// within 0.001 of the line from the key before it to the new sample moving there.
		SessionTintKeys_t expected[3];
		// HSVtoRGB takes the hue in degrees. A hue of 0.25 is 90 degrees, and with saturation 0.5
		// this gives 0.75, 1 and 0.5.
		const Vector staticRgb = HSVtoRGB(staticHue * 360.0f, staticSaturation, 1.0f);
		for (int c = 0; c < 3; ++c)
			expected[c] = {{0}, {staticRgb[c]}};
		// The span uses the first and last entries of each list, not the smallest and largest. For
		// the second hue log the end is the larger of 900 and 1,000, so its key at 1,200 does not
		// extend the range.
		const int first = std::min(hue.m_Times.front(), saturation.m_Times.front());
		const int last = std::max(hue.m_Times.back(), saturation.m_Times.back());
		for (int t = first; t <= last; t += 200)
		{
			const Vector rgb = HSVtoRGB(SampleTintKeysByDefinition(hue, t, staticHue) * 360.0f,
				SampleTintKeysByDefinition(saturation, t, staticSaturation), 1.0f);
			for (int c = 0; c < 3; ++c)
			{
				SessionTintKeys_t& keys = expected[c];
				const size_t k = keys.m_Times.size();
				// With the static key alone there is no line to test, so the first sample is added
				// even though it has the same time, 0. If the two values differ, both keys stay at
				// 0.
				if (k > 1)
				{
					// Says where the last key lies between the key before it and the new sample.
					// For keys at 200 and 400 and a sample at 600 it is 0.5.
					const float u = FractionOfTimeRange(DmeTime_t(keys.m_Times[k - 1]), DmeTime_t(keys.m_Times[k - 2]), DmeTime_t(t), false);
					if (std::fabs(keys.m_Values[k - 1] - ((1.0f - u) * keys.m_Values[k - 2] + u * rgb[c])) < 0.001f)
					{
						// Moving the last key instead of adding one keeps a straight run at two
						// keys, however many samples it covers.
						keys.m_Times[k - 1] = t;
						keys.m_Values[k - 1] = rgb[c];
						continue;
					}
				}
				keys.m_Times.push_back(t);
				keys.m_Values.push_back(rgb[c]);
			}
		}

		const CDmElement* pSet = ReadElement(pRoot, "set");
		ASSERT_NE(pSet, nullptr) << Dump(pRoot);
		// Three controls in place of the two in the input show that the step converted the light.
		// They come in the order red, green, blue, which matches the component index c.
		const CUtlVector<DmElementHandle_t>& controls = pSet->FindAttribute("controls")->ArrayStorage<DmElementHandle_t>();
		ASSERT_EQ(controls.Count(), 3) << Dump(pRoot);
		for (int c = 0; c < 3; ++c)
		{
			const CDmElement* pChannel = ReadElement(ResolveElement(controls[c]), "channel");
			ASSERT_NE(pChannel, nullptr);
			const CDmElement* pLog = ReadElement(pChannel, "log");
			ASSERT_NE(pLog, nullptr);
			const CDmElement* pLayer = g_pDataModel->GetElement(pLog->FindAttribute("layers")->ArrayStorage<DmElementHandle_t>()[0]);
			ASSERT_NE(pLayer, nullptr);
			const CUtlVector<DmeTime_t>& times = pLayer->FindAttribute("times")->ArrayStorage<DmeTime_t>();
			const CUtlVector<float>& values = pLayer->FindAttribute("values")->ArrayStorage<float>();
			// Counts are checked before the loop so that it stays within the bounds of both lists.
			ASSERT_EQ(times.Count(), static_cast<int>(expected[c].m_Times.size())) << "component " << c;
			ASSERT_EQ(values.Count(), times.Count());
			for (int i = 0; i < times.Count(); ++i)
			{
				// Times are whole ticks and must match exactly; the values get the small rounding
				// allowance of EXPECT_FLOAT_EQ.
				EXPECT_EQ(times[i].GetTenthsOfMS(), expected[c].m_Times[static_cast<size_t>(i)]) << "component " << c << " key " << i;
				EXPECT_FLOAT_EQ(values[i], expected[c].m_Values[static_cast<size_t>(i)]) << "component " << c << " key " << i;
			}
		}
	}
}
