// Post-processing parameter records: defaults, the working tone-mapping sets and the member-by-member KeyValues3
// form with its conversions and reports.
#include <zmftozmap/colorcorrectionlayers.h>
#include <zmftozmap/postprocessparams.h>

#include "zmffixtureapplication.h"

#include <appframework/interfaces.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// A text that does not parse fails the calling test through EXPECT_TRUE but does not stop it, so
// the caller still gets a value and goes on.
KeyValues3 PostProcessRecordParse(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << error.Get();
	return value;
}

// The value becomes the context's root, the record reads itself from it, and the reports gathered
// on the way come back as one string. An empty string therefore means a load with nothing to
// report. The cast is needed because PushValue takes a non-const pointer.
template <class T>
std::string PostProcessRecordLoad(T& record, const KeyValues3& value)
{
	CKV3TransferLoadContext context;
	context.PushValue(const_cast<KeyValues3*>(&value));
	record.Load(&context, g_KV3ClassDefaultsMarker);
	context.PopValue();
	return context.GetErrorText().Get();
}

// The table must be prepared as a plain class table before it is pushed and the record writes into
// it. The finished table also serves the tests as a way to compare whole records: two records
// count as equal when their saved tables are.
template <class T>
KeyValues3 PostProcessRecordSave(const T& record)
{
	KeyValues3 table;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&table, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&table);
	record.Save(&context);
	context.PopValue();
	EXPECT_TRUE(context.IsOk()) << context.GetErrorText().Get();
	return table;
}

size_t PostProcessRecordCount(const std::string& text, const std::string& what)
{
	size_t count = 0;
	// The search resumes one character after the last hit, not after its end, so overlapping hits
	// count too: "aa" is found twice in "aaa".
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		++count;
	return count;
}
} // namespace

TEST(PostProcessRecords, EmptyOrNullDataLoadsTheClassDefaults)
{
	// The tone-mapping record's class defaults are its constructed zeros, not the working defaults.
	PostProcessingTonemapParameters_t tonemap;
	// Starts from the working defaults, whose white point is not zero, so the zero checked below
	// can only come from the load.
	InitDefaultTonemapParameters(tonemap);
	EXPECT_EQ(PostProcessRecordLoad(tonemap, PostProcessRecordParse("{}")), "");
	// Comparing the saved forms covers all 15 members at once, while the white point check pins
	// one of them to its actual number.
	EXPECT_TRUE(PostProcessRecordSave(tonemap).IsEqual(PostProcessRecordSave(PostProcessingTonemapParameters_t())));
	EXPECT_FLOAT_EQ(tonemap.m_flWhitePoint, 0.0f);

	for (const char* text : {"{}", "null"})
	{
		SCOPED_TRACE(text);
		PostProcessingBloomParameters_t bloom;
		// Two members are moved off their defaults first. A load that merely left missing members
		// alone would keep 9 and the black tint, and the checks below would fail.
		bloom.m_flBloomStrength = 9.0f;
		bloom.m_vBlurTint[2] = Vector(0, 0, 0);
		EXPECT_EQ(PostProcessRecordLoad(bloom, PostProcessRecordParse(text)), "");
		EXPECT_TRUE(PostProcessRecordSave(bloom).IsEqual(PostProcessRecordSave(PostProcessingBloomParameters_t())));
		EXPECT_FLOAT_EQ(bloom.m_flBloomStrength, 2.0f);
		EXPECT_EQ(bloom.m_vBlurTint[2], Vector(1, 1, 1));
	}
}

