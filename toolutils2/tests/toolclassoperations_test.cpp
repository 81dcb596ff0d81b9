// The class operations every class of the module hands the schema system, and records created by class name.
#include "toolrecordtesthelpers.h"

#include <toolutils2/assetfilters.h>
#include <toolutils2/assettypeinfo.h>
#include <toolutils2/toolinfo.h>
#include <toolutils2/toolschemaregistration.h>

#include <schemasystem/schemasystem.h>

#include <new>

namespace
{
const SchemaClassBinding* ClassOf(const char* name)
{
	const SchemaClassBinding* binding = FindToolUtils2ClassBinding(name);
	EXPECT_NE(binding, nullptr) << name;
	return binding;
}

void* Op(const SchemaClassBinding* binding, int32 code, void* object)
{
	return binding->m_pfnAlloc(code, object, nullptr);
}
} // namespace

TEST(ToolClassOperations, EveryCodeOnAPlainRecord)
{
	toolrecordtest::InstallModule();
	const SchemaClassBinding* filter = ClassOf("InfoDataFilter_t");
	ASSERT_NE(filter, nullptr);

	// 0: member types were composed for the class (its enumeration), so it answers its description.
	EXPECT_EQ(Op(filter, 0, nullptr), filter);
	// 2 and 3: a new default record, destroyed and freed; a null object is accepted.
	auto* made = static_cast<InfoDataFilter_t*>(Op(filter, 2, nullptr));
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->m_FilterFunc, ASSET_FILTER_EQUAL);
	made->m_Name = "a name that needs the heap to be freed";
	EXPECT_EQ(Op(filter, 6, made), filter);
	EXPECT_EQ(Op(filter, 3, made), reinterpret_cast<void*>(1));
	EXPECT_EQ(Op(filter, 3, nullptr), reinterpret_cast<void*>(1));
	// 4 and 5: in the memory given.
	alignas(InfoDataFilter_t) unsigned char memory[sizeof(InfoDataFilter_t)];
	auto* placed = static_cast<InfoDataFilter_t*>(Op(filter, 4, memory));
	ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(memory));
	placed->m_Value = "another text long enough for a heap block";
	EXPECT_EQ(Op(filter, 5, placed), reinterpret_cast<void*>(1));
	// Any other code does nothing.
	for (int32 code : {1, 7, -1, 100})
		EXPECT_EQ(Op(filter, code, nullptr), nullptr) << code;

	// Classes without composed member types answer 0 to code 0.
	for (const char* name : {"CBaseToolInfo", "AssetEngineCommand_t", "CBitmapAssetTypeInfo", "CMapAssetTypeInfo",
			 "CZMMDAssetTypeInfo"})
		EXPECT_EQ(Op(ClassOf(name), 0, nullptr), nullptr) << name;
	// Code 1 answers 0 for every class.
	for (int32 i = 0; i < GetToolUtils2ClassCount(); ++i)
	{
		if (const SchemaClassBinding* binding = FindToolUtils2ClassBinding(GetToolUtils2ClassName(i)))
		{
			EXPECT_EQ(Op(binding, 1, nullptr), nullptr) << binding->m_pszName;
		}
	}
}

TEST(ToolClassOperations, ThePolymorphicFamilyAnswersTheObjectsOwnClass)
{
	toolrecordtest::InstallModule();
	const SchemaClassBinding* simple = ClassOf("CSimpleAssetTypeInfo");
	const SchemaClassBinding* map = ClassOf("CMapAssetTypeInfo");
	ASSERT_TRUE(simple && map);
	CMapAssetTypeInfo mapRecord;
	// Also through the description of the base class.
	EXPECT_EQ(Op(simple, 6, &mapRecord), map);
	EXPECT_EQ(Op(map, 6, &mapRecord), map);
	CBitmapAssetTypeInfo bitmap;
	EXPECT_EQ(Op(simple, 6, &bitmap), ClassOf("CBitmapAssetTypeInfo"));
	CSimpleAssetTypeInfo plain;
	EXPECT_EQ(Op(simple, 6, &plain), simple);

	// Destruction through the base's operations reaches the derived members (the sanitizer sees a leak if not).
	auto* made = static_cast<CMapAssetTypeInfo*>(Op(map, 2, nullptr));
	ASSERT_NE(made, nullptr);
	made->m_Blocks.SetCount(3);
	made->m_CompilerIdentifier = "a compiler identifier long enough to need the heap";
	EXPECT_EQ(Op(simple, 3, static_cast<CSimpleAssetTypeInfo*>(made)), reinterpret_cast<void*>(1));

	alignas(CResourceAssetTypeInfo) unsigned char memory[sizeof(CResourceAssetTypeInfo)];
	auto* placed = static_cast<CResourceAssetTypeInfo*>(Op(ClassOf("CResourceAssetTypeInfo"), 4, memory));
	ASSERT_NE(placed, nullptr);
	EXPECT_STREQ(placed->m_IconLg.Get(), "game:tools/images/assettypes/generic_lg.png");
	placed->m_CompileDependsOnResourceTypes.SetCount(2);
	EXPECT_EQ(Op(simple, 5, placed), reinterpret_cast<void*>(1));
}

TEST(ToolClassOperations, RecordsAreCreatedByClassNameWhereTheFlagsAllowIt)
{
	toolrecordtest::InstallModule();
	for (int32 i = 0; i < GetToolUtils2ClassCount(); ++i)
	{
		const char* name = GetToolUtils2ClassName(i);
		const SchemaClassBinding* binding = FindToolUtils2ClassBinding(name);
		if (!binding)
			continue;
		void* record = CreateToolRecordByClass(name);
		ASSERT_NE(record, nullptr) << name;
		EXPECT_EQ(Op(binding, 6, record), binding) << name;
		DestroyToolRecord(binding, record);
	}
	EXPECT_EQ(CreateToolRecordByClass("CNoSuchToolRecord"), nullptr);
	EXPECT_EQ(CreateToolRecordByClass(nullptr), nullptr);
	// Classes whose flags allow creation but of which no object can be made.
	const SchemaClassBinding* base = FindToolUtils2ClassBinding("CBaseToolInfo");
	for (const bool overAligned : {true, false})
	{
		const char* name = overAligned ? "ToolRecordTest_OverAlignedTool" : "ToolRecordTest_NoMemoryTool";
		ASSERT_NE(toolrecordtest::RegisterUnmakeableClass(name, base, overAligned), nullptr);
		EXPECT_EQ(CreateToolRecordByClass(name), nullptr) << name;
	}
	// A class whose flags forbid creation.
	const struct
	{
		const char* m_pszName; // the description keeps the text
		int32 m_nFlags;
	} refused[] = {{"ToolRecordTest_NotCreated200", 0x200}, {"ToolRecordTest_NotCreated2", 0x2}};
	for (const auto& r : refused)
	{
		CSchemaClassBuilder builder(r.m_pszName, int32(sizeof(CBaseToolInfo)), int32(alignof(CBaseToolInfo)),
			FindToolUtils2ClassBinding("CBaseToolInfo")->m_pfnAlloc, false);
		builder.SetFlags(r.m_nFlags, 0);
		ASSERT_NE(builder.Finish(), nullptr);
		EXPECT_EQ(CreateToolRecordByClass(r.m_pszName), nullptr) << r.m_nFlags;
	}
}
