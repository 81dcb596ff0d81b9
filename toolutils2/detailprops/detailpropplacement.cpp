// Placing the models of each type on its share of the shuffled points. Each model's draws come from the surface
// seed plus the model's ordinal, and a rejected point consumes the same draws as an accepted one, so a change to
// one model's rules leaves the other models where they were. The models draw side by side (while the points are
// still being made, in a whole run), are tested side by side, and the transforms of the accepted points are built in
// chunks, on the pool when there are several: the result does not depend on the threads.
#include <toolutils2/detailprops/surfacepoints.h>

#include "placementstages.h"

#include <toolutils2/detailprops/detailproptype.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/parallelprocessor.h>
#include <plinth0/threadpool.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

float Clamp(float value, float lo, float hi)
{
	return std::min(std::max(value, lo), hi);
}

// Negative and not-a-number weights count 0.
float UsableWeight(float weight)
{
	return weight > 0.0f ? weight : 0.0f;
}

float LayerValue(const DetailPropSurfacePoint_t& point, int32 layer)
{
	return layer >= 0 && layer < 4 ? point.m_flLayers[layer] : 0.0f;
}

// The seed plus an ordinal, wrapping like the 32-bit sum it is.
int32 OffsetSeed(int32 seed, int32 ordinal)
{
	return int32(uint32(seed) + uint32(ordinal));
}

// AnglesToQuaternion with the sine and cosine of a zero angle taken as the 0 and 1 they are: the same result, and
// most models turn about one axis only.
Quaternion AnglesRotation(const QAngle& angles)
{
	float s[3] = {0.0f, 0.0f, 0.0f};
	float c[3] = {1.0f, 1.0f, 1.0f};
	for (int i = 0; i < 3; ++i)
		if (angles[i] != 0.0f)
		{
			const float half = angles[i] * 0.008726646f;
			s[i] = std::sin(half);
			c[i] = std::cos(half);
		}
	const float sp = s[0], cp = c[0], sy = s[1], cy = c[1], sr = s[2], cr = c[2];
	return {sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy,
		cr * cp * cy + sr * sp * sy};
}
} // namespace

DetailPropPlacementRule_t DeriveDetailPropPlacementRule(int32 layer, const CDetailPropModel& model)
{
	DetailPropPlacementRule_t rule;
	rule.m_nLayer = layer;
	rule.m_flOrientFactor = Clamp(model.m_flOrientToSurface, 0.0f, 1.0f);
	const float maxSlope = Clamp(model.m_flMaxSurfaceSlope, 0.0f, 180.0f);
	const float minSlope = std::min(std::max(model.m_flMinSurfaceSlope, 0.0f), maxSlope);
	rule.m_flCosMaxSlope = std::cos(maxSlope * kDegreesToRadians);
	rule.m_flCosMinSlope = std::cos(minSlope * kDegreesToRadians);
	rule.m_flVerticalOffsetMin = std::min(model.m_flRandomVerticalOffsetMin, model.m_flRandomVerticalOffsetMax);
	rule.m_flVerticalOffsetMax = model.m_flRandomVerticalOffsetMax;
	for (int i = 0; i < 3; ++i)
	{
		rule.m_RotationMax[i] = Clamp(model.m_vRandomRotationMax[i], -360.0f, 360.0f);
		rule.m_RotationMin[i] = std::min(std::max(model.m_vRandomRotationMin[i], -360.0f), rule.m_RotationMax[i]);
	}
	rule.m_flScaleMax = std::max(0.001f, model.m_flRandomScaleMax);
	rule.m_flScaleMin = std::min(std::max(model.m_flRandomScaleMin, 0.001f), rule.m_flScaleMax);
	rule.m_flBlendWeightMinScale = std::max(0.001f, model.m_flBlendWeightMinScale);
	rule.m_flBlendWeightMin = Clamp(model.m_flBlendWeightMin, 0.0f, 1.0f);
	rule.m_flBlendWeightMax = std::min(std::max(model.m_flBlendWeightMax, rule.m_flBlendWeightMin), 1.0f);
	rule.m_flBlendWeightFullDensity =
		std::min(std::max(model.m_flBlendWeightFullDenstity, rule.m_flBlendWeightMin), rule.m_flBlendWeightMax);
	return rule;
}

