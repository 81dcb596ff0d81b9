// The new brix mod that receives the import of brixq1mod: its name chooses the brix shaders.
GameInfo
{
	game		"Quarn 2 sample brix mod"
	FileSystem
	{
		SearchPaths
		{
			game		brixmod
		}
	}
	Quarn1Import
	{
		// Imported files go beside the mod, into game/brixmod_imported and content/brixmod_imported.
		importdir		"../brixmod_imported"
		importmod		"brixq1mod"
	}
}
