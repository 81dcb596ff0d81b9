// The stored form of one layer of a layered tile grid: a data element whose parallel arrays carry the layer's
// records, and one element per tile-set slot naming its prop, tree and plant types. Built just before a save and
// removed right after it; read once after a load.
#pragma once

#include <datamodel/dmelement.h>
#include <datamodel/dmvar.h>
#include <mapdoclib/nodes/mapatom.h>
#include <plinth0/color.h>
#include <plinth0/utlsymbollarge.h>

class CDmeTileSetMapInfo : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CDmeTileSetMapInfo, CDmElement)
	void OnConstruction() override;

	CDmArrayVar<CUtlSymbolLarge> m_PropTypes;
	CDmArrayVar<CUtlSymbolLarge> m_TreeTypes;
	CDmArrayVar<CUtlSymbolLarge> m_PlantTypes;
};

class CDmeOrraTileGrid : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CDmeOrraTileGrid, CDmElement)
	void OnConstruction() override;
	// Owns its tile-set map info elements.
	void OnDestruction() override;

	CDmVar<int> m_nGridWidth;
	CDmVar<int> m_nGridHeight;
	CDmElementArrayVar<CDmeTileSetMapInfo> m_TileSetMapInfo;
	CDmArrayVar<int> m_CellConfiguration;
	CDmArrayVar<int> m_CellConfigurationByName;
	CDmArrayVar<int> m_CellsTileSet;
	CDmArrayVar<bool> m_CellsHidden;
	CDmArrayVar<int> m_CellsOrientation;
	CDmArrayVar<int> m_CellsMaterialSet;
	CDmArrayVar<uint8> m_CellsCustomPathType;
	CDmArrayVar<uint8> m_CellsVariationId;
	CDmArrayVar<int> m_VerticesHeight;
	CDmArrayVar<bool> m_VerticesWater;
	CDmArrayVar<bool> m_EdgesPath;
	CDmArrayVar<bool> m_EdgesDestruction;
	CDmArrayVar<int> m_ObjectConfiguration;
	CDmArrayVar<int> m_ObjectConfigurationByName;
	CDmArrayVar<int> m_ObjectsTileSet;
	CDmArrayVar<int> m_ObjectsPropType;
	CDmArrayVar<int> m_ObjectsPlantType;
	CDmArrayVar<int> m_ObjectsTreeType;
	CDmArrayVar<int> m_ObjectsTreeSize;
	CDmArrayVar<int> m_ObjectsRotation;
	CDmArrayVar<int> m_ObjectsPitch;
	CDmArrayVar<uint8> m_ObjectsVariationId;
	CDmArrayVar<Color> m_BlendOpacity;
	CDmArrayVar<Color> m_BlendColor;
	CDmArrayVar<Color> m_BlendTransitionAndPath;
	CDmArrayVar<uint8> m_GridnavFlags;
	CDmArrayVar<uint8> m_GrassOpacity;
	CDmArrayVar<uint8> m_FogOpacity;
	CDmArrayVar<Color> m_FlowMap;
	CDmArrayVar<Color> m_FogFlowMap;
	CDmArrayVar<uint8> m_BlendHeight;
};
