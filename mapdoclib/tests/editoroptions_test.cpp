// The editor options read from a settings object: defaults for whatever is missing or mistyped, the group tables and
// their fall-back to the root, the conversions, and the 2D colour scheme.
#include <mapdoclib/document/editoroptions.h>

#include <keyvalues3/keyvalues3.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
std::unique_ptr<CEditorOptions> Loaded(KeyValues3* settings)
{
	auto options = std::make_unique<CEditorOptions>();
	options->LoadOptions(settings);
	return options;
}

void ExpectColor(const Color& c, int r, int g, int b, int a = 255)
{
	EXPECT_EQ(c.r(), r);
	EXPECT_EQ(c.g(), g);
	EXPECT_EQ(c.b(), b);
	EXPECT_EQ(c.a(), a);
}
} // namespace

TEST(EditorOptions, ANullSettingsValueGivesEveryDefaultAndALightOnBlackScheme)
{
	KeyValues3 null;
	auto options = std::make_unique<CEditorOptions>();
	// Values a previous load left behind are overwritten too.
	options->m_nMaxCameras = 7;
	options->m_bWhiteOnBlack = false;
	options->m_ResolutionGate.Set("x");
	options->LoadOptions(&null);

	EXPECT_EQ(options->m_nMaxCameras, 100);
	EXPECT_EQ(options->m_nUndoLevels, 100);
	EXPECT_TRUE(options->m_bWhiteOnBlack);
	EXPECT_STREQ(options->m_ResolutionGate.Get(), "1280x720");
	EXPECT_STREQ(options->GetDefaultMaterialName(), "materials/dev/reflectivity_30.zmat");
	EXPECT_FLOAT_EQ(options->m_flSelectionOverlayAlpha, 0.18f);
	EXPECT_EQ(options->m_nBackPlane, 25000);
	EXPECT_EQ(options->m_nLightMapResolution, 4096);
	EXPECT_EQ(options->m_nBuildMapDialogPosX, -1);
	EXPECT_STREQ(options->m_DefaultStaticPropClass.Get(), "prop_static");
	EXPECT_TRUE(options->GetShowHelpers());
	EXPECT_FALSE(options->GetShowMeshTiles2D());
	EXPECT_TRUE(options->GetShowMeshTiles3D());
	EXPECT_TRUE(options->GetStaticOverlayFlagB());
	EXPECT_TRUE(options->GetMeshRenderDataFlag());
	// With the presets, the game-objects-only test follows the option.
	EXPECT_FALSE(options->ShowGameObjectsOnlyActive());

	const EditorColorScheme& active = options->GetActiveColorScheme();
	ExpectColor(active.m_Colors[EDITOR_COLOR_BACKGROUND], 0, 0, 0);
	ExpectColor(active.m_Colors[EDITOR_COLOR_GRID], 255, 255, 255);
	ExpectColor(active.m_Colors[EDITOR_COLOR_IRRAD_VOLUME_EXTRA], 0, 255, 0);
	EXPECT_TRUE(active.m_bScaleGrid);
	EXPECT_FALSE(active.m_bScaleGrid1024);
}

TEST(EditorOptions, GroupsReadTheirTablesOrTheRootWhenTheTableIsMissing)
{
	KeyValues3 settings;
	settings.SetToEmptyTable();
	KeyValues3* general = settings.SetMemberEmptyTable("General");
	general->SetMemberInt("Max Cameras", 12);
	general->SetMemberString("SolidEntity", "func_wall");
	general->SetMemberString("DefaultMaterialName", "materials/a.zmat");
	KeyValues3* views3d = settings.SetMemberEmptyTable("3D Views");
	views3d->SetMemberDouble("FOV", 75.0);
	views3d->SetMemberInt("GridIntensity", 60);
	// No "2D Views" table: its keys come from the root.
	settings.SetMemberInt("GridIntensity", 45);
	settings.SetMemberBool("Crosshairs", true);
	// A value of the wrong type gives the default.
	settings.SetMemberString("GridHighSpec", "many");

	auto options = Loaded(&settings);
	EXPECT_EQ(options->m_nMaxCameras, 12);
	EXPECT_STREQ(options->m_SolidEntity.Get(), "func_wall");
	EXPECT_STREQ(options->GetDefaultMaterialName(), "materials/a.zmat");
	EXPECT_FLOAT_EQ(options->m_flFOV, 75.0f);
	EXPECT_EQ(options->m_nGridIntensity3D, 60);
	EXPECT_EQ(options->m_nGridIntensity2D, 45);
	EXPECT_TRUE(options->m_bCrosshairs);
	EXPECT_EQ(options->m_nGridHighSpec, 8);
}

