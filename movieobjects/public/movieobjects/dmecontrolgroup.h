// Control groups: the display and selection tree of an animation set's controls.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

// Nests groups through an array of its own type and holds controls as plain elements, so a control
// may be of any element class.
class CDmeControlGroup : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeControlGroup, CDmElement)

	void OnConstruction() override;

	// Returns the member array itself, so edits through the reference change this group; the
	// colors below come back as copies.
	CDmElementArrayVar<CDmeControlGroup>& Children() { return m_Children; }
	CDmElementArrayVar<CDmElement>& Controls() { return m_Controls; }
	Color GetGroupColor() const { return m_GroupColor.Get(); }
	Color GetControlColor() const { return m_ControlColor.Get(); }

private:
	CDmElementArrayVar<CDmeControlGroup> m_Children;
	CDmElementArrayVar<CDmElement> m_Controls;
	CDmVar<Color> m_GroupColor;
	CDmVar<Color> m_ControlColor;
	CDmVar<bool> m_bVisible;
	CDmVar<bool> m_bSelectable;
	CDmVar<bool> m_bSnappable;
};
