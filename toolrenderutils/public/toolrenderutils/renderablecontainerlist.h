// The containers a renderable's binding holds for one scene view, with the binding's transform: every vertex list,
// text object and container the tool render context makes goes here, under the list's re-entrant spin lock, as
// bindings are updated by parallel jobs.
#pragma once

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

	int Count() const { return m_Containers.Count(); }
	IToolSceneObjectContainer* Get(int index) const { return m_Containers[index]; }
	// The binding's lock, re-entrant for the thread holding it.
	CThreadSpinMutex& GetLock() { return m_Lock; }

private:
	CThreadSpinMutex m_Lock;
	CUtlVector<IToolSceneObjectContainer*> m_Containers;
	matrix3x4_t m_Transform;
};
