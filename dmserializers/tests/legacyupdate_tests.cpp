// The film tool's legacy updaters: each version's fix-up over a hand-written graph, and the chain to "krt_v10".
#include "maptestfixture.h"

#include <mathlib/quaternion.h>

namespace
{
using LegacyUpdateTest = MapUpdateTest;

// One row describes one fix-up step in isolation: a graph written as text, the version whose
// updater runs on it, and the graph that must be there afterwards.
struct LegacyCase_t
{
	const char* m_pName;
	// Names the version the input is written in. The updater found under that name lifts the graph
	// one version, so a "krt_v1" row expects the form that "krt_v2" uses.
	const char* m_pVersion;
	const char* m_pInput;
	// Parsed just like the input, so the two are compared as graphs and the layout of the text in
	// a row does not matter.
	const char* m_pExpected;
	// A row may give only the start of a message, as "has fewer times" does. With null the log is
	// not looked at.
	const char* m_pWarning; // text a warning must hold, or null
};

// Time frames hold seconds and become ticks at 10000 a second, so 1.5 gives 15000, while log times
// are multiplied by 10, so 2 gives 20. A log time of 300000000 would give 3000000000, which an int
// cannot hold, so it stops at 2147483647. An attribute of the wrong type is not converted: the int
// "offset" of 3 stays, a warning is logged and "offsetTime" starts at 0. Light colours are clamped
// to 0..255 and lose their fraction: 300, -5 and 12.7 give 255, 0 and 12. A vector3 colour is left
// alone.
const LegacyCase_t s_LegacyCases[] = {
	{"time frames and log times become ticks", "krt_v1",
		R"("DmElement" { "frame" "DmeTimeFrame" { "start" "float" "1.5" "duration" "float" "2" "offset" "int" "3" }
			"log" "DmeFloatLog" { "times" "int_array" [ "1", "2" ] } })",
		R"("DmElement" { "frame" "DmeTimeFrame" { "startTime" "int" "15000" "durationTime" "int" "20000" "offset" "int" "3" "offsetTime" "int" "0" }
			"log" "DmeFloatLog" { "times" "int_array" [ "10", "20" ] } })",
		"*** TimeFrame \"\" has attribute \"offset\" with an unexpected type (expected float)!\n"},
	{"ticks beyond the int range saturate, halves round up", "krt_v1",
		R"("DmElement" { "frame" "DmeTimeFrame" { "start" "float" "1e30" "duration" "float" "-1e30" "offset" "float" "-0.25" }
			"log" "DmeIntLog" { "times" "int_array" [ "300000000", "-300000000", "7" ] } })",
		R"("DmElement" { "frame" "DmeTimeFrame" { "startTime" "int" "2147483647" "durationTime" "int" "-2147483648" "offsetTime" "int" "-2500" }
			"log" "DmeIntLog" { "times" "int_array" [ "2147483647", "-2147483648", "70" ] } })",
		nullptr},
	{"a log without times is reported", "krt_v1", R"("DmLog" { "l" "DmeLog" { "name" "string" "lonely" } })",
		R"("DmLog" { "l" "DmeLog" { "name" "string" "lonely" } })", "*** Log \"lonely\" is missing attribute \"times\"!\n"},
	{"log values move into a new layer", "krt_v2",
		R"("DmElement" { "log" "DmeFloatLog" { "id" "elementid" "00000000-0000-0000-0000-000000000001"
			"times" "int_array" [ "10", "20" ] "values" "float_array" [ "1", "2" ] "usecurvetypes" "bool" "1" "curvetypes" "int_array" [ "3", "4" ] } })",
		R"("DmElement" { "log" "DmeFloatLog" { "id" "elementid" "00000000-0000-0000-0000-000000000001" "usecurvetypes" "bool" "1"
			"layers" "element_array" [ "DmeFloatLogLayer" { "name" "string" "DmeFloatLogLayer" "values" "float_array" [ "1", "2" ]
				"times" "int_array" [ "10", "20" ] "curvetypes" "int_array" [ "3", "4" ]
				"ownerlog" "element" "00000000-0000-0000-0000-000000000001" } ] } })",
		nullptr},
	{"a log with fewer times than values is left as it is", "krt_v2",
		R"("DmElement" { "log" "DmeIntLog" { "name" "string" "short" "times" "int_array" [ "10" ] "values" "int_array" [ "1", "2", "3" ] } })",
		R"("DmElement" { "log" "DmeIntLog" { "name" "string" "short" "times" "int_array" [ "10" ] "values" "int_array" [ "1", "2", "3" ]
			"usecurvetypes" "bool" "0" } })",
		"*** Log \"short\" has fewer times"},
	{"curve settings move into a curve-info element", "krt_v3",
		R"("DmElement" { "log" "DmeFloatLog" { "usecurvetypes" "bool" "1" "defaultcurvetype" "int" "2" "left_edge_value" "float" "0.5" "useedgeinfo" "int" "1" }
			"plain" "DmeIntLog" { "defaultcurvetype" "int" "2" "right_edge_active" "bool" "1" }
			"layer" "DmeFloatLogLayer" { "ownerlog" "element" "" } })",
		R"("DmElement" { "log" "DmeFloatLog" { "curveinfo" "DmeFloatCurveInfo" { "name" "string" "curve info" "defaultCurveType" "int" "2"
				"leftEdgeValue" "float" "0.5" "useEdgeInfo" "bool" "0" } }
			"plain" "DmeIntLog" { }
			"layer" "DmeFloatLogLayer" { } })",
		"*** Element \"\" has attribute \"useedgeinfo\" with an unexpected type!\n"},
	{"camera tone-map scale becomes bloom scale", "krt_v4", R"("DmeCamera" { "toneMapScale" "float" "2" })",
		R"("DmeCamera" { "toneMapScale" "float" "1" "bloomScale" "float" "2" })", nullptr},
	{"spot lights become projected lights", "krt_v5", R"("DmElement" { "l" "dmespotlight" { } })",
		R"("DmElement" { "l" "DmeProjectedLight" { } })", nullptr},
	{"a direction along x becomes the identity orientation", "krt_v6",
		R"("DmeProjectedLight" { "direction" "vector3" "1 0 0" })", R"("DmeProjectedLight" { "orientation" "quaternion" "0 0 0 1" })",
		nullptr},
	{"presets move into a preset group", "krt_v7",
		R"("DmeAnimationSet" { "presets" "element_array" [ "DmElement" { "name" "string" "p1" }, "DmElement" { "name" "string" "p2" } ] })",
		R"("DmeAnimationSet" { "presetGroups" "element_array" [ "DmePresetGroup" { "name" "string" "custom" "presets" "element_array" [
			"DmePreset" { "name" "string" "p1" }, "DmePreset" { "name" "string" "p2" } ] } ] })",
		nullptr},
	{"presets stay on the set when its preset groups are not a list", "krt_v7",
		R"("DmeAnimationSet" { "name" "string" "s" "presetGroups" "string" "x" "presets" "element_array" [ "DmElement" { "name" "string" "p1" } ] })",
		R"("DmeAnimationSet" { "name" "string" "s" "presetGroups" "string" "x" "presets" "element_array" [ "DmElement" { "name" "string" "p1" } ] })",
		"*** AnimationSet \"s\" has attribute \"presetGroups\" with an unexpected type (expected element array); its presets are left unconverted!\n"},
	{"non-transform controls get their defaults", "krt_v8",
		R"("DmeAnimationSet" { "controls" "element_array" [ "DmElement" { "transform" "bool" "0" "midpoint" "float" "1" },
			"DmElement" { "transform" "bool" "1" "midpoint" "float" "1" }, "DmElement" { "defaultBalance" "float" "0.2" } ] })",
		R"("DmeAnimationSet" { "controls" "element_array" [ "DmElement" { "transform" "bool" "0" "defaultBalance" "float" "0.5" "defaultMultilevel" "float" "0.5" },
			"DmElement" { "transform" "bool" "1" "midpoint" "float" "1" }, "DmElement" { "defaultBalance" "float" "0.2" "defaultMultilevel" "float" "0.5" } ] })",
		nullptr},
	{"light colours become colour bytes", "krt_v9",
		R"("DmElement" { "a" "DmeLight" { "color" "vector4" "300 -5 12.7 255" } "b" "DmePointLight" { "color" "vector3" "1 2 3" } })",
		R"("DmElement" { "a" "DmeLight" { "color" "color" "255 0 12 255" } "b" "DmePointLight" { "color" "vector3" "1 2 3" } })", nullptr},
};
} // namespace

