// Entities that draw a flat image or text keep their class but take the new keys: sprites become particle glows
// (brix only), the sun's glow takes the glow keys, world text the new orientation and font size.
#pragma once

class KeyValues;

// env_sprite; nothing unless the imported mod is brix.
void ConvertSprite(KeyValues* block);
// env_sun.
void ConvertSunGlow(KeyValues* block);
// point_worldtext.
void ConvertWorldText(KeyValues* block);
