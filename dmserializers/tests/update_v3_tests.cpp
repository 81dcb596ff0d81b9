// Movie-object step 3: stereo controls, combination operators, presets and log-layer times.
#include "updatetestfixture.h"

#include "../src/updatehelpers.h"
#include "../src/updatesteps.h"

// Checks the third movie-object update step, which turns a value with a balance into separate left
// and right values and log times into tick times. Plain cases compare the dump of a whole small
// graph, as for the earlier steps. The stereo control tests build a film clip in which control,
// channels, logs and operator refer to each other by id, apply the step to the tree and compare
// either the full graph or just the merged layer of each side. The last test covers controls
// reached more than once.
TEST_F(DmxUpdateTest, StepThreeLogTimesAndStereoValues)
{
	// A balance below 0.5 weakens the right side, one above it the left, and the weaker side moves
	// towards a neutral value. With value 0.8 and balance 0.25 the factor is 0.25 / 0.5 = 0.5:
	// around 0.5 the right side is 0.5 + 0.3 * 0.5 = 0.65, around 0 it is 0.8 * 0.5 = 0.4. Lagged
	// balance 0.75 mirrors this. The third vector component and controls without the stereo flag
	// stay as they were. For presets, JawV gives left 0.5 - 0.3 * 0.5 = 0.35, jawv gives 0.1, and
	// "Zero" ignores the balance.
	const StepCase_t cases[] = {
		{"int times become ticks",
			R"("DmeFloatLogLayer" { "times" "int_array" [ "0", "100" ] })",
			R"(#0 DmeFloatLogLayer ""
			times time_array [0.0000, 0.0100])"},
		{"a bool layer without times fails", R"("DmeBoolLogLayer" { })", R"(FAILED
			#0 DmeBoolLogLayer "")"},
		{"float times cannot become times", R"("DmeTimeLogLayer" { "times" "float_array" [ "1" ] })", R"(FAILED
			#0 DmeTimeLogLayer ""
			times float_array [1])"},
		{"combination operator: two raw names split around 0.5, three around 0",
			R"("DmeCombinationOperator" {
				"controls" "element_array" [
					"DmElement" { "stereo" "bool" "1" "rawControlNames" "string_array" [ "a", "b" ] },
					"DmElement" { "stereo" "bool" "1" "rawControlNames" "string_array" [ "a", "b", "c" ] },
					"DmElement" { "rawControlNames" "string_array" [ "a", "b" ] } ]
				"controlValues" "vector3_array" [ "0.8 0.25 0.3", "0.8 0.25 0.3", "0.8 0.25 0.3" ]
				"controlValuesLagged" "vector3_array" [ "0.8 0.75 0", "0.8 0.75 0", "1 1 1" ] })",
			R"(#0 DmeCombinationOperator ""
			controls element_array
			[0] #1 DmElement ""
			stereo bool 1
			rawControlNames string_array [a, b]
			[1] #2 DmElement ""
			stereo bool 1
			rawControlNames string_array [a, b, c]
			[2] #3 DmElement ""
			rawControlNames string_array [a, b]
			controlValues vector3_array [0.8 0.65 0.3, 0.8 0.4 0.3, 0.8 0.25 0.3]
			controlValuesLagged vector3_array [0.65 0.8 0, 0.4 0.8 0, 1 1 1])"},
		{"combination operator without its lagged values fails",
			R"("DmeCombinationOperator" { "controls" "element_array" [ ] "controlValues" "vector3_array" [ ] })",
			R"(FAILED
			#0 DmeCombinationOperator ""
			controls element_array
			controlValues vector3_array [])"},
		{"value arrays shorter than the controls fail as missing ones",
			R"("DmeCombinationOperator" {
				"controls" "element_array" [ "DmElement" { "stereo" "bool" "1" "rawControlNames" "string_array" [ "a" ] } ]
				"controlValues" "vector3_array" [ ] "controlValuesLagged" "vector3_array" [ ] })",
			R"(FAILED
			#0 DmeCombinationOperator ""
			controls element_array
			[0] #1 DmElement ""
			stereo bool 1
			rawControlNames string_array [a]
			controlValues vector3_array []
			controlValuesLagged vector3_array [])"},
		{"preset: bipolar names split around 0.5 (case counts), a neutral preset keeps both sides",
			R"("DmElement" { "p" "DmePreset" { "name" "string" "smile"
				"controlValues" "element_array" [
					"DmElement" { "name" "string" "JawV" "value" "float" "0.2" "balance" "float" "0.75" },
					"DmElement" { "name" "string" "jawv" "value" "float" "0.2" "balance" "float" "0.75" },
					"DmElement" { "name" "string" "other" "value" "float" "0.2" } ] }
				"z" "DmePreset" { "name" "string" "Zero"
				"controlValues" "element_array" [
					"DmElement" { "name" "string" "x" "value" "float" "0.6" "balance" "int" "1" } ] } })",
			R"(#0 DmElement ""
			p element #1 DmePreset "smile"
			controlValues element_array
			[0] #2 DmElement "JawV"
			leftValue float 0.35
			rightValue float 0.2
			[1] #3 DmElement "jawv"
			leftValue float 0.1
			rightValue float 0.2
			[2] #4 DmElement "other"
			value float 0.2
			z element #5 DmePreset "Zero"
			controlValues element_array
			[0] #6 DmElement "x"
			leftValue float 0.6
			rightValue float 0.6)"},
	};
	// The failing cases compare the graph too: after FAILED the dump must still show the input
	// attributes unchanged, such as the float times that have no conversion.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV3_StereoControls, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

