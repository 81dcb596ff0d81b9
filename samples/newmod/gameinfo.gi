// A new mod that receives the import of an old one. Copy this folder into the game folder under your mod's name,
// then replace "newmod" below by that name and "oldmod" by the name of the old mod's folder.
GameInfo
{
	game		"newmod"
	FileSystem
	{
		SearchPaths
		{
			game		newmod
			// The imported files, mounted beside the mod's own.
			game		newmod_imported
		}
	}
	// The map editor's settings: the game-data file that names the entity classes of converted maps and which of
	// their keys name materials, models and sounds.
	Dravik
	{
		fgd		"entities.fgd"
	}
	Quarn1Import
	{
		// Imported files go beside the mod, into game/newmod_imported and content/newmod_imported.
		importdir		"../newmod_imported"
		// The old mod's folder name: a run from another folder stops to ask whether to go on.
		importmod		"oldmod"
	}
}
