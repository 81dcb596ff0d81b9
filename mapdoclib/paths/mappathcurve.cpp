// The path as a curve: effective node tangents, segment and path lengths, control points in path or world space,
// sampling with colours, radius scales and parameters, the curve object and the bounds.
#include <mapdoclib/paths/mappath.h>

#include "../nodes/mapdoclog.h"
#include "pathnodekeys.h"

#include <mathlib/boundingbox.h>
#include <mathlib/colorconversion.h>
#include <mathlib/cubicbezier.h>
#include <mathlib/matrix3x4.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
void PathSegmentControls(const PathCurvePoint_t& a, const PathCurvePoint_t& b, Vector controls[4])
{
	controls[0] = a.m_vPosition;
	controls[1] = a.m_vPosition + a.m_vOutTangent;
	controls[2] = b.m_vPosition + b.m_vInTangent;
	controls[3] = b.m_vPosition;
}

// SRGBBytesToLinearColor of one byte, for every byte: the same function once per value instead of three powers per
// node.
const float* SRGBByteToLinearTable()
{
	static const struct Table_t
	{
		float m_Values[256];
		Table_t()
		{
			for (int b = 0; b < 256; ++b)
			{
				Vector linear;
				SRGBBytesToLinearColor(linear, Color(uint8(b), uint8(b), uint8(b), 255));
				m_Values[b] = linear.x;
			}
		}
	} s_Table;
	return s_Table.m_Values;
}

// The sampler's minimum per segment; also what a spacing of 0, a negative one or NaN gives.
constexpr int kPathMinSegmentSamples = 4;
// The most samples the tolerance mode takes per segment (the arc length's count past its last pass).
constexpr int kPathMaxToleranceSamples = 256;

void WarnPathNotFinite(const CMapPath* path)
{
	Log_Warning(GetMapDocLogChannel(),
		"Path \"%s\" (node id %d): a node position or tangent is no finite number or too large to measure; the path "
		"is not sampled\n",
		path->GetName(), path->GetNodeID());
}

bool AllSamplesFinite(const CUtlVector<Vector>& points)
{
	for (const Vector& p : points)
	{
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			return false;
	}
	return true;
}

// Decides the sampling so that the whole path stays within its sample bound (GetMaxSamplePoints): a spacing that
// would give more is widened (the bound on every sample list, on the keys written per sample and on tube sizes).
// False when even the minimum per segment is too many, or when the curve's length is no finite number: no spacing
// bounds the samples of such a segment (the sampler takes its most).
bool FitPathSampling(const CMapPath* path, const CUtlVector<PathCurvePoint_t>& points, int32* mode, float* step)
{
	const int maxPoints = path->GetMaxSamplePoints();
	const int segments = points.Count() - 1;
	if (int64(segments) * (kPathMinSegmentSamples - 1) + 1 > maxPoints)
	{
		Log_Warning(GetMapDocLogChannel(), "Path \"%s\" (node id %d): %d segments are too many to sample\n",
			path->GetName(), path->GetNodeID(), segments);
		return false;
	}
	const bool spacing = *mode == PATH_SAMPLE_SPACING;
	if (spacing && !(*step > 0.0f))
		return true; // four samples per segment, within the bound checked above
	if (!spacing && int64(segments) * (kPathMaxToleranceSamples - 1) + 1 <= maxPoints)
		return true;
	if (spacing)
	{
		// No curve is longer than its control polygon: when the polygon lengths keep within the bound, the arc
		// lengths do too, and no segment needs measuring.
		double polygonEstimate = 1.0;
		for (int i = 0; i < segments; ++i)
		{
			Vector controls[4];
			PathSegmentControls(points[i], points[i + 1], controls);
			const double polygon = double((controls[1] - controls[0]).Length()) +
								   double((controls[2] - controls[1]).Length()) +
								   double((controls[3] - controls[2]).Length());
			polygonEstimate += std::max<double>(kPathMinSegmentSamples, polygon / *step + 1.0) - 1.0;
		}
		if (polygonEstimate <= double(maxPoints))
			return true;
	}

	// An upper estimate: a segment of length L takes at most max(4, L / step + 1) samples.
	double total = 0.0;
	double estimate = 1.0;
	for (int i = 0; i < segments; ++i)
	{
		Vector controls[4];
		PathSegmentControls(points[i], points[i + 1], controls);
		const double length = CubicBezierArcLength(controls, 1.0f);
		total += length;
		const double perSegment = spacing ? std::max<double>(kPathMinSegmentSamples, length / *step + 1.0)
										  : double(kPathMaxToleranceSamples);
		estimate += perSegment - 1.0;
	}
	if (!std::isfinite(total))
	{
		WarnPathNotFinite(path);
		return false;
	}
	if (estimate <= double(maxPoints))
		return true;

	const double room = double(maxPoints) - double(kPathMinSegmentSamples) * segments;
	const double widened = room > 0.0 ? total / room * 1.001 : double(FLT_MAX);
	Log_Warning(GetMapDocLogChannel(),
		"Path \"%s\" (node id %d): sampling would exceed %d points; the spacing was widened to %g\n", path->GetName(),
		path->GetNodeID(), maxPoints, widened);
	*mode = PATH_SAMPLE_SPACING;
	*step = float(std::min(widened, double(FLT_MAX)));
	return true;
}
} // namespace