// In the input the value channel leads to the balance operator through toElement, and the left and
// right channels come from that operator through fromElement. The step has to bypass it: both
// result channels then start at the control, read leftValue and rightValue, and take over mode 3
// from the value channel. The operator and the two old channels leave their lists, while op1 and
// op2 keep their order. The control named plain has no combo flag, so it gets no sides and merely
// loses its balance attributes.
TEST_F(DmxUpdateTest, StepThreeConvertsAStereoControlAndMergesItsLogs)
{
	// A film clip owns the set; the value log has keys (0, 1) and (100, 0), the balance log one key (50, 1);
	// default value 0.
	const char* input = R"("DmeFilmClip" {
		"animationSets" "element_array" [ "DmeAnimationSet" {
			"controls" "element_array" [
				"DmElement" { "name" "string" "blink" "combo" "bool" "1" "value" "float" "0.8" "balance" "float" "0.25"
					"defaultValue" "float" "0" "defaultBalance" "float" "0.5" "multi" "bool" "0" "multilevel" "float" "1"
					"valuechannel" "element" "00000000-0000-0000-0000-0000000000a1"
					"balancechannel" "element" "00000000-0000-0000-0000-0000000000a2" },
				"DmElement" { "name" "string" "plain" "balance" "float" "1" "balancechannel" "element" "" } ]
			"operators" "element_array" [
				"DmElement" { "name" "string" "op1" },
				"DmeBalanceToStereoCalculatorOperator" { "id" "elementid" "00000000-0000-0000-0000-0000000000b0" },
				"DmElement" { "name" "string" "op2" } ] } ]
		"clip" "DmeChannelsClip" { "channels" "element_array" [
			"DmeChannel" { "id" "elementid" "00000000-0000-0000-0000-0000000000a1" "name" "string" "vc" "mode" "int" "3"
				"toElement" "element" "00000000-0000-0000-0000-0000000000b0"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" { "name" "string" "lv"
					"times" "int_array" [ "0", "100" ] "values" "float_array" [ "1", "0" ] } ] } },
			"DmeChannel" { "id" "elementid" "00000000-0000-0000-0000-0000000000a2" "name" "string" "bc"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" { "name" "string" "lb"
					"times" "time_array" [ "0.005" ] "values" "float_array" [ "1" ] } ] } },
			"DmeChannel" { "name" "string" "left" "fromElement" "element" "00000000-0000-0000-0000-0000000000b0"
				"fromAttribute" "string" "result_left"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" { "name" "string" "ll"
					"times" "time_array" [ ] "values" "float_array" [ ] } ] } },
			"DmeChannel" { "name" "string" "right" "fromElement" "element" "00000000-0000-0000-0000-0000000000b0"
				"fromAttribute" "string" "result_right"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" { "name" "string" "lr"
					"times" "time_array" [ ] "values" "float_array" [ ] } ] } } ] } })";
	CDmElement* pRoot = nullptr;
	// ASSERT_TRUE ends the test here on failure, since everything below works on the graph behind
	// pRoot.
	ASSERT_TRUE(ReadAndUpdate(std::string("<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n") + input, &pRoot));
	ASSERT_TRUE(ApplyStepToElementTree(UpdateV3_StereoControls, &pRoot, true));
	// The merged logs have a key at every time of either log: 0, 50 and 100 ticks. The value at 50
	// is interpolated to 0.5, and the single balance key 1 holds for all times, so the right side
	// gets 1, 0.5, 0 and the left side stays at the default 0. The control's own value 0.8 with
	// balance 0.25 gives 0.8 and 0.4. The channels are dumped in full under the control, so the
	// clip lists them only as #3 and #6.
	const std::string expected = R"(#0 DmeFilmClip ""
		animationSets element_array
		[0] #1 DmeAnimationSet ""
		controls element_array
		[0] #2 DmElement "blink"
		combo bool 1
		multi bool 0
		leftValue float 0.8
		rightValue float 0.4
		defaultLeftValue float 0
		defaultRightValue float 0
		leftvaluechannel element #3 DmeChannel "left"
		fromElement element #2
		fromAttribute string leftValue
		log element #4 DmElement ""
		layers element_array
		[0] #5 DmeFloatLogLayer "ll"
		times time_array [0.0000, 0.0050, 0.0100]
		values float_array [0, 0, 0]
		mode int 3
		rightvaluechannel element #6 DmeChannel "right"
		fromElement element #2
		fromAttribute string rightValue
		log element #7 DmElement ""
		layers element_array
		[0] #8 DmeFloatLogLayer "lr"
		times time_array [0.0000, 0.0050, 0.0100]
		values float_array [1, 0.5, 0]
		mode int 3
		[1] #9 DmElement "plain"
		operators element_array
		[0] #10 DmElement "op1"
		[1] #11 DmElement "op2"
		clip element #12 DmeChannelsClip ""
		channels element_array
		[0] #3
		[1] #6)";
	EXPECT_EQ(Trimmed(Dump(pRoot)), Trimmed(expected));
}

