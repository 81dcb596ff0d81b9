// Stored form of the post-processing data, its layers and masks: what a save writes, what a load makes of stored
// tables (including the ones it refuses), and the round trip of every kind.
#include <zmftozmap/postprocessdata.h>

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <logtestsupport/logcapture.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// As a failed parse does not end the test, the caller then goes on with whatever value was left.
KeyValues3 PostProcessStoreParse(const std::string& text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text.c_str())) << error.Get();
	return value;
}

// Saves the whole data into a fresh root and fails the calling test with the save's own error text
// if it is refused.
KeyValues3 PostProcessStoreSave(const CPostProcessData& data)
{
	KeyValues3 root;
	CUtlString error;
	EXPECT_TRUE(SavePostProcessDataToKV3(data, &root, &error)) << error.Get();
	return root;
}

// A layer class whose flags allow creation but of which no object can be made: aligned beyond what plain
// allocation honours, or with operations that run out of memory. Registered once; the description keeps the name.
const SchemaClassBinding* RegisterUnmakeableLayer(const char* name, bool overAligned)
{
	// Stands in for a class's allocation operation and answers null to any request, as an
	// allocation without memory would.
	struct NoMemory_t
	{
		static void* Operation(int32, void*, void*) { return nullptr; }
	};
	// A class already declared under this name is returned as it is, so repeated runs in one
	// process do not register it twice.
	if (const SchemaClassBinding* known = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name))
		return known;
	const SchemaClassBinding* base = CColorCorrectionLayer::Schema_StaticBinding();
	// The two variants fail for different reasons. The over-aligned one borrows the working
	// allocation function of the brightness layer, so only its alignment of 64 can prevent
	// creation. The other keeps the base's alignment and gets the operation that returns null.
	CSchemaClassBuilder builder(name, base->m_nSize, overAligned ? 64 : base->m_nAlignment,
		overAligned ? CBrightnessContrastColorCorrectionLayer::Schema_StaticBinding()->m_pfnAlloc
					: &NoMemory_t::Operation,
		false);
	// Deriving from the layer base makes the class a proper layer kind, so it is not refused
	// merely for being unrelated, as CLayerMask would be.
	builder.AddBase(0, base);
	return builder.Finish();
}

// Loads a layer table through a data holding it alone; the layer (or null) and the reports.
std::unique_ptr<CPostProcessData> PostProcessStoreLoad(const KeyValues3& root, std::string* report)
{
	// The data is returned even when the load reported something, because many tests look at what
	// was kept after a refusal. Callers hold on to it for as long as they use pointers from
	// m_layers.
	auto data = std::make_unique<CPostProcessData>();
	CUtlString error;
	const bool loaded = LoadPostProcessDataFromKV3(root, data.get(), &error);
	EXPECT_EQ(loaded, error.IsEmpty()) << error.Get(); // false exactly when something was reported
	// The report is optional. A caller passing null still gets the check above that the result and
	// the error text agree.
	if (report)
		*report = error.Get();
	return data;
}

std::string PostProcessStoreText(const KeyValues3& value)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &text)) << error.Get();
	return text.Get();
}

