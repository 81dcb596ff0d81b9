// Random navigation files for the tests that hold a fast path against its plain form: a jittered grid of areas over
// shared corners, with triangles, areas on corners of their own slightly off the grid, plane-projected areas,
// slivers, areas overlapping a neighbour, and one-way, crossed and stray connections.
#pragma once

#include <navlib/navarea.h>
#include <navtestsupport/navfilewriter.h>

#include <random>

namespace navtest
{
inline FileDesc_t RandomMeshFile(uint32 seed)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
	std::uniform_real_distribution<float> chance(0.0f, 1.0f);
	constexpr int kSide = 9;
	constexpr float kCell = 20.0f;
	FileDesc_t desc;
	desc.m_Params = GetProjectDefaultNavGenParams();
	for (int y = 0; y <= kSide; ++y)
		for (int x = 0; x <= kSide; ++x)
			desc.m_Vertices.push_back(Vector(x * kCell + jitter(random), y * kCell + jitter(random), jitter(random)));
	auto vertex = [&](int x, int y) { return int32(y * (kSide + 1) + x); };
	for (int i = 0; i < kSide * kSide; ++i)
	{
		const int x = i % kSide, y = i / kSide;
		Polygon_t polygon;
		polygon.m_Corners = {vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1), vertex(x, y + 1)};
		const float shape = chance(random);
		if (shape < 0.15f)
			polygon.m_Corners.pop_back(); // a triangle: edge 3 is gone, edge 2 closes it
		else if (shape < 0.35f)
		{
			// Corners of its own, up to a unit off the shared ones.
			for (int32& c : polygon.m_Corners)
			{
				const Vector moved = desc.m_Vertices[size_t(c)] + Vector(jitter(random), jitter(random), 0) * 0.3f;
				c = int32(desc.m_Vertices.size());
				desc.m_Vertices.push_back(moved);
			}
		}
		else if (shape < 0.4f)
		{
			// A sliver a few millionths wide along the south edge.
			const Vector s0 = desc.m_Vertices[size_t(vertex(x, y))], s1 = desc.m_Vertices[size_t(vertex(x + 1, y))];
			polygon.m_Corners = {vertex(x, y), vertex(x + 1, y), int32(desc.m_Vertices.size()),
				int32(desc.m_Vertices.size() + 1)};
			desc.m_Vertices.push_back(s1 + Vector(0, 2e-6f, 0));
			desc.m_Vertices.push_back(s0 + Vector(0, 2e-6f, 0));
		}
		Area_t area;
		area.m_nID = uint32(i + 1);
		area.m_nPolygon = int32(desc.m_Polygons.size());
		if (chance(random) < 0.25f)
			area.m_nAttributes = CNavArea::ATTR_PLANE_PORTALS;
		desc.m_Polygons.push_back(polygon);
		desc.m_Areas.push_back(area);
	}
	auto id = [&](int x, int y) { return uint32(y * kSide + x + 1); };
	std::uniform_int_distribution<int> anyArea(1, kSide * kSide);
	std::uniform_int_distribution<int> anyEdge(0, 5);
	for (int i = 0; i < kSide * kSide; ++i)
	{
		const int x = i % kSide, y = i / kSide;
		Area_t& area = desc.m_Areas[size_t(i)];
		// South, east, north and west neighbours through their facing edges.
		const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
		for (int e = 0; e < 4; ++e)
		{
			const int nx = x + dx[e], ny = y + dy[e];
			if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide || chance(random) < 0.1f)
				continue;
			area.m_Connections[e].push_back(Connection_t{id(nx, ny), uint32((e + 2) % 4)});
		}
		// Strays: any area, any edge (edges 4 and 5 are outside 0-3), some twice.
		while (chance(random) < 0.4f)
		{
			const Connection_t stray{uint32(anyArea(random)), uint32(anyEdge(random))};
			area.m_Connections[anyEdge(random) % 4].push_back(stray);
			if (chance(random) < 0.3f)
				area.m_Connections[anyEdge(random) % 4].push_back(stray);
		}
	}
	// Areas overlapping an area's east neighbour, a few units up or down, connected both ways on the same edges:
	// two portals on one edge that overlap, one of which the pruning drops.
	uint32 nextID = uint32(kSide * kSide + 1);
	std::uniform_real_distribution<float> shift(2.0f, 9.0f);
	for (int i = 0; i < kSide * kSide; ++i)
	{
		const int x = i % kSide, y = i / kSide;
		if (x + 1 >= kSide || chance(random) > 0.3f)
			continue;
		const float dy = chance(random) < 0.5f ? -shift(random) : shift(random);
		Polygon_t polygon;
		for (const int32 c : {vertex(x + 1, y), vertex(x + 2, y), vertex(x + 2, y + 1), vertex(x + 1, y + 1)})
		{
			polygon.m_Corners.push_back(int32(desc.m_Vertices.size()));
			desc.m_Vertices.push_back(desc.m_Vertices[size_t(c)] + Vector(chance(random) * 2.0f, dy, 0));
		}
		Area_t extra;
		extra.m_nID = nextID++;
		extra.m_nPolygon = int32(desc.m_Polygons.size());
		desc.m_Polygons.push_back(polygon);
		extra.m_Connections[3].push_back(Connection_t{uint32(i + 1), 1});
		desc.m_Areas[size_t(i)].m_Connections[1].push_back(Connection_t{extra.m_nID, 3});
		desc.m_Areas.push_back(extra);
	}
	// Ladders between random areas (id 0 is none, ids past the areas name nothing), and areas that list them.
	std::uniform_int_distribution<int> anyID(0, kSide * kSide + 3);
	for (uint32 l = 1; l <= 6; ++l)
	{
		Ladder_t ladder;
		ladder.m_nID = l;
		ladder.m_vBottom = Vector(float(l) * 30.0f, 40.0f, 0.0f);
		ladder.m_vTop = ladder.m_vBottom + Vector(0, 0, 80.0f);
		ladder.m_flLength = 80.0f;
		ladder.m_nDirection = l % 5;
		for (uint32& area : ladder.m_Areas)
			area = chance(random) < 0.5f ? uint32(anyID(random)) : 0u;
		desc.m_Ladders.push_back(ladder);
		Area_t& bottom = desc.m_Areas[size_t(anyArea(random) - 1)];
		(chance(random) < 0.5f ? bottom.m_LaddersUp : bottom.m_LaddersDown).push_back(chance(random) < 0.8f ? l : 40u);
	}
	return desc;
}
} // namespace navtest
