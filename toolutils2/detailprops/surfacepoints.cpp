// Placement points of a surface: counts from area and density, sorted uniform positions along the cumulative area
// mapped to triangles, shuffled, then barycentric points computed in jobs with their own seeded streams, so the
// result depends on the seed alone and not on how the jobs are spread over threads.
#include <toolutils2/detailprops/surfacepoints.h>

#include "placementstages.h"

#include <toolutils2/detailprops/detailproptype.h>
#include <toolutils2/detailprops/materialsampler.h>

#include <keyvalues3/resourcehandle.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/logging.h>
#include <plinth0/parallelprocessor.h>

#include <algorithm>
#include <utility>

namespace
{
constexpr float kSquareFoot = 144.0f;
constexpr int32 kPointsPerJob = 10000;
constexpr int32 kSmallSurfacePoints = 1270000;
constexpr int32 kLargeSurfaceJobs = 128;

int32 TriangleCount(const DetailPropGeometryGroup_t& surface)
{
	// The attributes are read beside the positions: a shorter list bounds the triangles.
	return std::min(surface.m_Positions.Count(), surface.m_CornerAttributes.Count()) / 3;
}

// Points of one type: trunc(area / 144 x density), 0 for a density that is negative or not a number.
int64 TypePointCount(float totalArea, float density)
{
	const float count = (totalArea / kSquareFoot) * density;
	if (!(count >= 1.0f))
		return 0;
	if (count > float(kMaxDetailPropSurfacePoints))
		return kMaxDetailPropSurfacePoints + 1;
	return int64(count);
}

Vector Weigh(const Vector& a, const Vector& b, const Vector& c, float wa, float wb, float wc)
{
	return a * wa + b * wb + c * wc;
}
} // namespace

DetailPropPointJobSplit_t SplitSurfacePointJobs(int32 count)
{
	DetailPropPointJobSplit_t split;
	if (count <= 0)
		return split;
	split.m_nJobs = count <= kSmallSurfacePoints ? (count + kPointsPerJob - 1) / kPointsPerJob : kLargeSurfaceJobs;
	split.m_nPointsPerJob = int32((int64(count) + split.m_nJobs - 1) / split.m_nJobs);
	return split;
}

namespace
{
void GatherTriangle(const ComputeSurfacePointsJob_t& job, int32 triangle, DetailPropTriangleRecord_t& out)
{
	for (int corner = 0; corner < 3; ++corner)
	{
		const DetailPropCornerAttributes_t& a = job.m_pAttributes[3 * triangle + corner];
		out.m_vCorners[corner] = job.m_pPositions[3 * triangle + corner];
		out.m_vTexCoords[corner] = a.m_vTexCoord;
		std::copy(a.m_flLayers, a.m_flLayers + 4, out.m_flLayers[corner]);
		out.m_flPlacementScalars[corner] = a.m_flPlacementScalar;
	}
	out.m_vNormal = job.m_pNormals[triangle];
}

void Prefetch(const void* first, size_t size)
{
	const char* bytes = static_cast<const char*>(first);
	for (size_t offset = 0; offset < size; offset += 64)
		__builtin_prefetch(bytes + offset);
	__builtin_prefetch(bytes + size - 1);
}
} // namespace

