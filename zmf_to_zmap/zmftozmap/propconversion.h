// Static and physics props: the entity walk hands over each prop block after its "model" has taken the new model
// extension.
#pragma once

class CZMFtoZMAP;
class KeyValues;

// Settings lists of the static props (read for the brix mod only).
constexpr const char* kZmfBakedLightingOffList = "import_scripts/quarn1import_map_disablebakedlightinglist.txt";
constexpr const char* kZmfDetailPropList = "import_scripts/quarn1import_map_detailproplist.txt";

// prop_static: fade, skin, shadow and baking keys of the new engine.
void ConvertStaticProp(CZMFtoZMAP& conv, KeyValues* block);
// prop_physics and its kin: client-side or debris as the old model's own physics settings or its size decide. The
// old models and the prop data file are read once a map: the converter keeps what they gave until its reset.
void ConvertPhysicsProp(CZMFtoZMAP& conv, KeyValues* block);
