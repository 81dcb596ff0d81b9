// The particle import-table generator: its table-writing step is retired, so a run ends with a fatal error.
#pragma once

class CUtlBuffer;

#define QUARN1IMPORT_GENERATED_LOOKUP_FILE "_generated_import_lookup_tables_new.cpp"

[[noreturn]] void GenerateImportLookups();
// False when a class is missing (each reported).
bool HookupSchemaBindings();
[[noreturn]] void Generate_OperatorNameConversion(CUtlBuffer& out);
// The header text of a generated table file.
void WriteGeneratedFileHeader(CUtlBuffer& out);
