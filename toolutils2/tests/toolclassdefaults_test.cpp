// The class defaults tables of the module's classes, written as KV3 text, against the expected file of each class
// (tests/classdefaults/<class>.kv3). A class that no file of this program defines has no table to check.
#include "toolrecordtesthelpers.h"

#include <toolutils2/modulemanifests.h>
#include <toolutils2/assettypesubrecords.h>
#include <toolutils2/toolschemaregistration.h>

#include <keyvalues3/keyvalues3.h>
#include <testsupport/filebytes.h>

#include <string>

namespace
{
std::string ClassDefaultsFile(const char* className)
{
	return std::string(QUARN_TEST_SOURCE_DIR) + "/classdefaults/" + className + ".kv3";
}
} // namespace

TEST(ToolClassDefaults, TheTableOfEveryClassEqualsItsExpectedFile)
{
	toolrecordtest::InstallModule();
	int checked = 0;
	for (int32 i = 0; i < GetToolUtils2ClassCount(); ++i)
	{
		const char* name = GetToolUtils2ClassName(i);
		const ToolUtils2ClassDesc_t* desc = FindToolUtils2Class(name);
		const std::string path = ClassDefaultsFile(name);
		if (!desc)
		{
			EXPECT_FALSE(testsupport::PathExists(path)) << name << " has an expected file but no definition";
			continue;
		}
		ASSERT_TRUE(testsupport::PathExists(path)) << "no expected file for " << name;
		const KV3TransferScope* scope = desc->m_pfnClassDefaults();
		ASSERT_NE(scope, nullptr) << name;
		ASSERT_NE(scope->m_pDefaults, nullptr) << name;
		EXPECT_TRUE(scope->m_pDefaults->IsTable()) << name;
		EXPECT_EQ(toolrecordtest::Text(*scope->m_pDefaults), testsupport::ReadFileBytes(path)) << name;
		// Built once: every call answers the same scope, whose second value is a null value.
		EXPECT_EQ(desc->m_pfnClassDefaults(), scope) << name;
		ASSERT_NE(scope->m_pShared, nullptr);
		EXPECT_TRUE(scope->m_pShared->IsNull());
		// The class description names the getter as its first class metadata.
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(name);
		ASSERT_NE(binding, nullptr) << name;
		ASSERT_GE(binding->m_nMetadataCount, 1) << name;
		EXPECT_STREQ(binding->m_pMetadata[0].m_pszName, "MGetKV3ClassDefaults");
		EXPECT_EQ(static_cast<const char*>(binding->m_pMetadata[0].m_pData),
			std::string(name) + "::GetKV3ClassDefaults");
		++checked;
	}
	// Every class of this library is checked; the detail-prop classes join when their files define them.
	EXPECT_GE(checked, 20);
}

TEST(ToolClassDefaults, DefaultsThePartsLeaveUnsetAreTheNoValueMarkers)
{
	// A block without an encoding and a manifest without a source line, whether constructed or made through the
	// class operations, say so instead of holding whatever the memory held.
	const ResourceBlockTypeInfo_t block;
	EXPECT_EQ(block.m_Encoding, RESOURCE_ENCODING_INVALID);
	const CManifestInfo manifest;
	EXPECT_EQ(manifest.m_nSourceLine, -1);

	toolrecordtest::InstallModule();
	for (const char* name : {"ResourceBlockTypeInfo_t", "CManifestInfo"})
	{
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(name);
		ASSERT_NE(binding, nullptr);
		// Construction in memory that held something else.
		alignas(16) unsigned char memory[256];
		ASSERT_LE(binding->m_nSize, int32(sizeof(memory)));
		for (unsigned char& byte : memory)
			byte = 0x5A;
		void* record = binding->m_pfnAlloc(4, memory, nullptr);
		ASSERT_EQ(record, memory);
		if (std::string(name) == "CManifestInfo")
			EXPECT_EQ(static_cast<CManifestInfo*>(record)->m_nSourceLine, -1);
		else
			EXPECT_EQ(static_cast<ResourceBlockTypeInfo_t*>(record)->m_Encoding, RESOURCE_ENCODING_INVALID);
		binding->m_pfnAlloc(5, record, nullptr);
	}
	// A list that grows gets such records too, and a block loaded from a table without the member takes the
	// defaults table's marker.
	CUtlVector<ResourceBlockTypeInfo_t> blocks;
	ASSERT_EQ(ResourceBlockTypeListOps(6, &blocks, 2, 0), 0);
	EXPECT_EQ(blocks[1].m_Encoding, RESOURCE_ENCODING_INVALID);
	ResourceBlockTypeInfo_t loaded;
	loaded.m_Encoding = RESOURCE_ENCODING_KV3;
	const KeyValues3 input = toolrecordtest::Parse("{ m_BlockID = \"DATA\" }");
	EXPECT_EQ(toolrecordtest::LoadFrom(input, [&](CKV3TransferLoadContext* c) {
		LoadResourceBlockTypeInfo(loaded, c, KV3OwnClassDefaultsMarker());
	}), "");
	EXPECT_EQ(loaded.m_Encoding, RESOURCE_ENCODING_INVALID);
	EXPECT_STREQ(loaded.m_BlockID.Get(), "DATA");
}
