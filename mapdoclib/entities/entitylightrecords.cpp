// Light render records of the area-light classes "light_omni2", "light_rect" and "light_barn": their keys become
// the math library's light volumes, emitters and photometric scales, placed where the entity stands.
#include <mapdoclib/entities/entitylightdesc.h>

#include "entitykeytext.h"
#include "entitylightinternal.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mathlib/barnlight.h>
#include <mathlib/mathconst.h>
#include <plinth0/strtools.h>
#include <plinth0/utlvector.h>

#include <algorithm>
#include <cmath>

using namespace EntityKeyText;

namespace
{
// Turns an area light's keys into render records in two stages. ReadAreaLightKeys gathers what the
// three classes share, then BuildOmni2, BuildRect or BuildBarn derives the volume, colour and
// emitter in the light's own space. BuildAreaLightRenderDescs picks the builder by class name and
// moves the finished records into the world with the instance path and the entity's matrix.
// Filling goes through BuildWithCapacity, so the caller gets the full set of records or a count of
// 0. ColorFromTemperature serves lights whose colour is given in kelvin.
constexpr float kDegToRad = 0.017453292f;
// Brightness keys give the light's intensity as seen 100 units away.
constexpr float kReferenceDistance = 100.0f;
// Squaring the distance gives 100 * 100 = 10000, the factor the omni and rect builders pass to
// ComputeLightIntensity. The barn builder works out its own factor from the light position
// instead.
constexpr float kInverseSquareAtReference = kReferenceDistance * kReferenceDistance;

enum AreaLightClass_t
{
	AREA_LIGHT_NONE,
	AREA_LIGHT_OMNI2,
	AREA_LIGHT_RECT,
	AREA_LIGHT_BARN,
};

// The comparison ignores letter case, and a null entity is not dereferenced.
AreaLightClass_t AreaLightClassOf(const CMapGameDataNode* entity)
{
	const char* name = entity ? entity->GetClassName() : "";
	if (Z_stricmp_fast(name, "light_omni2") == 0)
		return AREA_LIGHT_OMNI2;
	if (Z_stricmp_fast(name, "light_rect") == 0)
		return AREA_LIGHT_RECT;
	if (Z_stricmp_fast(name, "light_barn") == 0)
		return AREA_LIGHT_BARN;
	return AREA_LIGHT_NONE;
}

// The keys every area light reads.
struct AreaLightKeys_t
{
	Vector m_vSize;
	float m_flRange = 0.0f;
	Vector m_vShear;
	float m_flSkirtNear = 0.0f;
	float m_flSkirt = 0.0f;
	Vector m_vColor;
	float m_flBrightnessScale = 1.0f;
	int32 m_nCookie = -1;
};

AreaLightKeys_t ReadAreaLightKeys(const CMapGameDataNode* entity)
{
	AreaLightKeys_t keys;
	// Width and height are held to at least 1 because the area formulas and emitters use them as
	// extents; depth may be 0. A key of "0 32 -4" therefore becomes (1, 32, 0).
	keys.m_vSize = GetVector(entity, "size_params", Vector(16.0f, 16.0f, 0.0625f));
	keys.m_vSize.x = std::max(keys.m_vSize.x, 1.0f);
	keys.m_vSize.y = std::max(keys.m_vSize.y, 1.0f);
	keys.m_vSize.z = std::max(keys.m_vSize.z, 0.0f);
	keys.m_flRange = ClampLightRange(GetFloat(entity, "range", 256.0f));
	keys.m_vShear = GetVector(entity, "shear", Vector(0.0f, 0.0f, 0.0f));
	keys.m_flSkirtNear = GetFloat(entity, "skirt_near", 0.0f);
	keys.m_flSkirt = GetFloat(entity, "skirt", 0.0f);
	// The mode decides which key supplies the colour: 0 reads "color", 1 reads "colortemperature".
	// Any other mode gives black, which makes the final colour zero whatever the brightness keys
	// say.
	switch (GetInt(entity, "colormode", 0))
	{
	case 0:
		keys.m_vColor = GetLinearColor(entity, "color", Vector(0.0f, 0.0f, 0.0f));
		break;
	case 1:
		keys.m_vColor = ColorFromTemperature(GetFloat(entity, "colortemperature", 6500.0f));
		break;
	default:
		keys.m_vColor = Vector(0.0f, 0.0f, 0.0f);
		break;
	}
	keys.m_flBrightnessScale = GetFloat(entity, "brightnessscale", 1.0f);
	keys.m_nCookie = GetLightCookieIndex(GetText(entity, "lightcookie", ""));
	return keys;
}

// Builds count records with fill(records) once the capacity is known to suffice; 0 when it does not.
template <typename Fill_t>
int BuildWithCapacity(BarnLight_t* out, int capacity, int count, Fill_t fill)
{
	// All or nothing: a count larger than the capacity writes no record, so a caller never
	// receives part of a light. The null check on out also lets callers loop over the returned
	// count without testing the pointer again.
	if (count <= 0 || count > capacity || !out)
		return 0;
	fill(out);
	return count;
}

int BuildOmni2(BarnLight_t* out, int capacity, const CMapGameDataNode* entity, const AreaLightKeys_t& keys)
{
	const int32 shape = GetInt(entity, "shape", 0);
	// The inner angle is clamped against the already clamped outer one, so the inner cone can
	// never be wider. With "outer_angle" 45 and no "inner_angle", the default 180 comes down to
	// 45.
	const float outer = std::clamp(GetFloat(entity, "outer_angle", 180.0f), 1.0f, 180.0f);
	const float inner = std::clamp(GetFloat(entity, "inner_angle", 180.0f), 0.0f, outer);
	// Shapes 1 and 2 are tubes, and 2 passes true for the last argument of the tube functions.
	// Other values use the sphere area, but only shape 0 is given a sphere emitter below.
	const bool tube = shape == 1 || shape == 2;
	const float area = tube ? TubeArea(keys.m_vSize.x, keys.m_vSize.y, shape == 2) : SphereArea(keys.m_vSize.x);
	// Solid angle of a cone whose edge lies between the two angles, taken by averaging their
	// cosines. Both at 180 degrees give 2 pi * (1 + 1) = 4 pi, the full sphere; both at 90 give 2
	// pi, a hemisphere. Divided by 40 pi, these become 0.1 and 0.05.
	const float solidAngle =
		2.0f * kPi * (1.0f - (std::cos(outer * kDegToRad) + std::cos(inner * kDegToRad)) * 0.5f);
	const float intensity = ComputeLightIntensity(entity, kInverseSquareAtReference, solidAngle / (40.0f * kPi), area,
		solidAngle);
	const Vector color = keys.m_vColor * (intensity * keys.m_flBrightnessScale);
	const float halfLength = tube ? keys.m_vSize.y : 0.0f;
	const float nearDistance = keys.m_vSize.x;

	// The first call passes no output and only asks how many records the cone needs. The second
	// call must use the same arguments, since the capacity was checked against this count.
	const int count = BuildConeLightRecords(nullptr, color, true, keys.m_flRange, outer, inner, halfLength,
		keys.m_flSkirt, nearDistance);
	return BuildWithCapacity(out, capacity, count, [&](BarnLight_t* records) {
		BuildConeLightRecords(records, color, true, keys.m_flRange, outer, inner, halfLength, keys.m_flSkirt,
			nearDistance);
		// Each record of the light carries the same cookie and emitter, because together they
		// describe one light.
		for (int i = 0; i < count; ++i)
		{
			records[i].m_nCookie = keys.m_nCookie;
			if (shape == 0)
				records[i].SetSphereLuminaire(keys.m_vSize.x);
			else if (tube)
				records[i].SetTubeLuminaire(keys.m_vSize.x, keys.m_vSize.y, shape == 2);
		}
	});
}

int BuildRect(BarnLight_t* out, int capacity, const CMapGameDataNode* entity, const AreaLightKeys_t& keys)
{
	const int32 shape = GetInt(entity, "shape", 0);
	// Shape 1 is measured as a disk and every other value as a rectangle, while the emitter is set
	// below for shapes 0 and 1 only.
	const float area =
		shape == 1 ? DiskArea(keys.m_vSize.x, keys.m_vSize.y) : RectangleArea(keys.m_vSize.x, keys.m_vSize.y);
	// A flat emitter uses pi where the omni light uses its cone's solid angle, so the scale pi /
	// (40 pi) reduces to 1 / 40.
	const float intensity = ComputeLightIntensity(entity, kInverseSquareAtReference, 1.0f / 40.0f, area, kPi);
	const Vector color = keys.m_vColor * (intensity * keys.m_flBrightnessScale);
	// Both angles are 90 degrees, so the cone covers the half space in front of the surface.
	constexpr float kCone = 90.0f;

	const int count = BuildConeLightRecords(nullptr, color, true, keys.m_flRange, kCone, kCone, 0.0f, keys.m_flSkirt,
		1.0f);
	return BuildWithCapacity(out, capacity, count, [&](BarnLight_t* records) {
		BuildConeLightRecords(records, color, true, keys.m_flRange, kCone, kCone, 0.0f, keys.m_flSkirt, 1.0f);
		for (int i = 0; i < count; ++i)
		{
			records[i].m_nCookie = keys.m_nCookie;
			if (shape == 0)
				records[i].SetQuadLuminaire(keys.m_vSize.x, keys.m_vSize.y);
			else if (shape == 1)
				records[i].SetDiskLuminaire(keys.m_vSize.x, keys.m_vSize.y);
		}
	});
}

// Takes the two half extents in the order each emitter expects; a sphere uses x alone. Shapes
// without a case leave the light's emitter as it was.
void SetBarnLuminaire(BarnLight_t& light, int32 shape, const Vector2D& half)
{
	switch (shape)
	{
	case LUMINAIRE_QUAD:
		light.SetQuadLuminaire(half.x, half.y);
		break;
	case LUMINAIRE_DISK:
		light.SetDiskLuminaire(half.x, half.y);
		break;
	case LUMINAIRE_SPHERE:
		light.SetSphereLuminaire(half.x);
		break;
	case LUMINAIRE_TUBE:
	case LUMINAIRE_TUBE_WITH_END_CAPS:
		light.SetTubeLuminaire(half.x, half.y, shape == LUMINAIRE_TUBE_WITH_END_CAPS);
		break;
	default:
		break;
	}
}

int BuildBarn(BarnLight_t* out, int capacity, const CMapGameDataNode* entity, const AreaLightKeys_t& keys)
{
	// A barn light is always a single record, so no counting pass is needed.
	return BuildWithCapacity(out, capacity, 1, [&](BarnLight_t* records) {
		BarnLight_t& light = records[0];
		light = BarnLight_t{};
		// The softness keys run opposite to the stored radius: 0.25 is stored as 0.75, and 1 or
		// more as 0.
		light.m_vInnerRadius = Vector2D(std::clamp(1.0f - GetFloat(entity, "soft_x", 0.25f), 0.0f, 1.0f),
			std::clamp(1.0f - GetFloat(entity, "soft_y", 0.25f), 0.0f, 1.0f));
		light.m_nCookie = keys.m_nCookie;
		light.m_flShape = BarnLightShapeFromKey(GetFloat(entity, "shape", 1.0f));

		const Vector2D shear(keys.m_vShear.x, keys.m_vShear.y);
		// Order matters from here on. The inverse is taken from the clip matrix, the near plane
		// from the inverse, and the colour and emitter size below read the light position, so each
		// must be set before its first use.
		light.m_mToClipSpace = BuildBarnLightToClipMatrix(keys.m_vSize, keys.m_flRange, shear);
		MatrixInverseGeneral(light.m_mToClipSpace, light.m_mFromClipSpace);
		light.m_vNearPlane = ComputeLightClipNearPlane(light.m_mFromClipSpace);
		light.m_vLightPosition = ComputeBarnLightPosition(keys.m_vSize, keys.m_flRange, shear);
		light.m_vSkirt = ComputeBarnLightSkirt(keys.m_flSkirtNear, keys.m_flSkirt, keys.m_vSize, keys.m_flRange);
		light.m_qOrientation = Quaternion();
		light.m_vAngleFade = BarnLightDefaultAngleFade();
		light.m_vDistanceFade = BarnLightDefaultDistanceFade();

		// The emitting surface the volume's near face shows, in the photometric units of the brightness keys.
		const float emittingArea =
			ComputeLightColorToRadiance(light.m_mFromClipSpace, light.m_vLightPosition, 1.0f / (40.0f * kPi));
		// The reference distance is compensated for this light's position, so brightness is not
		// simply scaled by 10000 as in the other two classes.
		const float reference = LightDistanceCompensation(light.m_vLightPosition, kReferenceDistance);
		// A volume without a positive emitting area gets intensity 0, keeping a zero or negative
		// area out of the intensity calculation.
		const float intensity =
			emittingArea > 0.0f ? ComputeLightIntensity(entity, reference, emittingArea, 0.0f, 0.0f) : 0.0f;
		light.m_vColor = keys.m_vColor * (intensity * keys.m_flBrightnessScale);

		const int32 luminaire = GetInt(entity, "luminaire_shape", 0);
		// Only values strictly between the punctual type and the type count are accepted, so an
		// out-of-range key leaves the light without an emitter shape.
		if (luminaire > LUMINAIRE_PUNCTUAL && luminaire < LUMINAIRE_TYPE_COUNT)
		{
			const Vector2D half = ComputeLuminaireHalfExtents(GetFloat(entity, "luminaire_size", 0.0f),
				GetFloat(entity, "luminaire_anisotropy", 0.0f), light.m_vLightPosition.w);
			SetBarnLuminaire(light, luminaire, half);
		}
	});
}
} // namespace

