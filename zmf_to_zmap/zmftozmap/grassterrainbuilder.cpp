// The grass terrain as document nodes: the terrain box, its layers and its grass features, wired through the
// features' inputs.
#include <zmftozmap/grassterrainbuilder.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <plinth0/logging.h>

#include <cstring>

// The other methods reach the terrain through this and treat null as "no terrain", the state
// CreateTerrain sets up before it makes a node.
CMapTerrain* CGrassTerrainNodeBuilder::GetTerrain() const
{
	return g_pDataModel->GetElement<CMapTerrain>(m_hTerrain);
}

// Searches the terrain's direct children for an exact display name, letter case included, and
// returns the first match. Children that are not terrain elements are passed over.
CMapTerrainElement* CGrassTerrainNodeBuilder::FindElement(const char* name) const
{
	CMapTerrain* terrain = GetTerrain();
	if (!terrain || !name)
		return nullptr;
	for (int32 i = 0; i < terrain->GetChildCount(); ++i)
	{
		auto* element = dynamic_cast<CMapTerrainElement*>(terrain->GetChild(i));
		if (element && std::strcmp(element->GetElementDisplayName(), name) == 0)
			return element;
	}
	return nullptr;
}

CMapTerrainGrass* CGrassTerrainNodeBuilder::GetGrass(int grass) const
{
	if (grass < 0 || grass >= m_Grass.Count())
		return nullptr;
	return g_pDataModel->GetElement<CMapTerrainGrass>(m_Grass[grass]);
}

bool CGrassTerrainNodeBuilder::CreateTerrain(CMapDoc* doc, const Vector& origin, const Vector& size)
{
	// Reset before any check, so that a failed call leaves no terrain or grass of an earlier one
	// for the other methods to use.
	m_hTerrain = DMELEMENT_HANDLE_INVALID;
	m_Grass.RemoveAll();
	m_pDoc = doc;
	if (!doc)
		return false;
	auto* terrain = static_cast<CMapTerrain*>(CMapTerrain::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__));
	if (!terrain)
		return false;
	doc->AddObject(terrain, nullptr);
	terrain->SetScales(size);
	terrain->SetOrigin(origin);
	terrain->UpdateBounds(0);
	// Stored last, once the node is in the document with its size and origin set.
	m_hTerrain = terrain->GetHandle();
	return true;
}

// The common path for layers and grass features. The create function decides the class of the
// node, and the callers' static_cast relies on passing the CreateNode of the very class they cast
// to.
CMapTerrainElement* CGrassTerrainNodeBuilder::AddElement(
	CMapNode* (*create)(DmFileHandle_t, const char*, const char*, int), const char* name)
{
	CMapTerrain* terrain = GetTerrain();
	if (!terrain || !m_pDoc)
		return nullptr;
	// Layers are found by name: a second one of the same name would never be reached.
	if (name && name[0] && FindElement(name))
	{
		Log_Warning(LOG_GENERAL, "The grass terrain already has an element named \"%s\".\n", name);
		return nullptr;
	}
	auto* element = dynamic_cast<CMapTerrainElement*>(create(m_pDoc->GetFileId(), "", __FILE__, __LINE__));
	if (!element)
		return nullptr;
	element->SetDisplayName(name);
	m_pDoc->AddObject(element, terrain);
	return element;
}

bool CGrassTerrainNodeBuilder::AddWorldHeightLayer(const char* name, bool onlyMeshes)
{
	auto* layer =
		static_cast<CMapTerrainLayerWorldHeight*>(AddElement(&CMapTerrainLayerWorldHeight::CreateNode, name));
	if (!layer)
		return false;
	layer->SetOnlyMeshes(onlyMeshes);
	return true;
}

bool CGrassTerrainNodeBuilder::AddPaintableLayer(const char* name, int width, int height, int floatsPerSample)
{
	auto* layer = static_cast<CMapTerrainLayerPaintable*>(AddElement(&CMapTerrainLayerPaintable::CreateNode, name));
	if (!layer)
		return false;
	layer->SetNumFloatsPerSample(floatsPerSample);
	layer->SetResolution(width, height);
	return true;
}

int CGrassTerrainNodeBuilder::AddGrass(const char* material)
{
	// Without a name the duplicate check is skipped, so several grass features can exist side by
	// side; they are addressed by index instead.
	auto* grass = static_cast<CMapTerrainGrass*>(AddElement(&CMapTerrainGrass::CreateNode, nullptr));
	if (!grass)
		return -1;
	grass->SetMaterialName(material);
	// AddToTail returns the new entry's index, which is the number GetGrass later checks and
	// resolves.
	return m_Grass.AddToTail(grass->GetHandle());
}

// Links a layer's output to the named input of a grass feature. The feature, layer, output and
// input must all exist; otherwise it returns false and changes nothing.
bool CGrassTerrainNodeBuilder::ConnectGrassInput(int grass, const char* input, const char* layer, const char* output)
{
	CMapTerrainGrass* feature = GetGrass(grass);
	CMapTerrainElement* source = FindElement(layer);
	if (!feature || !source || !input || !output)
		return false;
	// The output name is checked before the source is set, so an input is not linked to an output
	// the layer does not list.
	CUtlVector<const char*> outputs;
	source->GetOutputNames(&outputs);
	bool hasOutput = false;
	for (const char* name : outputs)
		hasOutput = hasOutput || std::strcmp(name, output) == 0;
	if (!hasOutput)
		return false;
	CUtlVector<CTerrainInput*> inputs;
	feature->GetInputs(&inputs);
	for (CTerrainInput* candidate : inputs)
	{
		if (std::strcmp(candidate->GetName(), input) != 0)
			continue;
		candidate->SetSource(source, output);
		return true;
	}
	return false;
}

// Replaces the values of a paintable layer found by name. Any other kind of element, such as the
// world height layer, fails the dynamic_cast and gives false. A sample of several floats keeps
// them side by side, as the tint values do.
bool CGrassTerrainNodeBuilder::SetLayerValues(const char* layer, const float* values, int count)
{
	auto* paintable = dynamic_cast<CMapTerrainLayerPaintable*>(FindElement(layer));
	if (!paintable || !values || count < 0)
		return false;
	CUtlVector<float> all;
	all.CopyArray(values, count);
	// Order 0: the builder's rows run from the top, as the layer's sample indices do.
	return paintable->SetAllValues(all, 0);
}