// One layer of every kind with settings away from its defaults.
std::vector<CColorCorrectionLayer*> PostProcessStoreEveryKind()
{
	// The order of the returned layers matters: the test on member order pairs them by index with
	// its own list, and expects the lookup layer at 3, the curves at 7 and the masked fog layer
	// last. A new kind has to be added at the same place in both.
	auto* levels = new CLevelsColorCorrectionLayer;
	levels->m_nInputBlackPointG = 12;
	levels->m_flGammaRGB = 1.25f;
	auto* vibrance = new CVibranceColorCorrectionLayer;
	vibrance->m_nVibrance = -30;
	auto* brightness = new CBrightnessContrastColorCorrectionLayer;
	brightness->m_nContrast = 45;
	auto* lookup = new CColorLookupColorCorrectionLayer;
	// Dimension 2 needs 2 * 2 * 2 colours of 3 numbers, which makes 24. Red runs fastest: entry 1
	// is (1, 0, 0), entry 2 is (0, 1, 0) and entry 4 is (0, 0, 1), so each colour maps to itself.
	const float identity[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
	lookup->SetLookupTable(identity, 2);
	lookup->m_fileName = "materials/correction/town.raw";
	auto* balance = new CColorBalanceColorCorrectionLayer;
	balance->m_nBlueYellowBalH = -20;
	balance->m_bPreserveLuminosity = false;
	auto* tint = new CColorTintColorCorrectionLayer;
	tint->m_nTintColorB = 200;
	auto* hue = new CHueSaturationColorCorrectionLayer;
	hue->m_nBrightnessMagenta = 7;
	auto* curves = new CCurvesColorCorrectionLayer;
	// The new point goes between the two default end points. Its x of 100 keeps the x values
	// rising, which a load insists on.
	curves->m_curvePointsB.InsertBefore(1, Vector2D(100.0f, 150.0f));
	// The second derivatives are derived from the points, so they have to be recomputed after a
	// point is inserted.
	curves->UpdateCurveSplines();
	auto* tonemap = new CToneMappingLayer;
	tonemap->m_params.m_flExposureBias = 0.5f;
	auto* bloom = new CBloomLayer;
	bloom->m_params.m_blendMode = BLOOM_BLEND_BLUR;
	bloom->m_params.m_vBlurTint[3] = Vector(0.5f, 0.25f, 1.0f);
	auto* vignette = new CVignetteLayer;
	vignette->m_params.m_vCenter = Vector2D(0.1f, 0.2f);
	auto* contrast = new CLocalContrastLayer;
	contrast->m_params.m_flLocalContrastVignetteBlur = 3.0f;
	auto* fog = new CFogScatteringLayer;
	fog->m_params.m_fGradientScale = 0.25f;
	// An empty name is a value of its own: it must come back empty and not as the default name.
	fog->m_name = "";
	fog->m_bVisible = false;
	fog->m_nOpacityPercent = 35;
	// Fog is the one layer given a mask, so both the null and the filled form of the pointer are
	// stored. The mask's centre stays at its default to be checked later.
	fog->m_pLayerMask = new CLayerMask;
	fog->m_pLayerMask->m_nLumMaskWidth = 30;
	fog->m_pLayerMask->m_bInverted = true;
	return {levels, vibrance, brightness, lookup, balance, tint, hue, curves, tonemap, bloom, vignette, contrast, fog};
}
} // namespace