void RunSurfacePointsJob(ComputeSurfacePointsJob_t& job)
{
	int32 current = -1;
	DetailPropTriangleRecord_t gathered;
	const DetailPropTriangleRecord_t* corners = &gathered;
	// The points' triangles are shuffled: fetch the corners of a point a few points ahead so they are in cache.
	constexpr int32 kPrefetchDistance = 16;
	for (int32 i = 0; i < job.m_nPoints; ++i)
	{
		if (i + kPrefetchDistance < job.m_nPoints)
		{
			const int32 ahead = job.m_pTriangles[i + kPrefetchDistance];
			if (job.m_pTriangleRecords)
				Prefetch(&job.m_pTriangleRecords[ahead], sizeof(DetailPropTriangleRecord_t));
			else
			{
				Prefetch(&job.m_pPositions[3 * ahead], sizeof(Vector) * 3);
				Prefetch(&job.m_pAttributes[3 * ahead], sizeof(DetailPropCornerAttributes_t) * 3);
				__builtin_prefetch(&job.m_pNormals[ahead]);
			}
		}
		const int32 triangle = job.m_pTriangles[i];
		if (triangle != current)
		{
			current = triangle;
			if (job.m_pTriangleRecords)
				corners = &job.m_pTriangleRecords[triangle];
			else
				GatherTriangle(job, triangle, gathered);
		}
		float b1 = job.m_Random.RandomFloat(0.0f, 1.0f);
		float b2 = job.m_Random.RandomFloat(0.0f, 1.0f);
		if (b1 + b2 > 1.0f)
		{
			b1 = 1.0f - b1;
			b2 = 1.0f - b2;
		}
		const float b3 = 1.0f - b1 - b2;

		const DetailPropTriangleRecord_t& c = *corners;
		DetailPropSurfacePoint_t& point = job.m_pPoints[i];
		point.m_vPosition = Weigh(c.m_vCorners[0], c.m_vCorners[1], c.m_vCorners[2], b1, b2, b3);
		point.m_vNormal = c.m_vNormal;
		point.m_vTexCoord = c.m_vTexCoords[0] * b1 + c.m_vTexCoords[1] * b2 + c.m_vTexCoords[2] * b3;
		for (int layer = 0; layer < 4; ++layer)
			point.m_flLayers[layer] =
				c.m_flLayers[0][layer] * b1 + c.m_flLayers[1][layer] * b2 + c.m_flLayers[2][layer] * b3;
		point.m_flPlacementScalar =
			c.m_flPlacementScalars[0] * b1 + c.m_flPlacementScalars[1] * b2 + c.m_flPlacementScalars[2] * b3;
	}
}

void GatherDetailPropTriangleRecords(const DetailPropGeometryGroup_t& surface, const CUtlVector<Vector>& normals,
	CUtlVector<DetailPropTriangleRecord_t>& records)
{
	ComputeSurfacePointsJob_t views;
	views.m_pPositions = surface.m_Positions.Base();
	views.m_pAttributes = surface.m_CornerAttributes.Base();
	views.m_pNormals = normals.Base();
	records.RemoveAll();
	records.AddMultipleToTailUninitialized(normals.Count()); // every record is written below
	for (int32 t = 0; t < normals.Count(); ++t)
		GatherTriangle(views, t, records[t]);
}

