/*
 * Generates triangle meshes for benchmarks and measures how far two meshes' surfaces lie apart.
 * The shapes are flat arrays, three floats a vertex and three indices a triangle. The measurement
 * puts each mesh's triangles into a uniform grid, then asks each grid for the distance from sample
 * points of the other mesh. A grid refers to its shape without copying it, so the shape must
 * outlive it unchanged.
 */
#include "benchshapes.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

BenchShape_t MakeHeightField(int side)
{
	BenchShape_t shape;
	// side counts cells, so a row has one vertex more: side = 2 gives 9 vertices and 8 triangles.
	const int row = side + 1;
	for (int y = 0; y <= side; ++y)
	{
		for (int x = 0; x <= side; ++x)
		{
			const float fx = float(x), fy = float(y);
			const float z = 3.0f * std::sin(fx * 0.11f) * std::cos(fy * 0.07f) + 1.0f * std::sin((fx + fy) * 0.23f);
			shape.m_Positions.insert(shape.m_Positions.end(), {fx, fy, z});
		}
	}
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x)
		{
			const uint32_t v = uint32_t(y * row + x);
			// Both triangles share the diagonal from v to v + row + 1 and wind counter-clockwise
			// seen from +z. With row = 3, v = 4 gives 4, 5, 8 and 4, 8, 7.
			shape.m_Indices.insert(shape.m_Indices.end(), {v, v + 1, v + row + 1, v, v + row + 1, v + row});
		}
	}
	return shape;
}

// Projects a cube's surface grid onto a sphere of radius n. Each face has n by n cells, 12 * n * n
// triangles in all.
BenchShape_t MakeSphere(int n)
{
	BenchShape_t shape;
	// Cube points have integer coordinates in [-n, n]; one vertex per distinct cube point.
	std::unordered_map<int64_t, uint32_t> vertexOf;
	auto vertex = [&](int x, int y, int z) {
		// The shifted coordinates are digits in base 2n + 1, so distinct points never share a key
		// and faces meeting at an edge share its vertices. For n = 2, (2, 0, -2) becomes digits 4,
		// 2, 0 and key 110.
		const int64_t key = (int64_t(x + n) * (2 * n + 1) + (y + n)) * (2 * n + 1) + (z + n);
		auto [it, added] = vertexOf.try_emplace(key, uint32_t(shape.m_Positions.size() / 3));
		if (added)
		{
			const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
			const double s = double(n) / len;
			shape.m_Positions.insert(shape.m_Positions.end(), {float(x * s), float(y * s), float(z * s)});
		}
		return it->second;
	};
	// Each face: a fixed axis at +-n and two running axes, wound outwards.
	for (int axis = 0; axis < 3; ++axis)
	{
		for (int sign = -1; sign <= 1; sign += 2)
		{
			auto point = [&](int u, int v) {
				int c[3];
				// The running axes follow the fixed one cyclically, so u cross v points along the
				// positive axis; the negative side therefore needs the reversed winding below.
				c[axis] = sign * n;
				c[(axis + 1) % 3] = u;
				c[(axis + 2) % 3] = v;
				return vertex(c[0], c[1], c[2]);
			};
			// Steps of 2 from -n land exactly on n for odd n too, keeping the coordinates whole: n
			// = 3 visits -3, -1, 1, 3.
			for (int v = -n; v < n; v += 2)
			{
				for (int u = -n; u < n; u += 2)
				{
					const uint32_t a = point(u, v), b = point(u + 2, v), c = point(u + 2, v + 2), d = point(u, v + 2);
					if (sign > 0)
						shape.m_Indices.insert(shape.m_Indices.end(), {a, b, c, a, c, d});
					else
						shape.m_Indices.insert(shape.m_Indices.end(), {a, c, b, a, d, c});
				}
			}
		}
	}
	return shape;
}

// Gives every triangle corner a vertex of its own, so no two triangles share one; the indices
// simply count up, and vertices no triangle uses are dropped.
BenchShape_t MakeSoup(const BenchShape_t& shape)
{
	BenchShape_t soup;
	soup.m_Positions.reserve(shape.m_Indices.size() * 3);
	for (uint32_t i : shape.m_Indices)
	{
		soup.m_Positions.insert(soup.m_Positions.end(), shape.m_Positions.begin() + 3 * i, shape.m_Positions.begin() + 3 * i + 3);
		soup.m_Indices.push_back(uint32_t(soup.m_Indices.size()));
	}
	return soup;
}

