// The new orra mod that receives the import of orraq1mod: its name chooses the orra shaders.
GameInfo
{
	game		"Quarn 2 sample orra mod"
	FileSystem
	{
		SearchPaths
		{
			game		orramod
		}
	}
	Quarn1Import
	{
		// Imported files go beside the mod, into game/orramod_imported and content/orramod_imported.
		importdir		"../orramod_imported"
		importmod		"orraq1mod"
	}
}