DetailPropSurfaceMeasure_t MeasureDetailPropSurface(const DetailPropGeometryGroup_t& surface,
	DetailPropPlacementScratch_t& scratch, CUtlVector<int32>& typeCounts)
{
	typeCounts.RemoveAll();
	DetailPropSurfaceMeasure_t measure;

	// Cumulative area and unit normal of every triangle.
	const int32 triangles = TriangleCount(surface);
	measure.m_nTriangles = triangles;
	scratch.m_CumulativeArea.RemoveAll();
	scratch.m_Normals.RemoveAll();
	scratch.m_CumulativeArea.AddMultipleToTailUninitialized(triangles); // every entry is written below
	scratch.m_Normals.AddMultipleToTailUninitialized(triangles);
	float* cumulativeArea = scratch.m_CumulativeArea.Base();
	Vector* normals = scratch.m_Normals.Base();
	float totalArea = 0.0f;
	for (int32 t = 0; t < triangles; ++t)
	{
		const Vector& p0 = surface.m_Positions[3 * t];
		const Vector e1 = surface.m_Positions[3 * t + 1] - p0;
		const Vector e2 = surface.m_Positions[3 * t + 2] - p0;
		Vector cross = e1.Cross(e2);
		totalArea += 0.5f * cross.Length();
		cumulativeArea[t] = totalArea;
		NormalizeVectorInPlace(cross);
		normals[t] = cross;
	}
	measure.m_flTotalArea = totalArea;

	// Counts per type, summed in 64 bits; a surface past the limit places nothing.
	int64 total = 0;
	const char* overflowing = nullptr;
	for (int i = 0; i < surface.m_Types.Count(); ++i)
	{
		const CDetailPropType* type = surface.m_Types[i].m_pType;
		const int64 count = type ? TypePointCount(totalArea, type->m_flDensity) : 0;
		typeCounts.AddToTail(int32(std::min(count, kMaxDetailPropSurfacePoints)));
		total += count;
		if (total > kMaxDetailPropSurfacePoints && !overflowing)
			overflowing = surface.m_Types[i].m_pszName ? surface.m_Types[i].m_pszName : "<unnamed>";
	}
	if (overflowing)
	{
		// The material tells the author which of a mod's surfaces it is.
		Warning("Detail prop type \"%s\" takes a surface of material \"%s\" past %lld placement points; the surface "
				"gets no detail props\n",
			overflowing, GetResourceHandleName(surface.m_hMaterial),
			static_cast<long long>(kMaxDetailPropSurfacePoints));
		for (int i = 0; i < typeCounts.Count(); ++i)
			typeCounts[i] = 0;
		return measure;
	}
	if (total > 0 && triangles > 0)
		measure.m_nPoints = int32(total);
	return measure;
}

namespace
{
// One stretch of the sorted positions mapped to their triangles: the triangle index advances while the scaled
// position lies past the triangle's cumulative area, never past the last triangle.
struct TriangleWalk_t
{
	const float* m_pPositions = nullptr;
	int32* m_pTriangles = nullptr;
	int32 m_nCount = 0;
	const float* m_pCumulativeArea = nullptr;
	int32 m_nTriangles = 0;
	float m_flScale = 0.0f;
};

constexpr int32 kPointsPerWalk = 65536;

void WalkTriangles(TriangleWalk_t& walk)
{
	const float* cumulativeArea = walk.m_pCumulativeArea;
	const int32 last = walk.m_nTriangles - 1;
	// The cumulative areas never decrease (sums of areas, finite wherever a surface has points), so one walk from
	// the first triangle would reach, for this stretch's first position, the first triangle it does not pass.
	const float start = walk.m_pPositions[0] * walk.m_flScale;
	int32 k = int32(std::partition_point(cumulativeArea, cumulativeArea + std::max(0, last),
						[start](float area) { return start > area; }) -
		cumulativeArea);
	for (int32 j = 0; j < walk.m_nCount; ++j)
	{
		while (k < last && walk.m_pPositions[j] * walk.m_flScale > cumulativeArea[k])
			++k;
		walk.m_pTriangles[j] = k;
	}
}
} // namespace