int32 DetailPropModelPointCount(float weight, float weightSum, int32 typePoints, int32 used)
{
	const int32 remaining = std::max(0, typePoints - used);
	if (!(weightSum > 0.0f))
		return 0;
	// In single precision, as the weights are: weights of 0.7 and 0.3 share ten points as 7 and 3, where the
	// wider quotient 6.99999988 would leave one of the seven points unused.
	const float share = UsableWeight(weight) / weightSum * float(typePoints);
	if (!(share >= 1.0f))
		return 0;
	return share >= float(remaining) ? remaining : int32(share);
}

namespace
{
SurfaceFrame_t OrientedFrame(const Vector& normal, float orientFactor)
{
	SurfaceFrame_t frame;
	Vector up = normal * orientFactor + Vector(0.0f, 0.0f, 1.0f) * (1.0f - orientFactor);
	NormalizeVectorInPlace(up);
	Vector xAxis, yAxis;
	if (std::fabs(up.y) > std::fabs(up.x))
	{
		yAxis = up.Cross(Vector(1.0f, 0.0f, 0.0f));
		NormalizeVectorInPlace(yAxis);
		xAxis = yAxis.Cross(up);
	}
	else
	{
		xAxis = Vector(0.0f, 1.0f, 0.0f).Cross(up);
		NormalizeVectorInPlace(xAxis);
		yAxis = up.Cross(xAxis);
	}
	// The axes are orthonormal by construction, so the frame's rotation is that of their matrix as it stands (the
	// origin does not enter it).
	matrix3x4_t axes;
	MatrixFromAxesAndOrigin(Vector(0.0f, 0.0f, 0.0f), xAxis, yAxis, up, axes);
	frame.m_Rotation = Matrix3x4ToQuaternion(axes);
	frame.m_vUp = up;
	return frame;
}

// The placement with the angles' rotation given as a quaternion (a model without random rotation makes it once).
void PlaceInFrame(const Vector& position, const SurfaceFrame_t& surfaceFrame, float verticalOffset,
	const Quaternion& angleRotation, float scale, DetailPropInstance_t& out)
{
	const Vector origin = position + surfaceFrame.m_vUp * verticalOffset;
	const Quaternion& frame = surfaceFrame.m_Rotation;
	// Composed as transforms compose: the local rotation taken in the frame's hemisphere, applied first.
	Quaternion local = angleRotation;
	const Quaternion sum(frame.x + local.x, frame.y + local.y, frame.z + local.z, frame.w + local.w);
	const Quaternion diff(frame.x - local.x, frame.y - local.y, frame.z - local.z, frame.w - local.w);
	if (QuaternionDot(sum, sum) < QuaternionDot(diff, diff))
		local = -local;
	Quaternion rotation = QuaternionMultiply(frame, local);
	QuaternionNormalize(rotation);
	out.m_vOrigin = origin;
	out.m_flScale = scale;
	out.SetRotation(rotation);
	out.m_nWord = 0xFFFFFFFFu;
}

void PlaceWithRotation(const DetailPropSurfacePoint_t& point, float orientFactor, float verticalOffset,
	const Quaternion& angleRotation, float scale, DetailPropInstance_t& out)
{
	PlaceInFrame(point.m_vPosition, OrientedFrame(point.m_vNormal, orientFactor), verticalOffset, angleRotation,
		scale, out);
}
} // namespace

void ComputeDetailPropPlacementTransform(const DetailPropSurfacePoint_t& point, float orientFactor,
	float verticalOffset, const QAngle& angles, float scale, DetailPropInstance_t& out)
{
	PlaceWithRotation(point, orientFactor, verticalOffset, AnglesRotation(angles), scale, out);
}

