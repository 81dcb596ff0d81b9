// Until the per-node instance data and the shared utilities land, the document keeps no instance data and converts
// nothing after a load.
#include <mapdoclib/document/mapdoc.h>

void CMapDoc::CreateNodeInstanceDataStore() {}
void CMapDoc::DestroyNodeInstanceDataStore() {}
void CMapDoc::LoadNodeInstanceData() {}
void CMapDoc::SaveNodeInstanceData(int /*flags*/) {}
void CMapDoc::BakeNodeInstanceData(int /*flags*/) {}
void CMapDoc::ReplaceMaterialsFromFile(CUtlBuffer& /*file*/) {}
void CMapDoc::ConvertModelStateEntities() {}