namespace stereomergecases
{
// A film clip owning a set whose one stereo control (default value 0) is driven by a value channel and a balance
// channel with the given log arrays; the left and right result channels start with empty logs.
std::string StereoMergeInput(const char* valueTimes, const char* values, const char* balanceTimes,
	const char* balances)
{
	// The arguments go between the array brackets as they are, so each must bring its own quotes
	// and commas, as in "40", "10". Value and balance times are int ticks, which the step has to
	// convert before it can merge. The std::string around the first literal makes the following +
	// a string concatenation.
	return std::string(R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
	"DmeFilmClip" {
		"animationSets" "element_array" [ "DmeAnimationSet" {
			"controls" "element_array" [
				"DmElement" { "name" "string" "blink" "combo" "bool" "1" "value" "float" "0.8" "balance" "float" "0.5"
					"defaultValue" "float" "0" "defaultBalance" "float" "0.5"
					"valuechannel" "element" "00000000-0000-0000-0000-0000000000a1"
					"balancechannel" "element" "00000000-0000-0000-0000-0000000000a2" } ]
			"operators" "element_array" [
				"DmeBalanceToStereoCalculatorOperator" { "id" "elementid" "00000000-0000-0000-0000-0000000000b0" } ] } ]
		"clip" "DmeChannelsClip" { "channels" "element_array" [
			"DmeChannel" { "id" "elementid" "00000000-0000-0000-0000-0000000000a1"
				"toElement" "element" "00000000-0000-0000-0000-0000000000b0"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" {
					"times" "int_array" [ )") +
		   valueTimes + R"( ] "values" "float_array" [ )" + values + R"( ] } ] } },
			"DmeChannel" { "id" "elementid" "00000000-0000-0000-0000-0000000000a2"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" {
					"times" "int_array" [ )" +
		   balanceTimes + R"( ] "values" "float_array" [ )" + balances + R"( ] } ] } },
			"DmeChannel" { "name" "string" "left" "fromElement" "element" "00000000-0000-0000-0000-0000000000b0"
				"fromAttribute" "string" "result_left"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" {
					"times" "time_array" [ ] "values" "float_array" [ ] } ] } },
			"DmeChannel" { "name" "string" "right" "fromElement" "element" "00000000-0000-0000-0000-0000000000b0"
				"fromAttribute" "string" "result_right"
				"log" "DmElement" { "layers" "element_array" [ "DmeFloatLogLayer" {
					"times" "time_array" [ ] "values" "float_array" [ ] } ] } } ] } })";
}

