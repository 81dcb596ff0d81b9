// Attachments.
#include <movieobjects/dmeattachment.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Registers the attachment shape and binds its two flags, isRigid and isWorldAligned, to
// attributes of those names.
IMPLEMENT_DME_CLASS(DmeAttachment, CDmeAttachment, CDmeShape)

void CDmeAttachment::OnConstruction()
{
	BaseClass::OnConstruction();
	m_bIsRigid.Init(this, "isRigid");
	m_bIsWorldAligned.Init(this, "isWorldAligned");
}
