// Compile keys of old tool materials (clip, nodraw, ladder, sky ...) as map-builder attributes of the new material.
#pragma once

class KeyValues;
struct MaterialSubrect_t;

// Writes the attributes into *attributes (created and added to newMaterial when first needed). True when the
// material is a tool material, which the caller then converts with "generic.zfx".
bool PopulateToolsMaterialAttributes(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect,
                                     KeyValues** attributes);
