// The detail-prop type file through the resource system: records per member of the file's root, found by name in
// any letter case, members that fail left out with their warning, rebuilt on a reload notice; and types made
// through the schema module.
#include "toolrecordtesthelpers.h"

#include <toolutils2/detailprops/detailproptypezdata.h>

#include <keyvalues3/resourcename.h>
#include <logtestsupport/logcapture.h>
#include <resourcesystem/toolmaterialresources.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/toolmaterials.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
const char kKV3Header[] = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						  "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";

// A scratch mod holding "scripts/detail_prop_types.zdata", loaded through the resource system.
class DetailPropTypeFile : public ::testing::Test
{
protected:
	void SetUp() override
	{
		toolrecordtest::InstallModule();
		ASSERT_TRUE(m_Mod.IsReady());
	}
	void TearDown() override { ReleaseResourceReference(GetResourceHandleUtils(), m_hFile); }

	// Writes the file and loads it (a handle with one reference, or null when it does not load).
	ResourceHandle_t WriteAndLoad(const std::string& body)
	{
		Write(body);
		ReleaseResourceReference(GetResourceHandleUtils(), m_hFile);
		CResourceNameTyped name;
		name.SetName(kDetailPropTypesFileName);
		m_hFile = GetToolMaterialResources()->FindOrBlockingLoad(name, "test");
		return m_hFile;
	}
	void Write(const std::string& body) { m_Mod.WriteContentFile(kDetailPropTypesFileName, kKV3Header + body); }

	testsupport::CMaterialTestMod m_Mod;
	ResourceHandle_t m_hFile = nullptr;
};

const char kTwoTypes[] = R"({
	grass =
	{
		m_flDensity = 2.5
		m_Models = [ { m_ModelName = resource_name:"models/grass.zmdl" m_flWeight = 3.0 } ]
	}
	Rocks = { m_Models = [ {}, {} ] }
}
)";
} // namespace

TEST_F(DetailPropTypeFile, TypesAreFoundByNameInAnyLetterCase)
{
	ResourceHandle_t file = WriteAndLoad(kTwoTypes);
	ASSERT_NE(file, nullptr);
	CDetailPropTypeZData types(GetResourceHandleUtils());
	types.AddFile(file);
	EXPECT_EQ(file->m_nRefCount.load(), 2); // the test's and the manager's
	ASSERT_EQ(types.GetRecordCount(), 2);

	CDetailPropType fallback;
	const CDetailPropType* grass = types.FindRecordByName("GRASS", &fallback);
	ASSERT_NE(grass, &fallback);
	EXPECT_FLOAT_EQ(grass->m_flDensity, 2.5f);
	ASSERT_EQ(grass->m_Models.Count(), 1);
	EXPECT_STREQ(grass->m_Models[0].m_ModelName.GetName(), "models/grass.zmdl");
	EXPECT_FLOAT_EQ(grass->m_Models[0].m_flWeight, 3.0f);
	const CDetailPropType* rocks = types.FindRecordByName("rocks", &fallback);
	ASSERT_NE(rocks, &fallback);
	EXPECT_FLOAT_EQ(rocks->m_flDensity, 1.0f);
	EXPECT_EQ(rocks->m_Models.Count(), 2);
	EXPECT_EQ(types.FindRecordByName("sand", &fallback), &fallback);
	EXPECT_EQ(types.FindRecordByName("", &fallback), &fallback);
	EXPECT_EQ(types.FindRecordByName(nullptr), nullptr);
}

