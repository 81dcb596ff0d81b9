// Map document update step 37: the old spot, orthographic and point lights become barn and omni lights, measured
// from the old light's projection frustum.
#include "mapupdate.h"

#include <mathlib/angles.h>
#include <mathlib/colorconversion.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/vmatrix.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
enum class LightKind
{
	Spot,
	Ortho,
	Omni,
};

// Indexed by the old "style" number, 1 to 11, so the order matters: style 4 becomes "fast_strobe".
const char* const s_LightStyles[] = {"", "flicker_1", "slow_strong_pulse", "candle_1", "fast_strobe", "gentle_pulse",
	"flicker_2", "candle_2", "candle_3", "slow_strobe", "fluorescent_flicker", "slow_pulse_nofade"};

const char* const s_RemovedKeys[] = {"baked_light_indexing", "innerconeangle", "outerconeangle", "falloff",
	"attenuation0", "attenuation1", "attenuation2", "nearclipplane", "indirectlight", "fog_lighting",
	"fogcontributionstrength", "ortholightwidth", "ortholightheight", "style", "lightsourceradius", "angulardiameter"};

constexpr float DEG_TO_RAD = 0.017453292f;

void SetPlatformFloat(CDmElement* pKeys, const char* name, float value)
{
	char buf[64];
	SetKeyText(pKeys, name, Z_FloatToString_Unsafe(value, buf));
}

void SetPlatformInt(CDmElement* pKeys, const char* name, int value)
{
	char buf[64];
	SetKeyText(pKeys, name, Z_Int32ToString_Unsafe(value, buf));
}

// The name the warnings give the light: its targetname key, else the node's name.
const char* LightName(const CDmElement* pNode, const CDmElement* pKeys)
{
	const char* name = GetKeyText(pKeys, "targetname");
	return name && *name ? name : pNode->GetName();
}

