/*
 * Flips a light's pitch by parsing the "angles" text, negating its first number and writing all
 * three back.
 */
#include "lightangles.h"

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

namespace
{
void ReadBlockAngles(KeyValues* block, float angles[3])
{
	// Zeroed first because the scan fills only the components it finds: "30" reads as 30 0 0.
	angles[0] = angles[1] = angles[2] = 0.0f;
	Z_sscanf(block->GetString("angles", ""), "%f %f %f", &angles[0], &angles[1], &angles[2]);
}

void WriteBlockAngles(KeyValues* block, const float angles[3])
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
	ReadBlockAngles(block, angles);
	angles[0] = -angles[0];
	WriteBlockAngles(block, angles);
}