TEST_F(LegacyUpdateTest, EachVersionGivesTheExpectedGraph)
{
	for (const LegacyCase_t& c : s_LegacyCases)
	{
		SCOPED_TRACE(std::string(c.m_pVersion) + ": " + c.m_pName);
		CDmElement* pRoot = ReadBody(c.m_pInput, 22, "dmx");
		// A failed ASSERT ends the whole test, since the lines below need the pointer. A failed
		// EXPECT only marks the row, and the rows after it still run.
		ASSERT_NE(pRoot, nullptr);
		IDmLegacyUpdater* pUpdater = g_pDmxFileIO->FindLegacyUpdater(c.m_pVersion);
		ASSERT_NE(pUpdater, nullptr);
		// Created after the input is read, so a message from parsing cannot pass for one from the
		// fix-up.
		CLogCapture log;
		// DoFixup applies this one version's step and changes the graph in place. Update would
		// carry on through the later versions, and the result would no longer match the row.
		pUpdater->DoFixup(pRoot);
		if (c.m_pWarning)
		{
			EXPECT_TRUE(log.Has(c.m_pWarning)) << log.All();
		}
		CDmElement* pExpected = ReadBody(c.m_pExpected, 22, "dmx");
		ASSERT_NE(pExpected, nullptr);
		// Comparing whole dumps also catches what a step should have left alone or removed, such
		// as an old "values" array still on a log after its layer was made.
		EXPECT_EQ(DumpElementGraph(pRoot), DumpElementGraph(pExpected));
	}
}

