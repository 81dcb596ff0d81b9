// The containers a renderable's binding holds for one scene view, with the binding's transform and the instance path
// the list stands for (empty for the base list): every vertex list, text object and container the tool render
// context makes goes here, under the list's re-entrant spin lock, as bindings are updated by parallel jobs.
#pragma once

#include <toolrenderutils/mapnodeidpath.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlvector.h>

class CRenderableContainerList
{
public:
	CRenderableContainerList();
	// Releases the containers still held.
	~CRenderableContainerList();
	CRenderableContainerList(const CRenderableContainerList&) = delete;
	CRenderableContainerList& operator=(const CRenderableContainerList&) = delete;

	// Appends the container under the lock (a null container is ignored and takes no lock), then, outside the
	// lock, moves it to the binding's transform.
	void AddSceneObjectContainer(IToolSceneObjectContainer* container);
	// Releases every container (each deletes itself and its scene objects) and empties the list.
	void ReleaseContainers();
	// Stores the binding's transform and hands it to every container.
	void UpdateTransform(const matrix3x4_t& transform);
	const matrix3x4_t& GetTransform() const { return m_Transform; }
	void HitTest(CHitTestContext* context, bool cullBackFaces);

	// The node-id path of the render item the list belongs to; empty for a binding's base list.
	const CMapNodeIdPath& GetInstancePath() const { return m_InstancePath; }
	void SetInstancePath(const CMapNodeIdPath& path) { m_InstancePath = path; }

	int Count() const { return m_Containers.Count(); }
	IToolSceneObjectContainer* Get(int index) const { return m_Containers[index]; }
	// The binding's lock, re-entrant for the thread holding it.
	CThreadSpinMutex& GetLock() { return m_Lock; }

private:
	CThreadSpinMutex m_Lock;
	matrix3x4_t m_Transform;
	CMapNodeIdPath m_InstancePath;
	CUtlVector<IToolSceneObjectContainer*> m_Containers;
};