// The merged layer of one side of the control: the layer of the log of its channel attribute.
const CDmElement* MergedSide(const CDmElement* pRoot, const char* channelAttribute)
{
	// Works only on a graph built by StereoMergeInput: the set list and the first set's controls
	// are used without a null check, and index 0 is enough because there is one set with one
	// control.
	const CDmAttribute* pSets = pRoot->FindAttribute("animationSets");
	const CDmElement* pSet = g_pDataModel->GetElement(pSets->ArrayStorage<DmElementHandle_t>()[0]);
	const CDmElement* pControl =
		g_pDataModel->GetElement(pSet->FindAttribute("controls")->ArrayStorage<DmElementHandle_t>()[0]);
	const CDmElement* pLog = ReadElement(ReadElement(pControl, channelAttribute), "log");
	const CDmAttribute* pLayers = pLog ? pLog->FindAttribute("layers") : nullptr;
	// Demands exactly one layer, so a side that lost its layer or gained a second is not mistaken
	// for a merged one.
	if (!pLayers || pLayers->GetArrayCount() != 1)
		return nullptr;
	return g_pDataModel->GetElement(pLayers->ArrayStorage<DmElementHandle_t>()[0]);
}
} // namespace stereomergecases

// Merging logs of damaged files: keys far apart or sharing a time still give finite, meaningful keys.
TEST_F(DmxUpdateTest, StepThreeMergesDamagedLogsIntoFiniteKeys)
{
	struct MergeCase_t
	{
		const char* m_pName;
		// This and the next three strings are array contents for StereoMergeInput, with times in
		// ticks.
		const char* m_pValueTimes;
		const char* m_pValues;
		const char* m_pBalanceTimes;
		const char* m_pBalances;
		// Dump of the merged layer alone, so its numbering starts at #0 with the layer and not
		// with the film clip.
		const char* m_pLeft;
		const char* m_pRight;
	};
	// The extreme keys lie 4,000,000,000 ticks apart, more than a signed 32-bit int holds, so the
	// interpolation needs a wider difference to find 0.5 at time 0. In the last case the keys at
	// 40 pair up first with balance 0, giving left 0.8 and right 0. The value key at 10 then lies
	// between balance keys with no time between them; dividing by that span must be avoided, and
	// the earlier balance 0 applies. The second balance key comes last with balance 1. Keys follow
	// the order of the logs and are not sorted.
	const MergeCase_t cases[] = {
		// Balance keys 400,000 s apart: the value key at 0 lies half-way, balance 0.5.
		{"balance keys at the extremes of the tick range", R"("0")", R"("0.8")", R"("-2000000000", "2000000000")",
			R"("0", "1")",
			R"(#0 DmeFloatLogLayer ""
			times time_array [-200000.0000, 0.0000, 200000.0000]
			values float_array [0.8, 0.8, 0])",
			R"(#0 DmeFloatLogLayer ""
			times time_array [-200000.0000, 0.0000, 200000.0000]
			values float_array [0, 0.8, 0.8])"},
		{"value keys at the extremes of the tick range", R"("-2000000000", "2000000000")", R"("0", "1")", R"("0")",
			R"("1")",
			R"(#0 DmeFloatLogLayer ""
			times time_array [-200000.0000, 0.0000, 200000.0000]
			values float_array [0, 0, 0])",
			R"(#0 DmeFloatLogLayer ""
			times time_array [-200000.0000, 0.0000, 200000.0000]
			values float_array [0, 0.5, 1])"},
		// Out of order: the value key at 10 falls between two balance keys that share the time 40.
		{"balance keys sharing a time", R"("40", "10")", R"("0.8", "0.8")", R"("40", "40")", R"("0", "1")",
			R"(#0 DmeFloatLogLayer ""
			times time_array [0.0040, 0.0010, 0.0040]
			values float_array [0.8, 0.8, 0])",
			R"(#0 DmeFloatLogLayer ""
			times time_array [0.0040, 0.0010, 0.0040]
			values float_array [0, 0, 0.8])"},
	};
	for (const MergeCase_t& c : cases)
	{
		CDmElement* pRoot = nullptr;
		// A failure here ends the whole test, not just this case, because MergedSide would go on
		// to dereference the missing graph.
		ASSERT_TRUE(ReadAndUpdate(
			stereomergecases::StereoMergeInput(c.m_pValueTimes, c.m_pValues, c.m_pBalanceTimes, c.m_pBalances),
			&pRoot))
			<< c.m_pName;
		ASSERT_TRUE(ApplyStepToElementTree(UpdateV3_StereoControls, &pRoot, true)) << c.m_pName;
		// The sides are compared separately, so a mismatch shows which one was merged wrongly.
		EXPECT_EQ(Trimmed(Dump(stereomergecases::MergedSide(pRoot, "leftvaluechannel"))), Trimmed(c.m_pLeft)) << c.m_pName;
		EXPECT_EQ(Trimmed(Dump(stereomergecases::MergedSide(pRoot, "rightvaluechannel"))), Trimmed(c.m_pRight))
			<< c.m_pName;
	}
}

