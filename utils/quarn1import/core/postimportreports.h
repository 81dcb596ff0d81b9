// Reports that run after the import loop and only print warnings.
#pragma once

// Watched old files whose depot revision moved past the one last imported.
void SpewFileChangeNotifications();
// Images of the leafiest old mod with no counterpart in the new content tree (full imports of such a mod only).
void ShouldImportAssetsOnlyFromLeafiestMod();
