// Model steps 19 to 21, and whole chains of steps through the format updaters ("dmx", "model", "preset").
#include "updatetestfixture.h"

#include "../src/updatesteps.h"

#include <logtestsupport/logcapture.h>

#include <string>

// Covers the model steps from both ends: steps 19 and 20 are run alone through Stepped on
// headerless text, while step 21 and the chains go through Updated, where the header's format and
// version decide which steps run. Each test compares a full dump or its decisive part, and
// "FAILED" stands for an update that gave no result. Dumps number elements in the order they are
// reached, so an element added by a step shifts the numbers after it. Damaged numbers, texts of
// the wrong type and reference cycles are covered as well.
TEST_F(DmxUpdateTest, StepsNineteenAndTwentyReadTheAnimationList)
{
	// The clip c2 has no skeleton and gets a reference to the model, printed as a bare "#1"
	// because that element was already dumped. The clip c1 has an attribute of that name, and it
	// stays as it is although it is a string. The same step renames "normals" to "normal$0" in
	// vertex data.
	EXPECT_EQ(Stepped(UpdateV19_ChannelsClipSkeleton, R"("DmElement" {
		"skeleton" "DmeModel" { "name" "string" "m" }
		"animationList" "DmeAnimationList" { "animations" "element_array" [
			"DmeChannelsClip" { "name" "string" "c1" "skeleton" "string" "x" },
			"DmeChannelsClip" { "name" "string" "c2" } ] }
		"vd" "DmeVertexData" { "normals" "vector3_array" [ ] } })"),
		Trimmed(R"(#0 DmElement ""
		skeleton element #1 DmeModel "m"
		animationList element #2 DmeAnimationList ""
		animations element_array
		[0] #3 DmeChannelsClip "c1"
		skeleton string x
		[1] #4 DmeChannelsClip "c2"
		skeleton element #1
		vd element #5 DmeVertexData ""
		normal$0 vector3_array [])"));

	// The first entry is no channels clip and is passed over. The second supplies both values, 24
	// and 2.5 seconds, and the 30 of the third is not used. The frame rate is stored as a float
	// although the clip holds an int, and the new element is attached to the root, after its
	// existing attributes.
	EXPECT_EQ(Stepped(UpdateV20_AnimationInfo, R"("DmElement" {
		"skeleton" "DmeModel" { "name" "string" "m" }
		"animationList" "DmeAnimationList" { "animations" "element_array" [ "DmElement" { },
			"DmeChannelsClip" { "frameRate" "int" "24" "timeFrame" "DmElement" { "duration" "time" "2.5" } },
			"DmeChannelsClip" { "frameRate" "int" "30" } ] } })"),
		Trimmed(R"(#0 DmElement ""
		skeleton element #1 DmeModel "m"
		animationList element #2 DmeAnimationList ""
		animations element_array
		[0] #3 DmElement ""
		[1] #4 DmeChannelsClip ""
		frameRate int 24
		timeFrame element #5 DmElement ""
		duration time 2.5000
		[2] #6 DmeChannelsClip ""
		frameRate int 30
		$prefix_attribute$ element #7 $prefix_element$ ""
		anim_frameRate float 24
		anim_duration time 2.5000)"));
}

// A float frame rate read as an int and a float duration read as a time: truncated and rounded as usual, and a
// damaged file's values beyond the range (or not numbers) saturate (or read 0) instead of an undefined cast.
TEST_F(DmxUpdateTest, StepTwentyReadsDamagedFloatsAsSaturatedNumbers)
{
	struct NumberCase_t
	{
		// Both numbers are kept as text so that "nan" and values far outside the int range reach
		// the step by way of the reader.
		const char* m_pFrameRate;
		const char* m_pDuration;
		const char* m_pExpected;
	};
	// 23.9 truncates to 23. A time is a 32-bit count of ten thousandths of a second, so 1e30 stops
	// at 2147483647 / 10000 = 214748.3647 and -1e30 at -214748.3648. The frame rate stops at the
	// same int limits, which print as 2.14748e+09 once stored as a float.
	const NumberCase_t cases[] = {
		{"23.9", "2.5", "anim_frameRate float 23\nanim_duration time 2.5000"},
		{"nan", "nan", "anim_frameRate float 0\nanim_duration time 0.0000"},
		{"1e20", "1e30", "anim_frameRate float 2.14748e+09\nanim_duration time 214748.3647"},
		{"-1e20", "-1e30", "anim_frameRate float -2.14748e+09\nanim_duration time -214748.3648"},
	};
	for (const NumberCase_t& c : cases)
	{
		const std::string input = std::string(R"("DmElement" { "skeleton" "DmeModel" { }
			"animationList" "DmeAnimationList" { "animations" "element_array" [ "DmeChannelsClip" {
				"frameRate" "float" ")") +
								  c.m_pFrameRate + R"(" "timeFrame" "DmElement" { "duration" "float" ")" +
								  c.m_pDuration + R"(" } } ] } })";
		const std::string dumped = Stepped(UpdateV20_AnimationInfo, input);
		const size_t at = dumped.find("anim_frameRate");
		// Stops here when the step wrote nothing, because substr throws when given npos.
		ASSERT_NE(at, std::string::npos) << dumped;
		// The two values end the dump, so comparing from here on leaves out how the damaged inputs
		// themselves are printed.
		EXPECT_EQ(dumped.substr(at), std::string(c.m_pExpected) + "\n") << c.m_pFrameRate;
	}
}

