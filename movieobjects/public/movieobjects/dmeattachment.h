// Attachments (a marked point on a model), transform lists (a stored pose, one transform per joint) and animation
// lists (the channel clips of a model's animations).
#pragma once

#include <movieobjects/dmeshape.h>

class CDmeAttachment : public CDmeShape
{
	DECLARE_DME_ELEMENT(CDmeAttachment, CDmeShape)

public:
	void OnConstruction() override;

	bool IsRigid() const { return m_bIsRigid; }
	bool IsWorldAligned() const { return m_bIsWorldAligned; }

private:
	CDmVar<bool> m_bIsRigid;
	CDmVar<bool> m_bIsWorldAligned;
};
