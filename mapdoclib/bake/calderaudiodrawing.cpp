// The colours and shapes the acoustic nodes draw, as plain computations over their data.
#include <mapdoclib/bake/calderaudiodrawing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The material index of a vertex's triangle, or -1 when the triangle has none.
int32 MaterialOfVertex(int32 vertex, const CalderAudioGeometryTables_t& tables)
{
	// Vertices come three to a triangle, so vertices 0 to 2 give triangle 0 and vertex 7 gives
	// triangle 2. Only the upper bound is tested here. A negative vertex must be turned away by
	// the caller, since -1 / 3 is 0 in C++ and would read the material of triangle 0.
	const int32 triangle = vertex / 3;
	if (!tables.m_pTriangleMaterials || triangle >= tables.m_pTriangleMaterials->Count())
		return -1;
	return (*tables.m_pTriangleMaterials)[triangle];
}

// Appends one labelled line for each distance and direction that share an index. The shorter list
// sets the count, a null list adds nothing, and lines already in out stay. The format must take
// exactly one double.
void AddDimensionLines(const Vector& centre, const CUtlVector<float>* distances, const CUtlVector<Vector>* directions,
	Color lineColor, const char* format, float textY, CUtlVector<CalderAudioProbeLine_t>* out)
{
	if (!distances || !directions)
		return;
	const int count = std::min(distances->Count(), directions->Count());
	for (int i = 0; i < count; ++i)
	{
		const float distance = (*distances)[i];
		// The reference holds only until the next AddToTail, which may move the array, so it is
		// taken afresh on each pass.
		CalderAudioProbeLine_t& line = (*out)[out->AddToTail()];
		line.m_vStart = centre;
		line.m_vEnd = centre + (*directions)[i] * distance;
		line.m_Color = lineColor;
		// Room for the longest label in use: "Outside Distance: " is 18 characters and the largest
		// negative float at two decimals is 43, which makes 62 with the terminator. A longer
		// format would be cut short by snprintf, not overrun.
		char text[64];
		std::snprintf(text, sizeof(text), format, double(distance));
		line.m_Text = text;
		line.m_flTextX = 24.0f;
		line.m_flTextY = textY;
		line.m_TextColor = calderaudiocolors::kWhite;
	}
}
} // namespace

Color CalderAudioGeometryVertexColor(int32 materialShading, int32 vertex, const CalderAudioGeometryTables_t& tables)
{
	// Must come before the switch, because MaterialOfVertex and the default flags test only the
	// upper bound.
	if (vertex < 0)
		return kCalderAudioGrey;
	switch (materialShading)
	{
	case CALDERAUDIO_MATERIAL_ACOUSTIC:
	{
		const int32 material = MaterialOfVertex(vertex, tables);
		if (tables.m_pMaterialColors && material >= 0 && material < tables.m_pMaterialColors->Count())
			return (*tables.m_pMaterialColors)[material];
		return kCalderAudioGrey;
	}
	case CALDERAUDIO_MATERIAL_DEFAULT:
		// These flags are indexed by vertex, unlike the materials, which are indexed by triangle.
		if (tables.m_pDefaultFlags && vertex < tables.m_pDefaultFlags->Count() && (*tables.m_pDefaultFlags)[vertex])
			return Color(255, 0, 128, 128);
		return kCalderAudioGrey;
	case CALDERAUDIO_MATERIAL_RANDOM:
	{
		const int32 material = MaterialOfVertex(vertex, tables);
		if (!tables.m_pMaterialNames || !tables.m_pRandomColors || material < 0 ||
			material >= tables.m_pMaterialNames->Count())
			return kCalderAudioGrey;
		// Random colours are keyed by material name, not by index, so two materials with the same
		// name share a colour and a name with no entry falls back to grey.
		const int index = tables.m_pRandomColors->Find((*tables.m_pMaterialNames)[material]);
		if (!tables.m_pRandomColors->IsValidIndex(index))
			return kCalderAudioGrey;
		const Color found = tables.m_pRandomColors->Element(index);
		// The stored alpha is ignored and 128 is used for every material.
		return Color(found.r(), found.g(), found.b(), 128);
	}
	default: return kCalderAudioGrey;
	}
}