// A stereo control reached twice (listed twice in a set, or shared by two sets) keeps the left and right values of
// its one conversion; a second one would read the removed value and balance as zeros.
TEST_F(DmxUpdateTest, StepThreeConvertsASharedStereoControlOnce)
{
	// The sides split around the default value: with default 0.6, value 0.8 and balance 0.25 the
	// right side is 0.6 + 0.2 * 0.5 = 0.7. The default itself splits around 0, so balance 0.75
	// gives left 0.6 * 0.5 = 0.3 and right 0.6. In the last case leftValue and rightValue alone
	// must not count as a sign of a finished conversion while defaultValue is still there. The
	// absent value and balance read as 0, which replaces 0.3 and 0.4 by left 0 and right 0.6.
	const StepCase_t cases[] = {
		{"listed twice in one set",
			R"("DmeFilmClip" { "animationSets" "element_array" [ "DmeAnimationSet" { "controls" "element_array" [
				"DmElement" { "id" "elementid" "00000000-0000-0000-0000-0000000000c1" "name" "string" "blink"
					"combo" "bool" "1" "value" "float" "0.8" "balance" "float" "0.25" "defaultValue" "float" "0.6"
					"defaultBalance" "float" "0.75" },
				"element" "00000000-0000-0000-0000-0000000000c1" ] } ] })",
			R"(#0 DmeFilmClip ""
			animationSets element_array
			[0] #1 DmeAnimationSet ""
			controls element_array
			[0] #2 DmElement "blink"
			combo bool 1
			leftValue float 0.8
			rightValue float 0.7
			defaultLeftValue float 0.3
			defaultRightValue float 0.6
			[1] #2)"},
		{"shared by two sets",
			R"("DmeFilmClip" { "animationSets" "element_array" [
				"DmeAnimationSet" { "controls" "element_array" [
					"DmElement" { "id" "elementid" "00000000-0000-0000-0000-0000000000c1" "name" "string" "blink"
						"combo" "bool" "1" "value" "float" "0.8" "balance" "float" "0.25" "defaultValue" "float" "0.6"
						"defaultBalance" "float" "0.75" } ] },
				"DmeAnimationSet" { "controls" "element_array" [ "element" "00000000-0000-0000-0000-0000000000c1" ] } ] })",
			R"(#0 DmeFilmClip ""
			animationSets element_array
			[0] #1 DmeAnimationSet ""
			controls element_array
			[0] #2 DmElement "blink"
			combo bool 1
			leftValue float 0.8
			rightValue float 0.7
			defaultLeftValue float 0.3
			defaultRightValue float 0.6
			[1] #3 DmeAnimationSet ""
			controls element_array
			[0] #2)"},
		{"left and right values beside an old default are converted still",
			R"("DmeFilmClip" { "animationSets" "element_array" [ "DmeAnimationSet" { "controls" "element_array" [
				"DmElement" { "name" "string" "blink" "combo" "bool" "1" "leftValue" "float" "0.3"
					"rightValue" "float" "0.4" "defaultValue" "float" "0.6" "defaultBalance" "float" "0.75" } ] } ] })",
			R"(#0 DmeFilmClip ""
			animationSets element_array
			[0] #1 DmeAnimationSet ""
			controls element_array
			[0] #2 DmElement "blink"
			combo bool 1
			leftValue float 0
			rightValue float 0.6
			defaultLeftValue float 0.3
			defaultRightValue float 0.6)"},
	};
	// The bare #2 at the second place in the list or set shows that the control is still one
	// shared element and was not copied.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV3_StereoControls, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}
