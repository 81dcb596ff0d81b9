/*
 * Rewrites the "angles" text of a light block in place: three numbers are parsed, the first
 * changes sign and the text is written back. ConvertLightAngles folds the pitch in first, because
 * the sign change has to cover the folded value.
 */
#include "entitylightangles.h"
#include "keynumbers.h"

#include <zmftozmap/zmftozmap.h>

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

namespace
{
void ReadLightAngles(KeyValues* block, float angles[3])
{
	// A scan that stops early leaves its remaining outputs untouched, so "30" reads as 30 0 0.
	angles[0] = angles[1] = angles[2] = 0.0f;
	Z_sscanf(block->GetString("angles"), "%f %f %f", &angles[0], &angles[1], &angles[2]);
	// NaN and infinities are no angle: they read as 0 rather than being written back as "nan" or "inf".
	for (int i = 0; i < 3; ++i)
		angles[i] = KeyFiniteOr(angles[i], 0.0f);
}

void WriteLightAngles(KeyValues* block, const float angles[3])
{
	char text[128];
	Z_snprintf(text, sizeof(text), "%g %g %g", double(angles[0]), double(angles[1]), double(angles[2]));
	block->SetString("angles", text);
}
} // namespace

void FixLightAngles(KeyValues* block)
{
	if (!block)
		return;
	float angles[3];
	ReadLightAngles(block, angles);
	angles[0] = -angles[0];
	WriteLightAngles(block, angles);
}

void ConvertLightAngles(KeyValues* block)
{
	FoldPitchIntoAngles(block);
	FixLightAngles(block);
}
