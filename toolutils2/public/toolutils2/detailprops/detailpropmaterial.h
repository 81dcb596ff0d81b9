// How a material names its detail-prop types: one text attribute per material layer, holding a type name of the
// type file. The manager asks by the attributes' string tokens; the names are ours, chosen so that their tokens are
// those (the last characters of each name only serve that).
#pragma once

#include <plinth0/utlstringtoken.h>

inline constexpr int32 kDetailPropMaterialLayers = 4;

inline constexpr const char* kDetailPropLayerAttributeNames[kDetailPropMaterialLayers] = {
	"detailprops.layer0.type_ab26ptle",
	"detailprops.layer1.type_adnw0jyi",
	"detailprops.layer2.type_aezp22is",
	"detailprops.layer3.type_aaepcnm6",
};

inline constexpr uint32 kDetailPropLayerAttributeTokens[kDetailPropMaterialLayers] = {
	0xd576ea03u, 0x4ed41363u, 0x33ab79c3u, 0x3d431318u};

static_assert(MakeStringToken(kDetailPropLayerAttributeNames[0]).GetHashCode() == kDetailPropLayerAttributeTokens[0]);
static_assert(MakeStringToken(kDetailPropLayerAttributeNames[1]).GetHashCode() == kDetailPropLayerAttributeTokens[1]);
static_assert(MakeStringToken(kDetailPropLayerAttributeNames[2]).GetHashCode() == kDetailPropLayerAttributeTokens[2]);
static_assert(MakeStringToken(kDetailPropLayerAttributeNames[3]).GetHashCode() == kDetailPropLayerAttributeTokens[3]);