TEST(PostProcessStore, DefaultBloomLayerIsStoredWithItsClassBaseMembersAndParameters)
{
	CPostProcessData data;
	data.m_layers.AddToTail(new CBloomLayer);
	KeyValues3 root = PostProcessStoreSave(data);
	EXPECT_STREQ(root.GetMemberString("_class"), "CPostProcessData");
	KeyValues3* layers = root.FindMemberNoHint("m_layers");
	ASSERT_TRUE(layers && layers->IsArray());
	ASSERT_EQ(layers->GetArrayElementCount(), 1);
	KeyValues3* layer = layers->GetArrayElement(0);
	// The class name leads, the members of the base follow, and the kind's own parameters close
	// the table.
	const char* order[] = {"_class", "m_name", "m_nOpacityPercent", "m_bVisible", "m_pLayerMask", "m_params"};
	ASSERT_EQ(layer->GetMemberCount(), 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_STREQ(layer->GetMemberNameText(i), order[i]);
	EXPECT_STREQ(layer->GetMemberString("_class"), "CBloomLayer");
	EXPECT_STREQ(layer->GetMemberString("m_name"), "Bloom 1");
	EXPECT_EQ(layer->GetMemberInt("m_nOpacityPercent"), 100);
	EXPECT_EQ(layer->FindMemberNoHint("m_nOpacityPercent")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_TRUE(layer->GetMemberBool("m_bVisible"));
	// A missing mask is written as an explicit null; the member is not left out.
	EXPECT_TRUE(layer->FindMemberNoHint("m_pLayerMask")->IsNull());
	KeyValues3* params = layer->FindMemberNoHint("m_params");
	ASSERT_TRUE(params->IsTable());
	// Layers and masks are held by pointer and carry a class name that tells the load what to
	// create. The parameters are a direct member of a known type, so their table needs none.
	EXPECT_EQ(params->FindMemberNoHint("_class"), nullptr);
	EXPECT_DOUBLE_EQ(params->GetMemberDouble("m_flBloomStrength"), 2.0);
	EXPECT_STREQ(params->GetMemberString("m_blendMode"), "BLOOM_BLEND_ADD");
}

// Every kind's table holds _class, the base members and then its own members, in their declared order and each with
// its stored type: a table read back by name would not notice members written in another order or type.
TEST(PostProcessStore, EveryKindWritesItsMembersInOrderWithTheirTypes)
{
	// i int32, b bool, f float32, s string, n null, t plain table, a array (of numbers or of two-number arrays).
	struct Kind_t
	{
		const char* m_pClass;
		const char* m_pOwn; // the kind's own members after the base, "name:type" separated by blanks
	};
	// Entry k describes the layer at index k of PostProcessStoreEveryKind, so both lists must keep
	// the same order and length.
	const Kind_t kinds[] = {
	    {"CLevelsColorCorrectionLayer",
	        "m_nInputBlackPointRGB:i m_nInputBlackPointR:i m_nInputBlackPointG:i m_nInputBlackPointB:i "
	        "m_nInputWhitePointRGB:i m_nInputWhitePointR:i m_nInputWhitePointG:i m_nInputWhitePointB:i "
	        "m_nOutputBlackPointRGB:i m_nOutputBlackPointR:i m_nOutputBlackPointG:i m_nOutputBlackPointB:i "
	        "m_nOutputWhitePointRGB:i m_nOutputWhitePointR:i m_nOutputWhitePointG:i m_nOutputWhitePointB:i "
	        "m_flGammaRGB:f m_flGammaR:f m_flGammaG:f m_flGammaB:f"},
	    {"CVibranceColorCorrectionLayer", "m_nVibrance:i m_nSaturation:i"},
	    {"CBrightnessContrastColorCorrectionLayer", "m_nBrightness:i m_nContrast:i"},
	    {"CColorLookupColorCorrectionLayer", "m_fileName:s m_lut:a m_nDim:i"},
	    {"CColorBalanceColorCorrectionLayer",
	        "m_nRedCyanBalS:i m_nRedCyanBalM:i m_nRedCyanBalH:i m_nGreenMagentaBalS:i m_nGreenMagentaBalM:i "
	        "m_nGreenMagentaBalH:i m_nBlueYellowBalS:i m_nBlueYellowBalM:i m_nBlueYellowBalH:i m_bPreserveLuminosity:b"},
	    {"CColorTintColorCorrectionLayer",
	        "m_nTintColorR:i m_nTintColorG:i m_nTintColorB:i m_nStrength:i m_bPreserveLuminosity:b"},
	    {"CHueSaturationColorCorrectionLayer",
	        "m_nHueMaster:i m_nHueRed:i m_nHueYellow:i m_nHueGreen:i m_nHueCyan:i m_nHueBlue:i m_nHueMagenta:i "
	        "m_nSaturationMaster:i m_nSaturationRed:i m_nSaturationYellow:i m_nSaturationGreen:i m_nSaturationCyan:i "
	        "m_nSaturationBlue:i m_nSaturationMagenta:i m_nBrightnessMaster:i m_nBrightnessRed:i m_nBrightnessYellow:i "
	        "m_nBrightnessGreen:i m_nBrightnessCyan:i m_nBrightnessBlue:i m_nBrightnessMagenta:i"},
	    {"CCurvesColorCorrectionLayer", "m_curvePointsRGB:a m_curvePointsR:a m_curvePointsG:a m_curvePointsB:a"},
	    {"CToneMappingLayer", "m_params:t"},
	    {"CBloomLayer", "m_params:t"},
	    {"CVignetteLayer", "m_params:t"},
	    {"CLocalContrastLayer", "m_params:t"},
	    {"CFogScatteringLayer", "m_params:t"},
	};
	// Numbers get a letter only when their subtype fits too: an integer stored with a subtype
	// other than int32 gives '?', which no expected text contains. Generic and typed arrays share
	// one letter, since either may hold a list of numbers.
	auto typeOf = [](KeyValues3* value) -> char {
		if (value->IsNull())
			return 'n';
		if (value->IsTable())
			return 't';
		if (value->IsArray() || value->IsTypedArray())
			return 'a';
		if (value->GetType() == KV3_TYPE_BOOL)
			return 'b';
		if (value->GetType() == KV3_TYPE_STRING)
			return 's';
		if (value->GetType() == KV3_TYPE_INT && value->GetSubType() == KV3_SUBTYPE_INT32)
			return 'i';
		if (value->GetType() == KV3_TYPE_DOUBLE && value->GetSubType() == KV3_SUBTYPE_FLOAT32)
			return 'f';
		return '?';
	};
	CPostProcessData data;
	for (CColorCorrectionLayer* layer : PostProcessStoreEveryKind())
		data.m_layers.AddToTail(layer);
	KeyValues3 root = PostProcessStoreSave(data);
	KeyValues3* layers = root.FindMemberNoHint("m_layers");
	ASSERT_TRUE(layers && layers->IsArray());
	// Stops the test when the two lists differ in length, as the loop below reads the layers by
	// index.
	ASSERT_EQ(layers->GetArrayElementCount(), int(std::size(kinds)));
	for (int k = 0; k < int(std::size(kinds)); ++k)
	{
		SCOPED_TRACE(kinds[k].m_pClass);
		KeyValues3* layer = layers->GetArrayElement(k);
		ASSERT_TRUE(layer->IsTable());
		std::string expected = "_class:s m_name:s m_nOpacityPercent:i m_bVisible:b m_pLayerMask:";
		expected += k == int(std::size(kinds)) - 1 ? "t " : "n "; // the last kind carries a mask
		expected += kinds[k].m_pOwn;
		std::string written;
		// Joining all members into one text lets a single comparison catch a missing, extra,
		// renamed, reordered or retyped member, and a failure prints both lists in full.
		for (int m = 0; m < layer->GetMemberCount(); ++m)
		{
			if (m)
				written += ' ';
			written += std::string(layer->GetMemberNameText(m)) + ':' + typeOf(layer->GetMember(m));
		}
		EXPECT_EQ(written, expected);
		EXPECT_STREQ(layer->GetMemberString("_class"), kinds[k].m_pClass);
	}
	// The mask: its class first, then its members.
	KeyValues3* mask = layers->GetArrayElement(int(std::size(kinds)) - 1)->FindMemberNoHint("m_pLayerMask");
	std::string written;
	for (int m = 0; m < mask->GetMemberCount(); ++m)
		written += std::string(m ? " " : "") + mask->GetMemberNameText(m) + ':' + typeOf(mask->GetMember(m));
	EXPECT_EQ(written, "_class:s m_nLumMaskCenter:i m_nLumMaskWidth:i m_nLumMaskShape:i m_bInverted:b");
	EXPECT_STREQ(mask->GetMemberString("_class"), "CLayerMask");
	// A curve point is an array of two float32 numbers; a lookup value a float32 number.
	KeyValues3* curve = layers->GetArrayElement(7)->FindMemberNoHint("m_curvePointsB");
	// Two default end points and the one inserted at index 1 make three. The middle one is (100,
	// 150), hence the 150 read from its second element below.
	ASSERT_EQ(curve->GetArrayElementCount(), 3);
	KeyValues3* point = curve->GetArrayElement(1);
	ASSERT_TRUE(point->IsArray() || point->IsTypedArray());
	ASSERT_EQ(point->GetArrayElementCount(), 2);
	EXPECT_EQ(typeOf(point->GetArrayElement(0)), 'f');
	EXPECT_DOUBLE_EQ(point->GetArrayElement(1)->GetDouble(), 150.0);
	KeyValues3* lut = layers->GetArrayElement(3)->FindMemberNoHint("m_lut");
	// Three numbers for each of the 2 * 2 * 2 colours make 24.
	ASSERT_EQ(lut->GetArrayElementCount(), 24);
	EXPECT_EQ(typeOf(lut->GetArrayElement(3)), 'f');
}

TEST(PostProcessStore, EveryKindRoundTripsThroughTheText)
{
	CPostProcessData data;
	for (CColorCorrectionLayer* layer : PostProcessStoreEveryKind())
		data.m_layers.AddToTail(layer);
	// From here on the layers after index 1 sit one place further back, 14 entries in all. The
	// null has to survive both directions at index 2, without the later layers closing up.
	data.m_layers.InsertBefore(2, nullptr); // a layer that could not be made stays a null entry
	const KeyValues3 first = PostProcessStoreSave(data);

	std::string report;
	// Going through written and parsed text, not just the table in memory, also covers what the
	// text form does to numbers, empty strings and nulls.
	std::unique_ptr<CPostProcessData> back = PostProcessStoreLoad(PostProcessStoreParse(PostProcessStoreText(first)), &report);
	EXPECT_EQ(report, "");
	ASSERT_EQ(back->m_layers.Count(), data.m_layers.Count());
	EXPECT_EQ(back->m_layers[2], nullptr);
	for (int i = 0; i < data.m_layers.Count(); ++i)
	{
		if (!data.m_layers[i])
			continue;
		ASSERT_NE(back->m_layers[i], nullptr) << i;
		EXPECT_STREQ(back->m_layers[i]->GetClassNameText(), data.m_layers[i]->GetClassNameText());
		// The layer type is not among the stored members, so it can only come from creating the
		// right class by its stored name.
		EXPECT_EQ(back->m_layers[i]->m_nLayerType, data.m_layers[i]->m_nLayerType);
	}
	// Saving the loaded data again and comparing it with the first save covers all stored members
	// of all kinds, so the checks below need to pick out only a few.
	EXPECT_TRUE(PostProcessStoreSave(*back).IsEqual(first)) << PostProcessStoreText(PostProcessStoreSave(*back));

	// Spot checks of what came back.
	auto* fog = static_cast<CFogScatteringLayer*>(back->FindLayerOfType(LAYER_TYPE_FOG_SCATTERING));
	ASSERT_NE(fog, nullptr);
	EXPECT_STREQ(fog->m_name.Get(), "");
	EXPECT_FALSE(fog->m_bVisible);
	EXPECT_EQ(fog->m_nOpacityPercent, 35);
	ASSERT_NE(fog->m_pLayerMask, nullptr);
	EXPECT_EQ(fog->m_pLayerMask->m_nLumMaskWidth, 30);
	EXPECT_EQ(fog->m_pLayerMask->m_nLumMaskCenter, 128);
	EXPECT_TRUE(fog->m_pLayerMask->m_bInverted);
	auto* bloom = static_cast<CBloomLayer*>(back->FindLayerOfType(LAYER_TYPE_BLOOM));
	EXPECT_EQ(bloom->m_params.m_blendMode, BLOOM_BLEND_BLUR);
	EXPECT_EQ(bloom->m_params.m_vBlurTint[3], Vector(0.5f, 0.25f, 1.0f));
	auto* lookup = static_cast<CColorLookupColorCorrectionLayer*>(back->FindLayerOfType(LAYER_TYPE_LUT));
	EXPECT_STREQ(lookup->m_fileName.Get(), "materials/correction/town.raw");
	// A table counts as usable only if its values and its dimension came back together and still
	// fit each other.
	EXPECT_TRUE(lookup->HasUsableTable());
}

TEST(PostProcessStore, MissingMembersTakeTheirKindsDefaults)
{
	std::string report;
	// Each entry names its class and a single member. What is left out must come from the kind's
	// own defaults, such as the name "Color Tint 1" and the green tint of 150, and not from zeros.
	std::unique_ptr<CPostProcessData> data = PostProcessStoreLoad(PostProcessStoreParse(R"({
		_class = "CPostProcessData"
		m_layers = [ { _class = "CColorTintColorCorrectionLayer" m_nStrength = 55 },
			{ _class = "CCurvesColorCorrectionLayer" m_name = "Mine" } ]
	})"),
		&report);
	EXPECT_EQ(report, "");
	ASSERT_EQ(data->m_layers.Count(), 2);
	auto* tint = static_cast<CColorTintColorCorrectionLayer*>(data->m_layers[0]);
	EXPECT_STREQ(tint->m_name.Get(), "Color Tint 1");
	EXPECT_EQ(tint->m_nOpacityPercent, 100);
	EXPECT_TRUE(tint->m_bVisible);
	EXPECT_EQ(tint->m_nStrength, 55);
	EXPECT_EQ(tint->m_nTintColorG, 150);
	EXPECT_TRUE(tint->m_bPreserveLuminosity);
	auto* curves = static_cast<CCurvesColorCorrectionLayer*>(data->m_layers[1]);
	EXPECT_STREQ(curves->m_name.Get(), "Mine");
	ASSERT_EQ(curves->m_curvePointsRGB.Count(), 2);
	EXPECT_EQ(curves->m_curvePointsRGB[1], Vector2D(255.0f, 255.0f));
	// The second derivatives exist even though no points were in the file: there is one per point
	// for the default curve too.
	EXPECT_EQ(curves->m_curveSplineRGB.Count(), 2);

	// An empty data table: no layers.
	EXPECT_EQ(PostProcessStoreLoad(PostProcessStoreParse("{}"), &report)->m_layers.Count(), 0);
	EXPECT_EQ(report, "");
}

TEST(PostProcessStore, LayerEntriesThatCannotBeMadeStayNull)
{
	struct Case_t
	{
		const char* m_pszEntry;
		const char* m_pszReport; // empty: nothing reported
	};
	// The entries fail at different stages: no usable class name, an unknown class, a known class
	// that is not a layer, the abstract base, and layer kinds whose object cannot be made. A plain
	// null is the one entry that is valid and gives no report.
	const Case_t cases[] = {
		{"null", ""},
		{"{ m_nBrightness = 5 }", "Tried to load a polymorphic pointer with no '_class' key"},
		{"{ _class = \"\" }", "no '_class' key"},
		{"{ _class = \"CNoSuchLayer\" }", "Failed to allocate an instance of class 'CNoSuchLayer'"},
		{"{ _class = \"CLayerMask\" }", "Failed to allocate an instance of class 'CLayerMask'"},
		{"{ _class = \"CColorCorrectionLayer\" }", "Failed to allocate an instance of class 'CColorCorrectionLayer'"},
		{"{ _class = \"CPostProcessData\" }", "Failed to allocate an instance of class 'CPostProcessData'"},
		{"{ _class = \"PostProcessTest_OverAlignedLayer\" }",
			"Failed to allocate an instance of class 'PostProcessTest_OverAlignedLayer'"},
		{"{ _class = \"PostProcessTest_NoMemoryLayer\" }",
			"Failed to allocate an instance of class 'PostProcessTest_NoMemoryLayer'"},
		{"17", "no '_class' key"},
	};
	// Both classes have to be registered before the load. Otherwise their names would be as
	// unknown as CNoSuchLayer, and as the report reads the same, the cases would pass without
	// reaching the allocation.
	ASSERT_NE(RegisterUnmakeableLayer("PostProcessTest_OverAlignedLayer", true), nullptr);
	ASSERT_NE(RegisterUnmakeableLayer("PostProcessTest_NoMemoryLayer", false), nullptr);
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszEntry);
		testsupport::CLogCapture log;
		std::string report;
		// The entry under test comes first and a good layer second, so a load that gave up at the
		// first failure would be noticed.
		std::unique_ptr<CPostProcessData> data = PostProcessStoreLoad(
			PostProcessStoreParse(std::string("{ m_layers = [ ") + c.m_pszEntry +
				", { _class = \"CBrightnessContrastColorCorrectionLayer\" m_nBrightness = 9 } ] }"),
			&report);
		// The failed entry keeps its place as a null, so the good layer stays at index 1 and does
		// not move up.
		ASSERT_EQ(data->m_layers.Count(), 2);
		EXPECT_EQ(data->m_layers[0], nullptr);
		ASSERT_NE(data->m_layers[1], nullptr); // loading goes on with the next entry
		EXPECT_EQ(static_cast<CBrightnessContrastColorCorrectionLayer*>(data->m_layers[1])->m_nBrightness, 9);
		if (*c.m_pszReport)
		{
			EXPECT_NE(report.find(c.m_pszReport), std::string::npos) << report;
			EXPECT_NE(report.find("m_layers"), std::string::npos) << report; // the path names the member
		}
		else
			EXPECT_EQ(report, "");
	}
}

