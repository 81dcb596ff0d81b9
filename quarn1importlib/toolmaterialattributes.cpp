/*
 * Carries the compile keys of an old material over to the new one as entries of an "Attributes"
 * block, and sets F_UNLIT for two unlit shaders. PopulateToolsMaterialAttributes first decides
 * from kToolKeys whether it has a tool material, and walks kAttributeRows only then. The block is
 * created at the first write, so a material without such keys gets none from here.
 */
#include <quarn1importlib/toolmaterialattributes.h>

#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialtypes.h>

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

namespace
{
// The compile keys that make a tool material ("%compilepassbullets" and "%compileblocksound" do not).
constexpr const char* kToolKeys[] = {"%compileclip",     "%compilenodraw",      "%compileladder",   "%compilenpcclip",
                                     "%compilehint",     "%compilegrenadeclip", "%compilefog",      "%compiledroneclip",
                                     "%compilenonsolid", "%compiledetail",      "%compileblocklos", "%compileteam",
                                     "%compilesky",      "%compile2Dsky"};

// One attribute row: the compile key that must be present (null: always) and what it writes.
struct AttributeRow_t
{
	const char* m_pCompileKey;
	const char* m_pAttribute;
	const char* m_pString; // null: the int 1
};

// %compileblocksound is no tool key, so its row takes effect only beside one that is.
// %compilehint, %compilefog and %compileteam have no row and bring just the common attributes.
constexpr AttributeRow_t kAttributeRows[] = {
    {"%compileclip", "mapbuilder.playerclip", nullptr},
    {"%compileclip", "mapbuilder.npcclip", nullptr},
    {"%compilenodraw", "mapbuilder.nodraw", nullptr},
    {"%compileladder", "mapbuilder.ladder", nullptr},
    {"%compilenpcclip", "mapbuilder.npcclip", nullptr},
    {"%compilegrenadeclip", "mapbuilder.collisionproperties", "brix_grenadeclip"},
    {"%compiledroneclip", "mapbuilder.collisionproperties", "brix_droneclip"},
    {"%compilenonsolid", "mapbuilder.nonsolid", nullptr},
    {"%compiledetail", "mapbuilder.detail", nullptr},
    {"%compileblocklos", "mapbuilder.blocklos", nullptr},
    {"%compilesky", "mapbuilder.sky", nullptr},
    {"%compile2Dsky", "mapbuilder.sky", nullptr},
    {"%compileblocksound", "mapbuilder.blocksound", nullptr},
};

bool HasMaterialKey(KeyValues* material, const char* key)
{
	return FindMaterialKeyString(material, key) != nullptr;
}

// A block the caller already has is reused; one made here is handed back through the pointer, so
// later writes land in the same block.
KeyValues* Attributes(KeyValues* newMaterial, KeyValues** attributes)
{
	if (!*attributes)
	{
		*attributes = new KeyValues("Attributes");
		newMaterial->AddSubKey(*attributes);
	}
	return *attributes;
}
} // namespace

bool PopulateToolsMaterialAttributes(KeyValues* newMaterial, KeyValues* oldMaterial,
                                     const MaterialSubrect_t& /*subrect*/, KeyValues** attributes)
{
	const char* oldShader = oldMaterial->GetName();
	if (Z_stricmp_fast(oldShader, "UnlitGeneric") == 0 || Z_stricmp_fast(oldShader, "UnlitTwoTexture") == 0)
		newMaterial->SetInt("F_UNLIT", 1);
	const int translucent = oldMaterial->GetInt("$translucent", 0);

	bool tool = false;
	for (const char* key : kToolKeys)
		tool = tool || HasMaterialKey(oldMaterial, key);
	if (tool)
	{
		KeyValues* block = Attributes(newMaterial, attributes);
		block->SetInt("tools.toolsmaterial", 1);
		block->SetInt("mapbuilder.nodraw", 1);
		// Example: %compileclip without $translucent gives toolsmaterial, nodraw, blocklight,
		// playerclip and npcclip; with $translucent 1, blocklight is left out.
		if (translucent == 0)
			block->SetInt("mapbuilder.blocklight", 1);
		for (const AttributeRow_t& row : kAttributeRows)
		{
			if (!HasMaterialKey(oldMaterial, row.m_pCompileKey))
				continue;
			if (row.m_pString)
				block->SetString(row.m_pAttribute, row.m_pString);
			else
				block->SetInt(row.m_pAttribute, 1);
		}
	}
	// Stands outside the tool branch: bullets may pass through an ordinary material too, and the
	// result stays false for it.
	if (HasMaterialKey(oldMaterial, "%compilepassbullets"))
		Attributes(newMaterial, attributes)->SetInt("mapbuilder.passbullets", 1);
	return tool;
}
