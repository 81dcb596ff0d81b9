// The stages of one surface's placement cut where a whole run interleaves them: the surface is measured and counted
// first, so the models' own random draws, which depend on the counts alone, run on the pool while the calling
// thread draws the placement points from the surface stream.
#pragma once

#include <toolutils2/detailprops/surfacepoints.h>

#include <functional>

class CDetailPropPlacementRun;
class CJob;
using CDetailPropPoolWork_t = std::function<void()>;

struct DetailPropSurfaceMeasure_t
{
	int32 m_nTriangles = 0;
	float m_flTotalArea = 0.0f;
	int32 m_nPoints = 0; // the sum of the type counts; 0 when the surface gets no points
};

// Cumulative areas and unit normals of the triangles into the scratch, and the point count of each type.
DetailPropSurfaceMeasure_t MeasureDetailPropSurface(const DetailPropGeometryGroup_t& surface,
	DetailPropPlacementScratch_t& scratch, CUtlVector<int32>& typeCounts);
// The rest of stage 1 for a measured surface: sorted positions, their triangles and the shuffle, into the scratch.
void DrawDetailPropSurfacePositions(CUniformRandomStreamImpl& random, const DetailPropSurfaceMeasure_t& measure,
	DetailPropPlacementScratch_t& scratch, IThreadPool* pool);
// The point stage after it: the jobs, seeded from the surface stream. records: the triangles gathered by
// GatherDetailPropTriangleRecords, or null to read the surface's lists.
// counting: a placement prepared for counting with the jobs' slice size (null: nothing is counted).
void ComputeDetailPropSurfacePoints(CUniformRandomStreamImpl& random, const DetailPropGeometryGroup_t& surface,
	const DetailPropSurfaceMeasure_t& measure, DetailPropPlacementScratch_t& scratch,
	const DetailPropTriangleRecord_t* records, CUtlVector<DetailPropSurfacePoint_t>& points, IThreadPool* pool,
	CDetailPropPlacementRun* counting = nullptr);
// One record per triangle of the measured surface (normals: its triangles' unit normals).
void GatherDetailPropTriangleRecords(const DetailPropGeometryGroup_t& surface, const CUtlVector<Vector>& normals,
	CUtlVector<DetailPropTriangleRecord_t>& records);

// The frame a point's model stands in: its up axis and the rotation of the axes built around it. It depends on the
// normal and the orient factor alone, so the points of one triangle share it.
struct SurfaceFrame_t
{
	Quaternion m_Rotation;
	Vector m_vUp;
};

// One model's share of the points and its stream.
struct ModelPlacementJob_t
{
	int32 m_nSeed = 0;
	int32 m_nFirstPoint = 0;
	int32 m_nPoints = 0;
	DetailPropPlacementRule_t m_Rule;
	const DetailPropSurfacePoint_t* m_pPoints = nullptr;
	float* m_pDraws = nullptr; // m_nDrawStride values per point of the model
	int32 m_nDrawStride = 1;
	DetailPropModelPoints_t* m_pResult = nullptr;
};

// A range of one model's points: counted first, then placed from the first kept record onwards.
struct PlacementChunk_t
{
	const ModelPlacementJob_t* m_pJob = nullptr;
	int32 m_nFirst = 0; // within the model's points
	int32 m_nCount = 0;
	int32 m_nKept = 0;
	int32 m_nFirstKept = 0; // the result record of the first kept point
	bool m_bTestSlope = false;
	bool m_bFixedRotation = false;
	Quaternion m_FixedRotation;
	// With the points' triangles known, the frames of the triangles for the model's orient factor (else null).
	const SurfaceFrame_t* m_pFrames = nullptr;
	const int32* m_pTriangleOfPoint = nullptr;
};

// Stage 4 in two halves. Begin appends the model results and draws every model's values for all its points (large
// models on the pool once launched); Finish waits for them, keeps the points that pass and builds their transforms.
class CDetailPropPlacementRun
{
public:
	CDetailPropPlacementRun() = default;
	CDetailPropPlacementRun(const CDetailPropPlacementRun&) = delete;
	CDetailPropPlacementRun& operator=(const CDetailPropPlacementRun&) = delete;
	~CDetailPropPlacementRun();

	// pointCount: how many points the surface will have (the sum of the type counts that the point stage uses).
	// draws: where the models' values go, kept by the caller (null: the run's own).
	void Begin(int32 seed, const DetailPropGeometryGroup_t& surface, const CUtlVector<int32>& typeCounts,
		int32 pointCount, CUtlVector<DetailPropModelPoints_t>& results, IThreadPool* pool,
		CUtlVector<float>* draws = nullptr);
	// Queues the pool work of Begin and StartFrames, with extra work of the caller's, as one job (without workers,
	// runs it all at once). Work never launched runs when the run waits for it.
	void Launch(CDetailPropPoolWork_t extra);
	// Launches what is not launched yet and waits until all of it is done.
	void WaitForPoolWork();

	// Optional, after Begin: builds on the pool the frames of the triangles (normals: one per triangle, which stay
	// as they are until Finish) for the orient factors whose models have more points than there are triangles.
	void StartFrames(const CUtlVector<Vector>& normals);
	// Optional, when the points' layer values are final as the point stage makes them: waits for the draws and cuts
	// the models' points at multiples of sliceSize, so that the point jobs, each of one slice, count what each
	// chunk keeps (CountSlice, on the job's thread) as soon as their points are made.
	void PrepareCounting(int32 pointCount, int32 sliceSize);
	void CountSlice(const DetailPropSurfacePoint_t* points, int32 first, int32 count);
	// points: exactly the pointCount points given to Begin, each with the normal of its triangle in triangleOfPoint
	// (one per point; needed for the frames of StartFrames, else null). counted: every slice went through
	// CountSlice.
	void Finish(const CUtlVector<DetailPropSurfacePoint_t>& points, const int32* triangleOfPoint = nullptr,
		bool counted = false);

private:
	// sliceSize 0: chunks of at most 4096 points of a model.
	void BuildChunks(int32 pointCount, int32 sliceSize);

	CUtlVector<ModelPlacementJob_t> m_Jobs;
	CUtlVector<CDetailPropPoolWork_t> m_PoolWork;
	CJob* m_pLaunched = nullptr;
	CUtlVector<SurfaceFrame_t> m_Frames; // one table of m_nFrameTriangles per factor of m_FrameFactors
	CUtlVector<float> m_FrameFactors;
	int32 m_nFrameTriangles = 0;
	CUtlVector<float> m_OwnDraws;
	CUtlVector<PlacementChunk_t> m_Chunks;
	int32 m_nChunkedPoints = -1;
	IThreadPool* m_pPool = nullptr;
};
