// An old entity's separate "pitch" key folded into its "angles".
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"

#include <plinth0/keyvalues.h>

#include <cstdio>

void FoldPitchIntoAngles(KeyValues* entity)
{
	if (!entity)
		return;
	KeyValues* pitch = entity->FindKey("pitch");
	if (!pitch)
		return;
	float angles[3] = {0.0f, 0.0f, 0.0f};
	const char* text = entity->GetString("angles", "");
	if (text && *text)
		std::sscanf(text, "%f %f %f", &angles[0], &angles[1], &angles[2]);
	angles[0] = pitch->GetFloat(nullptr, 0.0f);
	// NaN and infinities are no angle: they read as 0 rather than being written back as "nan" or "inf".
	for (float& angle : angles)
		angle = KeyFiniteOr(angle, 0.0f);
	entity->RemoveSubKey(pitch);
	pitch->deleteThis();
	char folded[128];
	std::snprintf(folded, sizeof(folded), "%g %g %g", angles[0], angles[1], angles[2]);
	entity->SetString("angles", folded);
}
