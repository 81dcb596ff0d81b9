// Decal sprays: the spray's source image copied into the new content tree, its legacy settings carried over, and a
// texture compile descriptor that makes it a DXT5 texture without mip levels.
#pragma once

#include "importfunctable.h"

class CUtlBuffer;

// (old image in IMPORT_CONTENT, buffer for the copied image's path, its size) -> 1 when the descriptor was written
// and opened in the depot, else 0.
ImportResult_t ImportDecalSprays(const char* oldPath, char* outPath, int outSize);

// The descriptor text for an image path relative to the new content tree (written as given).
void ComposeDecalSprayDescriptor(const char* imagePath, CUtlBuffer& text);
