// The schema module "toolutils2" as the frame installs it: the type table, the enumerations, the classes in their
// order with flags, metadata and members, and the class operations.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assetfilters.h>
#include <toolutils2/assettypesubrecords.h>
#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include <appframework/moduleexports.h>
#include <plinth0/bufferstring.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <string>

TEST(ToolSchemaRegistration, PhasesResolveTypesThenEnumerationsThenClasses)
{
	toolrecordtest::InstallModule();
	const ToolUtils2TypeTable_t& types = GetToolUtils2TypeTable();
	EXPECT_EQ(types.m_pInt32, GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32));
	EXPECT_EQ(types.m_pFloat32, GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32));
	EXPECT_EQ(types.m_pBool, GetSchemaBuiltinType(SCHEMA_BUILTIN_BOOL));
	EXPECT_EQ(types.m_pUtlString, GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING));
	const struct
	{
		const CSchemaType* m_pType;
		const char* m_pszName;
		int32 m_nSize;
	} atomics[] = {{types.m_pQAngle, "QAngle", 12}, {types.m_pColor, "Color", 4},
		{types.m_pBufferString, "CBufferString", int32(sizeof(CBufferString))}};
	for (const auto& a : atomics)
	{
		ASSERT_NE(a.m_pType, nullptr) << a.m_pszName;
		EXPECT_EQ(a.m_pType, SchemaSystem()->GlobalTypeScope()->FindAtomicType(a.m_pszName));
		EXPECT_EQ(a.m_pType->GetSize(), a.m_nSize) << a.m_pszName;
	}

	// Running the phases again (another module's retry) installs nothing twice.
	CSchemaRegistrationNode* node = GetToolUtils2SchemaRegistration();
	const SchemaClassBinding* before = FindToolUtils2ClassBinding("CAssetWarning");
	ASSERT_NE(before, nullptr);
	for (int phase = 0; phase < 5; ++phase)
		EXPECT_TRUE(node->Register(SchemaSystem(), phase, nullptr)) << phase;
	EXPECT_EQ(FindToolUtils2ClassBinding("CAssetWarning"), before);
	EXPECT_EQ(SchemaSystem()->GlobalTypeScope()->FindDeclaredClass("CAssetWarning"), before);
	// Without a schema system nothing can be installed.
	EXPECT_FALSE(node->Register(nullptr, 0, nullptr));
}

TEST(ToolSchemaRegistration, EnumerationsInDeclarationOrder)
{
	toolrecordtest::InstallModule();
	const struct
	{
		const char* m_pszName;
		int32 m_nCount;
		uint8 m_nFlags;
		const char* m_pszFirst;
		int64 m_nFirst;
		const char* m_pszLast;
		int64 m_nLast;
	} enums[] = {
		{"AssetWarningFixType_t", 3, 0x20, "NONE", 0, "ZMAP_MANUAL_RECOMPILE", 2},
		{"ResourceDataEncodingType_t", 15, 0, "RESOURCE_ENCODING_INVALID", -1, "RESOURCE_ENCODING_COUNT", 13},
		{"AssetEditInfoFilterFunc_t", 23, 0, "ASSET_FILTER_EQUAL", 0, "ASSET_FILTER_FUNC_COUNT", 22},
	};
	ASSERT_EQ(GetToolUtils2EnumCount(), 3);
	for (int32 i = 0; i < 3; ++i)
	{
		const auto& e = enums[i];
		EXPECT_STREQ(GetToolUtils2Enum(i).m_pszName, e.m_pszName);
		const SchemaEnumBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(e.m_pszName);
		ASSERT_NE(binding, nullptr) << e.m_pszName;
		EXPECT_EQ(binding, FindToolUtils2EnumBinding(e.m_pszName));
		EXPECT_EQ(binding->m_nSize, 4);
		EXPECT_EQ(binding->m_nFlags, e.m_nFlags) << e.m_pszName;
		ASSERT_EQ(binding->m_nEnumeratorCount, e.m_nCount) << e.m_pszName;
		EXPECT_STREQ(binding->m_pEnumerators[0].m_pszName, e.m_pszFirst);
		EXPECT_EQ(binding->m_pEnumerators[0].m_nValue, e.m_nFirst);
		EXPECT_STREQ(binding->m_pEnumerators[e.m_nCount - 1].m_pszName, e.m_pszLast);
		EXPECT_EQ(binding->m_pEnumerators[e.m_nCount - 1].m_nValue, e.m_nLast);
	}
	// Every filter operator but the count carries its friendly name.
	const SchemaEnumBinding* funcs = FindToolUtils2EnumBinding("AssetEditInfoFilterFunc_t");
	for (int32 i = 0; i < 23; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = funcs->m_pEnumerators[i];
		EXPECT_EQ(e.m_nValue, i);
		const void* friendly = FindSchemaMetadata({e.m_nMetadataCount, e.m_pMetadata}, "MPropertyFriendlyName");
		if (i == 22)
			EXPECT_EQ(e.m_nMetadataCount, 0);
		else
			EXPECT_NE(friendly, nullptr) << e.m_pszName;
	}
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata(
		{funcs->m_pEnumerators[9].m_nMetadataCount, funcs->m_pEnumerators[9].m_pMetadata}, "MPropertyFriendlyName")),
		"doesn't contain");
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata(
		{funcs->m_pEnumerators[17].m_nMetadataCount, funcs->m_pEnumerators[17].m_pMetadata}, "MPropertyFriendlyName")),
		"referenced or depended-on by asset (exact)");
	// No enumerator of the other two carries metadata.
	for (const char* name : {"AssetWarningFixType_t", "ResourceDataEncodingType_t"})
	{
		const SchemaEnumBinding* binding = FindToolUtils2EnumBinding(name);
		for (int32 i = 0; i < binding->m_nEnumeratorCount; ++i)
			EXPECT_EQ(binding->m_pEnumerators[i].m_nMetadataCount, 0) << name;
	}
}
