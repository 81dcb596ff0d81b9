// Side records of old map solids, their windings and the displacements laid on them.
#include <zmftozmap/solidsides.h>
#include <zmftozmap/dispcoreinfo.h>

#include <mathlib/winding.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr float SOLID_SNAP_DISTANCE = 0.01f;
constexpr float SOLID_DUPLICATE_POINT_DISTANCE = 0.1f;

// Removes small clipping errors: 127.996 becomes 128, while 127.98 is 0.02 away and stays as it
// is.
float SnapToInteger(float value)
{
	const float rounded = std::round(value);
	return std::fabs(value - rounded) < SOLID_SNAP_DISTANCE ? rounded : value;
}

// The fourth number in the brackets is the shift: "[1 0 0 16] 0.25" gives the axis (1, 0, 0),
// shift 16 and scale 0.25. Scanning stops at the first mismatch, and values not reached keep what
// they held before.
void ReadTextureAxis(const char* text, float (&axis)[4], float& scale)
{
	if (text && *text)
		std::sscanf(text, "[%f %f %f %f] %f", &axis[0], &axis[1], &axis[2], &axis[3], &scale);
}
} // namespace

// A point 64 units along the axis with scale 0.25 and shift 16 gives 64 / 0.25 + 16 = 272. A scale
// of zero makes the quotient infinite or not a number, which is returned as 0.
float SolidSideTexcoord(const Vector& position, const Vector& axis, float scale, float shift)
{
	const float value = DotProduct(position, axis) / scale + shift;
	return std::isfinite(value) ? value : 0.0f;
}

// Missing or unreadable numbers leave the record's earlier values standing, so the caller passes a
// freshly made side. Material and id are the exceptions: they are overwritten with empty text and
// 0.
void ReadSolidSide(KeyValues* block, SolidSide_t& side)
{
	const char* plane = block->GetString("plane", "");
	Vector* p = side.m_vPlanePoints;
	if (plane && *plane)
	{
		std::sscanf(plane, "(%f %f %f) (%f %f %f) (%f %f %f)", &p[0].x, &p[0].y, &p[0].z, &p[1].x, &p[1].y, &p[1].z,
			&p[2].x, &p[2].y, &p[2].z);
	}
	side.m_Material = block->GetString("material", "");
	ReadTextureAxis(block->GetString("uaxis", ""), side.m_UAxis, side.m_flUScale);
	ReadTextureAxis(block->GetString("vaxis", ""), side.m_VAxis, side.m_flVScale);
	const char* rotation = block->GetString("rotation", "");
	if (rotation && *rotation)
		std::sscanf(rotation, "%f", &side.m_flRotation);
	const char* lightmapScale = block->GetString("lightmapscale", "");
	if (lightmapScale && *lightmapScale)
		std::sscanf(lightmapScale, "%f", &side.m_flLightmapScale);
	side.m_nSideId = block->GetInt("id", 0);
	// Normal and distance are derived from the points, so this has to follow the plane scan. Any
	// of the three points would serve for the distance, as all lie on the plane.
	side.m_vPlaneNormal = PlaneNormalFromPoints(p[0], p[1], p[2]);
	side.m_flPlaneDistance = DotProduct(p[0], side.m_vPlaneNormal);
}

// Afterwards displacements runs parallel to sides, and the caller owns its elements. A null solid
// leaves both lists empty and the count 0.
void ParseSolidSides(KeyValues* solid, CUtlVector<SolidSide_t>& sides, CUtlVector<CCoreDispInfo*>& displacements,
	int* displacementCount)
{
	sides.RemoveAll();
	// Deletes what an earlier call left in the list, so the list must hold only null or owned
	// pointers on entry.
	FreeSolidDisplacements(displacements);
	int withDisplacement = 0;
	if (solid)
	{
		int count = 0;
		for (KeyValues* key = solid->GetFirstSubKey(); key; key = key->GetNextKey())
			count += Z_stricmp_fast(key->GetName(), "side") == 0 ? 1 : 0;
		sides.EnsureCapacity(count);
		displacements.EnsureCapacity(count);
		for (KeyValues* key = solid->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			if (Z_stricmp_fast(key->GetName(), "side") != 0)
				continue;
			SolidSide_t& side = sides[sides.AddToTail()];
			ReadSolidSide(key, side);
			CCoreDispInfo* disp = nullptr;
			if (KeyValues* dispInfo = key->FindKey("dispinfo"))
			{
				disp = ReadDisplacementBlock(dispInfo);
				withDisplacement += disp ? 1 : 0;
			}
			// Null is added too for a side without a displacement; skipping it would shift the
			// later entries away from their sides.
			displacements.AddToTail(disp);
		}
	}
	// Each winding is cut by the planes of all other sides, so this waits until every side is
	// read. Welding then works on the finished corners.
	BuildSolidWindings(sides);
	WeldSolidWindingVertices(sides, SOLID_WINDING_WELD_TOLERANCE);
	if (displacementCount)
		*displacementCount = withDisplacement;
}

