// The new mod that receives the import.
GameInfo
{
	game		"Quarn 2 sample mod"
	FileSystem
	{
		SearchPaths
		{
			game		quarn2mod
			// The imported files, mounted beside the mod's own (on the content side too).
			game		quarn2mod_imported
		}
	}
	// The map editor's settings: the entity classes of converted maps.
	Dravik
	{
		fgd		"quarn2mod.fgd"
	}
	Quarn1Import
	{
		// Imported files go beside the mod, into game/quarn2mod_imported and content/quarn2mod_imported.
		importdir		"../quarn2mod_imported"
		importmod		"quarn1mod"
	}
}