TEST(PostProcessStore, LookupTableOfDimension32RoundTrips)
{
	// Three numbers for each of the 32 * 32 * 32 colours make 98304 values.
	std::vector<float> table(3 * 32 * 32 * 32);
	for (size_t i = 0; i < table.size(); ++i)
		table[i] = float(i % 256) / 255.0f;
	CPostProcessData data;
	auto* lookup = new CColorLookupColorCorrectionLayer;
	lookup->SetLookupTable(table.data(), 32);
	data.m_layers.AddToTail(lookup);
	KeyValues3 root = PostProcessStoreSave(data);
	KeyValues3* layer = root.FindMemberNoHint("m_layers")->GetArrayElement(0);
	EXPECT_EQ(layer->FindMemberNoHint("m_lut")->GetArrayElementCount(), 98304);
	EXPECT_EQ(layer->GetMemberInt("m_nDim"), 32);

	// This load takes the saved table directly, without the detour through text.
	std::unique_ptr<CPostProcessData> back = PostProcessStoreLoad(root, nullptr);
	auto* loaded = static_cast<CColorLookupColorCorrectionLayer*>(back->m_layers[0]);
	ASSERT_EQ(loaded->m_lut.Count(), 98304);
	// A step of 997 checks 99 values spread over the table. As it shares no factor with the 256
	// values of the pattern, the samples do not keep hitting the same value.
	for (int i = 0; i < 98304; i += 997)
		EXPECT_FLOAT_EQ(loaded->m_lut[i], table[i]) << i;
	EXPECT_EQ(loaded->m_nDim, 32);
}

