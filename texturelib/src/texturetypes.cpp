// Texture type strings of the descriptor elements.
#include <texturelib/dmetexture.h>

#include <plinth0/strtools_text.h>

// Turns a type string into its index in a fixed table; CUBEARRAY shares 4 with CUBE, and null or
// unknown text gives 0.
int32 TextureTypeIndexFromString(const char* pTypeString)
{
	static const char* const s_Types[] = {"", "1D", "2D", "3D", "CUBE", "2DARRAY"};
	const char* s = pTypeString ? pTypeString : "";
	for (int32 i = 0; i < int32(sizeof(s_Types) / sizeof(s_Types[0])); ++i)
		if (!Z_stricmp_fast(s, s_Types[i]))
			return i;
	return !Z_stricmp_fast(s, "CUBEARRAY") ? 4 : 0;
}