namespace
{
struct P3
{
	double x, y, z;
	P3 operator-(const P3& o) const { return {x - o.x, y - o.y, z - o.z}; }
	P3 operator+(const P3& o) const { return {x + o.x, y + o.y, z + o.z}; }
	P3 operator*(double s) const { return {x * s, y * s, z * s}; }
	double Dot(const P3& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Squared distance from p to the closed triangle abc, by the region of the triangle's plane that holds p.
double DistanceSqrToTriangle(const P3& p, const P3& a, const P3& b, const P3& c)
{
	const P3 ab = b - a, ac = c - a, ap = p - a;
	const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
	P3 q;
	if (d1 <= 0 && d2 <= 0)
		q = a;
	else
	{
		const P3 bp = p - b;
		const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
		const P3 cp = p - c;
		const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
		// va, vb and vc are the unnormalised barycentric weights of a, b and c; one at or below
		// zero puts p on or beyond the opposite edge. For a = (0,0,0), b = (2,0,0), c = (0,2,0)
		// and p = (1,-1,3), vc = -8, d1 = 2 and d3 = -2, so q = (1,0,0) and the result is 10.
		const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
		if (d3 >= 0 && d4 <= d3)
			q = b;
		else if (d6 >= 0 && d5 <= d6)
			q = c;
		else if (vc <= 0 && d1 >= 0 && d3 <= 0)
			q = a + ab * (d1 / (d1 - d3));
		else if (vb <= 0 && d2 >= 0 && d6 <= 0)
			q = a + ac * (d2 / (d2 - d6));
		else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
			q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
		else
		{
			const double denom = 1.0 / (va + vb + vc);
			q = a + ab * (vb * denom) + ac * (vc * denom);
		}
	}
	const P3 d = p - q;
	return d.Dot(d);
}

// Triangles bucketed in a uniform grid; nearest-triangle queries walk rings of cells outwards.
class CTriangleGrid
{
public:
	explicit CTriangleGrid(const BenchShape_t& shape) : m_Shape(shape)
	{
		const int t = shape.TriangleCount();
		double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
		double area = 0.0;
		for (int i = 0; i < t; ++i)
		{
			const P3 a = Vertex(i, 0), b = Vertex(i, 1), c = Vertex(i, 2);
			const P3 u = b - a, v = c - a;
			const P3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
			area += 0.5 * std::sqrt(n.Dot(n));
		}
		for (size_t i = 0; i < shape.m_Positions.size(); ++i)
		{
			lo[i % 3] = std::min(lo[i % 3], double(shape.m_Positions[i]));
			hi[i % 3] = std::max(hi[i % 3], double(shape.m_Positions[i]));
		}
		// Cells about twice a mean triangle's size.
		m_flCell = std::max(2.0 * std::sqrt(area / std::max(t, 1)), 1e-6);
		for (int k = 0; k < 3; ++k)
		{
			m_Lo[k] = lo[k];
			// A flat axis still gets one layer. An extent of 10 with cells of 3 gives 4 cells.
			m_Dim[k] = std::max(1, int((hi[k] - lo[k]) / m_flCell) + 1);
		}
		std::vector<int> count(size_t(m_Dim[0]) * m_Dim[1] * m_Dim[2] + 1, 0);
		// Visits every cell of the triangle's bounding box, so a triangle can be listed in cells
		// it does not touch. Counting and filling must both use it, or the offsets would not
		// match.
		auto forCells = [&](int i, auto&& fn) {
			int c0[3], c1[3];
			const P3 a = Vertex(i, 0), b = Vertex(i, 1), c = Vertex(i, 2);
			const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z};
			for (int k = 0; k < 3; ++k)
			{
				c0[k] = Clamp(int((std::min({pa[k], pb[k], pc[k]}) - m_Lo[k]) / m_flCell), k);
				c1[k] = Clamp(int((std::max({pa[k], pb[k], pc[k]}) - m_Lo[k]) / m_flCell), k);
			}
			for (int z = c0[2]; z <= c1[2]; ++z)
				for (int y = c0[1]; y <= c1[1]; ++y)
					for (int x = c0[0]; x <= c1[0]; ++x)
						fn(Cell(x, y, z));
		};
		// Counts go one slot up so that the running sum turns them into start offsets: cells
		// holding 2, 0 and 3 triangles give 0, 2, 2, 5.
		for (int i = 0; i < t; ++i)
			forCells(i, [&](size_t cell) { ++count[cell + 1]; });
		for (size_t i = 1; i < count.size(); ++i)
			count[i] += count[i - 1];
		// The offsets are copied first because the filling pass advances count as its write
		// positions.
		m_First = count;
		m_Triangles.resize(size_t(count.back()));
		for (int i = 0; i < t; ++i)
			forCells(i, [&](size_t cell) { m_Triangles[size_t(count[cell]++)] = i; });
		m_Seen.assign(size_t(t), -1);
	}

	// Returns the distance from p to the nearest triangle. It changes the query number and the
	// marks, so one grid cannot serve two threads at once.
	double Distance(const P3& p)
	{
		++m_nQuery;
		const double pp[3] = {p.x, p.y, p.z};
		int home[3];
		for (int k = 0; k < 3; ++k)
			home[k] = Clamp(int(std::floor((pp[k] - m_Lo[k]) / m_flCell)), k);
		double best = 1e300;
		const int maxRing = std::max({m_Dim[0], m_Dim[1], m_Dim[2]});
		for (int ring = 0; ring <= maxRing; ++ring)
		{
			for (int z = home[2] - ring; z <= home[2] + ring; ++z)
				for (int y = home[1] - ring; y <= home[1] + ring; ++y)
					for (int x = home[0] - ring; x <= home[0] + ring; ++x)
					{
						// Only the shell of the cube is new; its inside was searched by the
						// smaller rings.
						if (std::max({std::abs(x - home[0]), std::abs(y - home[1]), std::abs(z - home[2])}) != ring)
							continue;
						if (x < 0 || y < 0 || z < 0 || x >= m_Dim[0] || y >= m_Dim[1] || z >= m_Dim[2])
							continue;
						const size_t cell = Cell(x, y, z);
						for (int j = m_First[cell]; j < m_First[cell + 1]; ++j)
						{
							const int tri = m_Triangles[size_t(j)];
							// A triangle listed in several cells is tested once per query.
							if (m_Seen[size_t(tri)] == m_nQuery)
								continue;
							m_Seen[size_t(tri)] = m_nQuery;
							best = std::min(best, DistanceSqrToTriangle(p, Vertex(tri, 0), Vertex(tri, 1), Vertex(tri, 2)));
						}
					}
			// Cells of the next ring lie at least ring cells away from p (p may sit outside the grid's box, where
			// the clamped home cell makes this conservative only in the direction of the box).
			const double reach = double(ring) * m_flCell - Outside(pp);
			// best is squared, hence the squared reach; the sign test keeps a negative reach from
			// passing once squared. With cells of 2, ring 1 reaches 2 inside the box, so a best of
			// 2.25 ends the search. Ring 0 has no reach and never ends it.
			if (best < 1e300 && reach > 0 && best <= reach * reach)
				break;
		}
		return std::sqrt(best);
	}

private:
	P3 Vertex(int tri, int k) const
	{
		const float* p = &m_Shape.m_Positions[3 * size_t(m_Shape.m_Indices[3 * size_t(tri) + k])];
		return {p[0], p[1], p[2]};
	}
	int Clamp(int c, int k) const { return std::min(std::max(c, 0), m_Dim[k] - 1); }
	// x runs fastest: with dimensions 4, 3, 2, cell (1, 2, 1) is number 21.
	size_t Cell(int x, int y, int z) const { return (size_t(z) * m_Dim[1] + y) * m_Dim[0] + x; }
	// How far p lies outside the grid's box along its farthest axis.
	double Outside(const double* p) const
	{
		double d = 0.0;
		for (int k = 0; k < 3; ++k)
		{
			const double hi = m_Lo[k] + m_Dim[k] * m_flCell;
			d = std::max({d, m_Lo[k] - p[k], p[k] - hi});
		}
		return d;
	}

	const BenchShape_t& m_Shape;
	double m_flCell = 1.0;
	double m_Lo[3] = {};
	int m_Dim[3] = {1, 1, 1};
	// Start of each cell's run in m_Triangles, with one extra entry that closes the last run.
	std::vector<int> m_First;
	std::vector<int> m_Triangles;
	// Number of the last query that tested each triangle; queries count from 1, so -1 matches none
	// and nothing needs clearing between them.
	std::vector<int> m_Seen;
	int m_nQuery = 0;
};
} // namespace

// Measures both ways, since a part missing from one mesh shows only in distances taken from the
// other. If either mesh has no triangles, the result keeps its defaults.
SurfaceDeviation_t MeasureDeviation(const BenchShape_t& original, const BenchShape_t& simplified)
{
	SurfaceDeviation_t out;
	if (original.TriangleCount() == 0 || simplified.TriangleCount() == 0)
		return out;
	CTriangleGrid toSimplified(simplified), toOriginal(original);
	double sumSqr = 0.0;
	size_t samples = 0;
	auto add = [&](double d) {
		sumSqr += d * d;
		out.m_flMax = std::max(out.m_flMax, d);
		++samples;
	};
	for (int v = 0; v < original.VertexCount(); ++v)
	{
		const float* p = &original.m_Positions[3 * size_t(v)];
		add(toSimplified.Distance({p[0], p[1], p[2]}));
	}
	// Vertices no triangle refers to are not part of the simplified surface and must not count.
	std::vector<bool> used(size_t(simplified.VertexCount()), false);
	for (uint32_t i : simplified.m_Indices)
		used[i] = true;
	for (int v = 0; v < simplified.VertexCount(); ++v)
	{
		if (!used[size_t(v)])
			continue;
		const float* p = &simplified.m_Positions[3 * size_t(v)];
		add(toOriginal.Distance({p[0], p[1], p[2]}));
	}
	// Centroids catch a triangle that cuts through a bump while its corners lie on the original.
	for (int t = 0; t < simplified.TriangleCount(); ++t)
	{
		P3 c = {0, 0, 0};
		for (int k = 0; k < 3; ++k)
		{
			const float* p = &simplified.m_Positions[3 * size_t(simplified.m_Indices[3 * size_t(t) + k])];
			c = c + P3{p[0], p[1], p[2]} * (1.0 / 3.0);
		}
		add(toOriginal.Distance(c));
	}
	// Each sample weighs the same whatever its triangle's area: distances 0, 0 and 3 give 1.73.
	// The early return ensures at least one centroid, so samples is not zero.
	out.m_flRms = std::sqrt(sumSqr / double(samples));
	return out;
}