void DrawDetailPropSurfacePositions(CUniformRandomStreamImpl& random, const DetailPropSurfaceMeasure_t& measure,
	DetailPropPlacementScratch_t& scratch, IThreadPool* pool)
{
	const int32 count = measure.m_nPoints;
	const int32 triangles = measure.m_nTriangles;
	if (count <= 0)
		return;

	// Sorted positions along the cumulative area, scaled so that all lie below the total.
	CUtlVector<float>& sorted = scratch.m_SortedPositions;
	sorted.RemoveAll();
	sorted.AddMultipleToTailUninitialized(count); // every entry is written below
	float* position = sorted.Base();
	float accumulator = 1.1920929e-07f;
	for (int32 j = 0; j < count; ++j)
	{
		accumulator += random.RandomFloat(0.0f, 1.0f);
		position[j] = accumulator;
	}
	accumulator += random.RandomFloat(0.0f, 1.0f);
	const float scale = measure.m_flTotalArea / accumulator;

	CUtlVector<int32>& triangleOfPoint = scratch.m_TriangleOfPoint;
	triangleOfPoint.RemoveAll();
	triangleOfPoint.AddMultipleToTailUninitialized(count);
	int32* triangleIndex = triangleOfPoint.Base();
	CUtlVector<TriangleWalk_t> walks;
	for (int32 first = 0; first < count; first += kPointsPerWalk)
	{
		TriangleWalk_t& walk = walks[walks.AddToTail()];
		walk.m_pPositions = position + first;
		walk.m_pTriangles = triangleIndex + first;
		walk.m_nCount = std::min(kPointsPerWalk, count - first);
		walk.m_pCumulativeArea = scratch.m_CumulativeArea.Base();
		walk.m_nTriangles = triangles;
		walk.m_flScale = scale;
	}
	if (walks.Count() < 2)
		WalkTriangles(walks[0]);
	else
	{
		CParallelProcessor<TriangleWalk_t> processor{CFuncJobItemProcessor<TriangleWalk_t>(&WalkTriangles)};
		processor.Run(walks.Base(), walks.Count(), -1, 0, pool, "AssignSurfacePointTriangles");
	}
	// The shuffle's draws depend on the position alone, not on what the entries hold: they are made a batch ahead,
	// in the same order, so the entries they pick can be fetched into the cache before they are swapped.
	constexpr int32 kShuffleBatch = 64;
	int32 picks[kShuffleBatch];
	for (int32 batch = 0; batch + 1 < count; batch += kShuffleBatch)
	{
		const int32 end = std::min(batch + kShuffleBatch, count - 1);
		for (int32 m = batch; m < end; ++m)
		{
			picks[m - batch] = random.RandomInt(m, count - 1);
			__builtin_prefetch(&triangleIndex[picks[m - batch]], 1);
		}
		for (int32 m = batch; m < end; ++m)
		{
			const int32 r = picks[m - batch];
			if (r != m)
				std::swap(triangleIndex[m], triangleIndex[r]);
		}
	}
}

namespace
{
struct CountingSlice_t
{
	ComputeSurfacePointsJob_t* m_pJob = nullptr;
	int32 m_nFirst = 0;
	const DetailPropSurfacePoint_t* m_pPoints = nullptr;
	CDetailPropPlacementRun* m_pPlacement = nullptr;
};

void RunCountingSlice(CountingSlice_t& slice)
{
	RunSurfacePointsJob(*slice.m_pJob);
	slice.m_pPlacement->CountSlice(slice.m_pPoints, slice.m_nFirst, slice.m_pJob->m_nPoints);
}

void RunSlices(CUtlVector<CountingSlice_t>& slices, IThreadPool* pool)
{
	if (slices.Count() < 2)
	{
		RunCountingSlice(slices[0]);
		return;
	}
	CParallelProcessor<CountingSlice_t> processor{CFuncJobItemProcessor<CountingSlice_t>(&RunCountingSlice)};
	processor.Run(slices.Base(), slices.Count(), -1, 0, pool, "ParallelComputeSurfacePoints");
}
} // namespace