void FreeSolidDisplacements(CUtlVector<CCoreDispInfo*>& displacements)
{
	for (CCoreDispInfo* disp : displacements)
		delete disp;
	displacements.RemoveAll();
}

// Lays a large polygon on each side's plane and cuts it with every other plane; what remains is
// the face. A side cut away completely ends with an empty winding while its fault still reads
// SOLID_WINDING_KEPT, so callers must check the point count as well.
void BuildSolidWindings(CUtlVector<SolidSide_t>& sides)
{
	for (int i = 0; i < sides.Count(); ++i)
	{
		SolidSide_t& side = sides[i];
		side.m_Winding.RemoveAll();
		side.m_eWindingFault = SOLID_WINDING_KEPT;
		// Plane points that are no numbers give a normal without a major axis, which the base polygon cannot be
		// laid out from, and a distance past the float range a polygon of infinite corners: such a side has no
		// winding.
		const Vector& normal = side.m_vPlaneNormal;
		if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z) ||
			!std::isfinite(side.m_flPlaneDistance))
		{
			side.m_eWindingFault = SOLID_WINDING_BAD_PLANE;
			continue;
		}
		Winding* w = BasePolyForPlane(side.m_vPlaneNormal, side.m_flPlaneDistance);
		for (int j = 0; j < sides.Count() && w; ++j)
		{
			if (j == i)
				continue;
			// A cut may add points; past the winding's capacity the clipper stops the program. A side of that many
			// corners is left without a winding instead.
			if (w->m_nNumPoints > MaxWindingPoints - 4)
			{
				FreeWinding(w);
				w = nullptr;
				side.m_eWindingFault = SOLID_WINDING_TOO_MANY_CORNERS;
				break;
			}
			// Negating both normal and distance keeps the same plane and turns only its facing: x
			// = 64 is normal (1, 0, 0) with 64, or (-1, 0, 0) with -64.
			w = ClipWinding(w, -sides[j].m_vPlaneNormal, -sides[j].m_flPlaneDistance);
		}
		if (!w)
			continue;
		for (int k = 0; k < w->m_nNumPoints; ++k)
		{
			Vector& point = w->m_pPoints[k];
			point = Vector(SnapToInteger(point.x), SnapToInteger(point.y), SnapToInteger(point.z));
		}
		// Runs after the snapping, so that closeness is judged on the final positions.
		RemoveDuplicateWindingPoints(w, SOLID_DUPLICATE_POINT_DISTANCE);
		side.m_Winding.AddMultipleToTail(w->m_nNumPoints, w->m_pPoints);
		FreeWinding(w);
	}
}

// Makes corners shared by several sides exactly equal. The first side's points are taken
// unchanged, and a later point moves to the first collected position within tolerance, not the
// nearest, so the order of sides matters. Points are moved but never removed.
void WeldSolidWindingVertices(CUtlVector<SolidSide_t>& sides, float tolerance)
{
	if (sides.IsEmpty())
		return;
	CUtlVector<Vector> collected;
	collected.AddVectorToTail(sides[0].m_Winding);
	for (int i = 1; i < sides.Count(); ++i)
	{
		for (Vector& point : sides[i].m_Winding)
		{
			bool welded = false;
			for (const Vector& earlier : collected)
			{
				if ((point - earlier).Length() < tolerance)
				{
					point = earlier;
					welded = true;
					break;
				}
			}
			if (!welded)
				collected.AddToTail(point);
		}
	}
}

// Uses the first four corners of the winding and ignores further ones. With fewer than four it
// returns false and leaves the displacement untouched.
bool SetDisplacementBaseFromSide(const SolidSide_t& side, CCoreDispInfo* disp)
{
	if (!disp || side.m_Winding.Count() < 4)
		return false;
	DispBaseQuad_t& quad = disp->GetBaseQuad();
	quad.m_nPointCount = 4;
	const Vector u = side.UAxis();
	const Vector v = side.VAxis();
	for (int k = 0; k < 4; ++k)
	{
		const Vector& corner = side.m_Winding[k];
		quad.m_Points[k] = corner;
		quad.m_Normals[k] = side.m_vPlaneNormal;
		quad.m_TexCoords[k] = Vector2D(SolidSideTexcoord(corner, u, side.m_flUScale, side.m_UAxis[3]),
			SolidSideTexcoord(corner, v, side.m_flVScale, side.m_VAxis[3]));
	}
	// The corners must be filled in before the start corner is looked for, and turned before Build
	// runs on them.
	disp->FindStartCorner();
	disp->RotateCornersToStart();
	quad.m_vSAxis = u;
	quad.m_vTAxis = v;
	disp->Build();
	return true;
}
