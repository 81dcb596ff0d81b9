/*
 * Keeps a list of scene object containers and passes transform changes and hit tests on to them.
 * The last transform is remembered, identity at first, so that a container added later is placed
 * like the earlier ones. Destruction releases whatever the list still holds.
 */
#include <toolrenderutils/renderablecontainerlist.h>

namespace
{
// Where the lock's slow path reports itself from.
constexpr char kLockUnit[] = "toolrenderutils/renderablebinding";
constexpr int kLockLine = 402;
} // namespace

CRenderableContainerList::CRenderableContainerList()
{
	SetIdentityMatrix3x4(m_Transform);
}

CRenderableContainerList::~CRenderableContainerList()
{
	ReleaseContainers();
}

void CRenderableContainerList::AddSceneObjectContainer(IToolSceneObjectContainer* container)
{
	if (!container)
		return;
	m_Lock.Lock(kLockUnit, kLockLine);
	m_Containers.AddToTail(container);
	m_Lock.Unlock();
	container->UpdateTransform(m_Transform);
}

void CRenderableContainerList::ReleaseContainers()
{
	m_Lock.Lock(kLockUnit, kLockLine);
	CUtlVector<IToolSceneObjectContainer*> containers;
	// The swap empties the member under the lock, so Release runs on a private list and a second
	// call finds nothing left to release twice.
	containers.Swap(m_Containers);
	m_Lock.Unlock();
	for (IToolSceneObjectContainer* container : containers)
		container->Release();
}

void CRenderableContainerList::UpdateTransform(const matrix3x4_t& transform)
{
	m_Transform = transform;
	for (IToolSceneObjectContainer* container : m_Containers)
		container->UpdateTransform(transform);
}

void CRenderableContainerList::HitTest(CHitTestContext* context, bool cullBackFaces)
{
	for (IToolSceneObjectContainer* container : m_Containers)
		container->HitTest(context, cullBackFaces);
}
