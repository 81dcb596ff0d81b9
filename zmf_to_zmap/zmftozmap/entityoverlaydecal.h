// An old overlay entity kept as a projected decal when no static overlay meshes are made: its basis, corners and
// texture window become an orientation, a texture window, a size and a projection depth.
#pragma once

class KeyValues;

// info_overlay with the static overlay switch off.
void ConvertOverlayToDecal(KeyValues* block);
