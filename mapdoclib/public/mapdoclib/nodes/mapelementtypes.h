// The vocabulary of the document library: element type names, map classes and helper kinds, as rows of data.
#pragma once

#include <plinth0/platform.h>

struct MapElementTypeRow_t
{
	const char* m_pTypeName;
	const char* m_pClassName;
};

struct MapClassRow_t
{
	const char* m_pClassName;
	const char* m_pBaseName;
	// Empty for none.
	const char* m_pDisplayName;
	// -1 when the class declares no node kind.
	int m_nNodeKind;
	// Metadata "terrain_elemment_graph_category", or null.
	const char* m_pGraphCategory;
	// Metadata "terrain_element_is_group".
	bool m_bIsGroup;
	bool m_bHasVariantList;
};

struct MapHelperKindRow_t
{
	const char* m_pName;
	uint32 m_nLevel;
	const char* m_pHelperClass;
};

const MapElementTypeRow_t* GetMapElementTypeRows(int* count);
const MapClassRow_t* GetMapClassRows(int* count);
const MapHelperKindRow_t* GetMapHelperKindRows(int* count);
const MapClassRow_t* FindMapClassRow(const char* className);