Vector ColorFromTemperature(float kelvin)
{
	// Chromaticity of the black-body locus (cubic fits over 1667 K to 25000 K), then linear sRGB scaled so the
	// strongest channel is 1.
	const double t = std::clamp(double(kelvin), 1667.0, 25000.0);
	const double t2 = t * t;
	const double t3 = t2 * t;
	const double x = t <= 4000.0 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
								 : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
	const double x2 = x * x;
	const double x3 = x2 * x;
	double y;
	if (t <= 2222.0)
		y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
	else if (t <= 4000.0)
		y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
	else
		y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
	// Luminance is fixed at 1, so X and Z follow from the chromaticity alone. At 6500 K, x is
	// about 0.313 and y about 0.324, and the result is roughly (1, 0.94, 0.99).
	const double X = x / y;
	const double Z = (1.0 - x - y) / y;
	double rgb[3] = {
		3.2404542 * X - 1.5371385 - 0.4985314 * Z,
		-0.9692660 * X + 1.8760108 + 0.0415560 * Z,
		0.0556434 * X - 0.2040259 + 1.0572252 * Z,
	};
	double peak = 0.0;
	for (double& c : rgb)
	{
		// Very warm colours fall outside the sRGB gamut and give a negative blue, which is cut to
		// 0. With luminance at 1 at least one channel stays positive, so the division by the peak
		// is defined.
		c = std::max(c, 0.0);
		peak = std::max(peak, c);
	}
	return Vector(float(rgb[0] / peak), float(rgb[1] / peak), float(rgb[2] / peak));
}

