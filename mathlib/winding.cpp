/*
 * Makes convex polygons from planes and cuts them down, in memory taken from g_pMemAlloc. A
 * polygon starts as a huge quad on its plane; each cut then hands the same polygon back, replaces
 * it with a new one, or frees it and returns null, so callers must go on with the returned
 * pointer. Corner order carries the facing: the first three corners of the quad give back the
 * plane's normal.
 */
#include <mathlib/vectorbasis.h>
#include <mathlib/winding.h>

#include <plinth0/memalloc.h>
#include <plinth0/strtools_math.h>

#include <cmath>
#include <cstring>

// count is only room: the points are zeroed, but m_nNumPoints stays 0 until the caller raises it.
Winding* NewWinding(int count)
{
	if (count > MaxWindingPoints)
		Plat_FatalError("NewWinding: %i points", count);
	Winding* w = static_cast<Winding*>(g_pMemAlloc->Alloc(sizeof(Winding)));
	w->m_nNumPoints = 0;
	w->m_pPoints = static_cast<Vector*>(g_pMemAlloc->Alloc(sizeof(Vector) * static_cast<size_t>(count)));
	std::memset(static_cast<void*>(w->m_pPoints), 0, sizeof(Vector) * static_cast<size_t>(count));
	return w;
}

void FreeWinding(Winding* w)
{
	if (static_cast<uint32>(w->m_nNumPoints) == WindingFreedMarker)
		Plat_FatalError("FreeWinding: freed a freed winding");
	w->m_nNumPoints = static_cast<int32>(WindingFreedMarker);
	g_pMemAlloc->Free(w->m_pPoints);
	g_pMemAlloc->Free(w);
}

Winding* BasePolyForPlane(const Vector& n, float d)
{
	float best = -4.0f * g_flConfigMaxCoord;
	int axis = -1;
	for (int i = 0; i < 3; ++i)
	{
		const float v = std::fabs(n[i]);
		if (v > best)
		{
			best = v;
			axis = i;
		}
	}
	if (axis == -1)
		Plat_FatalError("BasePolyForPlane: no axis found");

	// The helper axis is one the normal does not mainly follow, so enough of it is left to
	// normalise once its part along n is removed.
	Vector up = axis == 2 ? Vector(1, 0, 0) : Vector(0, 0, 1);
	up -= n * up.Dot(n);
	NormalizeVectorInPlace(up);
	Vector right = up.Cross(n);
	const float size = 2.0f * g_flConfigMaxCoord * 1.7320508f;
	up *= size;
	right *= size;
	const Vector origin = n * d;

	Winding* w = NewWinding(4);
	w->m_pPoints[0] = origin - right + up;
	w->m_pPoints[1] = origin + right + up;
	w->m_pPoints[2] = origin + right - up;
	w->m_pPoints[3] = origin - right - up;
	w->m_nNumPoints = 4;
	return w;
}

// Keeps the side n points to. A winding lying wholly on the plane comes back unchanged, and a real
// cut needs count + 4 within MaxWindingPoints.
Winding* ClipWinding(Winding* w, const Vector& n, float d)
{
	enum
	{
		SIDE_FRONT,
		SIDE_BACK,
		SIDE_ON
	};
	const int count = w->m_nNumPoints;
	float dists[MaxWindingPoints + 1];
	int sides[MaxWindingPoints + 1];
	int counts[3] = {0, 0, 0};
	for (int i = 0; i < count; ++i)
	{
		const float dist = n.Dot(w->m_pPoints[i]) - d;
		dists[i] = dist;
		sides[i] = dist > WindingOnEpsilon ? SIDE_FRONT : dist < -WindingOnEpsilon ? SIDE_BACK : SIDE_ON;
		counts[sides[i]]++;
	}
	dists[count] = dists[0];
	sides[count] = sides[0];

	if (!counts[SIDE_FRONT])
	{
		if (!counts[SIDE_BACK])
			return w;
		FreeWinding(w);
		return nullptr;
	}
	if (!counts[SIDE_BACK])
		return w;

	const int room = count + 4;
	Winding* out = NewWinding(room);
	// Every append is checked before it is written, so a winding never grows past its room.
	auto append = [&](const Vector& p) {
		if (out->m_nNumPoints >= room)
			Plat_FatalError("ClipWinding: points exceeded estimate");
		out->m_pPoints[out->m_nNumPoints++] = p;
	};
	for (int i = 0; i < count; ++i)
	{
		const Vector& p = w->m_pPoints[i];
		if (sides[i] == SIDE_ON)
		{
			append(p);
			continue;
		}
		if (sides[i] == SIDE_FRONT)
			append(p);
		if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i])
			continue;

		const Vector& next = w->m_pPoints[(i + 1) % count];
		// Distances 3 and -1 give t = 3 / 4. The two ends lie on opposite sides, so the divisor is
		// not zero.
		const float t = dists[i] / (dists[i] - dists[i + 1]);
		Vector mid;
		for (int j = 0; j < 3; ++j)
		{
			// On an axis-aligned plane the coordinate is taken from d itself, free of
			// interpolation rounding.
			if (n[j] == 1.0f)
				mid[j] = d;
			else if (n[j] == -1.0f)
				mid[j] = -d;
			else
				mid[j] = p[j] + t * (next[j] - p[j]);
		}
		append(mid);
	}
	FreeWinding(w);
	return out;
}

void RemoveDuplicateWindingPoints(Winding* w, float tolerance)
{
	for (int b = 0; b < w->m_nNumPoints; ++b)
	{
		for (int j = b + 1; j < w->m_nNumPoints;)
		{
			// Compares with every later point, not just the neighbour. After a removal j stays
			// put, because the next point has slid into its slot.
			if ((w->m_pPoints[b] - w->m_pPoints[j]).Length() < tolerance)
			{
				std::memmove(static_cast<void*>(&w->m_pPoints[j]), &w->m_pPoints[j + 1],
							 sizeof(Vector) * static_cast<size_t>(w->m_nNumPoints - j - 1));
				--w->m_nNumPoints;
			}
			else
				++j;
		}
	}
}

Vector PlaneNormalFromPoints(const Vector& p0, const Vector& p1, const Vector& p2)
{
	return NormalizedVector((p0 - p1).Cross(p2 - p1));
}
