// Compile keys of old tool materials as map-builder attributes.
#include "materialtestenv.h"

#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/toolmaterialattributes.h>

using materialtest::TreeHolder;

namespace
{
// One table row: an old material as text and what its conversion must give.
struct ToolCase_t
{
	const char* m_pMaterial;
	// The expected return value. It is separate from having attributes: "%compilepassbullets"
	// yields a block but returns false.
	bool m_bTool;
	const char* m_pAttributes; // the Attributes block as "key=value;" in order, null: no block
	// Whether the new material must have an F_UNLIT key.
	bool m_bUnlit;
};

// Flattens the direct children of a block in tree order, so one string comparison catches missing,
// extra, doubled and reordered keys. An empty block gives an empty string.
std::string Describe(KeyValues* block)
{
	std::string text;
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
		text += std::string(key->GetName()) + "=" + key->GetString() + ";";
	return text;
}

TEST(ToolMaterialAttributes, CompileKeysToAttributes)
{
	// The rows show that a compile key counts by presence ("%compilenodraw" "0" still makes a tool
	// material) and also when nested. Output order does not follow the input: "%compile2Dsky"
	// comes first in the last row, yet mapbuilder.sky is written last. A top-level $translucent
	// leaves out mapbuilder.blocklight.
	const ToolCase_t cases[] = {
	    {R"(UnlitGeneric { "$basetexture" "a" })", false, nullptr, true},
	    {R"(unlittwotexture { })", false, nullptr, true},
	    {R"(LightmappedGeneric { "%compilenodraw" "0" })", true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.blocklight=1;", false},
	    {R"(LightmappedGeneric { "%compileclip" 1 "$translucent" 1 })", true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.playerclip=1;mapbuilder.npcclip=1;", false},
	    // $translucent counts only at the top level.
	    {R"(LightmappedGeneric { "%compileladder" 1 "b" { "$translucent" 1 } })", true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.blocklight=1;mapbuilder.ladder=1;", false},
	    {R"(LightmappedGeneric { "%compilepassbullets" 1 })", false, "mapbuilder.passbullets=1;", false},
	    {R"(LightmappedGeneric { "%compileblocksound" 1 })", false, nullptr, false},
	    {R"(LightmappedGeneric { "%compileblocksound" 1 "%compileclip" 1 })", true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.blocklight=1;mapbuilder.playerclip=1;"
	     "mapbuilder.npcclip=1;mapbuilder.blocksound=1;",
	     false},
	    {R"(LightmappedGeneric { "%compiledroneclip" 1 "%compilegrenadeclip" 1 "$translucent" 1 })", true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.collisionproperties=brix_droneclip;", false},
	    {R"(LightmappedGeneric { "%compilehint" 1 "%compilefog" 1 "%compileteam" 1 "$translucent" 2 })", true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;", false},
	    {R"(UnlitGeneric { "b" { "%compile2Dsky" "" } "%compilenonsolid" 1 "%compiledetail" 1 "%compileblocklos" 1 })",
	     true,
	     "tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.blocklight=1;mapbuilder.nonsolid=1;mapbuilder.detail=1;"
	     "mapbuilder.blocklos=1;mapbuilder.sky=1;",
	     true},
	};
	for (const ToolCase_t& c : cases)
	{
		KeyValues* old = new KeyValues("material");
		ASSERT_TRUE(old->LoadFromBuffer("test", c.m_pMaterial));
		TreeHolder oldMaterial(old);
		TreeHolder newMaterial(new KeyValues("Layer0"));
		// Starts as null so that a call that creates no block can be told from one that does.
		KeyValues* attributes = nullptr;
		EXPECT_EQ(
		    PopulateToolsMaterialAttributes(newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t(), &attributes),
		    c.m_bTool)
		    << c.m_pMaterial;
		EXPECT_EQ(newMaterial->FindKey("F_UNLIT") != nullptr, c.m_bUnlit) << c.m_pMaterial;
		// Rows without a block end here, because Describe() would dereference the null pointer.
		if (!c.m_pAttributes)
		{
			EXPECT_EQ(attributes, nullptr) << c.m_pMaterial;
			continue;
		}
		ASSERT_NE(attributes, nullptr) << c.m_pMaterial;
		// The pointer handed back must be the block inside the new material, not a detached one.
		EXPECT_EQ(newMaterial->FindKey("Attributes"), attributes);
		EXPECT_EQ(Describe(attributes), c.m_pAttributes) << c.m_pMaterial;
	}
}

// A caller may pass in a block that already has keys; the new ones must be appended to it.
TEST(ToolMaterialAttributes, AnExistingBlockIsReused)
{
	KeyValues* old = new KeyValues("material");
	ASSERT_TRUE(old->LoadFromBuffer("test", R"(LightmappedGeneric { "%compilesky" 1 })"));
	TreeHolder oldMaterial(old);
	TreeHolder newMaterial(new KeyValues("Layer0"));
	KeyValues* attributes = newMaterial->CreateNewKey("Attributes");
	attributes->SetString("earlier", "1");
	// Kept to prove afterwards that the call did not swap the block for another.
	KeyValues* given = attributes;
	EXPECT_TRUE(
	    PopulateToolsMaterialAttributes(newMaterial.Get(), oldMaterial.Get(), MaterialSubrect_t(), &attributes));
	EXPECT_EQ(attributes, given);
	// The key set beforehand stays first with its value, and the tool keys follow it.
	EXPECT_EQ(Describe(attributes), "earlier=1;tools.toolsmaterial=1;mapbuilder.nodraw=1;mapbuilder.blocklight=1;"
	                                "mapbuilder.sky=1;");
}
} // namespace
