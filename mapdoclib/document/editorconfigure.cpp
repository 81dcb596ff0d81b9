// Configuring the editor library once per process: the game configuration, the options and the node classes.
#include <mapdoclib/document/editoroptions.h>

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/nodes/mapnodefactory.h>

// Loads the game configuration and makes it active unless that failed fatally, then fills the
// options and initialises the node classes.
int CEditorOptions::Configure(KeyValues3* settings, CUtlString* errorText)
{
	const int result = m_GameConfig.Load(errorText);
	if (result != EDITOR_CONFIG_FATAL)
		SetActiveGameConfig(&m_GameConfig);

	KeyValues3 empty;
	// Sets the defaults first. The caller's settings are read over them only when their
	// "Configured" table holds "Configured" equal to 2.
	LoadOptions(&empty);
	if (settings && settings->IsTable())
	{
		KeyValues3* configured = settings->FindMemberNoHint("Configured");
		if (configured && configured->IsTable() && configured->GetMemberInt("Configured", 0) == 2)
			LoadOptions(settings);
	}
	m_bConfigured = true;
	CMapNodeFactory::Initialize();
	return result == EDITOR_CONFIG_FATAL ? EDITOR_CONFIG_FATAL
										 : (result == EDITOR_CONFIG_WARNING ? EDITOR_CONFIG_WARNING : EDITOR_CONFIG_OK);
}
