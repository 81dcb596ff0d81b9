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

void CTestLocalInstance::OnConstruction()
{
	CMapInstance::OnConstruction();
	if (CDmAttribute* target = CDmElement::SetValue<DmElementHandle_t>("target", DMELEMENT_HANDLE_INVALID))
		target->AddFlag(FATTRIB_USERDEFINED);
}

void CTestLocalInstance::OnDestruction()
{
	SetTarget(nullptr);
	CMapInstance::OnDestruction();
}

void CTestLocalInstance::PostLoadFromFile()
{
	CMapInstance::PostLoadFromFile();
	SetTarget(GetTarget());
}

CMapNode* CTestLocalInstance::GetTarget() const
{
	return g_pDataModel->GetElement<CMapNode>(CDmElement::GetValue<DmElementHandle_t>("target"));
}

void CTestLocalInstance::SetTarget(CMapNode* target)
{
	if (CMapNode* old = g_pDataModel->GetElement<CMapNode>(m_hRegisteredTarget))
		CMapNode::RemoveTargetingInstance(old, this);
	m_hRegisteredTarget = target ? target->GetHandle() : DMELEMENT_HANDLE_INVALID;
	CDmElement::SetValue<DmElementHandle_t>("target", m_hRegisteredTarget);
	if (target)
		CMapNode::AddTargetingInstance(target, this, false);
}

CMapNode* CTestLocalInstance::CollapseIntoDocument(CMapDoc* doc)
{
	CMapNode* target = GetTarget();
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
	CMapDoc::CloneObjects(doc, children, MAPDOC_CLONE_HIDDEN, group, this, nullptr);
	return group;
}