namespace
{
// Each model draws from its own stream and fills its own result, so the models are handled side by side, and their
// draws depend on nothing but their share of the points: they are made first, for every point. Once the points are
// there, chunks of each model's points are tested side by side to count what each keeps, and then tested again to
// build the transforms of the kept points straight into their places in the result.
// A model keeps only the values it draws, in drawing order: its open ranges, then the acceptance value.
int32 DrawnValueCount(const DetailPropPlacementRule_t& rule)
{
	return 1 + (rule.m_flVerticalOffsetMin < rule.m_flVerticalOffsetMax) + (rule.m_RotationMin.z < rule.m_RotationMax.z) +
		(rule.m_RotationMin.y < rule.m_RotationMax.y) + (rule.m_RotationMin.x < rule.m_RotationMax.x) +
		(rule.m_flScaleMin < rule.m_flScaleMax);
}

// The values of one point, the closed ranges at their minimum.
struct PointDraws_t
{
	float m_flVerticalOffset;
	QAngle m_Angles;
	float m_flScale;
};

PointDraws_t ReadDraws(const DetailPropPlacementRule_t& rule, const float* drawn)
{
	PointDraws_t draws;
	auto next = [&drawn](float lo, float hi) { return lo < hi ? *drawn++ : lo; };
	draws.m_flVerticalOffset = next(rule.m_flVerticalOffsetMin, rule.m_flVerticalOffsetMax);
	draws.m_Angles.z = next(rule.m_RotationMin.z, rule.m_RotationMax.z);
	draws.m_Angles.y = next(rule.m_RotationMin.y, rule.m_RotationMax.y);
	draws.m_Angles.x = next(rule.m_RotationMin.x, rule.m_RotationMax.x);
	draws.m_flScale = next(rule.m_flScaleMin, rule.m_flScaleMax);
	return draws;
}

void DrawModelValues(ModelPlacementJob_t& job)
{
	const DetailPropPlacementRule_t& rule = job.m_Rule;
	CUniformRandomStreamImpl random(job.m_nSeed);
	float* drawn = job.m_pDraws;
	auto draw = [&](float lo, float hi) {
		if (lo < hi)
			*drawn++ = random.RandomFloat(lo, hi);
	};
	for (int32 i = 0; i < job.m_nPoints; ++i)
	{
		// Every range draws whether or not the point passes, so a rejected point uses up the same draws as an
		// accepted one.
		draw(rule.m_flVerticalOffsetMin, rule.m_flVerticalOffsetMax);
		draw(rule.m_RotationMin.z, rule.m_RotationMax.z);
		draw(rule.m_RotationMin.y, rule.m_RotationMax.y);
		draw(rule.m_RotationMin.x, rule.m_RotationMax.x);
		draw(rule.m_flScaleMin, rule.m_flScaleMax);
		*drawn++ = random.RandomFloat(0.0f, 1.0f); // the acceptance value
	}
	// Room for every point to be kept, made here while the points are still being computed, with one write per
	// page so that its pages are mapped now.
	CUtlVector<DetailPropInstance_t>& instances = job.m_pResult->m_Instances;
	instances.RemoveAll();
	instances.EnsureCapacity(job.m_nPoints);
	instances.AddMultipleToTailUninitialized(job.m_nPoints);
	char* bytes = reinterpret_cast<char*>(instances.Base());
	const size_t size = sizeof(DetailPropInstance_t) * size_t(job.m_nPoints);
	for (size_t offset = 0; offset < size; offset += 4096)
		bytes[offset] = 0;
}

// Whether a point takes its model, and the layer weight it is scaled by.
bool PointPasses(const DetailPropPlacementRule_t& rule, bool testSlope, const DetailPropSurfacePoint_t& point,
	float acceptance, float& weight)
{
	weight = LayerValue(point, rule.m_nLayer);
	const float blend = weight * point.m_flPlacementScalar;
	if (blend < rule.m_flBlendWeightMin || blend > rule.m_flBlendWeightMax)
		return false;
	const float density = Clamp(
		(blend - rule.m_flBlendWeightMin) / (rule.m_flBlendWeightFullDensity - rule.m_flBlendWeightMin), 0.0f, 1.0f);
	if (acceptance > density)
		return false;
	if (testSlope)
	{
		const float z = Clamp(point.m_vNormal.z, -1.0f, 1.0f);
		if (z < rule.m_flCosMaxSlope || z > rule.m_flCosMinSlope)
			return false;
	}
	return true;
}

constexpr int32 kPlacementChunk = 4096;
// A model with fewer points draws them on the calling thread.
constexpr int32 kPointsForPoolDraws = 4096;

void CountPassingPointsOf(PlacementChunk_t& chunk, const DetailPropSurfacePoint_t* points)
{
	const ModelPlacementJob_t& job = *chunk.m_pJob;
	int32 kept = 0;
	float weight;
	for (int32 i = chunk.m_nFirst; i < chunk.m_nFirst + chunk.m_nCount; ++i)
		kept += PointPasses(job.m_Rule, chunk.m_bTestSlope, points[job.m_nFirstPoint + i],
			job.m_pDraws[int64(i + 1) * job.m_nDrawStride - 1], weight);
	chunk.m_nKept = kept;
}

void CountPassingPoints(PlacementChunk_t& chunk)
{
	CountPassingPointsOf(chunk, chunk.m_pJob->m_pPoints);
}

void PlacePassingPoints(PlacementChunk_t& chunk)
{
	const ModelPlacementJob_t& job = *chunk.m_pJob;
	const DetailPropPlacementRule_t& rule = job.m_Rule;
	DetailPropInstance_t* out = job.m_pResult->m_Instances.Base() + chunk.m_nFirstKept;
	// The frames are looked up by triangle, in shuffled order: fetch them a few points ahead.
	constexpr int32 kPrefetchDistance = 16;
	const int32 end = chunk.m_nFirst + chunk.m_nCount;
	for (int32 i = chunk.m_nFirst; i < end; ++i)
	{
		const int32 p = job.m_nFirstPoint + i;
		if (chunk.m_pFrames && i + kPrefetchDistance < end)
		{
			const char* frame =
				reinterpret_cast<const char*>(&chunk.m_pFrames[chunk.m_pTriangleOfPoint[p + kPrefetchDistance]]);
			__builtin_prefetch(frame);
			__builtin_prefetch(frame + sizeof(SurfaceFrame_t) - 1);
		}
		const float* drawn = job.m_pDraws + int64(i) * job.m_nDrawStride;
		const DetailPropSurfacePoint_t& point = job.m_pPoints[p];
		float weight;
		if (!PointPasses(rule, chunk.m_bTestSlope, point, drawn[job.m_nDrawStride - 1], weight))
			continue;
		const PointDraws_t draws = ReadDraws(rule, drawn);
		const float blendScale = (1.0f - rule.m_flBlendWeightMinScale) * weight + rule.m_flBlendWeightMinScale;
		const float scale = blendScale * draws.m_flScale;
		const Quaternion rotation = chunk.m_bFixedRotation
			? chunk.m_FixedRotation
			: AnglesRotation(draws.m_Angles);
		if (chunk.m_pFrames)
			PlaceInFrame(point.m_vPosition, chunk.m_pFrames[chunk.m_pTriangleOfPoint[p]], draws.m_flVerticalOffset,
				rotation, scale, *out++);
		else
			PlaceWithRotation(point, rule.m_flOrientFactor, draws.m_flVerticalOffset, rotation, scale, *out++);
	}
}

// The frames of a range of triangles for one orient factor.
struct FrameChunk_t
{
	SurfaceFrame_t* m_pFrames = nullptr;
	const Vector* m_pNormals = nullptr;
	int32 m_nCount = 0;
	float m_flOrientFactor = 1.0f;
};

void BuildFrames(FrameChunk_t& chunk)
{
	for (int32 t = 0; t < chunk.m_nCount; ++t)
		chunk.m_pFrames[t] = OrientedFrame(chunk.m_pNormals[t], chunk.m_flOrientFactor);
}

bool SameFactor(float a, float b)
{
	return std::memcmp(&a, &b, sizeof(float)) == 0; // bit for bit: the frames must be those of the very factor
}

template <class Item>
void RunItems(CUtlVector<Item>& items, void (*work)(Item&), IThreadPool* pool, const char* name)
{
	if (items.Count() < 2)
	{
		for (Item& item : items)
			work(item);
		return;
	}
	CParallelProcessor<Item> processor{CFuncJobItemProcessor<Item>(work)};
	processor.Run(items.Base(), items.Count(), -1, 0, pool, name);
}
} // namespace

