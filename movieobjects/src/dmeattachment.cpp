// Attachments.
#include <movieobjects/dmeattachment.h>

#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(DmeAttachment, CDmeAttachment, CDmeShape, 1)

void CDmeAttachment::OnConstruction()
{
	BaseClass::OnConstruction();
	m_bIsRigid.Init(this, "isRigid");
	m_bIsWorldAligned.Init(this, "isWorldAligned");
}
