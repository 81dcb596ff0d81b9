// CColorGradient: an authored 8-bit RGBA colour ramp over 0..1, blended per channel on the stored
// byte values (no gamma conversion, no premultiplied alpha).
#pragma once

#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class KeyValues3;

struct ColorGradientStop_t
{
	float32 m_flPosition = 0.0f;
	Color m_Color = Color(0, 0, 0, 255);
};

class CColorGradient
{
public:
	// Reads the stops of a table, clamps their positions to [0, 1] and sorts them by position.
	void LoadFromKV3(const KeyValues3* table);
	void SaveToKV3(KeyValues3* table) const;

	Color Evaluate(float32 position) const;
	// Opaque white for an index outside the stops.
	Color GetStopColor(int index) const;

	CUtlVector<ColorGradientStop_t> m_Stops;
};
