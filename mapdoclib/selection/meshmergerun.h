// A run of merges into one target mesh node, as MergeMeshList makes them: the target's ray-trace data waits for the
// end of the run, and where the result cannot differ the whole run shares one edit record, so that the work an edit
// does over the target (the normal and tangent passes, the material clean-up, the derived-data refresh) is done
// once for the run instead of once per donor with the target ever larger.
#pragma once

#include <plinth0/utlvector.h>

#include <memory>

class CMapMesh;
class CMapNode;
class CPolygonMeshScopedEdit;

// The node as a mesh node; null for null and for other nodes.
CMapMesh* AsMergeableMesh(CMapNode* node);

// Whether merges into any mesh of the list may share one edit record with the result of separate merges: the mode
// welds no vertices (each donor's normals and tangents then depend on its own faces only), no face of the list is
// quick-hidden (the per-merge hand-over to the selection never happens), and every mesh uses each of its materials
// through valid indices and loads none (the per-merge material refresh then never removes one and never decides
// streams from loaded materials).
bool CanShareMergeEditRecord(const CUtlVector<CMapNode*>& meshes, int mode);

class CMeshMergeRun
{
public:
	CMeshMergeRun(CMapMesh* target, bool bShareEditRecord);
	~CMeshMergeRun();
	CMeshMergeRun(const CMeshMergeRun&) = delete;
	CMeshMergeRun& operator=(const CMeshMergeRun&) = delete;

	bool SharesEditRecord() const { return m_bShareEditRecord; }
	// Called before each merge attempt: the shared record opens where the first separate merge would open its own.
	void BeforeMerge(CMapMesh* donor);
	// A donor was taken in: the materials are refreshed at the end, as the merge itself would have done.
	void NoteMerged() { m_bMerged = true; }
	// Closes the shared record (materials refreshed first, as each merge did inside its own) and rebuilds the
	// target's ray-trace data once.
	void Finish();

private:
	CMapMesh* m_pTarget;
	bool m_bShareEditRecord;
	bool m_bRayTraced = false;
	bool m_bFinished = false;
	bool m_bMerged = false;
	std::unique_ptr<CPolygonMeshScopedEdit> m_pEdit;
};
