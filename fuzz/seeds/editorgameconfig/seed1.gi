GameInfo
{
	game "Seed"
	Dravik
	{
		DefaultTextureScale 0
		DefaultGridTileSet "\\\\a\\b.zmap"
		GameFeatureSet "Generic Internal"
		UsesBakedLighting 1
		LatticeDeformerEnabled 1
	}
	SceneSystem
	{
		ComputeShaderSkinning 1
	}
	ResourceCompiler
	{
		DefaultMapBuilders
		{
			nav 1
		}
	}
}