// Node tangents -------------------------------------------------------------------------------------------------------

Vector CMapPathNode::EvaluateTangent(int32 side) const
{
	const CMapPath* path = GetParentPath();
	const CMapPathNode* prev = path ? path->GetPreviousPathNode(this, true) : nullptr;
	const CMapPathNode* next = path ? path->GetNextPathNode(this, true) : nullptr;
	return EvaluateTangentBetween(side, prev, next);
}

Vector CMapPathNode::EvaluateTangentBetween(int32 side, const CMapPathNode* prev, const CMapPathNode* next) const
{
	const CMapPath* path = GetParentPath();
	return EvaluateTangentForPathType(side, path ? path->GetInterpolationType() : -1, prev, next);
}

Vector CMapPathNode::EvaluateTangentForPathType(int32 side, int32 pathType, const CMapPathNode* prev,
	const CMapPathNode* next) const
{
	int32 type = side == 1 ? m_nOutTangentType : m_nInTangentType;
	if (pathType == PATH_INTERPOLATION_TYPE_LINEAR || pathType == PATH_INTERPOLATION_TYPE_SPLINE)
		type = pathType;

	const Vector& c = GetOrigin();
	const Vector& before = prev ? prev->GetOrigin() : c;
	const Vector& after = next ? next->GetOrigin() : c;
	// The neighbour on the tangent's side is the one the tangent points to.
	if (side == 1)
		return ComputeNodeTangent(type, before, c, after, m_vOutTangent);
	return ComputeNodeTangent(type, after, c, before, m_vInTangent);
}

float CMapPathNode::CalcSegmentLength() const
{
	const CMapPath* path = GetParentPath();
	const CMapPathNode* next = path ? path->GetNextPathNode(this, true) : nullptr;
	if (!next)
		return 0.0f;
	switch (path->GetInterpolationType())
	{
	case PATH_INTERPOLATION_TYPE_LINEAR: return (next->GetOrigin() - GetOrigin()).Length();
	case PATH_INTERPOLATION_TYPE_SPLINE:
	case PATH_INTERPOLATION_TYPE_BEZIER:
	{
		const Vector controls[4] = {GetOrigin(), GetOrigin() + EvaluateTangent(1),
			next->GetOrigin() + next->EvaluateTangent(0), next->GetOrigin()};
		return CubicBezierArcLength(controls, 1.0f);
	}
	default: return 0.0f;
	}
}

// Control points and sampling -----------------------------------------------------------------------------------------

void InsertControlPoints(CUtlVector<PathCurvePoint_t>& points, int index, int count)
{
	if (count <= 0 || index < 0 || index > points.Count())
		return;
	points.InsertMultipleBefore(index, count);
	for (int i = index; i < index + count; ++i)
		points[i] = PathCurvePoint_t();
}

float CMapPath::CalcPathLength() const
{
	// The sum of the nodes' segment lengths, from the world control points (the closing segment included) so that
	// no node searches the children for its neighbours.
	CUtlVector<PathCurvePoint_t> points;
	GetControlPoints(PATH_SPACE_WORLD, &points, nullptr);
	float length = 0.0f;
	for (int i = 0; i + 1 < points.Count(); ++i)
	{
		switch (m_InterpolationType)
		{
		case PATH_INTERPOLATION_TYPE_LINEAR:
			length += (points[i + 1].m_vPosition - points[i].m_vPosition).Length();
			break;
		case PATH_INTERPOLATION_TYPE_SPLINE:
		case PATH_INTERPOLATION_TYPE_BEZIER:
		{
			Vector controls[4];
			PathSegmentControls(points[i], points[i + 1], controls);
			length += CubicBezierArcLength(controls, 1.0f);
			break;
		}
		default: break;
		}
	}
	return length;
}

