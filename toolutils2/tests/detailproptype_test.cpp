// Detail-prop type records: what a stored entry loads as, what a record saves as, the class defaults tables and the
// element operations of the model list.
#include <toolutils2/detailprops/detailproptype.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
// A parse failure is recorded as a non-fatal expectation, so the caller carries on with whatever
// the value holds. The text needs no header, and its root may be any value: one test passes a bare
// string instead of a table.
KeyValues3 ParseKV3(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << error.Get();
	return value;
}

std::string KV3Text(const KeyValues3& value)
{
	CUtlString error, out;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &out)) << error.Get();
	return out.Get();
}

// Loads a type from KV3 text; returns the context's error text.
std::string LoadType(const char* text, CDetailPropType& type)
{
	// The value is pushed by address, so this local has to outlive the push and is popped before
	// the function returns.
	KeyValues3 value = ParseKV3(text);
	CKV3TransferLoadContext context;
	context.PushValue(&value);
	LoadDetailPropType(&context, &type);
	context.PopValue();
	// Reports are joined by newlines and an empty text means none were made. Callers compare the
	// whole text, so an unexpected extra report fails them as surely as a missing one.
	return context.GetErrorText().Get();
}

// Saves one model into a fresh table and returns its KV3 text. Without an errors pointer the
// context's reports are dropped, and the caller sees only the text.
std::string SaveModel(const CDetailPropModel& model, std::string* errors = nullptr)
{
	KeyValues3 value;
	CKV3TransferSaveContext context;
	// Gives the empty value the form of a class table before members are saved into it. The
	// double-save test leaves this step out because its value is already a filled table.
	context.PrepareClassTable(&value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&value);
	SaveDetailPropModel(&model, &context);
	context.PopValue();
	if (errors)
		*errors = context.GetErrorText().Get();
	return KV3Text(value);
}

// Checks the 18 members other than m_ModelName, which callers check themselves. A member added to
// the class needs a line here, or its default goes unchecked by the loading tests.
void ExpectDefaultModel(const CDetailPropModel& m)
{
	EXPECT_STREQ(m.m_MaterialGroup.Get(), "");
	EXPECT_FLOAT_EQ(m.m_flWeight, 1.0f);
	EXPECT_FLOAT_EQ(m.m_flStartFadeSize, 0.02f);
	EXPECT_FLOAT_EQ(m.m_flEndFadeSize, 0.0125f);
	EXPECT_FLOAT_EQ(m.m_flOrientToSurface, 1.0f);
	EXPECT_FLOAT_EQ(m.m_flMinSurfaceSlope, 0.0f);
	EXPECT_FLOAT_EQ(m.m_flMaxSurfaceSlope, 180.0f);
	EXPECT_FLOAT_EQ(m.m_flRandomVerticalOffsetMin, 0.0f);
	EXPECT_FLOAT_EQ(m.m_flRandomVerticalOffsetMax, 0.0f);
	EXPECT_EQ(m.m_vRandomRotationMin, QAngle(0, 0, 0));
	// With a minimum of 0, the default range is a full turn of the second angle alone, the yaw of
	// a QAngle; pitch and roll have empty ranges.
	EXPECT_EQ(m.m_vRandomRotationMax, QAngle(0, 360, 0));
	EXPECT_FLOAT_EQ(m.m_flRandomScaleMin, 1.0f);
	EXPECT_FLOAT_EQ(m.m_flRandomScaleMax, 1.0f);
	EXPECT_FLOAT_EQ(m.m_flBlendWeightMinScale, 1.0f);
	EXPECT_FLOAT_EQ(m.m_flBlendWeightMin, 0.25f);
	EXPECT_FLOAT_EQ(m.m_flBlendWeightMax, 1.0f);
	EXPECT_FLOAT_EQ(m.m_flBlendWeightFullDenstity, 0.75f);
	EXPECT_FALSE(m.m_bCastStaticShadows);
}
} // namespace