TEST_F(DetailPropTypeFile, AMemberThatFailsIsLeftOutWithItsWarning)
{
	ResourceHandle_t file = WriteAndLoad(R"({
	before = {}
	text = "grass"
	empty = null
	deep = { m_Models = [ { m_flWeight = 16777217 } ] }
	wrongModel = { m_Models = [ { m_ModelName = "models/grass.zmat" m_flWeight = 2.0 } ] }
	after = { m_flDensity = 4.0 }
}
)");
	ASSERT_NE(file, nullptr);
	CDetailPropTypeZData types(GetResourceHandleUtils());
	testsupport::CLogCapture log;
	types.AddFile(file);
	EXPECT_EQ(types.GetRecordCount(), 3); // before, wrongModel and after
	EXPECT_EQ(types.FindRecordByName("text"), nullptr);
	EXPECT_EQ(types.FindRecordByName("empty"), nullptr);
	EXPECT_EQ(types.FindRecordByName("deep"), nullptr);
	ASSERT_NE(types.FindRecordByName("after"), nullptr);
	EXPECT_FLOAT_EQ(types.FindRecordByName("after")->m_flDensity, 4.0f);
	// Two members reported; a null member gives no record and says nothing.
	EXPECT_TRUE(log.Has("LoadKV3Object error: Class data is a 'string', not a table\nClass data is a 'string', not a "
						"table\n"))
		<< log.All();
	EXPECT_TRUE(log.Has("LoadKV3Object error: m_Models[0].m_flWeight: Cast of 16777217 loses value information"))
		<< log.All();
	// A model path with another extension is the resource name's warning only: the type loads, the name is empty.
	const CDetailPropType* wrong = types.FindRecordByName("wrongModel");
	ASSERT_NE(wrong, nullptr);
	ASSERT_EQ(wrong->m_Models.Count(), 1);
	EXPECT_TRUE(wrong->m_Models[0].m_ModelName.IsEmpty());
	EXPECT_FLOAT_EQ(wrong->m_Models[0].m_flWeight, 2.0f);
	EXPECT_TRUE(log.Has("ERROR: Resource name \"models/grass.zmat\" has the incorrect extension \"zmat\" for the "
						"specified resource type (expected \"zmdl\")!\n"))
		<< log.All();
	int errors = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		errors += line.m_Text.find("LoadKV3Object error") != std::string::npos ? 1 : 0;
	EXPECT_EQ(errors, 2);
}

TEST_F(DetailPropTypeFile, ALeftOutTypeIsNamedWithItsFile)
{
	ResourceHandle_t file = WriteAndLoad(R"({
	grass = {}
	bent = { m_Models = [ { m_flWeight = 16777217 } ] }
	plain = "rocks"
}
)");
	ASSERT_NE(file, nullptr);
	CDetailPropTypeZData types(GetResourceHandleUtils());
	testsupport::CLogCapture log;
	types.AddFile(file);
	EXPECT_EQ(types.GetRecordCount(), 1);
	// The reason alone does not say which of many types, in which file, it belongs to.
	EXPECT_TRUE(log.Has("scripts/detail_prop_types.zdata: detail-prop type \"bent\" is left out\n")) << log.All();
	EXPECT_TRUE(log.Has("scripts/detail_prop_types.zdata: detail-prop type \"plain\" is left out\n")) << log.All();
	EXPECT_FALSE(log.Has("\"grass\"")) << log.All();
}

TEST_F(DetailPropTypeFile, ATypeHoldingAValueThatIsNoNumberIsLeftOutAndNamed)
{
	ResourceHandle_t file = WriteAndLoad(R"({
	grass = { m_Models = [ { m_ModelName = resource_name:"models/grass.zmdl" } ] }
	faded = { m_Models = [ { m_ModelName = resource_name:"models/grass.zmdl" m_flStartFadeSize = nan } ] }
}
)");
	ASSERT_NE(file, nullptr);
	CDetailPropTypeZData types(GetResourceHandleUtils());
	testsupport::CLogCapture log;
	types.AddFile(file);
	EXPECT_EQ(types.GetRecordCount(), 1);
	EXPECT_NE(types.FindRecordByName("grass"), nullptr);
	EXPECT_EQ(types.FindRecordByName("faded"), nullptr);
	EXPECT_TRUE(log.Has("LoadKV3Object error: m_Models[0].m_flStartFadeSize: Value nan is not a finite number\n"))
		<< log.All();
	EXPECT_TRUE(log.Has("scripts/detail_prop_types.zdata: detail-prop type \"faded\" is left out\n")) << log.All();
}