CDetailPropPlacementRun::~CDetailPropPlacementRun()
{
	WaitForPoolWork();
}

void RunPoolWork(CDetailPropPoolWork_t& work)
{
	work();
}

void CDetailPropPlacementRun::Launch(CDetailPropPoolWork_t extra)
{
	if (m_pLaunched)
	{
		// Launched once only: the job reads the list as it stands.
		if (extra)
			extra();
		return;
	}
	if (extra)
		m_PoolWork.AddToTail(std::move(extra));
	if (m_PoolWork.IsEmpty())
		return;
	if (m_pPool->NumThreads() <= 0)
	{
		for (CDetailPropPoolWork_t& work : m_PoolWork)
			work();
		m_PoolWork.RemoveAll();
		return;
	}
	// One queued job that shares the pieces out among the workers: the calling thread queues once and goes on.
	m_pLaunched = m_pPool->AddFunctionJob(
		[this] {
			CParallelProcessor<CDetailPropPoolWork_t> processor{
				CFuncJobItemProcessor<CDetailPropPoolWork_t>(&RunPoolWork)};
			processor.Run(m_PoolWork.Base(), m_PoolWork.Count(), 1, 0, m_pPool, "PrepareDetailPropPlacement");
		},
		"PrepareDetailPropPlacement");
}

