// The material converters: old material files (".zmt") through the material conversion of the importer library.
// (old full path, output path buffer, its size) -> 0 failed, 1 imported (the new material's path in the buffer),
// 3 skipped.
#pragma once

#include "importfunctable.h"

ImportResult_t ImportZMTToZMat(const char* oldPath, char* outPath, int outSize);
// User-interface materials: the same conversion choosing the user-interface shader.
ImportResult_t ImportZguiZMTToZMat(const char* oldPath, char* outPath, int outSize);
