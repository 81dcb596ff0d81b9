// Scattering detail props over one surface (the triangles of one object that share a material): random points
// spread by area, their position, normal, texture coordinate and layer weights computed in parallel jobs, the layer
// weights replaced by the material's own blend where the material sampler can render, and per model of each type
// the points that pass its blend, density and slope rules placed with a random transform.
#pragma once

#include <plinth0/uniformrandomstream.h>
#include <toolutils2/detailprops/detailpropgeometry.h>

#include <functional>

class CDetailPropModel;
class CMaterialSampler;
class IThreadPool;
struct MaterialSamplerRequest_t;

// A point on the surface (thirteen floats).
struct DetailPropSurfacePoint_t
{
	Vector m_vPosition;
	Vector m_vNormal; // the triangle's unit normal
	Vector2D m_vTexCoord;
	float m_flLayers[4] = {};
	float m_flPlacementScalar = 0.0f;
};
static_assert(sizeof(DetailPropSurfacePoint_t) == 13 * sizeof(float), "surface point layout");

// What the point stage reads of one triangle, side by side in one record: its corners' positions and the corner
// values it weighs, and its unit normal.
struct DetailPropTriangleRecord_t
{
	Vector m_vCorners[3];
	Vector m_vNormal;
	Vector2D m_vTexCoords[3];
	float m_flLayers[3][4];
	float m_flPlacementScalars[3];
};

// One job of the point stage: its own random stream and its slices of the points and triangle indices.
struct ComputeSurfacePointsJob_t
{
	CUniformRandomStreamImpl m_Random;
	int32 m_nPoints = 0;
	DetailPropSurfacePoint_t* m_pPoints = nullptr;
	const int32* m_pTriangles = nullptr;
	const Vector* m_pPositions = nullptr;
	const DetailPropCornerAttributes_t* m_pAttributes = nullptr;
	const Vector* m_pNormals = nullptr;
	// When set, the same values of every triangle gathered into records, read in place of the three views above.
	const DetailPropTriangleRecord_t* m_pTriangleRecords = nullptr;
};

// What a surface point was sampled with last time, and the result.
struct DetailPropSampleCacheEntry_t
{
	Vector2D m_vTexCoord;
	float m_flSampled[4] = {};
	float m_flResults[4] = {};
};
using DetailPropSampleCache_t = CUtlVector<DetailPropSampleCacheEntry_t>;

// The clamped placement rule of one model.
struct DetailPropPlacementRule_t
{
	int32 m_nLayer = 0;
	float m_flOrientFactor = 1.0f;
	float m_flCosMaxSlope = -1.0f;
	float m_flCosMinSlope = 1.0f;
	float m_flVerticalOffsetMin = 0.0f;
	float m_flVerticalOffsetMax = 0.0f;
	QAngle m_RotationMin;
	QAngle m_RotationMax;
	float m_flScaleMin = 1.0f;
	float m_flScaleMax = 1.0f;
	float m_flBlendWeightMinScale = 1.0f;
	float m_flBlendWeightMin = 0.25f;
	float m_flBlendWeightMax = 1.0f;
	float m_flBlendWeightFullDensity = 0.75f;
};

// A surface holds at most this many placement points; a surface whose types ask for more places none.
constexpr int64 kMaxDetailPropSurfacePoints = 16777216;

// Jobs of the point stage for count points: ceil(count / 10,000) up to 1,270,000 points, 128 above; each job gets
// ceil(count / jobs) points, the last what remains.
struct DetailPropPointJobSplit_t
{
	int32 m_nJobs = 0;
	int32 m_nPointsPerJob = 0;
};
DetailPropPointJobSplit_t SplitSurfacePointJobs(int32 count);

// The working buffers of a placement. A caller that places surface after surface keeps one and passes it to every
// call, so the storage of the last surface (some fifty bytes a point) is reused instead of mapped anew.
struct DetailPropPlacementScratch_t
{
	CUtlVector<DetailPropSurfacePoint_t> m_Points;
	CUtlVector<int32> m_TypeCounts;
	CUtlVector<float> m_CumulativeArea;
	CUtlVector<Vector> m_Normals;
	CUtlVector<float> m_SortedPositions;
	CUtlVector<int32> m_TriangleOfPoint;
	CUtlVector<ComputeSurfacePointsJob_t> m_Jobs;
	CUtlVector<float> m_ModelDraws; // the values each model draws for its points
	CUtlVector<DetailPropTriangleRecord_t> m_TriangleRecords;
};

// Runs all stages and appends one model result per model of every type with models. The seed is the node's random
// seed. pool: the thread pool of the point stage (null for the process pool). scratch: buffers kept by the caller
// (null: the call's own); the result does not depend on what they held.
void ComputeDetailPropsForSurface(int32 seed, CMaterialSampler* sampler, DetailPropSampleCache_t* cache,
	const DetailPropGeometryGroup_t& surface, CUtlVector<DetailPropModelPoints_t>& results,
	IThreadPool* pool = nullptr, DetailPropPlacementScratch_t* scratch = nullptr);

// Stages 1 and 2: the shuffled placement points and the point count of each type, in type order.
void GenerateSurfacePoints(CUniformRandomStreamImpl& random, const DetailPropGeometryGroup_t& surface,
	CUtlVector<DetailPropSurfacePoint_t>& points, CUtlVector<int32>& typeCounts, IThreadPool* pool = nullptr);
void RunSurfacePointsJob(ComputeSurfacePointsJob_t& job);

// Stage 3: the layer weights of the points replaced by the sampled ones where sampling succeeds.
void SampleSurfacePointMaterials(CMaterialSampler* sampler, ResourceHandle_t material, DetailPropSampleCache_t* cache,
	CUtlVector<DetailPropSurfacePoint_t>& points);
// The same with any sampler: true when it filled one result per request. An empty one cannot sample: no request is
// made and the points keep their values (and the cached results that match).
using DetailPropSampleFn =
	std::function<bool(const CUtlVector<MaterialSamplerRequest_t>& requests, CUtlVector<Vector4D>* results)>;
void SampleSurfacePointMaterialsWith(const DetailPropSampleFn& sample, DetailPropSampleCache_t* cache,
	CUtlVector<DetailPropSurfacePoint_t>& points);

// Stage 4.
DetailPropPlacementRule_t DeriveDetailPropPlacementRule(int32 layer, const CDetailPropModel& model);
// The model's quota of a type's points: trunc(weight / weight sum * points), within what remains; negative weights
// count 0 and a sum that is not positive gives every model 0.
int32 DetailPropModelPointCount(float weight, float weightSum, int32 typePoints, int32 used);
void ComputeDetailPropPlacementTransform(const DetailPropSurfacePoint_t& point, float orientFactor,
	float verticalOffset, const QAngle& angles, float scale, DetailPropInstance_t& out);
// Places the points of all types of the surface; results as ComputeDetailPropsForSurface. Several models, and the
// transforms of many accepted points, are handled on the pool (null: the process pool).
void PlaceDetailProps(int32 seed, const DetailPropGeometryGroup_t& surface,
	const CUtlVector<DetailPropSurfacePoint_t>& points, const CUtlVector<int32>& typeCounts,
	CUtlVector<DetailPropModelPoints_t>& results, IThreadPool* pool = nullptr);
