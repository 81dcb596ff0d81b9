// A terrain builder that records what the grass conversion asks of it: the terrain's place, its layers with their
// sizes and painted values, the grass features and their connections.
#pragma once

#include <zmftozmap/grassterrain.h>

#include <string>
#include <vector>

struct GrassRecordedLayer_t
{
	std::string m_Name;
	bool m_bHeight = false;
	bool m_bOnlyMeshes = false;
	int m_nWidth = 0;
	int m_nHeight = 0;
	int m_nFloats = 0;
	std::vector<float> m_Values;
};

struct GrassRecordedConnection_t
{
	int m_nGrass;
	std::string m_Input;
	std::string m_Layer;
	std::string m_Output;
};

class CGrassRecordingBuilder final : public IGrassTerrainBuilder
{
public:
	bool CreateTerrain(CMapDoc* doc, const Vector& origin, const Vector& size) override
	{
		++m_nTerrains;
		m_pDoc = doc;
		m_Origin = origin;
		m_Size = size;
		return true;
	}
	bool AddWorldHeightLayer(const char* name, bool onlyMeshes) override
	{
		GrassRecordedLayer_t layer;
		layer.m_Name = name;
		layer.m_bHeight = true;
		layer.m_bOnlyMeshes = onlyMeshes;
		m_Layers.push_back(layer);
		return true;
	}
	bool AddPaintableLayer(const char* name, int width, int height, int floatsPerSample) override
	{
		GrassRecordedLayer_t layer;
		layer.m_Name = name;
		layer.m_nWidth = width;
		layer.m_nHeight = height;
		layer.m_nFloats = floatsPerSample;
		m_Layers.push_back(layer);
		return true;
	}
	int AddGrass(const char* material) override
	{
		m_Grass.push_back(material);
		return int(m_Grass.size()) - 1;
	}
	bool ConnectGrassInput(int grass, const char* input, const char* layer, const char* output) override
	{
		m_Connections.push_back({grass, input, layer, output});
		return true;
	}
	// Like a paintable layer: the count must match its texels and floats.
	bool SetLayerValues(const char* name, const float* values, int count) override
	{
		GrassRecordedLayer_t* layer = Find(name);
		if (!layer || layer->m_bHeight || count != layer->m_nWidth * layer->m_nHeight * layer->m_nFloats)
		{
			++m_nRefusedValues;
			return false;
		}
		layer->m_Values.assign(values, values + count);
		return true;
	}

	GrassRecordedLayer_t* Find(const std::string& name)
	{
		for (GrassRecordedLayer_t& layer : m_Layers)
			if (layer.m_Name == name)
				return &layer;
		return nullptr;
	}
	// The painted values of a layer that are not 0.
	int PaintedTexels(const std::string& name)
	{
		int count = 0;
		if (GrassRecordedLayer_t* layer = Find(name))
			for (float value : layer->m_Values)
				count += value != 0.0f ? 1 : 0;
		return count;
	}

	int m_nTerrains = 0;
	int m_nRefusedValues = 0;
	CMapDoc* m_pDoc = nullptr;
	Vector m_Origin;
	Vector m_Size;
	std::vector<GrassRecordedLayer_t> m_Layers;
	std::vector<std::string> m_Grass;
	std::vector<GrassRecordedConnection_t> m_Connections;
};
