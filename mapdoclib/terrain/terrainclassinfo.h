// The descriptors of the terrain classes take their display name, graph category and group flag from the document
// library's class table, so the vocabulary lives in one place.
#pragma once

#include <mapdoclib/nodes/mapnodefactory.h>

void DescribeTerrainClass(CMapClassInfo* info);

// The descriptor function body of a terrain class: built once, on first use, and registered before main.
#define IMPLEMENT_TERRAIN_CLASS_INFO(className, baseName)                                                              \
	const CMapClassInfo& className::GetClassInfo()                                                                     \
	{                                                                                                                  \
		static CMapClassInfo s_Info(#className, baseName, &className::CreateNode);                                     \
		static const bool s_bDescribed = (DescribeTerrainClass(&s_Info), true);                                        \
		(void)s_bDescribed;                                                                                            \
		return s_Info;                                                                                                 \
	}                                                                                                                  \
	CMapNode* className::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)             \
	{                                                                                                                  \
		return CreateMapNodeOfType<className>(file, name, fileName, line);                                             \
	}                                                                                                                  \
	static CMapClassRegistration s_##className##Registration(&className::GetClassInfo);