void CDetailPropPlacementRun::WaitForPoolWork()
{
	Launch(nullptr); // work that was never launched runs now
	if (m_pLaunched)
	{
		m_pLaunched->WaitForFinish();
		m_pLaunched->Release();
		m_pLaunched = nullptr;
	}
	m_PoolWork.RemoveAll();
}

void CDetailPropPlacementRun::Begin(int32 seed, const DetailPropGeometryGroup_t& surface,
	const CUtlVector<int32>& typeCounts, int32 pointCount, CUtlVector<DetailPropModelPoints_t>& results,
	IThreadPool* pool, CUtlVector<float>* draws)
{
	WaitForPoolWork();
	m_Jobs.RemoveAll();
	m_FrameFactors.RemoveAll();
	m_Chunks.RemoveAll();
	m_nChunkedPoints = -1;
	m_pPool = pool ? pool : g_pThreadPool;
	CUtlVector<float>& drawn = draws ? *draws : m_OwnDraws;
	// One result per model of every type with models, and the model's share of its type's points.
	const int32 firstResult = results.Count();
	int32 typeOffset = 0;
	int32 ordinal = 0;
	int64 drawnValues = 0;
	for (int i = 0; i < surface.m_Types.Count(); ++i)
	{
		const CDetailPropType* type = surface.m_Types[i].m_pType;
		if (!type || type->m_Models.IsEmpty())
			continue;
		// The counts and the points come from one surface; anything they do not cover places nothing.
		const int32 typePoints =
			std::max(0, std::min(i < typeCounts.Count() ? typeCounts[i] : 0, pointCount - typeOffset));
		float weightSum = 0.0f;
		for (const CDetailPropModel& model : type->m_Models)
			weightSum += UsableWeight(model.m_flWeight);

		int32 used = 0;
		for (const CDetailPropModel& model : type->m_Models)
		{
			const int32 count = DetailPropModelPointCount(model.m_flWeight, weightSum, typePoints, used);
			DetailPropModelPoints_t& result = results[results.AddToTail()];
			result.m_ModelName.Set(model.m_ModelName.GetName());
			result.m_MaterialGroup.Set(model.m_MaterialGroup.Get());
			result.m_flStartFadeSize = model.m_flStartFadeSize;
			result.m_flEndFadeSize = model.m_flEndFadeSize;
			result.m_bCastStaticShadows = model.m_bCastStaticShadows;

			ModelPlacementJob_t& job = m_Jobs[m_Jobs.AddToTail()];
			job.m_nSeed = OffsetSeed(seed, ordinal);
			job.m_nFirstPoint = typeOffset + used;
			job.m_nPoints = count;
			job.m_Rule = DeriveDetailPropPlacementRule(surface.m_Types[i].m_nLayer, model);
			job.m_nDrawStride = DrawnValueCount(job.m_Rule);
			used += count;
			drawnValues += int64(count) * job.m_nDrawStride;
			++ordinal;
		}
		typeOffset += typeCounts.IsValidIndex(i) ? typeCounts[i] : 0;
	}
	drawn.RemoveAll();
	drawn.AddMultipleToTailUninitialized(int32(drawnValues)); // each model writes every value it draws
	// The results, the jobs and the draws do not grow any more: the jobs can point into them, and the pool's draws at
	// the jobs.
	int64 firstDraw = 0;
	for (int j = 0; j < m_Jobs.Count(); ++j)
	{
		ModelPlacementJob_t& job = m_Jobs[j];
		job.m_pResult = &results[firstResult + j];
		job.m_pDraws = drawn.Base() + firstDraw;
		firstDraw += int64(job.m_nPoints) * job.m_nDrawStride;
		if (job.m_nPoints >= kPointsForPoolDraws && m_pPool->NumThreads() > 0)
			m_PoolWork.AddToTail([&job] { DrawModelValues(job); });
		else
			DrawModelValues(job);
	}
}