TEST_F(DmxUpdateTest, ModelStepTwentyOneChoosesTheAxisSystem)
{
	// The result is read as (upAxis, forwardParity, coordSys). Y from the first application or
	// from no named exporter gives (2, 2, 0), and Z from the second gives (3, 1, 0). An axis
	// system already on the model takes precedence, with (3, 1) under the first application turned
	// into (3, -2, 0). On success the model's upAxis text is gone, the exporter's name is in lower
	// case and an exportTags element exists, created if the file had none. The two dmx rows that
	// expect no change show that the root itself must qualify.
	const StepCase_t cases[] = {
		{"up axis y exported by the first application: convention 1",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmElement" { "model" "DmeModel" { "name" "string" "m" "upAxis" "string" "y" }
				"exportTags" "DmeExportTags" { "app" "string" "Maya" } })",
			R"(#0 DmElement ""
			model element #1 DmeModel "m"
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 2
			forwardParity int 2
			coordSys int 0
			exportTags element #3 DmeExportTags "exportTags"
			app string maya)"},
		{"the same with an old axis system (3, 1): (3, -2, 0)",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmElement" { "model" "DmeModel" { "name" "string" "m" "upAxis" "string" "Y"
					"axisSystem" "DmeAxisSystem" { "upAxis" "int" "3" "forwardParity" "int" "1" } }
				"exportTags" "DmeExportTags" { "app" "string" "maya" } })",
			R"(#0 DmElement ""
			model element #1 DmeModel "m"
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 3
			forwardParity int -2
			coordSys int 0
			exportTags element #3 DmeExportTags "exportTags"
			app string maya)"},
		{"any other old axis system gives its own values",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmElement" { "model" "DmeModel" { "name" "string" "m" "upAxis" "string" "Y"
					"axisSystem" "dmeaxissystem" { "upAxis" "int" "2" "forwardParity" "int" "1" "coordSys" "int" "1" } }
				"exportTags" "DmeExportTags" { "app" "string" "maya" } })",
			R"(#0 DmElement ""
			model element #1 DmeModel "m"
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 2
			forwardParity int 1
			coordSys int 1
			exportTags element #3 DmeExportTags "exportTags"
			app string maya)"},
		{"up axis Z from the second application: convention 2",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmElement" { "model" "DmeModel" { "upAxis" "string" "Z" }
				"exportTags" "DmeExportTags" { "app" "string" "modo" } })",
			R"(#0 DmElement ""
			model element #1 DmeModel ""
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 3
			forwardParity int 1
			coordSys int 0
			exportTags element #3 DmeExportTags "exportTags"
			app string modo)"},
		{"an export-tags attribute in other letter case is renamed; no exporter gives no app",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmElement" { "model" "DmeModel" { "upAxis" "string" "zed" } "ExportTags" "DmElement" { "name" "string" "t" } })",
			R"(#0 DmElement ""
			model element #1 DmeModel ""
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 3
			forwardParity int 1
			coordSys int 0
			exportTags element #3 DmElement "exportTags")"},
		{"a converter's Z-up model has no convention: the update fails",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmElement" { "model" "DmeModel" { "upAxis" "string" "Z" }
				"exportTags" "DmeExportTags" { "app" "string" "zir2azo" } })",
			"FAILED"},
		{"the root's type name DmeElement becomes DmElement in a model file",
			R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
			"DmeElement" { "model" "DmeModel" { "upAxis" "string" "Y" } })",
			R"(#0 DmElement ""
			model element #1 DmeModel ""
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 2
			forwardParity int 2
			coordSys int 0
			exportTags element #3 DmeExportTags "exportTags")"},
		{"in a dmx file that root is no model root and keeps its type",
			R"(<!-- dmx encoding keyvalues2 4 format dmx 21 -->
			"DmeElement" { "model" "DmeModel" { "upAxis" "string" "Y" } })",
			R"(#0 DmeElement ""
			model element #1 DmeModel ""
			upAxis string Y)"},
		{"a dmx root that is no model root: nothing below it is visited",
			R"(<!-- dmx encoding keyvalues2 4 format dmx 21 -->
			"DmElement" { "child" "DmElement" { "model" "DmeModel" { "upAxis" "string" "Y" } } })",
			R"(#0 DmElement ""
			child element #1 DmElement ""
			model element #2 DmeModel ""
			upAxis string Y)"},
	};
	// Trimmed takes the indentation out of the raw strings, so the expected dumps can be indented
	// along with the code.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Updated(c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