bool IsFinite(const Vector& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The barn light's frustum keys; false (nothing written) when the projection does not invert or a value would not
// be a finite number.
bool WriteBarnFrustum(CDmElement* pNode, CDmElement* pKeys, const VMatrix& projection, float softness, float shape)
{
	VMatrix inverse;
	if (!MatrixInverseGeneral(projection, inverse))
		return false;
	// The projection looks down its -z axis with y up; the node's axes are x forward and z up.
	VMatrix axes;
	// Each row yields one node axis: view forward (0, 0, -1) becomes (1, 0, 0), and view right (1,
	// 0, 0) becomes (0, -1, 0).
	const float axisRows[4][4] = {{0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
	std::copy(&axisRows[0][0], &axisRows[0][0] + 16, &axes.m[0][0]);
	const CDmAttribute* pAnglesAttr = pNode->FindAttribute("angles");
	QAngle angles;
	if (pAnglesAttr && pAnglesAttr->GetType() == AT_QANGLE)
		angles = pAnglesAttr->GetValue<QAngle>();
	else if (pAnglesAttr && pAnglesAttr->GetType() == AT_QUATERNION)
		angles = QuaternionToAngles(pAnglesAttr->GetValue<QuaternionStorage>());
	const CDmAttribute* pOriginAttr = FindTypedAttribute(pNode, "origin", AT_VECTOR3);
	const Vector origin = pOriginAttr ? pOriginAttr->GetValue<Vector>() : Vector(0, 0, 0);
	matrix3x4_t transform;
	AnglesAndOriginToMatrix(angles, origin, transform);
	VMatrix world;
	VMatrixFromMatrix3x4(transform, world);
	// Read from right to left: undo the projection, turn the view axes into the node's, then place
	// the result in the world.
	const VMatrix frustumToWorld = world * axes * inverse;
	auto project = [&](float x, float y, float z)
	{
		Vector4D out;
		VMatrixTransformVector4D(frustumToWorld, Vector4D(x, y, z, 1.0f), out);
		// A w of zero gives infinity or NaN, which the finite test below rejects.
		return Vector(out.x / out.w, out.y / out.w, out.z / out.w);
	};
	// Depth 0 is the near plane and depth 1 the far plane, so o is the centre of the near plane,
	// and dX and dY span its half width and half height in the world.
	const Vector o = project(0, 0, 0);
	const Vector dX = project(1, 0, 0) - o;
	const Vector dY = project(0, 1, 0) - o;
	Vector forward = dY.Cross(dX);
	NormalizeVectorInPlace(forward);
	Vector up = dY;
	NormalizeVectorInPlace(up);
	const QAngle newAngles = VectorsToAngles(forward, up);
	const Vector fz = project(0, 0, 1);
	// From near to far plane, rounded to a whole unit: a spot light with range 1024 and near plane
	// 1 gets 1023.
	const float range = std::floor((fz - o).Dot(forward) + 0.5f);
	const float sizeX = dX.Length();
	const float sizeY = dY.Length();
	// Relative growth of the half height per unit of distance. For that spot light the far plane
	// is 1024 times the near one, so the taper is (1024 - 1) / 1023 = 1; an ortho light gets 0.
	const float taper = ((project(0, 1, 1) - fz).Length() / sizeY - 1.0f) / range;
	// The values are tested before the first write, so a refused light keeps its old origin,
	// angles and range. A range rounded to 0 is caught here too, through the taper's division.
	if (!IsFinite(o) || !IsFinite(Vector(newAngles.x, newAngles.y, newAngles.z)) || !std::isfinite(range) ||
		!std::isfinite(sizeX) || !std::isfinite(sizeY) || !std::isfinite(taper))
		return false;
	pNode->SetValue<Vector>("origin", o);
	pNode->SetValue<QAngle>("angles", newAngles);
	pKeys->SetValue<float>("range", range);
	char buf[64];
	FormatString64(buf, "%f %f %f", sizeX, sizeY, taper);
	SetKeyText(pKeys, "size_params", buf);
	SetPlatformFloat(pKeys, "soft_x", 1.0f - softness);
	SetPlatformFloat(pKeys, "soft_y", 1.0f - softness);
	SetPlatformFloat(pKeys, "shape", shape);
	return true;
}
} // namespace

// Returns true for each element, also for those it leaves unchanged. "color", "brightness" and
// "range" are read early because later steps overwrite them.
bool UpdateZmapV37_BarnAndOmniLights(CDmElement* pElement)
{
	CDmElement* pKeys = GetEntityKeys(pElement);
	if (!pKeys)
		return true;
	LightKind kind;
	if (IsClass(pKeys, "light_spot"))
		kind = LightKind::Spot;
	else if (IsClass(pKeys, "light_ortho"))
		kind = LightKind::Ortho;
	else if (IsClass(pKeys, "light_omni"))
		kind = LightKind::Omni;
	else
		return true;

	// Intensity and colour.
	const float intensity = GetStringValueAsFloat(pKeys, "brightness", 1.0f) *
	                        GetStringValueAsFloat(pKeys, "brightnessscale", 1.0f);
	Color bytes(255, 255, 255, 255);
	if (const char* text = GetKeyText(pKeys, "color"))
	{
		int r = 0, g = 0, b = 0, a = 255;
		std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a);
		bytes.SetColor(r & 0xFF, g & 0xFF, b & 0xFF, 255);
	}
	Vector linear;
	SRGBBytesToLinearColor(linear, bytes);
	Vector color = linear * intensity;

	// Attenuation.
	float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
	if (kind != LightKind::Ortho)
	{
		a0 = GetStringValueAsFloat(pKeys, "attenuation0", 0.0f);
		a1 = GetStringValueAsFloat(pKeys, "attenuation1", 0.0f);
		a2 = GetStringValueAsFloat(pKeys, "attenuation2", 1.0f);
		// With too small a quadratic part the falloff becomes constant: all three are cleared, and
		// the next test sets a0 to 1.
		if (a2 < 0.001f)
			a0 = a1 = a2 = 0.0f;
		if (a0 == 0.0f && a1 == 0.0f && a2 == 0.0f)
			a0 = 1.0f;
		// The old falloff's divisor at distance 100, multiplied in so that the light has its set
		// colour there: the default 0, 0, 1 yields 10000.
		const float d = a2 * 10000.0f + a1 * 100.0f + a0;
		if (d > 0.0f)
			color = color * d;
	}

	// Limits and the reference falloff.
	const float range = std::clamp(GetStringValueAsFloat(pKeys, "range", 1024.0f), 0.0f, 56755.84f);
	// The limits keep the tangent positive and finite, and inner cannot exceed outer, so softness
	// stays at or below 1.
	const float outer = std::clamp(GetStringValueAsFloat(pKeys, "outerconeangle", 60.0f), 1.0f, 89.0f);
	const float inner = std::clamp(GetStringValueAsFloat(pKeys, "innerconeangle", 45.0f), 0.0f, outer);
	float g = 0.15f * range;
	if (!(g > 0.0f))
		g = 100.0f;
	// Scale for an inverse-square light that matches the old falloff at distance g, which is 153.6
	// for range 1024. A purely quadratic falloff with a2 = 1 gives 1. Only spot and omni lights
	// use it.
	const float hd = g * g / (g * g * a2 + g * a1 + a0);

	VMatrix projection;
	std::fill(&projection.m[0][0], &projection.m[0][0] + 16, 0.0f);
	float q = 0.0f;
	float shape = 0.0f;
	float softness = 0.0f;
	switch (kind)
	{
	case LightKind::Spot:
	{
		const float f = 1.0f / std::tan(outer * DEG_TO_RAD);
		// The half width of the near plane is n / f, so raising n to at least f keeps it at one
		// unit or more.
		const float n = std::max(GetStringValueAsFloat(pKeys, "nearclipplane", 1.0f), f);
		projection.m[0][0] = f;
		projection.m[1][1] = f;
		// Puts depth 0 at distance n and depth 1 at distance range, the two depths that
		// WriteBarnFrustum projects back.
		projection.m[2][2] = range / (n - range);
		projection.m[2][3] = n * range / (n - range);
		projection.m[3][2] = -1.0f;
		q = n * n;
		color = color * (hd / (n * n));
		shape = 1.0f;
		// Inner over outer radius on a flat plane: 45 and 60 degrees give 0.577, written as a soft
		// value of 0.423.
		softness = std::tan(inner * DEG_TO_RAD) / std::tan(outer * DEG_TO_RAD);
		break;
	}
	case LightKind::Ortho:
		projection.m[0][0] = 2.0f / GetStringValueAsFloat(pKeys, "ortholightwidth", 512.0f);
		projection.m[1][1] = 2.0f / GetStringValueAsFloat(pKeys, "ortholightheight", 512.0f);
		projection.m[2][2] = -1.0f / range;
		projection.m[3][3] = 1.0f;
		shape = 0.0f;
		softness = 0.99999988f;
		break;
	case LightKind::Omni:
		projection.m[0][0] = 1.0f / range;
		projection.m[1][1] = 1.0f / range;
		projection.m[2][2] = -1.0f / (2.0f * range);
		projection.m[2][3] = 0.5f;
		projection.m[3][3] = 1.0f;
		q = 1.0f;
		color = color * hd;
		break;
	}

	if (kind == LightKind::Omni)
	{
		SetKeyText(pKeys, "classname", "light_omni2");
		char buf[64];
		FormatString64(buf, "%f %f %f", std::max(GetStringValueAsFloat(pKeys, "lightsourceradius", 0.0f), 0.0f), 24.0f,
			0.15f);
		SetKeyText(pKeys, "size_params", buf);
	}
	else
	{
		SetKeyText(pKeys, "classname", "light_barn");
		if (!WriteBarnFrustum(pElement, pKeys, projection, softness, shape))
			Warning("Map update: the projection of light \"%s\" cannot be inverted; its frustum keys are kept\n",
				LightName(pElement, pKeys));
	}

	// Colour and brightness.
	const float s = q > 0.0f ? q / ((std::sqrt(q) + 100.0f) * (std::sqrt(q) + 100.0f)) : 1.0f;
	// Spot and omni lights are measured 100 units past sqrt(q), which is n for a spot light and 1
	// for an omni light: q = 1 gives s = 1 / 10201. An ortho light has q = 0 and s = 1.
	const Vector scaled = color * s;
	const float m = std::max(scaled.x, std::max(scaled.y, scaled.z));
	if (m > 0.0f && std::isfinite(m) && IsFinite(scaled))
	{
		Color out;
		// Dividing by m brings the strongest channel to 1, so the bytes hold the hue and m goes
		// into the brightness key.
		LinearColorToSRGBBytes(out, scaled / m);
		char buf[64];
		FormatString64(buf, "%d %d %d", out.r(), out.g(), out.b());
		SetKeyText(pKeys, "color", buf);
		SetKeyText(pKeys, "brightness_units", "0");
		// Stored as a power of two: m = 8 gives 3, m = 0.5 gives -1.
		SetPlatformFloat(pKeys, "brightness", Z_log2f(m));
	}
	else
	{
		// No meaningful colour: a black light rather than a key that reads as infinity or NaN.
		Warning("Map update: light \"%s\" has no usable colour or brightness; it becomes black\n",
			LightName(pElement, pKeys));
		SetKeyText(pKeys, "color", "0 0 0");
		SetKeyText(pKeys, "brightness_units", "0");
		SetKeyText(pKeys, "brightness", "0");
	}

	// Direct and bounce light.
	if (GetStringValueAsInt(pKeys, "directlight", 2) == 1 && GetStringValueAsInt(pKeys, "baked_light_indexing", 0) != 0)
		SetKeyText(pKeys, "directlight", "3");
	SetPlatformInt(pKeys, "bouncelight", GetStringValueAsInt(pKeys, "indirectlight", 1));

	// Fog.
	float fogStrength = GetStringValueAsFloat(pKeys, "fogcontributionstrength", 1.0f);
	// The fog-lighting step stores its switch as an int; a key typed by hand is text. Both forms carry the mode.
	const CDmAttribute* pFogSwitch = FindTypedAttribute(pKeys, "fog_lighting", AT_INT);
	const int fogSwitch = pFogSwitch ? pFogSwitch->GetValue<int>() : GetStringValueAsInt(pKeys, "fog_lighting", 0);
	// Fog weaker than 1/32 is switched off; the next line then raises the strength to 1/32, so its
	// logarithm does not fall below -5.
	const int fogMode = fogStrength >= 0.03125f ? fogSwitch : 0;
	fogStrength = std::max(fogStrength, 0.03125f);
	SetKeyText(pKeys, "fogshadows", fogMode == 3 || fogMode == 4 ? "0" : "-1");
	SetPlatformInt(pKeys, "fog", fogMode == 1 || fogMode == 3 ? 1 : fogMode == 2 || fogMode == 4 ? 2 : 0);
	const float fogLog = Z_log2f(fogStrength);
	SetPlatformFloat(pKeys, "fogstrength", std::isfinite(fogLog) ? fogLog : 0.0f);

	// Style.
	const int style = GetStringValueAsInt(pKeys, "style", 0);
	// The test keeps the index inside the table; style 0, negative and larger numbers yield an
	// empty style.
	SetKeyText(pKeys, "light_style", style >= 1 && style <= 11 ? s_LightStyles[style] : "");

	// Clean-up.
	for (const char* key : s_RemovedKeys)
		pKeys->RemoveAttribute(key);
	// Zero counts as unset here, so only a priority other than zero survives.
	if (GetStringValueAsInt(pKeys, "priority", 0) == 0)
		pKeys->RemoveAttribute("priority");
	for (const char* key : {"lightgroup", "pattern"})
	{
		const char* text = GetKeyText(pKeys, key);
		if (!text || !*text)
			pKeys->RemoveAttribute(key);
	}
	for (const char* key : {"shadowtexturewidth", "shadowtextureheight"})
		if (GetStringValueAsInt(pKeys, key, 0) == 0)
			pKeys->RemoveAttribute(key);
	return true;
}