void CDetailPropPlacementRun::StartFrames(const CUtlVector<Vector>& normals)
{
	// Where the models of an orient factor have more points than the surface has triangles, their frames are built
	// once per triangle instead of once per instance, on the pool while the points are still being made.
	m_FrameFactors.RemoveAll();
	m_nFrameTriangles = normals.Count();
	if (m_nFrameTriangles <= 0)
		return;
	CUtlVector<float> factors;
	CUtlVector<int64> pointsOfFactor;
	for (const ModelPlacementJob_t& job : m_Jobs)
	{
		int f = 0;
		while (f < factors.Count() && !SameFactor(factors[f], job.m_Rule.m_flOrientFactor))
			++f;
		if (f == factors.Count())
		{
			factors.AddToTail(job.m_Rule.m_flOrientFactor);
			pointsOfFactor.AddToTail(0);
		}
		pointsOfFactor[f] += job.m_nPoints;
	}
	for (int f = 0; f < factors.Count(); ++f)
		if (pointsOfFactor[f] > m_nFrameTriangles)
			m_FrameFactors.AddToTail(factors[f]);
	if (m_FrameFactors.IsEmpty())
		return;
	m_Frames.RemoveAll();
	m_Frames.AddMultipleToTailUninitialized(m_FrameFactors.Count() * m_nFrameTriangles); // all written by the job
	const Vector* triangleNormals = normals.Base();
	auto build = [this, triangleNormals] {
		for (int f = 0; f < m_FrameFactors.Count(); ++f)
		{
			FrameChunk_t chunk;
			chunk.m_pFrames = m_Frames.Base() + int64(f) * m_nFrameTriangles;
			chunk.m_pNormals = triangleNormals;
			chunk.m_nCount = m_nFrameTriangles;
			chunk.m_flOrientFactor = m_FrameFactors[f];
			BuildFrames(chunk);
		}
	};
	if (m_pPool->NumThreads() > 0)
		m_PoolWork.AddToTail(build);
	else
		build();
}

void CDetailPropPlacementRun::BuildChunks(int32 pointCount, int32 sliceSize)
{
	m_Chunks.RemoveAll();
	m_nChunkedPoints = pointCount;
	for (ModelPlacementJob_t& job : m_Jobs)
	{
		// Points that did not come are not placed (the caller passes those it counted).
		const int32 available = std::max(0, std::min(job.m_nPoints, pointCount - job.m_nFirstPoint));
		const DetailPropPlacementRule_t& rule = job.m_Rule;
		const bool fixedRotation = !(rule.m_RotationMin.x < rule.m_RotationMax.x) &&
			!(rule.m_RotationMin.y < rule.m_RotationMax.y) && !(rule.m_RotationMin.z < rule.m_RotationMax.z);
		for (int32 first = 0; first < available;)
		{
			int32 end = std::min(available, first + kPlacementChunk);
			if (sliceSize > 0)
			{
				const int64 point = int64(job.m_nFirstPoint) + first;
				end = int32(std::min<int64>(available, (point / sliceSize + 1) * sliceSize - job.m_nFirstPoint));
			}
			PlacementChunk_t& chunk = m_Chunks[m_Chunks.AddToTail()];
			chunk.m_pJob = &job;
			chunk.m_nFirst = first;
			chunk.m_nCount = end - first;
			chunk.m_bTestSlope = rule.m_flCosMaxSlope > -1.0f || rule.m_flCosMinSlope < 1.0f;
			chunk.m_bFixedRotation = fixedRotation;
			chunk.m_FixedRotation = AnglesRotation(rule.m_RotationMin);
			first = end;
		}
	}
}

