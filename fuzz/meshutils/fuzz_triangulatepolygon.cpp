// TriangulatePolygon and TriangulatePolygons on arbitrary points, normals and output limits: indices stay in range,
// counts are multiples of 3, nothing is written past the limit.
#include <meshutils/triangulatepolygon.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Reader r{data, size};
	const int count = r.Take<uint8_t>() % 40;
	const int maxIndices = r.Take<uint8_t>() % 130;
	Vector normal(r.Take<float>(), r.Take<float>(), r.Take<float>());
	std::vector<Vector> points(static_cast<size_t>(count));
	for (Vector& p : points)
	{
		// Small integers make degenerate and duplicate points likely; raw floats bring NaN and infinities.
		if (r.Take<uint8_t>() & 1)
			p = Vector(float(r.Take<int8_t>() % 4), float(r.Take<int8_t>() % 4), float(r.Take<int8_t>() % 2));
		else
			p = Vector(r.Take<float>(), r.Take<float>(), r.Take<float>());
	}
	const int32_t guard = 0x5EED;
	std::vector<int32_t> out(size_t(maxIndices) + 8, guard);
	const int written = TriangulatePolygon(points.data(), count, normal, out.data(), maxIndices);
	if (written < 0 || written % 3 != 0 || written > maxIndices)
		std::abort();
	for (int i = 0; i < written; ++i)
	{
		if (out[size_t(i)] < 0 || out[size_t(i)] >= count)
			std::abort();
	}
	for (size_t i = size_t(maxIndices); i < out.size(); ++i)
	{
		if (out[i] != guard)
			std::abort();
	}

	// The same points split into a run of polygons.
	std::vector<int> counts;
	int used = 0;
	while (used < count)
	{
		const int k = 1 + r.Take<uint8_t>() % 8;
		counts.push_back(k < count - used ? k : count - used);
		used += counts.back();
	}
	std::vector<TriangleVertexBarycentric_t> records(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		records[size_t(i)].m_nTriangle = i;
	CUtlVector<Vector> positions;
	CUtlVector<TriangleVertexBarycentric_t> outRecords;
	if (TriangulatePolygons(int(counts.size()), counts.data(), points.data(), records.data(), positions, &outRecords) !=
		count)
		std::abort();
	if (positions.Count() % 3 != 0 || positions.Count() != outRecords.Count())
		std::abort();
	for (const TriangleVertexBarycentric_t& rec : outRecords)
	{
		if (rec.m_nTriangle < 0 || rec.m_nTriangle >= count)
			std::abort();
	}
	return 0;
}