TEST(PostProcessRecords, SavedFormNamesEveryMemberInOrderWithPlainArrays)
{
	const KeyValues3 bloom = PostProcessRecordSave(PostProcessingBloomParameters_t());
	// The count is asserted, not just expected, because the member reads by index below rely on
	// it.
	ASSERT_EQ(bloom.GetMemberCount(), 16);
	EXPECT_STREQ(bloom.GetMemberNameText(0), "m_blendMode");
	EXPECT_STREQ(bloom.GetMember(0)->GetString(), "BLOOM_BLEND_ADD");
	EXPECT_STREQ(bloom.GetMemberNameText(14), "m_flBlurWeight");
	EXPECT_STREQ(bloom.GetMemberNameText(15), "m_vBlurTint");
	KeyValues3* tints = bloom.GetMember(15);
	ASSERT_EQ(tints->GetArrayElementCount(), 5);
	EXPECT_EQ(tints->GetArrayElement(4)->GetArrayElementCount(), 3);
	EXPECT_EQ(tints->GetSubType(), KV3_SUBTYPE_ARRAY);
	EXPECT_EQ(bloom.GetMember(1)->GetSubType(), KV3_SUBTYPE_FLOAT32);

	const KeyValues3 vignette = PostProcessRecordSave(PostProcessingVignetteParameters_t());
	ASSERT_EQ(vignette.GetMemberCount(), 6);
	EXPECT_STREQ(vignette.GetMemberNameText(1), "m_vCenter");
	EXPECT_EQ(vignette.GetMember(1)->GetArrayElementCount(), 2);
	// 0.75 has an exact binary form, so the stored double can be compared for equality without a
	// tolerance.
	EXPECT_EQ(PostProcessRecordSave(PostProcessingFogScatteringParameters_t()).GetMember(0)->GetDouble(), 0.75f);
	EXPECT_EQ(PostProcessRecordSave(PostProcessingLocalContrastParameters_t()).GetMemberCount(), 5);
	EXPECT_EQ(PostProcessRecordSave(PostProcessingTonemapParameters_t()).GetMemberCount(), 15);
}

TEST(PostProcessRecords, BlendModeReadsNamesExactlyAndNumbersWithCasts)
{
	struct Case_t
	{
		const char* m_pszValue;
		int32 m_nMode;
		const char* m_pszReport; // empty: nothing reported
	};
	// Names must match in case: the lower-case one is not recognised, leaves mode 0 and is quoted
	// in the report. Numbers are cast instead: 2.5 is cut to 2 with a report, while 7 is kept
	// silently although no enumerator has it.
	const Case_t cases[] = {
		{"\"BLOOM_BLEND_SCREEN\"", 1, ""},
		{"2", 2, ""},
		{"2.5", 2, "loses value information"},
		{"\"bloom_blend_screen\"", 0, "bloom_blend_screen"},
		{"7", 7, ""},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszValue);
		PostProcessingBloomParameters_t bloom;
		const std::string text = std::string("{ m_blendMode = ") + c.m_pszValue + " }";
		const std::string report = PostProcessRecordLoad(bloom, PostProcessRecordParse(text.c_str()));
		EXPECT_EQ(bloom.m_blendMode, c.m_nMode);
		if (*c.m_pszReport)
			EXPECT_NE(report.find(c.m_pszReport), std::string::npos) << report;
		else
			EXPECT_EQ(report, "");
	}
	// A value no enumerator has is written as its number and read back as it.
	PostProcessingBloomParameters_t seven;
	// With no name to write for 7, the save falls back to an integer, which the numeric path of
	// the load accepts.
	seven.m_blendMode = BloomBlendMode_t(7);
	const KeyValues3 saved = PostProcessRecordSave(seven);
	EXPECT_EQ(saved.GetMember(0)->GetType(), KV3_TYPE_INT);
	PostProcessingBloomParameters_t back;
	PostProcessRecordLoad(back, saved);
	EXPECT_EQ(back.m_blendMode, 7);
}