// An up axis or an exporter name stored with another type than text is read as no text, and says so.
TEST_F(DmxUpdateTest, ModelStepTwentyOneReportsTextsOfAnotherType)
{
	// Neither text can be read here, so there is no axis and no exporter to choose a convention
	// by, and the update fails. The message about "app" is what tells this apart from a file that
	// has no exporter at all.
	CLogCapture capture;
	EXPECT_EQ(Updated(R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
		"DmElement" { "model" "DmeModel" { "upAxis" "int" "1" }
			"exportTags" "DmeExportTags" { "app" "int" "2" } })"),
		"FAILED\n");
	EXPECT_TRUE(capture.Has(
		" * Requested DmAttribute of value of type \"string\" From DmAttribute \"app\" which is type \"int\"\n"));

	// The same model with a readable exporter succeeds: the second application leads to (3, 1, 0)
	// even without an axis text. The int upAxis stays on the model, unlike a text one, which the
	// step takes away.
	CLogCapture second;
	EXPECT_EQ(Updated(R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
		"DmElement" { "model" "DmeModel" { "upAxis" "int" "1" }
			"exportTags" "DmeExportTags" { "app" "string" "modo" } })"),
		Trimmed(R"(#0 DmElement ""
		model element #1 DmeModel ""
		upAxis int 1
		axisSystem element #2 DmeAxisSystem "axisSystem"
		upAxis int 3
		forwardParity int 1
		coordSys int 0
		exportTags element #3 DmeExportTags "exportTags"
		app string modo)"));
	EXPECT_TRUE(second.Has(
		" * Requested DmAttribute of value of type \"string\" From DmAttribute \"upAxis\" which is type \"int\"\n"));
}

TEST_F(DmxUpdateTest, ModelStepTwentyOneCountsPatternedIds)
{
	// Six elements whose ids repeat the byte 0xCC in bytes 0 to 9 mark the third application (convention 2);
	// five are not enough, and the update fails.
	for (int count : {6, 5})
	{
		// The model has no up axis and the file no export tags, so the ids are all that is left to
		// decide by.
		std::string text = "<!-- dmx encoding keyvalues2 4 format model 21 -->\n"
						   "\"DmElement\" { \"skeleton\" \"DmeModel\" { } \"list\" \"element_array\" [\n";
		// The last digit differs from entry to entry, which keeps the ids distinct while bytes 0
		// to 9 stay the same. The id is completed with one digit, so this way of building it holds
		// for counts up to ten.
		for (int i = 0; i < count; ++i)
			text += std::string(i ? "," : "") + "\"DmElement\" { \"id\" \"elementid\" \"cccccccc-cccc-cccc-cccc-00000000000" +
					std::to_string(i) + "\" }";
		text += "] }\n";
		// The root, the model and its new axis system take #0 to #2, so list entry i is #(i + 3)
		// and the export tags follow as #(count + 3), which is #9 for six entries.
		std::string expected = "#0 DmElement \"\"\nskeleton element #1 DmeModel \"\"\naxisSystem element #2 "
							   "DmeAxisSystem \"axisSystem\"\nupAxis int 3\nforwardParity int 1\ncoordSys int 0\n"
							   "list element_array\n";
		for (int i = 0; i < count; ++i)
			expected += "[" + std::to_string(i) + "] #" + std::to_string(i + 3) + " DmElement \"\"\n";
		expected += "exportTags element #" + std::to_string(count + 3) + " DmeExportTags \"exportTags\"\napp string sketchup\n";
		// The text built above matters for six entries alone; with five, the update must give
		// nothing but the failure.
		EXPECT_EQ(Updated(text), count == 6 ? expected : "FAILED\n") << count;
	}
}

TEST_F(DmxUpdateTest, ModelLookUpsEndOnCycles)
{
	// The model is its own skeleton's owner and the root refers back to itself: the root look-up and the
	// exporter's count end.
	const std::string text = R"(<!-- dmx encoding keyvalues2 4 format model 21 -->
		"DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000601"
			"model" "DmeModel" { "id" "elementid" "00000000-0000-0000-0000-000000000602" "upAxis" "string" "Y"
				"skeleton" "element" "00000000-0000-0000-0000-000000000602" "model" "element" "00000000-0000-0000-0000-000000000602"
				"back" "element" "00000000-0000-0000-0000-000000000601" }
			"self" "element" "00000000-0000-0000-0000-000000000601" })";
	// Parts of the dump are enough here, since the main point is that the call returns. Parity 2
	// shows that the model was found and its Y axis used, and the export tags show that the step
	// ran on to its end.
	const std::string out = Updated(text);
	EXPECT_NE(out.find("forwardParity int 2"), std::string::npos) << out;
	EXPECT_NE(out.find("exportTags element"), std::string::npos) << out;
}

