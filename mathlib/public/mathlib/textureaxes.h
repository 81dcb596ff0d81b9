// Texture projection axes of faces, and the document-wide default texture scale that texturing falls
// back to when a material cannot tell its size.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

// The map document's texturing settings; the document installs its own with SetMapTextureSettings.
struct MapTextureSettings_t
{
	float m_flDefaultTextureScale = 0.25f;
};

constexpr int32 kTextureAxisNone = 6;

// Flags of ComputeTextureAxes.
enum TextureAxisFlags_t : int32
{
	TEXTURE_AXIS_FORCE = 1,   // also when the face has axes already
	TEXTURE_AXIS_REBUILD = 2, // rebuild the directions from the axis index and mode
	TEXTURE_AXIS_CLEAR_SHIFT = 4,
	TEXTURE_AXIS_RESET_SCALE = 8,
};

// Installs the process-wide settings (null: back to the built-in defaults). The caller keeps them alive.
void SetMapTextureSettings(const MapTextureSettings_t* settings);
const MapTextureSettings_t* GetMapTextureSettings();
// The settings' scale (the process-wide ones when null); a scale of exactly 0 counts as 0.25.
float GetDefaultTextureScale(const MapTextureSettings_t* settings = nullptr);
// 128 / the default texture scale: the texel size assumed for a texture whose size is unknown.
float GetDefaultTextureSize(const MapTextureSettings_t* settings = nullptr);
// The default texture size in whole texels, trunc(128 / s); a size past 32 bits is the largest one.
int32 GetDefaultTextureTexels(const MapTextureSettings_t* settings = nullptr);

// Index 0-5 of the axis direction (+Z, -Z, -Y, +Y, -X, +X) nearest the normal, later ones winning ties;
// 6 for a zero normal.
int32 GetBestAxisIndex(const Vector& normal);
// Index 0-5 of the base texture axis (+Z, -Z, +X, -X, +Y, -Y) whose normal best matches the normalised face
// normal, later rows winning ties; 6 for a zero normal. The row order differs from GetBestAxisIndex's.
int32 PickBaseTextureAxis(const Vector& normal);
// Normal, u and v axes of a base axis row 0-5; false for another index.
bool GetBaseTextureAxisVectors(int32 baseAxis, Vector* normal, Vector* u, Vector* v);
// Directions (and the world-aligned u and v) of an axis index; false for an index outside 0-5.
bool GetTextureAxisIndexVectors(int32 axisIndex, Vector* direction, Vector* u, Vector* v);

// u and v are (direction, shift). mode 2: face-aligned; 1: world-aligned; otherwise the axis-aligned
// projection whose face normal best matches. Only blank axes are touched unless TEXTURE_AXIS_FORCE.
void ComputeTextureAxes(Vector4D& u, Vector4D& v, float scale[2], const Vector& normal, int32 mode, int32 axisIndex,
                        int32 flags);

// The mapping size texturing uses for a material: without a usable material the default texture size;
// otherwise the material's mapping size, or when that is 0 the default scale times its texture size;
// a result that is not positive becomes max(trunc(128 / s), 1). Sizes past 32 bits are the largest one.
int32 ResolveMaterialMappingSize(bool usableMaterial, int32 mappingSize, int32 textureSize,
                                 const MapTextureSettings_t* settings = nullptr);
