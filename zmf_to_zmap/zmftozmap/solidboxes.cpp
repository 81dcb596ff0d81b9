// Box solids from an entity's bounds, and entity origins from their solids.
#include <zmftozmap/solidboxes.h>

#include <mathlib/vector.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>

#include <climits>
#include <cmath>
#include <cstdio>

namespace
{
// One side of the box: the corners of its plane and its texture axes.
struct SolidBoxSideRow_t
{
	int m_Corners[3];
	float m_UAxis[3];
	float m_VAxis[3];
};
constexpr SolidBoxSideRow_t s_BoxSides[6] = {
	{{5, 1, 0}, {1, 0, 0}, {0, 0, -1}},  // y = min
	{{7, 3, 1}, {0, 1, 0}, {0, 0, -1}},  // x = max
	{{6, 2, 3}, {-1, 0, 0}, {0, 0, -1}}, // y = max
	{{4, 0, 2}, {0, -1, 0}, {0, 0, -1}}, // x = min
	{{2, 0, 1}, {1, 0, 0}, {0, -1, 0}},  // z = min
	{{7, 5, 4}, {1, 0, 0}, {0, -1, 0}},  // z = max
};

Vector ReadSolidBoxVector(KeyValues* block, const char* key)
{
	Vector v(0, 0, 0);
	const char* text = block->GetString(key, "");
	if (text && *text)
		std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
	return v;
}

// Cut towards zero; values an int cannot hold end at its limits, a value that is no number at 0.
int TruncateSolidCoordinate(float value)
{
	if (std::isnan(value))
		return 0;
	if (value >= float(INT_MAX))
		return INT_MAX;
	if (value <= float(INT_MIN))
		return INT_MIN;
	return int(value);
}
} // namespace

void AddBoxSolidFromMinsMaxs(KeyValues* entity)
{
	if (!entity)
		return;
	const Vector mins = ReadSolidBoxVector(entity, "mins");
	const Vector maxs = ReadSolidBoxVector(entity, "maxs");
	entity->FindAndDeleteSubKey("mins");
	entity->FindAndDeleteSubKey("maxs");

	Vector corners[8];
	for (int i = 0; i < 8; ++i)
		corners[i] = Vector(i & 1 ? maxs.x : mins.x, i & 2 ? maxs.y : mins.y, i & 4 ? maxs.z : mins.z);

	KeyValues* solid = entity->AddKey("solid");
	for (const SolidBoxSideRow_t& row : s_BoxSides)
	{
		KeyValues* side = solid->AddKey("side");
		const Vector& a = corners[row.m_Corners[0]];
		const Vector& b = corners[row.m_Corners[1]];
		const Vector& c = corners[row.m_Corners[2]];
		// Room for nine numbers of the widest "%f" a float prints (47 characters): bounds near a float's limits
		// would otherwise cut the plane's last corner short.
		char text[512];
		std::snprintf(text, sizeof(text), "(%f %f %f) (%f %f %f) (%f %f %f)", a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y,
			c.z);
		side->SetString("plane", text);
		side->SetString("material", "materials/tools/toolsnodraw.zmat");
		std::snprintf(text, sizeof(text), "[%f %f %f %f] 0.25", row.m_UAxis[0], row.m_UAxis[1], row.m_UAxis[2], 0.0f);
		side->SetString("uaxis", text);
		std::snprintf(text, sizeof(text), "[%f %f %f %f] 0.25", row.m_VAxis[0], row.m_VAxis[1], row.m_VAxis[2], 0.0f);
		side->SetString("vaxis", text);
		// Stored files of converted maps carry one degree here; kept so they stay the same.
		side->SetString("rotation", "1.0");
		side->SetString("lightmapscale", "16.0");
	}
}

void SetOriginFromSolidCenter(KeyValues* entity)
{
	if (!entity || !IsImportModBrix())
		return;
	KeyValues* solid = entity->FindKey("solid");
	if (!solid)
		return;
	Vector sum(0, 0, 0);
	int sides = 0;
	for (KeyValues* key = solid->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (Z_stricmp_fast(key->GetName(), "side") != 0)
			continue;
		Vector p[3];
		const char* plane = key->GetString("plane", "");
		if (plane && *plane)
		{
			std::sscanf(plane, "(%f %f %f) (%f %f %f) (%f %f %f)", &p[0].x, &p[0].y, &p[0].z, &p[1].x, &p[1].y,
				&p[1].z, &p[2].x, &p[2].y, &p[2].z);
		}
		sum += (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
		++sides;
	}
	if (sides == 0)
		return;
	const Vector centre = sum * (1.0f / float(sides));
	char text[64];
	std::snprintf(text, sizeof(text), "%d %d %d", TruncateSolidCoordinate(centre.x), TruncateSolidCoordinate(centre.y),
		TruncateSolidCoordinate(centre.z));
	entity->SetString("origin", text);
}
