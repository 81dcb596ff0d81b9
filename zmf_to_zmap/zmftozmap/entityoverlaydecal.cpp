#include "entityoverlaydecal.h"
#include "keynumbers.h"

#include <mathlib/angles.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

#include <algorithm>
#include <utility>

namespace
{
const char* const OVERLAY_DECAL_OLD_KEYS[] = {"BasisNormal", "BasisOrigin", "BasisU", "BasisV", "StartU", "StartV",
	"EndU", "EndV", "uv0", "uv1", "uv2", "uv3"};

// "%f %f %f"; what is missing reads as 0, and so does NaN or an infinity, which no axis or corner can be.
Vector ReadOverlayVector(KeyValues* block, const char* key)
{
	Vector v(0.0f, 0.0f, 0.0f);
	Z_sscanf(block->GetString(key), "%f %f %f", &v.x, &v.y, &v.z);
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

float ReadOverlayFloat(KeyValues* block, const char* key)
{
	float value = 0.0f;
	Z_sscanf(block->GetString(key), "%f", &value);
	return KeyFiniteOr(value, 0.0f);
}

// The decal's size on one axis: the overlay's extent over the share of the texture it shows. A window of no width
// (both ends missing, or equal) would give an infinite or undefined size; the extent is kept instead.
float OverlayDecalSize(float extent, float windowStart, float windowEnd)
{
	const float window = windowEnd - windowStart;
	return window != 0.0f ? extent / window : extent;
}
} // namespace

void ConvertOverlayToDecal(KeyValues* block)
{
	if (!block)
		return;

	Vector a(1.0f, 0.0f, 0.0f);
	Vector b(0.0f, 1.0f, 0.0f);
	if (block->FindKey("BasisNormal") && block->FindKey("BasisU") && block->FindKey("BasisV"))
	{
		a = ReadOverlayVector(block, "BasisU");
		b = ReadOverlayVector(block, "BasisV");
	}

	float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
	static const char* const corners[] = {"uv0", "uv1", "uv2", "uv3"};
	for (int i = 0; i < 4; ++i)
	{
		const Vector corner = ReadOverlayVector(block, corners[i]);
		minX = i ? std::min(minX, corner.x) : corner.x;
		maxX = i ? std::max(maxX, corner.x) : corner.x;
		minY = i ? std::min(minY, corner.y) : corner.y;
		maxY = i ? std::max(maxY, corner.y) : corner.y;
	}
	const float extentU = maxX - minX;
	const float extentV = maxY - minY;

	float su = ReadOverlayFloat(block, "StartU");
	float sv = ReadOverlayFloat(block, "StartV");
	float eu = ReadOverlayFloat(block, "EndU");
	float ev = ReadOverlayFloat(block, "EndV");

	// A reversed window mirrors the decal: flip the matching axis instead.
	Vector forward = a;
	Vector left = -b;
	if (su > eu)
	{
		std::swap(su, eu);
		forward = -a;
	}
	if (sv > ev)
	{
		std::swap(sv, ev);
		left = b;
	}

	for (const char* key : OVERLAY_DECAL_OLD_KEYS)
		block->FindAndDeleteSubKey(key);

	Vector normal = CrossProduct(forward, left);
	NormalizeVectorInPlace(normal);
	matrix3x4_t rotation = {};
	rotation.SetColumn(0, forward);
	rotation.SetColumn(1, left);
	rotation.SetColumn(2, normal);
	const QAngle angles = MatrixToAngles(rotation);

	char text[128];
	Z_snprintf(text, sizeof(text), "%g %g %g", double(angles.x), double(angles.y), double(angles.z));
	block->SetString("angles", text);

	const auto setFloatText = [block](const char* key, float value) {
		// Corners far enough apart overflow the size: it keeps the largest float instead of writing "inf".
		char number[64];
		Z_snprintf(number, sizeof(number), "%f", double(KeyScaledNumber(value, 1.0f)));
		block->SetString(key, number);
	};
	setFloatText("startu", su);
	setFloatText("startv", 1.0f - ev);
	setFloatText("endu", eu);
	setFloatText("endv", 1.0f - sv);
	setFloatText("width", OverlayDecalSize(extentU, su, eu));
	setFloatText("height", OverlayDecalSize(extentV, sv, ev));
	setFloatText("centeru", (su + eu) * 0.5f);
	setFloatText("centerv", ((1.0f - sv) + (1.0f - ev)) * 0.5f);
	block->SetString("depth", "4.0");
}
