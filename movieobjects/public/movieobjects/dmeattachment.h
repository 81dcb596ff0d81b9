// Attachments: a shape that marks a point on a model; it has no extent of its own.
#pragma once

#include <movieobjects/dmeshape.h>

class CDmeAttachment : public CDmeShape
{
	DME_ELEMENT_CLASS(CDmeAttachment, CDmeShape)

public:
	void OnConstruction() override;

	bool IsRigid() const { return m_bIsRigid; }
	bool IsWorldAligned() const { return m_bIsWorldAligned; }

private:
	CDmVar<bool> m_bIsRigid;
	CDmVar<bool> m_bIsWorldAligned;
};