TEST_F(DetailPropTypeFile, AReloadNoticeRebuildsTheTypes)
{
	ResourceHandle_t file = WriteAndLoad(kTwoTypes);
	ASSERT_NE(file, nullptr);
	CDetailPropTypeZData types(GetResourceHandleUtils());
	types.AddFile(file);
	EXPECT_EQ(types.GetReloadCount(), 1);
	ASSERT_NE(types.FindRecordByName("rocks"), nullptr);

	Write("{ sand = { m_flDensity = 0.5 } grass = { m_flDensity = 7.0 } }\n");
	EXPECT_TRUE(GetToolMaterialResources()->ReloadResource(file));
	EXPECT_EQ(types.GetReloadCount(), 2);
	EXPECT_EQ(types.GetRecordCount(), 2);
	EXPECT_EQ(types.FindRecordByName("rocks"), nullptr);
	ASSERT_NE(types.FindRecordByName("Sand"), nullptr);
	EXPECT_FLOAT_EQ(types.FindRecordByName("grass")->m_flDensity, 7.0f);
	// Indices are never given twice.
	types.ForEachRecord([](int32 index, const CDetailPropType*) { EXPECT_GE(index, 2); });

	// A file that no longer reads: the rebuild finds no data and no types.
	Write("{ sand = ");
	{
		testsupport::CLogCapture log;
		EXPECT_TRUE(GetToolMaterialResources()->ReloadResource(file));
	}
	EXPECT_EQ(types.GetReloadCount(), 3);
	EXPECT_EQ(types.GetRecordCount(), 0);
}

TEST_F(DetailPropTypeFile, AFileThatIsNotLoadedIsNotManaged)
{
	testsupport::CLogCapture log;
	EXPECT_NE(WriteAndLoad("{ grass = "), nullptr); // found, but failed
	CDetailPropTypeZData types(GetResourceHandleUtils());
	types.AddFile(m_hFile);
	EXPECT_EQ(types.GetFiles().Count(), 0);
	EXPECT_EQ(m_hFile->m_nRefCount.load(), 1);
	EXPECT_EQ(types.FindRecordByName("grass"), nullptr);
	types.AddFile(nullptr);
	EXPECT_EQ(types.GetRecordCount(), 0);
}

TEST_F(DetailPropTypeFile, ReleaseAllLeavesAManagerThatFindsNothing)
{
	ResourceHandle_t file = WriteAndLoad(kTwoTypes);
	ASSERT_NE(file, nullptr);
	{
		CDetailPropTypeZData types(GetResourceHandleUtils());
		types.AddFile(file);
		types.ReleaseAll();
		EXPECT_EQ(file->m_nRefCount.load(), 1);
		EXPECT_EQ(types.FindRecordByName("grass"), nullptr);
		// Adding the same file again brings the types back.
		types.AddFile(file);
		EXPECT_NE(types.FindRecordByName("grass"), nullptr);
		EXPECT_EQ(file->m_nRefCount.load(), 2);
	}
	// The destructor let go of the file and stopped listening: a reload tells nobody.
	EXPECT_EQ(file->m_nRefCount.load(), 1);
	EXPECT_TRUE(GetToolMaterialResources()->ReloadResource(file));
}

TEST_F(DetailPropTypeFile, TheManifestEntryHoldsTheFilesHandleOnceAHostFillsIt)
{
	DetailPropTypesManifestEntry_t& entry = DetailPropTypesManifestEntry();
	EXPECT_STREQ(entry.m_pszName, "scripts/detail_prop_types.zdata");
	EXPECT_EQ(&DetailPropTypesManifestEntry(), &entry);
	ASSERT_EQ(entry.m_hHandle, nullptr) << "nothing in this program loads the manifest";

	// The host's load of the manifest: the handle of the file with its reference.
	ASSERT_NE(WriteAndLoad(kTwoTypes), nullptr);
	entry.m_hHandle = m_hFile;
	m_hFile = nullptr;
	CDetailPropTypeZData types(GetResourceHandleUtils());
	types.AddFile(entry.m_hHandle);
	EXPECT_NE(types.FindRecordByName("grass"), nullptr);
	types.ReleaseAll();
	ReleaseResourceReference(GetResourceHandleUtils(), entry.m_hHandle);
	EXPECT_EQ(entry.m_hHandle, nullptr);
}

