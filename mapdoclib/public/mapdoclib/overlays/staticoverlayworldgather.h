// One walk of the document's geometry shared by every overlay projected in a procedural pass. Each overlay gathers the
// world below the same search root with the same flags, and the walk visits every node each time (a thousand overlays
// beside one floor make a million visits a pass); the walk is recorded once, by the first overlay to run, and the
// others replay its leaf calls, which gathers the same triangles in the same order.
#pragma once

#include <mapdoclib/overlays/gatherwalkrecorder.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct MapGeometryQuery_t;

class CStaticOverlayWorldGather final : public IMapGatherRecorder
{
public:
	CStaticOverlayWorldGather(CMapNode* searchRoot, int32 flags) : m_pSearchRoot(searchRoot), m_nFlags(flags) {}

	// The shared walk of searchRoot with flags for a job made now: one not yet recorded when there is one, else a new
	// one. A walk once recorded is never handed out again, so a job made after it ran (the tree may have changed since)
	// gets a fresh one. Called while jobs are made; the walk lives as long as a job holds it.
	static std::shared_ptr<CStaticOverlayWorldGather> Join(CMapNode* searchRoot, int32 flags);

	// Gathers into triangles and normals for query. The first call (from any thread) records the walk; every call then
	// replays it. The recording is made when the first job runs, after every job of the pass was prepared.
	void Gather(MapGeometryQuery_t* query, CUtlVector<Vector>* triangles, CUtlVector<Vector>* normals);

	CMapNode* GetSearchRoot() const { return m_pSearchRoot; }
	int32 GetFlags() const { return m_nFlags; }
	bool IsRecorded() const { return m_bRecorded.load(std::memory_order_acquire); }
	// The number of leaf calls recorded (0 before the first Gather).
	int32 GetStepCount() const { return IsRecorded() ? int32(m_Steps.size()) : 0; }

	void RecordGatherStep(CMapNode* node, const matrix3x4_t& matrix, const void* deformer) override;

private:
	struct Step_t
	{
		CMapNode* m_pNode;
		matrix3x4_t m_Matrix;
		const void* m_pDeformer;
	};

	CMapNode* m_pSearchRoot;
	int32 m_nFlags;
	std::once_flag m_Once;
	std::atomic<bool> m_bRecorded{false};
	// Set (under the registry's lock) when the recording starts: from then on Join hands this walk to nobody.
	bool m_bStarted = false;
	std::vector<Step_t> m_Steps;
};