void CMapPath::GetControlPoints(int32 space, CUtlVector<PathCurvePoint_t>* out, CUtlVector<CMapPathNode*>* nodesOut) const
{
	// The compile asks for the path-space points once for the keys and once for the samples: the second gets the kept
	// ones while nothing they came from changed.
	if (space == PATH_SPACE_PATH && ReuseControlPoints(out, nodesOut))
		return;
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	const int n = nodes.Count();
	// The nodes lie apart in memory and are often cold: every node's origin and tangents are asked for at once, so
	// that their reads overlap instead of each waiting in the tangent loop below. Their properties handles too: the
	// export reads the nodes' keys next, and the handle lies apart from the origin.
	for (const CMapPathNode* node : nodes)
	{
		__builtin_prefetch(&node->GetOrigin());
		__builtin_prefetch(&node->GetInTangent());
		node->PrefetchPropertiesHandle();
	}
	const bool closed = IsEffectivelyClosed(n);
	out->SetCount(closed ? n + 1 : n);

	matrix3x4_t toSpace;
	SetIdentityMatrix3x4(toSpace);
	if (space == PATH_SPACE_PATH)
		GetInverseLocalMatrix(toSpace);
	// Neighbours by index, as GetPreviousPathNode and GetNextPathNode give them with wrap-around, without a search of
	// the children per node.
	for (int i = 0; i < n; ++i)
	{
		const CMapPathNode* prev = i > 0 ? nodes[i - 1] : (closed ? nodes[n - 1] : nullptr);
		const CMapPathNode* next = i + 1 < n ? nodes[i + 1] : (closed ? nodes[0] : nullptr);
		PathCurvePoint_t& point = (*out)[i];
		point.m_vPosition = Matrix3x4TransformPoint(toSpace, nodes[i]->GetOrigin());
		// Every node's parent is this path: its type is asked once, not per node.
		point.m_vInTangent =
			Matrix3x4RotateVector(toSpace, nodes[i]->EvaluateTangentForPathType(0, m_InterpolationType, prev, next));
		point.m_vOutTangent =
			Matrix3x4RotateVector(toSpace, nodes[i]->EvaluateTangentForPathType(1, m_InterpolationType, prev, next));
	}
	if (closed)
		(*out)[n] = (*out)[0];
	if (space == PATH_SPACE_PATH)
		KeepControlPoints(nodes, closed, toSpace, *out);
	if (nodesOut)
	{
		*nodesOut = nodes;
		if (closed)
			nodesOut->AddToTail(nodes[0]);
	}
}