void CDetailPropPlacementRun::PrepareCounting(int32 pointCount, int32 sliceSize)
{
	WaitForPoolWork(); // the counts read the acceptance values
	BuildChunks(pointCount, sliceSize);
}

void CDetailPropPlacementRun::CountSlice(const DetailPropSurfacePoint_t* points, int32 first, int32 count)
{
	// The chunks follow each other in point order and none crosses a slice: those of this slice are a run.
	int32 lo = 0, hi = m_Chunks.Count();
	while (lo < hi)
	{
		const int32 mid = (lo + hi) / 2;
		const PlacementChunk_t& chunk = m_Chunks[mid];
		if (chunk.m_pJob->m_nFirstPoint + chunk.m_nFirst < first)
			lo = mid + 1;
		else
			hi = mid;
	}
	for (int32 c = lo; c < m_Chunks.Count(); ++c)
	{
		PlacementChunk_t& chunk = m_Chunks[c];
		if (chunk.m_pJob->m_nFirstPoint + chunk.m_nFirst >= first + count)
			break;
		CountPassingPointsOf(chunk, points);
	}
}

void CDetailPropPlacementRun::Finish(const CUtlVector<DetailPropSurfacePoint_t>& points,
	const int32* triangleOfPoint, bool counted)
{
	WaitForPoolWork();
	if (!triangleOfPoint)
		m_FrameFactors.RemoveAll(); // the frames are found through the points' triangles
	for (ModelPlacementJob_t& job : m_Jobs)
		job.m_pPoints = points.Base();
	if (!counted || m_nChunkedPoints != points.Count())
	{
		BuildChunks(points.Count(), 0);
		RunItems(m_Chunks, &CountPassingPoints, m_pPool, "CountDetailPropPoints");
	}
	CUtlVector<PlacementChunk_t>& chunks = m_Chunks;
	for (PlacementChunk_t& chunk : chunks)
		chunk.m_pTriangleOfPoint = triangleOfPoint;

	// Each chunk's kept points follow those of the chunks before it in its model.
	CUtlVector<int32> keptOfJob;
	keptOfJob.SetCount(m_Jobs.Count());
	for (PlacementChunk_t& chunk : chunks)
	{
		int32& kept = keptOfJob[int32(chunk.m_pJob - m_Jobs.Base())];
		chunk.m_nFirstKept = kept;
		kept += chunk.m_nKept;
	}
	for (int j = 0; j < m_Jobs.Count(); ++j)
		m_Jobs[j].m_pResult->m_Instances.SetCount(keptOfJob[j]); // never more than the room made for it

	for (PlacementChunk_t& chunk : chunks)
		for (int f = 0; f < m_FrameFactors.Count(); ++f)
			if (SameFactor(m_FrameFactors[f], chunk.m_pJob->m_Rule.m_flOrientFactor))
				chunk.m_pFrames = m_Frames.Base() + int64(f) * m_nFrameTriangles;
	RunItems(chunks, &PlacePassingPoints, m_pPool, "PlaceDetailPropTransforms");
}

void PlaceDetailProps(int32 seed, const DetailPropGeometryGroup_t& surface,
	const CUtlVector<DetailPropSurfacePoint_t>& points, const CUtlVector<int32>& typeCounts,
	CUtlVector<DetailPropModelPoints_t>& results, IThreadPool* pool)
{
	CDetailPropPlacementRun placement;
	placement.Begin(seed, surface, typeCounts, points.Count(), results, pool);
	placement.Launch(nullptr);
	placement.Finish(points);
}
