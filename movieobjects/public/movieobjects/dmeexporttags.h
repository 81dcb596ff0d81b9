// Where and when a file was exported: six texts.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

// Records an export's origin as six independent texts, each written by its own setter into a
// symbol attribute.
class CDmeExportTags : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeExportTags, CDmElement)

public:
	void OnConstruction() override;

	// Date and time are free text like the rest: the setters pass them on without parsing, so
	// callers must agree on a format.
	void SetDate(const char* text) { m_Date.Set(text); }
	void SetTime(const char* text) { m_Time.Set(text); }
	void SetUser(const char* text) { m_User.Set(text); }
	void SetMachine(const char* text) { m_Machine.Set(text); }
	void SetApp(const char* text) { m_App.Set(text); }
	void SetAppVersion(const char* text) { m_AppVersion.Set(text); }

private:
	CDmVar<CUtlSymbolLarge> m_Date;
	CDmVar<CUtlSymbolLarge> m_Time;
	CDmVar<CUtlSymbolLarge> m_User;
	CDmVar<CUtlSymbolLarge> m_Machine;
	CDmVar<CUtlSymbolLarge> m_App;
	CDmVar<CUtlSymbolLarge> m_AppVersion;
};
