/*
 * Makes the test node creatable by the class name AddDeformable passes, through an element factory
 * and a class info registered during static initialisation.
 */
#include "deformertestsupport.h"

#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestDeformableNode, CTestDeformableNode, CMapNode, 0)

const CMapClassInfo& CTestDeformableNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestDeformableNode", "CMapNode", &CreateMapNodeOfType<CTestDeformableNode>);
	return s_Info;
}

static CMapClassRegistration s_TestDeformableNodeRegistration(&CTestDeformableNode::GetClassInfo);
