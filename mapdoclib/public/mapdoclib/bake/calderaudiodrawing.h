// What the acoustic nodes draw, worked out apart from any render context: the colours of the acoustic geometry by
// material shading, the sphere, lines and texts of an imported probe, the marker radius of a probe node and the
// screen pick of a probe. The nodes' drawing only hands these results to the context.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstring>

// Acoustic geometry -----------------------------------------------------------------------------------------------------

enum CalderAudioMaterialShading_t : int32
{
	CALDERAUDIO_MATERIAL_SAME = 0,
	CALDERAUDIO_MATERIAL_ACOUSTIC = 1,
	CALDERAUDIO_MATERIAL_DEFAULT = 2,
	CALDERAUDIO_MATERIAL_RANDOM = 3,
};

enum CalderAudioGeometryShading_t : int32
{
	CALDERAUDIO_GEOMETRY_SHADED = 0,
	CALDERAUDIO_GEOMETRY_TRANSLUCENT = 1,
};

// Material names ordered by byte comparison, case-sensitive.
struct CalderAudioNameLess_t
{
	bool operator()(const CUtlString& a, const CUtlString& b) const
	{
		return std::strcmp(a.Get() ? a.Get() : "", b.Get() ? b.Get() : "") < 0;
	}
};
using CalderAudioRandomColorMap_t = CUtlMap<CUtlString, Color, int, CalderAudioNameLess_t>;

// The tables the geometry colours are looked up in; triangle t is vertices 3t to 3t + 2.
struct CalderAudioGeometryTables_t
{
	const CUtlVector<int32>* m_pTriangleMaterials = nullptr;
	const CUtlVector<Color>* m_pMaterialColors = nullptr;
	const CUtlVector<CUtlString>* m_pMaterialNames = nullptr;
	const CalderAudioRandomColorMap_t* m_pRandomColors = nullptr;
	// One flag per vertex: set where the default material is used.
	const CUtlVector<uint8>* m_pDefaultFlags = nullptr;
};

// Grey, the colour of every vertex the shading mode gives no other colour.
inline constexpr Color kCalderAudioGrey(128, 128, 128, 128);

// The colour of vertex j in a material shading mode. The tables come from outside the program and need not agree in
// size: a triangle without a material entry, a material index outside the material tables and a vertex without a
// default flag all read grey.
Color CalderAudioGeometryVertexColor(int32 materialShading, int32 vertex, const CalderAudioGeometryTables_t& tables);

// Imported probes -----------------------------------------------------------------------------------------------------

// The colours of the probe drawing.
namespace calderaudiocolors
{
inline constexpr Color kYellow(255, 255, 0, 255);
inline constexpr Color kRed(255, 0, 0, 255);
inline constexpr Color kGreen(0, 255, 0, 255);
inline constexpr Color kBlue(0, 0, 255, 255);
inline constexpr Color kOrange(255, 165, 0, 255);
inline constexpr Color kWhite(255, 255, 255, 255);
} // namespace calderaudiocolors

// The colour of an occlusion value: blue at 0, green at 0.5, red at 1. The value is clamped to 0 .. 1 first and NaN
// reads 0, so outside data never gives a channel outside 0 .. 255.
Color CalderAudioOcclusionColor(float value);

struct CalderAudioProbeDrawInput_t
{
	Vector m_vCentre{0.0f, 0.0f, 0.0f};
	int32 m_nProbeType = 0;
	bool m_bSelected = false;
	// Selected, with a parent that is not.
	bool m_bSelectedAlone = false;
	bool m_bRenderProbeRadius = false;
	bool m_bIsSource = false;
	float m_flProbeRadius = 0.0f;
	float m_flDisplayRadius = 0.0f;
	Vector m_vPathingDirection{0.0f, 0.0f, 0.0f};
	float m_flOcclusionValue = 0.0f;
	float m_flInOutThreshold = 0.0f;
	float m_flDimensionsInOutValue = 0.0f;
	float m_flDimensionsSizeValue = 0.0f;
	const CUtlVector<float>* m_pOutsideDistances = nullptr;
	const CUtlVector<Vector>* m_pOutsideDirections = nullptr;
	const CUtlVector<float>* m_pInsideDistances = nullptr;
	const CUtlVector<Vector>* m_pInsideDirections = nullptr;
};

// A line of the probe drawing, with the text that goes with it (none when empty).
struct CalderAudioProbeLine_t
{
	Vector m_vStart{0.0f, 0.0f, 0.0f};
	Vector m_vEnd{0.0f, 0.0f, 0.0f};
	Color m_Color;
	CUtlString m_Text;
	float m_flTextX = 0.0f;
	float m_flTextY = 0.0f;
	Color m_TextColor;
};

// Everything a probe draws besides the node's own drawing: its sphere, for a dimensions probe selected alone the
// sphere of the space's size, and the lines of a pathing or dimensions probe selected alone.
struct CalderAudioProbeDrawing_t
{
	Vector m_vCentre{0.0f, 0.0f, 0.0f};
	Color m_SphereColor;
	float m_flSphereRadius = 0.0f;
	bool m_bSizeSphere = false;
	Color m_SizeSphereColor;
	float m_flSizeSphereRadius = 0.0f;
	CUtlVector<CalderAudioProbeLine_t> m_Lines;
};

// The sphere, lines and texts of an imported probe. The distance and direction lists of a dimensions probe come from
// outside the program and may differ in length: entries are paired up to the shorter list.
void ComputeCalderAudioProbeDrawing(const CalderAudioProbeDrawInput_t& input, CalderAudioProbeDrawing_t* out);

// A screen pick of a probe: the whole-pixel distance from the query point to the projected centre does not exceed the
// whole-pixel horizontal distance between the projected centre and the projected rim point.
bool IsCalderAudioProbeScreenHit(const Vector2D& queryPoint, const Vector2D& projectedCentre,
	const Vector2D& projectedRim);

// Probe nodes ------------------------------------------------------------------------------------------------------------

// The largest marker radius of a probe that is not selected on its own.
inline constexpr float kCalderAudioProbeMarkerRadius = 6.0f;

// The radius a probe's sphere shows: its own when it is selected on its own, at most the marker radius otherwise.
float CalderAudioProbeDisplayRadius(float radius, bool selectedAlone);