TEST(PostProcessRecords, BlurTintsReadFiveTriplesPaddingWithZeros)
{
	// Giving the array replaces it as a whole. Elements 2 to 4 become zero vectors and do not keep
	// the default tint of (1, 1, 1).
	PostProcessingBloomParameters_t two;
	PostProcessRecordLoad(two, PostProcessRecordParse("{ m_vBlurTint = [ [1, 2, 3], [4, 5, 6] ] }"));
	EXPECT_EQ(two.m_vBlurTint[0], Vector(1, 2, 3));
	EXPECT_EQ(two.m_vBlurTint[1], Vector(4, 5, 6));
	for (int i = 2; i < 5; ++i)
		EXPECT_EQ(two.m_vBlurTint[i], Vector(0, 0, 0)) << i;

	// Surplus triples are dropped: of seven, the fifth is the last one stored.
	PostProcessingBloomParameters_t seven;
	PostProcessRecordLoad(seven,
		PostProcessRecordParse("{ m_vBlurTint = [ [1,1,1], [2,2,2], [3,3,3], [4,4,4], [5,5,5], [6,6,6], [7,7,7] ] }"));
	EXPECT_EQ(seven.m_vBlurTint[4], Vector(5, 5, 5));
}

TEST(PostProcessRecords, DataThatIsNoTableIsReportedOncePerMemberAndYieldsDefaults)
{
	// Each member looks itself up in the class data on its own, so one wrong value yields as many
	// reports as the record has members: 15 here and 6 for the vignette. Members set beforehand
	// still go back to their class defaults, so 3 becomes 0.
	PostProcessingTonemapParameters_t tonemap;
	tonemap.m_flWhitePoint = 3.0f;
	const std::string report = PostProcessRecordLoad(tonemap, PostProcessRecordParse("\"text\""));
	EXPECT_EQ(PostProcessRecordCount(report, "Class data is a 'string', not a table"), 15u) << report;
	EXPECT_FLOAT_EQ(tonemap.m_flWhitePoint, 0.0f);

	PostProcessingVignetteParameters_t vignette;
	const std::string vignetteReport = PostProcessRecordLoad(vignette, PostProcessRecordParse("5"));
	EXPECT_EQ(PostProcessRecordCount(vignetteReport, "Class data is a 'int', not a table"), 6u) << vignetteReport;
	EXPECT_FLOAT_EQ(vignette.m_flRadius, 0.5f);
}

TEST(PostProcessRecords, RecordsRoundTripTheirValues)
{
	// Three members get values away from their defaults, so a member lost on the way would come
	// back as its default and show up as a difference.
	PostProcessingVignetteParameters_t vignette;
	vignette.m_vCenter = Vector2D(0.25f, -0.5f);
	vignette.m_vColorTint = Vector(0.1f, 0.2f, 0.3f);
	vignette.m_flFeather = 0.75f;
	PostProcessingVignetteParameters_t vignetteBack;
	EXPECT_EQ(PostProcessRecordLoad(vignetteBack, PostProcessRecordSave(vignette)), "");
	EXPECT_EQ(vignetteBack.m_vCenter, vignette.m_vCenter);
	EXPECT_EQ(vignetteBack.m_vColorTint, vignette.m_vColorTint);
	EXPECT_FLOAT_EQ(vignetteBack.m_flFeather, 0.75f);

	PostProcessingFogScatteringParameters_t fog;
	// The radius is left alone, to show that a changed member does not disturb its neighbour.
	fog.m_fScale = 4.0f;
	PostProcessingFogScatteringParameters_t fogBack;
	PostProcessRecordLoad(fogBack, PostProcessRecordSave(fog));
	EXPECT_FLOAT_EQ(fogBack.m_fScale, 4.0f);
	EXPECT_FLOAT_EQ(fogBack.m_fRadius, 0.75f);
}

