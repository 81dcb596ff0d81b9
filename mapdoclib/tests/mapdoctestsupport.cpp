// The test instance class: registered like a node class so maps can store and load it.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestLocalInstance, CTestLocalInstance, CMapInstance, 0)

const CMapClassInfo& CTestLocalInstance::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestLocalInstance", "CMapInstance", &CreateMapNodeOfType<CTestLocalInstance>);
	return s_Info;
}
static CMapClassRegistration s_TestLocalInstanceRegistration(&CTestLocalInstance::GetClassInfo);

// Without a target or a document it returns null before anything is created. Otherwise the new
// group takes over the instance's name, origin, seed and parent, and records the instance's node
// id.
CMapNode* CTestLocalInstance::CollapseIntoDocument(CMapDoc* doc)
{
	CMapNode* target = GetTargetNode(0);
	if (!target || !doc)
		return nullptr;
	auto* group = g_pDataModel->GetElement<CMapGroup>(
		g_pDataModel->CreateElement("CMapGroup", GetName(), doc->GetFileId()));
	group->SetOrigin(GetOriginValue());
	group->SetRandomSeed(GetRandomSeed());
	group->SetCollapsedInstanceNodeID(GetNodeID());
	doc->AddObject(group, GetParent());
	CUtlVector<CMapNode*> children;
	target->GetChildren(&children);
	// The target's children are cloned, not moved, so another instance showing the same target can
	// still be collapsed after this one.
	CMapDoc::CloneObjects(doc, children, MAPDOC_CLONE_HIDDEN, group, this, nullptr);
	return group;
}