TEST(DetailPropTypeSchema, TypesAreMadeThroughTheModulesDescription)
{
	toolrecordtest::InstallModule();
	CDetailPropType* type = CreateDetailPropTypeFromSchema();
	ASSERT_NE(type, nullptr);
	EXPECT_EQ(type->m_flDensity, 1.0f);
	EXPECT_EQ(type->m_Models.Count(), 0);
	delete type;
	CDetailPropType* named = CreateDetailPropTypeFromSchema("CDetailPropType");
	ASSERT_NE(named, nullptr);
	delete named;
	EXPECT_EQ(CreateDetailPropTypeFromSchema("CNoSuchClass"), nullptr);
	// A registered class that is not a detail-prop type is not made as one.
	EXPECT_EQ(CreateDetailPropTypeFromSchema("CAssetWarning"), nullptr);
	// A detail-prop type class that allows creation but of which no object can be made.
	for (const bool overAligned : {true, false})
	{
		const char* name = overAligned ? "DetailPropTest_OverAlignedType" : "DetailPropTest_NoMemoryType";
		ASSERT_NE(toolrecordtest::RegisterUnmakeableClass(name, FindToolUtils2ClassBinding("CDetailPropType"),
					  overAligned),
			nullptr);
		EXPECT_EQ(CreateDetailPropTypeFromSchema(name), nullptr) << name;
	}

	const struct
	{
		const char* m_pszClass;
		int32 m_nFields;
		const char* m_pszMetadata; // the class metadata keys, in order
	} classes[] = {
		{"CDetailPropModel", 19, "MGetKV3ClassDefaults MPropertyFriendlyName MZDataAnonymousNode MZDataOutlinerAssetNameExpr"},
		{"CDetailPropType", 2,
			"MGetKV3ClassDefaults MZDataRoot MPropertyFriendlyName MZDataAssociatedFile MZDataOutlinerDefaultExpanded"},
	};
	for (const auto& c : classes)
	{
		SCOPED_TRACE(c.m_pszClass);
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(c.m_pszClass);
		ASSERT_NE(binding, nullptr);
		EXPECT_EQ(binding->m_nFlags & 0x302, 0x100);
		EXPECT_EQ(binding->m_nFieldCount, c.m_nFields);
		std::string keys;
		for (int i = 0; i < binding->m_nMetadataCount; ++i)
			keys += (i ? " " : "") + std::string(binding->m_pMetadata[i].m_pszName);
		EXPECT_EQ(keys, c.m_pszMetadata);
	}
	const SchemaClassBinding* typeClass = FindToolUtils2ClassBinding("CDetailPropType");
	ASSERT_NE(typeClass, nullptr);
	EXPECT_STREQ(static_cast<const char*>(typeClass->FindMetadata("MZDataAssociatedFile", 0)),
		"scripts/detail_prop_types.zdata");
	EXPECT_EQ(*static_cast<const int32*>(typeClass->FindMetadata("MZDataOutlinerDefaultExpanded", 0)), 0);
	const SchemaClassFieldData_t* models = typeClass->FindField("m_Models", 0, nullptr);
	ASSERT_NE(models, nullptr);
	ASSERT_EQ(models->m_nMetadataCount, 1);
	EXPECT_STREQ(models->m_pMetadata[0].m_pszName, "MZDataPromoteField");
	EXPECT_EQ(*static_cast<const int32*>(models->m_pMetadata[0].m_pData), 1);

	// A type loads through the module's description as it does through its own load.
	const KeyValues3 value = toolrecordtest::Parse("{ m_flDensity = 3.0 m_Models = [ { m_MaterialGroup = 3 } ] }");
	CDetailPropType loaded;
	EXPECT_EQ(toolrecordtest::LoadFrom(value,
				  [&](CKV3TransferLoadContext* context) {
					  LoadToolRecordThroughSchema(context, typeClass, &loaded);
				  }),
		"");
	EXPECT_FLOAT_EQ(loaded.m_flDensity, 3.0f);
	ASSERT_EQ(loaded.m_Models.Count(), 1);
	EXPECT_STREQ(loaded.m_Models[0].m_MaterialGroup.Get(), "3");
}