TEST(PostProcessStore, LookupTableNotMatchingItsDimensionStaysEmptyWithAWarning)
{
	struct Case_t
	{
		const char* m_pszMembers;
		bool m_bWarned;
	};
	// A table fits when it has three times the cube of its dimension in values. Dimension 2 needs
	// 24 but gets 5, so it is refused, while dimension 1 needs exactly the 3 given. An empty list
	// with dimension 4 simply means no table and brings no warning.
	const Case_t cases[] = {
		{"m_lut = [0.5, 0.5, 0.5, 1, 1] m_nDim = 2", true},
		{"m_lut = [0, 0, 0] m_nDim = 0", true},
		{"m_lut = [0, 0, 0] m_nDim = -1", true},
		// Three times its cube is beyond 64 bits: no table could match it.
		{"m_lut = [0, 0, 0] m_nDim = 2000000000", true},
		{"m_lut = [] m_nDim = 4", false},
		{"m_lut = [0.5, 0.25, 0.75] m_nDim = 1", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszMembers);
		// The capture has to be in place before the load, because the warning goes to the log and
		// is looked up there.
		testsupport::CLogCapture log;
		std::unique_ptr<CPostProcessData> data = PostProcessStoreLoad(
			PostProcessStoreParse(std::string("{ m_layers = [ { _class = \"CColorLookupColorCorrectionLayer\" ") +
				c.m_pszMembers + " } ] }"),
			nullptr);
		auto* lookup = static_cast<CColorLookupColorCorrectionLayer*>(data->m_layers[0]);
		EXPECT_EQ(log.Has("do not make a table of dimension"), c.m_bWarned) << log.All();
		float colour[3] = {0.2f, 0.4f, 0.6f};
		const bool applied = lookup->ApplyToColors(colour, 1);
		// For the cases without a warning, the check is that applying the layer and reporting a
		// usable table agree, whichever way it turns out.
		EXPECT_EQ(applied, lookup->HasUsableTable());
		// A refused table is emptied, so applying the layer reports false and leaves the colour as
		// it was.
		if (c.m_bWarned)
		{
			EXPECT_EQ(lookup->m_lut.Count(), 0);
			EXPECT_FALSE(applied);
			EXPECT_FLOAT_EQ(colour[1], 0.4f);
		}
	}
}

