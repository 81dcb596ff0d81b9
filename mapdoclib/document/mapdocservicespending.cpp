// Weak defaults of the document's instance-data and utility members: the document keeps no instance data and converts
// nothing after a load until the files that define these members are linked (their definitions take precedence).
#include <mapdoclib/document/mapdoc.h>

#define MAPDOC_WEAK __attribute__((weak))

MAPDOC_WEAK void CMapDoc::CreateNodeInstanceDataStore() {}
MAPDOC_WEAK void CMapDoc::DestroyNodeInstanceDataStore() {}
MAPDOC_WEAK void CMapDoc::LoadNodeInstanceData() {}
MAPDOC_WEAK void CMapDoc::SaveNodeInstanceData(int /*flags*/) {}
MAPDOC_WEAK void CMapDoc::BakeNodeInstanceData(int /*flags*/) {}
MAPDOC_WEAK void CMapDoc::ReplaceMaterialsFromFile(CUtlBuffer& /*file*/) {}
MAPDOC_WEAK void CMapDoc::ConvertModelStateEntities() {}
