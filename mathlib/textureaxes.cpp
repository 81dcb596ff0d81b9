/*
 * Chooses texture directions for map faces and the default texture scale and sizes. A shared
 * settings pointer, with built-in values behind it, feeds the scale, and the size functions derive
 * from that scale. Two tables hold the same six axis directions in different orders, so an index
 * is only meaningful with its own table: GetBestAxisIndex pairs with GetTextureAxisIndexVectors
 * and ComputeTextureAxes, while PickBaseTextureAxis pairs with GetBaseTextureAxisVectors.
 */
#include <mathlib/textureaxes.h>

#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace
{
const MapTextureSettings_t s_BuiltInSettings;
// Null selects s_BuiltInSettings. Only the pointer is held, so the object set here must outlive
// its use by every reader.
std::atomic<const MapTextureSettings_t*> s_pSettings{nullptr};

struct AxisRow_t
{
	Vector m_vDirection, m_vU, m_vV;
};

// Index 2 is -Y here but +X in s_ProjectionTable, so the rows can't be reordered or the tables
// merged without changing what existing indices mean.
const AxisRow_t s_AxisIndexTable[6] = {
    {Vector(0, 0, 1), Vector(1, 0, 0), Vector(0, -1, 0)},  {Vector(0, 0, -1), Vector(1, 0, 0), Vector(0, -1, 0)},
    {Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, -1)}, {Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, -1)},
    {Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)}, {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)},
};

// Axis-aligned projections: face normal, u, v.
const AxisRow_t s_ProjectionTable[6] = {
    {Vector(0, 0, 1), Vector(1, 0, 0), Vector(0, -1, 0)}, {Vector(0, 0, -1), Vector(1, 0, 0), Vector(0, -1, 0)},
    {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)}, {Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)},
    {Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, -1)}, {Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, -1)},
};

constexpr float kFallbackScale = 0.25f;

// Truncation to 32 bits that stops at the range ends: a scale from a settings file may put a size far past them,
// where a plain conversion is undefined (and wraps to a negative size in practice).
int32 TruncToInt32Saturated(float value)
{
	// INT32_MAX has no exact float, so the test uses 2^31, the first float above the range.
	if (value >= 2147483648.0f)
		return INT32_MAX;
	if (value <= -2147483648.0f)
		return INT32_MIN;
	// NaN fails both range tests and differs from itself, so it ends as 0.
	return value == value ? int32(value) : 0;
}
} // namespace

void SetMapTextureSettings(const MapTextureSettings_t* settings)
{
	s_pSettings.store(settings);
}

const MapTextureSettings_t* GetMapTextureSettings()
{
	const MapTextureSettings_t* settings = s_pSettings.load();
	return settings ? settings : &s_BuiltInSettings;
}

// Settings passed in win over the shared ones. Only an exact zero is replaced; a negative scale
// goes through.
float GetDefaultTextureScale(const MapTextureSettings_t* settings)
{
	const float s = (settings ? settings : GetMapTextureSettings())->m_flDefaultTextureScale;
	// The scale is a divisor.
	return s == 0.0f ? kFallbackScale : s;
}

float GetDefaultTextureSize(const MapTextureSettings_t* settings)
{
	// A scale of 0.25 gives 512, and 0.5 gives 256.
	return 128.0f / GetDefaultTextureScale(settings);
}

int32 GetDefaultTextureTexels(const MapTextureSettings_t* settings)
{
	return TruncToInt32Saturated(GetDefaultTextureSize(settings));
}

int32 GetBestAxisIndex(const Vector& normal)
{
	Vector n = normal;
	if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
		return kTextureAxisNone;
	NormalizeVectorInPlace(n);
	// Starting from at least 0 keeps an opposite-facing row 0 from setting a negative best.
	float best = std::max(n.Dot(s_AxisIndexTable[0].m_vDirection), 0.0f);
	int32 index = 0;
	for (int32 i = 1; i < 6; ++i)
	{
		const float d = n.Dot(s_AxisIndexTable[i].m_vDirection);
		// With >= the later row wins a tie: (1, 0, 1) scores the same on rows 0 and 5 and returns
		// 5.
		if (d >= best)
		{
			best = d;
			index = i;
		}
	}
	return index;
}

// Same search over s_ProjectionTable, with ties again going to the later row: (1, 1, 0) matches +X
// in row 2 and +Y in row 4, and returns 4.
int32 PickBaseTextureAxis(const Vector& normal)
{
	Vector n = normal;
	if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
		return kTextureAxisNone;
	NormalizeVectorInPlace(n);
	float best = std::max(n.Dot(s_ProjectionTable[0].m_vDirection), 0.0f);
	int32 index = 0;
	for (int32 i = 1; i < 6; ++i)
	{
		const float d = n.Dot(s_ProjectionTable[i].m_vDirection);
		if (d >= best)
		{
			best = d;
			index = i;
		}
	}
	return index;
}

