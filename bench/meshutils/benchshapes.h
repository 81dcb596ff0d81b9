// Shared inputs of the mesh-utility benchmarks: a height field and a sphere as indexed triangle meshes, their
// triangle soups (every triangle with its own three rows, as meshes arrive before a weld), and the distance
// between two surfaces, so that a simplification is judged by how far it strays from the original.
#pragma once

#include <cstdint>
#include <vector>

struct BenchShape_t
{
	std::vector<float> m_Positions; // x, y, z per vertex
	std::vector<uint32_t> m_Indices; // three per triangle
	int VertexCount() const { return int(m_Positions.size() / 3); }
	int TriangleCount() const { return int(m_Indices.size() / 3); }
};

// side x side quads of unit size, heights of a few gentle waves (amplitude about 4), two triangles per quad.
BenchShape_t MakeHeightField(int side);
// A cube of 6 x n x n quads pushed out onto a sphere of radius n (so neighbouring vertices lie about 1.5 apart);
// vertices on the cube's edges are computed once and shared, so the surface is closed.
BenchShape_t MakeSphere(int n);
// The same triangles with three rows each (rows of equal positions are bit-equal).
BenchShape_t MakeSoup(const BenchShape_t& shape);

struct SurfaceDeviation_t
{
	double m_flRms = 0.0;
	double m_flMax = 0.0;
};
// Two-sided deviation of `simplified` from `original`: every original vertex measured to the simplified surface,
// every simplified vertex and triangle centroid measured to the original surface.
SurfaceDeviation_t MeasureDeviation(const BenchShape_t& original, const BenchShape_t& simplified);
