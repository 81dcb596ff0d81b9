// CIsosurfaceRayGrid on arbitrary soups (closed boxes and loose triangles) up to resolution 16, added and
// subtracted, over a cube, a grid without depth along an axis or one turned inside out: ray lists stay sorted, faces
// index real vertices and never hold more than four.
#include <meshutils/isosurface.h>

#include <raytrace/raytrace.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
struct Reader
{
	const uint8_t* p;
	size_t n;
	template <class T>
	T Take()
	{
		T v{};
		const size_t k = n < sizeof(T) ? n : sizeof(T);
		std::memcpy(&v, p, k);
		p += k;
		n -= k;
		return v;
	}
	float Coord() { return float(Take<uint8_t>()) / 16.0f - 2.0f; } // -2 .. 14 over a grid of 0 .. 12
};

void AddBox(RayTracingEnvironment& env, const Vector& lo, const Vector& hi)
{
	const Vector c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
		{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
	const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	for (const auto& q : quads)
	{
		env.AddTriangle(0, c[q[0]], c[q[1]], c[q[2]], Vector(1, 1, 1));
		env.AddTriangle(0, c[q[0]], c[q[2]], c[q[3]], Vector(1, 1, 1));
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Reader r{data, size};
	const uint8_t head = r.Take<uint8_t>();
	const int res = 1 + head % 16;
	// The grid's box: mostly the cube 0 .. 12, sometimes without depth along one axis or turned inside out.
	Vector mins(0, 0, 0), maxs(12, 12, 12);
	const int axis = (head >> 4) % 3;
	if (head >> 6 == 2)
		maxs[axis] = mins[axis];
	else if (head >> 6 == 3)
		std::swap(mins[axis], maxs[axis]);
	CIsosurfaceRayGrid grid;
	grid.Init(res, mins, maxs);
	const int inputs = 1 + r.Take<uint8_t>() % 3;
	for (int i = 0; i < inputs && r.n > 0; ++i)
	{
		RayTracingEnvironment env;
		const int shapes = r.Take<uint8_t>() % 6;
		for (int s = 0; s < shapes; ++s)
		{
			if (r.Take<uint8_t>() & 1)
			{
				const Vector a(r.Coord(), r.Coord(), r.Coord()), b(r.Coord(), r.Coord(), r.Coord());
				AddBox(env, Vector(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
					Vector(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
			}
			else
			{
				env.AddTriangle(s, Vector(r.Coord(), r.Coord(), r.Coord()), Vector(r.Coord(), r.Coord(), r.Coord()),
					Vector(r.Coord(), r.Coord(), r.Coord()), Vector(1, 1, 1));
			}
		}
		env.SetupAccelerationStructure();
		grid.TraceEnvironment(env, i > 0 && (r.Take<uint8_t>() & 1));
	}
	CUtlVector<IsosurfaceRayHit_t> hits;
	for (int axis = 0; axis < 3; ++axis)
	{
		for (int row = 0; row <= res; ++row)
		{
			for (int col = 0; col <= res; ++col)
			{
				grid.GetRayHits(axis, row, col, hits);
				for (int h = 1; h < hits.Count(); ++h)
				{
					if (hits[h - 1].m_flT > hits[h].m_flT)
						std::abort();
				}
			}
		}
	}
	CUtlVector<IsosurfaceVertex_t> vertices;
	CUtlVector<IsosurfaceFace_t> faces;
	grid.BuildMesh(r.Take<uint8_t>() & 1, vertices, faces);
	for (const IsosurfaceFace_t& f : faces)
	{
		if (f.m_nCount < 0 || f.m_nCount > 4)
			std::abort();
		for (int v : f.m_nVertices)
		{
			if (v < -1 || v >= vertices.Count())
				std::abort();
		}
	}
	return 0;
}