bool GetBaseTextureAxisVectors(int32 baseAxis, Vector* normal, Vector* u, Vector* v)
{
	if (baseAxis < 0 || baseAxis >= 6)
		return false;
	if (normal)
		*normal = s_ProjectionTable[baseAxis].m_vDirection;
	if (u)
		*u = s_ProjectionTable[baseAxis].m_vU;
	if (v)
		*v = s_ProjectionTable[baseAxis].m_vV;
	return true;
}

bool GetTextureAxisIndexVectors(int32 axisIndex, Vector* direction, Vector* u, Vector* v)
{
	if (axisIndex < 0 || axisIndex >= 6)
		return false;
	if (direction)
		*direction = s_AxisIndexTable[axisIndex].m_vDirection;
	if (u)
		*u = s_AxisIndexTable[axisIndex].m_vU;
	if (v)
		*v = s_AxisIndexTable[axisIndex].m_vV;
	return true;
}

// The flags act in order: without TEXTURE_AXIS_FORCE, axes that are already set end the call
// before shift or scale is touched; without TEXTURE_AXIS_REBUILD only shift and scale can change.
void ComputeTextureAxes(Vector4D& u, Vector4D& v, float scale[2], const Vector& normal, int32 mode, int32 axisIndex,
                        int32 flags)
{
	if (!(flags & TEXTURE_AXIS_FORCE))
	{
		if (u.x != 0.0f || u.y != 0.0f || u.z != 0.0f || v.x != 0.0f || v.y != 0.0f || v.z != 0.0f)
			return;
	}
	if (flags & TEXTURE_AXIS_CLEAR_SHIFT)
		u.w = v.w = 0.0f;
	if ((flags & TEXTURE_AXIS_RESET_SCALE) && scale)
		scale[0] = scale[1] = GetDefaultTextureScale();
	if (!(flags & TEXTURE_AXIS_REBUILD))
		return;
	// Cleared before the index check so that a rejected index leaves zero directions instead of
	// stale ones. The shifts in w are kept.
	u.x = u.y = u.z = 0.0f;
	v.x = v.y = v.z = 0.0f;
	// Indices outside the table (6 is "none") leave the directions blank.
	if (axisIndex < 0 || axisIndex >= 6)
		return;

	Vector du, dv = s_AxisIndexTable[axisIndex].m_vV;
	if (mode == 2)
	{
		// Mode 2 lays the axes in the face plane: u is perpendicular to the normal and the table's
		// v, then v is rebuilt from u and the normal. For normal (0, 0, 1) and row 0 this gives u
		// (1, 0, 0) and v (0, -1, 0).
		du = NormalizedVector(normal.Cross(dv));
		dv = NormalizedVector(du.Cross(normal));
	}
	else if (mode == 1)
	{
		du = s_AxisIndexTable[axisIndex].m_vU;
	}
	else
	{
		// Here axisIndex only had to be valid; the row comes from the normal.
		int best = 0;
		float bestDot = std::max(normal.Dot(s_ProjectionTable[0].m_vDirection), 0.0f);
		for (int i = 1; i < 6; ++i)
		{
			const float d = normal.Dot(s_ProjectionTable[i].m_vDirection);
			// The strict > gives ties to the earlier row, unlike PickBaseTextureAxis: (1, 1, 0)
			// takes row 2 here.
			if (d > bestDot)
			{
				bestDot = d;
				best = i;
			}
		}
		du = s_ProjectionTable[best].m_vU;
		dv = s_ProjectionTable[best].m_vV;
	}
	u.x = du.x;
	u.y = du.y;
	u.z = du.z;
	v.x = dv.x;
	v.y = dv.y;
	v.z = dv.z;
}

int32 ResolveMaterialMappingSize(bool usableMaterial, int32 mappingSize, int32 textureSize,
                                 const MapTextureSettings_t* settings)
{
	const float s = GetDefaultTextureScale(settings);
	const int32 fallback = GetDefaultTextureTexels(settings);
	if (!usableMaterial)
		return fallback;
	int32 size = mappingSize;
	// Zero means the size is derived from the texture: scale 0.25 and 1024 texels give 256.
	if (size == 0)
		size = TruncToInt32Saturated(s * float(textureSize));
	// A negative size uses the fallback. The floor of 1 matters for scales above 128, where the
	// fallback truncates to 0.
	return size > 0 ? size : std::max(fallback, 1);
}
