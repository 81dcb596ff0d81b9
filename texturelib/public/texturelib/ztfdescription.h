// Old texture files made from a small text description, so that test and sample textures are generated at build
// time instead of being kept as binaries.
//
// One setting a line, "#" starts a comment:
//   size <width> <height> [<depth>]      required
//   format <name>                        a name of the image-format table (RGBA8888, DXT1, DXT5, ...); RGBA8888
//   frames <n>                           animation frames; 1
//   cube                                 a cube map (six faces)
//   mips <n>                             levels; the full chain when absent, 1 with "nomip"
//   flags <name or number> ...           texture flags by name without "TEXTUREFLAGS_" (NORMAL, CLAMPS, ...) or
//                                        as numbers (0x80)
//   pattern solid|checker|gradient|noise the generator of level 0; checker
//   color <r> <g> <b> <a>                first colour; 255 255 255 255
//   color2 <r> <g> <b> <a>               second colour (checker, gradient); 0 0 0 255
//   cell <n>                             checker cell size in texels; 8
//   seed <n>                             noise seed; 1
//   lowres <width> <height> [<format>]   a low-resolution image resampled from level 0; DXT1
//   bumpscale <f>                        1
//   sheet <hex bytes>                    a sprite-sheet resource holding those bytes
//   lodclamp <b0> <b2>                   an LOD clamp resource with those bytes 0 and 2
// Every frame and face differs: the colours are rotated by frame and face. Lower levels are resampled from level 0
// before the texture is converted to its format; reflectivity and alpha flags are computed from the pixels.
#pragma once

#include <plinth0/platform.h>

class CUtlBuffer;
class CUtlString;

struct ZTFFlagName_t
{
	const char* m_pName; // without "TEXTUREFLAGS_"
	uint32 m_nFlag;
};

// The texture flags that have a name, in the order a texture dump prints them; count receives the number.
const ZTFFlagName_t* GetZTFFlagNames(int& count);

// Writes the old texture file that text describes into out. False with a message in error (line number and
// problem) when the description is wrong or the texture cannot be made.
bool BuildZTFFromDescription(const char* text, CUtlBuffer& out, CUtlString& error);
