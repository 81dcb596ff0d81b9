// Clutter objects made by their description, set up and cleaned up by the scene system like any other object.
#include <toolutils2/detailprops/cluttersceneobject.h>

#include <toolrenderutils/renderservices.h>

void CClutterSceneObjectDesc::GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
	CUtlVector<SceneObjectDrawRecord_t>& drawList)
{
	SceneObjectDrawRecord_t& record = drawList[drawList.AddToTail()];
	record.m_pObject = object;
	record.m_pTransform = &object->m_Transform;
	record.m_nViewValue = view.m_nViewValue;
}

CSceneObject* CClutterSceneObjectDesc::CreateObject()
{
	auto* object = new CClutterSceneObject;
	if (ISceneSystem* scene = GetSceneSystem())
		scene->SetupSceneObject(object);
	return object;
}