// Each case supplies a single member, so the test can check both how that member is converted and
// that all the others fall back to their defaults.
TEST(DetailPropTypeRecords, EntriesLoadWithTheirDefaultsForWhatTheyLack)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszModel; // the one model entry's members
		// The name expected after loading, not as written. An empty text means the loaded name
		// must also answer IsEmpty.
		const char* m_pszModelName;
		const char* m_pszMaterialGroup;
		QAngle m_RotationMax;
		bool m_bWarnsExtension;
	};
	// The cases pin the conversions: "Models/Props/Pebble" is lowercased and gains its extension,
	// giving "models/props/pebble.zmdl"; the number 3 becomes the group text "3"; a name with the
	// wrong extension is dropped and leaves the member empty.
	const Case_t cases[] = {
		{"a path alone", "m_ModelName = resource_name:\"models/props/grass_01.zmdl\"", "models/props/grass_01.zmdl",
			"", QAngle(0, 360, 0), false},
		{"a path without extension gets the model one", "m_ModelName = \"Models/Props/Pebble\"",
			"models/props/pebble.zmdl", "", QAngle(0, 360, 0), false},
		{"a material group given as a number", "m_MaterialGroup = 3", "", "3", QAngle(0, 360, 0), false},
		{"a rotation given as a text of three numbers", "m_vRandomRotationMax = \"10 20 30\"", "", "",
			QAngle(10, 20, 30), false},
		{"a wrong extension", "m_ModelName = \"models/props/grass_01.zmat\"", "", "", QAngle(0, 360, 0), true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		// Wraps the member in a one-entry list, for example { m_Models = [ { m_MaterialGroup = 3 }
		// ] }.
		const std::string text = std::string("{ m_Models = [ { ") + c.m_pszModel + " } ] }";
		CDetailPropType type;
		// The capture has to exist before the load, since the warning is logged while the name is
		// being read.
		testsupport::CLogCapture log;
		// The extension is the resource name's own warning: the load itself succeeds.
		EXPECT_EQ(LoadType(text.c_str(), type), "");
		// Comparing with the flag checks both directions: the wrong extension must warn, and the
		// other cases must not.
		EXPECT_EQ(log.Has("has the incorrect extension \"zmat\" for the specified resource type (expected \"zmdl\")"),
			c.m_bWarnsExtension)
			<< log.All();
		// No case stores a density, so this is the type's own default.
		EXPECT_FLOAT_EQ(type.m_flDensity, 1.0f);
		ASSERT_EQ(type.m_Models.Count(), 1);
		const CDetailPropModel& model = type.m_Models[0];
		EXPECT_STREQ(model.m_ModelName.GetName(), c.m_pszModelName);
		EXPECT_EQ(model.m_ModelName.IsEmpty(), *c.m_pszModelName == 0);
		EXPECT_STREQ(model.m_MaterialGroup.Get(), c.m_pszMaterialGroup);
		EXPECT_EQ(model.m_vRandomRotationMax, c.m_RotationMax);
		// Resets the two checked members that a case may change, on a copy, so that the shared
		// default check can cover the other 16 without exceptions.
		CDetailPropModel expected = model;
		expected.m_MaterialGroup.Set("");
		expected.m_vRandomRotationMax = QAngle(0, 360, 0);
		ExpectDefaultModel(expected);
	}
}

