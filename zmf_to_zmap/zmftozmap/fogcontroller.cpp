/*
 * Turns a fog controller block into env_gradient_fog and translates the names of its inputs, both
 * driven by small old-to-new tables. The block conversion acts only for the brix mod, while the
 * input lookup does not test the mod, so its caller has to decide when it applies.
 */
#include "fogcontroller.h"

#include "entityconversion.h"

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>

namespace
{
struct FogControllerRename_t
{
	const char* m_pOld;
	const char* m_pNew;
};

// "SetFarZ" maps to itself because an input without a row is reported as null, so an unchanged
// name needs a row too.
const FogControllerRename_t kFogControllerInputs[] = {
	{"SetStartDist", "SetFogStartDistance"},
	{"SetEndDist", "SetFogEndDistance"},
	{"SetColor", "SetFogColor"},
	{"SetFarZ", "SetFarZ"},
};

const FogControllerRename_t kFogControllerKeys[] = {
	{"fogmaxdensity", "fogmaxopacity"},
	{"foglerptime", "fadetime"},
};

const char* const kFogControllerObsoleteKeys[] = {"fogenable", "fogblend", "use_angles", "fogcolor2", "fogdir",
	"ZoomFogScale"};
} // namespace

void ConvertFogController(KeyValues* block)
{
	if (!block || !IsImportModBrix())
		return;
	block->SetString("classname", "env_gradient_fog");
	for (const FogControllerRename_t& row : kFogControllerKeys)
		RenameEntityKey(block, row.m_pOld, row.m_pNew);
	block->SetInt("heightfog", 0);
	block->SetFloat("fogstartheight", 0.0f);
	block->SetFloat("fogendheight", 200.0f);
	block->SetFloat("fogstrength", 1.0f);
	block->SetFloat("fogfalloffexponent", 2.0f);
	block->SetFloat("fogverticalexponent", 1.0f);
	for (const char* key : kFogControllerObsoleteKeys)
		block->FindAndDeleteSubKey(key);
}

const char* FindFogControllerInput(const char* oldInput)
{
	for (const FogControllerRename_t& row : kFogControllerInputs)
	{
		if (oldInput && Z_stricmp_fast(oldInput, row.m_pOld) == 0)
			return row.m_pNew;
	}
	return nullptr;
}