TEST_F(DmxUpdateTest, DmxChainsFromVersionsOneAndTwenty)
{
	// A file of version N starts with step N and runs the later ones in order, so dmx 1 passes
	// through them all and dmx 22 through none: its startTime stays a float, while version 1 turns
	// it into the time "start". In the dmx 20 row the missing duration reads as 0. In preset 1,
	// JawV splits around 0.5: the right side keeps 0.2 and the left goes half of the way, 0.5 -
	// 0.3 * 0.5 = 0.35. Preset 3 starts after that step, so value and balance remain, and the
	// multilevel value still moves to its own element.
	const StepCase_t cases[] = {
		{"dmx 1: every step in turn",
			R"(<!-- dmx encoding keyvalues2 4 format dmx 1 -->
			"DmElement" { "frame" "DmeTimeFrame" { "startTime" "float" "1.5" }
				"vd" "DmeVertexData" { "positions" "vector3_array" [ ] }
				"dag" "DmeDag" { "parentConstraint" "element" "" "displaySet" "element" "" }
				"clip" "DmeFilmClip" { "fadeIn" "float" "0.5" } })",
			R"(#0 DmElement ""
			frame element #1 DmeTimeFrame ""
			start time 1.5000
			vd element #2 DmeVertexData ""
			position$0 vector3_array []
			dag element #3 DmeDag ""
			clip element #4 DmeFilmClip ""
			fadeIn time 0.5000
			activeBookmarkSet int 0
			bookmarkSets element_array
			[0] #5 DmeBookmarkSet "default set"
			bookmarks element_array
			animationSets element_array)"},
		{"dmx 20: animation info, then the axis system",
			R"(<!-- dmx encoding keyvalues2 4 format dmx 20 -->
			"DmElement" { "skeleton" "DmeModel" { "upAxis" "string" "Y" }
				"animationList" "DmeAnimationList" { "animations" "element_array" [
					"DmeChannelsClip" { "frameRate" "float" "24" } ] } })",
			R"(#0 DmElement ""
			skeleton element #1 DmeModel ""
			axisSystem element #2 DmeAxisSystem "axisSystem"
			upAxis int 2
			forwardParity int 2
			coordSys int 0
			animationList element #3 DmeAnimationList ""
			animations element_array
			[0] #4 DmeChannelsClip ""
			frameRate float 24
			$prefix_attribute$ element #5 $prefix_element$ ""
			anim_frameRate float 24
			anim_duration time 0.0000
			exportTags element #6 DmeExportTags "exportTags")"},
		{"dmx 22: nothing to do",
			R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
			"DmElement" { "frame" "DmeTimeFrame" { "startTime" "float" "1.5" } })",
			R"(#0 DmElement ""
			frame element #1 DmeTimeFrame ""
			startTime float 1.5)"},
		{"preset 1: stereo values, then multi-level values",
			R"(<!-- dmx encoding keyvalues2 4 format preset 1 -->
			"DmePreset" { "controlValues" "element_array" [
				"DmElement" { "name" "string" "JawV" "value" "float" "0.2" "balance" "float" "0.75" },
				"DmElement" { "name" "string" "b" "multilevel" "float" "0.7" } ] })",
			R"(#0 DmePreset ""
			controlValues element_array
			[0] #1 DmElement "JawV"
			leftValue float 0.35
			rightValue float 0.2
			[1] #2 DmElement "b"
			[2] #3 DmElement "multi_b"
			value float 0.7)"},
		{"preset 3: only the multi-level values",
			R"(<!-- dmx encoding keyvalues2 4 format preset 3 -->
			"DmePreset" { "controlValues" "element_array" [
				"DmElement" { "name" "string" "JawV" "value" "float" "0.2" "balance" "float" "0.75" },
				"DmElement" { "name" "string" "b" "multilevel" "float" "0.7" } ] })",
			R"(#0 DmePreset ""
			controlValues element_array
			[0] #1 DmElement "JawV"
			value float 0.2
			balance float 0.75
			[1] #2 DmElement "b"
			[2] #3 DmElement "multi_b"
			value float 0.7)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Updated(c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}