// Here "presetGroups" is a real element array, unlike the table row where it is a string, so the
// step gets past the type check and fails only when the list turns the new group down. It must
// then undo its work.
TEST_F(LegacyUpdateTest, PresetsStayOnTheSetWhenItsGroupListRefusesTheGroup)
{
	CDmElement* pRoot = ReadBody(R"("DmeAnimationSet" { "name" "string" "s" "presetGroups" "element_array" [ ]
		"presets" "element_array" [ "DmElement" { "name" "string" "p1" } ] })",
		22, "dmx");
	ASSERT_NE(pRoot, nullptr);
	// Restricts the list to another element type, so a DmePresetGroup cannot be added to it.
	pRoot->FindAttribute("presetGroups")->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmeSomethingElse"));
	const std::string before = DumpElementGraph(pRoot);
	// The dump starts at the root and would not show a group that was created but never attached.
	// The count of live elements does, and it is taken after parsing so that the input's own
	// elements are included.
	const int elementsBefore = g_pDataModel->GetLiveElementCount();
	CLogCapture log;
	g_pDmxFileIO->FindLegacyUpdater("krt_v7")->DoFixup(pRoot);
	EXPECT_TRUE(log.Has("*** AnimationSet \"s\" refuses a preset group in \"presetGroups\"")) << log.All();
	EXPECT_EQ(DumpElementGraph(pRoot), before);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elementsBefore); // no group is left behind
}

TEST_F(LegacyUpdateTest, AProjectedLightLooksAlongItsDirection)
{
	CDmElement* pRoot = ReadBody(R"("DmeProjectedLight" { "direction" "vector3" "0 0 1" })", 22, "dmx");
	ASSERT_NE(pRoot, nullptr);
	g_pDmxFileIO->FindLegacyUpdater("krt_v6")->DoFixup(pRoot);
	const CDmAttribute* pOrientation = pRoot->FindAttribute("orientation");
	ASSERT_NE(pOrientation, nullptr);
	// Many quaternions turn the x axis onto a given direction, differing in sign or in roll about
	// it. The test therefore rotates (1, 0, 0) and looks at where it lands, here (0, 0, 1), rather
	// than at the quaternion's components.
	const Vector forward = QuaternionRotate(pOrientation->GetValue<QuaternionStorage>(), Vector(1, 0, 0));
	EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
	EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
	EXPECT_NEAR(forward.z, 1.0f, 1e-5f);
	// The orientation replaces the old attribute, so the light must not keep both.
	EXPECT_EQ(pRoot->FindAttribute("direction"), nullptr);
}

TEST_F(LegacyUpdateTest, TheChainRunsFromTheFilesVersionToTheLast)
{
	const char* const body = R"("DmElement" { "frame" "DmeTimeFrame" { "start" "float" "1" "duration" "float" "1" "offset" "float" "0" }
		"light" "DmeLight" { "color" "vector4" "1 2 3 4" } })";
	struct Case_t
	{
		const char* m_pVersion;
		int m_nStartTicks; // -1: "start" stays a float
		bool m_bColourBytes;
	};
	// Only a start at "krt_v1" passes through the time frame step, where 1 second becomes 10000
	// ticks. The later starts skip it and get no "startTime". The colour step belongs to "krt_v9",
	// the last one, so all three cases reach it.
	for (const Case_t& c : {Case_t{"krt_v1", 10000, true}, Case_t{"krt_v9", -1, true}, Case_t{"krt_v2", -1, true}})
	{
		SCOPED_TRACE(c.m_pVersion);
		// Read again for each case, because Update changes the graph it is given.
		CDmElement* pRoot = ReadBody(body, 22, "dmx");
		ASSERT_NE(pRoot, nullptr);
		// Update takes the address of the root pointer, so the checks below go through pRoot as it
		// stands after the call.
		ASSERT_TRUE(g_pDmxFileIO->FindLegacyUpdater(c.m_pVersion)->Update(&pRoot));
		const CDmElement* pFrame = g_pDataModel->GetElement(pRoot->GetValue<DmElementHandle_t>("frame"));
		if (c.m_nStartTicks >= 0)
			EXPECT_EQ(pFrame->GetValue<int>("startTime"), c.m_nStartTicks);
		else
			EXPECT_EQ(pFrame->FindAttribute("startTime"), nullptr);
		const CDmElement* pLight = g_pDataModel->GetElement(pRoot->GetValue<DmElementHandle_t>("light"));
		EXPECT_EQ(pLight->FindAttribute("color")->GetType(), AT_COLOR);
	}
	for (int v = 1; v <= 9; ++v)
	{
		const std::string name = "krt_v" + std::to_string(v);
		const IDmLegacyUpdater* pUpdater = g_pDmxFileIO->FindLegacyUpdater(name.c_str());
		ASSERT_NE(pUpdater, nullptr) << name;
		// Only "krt_v9" ends the chain. An earlier updater that claimed to be the latest would
		// mark the wrong end.
		EXPECT_EQ(pUpdater->IsLatestVersion(), v == 9) << name;
	}
	// "krt_v10" is what the last step produces, so nothing is left to update and the lookup gives
	// null.
	EXPECT_EQ(g_pDmxFileIO->FindLegacyUpdater("krt_v10"), nullptr);
}