int BuildAreaLightRenderDescs(BarnLight_t* out, int capacity, LightBakeSettings_t* bakeOut,
	const CMapGameDataNode* entity, const CMapInstancePath& instancePath)
{
	const AreaLightClass_t lightClass = AreaLightClassOf(entity);
	if (lightClass == AREA_LIGHT_NONE)
		return 0;
	// The whole buffer is reset, not just the records used, so slots past the returned count hold
	// defaults. For any other class the function has already returned and left the buffer
	// untouched.
	for (int i = 0; out && i < capacity; ++i)
		out[i] = BarnLight_t{};
	LightBakeSettings_t bake;
	ReadLightBakeSettings(&bake, entity);
	// The bake settings are delivered for every area light, even when the records do not fit and
	// the count is 0.
	if (bakeOut)
		*bakeOut = bake;

	const AreaLightKeys_t keys = ReadAreaLightKeys(entity);
	int count = 0;
	switch (lightClass)
	{
	case AREA_LIGHT_OMNI2:
		count = BuildOmni2(out, capacity, entity, keys);
		break;
	case AREA_LIGHT_RECT:
		count = BuildRect(out, capacity, entity, keys);
		break;
	case AREA_LIGHT_BARN:
		count = BuildBarn(out, capacity, entity, keys);
		break;
	default:
		break;
	}

	// The records are built around the light; the instance path and the entity place them.
	matrix3x4_t instance, local, world;
	ComputeInstancePathTransform(instancePath, instance);
	entity->GetLocalMatrix(local);
	// The entity's matrix is applied first and the instance path's after it, so an entity inside
	// an instance moves with that instance.
	ConcatMatrices3x4(instance, local, world);
	for (int i = 0; i < count; ++i)
		out[i] = out[i].TransformedBy(world);
	return count;
}
