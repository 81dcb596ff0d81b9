// prop_static blocks of an old map: the brix game's fade, skin, shadow and baking keys.
#include "propconversion.h"

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/zmftozmap.h>

#include <cstdio>

namespace
{
// The new engine's shadow mode, by whether the old prop casts no shadows at all and whether it casts none into
// shadow depth maps: [disableshadows set][disableshadowdepth set].
constexpr int kPropShadowModes[2][2] = {{0, 3}, {2, 1}};
// A prop hidden on low-quality hardware keeps no shadow there either: 0 becomes 2 and 3 becomes 1.
constexpr int kPropLowQualityShadowModes[4] = {2, 1, 2, 1};

// Models that the old game never shipped: their props would not load in the new engine.
constexpr const char* kPropMissingModelPart = "props_swamp/boardwalk_chunk";
} // namespace

void ConvertStaticProp(CZMFtoZMAP& conv, KeyValues* block)
{
	if (!block)
		return;
	const CUtlString model(block->GetString("model"));
	if (IsImportModBrix())
	{
		if (IsListedInEntries(model.Get(), conv.GetMapImportList(kZmfBakedLightingOffList)))
			block->SetString("bakelighting", "0");
		block->SetString("fademindist", "-1");
		block->SetString("fademaxdist", "0");
		// The skin's number is kept whole, however many digits it has.
		const int skin = block->GetInt("skin", 0);
		if (skin <= 0)
			block->SetString("skin", "default");
		else
		{
			char text[16];
			std::snprintf(text, sizeof(text), "%d", skin);
			block->SetString("skin", text);
		}
		if (IsListedInEntries(model.Get(), conv.GetMapImportList(kZmfDetailPropList)))
			block->SetInt("detailgeometry", 1);
		int mode = kPropShadowModes[block->GetInt("disableshadows", 0) != 0][block->GetInt("disableshadowdepth", 0) != 0];
		if (block->GetInt("mingpulevel", 0) != 0)
		{
			block->SetInt("disableinlowquality", 1);
			mode = kPropLowQualityShadowModes[mode];
		}
		block->SetInt("disableshadows", mode);
	}
	else if (block->GetInt("disableshadows", 0) != 0)
	{
		block->SetInt("detailgeometry", 1);
	}
	block->SetString("lightingorigin", "");
	if (Z_stristr_fast(model.Get(), kPropMissingModelPart))
		block->SetString("classname", "prop_static_missing_model");
}