void CMapPath::SamplePath(int32 mode, float step, CUtlVector<Vector>* points, CUtlVector<Vector>* colors,
	CUtlVector<float>* radiusScales, CUtlVector<float>* parameters, CUtlVector<int>* segmentStarts,
	CUtlVector<CMapPathNode*>* nodesOut) const
{
	if (segmentStarts)
		segmentStarts->RemoveAll();
	if (nodesOut)
		nodesOut->RemoveAll();
	CUtlVector<PathCurvePoint_t> controls;
	CUtlVector<CMapPathNode*> nodes;
	GetControlPoints(PATH_SPACE_PATH, &controls, &nodes);
	const int n = controls.Count();
	if (n < 2 || !points)
		return;

	CUtlVector<int> starts;
	if (!FitPathSampling(this, controls, &mode, &step))
	{
		points->RemoveAll();
		starts.SetCount(n);
		starts.FillWithValue(-1);
	}
	else
	{
		TessellatePathCurve(controls.Base(), n, mode != PATH_SAMPLE_SPACING, step, *points, nullptr, &starts);
		// A node or tangent that is no finite number, or one so large that the curve's terms overflow, makes
		// non-numbers of its segments' samples (with spline tangents, of its neighbours' too): carried into the
		// compile's keys, tubes and collision, they leave nothing usable, so the path gives no samples.
		if (!AllSamplesFinite(*points))
		{
			WarnPathNotFinite(this);
			points->RemoveAll();
			starts.FillWithValue(-1);
		}
	}

	const int count = points->Count();
	if (colors)
		colors->SetCount(count);
	if (radiusScales)
		radiusScales->SetCount(count);
	if (parameters)
		parameters->SetCount(count);
	if (count > 0 && (colors || radiusScales || parameters))
	{
		// Each node's values once (a node ends one segment and starts the next).
		CUtlVectorFixedGrowable<Vector, kPathNodesOnStack> nodeColors;
		CUtlVectorFixedGrowable<float, kPathNodesOnStack> nodeRadii;
		nodeColors.SetCount(colors ? n : 0);
		nodeRadii.SetCount(radiusScales ? n : 0);
		const float* toLinear = colors ? SRGBByteToLinearTable() : nullptr;
		const uint32 wanted = (colors ? PATH_NODE_KEY_TINT : 0u) | (radiusScales ? PATH_NODE_KEY_RADIUS_SCALE : 0u);
		CUtlVectorFixedGrowable<PathNodeKeys_t, kPathNodesOnStack> keys;
		keys.SetCount(n);
		ReadPathNodeKeysOfNodes(nodes.Base(), n, wanted, keys.Base());
		for (int i = 0; i < n; ++i)
		{
			if (colors)
			{
				Color bytes;
				PathNodeRenderColor(keys[i], &bytes);
				nodeColors[i] = Vector(toLinear[bytes.r()], toLinear[bytes.g()], toLinear[bytes.b()]);
			}
			if (radiusScales)
			{
				// Carried into every sample of the node's two segments, a scale that is no finite number (or one past
				// the bound) would leave no usable vertex in the tube, its bounds or its collision.
				nodeRadii[i] = PathNodeUsableRadiusScale(keys[i]);
			}
		}
		for (int i = 0; i + 1 < n; ++i)
		{
			const int s = starts[i];
			const int m = starts[i + 1] - s;
			for (int k = 0; k <= m; ++k)
			{
				const float f = float(k) / float(m);
				if (colors)
					(*colors)[s + k] = nodeColors[i] + (nodeColors[i + 1] - nodeColors[i]) * f;
				if (radiusScales)
					(*radiusScales)[s + k] = nodeRadii[i] + (nodeRadii[i + 1] - nodeRadii[i]) * f;
				if (parameters)
					(*parameters)[s + k] = f / float(n - 1) + float(i) / float(n - 1);
			}
		}
	}
	if (segmentStarts)
		*segmentStarts = starts;
	if (nodesOut)
		*nodesOut = nodes;
}

bool CMapPath::BuildPathCurve(int32 space, CPathCurve* curve) const
{
	CUtlVector<PathCurvePoint_t> controls;
	GetControlPoints(space, &controls, nullptr);
	if (controls.Count() < 2)
	{
		curve->Clear();
		return false;
	}
	curve->SetPoints(controls.Base(), controls.Count());
	// The curve is parametrised by its length: a control point that is no finite number, or a length that overflows,
	// makes every parameter and every place along the curve a non-number.
	if (!std::isfinite(curve->GetTotalLength()))
	{
		WarnPathNotFinite(this);
		curve->Clear();
		return false;
	}
	return true;
}

void CMapPath::AddContentBounds(BoundingBox_t& world, BoundingBox_t& local) const
{
	world.Clear();
	local.Clear();
	matrix3x4_t toLocal, toWorld;
	GetInverseLocalMatrix(toLocal);
	GetLocalMatrix(toWorld);
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	for (const CMapPathNode* node : nodes)
	{
		world.AddPoint(node->GetOrigin());
		local.AddPoint(Matrix3x4TransformPoint(toLocal, node->GetOrigin()));
	}
	// About a thousand samples over the whole path.
	const float step = std::max(CalcPathLength() / 1000.0f, 1.0f);
	CUtlVector<Vector> samples;
	SamplePath(PATH_SAMPLE_SPACING, step, &samples, nullptr, nullptr, nullptr, nullptr, nullptr);
	for (const Vector& sample : samples)
	{
		local.AddPoint(sample);
		world.AddPoint(Matrix3x4TransformPoint(toWorld, sample));
	}
}
