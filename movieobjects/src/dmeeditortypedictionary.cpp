// Property-editor hints and their containers.
#include <movieobjects/dmeeditortypedictionary.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Registers the editor hint elements and gives each its attributes on construction. Every
// OnConstruction here runs its base class first, so a bool choices element gets the general hint
// attributes, then the choices array, then its two stock entries. A choice is a plain DmElement
// whose text sits in a "string" attribute, which CreateChoice writes and GetChoiceString reads
// back.
IMPLEMENT_DME_CLASS(DmeEditorAttributeInfo, CDmeEditorAttributeInfo, CDmElement)
IMPLEMENT_DME_CLASS(DmeEditorChoicesInfo, CDmeEditorChoicesInfo, CDmeEditorAttributeInfo)
IMPLEMENT_DME_CLASS(DmeEditorBoolChoicesInfo, CDmeEditorBoolChoicesInfo, CDmeEditorChoicesInfo)
IMPLEMENT_DME_CLASS(DmeEditorIntChoicesInfo, CDmeEditorIntChoicesInfo, CDmeEditorChoicesInfo)
IMPLEMENT_DME_CLASS(DmeEditorStringChoicesInfo, CDmeEditorStringChoicesInfo, CDmeEditorChoicesInfo)
IMPLEMENT_DME_CLASS(DmeEditorType, CDmeEditorType, CDmElement)
IMPLEMENT_DME_CLASS(DmeEditorTypeDictionary, CDmeEditorTypeDictionary, CDmElement)

void CDmeEditorAttributeInfo::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Widget.Init(this, "widget");
	m_bIsVisible.Init(this, "isVisible");
	m_bIsReadOnly.Init(this, "isReadOnly");
	m_ArrayEntries.Init(this, "arrayEntries");
	m_bHideType.Init(this, "hideType");
	m_bHideValue.Init(this, "hideValue");
	m_Help.Init(this, "help");
	// The two defaults are set once all seven attributes exist.
	m_bIsVisible.Set(true);
	m_bIsReadOnly.Set(false);
}

void CDmeEditorChoicesInfo::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Choices.Init(this, "choices");
	m_ChoiceType.Init(this, "choicetype");
}

// The new element joins this element's file and is listed in the choices before its text is set. A
// null text is stored as an empty string.
CDmElement* CDmeEditorChoicesInfo::CreateChoice(const char* text)
{
	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmElement", "", GetFileId());
	m_Choices.AddToTail(handle);
	CDmElement* pChoice = g_pDataModel->GetElement(handle);
	if (!pChoice)
		return nullptr;
	CDmAttribute* pString = pChoice->FindAttribute("string");
	if (!pString)
		pString = pChoice->CreateAttribute("string", AT_STRING);
	if (pString)
		pString->SetValue<CUtlSymbolLarge>(DmInternString(text ? text : ""));
	return pChoice;
}

// Null when there is no such choice or it lacks a "string" attribute; a choice created with null
// text gives an empty string instead.
const char* CDmeEditorChoicesInfo::GetChoiceString(int i) const
{
	const CDmElement* pChoice = GetChoice(i);
	const CDmAttribute* pString = pChoice ? pChoice->FindAttribute("string") : nullptr;
	return pString ? pString->GetStringValue() : nullptr;
}

void CDmeEditorBoolChoicesInfo::OnConstruction()
{
	BaseClass::OnConstruction();
	// A file being read brings its own choices.
	if (g_pDataModel->IsUnserializing())
		return;
	// The order fixes the indices: in a list that starts empty, "false" lands at 0 and "true" at
	// 1.
	CreateChoice("false");
	CreateChoice("true");
}
