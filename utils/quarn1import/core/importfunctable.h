// The converter signature and the table of named converters the import map refers to.
#pragma once

// 0 failed, 1 or 2 imported, 3 skipped (already converted, or not wanted).
using ImportResult_t = int;

enum
{
	IMPORT_RESULT_FAILED = 0,
	IMPORT_RESULT_IMPORTED = 1,
	IMPORT_RESULT_IMPORTED_ALT = 2,
	IMPORT_RESULT_SKIPPED = 3,
};

// (old full path, output path buffer, its size: always 260). The converter writes the main output it produced
// into the buffer, or leaves it empty.
using ImportFunc_t = ImportResult_t (*)(const char* oldPath, char* outPath, int outSize);

struct ImportFuncEntry_t
{
	const char* m_pName;
	ImportFunc_t m_pFunction;
};

constexpr int IMPORT_FUNC_COUNT = 40;
extern const ImportFuncEntry_t g_ImportFuncs[IMPORT_FUNC_COUNT];

// Reachable only through "integ" rules and the peer-mod particle case.
ImportResult_t ImportInteg(const char* oldPath, char* outPath, int outSize);
ImportResult_t ImportPCFForPeerMod(const char* oldPath, char* outPath, int outSize);

// The row of the table by name (case-blind), or -1.
int FindImportFuncRow(const char* name);
// The name of a converter of the table or of the two rule-only converters; null for anything else.
const char* GetImportFuncName(ImportFunc_t function);
