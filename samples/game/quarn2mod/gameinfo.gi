// The new mod that receives the import.
GameInfo
{
	game		"Quarn 2 sample mod"
	FileSystem
	{
		SearchPaths
		{
			game		quarn2mod
		}
	}
	Quarn1Import
	{
		// Imported files go beside the mod, into game/quarn2mod_imported and content/quarn2mod_imported.
		importdir		"../quarn2mod_imported"
		importmod		"quarn1mod"
	}
}
