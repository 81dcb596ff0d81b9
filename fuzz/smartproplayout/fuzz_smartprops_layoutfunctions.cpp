// The free layout functions with fuzzed arguments: path sampling, ring and shell layouts, counts by weight, the
// alignment rotation and the line-fitting passes. Every float of the input is taken as it is (infinities and NaN
// included); the functions must stay within their lists and bounds.
#include <mathlib/pathcurve.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplinefitting.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppathsampling.h>
#include <smartprops/smartpropplaceinsphere.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
class CReader
{
public:
	CReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	float Float()
	{
		float f = 0.0f;
		if (m_nAt + 4 <= m_nSize)
			std::memcpy(&f, m_pData + m_nAt, 4);
		m_nAt += 4;
		return f;
	}
	// A float kept to a range where the work stays small.
	float Bounded(float limit)
	{
		const float f = Float();
		return f > limit ? limit : (f < -limit ? -limit : f);
	}
	uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
	Vector Vec() { return Vector{Float(), Float(), Float()}; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nAt = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CReader in(data, size);
	const uint8_t which = in.Byte() % 5;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.GetStream().SetSeed(int(in.Byte()));
	switch (which)
	{
	case 0:
	{
		const int count = 2 + in.Byte() % 6;
		Vector points[8];
		for (int i = 0; i < count; ++i)
			points[i] = in.Vec();
		CPathCurve path;
		path.BuildFromPositions(points, count, PATH_INTERPOLATION_SPLINE);
		const CTransform frame(in.Vec(), in.Float(), Quaternion(in.Float(), in.Float(), in.Float(), in.Float()));
		const float offset = in.Float();
		// The spacing is kept from being so small that the run takes seconds inside the fine-sample bound.
		float spacing = in.Float();
		if (spacing > 0.0f && path.GetTotalLength() / spacing > 2000.0f)
			spacing = path.GetTotalLength() / 2000.0f;
		const uint8_t flags = in.Byte();
		CUtlVector<SmartPropPathPlacement_t> out;
		SamplePathPlacements(frame, offset, spacing, flags & 1, flags & 2, in.Vec(), Vector2D{in.Float(), in.Float()}, path, out);
		break;
	}
	case 1:
	{
		CUtlVector<Vector> out;
		const int n = int(in.Byte()) * 4;
		const float a = in.Float();
		const float b = in.Float();
		const float randomness = in.Float();
		if (ComputeRegularCirclePositions(a, b, context.GetRandomizer(), randomness, CTransform(), n, out) && out.Count() != n)
			std::abort();
		if (ComputeRegularSpherePositions(a, b, context.GetRandomizer(), randomness, n, out) && out.Count() != n)
			std::abort();
		break;
	}
	case 2:
	{
		const int total = int(in.Byte()) * 40;
		const int n = 1 + in.Byte() % 40;
		float weights[40];
		int counts[40];
		for (int i = 0; i < n; ++i)
			weights[i] = in.Float();
		DistributeCountByWeight(total, n, weights, counts);
		if (total >= n)
		{
			int sum = 0;
			for (int i = 0; i < n; ++i)
			{
				if (counts[i] < 1)
					std::abort();
				sum += counts[i];
			}
			if (sum != total)
				std::abort();
		}
		break;
	}
	case 3:
	{
		ComputeAlignToForwardRotation(in.Vec());
		break;
	}
	default:
	{
		const float length = in.Bounded(1e6f);
		CUtlVector<SmartPropLinePiece_t> pieces;
		const int n = in.Byte() % 32;
		for (int i = 0; i < n; ++i)
		{
			SmartPropLinePiece_t& piece = pieces[pieces.AddToTail()];
			piece.m_flLength = in.Float();
			piece.m_flMinLength = in.Float();
			piece.m_flMaxLength = in.Float();
			piece.m_flAssignedLength = piece.m_flLength;
		}
		switch (in.Byte() % 3)
		{
		case 0: FitLinePiecesScaleEnd(length, pieces); break;
		case 1: FitLinePiecesScaleEqually(length, pieces); break;
		default: FitLinePiecesMaximize(length, pieces); break;
		}
		CUtlVector<SmartPropLinePlacement_t> placements;
		ComputeLinePlacements(in.Vec(), in.Vec(), length, pieces, placements);
		if (placements.Count() != pieces.Count())
			std::abort();
		break;
	}
	}
	return 0;
}
