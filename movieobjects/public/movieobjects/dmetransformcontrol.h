// The control of one DAG node's transform: the edited position and orientation and the two channels that carry
// them to the node.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeChannel;
class CDmeDag;

class CDmeTransformControl : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTransformControl, CDmElement)

	void OnConstruction() override;

	const Vector& GetValuePosition() const { return m_ValuePosition.Get(); }
	const Quaternion& GetValueOrientation() const { return m_ValueOrientation.Get(); }
	void SetValuePosition(const Vector& position) { m_ValuePosition.Set(position); }
	void SetValueOrientation(const Quaternion& orientation) { m_ValueOrientation.Set(orientation); }
	CDmeChannel* GetPositionChannel() const;
	CDmeChannel* GetOrientationChannel() const;
	void SetPositionChannel(CDmeChannel* pChannel);
	void SetOrientationChannel(CDmeChannel* pChannel);

	// The DAG node the control drives, through the position channel or else the orientation channel; null when
	// neither resolves or the channel writes something other than a transform or a constraint slave.
	CDmeDag* GetControlledDag() const;

private:
	CDmVar<Vector> m_ValuePosition;
	CDmVar<Quaternion> m_ValueOrientation;
	CDmElementVar<CDmeChannel> m_PositionChannel;
	CDmElementVar<CDmeChannel> m_OrientationChannel;
};

// The element's "defaultPosition" (added by whoever made the control); (0, 0, 0) when it has none or the attribute
// holds another type (the data model reports the mismatch).
Vector GetDefaultPosition(const CDmElement* pElement);