void ComputeDetailPropSurfacePoints(CUniformRandomStreamImpl& random, const DetailPropGeometryGroup_t& surface,
	const DetailPropSurfaceMeasure_t& measure, DetailPropPlacementScratch_t& scratch,
	const DetailPropTriangleRecord_t* records, CUtlVector<DetailPropSurfacePoint_t>& points, IThreadPool* pool,
	CDetailPropPlacementRun* counting)
{
	points.RemoveAll();
	const int32 count = measure.m_nPoints;
	if (count <= 0)
		return;
	const int32* triangleIndex = scratch.m_TriangleOfPoint.Base();
	points.AddMultipleToTailUninitialized(count); // the jobs write every point
	const DetailPropPointJobSplit_t split = SplitSurfacePointJobs(count);
	CUtlVector<ComputeSurfacePointsJob_t>& jobs = scratch.m_Jobs;
	jobs.SetCount(split.m_nJobs);
	for (int32 j = 0; j < split.m_nJobs; ++j)
	{
		ComputeSurfacePointsJob_t& job = jobs[j];
		const int32 first = std::min(int32(int64(j) * split.m_nPointsPerJob), count);
		job.m_Random.SetSeed(random.RandomInt(0, 2147483646));
		job.m_nPoints = std::min(split.m_nPointsPerJob, count - first);
		job.m_pPoints = points.Base() + first;
		job.m_pTriangles = triangleIndex + first;
		job.m_pPositions = surface.m_Positions.Base();
		job.m_pAttributes = surface.m_CornerAttributes.Base();
		job.m_pNormals = scratch.m_Normals.Base();
		job.m_pTriangleRecords = records;
	}
	if (counting)
	{
		// Each job counts its slice for the placement while its points are still in the cache.
		CUtlVector<CountingSlice_t> slices;
		slices.SetCount(split.m_nJobs);
		for (int32 j = 0; j < split.m_nJobs; ++j)
		{
			slices[j].m_pJob = &jobs[j];
			slices[j].m_nFirst = int32(jobs[j].m_pPoints - points.Base());
			slices[j].m_pPoints = points.Base();
			slices[j].m_pPlacement = counting;
		}
		RunSlices(slices, pool);
		return;
	}
	if (split.m_nJobs < 2)
		RunSurfacePointsJob(jobs[0]);
	else
	{
		CParallelProcessor<ComputeSurfacePointsJob_t> processor{
			CFuncJobItemProcessor<ComputeSurfacePointsJob_t>(&RunSurfacePointsJob)};
		processor.Run(jobs.Base(), jobs.Count(), -1, 0, pool, "ParallelComputeSurfacePoints");
	}
}

void GenerateSurfacePoints(CUniformRandomStreamImpl& random, const DetailPropGeometryGroup_t& surface,
	CUtlVector<DetailPropSurfacePoint_t>& points, CUtlVector<int32>& typeCounts, IThreadPool* pool)
{
	DetailPropPlacementScratch_t scratch;
	const DetailPropSurfaceMeasure_t measure = MeasureDetailPropSurface(surface, scratch, typeCounts);
	DrawDetailPropSurfacePositions(random, measure, scratch, pool);
	ComputeDetailPropSurfacePoints(random, surface, measure, scratch, nullptr, points, pool);
}

void SampleSurfacePointMaterialsWith(const DetailPropSampleFn& sample, DetailPropSampleCache_t* cache,
	CUtlVector<DetailPropSurfacePoint_t>& points)
{
	const int count = points.Count();
	// Without a sampler nothing is asked; the cache still gives what it holds and takes the points' length.
	const bool canSample = bool(sample);
	if (!canSample && !cache)
		return;
	CUtlVector<MaterialSamplerRequest_t> requests;
	CUtlVector<int32> requested; // the point of each request
	auto request = [&](int i) {
		if (!canSample)
			return;
		MaterialSamplerRequest_t r;
		r.m_vTexCoord = points[i].m_vTexCoord;
		std::copy(points[i].m_flLayers, points[i].m_flLayers + 4, r.m_flBlend);
		requests.AddToTail(r);
		requested.AddToTail(i);
	};

	if (cache && cache->Count() == count)
	{
		for (int i = 0; i < count; ++i)
		{
			const DetailPropSampleCacheEntry_t& entry = (*cache)[i];
			const DetailPropSurfacePoint_t& point = points[i];
			if (entry.m_vTexCoord == point.m_vTexCoord && std::equal(entry.m_flSampled, entry.m_flSampled + 4,
															 point.m_flLayers))
				std::copy(entry.m_flResults, entry.m_flResults + 4, points[i].m_flLayers);
			else
				request(i);
		}
	}
	else
	{
		if (canSample)
		{
			requests.EnsureCapacity(count);
			requested.EnsureCapacity(count);
		}
		for (int i = 0; i < count; ++i)
			request(i);
		if (cache)
			cache->SetCount(count);
	}

	CUtlVector<Vector4D> results;
	if (!canSample || !sample(requests, &results) || results.Count() != requests.Count())
		return;
	for (int r = 0; r < requested.Count(); ++r)
	{
		DetailPropSurfacePoint_t& point = points[requested[r]];
		if (cache)
		{
			DetailPropSampleCacheEntry_t& entry = (*cache)[requested[r]];
			entry.m_vTexCoord = point.m_vTexCoord;
			std::copy(point.m_flLayers, point.m_flLayers + 4, entry.m_flSampled);
			for (int c = 0; c < 4; ++c)
				entry.m_flResults[c] = results[r][c];
		}
		for (int c = 0; c < 4; ++c)
			point.m_flLayers[c] = results[r][c];
	}
}