// Each stored value differs from its member's default, so a member whose stored name is not
// recognised shows up as a wrong value. The shadow flag is given as the text "1" to cover
// conversion to bool as well.
TEST(DetailPropTypeRecords, EveryMemberLoadsFromItsStoredName)
{
	CDetailPropType type;
	EXPECT_EQ(LoadType(R"({
		m_flDensity = 0.5
		m_Models =
		[
			{
				m_ModelName = resource_name:"models/a.zmdl"
				m_MaterialGroup = "dry"
				m_flWeight = 2.0
				m_flStartFadeSize = 0.5
				m_flEndFadeSize = 0.25
				m_flOrientToSurface = 0.5
				m_flMinSurfaceSlope = 10.0
				m_flMaxSurfaceSlope = 60.0
				m_flRandomVerticalOffsetMin = -2.0
				m_flRandomVerticalOffsetMax = 3.0
				m_vRandomRotationMin = [ 1.0, 2.0, 3.0 ]
				m_vRandomRotationMax = [ 4.0, 5.0, 6.0 ]
				m_flRandomScaleMin = 0.5
				m_flRandomScaleMax = 1.5
				m_flBlendWeightMinScale = 0.125
				m_flBlendWeightMin = 0.0625
				m_flBlendWeightMax = 0.875
				m_flBlendWeightFullDenstity = 0.375
				m_bCastStaticShadows = "1"
			},
			{},
		]
	})",
				  type),
		"");
	EXPECT_FLOAT_EQ(type.m_flDensity, 0.5f);
	ASSERT_EQ(type.m_Models.Count(), 2);
	const CDetailPropModel& m = type.m_Models[0];
	EXPECT_STREQ(m.m_ModelName.GetName(), "models/a.zmdl");
	EXPECT_STREQ(m.m_MaterialGroup.Get(), "dry");
	// Paired by index with the expected values below, so both lists must keep the same order.
	const float floats[] = {m.m_flWeight, m.m_flStartFadeSize, m.m_flEndFadeSize, m.m_flOrientToSurface,
		m.m_flMinSurfaceSlope, m.m_flMaxSurfaceSlope, m.m_flRandomVerticalOffsetMin, m.m_flRandomVerticalOffsetMax,
		m.m_flRandomScaleMin, m.m_flRandomScaleMax, m.m_flBlendWeightMinScale, m.m_flBlendWeightMin,
		m.m_flBlendWeightMax, m.m_flBlendWeightFullDenstity};
	const float expected[] = {2.0f, 0.5f, 0.25f, 0.5f, 10.0f, 60.0f, -2.0f, 3.0f, 0.5f, 1.5f, 0.125f, 0.0625f,
		0.875f, 0.375f};
	// Exact comparison works because every value here is a sum of powers of two, such as 0.0625 or
	// 0.875, and converts to float without rounding. The bound must grow with the two arrays.
	for (int i = 0; i < 14; ++i)
		EXPECT_EQ(floats[i], expected[i]) << i;
	EXPECT_EQ(m.m_vRandomRotationMin, QAngle(1, 2, 3));
	EXPECT_EQ(m.m_vRandomRotationMax, QAngle(4, 5, 6));
	EXPECT_TRUE(m.m_bCastStaticShadows);
	// The empty entry is a default model.
	EXPECT_TRUE(type.m_Models[1].m_ModelName.IsEmpty());
	ExpectDefaultModel(type.m_Models[1]);
}

TEST(DetailPropTypeRecords, EntriesOfTheWrongShape)
{
	{
		CDetailPropType type;
		// A stale value that differs from the default: the load must reset a member the entry
		// lacks, not leave it alone.
		type.m_flDensity = 3.0f;
		EXPECT_EQ(LoadType("{}", type), "");
		EXPECT_FLOAT_EQ(type.m_flDensity, 1.0f);
		EXPECT_EQ(type.m_Models.Count(), 0);
	}
	{
		// A table where the list belongs loads as no models.
		CDetailPropType type;
		// Two stale models show that a list of the wrong shape empties the old one, and does so
		// without a report.
		type.m_Models.SetCount(2);
		EXPECT_EQ(LoadType("{ m_Models = { m_flWeight = 2.0 } }", type), "");
		EXPECT_EQ(type.m_Models.Count(), 0);
	}
	{
		// A string where the type belongs: reported once per member, every member at its default.
		CDetailPropType type;
		type.m_flDensity = 3.0f;
		type.m_Models.SetCount(1);
		const std::string errors = LoadType("\"grass\"", type);
		// One line each for the density and the model list, the type's two members. No member path
		// precedes them, as the fault lies in the type's own value.
		EXPECT_EQ(errors, "Class data is a 'string', not a table\nClass data is a 'string', not a table");
		EXPECT_FLOAT_EQ(type.m_flDensity, 1.0f);
		EXPECT_EQ(type.m_Models.Count(), 0);
	}
	{
		// A number that does not fit a float: the cast warning carries the member path.
		CDetailPropType type;
		const std::string errors = LoadType("{ m_Models = [ { m_flWeight = 16777217 } ] }", type);
		// 16777217 is 2^24 + 1, the first positive integer a float cannot hold, so it comes back
		// as 16777216.
		EXPECT_EQ(errors, "m_Models[0].m_flWeight: Cast of 16777217 loses value information (returning 16777216)");
	}
}