TEST(EditorOptions, FaceSelectionNeverFallsBackToTheRoot)
{
	KeyValues3 settings;
	settings.SetToEmptyTable();
	settings.SetMemberBool("ExpandOperations", false);
	settings.SetMemberBool("PaintOnlyFlat", false);
	auto options = Loaded(&settings);
	EXPECT_TRUE(options->m_bExpandOperations);
	// Other groups do take the root's keys.
	EXPECT_FALSE(options->m_bPaintOnlyFlat);

	settings.SetMemberEmptyTable("FaceSelection")->SetMemberBool("ExpandOperations", false);
	options = Loaded(&settings);
	EXPECT_FALSE(options->m_bExpandOperations);
}

TEST(EditorOptions, ExportAndSsaoConversions)
{
	struct Case_t
	{
		int m_nFormat;
		int m_nExpectedFormat;
		int m_nUnit;
		int m_nExpectedUnit;
	};
	const Case_t cases[] = {{7, 2, 5, 1}, {-3, 0, 0, 0}, {1, 1, -2, 0}, {2, 2, 1, 1}};
	for (const Case_t& c : cases)
	{
		KeyValues3 settings;
		settings.SetToEmptyTable();
		KeyValues3* exportTable = settings.SetMemberEmptyTable("Export");
		exportTable->SetMemberInt("ExportDefaultFormat", c.m_nFormat);
		exportTable->SetMemberInt("ExportFbxUnit", c.m_nUnit);
		exportTable->SetMemberInt("ExportEncoding", c.m_nUnit);
		auto options = Loaded(&settings);
		EXPECT_EQ(options->m_nExportDefaultFormat, c.m_nExpectedFormat) << c.m_nFormat;
		EXPECT_EQ(options->m_nExportFbxUnit, c.m_nExpectedUnit) << c.m_nUnit;
		EXPECT_EQ(options->m_nExportEncoding, c.m_nExpectedUnit) << c.m_nUnit;
	}

	KeyValues3 settings;
	settings.SetToEmptyTable();
	KeyValues3* views = settings.SetMemberEmptyTable("3D Views");
	views->SetMemberInt("ToolsVisSSAOPowerScale", 0);
	views->SetMemberDouble("ToolsVisSSAORadiusScale", 0.5);
	auto options = Loaded(&settings);
	EXPECT_EQ(options->m_flSSAOPowerScale, 0.0f);
	EXPECT_EQ(options->m_flSSAORadiusScale, 1.0f);
	views->RemoveMemberByName("ToolsVisSSAOPowerScale");
	options = Loaded(&settings);
	EXPECT_EQ(options->m_flSSAOPowerScale, 1.0f);
}

TEST(EditorOptions, KeptTablesAreDeepCopiesAndAutoVisGroupNeedsAPositiveVersion)
{
	KeyValues3 settings;
	settings.SetToEmptyTable();
	settings.SetMemberEmptyTable("Tools")->SetMemberEmptyTable("DisplacementBrushSettings")->SetMemberInt("radius", 9);
	KeyValues3* autoVis = settings.SetMemberEmptyTable("AutoVisGroup");
	autoVis->SetMemberInt("version", 1);
	autoVis->SetMemberString("groups", "first");

	auto options = std::make_unique<CEditorOptions>();
	options->LoadOptions(&settings);
	ASSERT_NE(options->GetDisplacementBrushSettings(), nullptr);
	EXPECT_EQ(const_cast<KeyValues3*>(options->GetDisplacementBrushSettings())->GetMemberInt("radius"), 9);
	ASSERT_NE(options->GetAutoVisGroupSettings(), nullptr);
	EXPECT_STREQ(const_cast<KeyValues3*>(options->GetAutoVisGroupSettings())->GetMemberString("groups"), "first");

	// The copy does not follow the source.
	autoVis->SetMemberString("groups", "changed");
	EXPECT_STREQ(const_cast<KeyValues3*>(options->GetAutoVisGroupSettings())->GetMemberString("groups"), "first");

	// Without a version, or with version 0, the kept copy stays.
	for (int version : {-1, 0})
	{
		if (version < 0)
			autoVis->RemoveMemberByName("version");
		else
			autoVis->SetMemberInt("version", version);
		options->LoadOptions(&settings);
		EXPECT_STREQ(const_cast<KeyValues3*>(options->GetAutoVisGroupSettings())->GetMemberString("groups"), "first");
	}
}