void SampleSurfacePointMaterials(CMaterialSampler* sampler, ResourceHandle_t material, DetailPropSampleCache_t* cache,
	CUtlVector<DetailPropSurfacePoint_t>& points)
{
	DetailPropSampleFn sample;
	if (sampler && sampler->CanRender())
		sample = [sampler, material](const CUtlVector<MaterialSamplerRequest_t>& requests,
					 CUtlVector<Vector4D>* results) { return sampler->SampleMaterial(material, requests, results); };
	SampleSurfacePointMaterialsWith(sample, cache, points);
}

void ComputeDetailPropsForSurface(int32 seed, CMaterialSampler* sampler, DetailPropSampleCache_t* cache,
	const DetailPropGeometryGroup_t& surface, CUtlVector<DetailPropModelPoints_t>& results, IThreadPool* pool,
	DetailPropPlacementScratch_t* scratch)
{
	DetailPropPlacementScratch_t own;
	DetailPropPlacementScratch_t& buffers = scratch ? *scratch : own;
	CUniformRandomStreamImpl random(seed);
	const DetailPropSurfaceMeasure_t measure = MeasureDetailPropSurface(surface, buffers, buffers.m_TypeCounts);
	// The models draw from streams of their own: those draws go ahead on the pool while this thread draws the
	// points' positions.
	CDetailPropPlacementRun placement;
	placement.Begin(seed, surface, buffers.m_TypeCounts, measure.m_nPoints, results, pool, &buffers.m_ModelDraws);
	placement.StartFrames(buffers.m_Normals);
	// So are the triangles' records, which the point jobs read in place of three scattered lists.
	const bool gather = measure.m_nPoints > 0;
	placement.Launch(gather ? CDetailPropPoolWork_t([&surface, &buffers] {
		GatherDetailPropTriangleRecords(surface, buffers.m_Normals, buffers.m_TriangleRecords);
	})
							: CDetailPropPoolWork_t());
	DrawDetailPropSurfacePositions(random, measure, buffers, pool);
	placement.WaitForPoolWork();
	// Without a sampler that renders or a cache, the layer values the jobs weigh are final: each job counts what the
	// models keep of its slice at once.
	const bool layersFinal = !cache && !(sampler && sampler->CanRender()) && measure.m_nPoints > 0;
	if (layersFinal)
		placement.PrepareCounting(measure.m_nPoints, SplitSurfacePointJobs(measure.m_nPoints).m_nPointsPerJob);
	ComputeDetailPropSurfacePoints(random, surface, measure, buffers,
		gather ? buffers.m_TriangleRecords.Base() : nullptr, buffers.m_Points, pool,
		layersFinal ? &placement : nullptr);
	SampleSurfacePointMaterials(sampler, surface.m_hMaterial, cache, buffers.m_Points);
	placement.Finish(buffers.m_Points, buffers.m_TriangleOfPoint.Base(), layersFinal);
}