TEST(DetailPropTypeRecords, ValuesThatAreNoFiniteNumberAreReportedWithTheirMember)
{
	// Such a value would reach every placed instance (positions, rotations, fade sizes) and the world build.
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszType;
		const char* m_pszReport;
	};
	// The path counts list entries from zero, empty ones included, so the second entry reports as
	// m_Models[1]. A rotation is reported by its member name without the component. 1e39 is a
	// finite double, but it exceeds the largest float, about 3.4028e38, and is therefore reported
	// too.
	const Case_t cases[] = {
		{"a density that is no number", "{ m_flDensity = nan }",
			"m_flDensity: Value nan is not a finite number"},
		{"an infinite weight", "{ m_Models = [ { m_flWeight = inf } ] }",
			"m_Models[0].m_flWeight: Value inf is not a finite number"},
		{"a fade size that is no number", "{ m_Models = [ {}, { m_flStartFadeSize = nan } ] }",
			"m_Models[1].m_flStartFadeSize: Value nan is not a finite number"},
		{"a double past the float range", "{ m_Models = [ { m_flRandomVerticalOffsetMax = 1e39 } ] }",
			"m_Models[0].m_flRandomVerticalOffsetMax: Value 1e+39 is not a finite number"},
		{"a text that reads as no number", "{ m_Models = [ { m_flEndFadeSize = \"nan\" } ] }",
			"m_Models[0].m_flEndFadeSize: Value nan is not a finite number"},
		{"a rotation component that is negative infinity",
			"{ m_Models = [ { m_vRandomRotationMin = [ 0, -inf, 0 ] } ] }",
			"m_Models[0].m_vRandomRotationMin: Value -inf is not a finite number"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDetailPropType type;
		EXPECT_EQ(LoadType(c.m_pszType, type), c.m_pszReport);
	}
	// Finite values at the ends of the float range are numbers like any other.
	CDetailPropType type;
	// Converting 3.4e38 or 1e-45 to float rounds them, yet nothing is reported, unlike the integer
	// 16777217 above. 1e-45 becomes the smallest denormal float rather than zero.
	EXPECT_EQ(LoadType("{ m_flDensity = 3.4e38 m_Models = [ { m_flWeight = -3.4e38 "
					   "m_vRandomRotationMax = [ 1e-45, 0, 0 ] } ] }",
				  type),
		"");
	EXPECT_FLOAT_EQ(type.m_flDensity, 3.4e38f);
}

TEST(DetailPropTypeRecords, AModelTooDeepKeepsItsDefaults)
{
	// Both weights differ from the default of 1, so a model that was read despite the limit would
	// be noticed.
	KeyValues3 value = ParseKV3("{ m_Models = [ { m_flWeight = 5.0 }, { m_flWeight = 6.0 } ] }");
	KeyValues3 filler;
	CKV3TransferLoadContext context;
	// 62 values below the type: the type is the 63rd, its models would be the 64th.
	for (int i = 0; i < 62; ++i)
		context.PushValue(&filler);
	context.PushValue(&value);
	CDetailPropType type;
	// Called directly because LoadType starts from an empty context and could not reach the depth
	// limit.
	LoadDetailPropType(&context, &type);
	EXPECT_FALSE(context.IsOk());
	EXPECT_EQ(std::string(context.GetErrorText().Get()),
		"m_Models[0]: Stack depth limit hit (64)\nm_Models[1]: Stack depth limit hit (64)");
	// The list still takes its length from the stored array; only the contents of the entries are
	// skipped.
	ASSERT_EQ(type.m_Models.Count(), 2);
	EXPECT_FLOAT_EQ(type.m_Models[0].m_flWeight, 1.0f);
	EXPECT_FLOAT_EQ(type.m_Models[1].m_flWeight, 1.0f);
}