TEST(PostProcessStore, CurvesWithoutPointsOrWithXNotRisingAreRefused)
{
	struct Case_t
	{
		const char* m_pszPoints;
		bool m_bRefused;
	};
	// The x values must rise strictly: 128 given twice is refused just like 200 followed by 100. A
	// single point has nothing to rise from and is accepted, but an empty list is not.
	const Case_t cases[] = {
		{"[]", true},
		{"[ [0, 0], [128, 60], [128, 200], [255, 255] ]", true},
		{"[ [0, 0], [200, 60], [100, 200] ]", true},
		{"\"not points\"", true},
		{"[ [0, 0], [128, 64], [255, 255] ]", false},
		{"[ [40, 90] ]", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszPoints);
		testsupport::CLogCapture log;
		std::unique_ptr<CPostProcessData> data = PostProcessStoreLoad(
			PostProcessStoreParse(std::string("{ m_layers = [ { _class = \"CCurvesColorCorrectionLayer\" m_curvePointsR = ") +
				c.m_pszPoints + " } ] }"),
			nullptr);
		auto* curves = static_cast<CCurvesColorCorrectionLayer*>(data->m_layers[0]);
		EXPECT_EQ(log.Has("m_curvePointsR has no points or its x do not rise"), c.m_bRefused) << log.All();
		// Whether the points were taken or replaced, there must be one second derivative for each,
		// since the two lists are used side by side.
		EXPECT_EQ(curves->m_curveSplineR.Count(), curves->m_curvePointsR.Count());
		// A refused channel falls back to the default curve of two points starting at (0, 0); it
		// is not left empty.
		if (c.m_bRefused)
		{
			ASSERT_EQ(curves->m_curvePointsR.Count(), 2);
			EXPECT_EQ(curves->m_curvePointsR[0], Vector2D(0.0f, 0.0f));
		}
		// The curve is evaluated after each case, because points with equal x have no distance
		// between them, and dividing by such a distance is how a spline ends up with NaN.
		float colour[3] = {0.5f, 0.5f, 0.5f};
		EXPECT_TRUE(curves->ApplyToColors(colour, 1));
		EXPECT_FALSE(std::isnan(colour[0]));
	}
	// Loaded points get their second derivatives from the points, never from the file.
	std::unique_ptr<CPostProcessData> data = PostProcessStoreLoad(PostProcessStoreParse(
		"{ m_layers = [ { _class = \"CCurvesColorCorrectionLayer\" m_curvePointsG = [ [0, 0], [128, 64], [255, 255] ] "
		"m_curveSplineG = [9, 9, 9] } ] }"),
		nullptr);
	auto* curves = static_cast<CCurvesColorCorrectionLayer*>(data->m_layers[0]);
	ASSERT_EQ(curves->m_curveSplineG.Count(), 3);
	EXPECT_EQ(curves->m_curveSplineG[0], 0.0f);
	EXPECT_GT(curves->m_curveSplineG[1], 0.0f);
}