TEST(PostProcessRecords, ResourceSavesItsFlagsNestedTablesAndBlob)
{
	const KeyValues3 saved = PostProcessRecordSave(PostProcessingResource_t());
	ASSERT_EQ(saved.GetMemberCount(), 13);
	// This spelling is the key in the stored data, so it has to match letter by letter.
	EXPECT_STREQ(saved.GetMemberNameText(7), "m_localConstrastParams");
	KeyValues3& table = const_cast<KeyValues3&>(saved);
	EXPECT_TRUE(table.GetMemberBool("m_bHasColorCorrection"));
	EXPECT_FALSE(table.GetMemberBool("m_bHasBloomParams"));
	EXPECT_EQ(table.GetMemberInt("m_nColorCorrectionVolumeDim"), 0);
	KeyValues3* blob = table.FindMemberNoHint("m_colorCorrectionVolumeData");
	ASSERT_NE(blob, nullptr);
	EXPECT_EQ(blob->GetType(), KV3_TYPE_BINARY_BLOB);
	EXPECT_EQ(blob->GetBinaryBlobSize(), 0u);
	KeyValues3* bloom = table.FindMemberNoHint("m_bloomParams");
	ASSERT_TRUE(bloom && bloom->IsTable());
	// The nested record is a plain table without a class name, and equals the table the record
	// gives when saved alone.
	EXPECT_EQ(bloom->FindMemberNoHint("_class"), nullptr);
	EXPECT_TRUE(bloom->IsEqual(PostProcessRecordSave(PostProcessingBloomParameters_t())));

	PostProcessingResource_t filled;
	const uint8 bytes[20] = {1, 2, 3};
	filled.m_colorCorrectionVolumeData.Set(bytes, 20);
	KeyValues3 out;
	// The context is built here and not through PostProcessRecordSave because its byte count has
	// to be read after the save: 20 bytes go up to the next multiple of 16, which is 32.
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&out, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&out);
	filled.Save(&context);
	EXPECT_EQ(out.FindMemberNoHint("m_colorCorrectionVolumeData")->GetBinaryBlobSize(), 20u);
	EXPECT_EQ(context.m_nSavedBytes, 32u); // the blob rounded up to 16
}

TEST(PostProcessRecords, WorkingTonemapDefaultsFollowTheGameConfiguration)
{
	struct Case_t
	{
		const char* m_pszGameInfo;
		float m_flWhitePoint;
		float m_flToeStrength;
	};
	// Only the setting 1 selects the linear set, with white point 1.5 and toe strength 1.0. The
	// value 0, a missing setting and a missing application all end at 4.0 and 0.2.
	const Case_t cases[] = {
		{"GameInfo { Engine2 { RenderingPipeline { Tonemapping_DefaultFilmicLinear 1 } } }", 1.5f, 1.0f},
		{"GameInfo { Engine2 { RenderingPipeline { Tonemapping_DefaultFilmicLinear 0 } } }", 4.0f, 0.2f},
		{"GameInfo { Engine2 { } }", 4.0f, 0.2f},
		{nullptr, 4.0f, 0.2f},
	};
	// g_pApplication is global state shared with other tests, so its old value is kept and put
	// back in each round.
	IApplication* before = g_pApplication;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszGameInfo ? c.m_pszGameInfo : "no application");
		KeyValues* gameInfo = nullptr;
		if (c.m_pszGameInfo)
		{
			gameInfo = new KeyValues("GameInfo");
			ASSERT_TRUE(gameInfo->LoadFromBuffer("gameinfo.gi", c.m_pszGameInfo));
		}
		CZmfFixtureApplication application(gameInfo, "newmod");
		// The fixture object exists in every round, but the last case leaves the global null to
		// stand for running without an application.
		g_pApplication = gameInfo ? &application : nullptr;
		PostProcessingTonemapParameters_t params;
		InitDefaultTonemapParameters(params);
		// The layer has to be constructed while the global still points to the fixture, since its
		// parameters are filled from the game configuration at that moment.
		CToneMappingLayer layer;
		// The global is restored before the game info is deleted and before any check, so nothing
		// can reach the fixture or its freed data through it afterwards.
		g_pApplication = before;
		if (gameInfo)
			gameInfo->deleteThis();
		EXPECT_FLOAT_EQ(params.m_flWhitePoint, c.m_flWhitePoint);
		EXPECT_FLOAT_EQ(params.m_flToeStrength, c.m_flToeStrength);
		EXPECT_FLOAT_EQ(params.m_flMaxHighlightLum, 8.0f);
		EXPECT_FLOAT_EQ(layer.m_params.m_flWhitePoint, c.m_flWhitePoint);
	}
}