Color CalderAudioOcclusionColor(float value)
{
	// NaN is replaced first, as the comparisons inside clamp would let it through and converting
	// it to int below is undefined.
	const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
	float d, e, f;
	if (v < 0.5f)
	{
		d = 0.0f;
		e = 2.0f * v;
		f = 1.0f - 2.0f * v;
	}
	else
	{
		d = 2.0f * v - 1.0f;
		e = 2.0f * (1.0f - v);
		f = 0.0f;
	}
	return Color(int(255.0f * d), int(255.0f * e), int(255.0f * f), 255);
}

void ComputeCalderAudioProbeDrawing(const CalderAudioProbeDrawInput_t& input, CalderAudioProbeDrawing_t* out)
{
	using namespace calderaudiocolors;
	out->m_vCentre = input.m_vCentre;
	// The caller may reuse the same output, so old lines are dropped. The colour and radius of the
	// size sphere are written only when this flag becomes true and mean nothing otherwise.
	out->m_bSizeSphere = false;
	out->m_Lines.RemoveAll();

	float radius = input.m_bSelected && input.m_bRenderProbeRadius ? input.m_flProbeRadius : input.m_flDisplayRadius;
	Color color = kYellow;
	switch (input.m_nProbeType)
	{
	case 0:
	case 4:
		if (input.m_bSelectedAlone)
			color = kGreen;
		break;
	case 1:
		// Being the source wins over being selected: a selected source stays white and gets no
		// direction line.
		if (input.m_bIsSource)
			color = kWhite;
		else if (input.m_bSelectedAlone)
		{
			color = kGreen;
			CalderAudioProbeLine_t& line = out->m_Lines[out->m_Lines.AddToTail()];
			line.m_vStart = input.m_vCentre;
			line.m_vEnd = input.m_vCentre + input.m_vPathingDirection * (2.0f * radius);
			line.m_Color = kGreen;
		}
		break;
	case 2:
		color = input.m_bIsSource ? kWhite : CalderAudioOcclusionColor(input.m_flOcclusionValue);
		// Doubles the sphere but caps it at the probe radius: 12 with a probe radius of 20 gives
		// 20, and with 50 gives 24.
		if (input.m_bSelectedAlone && !input.m_bRenderProbeRadius)
			radius = std::min(2.0f * radius, input.m_flProbeRadius);
		break;
	case 3:
	{
		// The comparison is strict, so a value equal to the threshold is red.
		const Color base = input.m_flInOutThreshold > input.m_flDimensionsInOutValue ? kBlue : kRed;
		if (!input.m_bSelectedAlone)
		{
			color = base;
			break;
		}
		// Green marks the selection here, so the blue or red moves to the size sphere.
		color = kGreen;
		out->m_bSizeSphere = true;
		out->m_SizeSphereColor = base;
		out->m_flSizeSphereRadius = input.m_flDimensionsSizeValue;
		AddDimensionLines(input.m_vCentre, input.m_pOutsideDistances, input.m_pOutsideDirections, kRed,
			"Outside Distance: %0.2f", 24.0f, &out->m_Lines);
		AddDimensionLines(input.m_vCentre, input.m_pInsideDistances, input.m_pInsideDirections, kOrange,
			"Inside Distance: %0.2f", 48.0f, &out->m_Lines);
		break;
	}
	default: break;
	}
	out->m_SphereColor = color;
	out->m_flSphereRadius = radius;
}

bool IsCalderAudioProbeScreenHit(const Vector2D& queryPoint, const Vector2D& projectedCentre,
	const Vector2D& projectedRim)
{
	const double dx = double(queryPoint.x) - double(projectedCentre.x);
	const double dy = double(queryPoint.y) - double(projectedCentre.y);
	// Both lengths are cut to whole pixels before the test. With a reach of 12.6, cut to 12, a
	// point 9 across and 8 down lies 12.04 away and hits, while one 12 across and 5 down lies 13
	// away and misses. A NaN coordinate makes the comparison false, so it is a miss.
	const double distance = std::floor(std::sqrt(dx * dx + dy * dy));
	const double reach = std::floor(std::fabs(double(projectedRim.x) - double(projectedCentre.x)));
	// Compared as whole numbers in double precision: no conversion of a huge or NaN value to an integer.
	return distance <= reach;
}

float CalderAudioProbeDisplayRadius(float radius, bool selectedAlone)
{
	// fmin: a radius that is no number gives the marker, as any radius above it does.
	return selectedAlone ? radius : std::fmin(radius, kCalderAudioProbeMarkerRadius);
}