TEST(PostProcessStore, EffectParametersThatAreNoTableTakeTheirDefaults)
{
	std::string report;
	// The first layer has a number where its parameters belong, which is reported and gives the
	// vignette defaults. The second has a proper table and shows that its value is still read
	// after that.
	std::unique_ptr<CPostProcessData> data = PostProcessStoreLoad(
		PostProcessStoreParse("{ m_layers = [ { _class = \"CVignetteLayer\" m_params = 3 }, "
							  "{ _class = \"CLocalContrastLayer\" m_params = { m_flLocalContrastStrength = 0.5 } } ] }"),
		&report);
	EXPECT_NE(report.find("Class data is a 'int', not a table"), std::string::npos) << report;
	auto* vignette = static_cast<CVignetteLayer*>(data->m_layers[0]);
	EXPECT_FLOAT_EQ(vignette->m_params.m_flRadius, 0.5f);
	EXPECT_EQ(vignette->m_params.m_vColorTint, Vector(1, 1, 1));
	auto* contrast = static_cast<CLocalContrastLayer*>(data->m_layers[1]);
	EXPECT_FLOAT_EQ(contrast->m_params.m_flLocalContrastStrength, 0.5f);
}

TEST(PostProcessStore, ClassesAreRegisteredInTheModuleWithTheirDefaults)
{
	CSchemaSystemTypeScope* scope = SchemaSystem()->GlobalTypeScope();
	const SchemaClassBinding* base = scope->FindDeclaredClass("CColorCorrectionLayer");
	ASSERT_NE(base, nullptr);
	EXPECT_FALSE(base->AllowsAllocation());
	// Every binding names its defaults getter, the abstract base too: its getter answers that there are none.
	auto defaultsGetter = [](const SchemaClassBinding* binding) {
		// The search is limited to the class itself, so a getter named by the base cannot answer
		// for a derived class that names none. A missing entry becomes an empty string, because a
		// std::string must not be built from null.
		const char* text =
			static_cast<const char*>(binding->FindMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY));
		return std::string(text ? text : "");
	};
	EXPECT_EQ(defaultsGetter(base), "CColorCorrectionLayer::GetSchemaClassDefaults");
	// The abstract base cannot be created, so there is no new instance whose stored form could
	// serve as its defaults.
	EXPECT_EQ(CColorCorrectionLayer::GetSchemaClassDefaults(), nullptr);
	// The flag tells layer kinds from the other stored classes. CLayerMask and CPostProcessData
	// can be created as well, but must not count as layers, and this is why a layer entry naming
	// them is refused.
	const struct
	{
		const char* m_pName;
		bool m_bLayer;
	} classes[] = {
		{"CLevelsColorCorrectionLayer", true}, {"CCurvesColorCorrectionLayer", true}, {"CBloomLayer", true},
		{"CFogScatteringLayer", true}, {"CColorLookupColorCorrectionLayer", true}, {"CLayerMask", false},
		{"CPostProcessData", false},
	};
	for (const auto& c : classes)
	{
		SCOPED_TRACE(c.m_pName);
		const SchemaClassBinding* binding = scope->FindDeclaredClass(c.m_pName);
		ASSERT_NE(binding, nullptr);
		EXPECT_EQ(binding->IsDerivedFrom(base), c.m_bLayer);
		EXPECT_TRUE(binding->AllowsAllocation());
		EXPECT_STREQ(binding->GetModuleName(), "zmf_to_zmap");
		// The getter is named by its full class name, so each class has to point to its own
		// function.
		EXPECT_EQ(defaultsGetter(binding), std::string(c.m_pName) + "::GetSchemaClassDefaults");
	}
	for (const char* name : {"CLayerMask", "CPostProcessData", "PostProcessingResource_t",
			 "PostProcessingBloomParameters_t", "PostProcessingTonemapParameters_t"})
		EXPECT_NE(scope->FindDeclaredClass(name), nullptr) << name;
	const SchemaEnumBinding* layerType = scope->FindDeclaredEnum("LayerType_t");
	ASSERT_NE(layerType, nullptr);
	// The number is fixed here together with the name, so inserting an enumerator before it would
	// be noticed.
	EXPECT_EQ(layerType->FindEnumeratorByName("LAYER_TYPE_LUT")->m_nValue, 3);
	EXPECT_NE(scope->FindDeclaredEnum("ViewFadeMode_t"), nullptr);

	// Class defaults: the stored form of a new instance, "_class" first.
	const KV3TransferScope* defaults = CBloomLayer::GetSchemaClassDefaults();
	// All three steps are asserted first, because the reads below go through both pointers and
	// need a table.
	ASSERT_TRUE(defaults && defaults->m_pDefaults && defaults->m_pDefaults->IsTable());
	EXPECT_STREQ(defaults->m_pDefaults->GetMemberString("_class"), "CBloomLayer");
	EXPECT_STREQ(defaults->m_pDefaults->GetMemberString("m_name"), "Bloom 1");
}
