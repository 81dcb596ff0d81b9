// What the node holding an editor mesh hears of it: an edit starting, an edit finished (with the record of what
// changed) and the mesh's effective materials changing.
#pragma once

class CPolygonMeshEditRecord;

class IDravikMeshChangeListener
{
public:
	virtual void OnMeshEditStarted(CPolygonMeshEditRecord& record) = 0;
	virtual void OnMeshChanged(CPolygonMeshEditRecord& record) = 0;
	virtual void OnMeshMaterialsChanged() = 0;

protected:
	~IDravikMeshChangeListener() = default;
};