// The tables' texts are checked against tests/classdefaults/ with those of the module's other classes.
TEST(DetailPropTypeRecords, ClassDefaultsTablesKeepTheStoredSubtypes)
{
	const KV3TransferScope* scope = CDetailPropModel::GetKV3ClassDefaults();
	ASSERT_NE(scope, nullptr);
	ASSERT_NE(scope->m_pDefaults, nullptr);
	KeyValues3* table = scope->m_pDefaults;
	// The 18 members that ExpectDefaultModel checks, plus the model name.
	EXPECT_EQ(table->GetMemberCount(), 19);
	EXPECT_EQ(table->FindMemberNoHint("m_ModelName")->GetSubType(), KV3_SUBTYPE_RESOURCE_NAME);
	EXPECT_EQ(table->FindMemberNoHint("m_MaterialGroup")->GetSubType(), KV3_SUBTYPE_STRING);
	EXPECT_EQ(table->FindMemberNoHint("m_flWeight")->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(table->FindMemberNoHint("m_bCastStaticShadows")->GetSubType(), KV3_SUBTYPE_BOOL8);
	KeyValues3* rotation = table->FindMemberNoHint("m_vRandomRotationMax");
	EXPECT_EQ(rotation->GetType(), KV3_TYPE_ARRAY);
	EXPECT_EQ(rotation->GetSubType(), KV3_SUBTYPE_ARRAY);
	ASSERT_EQ(rotation->GetArrayElementCount(), 3);
	// The number itself is held as a double, while the subtype keeps the narrower width of the
	// member it came from.
	EXPECT_EQ(rotation->GetArrayElement(1)->GetType(), KV3_TYPE_DOUBLE);
	EXPECT_EQ(rotation->GetArrayElement(1)->GetSubType(), KV3_SUBTYPE_FLOAT32);
	KeyValues3* type = CDetailPropType::GetKV3ClassDefaults()->m_pDefaults;
	ASSERT_NE(type, nullptr);
	EXPECT_EQ(type->FindMemberNoHint("m_flDensity")->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(type->FindMemberNoHint("m_Models")->GetArrayElementCount(), 0);
}

TEST(DetailPropTypeRecords, ClassDefaultsAreBuiltOnceAcrossThreads)
{
	// Each thread writes only its own slot, so no lock is needed; the joins make the writes
	// visible before the slots are compared.
	const KV3TransferScope* seen[4] = {};
	std::thread threads[4];
	for (int i = 0; i < 4; ++i)
		threads[i] = std::thread([&seen, i] { seen[i] = CDetailPropModel::GetKV3ClassDefaults(); });
	for (std::thread& t : threads)
		t.join();
	for (const KV3TransferScope* s : seen)
		EXPECT_EQ(s, seen[0]);
}

TEST(DetailPropTypeRecords, SavedModelsLoadBackEqual)
{
	CDetailPropModel model;
	model.m_ModelName.SetNameChecked("models/rock.zmdl", ResourceTypeCodeFromExtension("zmdl"));
	model.m_MaterialGroup.Set("mossy");
	model.m_flWeight = 3.0f;
	model.m_vRandomRotationMin = QAngle(-5, 10, 0);
	// 0.3 has no exact float form, so this member also checks that the saved digits survive a
	// round trip.
	model.m_flBlendWeightMin = 0.3f;
	model.m_bCastStaticShadows = true;
	std::string errors;
	const std::string text = SaveModel(model, &errors);
	EXPECT_EQ(errors, "");
	// The resource_name prefix has to be written, since it is what keeps the member's subtype in
	// the text.
	EXPECT_NE(text.find("\tm_ModelName = resource_name:\"models/rock.zmdl\"\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\tm_vRandomRotationMin = [ -5.0, 10.0, 0.0 ]\n"), std::string::npos) << text;

	CDetailPropType list;
	list.m_Models.AddToTail(model);
	list.m_Models.AddToTail(CDetailPropModel());
	KeyValues3 saved;
	CKV3TransferSaveContext save;
	save.PrepareClassTable(&saved, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	save.PushValue(&saved);
	SaveDetailPropType(&list, &save);
	save.PopValue();
	EXPECT_TRUE(save.IsOk());
	// The count covers the elements of the model list and not the type record that holds them.
	EXPECT_EQ(save.m_nSavedBytes, 2 * sizeof(CDetailPropModel));

	CDetailPropType loaded;
	CKV3TransferLoadContext load;
	// Loads from the saved value tree itself, without a detour through text.
	load.PushValue(&saved);
	LoadDetailPropType(&load, &loaded);
	EXPECT_TRUE(load.IsOk()) << load.GetErrorText().Get();
	ASSERT_EQ(loaded.m_Models.Count(), 2);
	// Comparing saved texts covers every member at once, where a comparison by hand would have to
	// list them.
	EXPECT_EQ(SaveModel(loaded.m_Models[0]), text);
	EXPECT_EQ(SaveModel(loaded.m_Models[1]), SaveModel(CDetailPropModel()));
}

TEST(DetailPropTypeRecords, SavingIntoAFilledTableReportsEachDoubleSave)
{
	// Both values are the opposite of, or differ from, the defaults being saved, so an overwrite
	// can be told from a skipped save.
	KeyValues3 value = ParseKV3("{ m_flWeight = 9.0 m_bCastStaticShadows = true }");
	const CDetailPropModel model;
	CKV3TransferSaveContext context;
	context.PushValue(&value);
	SaveDetailPropModel(&model, &context);
	context.PopValue();
	EXPECT_EQ(std::string(context.GetErrorText().Get()),
		"Double-save to Member 'm_flWeight'\nDouble-save to Member 'm_bCastStaticShadows'");
	// Overwritten all the same.
	EXPECT_EQ(value.FindMemberNoHint("m_flWeight")->GetDouble(), 1.0);
	EXPECT_FALSE(value.FindMemberNoHint("m_bCastStaticShadows")->GetBool());
	// The two existing members are reused and the other 17 added, so nothing is stored twice.
	EXPECT_EQ(value.GetMemberCount(), 19);
}

TEST(DetailPropTypeRecords, ModelListOperations)
{
	// One digit per model in list order. A newly created model has the default weight and also
	// reads as 1.
	auto weights = [](const CUtlVector<CDetailPropModel>& list) {
		std::string text;
		for (const CDetailPropModel& m : list)
			text += std::to_string(int(m.m_flWeight));
		return text;
	};
	struct Case_t
	{
		int32 m_nOperation, m_nA, m_nB;
		// Any other number is compared as it stands; -2 only marks cases whose answer cannot be
		// written in the table.
		int64 m_nResult; // -2: an element address
		const char* m_pszAfter;
	};
	// Operation 0 answers the count, 1 and 2 an element's address, 3 swaps two elements, 4 inserts
	// B defaults before index A, 5 removes B elements from index A, and 6 sets the count to A.
	// Inserting two at index 1 gives 1, 1, 1, 2, 3; index 3, the count, appends. The removal of
	// 2147483647 elements from index 1 must be refused although the sum of the two overflows an
	// int32.
	const Case_t cases[] = {
		{0, 0, 0, 3, "123"},
		{1, 2, 0, -2, "123"},
		{2, 0, 0, -2, "123"},
		{3, 0, 2, 0, "321"},
		{3, 1, 1, 0, "123"},
		{4, 1, 2, 0, "11123"},
		{4, 3, 1, 0, "1231"},
		{5, 0, 2, 0, "3"},
		{5, 1, 0, 0, "123"},
		{6, 5, 0, 0, "12311"},
		{6, 1, 0, 0, "1"},
		{7, 0, 0, -1, "123"},
		{-1, 0, 0, -1, "123"},
		// Indexes and counts outside the list answer -1 and change nothing.
		{1, 3, 0, -1, "123"},
		{2, -1, 0, -1, "123"},
		{3, 0, 3, -1, "123"},
		{3, -1, 0, -1, "123"},
		{4, 4, 1, -1, "123"},
		{4, -1, 1, -1, "123"},
		{4, 0, -1, -1, "123"},
		{5, 2, 2, -1, "123"},
		{5, 3, 1, -1, "123"},
		{5, 0, -1, -1, "123"},
		{5, 1, 2147483647, -1, "123"},
		{6, -1, 0, -1, "123"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_nOperation << " " << c.m_nA << " " << c.m_nB);
		// Built anew for each case, because several operations change the list.
		CUtlVector<CDetailPropModel> list;
		list.SetCount(3);
		for (int i = 0; i < 3; ++i)
			list[i].m_flWeight = float(i + 1);
		const int64 result = DetailPropModelListOps(c.m_nOperation, &list, c.m_nA, c.m_nB);
		// The address is taken after the call, which is sound because the operations answering one
		// leave the list as it was. Indexing happens only for these cases, whose A is in range.
		if (c.m_nResult == -2)
			EXPECT_EQ(result, int64(reinterpret_cast<intptr_t>(&list[c.m_nA])));
		else
			EXPECT_EQ(result, c.m_nResult);
		EXPECT_EQ(weights(list), c.m_pszAfter);
	}
	// A null list answers -1 even for the count, which keeps it distinct from an empty list.
	EXPECT_EQ(DetailPropModelListOps(0, nullptr, 0, 0), -1);
}
