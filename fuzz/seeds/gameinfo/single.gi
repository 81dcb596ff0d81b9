"GameInfo" { "FileSystem" { "SearchPaths" { "Game" "fuzzmod" } } }
