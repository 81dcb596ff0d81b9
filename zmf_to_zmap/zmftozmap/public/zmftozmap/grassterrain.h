// The terrain that replaces a map's detail sprites: one terrain node over all sprites with a "WorldHeight" height
// layer and a "GrassTint" tint layer, and per grass atlas cell in use a "GrassDensity%i" density layer and a grass
// feature fed by the three layers. The nodes are made through a terrain builder, so the steps do not depend on how
// (or whether) the document can hold terrain.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CDetailGrassImporter;
class CMapDoc;
struct DetailSpriteInstance_t;

// Makes the terrain node and its elements. Layers are named uniquely within the node; grass features are counted
// from 0 in the order they are added.
class IGrassTerrainBuilder
{
public:
	// A terrain node in the document centred on origin, covering size (its scales); false when none can be made.
	virtual bool CreateTerrain(CMapDoc* doc, const Vector& origin, const Vector& size) = 0;
	virtual bool AddWorldHeightLayer(const char* name, bool onlyMeshes) = 0;
	virtual bool AddPaintableLayer(const char* name, int width, int height, int floatsPerSample) = 0;
	// The new feature's number, or -1.
	virtual int AddGrass(const char* material) = 0;
	// Feeds a grass input ("heightInput", "densityInput", "tintInput") from a layer's output.
	virtual bool ConnectGrassInput(int grass, const char* input, const char* layer, const char* output) = 0;
	// One value per texel and float of a paintable layer, rows from the top.
	virtual bool SetLayerValues(const char* layer, const float* values, int count) = 0;

protected:
	~IGrassTerrainBuilder() = default;
};

// The terrain node's place: its origin and its extent, which every layer spans.
struct GrassTerrainBox_t
{
	Vector m_Origin;
	Vector m_Size;
};

// Samples of a layer over the terrain node, in node-local units (local = world − origin): column 0 at −sizeX/2,
// row 0 at +sizeY/2.
struct GrassLayerGrid_t
{
	int m_nWidth = 512;
	int m_nHeight = 512;
	float m_flSizeX = 1.0f;
	float m_flSizeY = 1.0f;

	int TexelCount() const { return m_nWidth * m_nHeight; }
	// The texel a local position falls in, clamped to the layer.
	int TexelIndexAtLocal(float x, float y) const;
	// column + width·row, or −1 outside the layer.
	int TexelIndexAtCoords(int column, int row) const;
	// The local position of a texel's centre.
	void TexelCentre(int index, float& x, float& y) const;
};

// Samples of each layer side, floats of the tint layer.
constexpr int kGrassLayerResolution = 512;
constexpr int kGrassTintFloats = 3;
// Grass atlas cells: two sets of eight.
constexpr int kGrassAtlasCells = 16;
// Sprites lighter than this add no grass.
constexpr float kGrassMinWeight = 0.13f;

struct GrassDensityStats_t
{
	int m_nCollisions = 0;
	int m_nDiscarded = 0;
};

// The whole conversion; nothing happens without instances or without a terrain node.
void ConvertDetailSpritesToTerrain(CMapDoc* doc, const CDetailGrassImporter& importer, const char* folder,
	IGrassTerrainBuilder& builder);
// The terrain node over the bounds with its height and tint layers; false when the builder makes no node.
bool CreateGrassTerrainNode(CMapDoc* doc, const Vector& boundsMin, const Vector& boundsMax,
	IGrassTerrainBuilder& builder, GrassTerrainBox_t& box);
// Atlas cell i's density layer and grass feature, and the density painted from the bucket's sprites.
void AddGrassAtlasLayer(int i, const GrassTerrainBox_t& box, const char* heightLayer, const char* tintLayer,
	const char* material, const CUtlVector<const DetailSpriteInstance_t*>& bucket,
	const CDetailGrassImporter& importer, IGrassTerrainBuilder& builder);
// Paints one weight per sample (local x, y) into the layer; a sample landing on a painted texel keeps the larger
// weight there and moves the smaller one to the nearest free (or least painted) neighbour.
GrassDensityStats_t PaintGrassDensity(const char* material, const char* layer, const GrassLayerGrid_t& grid,
	const CUtlVector<Vector2D>& samples, const CUtlVector<float>& weights, IGrassTerrainBuilder& builder);
