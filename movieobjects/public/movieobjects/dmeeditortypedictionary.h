// Property-editor hints: for one attribute of some element type, the widget that edits it, whether it is shown or
// read-only, its help text, and for choice widgets the allowed values. The editor type and the dictionary group them.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeEditorAttributeInfo : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeEditorAttributeInfo, CDmElement)

public:
	void OnConstruction() override;

	const char* GetWidgetName() const { return m_Widget.GetString(); }
	void SetWidgetName(const char* name) { m_Widget.Set(name); }
	bool IsVisible() const { return m_bIsVisible; }
	bool IsReadOnly() const { return m_bIsReadOnly; }
	bool HideType() const { return m_bHideType; }
	bool HideValue() const { return m_bHideValue; }
	const char* GetHelpString() const { return m_Help.GetString(); }
	// The info that applies to each entry of an array attribute.
	CDmeEditorAttributeInfo* GetArrayInfo() const { return m_ArrayEntries.GetElement(); }
	bool SetArrayInfo(const CDmElement* pInfo) { return m_ArrayEntries.Set(pInfo); }

private:
	CDmVar<CUtlSymbolLarge> m_Widget;
	CDmVar<bool> m_bIsVisible;
	CDmVar<bool> m_bIsReadOnly;
	CDmElementVar<CDmeEditorAttributeInfo> m_ArrayEntries;
	CDmVar<bool> m_bHideType;
	CDmVar<bool> m_bHideValue;
	CDmVar<CUtlSymbolLarge> m_Help;
};

// Each choice is a plain element whose string attribute "string" is its display text.
class CDmeEditorChoicesInfo : public CDmeEditorAttributeInfo
{
	DME_ELEMENT_CLASS(CDmeEditorChoicesInfo, CDmeEditorAttributeInfo)

public:
	void OnConstruction() override;

	// A new choice in this info's file, appended; null when it could not be made.
	CDmElement* CreateChoice(const char* text);
	int GetChoiceCount() const { return m_Choices.Count(); }
	CDmElement* GetChoice(int i) const { return m_Choices.Element(i); }
	// The display text of choice i; null when there is no such choice.
	const char* GetChoiceString(int i) const;
	const char* GetChoiceType() const { return m_ChoiceType.GetString(); }

private:
	CDmElementArrayVar<CDmElement> m_Choices;
	CDmVar<CUtlSymbolLarge> m_ChoiceType;
};

class CDmeEditorBoolChoicesInfo : public CDmeEditorChoicesInfo
{
	DME_ELEMENT_CLASS(CDmeEditorBoolChoicesInfo, CDmeEditorChoicesInfo)

public:
	void OnConstruction() override;
};

class CDmeEditorIntChoicesInfo : public CDmeEditorChoicesInfo
{
	DME_ELEMENT_CLASS(CDmeEditorIntChoicesInfo, CDmeEditorChoicesInfo)
};

class CDmeEditorStringChoicesInfo : public CDmeEditorChoicesInfo
{
	DME_ELEMENT_CLASS(CDmeEditorStringChoicesInfo, CDmeEditorChoicesInfo)
};

class CDmeEditorType : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeEditorType, CDmElement)
};

class CDmeEditorTypeDictionary : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeEditorTypeDictionary, CDmElement)
};
