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
		importdir		"."
		importmod		"quarn1mod"
	}
}