TEST(EditorOptions, ColourSchemeFollowsWhiteOnBlackAndTheCustomTable)
{
	KeyValues3 settings;
	settings.SetToEmptyTable();
	settings.SetMemberEmptyTable("2D Views")->SetMemberBool("WhiteOnBlack", false);
	auto options = Loaded(&settings);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_BACKGROUND], 255, 255, 255);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_GRID], 50, 50, 50);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_TOOL_DRAG], 0, 0, 255);

	KeyValues3* custom = settings.SetMemberEmptyTable("Custom2DColors");
	custom->SetMemberUInt("Grid", 255);
	custom->SetMemberBool("UseCustom", false);
	custom->SetMemberString("Entity", "1 2 3 4");
	options = Loaded(&settings);
	ExpectColor(options->GetCustomColorScheme().m_Colors[EDITOR_COLOR_GRID], 255, 0, 0);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_GRID], 50, 50, 50);

	custom->SetMemberBool("UseCustom", true);
	options = Loaded(&settings);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_GRID], 255, 0, 0);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_ENTITY], 1, 2, 3, 4);
	// Colours the table does not name keep their defaults.
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_BACKGROUND], 255, 255, 255);
	EXPECT_TRUE(options->GetActiveColorScheme().m_bUseCustom);

	// The key of colour 35 fills the keyless last colour as well.
	custom->SetMemberUInt("IrradVolumeVoxels", 0x030201);
	options = Loaded(&settings);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_IRRAD_VOLUME_VOXELS], 1, 2, 3);
	ExpectColor(options->GetActiveColorScheme().m_Colors[EDITOR_COLOR_IRRAD_VOLUME_EXTRA], 1, 2, 3);
}

TEST(EditorOptions, ReadColorKinds)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	table.SetMemberUInt("packed", 0x00332211);
	table.SetMemberPointer("pointer", &table);
	table.SetMemberString("text", "10 20 30 40");
	const int32 rgb[3] = {7, 8, 9};
	table.FindOrCreateMember("array")->SetIntArray(3, rgb);

	ExpectColor(CEditorOptions::ReadColor(&table, "missing", Color(1, 2, 3, 4)), 1, 2, 3, 4);
	ExpectColor(CEditorOptions::ReadColor(&table, "packed", 0u), 0x11, 0x22, 0x33);
	ExpectColor(CEditorOptions::ReadColor(&table, "pointer", 0xffffffu), 0, 0, 0);
	ExpectColor(CEditorOptions::ReadColor(&table, "text", 0u), 10, 20, 30, 40);
	ExpectColor(CEditorOptions::ReadColor(&table, "array", 0u), 7, 8, 9);

	ExpectColor(CEditorOptions::MakeOpaqueColorFromRGB(0x0a0b0c), 0x0c, 0x0b, 0x0a);
	ExpectColor(CEditorOptions::MakeColorFromRGBAndAlpha(0x0a0b0c, 0.5f), 0x0c, 0x0b, 0x0a, 128);
}

TEST(EditorOptions, AnAlphaOutsideZeroToOneSaturatesAndOneThatIsNoNumberIsClear)
{
	const float inf = std::numeric_limits<float>::infinity();
	const struct
	{
		float m_flAlpha;
		int m_nExpected;
	} rows[] = {
		{0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {-1.0f, 0}, {2.0f, 255},
		// Past the range of the rounding's integer: still the nearest end, not whatever the rounding makes of it.
		{1.0e20f, 255}, {-1.0e20f, 0}, {inf, 255}, {-inf, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
	};
	for (const auto& row : rows)
	{
		SCOPED_TRACE(row.m_flAlpha);
		ExpectColor(CEditorOptions::MakeColorFromRGBAndAlpha(0x0a0b0c, row.m_flAlpha), 0x0c, 0x0b, 0x0a, row.m_nExpected);
	}
}
